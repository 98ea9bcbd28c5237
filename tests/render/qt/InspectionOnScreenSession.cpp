// The inspection screen on the SQLite demo site, started as the work center starts it (the
// host manager with its look-up windows, the in-process application server), shown by the Qt
// renderer under the offscreen platform and worked only through Qt's key and mouse events on
// its widgets. This test program's name contains "Corvane", so the screen runs hosted.
#include "QtRenderFixture.h"
#include "data/ModuleSession.h"

#include "controls/ExtPage.h"
#include "controls/GSpdBtn.h"
#include "controls/KtrEdit.h"
#include "outside/host/HostManager.h"
#include "platform/widgets/AlignedGrid.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "program/CLNI07DF.h"
#include "render/qt/LayoutCheck.h"
#include "screens/QBEForm.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <filesystem>
#include <gmock/gmock.h>

using testing::IsEmpty;

namespace {

using ScreenPtr = std::unique_ptr<TfrmCLNI07, TFreeObject>;

/// The renderer's bench, for a fixture that is not one of its tests.
struct QtBench : QtRenderTest {
    using QtRenderTest::Driver;
    using QtRenderTest::Later;
    using QtRenderTest::Settle;
    using QtRenderTest::VisibleWindowCount;
};

// Runs the inspection screen on a module session. SetUp switches the application to the Qt bench
// driver, and TearDown restores the base fixture's driver. A repeating watchdog closes modal
// windows nobody answered.
class InspectionOnScreen : public TModuleSessionTest<TdmCLNI07> {
protected:
    void SetUp() override {
        // The base SetUp runs first, since folder and the site are used after it.
        TModuleSessionTest<TdmCLNI07>::SetUp();
        // The glyph library stands in the client folder, as on an installed client.
        std::filesystem::create_directories(folder.Path() + "client");
        // overwrite_existing keeps copy_file from throwing when the target is already in the
        // folder.
        std::filesystem::copy_file(CLN_GLYPH_LIBRARY, folder.Path() + "client/libCvResD5.so",
                                   std::filesystem::copy_options::overwrite_existing);
        // Forms shown after this are drawn by the Qt driver, which is why TearDown puts the base
        // fixture's driver back.
        Application->SetDriver(&QtBench::Driver());
        // Clearing the list means TearDown's check on warnings covers only this test.
        QtRenderTest::Warnings().clear();
        // A window left waiting for an answer the test does not give fails the test instead
        // of hanging it. The interval leaves room for a whole dialog sequence in a sanitizer
        // build on a busy machine (a copy-dialog run took over 3 s there).
        watchdog_.setInterval(20000);
        // Any modal window other than the screen's own window counts as unanswered. Before a
        // screen exists, any modal window counts. QTimer repeats by default, so this runs every 20
        // s.
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            QWidget* waiting = QApplication::activeModalWidget();
            if (waiting && (!screen_ || waiting != WindowOf(screen_.get()))) {
                ADD_FAILURE() << "nobody answered " << waiting->windowTitle().toStdString();
                waiting->close();
            }
        });
        watchdog_.start();
    }

    void TearDown() override {
        // The watchdog stops first so it cannot fire while the screen is freed. Settle runs after
        // the reset so window closes are processed before the visible windows are counted. The
        // driver is restored before the base TearDown.
        watchdog_.stop();
        screen_.reset();
        QtBench::Settle();
        EXPECT_EQ(QtBench::VisibleWindowCount(), 0) << "a window was left open";
        EXPECT_THAT(QtRenderTest::Warnings(), IsEmpty()) << "Qt warned";
        Application->SetDriver(&driver);
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    /// The screen for QC01, started and shown.
    TfrmCLNI07& Shown() {
        // reset frees any earlier screen through TFreeObject before the new one, which has no
        // owner, takes its place.
        screen_.reset(NewObject<TfrmCLNI07>(nullptr));
        TfrmCLNI07& screen = *screen_;
        screen.SetProgramFile("/opt/site/programs/libCLNI07C.so");
        THostServices services;
        services.DBName = Site().DBName();
        services.UserID = "QC01";
        services.UICodePage = "936";
        // The host manager reaches the screen as a variant holding a dispatch pointer. It is built
        // from the site's database name, user QC01 and code page "936".
        screen.SetHostManager(Variant(DispatchPtr(std::make_shared<THostManager>(services))));
        // A failed start is recorded with EXPECT, but the screen is still shown and returned.
        EXPECT_TRUE(screen.StartProgram(VarArrayOf({"QC01", "DEMO", Site().DBName(), 0, ""})));
        screen.Show();
        QtBench::Settle();
        return screen;
    }

    // Both forward to the bench driver's mapping from platform objects to Qt widgets. Either
    // returns null for something not drawn.
    static TQtFormWindow* WindowOf(TCustomForm* form) { return QtBench::Driver().WindowOf(form); }
    static TQtControlView* ViewOf(TControl* control) { return QtBench::Driver().ViewOf(control); }

    static void Click(TControl* control) {
        TQtControlView* view = ViewOf(control);
        ASSERT_NE(view, nullptr) << control->Name() << " has no view";
        // The ASSERT returns only from this helper, so a caller goes on after a control without a
        // view.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QtBench::Settle();
    }

    /// Keys go to the form's window, as the window system sends them.
    static void Key(TCustomForm* form, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // Settle after each key lets the key's effects finish before the next check.
        QTest::keyClick(WindowOf(form), key, modifiers);
        QtBench::Settle();
    }

    static void Type(TCustomForm* form, const std::string& text) {
        // keyClicks sends one key event per character of the UTF-8 text.
        QTest::keyClicks(WindowOf(form), QString::fromStdString(text));
        QtBench::Settle();
    }

    static bool Screenshot(TCustomForm* form, const std::string& name) {
        TQtFormWindow* window = WindowOf(form);
        if (!window)
            return false;
        // mkpath makes the folder if needed. The result tells whether the PNG was written, and it
        // is false when the form has no window.
        QDir().mkpath(CLN_SCREENSHOT_DIR);
        return window->grab().save(QString(CLN_SCREENSHOT_DIR) + "/" +
                                   QString::fromStdString(name) + ".png");
    }

    /// How many pixels of exactly that colour the control's part of its window shows.
    static int PixelsOf(TCustomForm* form, TControl* control, QColor color) {
        TQtControlView* view = ViewOf(control);
        TQtFormWindow* window = WindowOf(form);
        if (!view || !window)
            return -1;
        QImage shot = window->grab().toImage();
        // The view's origin is mapped into window coordinates, so the count covers only the
        // control's own rectangle of the window shot. valid() skips pixels past the shot's edge.
        // Only exact colour matches count.
        QRect area(view->mapTo(window, QPoint(0, 0)), view->size());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += shot.valid(x, y) && QColor(shot.pixel(x, y)) == color;
        return count;
    }

    std::string Value(const std::string& name) {
        // Reads the current record of the screen's header data set, so it reflects edits not yet
        // saved.
        return screen_->Header()->FieldByName(name)->AsString();
    }

    std::string Stored(const std::string& column, const std::string& number,
                       const std::string& count) {
        // Reads one column of the stored QC11 row with that number and count TA027, from the
        // database rather than the screen.
        return Text("SELECT " + column + " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number +
                    "' AND TA027 = '" + count + "'");
    }

    // screen_ is freed through TFreeObject. The watchdog compares modal windows against its
    // window, so the screen's own window is never closed by it.
    ScreenPtr screen_;
    QTimer watchdog_;
};

