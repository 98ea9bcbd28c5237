#pragma once
// A demo site on SQLite in a temporary folder, laid out for the work center as the set-up lays
// it out: the server's settings, the user's home, the registry naming the server and client
// roots, and the demo database of the year up to 2024-12-31.
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include "platform/sql/SqliteConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TDemoSite {
public:
    /// Lays the site out; a failure to make the database fails the calling test.
    void Make() {
        folder_.Write("server/MarvestS.ini", "[Database]\nEngine=SQLite\n");
        folder_.Write("home/.keep", "");
        registry_ = folder_.Write("registry.ini", "[Software\\KTR\\Marvest]\nServerPath=" + Path() +
                                                      "server\nClientPath=" + Path() + "client\n");
        ChildResult made =
            RunChild({CLN_MAKE_DEMO_DATABASE, "--last-day", "20241231", Path() + "server/DEMO.db"});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
    }

    /// The site's folder, with a trailing slash.
    std::string Path() const { return folder_.Path(); }
    /// Writes a file below the site's folder; answers its full path.
    std::string Write(const std::string& relative, const std::string& content) const {
        return folder_.Write(relative, content);
    }
    /// The environment a work center of the site runs in: its registry and the user's home.
    std::vector<std::string> Environment() const {
        return {"MARVEST_REGISTRY=" + registry_, "HOME=" + Path() + "home"};
    }
    TSqlResult Query(const std::string& sql) const {
        return TSqliteConnection(Path() + "server/DEMO.db").Query(sql);
    }

private:
    TempFolder folder_;
    std::string registry_;
};
