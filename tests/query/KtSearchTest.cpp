/*
 * Exercises the grid search, both through FindInGrid directly and through the TktSearchDialog
 * component, which shows a TfrmSearchDlg over the grid set in SearchGrid. Each test builds a
 * client dataset of five inspections, a data source and a grid on a form, and a search component
 * owned by that form. Dialog tests register a script with the TScriptedDriver and queue answers
 * for message boxes before calling Execute, then read the current record through At(). TearDown
 * fails any test after which the driver reports a problem.
 */
#include "query/KtSearch.h"

#include "controls/KTCheckBox.h"
#include "controls/KtRadioButton.h"
#include "platform/controls/Keys.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// A grid over inspections: number, cleanroom name (with trailing blanks as a CHAR column
/// keeps them) and a hidden note.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The form owns the data source, grid and search component created below, so freeing the
        // form frees them; the dataset itself is held by data.
        form.reset(NewObject<TForm>(nullptr));
        data = std::make_unique<TClientDataSet>(nullptr);
        // The declared sizes bound each column: 11 characters for the number, 30 for the name and
        // 30 for the note.
        data->FieldDefs()->Add("TA002", ftString, 11);
        data->FieldDefs()->Add("ME002", ftString, 30);
        data->FieldDefs()->Add("NOTE", ftString, 30);
        data->CreateDataSet();
        data->FieldByName("TA002")->SetDisplayLabel("编号");
        data->FieldByName("ME002")->SetDisplayLabel("洁净室");
        // The hidden NOTE column is left out of the dialog's field list, which the second test
        // counts as two entries; row 0004 holds "filling" only in this column, and no search of
        // ME002 finds it.
        data->FieldByName("NOTE")->SetVisible(false);
        // Rows 0001, 0003 and 0005 differ only in case or a trailing word, so each matching rule
        // picks a different record; row 0002 ends in blanks for the whole-cell case.
        const char* const rows[][3] = {
            {"0001", "Filling Room", "a"},   {"0002", "洁净室 A   ", "b"},
            {"0003", "filling room", "c"},   {"0004", "Packing", "filling"},
            {"0005", "Filling Room B", "d"},
        };
        for (const auto& row : rows) {
            // Rows are appended and posted one at a time, so the records follow the order 0001 to
            // 0005, which the forward and backward cases rely on.
            data->Append();
            data->FieldByName("TA002")->SetAsString(row[0]);
            data->FieldByName("ME002")->SetAsString(row[1]);
            data->FieldByName("NOTE")->SetAsString(row[2]);
            data->Post();
        }
        source = NewObject<TDataSource>(form.get());
        source->SetDataSet(data.get());
        grid = NewObject<TDataGrid>(form.get());
        grid->SetParent(form.get());
        grid->SetDataSource(source);
        // SearchGrid must be set before Execute; the last test shows a missing grid or a closed
        // dataset making Execute throw ESearchError.
        search = NewObject<TktSearchDialog>(form.get());
        search->SearchGrid = grid;
    }
    void TearDown() override { EXPECT_EQ(driver.Problems(), ""); }

    std::string At() const { return data->FieldByName("TA002")->AsString(); }
    // Locate moves the dataset cursor, and so the grid's current row, to the record from which a
    // search not started at the beginning proceeds.
    void MoveTo(const std::string& number) { ASSERT_TRUE(data->Locate("TA002", Variant(number))); }

    TScriptedDriver driver;
    std::unique_ptr<TForm, TFreeObject> form;
    std::unique_ptr<TClientDataSet> data;
    TDataSource* source = nullptr;
    TDataGrid* grid = nullptr;
    TktSearchDialog* search = nullptr;
};

// For each case the cursor is put on start, FindInGrid searches the ME002 column, and the record
// must move to found or stay on start. In these cases the starting record is passed over unless
// the search starts from the beginning: from 0001, "filling" skips 0001 and finds 0003; backward
// from 0005 it skips 0005 and 0004 and finds 0003; from the beginning and backward it starts at
// the last record and takes 0005.
TEST_F(SearchTest, FindInGridMatchesByItsCaseWholeCellDirectionAndOrigin) {
    const struct {
        const char* start;
        const char* text;
        bool fromBeginning, backward, whole, caseSensitive;
        const char* found; // empty: not found, the record stays
    } cases[] = {
        {"0001", "filling", false, false, false, false, "0003"}, // the current record is passed
        {"0001", "filling", false, false, false, true, "0003"},
        {"0001", "Filling", false, false, false, true, "0005"},      // case counts
        {"0001", "FILLING ROOM", false, false, true, false, "0003"}, // not "... Room B"
        {"0001", "Filling", false, false, true, false, ""},          // whole cell, not a word
        {"0001", "洁净室 A", false, false, true, true, "0002"},      // trailing blanks removed
        {"0005", "filling", false, false, false, false, ""},         // no wrap from the last
        {"0005", "filling", true, false, false, false, "0001"},      // from the beginning
        {"0005", "filling", false, true, false, false, "0003"},      // backward from the cursor
        {"0001", "filling", false, true, false, false, ""},          // nothing before the first
        {"0001", "filling", true, true, false, false, "0005"},       // backward from the end
        {"0001", "Packing", true, false, false, false, "0004"},
        {"0002", "nowhere", true, false, false, false, ""},
    };
    for (const auto& c : cases) {
        MoveTo(c.start);
        bool found = FindInGrid(grid, "ME002", c.text, c.fromBeginning, c.backward, c.whole,
                                c.caseSensitive);
        // An empty expected number means FindInGrid must return false.
        EXPECT_EQ(found, *c.found != 0) << c.start << " " << c.text;
        // A failed search leaves the cursor where MoveTo put it.
        EXPECT_EQ(At(), *c.found ? c.found : c.start) << c.start << " " << c.text;
    }
}

