/*
 * Checks the query-by-example builders. A row of the condition grid (label, operator, value,
 * joining word) becomes a SQL condition text through the field list and the query context, rows
 * are joined into one grid condition, and the advanced page builds lines and a condition counting
 * matching detail lines. Each text the builders write is also passed to ParseCondition, the
 * server's condition check, and some run against an in-memory SQLite database to show that quoted
 * values only find or miss rows. HeadContext and Fields supply the head table GMPTA, its joined
 * expressions and nine labelled fields; Row builds both afresh on each call.
 */
#include "query/KtQBE.h"

#include "outside/server/ConditionGrammar.h"
#include "platform/sql/SqliteConnection.h"
#include "runtime/LibStrs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A field whose mask is one of these is read as a date or a year-month, so its value is converted
// before it is quoted.
const char* const kDateMask = "!9999/99/99;1;_";
const char* const kYearMonthMask = "!9999/99;1;_";

TQueryContext HeadContext() {
    TQueryContext context;
    context.HeadTable = "GMPTA";
    context.HeadExpressions = "GMPMB.MB002 TA004C, GMPMC.MC002 TA005C";
    context.HeadKeyFields = "TA001,TA002";
    // Date order 1 with separator "/" reads display dates as year/month/day, as in "2024/3/5".
    context.DateOrder = 1;
    context.DateSeparator = "/";
    context.DateMask = kDateMask;
    context.YearMonthMask = kYearMonthMask;
    // Adds "/01" to make a full date, converts it and keeps the first six characters: "2024/03"
    // gives "20240301" and then "202403". An invalid month such as "2024/13" gives the empty
    // string, which drops the row.
    context.EncodeYearMonth = [](const std::string& text) {
        const std::string ymd = DisplayDateToYMD(text + "/01", 1, "/");
        return IsValidYMD(ymd) ? ymd.substr(0, 6) : std::string();
    };
    return context;
}

// Each entry holds the display label, the expression queried, the field type, the edit mask, the
// value list from display text to stored value, and a flag set only for TA020. TA004C is a joined
// field whose expression is GMPMB.MB002.
TRecordInfoList Fields() {
    TRecordInfoList fields;
    fields.Add("TA001", {"单别", "GMPTA.TA001", ftString, "", {}, false});
    fields.Add("TA002", {"单号", "GMPTA.TA002", ftFixedChar, "", {}, false});
    fields.Add("TA003", {"日期", "GMPTA.TA003", ftString, kDateMask, {}, false});
    fields.Add("TA006", {"月份", "GMPTA.TA006", ftString, kYearMonthMask, {}, false});
    fields.Add("TA017", {"粒子数", "GMPTA.TA017", ftFloat, "", {}, false});
    fields.Add("TA018", {"次数", "GMPTA.TA018", ftInteger, "", {}, false});
    fields.Add("TA019",
               {"判定", "GMPTA.TA019", ftString, "", {{"合格", "1"}, {"不合格", "2"}}, false});
    fields.Add("TA020", {"签核", "GMPTA.TA020", ftString, "", {}, true});
    fields.Add("TA004C", {"房间名称", "GMPMB.MB002", ftWideString, "", {}, false});
    return fields;
}

// The joining word defaults to AND, and the default operator table is used.
std::string Row(const std::string& label, const std::string& op, const std::string& value,
                const std::string& join = "AND") {
    return BuildRowCondition({label, op, value, join}, Fields(), HeadContext(),
                             DefaultQBEOperators());
}

// Expected is empty where the row must give no condition. The cases show the rules: text values
// are quoted with each quote doubled, like operators add % on their side, numbers are written bare
// and normalised (5.50 gives 5.5), value-list display texts become stored values while other items
// pass as they are, and in lists split at commas, trim blanks and keep blank items as ''.
struct TRowCase {
    const char* Label;
    const char* Operator;
    const char* Value;
    const char* Join;
    const char* Expected;
};

