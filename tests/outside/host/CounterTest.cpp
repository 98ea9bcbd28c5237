// The counter's server functions and system parameters on the demo site, on each engine.
#include "HostSite.h"

#include "outside/host/HostObjects.h"
#include "platform/rtl/Exceptions.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture run once per engine; most tests reach the counter through GETCOUNTER, while tests that
// change data take FreshSite() and read-only ones use Site().
class Counter : public HostSiteTest {
protected:
    // Each call builds a new counter object with its own new TSiteConnections, bound to the site's
    // database name.
    Variant Object() {
        return Variant(CreateHostCounter(std::make_shared<TSiteConnections>(), Site().DBName()));
    }
    // The function name and its parameter array go by reference, and the third argument is the
    // context: company "DEMO" and the site's database, which the login-database checks compare
    // against.
    Variant Call(const std::string& function, Variant params) {
        Variant name = function;
        return Object().Call("GETCOUNTER", ByRef{name}, ByRef{params},
                             VarArrayOf({"DEMO", Site().DBName()}));
    }
    // Fills the four parameters SimpleSql takes here: the statement, the column list that fixes
    // the answer's column order, the database, and the "N" flag every test passes.
    Variant SimpleSql(const std::string& sql, const std::string& columns) {
        return Call("SimpleSql", Params({sql, columns, Site().DBName(), "N"}));
    }
    /// The automation error a call raises; empty when it raised none.
    template <class F> std::string ErrorOf(F&& call) {
        // Only EOleException is caught, so any other exception escapes and fails the test; passing
        // therefore also proves the failure surfaced as an automation error.
        try {
            call();
        } catch (const EOleException& error) {
            return error.Message();
        }
        return "";
    }
    // Reads MB004 of the GMPMB row C07 over the site's own connection, bypassing the counter, so
    // tests check what a call actually stored.
    std::string CycleRemark() {
        return VarToStr(
            Site().Connection().Query("SELECT MB004 FROM GMPMB WHERE MB001 = 'C07'").Rows[0][0]);
    }
};

// The answer is a [row][column] array whose columns follow the column list, not the SELECT: MB011
// comes back first although MB002 is selected first, and a high bound of 0 means exactly one row.
TEST_P(Counter, SimpleSqlRunsAClassicQueryWithTheColumnListsLayout) {
    Variant rows = SimpleSql("SELECT TOP 1 MB002,MB011 FROM " + Site().DBName() +
                                 "..ADMMB ADMMB (nolock) WHERE MB001='CLNI07'",
                             "MB011,MB002");
    ASSERT_TRUE(VarIsArray(rows));
    ASSERT_EQ(VarArrayHighBound(rows, 1), 0);
    EXPECT_EQ(VarToStr(rows[0][0]), "Cleanroom Inspection Record");
    EXPECT_EQ(VarToStr(rows[0][1]), "洁净室检验记录");

    // A table alias and ORDER BY are passed through, and again the first answer column is MR006
    // because the list names it first.
    Variant links = SimpleSql("SELECT * FROM ADMMR AS ADMMR WHERE MR001='CLNI07' order by MR011",
                              "MR006,MR004");
    EXPECT_EQ(VarToStr(links[0][0]), "CLNI01");
    EXPECT_EQ(VarToStr(links[0][1]), "TA004");

    // Two values only: the database is the context's.
    Variant currencies = Call("SimpleSQL", Params({"select MF001 from $$CMSMF CMSMF "
                                                   "where MF001='USD'",
                                                   "MF001"}));
    // The function name matches in either case: SimpleSQL here, SimpleSql elsewhere, and the
    // $$-prefixed table name is accepted.
    EXPECT_EQ(VarToStr(currencies[0][0]), "USD");

    // A query matching no rows gives an empty Variant, not an empty array; a column list naming a
    // column the query lacks raises an error that names that column.
    EXPECT_TRUE(SimpleSql("select TOP 1 1 AS REC from AXJOBQUE(nolock) where AX001='DEMO'", "REC")
                    .IsEmpty());
    EXPECT_THAT(ErrorOf([&] { SimpleSql("SELECT MB002 FROM ADMMB", "MB002,NOPE"); }),
                HasSubstr("NOPE"));
}

