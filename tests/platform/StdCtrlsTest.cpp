/*
 * Tests the widget library: published property types, setting properties by identifier strings,
 * font and hint inheritance from the parent, aligned layout, label auto-sizing, keyboard input
 * through the Application driver, selection and events of list-like controls and buttons, grid
 * editing, drag and drop, and hint painting. Make creates each control owned by the parent's form,
 * or by the parent when there is none, and parented to it. Freeing the form or the owning
 * component therefore disposes of the controls. Typing tests first show a form and focus a
 * control, and TypeText and PressKey then change that focused control.
 */
#include "platform/widgets/StdCtrls.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "platform/widgets/Mask.h"

#include <gtest/gtest.h>

namespace {

// A unique_ptr whose deleter is TFreeObject, so a form is freed by it when the test ends.
template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

// The owner is the parent's form when there is one, so freeing the form frees the control. The
// name is set only when one is given, before the control is parented.
template <class T> T* Make(TWinControl* parent, const std::string& name = "") {
    auto* control =
        new T(GetParentForm(parent) ? static_cast<TComponent*>(GetParentForm(parent)) : parent);
    if (!name.empty())
        control->SetName(name);
    control->SetParent(parent);
    return control;
}

// One expectation: class name, property name and the TTypeKind PropType must report. tkUnknown
// expects no such property, for example TEdit has no Caption.
struct Published {
    const char* Class;
    const char* Property;
    TTypeKind Kind;
};

// Every instance is created by class name through FindClass and owned by `owner`, which frees
// them.
TEST(StdCtrlsTest, EachClassPublishesWhatGenericCodeLooksFor) {
    TComponent owner(nullptr);
    const Published cases[] = {
        {"TEdit", "Text", tkString},
        {"TEdit", "Caption", tkUnknown},
        {"TEdit", "ReadOnly", tkEnumeration},
        {"TEdit", "ImeName", tkString},
        {"TEdit", "Color", tkInteger},
        {"TEdit", "Font", tkClass},
        {"TLabel", "Caption", tkString},
        {"TLabel", "FocusControl", tkClass},
        {"TLabel", "TabOrder", tkUnknown},
        {"TButton", "Color", tkUnknown},
        {"TButton", "ReadOnly", tkUnknown},
        {"TButton", "ModalResult", tkInteger},
        {"TComboBox", "Items", tkClass},
        {"TComboBox", "Style", tkEnumeration},
        {"TMemo", "Lines", tkClass},
        {"TListBox", "MultiSelect", tkEnumeration},
        {"TCheckBox", "State", tkEnumeration},
        {"TPanel", "Caption", tkString},
        {"TStatusBar", "Panels", tkClass},
        {"TPageControl", "ActivePage", tkClass},
        {"TTabSheet", "TabVisible", tkEnumeration},
        {"TBitBtn", "Kind", tkEnumeration},
        {"TSpeedButton", "NumGlyphs", tkInteger},
        {"TSpeedButton", "Glyph", tkClass},
        {"TMenuItem", "ShortCut", tkInteger},
        {"TToolButton", "Style", tkEnumeration},
        {"TListView", "Columns", tkClass},
        {"TStringGrid", "Options", tkSet},
        {"TMaskEdit", "EditMask", tkString},
        {"TForm", "OnCloseQuery", tkMethod},
        {"TImage", "Picture", tkClass},
        {"TRadioGroup", "ItemIndex", tkInteger},
    };
    for (const Published& item : cases) {
        TComponent* component = FindClass(item.Class).Create(&owner);
        EXPECT_EQ(PropType(component, item.Property), item.Kind)
            << item.Class << "." << item.Property;
    }
}

TEST(StdCtrlsTest, IdentifiersAndPathsReachNestedProperties) {
    TComponent owner(nullptr);
    auto* edit = new TEdit(&owner);
    // Nested properties are reached by fetching the Font object and setting on it. Values are
    // given as identifier strings and turned into their constants by name.
    TObject* font = GetObjectProp(edit, "Font");
    SetPropValue(font, "Color", "clRed");
    SetPropValue(font, "Charset", "GB2312_CHARSET");
    SetPropValue(edit, "Cursor", "crHandPoint");
    SetPropValue(edit, "CharCase", "ecUpperCase");
    EXPECT_EQ(edit->Font()->Color(), clRed);
    EXPECT_EQ(edit->Font()->Charset(), 134);
    EXPECT_EQ(edit->Cursor(), crHandPoint);
    // Color was never set, so the default clWindow is read back.
    EXPECT_EQ(GetPropValue(edit, "Color").AsInteger(), clWindow);
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    // A system color constant resolves to RGB through GetSysColor.
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(15));
    // A '$'-prefixed string is read as a hexadecimal number.
    EXPECT_EQ(StringToColor("$00ECFFFB"), 15532027);
}

