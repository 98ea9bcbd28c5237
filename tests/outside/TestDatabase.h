#pragma once
// An empty database of one engine for a test, removed at its end: an SQLite file in a
// temporary folder, or a database of its own on the PostgreSQL test server.
#include "PgTestServer.h"

#include "outside/server/PgConnection.h"
#include "outside/server/SqlDialect.h"
#include "platform/sql/SqliteConnection.h"
#include "support/TempFolder.h"

#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>

/// The role the tests' application servers log into PostgreSQL with.
inline constexpr const char* TestApplicationRole = "cln_app";

class TTestDatabase {
public:
    explicit TTestDatabase(TSqlEngine engine) : engine_(engine) {
        if (engine_ == TSqlEngine::sePostgreSql) {
            static std::atomic<int> counter;
            name_ = "cln_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
            TPgConnection(TPgTestServer::ConnInfo()).Execute("CREATE DATABASE " + name_);
        }
        connection_ = Connect();
    }

    ~TTestDatabase() {
        connection_.reset();
        if (engine_ == TSqlEngine::sePostgreSql)
            TPgConnection(TPgTestServer::ConnInfo()).Execute("DROP DATABASE " + name_);
    }

    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    TSqlEngine Engine() const { return engine_; }
    TSqlConnection& Connection() { return *connection_; }

    /// A connection to the same database as the application server makes it: on PostgreSQL
    /// as the restricted role (GrantApplicationRole, run by the test first), not as the
    /// test server's superuser.
    std::unique_ptr<TSqlConnection> ConnectAsApplication() const {
        if (engine_ == TSqlEngine::sePostgreSql)
            return std::make_unique<TPgConnection>(TPgTestServer::ConnInfo() + " dbname=" + name_ +
                                                   " user=" + TestApplicationRole);
        return Connect();
    }

    /// Another connection to the same database.
    std::unique_ptr<TSqlConnection> Connect() const {
        if (engine_ == TSqlEngine::sePostgreSql)
            return std::make_unique<TPgConnection>(TPgTestServer::ConnInfo() + " dbname=" + name_);
        return std::make_unique<TSqliteConnection>(folder_.Path() + "site.db");
    }

private:
    TSqlEngine engine_;
    TempFolder folder_;
    std::string name_;
    std::unique_ptr<TSqlConnection> connection_;
};

/// The engines persistence tests run on, as test parameters.
inline const TSqlEngine TestEngines[] = {TSqlEngine::seSqlite, TSqlEngine::sePostgreSql};

inline std::string EngineName(const testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::seSqlite ? "SQLite" : "PostgreSQL";
}

/// Fails the test on PostgreSQL when its server programs are not installed.
#define CLN_REQUIRE_ENGINE(engine)                                                                 \
    do {                                                                                           \
        if ((engine) == TSqlEngine::sePostgreSql)                                                  \
            CLN_REQUIRE_POSTGRESQL();                                                              \
    } while (false)
