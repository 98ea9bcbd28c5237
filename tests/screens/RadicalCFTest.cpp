/*
 * Tests the behaviour TfrmRadical gives its screens: deriving the program code and hosted state
 * from the module file, the stand-alone and hosted starts, turning rights texts into a bit set,
 * routing look-up keys and messages, the look-up combo's collect-then-write-back protocol, and
 * help topics. Every test runs on the RadicalCFTest fixture, which registers a scripted
 * host-manager class before any screen exists, because creating a screen connects to that manager
 * at once. Tests build screens through NewScreen or their own fixture and queue dialog answers on
 * the driver before the call that shows the dialog. TearDown then checks that the driver saw no
 * problems.
 */
#include "screens/RadicalCF.h"

#include "platform/controls/Keys.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

/// A screen that records the start arrays it is given.
class TScreenUnderTest : public TfrmRadical {
    DECLARE_CLASS(TScreenUnderTest, TfrmRadical)
    explicit TScreenUnderTest(TComponent* owner) : TfrmRadical(owner) {}

    // Calls the base first so its start work still runs, and records params even when the start is
    // refused. Clearing Accept makes the start report failure. The start made while the screen is
    // created also lands here, so Starts holds one entry right after NewScreen.
    bool StartProgram(const Variant& params) override {
        bool started = inherited::StartProgram(params);
        Starts.push_back(params);
        return started && Accept;
    }

    std::vector<Variant> Starts;
    // Shared by every instance and kept between tests, which is why SetUp sets it back to true.
    static inline bool Accept = true;
};

// Defines the StaticClass that DECLARE_CLASS pairs with; the empty builder adds nothing beyond the
// base's description.
const TClassInfo& TScreenUnderTest::StaticClass() {
    return DescribeClass<TScreenUnderTest>([](TClassBuilder<TScreenUnderTest>&) {});
}

using ScreenPtr = std::unique_ptr<TScreenUnderTest, TFreeObject>;

/// This test program is no host: every screen it makes starts stand-alone, with a host
/// manager it creates itself. The fixture registers one that counts its connections.
class RadicalCFTest : public ::testing::Test {
protected:
    // Holds the dialog answers the tests queue and the dialogs it saw; TearDown requires its
    // Problems() to be empty.
    TScriptedDriver driver;
    int connects = 0;

    void SetUp() override {
        // Clears messages posted by an earlier test, such as a queued close, so they cannot reach
        // this test's screens.
        ClearPostedMessages();
        TScreenUnderTest::Accept = true;
        // The factory makes a new table each time a manager is created; its lambdas capture this,
        // so every connection counts toward this test's connects.
        RegisterOleClass(HostManagerProgID, [this] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [this](DispatchArgs&) {
                ++connects;
                return Variant(0);
            });
            // Message texts read as their kind and code.
            manager->AddMethod("GetMessage", [](DispatchArgs& args) {
                // Joining the first two arguments puts the asked-for code into the dialog text,
                // where the tests search for it.
                return Variant(VarToStr(args[0]) + VarToStr(args[1]));
            });
            return DispatchPtr(manager);
        });
    }
    void TearDown() override {
        // Unregistering here lets a test replace or remove the class without leaking it into the
        // next test.
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    // Creating the screen already performs the stand-alone start; the TFreeObject deleter releases
    // it through the framework.
    static ScreenPtr NewScreen() { return ScreenPtr(NewObject<TScreenUnderTest>(nullptr)); }
};

