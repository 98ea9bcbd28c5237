// The host manager's message texts from the message table of the host's database.
#include "HostSite.h"

#include "outside/host/HostManager.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Every test here uses the shared demo site of its engine from HostSiteTest, so the database named
// by Site().DBName() already holds the demo company's message table.
class HostMessages : public HostSiteTest {
protected:
    // Builds a new manager for each call, so each code page gets its own manager; the text comes
    // back from the automation call GetMessage, as the module would ask for it.
    std::string Message(const std::string& codePage, const std::string& kind,
                        const std::string& code) {
        THostServices services;
        services.DBName = Site().DBName();
        services.UICodePage = codePage;
        Variant manager(std::make_shared<THostManager>(services));
        return manager.Call("GetMessage", kind, code).AsString();
    }
};

// The same kind and code answer different texts depending on the interface code page: here 936 and
// 950 give Chinese texts and 437 gives English ones.
TEST_P(HostMessages, TextsComeInTheInterfacesLanguage) {
    EXPECT_EQ(Message("936", "E", "000001"), "%s 不存在!");
    EXPECT_EQ(Message("950", "C", "000001"), "确定要删除此笔资料吗?");
    EXPECT_EQ(Message("437", "E", "000001"), "%s does not exist!");
    EXPECT_EQ(Message("437", "E", "200129"), "No sign-off workflow is set up for this document!");
}

TEST_P(HostMessages, AMissingMessageShowsItsKindAndCode) {
    // A code the table does not have answers its kind followed by its code, here "W" + "999999".
    EXPECT_EQ(Message("936", "W", "999999"), "W999999");
}

TEST_P(HostMessages, TheHostsOwnTextsWin) {
    THostServices services;
    services.DBName = Site().DBName();
    // When the host supplies MessageText, its answer is returned instead of the table's text, even
    // for a code the table has.
    services.MessageText = [](const std::string& kind, const std::string& code) {
        return "host " + kind + code;
    };
    Variant manager(std::make_shared<THostManager>(services));
    EXPECT_EQ(manager.Call("GetMessage", "E", "000001").AsString(), "host E000001");
}

TEST_P(HostMessages, ADatabaseThatCannotBeOpenedIsAnAutomationError) {
    THostServices services;
    // The database cannot be opened under this name, and the failure reaches the caller as an
    // EOleException thrown from Call, not as a returned text.
    services.DBName = "NO_SUCH_DB";
    Variant manager(std::make_shared<THostManager>(services));
    EXPECT_THROW(manager.Call("GetMessage", "E", "000001"), EOleException);
}

// Runs every test once per engine in HostEngines, with the test names ending in SQLite or
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, HostMessages, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
