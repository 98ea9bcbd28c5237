// The controller through the module's real export: libCLNI07C.so is loaded with dlopen and
// driven as a host drives it, with libTSTI01C.so supplying the screen class. Only platform
// code is linked into this program; the controller and the screen live in the libraries.
#include "module/DLLMTCtrller.h"
#include "module/TestScreenProbe.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "screens/RadicalCF.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TGetController = TDLLBaseController* (*)();
using ControllerPtr = std::unique_ptr<TDLLBaseController, TFreeObject>;
using Log = std::vector<std::string>;

// Holds the two entry points resolved from the libraries.
struct TLoadedModule {
    TGetController GetController = nullptr;
    TTestScreenProbe* Probe = nullptr;
};

void* Load(const char* path) {
    // RTLD_NOW resolves every symbol while loading, so an unresolved one fails here, and the
    // dlerror text becomes the exception message.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(dlerror());
    return library;
}

/// The module and the test screens, loaded once and never unloaded (as a host does).
const TLoadedModule& Module() {
    // The static local is initialised only on the first call, so both libraries are opened once
    // per test program.
    static const TLoadedModule module = [] {
        TLoadedModule loaded;
        loaded.GetController =
            reinterpret_cast<TGetController>(dlsym(Load(CLN_MODULE_LIBRARY), "GetController"));
        auto probe = reinterpret_cast<TTestScreenProbe* (*)()>(
            dlsym(Load(CLN_TEST_SCREENS_LIBRARY), "TestScreenProbe"));
        loaded.Probe = probe ? probe() : nullptr;
        return loaded;
    }();
    return module;
}

/// A host manager whose DependencyVersion answers `version`.
Variant HostManagerOf(Variant version) {
    // DependencyVersion returns the captured version unchanged, whatever its type. GetMessage
    // joins its first two arguments as text.
    auto manager = std::make_shared<DispatchTable>();
    manager->AddMethod("DependencyVersion", [version](DispatchArgs&) { return version; });
    manager->AddMethod("GetMessage", [](DispatchArgs& args) {
        return Variant(VarToStr(args[0]) + VarToStr(args[1]));
    });
    return Variant(DispatchPtr(manager));
}

// The expected dialog and exception texts. Note that HostTooOld ends in a full stop while
// HostTooOldBang ends in an exclamation mark.
const std::string ProgramTooOld = "This program's version is too old, please update.";
const std::string HostTooOld = "CorvaneWorkCenter version too old,please update.";
const std::string HostTooOldBang = "CorvaneWorkCenter version too old,please update!";

class ControllerTest : public ::testing::Test {
protected:
    // Answers dialogs as the test scripts them; TearDown requires it to report no problems.
    TScriptedDriver driver;
    // The probe lives in the loaded library and outlasts each test, so SetUp clears its log.
    TTestScreenProbe& probe = *Module().Probe;

    void SetUp() override {
        ASSERT_NE(Module().GetController, nullptr);
        // Drops messages left queued by an earlier test, so they cannot run during this test's
        // ProcessMessages.
        ClearPostedMessages();
        probe.Log.clear();
    }
    void TearDown() override { EXPECT_EQ(driver.Problems(), ""); }

    /// A controller as a host prepares it: host manager and event callback filled in.
    ControllerPtr NewController(Variant manager = HostManagerOf(RequiredHostVersion)) {
        ControllerPtr controller(Module().GetController());
        controller->Manager = manager;
        // Logs each notification into the probe's log, so events and the screen's own handlers
        // share one ordered record.
        controller->OnNotify = TDLLNotifyEvent([this](std::int32_t code, TObject*) {
            probe.Log.push_back("event " + std::to_string(code));
        });
        return controller;
    }

    // Clears the log after Open, so a test sees only what its own steps cause.
    ControllerPtr OpenedController(Variant extra = Variant()) {
        ControllerPtr controller = NewController();
        EXPECT_EQ(controller->Open(StartArray(extra)), 0);
        probe.Log.clear();
        return controller;
    }

