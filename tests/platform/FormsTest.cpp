/*
 * Drives forms through a TScriptedDriver instead of a real screen. Tests queue steps on the
 * driver, such as acting on a form shown modally or answering a dialog, before the call that would
 * otherwise wait for a user. The fixture's TearDown processes pending messages and then requires
 * the driver to have recorded no problems, so unused steps and deferred frees are checked after
 * every test. Sections cover the life cycle of a form, modal forms and dialogs, key routing and
 * focus, and the queue of sent and posted messages.
 */
#include "platform/controls/Forms.h"

#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

// unique_ptr that releases through TFreeObject, for forms a test owns outright.
template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

/// A form that writes down its events.
struct Journal {
    std::vector<std::string> Events;
    // Joins the recorded events with single spaces; for example, Show then Activate give "Show
    // Activate".
    std::string Text() const {
        std::string text;
        for (const auto& event : Events)
            text += (text.empty() ? "" : " ") + event;
        return text;
    }
};

// Replaces the form's lifecycle handlers with ones that append to journal. They hold it by
// reference, so the journal must outlive every event the form can still raise, including Destroy.
void Watch(TCustomForm& form, Journal& journal) {
    form.OnShow = [&](TObject*) { journal.Events.push_back("Show"); };
    form.OnHide = [&](TObject*) { journal.Events.push_back("Hide"); };
    form.OnActivate = [&](TObject*) { journal.Events.push_back("Activate"); };
    form.OnDeactivate = [&](TObject*) { journal.Events.push_back("Deactivate"); };
    form.OnCloseQuery = [&](TObject*, bool&) { journal.Events.push_back("CloseQuery"); };
    form.OnClose = [&](TObject*, TCloseAction&) { journal.Events.push_back("Close"); };
    form.OnDestroy = [&](TObject*) { journal.Events.push_back("Destroy"); };
}

// The edit is owned by the parent's form when there is one, otherwise by parent itself, so
// FindComponent on the form finds it by name. A negative tabOrder keeps the order given at
// creation.
TEdit* AddEdit(TWinControl* parent, const std::string& name, int tabOrder = -1) {
    auto* edit =
        new TEdit(GetParentForm(parent) ? static_cast<TComponent*>(GetParentForm(parent)) : parent);
    edit->SetName(name);
    edit->SetParent(parent);
    if (tabOrder >= 0)
        edit->SetTabOrder(tabOrder);
    return edit;
}

class FormsTest : public ::testing::Test {
protected:
    TScriptedDriver driver;
    // Processing messages first lets deferred work such as caFree frees run, so any problems it
    // causes are recorded before the driver is checked.
    void TearDown() override {
        Application->ProcessMessages();
        EXPECT_EQ(driver.Problems(), "");
    }
};

// ---- life cycle ----------------------------------------------------------------------

TEST_F(FormsTest, ShowCloseAndFreeComeInTheClassicOrder) {
    // A plain Close runs CloseQuery and Close before hiding and deactivating; Free afterwards
    // raises only Destroy.
    Journal journal;
    auto* form = NewObject<TForm>(nullptr);
    Watch(*form, journal);
    form->Show();
    EXPECT_TRUE(form->Active());
    form->Close();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(journal.Text(), "Show Activate CloseQuery Close Hide Deactivate");

    journal.Events.clear();
    form->Free();
    EXPECT_EQ(journal.Text(), "Destroy");
}

// The first Close is refused by CloseQuery and leaves the form shown. The second is allowed, and
// OnClose picks caFree, which frees the form only on ProcessMessages; after that no form is
// active. The test never frees the form itself.
TEST_F(FormsTest, CloseQueryCanRefuseAndOnCloseChoosesTheAction) {
    Journal journal;
    auto* form = NewObject<TForm>(nullptr);
    Watch(*form, journal);
    bool allow = false;
    TCloseAction chosen = caFree;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
    form->OnClose = [&](TObject*, TCloseAction& action) { action = chosen; };
    form->Show();
    journal.Events.clear();

    form->Close();
    EXPECT_TRUE(form->Visible()) << "CloseQuery refused";
    allow = true;
    form->Close();
    EXPECT_EQ(journal.Text(), "") << "caFree frees later, when messages are processed";
    Application->ProcessMessages();
    EXPECT_EQ(journal.Text(), "Destroy");
    EXPECT_EQ(Screen->ActiveForm(), nullptr);
}