TEST_F(RadicalCFTest, ProgramCodeComesFromTheModuleFileName) {
    struct Case {
        const char* File;
        const char* Code;
    };
    // In every case but the marked short name, the code is the base name without its extension and
    // last character, upper-cased, with "lib" dropped only for ".so" files.
    const Case cases[] = {
        {"/opt/site/programs/libCLNI07C.so", "CLNI07"},
        {"/App/libABCD12X.so", "ABCD12"},
        {"/x/libclni07c.so", "CLNI07"},
        {"/x/libABCD.so", ""},           // the step back runs past the start
        {"/usr/bin/CLNI07C", "CLNI07"},  // a program of its own has no extension
        {"/opt/v1.2/CLNI07C", "CLNI07"}, // a dot in a folder name does not count
        {"/x/CLNI07C.exe", "CLNI07"},
        {"/x/libCLNI07C", "LIBCLNI07"}, // only a shared library's name drops "lib"
        {"", ""},
    };
    ScreenPtr screen = NewScreen();
    for (const Case& c : cases) {
        // One screen serves all cases, so each SetProgramFile must fully replace the earlier
        // file's state.
        screen->SetProgramFile(c.File);
        // The "stale" preset shows GetProgramID overwrites its argument, with an empty string
        // where no code is found.
        std::string code = "stale";
        screen->GetProgramID(code);
        EXPECT_EQ(code, c.Code) << c.File;
    }
}

// Only the ".so" file counts as hosted here, and each new file switches the answer back.
TEST_F(RadicalCFTest, HostedFollowsTheProgramFileOnceItIsSet) {
    ScreenPtr screen = NewScreen();
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    EXPECT_TRUE(screen->IsHosted());
    screen->SetProgramFile("/opt/site/bin/CLNI07C");
    EXPECT_FALSE(screen->IsHosted());
    screen->SetProgramFile("/x/CLNI07C.EXE");
    EXPECT_FALSE(screen->IsHosted());
}

TEST_F(RadicalCFTest, OutsideAHostTheScreenStartsItselfWithTheFixedStartArray) {
    ScreenPtr screen = NewScreen();

    // The test binary is not a ".so" file, which is why the new screen counts as stand-alone.
    EXPECT_EQ(screen->ProgramFile, GetModuleFileName());
    EXPECT_FALSE(screen->IsHosted());
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(screen->HostManager().IsDispatch());
    ASSERT_EQ(screen->Starts.size(), 1u);
    // The first three elements become the session's user, company and database, as the next lines
    // check.
    EXPECT_TRUE(screen->Starts[0].SameAs(VarArrayOf({"KT", "VAZevi65", "VAZevi65", 0, Variant()})));
    EXPECT_EQ(screen->Session().UserID, "KT");
    EXPECT_EQ(screen->Session().CompanyID, "VAZevi65");
    EXPECT_EQ(screen->Session().DBName, "VAZevi65");
    // A stand-alone screen gets an empty array as its further start value.
    ASSERT_TRUE(screen->StartParam4.IsArray());
    EXPECT_EQ(screen->StartParam4.Array().Count(), 0);
    EXPECT_FALSE(screen->CloseOnPaint);
    EXPECT_FALSE(screen->Visible());
    EXPECT_EQ(screen->FunctionMask, 511);
    // These pause values are set on the global Application, so they persist into later tests.
    EXPECT_EQ(Application->HintPause(), 100);
    EXPECT_EQ(Application->HintHidePause(), 500000);
}

TEST_F(RadicalCFTest, AStandAloneStartThatFailsClosesTheScreenAtItsFirstPaint) {
    // Without the registered class the host manager cannot be created, and the start fails inside
    // NewScreen.
    UnregisterOleClass(HostManagerProgID);
    // Queued before NewScreen because the error dialog appears during creation.
    driver.AnswerDialog(mrOk);
    ScreenPtr screen = NewScreen();

    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Caption, "Error!!");
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);
    EXPECT_NE(driver.Dialogs()[0].Text.find(HostManagerProgID), std::string::npos);
    EXPECT_TRUE(screen->CloseOnPaint);

    // The screen is shown first so that the first paint, not creation, is what hides it.
    screen->Show();
    TRecordingCanvas canvas;
    screen->PaintTo(canvas);
    EXPECT_FALSE(screen->Visible());
}

TEST_F(RadicalCFTest, AStandAloneStartThatIsRefusedAlsoClosesAtThePaint) {
    // A refused start reaches the same CloseOnPaint state as a failed one.
    TScreenUnderTest::Accept = false;
    ScreenPtr screen = NewScreen();
    EXPECT_TRUE(screen->CloseOnPaint);
}