TEST(StdCtrlsTest, ChildrenFollowTheParentFontUntilGivenTheirOwn) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* panel = Make<TPanel>(form.get());
    auto* edit = Make<TEdit>(panel);
    auto* label = Make<TLabel>(panel);
    // Setting the form's font reaches the edit through the panel, since neither has a font of its
    // own.
    form->Font()->SetName("宋体");
    EXPECT_EQ(edit->Font()->Name(), "宋体");
    label->Font()->SetName("Tahoma");
    // Giving the label a font name clears its ParentFont. The later charset change then reaches
    // the edit but leaves the label at DEFAULT_CHARSET.
    EXPECT_FALSE(label->ParentFont());
    form->Font()->SetCharset(GB2312_CHARSET);
    EXPECT_EQ(edit->Font()->Charset(), GB2312_CHARSET);
    EXPECT_EQ(label->Font()->Charset(), DEFAULT_CHARSET);

    form->SetShowHint(true);
    EXPECT_TRUE(edit->ShowHint()) << "ParentShowHint follows the form";
    // Setting ShowHint on the edit itself overrides what it took from the form.
    edit->SetShowHint(false);
    EXPECT_FALSE(edit->ShowHint());
}

// Aligned controls claim space in turn from the 400×300 client. The top panel takes 0..40 across
// the full width. The status bar, with no SetAlign, takes 281..300. The left panel takes 100 wide
// in the band 40..281, and the client panel fills 100..400 by 40..281. At height 400 the client is
// 400-40-19 = 341 high, and hiding the top panel moves it up to 0.
TEST(StdCtrlsTest, AlignedControlsShareTheParentsArea) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    form->SetBounds(0, 0, 400, 300);
    auto* top = Make<TPanel>(form.get());
    top->SetHeight(40);
    top->SetAlign(alTop);
    auto* bottom = Make<TStatusBar>(form.get());
    auto* left = Make<TPanel>(form.get());
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* client = Make<TPanel>(form.get());
    client->SetAlign(alClient);
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 40));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 281, 400, 300));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 40, 100, 281));
    EXPECT_EQ(client->BoundsRect(), Rect(100, 40, 400, 281));

    form->SetHeight(400);
    EXPECT_EQ(client->Height(), 341);
    top->SetVisible(false);
    EXPECT_EQ(client->Top(), 0);
}

TEST(StdCtrlsTest, LabelSizesToItsTextWithoutAcceleratorMarks) {
    TComponent owner(nullptr);
    auto* label = new TLabel(&owner);
    label->Font()->SetHeight(-13);
    // The '&' marks an accelerator and is not displayed. The four remaining characters at 7 pixels
    // each give width 28, and font height -13 gives 13.
    label->SetCaption("&Name");
    EXPECT_EQ(label->DisplayText(), "Name");
    EXPECT_EQ(label->Width(), 4 * 7);
    EXPECT_EQ(label->Height(), 13);
    label->SetCaption("审核日期");
    // Four CJK characters at 13 pixels each give 52.
    EXPECT_EQ(label->Width(), 4 * 13);
    label->SetAutoSize(false);
    label->SetCaption("x");
    // With AutoSize off, a new caption leaves the width at 52.
    EXPECT_EQ(label->Width(), 52);
}