// The driver step closes the form while ShowModal runs; a modal form closed without a ModalResult
// returns mrCancel.
TEST_F(FormsTest, ClosingAModalFormEndsItWithCancel) {
    auto* form = NewObject<TForm>(nullptr);
    driver.OnForm("TForm", [](TCustomForm& f) { f.Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->Visible());
    form->Free();
}

// ---- modal forms and dialogs through the scripted driver -----------------------------

TForm* MakeOkCancelForm() {
    // Builds a form with an edit named edCode and one button whose ModalResult is mrOk, so
    // clicking the button ends ShowModal with mrOk. The caller owns the form.
    auto* form = NewObject<TForm>(nullptr);
    auto* ok = new TButton(form);
    ok->SetName("btnOK");
    ok->SetParent(form);
    ok->SetModalResult(mrOk);
    AddEdit(form, "edCode");
    return form;
}

TEST_F(FormsTest, ScriptFillsAModalFormAndClosesItWithOK) {
    Owned<TForm> form(MakeOkCancelForm());
    // OnForm<TForm> selects the step by type. The step fills the edit and clicks OK, and that
    // click is what ends the modal loop.
    driver.OnForm<TForm>([](TForm& f) {
        dynamic_cast<TEdit*>(f.FindComponent("edCode"))->SetText("A001");
        dynamic_cast<TButton*>(f.FindComponent("btnOK"))->Click();
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(dynamic_cast<TEdit*>(form->FindComponent("edCode"))->Text(), "A001");
    // The driver records the class of each form shown modally.
    EXPECT_EQ(driver.ModalForms(), std::vector<std::string>{"TForm"});
}

TEST_F(FormsTest, FormThatRefusesToCloseTakesTheNextStepToo) {
    Owned<TForm> form(MakeOkCancelForm());
    auto* code = dynamic_cast<TEdit*>(form->FindComponent("edCode"));
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = !code->Text().empty(); };
    // Steps run in order. CloseForm is tried first and refused by OnCloseQuery, so the driver
    // moves on to the next step, which fills the code and sets the modal result.
    driver
        .CloseForm("TForm", mrOk) // refused: the code is empty
        .OnForm("TForm", [&](TCustomForm& f) {
            code->SetText("X");
            f.SetModalResult(mrOk);
        });
    EXPECT_EQ(form->ShowModal(), mrOk);
    // Every queued step was used.
    EXPECT_EQ(driver.PendingSteps(), 0);
}

TEST_F(FormsTest, UnexpectedModalFailsInsteadOfBlocking) {
    Owned<TForm> form(MakeOkCancelForm());
    TScriptedDriver inner; // a fresh script with no steps
    // The inner driver, made after the fixture's, is the one that meets the form and records the
    // problem. With no steps it throws instead of waiting, and the fixture's driver stays clean
    // for TearDown.
    EXPECT_THROW(form->ShowModal(), EScriptFailure);
    EXPECT_NE(inner.Problems().find("unexpected form TForm"), std::string::npos)
        << inner.Problems();
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, StepOfTheWrongKindAndUnusedStepsAreReported) {
    TScriptedDriver inner;
    // The script expects a form named TfrmCopy, but a message dialog is shown first. The mismatch
    // throws, and the dialog step left behind is reported as never used.
    inner.OnForm("TfrmCopy", [](TCustomForm&) {}).AnswerDialog(mrOk);
    EXPECT_THROW(MessageDlg("保存吗?", mtConfirmation, mbYesNoCancel), EScriptFailure);
    std::string problems = inner.Problems();
    EXPECT_NE(problems.find("the script expected a form TfrmCopy"), std::string::npos) << problems;
    EXPECT_NE(problems.find("step never used: a message dialog answered with mrOk"),
              std::string::npos)
        << problems;
}

TEST_F(FormsTest, FormStillOpenWhenItsStepsRunOutFails) {
    Owned<TForm> form(MakeOkCancelForm());
    TScriptedDriver inner;
    inner.OnForm("TForm", [](TCustomForm&) {}); // does nothing: the form stays open
    // When no step remains and the form has not closed, ShowModal throws rather than blocking, and
    // the problem says the form is still open.
    EXPECT_THROW(form->ShowModal(), EScriptFailure);
    EXPECT_NE(inner.Problems().find("still open"), std::string::npos);
}

TEST_F(FormsTest, DialogsAreAnsweredAndRecorded) {
    // Answers are used in order, one given by modal result and one by button name. MessageBox
    // turns MB_OKCANCEL into OK and Cancel buttons and MB_ICONERROR into mtError, and returns
    // IDCANCEL for the Cancel answer.
    driver.AnswerDialog(mrNo).AnswerDialog("Cancel");
    EXPECT_EQ(MessageDlg("是否保存?", mtConfirmation, mbYesNoCancel), mrNo);
    EXPECT_EQ(Application->MessageBox("Gone", "Error!!", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);

    ASSERT_EQ(driver.Dialogs().size(), 2u);
    const TDialogRecord& first = driver.Dialogs()[0];
    EXPECT_EQ(first.Text, "是否保存?");
    EXPECT_EQ(first.Type, mtConfirmation);
    EXPECT_EQ(first.ButtonNames(), "Yes,No,Cancel");
    EXPECT_EQ(first.Result, mrNo);
    EXPECT_TRUE(first.Buttons[0].Default) << "Yes is the default without an OK button";
    const TDialogRecord& second = driver.Dialogs()[1];
    EXPECT_EQ(second.Caption, "Error!!");
    EXPECT_EQ(second.Type, mtError);
    EXPECT_EQ(second.ButtonNames(), "OK,Cancel");
}

TEST_F(FormsTest, DialogButtonsCanBeRecaptionedBeforeShowing) {
    // CreateMessageDialog returns an unshown form whose buttons are named after their kind, so
    // captions and the default can be changed by name. The driver records all of this at
    // ShowModal, after the changes, and the caller frees the dialog.
    TMessageForm* dialog = CreateMessageDialog("继续?", mtWarning, {mbYes, mbNo});
    for (TButton* button : dialog->Buttons()) {
        button->SetCaption(button->Name() == "Yes" ? "是(&Y)" : "否(&N)");
        button->SetDefault(button->Name() == "No");
    }
    dialog->SetCaption("KT");
    dialog->Font()->SetCharset(GB2312_CHARSET);
    driver.AnswerDialog("Yes");
    EXPECT_EQ(dialog->ShowModal(), mrYes);
    dialog->Free();
    const TDialogRecord& shown = driver.Dialogs().back();
    EXPECT_EQ(shown.Buttons[0].Caption, "是(&Y)");
    EXPECT_FALSE(shown.Buttons[0].Default);
    EXPECT_TRUE(shown.Buttons[1].Default);
    EXPECT_EQ(shown.Caption, "KT");
    EXPECT_EQ(shown.FontCharset, GB2312_CHARSET);
}

// An exception escaping OnKeyDown is caught and shown as an error dialog with its message,
// answered by the queued mrOk; the guard frees the form at the end.
TEST_F(FormsTest, AnExceptionFromAKeyHandlerBecomesAnErrorDialog) {
    auto* form = NewObject<TForm>(nullptr);
    Owned<TForm> guard(form);
    form->OnKeyDown = [](TObject*, Word&, TShiftState) { throw Exception("no such record"); };
    form->Show();
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_F2);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "no such record");
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);

    // Abort raises the silent exception, which produces no dialog, so the count stays at one.
    form->OnKeyDown = [](TObject*, Word&, TShiftState) { Abort(); };
    Application->PressKey(VK_F2); // the silent abort shows nothing
    EXPECT_EQ(driver.Dialogs().size(), 1u);
}

