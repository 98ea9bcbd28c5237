// What the application server makes of a program's configuration: providers from the server
// data's select texts, colour rules read from their XML, and the server data text.
#include "outside/appserver/ProgramProviders.h"
#include "outside/appserver/ColourRules.h"
#include "outside/appserver/ServerData.h"
#include "outside/server/DemoData.h"
#include "platform/data/DBCommon.h"

#include <gtest/gtest.h>

namespace {

// Main select of the demo: two look-up columns from LEFT JOINs, with no WHERE and no ORDER.
const char* const DemoSelect =
    "SELECT GMPTA.*, CMSMQ.MQ002 AS TA001C, GMPME.ME002 AS TA004C FROM GMPTA GMPTA "
    "LEFT JOIN CMSMQ CMSMQ ON CMSMQ.MQ001 = GMPTA.TA001 "
    "LEFT JOIN GMPME GMPME ON GMPME.ME001 = GMPTA.TA004";

// Words such as FROM or WHERE inside a quoted literal do not split the text. A subselect with its
// own FROM and WHERE stays in the column list. An empty select gives "*" with no other parts.
TEST(ProviderFromSelect, SplitsASelectTextIntoListTableJoinsConditionAndOrder) {
    struct TCase {
        const char* Select;
        const char* Columns;
        const char* Joins;
        const char* Where;
        const char* Order;
    };
    const TCase cases[] = {
        {DemoSelect, "GMPTA.*, CMSMQ.MQ002 AS TA001C, GMPME.ME002 AS TA004C",
         "LEFT JOIN CMSMQ CMSMQ ON CMSMQ.MQ001 = GMPTA.TA001 "
         "LEFT JOIN GMPME GMPME ON GMPME.ME001 = GMPTA.TA004",
         "", ""},
        {"", "*", "", "", ""},
        {"select GMPTA.TA001 from GMPTA where GMPTA.TA014 = 'FROM WHERE' order by GMPTA.TA002",
         "GMPTA.TA001", "", "GMPTA.TA014 = 'FROM WHERE'", "GMPTA.TA002"},
        {"SELECT (SELECT MAX(GMPTZ.TZ004) FROM GMPTZ WHERE GMPTZ.TZ002 = GMPTA.TA002) AS LINES "
         "FROM GMPTA INNER JOIN GMPME ON GMPME.ME001 = GMPTA.TA004 WHERE GMPTA.TA022 = '3'",
         "(SELECT MAX(GMPTZ.TZ004) FROM GMPTZ WHERE GMPTZ.TZ002 = GMPTA.TA002) AS LINES",
         "INNER JOIN GMPME ON GMPME.ME001 = GMPTA.TA004", "GMPTA.TA022 = '3'", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        // Name, table and key fields pass through unchanged whatever the select text holds.
        TProviderDef def = ProviderFromSelect("pvdMain", c.Select, "GMPTA", "TA001,TA002");
        EXPECT_EQ(def.Name, "pvdMain");
        EXPECT_EQ(def.TableName, "GMPTA");
        EXPECT_EQ(def.KeyFields, "TA001,TA002");
        EXPECT_EQ(def.Columns, c.Columns);
        EXPECT_EQ(def.Joins, c.Joins);
        EXPECT_EQ(def.Where, c.Where);
        EXPECT_EQ(def.DefaultOrder, c.Order);
    }
}

// Each text throws EDatabaseError: not a SELECT, no FROM, a table other than GMPTA, GMPTA under
// another alias, or ORDER without BY.
TEST(ProviderFromSelect, RefusesTextsItCannotServe) {
    for (const char* select :
         {"UPDATE GMPTA SET TA014 = ''", "SELECT TA001 GMPTA", "SELECT * FROM GMPTZ",
          "SELECT G.* FROM GMPTA G", "SELECT * FROM GMPTA ORDER GMPTA.TA001"}) {
        SCOPED_TRACE(select);
        EXPECT_THROW(ProviderFromSelect("pvdMain", select, "GMPTA", "TA001"), EDatabaseError);
    }
}

// One header table (M11) and one line table (D11). The line key has one field more than the header
// key and uses spaces after its commas.
TServerData DemoServerData() {
    TServerData data;
    data.Set("M11_TABLE", "GMPTA");
    data.Set("M11_KEY", "TA001,TA002,TA027");
    data.Set("M11_SELECT", DemoSelect);
    data.Set("D11_TABLE", "GMPTZ");
    data.Set("D11_KEY", "TZ001, TZ002, TZ003, TZ004");
    data.Set("D11_SELECT", "SELECT GMPTZ.* FROM GMPTZ GMPTZ");
    return data;
}

// Header and lines link on the header's three key fields against the first three line-key fields.
// A line key no longer than the header's, or empty data, throws. An empty D11_TABLE gives a header
// with no detail.
TEST(MainProviderDef, NestsTheLinesLinkedByTheHeadersKey) {
    TProviderDef main = MainProviderDef(DemoServerData());
    EXPECT_EQ(main.Name, MainProviderName);
    ASSERT_EQ(main.Details.size(), 1u);
    const TProviderDetail& lines = main.Details[0];
    EXPECT_EQ(lines.FieldName, "qryBody");
    EXPECT_EQ(lines.MasterFields, "TA001, TA002, TA027");
    EXPECT_EQ(lines.DetailFields, "TZ001, TZ002, TZ003");
    EXPECT_EQ(lines.Provider->TableName, "GMPTZ");
    EXPECT_EQ(lines.Provider->Columns, "GMPTZ.*");

    TServerData shortKey = DemoServerData();
    shortKey.Set("D11_KEY", "TZ001,TZ002,TZ003");
    EXPECT_THROW(MainProviderDef(shortKey), EDatabaseError);
    EXPECT_THROW(MainProviderDef(TServerData()), EDatabaseError);
    TServerData headerOnly = DemoServerData();
    headerOnly.Set("D11_TABLE", "");
    EXPECT_TRUE(MainProviderDef(headerOnly).Details.empty());
}

// An enabled head component with two conditions, a disabled head component and an enabled body
// component.
const char* const ColourXml =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?><colormanager><head>"
    "<component name=\"gdHead\" enable=\"Y\">"
    "<condition value=\"GMPTA.TA022 = '3'\" colorx=\"255\" bkcolor=\"13421823\" msg=\"不合格\"/>"
    "<condition value=\"GMPTA.TA012 = 'N'\" colorx=\"8388608\"/>"
    "</component>"
    "<component name=\"edTA004\" enable=\"N\"><condition value=\"1 = 1\"/></component>"
    "</head><body><component name=\"TZ005\" enable=\"Y\">"
    "<condition value=\"GMPTZ.TZ005 = 'N'\" bold=\"Y\" italic=\"Y\"/></component></body>"
    "</colormanager>";

// The disabled edTA004 is not read, so the head holds one component. Empty text or another root
// element gives no rules, while unclosed XML throws.
TEST(ColourRules, EnabledComponentsOfBothPartsAreRead) {
    TColourRules rules = ParseColourRules(ColourXml);
    ASSERT_EQ(rules.Head.size(), 1u);
    EXPECT_EQ(rules.Head[0].Name, "gdHead");
    ASSERT_EQ(rules.Head[0].Conditions.size(), 2u);
    EXPECT_EQ(rules.Head[0].Conditions[0].Value, "GMPTA.TA022 = '3'");
    EXPECT_EQ(rules.Head[0].Conditions[0].Msg, "不合格");
    EXPECT_EQ(rules.Head[0].Conditions[1].Msg, "");
    ASSERT_EQ(rules.Body.size(), 1u);
    EXPECT_EQ(rules.Body[0].Conditions[0].Italic, "Y");

    EXPECT_TRUE(ParseColourRules("").Head.empty());
    EXPECT_TRUE(ParseColourRules("<other/>").Head.empty());
    EXPECT_THROW(ParseColourRules("<colormanager><head>"), EDatabaseError);
}

// Fields after the condition are colorx, bkcolor, bold, italic and msg. Set ones are written in
// the order bkcolor, colorx, bold, italic, msg, separated by ";". A ";" inside msg becomes "," so
// it cannot split the list.
TEST(ColourRules, AttributeTextsNameTheSetAttributesInTheClientsOrder) {
    EXPECT_EQ(ColourAttributes({"x", "255", "13421823", "Y", "", "不合格; 复检"}),
              "bkcolor=13421823;colorx=255;bold=Y;msg=不合格, 复检");
    EXPECT_EQ(ColourAttributes({"x", "", "", "", "Y", ""}), "italic=Y");
    EXPECT_EQ(ColourAttributes({"x", "", "", "", "", ""}), "");
}

// The condition with a statement after it and the one with a comment are left out. The lower-case
// N'N' form is rewritten as the grammar writes it. Attribute texts are appended as parameters
// after the existing "before", so params grows from 1 to 3.
TEST(ColourRules, AColumnCasesTheUsableConditionsInOrderWithTheirTextsBound) {
    TColourComponent component{"gdHead",
                               {{"GMPTA.TA022 = '3'", "255", "", "", "", ""},
                                {"1 = 1); DROP TABLE GMPTA; --", "1", "", "", "", ""},
                                {"GMPTA.TA012 = 'N' -- a comment", "", "5", "", "", ""},
                                {"gmpta.ta012=N'N'", "", "7", "", "", ""}}};
    TSqlParams params{Variant("before")};
    // Conditions come as the grammar writes them; those outside it are left out.
    EXPECT_EQ(ColourColumn(component, params),
              "CASE WHEN (GMPTA.TA022 = '3') THEN ? WHEN (gmpta.ta012 = 'N') THEN ? ELSE '' END "
              "AS \"gdHead\"");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1].AsString(), "colorx=255");
    EXPECT_EQ(params[2].AsString(), "bkcolor=7");