// Each refused statement writes, chains a second statement after a semicolon, or changes the
// schema or the connection; counting KTRMA before and after shows none of them ran even in part.
TEST_P(Counter, SimpleSqlRunsNothingButOneSelect) {
    const std::string refused[] = {
        "DELETE FROM KTRMA",
        "UPDATE KTRMA SET MA002 = 'x'",
        "INSERT INTO KTRMA (MA001) VALUES ('NEW')",
        "SELECT MA001 FROM KTRMA; DELETE FROM KTRMA",
        "SELECT MA002 FROM KTRMA WHERE MA001='x';DELETE FROM KTRMA;--'",
        "DROP TABLE KTRMA",
        "PRAGMA writable_schema = 1",
        "ATTACH DATABASE 'other.db' AS other",
        "WITH gone AS (DELETE FROM KTRMA RETURNING MA001) SELECT MA001 FROM gone",
    };
    int users = Site().Count("KTRMA");
    for (const std::string& sql : refused)
        EXPECT_NE(ErrorOf([&] { SimpleSql(sql, "MA001"); }), "") << sql;
    EXPECT_EQ(Site().Count("KTRMA"), users);

    // A quote the module doubled stays inside the value.
    EXPECT_TRUE(SimpleSql("SELECT MA002 FROM KTRMA WHERE MA001='x'';DELETE FROM KTRMA;--'", "MA002")
                    .IsEmpty());
    // The doubled quote keeps the semicolon and DELETE inside a string literal, so the query is
    // one SELECT that matches nothing and the table keeps its rows.
    EXPECT_EQ(Site().Count("KTRMA"), users);
}

// SQLite has no functions that write: this one is PostgreSQL's alone.
class CounterOnPostgreSql : public Counter {};

// The statement is a plain SELECT, so only running it read-only can stop the function's DELETE:
// the error must say "read-only" and KTRMA must keep its rows.
TEST_P(CounterOnPostgreSql, SimpleSqlCannotWriteThroughAFunction) {
    THostSite& site = FreshSite();
    site.Connection().Execute("CREATE FUNCTION wipe_users() RETURNS integer AS "
                              "'DELETE FROM KTRMA; SELECT 1' LANGUAGE sql");
    int users = site.Count("KTRMA");
    EXPECT_THAT(ErrorOf([&] { SimpleSql("SELECT wipe_users() AS X", "X"); }),
                HasSubstr("read-only"));
    EXPECT_EQ(site.Count("KTRMA"), users);
    // The connection is still good for the next query.
    EXPECT_FALSE(SimpleSql("SELECT MA001 FROM KTRMA", "MA001").IsEmpty());
}

// One batch mixes a $$-prefixed UPDATE whose value carries a doubled quote with a
// database-qualified INSERT; the answer is 2 here, one row updated plus one inserted.
TEST_P(Counter, TransactionSqlRunsAllStatementsOrNone) {
    THostSite& site = FreshSite();
    Variant changed = Call(
        "TransactionSQL",
        Params({Params({"UPDATE $$GMPMB SET MB004 = 'a'';DROP TABLE GMPMB;--' WHERE MB001 = 'C07'",
                        "INSERT INTO " + site.DBName() +
                            "..GMPMB (MB001, MB002, MB003) VALUES ('C14', '每两周', 14)"}),
                ""}));
    EXPECT_EQ(changed.AsInteger(), 2);
    // The doubled quote is stored as a single quote, so the whole tail is data and GMPMB still
    // exists to be read.
    EXPECT_EQ(CycleRemark(), "a';DROP TABLE GMPMB;--");
    EXPECT_EQ(site.Count("GMPMB WHERE MB001 = 'C14'"), 1);

    // The second statement fails (a duplicate key): the first is undone.
    EXPECT_THAT(ErrorOf([&] {
                    Call("TransactionSQL",
                         Params({Params({"UPDATE GMPMB SET MB004 = 'b' WHERE MB001 = 'C07'",
                                         "INSERT INTO GMPMB (MB001) VALUES ('C14')"}),
                                 ""}));
                }),
                HasSubstr("rolled back"));
    // Reading C07 rather than C14 is what shows the rollback: the failing INSERT never touched
    // C07, only the undone UPDATE did.
    EXPECT_EQ(CycleRemark(), "a';DROP TABLE GMPMB;--");
}

