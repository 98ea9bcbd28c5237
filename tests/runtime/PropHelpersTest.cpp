// Generic property access, event parking and the form and field chores.
#include "runtime/PropHelpers.h"

#include "platform/components/Classes.h"
#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

/// An edit bound to a field by name, as the data-aware controls are.
class TBoundEdit : public TEdit {
    DECLARE_CLASS(TBoundEdit, TEdit)
    explicit TBoundEdit(TComponent* owner) : TEdit(owner) {}
    const std::string& DataField() const { return dataField_; }
    void SetDataField(const std::string& name) { dataField_ = name; }

private:
    // Holds the bound field's name as given; the colour and enabling tests below match it against
    // their lists without regard to case, so "ta002" here is found by " TA002 ".
    std::string dataField_;
};

// Registers DataField as a readable and writable property by name, so the generic helpers in these
// tests reach it the same way they reach it on the data-aware controls.
const TClassInfo& TBoundEdit::StaticClass() {
    return DescribeClass<TBoundEdit>([](TClassBuilder<TBoundEdit>& c) {
        c.Prop("DataField", &TBoundEdit::DataField, &TBoundEdit::SetDataField);
    });
}

// form_ is declared first so it is constructed before the label and button initialisers take its
// address as their owner.
class Properties : public testing::Test {
protected:
    TForm form_{nullptr};
    TLabel* label_ = new TLabel(&form_);
    TButton* button_ = new TButton(&form_);
};

// Reads of an absent property give empty text, zero or tkUnknown, and writes to an absent property
// or a null instance must neither throw nor change anything.
TEST_F(Properties, AbsentPropertiesAnswerEmptyAndChangeNothing) {
    EXPECT_FALSE(HasProperty(button_, "DataField"));
    EXPECT_EQ(GetStrPropValue(button_, "DataField"), "");
    EXPECT_EQ(GetPropKind(button_, "DataField"), tkUnknown);
    EXPECT_EQ(GetOrdPropValue(button_, "Color"), 0);
    SetOrdPropValue(button_, "Color", clRed); // a button has no Color: nothing happens
    SetStrPropValue(nullptr, "Caption", "x");
    EXPECT_FALSE(GetMethodPropValue(button_, "OnNoSuchEvent").Assigned());
    // The object accessor answers null for a property that exists but is not class-typed.
    EXPECT_EQ(GetObjectPropByName(button_, "Caption"), nullptr); // not class-typed
    EXPECT_FALSE(HasProperty(label_, ""));
}

// Writes by name go through to the control, and the lookup by name ignores case: "caption" reads
// what "Caption" wrote.
TEST_F(Properties, ValuesAreReadAndWrittenByName) {
    SetStrPropValue(label_, "Caption", "Room");
    SetOrdPropValue(label_, "Color", clRed);
    EXPECT_EQ(label_->Caption(), "Room");
    EXPECT_EQ(GetStrPropValue(label_, "caption"), "Room");
    EXPECT_EQ(GetOrdPropValue(label_, "Color"), clRed);
    // The class-typed Font property is reported as tkClass, and its object accessor returns the
    // label's own font instance.
    EXPECT_EQ(GetPropKind(label_, "Font"), tkClass);
    EXPECT_EQ(GetObjectPropByName(label_, "Font"), label_->Font());
}

// The saved code and data pair survives a round trip: the click between clearing and restoring
// reaches no handler, so only the second Click counts and clicks ends at 1.
TEST_F(Properties, MethodPairsAreParkedAndPutBack) {
    int clicks = 0;
    button_->OnClick = [&](TObject*) { ++clicks; };
    TMethod saved = GetMethodPropValue(button_, "OnClick");
    SetMethodPropValue(button_, "OnClick", TMethod());
    button_->Click();
    SetMethodPropValue(button_, "OnClick", saved);
    button_->Click();
    EXPECT_EQ(clicks, 1);
}

