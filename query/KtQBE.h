#pragma once
// Query by example: the condition model of the query dialog and the SQL texts it builds.
//
// A user picks a field, an operator and a value row after row (the grid page) or adds
// condition lines and sort fields on the advanced page; these functions turn that into the
// text of a WHERE condition and an ORDER BY list. Values never change the shape of the
// text: text values are quoted with inner quotes doubled, and a value given for a number
// that is not a number is refused with EQueryValue naming the field. The server still
// checks every condition against its grammar.
#include "platform/data/DBCommon.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

/// A value the user gave that cannot go into the condition; the message names the field.
class EQueryValue : public Exception {
    using Exception::Exception;
};

/// How a field is compared: texts are quoted, numbers are not; other fields are not offered.
enum class TQBEFieldKind { None, Text, Numeric };
TQBEFieldKind QBEFieldKind(TFieldType type);

/// One entry of a value list: the text a combo box shows and the code stored.
struct TQBEValueItem {
    std::string Display;
    std::string Code;
};

/// What the grid page knows of one offered field.
struct TRecordInfo {
    std::string Label;      ///< display label, trimmed
    std::string Expression; ///< the column expression used in SQL
    TFieldType DataType = ftString;
    std::string EditMask; ///< the date or year-month mask when the field follows them
    std::vector<TQBEValueItem> ValueList;
    bool IsCheckBox = false;
};

/// The offered fields by name, found again by their labels.
class TRecordInfoList {
public:
    void Add(const std::string& fieldName, const TRecordInfo& info);
    /// The field whose label is `label` (ignoring case); nullptr when none.
    const TRecordInfo* FindByLabel(const std::string& label) const;
    const TRecordInfo* FindByName(const std::string& fieldName) const;
    const std::vector<std::string>& Names() const { return names_; }
    void Clear();

private:
    std::vector<std::string> names_;
    std::map<std::string, TRecordInfo> infos_; ///< by upper-case name
};

/// The screen's side of a query, set up once per screen.
struct TQueryContext {
    std::string HeadTable;
    std::string HeadExpressions; ///< "expr alias, expr alias, ..."
    std::string HeadKeyFields;   ///< comma list, also the default order
    std::string BodyTable;
    std::string BodyJoin;
    std::string BodyExpressions;
    std::string BodyKeyFields;
    int SQLType = 0;
    std::string DBName;
    int DateOrder = 1;
    std::string DateSeparator = "/";
    std::string DateMask;      ///< the data module's date edit mask
    std::string YearMonthMask; ///< the data module's year-month edit mask
    /// The data module's year-month rule: display text to stored text, empty when invalid.
    std::function<std::string(const std::string&)> EncodeYearMonth;
};

/// One line of the operator table: the text shown and the code written.
struct TQBEOperator {
    std::string Display;
    std::string Code;
};

/// The operator table when no language text gives one.
const std::vector<TQBEOperator>& DefaultQBEOperators();
/// The operator table from lines of display text, a tab and the code; the default table
/// when the text holds no such line.
std::vector<TQBEOperator> ParseQBEOperators(const std::string& lines);

/// A display date in the screen's date order to "YYYYMMDD"; empty when it does not split
/// into three numbers or the order kind is unknown.
std::string DisplayDateToYMD(const std::string& text, int dateOrder, const std::string& separator);

/// The text as an SQL literal: in single quotes with inner quotes doubled.
std::string QuoteSQLText(const std::string& text);

/// One row of the grid page.
struct TQBERow {
    std::string Label;
    std::string Operator; ///< display text or code
    std::string Value;
    std::string Join = "AND";
};

/// The row's condition followed by a blank and its joining word; empty for an incomplete
/// row. Raises EQueryValue for an operator that is not in the table and for a value a
/// numeric field cannot take.
std::string BuildRowCondition(const TQBERow& row, const TRecordInfoList& fields,
                              const TQueryContext& context,
                              const std::vector<TQBEOperator>& operators);

/// The grid page's condition: every complete row in parentheses, joined by their words.
std::string BuildGridCondition(const std::vector<TQBERow>& rows, const TRecordInfoList& fields,
                               const TQueryContext& context,
                               const std::vector<TQBEOperator>& operators);

/// The expression a head field is queried by on the grid page; false when it is not offered.
bool HeadFieldExpression(const std::string& fieldName, const TQueryContext& context,
                         std::string& expression);

/// True when `expression` occurs as a whole entry word of the expressions list.
bool IsExpressionField(const std::string& expression, const std::string& expressions);

/// A field chosen on an advanced page.
struct TQBEAdvancedField {
    std::string Name;
    std::string Expression; ///< the name itself for a table column
    TFieldType DataType = ftString;
};

/// The operators of the advanced page, by index: 等于 ... 包含.
constexpr int QBEAdvancedOperatorCount = 9;

/// One line added to an advanced page: the condition for the first line, else two blanks,
/// the joining word, a blank and the condition. CREATE_DATE and MODI_DATE on SQL
/// types other than 0 compare their date part with SUBSTR. Raises EQueryValue for a value a numeric
/// field cannot take.
std::string BuildAdvancedLine(const TQBEAdvancedField& field, int operatorIndex,
                              const std::string& value, const std::string& join, bool firstLine,
                              const std::string& table, const std::string& expressions,
                              int sqlType);

/// The advanced page's condition: the head text, with the body text as a count of matching
/// detail lines when body conditions are on.
std::string BuildAdvancedCondition(const std::string& headText, const std::string& bodyText,
                                   bool bodyConditions, const TQueryContext& context);

/// One entry of the sort list.
struct TQBESortEntry {
    std::string Expression;
    bool Descending = false;
};

/// The ORDER BY list of the advanced page; empty when the list is.
std::string BuildOrderText(const std::vector<TQBESortEntry>& entries, const TQueryContext& context);

/// The record limit typed or chosen: 500 when it is not a number.
int ParseTopRows(const std::string& text);
