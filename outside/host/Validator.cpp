/*
 * Serves the validator's three automation methods from the site database each call names, opened
 * through the shared TSiteConnections. CheckValue and QueryData share Lookup, which finds the
 * table and function code in the look-up catalogue. Lookup hands back one row or all rows through
 * the last by-reference argument. QueryMaxSeq turns the document date from the company's date
 * order into "YYYYMMDD" and asks the document numbering for the next number.
 */
#include "outside/host/Validator.h"

#include "outside/host/LookupCatalog.h"
#include "outside/server/DocNumbering.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

/// The company's date order kind (system parameter SYS001): 1 year-month-day, 2 month-day-
/// year, 3 day-month-year, 4 and 5 ROC year-month-day.
int DateOrderKind(TSqlConnection& connection, const std::string& company) {
    TSqlResult result = connection.Query(
        "SELECT SP003 FROM SYSPARA WHERE SP001 = ? AND SP002 = 'SYS001'", {company});
    // No parameter row, or a value that is not a number, counts as kind 1, whose dates are already
    // year first.
    return result.Rows.empty() ? 1 : StrToIntDef(VarToStr(result.Rows[0][0]), 1);
}

/// A date written in the date order without separators, as "YYYYMMDD".
std::string CalendarDate(const std::string& text, int kind) {
    // Texts under six characters pass on unchanged, as does any text for kind 1 or an unknown
    // kind.
    if (text.size() < 6)
        return text;
    switch (kind) {
    case 2:
        // Kind 2 moves the four month and day digits behind the year: "MMDDYYYY" becomes
        // "YYYYMMDD".
        return text.substr(4) + text.substr(0, 4);
    case 3:
        // Kind 3 also swaps day and month: "DDMMYYYY" becomes "YYYYMMDD".
        return text.substr(4) + text.substr(2, 2) + text.substr(0, 2);
    case 4:
    case 5: {
        // The ROC year is whatever precedes the last four digits, so years of any length work.
        // "1000101" gives year 100 + 1911 = 2011 followed by "0101", and a year that is not a
        // number counts as 0.
        size_t yearDigits = text.size() - 4;
        return IntToStr(StrToIntDef(text.substr(0, yearDigits), 0) + 1911) +
               text.substr(yearDigits);
    }
    default:
        return text;
    }
}

} // namespace

THostValidator::THostValidator(TSiteConnectionsPtr connections, std::string company)
    : THostDispatch("The validator"), connections_(std::move(connections)),
      company_(std::move(company)) {
    AddMethod("CheckValue", [this](DispatchArgs& args) { return Lookup(args, false); });
    AddMethod("QueryData", [this](DispatchArgs& args) { return Lookup(args, true); });
    AddMethod("QueryMaxSeq", [this](DispatchArgs& args) { return QueryMaxSeq(args); });
}

// (table code, function code, var DBName, var params, var result)
Variant THostValidator::Lookup(DispatchArgs& args, bool allRows) {
    if (args.size() < 5)
        throw EOleException("The validator takes a table code, a function code, the database "
                            "name, the parameters and the result");
    // The result is cleared first so that every false answer leaves it Empty.
    args[4] = Variant();
    const TLookupCode* code = FindLookupCode(VarToStr(args[0]), VarToStr(args[1]));
    if (!code)
        return Variant(false);
    TSqlConnection& connection = connections_->Connection(VarToStr(args[2]));
    std::vector<TSqlRow> rows = RunLookup(connection, *code, LookupParams(args[3]), true);
    if (rows.empty())
        return Variant(false);
    if (!allRows) {
        args[4] = RowToVariant(rows.front());
        return Variant(true);
    }
    // Rows come back as a zero-based array of row arrays.
    Variant result = VarArrayCreate(0, static_cast<int>(rows.size()) - 1);
    for (size_t r = 0; r < rows.size(); ++r)
        result[static_cast<int>(r)] = RowToVariant(rows[r]);
    args[4] = result;
    return Variant(true);
}

// (var table, var field list, var key values, var document date, var program, var DBName,
//  var number)
Variant THostValidator::QueryMaxSeq(DispatchArgs& args) {
    if (args.size() < 7)
        throw EOleException("QueryMaxSeq takes the table, the key fields, their values, the "
                            "document date, the program, the database name and the number");
    std::vector<std::string> fields = SplitTrimmed(VarToStr(args[1]), ',');
    std::vector<std::string> values;
    for (const Variant& value : LookupParams(args[2]))
        values.push_back(VarToStr(value));
    // When as many values as fields are given, the last value is the numbered field's own empty
    // place and is dropped before numbering.
    if (!values.empty() && values.size() == fields.size()) // the numbered field's empty place
        values.pop_back();
    std::string dbName = VarToStr(args[5]);
    TSqlConnection& connection = connections_->Connection(dbName);
    // Without a configured company, the database name stands for the company whose date order is
    // read.
    std::string company = company_.empty() ? dbName : company_;
    std::string date = CalendarDate(Trim(VarToStr(args[3])), DateOrderKind(connection, company));
    std::string number;
    try {
        number = NextDocumentNumber(connection, VarToStr(args[0]), fields, values, date);
    } catch (const Exception& error) {
        // Numbering errors reach the module as automation errors carrying their message.
        throw EOleException("QueryMaxSeq: " + error.Message());
    }
    args[6] = Variant(number);
    // An empty number, as for a type numbered by hand, answers false with the number argument set
    // to the empty text.
    return Variant(!number.empty());
}