// Popup runs OnPopup and then the driver picks the item by its name. The two queued file steps are
// used by the two Execute calls in order: the first returns the chosen name and the second is
// cancelled.
TEST_F(FormsTest, PopupMenusFileDialogsAndShellGoThroughTheDriver) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* menu = new TPopupMenu(form.get());
    menu->SetName("popApprovex");
    auto* item = new TMenuItem(form.get());
    item->SetName("miGoConfirm");
    menu->Items()->Add(item);
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    bool popped = false;
    menu->OnPopup = [&](TObject*) { popped = true; };

    auto* save = new TSaveDialog(form.get());
    driver.ChooseMenuItem("miGoConfirm").ChooseFile("/tmp/状况.txt").CancelFileDialog();
    menu->Popup(10, 20);
    EXPECT_TRUE(popped);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(save->Execute());
    EXPECT_EQ(save->FileName(), "/tmp/状况.txt");
    EXPECT_FALSE(save->Execute());
    EXPECT_TRUE(driver.FileDialogs()[0].Save);

    // ShellExecute follows the Windows convention that a result above 32 means success; the driver
    // records the call with its file.
    EXPECT_GT(ShellExecute(0, "open", "http://example.org/x", "", "", SW_SHOWNORMAL), 32);
    EXPECT_EQ(driver.ShellCalls().at(0).File, "http://example.org/x");
    MessageBeep();
    EXPECT_EQ(driver.Beeps(), 1);
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(driver.Cursors(), (std::vector<TCursor>{crHourGlass, crDefault}));
    // System metrics come from the driver, so a test can set the value it needs.
    driver.SetSystemMetric(SM_CYHSCROLL, 17);
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 17);
}