TEST_P(InspectionOnScreen, OpensSoundWithoutWarnings) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NE(WindowOf(&screen), nullptr);
    EXPECT_THAT(CheckLayout(screen), IsEmpty());
    EXPECT_TRUE(Screenshot(&screen, "CLNI07-Browse"));
    // F5 puts the screen into insert state. The new record is then cancelled before Close, and
    // TearDown checks that no window stays open.
    Key(&screen, Qt::Key_F5);
    EXPECT_EQ(screen.ScreenState, StateInsert) << "F5 adds";
    EXPECT_THAT(CheckLayout(screen), IsEmpty());
    EXPECT_TRUE(Screenshot(&screen, "CLNI07-Add"));
    screen.CancelRecord(false);
    screen.Close();
}

TEST_P(InspectionOnScreen, AnInspectionIsAddedWithTheKeyboardAndSaved) {
    StartOnFreshSite();
    TfrmCLNI07& screen = Shown();
    Key(&screen, Qt::Key_F5);
    ASSERT_EQ(screen.ScreenState, StateInsert);

    // The document type from the pick list: F2, the filter takes the typing, Enter chooses.
    Click(screen.edTA001);
    EXPECT_EQ(screen.ActiveControl(), screen.edTA001);
    bool picked = false;
    // This callback runs while the F2 look-up is modal. It types the code into the filter, tabs to
    // the list and chooses with Return. The nested callback closes the window if it is still
    // modal, so a failed choice fails the test instead of waiting for the watchdog.
    QtBench::Later([&] {
        QWidget* list = QApplication::activeModalWidget();
        ASSERT_NE(list, nullptr) << "F2 opened no look-up window";
        picked = true;
        QTest::keyClicks(list, "QC11");
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Return);
        QtBench::Later([list] {
            if (QApplication::activeModalWidget() == list) {
                ADD_FAILURE() << "the look-up window stayed open";
                list->close();
            }
        });
    });
    Key(&screen, Qt::Key_F2);
    // picked is set only inside the callback, so false means F2 opened no modal window.
    EXPECT_TRUE(picked);
    EXPECT_EQ(Value("TA001"), "QC11");
    Key(&screen, Qt::Key_Tab);
    EXPECT_FALSE(Value("TA002").empty()) << "the type numbers the document";

    // The date and the cleanroom typed into their edits.
    Click(screen.edTA003);
    // Ctrl+A selects the edit's present text so the typed digits replace it.
    Key(&screen, Qt::Key_A, Qt::ControlModifier);
    Type(&screen, "20241215");
    Click(screen.edTA004);
    // ORDER BY picks the first cleanroom whose entry in GMPMD has MD002 to MD005 all set. With all
    // four set, leaving the edit can fill TA028.
    const std::string cleanroom =
        Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL AND "
             "MD003 IS NOT NULL AND MD004 IS NOT NULL AND MD005 IS NOT NULL ORDER BY ME001");
    Type(&screen, cleanroom);
    Key(&screen, Qt::Key_Tab);
    EXPECT_EQ(Value("TA004"), cleanroom);
    EXPECT_FALSE(Value("TA028").empty()) << "the cleanroom's level gives limits";

    // The counts, one edit after the other with Tab.
    Click(screen.edTA018);
    // Each count edit must be the active control when its turn comes, which checks the Tab order.
    // Zeros in all four lead to JudgementPass in TA022.
    for (TControl* count : {screen.edTA018, screen.edTA019, screen.edTA020, screen.edTA021}) {
        EXPECT_EQ(screen.ActiveControl(), count);
        Type(&screen, "0");
        Key(&screen, Qt::Key_Tab);
    }
    EXPECT_EQ(Value("TA022"), JudgementPass) << "leaving the counts judges them";

    // Enter in the note saves.
    Click(screen.edTA032);
    // The Chinese note arrives as one committed input-method event sent to the window, as from an
    // input method, rather than as key presses.
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("合格"));
    QApplication::sendEvent(WindowOf(&screen), &committed);
    EXPECT_EQ(screen.edTA032->Text(), "合格");
    EXPECT_EQ(Value("TA003"), "20241215");
    const std::string number = Value("TA002");
    // rfind with position 0 tests whether the number starts with the date.
    EXPECT_TRUE(number.rfind("20241215", 0) == 0) << number << ": the date numbers the document";
    // Return in the note saves. The rows are then read back from GMPTA by the new number and count
    // "0001".
    Key(&screen, Qt::Key_Return);
    EXPECT_EQ(Stored("TA032", number, "0001"), "合格");
    EXPECT_EQ(Stored("TA022", number, "0001"), JudgementPass);
    EXPECT_EQ(Stored("TA003", number, "0001"), "20241215");
    EXPECT_EQ(Stored("TA004", number, "0001"), cleanroom);
    EXPECT_EQ(screen.ScreenState, StateInsert) << "keep-adding starts the next one";
    EXPECT_EQ(Value("TA003"), "20241215") << "with the date kept";
    screen.CancelRecord(false);
    screen.Close();
}

