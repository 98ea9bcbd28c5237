// The module's own controls come to the renderer as the platform classes they derive from:
// labelled edits and combo boxes, look-up button edits, bit and data check boxes, radio
// buttons, the check list, the owner-drawn page control and the data grid all show, with a
// sound layout and without warnings, and take input the platform's way.
#include "QtRenderFixture.h"

#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/KTCheckBox.h"
#include "controls/KtRadioButton.h"
#include "controls/KtrEdit.h"
#include "platform/datasets/DBClient.h"
#include "render/qt/LayoutCheck.h"

#include <QApplication>
#include <QWheelEvent>
#include <gmock/gmock.h>

using ::testing::IsEmpty;

namespace {

// The form text names these classes; linking them registers them.
[[maybe_unused]] const TClassInfo* const UsedClasses[] = {
    &TExtPageControl::StaticClass(), &TKtEdit::StaticClass(),        &TKtBtnEdit::StaticClass(),
    &TKtComboBox::StaticClass(),     &TBitCheckBox::StaticClass(),   &TKTCheckBox::StaticClass(),
    &TKtRadioButton::StaticClass(),  &TFCheckListBox::StaticClass(), &TFDBGrid::StaticClass()};

// Form text read by NewModuleControlsForm. The page control fills the top 220 pixels. The grid
// runs from 224 down 196 pixels to 420, the client height, so the two never overlap. chkQBE starts
// grayed, which AllowGrayed permits, so a click on it has a state to move away from.
const char* ModuleControlsText = R"FORM(
frmModuleControls : TForm {
    Caption = "模块控件"
    ClientWidth = 640
    ClientHeight = 420
    Font.Name = "宋体"
    Font.Height = -12
    dsHead : TDataSource { }
    pgHead : TExtPageControl {
        Left = 0 Top = 0 Width = 640 Height = 220
        tbsBasic : TTabSheet {
            Caption = "基本资料"
            edDoc : TKtEdit { Left = 90 Top = 20 Width = 120 Height = 21 Caption = "单据编号" TabOrder = 0 }
            edRoom : TKtBtnEdit { Left = 90 Top = 56 Width = 120 Height = 21 Caption = "洁净室" TabOrder = 1 }
            cboKind : TKtComboBox { Left = 330 Top = 20 Width = 120 Height = 21 Caption = "缓急" Items = ("1.一般", "2.急件") TabOrder = 2 }
        }
        tbsOptions : TTabSheet {
            Caption = "选项"
            chkQBE : TBitCheckBox { Left = 10 Top = 10 Width = 100 Height = 17 Caption = "条件(&Q)" AllowGrayed = True State = cbGrayed }
            chkCase : TKTCheckBox { Left = 10 Top = 40 Width = 120 Height = 17 Caption = "区分大小写" Checked = True }
            rbUp : TKtRadioButton { Left = 10 Top = 70 Width = 80 Height = 17 Caption = "向上" Checked = True }
            lstFields : TFCheckListBox { Left = 200 Top = 10 Width = 150 Height = 80 Items = ("TA001", "TA002") }
        }
    }
    gdHead : TFDBGrid { Left = 0 Top = 224 Width = 640 Height = 196 DataSource = dsHead TabOrder = 1 }
}
)FORM";

