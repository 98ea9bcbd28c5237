/*
 * Exercises the pager automation class and its queue functions against a temporary client root,
 * which is named in a registry file that an environment variable points at. A send goes through
 * the scripted driver: it fills the send window's recipients, and optionally new text, then
 * confirms. The pager appends the message to one queue file per recipient under client/Pager. The
 * tests read those queues back with ReadPagerQueue and drain them with TakePagerQueue. They also
 * check how user codes map to file names and what error is raised with no user or no client root.
 */
#include "outside/pager/Pager.h"

#include "outside/pager/PagerSendForm.h"
#include "platform/testing/ScriptedDriver.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <optional>
#include <set>

namespace {

using ::testing::HasSubstr;

/// Whether the text has the form "yyyy-mm-dd hh:nn:ss".
bool IsTimeStamp(const std::string& text) {
    // Each '9' in the form must be a digit and every other character must match exactly. For
    // example, "2024-11-15 10:30:00" passes, while "2024/11/15 10:30:00" fails at index 4.
    const std::string form = "9999-99-99 99:99:99";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // The cast to unsigned char keeps std::isdigit defined for bytes above 127.
        bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (form[i] == '9' ? !digit : text[i] != form[i])
            return false;
    }
    return true;
}

class PagerTest : public ::testing::Test {
protected:
    TempFolder site;
    // Optional so that SetRegistry can replace the variable mid-test: emplace destroys the
    // previous ScopedEnv before setting the new one.
    std::optional<ScopedEnv> registry;
    TScriptedDriver driver;

    void SetUp() override {
        SetRegistry("ClientPath=" + site.Path() + "client\n");
        RegisterPagerClass();
    }
    void TearDown() override {
        UnregisterOleClass(PagerClassName);
        // Any unexpected form or other problem the driver recorded during a test fails it here.
        EXPECT_EQ(driver.Problems(), "");
    }

    void SetRegistry(const std::string& values) {
        // The file's single section holds the given values. Its path goes into MARVEST_REGISTRY
        // for as long as the ScopedEnv lives.
        registry.emplace("MARVEST_REGISTRY",
                         site.Write("registry.ini", "[Software\\KTR\\Marvest]\n" + values));
    }

    /// Pages as the broker does: the sender by reference, then [company, program] and the
    /// text; in the send window the sender names the recipients (and may rewrite the text).
    Variant Send(const std::string& sender, const std::string& company, const std::string& program,
                 const std::string& text, const std::string& recipients,
                 const std::string& rewritten = "") {
        // The handler is registered before the call and runs when the send window is shown. An
        // empty rewritten string keeps the text as sent. The handler confirms with mrOk, so the
        // call's boolean result reflects whether anything was queued.
        driver.OnForm<TfrmPagerSend>([recipients, rewritten](TfrmPagerSend& form) {
            form.edTo->SetText(recipients);
            if (!rewritten.empty())
                form.memText->SetText(rewritten);
            form.SetModalResult(mrOk);
        });
        Variant pager = CreateOleObject("ktrpagerc.class1");
        Variant userArg = sender;
        // The sender goes by reference, the company and program as one array, then the text, with
        // the last argument left unassigned.
        return pager.Call("ShowSendCorvane", ByRef{userArg}, VarArrayOf({company, program}), text,
                          Unassigned());
    }
};

} // namespace

TEST_F(PagerTest, QueuesEachMessageForItsRecipientsInOrder) {
    EXPECT_TRUE(Send("QA01", "VAZevi65", "CLNI07", "A001 waits for you", "KT").AsBoolean());
    // " KT ; LI,KT" shows that ';' and ',' both separate recipients, that surrounding blanks are
    // dropped, and that the repeated KT is queued once: KT ends with exactly two messages.
    EXPECT_TRUE(Send("QA01", "VAZevi65", "CLNI07", "A002 waits too", " KT ; LI,KT").AsBoolean());
    EXPECT_TRUE(Send("QC02", "VAZevi65", "CLNI03", "other user", "LI").AsBoolean());

    EXPECT_EQ(PagerQueueFile("KT"), site.Path() + "client/Pager/KT.txt");
    std::vector<TPagerMessage> queue = ReadPagerQueue("KT");
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].Sender, "QA01");
    EXPECT_EQ(queue[0].Company, "VAZevi65");
    EXPECT_EQ(queue[0].Program, "CLNI07");
    EXPECT_EQ(queue[0].Text, "A001 waits for you");
    EXPECT_EQ(queue[1].Text, "A002 waits too");
    // The pager stamps the time itself; the caller supplies none.
    EXPECT_TRUE(IsTimeStamp(queue[0].Time)) << queue[0].Time;
    queue = ReadPagerQueue("LI");
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].Text, "A002 waits too");
    EXPECT_EQ(queue[1].Sender, "QC02");
    EXPECT_EQ(queue[1].Program, "CLNI03");
    EXPECT_TRUE(ReadPagerQueue("QA01").empty()) << "nothing is queued for the sender";
}

