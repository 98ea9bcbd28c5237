// Every form there is opens in the renderer without warnings from Qt and with a sound layout,
// and leaves a screenshot under the build folder: a test form with every control class, the
// message dialogs and the host's look-up windows.
#include "QtRenderFixture.h"

#include "outside/host/CalculatorForm.h"
#include "outside/host/CalendarForm.h"
#include "outside/host/CharacterForm.h"
#include "outside/host/PhraseForm.h"
#include "outside/host/PickListForm.h"
#include "outside/host/SignOffInboxForm.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/ListViews.h"
#include "render/qt/LayoutCheck.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Each control is placed at fixed coordinates, several inside containers (a group box, a page
// control with two sheets, a panel, a tool bar and a scroll box), so that nested views are laid
// out and drawn as well as top-level ones. The tab orders fix the order in which focus moves among
// the inputs.
const char* EveryControlText = R"FORM(
frmEveryControl : TForm {
    Caption = "每种控件"
    ClientWidth = 760
    ClientHeight = 560
    Font.Name = "宋体"
    Font.Height = -12
    lblCode : TLabel { Left = 8 Top = 12 Caption = "单据编号" }
    edCode : TEdit { Left = 80 Top = 8 Width = 120 Height = 21 Text = "CLN-0001" TabOrder = 0 }
    edDate : TMaskEdit { Left = 210 Top = 8 Width = 100 Height = 21 EditMask = "!9999/99/99;1;_" TabOrder = 1 }
    cbType : TComboBox { Left = 320 Top = 8 Width = 140 Height = 21 Items = ("1.一般", "2.急件") TabOrder = 2 }
    chkApproved : TCheckBox { Left = 470 Top = 10 Width = 90 Height = 17 Caption = "已审核" TabOrder = 3 }
    rbPass : TRadioButton { Left = 570 Top = 10 Width = 70 Height = 17 Caption = "合格" TabOrder = 4 }
    rbFail : TRadioButton { Left = 650 Top = 10 Width = 80 Height = 17 Caption = "不合格" TabOrder = 5 }
    mmNote : TMemo { Left = 8 Top = 40 Width = 240 Height = 60 Lines = ("备注第一行", "第二行") TabOrder = 6 }
    lbRooms : TListBox { Left = 256 Top = 40 Width = 150 Height = 60 Items = ("A级洁净室", "B级洁净室", "C级洁净室") TabOrder = 7 }
    gbLimits : TGroupBox {
        Left = 414 Top = 36 Width = 338 Height = 66 Caption = "限度"
        pbCount : TProgressBar { Left = 10 Top = 20 Width = 150 Height = 16 Position = 40 }
        rgJudge : TRadioGroup { Left = 170 Top = 18 Width = 160 Height = 46 Caption = "判定" Items = ("合格", "不合格") TabOrder = 1 }
    }
    pgMain : TPageControl {
        Left = 8 Top = 110 Width = 744 Height = 200 TabOrder = 8
        tsGrid : TTabSheet {
            Caption = "明细"
            gdCounts : TStringGrid { Align = alClient ColCount = 4 RowCount = 30 TabOrder = 0 }
        }
        tsLists : TTabSheet {
            Caption = "列表"
            lvRooms : TListView { Left = 4 Top = 4 Width = 300 Height = 120 TabOrder = 0 }
            tvRooms : TTreeView { Left = 320 Top = 4 Width = 300 Height = 120 TabOrder = 1 }
        }
    }
    pnlTools : TPanel {
        Left = 8 Top = 318 Width = 744 Height = 34 Caption = ""
        sbFind : TSpeedButton { Left = 4 Top = 4 Width = 60 Height = 25 Caption = "查询" }
        sbNext : TSpeedButton { Left = 596 Top = 4 Width = 25 Height = 25 Flat = True }
        btnSave : TBitBtn { Left = 70 Top = 4 Width = 80 Height = 25 Caption = "保存" TabOrder = 0 }
        btnClose : TButton { Left = 160 Top = 4 Width = 75 Height = 25 Caption = "关闭" TabOrder = 1 }
        gaDone : TGauge { Left = 250 Top = 6 Width = 120 Height = 20 Progress = 60 }
        tsView : TTabSet { Left = 380 Top = 6 Width = 200 Height = 22 Tabs = ("浏览", "编辑") }
        bvLine : TBevel { Left = 590 Top = 4 Width = 2 Height = 25 }
    }
    tbMain : TToolBar {
        Align = alNone Left = 8 Top = 358 Width = 744 Height = 30
        tbNew : TToolButton { Caption = "新增" }
        tbSep : TToolButton { Style = tbsSeparator }
    }
    gdData : TDataGrid { Left = 8 Top = 394 Width = 480 Height = 120 TabOrder = 9 }
    sbScroll : TScrollBox {
        Left = 496 Top = 394 Width = 256 Height = 120
        nvData : TDBNavigator { Left = 4 Top = 4 Width = 240 Height = 25 }
    }
    sbStatus : TStatusBar { Align = alBottom Height = 22 SimplePanel = True SimpleText = "就绪" }
}
)FORM";

