// ShowMsg: the module's message box, from a message kind and code whose text the host knows.
#include "BrokerFixture.h"

namespace {

// Connected, so GetMessage answers from the fixture's Messages map.
class BrokerMessageTest : public BrokerTest {
protected:
    BrokerMessageTest() { Connect(); }

    // at() turns a missing dialog into an exception instead of a read past the end.
    const TDialogRecord& Dialog(std::size_t i = 0) const { return driver.Dialogs().at(i); }

    /// The captions of the dialog's buttons joined with "|".
    std::string Captions(std::size_t i = 0) const {
        // Captions are joined in button order, so the order is checked as well.
        std::string captions;
        for (const TDialogButtonRecord& button : Dialog(i).Buttons)
            captions += (captions.empty() ? "" : "|") + button.Caption;
        return captions;
    }

    // Names of the default buttons, comma-joined; empty when none is the default.
    std::string DefaultButtons(std::size_t i = 0) const {
        std::string names;
        for (const TDialogButtonRecord& button : Dialog(i).Buttons)
            if (button.Default)
                names += (names.empty() ? "" : ",") + button.Name;
        return names;
    }
};

} // namespace

// Each kind picks an icon and a button set. Every dialog takes its caption from the screen, and
// with code page 936 every dialog uses font SimSun and charset 134.
TEST_F(BrokerMessageTest, EachKindHasItsIconAndButtons) {
    struct Case {
        const char* Kind;
        TMsgDlgType Type;
        const char* Buttons;
        TModalResult Answer;
    };
    const Case cases[] = {
        {"T", mtError, "Yes,No,Cancel,YesToAll", mrYesToAll},
        {"C", mtWarning, "OK,Cancel", mrCancel},
        {"D", mtWarning, "Yes,No,Cancel", mrNo},
        {"E", mtError, "OK", mrOk},
        {"I", mtInformation, "OK", mrOk},
        {"Q", mtConfirmation, "OK,Cancel", mrCancel},
        {"W", mtWarning, "OK,Cancel", mrOk},
        {"X", mtCustom, "OK", mrOk},
    };
    // All answers are queued first; the driver hands them out in order, one per ShowMsg.
    for (const Case& c : cases)
        driver.AnswerDialog(c.Answer);
    for (const Case& c : cases)
        EXPECT_EQ(broker->ShowMsg(c.Kind, "000001"), c.Answer) << c.Kind;
    // Exactly one dialog per call.
    ASSERT_EQ(driver.Dialogs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Dialog(i).Type, cases[i].Type) << cases[i].Kind;
        EXPECT_EQ(Dialog(i).ButtonNames(), cases[i].Buttons) << cases[i].Kind;
        EXPECT_EQ(Dialog(i).Caption, "检验记录[VAZevi65]");
        EXPECT_EQ(Dialog(i).FontName, "SimSun");
        EXPECT_EQ(Dialog(i).FontCharset, 134);
    }
    EXPECT_EQ(driver.Problems(), "");
}

// The answers are used in order. The first call's Cancel throws EAbort because the abort flag is
// true. The OK is simply returned. The last Cancel is returned because the flag is false.
TEST_F(BrokerMessageTest, AWarningAnsweredWithCancelAbortsSilently) {
    driver.AnswerDialog(mrCancel).AnswerDialog(mrOk).AnswerDialog(mrCancel);
    EXPECT_THROW(broker->ShowMsg("W", "000010", {}, true, mbOK), EAbort);
    EXPECT_EQ(broker->ShowMsg("W", "000010", {}, true, mbOK), mrOk);
    EXPECT_EQ(broker->ShowMsg("W", "000010", {}, false, mbOK), mrCancel);
    // Only the warning aborts: a question answered with Cancel is just an answer.
    driver.AnswerDialog(mrCancel);
    EXPECT_EQ(broker->ShowMsg("Q", "000010"), mrCancel);
    EXPECT_EQ(driver.Problems(), "");
}

// Kind T reads its text under kind "E", adds " \r\n" and a question, and offers Yes, No, Cancel
// and YesToAll.
TEST_F(BrokerMessageTest, AnErrorToGoOnAfterUsesTheErrorTextAndAsks) {
    Messages["E000020"] = "单号已存在";
    driver.AnswerDialog(mrNo);
    EXPECT_EQ(broker->ShowMsg("T", "000020"), mrNo);
    EXPECT_EQ(Show(manager->ArgsOf("GetMessage")), R"(["E", "000020"])");
    EXPECT_EQ(Dialog().Text, "单号已存在 \r\n是否继续?");
    // No button is named after the default OK, so none is the default.
    EXPECT_EQ(DefaultButtons(), "");
}