// Field kind x operator x value shape -> the row's text.
const TRowCase kRowCases[] = {
    // text fields, every operator
    {"单别", "等于", "A", "AND", "GMPTA.TA001 = 'A' AND"},
    {"单别", "大于或等于", "A", "AND", "GMPTA.TA001 >= 'A' AND"},
    {"单别", "小于或等于", "A", "OR", "GMPTA.TA001 <= 'A' OR"},
    {"单别", "大于", "A", "AND", "GMPTA.TA001 > 'A' AND"},
    {"单别", "小于", "A", "AND", "GMPTA.TA001 < 'A' AND"},
    {"单别", "不等于", "A", "AND", "GMPTA.TA001 <> 'A' AND"},
    {"单别", "起始于", "A", "AND", "GMPTA.TA001 like 'A%' AND"},
    {"单别", "终止于", "A", "AND", "GMPTA.TA001 like '%A' AND"},
    {"单别", "包含", "A", "AND", "GMPTA.TA001 like '%A%' AND"},
    {"单别", "存在于", "A, B", "AND", "GMPTA.TA001 IN ('A','B') AND"},
    {"单号", "=", "0001", "AND", "GMPTA.TA002 = '0001' AND"},     // a code typed as it is
    {"单号", "llike", "00", "AND", "GMPTA.TA002 like '00%' AND"}, // codes ignore case
    {"单别", "等于", "中文测试", "AND", "GMPTA.TA001 = '中文测试' AND"},
    // quotes and hostile texts stay inside the literal
    {"单别", "等于", "O'Brien", "AND", "GMPTA.TA001 = 'O''Brien' AND"},
    {"单别", "包含", "a'b", "AND", "GMPTA.TA001 like '%a''b%' AND"},
    {"单别", "等于", "x'; DROP TABLE GMPTA; --", "AND",
     "GMPTA.TA001 = 'x''; DROP TABLE GMPTA; --' AND"},
    {"单别", "等于", "1') or ('1'='1", "AND", "GMPTA.TA001 = '1'') or (''1''=''1' AND"},
    {"单别", "存在于", "a'b, c", "AND", "GMPTA.TA001 IN ('a''b','c') AND"},
    // in lists: blank items, value-list display texts
    {"单别", "存在于", "A,,B", "AND", "GMPTA.TA001 IN ('A','','B') AND"},
    {"单别", "存在于", "A, ", "AND", "GMPTA.TA001 IN ('A','') AND"},
    {"判定", "存在于", "合格, 不合格, 3", "AND", "GMPTA.TA019 IN ('1','2','3') AND"},
    {"判定", "等于", "不合格", "AND", "GMPTA.TA019 = '2' AND"},
    {"判定", "等于", "2", "AND", "GMPTA.TA019 = '2' AND"},
    // numeric fields
    {"粒子数", "大于", "5", "AND", "GMPTA.TA017 > 5 AND"},
    {"粒子数", "等于", "5.50", "AND", "GMPTA.TA017 = 5.5 AND"},
    {"粒子数", "等于", "-0.25", "OR", "GMPTA.TA017 = -0.25 OR"},
    {"粒子数", "小于", "1000000000000", "AND", "GMPTA.TA017 < 1000000000000 AND"},
    {"粒子数", "小于", "999999999999.99", "AND", "GMPTA.TA017 < 999999999999.99 AND"},
    {"粒子数", "起始于", "12", "AND", "GMPTA.TA017 like '12%' AND"},
    {"次数", "包含", "3", "AND", "GMPTA.TA018 like '%3%' AND"},
    {"次数", "存在于", "1, 2, 3", "AND", "GMPTA.TA018 IN (1,2,3) AND"},
    // dates and year-months in the screen's date order
    {"日期", "大于或等于", "2024/3/5", "AND", "GMPTA.TA003 >= '20240305' AND"},
    {"日期", "等于", "1753/1/1", "AND", "GMPTA.TA003 = '17530101' AND"},
    {"日期", "小于", "9999/12/31", "AND", "GMPTA.TA003 < '99991231' AND"},
    {"月份", "等于", "2024/03", "AND", "GMPTA.TA006 = '202403' AND"},
    // joined fields query their expression
    {"房间名称", "包含", "洁净", "AND", "GMPMB.MB002 like '%洁净%' AND"},
    // labels are found ignoring blanks around them
    {" 单别 ", "等于", "A", "AND", "GMPTA.TA001 = 'A' AND"},
    // incomplete rows and unknown labels give nothing
    {"", "等于", "A", "AND", ""},
    {"单别", "", "A", "AND", ""},
    {"单别", "等于", "   ", "AND", ""},
    {"未知", "等于", "A", "AND", ""},
    {"日期", "等于", "2024-03-05", "AND", ""}, // not in the screen's date order
    {"月份", "等于", "2024/13", "AND", ""},
};

