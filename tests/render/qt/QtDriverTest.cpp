// The driver through real Qt events: keys, the input method's text and mouse clicks reach the
// platform's handlers; modal forms and dialogs run in nested loops and leave nothing behind.
#include "QtRenderFixture.h"

#include "platform/controls/Menus.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWindow>

namespace {

/// A form with two edits, a memo and OK/Cancel; Enter moves to the next control as the
/// screens do, the function keys are taken by the form's key preview.
class TEntryForm : public TForm {
    // Together with StaticClass and REGISTER_CLASS below, this lets the form text name TEntryForm
    // and its handlers.
    DECLARE_CLASS(TEntryForm, TForm)
    explicit TEntryForm(TComponent* owner) : TForm(owner) {}

    // These stay null until ReadFormText fills them from the children of the same names in
    // EntryFormText, and NewEntryForm returns only after that.
    TEdit* edCode = nullptr;
    TEdit* edName = nullptr;
    TMemo* mmNote = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    // Function keys seen by FormKeyDown, recorded as the numbers 1 to 12.
    std::vector<int> FunctionKeys;
    // Holds one "press <character>" line for each key press that edCode receives.
    std::vector<std::string> Log;

    // With KeyPreview = True the form sees each key before the focused control, and setting key to
    // 0 keeps the control from getting it. F2, for example, is recorded as VK_F2 - VK_F1 + 1 = 2.
    // Enter outside mmNote moves focus on and is swallowed. Inside the memo it is left alone, so
    // the memo can start a new line.
    void FormKeyDown(TObject*, Word& key, TShiftState shift) {
        if (key >= VK_F1 && key <= VK_F12) {
            FunctionKeys.push_back(key - VK_F1 + 1);
            key = 0;
        } else if (key == VK_RETURN && ActiveControl() != mmNote) {
            // In the Win32 sense, WM_NEXTDLGCTL with both parameters 0 moves focus to the next
            // control in tab order.
            Perform(WM_NEXTDLGCTL, 0, 0);
            key = 0;
        }
    }
    // Called once for each character typed into edCode, so the size of Log counts characters.
    void edCodeKeyPress(TObject*, char32_t& key) { Log.push_back("press " + CharToUtf8(key)); }
};

// Maps the names used in the form text to the fields and handlers above. ReadFormText relies on
// these names to fill edCode to btnCancel and to hook up OnKeyDown and OnKeyPress.
const TClassInfo& TEntryForm::StaticClass() {
    return DescribeClass<TEntryForm>([](TClassBuilder<TEntryForm>& c) {
        c.Field("edCode", &TEntryForm::edCode);
        c.Field("edName", &TEntryForm::edName);
        c.Field("mmNote", &TEntryForm::mmNote);
        c.Field("btnOK", &TEntryForm::btnOK);
        c.Field("btnCancel", &TEntryForm::btnCancel);
        c.Method("FormKeyDown", &TEntryForm::FormKeyDown);
        c.Method("edCodeKeyPress", &TEntryForm::edCodeKeyPress);
    });
}
REGISTER_CLASS(TEntryForm)

const char* EntryFormText = R"FORM(
frmEntry : TEntryForm {
    Caption = "录入"
    ClientWidth = 320
    ClientHeight = 200
    KeyPreview = True
    Font.Name = "宋体"
    Font.Height = -12
    OnKeyDown = FormKeyDown
    edCode : TEdit { Left = 10 Top = 10 Width = 140 Height = 21 TabOrder = 0 OnKeyPress = edCodeKeyPress }
    edName : TEdit { Left = 160 Top = 10 Width = 140 Height = 21 TabOrder = 1 }
    mmNote : TMemo { Left = 10 Top = 40 Width = 290 Height = 100 TabOrder = 2 }
    btnOK : TButton { Left = 140 Top = 160 Width = 75 Height = 25 Caption = "确定" ModalResult = mrOk TabOrder = 3 }
    btnCancel : TButton { Left = 225 Top = 160 Width = 75 Height = 25 Caption = "取消" Cancel = True ModalResult = mrCancel TabOrder = 4 }
}
)FORM";

