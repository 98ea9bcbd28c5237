/*
 * Checks TDbSchema, which parses CREATE TABLE scripts into tables with typed columns and primary
 * keys and answers look-ups on them. Parse is run on a small script and on scripts it must reject
 * with Exception. TDbSchema::Site(), the schema the module runs against, is then checked for the
 * tables, keys, audit columns, column kinds and text sizes the module relies on. ClassifyColumn is
 * checked both with a table name and with the column name alone; a column that means different
 * things in different tables stays unknown.
 */
#include "outside/server/DbSchema.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DbSchema, ReadsColumnsKeysAndStatements) {
    // The comment before the table and the one after column A are dropped from CreateSql below, as
    // is the closing semicolon, while line breaks and indentation are kept.
    TDbSchema schema = TDbSchema::Parse("-- a comment\n"
                                        "CREATE TABLE T1 (\n"
                                        "  A VARCHAR(4) NOT NULL, -- key\n"
                                        "  B NUMERIC(12,2) DEFAULT 0,\n"
                                        "  C INTEGER,\n"
                                        "  D TEXT DEFAULT '',\n"
                                        "  PRIMARY KEY (A)\n"
                                        ");\n");
    ASSERT_EQ(schema.Tables().size(), 1u);
    const TDbTable& table = schema.Tables()[0];
    ASSERT_EQ(table.Columns.size(), 4u);
    // VARCHAR maps to ckText with its length as Size, NUMERIC to ckNumeric with Precision 12 and
    // Scale 2, INTEGER to ckInteger and TEXT to ckLongText; DEFAULT clauses leave the kind alone.
    EXPECT_EQ(table.Columns[0].Kind, TColumnKind::ckText);
    EXPECT_EQ(table.Columns[0].Size, 4);
    EXPECT_TRUE(table.Columns[0].NotNull);
    EXPECT_EQ(table.Columns[1].Kind, TColumnKind::ckNumeric);
    EXPECT_EQ(table.Columns[1].Precision, 12);
    EXPECT_EQ(table.Columns[1].Scale, 2);
    EXPECT_EQ(table.Columns[2].Kind, TColumnKind::ckInteger);
    EXPECT_EQ(table.Columns[3].Kind, TColumnKind::ckLongText);
    EXPECT_EQ(table.PrimaryKey, std::vector<std::string>{"A"});
    EXPECT_EQ(table.CreateSql,
              "CREATE TABLE T1 (\n  A VARCHAR(4) NOT NULL,\n  B NUMERIC(12,2) "
              "DEFAULT 0,\n  C INTEGER,\n  D TEXT DEFAULT '',\n  PRIMARY KEY (A)\n)");
    // Look-ups ignore case: "t1" finds T1 and "b" finds B. They return pointers into the parsed
    // schema, which is why they compare equal to the addresses taken above.
    EXPECT_EQ(schema.FindTable("t1"), &table);
    EXPECT_EQ(table.FindColumn("b"), &table.Columns[1]);
}

TEST(DbSchema, RefusesWhatItDoesNotUnderstand) {
    // In order, the scripts are: a statement that is not CREATE TABLE, a table never closed,
    // VARCHAR without a length, INTEGER with one, an unknown type, a repeated column, a key on a
    // column the table lacks, and a table with no columns.
    for (const char* text :
         {"SELECT 1;\n", "CREATE TABLE T (\n  A VARCHAR(4)\n",
          "CREATE TABLE T (\n  A VARCHAR\n);\n", "CREATE TABLE T (\n  A INTEGER(4)\n);\n",
          "CREATE TABLE T (\n  A BLOB\n);\n", "CREATE TABLE T (\n  A INTEGER,\n  A INTEGER\n);\n",
          "CREATE TABLE T (\n  A INTEGER,\n  PRIMARY KEY (B)\n);\n", "CREATE TABLE T (\n);\n"})
        EXPECT_THROW(TDbSchema::Parse(text), Exception) << text;
}

