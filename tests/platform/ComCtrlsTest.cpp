/*
 * Tests the common controls: a page control, status bar, tool bar, list view, tree view, gauge,
 * menus, splitter and image list. Most tests build their controls from form text with ReadFormText
 * and look them up by name with FindComponent and dynamic_cast. TRecordingCanvas captures drawing
 * as strings to compare. TScriptedDriver holds the scripted menu choice that the tool bar test
 * makes. The User* methods act as a person would and fire the events that the same change made by
 * code does not.
 */
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ListViews.h"

#include "platform/widgets/ExtCtrls.h"

#include "platform/components/FormFile.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

namespace {

// A unique_ptr whose deleter is TFreeObject, so the forms built here are released through it
// rather than by a plain delete.
template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

/// A page control with pages Basic, Detail and TbsBrowse, built from a form text.
class PagesTest : public ::testing::Test {
protected:
    // Every PagesTest starts from a freshly read form with tbsBasic active. The form is shown so
    // that the focus and visibility checks act on a visible form.
    void SetUp() override {
        form.reset(NewObject<TForm>(nullptr));
        ReadFormText(*form, R"FORM(
            frmPages : TForm {
                KeyPreview = True
                pgHead : TPageControl {
                    Align = alClient
                    ActivePage = tbsBasic
                    tbsBasic : TTabSheet { Caption = "详细字段" edBasic : TEdit { } }
                    tbsDetail : TTabSheet { Caption = "Detail" edDetail : TEdit { } }
                    tbsBrowse : TTabSheet { Caption = "信息浏览" }
                }
            })FORM",
                     "pages.form");
        // Each pointer would be null if the form text lacked the name; the tests use them without
        // checking.
        pages = dynamic_cast<TPageControl*>(form->FindComponent("pgHead"));
        basic = dynamic_cast<TTabSheet*>(form->FindComponent("tbsBasic"));
        detail = dynamic_cast<TTabSheet*>(form->FindComponent("tbsDetail"));
        browse = dynamic_cast<TTabSheet*>(form->FindComponent("tbsBrowse"));
        form->Show();
    }
    Owned<TForm> form;
    TPageControl* pages = nullptr;
    TTabSheet* basic = nullptr;
    TTabSheet* detail = nullptr;
    TTabSheet* browse = nullptr;
};

TEST_F(PagesTest, OnlyTheActivePageIsShown) {
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->ActivePage(), basic);
    EXPECT_TRUE(basic->Visible());
    EXPECT_FALSE(detail->Visible());
    // The edit sits on a hidden page, so it cannot take the focus even though the edit itself is
    // not hidden.
    EXPECT_FALSE(dynamic_cast<TEdit*>(form->FindComponent("edDetail"))->CanFocus());
    pages->SetActivePageIndex(1);
    EXPECT_EQ(pages->ActivePage(), detail);
    EXPECT_FALSE(basic->Visible());
}

// Events are logged in order: a refused choice fires only OnChanging, and an accepted one fires
// OnChanging and then OnChange.
TEST_F(PagesTest, APersonsChangeCanBeRefusedAndIsReported) {
    std::vector<std::string> events;
    bool allow = false;
    pages->OnChanging = [&](TObject*, bool& allowChange) {
        events.push_back("changing");
        allowChange = allow;
    };
    pages->OnChange = [&](TObject*) { events.push_back("change"); };
    EXPECT_FALSE(pages->UserSelectPage(detail));
    EXPECT_EQ(pages->ActivePage(), basic);
    allow = true;
    EXPECT_TRUE(pages->UserSelectPage(detail));
    EXPECT_EQ(events, (std::vector<std::string>{"changing", "changing", "change"}));
    pages->SetActivePage(browse);
    EXPECT_EQ(events.size(), 3u) << "a change by code fires nothing";
}

TEST_F(PagesTest, HiddenTabsAreSkippedByTabIndexAndNavigation) {
    // With the middle tab hidden, tab positions close up: browse moves to position 1 and the
    // hidden sheet reports -1.
    detail->SetTabVisible(false);
    EXPECT_EQ(pages->PageForTab(1), browse);
    EXPECT_EQ(browse->TabIndex(), 1);
    EXPECT_EQ(detail->TabIndex(), -1);
    EXPECT_EQ(pages->FindNextPage(basic, true), browse);
    // Going backwards from the first visible tab wraps to the last one; with only two tabs
    // visible, both directions reach browse.
    EXPECT_EQ(pages->FindNextPage(basic, false), browse) << "wraps around";

    pages->SetActivePage(browse);
    browse->SetTabVisible(false);
    // Browse is the last visible tab, so the next one comes by wrapping round to basic.
    EXPECT_EQ(pages->ActivePage(), basic) << "hiding the active tab shows the next one";
}