// SCOPED_TRACE names the failing case. Each row that gives text is also built alone as a grid
// condition, and ParseCondition must accept that.
TEST(KtQBERowCondition, EveryKindOperatorAndValueShapeGivesItsText) {
    for (const TRowCase& c : kRowCases) {
        SCOPED_TRACE(std::string(c.Label) + " " + c.Operator + " " + c.Value);
        const std::string text = Row(c.Label, c.Operator, c.Value, c.Join);
        EXPECT_EQ(text, c.Expected);
        if (!text.empty()) {
            // Every text the builder writes passes the server's condition check.
            const std::string grid =
                BuildGridCondition({{c.Label, c.Operator, c.Value, c.Join}}, Fields(),
                                   HeadContext(), DefaultQBEOperators());
            EXPECT_NO_THROW(ParseCondition(grid)) << grid;
        }
    }
}

// On a numeric field a value that is not a plain number throws EQueryValue with the field's label
// in its message. This holds for like operators too, though their text is quoted, and "1e999" is
// refused on an integer field.
TEST(KtQBERowCondition, ValuesANumberCannotTakeAreRefusedNamingTheField) {
    const char* const refused[][2] = {
        {"粒子数", "abc"},
        {"粒子数", "1) or (1=1"},
        {"粒子数", "(select count(*) from GMPTA)"},
        {"粒子数", "5; DELETE FROM GMPTA"},
        {"粒子数", "5 --"},
        {"次数", "1e999"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c[1]);
        try {
            Row(c[0], "等于", c[1]);
            ADD_FAILURE() << "accepted";
        } catch (const EQueryValue& e) {
            EXPECT_NE(std::string(e.what()).find(c[0]), std::string::npos) << e.what();
        }
        EXPECT_THROW(Row(c[0], "起始于", c[1]), EQueryValue);
    }
    // An in list refuses any item that is not a number, blank items too.
    EXPECT_THROW(Row("次数", "存在于", "1, 2) or (1=1"), EQueryValue);
    EXPECT_THROW(Row("次数", "存在于", "1,,2"), EQueryValue);
    EXPECT_THROW(Row("次数", "存在于", "1, (select 1)"), EQueryValue);
}

// The operator must be a label of the table, so a raw "LIKE" or an SQL fragment throws. The
// joining word must be AND or OR in any case and is written in capitals; an empty one becomes AND.
TEST(KtQBERowCondition, OperatorsAndJoiningWordsOutsideTheTablesAreRefused) {
    EXPECT_THROW(Row("单别", "= 'x' or 1=1 or GMPTA.TA001 =", "A"), EQueryValue);
    EXPECT_THROW(Row("单别", "LIKE", "A"), EQueryValue);
    EXPECT_THROW(Row("单别", "等于", "A", "OR 1=1 --"), EQueryValue);
    EXPECT_EQ(Row("单别", "等于", "A", ""), "GMPTA.TA001 = 'A' AND");
    EXPECT_EQ(Row("单别", "等于", "A", "or"), "GMPTA.TA001 = 'A' OR");
}

TEST(KtQBERowCondition, LanguageTextGivesTheOperatorTable) {
    // Each line is a label, a tab and the SQL operator, and lines end in CRLF. The parsed table
    // replaces the default labels, so "等于" is then unknown and throws. Empty text gives the
    // default table.
    const auto operators = ParseQBEOperators("Equals\t=\r\nStarts with\tLLIKE\r\nIn\tIN\r\n");
    ASSERT_EQ(operators.size(), 3u);
    EXPECT_EQ(BuildRowCondition({"单别", "Starts with", "A"}, Fields(), HeadContext(), operators),
              "GMPTA.TA001 like 'A%' AND");
    EXPECT_THROW(BuildRowCondition({"单别", "等于", "A"}, Fields(), HeadContext(), operators),
                 EQueryValue);
    EXPECT_EQ(ParseQBEOperators("").size(), DefaultQBEOperators().size());
}