TEST(DbSchema, ClassifiesColumnsByTableOrByAgreement) {
    const TDbSchema& site = TDbSchema::Site();
    // With a table given, the column's kind in that table decides: TA001 is text, TA018 a number,
    // and a column the table lacks gives vcUnknown rather than an error.
    EXPECT_EQ(site.ClassifyColumn("GMPTA", "TA001"), TValueClass::vcText);
    EXPECT_EQ(site.ClassifyColumn("GMPTA", "TA018"), TValueClass::vcNumber);
    EXPECT_EQ(site.ClassifyColumn("GMPTA", "NOPE"), TValueClass::vcUnknown);
    // With no table, the column name alone decides, which gives an answer only when the tables
    // holding that column agree on its class.
    EXPECT_EQ(site.ClassifyColumn("", "TA002"), TValueClass::vcText);
    EXPECT_EQ(site.ClassifyColumn("A", "MA002"), TValueClass::vcText); // an alias
    // MD002 is a number in GMPMD and a text in ADMMD: only the table decides.
    EXPECT_EQ(site.ClassifyColumn("", "MD002"), TValueClass::vcUnknown);
    EXPECT_EQ(site.ClassifyColumn("ADMMD", "MD002"), TValueClass::vcText);
}

// The tables the module reads or writes, with their keys.
struct TTableCase {
    const char* Name;
    // Key columns in the order PRIMARY KEY lists them; the vector comparison below is
    // order-sensitive.
    std::vector<std::string> Key;
    // The result HasAuditColumns must give for the table.
    bool Audit;
};

TEST(DbSchema, SiteHasEveryTableTheModuleUses) {
    const TTableCase tables[] = {
        {"GMPTA", {"TA001", "TA002", "TA027"}, true},
        {"GMPTZ", {"TZ001", "TZ002", "TZ003", "TZ004"}, true},
        {"GMPME", {"ME001"}, true},
        {"GMPMB", {"MB001"}, true},
        {"GMPMD", {"MD001"}, true},
        {"CMSMQ", {"MQ001"}, true},
        {"ADMMB", {"MB001"}, true},
        {"ADMMQ", {"MQ001", "MQ002"}, true},
        {"ADMMR", {"MR001", "MR002"}, true},
        {"AXJOBQUE", {"AX001", "AX002", "AX003"}, true},
        {"AXSMC", {"MC001", "MC002"}, true},
        {"AXSME", {"ME001", "ME002", "ME003", "ME004", "ME005", "ME006"}, true},
        {"KTRMB", {"MB001"}, true},
        {"KTRMA", {"MA001"}, true},
        {"ADMNH", {"NH001"}, true},
        {"ATTACH", {"Parent", "CompanyID", "KeyValues", "SeqNo"}, false},
        {"WARRANT", {"NT001"}, true},
        {"ADMTK", {"TK001"}, true},
        {"ADMTL", {"TL001", "TL002"}, true},
        {"ADMTJ", {"TJ001", "TJ002", "TJ004"}, true},
        {"ADMMD", {"MD001", "MD002"}, true},
        {"NUMFD", {"FD001", "FD002"}, true},
        {"CMSMF", {"MF001"}, true},
        {"DOCUS", {"NCONDITION", "CREATOR", "PROGRAMME"}, true},
        {"USRDEF", {"UD001", "UD002", "UD003", "UD004"}, false},
        {"SYSPARA", {"SP001", "SP002"}, false},
        {"SYSMSG", {"MS001", "MS002"}, false},
    };
    // ASSERT stops at the first table missing from Site, because the null pointer would be
    // dereferenced below; key and audit mismatches only record a failure and go on.
    for (const TTableCase& expected : tables) {
        const TDbTable* table = TDbSchema::Site().FindTable(expected.Name);
        ASSERT_NE(table, nullptr) << expected.Name;
        EXPECT_EQ(table->PrimaryKey, expected.Key) << expected.Name;
        EXPECT_EQ(table->HasAuditColumns(), expected.Audit) << expected.Name;
    }
}