// Each dot steps into the object held by a class-typed property; identifier text such as "clRed"
// or "  taCenter " is trimmed and mapped to its value, while an integer variant is stored as it
// is.
TEST_F(Properties, PathsReachNestedObjectsAndMapIdentifiers) {
    SetPropByPath(label_, "Font.Color", Variant("clRed"));
    SetPropByPath(label_, "Font.Name", Variant("Tahoma"));
    SetPropByPath(label_, "Font.Charset", Variant(134));
    SetPropByPath(label_, "Alignment", Variant("  taCenter "));
    EXPECT_EQ(label_->Font()->Color(), clRed);
    EXPECT_EQ(label_->Font()->Name(), "Tahoma");
    EXPECT_EQ(label_->Font()->Charset(), 134);
    EXPECT_EQ(label_->Alignment(), taCenter);
}

TEST_F(Properties, PathErrorsRaiseAndTrySetReportsThem) {
    // An absent last property is skipped; an absent or empty step raises.
    EXPECT_NO_THROW(SetPropByPath(label_, "Font.NoSuchThing", Variant(1)));
    // The first step, NoFont, names no property, so the path cannot continue.
    EXPECT_THROW(SetPropByPath(label_, "NoFont.Name", Variant("x")), EPropertyError);
    // Caption exists but holds a string, not an object, so it cannot be stepped through.
    EXPECT_THROW(SetPropByPath(label_, "Caption.Name", Variant("x")), EPropertyError);
    // TrySetPropByPath reports an unknown identifier and a failing step as false instead of
    // letting the exception out.
    EXPECT_FALSE(TrySetPropByPath(label_, "Alignment", Variant("taNowhere")));
    EXPECT_FALSE(TrySetPropByPath(label_, "NoFont.Name", Variant("x")));
    // The text "12" is converted for the integer Size property.
    EXPECT_TRUE(TrySetPropByPath(label_, "Font.Size", Variant("12")));
    EXPECT_EQ(label_->Font()->Size(), 12);
}

// Only an attribute node yields text: the element and a null pointer both give an empty string.
TEST(AttributeText, OnlyAttributeNodesHaveIt) {
    const char xml[] = "<Form><Label Caption=\"Room\">text</Label></Form>";
    // sizeof counts the terminating zero, so one is taken off to pass just the XML text.
    xmlDocPtr doc = xmlReadMemory(xml, sizeof xml - 1, nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr label = xmlDocGetRootElement(doc)->children;
    // properties points to the element's first attribute; it is cast because the helper takes an
    // xmlNode pointer.
    EXPECT_EQ(GetAttributeText(reinterpret_cast<xmlNode*>(label->properties)), "Room");
    EXPECT_EQ(GetAttributeText(label), "");
    EXPECT_EQ(GetAttributeText(nullptr), "");
    xmlFreeDoc(doc);
}

// ---- event parking --------------------------------------------------------------------

class EventParking : public testing::Test {
protected:
    // One string field, a source over the dataset, and a handler on each event that appends the
    // event's name to log_, so each test can see which handlers still fire.
    EventParking() {
        dataSet_.FieldDefs()->Add("CODE", ftString, 10);
        dataSet_.CreateDataSet();
        source_.SetDataSet(&dataSet_);
        dataSet_.AfterScroll = [this](TDataSet*) { log_.push_back("AfterScroll"); };
        dataSet_.BeforePost = [this](TDataSet*) { log_.push_back("BeforePost"); };
        dataSet_.OnNewRecord = [this](TDataSet*) { log_.push_back("OnNewRecord"); };
        source_.OnDataChange = [this](TObject*, TField*) { log_.push_back("OnDataChange"); };
    }

    // Append followed by Post fires the new-record and posting events, and their handlers write to
    // log_.
    void AddRecord(const std::string& code) {
        dataSet_.Append();
        dataSet_.FieldByName("CODE")->SetAsString(code);
        dataSet_.Post();
    }

    TClientDataSet dataSet_{nullptr};
    TDataSource source_{nullptr};
    std::vector<std::string> log_;
};

TEST_F(EventParking, SourceEventsAreClearedAndRestoredInOrder) {
    // The saved events come back as an array indexed by slot; the trailing comments name the event
    // the test expects in each slot checked.
    TSavedSourceEvents saved = SaveAndClearSourceEvents(&source_);
    EXPECT_TRUE(saved[7].Assigned());  // BeforePost
    EXPECT_TRUE(saved[9].Assigned());  // AfterScroll
    EXPECT_TRUE(saved[10].Assigned()); // OnDataChange
    EXPECT_FALSE(saved[0].Assigned()); // AfterEdit had none
    AddRecord("A");
    // OnNewRecord is not among the parked events and still runs.
    EXPECT_EQ(log_, std::vector<std::string>{"OnNewRecord"});
    log_.clear();

    // After restoring, the handlers fire again; find is used because the order and count of the
    // other logged events are not pinned down.
    RestoreSourceEvents(&source_, saved);
    AddRecord("B");
    EXPECT_NE(std::find(log_.begin(), log_.end(), "BeforePost"), log_.end());
    EXPECT_NE(std::find(log_.begin(), log_.end(), "OnDataChange"), log_.end());
}

TEST_F(EventParking, DataSetEventsLeaveTheSourceAlone) {
    // Only the dataset's handlers are parked: BeforePost stays silent while the source's
    // OnDataChange still runs.
    TSavedDataSetEvents saved = SaveDataSetEvents(&dataSet_);
    AddRecord("A");
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "BeforePost"), 0);
    EXPECT_GT(std::count(log_.begin(), log_.end(), "OnDataChange"), 0);
    RestoreDataSetEvents(&dataSet_, saved);
    log_.clear();
    AddRecord("B");
    // After restoring, one post fires BeforePost exactly once.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "BeforePost"), 1);
}