TEST_P(InspectionOnScreen, LookUpButtonsShowTheirGlyphsAndToolButtonsTheirImages) {
    TfrmCLNI07& screen = Shown();
    Key(&screen, Qt::Key_F5);
    ASSERT_EQ(screen.ScreenState, StateInsert);
    // The look-up glyph (number 8) is a light-blue lens; without it the number stands as text.
    TKtBtnDBEdit* lookUp = screen.edTA001;
    ASSERT_NE(lookUp->Button(), nullptr);
    EXPECT_EQ(lookUp->Button()->Caption(), "") << "the glyph, not its number";
    // Counts exact-colour pixels inside the button. A caption showing the glyph number instead
    // would not give these pixels.
    EXPECT_GT(PixelsOf(&screen, lookUp->Button(), QColor(160, 224, 255)), 10);
    const struct {
        TToolButton* Button;
        QColor Color;
    } tools[] = {
        {screen.btnAdd, QColor(0, 144, 0)},    {screen.btnQuery, QColor(160, 224, 255)},
        {screen.btnDelete, QColor(224, 0, 0)}, {screen.btnFirst, QColor(0, 0, 160)},
        {screen.btnOK, QColor(0, 0, 160)},     {screen.BtnCopy, QColor(0, 0, 160)},
    };
    // Each tool button needs more than 6 pixels of its colour. A missing view gives -1 and fails.
    for (const auto& tool : tools)
        EXPECT_GT(PixelsOf(&screen, tool.Button, tool.Color), 6) << tool.Button->Name();
    screen.CancelRecord(false);
    screen.Close();
}

