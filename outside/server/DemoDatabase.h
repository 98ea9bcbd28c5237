#pragma once
// Writes the demo site into a database: the site's tables (Schema.sql) and the demo content
// (DemoData.h), in one transaction, through any SQL connection (SQLite, PostgreSQL).
#include "outside/server/DemoData.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlConnection.h"

#include <string>

/// The database already holds the site, and it was not to be rebuilt.
class ESiteExists : public Exception {
    using Exception::Exception;
};

/// Creates the tables and fills them. A database that already holds any of the site's tables
/// is refused with ESiteExists, unless `rebuild`, which drops the site's tables first (other
/// tables are kept). Nothing is changed when an error is raised.
void WriteDemoSite(TSqlConnection& connection, const TDemoOptions& options, bool rebuild);

/// WriteDemoSite into an SQLite database file, created when missing.
void WriteDemoDatabase(const std::string& file, const TDemoOptions& options, bool rebuild);