// ---- keys and focus ------------------------------------------------------------------

class KeyTest : public FormsTest {
protected:
    // Layout for the key tests: edFirst and edSecond sit inside the panel pnl and edThird directly
    // on the form. Showing the form gives edFirst the focus.
    void SetUp() override {
        form = NewObject<TForm>(nullptr);
        panel = new TPanel(form);
        panel->SetName("pnl");
        panel->SetParent(form);
        first = AddEdit(panel, "edFirst");
        second = AddEdit(panel, "edSecond");
        third = AddEdit(form, "edThird");
        form->Show();
    }
    void TearDown() override {
        // The form is freed before the base TearDown, so anything its freeing posts is processed
        // and checked.
        form->Free();
        FormsTest::TearDown();
    }
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TEdit* first = nullptr;
    TEdit* second = nullptr;
    TEdit* third = nullptr;
};

TEST_F(KeyTest, KeyPreviewLetsTheFormSeeAndSwallowKeysFirst) {
    std::vector<std::string> seen;
    // Setting key to 0 in the form's handler swallows the key before the focused control sees it;
    // the form's handler is only called once KeyPreview is on.
    form->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        seen.push_back("form");
        if (key == VK_F3)
            key = 0;
    };
    first->OnKeyDown = [&](TObject*, Word&, TShiftState) { seen.push_back("edit"); };

    Application->PressKey(VK_F2);
    EXPECT_EQ(seen, std::vector<std::string>{"edit"}) << "without KeyPreview the form sees nothing";

    seen.clear();
    form->SetKeyPreview(true);
    Application->PressKey(VK_F2);
    EXPECT_EQ(seen, (std::vector<std::string>{"form", "edit"}));

    seen.clear();
    Application->PressKey(VK_F3);
    EXPECT_EQ(seen, std::vector<std::string>{"form"}) << "key 0 swallows it";
}

TEST_F(KeyTest, KeyPressCanBeSwallowedOrTyped) {
    form->SetKeyPreview(true);
    form->OnKeyPress = [](TObject*, char32_t& key) {
        if (key == '+')
            key = 0;
    };
    // '+' is swallowed by the form. Worked through: "1+2" types "12", Shift+A adds "A", Backspace
    // removes it, and "中" gives "12中".
    first->SetFocus();
    Application->TypeText("1+2");
    Application->PressKey('A', {ssShift});
    Application->PressKey(VK_BACK);
    Application->TypeText("中");
    EXPECT_EQ(first->Text(), "12中");
}

// The tab order here is edFirst, edSecond, edThird, the order of creation across the panel and the
// form.
TEST_F(KeyTest, TabMovesInTabOrderSkippingWhatCannotTakeTheFocus) {
    EXPECT_EQ(form->ActiveControl(), first) << "the first control gets the focus when shown";
    Application->PressKey(VK_TAB);
    EXPECT_EQ(form->ActiveControl(), second);
    EXPECT_TRUE(second->Focused());
    Application->PressKey(VK_TAB);
    EXPECT_EQ(form->ActiveControl(), third);
    Application->PressKey(VK_TAB);
    EXPECT_EQ(form->ActiveControl(), first) << "wraps around";
    Application->PressKey(VK_TAB, {ssShift});
    EXPECT_EQ(form->ActiveControl(), third);

    // With edSecond disabled and edThird taken out of the tab stops, Tab from edFirst finds
    // nothing else and stays where it is.
    second->SetEnabled(false);
    third->SetTabStop(false);
    first->SetFocus();
    Application->PressKey(VK_TAB);
    EXPECT_EQ(form->ActiveControl(), first) << "nothing else can take the focus";

    second->SetEnabled(true);
    third->SetTabOrder(0);
    third->SetTabStop(true);
    // FindNextControl with nullptr as its start returns the first control in tab order, now
    // edThird at TabOrder 0.
    EXPECT_EQ(form->FindNextControl(nullptr, true, true), third) << "now first in tab order";
}

