// Connecting a data module: where the server is, the login it sends, the server data it
// keeps, the look-up server and the datasets it opens afterwards, and the server's date.
#include "RadicalFixture.h"

#include "data/SocketConnection.h"
#include "platform/data/DBCommon.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <optional>

namespace {

/// A module that counts what the connection opens after the login.
class TCountingModule : public TdmRadical {
public:
    using TdmRadical::TdmRadical;
    // These overrides record the order of the steps after login. ConnectLookUpServer still calls
    // the base, so the look-up socket really connects.
    bool OpenDataSets() override {
        Opened.push_back("datasets");
        return true;
    }
    void OpenNestedDataSets() override { Opened.push_back("nested"); }
    bool ConnectLookUpServer() override {
        Opened.push_back("lookup");
        return TdmRadical::ConnectLookUpServer();
    }
    std::vector<std::string> Opened;
};

class ServerConnectionTest : public ::testing::Test {
protected:
    ServerConnectionTest() {
        // The stub answers Connect with LoginAnswer, whose default 0 is accepted in the first
        // test. SvrData answers three name=value lines separated by CR LF.
        server->On("Connect", [this](DispatchArgs&) { return Variant(LoginAnswer); });
        server->On("SvrData", [](DispatchArgs&) {
            return Variant("M11_TABLE=GMPTA\r\nUSER_GROUP=QC\r\nMAX_RECORD=100");
        });
        // Both classes are registered, so creating either server in process returns the stubs.
        RegisterOleClass("Test.AppServer", [this] { return DispatchPtr(server); });
        RegisterOleClass(LookUpServerName, [this] { return DispatchPtr(lookupServer); });
        broker->ProgramID = "CLNI07";
        broker->UserID = "QC01";
        broker->CompanyID = "DEMO";
        broker->DBName = "DEMO";
        broker->ProgramFlag = true;
        // "OLD=1" shows whether the server data replaced the broker's or were left alone.
        broker->ServerData.SetText("OLD=1");
        module->Broker = broker.get();
        module->MIDAS->SetServerName("Test.AppServer");
    }
    ~ServerConnectionTest() override {
        UnregisterOleClass("Test.AppServer");
        UnregisterOleClass(LookUpServerName);
        // The transport is reset because one test's transport captures a local vector by
        // reference.
        SetSocketTransport({});
        server->LastArgs.clear();
    }

    /// The client settings name these servers (";"-separated) and this port.
    void Configure(const std::string& computers, int port) {
        site.Write("client/MarvestC.ini", "[Server Information]\nComputerName=" + computers +
                                              "\nServerPort=" + std::to_string(port) + "\n");
        // emplace destroys the previous ScopedEnv first, so a second Configure replaces the
        // earlier registry setting.
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                        site.Path() + "client\n"));
    }

    TempFolder site;
    std::optional<ScopedEnv> registry;
    std::shared_ptr<THostObject> server = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> lookupServer = std::make_shared<THostObject>();
    int LoginAnswer = 0;
    TScriptedDriver driver;
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    std::unique_ptr<TCountingModule, TFreeObject> module{new TCountingModule(nullptr)};
};

TEST_F(ServerConnectionTest, ALocalServerIsCreatedInProcessAndLoggedInto) {
    Configure("127.0.0.1;10.0.0.9", 212);
    EXPECT_TRUE(module->ConnectServer());
    EXPECT_EQ(module->MIDAS->Address(), "127.0.0.1");
    EXPECT_EQ(module->MIDAS->Port(), 212);
    ASSERT_TRUE(module->AppServer.IsDispatch());
    // The login is one array of six items: program, user, company, database, login flag and
    // program flag.
    const VariantArray& login = server->LastArgs["Connect"][0].Array();
    ASSERT_EQ(login.Items().size(), 6u);
    std::vector<std::string> identity;
    for (int i = 0; i < 4; ++i)
        identity.push_back(login.At(i).AsString());
    EXPECT_EQ(identity, (std::vector<std::string>{"CLNI07", "QC01", "DEMO", "DEMO"}));
    EXPECT_TRUE(login.At(4).AsBoolean()) << "the login flag";
    EXPECT_TRUE(login.At(5).AsBoolean()) << "the program flag";
    // The server data replace what the broker held.
    EXPECT_EQ(broker->ServerData.Values("M11_TABLE"), "GMPTA");
    // Names are looked up case-insensitively, so "max_record" finds MAX_RECORD.
    EXPECT_EQ(broker->ServerData.Values("max_record"), "100");
    EXPECT_EQ(broker->ServerData.Values("OLD"), "");
    // The look-up server is connected before the datasets and the nested datasets are opened.
    EXPECT_EQ(module->Opened, (std::vector<std::string>{"lookup", "datasets", "nested"}));
    EXPECT_TRUE(module->scLookUpData->Connected());
    EXPECT_EQ(module->scLookUpData->Port(), 212);
}

TEST_F(ServerConnectionTest, TheDatabaseCodePageOfTheSettingsSizesTheFields) {
    struct Restore {
        // The code page is reset to 936 when the test ends, so later tests size fields as before.
        ~Restore() { SetDatabaseCodePage(936); }
    } restore;
    for (int codePage : {950, 936}) {
        // Configure is not used here because it writes no [CodePage] section.
        site.Write("client/MarvestC.ini", "[Server Information]\nComputerName=127.0.0.1\n"
                                          "[CodePage]\nDBCodePage=" +
                                              std::to_string(codePage) + "\n");
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                        site.Path() + "client\n"));
        EXPECT_TRUE(module->ConnectServer());
        EXPECT_EQ(DatabaseCodePage(), codePage);
    }
}