TEST_P(InspectionOnScreen, TheCopyDialogTellsOnceThatACountIsNotTheLatestAndGoesOn) {
    TfrmCLNI07& screen = Shown();
    const std::string type = "QC11";
    // number is the highest QC11 document number that has a count "0001". latest is that
    // document's highest count. The "0000" typed later is therefore not the latest.
    const std::string number =
        Text("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11' AND TA027 = '0001'");
    ASSERT_FALSE(number.empty());
    const std::string latest =
        Text("SELECT MAX(TA027) FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number + "'");
    Key(&screen, Qt::Key_F5);
    ASSERT_EQ(screen.ScreenState, StateInsert);

    // Every notice is answered by a click on its button; should the notice come back for
    // ever, the latest count is put in before the third answer so that it stops.
    std::vector<std::string> notices;
    // Every 20 ms the timer answers the active message form by clicking its first button. It skips
    // forms that are not message forms, already have a modal result or have no buttons. Each
    // answered caption is recorded, and from the third notice on the latest count is put into
    // ed003 so that a repeating notice stops.
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* notice = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
        if (!notice || notice->ModalResult() != mrNone || notice->Buttons().empty())
            return;
        notices.push_back(notice->MessageLabel()->Caption());
        if (notices.size() >= 3)
            screen.CopyDialog->ed003->SetText(latest);
        QTest::mouseClick(ViewOf(notice->Buttons().front()), Qt::LeftButton);
    });
    answerer.start();

    bool worked = false;
    // Click(BtnCopy) opens the copy dialog modally and does not return until it closes. This
    // callback drives the dialog meanwhile and ends by clicking OK.
    QtBench::Later([&] {
        TfrmCLNI07DF* dialog = screen.CopyDialog;
        ASSERT_EQ(Screen->ActiveForm(), dialog) << "the copy dialog is open";
        EXPECT_EQ(dialog->ActiveControl(), dialog->ed001);
        Type(dialog, type);
        Key(dialog, Qt::Key_Tab);
        Type(dialog, number);
        Key(dialog, Qt::Key_Tab);
        EXPECT_EQ(dialog->ActiveControl(), dialog->ed003);
        Type(dialog, "0000");
        Key(dialog, Qt::Key_Tab);
        // Waits up to ten times 30 ms for the first notice, then 100 ms more, so that a second
        // notice would be counted before the check.
        for (int i = 0; i < 10 && notices.size() < 1; ++i)
            QTest::qWait(30);
        QTest::qWait(100);
        EXPECT_EQ(notices.size(), 1u) << "the notice is shown once";
        ASSERT_FALSE(notices.empty());
        EXPECT_NE(notices.front().find("只能复制该单号的最近一次检验"), std::string::npos)
            << notices.front();
        EXPECT_EQ(Screen->ActiveForm(), dialog) << "back in the copy dialog";
        EXPECT_EQ(dialog->ActiveControl(), dialog->ed003) << "the count keeps the focus";

        // Corrected, the count lets the focus go on, and OK copies.
        for (int i = 0; i < 4; ++i)
            Key(dialog, Qt::Key_Backspace);
        // The four Backspaces removed "0000". Typing the latest count should then let Tab move on
        // without a new notice.
        Type(dialog, latest);
        Key(dialog, Qt::Key_Tab);
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_NE(dialog->ActiveControl(), dialog->ed003) << "Tab leaves a latest count";
        worked = true;
        Click(dialog->btnOK);
    });
    Click(screen.BtnCopy);
    answerer.stop();
    // worked is set only after every check in the callback passed, just before OK.
    EXPECT_TRUE(worked);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(Screen->ActiveForm(), &screen) << "the dialog closed";
    // The header should now hold the cleanroom of the copied row, the one with the latest count.
    EXPECT_EQ(Value("TA004"), Text("SELECT TA004 FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" +
                                   number + "' AND TA027 = '" + latest + "'"))
        << "the latest inspection was copied";
    screen.CancelRecord(false);
    screen.Close();
}

