#pragma once
// The demo site the start and query benchmarks run on: registry, server and client settings
// and the demo database with its year of inspections (the year ending 2024-12-31, as
// MakeDemoDatabase makes it), the servers registered in this process, and the Qt renderer on
// its offscreen platform.
#include "OffscreenQt.h"

#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/host/HostManager.h"
#include "outside/server/DemoDatabase.h"
#include "platform/controls/Forms.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// The demo site in a folder of its own: registry, server and client settings and the demo
/// database with its year of inspections; the servers registered in this process.
class TBenchSite {
public:
    TBenchSite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cln-start-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        WriteFile(folder_ / "server" / "MarvestS.ini", "[Database]\nEngine=SQLite\n");
        WriteFile(folder_ / "client" / "MarvestC.ini",
                  "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        WriteFile(folder_ / "registry.ini",
                  "[Software\\KTR\\Marvest]\nServerPath=" + (folder_ / "server").string() +
                      "/\nClientPath=" + (folder_ / "client").string() + "/\n");
        setenv("MARVEST_REGISTRY", RegistryFile().c_str(), 1);
        TDemoOptions options;
        options.LastDay = "20241231";
        WriteDemoDatabase(SqlitePath(), options, false);
        // A site's settings files are not written in the seconds before a start: a file that
        // fresh is read afresh each time (TIniFile keeps only settled texts).
        sleep(2);
        THostServices services;
        services.DBName = "DEMO";
        services.Company = "DEMO";
        services.UserID = "QC01";
        RegisterHostManagerClass(services);
        RegisterAppServerClass();
        RegisterLookupServerClass();
    }
    ~TBenchSite() {
        UnregisterOleClass(HostManagerClassName);
        UnregisterOleClass(AppServerClassName);
        UnregisterOleClass(LookupServerClassName);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string RegistryFile() const { return (folder_ / "registry.ini").string(); }
    std::string SqlitePath() const { return (folder_ / "server" / "DEMO.db").string(); }
    std::string Home() const { return (folder_ / "home").string(); }

private:
    std::filesystem::path folder_;
};

inline TBenchSite& Site() {
    static TBenchSite site;
    return site;
}

/// The start array of the demo user QC01 of company DEMO.
inline Variant StartArray() {
    return VarArrayOf({"QC01", "DEMO", "DEMO", 0, Variant()});
}
