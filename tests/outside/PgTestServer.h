#pragma once
// A PostgreSQL server for the tests that need one. With CLN_PG_CONNINFO set (see
// `scripts/pg-test-server run`) the tests use that server; otherwise the first test that asks
// starts a throw-away server through scripts/pg-test-server, and it stops when the test
// program ends. Without the server programs a PostgreSQL test fails: scripts/setup installs
// them, and a broken installation must not let the tests pass unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

class TPgTestServer : public testing::Environment {
public:
    /// Whether Debian's PostgreSQL server programs are installed.
    static bool Available() {
        std::error_code error;
        for (const auto& version :
             std::filesystem::directory_iterator("/usr/lib/postgresql", error))
            if (std::filesystem::exists(version.path() / "bin" / "initdb"))
                return true;
        return false;
    }

    /// The libpq connection string of the server, starting it on the first call.
    static std::string ConnInfo() {
        TPgTestServer& server = Instance();
        if (server.connInfo_.empty())
            server.Start();
        return server.connInfo_;
    }

    void TearDown() override {
        if (folder_.empty())
            return;
        std::string command = Script() + " stop '" + folder_ + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not stop the PostgreSQL test server in " << folder_;
        folder_.clear();
        connInfo_.clear();
    }

private:
    std::string connInfo_;
    std::string folder_; // of a server this program started

    static TPgTestServer& Instance() {
        static TPgTestServer* instance =
            static_cast<TPgTestServer*>(testing::AddGlobalTestEnvironment(new TPgTestServer));
        return *instance;
    }

    static std::string Script() {
        const char* source = std::getenv("CLN_TEST_SOURCE_DIR");
        return std::string(source ? source : ".") + "/scripts/pg-test-server";
    }

    void Start() {
        if (const char* given = std::getenv("CLN_PG_CONNINFO"); given && *given) {
            connInfo_ = given;
            return;
        }
        std::string command = Script() + " start --owner " + std::to_string(getpid());
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run " + command);
        char line[1024] = {};
        bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        int status = pclose(pipe);
        if (!read || status != 0)
            throw std::runtime_error("the PostgreSQL test server did not start");
        connInfo_ = line;
        while (!connInfo_.empty() && (connInfo_.back() == '\n' || connInfo_.back() == '\r'))
            connInfo_.pop_back();
        // "host=FOLDER port=..." names the server's folder.
        folder_ = connInfo_.substr(5, connInfo_.find(' ') - 5);
    }
};

/// Fails the current test when PostgreSQL is not installed.
#define CLN_REQUIRE_POSTGRESQL()                                                                   \
    do {                                                                                           \
        if (!TPgTestServer::Available())                                                           \
            GTEST_FAIL() << "PostgreSQL server programs are not installed (scripts/setup "         \
                            "installs them)";                                                      \
    } while (false)