// Each row is wrapped in " (" and ")" with the joining words between rows, and the last row's
// joining word is dropped. The blanks differ between AND and OR rows, so the expected texts must
// match exactly. Rows that give no text are skipped without leaving a joining word, and no rows or
// only incomplete rows give the empty string.
TEST(KtQBEGridCondition, RowsAreParenthesisedAndTheLastJoiningWordGoes) {
    const auto grid = [](const std::vector<TQBERow>& rows) {
        return BuildGridCondition(rows, Fields(), HeadContext(), DefaultQBEOperators());
    };
    EXPECT_EQ(grid({{"单别", "等于", "A", "AND"}, {"单号", "大于或等于", "2", "AND"}}),
              " (GMPTA.TA001 = 'A' ) AND (GMPTA.TA002 >= '2' ) ");
    EXPECT_EQ(grid({{"单别", "等于", "A", "OR"}, {"粒子数", "大于", "5", "OR"}}),
              " (GMPTA.TA001 = 'A')  OR (GMPTA.TA017 > 5) ");
    // incomplete rows in between are skipped
    EXPECT_EQ(grid({{"单别", "等于", "A", "AND"},
                    {"", "", "", "AND"},
                    {"单号", "等于", "", "OR"},
                    {"粒子数", "大于", "5", "OR"}}),
              " (GMPTA.TA001 = 'A' ) AND (GMPTA.TA017 > 5) ");
    EXPECT_EQ(grid({}), "");
    EXPECT_EQ(grid({{"单别", "等于", "", "AND"}, {"", "等于", "A", "AND"}}), "");
    // One grid mixing an in list with a blank item, a value list, a date and a quote inside a like
    // value must still pass the server's check.
    const std::string mixed = grid({{"单别", "存在于", "A,,B", "OR"},
                                    {"判定", "等于", "合格", "AND"},
                                    {"日期", "大于", "2024/3/5", "AND"},
                                    {"房间名称", "终止于", "x'y", "AND"}});
    EXPECT_NO_THROW(ParseCondition(mixed)) << mixed;
}