// The form has no owner, so each test frees it itself.
TEntryForm* NewEntryForm() {
    auto* form = NewObject<TEntryForm>(nullptr);
    ReadFormText(*form, EntryFormText, "EntryForm.form");
    return form;
}

} // namespace

TEST_F(QtRenderTest, KeysTypedIntoTheWindowReachTheFocusedEditThroughThePlatform) {
    TEntryForm* form = NewEntryForm();
    form->Show();
    Settle();
    // The Qt window's title comes from the form's Caption.
    TQtFormWindow* window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString("录入"));

    // The keys go to the window, not to the edit. edCode is focused as the first control in tab
    // order, so it receives them.
    QTest::keyClicks(window, "TA01");
    EXPECT_EQ(form->edCode->Text(), "TA01");
    EXPECT_EQ(form->Log.front(), "press T") << "the edit's own OnKeyPress saw the keys";

    // FormKeyDown records these keys as 2, 3, 4 and 11 and zeroes each one, so edCode's text stays
    // "TA01".
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F11})
        QTest::keyClick(window, key);
    EXPECT_EQ(form->FunctionKeys, (std::vector<int>{2, 3, 4, 11}))
        << "the form's KeyPreview took the function keys";
    EXPECT_EQ(form->edCode->Text(), "TA01") << "they typed nothing";

    // edCode is not the memo, so FormKeyDown turns Enter into a move to edName, which has TabOrder
    // 1.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(form->ActiveControl(), form->edName) << "Enter moves to the next control";
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(form->ActiveControl(), form->mmNote);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->ActiveControl(), form->edName) << "Shift+Tab goes back";

    // Typing "x!" and then Backspace leaves "x". The "!" arrives as its character even though it
    // needs Shift.
    QTest::keyClicks(window, "x!");
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(form->edName->Text(), "x") << "punctuation types its character, Backspace erases";
    form->Free();
}

TEST_F(QtRenderTest, InputMethodTextReachesTheEditAsTypedText) {
    TEntryForm* form = NewEntryForm();
    form->Show();
    Settle();
    // A preedit string with no commit string, so nothing may be typed while the input method is
    // still composing.
    QInputMethodEvent composing("jie", {});
    QApplication::sendEvent(WindowOf(form), &composing);
    EXPECT_EQ(form->edCode->Text(), "") << "text still being composed is not typed";
    // Committing three characters gives edCode three key presses, which is why Log's size is 3.
    QInputMethodEvent committed;
    committed.setCommitString("洁净室");
    QApplication::sendEvent(WindowOf(form), &committed);
    EXPECT_EQ(form->edCode->Text(), "洁净室");
    EXPECT_EQ(form->Log.size(), 3u) << "one key press per character";
    form->Free();
}