// KeyPreview is True in the form text, so the form's OnKeyDown sees Ctrl+Tab before the page
// control does. Setting the key to 0 there stops the page from turning.
TEST_F(PagesTest, CtrlTabTurnsPagesUnlessTheFormSwallowsIt) {
    dynamic_cast<TEdit*>(form->FindComponent("edBasic"))->SetFocus();
    Application->PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->ActivePage(), detail);
    // The focus lands on the new tab sheet itself, not on the edit placed on it.
    EXPECT_EQ(form->ActiveControl(), detail) << "the focus left the page that was hidden";

    form->OnKeyDown = [](TObject*, Word& key, TShiftState shift) {
        if (key == VK_TAB && shift.Contains(ssCtrl))
            key = 0;
    };
    Application->PressKey(VK_TAB, {ssCtrl});
    EXPECT_EQ(pages->ActivePage(), detail);
}

// A page turned by code while the focus is on the old page: the focus goes with it where it can.
TEST_F(PagesTest, TheFocusLeavesTheHiddenPageForTheNewPageOrThePageControl) {
    auto* edBasic = dynamic_cast<TEdit*>(form->FindComponent("edBasic"));
    struct TCase {
        const char* Name;
        bool DetailEnabled;
        TTabSheet* Target;
        TWinControl* Focused;
    };
    // Each case resets basic as the active page and puts the focus on its edit first. A disabled
    // target page, or no page at all, leaves the focus on the page control. Passing nullptr must
    // not throw.
    for (const TCase& test :
         {TCase{"an enabled page", true, detail, detail},
          TCase{"a disabled page", false, detail, pages}, TCase{"no page", true, nullptr, pages}}) {
        SCOPED_TRACE(test.Name);
        pages->SetActivePage(basic);
        detail->SetEnabled(test.DetailEnabled);
        edBasic->SetFocus();
        EXPECT_NO_THROW(pages->SetActivePage(test.Target));
        EXPECT_EQ(pages->ActivePage(), test.Target);
        EXPECT_FALSE(basic->Visible());
        EXPECT_EQ(form->ActiveControl(), test.Focused);
    }
}

TEST_F(PagesTest, TabsAreDrawnByTheOwnerWhenAsked) {
    TRecordingCanvas canvas;
    // Without a handler the caption is drawn at an offset of (4,2) inside the tab rectangle.
    pages->DrawTab(0, Rect(0, 0, 80, 20), true, canvas);
    EXPECT_TRUE(canvas.Contains("TextOut(4,2,\"详细字段\")"));
    canvas.Clear();
    std::vector<int> drawn;
    // The handler draws on control->Canvas(), and the result is recorded in the canvas passed to
    // DrawTab, so that canvas is what the control's Canvas returns during the call. Only the tab
    // being drawn is reported.
    pages->OnDrawTab = [&](TPageControl* control, int tab, TRect rect, bool active) {
        drawn.push_back(tab);
        control->Canvas()->TextOut(rect.Left, rect.Top, active ? "*" : "-");
    };
    pages->DrawTab(2, Rect(160, 0, 240, 20), false, canvas);
    EXPECT_EQ(drawn, std::vector<int>{2});
    EXPECT_EQ(canvas.Operations().back(), "TextOut(160,0,\"-\") font=clWindowText");
}

TEST(ComCtrlsTest, StatusBarPanelsComeFromACollection) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmStatus : TForm {
            Status : TStatusBar {
                Tag = 2000
                Panels = [ { Text = "浏览" Width = 40 } { Width = 400 } { Text = "0/0" Alignment = taCenter } ]
            }
        })FORM",
                 "status.form");
    // The panel collection is filled from the bracketed list in the form text, in order. The
    // status bar docks at the bottom without any Align in that text.
    auto* status = dynamic_cast<TStatusBar*>(form->FindComponent("Status"));
    ASSERT_EQ(status->Panels()->Count(), 3);
    EXPECT_EQ(status->Panels()->Items(0)->Text(), "浏览");
    EXPECT_EQ(status->Panels()->Items(1)->Width(), 400);
    EXPECT_EQ(status->Panels()->Items(2)->Alignment(), taCenter);
    EXPECT_EQ(status->Align(), alBottom);
}

