// Logging into the application server, and what it answers a session before the providers:
// server data with the user's rights, the server's date and dialect, layout documents.
#include "AppServerTestSupport.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/sql/SqliteConnection.h"

#include <atomic>

namespace {

/// The server data text as entries by name.
std::map<std::string, std::string> Entries(const std::string& text) {
    // Keys are unique, so a later line with the same name replaces an earlier one.
    std::map<std::string, std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // Lines end with CRLF; the last line may have no line end.
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t equals = line.find('=');
        // Splits at the first '=' only, so "A=x=y" gives A -> "x=y". A line without '=' maps its
        // whole text to "".
        entries[line.substr(0, equals)] =
            equals == std::string::npos ? "" : line.substr(equals + 1);
        // Skips the two-character line end. After the last line this passes text.size() and ends
        // the loop.
        start = end + 2;
    }
    return entries;
}

using AppServerLogin = AppServerSite;

// The lowercase "demo" is refused, so user names match case-sensitively. HR01 is accepted although
// it has no rights to the program.
TEST_P(AppServerLogin, ALoginIsAcceptedOnlyForAKnownUserInUseOfTheCompanyInItsDatabase) {
    struct TCase {
        const char* User;
        const char* Company;
        const char* Database;
        TConnectResult Expected;
    };
    const TCase cases[] = {
        {"DEMO", "DEMO", "DEMO", crAccepted},
        {"HR01", "DEMO", "DEMO", crAccepted}, // no rights to the program: still a user
        {"NOBODY", "DEMO", "DEMO", crUnknownUser},
        {"demo", "DEMO", "DEMO", crUnknownUser},
        {"OLD01", "DEMO", "DEMO", crDisabledUser},
        {"DEMO", "ACME", "DEMO", crWrongCompany},
        {"DEMO", "DEMO", "NOPE", crNoDatabase},
        {"DEMO", "DEMO", "../DEMO", crNoDatabase},
        {"DEMO", "DEMO", "", crNoDatabase},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.User) + "@" + c.Company + "/" + c.Database);
        // A fresh server for each case, so no session carries over from the previous login.
        Variant server(CreateAppServer(Opener()));
        EXPECT_EQ(Login(server, c.User, c.Company, c.Database), c.Expected);
    }
}

TEST_P(AppServerLogin, ACompanyKeptInAnotherDatabaseIsRefused) {
    // Records the company as kept in another database, so logging into DEMO finds the wrong
    // company.
    database_->Connection().Execute("UPDATE KTRMB SET MB003 = 'OTHER' WHERE MB001 = 'DEMO'");
    Variant server(CreateAppServer(Opener()));
    EXPECT_EQ(Login(server, "DEMO"), crWrongCompany);
}

// Checks refusal three times: before any login, after a disabled user's login, and after a refused
// login that follows an accepted one.
TEST_P(AppServerLogin, NothingIsAnsweredBeforeALoginIsAccepted) {
    Variant server(CreateAppServer(Opener()));
    Variant recsOut;
    auto expectRefused = [&] {
        EXPECT_THROW(server.Call("SvrData"), EOleException);
        EXPECT_THROW(server.Call("WhatIs", "TODAY"), EOleException);
        EXPECT_THROW(server.Call("SetTopRow", 10), EOleException);
        EXPECT_THROW(server.Call("LoadTable", VarArrayOf({"DEMO", DemoProgram})), EOleException);
        EXPECT_THROW(server.Call("AS_GetRecords", "pvdMain", -1, ByRef{recsOut}, grMetaData),
                     EOleException);
    };
    expectRefused();
    ASSERT_EQ(Login(server, "OLD01"), crDisabledUser);
    expectRefused();
    // A refused login ends the session an earlier login opened.
    ASSERT_EQ(Login(server, "DEMO"), crAccepted);
    EXPECT_NO_THROW(server.Call("SvrData"));
    ASSERT_EQ(Login(server, "NOBODY"), crUnknownUser);
    expectRefused();
}