// Reads the form text, then fills the string grid, list view and tree view, whose contents the
// text does not set. The form has no owner, so the caller frees it.
TForm* NewEveryControlForm() {
    auto* form = NewObject<TForm>(nullptr);
    ReadFormText(*form, EveryControlText, "EveryControl.form");
    auto* grid = dynamic_cast<TStringGrid*>(form->FindComponent("gdCounts"));
    grid->SetCells(0, 0, "房间");
    grid->SetCells(1, 0, "粒子数");
    // Row 0 keeps the headings, and rows 1 to RowCount-1 get a room code and a count of row times
    // 1000. For example, row 3 gets "A-3" and "3000". Only columns 0 and 1 of the four are filled,
    // which still gives the grid painted text for HasPainting to find.
    for (int row = 1; row < grid->RowCount(); ++row) {
        grid->SetCells(0, row, "A-" + std::to_string(row));
        grid->SetCells(1, row, std::to_string(row * 1000));
    }
    auto* rooms = dynamic_cast<TListView*>(form->FindComponent("lvRooms"));
    for (const char* room : {"A-101 灌装间", "B-201 配液间"})
        rooms->Items()->Add()->SetCaption(room);
    auto* tree = dynamic_cast<TTreeView*>(form->FindComponent("tvRooms"));
    TTreeNode* gradeA = tree->Items()->AddChild(nullptr, "A级");
    tree->Items()->AddChild(gradeA, "A-101 灌装间");
    // Expanding the first root makes its child row show in the screenshot. The second root, added
    // after, has no children.
    gradeA->Expand();
    tree->Items()->AddChild(nullptr, "B级");
    return form;
}

/// Whether the image has at least `count` pixels that differ from its corner's colour.
bool HasPainting(const QImage& image, int count) {
    // The top-left pixel is taken as the background. An image filled with one colour therefore
    // counts zero and fails for any count above zero.
    QRgb background = image.pixel(0, 0);
    int different = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            different += image.pixel(x, y) != background;
    return different >= count;
}

} // namespace

// Shows the form, checks its layout and screenshots it. Then it drives a few controls with Qt
// mouse events and checks that the platform objects changed.
TEST_F(QtRenderTest, TheFormWithEveryControlClassOpensSoundAndCloses) {
    TForm* form = NewEveryControlForm();
    form->Show();
    Settle();
    // CheckLayout returns one text per layout problem it finds, so an empty list means none was
    // found.
    EXPECT_THAT(CheckLayout(*form), IsEmpty());
    EXPECT_TRUE(Screenshot(form, "EveryControl"));
    // Components that are not controls fail the cast and are skipped. So are controls whose
    // IsShowing is false, which need no view.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(form->Components(i));
        if (control && control->IsShowing()) {
            EXPECT_NE(ViewOf(control), nullptr) << control->Name() << " is not drawn";
        }
    }

    // The grid is painted through the platform's canvas: its cells show.
    auto* counts = dynamic_cast<TControl*>(form->FindComponent("gdCounts"));
    // Grabs the grid's own view, not the window, so the corner pixel is the grid's background. 500
    // differing pixels stands for drawn cell lines and text.
    QImage grid = ViewOf(counts)->grab().toImage();
    EXPECT_TRUE(HasPainting(grid, 500));

    // A tab click goes to the platform's page control, and the sheet behind shows.
    auto* pages = dynamic_cast<TPageControl*>(form->FindComponent("pgMain"));
    // The point 50,8 lies in the tab strip and is expected to hit the second tab. The check on
    // ActivePageIndex depends on the tabs' drawn widths keeping it there.
    QTest::mouseClick(ViewOf(pages), Qt::LeftButton, {}, QPoint(50, 8));
    Settle();
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    // After the switch, only the chosen sheet's view is visible.
    EXPECT_TRUE(ViewOf(pages->Pages(1))->isVisible());
    EXPECT_FALSE(ViewOf(pages->Pages(0))->isVisible());
    EXPECT_TRUE(Screenshot(form, "EveryControl-Lists"));

    // A click on a list item and on a check box change them the platform's way.
    auto* list = dynamic_cast<TListBox*>(form->FindComponent("lbRooms"));
    // Three pixels below the top of item 1's rectangle, and 20 pixels in, falls inside the second
    // row. A correct hit therefore gives ItemIndex 1.
    QTest::mouseClick(ViewOf(list), Qt::LeftButton, {}, QPoint(20, list->ItemRect(1).Top + 3));
    EXPECT_EQ(list->ItemIndex(), 1);
    auto* check = dynamic_cast<TCheckBox*>(form->FindComponent("chkApproved"));
    Click(check);
    EXPECT_TRUE(check->Checked());
    // The click also moves focus to the check box, not just its state.
    EXPECT_EQ(form->ActiveControl(), check);
    form->Free();
}