class TypingTest : public ::testing::Test {
protected:
    // The form is shown and edCode focused, so typed keys go to the edit. TearDown frees the form
    // and with it the edit.
    void SetUp() override {
        form = NewObject<TForm>(nullptr);
        edit = Make<TEdit>(form, "edCode");
        form->Show();
        edit->SetFocus();
    }
    void TearDown() override { form->Free(); }
    TForm* form = nullptr;
    TEdit* edit = nullptr;
};

TEST_F(TypingTest, EditTypesAtTheCaretWithinItsLimits) {
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetMaxLength(4);
    edit->SetCharCase(ecUpperCase);
    // MaxLength 4 drops the 'x', and ecUpperCase turns the letters upper case.
    Application->TypeText("ab12x");
    EXPECT_EQ(edit->Text(), "AB12");
    EXPECT_TRUE(edit->Modified());
    Application->PressKey(VK_HOME);
    Application->PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "B12");
    edit->SelectAll();
    Application->TypeText("z");
    EXPECT_EQ(edit->Text(), "Z") << "typing replaces the selection";
    edit->SetReadOnly(true);
    Application->TypeText("q");
    EXPECT_EQ(edit->Text(), "Z");
    // Counted as 4 accepted typed characters, 1 delete and 1 replace, making 6. The refused 'x'
    // and the read-only 'q' add nothing.
    EXPECT_EQ(changes, 6) << "one change per typed, deleted or replaced text";
}

TEST_F(TypingTest, MaskEditFillsInputPositionsAndSkipsLiterals) {
    auto* date = Make<TMaskEdit>(form, "edDate");
    // The mask has digit positions separated by literal '/', with '_' as the blank. With ";1" Text
    // keeps the literals and blanks become spaces, while with ";0" Text holds only the entered
    // digits.
    date->SetEditMask("!9999/99/99;1;_");
    EXPECT_EQ(date->EditText(), "____/__/__");
    EXPECT_EQ(date->Text(), "    /  /  ") << "the empty text keeps the literals, blanks as spaces";
    date->SetFocus();
    date->SetSelStart(0);
    // Typing skips over literals, and the letter is refused, so "20240315" fills the eight digit
    // positions.
    Application->TypeText("2024x0315");
    EXPECT_EQ(date->EditText(), "2024/03/15") << "the letter is refused";
    // Backspace blanks the last digit position back to '_'.
    Application->PressKey(VK_BACK);
    EXPECT_EQ(date->EditText(), "2024/03/1_");

    date->SetEditMask("9999/99/99;0;_");
    date->SetText("20240315");
    EXPECT_EQ(date->EditText(), "2024/03/15");
    EXPECT_EQ(date->Text(), "20240315");
}

TEST(StdCtrlsTest, ComboBoxSelectsItemsAndReportsChoicesOfAPerson) {
    TComponent owner(nullptr);
    auto* combo = new TComboBox(&owner);
    // Comma text gives three items, the last one empty.
    combo->Items()->SetCommaText("\"1.一般\",\"2.急件\",\"\"");
    std::vector<std::string> events;
    combo->OnClick = [&](TObject*) { events.push_back("click"); };
    combo->OnChange = [&](TObject*) { events.push_back("change"); };

    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "2.急件");
    EXPECT_TRUE(events.empty()) << "code that selects fires nothing";
    // A user selection fires OnClick and then OnChange, unlike SetItemIndex.
    combo->UserSelect(0);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));
    EXPECT_EQ(combo->Text(), "1.一般");

    combo->Items()->Delete(0);
    // After deleting item 0, index 0 still exists and is kept.
    EXPECT_EQ(combo->ItemIndex(), 0) << "still in range";
    combo->SetItemIndex(1);
    combo->Items()->Delete(1);
    // Deleting the selected item 1 leaves no selection.
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetStyle(csDropDownList);
    combo->SetText("free text");
    combo->SetItemIndex(-1);
    // In csDropDownList, no selection shows empty text even after SetText.
    EXPECT_EQ(combo->Text(), "") << "a drop-down list shows only its items";
}