TEST_F(RadicalCFTest, AHostedStartTakesTheStartArray) {
    ScreenPtr screen = NewScreen();
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    // The screen is shown first, so the hidden state afterwards comes from the hosted start.
    screen->Show();
    // Elements 0 to 2 fill the session, element 3 the host window and element 4 StartParam4; the
    // program ID comes from the file set above.
    EXPECT_TRUE(screen->StartProgram(VarArrayOf({"U01", "C01", "DB01", 77, VarArrayOf({1, 2})})));

    EXPECT_FALSE(screen->Visible());
    EXPECT_EQ(screen->HostWindow, 77);
    EXPECT_TRUE(screen->StartParam4.SameAs(VarArrayOf({1, 2})));
    EXPECT_EQ(screen->Session().UserID, "U01");
    EXPECT_EQ(screen->Session().CompanyID, "C01");
    EXPECT_EQ(screen->Session().DBName, "DB01");
    EXPECT_EQ(screen->Session().ProgramID, "CLNI07");
}

TEST_F(RadicalCFTest, AHostedStartArrayOfFourElementsMakesTheScreenCloseItself) {
    ScreenPtr screen = NewScreen();
    int closes = 0;
    screen->OnClose = TCloseEvent([&](TObject*, TCloseAction&) { ++closes; });
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    Variant before = screen->StartParam4;
    // The error dialog appears inside StartProgram, so its answer must already be queued.
    driver.AnswerDialog(mrOk);
    // Even the short array reports success; it takes the host window and leaves StartParam4 as it
    // was.
    EXPECT_TRUE(screen->StartProgram(VarArrayOf({"U01", "C01", "DB01", 77})));
    EXPECT_TRUE(screen->StartParam4.SameAs(before));
    EXPECT_EQ(screen->HostWindow, 77);
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000038"), std::string::npos)
        << driver.Dialogs()[0].Text;
    // The close is posted rather than run at once, so it only fires when the queue is processed.
    Application->ProcessMessages();
    EXPECT_EQ(closes, 1);
}

} // namespace

namespace {

// ---- rights ----------------------------------------------------------------------------------

std::uint64_t BitsOf(std::initializer_list<std::pair<int, int>> ranges) {
    // Sets every bit from first to last inclusive for each pair; {{0, 2}, {5, 5}} gives 1+2+4+32 =
    // 39. Bounds must stay within 0..63 for the shift.
    std::uint64_t set = 0;
    for (auto [first, last] : ranges)
        for (int n = first; n <= last; ++n)
            set |= std::uint64_t{1} << n;
    return set;
}

struct RightsCase {
    const char* Name;
    const char* PowerData;
    std::uint64_t Expected;
};

// Every case keeps bits 0 to 14. The "three elements" case shows that 'Y' in elements 1 and 2 sets
// bits 30 and 31. Lower-case 'y' counts in element 1 but not in the functions element.
TEST_F(RadicalCFTest, RightsTextsBecomeTheRightsSet) {
    const RightsCase cases[] = {
        {"the full example", "Y,N,Y,NYYYYYYYYYYY,NNNNNNN,NNNNNNN",
         BitsOf({{0, 14}, {31, 33}, {36, 45}})},
        {"a short functions element", "Y,N,Y,NYYYYY,NNNNNNN,NNNNNNN",
         BitsOf({{0, 14}, {31, 31}, {37, 42}})},
        {"R reads only", "P,N,N,NNNNNNRRNNNN,NNNNNNN,NNNNNNN",
         BitsOf({{0, 14}, {34, 35}, {37, 37}})},
        {"element 1 in lower case", "P,y,n,N", BitsOf({{0, 14}, {30, 30}, {37, 37}})},
        {"lower case functions give nothing", "P,N,N,yyyyyyyyyyyy", BitsOf({{0, 14}, {37, 37}})},
        {"record-level rights of both group kinds", "P,N,Y,N,NYYYYYY,NYNNNNY",
         BitsOf({{0, 14}, {31, 31}, {37, 37}, {47, 52}, {54, 54}, {59, 59}})},
        // Fewer than six elements answer what they hold and never read past the end.
        {"one element", "CLNI07", BitsOf({{0, 14}, {37, 37}})},
        {"three elements", "CLNI07,Y,Y", BitsOf({{0, 14}, {30, 31}, {37, 37}})},
        {"trailing comma", "CLNI07,N,N,NNNNNNNNY,", BitsOf({{0, 14}, {36, 37}})},
    };
    ScreenPtr screen = NewScreen();
    for (const RightsCase& c : cases) {
        // The same screen is reused, and later cases expect fewer bits than earlier ones, so each
        // parse replaces the whole set rather than adding to it.
        screen->ParseRights(c.PowerData, "'QC'", "btnDelete=N");
        EXPECT_EQ(screen->RightsSet, c.Expected) << c.Name;
    }
    EXPECT_EQ(screen->GroupList, "'QC'");
    EXPECT_EQ(screen->ExPower, "btnDelete=N");
}

TEST_F(RadicalCFTest, AnEmptyRightsTextIsToldAndLocksThePages) {
    ScreenPtr screen = NewScreen();
    // The screen sets this value at creation, before any rights text is parsed.
    EXPECT_EQ(screen->RightsSet, 0x0FFFFFFFFFC07FFFULL) << "the creation default";
    driver.AnswerDialog(mrOk);
    // An empty text shows the E000004 dialog, answered in advance, and leaves only bits 15 to 29.
    screen->ParseRights("", "", "");
    EXPECT_EQ(screen->RightsSet, BitsOf({{15, 29}}));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000004"), std::string::npos);
}

} // namespace