TEST_F(QtRenderTest, MessageDialogsOfEveryKindOpenSound) {
    struct TCase {
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        const char* Name;
    };
    // mbOKCancel and mbYesNoCancel are button sets already, while braces build the one-button
    // sets.
    for (const TCase& c : std::vector<TCase>{{mtWarning, mbOKCancel, "Warning"},
                                             {mtError, {mbOK}, "Error"},
                                             {mtInformation, {mbOK}, "Information"},
                                             {mtConfirmation, mbYesNoCancel, "Confirmation"}}) {
        TMessageForm* dialog =
            CreateMessageDialog("洁净室 A-101 的粒子数超过限度，确定保存吗？", c.Type, c.Buttons);
        // ShowModal does not return until Escape closes the dialog, so the checks run from this
        // queued callback while the dialog is up. Capturing dialog and c by reference holds
        // because the callback runs before ShowModal returns in the same loop pass.
        Later([&] {
            EXPECT_THAT(CheckLayout(*dialog), IsEmpty()) << c.Name;
            EXPECT_TRUE(Screenshot(dialog, std::string("MessageDialog-") + c.Name));
            QTest::keyClick(WindowOf(dialog), Qt::Key_Escape);
        });
        dialog->ShowModal();
        // Each dialog made by CreateMessageDialog is freed by the test after its modal run.
        dialog->Free();
    }
}

TEST_F(QtRenderTest, TheHostsLookUpWindowsOpenSoundAndClose) {
    auto* pickList = NewObject<TfrmPickList>(nullptr);
    pickList->SetRows({"编号", "名称"}, {{Variant("A-101"), Variant("A级洁净室")},
                                         {Variant("B-201"), Variant("B级洁净室")}});
    auto* calendar = NewObject<TfrmCalendar>(nullptr);
    calendar->SetDate(EncodeDate(2026, 12, 13));
    auto* phrases = NewObject<TfrmPhrases>(nullptr);
    phrases->SetPhrases({"正常", "需复检"});
    auto* inbox = NewObject<TfrmSignOffInbox>(nullptr);
    inbox->Setup(nullptr, "QA01", {});
    // Each form pairs with the name used in failure messages and in its screenshot file name.
    std::vector<std::pair<TForm*, std::string>> forms = {
        {pickList, "PickList"},
        {calendar, "Calendar"},
        {NewObject<TfrmCalculator>(nullptr), "Calculator"},
        {phrases, "Phrases"},
        {NewObject<TfrmCharacters>(nullptr), "Characters"},
        {inbox, "SignOffInbox"}};
    for (auto& [form, name] : forms) {
        // Structured bindings cannot be captured directly in a C++17 lambda, so init-captures copy
        // form and name for the callback.
        Later([&, form = form, name = name] {
            EXPECT_THAT(CheckLayout(*form), IsEmpty()) << name;
            EXPECT_TRUE(Screenshot(form, "Lookup-" + name));
            // Closing the window without pressing a button leaves the modal result at mrCancel,
            // which the next line expects.
            WindowOf(form)->close();
        });
        EXPECT_EQ(form->ShowModal(), mrCancel) << name;
        form->Free();
    }
}

