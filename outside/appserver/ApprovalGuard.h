#pragma once
// Keeps a document's approval in the transaction manager's hands. A save through the
// providers may not approve, unapprove or void a document, nor save a new one as anything but
// unapproved: that would pass by the approval right, the checks of the approval code and the
// approval log, which the transaction manager alone applies.
//
// The approval date field of the inspection program is also its inspection date, which
// follows the document date while the document is unapproved; it is locked once the document
// is approved, unapproved-pending or void, when it holds the approval's date. Unapproving
// keeps that date, and it follows the document date again.
#include "outside/server/ApprovalFields.h"
#include "platform/data/DataPacket.h"
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

class TApprovalGuard {
public:
    TApprovalGuard(TSqlConnection& connection, TApprovalFields fields);

    /// Raises Exception, saying which field, when a new header is not unapproved: its code
    /// must be empty or "N" and it has no approver.
    void CheckInsert(const TPacketLayout& fields, const std::vector<Variant>& values) const;
    /// Raises Exception, saying which field, when a change sets the approval code or the
    /// approver to another value than the document holds, or the approval date of a document
    /// that is not unapproved. Runs in the save's transaction, so the state it reads is the
    /// one the change is written over.
    void CheckUpdate(const TPacketLayout& fields, const std::vector<Variant>& oldValues,
                     const std::vector<Variant>& newValues) const;

private:
    TSqlConnection& connection_;
    TApprovalFields fields_;
};