    static Variant StartArray(Variant extra = Variant()) {
        // The fourth element becomes the screen's HostWindow and the fifth its StartParam4; the
        // first two come back in GetSessionInfo.
        return VarArrayOf({"U01", "C01", "DB01", 4711, extra});
    }

    Log TakeLog() {
        Log log = probe.Log;
        probe.Log.clear();
        return log;
    }

    // Throws instead of dereferencing a null pointer when no screen exists.
    TfrmRadical& TheScreen() {
        if (!probe.Screen)
            throw std::logic_error("no test screen");
        return *probe.Screen;
    }
};

// ---- the export and an empty controller -----------------------------------------------------

TEST_F(ControllerTest, GetControllerGivesIndependentControllersOfTheRegisteredClass) {
    // Each call creates a separate controller, so opening one leaves the other closed.
    ControllerPtr first = NewController();
    ControllerPtr second = NewController();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->ClassName(), "TDLLMTCtrller");
    ASSERT_EQ(first->Open(StartArray()), 0);
    EXPECT_FALSE(first->IsClosed());
    EXPECT_TRUE(second->IsClosed());
}

// Before Open there is no screen. Out-parameters stay untouched, the int-returning calls answer
// -1, the others do nothing, and no event fires.
TEST_F(ControllerTest, WithoutAScreenOperationsDoNothingOrAnswerMinusOne) {
    ControllerPtr controller = NewController();
    std::string text = "unchanged";
    controller->GetScreenText(text);
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(controller->GetVisible());
    EXPECT_EQ(controller->GetHandle(), 0);
    EXPECT_EQ(controller->SetParams(VarArrayOf({0, "cond"})), -1);
    EXPECT_EQ(controller->SetMode(1, 255, Variant()), -1);
    Variant info = "unchanged";
    EXPECT_EQ(controller->GetSessionInfo(info), -1);
    EXPECT_EQ(info.AsString(), "unchanged");
    Variant result = "unchanged";
    controller->ShowModal(result);
    EXPECT_EQ(result.AsString(), "unchanged");
    controller->SetVisible(true);
    controller->CloseScreen(false);
    controller->SpareOperation();
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(TakeLog(), Log{});
}

