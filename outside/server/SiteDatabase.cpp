/*
 * Locates a site's databases from a server root held in the registry and the settings file beside
 * it, and opens one database by name. ReadSiteDatabaseSettings reads the root, the engine, the
 * PostgreSQL connection text and the timeout. OpenSiteDatabase checks the name first, then builds
 * a PostgreSQL connection or opens an existing SQLite file under the root. The one-argument
 * OpenSiteDatabase rereads the settings on every call.
 */
#include "outside/server/SiteDatabase.h"

#include "outside/server/PgConnection.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqliteConnection.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const RegistryKey = "Software\\KTR\\Marvest";

std::string ServerRootFromRegistry() {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    // A key that cannot be opened yields an empty root, which ReadSiteDatabaseSettings turns into
    // ESiteDatabase.
    if (!registry.OpenKeyReadOnly(RegistryKey))
        return {};
    return Trim(registry.ReadString("ServerPath"));
}

TSqlEngine EngineByName(const std::string& name) {
    // An empty or absent Engine means SQLite; any name other than the two known ones raises
    // ESiteDatabase.
    if (name.empty() || SameText(name, "SQLite"))
        return TSqlEngine::seSqlite;
    if (SameText(name, "PostgreSQL"))
        return TSqlEngine::sePostgreSql;
    throw ESiteDatabase("MarvestS.ini: unknown database engine \"" + name + "\"");
}

/// A libpq keyword value in single quotes, so the name stays one value.
std::string PgQuoted(const std::string& value) {
    std::string quoted = "'";
    // Example: a'b\c becomes 'a\'b\\c', because libpq reads a backslash inside single quotes as an
    // escape.
    for (char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

} // namespace

TSiteDatabaseSettings ReadSiteDatabaseSettings() {
    TSiteDatabaseSettings settings;
    std::string root = ServerRootFromRegistry();
    if (root.empty())
        throw ESiteDatabase("The registry names no server root (ServerPath)");
    settings.ServerPath = IncludeTrailingPathDelimiter(root);
    TIniFile ini(settings.ServerPath + "MarvestS.ini");
    settings.Engine = EngineByName(Trim(ini.ReadString("Database", "Engine", "")));
    settings.PgConnInfo = Trim(ini.ReadString("Database", "ConnInfo", ""));
    // A negative setting is clamped to 0, which means no limit.
    settings.StatementTimeout =
        std::max(0, ini.ReadInteger("Database", "StatementTimeout", DefaultStatementTimeout));
    return settings;
}

bool IsValidDatabaseName(const std::string& dbName) {
    // 63 is PostgreSQL's longest identifier; the same limit applies to SQLite file names here.
    if (dbName.empty() || dbName.size() > 63)
        return false;
    for (unsigned char c : dbName)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

std::unique_ptr<TSqlConnection> OpenSiteDatabase(const TSiteDatabaseSettings& settings,
                                                 const std::string& dbName) {
    if (!IsValidDatabaseName(dbName))
        throw ESiteDatabase("Not a database name: \"" + dbName + "\"");
    if (settings.Engine == TSqlEngine::sePostgreSql)
        return std::make_unique<TPgConnection>(settings.PgConnInfo + " dbname=" + PgQuoted(dbName));
    std::string file = settings.ServerPath + dbName + ".db";
    // The file must already exist; a missing one raises ESiteDatabase naming the full path.
    if (!FileExists(file))
        throw ESiteDatabase("Database " + dbName + " does not exist: " + file);
    return std::make_unique<TSqliteConnection>(file);
}

std::unique_ptr<TSqlConnection> OpenSiteDatabase(const std::string& dbName) {
    return OpenSiteDatabase(ReadSiteDatabaseSettings(), dbName);
}
