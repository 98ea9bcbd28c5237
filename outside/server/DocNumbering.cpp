/*
 * Gives the next number for a document whose key ends in a numbered field, following the document
 * type's rule in CMSMQ (MQ004 kind, MQ005 digits). NextDocumentNumber checks the spliced table and
 * field names, reads the rule, cuts the document date to a period prefix, finds the highest
 * well-formed number with that prefix among rows sharing the other key values, and returns it plus
 * one, zero-padded. LockDocumentNumbering holds the type's row, or SQLite's write lock, until the
 * saving transaction ends, and refuses to run outside one.
 */
#include "outside/server/DocNumbering.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace {

/// Digits of the running number when the document type gives none.
constexpr int DefaultDigits = 4;

// Kind "1", "2" and "3" number per day, month and year, "4" by hand; PeriodPrefix rejects any
// other kind. Digits is the length of the running part.
struct TNumberingRule {
    std::string Kind; ///< MQ004
    int Digits = DefaultDigits;
};

// Empty text passes, so callers check lengths themselves.
bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

/// Table and field names may come from a client's request: they must be plain names.
void CheckName(const std::string& name) {
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                 std::all_of(name.begin(), name.end(),
                             [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
    if (!plain)
        DatabaseError("Not a table or field name: \"" + name + "\"");
}

// A missing type raises. An empty, non-numeric, zero or negative MQ005 falls back to 4 digits: "
// 6" gives 6, "" gives 4.
TNumberingRule ReadRule(TSqlConnection& connection, const std::string& docType) {
    TSqlResult found =
        connection.Query("SELECT MQ004, MQ005 FROM CMSMQ WHERE MQ001 = ?", {docType});
    if (found.Rows.empty())
        DatabaseError("Unknown document type \"" + docType + "\"");
    TNumberingRule rule;
    rule.Kind = Trim(VarToStr(found.Rows[0][0]));
    int digits = StrToIntDef(Trim(VarToStr(found.Rows[0][1])), 0);
    if (digits > 0)
        rule.Digits = digits;
    return rule;
}

/// The period part of a number: the date cut to day, month or year; empty for hand numbering.
std::string PeriodPrefix(const TNumberingRule& rule, const std::string& docType,
                         const std::string& docDate) {
    if (rule.Kind == "4")
        return {};
    // TryEncodeDate rejects days the calendar lacks, such as "20230230"; its result is not needed.
    TDateTime ignored;
    if (docDate.size() != 8 || !IsDigits(docDate) ||
        !TryEncodeDate(std::stoi(docDate.substr(0, 4)), std::stoi(docDate.substr(4, 2)),
                       std::stoi(docDate.substr(6, 2)), ignored))
        DatabaseError("Not a document date: \"" + docDate + "\"");
    // For "20240315" the prefix is "20240315", "202403" or "2024".
    if (rule.Kind == "1")
        return docDate;
    if (rule.Kind == "2")
        return docDate.substr(0, 6);
    if (rule.Kind == "3")
        return docDate.substr(0, 4);
    DatabaseError("Document type \"" + docType + "\" has an unknown numbering kind \"" + rule.Kind +
                  "\"");
}

/// The highest running number given in the period so far; 0 when none.
long long LastRunningNumber(TSqlConnection& connection, const std::string& table,
                            const std::vector<std::string>& keyFields,
                            const std::vector<std::string>& keyValues, const std::string& prefix,
                            int digits) {
    // The last key field is the numbered one; keyValues holds the fields before it, starting with
    // the document type.
    const std::string& numbered = keyFields.back();
    std::string sql = "SELECT " + numbered + " FROM " + table + " WHERE ";
    TSqlParams params;
    for (std::size_t i = 0; i < keyValues.size(); ++i) {
        sql += keyFields[i] + " = ? AND ";
        params.push_back(keyValues[i]);
    }
    // The key's index finds the period's numbers; the highest well-formed one counts.
    sql += numbered + " >= ? AND " + numbered + " <= ? ORDER BY " + numbered + " DESC";
    // With prefix "202403" and 4 digits the range is "2024030000" to "2024039999". Text order also
    // lets in values such as "202403123", which the loop skips for their length.
    params.push_back(prefix + std::string(static_cast<std::size_t>(digits), '0'));
    params.push_back(prefix + std::string(static_cast<std::size_t>(digits), '9'));
    std::unique_ptr<TSqlCursor> cursor = connection.OpenQuery(sql, params);
    TSqlRow row;
    // Rows come highest first, so the first well-formed number is the last one given.
    while (cursor->Next(row)) {
        std::string number = VarToStr(row[0]);
        std::string running = number.substr(std::min(number.size(), prefix.size()));
        if (number.size() == prefix.size() + static_cast<std::size_t>(digits) &&
            number.compare(0, prefix.size(), prefix) == 0 && IsDigits(running))
            return std::stoll(running);
    }
    return 0;
}

} // namespace

std::string NextDocumentNumber(TSqlConnection& connection, const std::string& table,
                               const std::vector<std::string>& keyFields,
                               const std::vector<std::string>& keyValues,
                               const std::string& docDate) {
    // The key needs at least the document type and the numbered field.
    if (keyFields.size() < 2 || keyValues.size() != keyFields.size() - 1)
        DatabaseError("Document numbering needs the document type and the other key values "
                      "before the numbered field");
    CheckName(table);
    for (const std::string& field : keyFields)
        CheckName(field);
    const std::string& docType = keyValues.front();
    TNumberingRule rule = ReadRule(connection, docType);
    std::string prefix = PeriodPrefix(rule, docType, docDate);
    // Hand numbering needs no date and gives no number.
    if (rule.Kind == "4")
        return {};
    // Eighteen nines still fit in long long; more digits could overflow std::stoll.
    if (rule.Digits > 18)
        DatabaseError("Document type \"" + docType + "\" has too many digits");
    long long next =
        LastRunningNumber(connection, table, keyFields, keyValues, prefix, rule.Digits) + 1;
    std::string running = std::to_string(next);
    // With 4 digits, a last number of 9999 gives 10000, so the period is full.
    if (running.size() > static_cast<std::size_t>(rule.Digits))
        DatabaseError("Document type \"" + docType + "\" has no number left for " + prefix);
    // Prefix "202403", 4 digits and next 17 give "2024030017".
    return prefix + std::string(static_cast<std::size_t>(rule.Digits) - running.size(), '0') +
           running;
}

void LockDocumentNumbering(TSqlConnection& connection, TSqlEngine engine,
                           const std::string& docType) {
    // Outside a transaction the lock would be released at once.
    if (!connection.InTransaction())
        DatabaseError("Documents are numbered only inside the transaction that saves them");
    if (engine == TSqlEngine::sePostgreSql) {
        // The document type's row stays locked until the transaction ends.
        connection.Query("SELECT MQ001 FROM CMSMQ WHERE MQ001 = ? FOR UPDATE", {docType});
        return;
    }
    // SQLite has one writer at a time: a write takes that lock until the transaction ends.
    connection.Execute("UPDATE CMSMQ SET FLAG = FLAG WHERE MQ001 = ?", {docType});
}
