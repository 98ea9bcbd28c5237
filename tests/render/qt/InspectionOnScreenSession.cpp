// The inspection screen on the SQLite demo site, started as the work center starts it (the
// host manager with its look-up windows, the in-process application server), shown by the Qt
// renderer under the offscreen platform and worked only through Qt's key and mouse events on
// its widgets. This test program's name contains "Corvane", so the screen runs hosted.
#include "QtRenderFixture.h"
#include "data/ModuleSession.h"

#include "controls/KtrEdit.h"
#include "outside/host/HostManager.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "render/qt/LayoutCheck.h"

#include <QApplication>
#include <QInputMethodEvent>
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

class InspectionOnScreen : public TModuleSessionTest<TdmCLNI07> {
protected:
    void SetUp() override {
        TModuleSessionTest<TdmCLNI07>::SetUp();
        Application->SetDriver(&QtBench::Driver());
        QtRenderTest::Warnings().clear();
        // A window left waiting for an answer the test does not give fails the test instead
        // of hanging it.
        watchdog_.setInterval(3000);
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
        screen_.reset(NewObject<TfrmCLNI07>(nullptr));
        TfrmCLNI07& screen = *screen_;
        screen.SetProgramFile("/opt/site/programs/libCLNI07C.so");
        THostServices services;
        services.DBName = Site().DBName();
        services.UserID = "QC01";
        services.UICodePage = "936";
        screen.SetHostManager(Variant(DispatchPtr(std::make_shared<THostManager>(services))));
        EXPECT_TRUE(screen.StartProgram(VarArrayOf({"QC01", "DEMO", Site().DBName(), 0, ""})));
        screen.Show();
        QtBench::Settle();
        return screen;
    }

    static TQtFormWindow* WindowOf(TCustomForm* form) { return QtBench::Driver().WindowOf(form); }
    static TQtControlView* ViewOf(TControl* control) { return QtBench::Driver().ViewOf(control); }

    static void Click(TControl* control) {
        TQtControlView* view = ViewOf(control);
        ASSERT_NE(view, nullptr) << control->Name() << " has no view";
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QtBench::Settle();
    }

    /// Keys go to the form's window, as the window system sends them.
    static void Key(TCustomForm* form, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(WindowOf(form), key, modifiers);
        QtBench::Settle();
    }

    static void Type(TCustomForm* form, const std::string& text) {
        QTest::keyClicks(WindowOf(form), QString::fromStdString(text));
        QtBench::Settle();
    }

    static bool Screenshot(TCustomForm* form, const std::string& name) {
        TQtFormWindow* window = WindowOf(form);
        if (!window)
            return false;
        QDir().mkpath(CLN_SCREENSHOT_DIR);
        return window->grab().save(QString(CLN_SCREENSHOT_DIR) + "/" +
                                   QString::fromStdString(name) + ".png");
    }

    std::string Value(const std::string& name) {
        return screen_->Header()->FieldByName(name)->AsString();
    }

    std::string Stored(const std::string& column, const std::string& number,
                       const std::string& count) {
        return Text("SELECT " + column + " FROM GMPTA WHERE TA001 = 'QC11' AND TA002 = '" + number +
                    "' AND TA027 = '" + count + "'");
    }

    ScreenPtr screen_;
    QTimer watchdog_;
};

TEST_P(InspectionOnScreen, OpensSoundWithoutWarnings) {
    TfrmCLNI07& screen = Shown();
    ASSERT_NE(WindowOf(&screen), nullptr);
    EXPECT_THAT(CheckLayout(screen), IsEmpty());
    EXPECT_TRUE(Screenshot(&screen, "CLNI07-Browse"));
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
    EXPECT_TRUE(picked);
    EXPECT_EQ(Value("TA001"), "QC11");
    Key(&screen, Qt::Key_Tab);
    EXPECT_FALSE(Value("TA002").empty()) << "the type numbers the document";

    // The date and the cleanroom typed into their edits.
    Click(screen.edTA003);
    Key(&screen, Qt::Key_A, Qt::ControlModifier);
    Type(&screen, "20241215");
    Click(screen.edTA004);
    const std::string cleanroom =
        Text("SELECT ME001 FROM GMPME JOIN GMPMD ON MD001 = ME003 WHERE MD002 IS NOT NULL AND "
             "MD003 IS NOT NULL AND MD004 IS NOT NULL AND MD005 IS NOT NULL ORDER BY ME001");
    Type(&screen, cleanroom);
    Key(&screen, Qt::Key_Tab);
    EXPECT_EQ(Value("TA004"), cleanroom);
    EXPECT_FALSE(Value("TA028").empty()) << "the cleanroom's level gives limits";

    // The counts, one edit after the other with Tab.
    Click(screen.edTA018);
    for (TControl* count : {screen.edTA018, screen.edTA019, screen.edTA020, screen.edTA021}) {
        EXPECT_EQ(screen.ActiveControl(), count);
        Type(&screen, "0");
        Key(&screen, Qt::Key_Tab);
    }
    EXPECT_EQ(Value("TA022"), JudgementPass) << "leaving the counts judges them";

    // Enter in the note saves.
    Click(screen.edTA032);
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8("合格"));
    QApplication::sendEvent(WindowOf(&screen), &committed);
    EXPECT_EQ(screen.edTA032->Text(), "合格");
    EXPECT_EQ(Value("TA003"), "20241215");
    const std::string number = Value("TA002");
    EXPECT_TRUE(number.rfind("20241215", 0) == 0) << number << ": the date numbers the document";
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

INSTANTIATE_TEST_SUITE_P(Engines, InspectionOnScreen, testing::Values(TSqlEngine::seSqlite),
                         HostEngineName);

} // namespace
