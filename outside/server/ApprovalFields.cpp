/*
 * Holds the site's approved documents in a function-local static vector and finds one by program
 * or by header table, matching with SameText. Lookups return a pointer into that static vector,
 * which stays valid for the life of the program, or nullptr when nothing matches.
 */
#include "outside/server/ApprovalFields.h"

#include "platform/rtl/SysUtils.h"

const std::vector<TApprovalFields>& ApprovedDocuments() {
    static const std::vector<TApprovalFields> documents = {
        {"CLNI07", "GMPTA", {"TA001", "TA002", "TA027"}, "TA012", "TA013", "TA011"},
    };
    return documents;
}

const TApprovalFields* ApprovalFieldsOfProgram(const std::string& program) {
    for (const TApprovalFields& fields : ApprovedDocuments())
        if (SameText(fields.Program, program))
            return &fields;
    return nullptr;
}

const TApprovalFields* ApprovalFieldsOfTable(const std::string& table) {
    for (const TApprovalFields& fields : ApprovedDocuments())
        if (SameText(fields.Table, table))
            return &fields;
    return nullptr;
}
