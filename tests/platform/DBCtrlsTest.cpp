/*
 * Tests the data-aware controls against a TClientDataSet. The fixture makes a shown form with a
 * three-record dataset, a data source over it and a plain TEdit to move the focus to. Bind creates
 * each control on that form and binds it to a field through the source. Controls follow the
 * current record and field changes, while typing puts the dataset into edit and writes the text
 * back when the focus leaves or the record is posted. The last two tests check the properties that
 * generic code looks up by name, and a form text in which the data controls are read, bound and
 * shown.
 */
#include "platform/dataaware/DBCtrls.h"

#include "platform/components/FormFile.h"
#include "platform/controls/Forms.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

/// A shown form with a local dataset of three items, its data source and a plain edit to
/// move the focus to.
class DBCtrlsTest : public ::testing::Test {
protected:
    // Each record is appended and posted in turn, and First() makes the first record ("A1",
    // "apple") current before any control is bound.
    void SetUp() override {
        form.reset(NewObject<TForm>(nullptr));
        items = new TClientDataSet(form.get());
        items->FieldDefs()->Add("CODE", ftString, 10);
        items->FieldDefs()->Add("NAME", ftString, 20);
        items->FieldDefs()->Add("QTY", ftInteger);
        items->FieldDefs()->Add("PRICE", ftFloat);
        items->FieldDefs()->Add("FLAG", ftString, 1);
        items->FieldDefs()->Add("NOTE", ftMemo);
        items->CreateDataSet();
        AddItem("A1", "apple", 3, 1234.5, "Y");
        AddItem("B2", "pear", 7, 2, "n");
        AddItem("C3", "plum", 9, 0.5, "X");
        items->First();
        source = new TDataSource(form.get());
        source->SetDataSet(items);
        other = new TEdit(form.get());
        other->SetParent(form.get());
        form->Show();
    }

    void AddItem(const std::string& code, const std::string& name, int qty, double price,
                 const std::string& flag) {
        items->Append();
        Field("CODE")->SetAsString(code);
        Field("NAME")->SetAsString(name);
        Field("QTY")->SetAsInteger(qty);
        Field("PRICE")->SetAsFloat(price);
        Field("FLAG")->SetAsString(flag);
        // Every record gets the same two-line note, which the memo test counts as two lines.
        Field("NOTE")->SetAsString("line 1\r\nline 2");
        items->Post();
    }

    TField* Field(const std::string& name) const { return items->FieldByName(name); }

    // The control gets the form as owner and parent before it is bound, so it is freed with the
    // form and is part of it when it first shows the field.
    template <class T> T* Bind(const std::string& field) {
        auto* control = new T(form.get());
        control->SetParent(form.get());
        control->SetDataSource(source);
        control->SetDataField(field);
        return control;
    }

    // Members are destroyed in reverse order, so the form and its controls go before the driver,
    // which was built first.
    TScriptedDriver driver;
    Owned<TForm> form;
    TClientDataSet* items = nullptr;
    TDataSource* source = nullptr;
    TEdit* other = nullptr;
};

TEST_F(DBCtrlsTest, ControlsShowTheFieldOfTheCurrentRecord) {
    auto* name = Bind<TDBEdit>("NAME");
    auto* label = Bind<TDBText>("CODE");
    auto* memo = Bind<TDBMemo>("NOTE");
    EXPECT_EQ(name->Text(), "apple");
    EXPECT_EQ(label->Caption(), "A1");
    EXPECT_EQ(memo->Lines()->Count(), 2);
    items->Next();
    EXPECT_EQ(name->Text(), "pear");
    EXPECT_EQ(label->Caption(), "B2");
    // FocusControl on the field moves the focus to the edit bound to it.
    Field("NAME")->FocusControl(); // the field asks for its control
    EXPECT_EQ(form->ActiveControl(), name);

    // Disabling the source blanks every bound control, and enabling it shows the current record
    // ("pear") again.
    source->SetEnabled(false); // the controls see a closed dataset
    EXPECT_EQ(name->Text(), "");
    EXPECT_EQ(label->Caption(), "");
    source->SetEnabled(true);
    EXPECT_EQ(name->Text(), "pear");
}