// Moving between two edits in pnl exits and enters only the edits. Moving from edSecond to edThird
// also exits pnl, between the edit's exit and the new enter. The initial focus on edFirst came at
// show, before the handlers were set.
TEST_F(KeyTest, EnterAndExitFollowTheContainersLeftAndEntered) {
    std::vector<std::string> seen;
    // Each lambda captures control by value, so each one names its own control.
    for (TWinControl* control : std::initializer_list<TWinControl*>{panel, first, second, third}) {
        control->OnEnter = [&, control](TObject*) { seen.push_back("enter " + control->Name()); };
        control->OnExit = [&, control](TObject*) { seen.push_back("exit " + control->Name()); };
    }
    second->SetFocus();
    third->SetFocus();
    EXPECT_EQ(seen, (std::vector<std::string>{"exit edFirst", "enter edSecond", "exit edSecond",
                                              "exit pnl", "enter edThird"}));
}

TEST_F(KeyTest, FocusRulesOfHiddenDisabledAndRefusingControls) {
    // A hidden control cannot take the focus, and SetFocus raises EInvalidOperation instead of
    // ignoring the request.
    second->SetVisible(false);
    EXPECT_FALSE(second->CanFocus());
    EXPECT_THROW(second->SetFocus(), EInvalidOperation);
    second->SetVisible(true);
    panel->SetEnabled(false);
    EXPECT_FALSE(second->CanFocus()) << "a disabled parent keeps its children from the focus";
    panel->SetEnabled(true);

    // A validating OnExit keeps the focus where it is, by raising or by taking it back.
    first->SetFocus();
    // The EAbort raised in OnExit comes out of the SetFocus call and leaves the focus on edFirst.
    first->OnExit = [](TObject*) { Abort(); };
    EXPECT_THROW(third->SetFocus(), EAbort);
    EXPECT_EQ(form->ActiveControl(), first);
    // Taking the focus back inside OnExit also cancels the move, without any exception.
    first->OnExit = [&](TObject*) { first->SetFocus(); };
    third->SetFocus();
    EXPECT_EQ(form->ActiveControl(), first);

    first->OnExit = nullptr;
    auto* doomed = third;
    doomed->SetFocus();
    // Freeing the focused control clears ActiveControl, so no freed control stays active.
    doomed->Free();
    EXPECT_EQ(form->ActiveControl(), nullptr) << "a freed control is forgotten";
}

TEST_F(KeyTest, AMessageShownWhileLeavingAControlDoesNotStartTheSameMoveAgain) {
    // The form becomes active again when the message closes; the move that is still being
    // decided must not be made a second time (which would check and tell once more, for
    // ever, each time the message is closed).
    first->SetFocus();
    int exits = 0;
    first->OnExit = [&](TObject*) {
        // Past the third time the fault would go on for ever: stop telling so it ends.
        if (++exits <= 3)
            MessageDlg("计数不是最近一次", mtError, {mbOK});
        Abort();
    };
    // Only one answer is queued, so a second message dialog would find no step.
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_TAB);
    // One exit and one dialog show the move was decided only once, even though the form became
    // active again when the dialog closed.
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(form->ActiveControl(), first);
    EXPECT_TRUE(first->Focused());
    EXPECT_TRUE(form->Active());

    // Once the value is right, the next Tab leaves as usual.
    first->OnExit = [&](TObject*) { ++exits; };
    // With an OnExit that no longer aborts, the same Tab now leaves edFirst for edSecond.
    Application->PressKey(VK_TAB);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(form->ActiveControl(), second);
    EXPECT_TRUE(second->Focused());
}