// Nulls the module's class references through the probe and restores each one afterwards, so later
// tests still have them. A failed Open creates no screen and leaves the controller closed.
TEST_F(ControllerTest, MissingClassReferencesRaiseTheInternalErrors) {
    const TClassInfo* screenClass = *probe.ScreenClass;
    *probe.ScreenClass = nullptr;
    ControllerPtr controller = NewController();
    int created = probe.ScreensCreated;
    try {
        controller->Open(StartArray());
        ADD_FAILURE() << "Open without a screen class";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  "KTR DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    }
    *probe.ScreenClass = screenClass;
    EXPECT_EQ(probe.ScreensCreated, created);
    EXPECT_TRUE(controller->IsClosed());

    TDLLControllerClass controllerClass = *probe.ControllerClass;
    *probe.ControllerClass = nullptr;
    try {
        Module().GetController();
        ADD_FAILURE() << "GetController without a controller class";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  "KTR DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    }
    *probe.ControllerClass = controllerClass;
}

// ---- Open and the version check -------------------------------------------------------------

TEST_F(ControllerTest, OpenCreatesAndStartsTheScreenForAHostOfVersion8000) {
    // Captures the sender to check that the controller passes itself.
    TObject* sender = nullptr;
    ControllerPtr controller = NewController();
    controller->OnNotify = TDLLNotifyEvent([&](std::int32_t code, TObject* from) {
        probe.Log.push_back("event " + std::to_string(code));
        sender = from;
    });
    ASSERT_EQ(controller->Open(StartArray("more")), 0);

    // The notification comes before StartProgram, and the screen stays hidden after Open.
    EXPECT_EQ(TakeLog(), (Log{"event 256", "StartProgram more"}));
    EXPECT_EQ(sender, controller.get());
    EXPECT_TRUE(driver.Dialogs().empty());
    TfrmRadical& screen = TheScreen();
    EXPECT_EQ(screen.ClassName(), "TTestScreen");
    EXPECT_EQ(screen.ProgramFile, std::filesystem::canonical(CLN_MODULE_LIBRARY).string());
    EXPECT_TRUE(screen.HostManager().SameAs(controller->Manager));
    EXPECT_EQ(screen.HostWindow, 4711);
    EXPECT_EQ(screen.StartParam4.AsString(), "more");
    EXPECT_FALSE(screen.Visible());

    Variant info;
    ASSERT_EQ(controller->GetSessionInfo(info), 0);
    // The fourth element of the session info comes back empty here.
    EXPECT_TRUE(info.SameAs(VarArrayOf({"U01", "C01", "CLNI07", ""})));
    EXPECT_NE(controller->GetHandle(), 0);
    EXPECT_EQ(controller->GetHandle(), TheScreen().Handle());
}

struct VersionCase {
    int Version;
    std::string FirstMessage;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << "version " << c.Version;
}

class VersionCheckTest : public ControllerTest,
                         public ::testing::WithParamInterface<VersionCase> {};

// A newer host (8001) is told that the program is too old, and an older host (7999) that the host
// is too old. In both cases two dialogs appear, and the exception carries the bang text followed
// by the first message.
TEST_P(VersionCheckTest, AHostOfAnotherVersionGetsTwoMessagesAndNoStartedScreen) {
    const VersionCase& c = GetParam();
    // Answers both of the dialogs the version check shows.
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    ControllerPtr controller = NewController(HostManagerOf(c.Version));
    try {
        controller->Open(StartArray());
        ADD_FAILURE() << "Open with a host of version " << c.Version;
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), HostTooOldBang + c.FirstMessage);
    }
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[0].Text, c.FirstMessage);
    EXPECT_EQ(driver.Dialogs()[1].Text, HostTooOldBang);
    // The screen exists but was neither announced, hooked nor started ...
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_FALSE(controller->IsClosed());
    // ... so freeing the controller closes it without the screen's own close handler and
    // without a destroy event.
    controller.reset();
    EXPECT_EQ(TakeLog(), (Log{"event 320", "screen OnDestroy"}));
    EXPECT_EQ(probe.Screen, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionCheckTest,
                         ::testing::Values(VersionCase{8001, ProgramTooOld},
                                           VersionCase{7999, HostTooOld}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             // Names each instance after its version, for example "Version8001".
                             return "Version" + std::to_string(info.param.Version);
                         });

