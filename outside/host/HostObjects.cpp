/*
 * Factory functions that build the validator, look-up window and counter. Each object takes a
 * shared reference to the given site connections, so it uses the same connections as the manager
 * that made it.
 */
#include "outside/host/HostObjects.h"

#include "outside/host/Counter.h"
#include "outside/host/LookupWindow.h"
#include "outside/host/Validator.h"

#include <memory>

DispatchPtr CreateHostValidator(TSiteConnectionsPtr connections, const std::string& company) {
    return std::make_shared<THostValidator>(std::move(connections), company);
}

DispatchPtr CreateHostLookupWindow(TSiteConnectionsPtr connections,
                                   const std::string& hostDatabase) {
    return std::make_shared<THostLookupWindow>(std::move(connections), hostDatabase);
}

DispatchPtr CreateHostCounter(TSiteConnectionsPtr connections, const std::string& hostDatabase,
                              const std::string& hostUser) {
    return std::make_shared<THostCounter>(std::move(connections), hostDatabase, hostUser);
}
