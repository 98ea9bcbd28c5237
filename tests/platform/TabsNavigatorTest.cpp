// The tab set and the dataset navigator.
#include "DataSetTestSupport.h"

#include "platform/controls/Forms.h"
#include "platform/dataaware/DBNavigator.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Tabs.h"

#include <gtest/gtest.h>

namespace {

// Traces the OnChange veto. SetTabIndex(2) is asked and allowed. With allow false, the request for
// 0 is still recorded but the index stays 2. Index 7 is past the three tabs, so the handler is
// asked with -1 and the index becomes -1; the requests are therefore {2, 0, -1}.
TEST(TabSet, ChangesOnlyWhenAllowedAndWithinItsTabs) {
    TForm form(nullptr);
    auto* tabs = new TTabSet(&form);
    tabs->Tabs()->SetText("Basic\r\nDetail\r\nBrowse");
    bool allow = true;
    std::vector<int> asked;
    tabs->OnChange = [&](TObject*, int newTab, bool& allowChange) {
        asked.push_back(newTab);
        allowChange = allow;
    };
    tabs->SetTabIndex(2);
    allow = false;
    tabs->SetTabIndex(0);
    EXPECT_EQ(tabs->TabIndex(), 2);
    allow = true;
    tabs->SetTabIndex(7); // out of range: none selected
    EXPECT_EQ(tabs->TabIndex(), -1);
    EXPECT_EQ(asked, (std::vector<int>{2, 0, -1}));
    // With two tabs left, selecting index 1 (the last) and then deleting it must move the
    // selection back to 0 rather than leave it on a tab that no longer exists.
    tabs->Tabs()->Delete(2);
    tabs->SetTabIndex(1);
    tabs->Tabs()->Delete(1);
    EXPECT_EQ(tabs->TabIndex(), 0) << "removing the selected last tab selects the one before";
}

TEST(TabSet, AClickSelectsTheTabUnderTheMouse) {
    TForm form(nullptr);
    auto* tabs = new TTabSet(&form);
    tabs->Tabs()->SetText("Basic\r\nDetail");
    // second ends as the leftmost x at height 5 where TabAt reports tab 1; its starting value only
    // matters if no column reaches the second tab.
    int second = tabs->TabAt(0, 5) == 0 ? tabs->Width() : 0;
    for (int x = 0; x < tabs->Width(); ++x)
        if (tabs->TabAt(x, 5) == 1) {
            second = x;
            break;
        }
    // The mouse press alone must change the selection, with no SetTabIndex call.
    tabs->MouseDown(mbLeft, {}, second, 5);
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(tabs->TabAt(tabs->Width() - 1, 5), -1) << "space right of the tabs";
}

// Each test starts in browse state on the first of two records (codes A and B, quantities 1 and 2)
// fed to the navigator through source_. form_ is declared after dataSet_ and source_, so it and
// the navigator it owns are destroyed before them.
class Navigator : public testing::Test {
protected:
    Navigator() {
        source_.SetDataSet(dataSet_.get());
        navigator_->SetDataSource(&source_);
        AppendItem(*dataSet_, "A", 1);
        AppendItem(*dataSet_, "B", 2);
        dataSet_->First();
    }
    std::unique_ptr<TClientDataSet> dataSet_ = MakeItemsDataSet();
    TDataSource source_{nullptr};
    TForm form_{nullptr};
    TDBNavigator* navigator_ = new TDBNavigator(&form_);
};

// On the first record Prior is off and Next is on. Post turns on only once Edit has put the
// dataset in dsEdit, and Edit then turns off. Closing the dataset disables even First.
TEST_F(Navigator, ButtonsFollowPositionAndState) {
    EXPECT_FALSE(navigator_->ButtonEnabled(nbPrior));
    EXPECT_TRUE(navigator_->ButtonEnabled(nbNext));
    EXPECT_FALSE(navigator_->ButtonEnabled(nbPost));
    navigator_->BtnClick(nbLast);
    EXPECT_EQ(dataSet_->FieldByName("CODE")->AsString(), "B");
    EXPECT_FALSE(navigator_->ButtonEnabled(nbNext));
    navigator_->BtnClick(nbEdit);
    EXPECT_EQ(dataSet_->State(), dsEdit);
    EXPECT_TRUE(navigator_->ButtonEnabled(nbPost));
    EXPECT_FALSE(navigator_->ButtonEnabled(nbEdit));
    dataSet_->FieldByName("QTY")->SetAsInteger(9);
    navigator_->BtnClick(nbPost);
    EXPECT_EQ(dataSet_->State(), dsBrowse);
    EXPECT_EQ(dataSet_->FieldByName("QTY")->AsInteger(), 9);
    dataSet_->Close();
    EXPECT_FALSE(navigator_->ButtonEnabled(nbFirst));
}

// The scripted driver answers the confirmation dialogs in order. The first delete gets Cancel and
// keeps both records; the second gets OK and removes one. Later only First and Last are visible,
// so a click on the hidden Insert leaves the state unchanged and fires no OnClick.
TEST_F(Navigator, DeleteAsksFirstAndAHiddenButtonDoesNothing) {
    TScriptedDriver driver;
    driver.AnswerDialog(mrCancel).AnswerDialog(mrOk);
    navigator_->BtnClick(nbDelete);
    EXPECT_EQ(dataSet_->RecordCount(), 2);
    navigator_->BtnClick(nbDelete);
    EXPECT_EQ(dataSet_->RecordCount(), 1);
    EXPECT_EQ(driver.Problems(), "");

    std::vector<TNavigateBtn> clicked;
    navigator_->OnClick = [&](TObject*, TNavigateBtn button) { clicked.push_back(button); };
    navigator_->SetVisibleButtons({nbFirst, nbLast});
    navigator_->BtnClick(nbInsert);
    EXPECT_EQ(dataSet_->State(), dsBrowse);
    EXPECT_TRUE(clicked.empty());
}

// Abort inside BeforeAction propagates EAbort out of BtnClick, and the insert never starts, so the
// dataset stays in browse.
TEST_F(Navigator, BeforeActionCanStopTheAction) {
    navigator_->BeforeAction = [](TObject*, TNavigateBtn button) {
        if (button == nbInsert)
            Abort();
    };
    EXPECT_THROW(navigator_->BtnClick(nbInsert), EAbort);
    EXPECT_EQ(dataSet_->State(), dsBrowse);
}

} // namespace
