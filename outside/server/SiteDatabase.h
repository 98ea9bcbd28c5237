#pragma once
// Where a site keeps its databases. The server root comes from the registry key
// "Software\KTR\Marvest" (value ServerPath); its settings file MarvestS.ini says which engine
// holds the databases:
//
//   [Database]
//   Engine=SQLite          ; the default: one file <server root>/<database name>.db
//   Engine=PostgreSQL
//   ConnInfo=host=/run/postgresql   ; libpq connection text; dbname= is the database name
//   StatementTimeout=30  ; seconds a query of a client may run on PostgreSQL (0: no limit)
//
// A database name is a plain identifier (letters, digits, '_'): it names a file or a
// database, so anything else is refused rather than allowed to reach another path.
#include "outside/server/SqlDialect.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlConnection.h"

#include <memory>
#include <string>

/// The site's settings are missing or name a database that does not exist.
class ESiteDatabase : public Exception {
    using Exception::Exception;
};

/// Seconds a query of a client may run when the settings say nothing.
inline constexpr int DefaultStatementTimeout = 30;

struct TSiteDatabaseSettings {
    TSqlEngine Engine = TSqlEngine::seSqlite;
    std::string ServerPath;                         ///< with a trailing "/"
    std::string PgConnInfo;                         ///< without dbname
    int StatementTimeout = DefaultStatementTimeout; ///< seconds; 0: no limit
};

/// The settings of this machine's site; ESiteDatabase when the registry names no server root.
TSiteDatabaseSettings ReadSiteDatabaseSettings();

/// Whether `dbName` is a plain identifier, fit to name a file or a database.
bool IsValidDatabaseName(const std::string& dbName);

/// A new connection to the site's database `dbName`. ESiteDatabase for a bad name, a missing
/// SQLite file (never created here) or missing settings; the engine's error when it refuses.
std::unique_ptr<TSqlConnection> OpenSiteDatabase(const std::string& dbName);
std::unique_ptr<TSqlConnection> OpenSiteDatabase(const TSiteDatabaseSettings& settings,
                                                 const std::string& dbName);
