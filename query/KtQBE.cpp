/*
 * Turns the query dialog's choices into SQL text pieces. Grid rows find their field by label in a
 * TRecordInfoList and map their operator to a code through the operator table. Values become
 * stored codes, dates and year-months take their stored form, and numbers are checked and
 * rewritten. Each row's condition ends in its joining word, which BuildGridCondition moves outside
 * the parentheses and drops after the last row. On the advanced page, lines come from
 * BuildAdvancedLine and body conditions become a count subquery keyed on the head and body keys;
 * BuildOrderText and ParseTopRows give the sort list and the record limit.
 */
#include "query/KtQBE.h"

#include "platform/rtl/SysUtils.h"
#include "runtime/LibStrs.h"

#include <cmath>
#include <cstdio>

// Text kinds are quoted and numeric kinds are not; ftBytes and ftVarBytes count as numeric here.
TQBEFieldKind QBEFieldKind(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return TQBEFieldKind::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftBytes:
    case ftVarBytes:
    case ftLargeint:
        return TQBEFieldKind::Numeric;
    default:
        return TQBEFieldKind::None;
    }
}

// ---- the offered fields

void TRecordInfoList::Add(const std::string& fieldName, const TRecordInfo& info) {
    // Keys are upper-cased, so names that differ only in case are one field. Adding a name again
    // keeps its first position and spelling in names_ but replaces its info.
    const std::string key = UpperCase(fieldName);
    if (!infos_.count(key))
        names_.push_back(fieldName);
    infos_[key] = info;
}

const TRecordInfo* TRecordInfoList::FindByLabel(const std::string& label) const {
    const std::string wanted = Trim(label);
    // The search follows the order of adding, so when two fields share a label the first one added
    // wins.
    for (const std::string& name : names_) {
        const TRecordInfo& info = infos_.at(UpperCase(name));
        if (SameText(info.Label, wanted))
            return &info;
    }
    return nullptr;
}

const TRecordInfo* TRecordInfoList::FindByName(const std::string& fieldName) const {
    auto found = infos_.find(UpperCase(fieldName));
    return found == infos_.end() ? nullptr : &found->second;
}

void TRecordInfoList::Clear() {
    names_.clear();
    infos_.clear();
}

// ---- operators

const std::vector<TQBEOperator>& DefaultQBEOperators() {
    // Built once, on the first call.
    static const std::vector<TQBEOperator> operators = {
        {"等于", "="},     {"大于或等于", ">="}, {"小于或等于", "<="}, {"大于", ">"},
        {"小于", "<"},     {"不等于", "<>"},     {"起始于", "LLIKE"},  {"终止于", "RLIKE"},
        {"包含", "ILIKE"}, {"存在于", "IN"},
    };
    return operators;
}

std::vector<TQBEOperator> ParseQBEOperators(const std::string& lines) {
    std::vector<TQBEOperator> operators;
    std::string rest = lines;
    while (!rest.empty()) {
        // Each line is display text, a tab, then a code; a CR left from CRLF is dropped. Lines
        // with no tab or an empty code are skipped. Only the code is trimmed, so "X\t >= " gives
        // display "X" and code ">=".
        std::string line = CutFirstItem(rest, "\n");
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto tab = line.find('\t');
        if (tab != std::string::npos && !Trim(line.substr(tab + 1)).empty())
            operators.push_back({line.substr(0, tab), Trim(line.substr(tab + 1))});
    }
    return operators.empty() ? DefaultQBEOperators() : operators;
}