    TSqlParams none;
    // A component name with a quote, or no usable condition, gives no column and adds no
    // parameter.
    EXPECT_EQ(ColourColumn({"gd\"Head", {{"1 = 1", "1", "", "", "", ""}}}, none), "");
    EXPECT_EQ(ColourColumn({"gdHead", {{"(", "1", "", "", "", ""}}}, none), "");
    EXPECT_TRUE(none.empty());
}

// Every condition stored in the demo's ADMNH rows is read back unchanged, and at least one exists.
TEST(ColourRules, EveryConditionOfTheDemoSiteIsReadAsWritten) {
    int conditions = 0;
    for (const TDemoTable& table : MakeDemoData(TDemoOptions()))
        if (table.Name == "ADMNH")
            for (const auto& row : table.Rows) {
                TColourRules rules = ParseColourRules(
                    VarToStr(row[static_cast<std::size_t>(table.ColumnIndex("NH003"))]));
                for (const auto* part : {&rules.Head, &rules.Body})
                    for (const TColourComponent& component : *part)
                        for (const TColourCondition& condition : component.Conditions) {
                            EXPECT_EQ(ReadableCondition(condition.Value), condition.Value);
                            ++conditions;
                        }
            }
    EXPECT_GT(conditions, 0);
}

// Key columns come first, then one CASE column per enabled head component. The two head conditions
// give two parameters, and the body component becomes the qryBodyColor detail with one. Without
// rules only the keys are selected and there is no detail.
TEST(ColourProviderDef, SelectsTheKeysAndAColumnPerComponentOverTheHeadersJoins) {
    TProviderDef colours = ColourProviderDef(DemoServerData(), ParseColourRules(ColourXml));
    EXPECT_EQ(colours.Name, ColourProviderName);
    EXPECT_EQ(colours.TableName, "GMPTA");
    EXPECT_EQ(colours.Joins, MainProviderDef(DemoServerData()).Joins);
    EXPECT_EQ(colours.Columns.rfind("GMPTA.TA001, GMPTA.TA002, GMPTA.TA027, CASE WHEN", 0), 0u);
    EXPECT_EQ(colours.Params.size(), 2u);
    ASSERT_EQ(colours.Details.size(), 1u);
    EXPECT_EQ(colours.Details[0].FieldName, "qryBodyColor");
    EXPECT_EQ(colours.Details[0].Provider->Params.size(), 1u);

    TProviderDef plain = ColourProviderDef(DemoServerData(), TColourRules());
    EXPECT_EQ(plain.Columns, "GMPTA.TA001, GMPTA.TA002, GMPTA.TA027");
    EXPECT_TRUE(plain.Details.empty());
}

// Names match without regard to case. A later Set replaces the value but keeps the first spelling
// and position. A CR LF in a value becomes two spaces. Lines are joined by CR LF with none after
// the last, and an unknown name gives "".
TEST(ServerData, LinesOfNameAndValueInTheOrderAdded) {
    TServerData data;
    data.Set("M11_TABLE", "GMPTA");
    data.Set("M11_SELECT", "SELECT A\r\nFROM B WHERE X = 1");
    data.Set("m11_table", "GMPTB");
    data.Set("POWER_DATA", "");
    EXPECT_EQ(data.Text(), "M11_TABLE=GMPTB\r\nM11_SELECT=SELECT A  FROM B WHERE X = 1\r\n"
                           "POWER_DATA=");
    EXPECT_EQ(data.Value("M11_Table"), "GMPTB");
    EXPECT_EQ(data.Value("D11_TABLE"), "");
}

} // namespace
