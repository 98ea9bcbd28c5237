#pragma once
// The documents the site approves: where a program's document header lives and which of its
// fields carry the approval. Only the transaction manager writes these fields; the application
// server refuses a save that would (ApprovalGuard in outside/appserver).
#include <string>
#include <vector>

struct TApprovalFields {
    std::string Program; ///< the program whose rights govern the approval
    std::string Table;   ///< the header table
    std::vector<std::string> Keys;
    std::string CodeField;     ///< approval code: "N" (or empty), "Y", "U", "V"
    std::string ApproverField; ///< the user who approved
    std::string DateField;     ///< approval date "YYYYMMDD"; unapproving keeps it (it is also
                               ///< a date of the document)
};

/// Every document program the site approves.
const std::vector<TApprovalFields>& ApprovedDocuments();
/// The approval fields of a program's documents; nullptr when it approves none.
const TApprovalFields* ApprovalFieldsOfProgram(const std::string& program);
/// The approval fields of a header table; nullptr when no approved document lives there.
const TApprovalFields* ApprovalFieldsOfTable(const std::string& table);