// Order kinds 1 to 5 are read: 1 as year/month/day, 2 as month/day/year, 3 as day.month.year, and
// 4 and 5 with a year counted from 1911 (113 gives 2024). Orders 0 and 6, a missing part and a
// non-numeric part all give the empty string; 1753/1/1 and 9999/12/31 are both accepted.
TEST(KtQBEDates, DisplayDatesInEveryOrderKind) {
    struct {
        const char* Text;
        int Order;
        const char* Separator;
        const char* Expected;
    } cases[] = {
        {"2024/3/5", 1, "/", "20240305"},   {"03/05/2024", 2, "/", "20240305"},
        {"5.3.2024", 3, ".", "20240305"},   {"113/3/5", 4, "/", "20240305"},
        {"113-03-05", 5, "-", "20240305"},  {"1753/1/1", 1, "/", "17530101"},
        {"9999/12/31", 1, "/", "99991231"}, {"2024/3", 1, "/", ""},
        {"2024/x/5", 1, "/", ""},           {"2024/3/5", 6, "/", ""},
        {"2024/3/5", 0, "/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayDateToYMD(c.Text, c.Order, c.Separator), c.Expected) << c.Text;
}

// A name ending in C after a number of at least 1, such as TA004C, is looked up as an alias in
// HeadExpressions and gives the expression before it, with TA005C keeping the blanks around its
// item. A name not listed there, or of any other shape, becomes a column of the head table.
TEST(KtQBEHeadFields, TableColumnsJoinedAndComputedFields) {
    TQueryContext context = HeadContext();
    struct {
        const char* Name;
        const char* Expression; // nullptr: not offered
    } cases[] = {
        {"TA001", "GMPTA.TA001"},    {"TA010", "GMPTA.TA010"},
        {"TA004C", "GMPMB.MB002"},   // the expression before the alias, trimmed
        {"TA005C", " GMPMC.MC002 "}, // the last item before it, blanks kept
        {"TA099C", "GMPTA.TA099C"},  // not in the list: a column of the head table
        {"TB00", "GMPTA.TB00"},      // "00" is no number of at least 1, not listed either
    };
    for (const auto& c : cases) {
        std::string expression;
        ASSERT_TRUE(HeadFieldExpression(c.Name, context, expression)) << c.Name;
        EXPECT_EQ(expression, c.Expression) << c.Name;
    }
    std::string expression;
    // With HeadExpressions empty, an alias-shaped name and FLAG are refused while TA001 is still a
    // column; with head table ATTACH, FileName becomes ATTACH.FileName.
    context.HeadExpressions.clear();
    EXPECT_FALSE(HeadFieldExpression("TA004C", context, expression));
    EXPECT_FALSE(HeadFieldExpression("FLAG", context, expression));
    EXPECT_TRUE(HeadFieldExpression("TA001", context, expression));
    context.HeadTable = "ATTACH";
    ASSERT_TRUE(HeadFieldExpression("FileName", context, expression));
    EXPECT_EQ(expression, "ATTACH.FileName");
}

// Operator is an index from 0 to 8 into =, >=, <=, >, <, <>, starts with, ends with and contains;
// a SQLType of 1 instead of 0 writes SUBSTR instead of SUBSTRING for the date columns.
struct TAdvancedCase {
    TQBEAdvancedField Field;
    int Operator;
    const char* Value;
    int SQLType;
    const char* Expected;
};

const char* const kExpressions = "GMPMB.MB002 TA004C, GMPMC.MC002 TA005C";

// The cases show that floats, integers, smallints and words are written bare while ftCurrency and
// like operators quote the value. An expression found in kExpressions is queried as it is, and
// CREATE_DATE and MODI_DATE compare their first eight characters.
const TAdvancedCase kAdvancedCases[] = {
    {{"TA001", "TA001", ftString}, 0, "A", 0, "(GMPTA.TA001 = 'A')"},
    {{"TA001", "TA001", ftString}, 1, "A", 0, "(GMPTA.TA001 >= 'A')"},
    {{"TA001", "TA001", ftString}, 2, "A", 0, "(GMPTA.TA001 <= 'A')"},
    {{"TA001", "TA001", ftString}, 3, "A", 0, "(GMPTA.TA001 > 'A')"},
    {{"TA001", "TA001", ftString}, 4, "A", 0, "(GMPTA.TA001 < 'A')"},
    {{"TA001", "TA001", ftString}, 5, "A", 0, "(GMPTA.TA001 <> 'A')"},
    {{"TA001", "TA001", ftString}, 6, "A", 0, "(GMPTA.TA001 like 'A%')"},
    {{"TA001", "TA001", ftString}, 7, "A", 0, "(GMPTA.TA001 like '%A')"},
    {{"TA001", "TA001", ftString}, 8, "A", 0, "(GMPTA.TA001 like '%A%')"},
    {{"TA001", "TA001", ftString}, 0, "it's", 0, "(GMPTA.TA001 = 'it''s')"},
    {{"TA001", "TA001", ftString}, 0, "1') or ('1'='1", 1, "(GMPTA.TA001 = '1'') or (''1''=''1')"},
    {{"TA017", "TA017", ftFloat}, 3, "5", 0, "(GMPTA.TA017 > 5)"},
    {{"TA018", "TA018", ftInteger}, 0, "1000000000000", 0, "(GMPTA.TA018 = 1000000000000)"},
    {{"TA018", "TA018", ftSmallint}, 6, "12", 0, "(GMPTA.TA018 like '12%')"},
    {{"TA018", "TA018", ftWord}, 5, "-3", 0, "(GMPTA.TA018 <> -3)"},
    {{"TA021", "TA021", ftCurrency}, 0, "5", 0, "(GMPTA.TA021 = '5')"}, // quoted as text
    {{"TA004C", "GMPMB.MB002", ftString}, 8, "洁净", 0, "(GMPMB.MB002 like '%洁净%')"},
    {{"TA005C", "GMPMC.MC002", ftInteger}, 0, "7", 0, "(GMPMC.MC002 = 7)"},
    {{"CREATE_DATE", "CREATE_DATE", ftString},
     1,
     "20240305",
     0,
     "(SUBSTRING(GMPTA.CREATE_DATE ,1,8 ) >= '20240305')"},
    {{"MODI_DATE", "MODI_DATE", ftString},
     0,
     "20240305",
     0,
     "(SUBSTRING(GMPTA.MODI_DATE ,1,8 ) = '20240305')"},
    {{"MODI_DATE", "MODI_DATE", ftString},
     4,
     "20240305",
     1,
     "(SUBSTR(GMPTA.MODI_DATE ,1,8 ) < '20240305')"},
};

// A first line (true) is only the parenthesised condition, while a later line starts with two
// blanks and the joining word. Each line alone, and both joined by CRLF, must pass ParseCondition.
TEST(KtQBEAdvancedPage, EveryOperatorAndFieldKindGivesItsLine) {
    for (const TAdvancedCase& c : kAdvancedCases) {
        SCOPED_TRACE(c.Field.Name + " " + std::to_string(c.Operator) + " " + c.Value);
        const std::string line = BuildAdvancedLine(c.Field, c.Operator, c.Value, "AND", true,
                                                   "GMPTA", kExpressions, c.SQLType);
        EXPECT_EQ(line, c.Expected);
        EXPECT_NO_THROW(ParseCondition(line)) << line;
        const std::string next = BuildAdvancedLine(c.Field, c.Operator, c.Value, "OR", false,
                                                   "GMPTA", kExpressions, c.SQLType);
        EXPECT_EQ(next, std::string("  OR ") + c.Expected);
        EXPECT_NO_THROW(ParseCondition(line + "\r\n" + next));
    }
}

// A head table of blanks leaves the column without a prefix. A numeric field with a non-number or
// an empty value, operator 9 and a joining word other than AND or OR each throw EQueryValue.
TEST(KtQBEAdvancedPage, BlankTableLeavesColumnsBareAndBadValuesAreRefused) {
    EXPECT_EQ(BuildAdvancedLine({"B3", "B3", ftString}, 0, "Y", "AND", true, " ", "", 0),
              "(B3 = 'Y')");
    EXPECT_THROW(BuildAdvancedLine({"TA017", "TA017", ftFloat}, 0, "5) or (1=1", "AND", true,
                                   "GMPTA", "", 0),
                 EQueryValue);
    EXPECT_THROW(BuildAdvancedLine({"TA017", "TA017", ftFloat}, 0, "", "AND", true, "GMPTA", "", 0),
                 EQueryValue);
    EXPECT_THROW(
        BuildAdvancedLine({"TA001", "TA001", ftString}, 9, "A", "AND", true, "GMPTA", "", 0),
        EQueryValue);
    EXPECT_THROW(BuildAdvancedLine({"TA001", "TA001", ftString}, 0, "A", "AND 1=1 OR", false,
                                   "GMPTA", "", 0),
                 EQueryValue);
}

// Only a whole item of the list counts, and items may be split by commas and CRLF; a part of an
// item, such as MB002 or GMPMB.MB00, and the empty string do not.
TEST(KtQBEAdvancedPage, ExpressionFieldsAreWholeWordsOfTheList) {
    EXPECT_TRUE(IsExpressionField("GMPMB.MB002", kExpressions));
    EXPECT_TRUE(IsExpressionField("GMPMC.MC002", kExpressions));
    EXPECT_TRUE(IsExpressionField("X.Y", "A.B C,\r\nX.Y Z"));
    EXPECT_FALSE(IsExpressionField("MB002", kExpressions));
    EXPECT_FALSE(IsExpressionField("GMPMB.MB00", kExpressions));
    EXPECT_FALSE(IsExpressionField("", kExpressions));
}

// With the flag true and a body line, a count of body rows above zero is added, pairing head and
// body keys by position (K1 with B1, K2 with B2), with blanks around B2 trimmed and the table
// written as DB..BT. An empty head leaves the count alone.
TEST(KtQBEAdvancedPage, BodyConditionsCountMatchingDetailLines) {
    TQueryContext context;
    context.HeadTable = "HT";
    context.HeadKeyFields = "K1,K2";
    context.BodyTable = "BT";
    context.BodyKeyFields = "B1, B2";
    context.DBName = "DB";
    // The head text is put in parentheses of its own, so that an OR in it stays inside.
    EXPECT_EQ(BuildAdvancedCondition("K1 = 'A'", "(B3 = 'Y')", true, context),
              "(K1 = 'A') and  ( select count(*) FROM DB..BT BT where  (HT.K1=BT.B1) and  "
              "(HT.K2=BT.B2) and  ( (B3 = 'Y') ) ) > 0 ");
    EXPECT_EQ(BuildAdvancedCondition("", "(B3 = 'Y')", true, context),
              " ( select count(*) FROM DB..BT BT where  (HT.K1=BT.B1) and  (HT.K2=BT.B2) and  "
              "( (B3 = 'Y') ) ) > 0 ");
    // A blank body line gives the head trimmed, and a false flag gives the head unchanged, blanks
    // included.
    EXPECT_EQ(BuildAdvancedCondition(" (K1 = 'A') ", "  ", true, context), "(K1 = 'A')");
    EXPECT_EQ(BuildAdvancedCondition(" (K1 = 'A') ", "(B3 = 'Y')", false, context), " (K1 = 'A') ");
}

// The combined text passes the server's check and counts detail lines in a real database.
TEST(KtQBEAdvancedPage, BodyConditionsFindHeadsWithMatchingLines) {
    // Heads A/1 and A/2 hold x and B/1 holds y; body lines A/1 and B/1 hold Y and A/2 holds N.
    // Body Y finds A/1 and B/1, giving 2; with head x as well only A/1 remains, giving 1. The head
    // with an OR gives 2, which holds only because the OR stays inside the head's parentheses.
    TQueryContext context;
    context.HeadTable = "GMPTA";
    context.HeadKeyFields = "TA001,TA002";
    context.BodyTable = "GMPTZ";
    context.BodyKeyFields = "TZ001,TZ002";
    context.DBName = "DEMO";
    TSqliteConnection db(":memory:");
    db.Execute("CREATE TABLE GMPTA (TA001 TEXT, TA002 TEXT, TA003 TEXT)");
    db.Execute("CREATE TABLE GMPTZ (TZ001 TEXT, TZ002 TEXT, TZ003 TEXT)");
    db.Execute("INSERT INTO GMPTA VALUES ('A', '1', 'x'), ('A', '2', 'x'), ('B', '1', 'y')");
    db.Execute("INSERT INTO GMPTZ VALUES ('A', '1', 'Y'), ('A', '2', 'N'), ('B', '1', 'Y')");
    // The text ParseCondition returns, not the built text, is put after WHERE, and the single
    // COUNT value is returned.
    const auto count = [&](const std::string& head, const std::string& body) {
        const std::string condition = BuildAdvancedCondition(head, body, true, context);
        return db.Query("SELECT COUNT(*) FROM GMPTA WHERE " + ParseCondition(condition))
            .Rows.at(0)
            .at(0)
            .AsInt64();
    };
    const std::string bodyY =
        BuildAdvancedLine({"TZ003", "TZ003", ftString}, 0, "Y", "AND", true, "GMPTZ", "", 0);
    const std::string headX =
        BuildAdvancedLine({"TA003", "TA003", ftString}, 0, "x", "AND", true, "GMPTA", "", 0);
    EXPECT_EQ(count("", bodyY), 2);
    EXPECT_EQ(count(headX, bodyY), 1);
    EXPECT_EQ(count(headX + "\r\n  OR (GMPTA.TA001 = 'B')", bodyY), 2);
    // A body join is only checked to still pass the server's check.
    context.BodyJoin = " LEFT JOIN CMSMQ MQ ON MQ.MQ001=GMPTZ.TZ001";
    EXPECT_NO_THROW(ParseCondition(BuildAdvancedCondition("", bodyY, true, context)));
}

// Each item names a field and whether it sorts descending: TA001 becomes GMPTA.TA001, an
// expression such as GMPMB.MB002 is kept as it is, and items are joined by commas without blanks.
// An empty list gives the empty string, and the result must pass ParseOrder.
TEST(KtQBEOrder, SortListGivesTheOrderText) {
    const TQueryContext context = HeadContext();
    EXPECT_EQ(BuildOrderText({}, context), "");
    const std::string order =
        BuildOrderText({{"TA001", false}, {"GMPMB.MB002", true}, {"TA017", true}}, context);
    EXPECT_EQ(order, "GMPTA.TA001 asc,GMPMB.MB002 desc,GMPTA.TA017 desc");
    EXPECT_NO_THROW(ParseOrder(order));
}

// Blanks are trimmed and zero or a positive number is taken as it is, while empty, non-numeric and
// negative texts give 500.
TEST(KtQBETopRows, LimitIsTheNumberOr500) {
    EXPECT_EQ(ParseTopRows("500"), 500);
    EXPECT_EQ(ParseTopRows("0"), 0);
    EXPECT_EQ(ParseTopRows(" 1500 "), 1500);
    EXPECT_EQ(ParseTopRows(""), 500);
    EXPECT_EQ(ParseTopRows("abc"), 500);
    EXPECT_EQ(ParseTopRows("-5"), 500);
}

// Hostile values go to a real database inside the texts the builder writes: they find or
// miss rows as values and change nothing.
TEST(KtQBEHostileValues, ReachTheDatabaseOnlyAsValues) {
    // Three rows, two of them holding quotes stored by doubling, against which each grid condition
    // is counted.
    TSqliteConnection db(":memory:");
    db.Execute("CREATE TABLE GMPTA (TA001 TEXT, TA002 TEXT, TA017 REAL, TA018 INTEGER)");
    db.Execute("INSERT INTO GMPTA VALUES ('A', '0001', 5, 1)");
    db.Execute("INSERT INTO GMPTA VALUES ('O''Brien', '0002', 12, 2)");
    db.Execute("INSERT INTO GMPTA VALUES ('x''; DROP TABLE GMPTA; --', '0003', 20, 3)");
    const auto count = [&](const std::string& condition) {
        const std::string checked = ParseCondition(condition);
        return db.Query("SELECT COUNT(*) FROM GMPTA WHERE " + checked).Rows.at(0).at(0).AsInt64();
    };
    const auto grid = [](const std::vector<TQBERow>& rows) {
        return BuildGridCondition(rows, Fields(), HeadContext(), DefaultQBEOperators());
    };
    // A text value finds only a row holding exactly that text, and "1') or ('1'='1" or "A' OR
    // '1'='1" finds none. A "%" in a contains value matches all three rows.
    EXPECT_EQ(count(grid({{"单别", "等于", "O'Brien"}})), 1);
    EXPECT_EQ(count(grid({{"单别", "等于", "x'; DROP TABLE GMPTA; --"}})), 1);
    EXPECT_EQ(count(grid({{"单别", "等于", "1') or ('1'='1"}})), 0);
    EXPECT_EQ(count(grid({{"单别", "等于", "A' OR '1'='1"}})), 0);
    EXPECT_EQ(count(grid({{"单别", "包含", "%"}})), 3);
    // The in list finds A and O'Brien, while its third item matches no row.
    EXPECT_EQ(count(grid({{"单别", "存在于", "A, O'Brien, ') or 1=1 --"}})), 2);
    EXPECT_EQ(count(grid({{"粒子数", "大于", "10"}})), 2);
    EXPECT_EQ(count(grid({{"次数", "存在于", "1, 3"}})), 2);
    // The two OR rows find TA017 values 12 and 20 plus the row A, giving 3, and the final count
    // shows all three rows are still in the table.
    EXPECT_EQ(count(grid({{"粒子数", "大于", "10", "OR"}, {"单别", "等于", "A", "OR"}})), 3);
    EXPECT_EQ(db.Query("SELECT COUNT(*) FROM GMPTA").Rows.at(0).at(0).AsInt64(), 3);
}

} // namespace