// Columns the module's SQL texts and look-ups name, with the byte sizes of its fields.
TEST(DbSchema, ColumnsHaveTheModulesSizes) {
    // Size is the VARCHAR length for text columns and 0 for the other kinds, which carry no
    // length.
    struct TColumnCase {
        const char* Table;
        const char* Column;
        TColumnKind Kind;
        int Size;
    };
    // CREATE_DATE and MODI_DATE are 17-character text rather than date columns, and UDF columns
    // come in both text and numeric forms.
    const TColumnCase columns[] = {
        {"GMPTA", "TA001", TColumnKind::ckText, 4},
        {"GMPTA", "TA002", TColumnKind::ckText, 11},
        {"GMPTA", "TA027", TColumnKind::ckText, 4},
        {"GMPTA", "TA003", TColumnKind::ckText, 8},
        {"GMPTA", "TA004", TColumnKind::ckText, 10},
        {"GMPTA", "TA005", TColumnKind::ckText, 10},
        {"GMPTA", "TA006", TColumnKind::ckText, 10},
        {"GMPTA", "TA007", TColumnKind::ckText, 1},
        {"GMPTA", "TA008", TColumnKind::ckText, 8},
        {"GMPTA", "TA009", TColumnKind::ckText, 4},
        {"GMPTA", "TA010", TColumnKind::ckText, 8},
        {"GMPTA", "TA011", TColumnKind::ckText, 8},
        {"GMPTA", "TA012", TColumnKind::ckText, 1},
        {"GMPTA", "TA013", TColumnKind::ckText, 10},
        {"GMPTA", "TA014", TColumnKind::ckText, 255},
        {"GMPTA", "TA022", TColumnKind::ckText, 1},
        {"GMPTA", "TA023", TColumnKind::ckText, 10},
        {"GMPTA", "TA025", TColumnKind::ckText, 1},
        {"GMPTA", "TA032", TColumnKind::ckText, 80},
        {"GMPTA", "UDF12", TColumnKind::ckText, 255},
        {"GMPTA", "TA015", TColumnKind::ckNumeric, 0},
        {"GMPTA", "TA017", TColumnKind::ckNumeric, 0},
        {"GMPTA", "TA024", TColumnKind::ckNumeric, 0},
        {"GMPTA", "TA031", TColumnKind::ckNumeric, 0},
        {"GMPTA", "UDF62", TColumnKind::ckNumeric, 0},
        {"GMPTA", "CREATE_DATE", TColumnKind::ckText, 17},
        {"GMPTA", "MODI_DATE", TColumnKind::ckText, 17},
        {"GMPTA", "FLAG", TColumnKind::ckInteger, 0},
        {"GMPTZ", "TZ002", TColumnKind::ckText, 11},
        {"GMPTZ", "TZ005", TColumnKind::ckText, 1},
        {"GMPTZ", "UDF56", TColumnKind::ckNumeric, 0},
        {"ATTACH", "KeyValues", TColumnKind::ckText, 255},
        {"ADMNH", "NH003", TColumnKind::ckLongText, 0},
        {"AXSME", "ME007", TColumnKind::ckLongText, 0},
        {"ADMTL", "TL013", TColumnKind::ckLongText, 0},
        {"DOCUS", "VCONDITION", TColumnKind::ckLongText, 0},
        {"DOCUS", "ActivePage", TColumnKind::ckInteger, 0},
    };
    // FindColumn is reached only after the table is known to exist; each message names the table
    // and column so a failing entry of the list can be found.
    for (const TColumnCase& expected : columns) {
        const TDbTable* table = TDbSchema::Site().FindTable(expected.Table);
        ASSERT_NE(table, nullptr) << expected.Table;
        const TDbColumn* column = table->FindColumn(expected.Column);
        ASSERT_NE(column, nullptr) << expected.Table << "." << expected.Column;
        EXPECT_EQ(column->Kind, expected.Kind) << expected.Column;
        EXPECT_EQ(column->Size, expected.Size) << expected.Column;
    }
}

} // namespace