TEST_P(Counter, TransactionSqlRefusesAllButWritesToTheSitesTables) {
    THostSite& site = FreshSite();
    const std::string update = "UPDATE GMPMB SET MB004 = 'changed' WHERE MB001 = 'C07'";
    const std::string refused[] = {
        "DROP TABLE GMPMB",
        "CREATE TABLE EXTRA (A INTEGER)",
        "ALTER TABLE GMPMB ADD COLUMN X INTEGER",
        "ATTACH DATABASE 'other.db' AS other",
        "PRAGMA foreign_keys = OFF",
        "SELECT MB001 FROM GMPMB",
        "DELETE FROM GMPMB; DROP TABLE GMPMB",
        "DELETE FROM sqlite_sequence",
        "DELETE FROM pg_catalog.pg_class",
        "UPDATE main.GMPMB SET MB004 = 'x'",
        "INSERT INTO EXTRA VALUES (1)",
        // a table outside the site, its name quoted or bracketed, behind a site table's alias
        "DELETE FROM \"other_table\" GMPMB",
        "DELETE FROM [other_table]",
        "UPDATE \"other_table\" SET a = 2",
        "DELETE FROM GMPMB WHERE MB001 IN (SELECT a FROM other_table)",
    };
    // other_table is real and holds one row, so a statement reaching it would succeed if let
    // through, and its row count shows it was never touched.
    site.Connection().Execute("CREATE TABLE other_table (a INTEGER)");
    site.Connection().Execute("INSERT INTO other_table (a) VALUES (1)");
    int cycles = site.Count("GMPMB");
    for (const std::string& sql : refused) {
        std::string error = ErrorOf([&] {
            Call("TransactionSQL", Params({Params({update, sql}), ""}));
        });
        // An error without "rolled back" means the batch was rejected as a whole before running,
        // so its leading UPDATE never ran.
        EXPECT_THAT(error, Not(HasSubstr("rolled back"))) << sql; // refused before running
        EXPECT_NE(error, "") << sql;
    }
    // The remark is still empty after every refused batch, confirming the leading UPDATE of each
    // one was never executed.
    EXPECT_EQ(CycleRemark(), "");
    EXPECT_EQ(site.Count("GMPMB"), cycles);
    EXPECT_EQ(site.Count("other_table WHERE a = 1"), 1);
    // One statement may come as a text of its own.
    EXPECT_EQ(Call("TransactionSQL", Params({update, ""})).AsInteger(), 1);
    EXPECT_EQ(CycleRemark(), "changed");
}

// GetUserDefine takes company, user, program and section name and returns that section's XML text,
// or empty when nothing is stored; SetUserDefine takes company, user, program key, a path and a
// value.
TEST_P(Counter, UserSettingsAreReadAndWrittenAsXmlSections) {
    THostSite& site = FreshSite();
    Variant colours = Call("GetUserDefine", Params({"DEMO", "DEMO", "CLNI07", "InputSettings003"}));
    EXPECT_THAT(VarToStr(colours), HasSubstr("<IsColorManage>True</IsColorManage>"));
    EXPECT_TRUE(
        Call("GetUserDefine", Params({"DEMO", "QC01", "CLNI07", "InputSettings002"})).IsEmpty());

    const std::string every = "********************";
    // Writing the same key twice keeps only the last value, so "False" disappears; a value with
    // markup characters is stored escaped as &lt;&amp;&gt;.
    Call("SetUserDefine", Params({"DEMO", "QC01", every, "InputSettings002/IsKeepOnAdd", "False"}));
    Call("SetUserDefine", Params({"DEMO", "QC01", every, "InputSettings002/IsKeepOnAdd", "True"}));
    Call("SetUserDefine", Params({"DEMO", "QC01", every, "InputSettings002/Other", "<&>"}));
    // A program without its own section reads the section of every program.
    std::string section =
        VarToStr(Call("GetUserDefine", Params({"DEMO", "QC01", "CLNI07", "InputSettings002"})));
    EXPECT_THAT(section, HasSubstr("<IsKeepOnAdd>True</IsKeepOnAdd>"));
    EXPECT_THAT(section, Not(HasSubstr("False")));
    EXPECT_THAT(section, HasSubstr("<Other>&lt;&amp;&gt;</Other>"));

    const std::string numbers = "<NumberFieldsSetting Enabled=\"True\">  "
                                "<QuantityFieldAutoZero>False</QuantityFieldAutoZero>"
                                "</NumberFieldsSetting>";
    // The path "." writes a whole section given as XML, and reading it back returns the text
    // unchanged, the spaces after the opening tag included.
    Call("SetUserDefine", Params({"DEMO", "QC01", every, ".", numbers}));
    EXPECT_EQ(
        VarToStr(Call("GetUserDefine", Params({"DEMO", "QC01", "CLNI07", "NumberFieldsSetting"}))),
        numbers);
    // Four writes leave two rows for QC01, one per section, so writing into an existing section
    // updates its row instead of adding one.
    EXPECT_EQ(site.Count("USRDEF WHERE UD002 = 'QC01'"), 2);

    // The path "no key", neither "." nor a section/key pair, must raise an error.
    EXPECT_NE(ErrorOf([&] {
                  Call("SetUserDefine", Params({"DEMO", "QC01", every, "no key", "x"}));
              }),
              "");
}

