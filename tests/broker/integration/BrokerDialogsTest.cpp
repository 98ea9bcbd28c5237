// What the broker shows a person, against the real host objects on the demo site: message
// dialogs with the message table's texts, the look-up window's pick list and the phrases.
#include "BrokerSite.h"

#include "outside/host/PhraseForm.h"
#include "outside/host/PickListForm.h"
#include "platform/rtl/Exceptions.h"
#include "runtime/LibStrs.h"

#include <gtest/gtest.h>

namespace {

class BrokerDialogs : public BrokerSiteTest {
protected:
    // A skipped site returns before connecting, so it does no host work and the ASSERT does not
    // run.
    void SetUp() override {
        BrokerSiteTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(Connect());
    }

    /// The pick list of a look-up: checks the rows it offers, picks the row on `line`.
    void PickLine(int expectedRows, int line, std::string& picked) {
        // The handler runs when the next pick list opens. It checks the visible row count, focuses
        // column 0 of the given line, records that cell's text and confirms. picked is only filled
        // once OpenF2Window shows the form.
        driver.OnForm<TfrmPickList>([expectedRows, line, &picked](TfrmPickList& form) {
            EXPECT_EQ(form.VisibleCount(), expectedRows);
            form.gdRows->FocusCell(0, line);
            picked = form.gdRows->Cells(0, line);
            form.btnOK->Click();
        });
    }
};

TEST_P(BrokerDialogs, MessagesShowTheMessageTablesTexts) {
    std::string sent = MessageText("I", "200007");
    ASSERT_NE(sent, "");
    EXPECT_EQ(broker->GetMessage("I", "200007"), sent);

    // Answers are used in order. "Cancel" on the warning makes ShowMsg throw EAbort instead of
    // returning, and "YesToAll" is returned for the four-button question.
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk).AnswerDialog("Cancel").AnswerDialog("YesToAll");
    EXPECT_EQ(broker->ShowMsg("I", "200007"), mrOk);
    EXPECT_EQ(broker->ShowMsg("E", "000001", {"S999"}), mrOk);
    EXPECT_THROW(broker->ShowMsg("W", "000004", {"S999"}), EAbort);
    EXPECT_EQ(broker->ShowMsg("T", "000001", {"S999"}), mrYesToAll);

    const std::vector<TDialogRecord>& dialogs = driver.Dialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].Text, sent + " ");
    EXPECT_EQ(dialogs[0].Type, mtInformation);
    // Without a screen the dialog has no caption.
    EXPECT_EQ(dialogs[0].Caption, ""); // no screen, no caption
    ASSERT_EQ(dialogs[0].ButtonNames(), "OK");
    EXPECT_EQ(dialogs[0].Buttons[0].Caption, DialogButtonCaption("OK"));
    EXPECT_EQ(dialogs[1].Text, "S999 不存在! ");
    EXPECT_EQ(dialogs[1].Type, mtError);
    EXPECT_EQ(dialogs[2].Text, "S999 不存在，是否继续? ");
    EXPECT_EQ(dialogs[2].ButtonNames(), "OK,Cancel");
    // The question form adds the follow-up question on a new line after the message text.
    EXPECT_EQ(dialogs[3].Text, "S999 不存在! \r\n是否继续?");
    EXPECT_EQ(dialogs[3].ButtonNames(), "Yes,No,Cancel,YesToAll");
}

TEST_P(BrokerDialogs, AMessageTheTableLacksShowsItsKindAndCode) {
    driver.AnswerDialog(mrOk);
    // A code the message table lacks shows just the kind and the code.
    EXPECT_EQ(broker->ShowMsg("E", "999999"), mrOk);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "E999999 ");
}

TEST_P(BrokerDialogs, TheLookupWindowOffersTheSitesRowsAndAnswersThePickedOne) {
    int rooms = Site().Count("GMPME WHERE ME001 LIKE 'S10%'");
    ASSERT_GE(rooms, 2);
    std::string pickedRoom;
    PickLine(rooms, 2, pickedRoom);
    // The second pick list is cancelled, which the later OpenF2Window is expected to report by
    // emptying result.
    driver.CloseForm("TfrmPickList", mrCancel);
    Variant result;
    broker->OpenF2Window("GMPME", "01", Variant(), "S10", false, false, 0, "", "", "", result);
    ASSERT_TRUE(VarIsArray(result));
    // A high bound of 0 means one picked row: column 0 is the code and column 1 its name from the
    // table.
    ASSERT_EQ(VarArrayHighBound(result, 1), 0);
    EXPECT_EQ(VarToStr(result[0][0]), pickedRoom);
    EXPECT_EQ(VarToStr(result[0][1]),
              QueryText("SELECT ME002 FROM GMPME WHERE ME001 = ?", {pickedRoom}));

    result = "left over";
    broker->OpenF2Window("GMPME", "01", Variant(), "S10", false, false, 0, "", "", "", result);
    EXPECT_TRUE(result.IsEmpty()); // cancelled

    // The document types of the program's category: the parameters narrow the rows.
    TTexts types = Query("SELECT MQ001, MQ002 FROM CMSMQ WHERE MQ003 = 'Y4' AND MQ008 = 'Y' "
                         "ORDER BY MQ001");
    std::string pickedType;
    PickLine(static_cast<int>(types.size()), 1, pickedType);
    broker->OpenF2Window("CMSMQ", "46", VarArrayOf({"Y4", "4", "QC01"}), "", false, false, 0, "",
                         "", "", result);
    ASSERT_TRUE(VarIsArray(result));
    EXPECT_EQ(VarToStr(result[0][0]), types[0][0]);
    EXPECT_EQ(VarToStr(result[0][1]), types[0][1]);
}

TEST_P(BrokerDialogs, APickedPhraseIsTheTextAndACancelledOneIsEmpty) {
    TTexts phrases =
        Query("SELECT PH004 FROM USRPH WHERE PH001 = 'DEMO' AND (PH002 = '' OR PH002 = 'QC01') "
              "ORDER BY PH002, PH003");
    ASSERT_GE(phrases.size(), 2u);
    // The first phrase form must show the passed text and gets list item 1 picked. The second is
    // cancelled, so its GetPhrase returns an empty string.
    driver
        .OnForm<TfrmPhrases>([](TfrmPhrases& form) {
            EXPECT_EQ(form.edText->Text(), "尘粒超标");
            form.lstPhrases->UserSelect(1);
            form.btnOK->Click();
        })
        .CloseForm("TfrmPhrases", mrCancel);
    EXPECT_EQ(broker->GetPhrase("尘粒超标"), phrases[1][0]);
    EXPECT_EQ(broker->GetPhrase("尘粒超标"), "");
}

// Every test runs once per host engine in HostEngines.
INSTANTIATE_TEST_SUITE_P(Engines, BrokerDialogs, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