// Each case shows one dialog with the bang text, and the exception text continues with the reason
// the manager could not answer.
TEST_F(ControllerTest, AHostManagerThatCannotAnswerCountsAsTooOld) {
    struct Case {
        const char* Name;
        Variant Manager;
        std::string Reason;
    };
    const Case cases[] = {
        {"no manager", Variant(), "holds no object"},
        {"no DependencyVersion", Variant(DispatchPtr(std::make_shared<DispatchTable>())),
         "Unknown name: DependencyVersion"},
        {"not a number", HostManagerOf("eight thousand"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh driver per case, so each case's dialogs are counted on their own.
        TScriptedDriver local;
        local.AnswerDialog(mrOk);
        ControllerPtr controller = NewController(c.Manager);
        try {
            controller->Open(StartArray());
            ADD_FAILURE() << "Open started the screen";
        } catch (const Exception& error) {
            // rfind with position 0 tests that the message starts with the bang text.
            EXPECT_EQ(error.Message().rfind(HostTooOldBang, 0), 0u) << error.Message();
            EXPECT_GT(error.Message().size(), HostTooOldBang.size());
            EXPECT_NE(error.Message().find(c.Reason), std::string::npos) << error.Message();
        }
        ASSERT_EQ(local.Dialogs().size(), 1u);
        EXPECT_EQ(local.Dialogs()[0].Text, HostTooOldBang);
        EXPECT_EQ(local.Problems(), "");
    }
}

// With "refuse" the screen declines to start: Open answers -1 and the screen stays. With "throw"
// the screen's exception passes out of Open unchanged.
TEST_F(ControllerTest, OpenAnswersMinusOneWhenTheScreenRefusesAndPassesItsErrorsOn) {
    ControllerPtr refused = NewController();
    EXPECT_EQ(refused->Open(StartArray("refuse")), -1);
    EXPECT_FALSE(refused->IsClosed());

    ControllerPtr failing = NewController();
    EXPECT_THROW(failing->Open(StartArray("throw")), Exception);
}

// A second Open reuses the screen and only calls StartProgram again, with no new screen and no
// second notification.
TEST_F(ControllerTest, ASecondOpenOnlyRestartsTheScreen) {
    ControllerPtr controller = OpenedController();
    int created = probe.ScreensCreated;
    ASSERT_EQ(controller->Open(StartArray("again")), 0);
    EXPECT_EQ(probe.ScreensCreated, created);
    EXPECT_EQ(TakeLog(), Log{"StartProgram again"});
    EXPECT_EQ(TheScreen().StartParam4.AsString(), "again");

    // Still hooked once: showing runs the screen's own handler and one event.
    controller->SetVisible(true);
    Log log = TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("screen OnShow", 0), 0u);
    EXPECT_EQ(log[1], "event 272");
}

// With no fifth element, StartParam4 stays empty and the screen shows an E000038 dialog, then
// queues its own close. ProcessMessages runs that close, which ends with ResultCode 2, as a user's
// close does.
TEST_F(ControllerTest, AStartArrayOfFourElementsMakesTheScreenCloseItself) {
    ControllerPtr controller = NewController();
    driver.AnswerDialog(mrOk);
    ASSERT_EQ(controller->Open(VarArrayOf({"U01", "C01", "DB01", 4711})), 0);
    EXPECT_TRUE(TheScreen().StartParam4.IsEmpty());
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000038"), std::string::npos);
    TakeLog();
    Application->ProcessMessages();
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(TakeLog(), (Log{"screen OnClose", "event 320", "screen OnDestroy", "event 304"}));
    EXPECT_EQ(controller->ResultCode, 2);
}

// ---- showing, hiding and the screen's texts ---------------------------------------------------

TEST_F(ControllerTest, SetVisibleShowsHidesAndRestoresAMinimisedScreen) {
    // Showing a minimised screen returns it to wsNormal and makes it the active form.
    ControllerPtr controller = OpenedController();
    TheScreen().SetWindowState(wsMinimized);
    controller->SetVisible(true);
    EXPECT_TRUE(controller->GetVisible());
    EXPECT_EQ(TheScreen().WindowState(), wsNormal);
    EXPECT_EQ(Screen->ActiveForm(), probe.Screen);

    controller->SetVisible(false);
    EXPECT_FALSE(controller->GetVisible());
    // The first entry is the show handler's line, whose text is not checked here.
    Log log = TakeLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "event 272");
    EXPECT_EQ(log[2], "screen OnHide");
    EXPECT_EQ(log[3], "event 288");
}

// Each call copies the current text, so an empty screen text overwrites "before".
TEST_F(ControllerTest, GetScreenTextCopiesTheScreensText) {
    ControllerPtr controller = OpenedController();
    std::string text = "before";
    controller->GetScreenText(text);
    EXPECT_EQ(text, "");
    TheScreen().ScreenText = "窗口";
    controller->GetScreenText(text);
    EXPECT_EQ(text, "窗口");
}

// ---- rights and start modes -------------------------------------------------------------------

struct ModeCase {
    int HostMode;
    int Rights;
    int FunctionMask;
    int StartMode;
    bool TakesParam;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << c.HostMode << ", rights " << c.Rights;
}

class SetModeTest : public ControllerTest, public ::testing::WithParamInterface<ModeCase> {};