// A counter created with a host user stores and returns settings of that user only; naming another
// user, or creating the counter with an empty user, raises an error instead of reading or writing.
TEST_P(Counter, AHostsCounterKeepsTheSettingsOfItsOwnUserOnly) {
    FreshSite();
    const std::string every = "********************";
    // Like Call, but each call builds a counter bound to hostUser as CreateHostCounter's third
    // argument.
    auto callAs = [&](const std::string& hostUser, const std::string& function, Variant params) {
        Variant name = function;
        Variant counter(
            CreateHostCounter(std::make_shared<TSiteConnections>(), Site().DBName(), hostUser));
        return counter.Call("GETCOUNTER", ByRef{name}, ByRef{params},
                            VarArrayOf({"DEMO", Site().DBName()}));
    };
    callAs("QC01", "SetUserDefine",
           Params({"DEMO", "QC01", every, "InputSettings002/IsKeepOnAdd", "False"}));
    EXPECT_THAT(VarToStr(callAs("QC01", "GetUserDefine",
                                Params({"DEMO", "QC01", "CLNI07", "InputSettings002"}))),
                HasSubstr("False"));
    // Another user's host never sees it, and cannot ask for it by naming the user.
    EXPECT_TRUE(
        callAs("QC02", "GetUserDefine", Params({"DEMO", "QC02", "CLNI07", "InputSettings002"}))
            .IsEmpty());
    // The refusal names the host's own user, QC02, in its message.
    EXPECT_THAT(
        ErrorOf([&] {
            callAs("QC02", "GetUserDefine", Params({"DEMO", "QC01", "CLNI07", "InputSettings002"}));
        }),
        HasSubstr("QC02"));
    EXPECT_NE(ErrorOf([&] {
                  callAs("QC02", "SetUserDefine",
                         Params({"DEMO", "QC01", every, "InputSettings002/IsKeepOnAdd", "True"}));
              }),
              "");
    EXPECT_NE(ErrorOf([&] {
                  callAs("", "GetUserDefine", Params({"DEMO", "", "CLNI07", "InputSettings002"}));
              }),
              "");
    // QC01's "False" is still there, so QC02's refused write changed nothing.
    EXPECT_THAT(VarToStr(callAs("QC01", "GetUserDefine",
                                Params({"DEMO", "QC01", "CLNI07", "InputSettings002"}))),
                HasSubstr("False"));
}

