#include "screens/RadicalCF.h"

#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

/// A screen that records the start arrays it is given.
class TScreenUnderTest : public TfrmRadical {
    DECLARE_CLASS(TScreenUnderTest, TfrmRadical)
    explicit TScreenUnderTest(TComponent* owner) : TfrmRadical(owner) {}

    bool StartProgram(const Variant& params) override {
        bool started = inherited::StartProgram(params);
        Starts.push_back(params);
        return started && Accept;
    }

    std::vector<Variant> Starts;
    static inline bool Accept = true;
};

const TClassInfo& TScreenUnderTest::StaticClass() {
    return DescribeClass<TScreenUnderTest>([](TClassBuilder<TScreenUnderTest>&) {});
}

using ScreenPtr = std::unique_ptr<TScreenUnderTest, TFreeObject>;

/// This test program is no host: every screen it makes starts stand-alone, with a host
/// manager it creates itself. The fixture registers one that counts its connections.
class RadicalCFTest : public ::testing::Test {
protected:
    TScriptedDriver driver;
    int connects = 0;

    void SetUp() override {
        ClearPostedMessages();
        TScreenUnderTest::Accept = true;
        RegisterOleClass(HostManagerProgID, [this] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [this](DispatchArgs&) {
                ++connects;
                return Variant(0);
            });
            // Message texts read as their kind and code.
            manager->AddMethod("GetMessage", [](DispatchArgs& args) {
                return Variant(VarToStr(args[0]) + VarToStr(args[1]));
            });
            return DispatchPtr(manager);
        });
    }
    void TearDown() override {
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    static ScreenPtr NewScreen() { return ScreenPtr(NewObject<TScreenUnderTest>(nullptr)); }
};

TEST_F(RadicalCFTest, ProgramCodeComesFromTheModuleFileName) {
    struct Case {
        const char* File;
        const char* Code;
    };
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
        screen->SetProgramFile(c.File);
        std::string code = "stale";
        screen->GetProgramID(code);
        EXPECT_EQ(code, c.Code) << c.File;
    }
}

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

    EXPECT_EQ(screen->ProgramFile, GetModuleFileName());
    EXPECT_FALSE(screen->IsHosted());
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(screen->HostManager().IsDispatch());
    ASSERT_EQ(screen->Starts.size(), 1u);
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
    EXPECT_EQ(Application->HintPause(), 100);
    EXPECT_EQ(Application->HintHidePause(), 500000);
}

TEST_F(RadicalCFTest, AStandAloneStartThatFailsClosesTheScreenAtItsFirstPaint) {
    UnregisterOleClass(HostManagerProgID);
    driver.AnswerDialog(mrOk);
    ScreenPtr screen = NewScreen();

    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Caption, "Error!!");
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);
    EXPECT_NE(driver.Dialogs()[0].Text.find(HostManagerProgID), std::string::npos);
    EXPECT_TRUE(screen->CloseOnPaint);

    screen->Show();
    TRecordingCanvas canvas;
    screen->PaintTo(canvas);
    EXPECT_FALSE(screen->Visible());
}

TEST_F(RadicalCFTest, AStandAloneStartThatIsRefusedAlsoClosesAtThePaint) {
    TScreenUnderTest::Accept = false;
    ScreenPtr screen = NewScreen();
    EXPECT_TRUE(screen->CloseOnPaint);
}

TEST_F(RadicalCFTest, AHostedStartTakesTheStartArray) {
    ScreenPtr screen = NewScreen();
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    screen->Show();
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
    driver.AnswerDialog(mrOk);
    EXPECT_TRUE(screen->StartProgram(VarArrayOf({"U01", "C01", "DB01", 77})));
    EXPECT_TRUE(screen->StartParam4.SameAs(before));
    EXPECT_EQ(screen->HostWindow, 77);
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_NE(driver.Dialogs()[0].Text.find("E000038"), std::string::npos)
        << driver.Dialogs()[0].Text;
    Application->ProcessMessages();
    EXPECT_EQ(closes, 1);
}

} // namespace
