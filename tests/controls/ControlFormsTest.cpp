// Every control of the module read from form files, a derived form's file on top of its
// ancestor's, with their published properties.
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/GSpdBtn.h"
#include "controls/KTCheckBox.h"
#include "controls/KtRadioButton.h"
#include "controls/KtrEdit.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

// Reading the form file fills this form's fields by component name and binds its two handlers by
// method name. dialogs and checks record what those handlers receive.
class TControlsBaseForm : public TForm {
    DECLARE_CLASS(TControlsBaseForm, TForm)
    explicit TControlsBaseForm(TComponent* owner) : TForm(owner) {}

    TKtBtnDBEdit* edTA003 = nullptr;
    TKtEdit* ed02 = nullptr;
    TF2Button* F2Button1 = nullptr;
    TDBLabel* lblPlan = nullptr;
    TKtComboBox* cbo01 = nullptr;
    TKtDBComboBox* cboKind = nullptr;
    TBitCheckBox* chkQBE = nullptr;
    TFDbCheckBox* chkPass = nullptr;
    TKTCheckBox* chkCase = nullptr;
    TKtRadioButton* rbUp = nullptr;
    TFCheckListBox* lstFields = nullptr;
    TGSpeedButton* btnClear = nullptr;
    TExtPageControl* pgHead = nullptr;
    TFDBGrid* gdHead = nullptr;

    int dialogs = 0;
    std::vector<int> checks;
    void edTA003Dialog(TObject*) { ++dialogs; }
    void lstFieldsCheck(TObject*, int index) { checks.push_back(index); }
};

// The class description names the form file and maps each component name in it to a field and each
// handler name to a method. This mapping is what lets the file set the fields and bind the events.
const TClassInfo& TControlsBaseForm::StaticClass() {
    return DescribeClass<TControlsBaseForm>([](TClassBuilder<TControlsBaseForm>& c) {
        using F = TControlsBaseForm;
        c.FormFile("tests/controls/forms/ControlsBase.form");
        c.Field("edTA003", &F::edTA003);
        c.Field("ed02", &F::ed02);
        c.Field("F2Button1", &F::F2Button1);
        c.Field("lblPlan", &F::lblPlan);
        c.Field("cbo01", &F::cbo01);
        c.Field("cboKind", &F::cboKind);
        c.Field("chkQBE", &F::chkQBE);
        c.Field("chkPass", &F::chkPass);
        c.Field("chkCase", &F::chkCase);
        c.Field("rbUp", &F::rbUp);
        c.Field("lstFields", &F::lstFields);
        c.Field("btnClear", &F::btnClear);
        c.Field("pgHead", &F::pgHead);
        c.Field("gdHead", &F::gdHead);
        c.Method("edTA003Dialog", &F::edTA003Dialog);
        c.Method("lstFieldsCheck", &F::lstFieldsCheck);
    });
}
REGISTER_CLASS(TControlsBaseForm)

class TControlsDerivedForm : public TControlsBaseForm {
    DECLARE_CLASS(TControlsDerivedForm, TControlsBaseForm)
    explicit TControlsDerivedForm(TComponent* owner) : TControlsBaseForm(owner) {}
    TKtBtnEdit* edTA014 = nullptr;
};

// The derived description names only its own form file and its one new field. The inherited fields
// and methods come from the base description, and the derived file is read on top of the base
// file.
const TClassInfo& TControlsDerivedForm::StaticClass() {
    return DescribeClass<TControlsDerivedForm>([](TClassBuilder<TControlsDerivedForm>& c) {
        c.FormFile("tests/controls/forms/ControlsDerived.form");
        c.Field("edTA014", &TControlsDerivedForm::edTA014);
    });
}
REGISTER_CLASS(TControlsDerivedForm)

template <class F> using FormPtr = std::unique_ptr<F, TFreeObject>;

class ControlFormsTest : public ControlsTest {};