namespace {

/// The code of the operator cell: the code of a matching display text, or a code of the
/// table typed as it is. Anything else would be written into the condition as typed.
std::string OperatorCode(const std::string& cell, const std::vector<TQBEOperator>& operators,
                         const std::string& label) {
    // Display texts are matched exactly after trimming the cell and are tried first; codes are
    // matched ignoring case, so "llike" gives "LLIKE".
    const std::string typed = Trim(cell);
    for (const TQBEOperator& op : operators)
        if (op.Display == typed)
            return op.Code;
    for (const TQBEOperator& op : operators)
        if (SameText(op.Code, typed))
            return op.Code;
    throw EQueryValue("\"" + typed + "\" is not an operator for the field \"" + label + "\"");
}

/// "AND" or "OR" as the row gives it (an empty word is "AND").
std::string JoiningWord(const std::string& word, const std::string& label) {
    // Case is ignored: " or " gives "OR".
    const std::string typed = UpperCase(Trim(word));
    if (typed.empty())
        return "AND";
    if (typed == "AND" || typed == "OR")
        return typed;
    throw EQueryValue("\"" + word + "\" is not a joining word (AND, OR) for the field \"" + label +
                      "\"");
}

/// The number a numeric field is compared with, written as the system writes numbers.
std::string NumberText(const std::string& value, const std::string& label) {
    double number = 0;
    // TryStrToFloat reads the user's format settings; infinities and NaN are refused like
    // non-numbers.
    if (!TryStrToFloat(Trim(value), number) || !std::isfinite(number))
        throw EQueryValue("\"" + Trim(value) + "\" is not a number for the field \"" + label +
                          "\"");
    std::string text = FloatToStr(number);
    // Conditions are written with a decimal point whatever the user's settings.
    for (char& c : text)
        if (c == FormatSettings.DecimalSeparator)
            c = '.';
    return text;
}

std::string CodeOfDisplay(const std::string& value, const std::vector<TQBEValueItem>& list) {
    // A value not in the list passes as typed, so a stored code may be typed directly.
    for (const TQBEValueItem& item : list)
        if (item.Display == value)
            return item.Code;
    return value;
}

/// The "like" pattern of the three like operators; empty for any other operator.
std::string LikePattern(const std::string& code, const std::string& value) {
    // For the value AB: LLIKE gives "AB%", RLIKE gives "%AB" and ILIKE gives "%AB%".
    if (SameText(code, "LLIKE"))
        return value + "%";
    if (SameText(code, "RLIKE"))
        return "%" + value;
    if (SameText(code, "ILIKE"))
        return "%" + value + "%";
    return {};
}

bool IsLikeOperator(const std::string& code) {
    return SameText(code, "LLIKE") || SameText(code, "RLIKE") || SameText(code, "ILIKE");
}

// Splits on commas; the remainder after the last comma is the final item. A numeric item goes
// through NumberText, which throws on "x" in "1,x". A text item is mapped through the value list
// and quoted, and an empty one stays empty, so "A,,B" gives 'A','','B'.
std::string InList(const std::string& value, const TRecordInfo& field, bool numeric) {
    std::string list;
    std::string rest = value;
    bool first = true;
    while (true) {
        const bool last = rest.find(',') == std::string::npos;
        const std::string item = Trim(last ? rest : CutFirstItem(rest, ","));
        if (!first)
            list += ",";
        first = false;
        if (numeric)
            list += NumberText(item, field.Label);
        else
            list += QuoteSQLText(item.empty() ? item : CodeOfDisplay(item, field.ValueList));
        if (last)
            break;
    }
    return list;
}

std::string TablePrefix(const std::string& table) {
    // A blank table gives no prefix, so the column stands alone.
    return Trim(table).empty() ? std::string() : table + ".";
}

// "TA01" gives true, "TA00" false and "NAME" false.
bool IsTwoDigitNumberEnding(const std::string& name) {
    if (name.size() < 2)
        return false;
    const char a = name[name.size() - 2];
    const char b = name.back();
    return std::isdigit(static_cast<unsigned char>(a)) &&
           std::isdigit(static_cast<unsigned char>(b)) && !(a == '0' && b == '0');
}

} // namespace

// ---- values

std::string DisplayDateToYMD(const std::string& text, int dateOrder, const std::string& separator) {
    int parts[3] = {0, 0, 0};
    // Each of the three separated parts must be an integer, or the result is empty.
    for (int i = 0; i < 3; ++i)
        if (!TryStrToInt(Trim(GetDelimitedItem(text, separator, i + 1)), parts[i]))
            return {};
    int year = 0, month = 0, day = 0;
    switch (dateOrder) {
    case 1:
        year = parts[0], month = parts[1], day = parts[2];
        break;
    case 2:
        month = parts[0], day = parts[1], year = parts[2];
        break;
    case 3:
        day = parts[0], month = parts[1], year = parts[2];
        break;
    case 4:
    case 5:
        // Orders 4 and 5 add 1911 to the first part to get the year.
        year = parts[0] + 1911, month = parts[1], day = parts[2];
        break;
    default:
        return {};
    }
    char buffer[48];
    // No range checks are made: month and day are padded to two digits, and the year is written
    // with as many digits as it has.
    std::snprintf(buffer, sizeof buffer, "%d%.2d%.2d", year, month, day);
    return buffer;
}