// OnExit shows a warning but does not abort, so the move completes exactly once: one exit, one
// enter, and the focus on edSecond.
TEST_F(KeyTest, AMessageShownWhileLeavingAControlLetsTheMoveFinishWhenAllowed) {
    first->SetFocus();
    std::vector<std::string> seen;
    first->OnExit = [&](TObject*) {
        seen.push_back("exit");
        if (seen.size() <= 3)
            MessageDlg("注意", mtWarning, {mbOK});
    };
    second->OnEnter = [&](TObject*) { seen.push_back("enter"); };
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_TAB);
    EXPECT_EQ(seen, (std::vector<std::string>{"exit", "enter"}));
    EXPECT_EQ(form->ActiveControl(), second);
    EXPECT_TRUE(second->Focused());
}

// Buttons on the form handle Enter and Esc through their Default and Cancel flags before the
// focused edit's OnKeyPress. Once no button is the default, Enter reaches the edit as '\r'.
TEST_F(KeyTest, EnterClicksTheDefaultButtonAndEscTheCancelButton) {
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetDefault(true);
    auto* cancel = new TButton(form);
    cancel->SetParent(form);
    cancel->SetCancel(true);
    int okClicks = 0, cancelClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    std::u32string pressed;
    first->OnKeyPress = [&](TObject*, char32_t& key) { pressed += key; };

    Application->PressKey(VK_RETURN);
    Application->PressKey(VK_ESCAPE);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(pressed, U"") << "dialog keys never reach the control";

    ok->SetDefault(false);
    Application->PressKey(VK_RETURN);
    EXPECT_EQ(pressed, U"\r") << "without a default button Enter is an ordinary key";
}

// The first F5 is taken by the enabled item and never reaches OnKeyDown. Once the item is
// disabled, the second F5 goes to edFirst, which gives one add and one key.
TEST_F(KeyTest, MenuShortCutsComeBeforeTheKeyEvents) {
    auto* menu = new TMainMenu(form);
    auto* item = new TMenuItem(form);
    item->SetShortCut(VK_F5);
    menu->Items()->Add(item);
    form->SetMenu(menu);
    int adds = 0, keys = 0;
    item->OnClick = [&](TObject*) { ++adds; };
    first->OnKeyDown = [&](TObject*, Word&, TShiftState) { ++keys; };
    Application->PressKey(VK_F5);
    item->SetEnabled(false);
    Application->PressKey(VK_F5);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(keys, 1) << "a disabled item lets the key through";
}

TEST_F(KeyTest, NextDialogControlMessageMovesTheFocus) {
    // WM_NEXTDLGCTL with both parameters 0 moves to the next control, here from edFirst to
    // edSecond.
    form->Perform(WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(form->ActiveControl(), second);
}

// ---- messages ------------------------------------------------------------------------

/// A form that answers a user message, as the screens do for look-ups.
class TLookupForm : public TForm {
    DECLARE_CLASS(TLookupForm, TForm)
    explicit TLookupForm(TComponent* owner) : TForm(owner) {}
    // WM_USER + 10 is answered here with result 7, recording the control pointer carried in LParam
    // and skipping the base handler. WM_COPYDATA copies cbData bytes from lpData, which need not
    // end in a zero. WM_MOVE is counted and still passed on.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_USER + 10) {
            lookups.push_back(reinterpret_cast<TControl*>(message.LParam));
            message.Result = 7;
            return;
        }
        if (message.Msg == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
            copied.assign(static_cast<const char*>(data->lpData), data->cbData);
            return;
        }
        if (message.Msg == WM_MOVE)
            ++moves;
        TForm::WndProc(message);
    }
    std::vector<TControl*> lookups;
    std::string copied;
    int moves = 0;
};

const TClassInfo& TLookupForm::StaticClass() {
    return DescribeClass<TLookupForm>([](TClassBuilder<TLookupForm>&) {});
}