// Buttons are laid out from their Left values in order. Each plain button takes ButtonWidth (32)
// and the separator takes 8, so btnPrint starts at 32 + 32 + 8. Hidden buttons take no space but
// keep their Index.
TEST(ComCtrlsTest, ToolBarPlacesVisibleButtonsLeftToRight) {
    TScriptedDriver driver;
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmTools : TForm {
            popPrint : TPopupMenu { miDirectPrint : TMenuItem { Caption = "直接打印" } }
            ToolBar1 : TToolBar {
                ButtonWidth = 32
                btnAdd : TToolButton { Left = 0 ImageIndex = 0 }
                btnQuery : TToolButton { Left = 32 Style = tbsCheck }
                sep1 : TToolButton { Left = 64 Style = tbsSeparator }
                btnPrint : TToolButton { Left = 72 Style = tbsDropDown DropdownMenu = popPrint }
            }
        })FORM",
                 "tools.form");
    auto* bar = dynamic_cast<TToolBar*>(form->FindComponent("ToolBar1"));
    auto button = [&](const char* name) {
        return dynamic_cast<TToolButton*>(form->FindComponent(name));
    };
    EXPECT_EQ(bar->ButtonCount(), 4);
    EXPECT_EQ(button("btnPrint")->Left(), 32 + 32 + 8);
    EXPECT_EQ(button("btnPrint")->Index(), 3);

    // With btnQuery hidden the row closes up: sep1 moves to 32 and btnPrint to 32 + 8 = 40.
    button("btnQuery")->SetVisible(false);
    EXPECT_EQ(button("sep1")->Left(), 32);
    EXPECT_EQ(button("btnPrint")->Left(), 40);

    // A button made later and placed after the separator takes its place in the row.
    auto* calc = new TToolButton(form.get());
    // A Left one pixel past the separator sorts the new button after it. It takes index 3, since
    // the hidden btnQuery still counts, and pushes btnPrint on by one ButtonWidth to 72.
    calc->SetLeft(button("sep1")->Left() + 1);
    calc->SetParent(bar);
    EXPECT_EQ(calc->Index(), 3);
    EXPECT_EQ(button("btnPrint")->Left(), 40 + 32);

    // btnQuery has the tbsCheck style, so a click leaves it down.
    button("btnQuery")->Click();
    EXPECT_TRUE(button("btnQuery")->Down());
    int printed = 0;
    dynamic_cast<TMenuItem*>(form->FindComponent("miDirectPrint"))->OnClick = [&](TObject*) {
        ++printed;
    };
    // The menu choice is scripted before the drop-down is opened. Choosing miDirectPrint from the
    // drop-down then runs its OnClick once, and the driver must report no problems.
    driver.ChooseMenuItem("miDirectPrint");
    button("btnPrint")->UserDropDown();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(driver.Problems(), "");
}

TEST(ComCtrlsTest, ListViewKeepsColumnsItemsAndSubItems) {
    TComponent owner(nullptr);
    auto* view = new TListView(&owner);
    view->SetViewStyle(vsReport);
    view->Columns()->Add()->SetCaption("方案名");
    view->Columns()->Add()->SetCaption("日期");
    std::vector<std::string> selected;
    view->OnSelectItem = [&](TObject*, TListItem* item, bool on) {
        if (on)
            selected.push_back(item->Caption());
    };
    // Each item gets one sub-item, which must stay with its item when the view sorts.
    for (const char* name : {"b-plan", "A-plan", "c-plan"}) {
        TListItem* item = view->Items()->Add();
        item->SetCaption(name);
        item->SubItems()->Add("20240315");
    }
    view->SetSortType(stText);
    EXPECT_EQ(view->Items()->Item(0)->Caption(), "A-plan");
    view->Items()->Item(2)->SetCaption("0-plan");
    // Once SortType is set, renaming an item sorts the list again, so the renamed "c-plan" moves
    // to the top as "0-plan".
    EXPECT_EQ(view->Items()->Item(0)->Caption(), "0-plan") << "a sorted view sorts again";

    // Each UserSelect replaces the earlier selection, so one item stays selected. The handler
    // records only the selecting calls (on is true) and skips the deselecting ones.
    view->UserSelect(1);
    view->UserSelect(2);
    EXPECT_EQ(view->Selected()->Caption(), "b-plan");
    EXPECT_EQ(view->SelCount(), 1);
    EXPECT_EQ(selected, (std::vector<std::string>{"A-plan", "b-plan"}));
    EXPECT_EQ(view->Items()->Item(2)->SubItems()->Strings(0), "20240315");

    // OnEditing can refuse the edit, in which case UserEditCaption returns false. OnEdited may
    // change the text before it is stored, as the "!" shows.
    view->OnEditing = [](TObject*, TListItem* item, bool& allow) {
        allow = item->Caption() != "0-plan";
    };
    view->OnEdited = [](TObject*, TListItem*, std::string& text) { text += "!"; };
    EXPECT_FALSE(view->UserEditCaption(view->Items()->Item(0), "x"));
    EXPECT_TRUE(view->UserEditCaption(view->Items()->Item(2), "renamed"));
    EXPECT_EQ(view->Items()->Item(2)->Caption(), "renamed!");
}