TEST_F(PagerTest, TheSenderMayRewriteTheTextOrCancel) {
    EXPECT_TRUE(Send("QA01", "C", "P", "draft", "KT", "final words").AsBoolean());
    // Makes the next send window close with mrCancel, so the direct call below must answer false
    // and queue nothing.
    driver.CloseForm("TfrmPagerSend", mrCancel);
    Variant pager = CreateOleObject(PagerClassName);
    Variant sender = "QA01";
    EXPECT_FALSE(
        pager.Call("ShowSendCorvane", ByRef{sender}, VarArrayOf({"C", "P"}), "never", Unassigned())
            .AsBoolean());
    // A recipient list that holds only separators and blanks names nobody, so the send answers
    // false.
    EXPECT_FALSE(Send("QA01", "C", "P", "to nobody", " ; ").AsBoolean());
    std::vector<TPagerMessage> queue = ReadPagerQueue("KT");
    ASSERT_EQ(queue.size(), 1u);
    // Only the first send reached KT, and it carries the rewritten text rather than "draft".
    EXPECT_EQ(queue[0].Text, "final words");
}

TEST_F(PagerTest, TextsWithTabsAndLineBreaksComeBackWhole) {
    // Carriage return, line feed, tab, a lone backslash and a literal backslash-n must all survive
    // the queue file unchanged, in the header fields as well as in the text.
    const std::string text = "line 1\r\nline 2\twith tab \\ and backslash\\n";
    Send("QA\t1", "C\t1", "", text, "KT");
    std::vector<TPagerMessage> queue = ReadPagerQueue("KT");
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].Sender, "QA\t1");
    EXPECT_EQ(queue[0].Company, "C\t1");
    EXPECT_EQ(queue[0].Program, "");
    EXPECT_EQ(queue[0].Text, text);
}

TEST_F(PagerTest, EveryUserCodeHasAQueueOfItsOwn) {
    // Codes that differ only in characters a file name cannot keep as they are.
    const std::string codes[] = {"a.b", "a_b", "a-b", "a/b", "../a", "张三", "李四", "AB", "ab"};
    // A set of file paths: if its size equals the number of codes, no two codes share a file.
    std::set<std::string> files;
    for (const std::string& code : codes) {
        std::string file = PagerQueueFile(code);
        EXPECT_EQ(ExtractFilePath(file), site.Path() + "client/Pager/") << code;
        files.insert(file);
        QueuePagerMessage(code, {"", "QA01", "C", "P", "for " + code});
    }
    EXPECT_EQ(files.size(), std::size(codes));
    for (const std::string& code : codes) {
        std::vector<TPagerMessage> queue = ReadPagerQueue(code);
        ASSERT_EQ(queue.size(), 1u) << code;
        EXPECT_EQ(queue[0].Text, "for " + code);
    }
    // "a.b" gets this name, so it cannot collide with the literal code "a_b"; "AB" and "ab" must
    // likewise differ.
    EXPECT_EQ(PagerQueueFile("a.b"), site.Path() + "client/Pager/a_2Eb.txt");
    EXPECT_FALSE(FileExists(site.Path() + "a.txt"));
}

TEST_F(PagerTest, TakingTheQueueEmptiesIt) {
    // The two messages are taken back in the order they were queued.
    QueuePagerMessage("KT", {"", "QA01", "C", "P", "first"});
    QueuePagerMessage("KT", {"", "QA02", "C", "P", "second"});
    std::vector<TPagerMessage> taken = TakePagerQueue("KT");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].Text, "first");
    EXPECT_EQ(taken[1].Sender, "QA02");
    // Once taken, the queue reads as empty, a second take answers nothing, and the queue accepts
    // new messages again.
    EXPECT_TRUE(ReadPagerQueue("KT").empty());
    EXPECT_TRUE(TakePagerQueue("KT").empty());
    QueuePagerMessage("KT", {"", "QA01", "C", "P", "later"});
    EXPECT_EQ(TakePagerQueue("KT").size(), 1u);
}

TEST_F(PagerTest, ANobodyOrAMissingClientRootIsAnAutomationError) {
    // An empty user code is refused both by the path function and by the automation call.
    EXPECT_THROW(PagerQueueFile(""), EOleException);
    Variant pager = CreateOleObject(PagerClassName);
    Variant nobody = "";
    EXPECT_THROW(
        pager.Call("ShowSendCorvane", ByRef{nobody}, VarArrayOf({"C", "P"}), "text", Unassigned()),
        EOleException);
    // The registry now has a server path but no ClientPath, so there is no client root.
    SetRegistry("ServerPath=" + site.Path() + "server\n");
    try {
        Variant sender = "QA01";
        pager.Call("ShowSendCorvane", ByRef{sender}, VarArrayOf({"C", "P"}), "text", Unassigned());
        FAIL() << "no error without a client root";
    } catch (const EOleException& error) {
        EXPECT_THAT(error.Message(), HasSubstr("client root"));
    }
    // The failed send must not have created the Pager folder.
    EXPECT_FALSE(DirectoryExists(site.Path() + "client/Pager"));
}

TEST_F(PagerTest, AUserWithoutMessagesHasAnEmptyQueue) {
    // A code that never received anything reads as an empty queue, with no error.
    EXPECT_TRUE(ReadPagerQueue("NOBODY").empty());
}