TEST(StdCtrlsTest, ListBoxKeepsOneOrManySelected) {
    TComponent owner(nullptr);
    auto* list = new TListBox(&owner);
    list->Items()->SetCommaText("TA001,TA002,TA003");
    list->UserSelect(1);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Selected(1));
    list->UserSelect(2);
    // Without MultiSelect, a new user selection clears the old one.
    EXPECT_FALSE(list->Selected(1));

    list->SetMultiSelect(true);
    // With MultiSelect, Ctrl adds item 0 to the selected item 2, making 2.
    list->UserSelect(0, {ssCtrl});
    EXPECT_EQ(list->SelCount(), 2);
    EXPECT_EQ(list->ItemAtPos({5, 17}), 1);
    // A point below the last of the three items hits no item.
    EXPECT_EQ(list->ItemAtPos({5, 200}), -1);
    // An index past the three items throws EStringListError.
    EXPECT_THROW(list->Selected(9), EStringListError);
}

TEST(StdCtrlsTest, CheckBoxesCycleAndFireOnClickForEveryChange) {
    TComponent owner(nullptr);
    auto* check = new TCheckBox(&owner);
    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    // With AllowGrayed, each user click moves unchecked to grayed to checked and back to
    // unchecked.
    check->SetAllowGrayed(true);
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 3; ++i) {
        check->UserClick();
        seen.push_back(check->State());
    }
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
    check->SetChecked(true);
    check->SetChecked(true);
    // Three user clicks plus SetChecked(true) from unchecked make 4; the second SetChecked changes
    // nothing.
    EXPECT_EQ(clicks, 4) << "setting by code fires too, but only on a change";
}

TEST(StdCtrlsTest, RadioButtonsAndRadioGroupsCheckOneAtATime) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* group = Make<TPanel>(form.get());
    auto* first = Make<TRadioButton>(group);
    auto* second = Make<TRadioButton>(group);
    auto* elsewhere = Make<TRadioButton>(form.get());
    // `elsewhere` has the form as parent, so the panel's buttons do not uncheck it.
    elsewhere->SetChecked(true);
    first->UserClick();
    second->UserClick();
    EXPECT_FALSE(first->Checked());
    EXPECT_TRUE(second->Checked());
    EXPECT_TRUE(elsewhere->Checked()) << "another parent is another group";

    auto* radio = Make<TRadioGroup>(form.get());
    radio->Items()->SetCommaText("AND,OR");
    int clicks = 0;
    radio->OnClick = [&](TObject*) { ++clicks; };
    // SetItemIndex checks the button without firing OnClick, while UserSelect fires it once.
    radio->SetItemIndex(0);
    EXPECT_TRUE(radio->Buttons(0)->Checked());
    EXPECT_EQ(clicks, 0);
    radio->UserSelect(1);
    EXPECT_EQ(radio->ItemIndex(), 1);
    EXPECT_FALSE(radio->Buttons(0)->Checked());
    EXPECT_EQ(clicks, 1);
    radio->SetEnabled(false);
    // Disabling the group disables its buttons.
    EXPECT_FALSE(radio->Buttons(1)->Enabled());
}