// The stored section is inserted directly with broken XML; a write into it must fail naming the
// section and leave the stored text exactly as it was, rather than replacing it with a new
// section.
TEST_P(Counter, AnUnreadableStoredSectionIsReportedAndKept) {
    THostSite& site = FreshSite();
    const std::string every = "********************";
    const std::string broken = "<InputSettings002><IsKeepOnAdd>False</IsKeep";
    site.Connection().Execute("INSERT INTO USRDEF (UD001, UD002, UD003, UD004, UD005) "
                              "VALUES ('DEMO', 'QC01', ?, 'InputSettings002', ?)",
                              {every, broken});
    EXPECT_THAT(
        ErrorOf([&] {
            Call("SetUserDefine", Params({"DEMO", "QC01", every, "InputSettings002/Other", "1"}));
        }),
        HasSubstr("InputSettings002"));
    EXPECT_EQ(
        VarToStr(
            site.Connection().Query("SELECT UD005 FROM USRDEF WHERE UD002 = 'QC01'").Rows[0][0]),
        broken);
}

// :1 takes the first value of the last parameter array as a bound value, not spliced text: ':2'
// inside quotes stays literal, and a value carrying quotes and OR matches nothing.
TEST_P(Counter, QueryUdfDataBindsTheRelatedValues) {
    Variant rows = Call("QueryUDFData",
                        Params({"SELECT ME002, ME003 FROM GMPME WHERE ME001 = :1 AND ME003 <> ':2'",
                                "", Site().DBName(), "N", Params({"S101"})}));
    ASSERT_TRUE(VarIsArray(rows));
    EXPECT_EQ(VarToStr(rows[0][0]), "灌装间A级区");
    EXPECT_TRUE(Call("QueryUDFData", Params({"SELECT ME002 FROM GMPME WHERE ME001 = :1", "",
                                             Site().DBName(), "N", Params({"S101' OR 'a'='a"})}))
                    .IsEmpty());
    // A placeholder past the given values fails naming it, here "value 2" with one value given; :0
    // and numbers too large for any value count raise the same "formula names value" error.
    EXPECT_THAT(ErrorOf([&] {
                    Call("QueryUDFData", Params({"SELECT ME002 FROM GMPME WHERE ME001 = :2", "",
                                                 Site().DBName(), "N", Params({"S101"})}));
                }),
                HasSubstr("value 2"));
    // A placeholder past any count of values is an automation error too, not a bare
    // out-of-range exception.
    for (const char* formula : {"SELECT ME002 FROM GMPME WHERE ME001 = :99999999999999999999",
                                "SELECT ME002 FROM GMPME WHERE ME001 = :4294967297",
                                "SELECT ME002 FROM GMPME WHERE ME001 = :0"})
        EXPECT_THAT(
            ErrorOf([&] {
                Call("QueryUDFData", Params({formula, "", Site().DBName(), "N", Params({"S101"})}));
            }),
            HasSubstr("formula names value"))
            << formula;
}

// For both SimpleSql and QueryUDFData, any database other than the login's is refused, whether
// another name, "postgres" or a relative path; an empty name counts as the login's.
TEST_P(Counter, QueriesReachOnlyTheDatabaseOfTheLogin) {
    for (const char* other : {"OTHER", "postgres", "../DEMO"}) {
        EXPECT_THAT(ErrorOf([&] {
                        Call("SimpleSql", Params({"SELECT MA001 FROM KTRMA", "MA001", other, "N"}));
                    }),
                    HasSubstr("only the database of the login"))
            << other;
        EXPECT_THAT(ErrorOf([&] {
                        Call("QueryUDFData", Params({"SELECT ME002 FROM GMPME WHERE ME001 = :1", "",
                                                     other, "N", Params({"S101"})}));
                    }),
                    HasSubstr("only the database of the login"))
            << other;
    }
    // The login's own database, by name or left empty, answers.
    EXPECT_FALSE(
        Call("SimpleSql", Params({"SELECT MA001 FROM KTRMA", "MA001", "", "N"})).IsEmpty());
    EXPECT_FALSE(SimpleSql("SELECT MA001 FROM KTRMA", "MA001").IsEmpty());
}

