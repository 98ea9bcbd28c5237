// Finding a site's database from the registry and the server settings file.
#include "outside/server/SiteDatabase.h"
#include "platform/sql/SqliteConnection.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a temporary site folder and sets MARVEST_REGISTRY to a registry file whose
// ServerPath is that folder's "server/" subfolder. The site's settings and databases are then
// found through that file.
class SiteSettings : public testing::Test {
protected:
    TempFolder site_;
    // Declared after site_, so the folder exists before this initializer writes the registry file
    // into it; reversing the two members would write through an unconstructed folder.
    ScopedEnv registry_{"MARVEST_REGISTRY",
                        site_.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" +
                                                        site_.Path() + "server\n")};

    // The server settings file sits in the subfolder that ServerPath names, so
    // ReadSiteDatabaseSettings finds it there.
    void WriteServerIni(const std::string& text) { site_.Write("server/MarvestS.ini", text); }
};

TEST_F(SiteSettings, SqliteIsTheDefaultAndOpensTheFileOfTheName) {
    // Without a [Database] section the engine falls back to SQLite.
    WriteServerIni("[CodePage]\nDBCodePage=936\n");
    // Creates the database beforehand, since opening refuses a file that does not exist (see the
    // next test).
    TSqliteConnection(site_.Path() + "server/DEMO.db").Execute("CREATE TABLE T (A INTEGER)");

    TSiteDatabaseSettings settings = ReadSiteDatabaseSettings();
    EXPECT_EQ(settings.Engine, TSqlEngine::seSqlite);
    // ServerPath keeps its trailing slash, so "DEMO" resolves to server/DEMO.db.
    EXPECT_EQ(settings.ServerPath, site_.Path() + "server/");
    auto connection = OpenSiteDatabase("DEMO");
    // A count of 0 from table T shows the connection opened the file created above.
    EXPECT_EQ(connection->Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInteger(), 0);
}

TEST_F(SiteSettings, AMissingDatabaseIsRefusedAndNotCreated) {
    WriteServerIni("");
    EXPECT_THROW(OpenSiteDatabase("NOPE"), ESiteDatabase);
    // The refused open must leave no file behind as a side effect.
    EXPECT_FALSE(std::filesystem::exists(site_.Path() + "server/NOPE.db"));
}

TEST_F(SiteSettings, NamesThatCouldReachAnotherPathAreRefused) {
    WriteServerIni("");
    // Covers an empty name, a parent path, a space, a file suffix, a slash and a quote; "DEMO_2"
    // below shows that an underscore and digits pass.
    for (const char* name : {"", "../DEMO", "DE MO", "DEMO.db", "a/b", "x'; DROP"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsValidDatabaseName(name));
        EXPECT_THROW(OpenSiteDatabase(name), ESiteDatabase);
    }
    EXPECT_TRUE(IsValidDatabaseName("DEMO_2"));
}

TEST_F(SiteSettings, PostgreSqlSettingsAreRead) {
    // The spaces around the ConnInfo value are dropped, as the expected text shows.
    WriteServerIni("[Database]\nEngine=postgresql\nConnInfo= host=/tmp/pg port=5433 \n");
    TSiteDatabaseSettings settings = ReadSiteDatabaseSettings();
    EXPECT_EQ(settings.Engine, TSqlEngine::sePostgreSql);
    EXPECT_EQ(settings.PgConnInfo, "host=/tmp/pg port=5433");
    EXPECT_EQ(settings.StatementTimeout, 30) << "the default";
}

TEST_F(SiteSettings, TheStatementTimeoutIsReadInSecondsAndNeverNegative) {
    // "-3" is clamped to 0, and unreadable text such as "many" keeps the default of 30.
    const std::pair<const char*, int> cases[] = {{"5", 5}, {"0", 0}, {"-3", 0}, {"many", 30}};
    for (const auto& [text, seconds] : cases) {
        // "PostgreSQL" here and "postgresql" above both select the same engine, so engine names
        // match without regard to case.
        WriteServerIni(std::string("[Database]\nEngine=PostgreSQL\nStatementTimeout=") + text +
                       "\n");
        EXPECT_EQ(ReadSiteDatabaseSettings().StatementTimeout, seconds) << text;
    }
}

TEST_F(SiteSettings, AnUnknownEngineIsAClearError) {
    WriteServerIni("[Database]\nEngine=Oracle\n");
    EXPECT_THROW(ReadSiteDatabaseSettings(), ESiteDatabase);
}

// No fixture, so the registry path points at a file that does not exist and no ServerPath can be
// read.
TEST(SiteSettingsWithoutRegistry, NoServerRootIsAClearError) {
    TempFolder folder;
    ScopedEnv registry("MARVEST_REGISTRY", folder.Path() + "missing.ini");
    EXPECT_THROW(ReadSiteDatabaseSettings(), ESiteDatabase);
}

} // namespace
