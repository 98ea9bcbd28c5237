// The site's schema and the demo content on each database engine, and the module's classic
// SQL texts, rewritten for the engine, on that content.
#include "TestDatabase.h"

#include "outside/server/DbSchema.h"
#include "outside/server/DemoDatabase.h"
#include "outside/server/SqlDialect.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs once per engine. SetUp fails the test early on PostgreSQL when its server is not installed,
// then gives each test a fresh, empty database.
class SiteDatabase : public testing::TestWithParam<TSqlEngine> {
protected:
    void SetUp() override {
        CLN_REQUIRE_ENGINE(GetParam());
        database_ = std::make_unique<TTestDatabase>(GetParam());
    }

    // A fixed last day keeps the generated dates stable; the December conditions below compare
    // against '20241201'.
    static TDemoOptions Options() {
        TDemoOptions options;
        options.LastDay = "20241231";
        return options;
    }

    TSqlConnection& Connection() { return database_->Connection(); }

    // The argument is a table name, optionally followed by a WHERE clause, appended as is. For
    // example, Count("GMPTA WHERE TA022 = '3'") counts the failed inspections.
    int Count(const std::string& tableAndCondition) {
        return Connection()
            .Query("SELECT COUNT(*) FROM " + tableAndCondition)
            .Rows[0][0]
            .AsInteger();
    }

    /// The rows of a classic SQL text, rewritten for the engine.
    std::vector<TSqlRow> Classic(const std::string& sql) {
        // Rewrites with the dialect of the database's own engine, so classic texts run unchanged
        // on either engine.
        return Connection().Query(TSqlDialect(GetParam()).Rewrite(sql)).Rows;
    }

    // Regenerates the demo tables from the same options and compares row counts table by table.
    // This relies on MakeDemoData giving the same rows for the same options.
    void ExpectContentWritten() {
        for (const TDemoTable& table : MakeDemoData(Options()))
            EXPECT_EQ(Count(table.Name), int(table.Rows.size())) << table.Name;
    }

    std::unique_ptr<TTestDatabase> database_;
};

TEST_P(SiteDatabase, SchemaCreatesWithTheDeclaredTypesAndKeys) {
    // The last argument is false here and true in the rebuild test below.
    WriteDemoSite(Connection(), Options(), false);
    for (const TDbTable& table : TDbSchema::Site().Tables()) {
        std::vector<TSqlTableColumn> columns = Connection().TableColumns(table.Name);
        ASSERT_EQ(columns.size(), table.Columns.size()) << table.Name;
        for (size_t c = 0; c < columns.size(); ++c) {
            const TDbColumn& expected = table.Columns[c];
            const TSqlColumn& actual = columns[c].Column;
            EXPECT_TRUE(SameText(actual.Name, expected.Name)) << actual.Name;
            // Text maps to String, long text to Memo, and numeric to Decimal; any other kind is
            // expected to read back as Integer.
            TSqlType type = expected.Kind == TColumnKind::ckText       ? TSqlType::String
                            : expected.Kind == TColumnKind::ckLongText ? TSqlType::Memo
                            : expected.Kind == TColumnKind::ckNumeric  ? TSqlType::Decimal
                                                                       : TSqlType::Integer;
            EXPECT_EQ(actual.Type, type) << table.Name << "." << expected.Name;
            EXPECT_EQ(actual.Size, expected.Size) << table.Name << "." << expected.Name;
            EXPECT_EQ(actual.Precision, expected.Precision) << table.Name << "." << expected.Name;
            EXPECT_EQ(actual.Scale, expected.Scale) << table.Name << "." << expected.Name;
            auto key = std::find_if(
                table.PrimaryKey.begin(), table.PrimaryKey.end(),
                [&](const std::string& name) { return SameText(name, expected.Name); });
            // The expected KeyPosition is 1-based within the primary key and 0 for a column
            // outside it. For example, the third key column expects 3.
            int position =
                key == table.PrimaryKey.end() ? 0 : int(key - table.PrimaryKey.begin()) + 1;
            EXPECT_EQ(columns[c].KeyPosition, position) << table.Name << "." << expected.Name;
        }
    }
}