TEST_F(ControlFormsTest, EveryControlIsReadWithItsPublishedProperties) {
    WithGlyphLibrary();
    // The form has no owner and is freed through TFreeObject when the test ends.
    FormPtr<TControlsBaseForm> form(NewObject<TControlsBaseForm>(nullptr));

    EXPECT_EQ(form->edTA003->LabelCaption(), "单据日期");
    EXPECT_EQ(GetStrProp(form->edTA003, "Caption"), "单据日期");
    EXPECT_EQ(form->edTA003->LabelPosition(), lpAbove);
    EXPECT_EQ(form->edTA003->LabelSpacing(), 3);
    EXPECT_EQ(form->edTA003->DataField(), "TA003");
    EXPECT_EQ(form->edTA003->DataSource(), form->FindComponent("dsHead"));
    EXPECT_EQ(form->edTA003->GlyphIndex(), 9);
    EXPECT_FALSE(form->edTA003->Button()->Glyph()->Empty());
    EXPECT_EQ(form->edTA003->ButtonHint(), "日期快手");
    // The button's left is worked out from the edit's layout as 94 + 120 + 3 = 217.
    EXPECT_EQ(form->edTA003->Button()->Left(), 94 + 120 + 3);
    EXPECT_EQ(form->edTA003->EditLabel()->Parent(), form->edTA003->Parent());
    // ButtonClick calls the OnDialog handler named in the file, edTA003Dialog.
    form->edTA003->ButtonClick();
    EXPECT_EQ(form->dialogs, 1) << "OnDialog bound by name";

    EXPECT_EQ(form->F2Button1->F2Control(), form->ed02);
    EXPECT_EQ(form->F2Button1->BoundsRect(), Bounds(196, 70, 21, 21));
    EXPECT_EQ(form->F2Button1->GlyphIndex(), 39);
    EXPECT_EQ(form->F2Button1->NumGlyphs(), 2);
    EXPECT_EQ(form->F2Button1->Hint(), "人员信息查询");

    EXPECT_EQ(form->lblPlan->FocusControl(), form->ed02);
    EXPECT_EQ(form->lblPlan->Pos(), psRight);
    EXPECT_EQ(form->lblPlan->BoundsRect(), Bounds(200, 74, 36, 13));

    EXPECT_EQ(form->cbo01->Items()->Count(), 2);
    EXPECT_EQ(form->cbo01->LabelPosition(), lpRight);
    EXPECT_EQ(form->cboKind->DataField(), "TA005");
    EXPECT_TRUE(form->cboKind->MapList());

    EXPECT_EQ(form->chkQBE->State(), cbGrayed);
    EXPECT_TRUE(form->chkQBE->AllowGrayed());
    EXPECT_EQ(form->chkQBE->Alignment(), taLeftJustify);
    EXPECT_EQ(form->chkPass->ValueChecked(), "Y;1");
    EXPECT_EQ(form->chkPass->ValueUnchecked(), "N;0");
    EXPECT_FALSE(form->chkPass->AutoCaption());
    EXPECT_EQ(form->chkPass->DataField(), "TA012");
    EXPECT_TRUE(form->chkCase->Checked());
    EXPECT_TRUE(form->rbUp->Checked());

    EXPECT_EQ(form->lstFields->BoxSize(), 14);
    EXPECT_EQ(form->lstFields->CheckStyle(), 3);
    EXPECT_EQ(form->lstFields->BarColor(), clNavy);
    form->lstFields->SetChecked(1, false);
    // Item 1 is unchecked first, so the click toggles it whatever the file set. At y 18 + 6 and x
    // 6 the click lands in the second item's box.
    form->lstFields->MouseDown(mbLeft, {}, 6, 18 + 6);
    EXPECT_EQ(form->checks, std::vector<int>{1}) << "OnCheck bound by name";

    EXPECT_EQ(form->btnClear->GlyphIndex(), 4);
    EXPECT_EQ(form->btnClear->HintIndex(), 12);
    EXPECT_EQ(form->pgHead->PageCount(), 2);
    EXPECT_TRUE(form->pgHead->OwnerDraw());

    TFDBGrid* grid = form->gdHead;
    EXPECT_FALSE(grid->GrawGridInBlank());
    EXPECT_EQ(grid->GridColors()->OddRecColor(), RGB(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(grid->GridColors()->FocusRecColor(), 15916215);
    EXPECT_TRUE(grid->CHNCurrencyFields()->LedgerEnabled());
    // CurrencyNames keeps the text as written in the file, including the "=0" on TA020.
    EXPECT_EQ(grid->CHNCurrencyFields()->CurrencyNames(), "TA020=0;TA021");
    EXPECT_EQ(grid->CHNCurrencyFields()->DigitalNumber(), 12);
    EXPECT_EQ(grid->CHNCurrencyFields()->CurrencySymbol(), "¥");
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(ControlFormsTest, ADerivedFormChangesInheritedControlsAndAddsItsOwn) {
    WithGlyphLibrary();
    FormPtr<TControlsDerivedForm> form(NewObject<TControlsDerivedForm>(nullptr));
    // The derived file changes the caption and the label's position, and leaves the glyph as the
    // base file set it.
    EXPECT_EQ(form->edTA003->LabelCaption(), "检验日期");
    EXPECT_EQ(form->edTA003->LabelPosition(), lpLeft);
    EXPECT_EQ(form->edTA003->GlyphIndex(), 9) << "what the derived file leaves is inherited";
    TLabel* label = form->edTA003->EditLabel();
    // With lpLeft the label ends 3 pixels before the edit at 94, so its left is 94 minus its width
    // minus 3.
    EXPECT_EQ(label->Left(), 94 - label->Width() - 3);

    ASSERT_NE(form->edTA014, nullptr);
    // tbsBasic is named only in the form files and is found through FindComponent.
    EXPECT_EQ(form->edTA014->Parent(), form->FindComponent("tbsBasic"));
    EXPECT_EQ(form->edTA014->GlyphIndex(), 11);
    EXPECT_EQ(form->edTA014->Button()->BoundsRect(), Bounds(296, 110, 21, 21));

    // The derived file overrides only the focus colour with clYellow; the odd-row colour stays as
    // the base file set it.
    EXPECT_EQ(form->gdHead->GridColors()->FocusRecColor(), clYellow);
    EXPECT_EQ(form->gdHead->GridColors()->OddRecColor(), RGB(0xF0, 0xF0, 0xF0));
    EXPECT_FALSE(form->gdHead->CHNCurrencyFields()->ZeroEmpty());
}

} // namespace