std::string QuoteSQLText(const std::string& text) {
    std::string quoted = "'";
    // Each single quote is doubled: it's becomes 'it''s'.
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

// ---- the grid page

std::string BuildRowCondition(const TQBERow& row, const TRecordInfoList& fields,
                              const TQueryContext& context,
                              const std::vector<TQBEOperator>& operators) {
    // A row with a blank label, operator or value, or a label no field has, is skipped. An unknown
    // operator or joining word throws instead.
    if (Trim(row.Label).empty() || Trim(row.Operator).empty() || Trim(row.Value).empty())
        return {};
    const TRecordInfo* field = fields.FindByLabel(row.Label);
    if (!field)
        return {};
    const TQBEFieldKind kind = QBEFieldKind(field->DataType);
    const std::string code = OperatorCode(row.Operator, operators, field->Label);
    const std::string join = JoiningWord(row.Join, field->Label);
    const bool in = SameText(code, "IN");

    // An IN value is kept raw because InList maps each item itself.
    std::string value = in ? row.Value : CodeOfDisplay(row.Value, field->ValueList);
    // Date and year-month fields are found by comparing their mask with the context's masks. A
    // value that does not convert comes back empty, so the row is skipped just below.
    if (!field->EditMask.empty() && field->EditMask == context.DateMask)
        value = DisplayDateToYMD(value, context.DateOrder, context.DateSeparator);
    else if (!field->EditMask.empty() && field->EditMask == context.YearMonthMask &&
             context.EncodeYearMonth)
        value = context.EncodeYearMonth(value);
    if (Trim(value).empty())
        return {};

    std::string condition;
    // With expression A.X on a numeric field, value "1,2" gives "A.X IN (1,2)".
    if (in) {
        condition = field->Expression + " " + code + " (" +
                    InList(value, *field, kind == TQBEFieldKind::Numeric) + ")";
    } else {
        if (kind == TQBEFieldKind::Numeric)
            value = NumberText(value, field->Label);
        // The like operators are written as "like" with a quoted pattern even on numbers; other
        // numbers stay bare and text is quoted. ILIKE "ab" on text gives "expr like '%ab%'".
        const std::string op = IsLikeOperator(code) ? "like" : code;
        const std::string written = IsLikeOperator(code) ? QuoteSQLText(LikePattern(code, value))
                                    : kind == TQBEFieldKind::Numeric ? value
                                                                     : QuoteSQLText(value);
        condition = field->Expression + " " + op + " " + written;
    }
    // The joining word goes last, for example "A.X = 1 AND"; BuildGridCondition relies on it being
    // the final three characters.
    return Trim(condition) + " " + join;
}

std::string BuildGridCondition(const std::vector<TQBERow>& rows, const TRecordInfoList& fields,
                               const TQueryContext& context,
                               const std::vector<TQBEOperator>& operators) {
    std::string text;
    for (const TQBERow& row : rows) {
        const std::string condition = BuildRowCondition(row, fields, context, operators);
        if (condition.empty())
            continue;
        // The last three characters are cut off as the word: "A.X = 1 AND" gives " (A.X = 1 )
        // AND", and "B = 'y' OR" gives " (B = 'y')  OR". Erasing the last three characters of the
        // whole text then drops the final row's word.
        const std::size_t n = condition.size();
        text += " (" + condition.substr(0, n - 3) + ") " + condition.substr(n - 3);
    }
    if (text.size() >= 3)
        text.erase(text.size() - 3);
    return text;
}

bool HeadFieldExpression(const std::string& fieldName, const TQueryContext& context,
                         std::string& expression) {
    // A name ending in two digits other than "00", or any name when the head table is ATTACH, is a
    // plain head-table column.
    if (IsTwoDigitNumberEnding(fieldName) || SameText(context.HeadTable, "ATTACH")) {
        expression = context.HeadTable + "." + fieldName;
        return true;
    }
    // Pos counts from 1 and gives 0 when the name is absent. An absent name is a plain column,
    // unless the list is empty, in which case the field is not offered.
    const int at = Pos(fieldName, context.HeadExpressions);
    if (at == 0) {
        if (context.HeadExpressions.empty())
            return false;
        expression = context.HeadTable + "." + fieldName;
        return true;
    }
    // The expression is the text between the previous comma and the alias. In "A.X X1, B.Y+1
    // TOTAL", TOTAL gives " B.Y+1 " with its blanks kept; only an expression with no comma before
    // it is trimmed.
    const std::string before = context.HeadExpressions.substr(0, at - 1);
    const auto comma = before.rfind(',');
    expression = comma == std::string::npos ? Trim(before) : before.substr(comma + 1);
    return true;
}

// ---- the advanced page

bool IsExpressionField(const std::string& expression, const std::string& expressions) {
    if (expression.empty())
        return false;
    auto isBoundary = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == ','; };
    // Every occurrence is tried, and it needs a CR, LF, blank, comma or list end on both sides.
    // "TA00" in "TA001, TA00" fails at the start because '1' follows, then matches at the end.
    for (auto at = expressions.find(expression); at != std::string::npos;
         at = expressions.find(expression, at + 1)) {
        const auto end = at + expression.size();
        if ((at == 0 || isBoundary(expressions[at - 1])) &&
            (end == expressions.size() || isBoundary(expressions[end])))
            return true;
    }
    return false;
}

namespace {

// Narrower than QBEFieldKind: currency, BCD, var-bytes and large-integer fields are quoted as text
// here.
bool IsAdvancedNumeric(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
           type == ftBytes;
}

} // namespace