TEST_P(SiteDatabase, WritesEveryRowWithTheSchemasDefaults) {
    WriteDemoSite(Connection(), Options(), false);
    ExpectContentWritten();
    // at(0) fails the test if GMPTA is empty. The selected columns get no demo values, so they
    // show the schema defaults of empty text and 0.
    TSqlRow first = Connection().Query("SELECT UDF02, UDF51, TA006 FROM GMPTA").Rows.at(0);
    EXPECT_EQ(first[0].AsString(), "");
    EXPECT_EQ(first[1].AsFloat(), 0);
    EXPECT_EQ(first[2].AsString(), "");
    // Missing limits stay NULL, so the module can tell them from 0.
    EXPECT_TRUE(
        Connection().Query("SELECT MD004 FROM GMPMD WHERE MD001 = 'ISO7'").Rows[0][0].IsNull());
}

// A second run is refused even with a different seed.
TEST_P(SiteDatabase, RefusesASecondRunAndKeepsTheData) {
    WriteDemoSite(Connection(), Options(), false);
    // Ordered by the key so the rows before and after compare pairwise.
    const std::string counts = "SELECT TA018 FROM GMPTA ORDER BY TA001, TA002, TA027";
    std::vector<TSqlRow> before = Connection().Query(counts).Rows;
    TDemoOptions other = Options();
    // A changed seed would give different TA018 values, so equal values afterwards show nothing of
    // the refused run was written.
    other.Seed += 1;
    EXPECT_THROW(WriteDemoSite(Connection(), other, false), ESiteExists);
    // The refusal must leave no transaction open on the connection.
    EXPECT_FALSE(Connection().InTransaction());
    ExpectContentWritten();
    std::vector<TSqlRow> after = Connection().Query(counts).Rows;
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < after.size(); ++r)
        ASSERT_TRUE(after[r][0].SameAs(before[r][0])) << "row " << r;
}

TEST_P(SiteDatabase, RebuildReplacesTheSiteWithoutDuplicates) {
    WriteDemoSite(Connection(), Options(), false);
    // A table outside the site's schema, which the rebuild must leave alone.
    Connection().Execute("CREATE TABLE OTHER (X INTEGER)");
    Connection().Execute("INSERT INTO OTHER VALUES (1)");
    // Removes the company row so the rebuild must write it again; a count of exactly 1 shows it is
    // neither missing nor doubled.
    Connection().Execute("DELETE FROM KTRMA WHERE MA001 = 'DEMO'");
    WriteDemoSite(Connection(), Options(), true);
    ExpectContentWritten();
    EXPECT_EQ(Count("OTHER"), 1) << "tables of others are kept";
    EXPECT_EQ(Count("KTRMA WHERE MA001 = 'DEMO'"), 1);
}

