#pragma once
// A data module in a real session, for the tests of each engine: the demo site with the
// in-process application and look-up servers registered, a client root whose settings name
// the local server, and modules connected as a screen connects them, each with its own broker.
#include "outside/host/HostSite.h"

#include "broker/Brokers.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/host/HostManager.h"
#include "platform/controls/AppDriver.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

template <class TModule> class TModuleSessionTest : public HostSiteTest {
protected:
    void SetUp() override {
        HostSiteTest::SetUp();
        if (IsSkipped())
            return;
        RegisterAppServerClass();
        RegisterLookupServerClass();
        UseClientSettings();
    }

    void TearDown() override {
        modules.clear();
        brokers.clear();
        UnregisterOleClass(AppServerClassName);
        UnregisterOleClass(LookupServerClassName);
        client.reset();
        HostSiteTest::TearDown();
    }

    /// The site's registry with a client root whose settings name the local server; more
    /// sections of the client settings may follow (ClientCodePage.h gives the code pages').
    void UseClientSettings(const std::string& moreSettings = "") {
        client.reset();
        std::ifstream in(Site().RegistryFile());
        std::string registry((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
        folder.Write("client/MarvestC.ini",
                     "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n" +
                         moreSettings);
        client.emplace(
            "MARVEST_REGISTRY",
            folder.Write("registry.ini", registry + "ClientPath=" + folder.Path() + "client\n"));
    }

    void StartOnFreshSite() {
        client.reset();
        FreshSite();
        UseClientSettings();
    }

    /// A module of its own broker, connected as `user` the way a screen connects it.
    TModule& Connected(const std::string& user, const std::string& sys150 = "") {
        brokers.emplace_back(new TBrokers(nullptr));
        TBrokers& broker = *brokers.back();
        broker.ProgramID = "CLNI07";
        broker.UserID = user;
        broker.CompanyID = "DEMO";
        broker.DBName = Site().DBName();
        broker.SetSysParam("SYS150", sys150);
        modules.emplace_back(NewObject<TModule>(nullptr));
        TModule& module = *modules.back();
        module.Broker = &broker;
        EXPECT_TRUE(module.ConnectServer()) << user;
        broker.UserGroup = broker.ServerData.Values("USER_GROUP");
        module.RefreshServerDate();
        return module;
    }

    /// Gives the broker the host's objects on the site, as a screen's start does: validator,
    /// look-up window and counter, the program definition and the system parameters.
    /// Messages read as their kind and code ("E100012").
    void ConnectHost(TBrokers& broker) {
        THostServices services;
        services.DBName = Site().DBName();
        services.MessageText = [](const std::string& kind, const std::string& code) {
            return kind + code;
        };
        broker.Manager = Variant(DispatchPtr(std::make_shared<THostManager>(services)));
        EXPECT_TRUE(broker.ConnectComponents());
        EXPECT_TRUE(broker.LoadSysParams());
    }

    /// The first value of a query on the site; "<none>" without rows.
    std::string Text(const std::string& sql) {
        TSqlResult result = Site().Connection().Query(sql);
        return result.Rows.empty() ? "<none>" : VarToStr(result.Rows[0][0]);
    }

    TScriptedDriver driver;
    TempFolder folder;
    std::optional<ScopedEnv> client;
    std::vector<std::unique_ptr<TBrokers, TFreeObject>> brokers;
    std::vector<std::unique_ptr<TModule, TFreeObject>> modules;
};
