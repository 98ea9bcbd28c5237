/*
 * Tests the confirm-date dialog TKTConfirmDateForm and, through it, the look-up and validation
 * helpers of its dialog base. The fixture's host manager turns a message request into its kind and
 * code, and its lookup window answers ShowInputDay with 20240401 while recording the start date it
 * was given. Each dialog is either driven directly with typed keys or shown modally by
 * AskConfirmDate, with the scripted driver playing it. A derived fixture adds a validator and
 * user-code controls for the look-up tests.
 */
#include "screens/KTConfirmDate.h"

#include "platform/controls/Keys.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"
#include "screens/RadicalCF.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// A dialog on a screen whose broker's host shows messages as their kind and code and whose
/// calendar answers 1 April 2024.
class ConfirmDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            manager->AddMethod("GetMessage", [](DispatchArgs& args) {
                std::string code = VarToStr(args[1]);
                // Only code 000003 gets a %s placeholder, so the label passed as its argument
                // shows after the code, as in 'E000003 审核日期'.
                return Variant(VarToStr(args[0]) + code + (code == "000003" ? " %s" : ""));
            });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TfrmRadical>(nullptr));
        // Order 1 with '/' makes dates read year/month/day, as in 2024/03/15.
        screen->DateOrder = 1;
        screen->DateSeparator = "/";
        auto lookupWindow = std::make_shared<DispatchTable>();
        lookupWindow->AddMethod("ShowInputDay", [this](DispatchArgs& args) {
            // args[0] is an array whose second entry is the date the calendar opens at.
            calendarStart = VarToStr(args[0][1]);
            return Variant("20240401");
        });
        screen->Broker->LookupWindow = Variant(DispatchPtr(lookupWindow));
    }
    // The dialog is freed before its owner screen.
    void TearDown() override {
        dialog.reset();
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    // Each call replaces and frees any earlier dialog.
    TKTConfirmDateForm& Dialog() {
        dialog.reset(NewObject<TKTConfirmDateForm>(screen.get()));
        return *dialog;
    }

    /// The dialog shown with its date edit focused and empty.
    TKTConfirmDateForm& Typing() {
        TKTConfirmDateForm& form = Dialog();
        // With kind '0' and no date the edit starts as the blank pattern, unlike kind '1', which
        // fills in today.
        form.SetupConfirmDate("0", "", "审核");
        form.Show();
        form.FocusControl(form.edDate01);
        return form;
    }

    TScriptedDriver driver;
    std::string calendarStart;
    std::unique_ptr<TfrmRadical, TFreeObject> screen;
    std::unique_ptr<TKTConfirmDateForm, TFreeObject> dialog;
};

// Orders 2 and 3 share a pattern. The first part has four positions in order 1, two in orders 2 to
// 4 and three in order 5, and the last part has four only in orders 2 and 3.
TEST_F(ConfirmDateTest, TheBlankPatternFollowsTheDateOrder) {
    const char* patterns[] = {"    /  /  ", "  /  /    ", "  /  /    ", "  /  /  ", "   /  /  "};
    TKTConfirmDateForm& form = Dialog();
    for (int kind = 1; kind <= 5; ++kind) {
        form.DateOrder = kind;
        std::string text;
        form.EmptyDateText(text);
        EXPECT_EQ(text, patterns[kind - 1]) << kind;
    }
}

// Digits overwrite the blanks from left to right and the caret skips each separator; any other
// character is ignored.
TEST_F(ConfirmDateTest, DigitsFillThePatternJumpingOverSeparators) {
    TKTConfirmDateForm& form = Typing();
    Application->TypeText("20240315");
    EXPECT_EQ(form.edDate01->Text(), "2024/03/15");
    Application->TypeText("x");
    EXPECT_EQ(form.edDate01->Text(), "2024/03/15") << "other keys are swallowed";

    // Caret position 5 is just after the first separator. A backspace there only moves the caret
    // to 4, and the next one turns the digit before it into a space without shortening the text.
    form.edDate01->SetSelStart(5);
    Application->TypeText("\b");
    EXPECT_EQ(form.edDate01->Text(), "2024/03/15") << "after a separator only the caret moves";
    EXPECT_EQ(form.edDate01->SelStart(), 4);
    Application->TypeText("\b");
    EXPECT_EQ(form.edDate01->Text(), "202 /03/15");

    Application->PressKey(VK_DELETE);
    EXPECT_EQ(form.edDate01->Text(), "202 /03/15") << "Delete is swallowed in date edits";
    // '$' replaces the whole text with today's date in the screen's date style.
    Application->TypeText("$");
    EXPECT_EQ(form.edDate01->Text(), FormatDateByStyle(1, "/", Date()));
}