TEST_F(QtRenderTest, ThePickListIsWorkedWithTheKeyboard) {
    auto* pickList = NewObject<TfrmPickList>(nullptr);
    pickList->SetRows({"编号", "名称"}, {{Variant("A-101"), Variant("A级洁净室")},
                                         {Variant("B-201"), Variant("B级洁净室")},
                                         {Variant("B-202"), Variant("B级更衣室")}});
    // With rows A-101, B-201 and B-202, typing "B-" into the filter leaves two visible rows. Tab
    // moves to the list, Down moves from B-201 to B-202, and Return chooses it with mrOk.
    Later([&] {
        QTest::keyClicks(WindowOf(pickList), "B-");
        EXPECT_EQ(pickList->VisibleCount(), 2) << "the filter edit took the typing";
        QTest::keyClick(WindowOf(pickList), Qt::Key_Tab);
        QTest::keyClick(WindowOf(pickList), Qt::Key_Down);
        QTest::keyClick(WindowOf(pickList), Qt::Key_Return);
    });
    ASSERT_EQ(pickList->ShowModal(), mrOk);
    // ChosenRows is a variant array of rows, each itself a variant array. The low bounds are read
    // rather than assumed to be zero, so index first and its first column give the first chosen
    // row's code.
    Variant chosen = pickList->ChosenRows();
    int first = VarArrayLowBound(chosen, 1);
    EXPECT_EQ(chosen[first][VarArrayLowBound(chosen[first], 1)].AsString(), "B-202");
    pickList->Free();
}

// Builds a form with chosen layout problems and expects exactly these findings. edOut ends at 250
// in a 200-wide panel. edA and edB share 90 to 110 by 130 to 141. lblOver's 205,100 is inside
// sbLook's 200-221 by 96-117. A 20-pixel width cannot hold either Chinese caption. edInCaption's
// top of 2 sits in the group's caption band. edOnFrame ends at 50, the group's height. edHidden
// overlaps edA but is not visible and yields nothing.
TEST(LayoutCheckTest, FindsControlsOutsideTheirParentOrFrameOverlappingInputsAndCutCaptions) {
    auto* form = NewObject<TForm>(nullptr);
    ReadFormText(*form, R"FORM(
frmBad : TForm {
    ClientWidth = 300
    ClientHeight = 200
    pnl : TPanel {
        Left = 0 Top = 0 Width = 200 Height = 100
        edOut : TEdit { Left = 150 Top = 10 Width = 100 Height = 21 }
    }
    edA : TEdit { Left = 10 Top = 120 Width = 100 Height = 21 }
    edB : TEdit { Left = 90 Top = 130 Width = 100 Height = 21 }
    lblLong : TLabel { Left = 200 Top = 120 AutoSize = False Width = 20 Height = 15 Caption = "很长的标签文字" }
    btnShort : TButton { Left = 200 Top = 150 Width = 20 Height = 25 Caption = "确定保存" }
    edHidden : TEdit { Left = 10 Top = 120 Width = 100 Height = 21 Visible = False }
    sbLook : TSpeedButton { Left = 200 Top = 96 Width = 21 Height = 21 }
    lblOver : TLabel { Left = 205 Top = 100 Caption = "名" }
    grp : TGroupBox {
        Left = 0 Top = 150 Width = 150 Height = 50 Caption = "判定"
        edInCaption : TEdit { Left = 8 Top = 2 Width = 50 Height = 21 }
        edOnFrame : TEdit { Left = 70 Top = 29 Width = 50 Height = 21 }
    }
}
)FORM",
                 "Bad.form");
    // ElementsAre checks count and order, so the order in which CheckLayout reports is part of
    // what is tested.
    std::vector<std::string> faults = CheckLayout(*form);
    EXPECT_THAT(faults, ElementsAre(HasSubstr("lblOver lies over the button sbLook"),
                                    HasSubstr("edA and edB overlap"),
                                    HasSubstr("lblLong's caption"), HasSubstr("btnShort's caption"),
                                    HasSubstr("edOut lies outside its parent pnl"),
                                    HasSubstr("edInCaption overlaps the caption of its group grp"),
                                    HasSubstr("edOnFrame lies on the frame of its group grp")));
    form->Free();
}