/// A sign-off request as the module sends it: [company, program, key text, user, job, ...].
Variant SignOffRequest(const std::string& formCode, const std::string& key) {
    // job has 17 slots, bounds 0 to 16, of which only 0 to 3, 5, 6 and 13 are set; key appears
    // both in the filter in slot 3 and in the "||"-joined key QC12||key||0001.
    Variant job = VarArrayCreate(0, 16);
    job[0] = "QC01";
    job[1] = "DEMO";
    job[2] = "CLNI07";
    job[3] = "GMPTA.TA001 = 'QC12' and GMPTA.TA002 = '" + key + "'";
    job[5] = formCode;
    job[6] = "0";
    job[13] = "QA01";
    return VarArrayOf({"DEMO", "CLNI07", "QC12||" + key + "||0001", "QC01", job, "N", "",
                       Variant::Null(), Variant::Null(), "", "936", "SP7"});
}

TEST_P(Counter, SignOffJobsAreQueuedAndShownAsTheirRecord) {
    THostSite& site = FreshSite();
    // A queued job answers 0 and is stored with the request's joined key in AX003 and the
    // request's last element in AX005.
    EXPECT_EQ(Call("INSERTAXJOB", Params({SignOffRequest("GMP-QC12", "202401001")})).AsInteger(),
              0);
    EXPECT_EQ(site.Count("AXJOBQUE WHERE AX003 = 'QC12||202401001||0001' AND AX005 = 'SP7'"), 1);
    // Already waiting, no workflow set up, no request.
    EXPECT_EQ(Call("INSERTAXJOB", Params({SignOffRequest("GMP-QC12", "202401001")})).AsInteger(),
              1);
    EXPECT_EQ(Call("INSERTAXJOB", Params({SignOffRequest("", "202401002")})).AsInteger(), 2);
    EXPECT_EQ(Call("INSERTAXJOB", Params({"x"})).AsInteger(), 1);

    // GetAXApprove finds the job by form code and filter: the queued sheet reports ErrNum 0 and
    // the recipient from job slot 13, QA01, with a name, while the sheet never queued gets an
    // empty PassNoInfoList.
    std::string record = VarToStr(Call(
        "GetAXApprove",
        Params({"QC01", "GMP-QC12", "GMPTA.TA001 = 'QC12' and GMPTA.TA002 = '202401001'", "936"})));
    EXPECT_THAT(record, HasSubstr("<ErrNum>0</ErrNum>"));
    EXPECT_THAT(record, HasSubstr("<RecPersonId>QA01</RecPersonId><RecPersonName>张敏"));
    std::string other = VarToStr(Call(
        "GetAXApprove",
        Params({"QC01", "GMP-QC12", "GMPTA.TA001 = 'QC12' and GMPTA.TA002 = '202401002'", "936"})));
    EXPECT_THAT(other, HasSubstr("<PassNoInfoList></PassNoInfoList>"));
}

// GetSysInfo is called directly, not through GETCOUNTER, and answers a 2 by N array: row 0 holds
// parameter names, row 1 their values, one column per SYSPARA row of the company.
TEST_P(Counter, GetSysInfoAnswersNamesAndValuesInTwoDimensions) {
    Variant company = "DEMO";
    Variant info = Object().Call("GetSysInfo", ByRef{company});
    ASSERT_EQ(VarArrayDimCount(info), 2);
    EXPECT_EQ(VarArrayLowBound(info, 1), 0);
    EXPECT_EQ(VarArrayHighBound(info, 1), 1);
    // With 0-based bounds, a high bound of 4 in the second dimension would mean 5 parameters.
    int count = VarArrayHighBound(info, 2) + 1;
    EXPECT_EQ(count, Site().Count("SYSPARA WHERE SP001 = 'DEMO'"));
    std::map<std::string, std::string> parameters;
    for (int i = 0; i < count; ++i)
        parameters[VarToStr(info.Array().At(0, i))] = VarToStr(info.Array().At(1, i));
    EXPECT_EQ(parameters["SYS001"], "1");
    EXPECT_EQ(parameters["SYS002"], "/");

    Variant stranger = "NOBODY";
    // An unknown company yields an empty Variant, not an empty array.
    EXPECT_TRUE(Object().Call("GetSysInfo", ByRef{stranger}).IsEmpty());
}

TEST_P(Counter, UnknownFunctionsRaise) {
    EXPECT_THAT(ErrorOf([&] { Call("NoSuchFunction", Params({})); }), HasSubstr("NoSuchFunction"));
}