TEST_F(EventParking, NamedEventsSkipUnknownNames) {
    // The result keeps one entry per requested name; an unknown or empty name leaves a blank
    // entry, while a known event has its handler taken and cleared on the dataset.
    TSavedEventList list = SaveEvents(&dataSet_, {"AfterScroll", "NoSuchEvent", ""});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].EventName, "AfterScroll");
    EXPECT_TRUE(list[0].Handler.Assigned());
    EXPECT_EQ(list[1].EventName, "");
    EXPECT_EQ(list[2].EventName, "");
    EXPECT_FALSE(static_cast<bool>(dataSet_.AfterScroll));
    // Restoring puts AfterScroll back, and the blank entries do not stop it.
    RestoreEvents(&dataSet_, list);
    EXPECT_TRUE(static_cast<bool>(dataSet_.AfterScroll));
}

// ---- AssignFieldText ------------------------------------------------------------------

class FieldText : public testing::Test {
protected:
    // A ten-byte string, an integer, a currency and a memo field; the dataset is left appending so
    // every field can be written.
    FieldText() {
        dataSet_.FieldDefs()->Add("NAME", ftString, 10);
        dataSet_.FieldDefs()->Add("QTY", ftInteger);
        dataSet_.FieldDefs()->Add("AMOUNT", ftCurrency);
        dataSet_.FieldDefs()->Add("NOTE", ftMemo);
        dataSet_.CreateDataSet();
        dataSet_.Append();
    }
    TField* Field(const char* name) { return dataSet_.FieldByName(name); }
    TClientDataSet dataSet_{nullptr};
};

TEST_F(FieldText, ReadOnlyStringFieldIsCutBeforeADoubleByteCharacter) {
    TField* name = Field("NAME");
    // The field is read-only first, to show the text is still written and the flag is set back
    // afterwards.
    name->SetReadOnly(true);
    // Nine one-byte characters, then one of two bytes in code page 936: twelve bytes would
    // need the tenth and eleventh byte for that character, so it is left out whole.
    EXPECT_TRUE(AssignFieldText(name, "ABCDEFGHI洁净", false));
    EXPECT_EQ(name->AsString(), "ABCDEFGHI");
    EXPECT_TRUE(name->ReadOnly());
}

