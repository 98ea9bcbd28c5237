// The message centre's list on the demo site: notices kept per receiver, opened for the
// program and condition of their link, hostile links refused.
#include "HostSite.h"

#include "outside/host/HostManager.h"
#include "outside/host/MessageCentre.h"
#include "platform/rtl/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

const std::string KeyCondition =
    "GMPTA.TA001 = '0101' and GMPTA.TA002 = '20240115001' and GMPTA.TA027 = '0002'";

/// A notice as the document screen sends it to the host's main window.
std::string ScreenNotice(const std::string& condition) {
    // Builds a notice in the form the document screen posts. A title sits between the "VDLK:"
    // prefix and "$$", and HTML follows whose anchor href carries the company, the program, the
    // "query" segment and then the condition pasted in unescaped. A hostile condition therefore
    // reaches the parser exactly as written.
    return "VDLK:洁净室检验记录$$<font size=\"2\"><p>&nbsp</p> <A href=\"vdlk://Velmora/DEMO/"
           "CLNI07/query/" +
           condition + "\"><p><p>单别 : 0101</p>单号 : 20240115001</p></font></A>";
}

// Answers the exception message, or "" when the text parses. An empty answer fails every HasSubstr
// check with a non-empty reason, so a hostile link that wrongly parses makes its case fail.
std::string RefusalOf(const std::string& text) {
    try {
        ParseVdlkLink(text);
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

TEST(VdlkLink, TheScreensNoticeLeadsToItsProgramAndCondition) {
    // The condition must come back character for character, spacing and case included, because it
    // is compared with KeyCondition verbatim.
    TVdlkLink link = ParseVdlkLink(ScreenNotice(KeyCondition));
    EXPECT_EQ(link.Company, "DEMO");
    EXPECT_EQ(link.Program, "CLNI07");
    EXPECT_EQ(link.Condition, KeyCondition);
    EXPECT_EQ(NoticeTitle(ScreenNotice(KeyCondition)), "洁净室检验记录");

    // The broker's message-centre task: the link alone, the title as its text.
    std::string task = "<A href=\"vdlk://Velmora/DEMO/CLNI07/query/GMPTA.TA002 = 7\">检验</A>";
    EXPECT_EQ(ParseVdlkLink(task).Condition, "GMPTA.TA002 = 7");
    EXPECT_EQ(NoticeTitle(task), "检验");
    // A quote doubled inside a literal is accepted and kept as written.
    EXPECT_EQ(ParseVdlkLink(ScreenNotice("TA001 = 'it''s'")).Condition, "TA001 = 'it''s'");
}

TEST(VdlkLink, AHostileLinkIsRefusedWithTheReason) {
    struct Case {
        std::string Text;
        const char* Reason;
    };
    // Each case pairs an input with a piece of the refusal message. The inputs cover: no link; an
    // unterminated href; a missing segment; a path-like program; punctuation in the program; a
    // space in the company; and conditions with "or", a statement separator, a subquery, a
    // comment, an unclosed quote, nothing at all, and a 2000-character literal.
    const Case cases[] = {
        {"plain text", "no vdlk://Velmora/ link"},
        {"<A href=\"vdlk://Velmora/DEMO/CLNI07/query/TA001 = '1'", "not closed"},
        {"<A href=\"vdlk://Velmora/DEMO/CLNI07/TA001 = '1'\">", "company/program/query"},
        {"<A href=\"vdlk://Velmora/DEMO/../../bin/sh/query/TA001 = '1'\">", "company/program"},
        {"<A href=\"vdlk://Velmora/DEMO/CLN;rm/query/TA001 = '1'\">", "not a program code"},
        {"<A href=\"vdlk://Velmora/DE MO/CLNI07/query/TA001 = '1'\">", "not a code"},
        {ScreenNotice("TA001 = '1' or 1=1"), "not a document key"},
        {ScreenNotice("TA001 = '1'; DELETE FROM GMPTA"), "not a document key"},
        {ScreenNotice("TA001 = '1' and (SELECT 1) = 1"), "not a document key"},
        {ScreenNotice("TA001 = 'x' -- '"), "not a document key"},
        {ScreenNotice("TA001 = '1' and TA002 = 'open"), "not a document key"},
        {ScreenNotice(""), "not a document key"},
        {ScreenNotice("TA001 = '" + std::string(2000, 'x') + "'"), "not a document key"},
    };
    // Streaming c.Text into the failure message shows which input was wrongly accepted or refused
    // for another reason.
    for (const Case& c : cases)
        EXPECT_THAT(RefusalOf(c.Text), HasSubstr(c.Reason)) << c.Text;
}

// Empties NTFMSG both before and after each test, so the counts, the numbers and the newest-first
// order seen here come only from the current test's Keep calls. The base SetUp runs first so that
// Site() is ready, and the base TearDown runs last.
class MessageCentre : public HostSiteTest {
protected:
    void SetUp() override {
        HostSiteTest::SetUp();
        Site().Connection().Execute("DELETE FROM NTFMSG");
    }
    void TearDown() override {
        Site().Connection().Execute("DELETE FROM NTFMSG");
        HostSiteTest::TearDown();
    }
};

TEST_P(MessageCentre, ANoticeIsKeptForItsReceiverOnly) {
    TMessageCentre centre(Site().Connection());
    // The arguments are receiver, sender and text. Both notices go to QC02, from QC01 and QC03.
    int first = centre.Keep("QC02", "QC01", ScreenNotice(KeyCondition));
    int second = centre.Keep("QC02", "QC03", ScreenNotice("GMPTA.TA002 = '9'"));
    EXPECT_NE(first, second);

    // The sender QC01 lists nothing: notices are found by receiver only.
    EXPECT_TRUE(centre.List("QC01").empty());
    std::vector<TNotice> notices = centre.List("QC02");
    ASSERT_EQ(notices.size(), 2u);
    // The newest notice comes first, so index 1 holds the first notice kept and its parsed title,
    // link and sender.
    EXPECT_EQ(notices[0].Number, second); // newest first
    EXPECT_EQ(notices[1].Sender, "QC01");
    EXPECT_EQ(notices[1].Title, "洁净室检验记录");
    EXPECT_EQ(notices[1].Link.Condition, KeyCondition);
    EXPECT_FALSE(notices[1].Read);
    // Only the length of the time text, 17 characters, is fixed here, not its value.
    EXPECT_EQ(notices[1].Time.size(), 17u);
}

TEST_P(MessageCentre, OpeningANoticeAnswersItsLinkAndMarksItRead) {
    TMessageCentre centre(Site().Connection());
    int number = centre.Keep("QC02", "QC01", ScreenNotice(KeyCondition));

    // Even the sender is refused: only the receiver may open a notice.
    EXPECT_THAT([&] { centre.Open("QC01", number); },
                testing::ThrowsMessage<Exception>(HasSubstr("QC01 has no notice")));
    TNotice notice = centre.Open("QC02", number);
    EXPECT_EQ(notice.Link.Program, "CLNI07");
    EXPECT_EQ(notice.Link.Company, "DEMO");
    EXPECT_EQ(notice.Link.Condition, KeyCondition);
    // Opening is what sets Read, since the listing before this point was not checked for it.
    EXPECT_TRUE(centre.List("QC02")[0].Read);
}

TEST_P(MessageCentre, AHostileNoticeIsNotKept) {
    TMessageCentre centre(Site().Connection());
    // Keep refuses both a hostile condition and an empty receiver by throwing. The count of 0 then
    // shows that neither attempt left a row behind.
    EXPECT_THROW(centre.Keep("QC02", "QC01", ScreenNotice("1=1; DROP TABLE GMPTA")), Exception);
    EXPECT_THROW(centre.Keep("", "QC01", ScreenNotice(KeyCondition)), Exception);
    EXPECT_EQ(Site().Count("NTFMSG"), 0);
}

TEST_P(MessageCentre, AnEditedRowIsCheckedAgainWhenOpened) {
    TMessageCentre centre(Site().Connection());
    int number = centre.Keep("QC02", "QC01", ScreenNotice(KeyCondition));
    // Overwrites NM007 on every row, the only row here, with a hostile condition. This shows Open
    // parses the stored row again instead of trusting what Keep checked.
    Site().Connection().Execute("UPDATE NTFMSG SET NM007 = 'TA001 = 1 or 1 = 1'");
    EXPECT_THROW(centre.Open("QC02", number), Exception);
    // The failed Open leaves the notice unread, so marking it read must come after the check.
    EXPECT_FALSE(centre.List("QC02")[0].Read);
}

TEST_P(MessageCentre, TheHostKeepsTheBrokersTaskInsteadOfStartingAProgram) {
    TMessageCentre centre(Site().Connection());
    std::vector<std::string> started;
    THostServices services;
    // StartProgram only records the program code found at context[2]. An empty list afterwards
    // proves that ExecWork started nothing.
    services.StartProgram = [&](const Variant& context, const Variant&, const Variant&, int,
                                Variant&) {
        started.push_back(VarToStr(context[2]));
        return 0;
    };
    // PostNotice keeps the task for QC02, with the calling user at context[0] as the sender and
    // the anchor at task[1][2] as the text.
    services.PostNotice = [&](const Variant& context, const Variant& task) {
        centre.Keep("QC02", VarToStr(context[0]), VarToStr(task[1][2]));
        return 0;
    };
    // Wrapping the manager in a Variant lets the test call ExecWork by name, the way a host caller
    // does, with the arguments passed by reference.
    Variant manager(std::make_shared<THostManager>(services));
    Variant context = VarArrayOf({"QC01", "DEMO", "NTFY05", Variant()});
    Variant task = VarArrayOf({"0", VarArrayOf({"", "",
                                                "<A href=\"vdlk://Velmora/DEMO/CLNI07/query/" +
                                                    KeyCondition + "\">洁净室检验记录</A>"})});
    Variant options = VarArrayOf({0, 4, Unassigned()});
    Variant result;
    // ExecWork must answer 0, start no program, and leave exactly one notice whose title is the
    // anchor text.
    EXPECT_EQ(
        manager.Call("ExecWork", ByRef{context}, ByRef{task}, ByRef{options}, 2, ByRef{result})
            .AsInteger(),
        0);
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(centre.List("QC02").size(), 1u);
    EXPECT_EQ(centre.List("QC02")[0].Title, "洁净室检验记录");
}

// Only the MessageCentre tests run once per engine in HostEngines. The VdlkLink tests are plain
// TESTs and run once.
INSTANTIATE_TEST_SUITE_P(Engines, MessageCentre, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
