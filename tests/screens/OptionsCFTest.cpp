/*
 * Drives the options dialog modally on a radical screen whose broker counter is replaced by a
 * dispatch table, and checks which user settings the dialog writes back. SetUp registers a host
 * manager whose Connect answers 0, builds the screen with fixed user, company and program IDs,
 * then installs the counter. Run queues a scripted action for the dialog before ShowModal, so each
 * action has to end by clicking OK or Cancel. The counter answers GetUserDefine only for the
 * number-fields section, from numberSection, and appends every SetUserDefine to written, so each
 * test compares written against the exact writes expected.
 */
#include "screens/OptionsCF.h"

#include "broker/Brokers.h"
#include "personal/UserDefINI.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/RadicalCF.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// The options dialog on a screen whose counter keeps the number display section given and
/// records every "SetUserDefine" as "program|path|value".
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The host manager class is registered before the screen exists and unregistered only
        // after TearDown frees the screen, so it is registered for the whole life of the screen.
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TfrmRadical>(nullptr));
        screen->Broker->UserID = "QC01";
        screen->Broker->CompanyID = "DEMO";
        screen->Broker->ProgramID = "CLNI07";
        auto counter = std::make_shared<DispatchTable>();
        // Argument 0 is the function name and argument 1 a parameter array. For GetUserDefine,
        // element 3 names the section. For SetUserDefine, elements 2, 3 and 4 are recorded as
        // program, path and value.
        counter->AddMethod("GETCOUNTER", [this](DispatchArgs& args) {
            const std::string function = VarToStr(args[0]);
            const Variant& params = args[1];
            if (function == "GetUserDefine")
                return VarToStr(params[3]) == NumberFieldsSection ? Variant(numberSection)
                                                                  : Variant();
            if (function == "SetUserDefine")
                written.push_back(VarToStr(params[2]) + "|" + VarToStr(params[3]) + "|" +
                                  VarToStr(params[4]));
            // Every other function answers an empty string, and so does SetUserDefine once it has
            // been recorded.
            return Variant("");
        });
        screen->Broker->Counter = Variant(DispatchPtr(counter));
    }
    void TearDown() override {
        // The screen is freed before its host class is unregistered, and Problems is checked last
        // so anything the driver reported during the test fails it.
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    // Queues the action for the next TfrmOptions the driver sees, then creates the dialog owned by
    // the screen and shows it modally. Returns true only for mrOk. The unique_ptr frees the dialog
    // once ShowModal returns, so written is complete by then.
    bool Run(std::function<void(TfrmOptions&)> action) {
        driver.OnForm<TfrmOptions>(std::move(action));
        std::unique_ptr<TfrmOptions, TFreeObject> dialog(NewObject<TfrmOptions>(screen.get()));
        return dialog->ShowModal() == mrOk;
    }

    TScriptedDriver driver;
    std::string numberSection;
    std::vector<std::string> written;
    std::unique_ptr<TfrmRadical, TFreeObject> screen;
};

// numberSection is left empty, so only the unticked focus box is written. It goes under
// AllProgramsCode rather than the screen's program CLNI07.
TEST_F(OptionsTest, OnlyTheChangedSettingIsWrittenForEveryProgram) {
    ASSERT_TRUE(Run([](TfrmOptions& dialog) {
        EXPECT_EQ(dialog.Caption(), "选项");
        EXPECT_TRUE(dialog.pnlNumber->Visible());
        EXPECT_FALSE(dialog.pnlMoney->Visible());
        dialog.chkFocusPageOne->SetChecked(false);
        dialog.btnOK->Click();
    }));
    EXPECT_EQ(written, std::vector<std::string>{std::string(AllProgramsCode) +
                                                "|InputSettings001/IsFocusPageOne|False"});
}

TEST_F(OptionsTest, ColoursAndFuzzyInputAreThisProgramsAndNothingIsWrittenOnCancel) {
    ASSERT_TRUE(Run([](TfrmOptions& dialog) {
        dialog.chkColorManage->SetChecked(true);
        dialog.chkFastInput->SetChecked(false);
        dialog.btnOK->Click();
    }));
    EXPECT_EQ(written,
              (std::vector<std::string>{"CLNI07|InputSettings003/IsColorManage|True",
                                        "CLNI07|InputSettings004/FastInputEnabled|False"}));
    written.clear();
    EXPECT_FALSE(Run([](TfrmOptions& dialog) {
        dialog.chkKeepOnAdd->SetChecked(false);
        dialog.btnCancel->Click();
    }));
    EXPECT_TRUE(written.empty());
}

TEST_F(OptionsTest, TheNumberSectionTicksItsBoxesAndOneChangeWritesAllFour) {
    numberSection = "<NumberFieldsSetting><QuantityFieldAutoZero>false</QuantityFieldAutoZero>"
                    "<QuantityFieldThousand>TRUE</QuantityFieldThousand>"
                    "<MoneyFieldAutoZero>False</MoneyFieldAutoZero></NumberFieldsSetting>";
    ASSERT_TRUE(Run([](TfrmOptions& dialog) {
        EXPECT_FALSE(dialog.chkNumberAutoZero->Checked());
        EXPECT_TRUE(dialog.chkNumberThousand->Checked()) << "the case of True does not count";
        EXPECT_FALSE(dialog.chkMoneyAutoZero->Checked());
        EXPECT_TRUE(dialog.chkMoneyThousand->Checked()) << "a missing element ticks its box";
        EXPECT_EQ(dialog.lblNumberExample->Caption(), "9,999,999.9");
        EXPECT_EQ(dialog.lblMoneyExample->Caption(), "9,999,999.9");
        // Setting ItemIndex does not switch panels by itself, so OnClick is fired by hand to swap
        // the number panel for the money panel.
        dialog.lstType->SetItemIndex(1);
        dialog.lstType->OnClick(dialog.lstType);
        EXPECT_TRUE(dialog.pnlMoney->Visible());
        EXPECT_FALSE(dialog.pnlNumber->Visible());
        dialog.chkMoneyAutoZero->SetChecked(true);
        // Auto zero on money pads the example to two decimals, so 9,999,999.9 becomes
        // 9,999,999.90. Clearing thousand then drops the separators, giving 9999999.90.
        EXPECT_EQ(dialog.lblMoneyExample->Caption(), "9,999,999.90") << "two amount digits";
        dialog.chkMoneyThousand->SetChecked(false);
        EXPECT_EQ(dialog.lblMoneyExample->Caption(), "9999999.90");
        dialog.chkNumberAutoZero->SetChecked(true);
        // Number auto zero pads to three decimals instead, so the number example becomes
        // 9,999,999.900.
        EXPECT_EQ(dialog.lblNumberExample->Caption(), "9,999,999.900");
        dialog.btnOK->Click();
    }));
    // Three boxes changed, yet the section is written once under the path "." as the whole text
    // NumberFieldsSettingText builds from the four final box states.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::string(AllProgramsCode) + "|.|" +
                              NumberFieldsSettingText(true, true, true, false));
}

} // namespace