TEST_F(FieldText, TextsThatFitAndMemosAreStoredWhole) {
    // In code page 936 this text takes seven bytes, within the ten-byte width, so it is stored
    // unchanged.
    EXPECT_TRUE(AssignFieldText(Field("NAME"), "洁净室A", false));
    EXPECT_EQ(Field("NAME")->AsString(), "洁净室A");
    // The memo takes all 300 characters, far past the ten-byte width of the string field.
    std::string longNote(300, 'x');
    EXPECT_TRUE(AssignFieldText(Field("NOTE"), longNote, false));
    EXPECT_EQ(Field("NOTE")->AsString(), longNote);
    // A null field is refused with false.
    EXPECT_FALSE(AssignFieldText(nullptr, "x", false));
}

// The handler logs which field called it and turns "twelve" into "12", so a stored 12 proves the
// text went through it.
TEST_F(FieldText, EditTextGoesThroughTheInputHandlerOfNumbersOnly) {
    std::vector<std::string> handled;
    auto handler = [&](TField* sender, const std::string& text) {
        handled.push_back(sender->FieldName());
        sender->SetAsString(text == "twelve" ? "12" : text);
    };
    Field("QTY")->OnSetText = handler;
    Field("AMOUNT")->OnSetText = handler;
    // With the edit flag set, the integer field's text goes to its OnSetText handler; the currency
    // field's handler is not called, and its 3.5 is stored directly.
    AssignFieldText(Field("QTY"), "twelve", true);
    AssignFieldText(Field("AMOUNT"), "3.5", true);
    EXPECT_EQ(Field("QTY")->AsInteger(), 12);
    EXPECT_DOUBLE_EQ(Field("AMOUNT")->AsFloat(), 3.5);
    EXPECT_EQ(handled, std::vector<std::string>{"QTY"});
}

// A text the integer field cannot convert throws, yet the read-only flag is back on afterwards.
TEST_F(FieldText, ConversionErrorsPropagateAfterReadOnlyIsRestored) {
    TField* qty = Field("QTY");
    qty->SetReadOnly(true);
    EXPECT_ANY_THROW(AssignFieldText(qty, "not a number", false));
    EXPECT_TRUE(qty->ReadOnly());
}

// ---- fields on a form -----------------------------------------------------------------

class BoundControls : public testing::Test {
protected:
    // Creates an edit owned by the form, named and bound to the given field.
    TBoundEdit* Bound(const std::string& name, const std::string& field) {
        auto* edit = new TBoundEdit(&form_);
        edit->SetName(name);
        edit->SetDataField(field);
        return edit;
    }
    TForm form_{nullptr};
};

TEST_F(BoundControls, ColourGoesToEveryControlOfTheListedFields) {
    TBoundEdit* a = Bound("edA", "TA001");
    TBoundEdit* b = Bound("edB", "ta002");
    TBoundEdit* c = Bound("edC", "TA003");
    TColor before = c->Color();
    // Items are split on ";" and trimmed. The empty item between the two semicolons ends the list,
    // so TA003 is never reached.
    SetFieldsColor(&form_, " TA001 ; TA002 ;;TA003", ";", clRed);
    EXPECT_EQ(a->Color(), clRed);
    EXPECT_EQ(b->Color(), clRed);
    EXPECT_EQ(c->Color(), before); // the empty item ended the list
}

// The data combo and the radio group ignore clRed but take RequiredFieldColor, while the plain
// edit takes both.
TEST_F(BoundControls, PackCombosAndRadioGroupsTakeOnlyTheRequiredColour) {
    auto* combo = new TDataComboBox(&form_);
    combo->SetDataField("TA001");
    auto* radios = new TDBRadioGroup(&form_);
    radios->SetDataField("TA001");
    TBoundEdit* edit = Bound("edA", "TA001");
    TColor comboBefore = combo->Color();
    SetFieldsColor(&form_, "TA001", ";", clRed);
    EXPECT_EQ(combo->Color(), comboBefore);
    EXPECT_EQ(edit->Color(), clRed);
    SetFieldsColor(&form_, "TA001", ";", RequiredFieldColor);
    EXPECT_EQ(combo->Color(), RequiredFieldColor);
    EXPECT_EQ(radios->Color(), RequiredFieldColor);
}