TEST_F(DBCtrlsTest, AnEditShowsTheDisplayTextAndWhileFocusedTheEditText) {
    Field("PRICE")->SetDisplayFormat("#,##0.00");
    Field("PRICE")->SetEditFormat("0.00");
    auto* price = Bind<TDBEdit>("PRICE");
    // Unfocused, the edit shows the display format; focused, it shows the edit format.
    EXPECT_EQ(price->Text(), "1,234.50");
    price->SetFocus();
    EXPECT_EQ(price->Text(), "1234.50");
    other->SetFocus();
    EXPECT_EQ(price->Text(), "1,234.50");
}

TEST_F(DBCtrlsTest, TypingEditsTheRecordAndLeavingWritesThroughTheTextSetter) {
    // OnSetText replaces the normal text setter, so what is typed is stored upper-cased.
    Field("NAME")->OnSetText = [](TField* field, const std::string& text) {
        field->SetAsString(UpperCase(text));
    };
    auto* name = Bind<TDBEdit>("NAME");
    name->SetFocus();
    Application->TypeText("fig");
    EXPECT_EQ(items->State(), dsEdit) << "the first keystroke puts the dataset into edit";
    EXPECT_EQ(name->Text(), "fig");
    EXPECT_EQ(Field("NAME")->AsString(), "apple") << "nothing is written before leaving";
    other->SetFocus();
    EXPECT_EQ(Field("NAME")->AsString(), "FIG");
    EXPECT_EQ(name->Text(), "FIG");

    name->SetFocus();
    Application->TypeText("kiwi");
    // Post takes the text still pending in the focused control through OnSetText, which is why the
    // field is upper-cased here too.
    items->Post(); // posting writes what the control still holds
    EXPECT_EQ(items->State(), dsBrowse);
    EXPECT_EQ(Field("NAME")->AsString(), "KIWI");
}

TEST_F(DBCtrlsTest, ARefusedEntryKeepsTheTextTheFocusAndTheEdit) {
    Field("QTY")->OnValidate = [](TField* field) {
        if (field->AsInteger() < 0)
            throw EDatabaseError("Quantity must not be negative");
    };
    auto* qty = Bind<TDBEdit>("QTY");
    qty->SetFocus();
    // Leaving the edit writes "-5", OnValidate throws, and the throw comes out of the SetFocus
    // call on the other control. The focus and the typed text stay, and the field keeps its old
    // value of 3.
    Application->TypeText("-5");
    EXPECT_THROW(other->SetFocus(), EDatabaseError);
    EXPECT_EQ(form->ActiveControl(), qty);
    EXPECT_EQ(qty->Text(), "-5");
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_EQ(Field("QTY")->AsInteger(), 3);
    // Posting also tries to write the pending text, so it throws the same error and the dataset
    // stays in edit.
    EXPECT_THROW(items->Post(), EDatabaseError);
    EXPECT_EQ(items->State(), dsEdit);

    // Two backspaces remove "-5", and the 8 typed after them is accepted when the focus leaves.
    Application->TypeText("\b\b8");
    other->SetFocus();
    EXPECT_EQ(Field("QTY")->AsInteger(), 8);
}

TEST_F(DBCtrlsTest, EscapeDropsTheInput) {
    auto* name = Bind<TDBEdit>("NAME");
    name->SetFocus();
    Application->TypeText("zzz");
    // Escape puts the field text back, so leaving the edit afterwards writes nothing.
    Application->PressKey(VK_ESCAPE);
    EXPECT_EQ(name->Text(), "apple");
    other->SetFocus();
    EXPECT_EQ(Field("NAME")->AsString(), "apple");
}

TEST_F(DBCtrlsTest, FieldsThatCannotChangeRefuseTyping) {
    const std::pair<const char*, std::function<void(TDBEdit&)>> cases[] = {
        {"read-only field", [this](TDBEdit&) { Field("NAME")->SetReadOnly(true); }},
        {"read-only dataset", [this](TDBEdit&) { items->SetReadOnly(true); }},
        {"no AutoEdit", [this](TDBEdit&) { source->SetAutoEdit(false); }},
        {"read-only control", [](TDBEdit& edit) { edit.SetReadOnly(true); }},
    };
    for (const auto& [what, makeReadOnly] : cases) {
        // Each case runs SetUp again so that it starts from a fresh form and dataset; resetting
        // the form frees the previous one.
        SetUp();
        auto* name = Bind<TDBEdit>("NAME");
        makeReadOnly(*name);
        name->SetFocus();
        int beeps = driver.Beeps();
        Application->TypeText("x");
        Application->PressKey(VK_DELETE);
        EXPECT_EQ(name->Text(), "apple") << what;
        EXPECT_EQ(items->State(), dsBrowse) << what;
        // Every refused keystroke beeps, so the count only has to rise past the value taken before
        // typing.
        EXPECT_GT(driver.Beeps(), beeps) << what;
    }
}