// SendMessage runs the window procedure at once and returns its Result, while PostMessage only
// queues until ProcessMessages. SetLeft produces exactly one WM_MOVE, and posting to an unknown
// handle returns false.
TEST_F(FormsTest, MessagesAreDeliveredAtOnceOrWhenProcessed) {
    Owned<TLookupForm> form(NewObject<TLookupForm>(nullptr));
    TEdit* edit = AddEdit(form.get(), "edCode");
    EXPECT_EQ(SendMessage(form->Handle(), WM_USER + 10, 0, reinterpret_cast<LPARAM>(edit)), 7);
    ASSERT_EQ(form->lookups.size(), 1u);
    EXPECT_EQ(form->lookups[0], edit);

    EXPECT_TRUE(PostMessage(form->Handle(), WM_USER + 10, 0, 0));
    EXPECT_EQ(form->lookups.size(), 1u) << "posted messages wait for the message loop";
    Application->ProcessMessages();
    EXPECT_EQ(form->lookups.size(), 2u);

    form->SetLeft(40);
    EXPECT_EQ(form->moves, 1);
    EXPECT_EQ(SendMessage(0x7FFFFFF0, WM_USER, 0, 0), 0) << "an unknown window answers 0";
    EXPECT_FALSE(PostMessage(0x7FFFFFF0, WM_USER, 0, 0));
}

TEST_F(FormsTest, AMessageLoopIsToldOfEachPostedMessage) {
    // A window with a do-nothing procedure, used only as a target for posts.
    HWND window = AllocateHWnd([](TMessage&) {});
    int told = 0;
    // The hook runs once for each accepted post, after queuing. Two posts to the window count and
    // the post to an unknown handle does not. The third post to the window comes after the hook is
    // cleared but is still queued, so three messages are dispatched.
    SetMessagePostedHook([&] {
        ++told;
        EXPECT_TRUE(HasPostedMessages()) << "the message is queued before the loop is told";
    });
    PostMessage(window, WM_USER + 1, 0, 0);
    PostMessage(window, WM_USER + 2, 0, 0);
    PostMessage(0x7FFFFFF0, WM_USER, 0, 0);
    SetMessagePostedHook(nullptr);
    PostMessage(window, WM_USER + 3, 0, 0);
    EXPECT_EQ(told, 2) << "not for an unknown window, not once the hook is gone";
    EXPECT_EQ(DispatchPostedMessages(), 3);
    DeallocateHWnd(window);
}

// A message queued for the form stays in the queue after Free. IsWindow is false for its handle,
// and processing must discard the message.
TEST_F(FormsTest, PostedMessagesToAFreedWindowAreDropped) {
    auto* form = NewObject<TLookupForm>(nullptr);
    HWND handle = form->Handle();
    PostMessage(handle, WM_USER + 10, 0, 0);
    form->Free();
    EXPECT_FALSE(IsWindow(handle));
    Application->ProcessMessages(); // must not touch the freed form
}

TEST_F(FormsTest, TopLevelWindowsAreFoundByClassNameAndReceiveCopyData) {
    Owned<TLookupForm> host(NewObject<TLookupForm>(nullptr));
    host->SetCaption("Work center");
    host->Show();
    // FindWindow matches the class name of a top-level window and, when a caption is given, the
    // caption too.
    HWND found = FindWindow("TLookupForm");
    EXPECT_EQ(found, host->Handle());
    EXPECT_EQ(FindWindow("TLookupForm", "Work center"), host->Handle());
    EXPECT_EQ(FindWindow("TLookupForm", "Other"), 0);
    EXPECT_EQ(FindWindow("TEdit"), 0) << "child windows are no top-level windows";

    std::string payload = "CLNI07;A001";
    // The fields are a tag of 1, the byte count and the data pointer. The payload has no
    // terminating zero, and the form copies exactly the counted bytes.
    COPYDATASTRUCT data{1, static_cast<std::uint32_t>(payload.size()), payload.data()};
    SendMessage(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_EQ(host->copied, payload);
}

TEST_F(FormsTest, PostedCloseClosesTheForm) {
    Journal journal;
    auto* form = NewObject<TForm>(nullptr);
    Owned<TForm> guard(form);
    Watch(*form, journal);
    form->Show();
    // A posted WM_CLOSE waits in the queue, so the form stays visible until messages are
    // processed.
    PostMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Visible());
    Application->ProcessMessages();
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, RegisteredMessagesAreStablePerName) {
    // Registering a name returns an id at or above WM_REGISTERED_FIRST; the same name returns the
    // same id, and a different name returns a different one.
    UINT first = RegisterWindowMessage("DBLabel1");
    EXPECT_GE(first, WM_REGISTERED_FIRST);
    EXPECT_EQ(RegisterWindowMessage("DBLabel1"), first);
    EXPECT_NE(RegisterWindowMessage("DBLabel2"), first);
}

} // namespace