// The arguments fill the text's %s and %d in turn; the single trailing blank is the base suffix.
TEST_F(BrokerMessageTest, TheTextTakesTheArguments) {
    Messages["E000101"] = "仓库 %s 第 %d 行不存在";
    driver.AnswerDialog(mrOk);
    broker->ShowMsg("E", "000101", {"W01", 3});
    EXPECT_EQ(Dialog().Text, "仓库 W01 第 3 行不存在 ");
}

// Three answers for three dialogs. The chosen default (mbOK, mbNo, mbCancel) marks the button with
// that name.
TEST_F(BrokerMessageTest, ButtonsGetChineseCaptionsAndTheChosenDefault) {
    driver.AnswerDialog(mrOk).AnswerDialog(mrYes).AnswerDialog(mrOk);
    broker->ShowMsg("C", "000001");
    EXPECT_EQ(Captions(), "确定|取消");
    EXPECT_EQ(DefaultButtons(), "OK");

    broker->ShowMsg("D", "000001", {}, true, mbNo);
    EXPECT_EQ(Captions(1), "是(&Y)|否(&N)|取消");
    EXPECT_EQ(DefaultButtons(1), "No");

    // An English interface keeps the standard captions.
    screen->UICodePage = "437";
    broker->ShowMsg("C", "000001", {}, true, mbCancel);
    EXPECT_EQ(Captions(2), "OK|Cancel");
    EXPECT_EQ(DefaultButtons(2), "Cancel");
}

TEST_F(BrokerMessageTest, ATraditionalInterfaceConvertsTextQuestionAndCaptions) {
    Messages["E000020"] = "单号已存在";
    screen->UIConvertKind = 2;
    screen->UICodePage = "950";
    driver.AnswerDialog(mrYes);
    broker->ShowMsg("T", "000020");
    // Four blanks for the Big5 interface, one before the arguments, six for a conversion.
    EXPECT_EQ(Dialog().Text, "單號已存在     \r\n是否繼續?      ");
    // The YesToAll button and the question are converted along with the text.
    EXPECT_EQ(Captions(), "是(&Y)|否(&N)|取消|全是(&A)");
    EXPECT_EQ(Dialog().FontCharset, 136);

    driver.AnswerDialog(mrOk);
    broker->ShowMsg("C", "000001");
    EXPECT_EQ(Captions(1), "確定|取消");
}

// The suffix starts as one blank. A 950 interface puts four blanks before it. A 950 system with a
// 936 interface, an interface of 437, or convert kind 4 adds six after it. Example: interface 936
// on a 950 system gives 4+1+6 = 11 blanks.
TEST_F(BrokerMessageTest, BlanksFollowTheCodePagesAndTheConversion) {
    struct Case {
        const char* UICodePage;
        const char* SystemCodePage;
        int ConvertKind;
        std::string Suffix;
    };
    const Case cases[] = {
        {"936", "936", 0, " "},
        {"950", "936", 0, "    " + std::string(" ")},
        {"936", "950", 0, "    " + std::string(" ") + "      "},
        {"437", "1252", 0, " " + std::string("      ")},
        {"936", "936", 4, " " + std::string("      ")},
    };
    Messages["I000001"] = "已保存";
    for (const Case& c : cases) {
        // Set for each case; the broker reads the system code page at every ShowMsg.
        ScopedEnv systemCodePage("CLN_SYSTEM_CODEPAGE", c.SystemCodePage);
        screen->UICodePage = c.UICodePage;
        screen->UIConvertKind = c.ConvertKind;
        driver.AnswerDialog(mrOk);
        broker->ShowMsg("I", "000001");
        EXPECT_EQ(driver.Dialogs().back().Text, "已保存" + c.Suffix)
            << c.UICodePage << " " << c.SystemCodePage << " " << c.ConvertKind;
    }
}

// A broker with no screen has no caption. It takes the system code page, here 437, so the buttons
// are English. It adds the same six blanks as the 437 case.
TEST_F(BrokerMessageTest, WithoutAScreenTheDialogHasNoCaptionAndTheSystemCodePage) {
    TBrokers bare(nullptr);
    // Sharing the manager lets GetMessage work; E000005 is not in the map, so the text is "text
    // E000005".
    bare.Manager = broker->Manager;
    ScopedEnv english("CLN_SYSTEM_CODEPAGE", "437");
    driver.AnswerDialog(mrOk);
    bare.ShowMsg("E", "000005");
    EXPECT_EQ(Dialog().Caption, "");
    EXPECT_EQ(Captions(), "OK");
    EXPECT_EQ(Dialog().Text, "text E000005       ");
}

// With no manager GetMessage returns "", and the dialog shows only the one trailing blank.
TEST_F(BrokerMessageTest, WithoutAHostManagerTheMessageHasNoText) {
    broker->Manager.Clear();
    EXPECT_EQ(broker->GetMessage("E", "000005"), "");
    driver.AnswerDialog(mrOk);
    broker->ShowMsg("E", "000005");
    EXPECT_EQ(Dialog().Text, " ");
}