TEST_P(SiteDatabase, ClassicTextsFindTheDemoRows) {
    WriteDemoSite(Connection(), Options(), false);
    struct TQueryCase {
        const char* Classic;
        size_t Rows;
    };
    // Expected row counts on the demo content. The cases expecting 0 rows still prove that the
    // rewritten text runs.
    const TQueryCase queries[] = {
        {"select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='RMB'", 1},
        {"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='CLNI07'", 1},
        {" SELECT MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008  FROM $$ADMMQ AS "
         "ADMMQ  LEFT JOIN $$ADMMR AS ADMMR ON (MQ001=MR001 AND MQ002=MR002)  WHERE MQ001= "
         "'CLNI07' order by MQ002",
         1},
        {" SELECT MC002, MC006, '' AAA, '' MD003, '' MD005, '' MD004,'' BBB, MC007, MC008, 'N' "
         "CCC  FROM $$AXSMC  WHERE MC001 = 'CLNI07' ORDER BY MC002 ",
         1},
        {"select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001='DEMO' and AX002='CLNI07' and "
         "AX003='QC11||20240102001||0001' ",
         0},
        {"SELECT NH003 FROM $$ADMNH WHERE NH001 = 'CLNI07'", 1},
        {"select NT001,NT002 from WARRANT where UPPER(NT001) like '%CLNP44%' order by NT002", 2},
        {" SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'CLNI07' AND CompanyID = 'DEMO'",
         3},
        {" SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 "
         "AND TL010 = 'Y'  WHERE  TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = "
         "'CLNI07' ORDER BY TL011 ",
         0},
        {" SELECT TJ003,TJ005 FROM ADMTJ ADMTJ  WHERE TJ002 = 'Z01' AND TJ001 = 'CLNI07'", 0},
        {"SELECT MR004,MR005 FROM ADMMR WHERE MR001= 'CLNI07'", 1},
        {"SELECT * FROM ADMMR AS ADMMR  WHERE MR001='CLNI07' and (MR004='TA004' or "
         "MR005='TA004')  order by MR011",
         1},
        {" SELECT MB008, MB009, MB010, MB011 FROM KTRMB WHERE MB001 = 'DEMO'", 1},
        {" SELECT ME007 FROM $$AXSME WHERE ME001 = 'CLNI07' AND ME002 = 'a'", 0},
    };
    for (const TQueryCase& query : queries)
        EXPECT_EQ(Classic(query.Classic).size(), query.Rows) << query.Classic;
}

TEST_P(SiteDatabase, ClassicConditionsOfTheQueryDialogRun) {
    WriteDemoSite(Connection(), Options(), false);
    // Keys joined with "+" compare as texts: December's routine inspections come last.
    int december =
        Classic("SELECT COUNT(*) FROM DEMO..GMPTA GMPTA WHERE "
                "GMPTA.TA001+GMPTA.TA002 >= 'QC1120241201' AND GMPTA.TA001 = 'QC11'")[0][0]
            .AsInteger();
    EXPECT_GT(december, 0);
    // With TA001 fixed to 'QC11', the joined key compares TA002 against '20241201'. That count is
    // expected to equal the count of rows dated from December on.
    EXPECT_EQ(december, Count("GMPTA WHERE TA001 = 'QC11' AND TA003 >= '20241201'"));
    // A date condition on the time stamp, and a condition on the lines through a count.
    int stamped = Classic("SELECT COUNT(*) FROM GMPTA GMPTA WHERE (SUBSTRING(GMPTA.CREATE_DATE "
                          ",1,8 ) >= '20241201')")[0][0]
                      .AsInteger();
    // The first eight characters of CREATE_DATE are expected to match the document date TA003.
    EXPECT_EQ(stamped, Count("GMPTA WHERE TA003 >= '20241201'"));
    // A correlated count over the lines: a header qualifies when at least one of its lines has
    // TZ005 = 'N'.
    int failed = Classic("SELECT COUNT(*) FROM GMPTA GMPTA WHERE (GMPTA.TA022 = '3') and  ( select "
                         "count(*) FROM DEMO..GMPTZ GMPTZ where  (GMPTA.TA001=GMPTZ.TZ001) and  "
                         "(GMPTA.TA002=GMPTZ.TZ002) and  (GMPTA.TA027=GMPTZ.TZ003) and  ( "
                         "(GMPTZ.TZ005 = 'N') ) ) > 0 ")[0][0]
                     .AsInteger();
    EXPECT_GT(failed, 0);
    // Every header with TA022 = '3' is expected to have such a line.
    EXPECT_EQ(failed, Count("GMPTA WHERE TA022 = '3'"));
    // "begins with" ignores case as the classic server does.
    EXPECT_EQ(
        Classic("SELECT COUNT(*) FROM GMPTA WHERE (GMPTA.TA001 like 'qc1%')")[0][0].AsInteger(),
        Count("GMPTA"));
}

// Names each instance SQLite or PostgreSQL through EngineName.
INSTANTIATE_TEST_SUITE_P(Engines, SiteDatabase, testing::ValuesIn(TestEngines), EngineName);

} // namespace