namespace {

// ---- look-up keys, messages and the look-up combo's protocol --------------------------------

/// A screen whose F2 look-up asks the broker for the cleanroom look-up of its edit, as a
/// document screen does, and records the keys it is given.
class TLookupScreen : public TfrmRadical {
    DECLARE_CLASS(TLookupScreen, TfrmRadical)
    explicit TLookupScreen(TComponent* owner) : TfrmRadical(owner) {}

    void LookupF2(Word& key, TWinControl* control) override {
        inherited::LookupF2(key, control);
        // LookupMode is read during the call, so the combo test can see which mode each F2 ran in.
        Calls.push_back("F2 " + Name(control) + " mode " + std::to_string(LookupMode));
        // With no field set, F2 only records itself. Otherwise it asks for a look-up, which in
        // collecting mode is recorded rather than opened.
        if (LookUpField)
            OpenLookupEx(LookUpField, "CODE,NAME", false, false, VarArrayOf({"A"}), "01", "GMPME");
    }
    void LookupF3(Word& key, TWinControl* control) override {
        inherited::LookupF3(key, control);
        Calls.push_back("F3 " + Name(control));
    }
    void LookupF4(Word& key, TWinControl* control) override {
        inherited::LookupF4(key, control);
        Calls.push_back("F4 " + Name(control));
    }
    void LookupF11(Word& key, TWinControl* control) override {
        inherited::LookupF11(key, control);
        Calls.push_back("F11 " + Name(control));
    }

    // A null control is shown as "-".
    static std::string Name(TWinControl* control) { return control ? control->Name() : "-"; }

    std::vector<std::string> Calls;
    TField* LookUpField = nullptr;
};

const TClassInfo& TLookupScreen::StaticClass() {
    return DescribeClass<TLookupScreen>([](TClassBuilder<TLookupScreen>&) {});
}

class RadicalLookupTest : public RadicalCFTest {
protected:
    // The base SetUp runs first so the host manager exists before the screen is made. Both edits
    // are owned and parented by the screen, so they are freed with it.
    void SetUp() override {
        RadicalCFTest::SetUp();
        screen.reset(NewObject<TLookupScreen>(nullptr));
        edCode = new TEdit(screen.get());
        edCode->SetName("edCode");
        edCode->SetParent(screen.get());
        edName = new TEdit(screen.get());
        edName->SetName("edName");
        edName->SetParent(screen.get());
        dataSet.FieldDefs()->Add("CODE", ftString, 10);
        dataSet.FieldDefs()->Add("NAME", ftString, 20);
        dataSet.CreateDataSet();
    }
    void TearDown() override {
        // The screen and the edits it owns are freed before the base unregisters the manager and
        // checks the driver.
        screen.reset();
        RadicalCFTest::TearDown();
    }