// Connect takes its request array by reference; a plain text or a two-element array is rejected.
TEST_P(AppServerLogin, AMalformedLoginAndUnknownCallsAreAutomationErrors) {
    Variant server(CreateAppServer(Opener()));
    Variant notAnArray = "DEMO";
    EXPECT_THROW(server.Call("Connect", ByRef{notAnArray}), EOleException);
    Variant tooShort = VarArrayOf({DemoProgram, "DEMO"});
    EXPECT_THROW(server.Call("Connect", ByRef{tooShort}), EOleException);
    ASSERT_EQ(Login(server, "DEMO"), crAccepted);
    EXPECT_THROW(server.Call("NoSuchCall"), EOleException);
    Variant recsOut;
    // The call is accepted but names a provider that does not exist.
    EXPECT_THROW(server.Call("AS_GetRecords", "pvdNone", -1, ByRef{recsOut}, 0), EOleException);
}

TEST_P(AppServerLogin, ServerDataCarryTheProgramsEntriesAndEachUsersRights) {
    struct TCase {
        const char* User;
        const char* Group;
        const char* GroupList;
        const char* Rights;
    };
    // Each case gives a user, their group and group list, and their rights to the program; HR01
    // has none, so POWER_DATA is empty.
    const TCase cases[] = {
        {"DEMO", "QA", "QA,QC", "CLNI07,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"},
        {"QC01", "QC", "QC", "CLNI07,N,N,YYYNNYYYYYNN,YYYNNYN,YNNNNYN"},
        {"VIEW01", "AUD", "AUD", "CLNI07,N,N,NNNNNYRRNNNN,NNNNNYN,NNNNNYN"},
        {"HR01", "HR", "HR", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.User);
        std::map<std::string, std::string> entries =
            Entries(Server(c.User).Call("SvrData").AsString());
        EXPECT_EQ(entries["USER_GROUP"], c.Group);
        EXPECT_EQ(entries["GROUP_LIST"], c.GroupList);
        EXPECT_EQ(entries["POWER_DATA"], c.Rights);
        // Only EX_POWER's presence is checked, not its value.
        EXPECT_EQ(entries.count("EX_POWER"), 1u);
        EXPECT_EQ(entries["M11_TABLE"], "GMPTA");
        EXPECT_EQ(entries["M11_KEY"], "TA001,TA002,TA027");
        EXPECT_EQ(entries["D11_KEY"], "TZ001,TZ002,TZ003,TZ004");
        EXPECT_EQ(entries["MAX_RECORD"], "100");
        // The select keeps its own "=" signs: only the first one ends the name.
        EXPECT_EQ(entries["M11_SELECT"].rfind("SELECT GMPTA.*, CMSMQ.MQ002 AS TA001C", 0), 0u);
        EXPECT_NE(entries["M11_SELECT"].find("ON CMSMQ.MQ001 = GMPTA.TA001"), std::string::npos);
    }
}

TEST_P(AppServerLogin, WhatIsAnswersTheServersDateAndTheDialectTheClientWrites) {
    Variant server = Server();
    // The date is read before and after the call and either is accepted, so a call that crosses
    // midnight still passes.
    std::string before = FormatDateTime("yyyymmdd", Date());
    std::string today = server.Call("WhatIs", "TODAY").AsString();
    std::string after = FormatDateTime("yyyymmdd", Date());
    EXPECT_TRUE(today == before || today == after) << today;
    // Both the call name and its argument match without regard to case.
    EXPECT_EQ(server.Call("Whatis", "today").AsString(), today);
    Variant sqlType = server.Call("WhatIs", "SQLTYPE");
    EXPECT_EQ(sqlType.Type(), VarType::Integer);
    EXPECT_EQ(sqlType.AsInteger(), TSqlDialect::ClientSqlType());
    EXPECT_TRUE(server.Call("WhatIs", "SEQNO").AsString().empty()); // nothing saved yet
    // An unknown name answers an empty variant rather than an error.
    EXPECT_TRUE(server.Call("WhatIs", "COLOUR").IsEmpty());
}

TEST_P(AppServerLogin, GetFormatAnswersTheCompanysLayoutOfTheProgram) {
    const std::string layout =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User "
        "CompanyID=\"DEMO\" ProgID=\"CLNI07\"><Components><Edit "
        "ID=\"edTA014\"><Required>-1</Required></Edit></Components></MT_User>";
    // Bound as parameters, so the quotes inside the layout are stored as they are.
    database_->Connection().Execute("INSERT INTO USRFMT (UF001, UF002, UF003) VALUES (?, ?, ?)",
                                    {"DEMO", DemoProgram, layout});
    Variant server = Server();
    EXPECT_EQ(server.Call("GetFormat", "DEMO", DemoProgram).AsString(), layout);
    // A program with no stored layout answers an empty text.
    EXPECT_EQ(server.Call("GetFormat", "DEMO", "CLNI01").AsString(), "");
    // A session answers for its own company only.
    EXPECT_THROW(server.Call("GetFormat", "ACME", DemoProgram), EOleException);
}