TEST(StdCtrlsTest, ARadioGroupLaysItsButtonsInsideItsFrameBelowTheCaption) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* group = Make<TRadioGroup>(form.get());
    group->SetCaption("连接");
    group->SetBounds(0, 0, 160, 46);
    group->Items()->SetCommaText("AND,OR,NOT");
    // Checks every button: its top is below the caption, measured as the height of "0" in the
    // group's font, and it lies within RadioGroupFrame of the left, right and bottom edges with a
    // non-zero height.
    const auto insideFrame = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const int captionBottom = MeasureText(*group->Font(), "0").cy;
        for (int i = 0; i < group->Items()->Count(); ++i) {
            TRect button = group->Buttons(i)->BoundsRect();
            EXPECT_GE(button.Top, captionBottom) << i << " clear of the caption";
            EXPECT_GE(button.Left, RadioGroupFrame) << i;
            EXPECT_LE(button.Right, group->Width() - RadioGroupFrame) << i;
            EXPECT_LE(button.Bottom, group->Height() - RadioGroupFrame) << i;
            EXPECT_GT(button.Height(), 0) << i;
        }
    };
    insideFrame("one column");
    EXPECT_LT(group->Buttons(0)->Top(), group->Buttons(1)->Top()) << "one under the other";

    // With three columns the three items sit on one row.
    group->SetColumns(3);
    insideFrame("three columns");
    EXPECT_EQ(group->Buttons(0)->Top(), group->Buttons(2)->Top()) << "side by side";
    EXPECT_LT(group->Buttons(0)->Left(), group->Buttons(1)->Left());

    // Aligned or resized later, the buttons follow the new size.
    group->SetColumns(1);
    group->SetBounds(0, 0, 300, 120);
    insideFrame("resized");
    // With one column at 300×120, the last button ends below 60 and the first is wider than the
    // old width of 160.
    EXPECT_GT(group->Buttons(2)->BoundsRect().Bottom, 120 / 2) << "they spread over the new height";
    EXPECT_GT(group->Buttons(0)->Width(), 160) << "and the new width";

    // A larger font changes the caption height, and the buttons must move below it again.
    group->Font()->SetSize(20);
    insideFrame("a larger font");
}

TEST(StdCtrlsTest, ButtonsGiveTheirFormTheModalResult) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* ok = Make<TBitBtn>(form.get());
    // bkOK gives the caption "OK" and makes the button Default. Changing the caption afterwards
    // does not change the result it gives its form.
    ok->SetKind(bkOK);
    EXPECT_EQ(ok->Caption(), "OK");
    EXPECT_TRUE(ok->Default());
    ok->SetCaption("确定");
    ok->Click();
    EXPECT_EQ(form->ModalResult(), mrOk);

    auto* close = Make<TBitBtn>(form.get());
    // bkClose hides the shown form on click.
    close->SetKind(bkClose);
    form->Show();
    close->Click();
    EXPECT_FALSE(form->Visible()) << "a close button closes its form";
}

TEST(StdCtrlsTest, SpeedButtonsOfAGroupAreDownOneAtATime) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* a = Make<TSpeedButton>(form.get());
    auto* b = Make<TSpeedButton>(form.get());
    // With GroupIndex 0, SetDown(true) does not hold.
    a->SetDown(true);
    EXPECT_FALSE(a->Down()) << "an ungrouped button never stays down";
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    a->UserClick();
    b->UserClick();
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());
    // A second click on the down button leaves it down unless AllowAllUp is set.
    b->UserClick();
    EXPECT_TRUE(b->Down()) << "without AllowAllUp one stays down";
    b->SetAllowAllUp(true);
    b->UserClick();
    EXPECT_FALSE(b->Down());
}

TEST(StdCtrlsTest, StringGridEditsCellsAndAsksBeforeMoving) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    auto* grid = Make<TStringGrid>(form.get(), "sg1");
    grid->SetColCount(4);
    grid->SetRowCount(3);
    // goEditing lets typing change cells, and goTabs makes Tab move between columns.
    grid->SetOptions(grid->Options() + TGridOptions{goEditing, goTabs});
    std::vector<std::string> edits;
    grid->OnSetEditText = [&](TObject*, int col, int row, const std::string& text) {
        edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text);
    };
    bool allowRowTwo = false;
    // Refuses row 2 until `allowRowTwo` is set.
    grid->OnSelectCell = [&](TObject*, int, int row, bool& canSelect) {
        canSelect = row != 2 || allowRowTwo;
    };
    form->Show();
    grid->SetFocus();

    Application->TypeText("AND");
    // Typing lands in cell (1,1), the first cell the grid selects.
    EXPECT_EQ(grid->Cells(1, 1), "AND");
    EXPECT_EQ(edits.back(), "1,1=AND");
    Application->PressKey(VK_TAB);
    EXPECT_EQ(grid->Col(), 2) << "with goTabs Tab moves between cells";
    Application->PressKey(VK_DOWN);
    EXPECT_EQ(grid->Row(), 1) << "OnSelectCell refused row 2";
    allowRowTwo = true;
    Application->PressKey(VK_DOWN);
    EXPECT_EQ(grid->Row(), 2);

    grid->SetCells(0, 2, "last");
    // Deleting row 1 moves row 2 up, so "last" is now in row 1 and 2 rows remain.
    grid->DeleteRow(1);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(0, 1), "last");
    // 65 = 64 + 1 and 25 = 24 + 1, matching 64×24 cells with a one-pixel line between them.
    EXPECT_EQ(grid->CellRect(1, 1), Bounds(65, 25, 64, 24));
    int col = 0, row = 0;
    EXPECT_TRUE(grid->MouseToCell(70, 30, col, row));
    // (70,30) falls inside cell (1,1), and col*10+row packs both into 11.
    EXPECT_EQ(col * 10 + row, 11);
}