// With kind '0' the label is 审核 followed by the action, and the edit sits 5 pixels right of the
// label. With kind '1' the label ignores the action, and an empty date becomes today.
TEST_F(ConfirmDateTest, TheLabelNamesTheActionAndTheEditShowsTheDate) {
    TKTConfirmDateForm& form = Dialog();
    form.SetupConfirmDate("0", "20240229", "作废");
    EXPECT_EQ(form.lbl01->Caption(), "审核作废");
    EXPECT_EQ(form.edDate01->Text(), "2024/02/29");
    EXPECT_EQ(form.edDate01->Left(), form.lbl01->Left() + form.lbl01->Width() + 5);
    form.SetupConfirmDate("1", "", "单据审核");
    EXPECT_EQ(form.lbl01->Caption(), "审核日期");
    EXPECT_EQ(form.edDate01->Text(), FormatDateByStyle(1, "/", Date()));
    EXPECT_EQ(form.Caption(), screen->Caption()) << "a dialog takes its screen's caption";
}

// F2 passes the typed digits to the calendar as yyyymmdd and writes the calendar's answer back in
// the edit's format.
TEST_F(ConfirmDateTest, F2OpensTheCalendarAtTheTypedDate) {
    TKTConfirmDateForm& form = Typing();
    Application->TypeText("20231231");
    Application->PressKey(VK_F2);
    EXPECT_EQ(calendarStart, "20231231");
    EXPECT_EQ(form.edDate01->Text(), "2024/04/01");
}

// Month 13 fails on OK, and after the error is acknowledged the form is still shown. The text is
// reset to the blank pattern and retyped, and the second OK returns the digits without separators.
TEST_F(ConfirmDateTest, AnInvalidDateKeepsTheDialogOpenUntilItIsFixed) {
    driver
        .OnForm<TKTConfirmDateForm>([](TKTConfirmDateForm& form) {
            form.FocusControl(form.edDate01);
            Application->TypeText("20241345");
            form.btnOK->Click();
        })
        .AnswerDialog(mrOk)
        .OnForm<TKTConfirmDateForm>([](TKTConfirmDateForm& form) {
            EXPECT_TRUE(form.Visible()) << "still open";
            form.edDate01->SetText("    /  /  ");
            form.edDate01->SetSelStart(0);
            Application->TypeText("20241130");
            form.btnOK->Click();
        });
    std::string date;
    EXPECT_TRUE(AskConfirmDate(screen.get(), "0", "", "审核", date));
    EXPECT_EQ(date, "20241130");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text.find("E000003 审核日期"), 0u) << driver.Dialogs()[0].Text;
}

// 30 February is refused when focus leaves by Tab; the message has code 000005 and focus returns
// to the edit. Moving focus to Cancel skips the check.
TEST_F(ConfirmDateTest, LeavingTheEditWithAnInvalidDateIsToldAndRefocused) {
    TKTConfirmDateForm& form = Typing();
    Application->TypeText("20240230");
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_TAB);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text.find("E000005"), 0u);
    EXPECT_EQ(form.ActiveControl(), form.edDate01);
    // Towards Cancel the date is not checked.
    form.FocusControl(form.btnCancel);
    EXPECT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(form.ActiveControl(), form.btnCancel);
}

// The driver closes the dialog with mrCancel, and the out date keeps its value.
TEST_F(ConfirmDateTest, CancelReturnsNoDate) {
    driver.CloseForm("TKTConfirmDateForm", mrCancel);
    std::string date = "unchanged";
    EXPECT_FALSE(AskConfirmDate(screen.get(), "1", "", "审核", date));
    EXPECT_EQ(date, "unchanged");
}

} // namespace

#include "platform/dataaware/DataCombo.h"
#include "platform/datasets/DBClient.h"

namespace {

// Items hold a code, a tab and a text. With UIConvertKind 2, showing the form cuts a bound combo's
// text to the part before the tab, while an unbound combo keeps its full item. The base class
// SetText puts the full item into each combo's text first.
TEST_F(ConfirmDateTest, AfterAConversionBoundCombosShowTheFirstPartOfTheirItem) {
    TClientDataSet data(nullptr);
    data.FieldDefs()->Add("KIND", ftString, 10);
    data.CreateDataSet();
    data.Append();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TKTConfirmDateForm& form = Dialog();
    auto* bound = new TDataComboBox(&form);
    bound->SetParent(form.Panel1);
    bound->SetDataSource(&source);
    bound->SetDataField("KIND");
    auto* unbound = new TDataComboBox(&form);
    unbound->SetParent(form.Panel1);
    for (TDataComboBox* combo : {bound, unbound}) {
        combo->Items()->Add("1\t一般");
        combo->Items()->Add("2\t急件");
        combo->SetItemIndex(1);
        combo->TCustomComboBox::SetText("2\t急件");
    }
    form.KtConverter->UIConvertKind = 2;
    form.Show();
    EXPECT_EQ(bound->Text(), "2");
    EXPECT_EQ(unbound->Text(), "2\t急件") << "only combos bound to a field";
}

} // namespace