TEST(ComCtrlsTest, TreeViewNodesAreCountedDepthFirst) {
    TComponent owner(nullptr);
    auto* tree = new TTreeView(&owner);
    // AddChild puts a node under its parent, with nullptr meaning the top level; Add puts a node
    // after the given node at the same level. So TA002 sits beside TA001 at level 1, and "单身" sits
    // beside "单头" at the top.
    TTreeNode* heads = tree->Items()->AddChild(nullptr, "单头");
    TTreeNode* first = tree->Items()->AddChild(heads, "TA001");
    tree->Items()->Add(first, "TA002");
    TTreeNode* bodies = tree->Items()->Add(heads, "单身");
    // Item and AbsoluteIndex number nodes depth first: 单头 0, TA001 1, TA002 2, 单身 3.
    EXPECT_EQ(tree->Items()->Count(), 4);
    EXPECT_EQ(tree->Items()->Item(3), bodies);
    EXPECT_EQ(bodies->AbsoluteIndex(), 3);
    EXPECT_EQ(tree->Items()->Item(2)->Text(), "TA002");
    EXPECT_EQ(tree->Items()->Item(2)->Level(), 1);

    bool allow = false;
    tree->OnChanging = [&](TObject*, TTreeNode*, bool& allowChange) { allowChange = allow; };
    EXPECT_FALSE(tree->UserSelect(first));
    allow = true;
    EXPECT_TRUE(tree->UserSelect(first));
    // Deleting a node takes its children with it, leaving only 单身. The selection on TA001 is
    // dropped as well.
    heads->Delete();
    EXPECT_EQ(tree->Selected(), nullptr) << "a deleted node is no longer selected";
    EXPECT_EQ(tree->Items()->Count(), 1);
}

TEST(ComCtrlsTest, GaugeShowsItsShareOfTheRange) {
    TComponent owner(nullptr);
    auto* gauge = new TGauge(&owner);
    gauge->SetBounds(0, 0, 200, 20);
    gauge->SetBackColor(clWindow);
    gauge->SetForeColor(clBlue);
    gauge->SetMaxValue(4);
    // Progress is clamped to 0..MaxValue after each add, so 1 + 9 stops at 4.
    gauge->AddProgress(1);
    gauge->AddProgress(9);
    EXPECT_EQ(gauge->Progress(), 4) << "clamped to the range";
    gauge->SetProgress(1);
    TRecordingCanvas canvas;
    gauge->PaintTo(canvas);
    EXPECT_EQ(canvas.Operations()[0], "FillRect(0,0,200,20) brush=clWindow");
    // A progress of 1 out of 4 fills 200 * 1 / 4 = 50 pixels, drawn over the background that fills
    // the whole gauge.
    EXPECT_EQ(canvas.Operations()[1], "FillRect(0,0,50,20) brush=clBlue");
    // The 25% text is 3 * 6 = 18 pixels wide, so (200 - 18) / 2 = 91 pixels from the left.
    EXPECT_TRUE(canvas.Contains("TextOut(91,4,\"25%\")")) << "centred: 3 characters of 6 pixels";
}

} // namespace

