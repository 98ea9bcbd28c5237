// The two dialogs of the sign-off: the send dialog and the status window.
#include "screens/FAXInfo.h"
#include "screens/SetAXINFO.h"

#include "platform/controls/Keys.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/StdCtrls.h"
#include "runtime/LibStrs.h"
#include "screens/RadicalCF.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class SignOffDialogsTest : public ::testing::Test {
protected:
    // The host manager class is registered before the screen is built, so it is in place for the
    // screen's whole life. Its Connect method answers 0.
    void SetUp() override {
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TfrmRadical>(nullptr));
        auto lookupWindow = std::make_shared<DispatchTable>();
        // F2GetData keeps its first argument in request and answers one row of four values. The
        // dialog takes the code QA01 from that row's first column.
        lookupWindow->AddMethod("F2GetData", [this](DispatchArgs& args) {
            request = args[0];
            return VarArrayOf({VarArrayOf({"QA01", "张敏", "QA", "质量保证部"})});
        });
        screen->Broker->LookupWindow = Variant(DispatchPtr(lookupWindow));
    }
    // The screen is destroyed before its host class is unregistered. Any problem the scripted
    // driver noted, such as an unexpected dialog, then fails the test.
    void TearDown() override {
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    TScriptedDriver driver;
    Variant request;
    std::unique_ptr<TfrmRadical, TFreeObject> screen;
};

TEST_F(SignOffDialogsTest, TheSendDialogAnswersUrgencyAndTheLookedUpPerson) {
    // The script picks the list entry at index 1, which comes back as urgency 2. It then presses
    // F2 in ed02 to look up the person and confirms with OK.
    driver.OnForm<TfrmSetAXINFO>([](TfrmSetAXINFO& form) {
        form.cbo01->UserSelect(1);
        form.FocusControl(form.ed02);
        Application->PressKey(VK_F2);
        form.btnOK->Click();
    });
    Variant info;
    ASSERT_TRUE(AskFlowSendInfo(screen.get(), info));
    EXPECT_TRUE(info.SameAs(VarArrayOf({2, "QA01"})));
    ASSERT_TRUE(request.IsArray());
    EXPECT_EQ(VarToStr(request[0]), "KTRMA");

    // When the dialog is cancelled, the function returns false and leaves the passed variant
    // untouched.
    driver.CloseForm("TfrmSetAXINFO", mrCancel);
    Variant unchanged = "unchanged";
    EXPECT_FALSE(AskFlowSendInfo(screen.get(), unchanged));
    EXPECT_EQ(VarToStr(unchanged), "unchanged");
}

// Each row has ten values. Only the role in position 3 and the result in position 6 vary between
// rows.
Variant StatusRow(const char* role, const char* result) {
    return VarArrayOf({"1", "0", role, "2024/01/05 08:00", "2024/01/05 09:30", result, "QA01",
                       "张敏", "QA01", "张敏"});
}

TEST_F(SignOffDialogsTest, TheStatusWindowShowsOneLinePerStepAndSavesAlignedText) {
    std::unique_ptr<TfrmAXInfo, TFreeObject> form(NewObject<TfrmAXInfo>(screen.get()));
    // The empty variant ends the list, so two steps plus the caption line give three rows.
    form->FillStatus(VarArrayOf(
        {StatusRow("质量保证部经理审核", "同意"), StatusRow("QA", "不同意"), Variant()}));
    TStringGrid& grid = *form->StringGrid1;
    EXPECT_EQ(grid.RowCount(), 3) << "the caption line and two steps";
    EXPECT_EQ(grid.Cells(3, 0), "流程角色");
    EXPECT_EQ(grid.Cells(0, 2), "2");
    EXPECT_EQ(grid.Cells(3, 1), "质量保证部经理审核");
    // The longest role is 9 characters, which is 18 bytes in code page 936. That gives 18 * 8 + 5
    // = 149 pixels.
    EXPECT_EQ(grid.ColWidths(3), 18 * 8 + 5) << "widened to the longest text";
    EXPECT_EQ(grid.ColWidths(1), 37) << "never narrower than designed";

    // ChooseFile answers the save dialog that N1Click opens. The first three lines of the written
    // text are then split out.
    TempFolder folder;
    std::string file = folder.Path() + "status.txt";
    driver.ChooseFile(file);
    form->N1Click(nullptr);
    std::string text = ReadFileText(file);
    std::string lines[3];
    std::size_t at = 0;
    for (std::string& line : lines) {
        std::size_t end = text.find('\n', at);
        line = text.substr(at, end - at);
        at = end + 1;
    }
    // Widths are compared in code page 936 bytes, because the padding counts bytes, not
    // characters.
    EXPECT_EQ(WideToCodePage(lines[0], 936).size(), WideToCodePage(lines[1], 936).size())
        << "every line as wide as the others";
    // Column 0 is 37 pixels: round(32 / 8) + 5 = 9 bytes; column 3 is 149: 23 bytes.
    EXPECT_EQ(lines[1].substr(0, 9), "1        ");
    // Columns 0 to 2 take 9 bytes each, so column 3 starts at byte 27. Its caption is 8 bytes,
    // padded with 15 spaces to 23.
    EXPECT_EQ(WideToCodePage(lines[0], 936).substr(9 + 9 + 9, 23),
              WideToCodePage("流程角色" + std::string(15, ' '), 936));
    // After a successful save, the file is handed to the shell exactly once.
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    EXPECT_EQ(driver.ShellCalls()[0].File, file);
}

TEST_F(SignOffDialogsTest, NoStepsGiveOneEmptyLine) {
    std::unique_ptr<TfrmAXInfo, TFreeObject> form(NewObject<TfrmAXInfo>(screen.get()));
    // With only the terminating variant, the grid keeps the caption line and one empty row.
    form->FillStatus(VarArrayOf({Variant()}));
    EXPECT_EQ(form->StringGrid1->RowCount(), 2);
    EXPECT_EQ(form->StringGrid1->Cells(0, 1), "");
}

TEST_F(SignOffDialogsTest, AFileThatCannotBeWrittenIsToldAndNotOpened) {
    std::unique_ptr<TfrmAXInfo, TFreeObject> form(NewObject<TfrmAXInfo>(screen.get()));
    form->FillStatus(VarArrayOf({StatusRow("QA", "同意"), Variant()}));
    // A folder that does not exist makes the write fail. The scripted OK dismisses the message,
    // and no shell call follows.
    driver.ChooseFile("/nonexistent-folder/status.txt").AnswerDialog(mrOk);
    form->N1Click(nullptr);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "文档保存失败 !");
    EXPECT_EQ(driver.Dialogs()[0].Caption, "Information");
    EXPECT_TRUE(driver.ShellCalls().empty());
}

} // namespace
