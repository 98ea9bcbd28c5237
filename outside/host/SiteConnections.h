#pragma once
// The site databases the host objects work on, opened by database name on first use and kept
// for the objects' life: the validator, the counter and the look-up window are asked about
// the database the module logged into on every call, so one connection per name serves them.
#include "outside/server/SqlDialect.h"
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class TSiteConnections {
public:
    using TOpener = std::function<std::unique_ptr<TSqlConnection>(const std::string& dbName)>;

    /// Opens databases with OpenSiteDatabase (the registry and MarvestS.ini say where).
    TSiteConnections();
    explicit TSiteConnections(TOpener opener) : opener_(std::move(opener)) {}

    /// The connection to the database of that name; raises what opening it raises.
    TSqlConnection& Connection(const std::string& dbName);
    /// The engine behind a connection this object opened.
    static TSqlEngine EngineOf(const TSqlConnection& connection);

private:
    TOpener opener_;
    std::map<std::string, std::unique_ptr<TSqlConnection>> connections_;
};

using TSiteConnectionsPtr = std::shared_ptr<TSiteConnections>;