TEST_P(AppServerLogin, GetBaseLimitedRecsAllowsEveryRecord) {
    Variant answer = Server().Call("GetBaseLimitedRecs", "D11_", "GMPTZ.TZ001 = 'QC11'", 7);
    ASSERT_TRUE(answer.IsArray());
    // The first element echoes the requested count of 7.
    EXPECT_EQ(answer[0].AsInteger(), 7);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerLogin, testing::ValuesIn(TestEngines), EngineName);

// ---- the class a host registers, on the site's own settings ---------------------------------

/// A site whose settings name a database of the test's engine, called like the company's.
class AppServerClass : public testing::TestWithParam<TSqlEngine> {
protected:
    // Unlike the other fixture, ServerPath here is the site folder itself, so MarvestS.ini and any
    // SQLite file sit directly in it.
    void SetUp() override {
        CLN_REQUIRE_ENGINE(GetParam());
        // The process id plus a counter keeps names apart across test processes sharing one
        // PostgreSQL server and across repeated tests.
        static std::atomic<int> counter;
        name_ = "SITE" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        std::string serverIni = "[Database]\n";
        std::unique_ptr<TSqlConnection> connection;
        if (GetParam() == TSqlEngine::sePostgreSql) {
            serverIni += "Engine=PostgreSQL\nConnInfo=" + TPgTestServer::ConnInfo() + "\n";
            // Quoted: the site opens the database by the name exactly as the client gives it.
            TPgConnection(TPgTestServer::ConnInfo()).Execute("CREATE DATABASE \"" + name_ + "\"");
            connection =
                std::make_unique<TPgConnection>(TPgTestServer::ConnInfo() + " dbname=" + name_);
        } else {
            // The SQLite database is a file in the site folder, named like the database.
            connection = std::make_unique<TSqliteConnection>(site_.Path() + name_ + ".db");
        }
        site_.Write("MarvestS.ini", serverIni);
        TDemoOptions options;
        // The demo content records the company as kept in this database, which login checks (see
        // ACompanyKeptInAnotherDatabaseIsRefused).
        options.Database = name_;
        options.LastDay = "20241231";
        WriteDemoSite(*connection, options, false);
        RegisterAppServerClass();
    }

    void TearDown() override {
        UnregisterOleClass(AppServerClassName);
        // name_ stays empty when SetUp stopped before naming a database, so nothing is dropped
        // then.
        if (GetParam() == TSqlEngine::sePostgreSql && !name_.empty())
            TPgConnection(TPgTestServer::ConnInfo()).Execute("DROP DATABASE \"" + name_ + "\"");
    }

    TempFolder site_;
    // Declared after site_, so the folder exists before the registry file is written into it.
    ScopedEnv registry_{
        "MARVEST_REGISTRY",
        site_.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + site_.Path() + "\n")};
    std::string name_;
};

TEST_P(AppServerClass, TheRegisteredClassOpensTheSitesDatabaseByItsName) {
    auto login = [this](const std::string& database) {
        Variant server = CreateOleObject(AppServerClassName);
        // The request holds the program, user, company and database, then two further values.
        Variant request = VarArrayOf({DemoProgram, "QA01", "DEMO", database, true, 0});
        return server.Call("Connect", ByRef{request}).AsInteger();
    };
    EXPECT_EQ(login(name_), crAccepted);
    // An unknown database name is refused, and no SQLite file is created for it.
    EXPECT_EQ(login(name_ + "X"), crNoDatabase);
    // A name carrying SQL is refused as well.
    EXPECT_EQ(login(name_ + "; DROP"), crNoDatabase);
    EXPECT_FALSE(std::filesystem::exists(site_.Path() + name_ + "X.db"));
}

// Runs this fixture once per engine, named SQLite or PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, AppServerClass, testing::ValuesIn(TestEngines), EngineName);

} // namespace
