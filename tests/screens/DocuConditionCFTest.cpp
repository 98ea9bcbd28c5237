/*
 * Drives AskPlanName, the dialog that asks for a plan name on a screen, through a scripted driver
 * that plays the form and answers message dialogs in the order they are queued. The fixture
 * registers a host manager whose GetMessage joins its two arguments. It also installs a validator
 * whose CheckValue records a key built from its arguments and reports a name as used only for one
 * plan of user QC01 in program CLNI07C. The tests cover trimming, the empty and over-long
 * refusals, the replace confirmation and cancelling.
 */
#include "screens/DocuConditionCF.h"

#include "broker/Brokers.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/RadicalCF.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

/// The plan-name dialog on a screen of user QC01 in program CLNI07C, whose validator knows
/// the plan "每日巡检" of that user and program.
class DocuConditionTest : public ::testing::Test {
protected:
    // The host manager class is registered before the screen is created and unregistered in
    // TearDown after the screen is freed.
    void SetUp() override {
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            manager->AddMethod("GetMessage", [](DispatchArgs& args) {
                return Variant(VarToStr(args[0]) + VarToStr(args[1]));
            });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TfrmRadical>(nullptr));
        screen->SetCaption("洁净室检验");
        screen->Broker->UserID = "QC01";
        screen->Broker->ProgramID = "CLNI07C";
        auto validator = std::make_shared<DispatchTable>();
        // The first two arguments are joined with the three entries of the array in args[3]. The
        // recorded keys let tests check what was asked, and that nothing was asked on cancel.
        validator->AddMethod("CheckValue", [this](DispatchArgs& args) {
            const std::string key = VarToStr(args[0]) + "/" + VarToStr(args[1]) + "/" +
                                    VarToStr(args[3][0]) + "/" + VarToStr(args[3][1]) + "/" +
                                    VarToStr(args[3][2]);
            asked.push_back(key);
            // True means the name is already used, which leads to the replace confirmation.
            return Variant(key == "DOCUS/01/每日巡检/QC01/CLNI07C");
        });
        screen->Broker->Validator = Variant(DispatchPtr(validator));
    }
    // The screen is freed before the class is unregistered; any problem the driver noted makes
    // Problems() non-empty and fails the test.
    void TearDown() override {
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    /// Types the name and presses OK.
    static std::function<void(TfrmDocuCondition&)> Enter(const std::string& name) {
        // Returns a script step, so a test can queue it for one form visit or call it directly
        // inside another step.
        return [name](TfrmDocuCondition& form) {
            form.edConName->SetText(name);
            form.btnOk->Click();
        };
    }

    // Passes nullptr as the second argument; name and replace are both out parameters.
    bool Ask(std::string& name, bool& replace) {
        return AskPlanName(screen.get(), nullptr, name, replace);
    }

    TScriptedDriver driver;
    std::vector<std::string> asked;
    std::unique_ptr<TfrmRadical, TFreeObject> screen;
};

// Surrounding spaces are trimmed before the check, so the validator is asked about the trimmed
// name and no message dialog appears.
TEST_F(DocuConditionTest, ANewNameClosesWithoutReplacing) {
    driver.OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
        EXPECT_EQ(form.Caption(), "洁净室检验") << "the caption is the screen's";
        EXPECT_EQ(form.edConName->MaxLength(), DocuConditionNameMax);
        form.edConName->SetText("  周报  ");
        form.btnOk->Click();
    });
    std::string name;
    // replace starts true to show that a new name sets it back to false.
    bool replace = true;
    ASSERT_TRUE(Ask(name, replace));
    EXPECT_EQ(name, "周报");
    EXPECT_FALSE(replace);
    EXPECT_EQ(asked, std::vector<std::string>{"DOCUS/01/周报/QC01/CLNI07C"});
    EXPECT_TRUE(driver.Dialogs().empty());
}

// After the error dialog is acknowledged, the same form is visited again with focus back on the
// name edit.
TEST_F(DocuConditionTest, AnEmptyNameIsRefusedAndTheDialogStaysOpen) {
    driver.OnForm<TfrmDocuCondition>(Enter("   "))
        .AnswerDialog(mrOk)
        .OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
            EXPECT_TRUE(form.Visible());
            EXPECT_EQ(form.ActiveControl(), form.edConName);
            Enter("周报")(form);
        });
    std::string name;
    bool replace = false;
    ASSERT_TRUE(Ask(name, replace));
    EXPECT_EQ(name, "周报");
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Type, mtError);
    EXPECT_EQ(driver.Dialogs()[0].Text, "方案名不可空白!");
}

// Cancel on the confirmation returns to the name. Pressing OK again with the same used name asks
// again, and OK then confirms, so two confirmation dialogs are recorded.
TEST_F(DocuConditionTest, AUsedNameIsReplacedOnlyWhenTheUserAgrees) {
    driver.OnForm<TfrmDocuCondition>(Enter("每日巡检"))
        .AnswerDialog(mrCancel) // back to the name
        .OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
            EXPECT_TRUE(form.Visible());
            form.btnOk->Click();
        })
        .AnswerDialog(mrOk);
    std::string name;
    bool replace = false;
    ASSERT_TRUE(Ask(name, replace));
    EXPECT_EQ(name, "每日巡检");
    EXPECT_TRUE(replace);
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[0].Type, mtConfirmation);
    EXPECT_EQ(driver.Dialogs()[0].Text, "此方案名已存在！是否将原来的方案替换为此方案?");
}

// The 20 characters are multibyte text, so the limit counts characters and not bytes; a 21st
// character gives the error.
TEST_F(DocuConditionTest, TwentyCharactersAreANameTwentyOneAreNot) {
    const std::string twenty = "洁净室一二三四五六七八九十甲乙丙丁戊己庚";
    driver.OnForm<TfrmDocuCondition>(Enter(twenty + "辛"))
        .AnswerDialog(mrOk)
        .OnForm<TfrmDocuCondition>(Enter(twenty));
    std::string name;
    bool replace = false;
    ASSERT_TRUE(Ask(name, replace));
    EXPECT_EQ(name, twenty);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "方案名不可超过20个字!");
}

TEST_F(DocuConditionTest, CancelGivesNoName) {
    driver.OnForm<TfrmDocuCondition>([](TfrmDocuCondition& form) {
        form.edConName->SetText("周报");
        form.btnCancel->Click();
    });
    // Cancel clears name and replace even though both started filled, and the validator is never
    // consulted.
    std::string name = "old";
    bool replace = true;
    EXPECT_FALSE(Ask(name, replace));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(replace);
    EXPECT_TRUE(asked.empty());
}

} // namespace