// Reads the form text first so that dsHead exists. Then it builds a client data set with the form
// as owner, fills it and attaches it to dsHead, which the text has already bound to the grid.
TForm* NewModuleControlsForm() {
    auto* form = NewObject<TForm>(nullptr);
    ReadFormText(*form, ModuleControlsText, "ModuleControls.form");
    auto* data = new TClientDataSet(form);
    // The field sizes fit the values written below: 4 for "CL01", 11 for the TA002 numbers, and 1
    // for "Y" or "N".
    data->FieldDefs()->Add("TA001", ftString, 4);
    data->FieldDefs()->Add("TA002", ftString, 11);
    data->FieldDefs()->Add("TA012", ftString, 1);
    data->CreateDataSet();
    // Thirty records give the grid enough rows to move through with keys and the wheel.
    for (int i = 1; i <= 30; ++i) {
        data->Append();
        data->FieldByName("TA001")->SetAsString("CL01");
        // Writes "202612" followed by the five digits of 10000 + i, so record 3 gets "20261210003"
        // and record 5 gets "20261210005", the values the test expects.
        data->FieldByName("TA002")->SetAsString("202612" + std::to_string(10000 + i));
        // i % 3 is zero for every third record, so records 3, 6, ..., 30 hold "N" and the rest
        // hold "Y".
        data->FieldByName("TA012")->SetAsString(i % 3 ? "Y" : "N");
        data->Post();
    }
    // Appending leaves the set on a later record, so this goes back to record 1, "20261210001",
    // for the test's key presses to count from.
    data->First();
    dynamic_cast<TDataSource*>(form->FindComponent("dsHead"))->SetDataSet(data);
    return form;
}

} // namespace

TEST_F(QtRenderTest, TheModulesControlsShowSoundAndTakeInput) {
    TForm* form = NewModuleControlsForm();
    form->Show();
    Settle();
    // An empty result from CheckLayout means it found nothing to report about the layout.
    EXPECT_THAT(CheckLayout(*form), IsEmpty());
    EXPECT_TRUE(Screenshot(form, "ModuleControls"));
    auto* doc = dynamic_cast<TKtEdit*>(form->FindComponent("edDoc"));
    // The Caption in the form text gives edDoc a label control, and both the label and its view
    // must exist before the view is asked whether it is visible.
    ASSERT_NE(doc->EditLabel(), nullptr);
    ASSERT_NE(ViewOf(doc->EditLabel()), nullptr) << "the edit's caption label is drawn";
    EXPECT_TRUE(ViewOf(doc->EditLabel())->isVisible());

    // Clicking edDoc focuses it, so the keys sent to the window land in it.
    Click(doc);
    QTest::keyClicks(WindowOf(form), "CL01");
    EXPECT_EQ(doc->Text(), "CL01");

    // The data grid moves its record with the keys it is given.
    auto* grid = dynamic_cast<TFDBGrid*>(form->FindComponent("gdHead"));
    Click(grid);
    EXPECT_EQ(form->ActiveControl(), grid);
    // Two Down keys move the data set from record 1 to record 3, whose TA002 is "20261210003".
    QTest::keyClick(WindowOf(form), Qt::Key_Down);
    QTest::keyClick(WindowOf(form), Qt::Key_Down);
    EXPECT_EQ(grid->DataSource()->DataSet()->FieldByName("TA002")->AsString(), "20261210003");
    QPoint middle = ViewOf(grid)->rect().center();
    // An angle delta of -240 is two notches of 120 each, turned towards the user, so from record 3
    // the set should reach record 5, "20261210005".
    QWheelEvent wheel(middle, ViewOf(grid)->mapToGlobal(middle), {}, QPoint(0, -240), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ViewOf(grid), &wheel);
    EXPECT_EQ(grid->DataSource()->DataSet()->FieldByName("TA002")->AsString(), "20261210005")
        << "two notches down move two records";

    // pgHead is reached through TPageControl. Page index 1 is tbsOptions, and the check boxes on
    // that sheet are only shown once it is the active page.
    auto* pages = dynamic_cast<TPageControl*>(form->FindComponent("pgHead"));
    pages->SetActivePageIndex(1);
    Settle();
    EXPECT_THAT(CheckLayout(*form), IsEmpty());
    EXPECT_TRUE(Screenshot(form, "ModuleControls-Options"));
    auto* bitCheck = dynamic_cast<TBitCheckBox*>(form->FindComponent("chkQBE"));
    // chkQBE starts as cbGrayed, so any other state after the click shows the check box handled
    // it.
    Click(bitCheck);
    EXPECT_NE(bitCheck->State(), cbGrayed) << "a click reaches the bit check box";
    form->Free();
}