TEST_F(DBCtrlsTest, AFieldChangedElsewhereIsShownAgain) {
    auto* name = Bind<TDBEdit>("NAME");
    auto* label = Bind<TDBText>("NAME");
    // Setting the field directly updates every control bound to it, and Cancel brings back the
    // stored value.
    items->Edit();
    Field("NAME")->SetAsString("quince");
    EXPECT_EQ(name->Text(), "quince");
    EXPECT_EQ(label->Caption(), "quince");
    items->Cancel();
    EXPECT_EQ(name->Text(), "apple");
}

TEST_F(DBCtrlsTest, AnEditTakesTheFieldsEditMask) {
    Field("CODE")->SetEditMask("!L9;0;_");
    auto* code = Bind<TDBEdit>("CODE");
    EXPECT_EQ(code->EditMask(), "!L9;0;_");
    EXPECT_EQ(code->EditText(), "A1");
    code->SetFocus();
    code->SetSelStart(2);
    Application->TypeText("\b\b");
    // With both characters removed, the mask shows its blank character in each place. The text
    // written on leaving is then empty.
    EXPECT_EQ(code->EditText(), "__");
    other->SetFocus();
    EXPECT_EQ(Field("CODE")->AsString(), "") << "an edit without input writes an empty text";
}

TEST_F(DBCtrlsTest, CheckBoxMapsFieldTextsToItsStates) {
    auto* flag = Bind<TDBCheckBox>("FLAG");
    flag->SetValueChecked("Y");
    flag->SetValueUnchecked("N");
    // Matching ignores case: "y" counts as checked and "n" as unchecked. Any other value, and a
    // null, give the grayed state.
    const std::pair<Variant, TCheckBoxState> cases[] = {
        {Variant("Y"), cbChecked}, {Variant("y"), cbChecked},   {Variant("n"), cbUnchecked},
        {Variant("X"), cbGrayed},  {Variant::Null(), cbGrayed},
    };
    for (const auto& [value, state] : cases) {
        items->Edit();
        Field("FLAG")->SetValue(value);
        EXPECT_EQ(flag->State(), state) << value.AsString();
        items->Cancel();
    }
}

TEST_F(DBCtrlsTest, CheckBoxWritesTheFirstValueOfItsList) {
    auto* flag = Bind<TDBCheckBox>("FLAG");
    // Each value list is split on ';'. A click writes the first entry of the list, and reading
    // accepts any entry.
    flag->SetValueChecked("Y;1");
    flag->SetValueUnchecked("N;0");
    items->Next(); // "n"
    ASSERT_EQ(flag->State(), cbUnchecked);
    flag->UserClick();
    EXPECT_EQ(items->State(), dsEdit);
    items->Post();
    EXPECT_EQ(Field("FLAG")->AsString(), "Y");

    items->Edit();
    Field("FLAG")->SetAsString("1");
    EXPECT_TRUE(flag->Checked()) << "any value of the list counts";
    flag->UserClick();
    items->Post();
    EXPECT_EQ(Field("FLAG")->AsString(), "N");

    // On "X" the box is grayed, and the first click checks it. With AllowGrayed on, the two clicks
    // after it go to unchecked and then to grayed.
    items->Next(); // "X": grayed; a click checks it
    flag->UserClick();
    flag->SetAllowGrayed(true);
    flag->UserClick();
    flag->UserClick(); // checked -> unchecked -> grayed
    ASSERT_EQ(flag->State(), cbGrayed);
    items->Post();
    EXPECT_TRUE(Field("FLAG")->IsNull()) << "a grayed box clears the field";
}

TEST_F(DBCtrlsTest, CheckBoxOfAReadOnlyDatasetDoesNotChange) {
    auto* flag = Bind<TDBCheckBox>("FLAG");
    flag->SetValueChecked("Y");
    items->SetReadOnly(true);
    // A read-only dataset ignores the click, so the box keeps its state and the dataset never
    // enters edit.
    flag->UserClick();
    EXPECT_TRUE(flag->Checked());
    EXPECT_EQ(items->State(), dsBrowse);
}

