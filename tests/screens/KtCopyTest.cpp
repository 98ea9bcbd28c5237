/*
 * Tests TfrmCopy and ShowCopyDialog, the dialog that copies a document. On its first page the user
 * gives the keys of a source document, and the owner screen loads it through ICopySourceLoader. On
 * the second page the new keys are entered into the header dataset. TCopyingScreen records each
 * key array it is asked to load and answers fixed head, extra and body arrays, or fails when Found
 * is false. The fixture's header dataset has three key fields with display labels and one posted
 * record.
 */
#include "screens/KtCopy.h"

#include "controls/F2Button.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Dispatch.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "screens/RadicalCF.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

/// A document screen that loads copy sources: it records the keys and answers the values.
class TCopyingScreen : public TfrmRadical, public ICopySourceLoader {
    DECLARE_CLASS(TCopyingScreen, TfrmRadical)
    explicit TCopyingScreen(TComponent* owner) : TfrmRadical(owner) {}

    // Every call records the keys, even when Found is false; a failed load returns false without
    // touching the outputs.
    bool LoadCopySource(const Variant& keys, Variant& headValues, Variant& extras,
                        Variant& bodyRows) override {
        Keys.push_back(keys);
        if (!Found)
            return false;
        headValues = VarArrayOf({"head"});
        extras = VarArrayOf({"extra"});
        bodyRows = VarArrayOf({"row"});
        return true;
    }
    // Runs the base look-up first, then records the focused control's name, or '-' when there is
    // none.
    void LookupF2(Word& key, TWinControl* control) override {
        TfrmRadical::LookupF2(key, control);
        LookedUp.push_back(control ? control->Name() : "-");
    }

    std::vector<Variant> Keys;
    std::vector<std::string> LookedUp;
    bool Found = true;
};

const TClassInfo& TCopyingScreen::StaticClass() {
    return DescribeClass<TCopyingScreen>([](TClassBuilder<TCopyingScreen>&) {});
}

class CopyDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOleClass(HostManagerProgID, [] {
            auto manager = std::make_shared<DispatchTable>();
            manager->AddMethod("Connect", [](DispatchArgs&) { return Variant(0); });
            return DispatchPtr(manager);
        });
        screen.reset(NewObject<TCopyingScreen>(nullptr));
        header.SetName("cdsMain");
        header.FieldDefs()->Add("TA001", ftString, 4);
        header.FieldDefs()->Add("TA002", ftString, 11);
        header.FieldDefs()->Add("TA027", ftString, 4);
        header.CreateDataSet();
        header.FieldByName("TA001")->SetDisplayLabel("单别");
        header.FieldByName("TA002")->SetDisplayLabel("单号");
        header.FieldByName("TA027")->SetDisplayLabel("次数");
        // The posted record gives the source edits their starting values, such as 20240101001 for
        // TA002.
        header.Append();
        header.FieldByName("TA001")->SetAsString("QC11");
        header.FieldByName("TA002")->SetAsString("20240101001");
        header.FieldByName("TA027")->SetAsString("1");
        header.Post();
        source.SetDataSet(&header);
    }
    void TearDown() override {
        screen.reset();
        UnregisterOleClass(HostManagerProgID);
        EXPECT_EQ(driver.Problems(), "");
    }

    TScriptedDriver driver;
    std::unique_ptr<TCopyingScreen, TFreeObject> screen;
    TClientDataSet header{nullptr};
    TDataSource source{nullptr};
};

// The key list is split on commas and spaces are ignored. Three keys show three source and
// destination rows, and every key but the last gets a look-up button, so a single key gets none.
TEST_F(CopyDialogTest, ThreeKeysShowThreeRowsAndLookUpButtonsForTheFirstTwo) {
    std::unique_ptr<TfrmCopy, TFreeObject> dialog(NewObject<TfrmCopy>(screen.get()));
    ASSERT_TRUE(dialog->SetupCopyFields(&header, &source, "TA001, TA002,TA027"));
    EXPECT_EQ(dialog->PageControl1->ActivePage(), dialog->tbsSource);
    for (int i = 0; i < CopyKeyRows; ++i) {
        EXPECT_EQ(dialog->edSource[i]->Visible(), i < 3) << i;
        EXPECT_EQ(dialog->edDest[i]->Visible(), i < 3) << i;
        EXPECT_EQ(dialog->btnDest[i]->Visible(), i < 2) << i;
    }
    EXPECT_EQ(dialog->lblSource[1]->Caption(), "单号");
    EXPECT_EQ(dialog->lblDest[2]->Caption(), "次数");
    EXPECT_EQ(dialog->edSource[1]->Text(), "20240101001");
    // Destination edits are data-aware and bound to the header fields through the given data
    // source.
    EXPECT_EQ(dialog->edDest[0]->DataField(), "TA001");
    EXPECT_EQ(dialog->edDest[0]->DataSource(), &source);

    std::unique_ptr<TfrmCopy, TFreeObject> single(NewObject<TfrmCopy>(screen.get()));
    ASSERT_TRUE(single->SetupCopyFields(&header, &source, "TA002"));
    EXPECT_FALSE(single->btnDest[0]->Visible()) << "one key: no look-up button";
}