TEST_F(ServerConnectionTest, ARefusedLoginAnswersFalseAndTellsTheUserWhy) {
    Configure("127.0.0.1", 211);
    module->LoginFlag = false;
    // Answers 1 to 4 each have their own message, which names the user, company or database. Any
    // other answer gives a message containing its number.
    const std::pair<int, std::string> cases[] = {
        {1, "用户 QC01 不存在"},   {2, "用户 QC01 已停用"}, {3, "公司 DEMO 不在数据库 DEMO 中"},
        {4, "数据库 DEMO 不存在"}, {9, "回答 9"},
    };
    for (const auto& [answer, reason] : cases) {
        LoginAnswer = answer;
        driver.AnswerDialog(mrOk);
        EXPECT_FALSE(module->ConnectServer()) << answer;
        ASSERT_FALSE(driver.Dialogs().empty()) << answer;
        EXPECT_NE(driver.Dialogs().back().Text.find(reason), std::string::npos)
            << driver.Dialogs().back().Text;
        EXPECT_EQ(driver.Dialogs().back().Type, mtError);
        EXPECT_FALSE(module->AppServer.IsDispatch()) << "a refused server is not asked again";
    }
    // No queued answers remain, so each refusal showed exactly one dialog.
    EXPECT_EQ(driver.PendingSteps(), 0);
    // With LoginFlag false, the fifth login item is sent as false.
    EXPECT_FALSE(server->LastArgs["Connect"][0].Array().At(4).AsBoolean());
    // A refused session serves nothing more: its server data are not asked for.
    EXPECT_EQ(server->CountOf("SvrData"), 0);
    EXPECT_TRUE(module->Opened.empty());
    EXPECT_EQ(broker->ServerData.Values("OLD"), "1");
}

TEST_F(ServerConnectionTest, AnyOtherAddressGoesThroughTheSocketTransport) {
    Configure("10.0.0.9", 9211);
    std::vector<std::string> reached;
    // The transport returns the look-up stub for LookUpServerName and the main stub for any other
    // name.
    SetSocketTransport([&](const std::string& address, int port, const std::string& name) {
        reached.push_back(name + "@" + address + ":" + std::to_string(port));
        return Variant(DispatchPtr(name == LookUpServerName ? lookupServer : server));
    });
    EXPECT_TRUE(module->ConnectServer());
    EXPECT_FALSE(module->IsLocalServer());
    // Both servers are reached over the same address and port, the application server first.
    EXPECT_EQ(reached, (std::vector<std::string>{"Test.AppServer@10.0.0.9:9211",
                                                 "PickboxS.Class1@10.0.0.9:9211"}));
    EXPECT_EQ(server->CountOf("Connect"), 1);
}

TEST_F(ServerConnectionTest, WithoutAServerObjectNothingIsAskedOrOpened) {
    Configure("10.0.0.9", 211);
    // The transport returns an empty Variant, so no server object exists and ConnectServer returns
    // false.
    SetSocketTransport([](const std::string&, int, const std::string&) { return Variant(); });
    EXPECT_FALSE(module->ConnectServer());
    EXPECT_EQ(server->CountOf("Connect"), 0);
    EXPECT_TRUE(module->Opened.empty());
    EXPECT_EQ(broker->ServerData.Values("OLD"), "1");
}

TEST_F(ServerConnectionTest, OnlyTheLoopbackAddressWrittenExactlySoIsLocal) {
    for (const char* address : {"localhost", "127.0.0.01", " 127.0.0.1", "127.0.0.2"}) {
        module->MIDAS->SetAddress(address);
        EXPECT_FALSE(module->IsLocalServer()) << address;
    }
    module->MIDAS->SetAddress("127.0.0.1");
    EXPECT_TRUE(module->IsLocalServer());
}

TEST_F(ServerConnectionTest, AnUnreachableServerRaisesToTheScreen) {
    // Without a settings file naming a server the address stays empty, on the default port.
    registry.emplace("MARVEST_REGISTRY", site.Write("registry.ini", "[Software\\KTR\\Nothing]\n"));
    // With no server found, ConnectServer raises EDatabaseError and opens nothing.
    EXPECT_THROW(module->ConnectServer(), EDatabaseError);
    EXPECT_EQ(module->MIDAS->Address(), "");
    EXPECT_EQ(module->MIDAS->Port(), 211);
    EXPECT_TRUE(module->Opened.empty());

    Configure("127.0.0.1", 211);
    // With the class unregistered, creating the local server raises EOleException.
    UnregisterOleClass("Test.AppServer");
    EXPECT_THROW(module->ConnectServer(), EOleException);
}

TEST_F(ServerConnectionTest, ServerDateComesFromTheServerOrElseTheLocalClock) {
    module->ServerDate = "19991231";
    module->RefreshServerDate();
    // Without an application server, the old date is kept.
    EXPECT_EQ(module->ServerDate, "19991231") << "no server: unchanged";

    std::string today = "20240105";
    server->On("WhatIs", [&](DispatchArgs& args) {
        if (today.empty())
            throw EOleException("server gone");
        // The server is asked "WhatIs" with "TODAY", and its string becomes ServerDate.
        return Variant(args[0].AsString() == "TODAY" ? today : "");
    });
    module->AppServer = Variant(DispatchPtr(server));
    module->RefreshServerDate();
    EXPECT_EQ(module->ServerDate, "20240105");

    // An empty today makes the stub throw, so the module falls back to the local clock.
    today.clear();
    std::string before = FormatDateTime("yyyymmdd", Date());
    module->RefreshServerDate();
    std::string after = FormatDateTime("yyyymmdd", Date());
    // The clock is read before and after the call, so a midnight rollover cannot fail the test.
    EXPECT_TRUE(module->ServerDate == before || module->ServerDate == after) << module->ServerDate;
}

} // namespace