TEST_F(BoundControls, EnablingStopsAtAnEmptyItemAndIgnoresAliases) {
    TBoundEdit* a = Bound("edA", "A001");
    TBoundEdit* b = Bound("edB", "A002");
    a->SetEnabled(false);
    b->SetEnabled(false);
    // With "," as separator, "A001 First" matches A001 by its first word; the empty item that
    // follows ends the list, so A002 stays disabled.
    SetFieldsEnabled(&form_, "A001 First,,A002", ",", true);
    EXPECT_TRUE(a->Enabled());
    EXPECT_FALSE(b->Enabled());
}

// Selected items are appended unless the target already holds them, compared without regard to
// case: TA002 matches "ta002", so only TA001 is added after it.
TEST(ListBoxes, SelectedItemsAreCopiedOnce) {
    TForm form(nullptr);
    auto* source = new TListBox(&form);
    auto* target = new TListBox(&form);
    source->SetMultiSelect(true);
    for (const char* item : {"TA001", "TA002", "TA003"})
        source->Items()->Add(item);
    target->Items()->Add("ta002");
    source->SetSelected(0, true);
    source->SetSelected(1, true);
    CopySelectedItems(source, target);
    EXPECT_EQ(target->Items()->Text(), "ta002\r\nTA001\r\n");
}

// False for null, closed, open but empty, and inserting datasets; true only once a posted record
// is browsed.
TEST(Browsing, NeedsAnOpenBrowsingDataSetWithRecords) {
    TClientDataSet dataSet(nullptr);
    EXPECT_FALSE(IsBrowsingWithData(nullptr));
    EXPECT_FALSE(IsBrowsingWithData(&dataSet));
    dataSet.FieldDefs()->Add("CODE", ftString, 10);
    dataSet.CreateDataSet();
    EXPECT_FALSE(IsBrowsingWithData(&dataSet)); // empty
    dataSet.Append();
    EXPECT_FALSE(IsBrowsingWithData(&dataSet)); // inserting
    dataSet.FieldByName("CODE")->SetAsString("A");
    dataSet.Post();
    EXPECT_TRUE(IsBrowsingWithData(&dataSet));
}

// ---- last controls of tab sheets ------------------------------------------------------

class PageLastControls : public testing::Test {
protected:
    // Creates a named sheet owned by the form and adds it to pages_, in the order of the calls.
    TTabSheet* Sheet(const std::string& name) {
        auto* sheet = new TTabSheet(&form_);
        sheet->SetName(name);
        sheet->SetPageControl(pages_);
        return sheet;
    }
    // Places a named edit on the sheet with the given tab order.
    TEdit* Edit(TTabSheet* sheet, const std::string& name, int tabOrder) {
        auto* edit = new TEdit(&form_);
        edit->SetName(name);
        edit->SetParent(sheet);
        edit->SetTabOrder(tabOrder);
        return edit;
    }
    TForm form_{nullptr};
    // Built in a lambda so the page control is parented to the form as it is created; this relies
    // on form_ being declared before it.
    TPageControl* pages_ = [this] {
        auto* pages = new TPageControl(&form_);
        pages->SetParent(&form_);
        return pages;
    }();
};

// Each sheet gives its visible control with the highest tab order: edHidden (order 2) is
// invisible, so basic gives edB. The browse sheet is skipped, and last is the final control
// listed, edC.
TEST_F(PageLastControls, ListsTheHighestTabOrderOfEachSheetButTheBrowseSheet) {
    TTabSheet* basic = Sheet("tbsBasic");
    TTabSheet* detail = Sheet("tbsDetail");
    TTabSheet* browse = Sheet("TbsBrowse");
    Edit(basic, "edA", 0);
    Edit(basic, "edB", 1);
    Edit(basic, "edHidden", 2)->SetVisible(false);
    Edit(detail, "edC", 0);
    Edit(browse, "edD", 0);
    TStrings names;
    TControl* last = nullptr;
    CollectPageLastControls(pages_, names, last);
    EXPECT_EQ(names.Text(), "edB\r\nedC\r\n");
    EXPECT_EQ(last, form_.FindComponent("edC"));
}