// An unknown field makes the set-up fail with one error message, and ShowCopyDialog returns false.
TEST_F(CopyDialogTest, AnUnknownFieldStopsTheSetUp) {
    driver.AnswerDialog(mrOk);
    Variant r1, r2, r3;
    EXPECT_FALSE(ShowCopyDialog(screen.get(), &header, &source, false, r1, r2, r3, "TA001,TX999"));
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "Error happend in KtCopy");
}

// OK with an empty source key shows an error naming the field's label and refocuses the edit. With
// the key filled, OK loads the source and moves to the destination page. A freshly appended record
// leaves the new keys empty, which is refused the same way, and filling TA001 and TA002 lets OK
// close the dialog.
TEST_F(CopyDialogTest, TheSourceKeysLoadTheSourceAndTheNewKeysMustBeFilled) {
    driver
        .OnForm<TfrmCopy>([](TfrmCopy& form) {
            form.edSource[0]->SetText("");
            form.BBOK->Click(); // an empty source key is refused
        })
        .AnswerDialog(mrOk)
        .OnForm<TfrmCopy>([this](TfrmCopy& form) {
            EXPECT_EQ(form.ActiveControl(), form.edSource[0]);
            form.edSource[0]->SetText("QC11");
            form.BBOK->Click();
            EXPECT_EQ(form.PageControl1->ActivePage(), form.tbsDest);
            EXPECT_EQ(form.ActiveControl(), form.edDest[0]);
            // F2 asks the owner screen, which decides the look-up of the new keys.
            Application->PressKey(VK_F2);
            // The destination edit for the first key is named edDest1, counting from one.
            EXPECT_EQ(screen->LookedUp, (std::vector<std::string>{"edDest1"}));
            header.Append();
            form.BBOK->Click(); // the new keys are empty: refused
        })
        .AnswerDialog(mrOk)
        .OnForm<TfrmCopy>([this](TfrmCopy& form) {
            EXPECT_EQ(form.ActiveControl(), form.edDest[0]);
            header.FieldByName("TA001")->SetAsString("QC12");
            header.FieldByName("TA002")->SetAsString("20240102001");
            form.BBOK->Click();
        });
    Variant r1, r2, r3;
    ASSERT_TRUE(ShowCopyDialog(screen.get(), &header, &source, false, r1, r2, r3, "TA001,TA002"));
    ASSERT_EQ(screen->Keys.size(), 1u);
    // The source keys reach the loader as one array, in field order.
    EXPECT_TRUE(screen->Keys[0].SameAs(VarArrayOf({"QC11", "20240101001"})));
    // The outputs come back as extras, body rows and head values, which differs from the loader's
    // parameter order.
    EXPECT_TRUE(r1.SameAs(VarArrayOf({"extra"})));
    EXPECT_TRUE(r2.SameAs(VarArrayOf({"row"})));
    EXPECT_TRUE(r3.SameAs(VarArrayOf({"head"})));
    ASSERT_EQ(driver.Dialogs().size(), 2u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "单别 不可空白 !");
    EXPECT_EQ(driver.Dialogs()[1].Text, "单别 不可空白 !");
}

// A failed load keeps the source page; cancelling then returns false and leaves the outputs
// unchanged.
TEST_F(CopyDialogTest, ASourceTheOwnerCannotLoadKeepsTheFirstPage) {
    screen->Found = false;
    driver.OnForm<TfrmCopy>([](TfrmCopy& form) {
        form.BBOK->Click();
        EXPECT_EQ(form.PageControl1->ActivePage(), form.tbsSource);
        form.BBCancel->Click();
    });
    Variant r1 = "unchanged", r2, r3;
    EXPECT_FALSE(ShowCopyDialog(screen.get(), &header, &source, false, r1, r2, r3, "TA001"));
    EXPECT_EQ(VarToStr(r1), "unchanged");
}

} // namespace
