// Makes the demo site's SQLite database, or fills a PostgreSQL database with the site:
//   MakeDemoDatabase [--rebuild] [--last-day YYYYMMDD] [--company CODE] [--database NAME]
//                    [--seed N] [--colour-user NAME]... [--user CODE]...
//                    (FILE | --postgresql CONNINFO [--app-role NAME])
// The inspection documents cover the year up to --last-day (default today). A database that
// already holds the site is refused unless --rebuild is given. On PostgreSQL the role the
// application server logs in with (default cln_app) may then read and write the site's rows
// and nothing more. --user adds a user with the demo user's full rights to the inspection
// program.
#include "outside/server/DemoDatabase.h"
#include "outside/server/PgConnection.h"

#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: MakeDemoDatabase [--rebuild] [--last-day YYYYMMDD] "
                         "[--company CODE] [--database NAME] [--seed N] [--colour-user NAME]... "
                         "[--user CODE]... "
                         "(FILE | --postgresql CONNINFO [--app-role NAME])\n");
    return 2;
}

bool ParseSeed(const char* text, std::uint64_t& seed) {
    char* end = nullptr;
    seed = std::strtoull(text, &end, 10);
    return *text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    TDemoOptions options;
    bool rebuild = false;
    std::string file, connInfo;
    std::string appRole = DefaultApplicationRole;
    std::vector<std::string> colourUsers;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == "--rebuild")
            rebuild = true;
        else if (argument == "--last-day" && hasValue)
            options.LastDay = argv[++i];
        else if (argument == "--company" && hasValue)
            options.Company = argv[++i];
        else if (argument == "--postgresql" && hasValue)
            connInfo = argv[++i];
        else if (argument == "--app-role" && hasValue)
            appRole = argv[++i];
        else if (argument == "--colour-user" && hasValue)
            colourUsers.push_back(argv[++i]);
        else if (argument == "--user" && hasValue)
            options.ExtraUsers.push_back(argv[++i]);
        else if (argument == "--database" && hasValue)
            options.Database = argv[++i];
        else if (argument == "--seed" && hasValue && ParseSeed(argv[++i], options.Seed))
            continue;
        else if (file.empty() && !argument.starts_with("--"))
            file = argument;
        else
            return Usage();
    }
    if (file.empty() == connInfo.empty())
        return Usage();
    if (!colourUsers.empty())
        options.ColourUsers = colourUsers;
    try {
        auto started = std::chrono::steady_clock::now();
        if (connInfo.empty()) {
            WriteDemoDatabase(file, options, rebuild);
        } else {
            TPgConnection connection(connInfo);
            WriteDemoSite(connection, options, rebuild);
            GrantApplicationRole(connection, appRole);
        }
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
        std::printf("Demo site written to %s in %.1f s\n",
                    connInfo.empty() ? file.c_str() : "PostgreSQL", seconds.count());
        return 0;
    } catch (const ESiteExists& error) {
        std::fprintf(stderr, "MakeDemoDatabase: %s; --rebuild replaces it\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MakeDemoDatabase: %s\n", error.what());
        return 1;
    }
}