TEST_F(DBCtrlsTest, RadioGroupStandsForItsValues) {
    auto* group = Bind<TDBRadioGroup>("FLAG");
    group->Items()->SetCommaText("Yes,No,Unknown");
    // Values line up with Items by position, so the field text is looked up in Values to find
    // ItemIndex.
    group->Values()->SetCommaText("Y,n,X");
    EXPECT_EQ(group->ItemIndex(), 0);
    items->Next();
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(group->Value(), "n");

    // Choosing a button puts the dataset into edit, and the choice survives the switch.
    group->UserSelect(2);
    EXPECT_EQ(items->State(), dsEdit);
    EXPECT_EQ(group->ItemIndex(), 2) << "entering edit does not undo the choice";
    items->Post();
    EXPECT_EQ(Field("FLAG")->AsString(), "X");

    // With Values empty, each item text is compared with the field text itself, so "pear" selects
    // index 1.
    group->Values()->Clear(); // items stand for themselves
    group->SetDataField("NAME");
    group->Items()->SetCommaText("apple,pear,plum");
    EXPECT_EQ(group->ItemIndex(), 1);
    items->SetReadOnly(true);
    group->UserSelect(0);
    EXPECT_EQ(group->ItemIndex(), 1) << "a dataset that cannot change keeps the button";
}

TEST_F(DBCtrlsTest, ComboBoxShowsAndWritesTheFieldText) {
    auto* combo = Bind<TDBComboBox>("NAME");
    combo->Items()->SetCommaText("apple,pear,plum");
    combo->SetStyle(csDropDownList);
    EXPECT_EQ(combo->ItemIndex(), 0);
    combo->UserSelect(2);
    EXPECT_EQ(combo->Text(), "plum");
    items->Post();
    EXPECT_EQ(Field("NAME")->AsString(), "plum");

    // A field text outside the list leaves ItemIndex at -1. Cancel brings back "plum", which the
    // plain drop-down style then shows.
    items->Edit();
    Field("NAME")->SetAsString("fig");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "") << "a drop-down list shows no text outside its items";
    combo->SetStyle(csDropDown);
    items->Cancel();
    EXPECT_EQ(combo->Text(), "plum");
}

TEST_F(DBCtrlsTest, MemoWritesItsLines) {
    auto* memo = Bind<TDBMemo>("NOTE");
    EXPECT_EQ(memo->Text(), "line 1\r\nline 2");
    memo->SetFocus();
    memo->SelectAll();
    Application->TypeText("one two");
    EXPECT_EQ(items->State(), dsEdit);
    // Return starts a new line inside the memo, and the line break is stored as "\r\n".
    Application->PressKey(VK_RETURN);
    Application->TypeText("three");
    other->SetFocus();
    EXPECT_EQ(Field("NOTE")->AsString(), "one two\r\nthree");
}

TEST(DBCtrlsPublishedTest, ControlsPublishWhatGenericCodeLooksFor) {
    TComponent owner(nullptr);
    struct Case {
        const char* Class;
        const char* Property;
        TTypeKind Kind;
    };
    // Each row names a class, one of its properties and the kind that PropType must report.
    // tkUnknown means the class does not publish the property, as with ReadOnly on TDBText.
    const Case cases[] = {
        {"TDBEdit", "DataSource", tkClass},
        {"TDBEdit", "DataField", tkString},
        {"TDBEdit", "ReadOnly", tkEnumeration},
        {"TDBEdit", "Color", tkInteger},
        {"TDBEdit", "Font", tkClass},
        {"TDBEdit", "ImeName", tkString},
        {"TDBMemo", "DataField", tkString},
        {"TDBText", "DataSource", tkClass},
        {"TDBText", "ReadOnly", tkUnknown},
        {"TDBCheckBox", "ValueChecked", tkString},
        {"TDBCheckBox", "Color", tkInteger},
        {"TDBRadioGroup", "Values", tkClass},
        {"TDBRadioGroup", "Enabled", tkEnumeration},
        {"TDBComboBox", "Items", tkClass},
        {"TDataComboBox", "MapList", tkEnumeration},
        {"TDataComboBox", "DataField", tkString},
        {"TDataComboBox", "ReadOnly", tkEnumeration},
        {"TDataComboDlg", "OnCustomDlg", tkMethod},
        {"TDataComboDlg", "DataSource", tkClass},
        {"TDataGrid", "DataSource", tkClass},
        {"TDataGrid", "Selected", tkClass},
        {"TDataGrid", "OnCalcCellColors", tkMethod},
        {"TDataGrid", "KeyOptions", tkSet},
        {"TClientDataSet", "ControlType", tkClass},
    };
    for (const Case& item : cases) {
        // Each class is created by name through FindClass with owner as its owner, so it is freed
        // with owner when the test ends.
        TComponent* component = FindClass(item.Class).Create(&owner);
        EXPECT_EQ(PropType(component, item.Property), item.Kind)
            << item.Class << "." << item.Property;
    }
}