TEST_F(QtRenderTest, ClickingAControlFocusesItAndClickingAButtonEndsTheModalForm) {
    TEntryForm* form = NewEntryForm();
    // ShowModal does not return until btnOK is clicked, so this work must run from inside its
    // loop, and Later queues it for that.
    Later([&] {
        Click(form->mmNote);
        EXPECT_EQ(form->ActiveControl(), form->mmNote);
        // Typing "ok", Enter and "2" into the memo gives two lines, "ok" and "2", because
        // FormKeyDown leaves Enter to the memo.
        QTest::keyClicks(WindowOf(form), "ok");
        QTest::keyClick(WindowOf(form), Qt::Key_Return);
        QTest::keyClicks(WindowOf(form), "2");
        // btnOK's ModalResult is mrOk, and clicking it ends ShowModal's loop with that result.
        Click(form->btnOK);
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->mmNote->Lines()->Count(), 2) << "the memo keeps Enter for a new line";
    EXPECT_EQ(form->mmNote->Lines()->Strings(1), "2");
    // After the loop the window is hidden but still exists. It is gone only after Free and another
    // Settle.
    Settle();
    EXPECT_FALSE(WindowOf(form)->isVisible());
    form->Free();
    Settle();
    EXPECT_EQ(WindowOf(form), nullptr) << "a freed form's window goes";
}

TEST_F(QtRenderTest, EscAndTheWindowsCloseButtonCancelAModalForm) {
    TEntryForm* form = NewEntryForm();
    // btnCancel has Cancel = True and ModalResult mrCancel, so Escape makes ShowModal answer
    // mrCancel.
    Later([&] { QTest::keyClick(WindowOf(form), Qt::Key_Escape); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // The same form runs modally a second time, and closing its window also answers mrCancel.
    Later([&] { WindowOf(form)->close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel) << "closing the window sends WM_CLOSE";
    form->Free();
}

TEST_F(QtRenderTest, MessageDialogsAreAnsweredByClickingTheirButtons) {
    // Each case names the dialog button to click by its component name, together with the result
    // MessageDlg must return for that click.
    struct TCase {
        TMsgDlgButtons Buttons;
        std::string Click;
        int Result;
    };
    for (const TCase& c : std::vector<TCase>{{mbYesNoCancel, "No", mrNo},
                                             {mbYesNoCancel, "Yes", mrYes},
                                             {mbOKCancel, "Cancel", mrCancel}}) {
        // c is captured by reference. That holds because MessageDlg blocks within the same pass of
        // the loop until the click ends it.
        Later([&] {
            // While MessageDlg runs, the active form is its message form.
            auto* dialog = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(WindowOf(dialog)->isModal());
            Click(dynamic_cast<TControl*>(dialog->FindComponent(c.Click)));
        });
        EXPECT_EQ(MessageDlg("保存修改吗？", mtConfirmation, c.Buttons), c.Result) << c.Click;
    }
}

TEST_F(QtRenderTest, AModalDialogOverAModalFormRunsInItsOwnLoopAndLeavesNothingBehind) {
    TEntryForm* form = NewEntryForm();
    int answer = 0;
    // The click handler opens a message dialog while the form is itself modal. The Later is queued
    // first because MessageDlg does not return until the dialog is answered. After the handler
    // returns, btnOK's ModalResult still ends the form with mrOk.
    form->btnOK->OnClick = [&](TObject*) {
        Later([&] {
            TQtFormWindow* dialog = WindowOf(Screen->ActiveForm());
            ASSERT_NE(dialog->windowHandle(), nullptr);
            EXPECT_EQ(dialog->windowHandle()->transientParent(), WindowOf(form)->windowHandle())
                << "the dialog stays above the form it was opened from";
            // Return picks the dialog's default button, OK, so answer becomes mrOk.
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        answer = MessageDlg("确定吗？", mtConfirmation, mbOKCancel);
    };
    Later([&] { Click(form->btnOK); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(answer, mrOk) << "Enter took the dialog's default button";
    form->Free();
    Settle();
    // Nothing from either loop is left behind: the driver holds no windows and Screen counts no
    // forms.
    EXPECT_TRUE(Driver().Windows().empty());
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(QtRenderTest, ClosingTheScreenWhileADialogIsOpenLeavesNoWindowBehind) {
    TEntryForm* screen = NewEntryForm();
    // caFree makes the screen free itself on Close, so its window must go while the dialog still
    // runs.
    screen->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    screen->Show();
    Settle();
    TEntryForm* dialog = NewEntryForm();
    Later([&] {
        screen->Close(); // the screen frees itself once its messages are handled
        // The nested Later runs on a later turn, after the screen's close has been handled. By
        // then the screen's window is gone while the dialog's loop is still running.
        Later([&] {
            EXPECT_EQ(Driver().WindowOf(screen), nullptr);
            QTest::keyClick(WindowOf(dialog), Qt::Key_Escape);
        });
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    dialog->Free();
    Settle();
    EXPECT_TRUE(Driver().Windows().empty());
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(QtRenderTest, AFormFreedWhileItRunsModallyEndsItsLoop) {
    TEntryForm* owner = NewEntryForm();
    // dialog is owned by owner, so freeing owner frees the dialog during its own ShowModal.
    auto* dialog = NewObject<TEntryForm>(owner);
    ReadFormText(*dialog, EntryFormText, "EntryForm.form");
    // Set only after ShowModal returns. The inner Later checks it, so the test fails if the loop
    // kept running after the free.
    bool returned = false;
    Later([&] {
        owner->Free();
        Later([&] { EXPECT_TRUE(returned) << "the loop of the freed form ended"; });
    });
    // ShowModal touches nothing of the freed form after its loop and answers cancel.
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    returned = true;
    Settle();
    EXPECT_TRUE(Driver().Windows().empty());
}

TEST_F(QtRenderTest, ViewsFollowThePropertiesTheProgramChanges) {
    TEntryForm* form = NewEntryForm();
    form->Show();
    Settle();
    // Several properties change with a single Settle after them, and each view must show its new
    // value.
    form->edName->SetBounds(20, 60, 200, 24);
    form->mmNote->Hide();
    form->SetCaption("检验单");
    // The text before "|" is the short hint, which is shown as the tool tip "品名".
    form->edName->SetHint("品名|检验物料的品名");
    form->edName->SetShowHint(true);
    form->btnOK->SetCursor(crHandPoint);
    Settle();
    EXPECT_EQ(ViewOf(form->edName)->toolTip(), QString("品名")) << "the short part of the hint";
    EXPECT_EQ(ViewOf(form->btnOK)->cursor().shape(), Qt::PointingHandCursor);
    // edCode's cursor was never set, so it shows the edit's I-beam.
    EXPECT_EQ(ViewOf(form->edCode)->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(ViewOf(form->edName)->geometry(), QRect(20, 60, 200, 24));
    EXPECT_FALSE(ViewOf(form->mmNote)->isVisible());
    EXPECT_EQ(WindowOf(form)->windowTitle(), QString("检验单"));

    // This button is made at run time, owned by and parented to the form, unlike the controls read
    // from the form text.
    auto* added = NewObject<TButton>(form);
    added->SetParent(form);
    added->SetBounds(10, 160, 60, 25);
    Settle();
    ASSERT_NE(ViewOf(added), nullptr) << "a control made at run time gets a view";
    added->Free();
    Settle();
    EXPECT_EQ(ViewOf(added), nullptr) << "and loses it when freed";

    // Resizing the Qt window is carried back into the form's Width and Height.
    WindowOf(form)->resize(400, 260);
    Settle();
    EXPECT_EQ(form->Width(), 400) << "resizing the window resizes the form";
    EXPECT_EQ(form->Height(), 260);
    form->Free();
}

TEST_F(QtRenderTest, PostedMessagesAreDeliveredByTheQtLoopWithoutOtherInput) {
    std::vector<UINT> delivered;
    // The handler records each message number, so the order of delivery can be checked.
    HWND window = AllocateHWnd([&](TMessage& message) { delivered.push_back(message.Msg); });
    PostMessage(window, WM_USER + 10, 0, 0);
    PostMessage(window, WM_USER + 11, 0, 0);
    // PostMessage only queues the messages, so nothing is delivered before Qt's loop runs.
    EXPECT_TRUE(delivered.empty()) << "posted, not sent";
    // One pass of Qt's event loop delivers both messages, in the order they were posted.
    QApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<UINT>{WM_USER + 10, WM_USER + 11}));
    DeallocateHWnd(window);
}

TEST_F(QtRenderTest, APopupMenuItemChosenIsClickedThroughThePlatform) {
    TEntryForm* form = NewEntryForm();
    form->Show();
    Settle();
    auto* menu = NewObject<TPopupMenu>(form);
    auto* item = NewObject<TMenuItem>(menu);
    item->SetCaption("复制");
    menu->Items()->Add(item);
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    // Popup runs until the menu is closed, so this work is queued beforehand and finds the menu as
    // the active popup. Triggering its one action clicks the item, and closing the menu lets Popup
    // return.
    Later([&] {
        QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->actions().size(), 1);
        EXPECT_EQ(shown->actions().front()->text(), QString("复制"));
        shown->actions().front()->trigger();
        shown->close();
    });
    menu->Popup(50, 50);
    EXPECT_EQ(clicks, 1);
    form->Free();
}

TEST_F(QtRenderTest, MetricsComeFromTheScreenAndMissingFilesAreNotOpened) {
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
    // 2 is the Win32 file-not-found result, meaning the missing file was not opened.
    EXPECT_EQ(ShellExecute(0, "open", "no-such-file.xls", "", "/nonexistent", SW_SHOWNORMAL), 2);
    // An hourglass screen cursor becomes Qt's application override WaitCursor, and setting
    // crDefault removes the override.
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtRenderTest, TheFileDialogAsksWithTheFiltersAndAnswersTheChosenFile) {
    QTemporaryDir folder;
    std::string wanted = folder.filePath("检验记录.xls").toStdString();
    QStringList filters;
    // Looks for the visible QFileDialog among the top-level widgets, keeps its filters, and
    // accepts it with the wanted file chosen.
    Later([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                filters = dialog->nameFilters();
                dialog->selectFile(QString::fromStdString(wanted));
                static_cast<QDialog*>(dialog)->accept();
            }
    });
    TFileDialogRequest request;
    request.Save = true;
    request.Title = "导出";
    // Descriptions and patterns alternate, separated by "|". The driver turns this into "Excel 文件
    // (*.xls *.xlsx)" and "所有文件 (*)", with ";" becoming a space and "*.*" becoming "*".
    request.Filter = "Excel 文件|*.xls;*.xlsx|所有文件|*.*";
    request.DefaultExt = "xls";
    request.InitialDir = folder.path().toStdString();
    // True means a file was chosen, and its path comes back in request.FileName.
    ASSERT_TRUE(Application->Driver().ChooseFile(request));
    EXPECT_EQ(request.FileName, wanted);
    EXPECT_EQ(filters, (QStringList{"Excel 文件 (*.xls *.xlsx)", "所有文件 (*)"}));

    Later([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
    });
    // The same request is asked again as an open dialog, and rejecting it makes ChooseFile answer
    // false.
    request.Save = false;
    EXPECT_FALSE(Application->Driver().ChooseFile(request)) << "cancelled";
}

TEST_F(QtRenderTest, TheMainMenuShowsAboveTheFormAndItsItemsAndShortCutsClickThroughThePlatform) {
    auto* form = NewObject<TForm>(nullptr);
    ReadFormText(*form, R"FORM(
frmMenu : TForm {
    ClientWidth = 300
    ClientHeight = 120
    Menu = mnMain
    edCode : TEdit { Left = 10 Top = 10 Width = 100 Height = 21 TabOrder = 0 }
    mnMain : TMainMenu {
        miFile : TMenuItem {
            Caption = "文件(&F)"
            miSave : TMenuItem { Caption = "保存(&S)" ShortCut = "Ctrl+S" }
            miLine : TMenuItem { Caption = "-" }
            miQuit : TMenuItem { Caption = "退出(&X)" Enabled = False }
        }
    }
}
)FORM",
                 "Menu.form");
    int saves = 0;
    dynamic_cast<TMenuItem*>(form->FindComponent("miSave"))->OnClick = [&](TObject*) { ++saves; };
    form->Show();
    Settle();
    TQtFormWindow* window = WindowOf(form);
    // The form's Menu becomes a QMenuBar inside the window, with one top item, 文件(&F), and three
    // items beneath it.
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* file = bar->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 3);
    // The short-cut text follows a tab in the action's text. The "-" caption becomes a separator,
    // and Enabled = False disables the last item.
    EXPECT_EQ(items[0]->text(), QString("保存(&S)\tCtrl+S"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(items[2]->isEnabled());
    // The form's client view starts below the bar, so the window is taller than the form by
    // MenuHeight.
    EXPECT_EQ(ViewOf(form)->y(), window->MenuHeight()) << "the client area sits below the bar";
    EXPECT_EQ(window->height(), form->Height() + window->MenuHeight());

    items[0]->trigger();
    // Ctrl+S reaches miSave through its ShortCut and never reaches the focused edit.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 2) << "the menu and the short-cut both click the item";
    EXPECT_EQ(dynamic_cast<TEdit*>(form->FindComponent("edCode"))->Text(), "")
        << "the short-cut typed nothing";
    form->Free();
}

TEST_F(QtRenderTest, WindowsTakeTheFormsBorderAndStateAndAnEmbeddedFormStaysInside) {
    TEntryForm* dialog = NewEntryForm();
    // bsDialog with only the system menu icon gives a Qt dialog with a close button, no maximise
    // button and a fixed size.
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBorderIcons({biSystemMenu});
    dialog->Show();
    TEntryForm* host = NewEntryForm();
    host->SetWindowState(wsMaximized);
    host->Show();
    auto* embedded = NewObject<TForm>(nullptr);
    embedded->SetBounds(0, 0, 100, 50);
    // With host as its parent, the form is drawn as a child view of host's view and gets no window
    // of its own.
    embedded->SetParent(host);
    embedded->Show();
    Settle();

    Qt::WindowFlags flags = WindowOf(dialog)->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(WindowOf(dialog)->minimumSize(), WindowOf(dialog)->maximumSize())
        << "a dialog border is not resized";
    EXPECT_TRUE(WindowOf(host)->isMaximized());
    EXPECT_EQ(WindowOf(embedded), nullptr) << "a form inside a control has no window";
    ASSERT_NE(ViewOf(embedded), nullptr);
    EXPECT_EQ(ViewOf(embedded)->parentWidget(), ViewOf(host));
    embedded->Free();
    host->Free();
    dialog->Free();
}

TEST_F(QtRenderTest, ALongChineseTextKeepsItsCaretInSight) {
    TEntryForm* form = NewEntryForm();
    form->Show();
    Settle();
    std::string text;
    // Thirty pairs of "洁" and a digit make 60 characters, so a caret at the end sits at 60.
    for (int i = 0; i < 30; ++i)
        text += "洁" + std::to_string(i % 10);
    // Characters a keyboard layout types with no key code of their own.
    for (QChar character : QString::fromStdString(text)) {
        // Sends key code 0 with the character as text, the way a keyboard layout delivers
        // characters that have no key of their own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(WindowOf(form), &press);
    }
    ASSERT_EQ(form->edCode->Text(), text) << "typing is not cut to the box";
    Settle();
    // With the caret at the end the text is shifted to show its end; at the start it shows
    // its start: the two pictures differ in far more than the caret.
    EXPECT_EQ(form->edCode->SelStart(), 60);
    // The edit is only 140 pixels wide, so it cannot show the whole text. Counting the pixels that
    // differ between the two grabs tells whether the view scrolled.
    QImage atEnd = ViewOf(form->edCode)->grab().toImage();
    form->edCode->SetSelStart(0);
    Settle();
    QImage atStart = ViewOf(form->edCode)->grab().toImage();
    ASSERT_EQ(atEnd.size(), atStart.size());
    int differing = 0;
    for (int y = 0; y < atEnd.height(); ++y)
        for (int x = 0; x < atEnd.width(); ++x)
            differing += atEnd.pixel(x, y) != atStart.pixel(x, y);
    EXPECT_GT(differing, 100);
    form->Free();
}

TEST_F(QtRenderTest, ADropDownToolButtonShowsItsMenuFromTheArrowAndClicksFromTheRest) {
    auto* form = NewObject<TForm>(nullptr);
    ReadFormText(*form, R"FORM(
frmTools : TForm {
    ClientWidth = 200
    ClientHeight = 60
    tbMain : TToolBar {
        ButtonWidth = 60
        tbPrint : TToolButton { Caption = "打印" Style = tbsDropDown DropdownMenu = pmPrint }
    }
    pmPrint : TPopupMenu {
        miPreview : TMenuItem { Caption = "预览" }
    }
}
)FORM",
                 "Tools.form");
    auto* button = dynamic_cast<TToolButton*>(form->FindComponent("tbPrint"));
    int clicks = 0;
    int previews = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    dynamic_cast<TMenuItem*>(form->FindComponent("miPreview"))->OnClick = [&](TObject*) {
        ++previews;
    };
    form->Show();
    Settle();
    TQtControlView* view = ViewOf(button);
    Later([&] {
        QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        shown->actions().front()->trigger();
        shown->close();
    });
    // A click 4 pixels from the right edge lands on the drop-down arrow. The menu drops, the
    // queued work triggers its item, and OnClick is not called.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 4, view->height() / 2));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(clicks, 0) << "the arrow only drops the menu down";
    // A click 8 pixels from the left lands on the button's face, which clicks the button.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(8, view->height() / 2));
    EXPECT_EQ(clicks, 1);
    form->Free();
}
