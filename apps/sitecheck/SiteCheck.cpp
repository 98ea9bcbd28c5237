// Shows the site settings a client on this machine runs with: the registry file, the
// client and server roots, the settings files, code pages and server addresses, and
// whether the alert log can be written, and logs into the demo database through the
// application server. Exits non-zero when the site is not usable.
#include "outside/appserver/AppServer.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Variant.h"
#include "runtime/AlertLog.h"
#include "runtime/MarvestINI.h"

#include <iostream>

namespace {

void ShowClient(const TMarvestIniC& client) {
    std::cout << "Client root:        " << client.ClientPath << "\n"
              << "Profile folder:     " << client.ProfilePath << "\n"
              << "Settings file:      " << client.IniFileName << "\n"
              << "Code pages:         system " << client.SystemCodePage << ", screen "
              << client.UICodePage << ", database " << client.DBCodePage << "\n"
              << "Conversion kinds:   screen " << int(client.UIConvertKind) << ", database "
              << int(client.DBConvertKind) << "\n";
    if (!VarIsArray(client.ServerAddresses))
        return;
    const VariantArray& addresses = client.ServerAddresses.Array();
    for (int column = addresses.LowBound(2); column <= addresses.HighBound(2); ++column)
        std::cout << "Application server: " << addresses.At(0, column).AsString() << ":"
                  << addresses.At(1, column).AsInteger() << "\n";
}

} // namespace

/// Logs into the demo company's database through the application server, as a program
/// module would, and shows what it answers; false when the server refuses.
bool CheckDatabase(const std::string& database) {
    RegisterAppServerClass();
    try {
        Variant server = CreateOleObject(AppServerClassName);
        Variant login = VarArrayOf({"CLNI07", "DEMO", "DEMO", database, true, ""});
        int answer = server.Call("Connect", ByRef{login}).AsInteger();
        if (answer != 0) {
            std::cout << "Database " << database << ":      login of DEMO refused (" << answer
                      << ")\n";
            return false;
        }
        std::cout << "Database " << database << ":      server date "
                  << server.Call("WhatIs", Variant("TODAY")).AsString() << ", user DEMO accepted\n";
        return true;
    } catch (const Exception& error) {
        std::cout << "Database " << database << ":      " << error.Message() << "\n";
        return false;
    }
}

int main() {
    std::cout << "Registry file:      " << RegistryFileName() << "\n";
    TMarvestIniC client;
    TMarvestIniS server;
    ShowClient(client);
    std::cout << "Server root:        " << server.ServerPath << "\n";
    if (!client.ErrorCode.empty()) {
        std::cout << "Settings error:     " << client.ErrorCode << "\n";
        return 1;
    }
    if (client.ClientPath.empty()) {
        std::cout << "No client root is configured.\n";
        return 1;
    }
    bool logged = WriteAlertLog("sitecheck", "site settings read", "D");
    std::cout << "Alert log:          " << (logged ? "writable" : "NOT writable") << " under "
              << GetMarvestPath() << "Log\n";
    bool databaseUsable = CheckDatabase("DEMO");
    return logged && databaseUsable ? 0 : 1;
}
