/*
 * Makes look-up servers as empty dispatch tables and registers their class name.
 */
#include "outside/appserver/LookupServer.h"

DispatchPtr CreateLookupServer() {
    return std::make_shared<DispatchTable>();
}

void RegisterLookupServerClass() {
    RegisterOleClass(LookupServerClassName, [] { return CreateLookupServer(); });
}
