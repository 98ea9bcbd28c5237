#pragma once
// A demo site for the host objects' tests, on one database engine: the registry and
// MarvestS.ini of a temporary server root name the engine, and the site's database holds the
// demo content of company DEMO. The host objects find it by name through OpenSiteDatabase,
// as they do at a real site.
#include "../PgTestServer.h"

#include "outside/server/DemoDatabase.h"
#include "outside/server/PgConnection.h"
#include "outside/server/SqlDialect.h"
#include "platform/sql/SqliteConnection.h"
#include "support/TempFolder.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

/// The role the host objects log into PostgreSQL with.
inline constexpr const char* HostApplicationRole = "cln_app";

class THostSite {
public:
    explicit THostSite(TSqlEngine engine) : engine_(engine) {
        std::string serverIni = "[Database]\nEngine=SQLite\n";
        if (engine_ == TSqlEngine::sePostgreSql) {
            static std::atomic<int> counter;
            dbName_ = "cln_host_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
            TPgConnection(TPgTestServer::ConnInfo()).Execute("CREATE DATABASE " + dbName_);
            // The host objects log in as the restricted role the site's tool grants.
            serverIni = "[Database]\nEngine=PostgreSQL\nConnInfo=" + TPgTestServer::ConnInfo() +
                        " user=" + HostApplicationRole + "\n";
        }
        folder_.Write("server/MarvestS.ini", serverIni);
        registryFile_ = folder_.Write(
            "registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + folder_.Path() + "server\n");
        connection_ = Connect();
        TDemoOptions options;
        options.LastDay = "20241231";
        options.Database = dbName_;
        WriteDemoSite(*connection_, options, false);
        if (engine_ == TSqlEngine::sePostgreSql)
            GrantApplicationRole(*connection_, HostApplicationRole);
    }

    ~THostSite() {
        connection_.reset();
        if (engine_ == TSqlEngine::sePostgreSql)
            TPgConnection(TPgTestServer::ConnInfo()).Execute("DROP DATABASE " + dbName_);
    }

    THostSite(const THostSite&) = delete;
    THostSite& operator=(const THostSite&) = delete;

    TSqlEngine Engine() const { return engine_; }
    /// The name the module passes as DBName.
    const std::string& DBName() const { return dbName_; }
    /// The registry file to put into MARVEST_REGISTRY while the site is used.
    const std::string& RegistryFile() const { return registryFile_; }
    /// The test's own connection, to arrange rows and check what changed.
    TSqlConnection& Connection() { return *connection_; }

    int Count(const std::string& tableAndCondition) {
        return connection_->Query("SELECT COUNT(*) FROM " + tableAndCondition)
            .Rows[0][0]
            .AsInteger();
    }

private:
    TSqlEngine engine_;
    TempFolder folder_;
    std::string dbName_ = "DEMO";
    std::string registryFile_;
    std::unique_ptr<TSqlConnection> connection_;

    std::unique_ptr<TSqlConnection> Connect() const {
        if (engine_ == TSqlEngine::sePostgreSql)
            return std::make_unique<TPgConnection>(TPgTestServer::ConnInfo() +
                                                   " dbname=" + dbName_);
        return std::make_unique<TSqliteConnection>(folder_.Path() + "server/" + dbName_ + ".db");
    }
};

/// The engines the host objects' tests run on, as test parameters.
inline const TSqlEngine HostEngines[] = {TSqlEngine::seSqlite, TSqlEngine::sePostgreSql};

inline std::string HostEngineName(const testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::seSqlite ? "SQLite" : "PostgreSQL";
}

/// A test on a demo site of the parameter's engine. Sites are made once per engine and suite
/// and kept for its tests (which put back what they change), or made fresh with FreshSite.
class HostSiteTest : public testing::TestWithParam<TSqlEngine> {
protected:
    static void TearDownTestSuite() { SharedSites().clear(); }

    void SetUp() override {
        if (GetParam() == TSqlEngine::sePostgreSql)
            CLN_REQUIRE_POSTGRESQL();
        std::unique_ptr<THostSite>& shared = SharedSites()[GetParam()];
        if (!shared)
            shared = std::make_unique<THostSite>(GetParam());
        site_ = shared.get();
        registry_ = std::make_unique<ScopedEnv>("MARVEST_REGISTRY", site_->RegistryFile());
    }

    void TearDown() override { registry_.reset(); }

    /// A site of its own for a test that changes the database.
    THostSite& FreshSite() {
        fresh_ = std::make_unique<THostSite>(GetParam());
        registry_.reset(); // put the variable back before setting it anew
        registry_ = std::make_unique<ScopedEnv>("MARVEST_REGISTRY", fresh_->RegistryFile());
        site_ = fresh_.get();
        return *site_;
    }

    THostSite& Site() { return *site_; }
    /// The parameter array of a call.
    static Variant Params(std::initializer_list<Variant> values) { return VarArrayOf(values); }

private:
    static std::map<TSqlEngine, std::unique_ptr<THostSite>>& SharedSites() {
        static std::map<TSqlEngine, std::unique_ptr<THostSite>> sites;
        return sites;
    }
    THostSite* site_ = nullptr;
    std::unique_ptr<THostSite> fresh_;
    std::unique_ptr<ScopedEnv> registry_;
};