TEST_F(SearchTest, NextStepsFromMatchToMatchAndTellsWhenNothingFollows) {
    MoveTo("0004");
    // The script runs while Execute below shows the dialog; it presses the buttons and checks the
    // grid's record after each press.
    driver.OnForm<TfrmSearchDlg>([this](TfrmSearchDlg& dialog) {
        EXPECT_EQ(dialog.Caption(), "Search text");
        // Visible fields only, sorted by their labels.
        ASSERT_EQ(dialog.cbbFields->Items()->Count(), 2);
        // FieldNames holds the field names in the same order as the labels shown in cbbFields, so
        // index 0 of each names ME002.
        EXPECT_EQ(dialog.FieldNames->Strings(0), "ME002");
        EXPECT_EQ(dialog.cbbFields->Items()->Strings(0), "洁净室");
        EXPECT_EQ(dialog.FieldNames->Strings(1), "TA002");
        EXPECT_EQ(dialog.GetSelectedFieldName(), "ME002") << "the first is selected";
        dialog.cbbText->SetText("filling");
        // Searching from the beginning finds 0001 although the cursor is on 0004; the dialog then
        // switches to rbCursor, so later presses continue past each found record, to 0003 and then
        // 0005.
        dialog.rbBeginning->SetChecked(true);
        dialog.btnNext->Click();
        EXPECT_EQ(At(), "0001");
        EXPECT_TRUE(dialog.rbCursor->Checked()) << "the next press goes on from here";
        dialog.btnNext->Click();
        EXPECT_EQ(At(), "0003");
        dialog.btnNext->Click();
        EXPECT_EQ(At(), "0005");
        // The not-found message box raised here is answered by the mrOk queued below.
        dialog.btnNext->Click(); // nothing after the last: told, and the record stays
        EXPECT_EQ(At(), "0005");
        dialog.btnClose->Click();
    });
    // The answer is queued before Execute because the message box appears while Execute is still
    // running the script.
    driver.AnswerDialog(mrOk);
    // Leaving with btnClose makes Execute return false.
    EXPECT_FALSE(search->Execute()) << "closed, not OK";
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "Search string \"filling\" not found");
    // LastSearchText keeps the text after the dialog closes, and the next Execute fills cbbText
    // with it.
    EXPECT_EQ(search->LastSearchText, "filling");

    // The text is offered again; an empty one is refused.
    driver
        .OnForm<TfrmSearchDlg>([](TfrmSearchDlg& dialog) {
            EXPECT_EQ(dialog.cbbText->Text(), "filling");
            // An empty text is refused with a message box instead of a search.
            dialog.cbbText->SetText("");
            dialog.btnNext->Click();
            dialog.btnClose->Click();
        })
        .AnswerDialog(mrOk);
    search->Execute();
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[1].Text, "The search string cannot be blank.");
    // The refused search did not move the cursor from the last match.
    EXPECT_EQ(At(), "0005");
}

TEST_F(SearchTest, TheScreensTextsAndTheirOwnMessagesReplaceTheDefaults) {
    auto* intl = NewObject<TKtUserIntl>(form.get());
    intl->UserDialogInfo.BtnNext = "下一个(&N)";
    intl->UserMessages.SearchedTextNotFound = "\"%s\"没有找到";
    search->UserIntl = intl;
    // With ShowMessages false the search raises no message boxes of its own, so no answer is
    // queued; reporting is left to AfterSearch.
    search->ShowMessages = false;
    // sfSortByFieldNo lists fields in dataset order, so TA002 comes first instead of the label
    // order seen in the previous test.
    search->SortFields = sfSortByFieldNo;
    search->Caption = "快速定位";
    std::vector<std::string> told;
    // AfterSearch receives the dialog and the result; here it formats the user's not-found text,
    // whose %s takes the search text, giving a single entry for "9999".
    search->AfterSearch = [&](TfrmSearchDlg* dialog, bool& found) {
        if (!found)
            told.push_back(
                Format(search->GetUserMessages().SearchedTextNotFound, dialog->cbbText->Text()));
    };
    MoveTo("0001");
    driver.OnForm<TfrmSearchDlg>([](TfrmSearchDlg& dialog) {
        EXPECT_EQ(dialog.Caption(), "快速定位");
        EXPECT_EQ(dialog.btnNext->Caption(), "下一个(&N)");
        EXPECT_EQ(dialog.FieldNames->Strings(0), "TA002") << "field order kept";
        dialog.cbbText->SetText("9999");
        Word key = VK_RETURN;
        // cbbTextKeyDown runs a Next search on Enter and clears the key to 0.
        dialog.cbbTextKeyDown(dialog.cbbText, key, {});
        EXPECT_EQ(key, 0) << "Enter presses Next";
        dialog.btnClose->Click();
    });
    search->Execute();
    EXPECT_EQ(told, std::vector<std::string>{"\"9999\"没有找到"});
    EXPECT_TRUE(driver.Dialogs().empty()) << "no messages of its own";
}

TEST_F(SearchTest, AGridWithoutAnOpenDatasetIsRefused) {
    // Closing the dataset leaves the grid's data source without an active dataset, and Execute
    // throws.
    data->Close();
    EXPECT_THROW(search->Execute(), ESearchError);
    // A null SearchGrid is refused with an ESearchError carrying this message; the try block lets
    // the test check the text.
    search->SearchGrid = nullptr;
    try {
        search->Execute();
        ADD_FAILURE() << "searched without a grid";
    } catch (const ESearchError& error) {
        EXPECT_EQ(error.Message(), "DataSource does not reference an active DataSet");
    }
}

} // namespace