TEST(StdCtrlsTest, DraggingAsksTheTargetThenDropsAndEnds) {
    TComponent owner(nullptr);
    auto* fields = new TListBox(&owner);
    auto* sortList = new TListBox(&owner);
    fields->Items()->SetCommaText("TA001,TA002");
    sortList->Items()->Add("TA003");
    // Accepts only list boxes as the drag source.
    sortList->OnDragOver = [](TObject*, TObject* source, int, int, TDragState, bool& accept) {
        accept = dynamic_cast<TListBox*>(source) != nullptr;
    };
    // Inserts the source's selected item at the item under the drop point, or at the end when the
    // point is on no item.
    sortList->OnDragDrop = [&](TObject*, TObject* source, int x, int y) {
        auto* from = dynamic_cast<TListBox*>(source);
        int at = sortList->ItemAtPos({x, y});
        sortList->Items()->Insert(at < 0 ? sortList->Items()->Count() : at,
                                  from->Items()->Strings(from->ItemIndex()));
    };
    // Starts as `owner`, a value neither sortList nor nullptr, so the checks show that OnEndDrag
    // set it.
    TObject* endedOn = &owner;
    fields->OnEndDrag = [&](TObject*, TObject* target, int, int) { endedOn = target; };

    fields->SetItemIndex(1);
    // Dropped at (5,2) on item 0, so TA002 is inserted before TA003, and OnEndDrag gets sortList
    // as target.
    EXPECT_TRUE(fields->DragTo(sortList, 5, 2));
    EXPECT_EQ(sortList->Items()->CommaText(), "TA002,TA003");
    EXPECT_EQ(endedOn, sortList);

    auto* label = new TLabel(&owner);
    EXPECT_FALSE(label->DragTo(sortList, 0, 0)) << "the target refuses what is no list box";
    EXPECT_FALSE(fields->DragTo(label, 0, 0)) << "a target without OnDragOver accepts nothing";
    // The refused drag from `fields` ends with a null target.
    EXPECT_EQ(endedOn, nullptr);
}

TEST(StdCtrlsTest, HintWindowShowsItsTextWhereAsked) {
    TComponent owner(nullptr);
    auto* hint = new THintWindow(&owner);
    hint->SetColor(0x00DDFFFF);
    // Measures the hint within a maximum width of 300; the rect is then moved to (100,50).
    TRect rect = hint->CalcHintRect(300, "查询字段\tTA001");
    rect = Bounds(100, 50, rect.Width(), rect.Height());
    hint->ActivateHint(rect, "查询字段 TA001");
    EXPECT_TRUE(hint->Visible());
    EXPECT_EQ(hint->Left(), 100);
    TRecordingCanvas canvas;
    hint->PaintTo(canvas);
    // The first recorded operation fills the whole hint area with the color set above.
    EXPECT_EQ(canvas.Operations()[0], "FillRect(0,0," + std::to_string(rect.Width()) + "," +
                                          std::to_string(rect.Height()) + ") brush=$00DDFFFF");
    // Releasing the handle hides the hint.
    hint->ReleaseHandle();
    EXPECT_FALSE(hint->Visible());
}

} // namespace