    std::unique_ptr<TLookupScreen, TFreeObject> screen;
    TEdit* edCode = nullptr;
    TEdit* edName = nullptr;
    TClientDataSet dataSet{nullptr};
};

// Keys go to the focused edit, edName. Each message carries its control in LPARAM and focuses it
// first, so F3's message moves the focus back to edName. All eight calls run with LookupMode 0.
TEST_F(RadicalLookupTest, KeysAndMessagesReachTheLookUpOperationsWithTheirControl) {
    screen->Show();
    screen->FocusControl(edName);
    for (Word key : {VK_F2, VK_F3, VK_F4, VK_F11})
        Application->PressKey(key);
    // The messages name their control and move the focus to it.
    SendMessage(screen->Handle(), WM_LOOKUP_F2, 0, reinterpret_cast<LPARAM>(edCode));
    EXPECT_EQ(screen->ActiveControl(), edCode);
    SendMessage(screen->Handle(), WM_LOOKUP_F3, 0, reinterpret_cast<LPARAM>(edName));
    SendMessage(screen->Handle(), WM_LOOKUP_F4, 0, reinterpret_cast<LPARAM>(edCode));
    SendMessage(screen->Handle(), WM_LOOKUP_F11, 0, reinterpret_cast<LPARAM>(edName));
    EXPECT_EQ(screen->Calls, (std::vector<std::string>{"F2 edName mode 0", "F3 edName", "F4 edName",
                                                       "F11 edName", "F2 edCode mode 0",
                                                       "F3 edName", "F4 edCode", "F11 edName"}));
}

TEST_F(RadicalLookupTest, TheComboCollectsTheRequestAndHasItsChoiceWrittenBack) {
    dataSet.Append();
    screen->LookUpField = dataSet.FieldByName("CODE");
    screen->DateSeparator = "/";
    screen->DateOrder = 2;
    screen->FastInput = true;
    // This rights text is what makes both field groups visible in the collected parameters.
    screen->ParseRights("P,N,N,NNNNNNRY", "", "");

    TInteraParam param;
    // F2 runs in mode 1, which stores the look-up request in param instead of opening a window.
    // The request's arguments come back in reverse order: the last argument, "GMPME", is element
    // 0.
    screen->GetBaseClassParam(edCode, param);
    EXPECT_EQ(screen->LookupMode, LookupModeWindow) << "back to normal afterwards";
    ASSERT_TRUE(param.F2OpenParam.IsArray()) << "the request is recorded, no window opens";
    EXPECT_EQ(VarToStr(param.F2OpenParam[0]), "GMPME");
    EXPECT_EQ(VarToStr(param.F2OpenParam[1]), "01");
    EXPECT_TRUE(param.F2OpenParam[2].SameAs(VarArrayOf({"A"})));
    EXPECT_EQ(param.DateSeparator, "/");
    EXPECT_EQ(param.DateOrder, 2);
    EXPECT_TRUE(param.FieldGroupAVisible) << "R reads group A";
    EXPECT_TRUE(param.FieldGroupBVisible);
    EXPECT_TRUE(param.FastInput);
    EXPECT_EQ(param.UICodePage, screen->GetUICodePage());
    ASSERT_TRUE(param.ConvertUI);
    Variant text = "洁净室";
    param.ConvertUI(text);
    EXPECT_EQ(VarToStr(text), "洁净室") << "code page 936 converts nothing";
    EXPECT_TRUE(dataSet.FieldByName("CODE")->IsNull()) << "nothing written while collecting";

    // SetReturn runs F2 again in mode 2, which writes the chosen row's values into CODE and NAME
    // in field order, then resets the mode.
    screen->SetReturn(edCode, TInteraReturn{VarArrayOf({VarArrayOf({"R01", "Room 1"})})});
    EXPECT_EQ(screen->LookupMode, LookupModeWindow);
    EXPECT_EQ(dataSet.FieldByName("CODE")->AsString(), "R01");
    EXPECT_EQ(dataSet.FieldByName("NAME")->AsString(), "Room 1");
    EXPECT_EQ(screen->Calls, (std::vector<std::string>{"F2 edCode mode 1", "F2 edCode mode 2"}));
}

TEST_F(RadicalLookupTest, AnAnswerOfThreeRowsWritesThreeRecordsAndAppendsAFourth) {
    dataSet.Append();
    screen->LookUpField = dataSet.FieldByName("CODE");
    Variant rows = VarArrayOf({VarArrayOf({"R01", "Room 1"}), VarArrayOf({"R02", "Room 2"}),
                               VarArrayOf({"R03", "Room 3"})});
    // Each row fills a record that is posted, and a new record is appended after the last one. The
    // dataset therefore ends in insert mode with an empty CODE.
    screen->SetReturn(edCode, TInteraReturn{rows});
    EXPECT_EQ(dataSet.RecordCount(), 3) << "three posted";
    EXPECT_EQ(dataSet.State(), dsInsert) << "and a fourth appended";
    EXPECT_TRUE(dataSet.FieldByName("CODE")->IsNull());
    // Cancelling drops the appended record, so the walk sees only the three posted ones.
    dataSet.Cancel();
    dataSet.First();
    std::vector<std::string> codes;
    for (; !dataSet.Eof(); dataSet.Next())
        codes.push_back(dataSet.FieldByName("CODE")->AsString());
    EXPECT_EQ(codes, (std::vector<std::string>{"R01", "R02", "R03"}));
}

// ---- help ------------------------------------------------------------------------------------

TEST_F(RadicalCFTest, HelpTopicsFollowTheProgramCode) {
    struct Case {
        const char* File;
        const char* Prefix;
        const char* Topic;
    };
    const Case cases[] = {
        {"/x/libABCI07C.so", "ABC", "11070000"}, {"/x/libABCQ12C.so", "ABC", "14120000"},
        {"/x/libABCM03C.so", "ABC", "84030000"}, {"/x/libabca05c.so", "ABC", "64050000"},
        {"/x/libABCD12C.so", nullptr, nullptr}, // no help for that kind
        {"/x/libABCD.so", nullptr, nullptr},    // no program code
    };
    std::vector<Variant> calls;
    // Replaces the fixture's manager with one that also answers CallHelp and records its first
    // argument; TearDown still unregisters it.
    UnregisterOleClass(HostManagerProgID);
    RegisterOleClass(HostManagerProgID, [&calls] {
        auto manager = std::make_shared<DispatchTable>();
        manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
        manager->AddMethod("CallHelp", [&calls](DispatchArgs& args) {
            calls.push_back(args[0]);
            return Variant();
        });
        return DispatchPtr(manager);
    });
    for (const Case& c : cases) {
        calls.clear();
        // A new screen is made for each case so that it connects to this recording manager.
        ScreenPtr screen = NewScreen();
        screen->SetProgramFile(c.File);
        std::string code;
        screen->GetProgramID(code);
        // The program code is copied onto the broker before ShowHelp runs.
        screen->Broker->ProgramID = code;
        screen->ShowHelp();
        // Cases without a prefix expect ShowHelp to make no CallHelp call.
        if (!c.Prefix) {
            EXPECT_TRUE(calls.empty()) << c.File;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.File;
        EXPECT_TRUE(calls[0].SameAs(VarArrayOf({c.Prefix, c.Topic}))) << c.File;
    }
}

} // namespace