// The user-field sheet directly before the browse sheet contributes nothing, so only edA is
// listed.
TEST_F(PageLastControls, AUserFieldSheetBeforeTheBrowseSheetIsLeftOut) {
    Edit(Sheet("tbsBasic"), "edA", 0);
    Edit(Sheet("TbsUDF"), "edUDF", 0);
    Sheet("TbsBrowse");
    TStrings names;
    TControl* last = nullptr;
    CollectPageLastControls(pages_, names, last);
    EXPECT_EQ(names.Text(), "edA\r\n");
    EXPECT_EQ(last, form_.FindComponent("edA"));
}

} // namespace

// ---- fitting grid columns -------------------------------------------------------------

namespace {

// Three fields give three data columns after the indicator column; the grid sits in a panel so its
// parent can be widened.
class GridColumns : public testing::Test {
protected:
    GridColumns() {
        dataSet_.FieldDefs()->Add("TA001", ftString, 4);
        dataSet_.FieldDefs()->Add("TA002", ftString, 11);
        dataSet_.FieldDefs()->Add("TA003", ftInteger);
        dataSet_.CreateDataSet();
        source_.SetDataSet(&dataSet_);
        panel_->SetParent(&form_);
        grid_->SetParent(panel_);
        grid_->SetDataSource(&source_);
    }
    // The width the grid needs: 2, plus the height of a horizontal scroll bar from the system
    // metrics, plus each column's width and one more per column.
    int Total() const {
        int total = 2 + GetSystemMetrics(SM_CYHSCROLL);
        for (int col = 0; col < grid_->ColCount(); ++col)
            total += grid_->ColWidths(col) + 1;
        return total;
    }
    TClientDataSet dataSet_{nullptr};
    TDataSource source_{nullptr};
    TForm form_{nullptr};
    TPanel* panel_ = new TPanel(&form_);
    TDataGrid* grid_ = new TDataGrid(&form_);
};

TEST_F(GridColumns, AWideGridSpreadsItsSpaceOverTheDataColumns) {
    std::vector<int> before;
    for (int col = 0; col < grid_->ColCount(); ++col)
        before.push_back(grid_->ColWidths(col));
    // Worked example: 100 spare pixels over three data columns give each 100 / 3 = 33, and 100 % 3
    // = 1 pixel stays unused at the right.
    int spare = 100;
    grid_->SetWidth(Total() + spare);
    FitGridColumns(grid_);
    // The loop below starts at column 1 because column 0 is the indicator.
    EXPECT_EQ(grid_->ColWidths(0), before[0]) << "the indicator keeps its width";
    for (int col = 1; col < grid_->ColCount(); ++col)
        EXPECT_EQ(grid_->ColWidths(col), before[col] + spare / 3);
    EXPECT_EQ(grid_->ClientWidth() - Total(), spare % 3) << "the remainder stays at the right";
    // The grid is still enabled after fitting.
    EXPECT_TRUE(grid_->Enabled());
}

// A grid narrower than its columns makes its parent's client width exactly the needed total.
TEST_F(GridColumns, ANarrowGridWidensItsParent) {
    grid_->SetWidth(50);
    FitGridColumns(grid_);
    EXPECT_EQ(panel_->ClientWidth(), Total());
}

// With the dataset closed the column widths are untouched, and a null grid is accepted without
// throwing.
TEST_F(GridColumns, AClosedDataSetLeavesTheGridAlone) {
    dataSet_.Close();
    int width = grid_->ColWidths(1);
    grid_->SetWidth(2000);
    FitGridColumns(grid_);
    EXPECT_EQ(grid_->ColWidths(1), width);
    FitGridColumns(nullptr);
}

} // namespace