TEST_P(InspectionOnScreen, TheQueryDialogOnTheInspectionsOpensSoundAndDropsDownACellsChoices) {
    TfrmCLNI07& screen = Shown();
    // The dialog is owned by the screen yet freed explicitly by the unique_ptr at the reset,
    // before the screen closes.
    std::unique_ptr<TQBEForm, TFreeObject> dialog(NewObject<TQBEForm>(&screen));
    dialog->SetModule(screen.Module());
    dialog->SetupMain(screen.Header(), "GMPTA", false, "", "TA001,TA002,TA027");
    dialog->SetupBody(screen.Module()->cdsBody1, "GMPTZ", "", "", "TZ001,TZ002,TZ003");
    bool checked = false;
    QtBench::Later([&] {
        TQBEForm& form = *dialog;
        EXPECT_THAT(CheckLayout(form), IsEmpty()) << "the condition page";
        EXPECT_TRUE(Screenshot(&form, "QBE-Grid"));
        Click(form.sg1);
        form.sg1->FocusCell(1, 1);
        // F4 drops the operators down as a menu under the cell; the keyboard picks one.
        QtBench::Later([] {
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_NE(qobject_cast<QMenu*>(menu), nullptr) << "no drop-down";
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        Key(&form, Qt::Key_F4);
        EXPECT_EQ(form.sg1->Cells(1, 1), "大于或等于");
        // UserSelectPage moves to the advanced page. Clicking chkBody then switches to TabSheet3,
        // as asserted.
        form.ExtPageControl1->UserSelectPage(form.TabSheet2);
        QtBench::Settle();
        EXPECT_THAT(CheckLayout(form), IsEmpty()) << "the advanced page";
        EXPECT_TRUE(Screenshot(&form, "QBE-Advanced"));
        Click(form.chkBody);
        QtBench::Settle();
        ASSERT_EQ(form.ExtPageControl1->ActivePage(), form.TabSheet3);
        EXPECT_THAT(CheckLayout(form), IsEmpty()) << "the body page";
        EXPECT_TRUE(Screenshot(&form, "QBE-Body"));
        checked = true;
        Click(form.BBCancel);
    });
    std::string condition, order;
    // Execute runs the dialog modally, and the callback above works it. Cancel makes Execute
    // return false.
    EXPECT_FALSE(dialog->Execute(condition, order));
    EXPECT_TRUE(checked);
    dialog.reset();
    screen.Close();
}

// Only the SQLite engine is instantiated, and HostEngineName names the instance.
INSTANTIATE_TEST_SUITE_P(Engines, InspectionOnScreen, testing::Values(TSqlEngine::seSqlite),
                         HostEngineName);

} // namespace