TEST(DBCtrlsFormFileTest, AFormOfDataControlsIsReadAndBound) {
    TScriptedDriver driver;
    Owned<TForm> form(NewObject<TForm>(nullptr));
    ReadFormText(*form, R"FORM(
        frmItems : TForm {
            cdsMain : TClientDataSet {
                FieldDefs = [ { Name = "TA001" DataType = ftString Size = 10 }
                              { Name = "TA022" DataType = ftString Size = 1 } ]
                ControlType = ("TA022;CustomEdit;cboTA022G")
            }
            dsMain : TDataSource { DataSet = cdsMain }
            edTA001 : TDBEdit { DataSource = dsMain DataField = "TA001" Color = clYellow }
            chkTA022 : TDBCheckBox { DataSource = dsMain DataField = "TA022" ValueChecked = "1" ValueUnchecked = "2" }
            rgTA022 : TDBRadioGroup { DataSource = dsMain DataField = "TA022" Items = ("Pass", "Fail") Values = ("1", "2") }
            cboTA022 : TDataComboBox { DataSource = dsMain DataField = "TA022" MapList = True Style = csDropDownList Items = ("合格\t1", "不合格\t2") }
            edTA003 : TDataComboDlg { DataSource = dsMain DataField = "TA001" ShowButton = False }
            gdHead : TDataGrid { DataSource = dsMain ReadOnly = True TitleButtons = True Options = [dgTitles, dgIndicator, dgColLines, dgRowLines, dgMultiSelect] KeyOptions = [dgEnterToTab] }
            cboTA022G : TDataComboBox { Visible = False MapList = True Items = ("合格\t1", "不合格\t2") }
        })FORM",
                 "items.form");
    // The dataset comes from the form text without data, so CreateDataSet must run before the
    // record is appended.
    auto* dataSet = dynamic_cast<TClientDataSet*>(form->FindComponent("cdsMain"));
    ASSERT_NE(dataSet, nullptr);
    dataSet->CreateDataSet();
    dataSet->Append();
    dataSet->FieldByName("TA001")->SetAsString("DOC1");
    dataSet->FieldByName("TA022")->SetAsString("2");
    dataSet->Post();

    auto* edit = dynamic_cast<TDBEdit*>(form->FindComponent("edTA001"));
    EXPECT_EQ(edit->Text(), "DOC1");
    EXPECT_EQ(edit->Color(), clYellow);
    // The field holds "2", which is ValueUnchecked for the check box, the second entry of Values
    // for the radio group and the value of "不合格" for the mapped combo box.
    EXPECT_EQ(dynamic_cast<TDBCheckBox*>(form->FindComponent("chkTA022"))->State(), cbUnchecked);
    EXPECT_EQ(dynamic_cast<TDBRadioGroup*>(form->FindComponent("rgTA022"))->ItemIndex(), 1);
    EXPECT_EQ(dynamic_cast<TDataComboBox*>(form->FindComponent("cboTA022"))->Text(), "不合格");
    EXPECT_FALSE(dynamic_cast<TDataComboDlg*>(form->FindComponent("edTA003"))->ShowButton());
    auto* grid = dynamic_cast<TDataGrid*>(form->FindComponent("gdHead"));
    EXPECT_TRUE(grid->ReadOnly());
    EXPECT_TRUE(grid->TitleButtons());
    EXPECT_TRUE(grid->Options().Contains(dgMultiSelect));
    EXPECT_TRUE(grid->KeyOptions().Contains(dgEnterToTab));
    // The ControlType text gives the field name, a control type and a control name separated by
    // ';'. The grid reports the control type for TA022 and shows the cell through the mapping, so
    // the raw "2" appears as "不合格".
    EXPECT_EQ(grid->ControlTypeOf("TA022"), "CustomEdit");
    EXPECT_EQ(grid->CellText(dataSet->FieldByName("TA022")), "不合格");
}

} // namespace