namespace {

/// The dialog base's look-up and validation of edits, on a user code edit and a name label.
class DialogLookupTest : public ConfirmDateTest {
protected:
    // The validator knows only user code QA01, and for it writes the name and group into args[4]
    // as the values for the controls that follow the edit.
    void SetUp() override {
        ConfirmDateTest::SetUp();
        auto validator = std::make_shared<DispatchTable>();
        validator->AddMethod("CheckValue", [](DispatchArgs& args) {
            bool known = VarToStr(args[3][0]) == "QA01";
            if (known)
                args[4] = VarArrayOf({"张敏", "QA"});
            return Variant(known);
        });
        screen->Broker->Validator = Variant(DispatchPtr(validator));
        TKTConfirmDateForm& form = Dialog();
        // lblUser is tied to edUser as its focus control, so GetControlCaption of edUser gives
        // this label's caption.
        lblUser = new TLabel(&form);
        lblUser->SetParent(form.Panel1);
        lblUser->SetCaption("表单关系人");
        edUser = new TEdit(&form);
        edUser->SetName("edUser");
        edUser->SetParent(form.Panel1);
        lblUser->SetFocusControl(edUser);
        lblName = new TLabel(&form);
        lblName->SetParent(form.Panel1);
        edGroup = new TEdit(&form);
        edGroup->SetParent(form.Panel1);
        form.Show();
    }

    TLabel* lblUser = nullptr;
    TEdit* edUser = nullptr;
    TLabel* lblName = nullptr;
    TEdit* edGroup = nullptr;
};

// The array lists the edit, then the controls to fill, and 2 counts those controls. The label
// takes the first returned value as its caption and the second edit takes the second as its text.
// An empty edit passes.
TEST_F(DialogLookupTest, AKnownCodeFillsTheControlsAfterIt) {
    edUser->SetText("QA01");
    TControl* controls[] = {edUser, lblName, edGroup};
    EXPECT_TRUE(dialog->ValidateEditValue(controls, 2, "E", Variant(), "KTRMA", "01"));
    EXPECT_EQ(lblName->Caption(), "张敏");
    EXPECT_EQ(edGroup->Text(), "QA");
    edUser->SetText("");
    EXPECT_TRUE(dialog->ValidateEditValue(controls, 2, "E", Variant(), "KTRMA", "01"))
        << "an empty edit passes";
}

// Focus starts on another control to show that a failed check moves it back to the code edit; the
// message carries code 000001.
TEST_F(DialogLookupTest, AnUnknownCodeIsToldWithTheLabelAndRefocused) {
    edUser->SetText("XX99");
    dialog->FocusControl(edGroup);
    TControl* controls[] = {edUser, lblName};
    driver.AnswerDialog(mrOk);
    EXPECT_FALSE(dialog->ValidateEditValue(controls, 1, "E", Variant(), "KTRMA", "01"));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000001"), std::string::npos);
    EXPECT_EQ(dialog->ActiveControl(), edUser);
    std::string caption;
    dialog->GetControlCaption(edUser, caption);
    EXPECT_EQ(caption, "表单关系人");
}

// F2GetData receives a request array whose fifth entry is the typed text, and answers rows. The
// first row's values fill the edit and then the following controls in order.
TEST_F(DialogLookupTest, TheLookUpWindowsRowFillsTheControls) {
    auto lookupWindow = std::make_shared<DispatchTable>();
    Variant request;
    lookupWindow->AddMethod("F2GetData", [&request](DispatchArgs& args) {
        request = args[0];
        return VarArrayOf({VarArrayOf({"QC01", "李强", "QC"})});
    });
    screen->Broker->LookupWindow = Variant(DispatchPtr(lookupWindow));
    edUser->SetText("QC");
    TControl* controls[] = {edUser, lblName, edGroup};
    dialog->OpenLookupEdits(controls, 2, Variant(), "01", "KTRMA");
    EXPECT_EQ(VarToStr(request[4]), "QC") << "the typed text filters";
    EXPECT_EQ(edUser->Text(), "QC01");
    EXPECT_EQ(lblName->Caption(), "李强");
    EXPECT_EQ(edGroup->Text(), "QC");
}

} // namespace