// Builds the workflow service's XML request for the approval opinion of one form and sheet; the
// log-on part is fixed and only the form ID and sheet number vary.
std::string OpinionRequest(const std::string& formID, const std::string& sheetNo) {
    return "<Request><RequestMethod>GetApproveOpinion</RequestMethod><LogOnInfo><SenderIP>"
           "127.0.0.1</SenderIP><ReceiverIP>127.0.0.1</ReceiverIP><AXSiteName>AX</AXSiteName>"
           "<AXLogonID>QC01</AXLogonID><SystemID>Velmora</SystemID ></LogOnInfo>"
           "<RequestContent><ContentText><Form><TargetFormID>" +
           formID + "</TargetFormID><TargetSheetNo>" + sheetNo +
           "</TargetSheetNo></Form></ContentText></RequestContent></Request>";
}

/// The text between <tag> and </tag>; empty when absent.
std::string Tagged(const std::string& text, const std::string& tag) {
    // Only the first occurrence of each tag is looked at.
    size_t start = text.find("<" + tag + ">");
    size_t end = text.find("</" + tag + ">");
    if (start == std::string::npos || end == std::string::npos)
        return "";
    // Skips past the opening tag: for "URL" the start moves by 3 + 2 = 5 characters.
    start += tag.size() + 2;
    return text.substr(start, end - start);
}

TEST_P(Counter, TheWorkflowServiceShowsTheSignOffStepsOfASheet) {
    THostSite& site = FreshSite();
    Call("INSERTAXJOB", Params({SignOffRequest("GMP-QC12", "202401001")}));
    // The queue keeps for the screens which form and sheet to ask about.
    std::string key = "QC12||202401001||0001";
    TSqlResult kept = site.Connection().Query(
        "SELECT ME007 FROM AXSME WHERE ME001 = 'CLNI07' AND ME002 = 'QC12' AND "
        "ME003 = '202401001' AND ME004 = '0001' AND ME005 = '' AND ME006 = ''");
    ASSERT_EQ(kept.Rows.size(), 1u);
    EXPECT_EQ(Tagged(VarToStr(kept.Rows[0][0]), "TargetFormID"), "GMP-QC12");
    EXPECT_EQ(Tagged(VarToStr(kept.Rows[0][0]), "TargetSheetNo"), key);
    std::string reply = VarToStr(Call(
        "CallWebService", Params({"127.0.0.1", "8080", OpinionRequest("GMP-QC12", key), "N"})));
    std::string url = Tagged(reply, "URL");
    // rfind from position 0 can only match at index 0, so this checks the prefix alone.
    ASSERT_EQ(url.rfind("file://", 0), 0u) << reply;
    std::string file = url.substr(7);
    EXPECT_EQ(file.find(".."), std::string::npos);
    std::ifstream page(file);
    std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_THAT(html, HasSubstr("<td>sent for sign-off</td><td>QC01</td>"));
    std::filesystem::remove(file);
}

// Malformed XML, an unknown method and an opinion request with empty form and sheet each come back
// as a reply with ErrNum 1 and no URL, not as a raised error.
TEST_P(Counter, TheWorkflowServiceRefusesWhatItCannotAnswer) {
    for (const std::string& request : {std::string("not xml <"),
                                       std::string("<Request><RequestMethod>Drop</RequestMethod>"
                                                   "</Request>"),
                                       OpinionRequest("", "")}) {
        SCOPED_TRACE(request);
        std::string reply =
            VarToStr(Call("CallWebService", Params({"127.0.0.1", "8080", request, "N"})));
        EXPECT_EQ(Tagged(reply, "ErrNum"), "1");
        EXPECT_EQ(Tagged(reply, "URL"), "");
    }
}

// Counter runs once per engine in HostEngines, each named by HostEngineName; CounterOnPostgreSql
// runs on PostgreSQL alone.
INSTANTIATE_TEST_SUITE_P(Engines, Counter, testing::ValuesIn(HostEngines), HostEngineName);
INSTANTIATE_TEST_SUITE_P(Engine, CounterOnPostgreSql, testing::Values(TSqlEngine::sePostgreSql),
                         HostEngineName);

} // namespace
