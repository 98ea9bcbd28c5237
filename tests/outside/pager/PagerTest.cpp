#include "outside/pager/Pager.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

namespace {

using ::testing::HasSubstr;

/// Whether the text has the form "yyyy-mm-dd hh:nn:ss".
bool IsTimeStamp(const std::string& text) {
    const std::string form = "9999-99-99 99:99:99";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (form[i] == '9' ? !digit : text[i] != form[i])
            return false;
    }
    return true;
}

class PagerTest : public ::testing::Test {
protected:
    TempFolder site;
    std::optional<ScopedEnv> registry;

    void SetUp() override {
        SetRegistry("ClientPath=" + site.Path() + "client\n");
        RegisterPagerClass();
    }
    void TearDown() override { UnregisterOleClass(PagerClassName); }

    void SetRegistry(const std::string& values) {
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\n" + values));
    }

    /// Pages as the broker does: the user by reference, then [company, program] and the text.
    static Variant Send(const std::string& user, const std::string& company,
                        const std::string& program, const std::string& text) {
        Variant pager = CreateOleObject("ktrpagerc.class1");
        Variant userArg = user;
        return pager.Call("ShowSendCorvane", ByRef{userArg}, VarArrayOf({company, program}), text,
                          Unassigned());
    }
};

} // namespace

TEST_F(PagerTest, QueuesEachMessageForItsUserInOrder) {
    EXPECT_TRUE(Send("KT", "VAZevi65", "CLNI07", "A001 waits for you").AsBoolean());
    EXPECT_TRUE(Send("KT", "VAZevi65", "CLNI07", "A002 waits too").AsBoolean());
    EXPECT_TRUE(Send("LI", "VAZevi65", "CLNI03", "other user").AsBoolean());

    EXPECT_EQ(PagerQueueFile("KT"), site.Path() + "client/Pager/KT.txt");
    std::vector<TPagerMessage> queue = ReadPagerQueue("KT");
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].Company, "VAZevi65");
    EXPECT_EQ(queue[0].Program, "CLNI07");
    EXPECT_EQ(queue[0].Text, "A001 waits for you");
    EXPECT_EQ(queue[1].Text, "A002 waits too");
    EXPECT_TRUE(IsTimeStamp(queue[0].Time)) << queue[0].Time;
    ASSERT_EQ(ReadPagerQueue("LI").size(), 1u);
    EXPECT_EQ(ReadPagerQueue("LI")[0].Program, "CLNI03");
}

TEST_F(PagerTest, TextsWithTabsAndLineBreaksComeBackWhole) {
    const std::string text = "line 1\r\nline 2\twith tab \\ and backslash\\n";
    Send("KT", "C\t1", "", text);
    std::vector<TPagerMessage> queue = ReadPagerQueue("KT");
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Company, "C\t1");
    EXPECT_EQ(queue[0].Program, "");
    EXPECT_EQ(queue[0].Text, text);
}

TEST_F(PagerTest, AUserCodeCannotLeaveThePagerFolder) {
    Send("../../etc/x", "C", "P", "text");
    EXPECT_EQ(PagerQueueFile("../../etc/x"), site.Path() + "client/Pager/______etc_x.txt");
    EXPECT_TRUE(FileExists(site.Path() + "client/Pager/______etc_x.txt"));
    EXPECT_FALSE(FileExists(site.Path() + "etc/x.txt"));
}

TEST_F(PagerTest, ANobodyOrAMissingClientRootIsAnAutomationError) {
    EXPECT_THROW(Send("", "C", "P", "text"), EOleException);
    SetRegistry("ServerPath=" + site.Path() + "server\n");
    try {
        Send("KT", "C", "P", "text");
        FAIL() << "no error without a client root";
    } catch (const EOleException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("client root"));
    }
    EXPECT_FALSE(DirectoryExists(site.Path() + "client/Pager"));
}

TEST_F(PagerTest, AUserWithoutMessagesHasAnEmptyQueue) {
    EXPECT_TRUE(ReadPagerQueue("NOBODY").empty());
}