namespace {

TEST(MenusTest, RadioItemsOfAGroupCheckOneAnother) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmMenus : TForm {
            mnList : TPopupMenu {
                N7 : TMenuItem { Caption = "大型图标(&G)" RadioItem = True Checked = True GroupIndex = 1 }
                N8 : TMenuItem { Caption = "小型图标(&M)" RadioItem = True GroupIndex = 1 }
                N9 : TMenuItem { Caption = "清单(&L)" RadioItem = True GroupIndex = 2 Checked = True }
                NTools : TMenuItem {
                    Caption = "工具"
                    Enabled = False
                    miCalc : TMenuItem { Caption = "计算器" ShortCut = "Ctrl+Shift+F3" AutoCheck = True }
                }
            }
        })FORM",
                 "menus.form");
    auto item = [&](const char* name) {
        return dynamic_cast<TMenuItem*>(form->FindComponent(name));
    };
    // Checking a radio item clears the others with the same GroupIndex only.
    item("N8")->SetChecked(true);
    EXPECT_FALSE(item("N7")->Checked());
    EXPECT_TRUE(item("N9")->Checked()) << "another group index";

    auto* menu = dynamic_cast<TPopupMenu*>(form->FindComponent("mnList"));
    TShortCut calc = ShortCut(VK_F3, {ssCtrl, ssShift});
    // The text form lists Shift before Ctrl, whatever order the form text used.
    EXPECT_EQ(ShortCutToText(calc), "Shift+Ctrl+F3");
    // FindItem finds the item even though its parent is disabled, while IsShortCut does not act on
    // it.
    EXPECT_EQ(menu->FindItem(calc), item("miCalc"));
    EXPECT_FALSE(menu->IsShortCut(calc)) << "its parent item is disabled";
    item("NTools")->SetEnabled(true);
    // Once the parent is enabled, IsShortCut runs the item, and because it has AutoCheck this
    // turns it on.
    EXPECT_TRUE(menu->IsShortCut(calc));
    EXPECT_TRUE(item("miCalc")->Checked()) << "an AutoCheck item toggles when clicked";

    EXPECT_EQ(menu->Items()->Find("清单(L)"), item("N9")) << "found ignoring the accelerator mark";
    item("N8")->Free();
    // After N8 is freed, the three left are N7, N9 and NTools.
    EXPECT_EQ(menu->Items()->Count(), 3) << "a freed item leaves its menu";
    EXPECT_EQ(item("NTools")->GetParentMenu(), menu);
}

TEST(ExtCtrlsTest, SplitterResizesTheControlBeforeIt) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmSplit : TForm {
            ClientHeight = 400
            pgHead : TPanel { Align = alTop Height = 200 }
            sprBody : TSplitter { Align = alTop Height = 1 Top = 200 MinSize = 50 }
            pgBody : TPanel { Align = alClient }
        })FORM",
                 "split.form");
    auto* head = dynamic_cast<TPanel*>(form->FindComponent("pgHead"));
    auto* body = dynamic_cast<TPanel*>(form->FindComponent("pgBody"));
    auto* splitter = dynamic_cast<TSplitter*>(form->FindComponent("sprBody"));
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };
    // The splitter resizes the panel above it. After a move of 30 that panel is 230 high, and the
    // body starts below the 1-pixel splitter at 231.
    splitter->UserMove(30);
    EXPECT_EQ(head->Height(), 230);
    EXPECT_EQ(body->Top(), 231);
    // A move that would make the panel negative stops at MinSize, and it still fires OnMoved, so
    // both moves are counted.
    splitter->UserMove(-500);
    EXPECT_EQ(head->Height(), 50) << "never below MinSize";
    EXPECT_EQ(moved, 2);
}

TEST(ExtCtrlsTest, ImageListsSplitStripsIntoImages) {
    TComponent owner(nullptr);
    auto* images = new TImageList(&owner);
    // A 48 by 16 strip splits into three 16 by 16 images, and the pixel set at x = 32 becomes the
    // top-left pixel of the third.
    TBitmap strip(48, 16);
    strip.SetPixel(32, 0, clRed);
    // AddMasked returns the index of the first image it added.
    EXPECT_EQ(images->AddMasked(strip, clFuchsia), 0);
    EXPECT_EQ(images->Count(), 3);
    TBitmap third;
    images->GetBitmap(2, third);
    EXPECT_EQ(third.Pixel(0, 0), clRed);
    EXPECT_TRUE(third.Transparent());
    auto* more = new TImageList(&owner);
    more->AddImages(*images);
    EXPECT_EQ(more->Count(), 3);
    // An index past the last image throws rather than leaving the bitmap as it was.
    EXPECT_THROW(images->GetBitmap(3, third), Exception);
}

} // namespace