// Rights map host bits onto FunctionMask with 256 always set. For example, rights 2 (delete) give
// 256|8 and rights 8 (edit) give 256|2. Rights 255 give 511. Start modes map 12 to 10, 13 to 11
// and 10 to 9, while 9, 11, 14 and -1 fall to 0. Only modes 7, 8 and 10 take the parameter.
TEST_P(SetModeTest, MapsRightsAndStartMode) {
    const ModeCase& c = GetParam();
    ControllerPtr controller = OpenedController();
    TheScreen().ModeParam = "before";
    ASSERT_EQ(controller->SetMode(c.HostMode, c.Rights, Variant("X")), 0);
    EXPECT_EQ(TheScreen().FunctionMask, c.FunctionMask);
    EXPECT_EQ(TheScreen().StartMode, c.StartMode);
    EXPECT_EQ(TheScreen().ModeParam.AsString(), c.TakesParam ? "X" : "before");
    // The buttons are refreshed once, after the rights and before the start mode.
    EXPECT_EQ(TakeLog(), Log{"UpdateButtons mask=" + std::to_string(c.FunctionMask) + " mode=0"});
}

// FunctionMask bits: 1 add, 2 edit, 4 query, 8 delete, 16 print, 32 approve, 64 unapprove,
// 128 void, 256 outside the mapping. Host bits: 1 add, 2 delete, 4 query, 8 edit, then the same.
INSTANTIATE_TEST_SUITE_P(
    Modes, SetModeTest,
    ::testing::Values(ModeCase{10, 0, 256, 9, true}, ModeCase{6, 255, 511, 0, false},
                      ModeCase{0, 2, 256 | 8, 0, false}, ModeCase{0, 8, 256 | 2, 0, false},
                      ModeCase{0, 1 | 4 | 16, 256 | 1 | 4 | 16, 0, false},
                      ModeCase{1, 255, 511, 1, false}, ModeCase{5, 255, 511, 5, false},
                      ModeCase{7, 255, 511, 7, true}, ModeCase{8, 255, 511, 8, true},
                      ModeCase{9, 255, 511, 0, false}, ModeCase{11, 255, 511, 0, false},
                      ModeCase{12, 255, 511, 10, false}, ModeCase{13, 255, 511, 11, false},
                      ModeCase{14, 255, 511, 0, false}, ModeCase{-1, 255, 511, 0, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
        const ModeCase& c = info.param;
        // A negative mode is spelled "Minus", since test names allow no '-': -1 with rights 255
        // gives "ModeMinus1Rights255".
        return "Mode" + std::string(c.HostMode < 0 ? "Minus" : "") +
               std::to_string(std::abs(c.HostMode)) + "Rights" + std::to_string(c.Rights);
    });

// Rights removed by an earlier call stay removed: after rights 0, rights 255 still leave only 256.
TEST_F(ControllerTest, RightsAreOnlyEverTakenAway) {
    ControllerPtr controller = OpenedController();
    controller->SetMode(0, 0, Variant());
    controller->SetMode(0, 255, Variant());
    EXPECT_EQ(TheScreen().FunctionMask, 256);
}

// ---- start conditions -------------------------------------------------------------------------

TEST_F(ControllerTest, SetParamsHandsOverTheConditionAndItsValue) {
    // A plain second element becomes the condition with no value, an array supplies both the
    // condition and the value, and Null clears the condition.
    ControllerPtr controller = OpenedController();
    EXPECT_EQ(controller->SetParams(VarArrayOf({"a", "TA001='X'"})), 0);
    EXPECT_EQ(TheScreen().StartCondition, "TA001='X'");
    EXPECT_TRUE(TheScreen().StartValue.IsEmpty());

    EXPECT_EQ(controller->SetParams(VarArrayOf({"a", VarArrayOf({"cond", 42})})), 0);
    EXPECT_EQ(TheScreen().StartCondition, "cond");
    EXPECT_EQ(TheScreen().StartValue.AsInteger(), 42);

    EXPECT_EQ(controller->SetParams(VarArrayOf({"a", Null()})), 0);
    EXPECT_EQ(TheScreen().StartCondition, "");
}

// A non-array, Null, or an array with fewer than two elements answers -1 and changes nothing.
TEST_F(ControllerTest, SetParamsAnswersMinusOneForWhatItCannotRead) {
    ControllerPtr controller = OpenedController();
    EXPECT_EQ(controller->SetParams(Variant("cond")), -1);
    EXPECT_EQ(controller->SetParams(Null()), -1);
    EXPECT_EQ(controller->SetParams(VarArrayOf({"only one"})), -1);
    EXPECT_EQ(TheScreen().StartCondition, "");
    // What was read before the failure stays.
    EXPECT_EQ(controller->SetParams(VarArrayOf({"a", VarArrayOf({"half"})})), -1);
    EXPECT_EQ(TheScreen().StartCondition, "half");
}

// ---- closing ----------------------------------------------------------------------------------

TEST_F(ControllerTest, ShowModalReturnsTheScreensDataAndClosesIt) {
    // Mode 7 takes "key" as its parameter. The driver callback sets ReturnData and an OK modal
    // result on the shown form, which gives ResultCode 1. Only the presence and the tail of the
    // log are checked, since the show steps before them are not pinned.
    ControllerPtr controller = OpenedController();
    controller->SetMode(7, 255, Variant("key"));
    TakeLog();
    driver.OnForm("TTestScreen", [](TCustomForm& form) {
        static_cast<TfrmRadical&>(form).ReturnData = "chosen";
        form.SetModalResult(mrOk);
    });
    Variant result;
    controller->ShowModal(result);

    EXPECT_EQ(result.AsString(), "chosen");
    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(controller->ResultCode, 1);
    EXPECT_EQ(controller->ReturnValue.AsString(), "chosen");
    Log log = TakeLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_NE(std::find(log.begin(), log.end(), "event 320"), log.end());
    EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"screen OnDestroy", "event 304"}));
}

