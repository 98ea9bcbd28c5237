/*
 * Checks each header row a save sends against the approval fields the guard was built with. Values
 * are found by name in the row's packet layout, so a field the client did not send is not checked.
 * An update that touches none of the three approval fields costs no query; otherwise the stored
 * row is read by its keys on the connection the save writes through.
 */
#include "outside/appserver/ApprovalGuard.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <optional>

namespace {

/// The value of a field among a row's values; nullopt when the client sent no such field.
std::optional<Variant> ValueOf(const TPacketLayout& fields, const std::vector<Variant>& values,
                               const std::string& name) {
    // A negative index means the layout has no such field; the size check also covers a row
    // shorter than its layout.
    int at = FindPacketField(fields, name);
    if (at < 0 || static_cast<std::size_t>(at) >= values.size())
        return std::nullopt;
    return values[static_cast<std::size_t>(at)];
}

std::string TextOf(const std::optional<Variant>& value) {
    // Values are compared as trimmed text, so a missing field and "  " both read as empty.
    return value ? Trim(VarToStr(*value)) : std::string();
}

// Applied to the new row's code in CheckInsert and to the stored code in CheckUpdate's date rule.
bool IsUnapprovedCode(const std::string& code) {
    return code.empty() || code == "N";
}

} // namespace

TApprovalGuard::TApprovalGuard(TSqlConnection& connection, TApprovalFields fields)
    : connection_(connection), fields_(std::move(fields)) {}

void TApprovalGuard::CheckInsert(const TPacketLayout& fields,
                                 const std::vector<Variant>& values) const {
    std::string code = TextOf(ValueOf(fields, values, fields_.CodeField));
    if (!IsUnapprovedCode(code))
        throw Exception("A new document is saved unapproved: its approval code " +
                        fields_.CodeField + " must be empty or \"N\", not \"" + code +
                        "\"; it is approved or voided after saving");
    std::string approver = TextOf(ValueOf(fields, values, fields_.ApproverField));
    if (!approver.empty())
        throw Exception("A new document is saved unapproved: its approver " +
                        fields_.ApproverField + " must be empty, not \"" + approver + "\"");
}

void TApprovalGuard::CheckUpdate(const TPacketLayout& fields, const std::vector<Variant>& oldValues,
                                 const std::vector<Variant>& newValues) const {
    // A field sent empty or not at all counts as unchanged, so an update that leaves the approval
    // fields out returns before any query.
    auto changed = [&](const std::string& name) {
        std::optional<Variant> value = ValueOf(fields, newValues, name);
        return value && !value->IsEmpty() ? value : std::nullopt;
    };
    std::optional<Variant> code = changed(fields_.CodeField);
    std::optional<Variant> approver = changed(fields_.ApproverField);
    std::optional<Variant> date = changed(fields_.DateField);
    if (!code && !approver && !date)
        return;

    // Compared with the document as stored, not as the client says it read it.
    std::string condition;
    TSqlParams keyValues;
    std::string keyText;
    // Keys come from the old values, so a changed key still finds the row as stored. For example,
    // keys K1 and K2 with old values "A01" and "0001" give "K1 = ? AND K2 = ?" and the text
    // "A01-0001" for messages.
    for (const std::string& key : fields_.Keys) {
        condition += (condition.empty() ? "" : " AND ") + key + " = ?";
        std::string value = TextOf(ValueOf(fields, oldValues, key));
        keyValues.push_back(value);
        keyText += (keyText.empty() ? "" : "-") + value;
    }
    TSqlResult stored =
        connection_.Query("SELECT " + fields_.CodeField + ", " + fields_.ApproverField + ", " +
                              fields_.DateField + " FROM " + fields_.Table + " WHERE " + condition,
                          keyValues);
    if (stored.Rows.empty()) // the save itself answers that the document is gone
        return;
    const TSqlRow& row = stored.Rows[0];
    std::string storedCode = Trim(VarToStr(row[0]));
    auto refuse = [&](const std::string& what, const std::string& field, const std::string& how) {
        throw Exception("The " + what + " " + field + " of document " + keyText + " " + how +
                        ", not by saving it");
    };
    // Sending the stored value back passes, since both sides are trimmed: "Y" against a stored "Y
    // " is no change.
    if (code && TextOf(code) != storedCode)
        refuse("approval code", fields_.CodeField,
               "changes only by approving, unapproving or voiding the document");
    if (approver && TextOf(approver) != Trim(VarToStr(row[1])))
        refuse("approver", fields_.ApproverField, "is set only by approving the document");
    // A stored code "Y" refuses any new date, while a stored "N" or empty code lets the date
    // follow the document date.
    if (date && TextOf(date) != Trim(VarToStr(row[2])) && !IsUnapprovedCode(storedCode))
        refuse("approval date", fields_.DateField,
               "of an approved or void document is set only by approving it");
}
