// A session's set-up and server calls through the broker against the real host objects on the
// demo site: program definition, system parameters, table-code checks and queries, the
// module's classic SQL, document numbers and program titles.
#include "BrokerSite.h"

#include "platform/datasets/DBClient.h"

#include <gtest/gtest.h>

namespace {

// The fixture adds nothing to BrokerSiteTest; it exists as its own class so that
// INSTANTIATE_TEST_SUITE_P at the end can run every test once per engine.
class BrokerSession : public BrokerSiteTest {};

// ConnectComponents and LoadSysParams are called one at a time rather than through Connect, so
// each step's result can be checked separately. The expected values come from the test's own query
// of the CLNI07 row, so the test holds whatever the demo row contains.
TEST_P(BrokerSession, StartReadsTheProgramDefinitionAndTheCompanysSystemParameters) {
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_TRUE(broker->Validator.IsDispatch());
    EXPECT_TRUE(broker->LookupWindow.IsDispatch());
    EXPECT_TRUE(broker->Counter.IsDispatch());
    TTexts program =
        Query("SELECT MB002, MB003, MB004, MB005, MB009 FROM ADMMB WHERE MB001 = 'CLNI07'");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(broker->GetProgramName(), program[0][0]);
    EXPECT_EQ(broker->GetPrintProgramID(), program[0][1]);
    EXPECT_NE(broker->GetPrintProgramID(), "");
    // The program texts are MB004 and MB005 joined by one semicolon; for example "A" and "B" give
    // "A;B".
    EXPECT_EQ(broker->GetProgramTexts(), program[0][2] + ";" + program[0][3]);
    // ProgramFlag is a bool that is true only when MB009 is exactly "Y".
    EXPECT_EQ(broker->ProgramFlag, program[0][4] == "Y");
    EXPECT_EQ(broker->GetProductID(), HostProductID);

    // A second connect keeps the objects it holds.
    DispatchPtr validator = broker->Validator.AsDispatch();
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_EQ(broker->Validator.AsDispatch(), validator);

    ASSERT_TRUE(broker->LoadSysParams());
    TTexts params = Query("SELECT SP002, SP003 FROM SYSPARA WHERE SP001 = 'DEMO'");
    ASSERT_FALSE(params.empty());
    // Each of the company's parameter rows is compared on its own, and its name goes into the
    // failure message so that a mismatch names its key.
    for (const auto& param : params)
        EXPECT_EQ(broker->GetSysParam(param[0]), param[1]) << param[0];
    // The count check catches parameters the broker holds beyond the company's rows, which the
    // per-key loop above cannot see.
    EXPECT_EQ(broker->SysParams.Count(), static_cast<int>(params.size()));
    EXPECT_EQ(broker->GetSysParam("sys001"), "1"); // the demo company's dates are year first
}

TEST_P(BrokerSession, AnEnglishInterfaceNamesProgramsInEnglish) {
    // ScopedEnv replaces the fixture's code page 936 for this test only. Under 437 both the
    // running program's name and a title looked up by code come from MB011 instead of MB002.
    ScopedEnv english("CLN_SYSTEM_CODEPAGE", "437");
    ASSERT_TRUE(broker->ConnectComponents());
    EXPECT_EQ(broker->GetProgramName(),
              QueryText("SELECT MB011 FROM ADMMB WHERE MB001 = 'CLNI07'"));
    EXPECT_EQ(broker->GetProgramTitle("CLNI01"),
              QueryText("SELECT MB011 FROM ADMMB WHERE MB001 = 'CLNI01'"));
}

TEST_P(BrokerSession, ChecksAndQueriesOfTheInspectionProgramAnswerFromTheSite) {
    ASSERT_TRUE(Connect());
    Variant room;
    // Function "01" looks up one key, and the answer is a single row array.
    ASSERT_TRUE(broker->CheckValue("GMPME", "01", VarArrayOf({"S101"}), room));
    ASSERT_TRUE(VarIsArray(room));
    // A high bound of 14 in dimension 1 means fifteen values, ME001 through ME015, as in the query
    // below.
    EXPECT_EQ(VarArrayHighBound(room, 1), 14); // every column of the cleanroom master
    EXPECT_EQ(RowText(room),
              Query("SELECT ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009, ME010, "
                    "ME011, ME012, ME013, ME014, ME015 FROM GMPME WHERE ME001 = 'S101'")[0]);

    Variant user;
    // For KTRMA the answer holds only the four columns MA001, MA002, MA003 and MA006, not the
    // whole row.
    ASSERT_TRUE(broker->CheckValue("KTRMA", "01", VarArrayOf({"QC01"}), user));
    EXPECT_EQ(RowText(user),
              Query("SELECT MA001, MA002, MA003, MA006 FROM KTRMA WHERE MA001 = 'QC01'")[0]);

    Variant types;
    // With function "46" and the parameters "Y4", "", "" the answer holds several rows. The
    // expected rows are those of Y4 with MQ008 = 'Y' in MQ001 order, so row order counts in the
    // comparison.
    ASSERT_TRUE(broker->QueryData("CMSMQ", "46", VarArrayOf({"Y4", "", ""}), types));
    EXPECT_EQ(RowTexts(types), Query("SELECT MQ001, MQ002, MQ004, MQ006 FROM CMSMQ WHERE "
                                     "MQ003 = 'Y4' AND MQ008 = 'Y' ORDER BY MQ001"));
    // Requiring at least two rows keeps an empty answer from passing against an empty query.
    EXPECT_GE(RowTexts(types).size(), 2u);

    // What the site does not have answers false and nothing.
    ASSERT_EQ(Site().Count("KTRMA WHERE MA001 = 'OLD01' AND MA005 = 'N'"), 1);
    // The quoted key must be looked up as one whole text and find nothing. NOSUCH is a table the
    // site does not have.
    const struct {
        const char* Table;
        const char* Function;
        const char* Param;
    } missing[] = {
        {"KTRMA", "01", "OLD01"}, // a user no longer in use
        {"GMPME", "01", "S999"},
        {"GMPME", "01", "S101' OR '1'='1"},
        {"NOSUCH", "01", "S101"},
    };
    for (const auto& each : missing) {
        // The result starts out non-empty, so the check proves that a failing CheckValue empties
        // it rather than leaving it as it was.
        Variant result = "left over";
        EXPECT_FALSE(
            broker->CheckValue(each.Table, each.Function, VarArrayOf({each.Param}), result))
            << each.Table << " " << each.Param;
        EXPECT_TRUE(result.IsEmpty()) << each.Table << " " << each.Param;
    }
}

TEST_P(BrokerSession, TheCounterRunsTheModulesClassicSql) {
    ASSERT_TRUE(Connect());
    // Table names in the module's SQL are qualified as database..table, so the statement names the
    // site's database directly.
    const std::string admmb = Site().DBName() + "..ADMMB";
    // simpleSql passes the counter the statement, the comma-separated columns to return, a
    // database name and a final "N". The call's own return value is ignored and only the rows come
    // back.
    auto simpleSql = [&](const std::string& sql, const std::string& columns,
                         const std::string& dbName) {
        Variant rows;
        broker->CallCounter("SimpleSql", VarArrayOf({sql, columns, dbName, "N"}), rows);
        return rows;
    };
    // The statement selects MB011,MB002 but the columns argument names MB002,MB011. The expected
    // rows follow the columns argument, so the answer's columns come in that order.
    EXPECT_EQ(RowTexts(simpleSql("SELECT TOP 1 MB011,MB002 FROM " + admmb +
                                     " (nolock) WHERE MB001='CLNI07'",
                                 "MB002,MB011", Site().DBName())),
              Query("SELECT MB002, MB011 FROM ADMMB WHERE MB001 = 'CLNI07'"));

    TTexts programs = Query("SELECT MB001 FROM ADMMB ORDER BY MB001");
    // More than two programs are needed so that TOP 2 really cuts the list.
    ASSERT_GT(programs.size(), 2u);
    // TOP 2 with ORDER BY MB001 must give the same first two codes as the test's own ordered
    // query.
    EXPECT_EQ(
        RowTexts(simpleSql("select TOP 2 MB001 from " + admmb + " ADMMB (nolock) order by MB001",
                           "MB001", Site().DBName())),
        TTexts(programs.begin(), programs.begin() + 2));

    // The sign-off workflow's check leaves the database name to the session's; the demo has
    // no queued jobs.
    EXPECT_TRUE(
        simpleSql("select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001='DEMO'", "REC", "")
            .IsBlank());
    // A quote the module doubled stays inside the value.
    EXPECT_TRUE(simpleSql("SELECT MB002 FROM " + admmb +
                              " (nolock) WHERE MB001='CLNI07'' OR "
                              "''a''=''a'",
                          "MB002", Site().DBName())
                    .IsBlank());
}

TEST_P(BrokerSession, DocumentNumbersFollowTheTypesRuleAndTheDocumentDate) {
    ASSERT_TRUE(Connect());
    // The latest numbers the demo gave: QC11 is numbered by day (3 digits), QC12 by month
    // (5 digits), QC19 by hand.
    std::string lastDaily = QueryText("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11'");
    std::string lastMonthly = QueryText("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC12'");
    // Both numbers have eleven digits. QC11's is an eight-digit date plus three digits and QC12's
    // a six-digit month plus five digits, which the substr(0, 8) and substr(0, 6) cases below rely
    // on.
    ASSERT_EQ(lastDaily.size(), 11u);
    ASSERT_EQ(lastMonthly.size(), 11u);
    // successor adds one to the number as an integer; for example "20241231007" becomes
    // "20241231008". This relies on the eleven digits fitting in a long long and having no leading
    // zero.
    auto successor = [](const std::string& number) {
        return std::to_string(std::stoll(number) + 1);
    };
    // The first two cases date the document on the day, or in the month on day 28, of the latest
    // number, so numbering continues from it. For example, QC12 dated 20250102 starts its month
    // 202501 at 00001. The last three cases must answer "unKnow".
    const struct {
        std::string Type;
        std::string Date;
        std::string Expected;
    } cases[] = {
        {"QC11", lastDaily.substr(0, 8), successor(lastDaily)},
        {"QC12", lastMonthly.substr(0, 6) + "28", successor(lastMonthly)},
        {"QC11", "20250102", "20250102001"}, // a day without documents starts at 1
        {"QC12", "20250102", "20250100001"},
        {"QC19", "20241231", "unKnow"}, // numbered by hand
        {"ZZ99", "20241231", "unKnow"}, // no such type
        {"QC11", "20241332", "unKnow"}, // no such day
    };
    // This one-row data set holds the two key fields. Only TA001 changes between cases, and that
    // alone changes the answers along with the date.
    TClientDataSet document(nullptr);
    document.FieldDefs()->Add("TA001", ftString, 4);
    document.FieldDefs()->Add("TA002", ftString, 11);
    document.CreateDataSet();
    // Append leaves the record pending without Post, so every case writes TA001 into the same
    // record.
    document.Append();
    for (const auto& test : cases) {
        document.FieldByName("TA001")->SetAsString(test.Type);
        // number starts as "left over", so a call that never writes it fails the comparison, even
        // for the "unKnow" cases.
        std::string number = "left over";
        broker->QueryMaxSeq(&document, "GMPTA", "TA001,TA002", test.Date, number);
        EXPECT_EQ(number, test.Expected) << test.Type << " " << test.Date;
    }
}

TEST_P(BrokerSession, ProgramTitlesComeFromTheProgramDefinitions) {
    ASSERT_TRUE(Connect());
    for (const char* code : {"CLNI07", "NTFY05"})
        EXPECT_EQ(broker->GetProgramTitle(code),
                  QueryText("SELECT MB002 FROM ADMMB WHERE MB001 = ?", {code}));
    // An unknown code comes back as its own title. The quoted code must fall back the same way,
    // showing that it matched no row.
    EXPECT_EQ(broker->GetProgramTitle("NOSUCH"), "NOSUCH");
    EXPECT_EQ(broker->GetProgramTitle("CLNI07' OR '1'='1"), "CLNI07' OR '1'='1");
}

// Each test runs once for each engine in HostEngines, and HostEngineName names each run.
INSTANTIATE_TEST_SUITE_P(Engines, BrokerSession, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