TEST_F(ControllerTest, AUserCloseDestroysTheScreenAndANewOpenMakesAFreshOne) {
    ControllerPtr controller = OpenedController();
    controller->SetVisible(true);
    TheScreen().ReturnData = "kept";
    TakeLog();
    // Close only queues the close; ProcessMessages carries it out.
    TheScreen().Close();
    Application->ProcessMessages();

    EXPECT_TRUE(controller->IsClosed());
    EXPECT_EQ(controller->ResultCode, 2);
    EXPECT_EQ(controller->ReturnValue.AsString(), "kept");
    EXPECT_EQ(TakeLog(), (Log{"screen OnClose", "event 320", "screen OnDestroy", "event 304"}));

    int created = probe.ScreensCreated;
    // Reopening a closed controller creates a fresh screen and announces it again, with an empty
    // extra parameter.
    ASSERT_EQ(controller->Open(StartArray()), 0);
    EXPECT_EQ(probe.ScreensCreated, created + 1);
    EXPECT_EQ(TakeLog(), (Log{"event 256", "StartProgram "}));
}

// A silent close skips the screen's close handler and the event before destruction, and keeps only
// the destroy steps.
TEST_F(ControllerTest, CloseScreenClosesAndFreesUnlessSilent) {
    ControllerPtr loud = OpenedController();
    loud->CloseScreen(false);
    EXPECT_TRUE(loud->IsClosed());
    EXPECT_EQ(TakeLog(), (Log{"screen OnClose", "event 320", "screen OnDestroy", "event 304"}));

    ControllerPtr silent = OpenedController();
    silent->CloseScreen(true);
    EXPECT_TRUE(silent->IsClosed());
    EXPECT_EQ(TakeLog(), (Log{"screen OnDestroy", "event 304"}));
}

// Freeing an open controller runs the full close sequence and clears the probe's screen pointer.
TEST_F(ControllerTest, FreeingTheControllerClosesItsOpenScreenFirst) {
    ControllerPtr controller = OpenedController();
    controller->SetVisible(true);
    TakeLog();
    controller.reset();
    EXPECT_EQ(TakeLog(), (Log{"screen OnClose", "event 320", "screen OnDestroy", "event 304"}));
    EXPECT_EQ(probe.Screen, nullptr);
}

} // namespace
