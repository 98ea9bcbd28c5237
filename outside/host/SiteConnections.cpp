/*
 * Opens each site database once by name and hands out that same connection afterwards.
 */
#include "outside/host/SiteConnections.h"

#include "outside/server/PgConnection.h"
#include "outside/server/SiteDatabase.h"

TSiteConnections::TSiteConnections()
    : opener_([](const std::string& dbName) { return OpenSiteDatabase(dbName); }) {}

TSqlConnection& TSiteConnections::Connection(const std::string& dbName) {
    // operator[] adds an empty slot for a new name; if the opener throws, the slot stays empty and
    // the next call tries again.
    std::unique_ptr<TSqlConnection>& connection = connections_[dbName];
    if (!connection)
        connection = opener_(dbName);
    return *connection;
}

TSqlEngine TSiteConnections::EngineOf(const TSqlConnection& connection) {
    // Any connection that is not a PostgreSQL one is taken for SQLite.
    return dynamic_cast<const TPgConnection*>(&connection) ? TSqlEngine::sePostgreSql
                                                           : TSqlEngine::seSqlite;
}