std::string BuildAdvancedLine(const TQBEAdvancedField& field, int operatorIndex,
                              const std::string& value, const std::string& join, bool firstLine,
                              const std::string& table, const std::string& expressions,
                              int sqlType) {
    static const char* const comparisons[] = {"=", ">=", "<=", ">", "<", "<>"};
    static const char* const likes[] = {"LLIKE", "RLIKE", "ILIKE"};
    // Indexes 0 to 5 are the comparisons and 6 to 8 the likes LLIKE, RLIKE and ILIKE.
    if (operatorIndex < 0 || operatorIndex >= QBEAdvancedOperatorCount)
        throw EQueryValue("No operator chosen for the field \"" + field.Name + "\"");
    const bool like = operatorIndex >= 6;
    const std::string op = like ? "like" : comparisons[operatorIndex];
    const std::string word = JoiningWord(join, field.Name);

    const bool expressionField = IsExpressionField(field.Expression, expressions);
    // A field found in the expression list is written as that expression; any other field as the
    // table-prefixed name.
    const std::string column = expressionField ? field.Expression : TablePrefix(table) + field.Name;
    std::string condition;
    if (IsAdvancedNumeric(field.DataType)) {
        // The value must be a number even for a like: index 8 with "12" gives "(col like '%12%')".
        const std::string number = NumberText(value, field.Name);
        // A like pattern is text even on a number column.
        const std::string written =
            like ? QuoteSQLText(LikePattern(likes[operatorIndex - 6], number)) : number;
        condition = "(" + column + " " + op + " " + written + ")";
    } else {
        const std::string written =
            QuoteSQLText(like ? LikePattern(likes[operatorIndex - 6], value) : value);
        const bool stampDate = !expressionField && (SameText(field.Name, "CREATE_DATE") ||
                                                    SameText(field.Name, "MODI_DATE"));
        if (stampDate)
            // The stamps are date-time texts; the user compares their date part.
            condition = std::string(sqlType == 0 ? "(SUBSTRING(" : "(SUBSTR(") + column +
                        " ,1,8 ) " + op + " " + written + ")";
        else
            condition = "(" + column + " " + op + " " + written + ")";
    }
    // Later lines read, for example, "  AND (col = 'x')".
    return firstLine ? condition : "  " + word + " " + condition;
}

std::string BuildAdvancedCondition(const std::string& headText, const std::string& bodyText,
                                   bool bodyConditions, const TQueryContext& context) {
    // With body conditions off, the head text is returned untrimmed.
    if (!bodyConditions)
        return headText;
    const std::string head = Trim(headText);
    const std::string body = Trim(bodyText);
    if (body.empty())
        return head;
    std::string keyJoin;
    // The i-th head key is paired with the i-th body key, as many as the head keys list has. Keys
    // "TA001,TA002" and "TB001,TB002" on tables A and B give " (A.TA001=B.TB001) and
    // (A.TA002=B.TB002) and ", and the body condition follows the final "and".
    const int keys = CountItems(context.HeadKeyFields, ",");
    for (int i = 1; i <= keys; ++i)
        keyJoin += " (" + TablePrefix(context.HeadTable) +
                   Trim(GetDelimitedItem(context.HeadKeyFields, ",", i)) + "=" +
                   TablePrefix(context.BodyTable) +
                   Trim(GetDelimitedItem(context.BodyKeyFields, ",", i)) + ")" + " and ";
    // The body table is aliased by its own name, and BodyJoin is appended straight after it. The
    // head matches when at least one detail line meets the body condition.
    const std::string count = " select count(*) FROM " + context.DBName + ".." + context.BodyTable +
                              " " + context.BodyTable + context.BodyJoin + " where " + keyJoin +
                              " ( " + body + " ) ";
    // With an empty head condition, only the count test remains.
    return (head.empty() ? std::string() : "(" + head + ") and ") + " (" + count + ") > 0 ";
}

std::string BuildOrderText(const std::vector<TQBESortEntry>& entries,
                           const TQueryContext& context) {
    std::string order;
    for (const TQBESortEntry& entry : entries) {
        // Expressions from the head list are written bare and others get the head table prefix;
        // the trailing comma is removed below.
        order += IsExpressionField(entry.Expression, context.HeadExpressions)
                     ? entry.Expression
                     : TablePrefix(context.HeadTable) + entry.Expression;
        order += entry.Descending ? " desc," : " asc,";
    }
    if (!order.empty())
        order.pop_back();
    return order;
}

int ParseTopRows(const std::string& text) {
    int rows = 0;
    // Blanks are trimmed and zero is accepted, so " 100 " gives 100 while "-5" or "abc" gives 500.
    return TryStrToInt(Trim(text), rows) && rows >= 0 ? rows : 500;
}
