#include "platform/dataaware/DataCombo.h"

#include "platform/controls/Forms.h"
#include "platform/data/DBCommon.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

namespace {

template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

/// Sets the database code page for a test and restores the site's 936 after it.
struct DatabaseCodePageScope {
    explicit DatabaseCodePageScope(int codePage) { SetDatabaseCodePage(codePage); }
    ~DatabaseCodePageScope() { SetDatabaseCodePage(936); }
};

/// A shown form with inspection documents (judgement code TA022, date TA003, a note TA010 of
/// 20 bytes) and a combo that maps the judgement codes to their texts.
class DataComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(NewObject<TForm>(nullptr));
        docs = new TClientDataSet(form.get());
        docs->FieldDefs()->Add("TA001", ftString, 10);
        docs->FieldDefs()->Add("TA003", ftString, 8);
        docs->FieldDefs()->Add("TA022", ftString, 3);
        docs->FieldDefs()->Add("TA010", ftString, 20);
        docs->CreateDataSet();
        docs->FieldByName("TA010")->SetDisplayLabel("判定说明");
        AddDoc("D1", "20240315", "2");
        AddDoc("D2", "20240316", "9");
        docs->First();
        source = new TDataSource(form.get());
        source->SetDataSet(docs);
        combo = new TDataComboBox(form.get());
        combo->SetParent(form.get());
        combo->Items()->SetText("合格\t1\r\n不合格\t2\r\n免检\t3");
        combo->SetMapList(true);
        combo->SetDataSource(source);
        combo->SetDataField("TA022");
        other = new TEdit(form.get());
        other->SetParent(form.get());
        form->Show();
    }

    void AddDoc(const std::string& number, const std::string& date, const std::string& code) {
        docs->Append();
        docs->FieldByName("TA001")->SetAsString(number);
        docs->FieldByName("TA003")->SetAsString(date);
        docs->FieldByName("TA022")->SetAsString(code);
        docs->Post();
    }

    std::string Judgement() const { return docs->FieldByName("TA022")->AsString(); }
    std::string Note() const { return docs->FieldByName("TA010")->AsString(); }

    /// The data-aware editors of the note a person types into, each bound to TA010.
    std::vector<std::pair<std::string, TWinControl*>> NoteEditors() {
        auto bind = [this](auto* editor) {
            editor->SetParent(form.get());
            editor->SetDataSource(source);
            editor->SetDataField("TA010");
            return editor;
        };
        auto* editable = bind(new TDataComboBox(form.get()));
        editable->Items()->SetText("洁净\r\n不洁净");
        return {{"dialog combo", bind(new TDataComboDlg(form.get()))},
                {"edit", bind(new TDBEdit(form.get()))},
                {"memo", bind(new TDBMemo(form.get()))},
                {"editable combo", editable}};
    }

    TScriptedDriver driver;
    Owned<TForm> form;
    TClientDataSet* docs = nullptr;
    TDataSource* source = nullptr;
    TDataComboBox* combo = nullptr;
    TEdit* other = nullptr;
};

TEST_F(DataComboTest, MapsStoredCodesToTheirTextsAndBack) {
    struct Case {
        const char* Value;
        const char* Shown;
    };
    const Case toText[] = {{"1", "合格"}, {"2", "不合格"}, {"9", "9"}, {"", ""}};
    for (const Case& item : toText)
        EXPECT_EQ(combo->DisplayTextOf(item.Value), item.Shown) << item.Value;
    const Case toValue[] = {{"3", "免检"}, {"XYZ", "XYZ"}, {"1", "合格"}};
    for (const Case& item : toValue)
        EXPECT_EQ(combo->StoredValueOf(item.Shown), item.Value) << item.Shown;

    combo->Items()->Add("Passed\tp");
    EXPECT_EQ(combo->IndexOfValue("P"), 3) << "codes match ignoring case when none is exact";
    EXPECT_EQ(combo->StoredValueOf("PASSED"), "p");
}

TEST_F(DataComboTest, ShowsTheTextOfTheFieldsCode) {
    EXPECT_EQ(combo->Text(), "不合格");
    EXPECT_EQ(combo->ItemIndex(), 1);
    docs->Next(); // a code no item stands for
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "9");
    combo->SetStyle(csDropDownList);
    docs->Prior();
    docs->Next();
    EXPECT_EQ(combo->Text(), "") << "a drop-down list shows nothing for it";
}

TEST_F(DataComboTest, ChoosingAnItemStoresItsCode) {
    combo->UserSelect(2);
    EXPECT_EQ(combo->Text(), "免检");
    EXPECT_EQ(docs->State(), dsEdit);
    EXPECT_EQ(Judgement(), "2") << "written when the record is posted or the combo is left";
    docs->Post();
    EXPECT_EQ(Judgement(), "3");
}

TEST_F(DataComboTest, TypedTextsAreStoredAsTheirCodesOrAsTyped) {
    const std::pair<const char*, const char*> cases[] = {{"合格", "1"}, {"N/A", "N/A"}};
    for (const auto& [typed, stored] : cases) {
        combo->SetFocus();
        combo->SetText("");
        Application->TypeText(typed);
        other->SetFocus();
        EXPECT_EQ(Judgement(), stored) << typed;
    }
}

TEST_F(DataComboTest, WithoutMapListItemsAreStoredAsShown) {
    combo->SetMapList(false);
    combo->Items()->SetCommaText("1,2,3");
    combo->UserSelect(0);
    docs->Post();
    EXPECT_EQ(Judgement(), "1");
    EXPECT_EQ(combo->StoredValueOf("合格"), "合格");
}

TEST_F(DataComboTest, AReadOnlyComboKeepsTheField) {
    combo->SetReadOnly(true);
    combo->UserSelect(0);
    EXPECT_EQ(combo->Text(), "不合格");
    EXPECT_EQ(docs->State(), dsBrowse);
    EXPECT_EQ(driver.Beeps(), 1);
}

TEST_F(DataComboTest, ADropDownListTakesNoTextAndATypedCharacterPicksTheNextItemStartingWithIt) {
    combo->Items()->SetText("Pass\tP\r\nFail\tF\r\nfair\tR\r\n合格\t1");
    combo->SetStyle(csDropDownList);
    combo->SetFocus();
    struct Case {
        const char* Typed;
        const char* Shown;
        const char* Value;
    };
    // From the item shown (none: the field holds "2"), round again, ignoring case; a
    // character no item starts with changes nothing.
    const Case cases[] = {{"f", "Fail", "F"}, {"F", "fair", "R"},  {"f", "Fail", "F"},
                          {"x", "Fail", "F"}, {"合", "合格", "1"}, {"p", "Pass", "P"}};
    for (const Case& c : cases) {
        Application->TypeText(c.Typed);
        EXPECT_EQ(combo->Text(), c.Shown) << c.Typed;
        EXPECT_EQ(combo->Value(), c.Value) << c.Typed;
    }
    other->SetFocus();
    EXPECT_EQ(Judgement(), "P");
}

TEST_F(DataComboTest, PaintsItemsWithTheirTexts) {
    TRecordingCanvas canvas;
    combo->DrawItem(0, Rect(0, 0, 100, 16), {odSelected}, canvas);
    EXPECT_TRUE(canvas.Contains("TextOut(2,0,\"合格\")"));
}

TEST_F(DataComboTest, DialogComboAsksItsHandlerForAValue) {
    auto* date = new TDataComboDlg(form.get());
    date->SetParent(form.get());
    docs->FieldByName("TA003")->SetEditMask("!9999/99/99;0;_");
    date->SetDataSource(source);
    date->SetDataField("TA003");
    EXPECT_EQ(date->EditText(), "2024/03/15");
    int asked = 0;
    date->OnCustomDlg = [&](TObject* sender) {
        ++asked;
        EXPECT_EQ(sender, date);
        docs->Edit();
        docs->FieldByName("TA003")->SetAsString("20241231");
    };
    date->ButtonClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(date->EditText(), "2024/12/31");

    date->SetFocus();
    Application->PressKey(VK_DOWN, {ssAlt});
    EXPECT_EQ(asked, 2);
    date->SetShowButton(false);
    date->ButtonClick();
    date->SetShowButton(true);
    date->SetEnabled(false);
    date->ButtonClick();
    EXPECT_EQ(asked, 2) << "no button, or a disabled control, asks nothing";
    EXPECT_EQ(date->ButtonRect().Width(), 17);

    // A click on the button asks; a click into the text does not.
    date->SetEnabled(true);
    TRect button = date->ButtonRect();
    date->MouseDown(mbLeft, {}, button.Left + 2, button.Top + 2);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(form->ActiveControl(), date) << "the click focuses the control";
    date->MouseDown(mbLeft, {}, 2, 2);
    date->MouseDown(mbRight, {}, button.Left + 2, button.Top + 2);
    EXPECT_EQ(asked, 3);

    date->SetFocus();
    date->SelectAll();
    Application->TypeText("20250101");
    other->SetFocus();
    EXPECT_EQ(docs->FieldByName("TA003")->AsString(), "20250101") << "the mask's literals stay out";
}

// Typing stops at the field's size in stored bytes: a Chinese character counts two bytes
// under code pages 936 and 950, three under UTF-8; one that would not fit is refused whole
// while a smaller one still goes in. Nothing is cut and nothing is refused when written.
TEST_F(DataComboTest, TypingIntoTheEditorsStopsAtTheFieldsSizeInStoredBytes) {
    const std::string nine = Repeated("洁", 9);
    const std::string ten = Repeated("洁", 10);
    struct Case {
        int CodePage;
        std::string Typed;
        std::string Kept;
    };
    const Case cases[] = {
        {936, ten + "洁", ten},
        {936, nine + "A" + "洁" + "B", nine + "AB"},
        {936, nine + "AB" + "C", nine + "AB"},
        {950, Repeated("潔", 10) + "X", Repeated("潔", 10)},
        {936, Repeated("a", 20) + "b", Repeated("a", 20)},
        {65001, Repeated("洁", 6) + "洁AB", Repeated("洁", 6) + "AB"},
    };
    for (const auto& [name, editor] : NoteEditors()) {
        for (const Case& c : cases) {
            DatabaseCodePageScope codePage(c.CodePage);
            SCOPED_TRACE(name + " in code page " + std::to_string(c.CodePage));
            editor->SetFocus();
            editor->SetText("");
            Application->TypeText(c.Typed);
            EXPECT_EQ(editor->Text(), c.Kept);
            other->SetFocus();
            EXPECT_EQ(Note(), c.Kept);
        }
    }
    EXPECT_TRUE(driver.Dialogs().empty()) << driver.Dialogs().front().Text;
}

TEST_F(DataComboTest, TypingOverASelectionCountsTheBytesItReplaces) {
    auto* editor = new TDataComboDlg(form.get());
    editor->SetParent(form.get());
    editor->SetDataSource(source);
    editor->SetDataField("TA010");
    editor->SetFocus();
    Application->TypeText(Repeated("洁", 10));
    editor->SetSelStart(9);
    editor->SetSelLength(1);
    Application->TypeText("AB");
    EXPECT_EQ(editor->Text(), Repeated("洁", 9) + "AB") << "the last character made room";
    editor->SelectAll();
    Application->TypeText("洁");
    EXPECT_EQ(editor->Text(), "洁");
}

// A mapped combo stores an item's value: a text on its way to an item's display text may be
// longer than the field, as long as the value it stores fits.
TEST_F(DataComboTest, AMappedComboTypesTowardsAnItemWhoseValueFits) {
    combo->Items()->SetText("不合格品\t2\r\n合格\t1");
    combo->SetFocus();
    combo->SetText("");
    Application->TypeText("不合格品");
    EXPECT_EQ(combo->Text(), "不合格品");
    other->SetFocus();
    EXPECT_EQ(Judgement(), "2");
    combo->SetFocus();
    combo->SetText("");
    Application->TypeText("合格X");
    EXPECT_EQ(combo->Text(), "合格") << "\"合格X\" would be stored as typed: 5 bytes of 3";
    EXPECT_EQ(driver.Beeps(), 1);
}

// An application tells the refusal in its user's language through the installed text; without
// one the platform's English text stands.
TEST_F(DataComboTest, TheRefusalOfATooLongValueUsesTheInstalledText) {
    auto* edit = new TDBEdit(form.get());
    edit->SetParent(form.get());
    edit->SetDataSource(source);
    edit->SetDataField("TA010");
    SetFieldTooLongText([](const std::string& label, int size, int bytes) {
        return label + "|" + std::to_string(size) + "|" + std::to_string(bytes);
    });
    docs->Edit();
    edit->SetFocus();
    edit->SetText(Repeated("洁", 11));
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_TAB);
    SetFieldTooLongText(nullptr);
    ASSERT_FALSE(driver.Dialogs().empty());
    EXPECT_EQ(driver.Dialogs().back().Text, "判定说明|20|22");

    edit->SetFocus();
    driver.AnswerDialog(mrOk);
    Application->PressKey(VK_TAB);
    EXPECT_EQ(driver.Dialogs().back().Text.find("\"判定说明\" holds at most 20 bytes"), 0u)
        << driver.Dialogs().back().Text;
    docs->Cancel();
}

// Input that comes too long another way (set by code, as a paste or a handler does, or an
// item picked from a list) is refused when written: the message names the field and its
// size, the editor keeps the text and the focus, and the field keeps its value.
TEST_F(DataComboTest, AValueTooLongForTheFieldIsRefusedNamingTheFieldAndKeptInTheEditor) {
    const std::string eleven = Repeated("洁", 11);
    auto put = [](TWinControl* editor, const std::string& text) {
        if (auto* list = dynamic_cast<TDataComboBox*>(editor)) {
            if (list->Items()->IndexOf(text) < 0)
                list->Items()->Add(text);
            list->UserSelect(list->Items()->IndexOf(text));
        } else {
            editor->SetText(text);
        }
    };
    for (const auto& [name, editor] : NoteEditors()) {
        SCOPED_TRACE(name);
        const std::size_t shown = driver.Dialogs().size();
        editor->SetFocus();
        docs->Edit(); // text set by code is written only while the record is edited
        put(editor, "合格");
        other->SetFocus();
        ASSERT_EQ(Note(), "合格");
        editor->SetFocus();
        put(editor, eleven);
        driver.AnswerDialog(mrOk);
        Application->PressKey(VK_TAB); // a person leaves the editor
        ASSERT_EQ(driver.Dialogs().size(), shown + 1);
        const std::string message = driver.Dialogs().back().Text;
        EXPECT_NE(message.find("\"判定说明\" holds at most 20 bytes"), std::string::npos)
            << message;
        EXPECT_NE(message.find("22"), std::string::npos) << message;
        EXPECT_EQ(message.find("code page"), std::string::npos) << message;
        EXPECT_EQ(form->ActiveControl(), editor);
        EXPECT_EQ(editor->Text(), eleven);
        EXPECT_EQ(Note(), "合格") << "nothing cut to fit was written";
        docs->Cancel();
    }
}

// A masked entry keeps the mask's literals that the field's text setter leaves out (a date
// typed with its separators, stored as eight digits): the mask, not the field, holds its
// length.
TEST_F(DataComboTest, AMaskedEntryLongerThanTheFieldIsStoredByTheFieldsTextSetter) {
    TField* date = docs->FieldByName("TA003");
    date->SetEditMask("!9999/99/99;1;_");
    date->OnSetText = [](TField* field, const std::string& text) {
        field->SetAsString(StringReplace(text, "/", "", rfReplaceAll));
    };
    auto* editor = new TDataComboDlg(form.get());
    editor->SetParent(form.get());
    editor->SetDataSource(source);
    editor->SetDataField("TA003");
    editor->SetFocus();
    editor->SelectAll();
    Application->TypeText("20241215");
    EXPECT_EQ(editor->Text(), "2024/12/15");
    other->SetFocus();
    EXPECT_EQ(date->AsString(), "20241215");
    EXPECT_TRUE(driver.Dialogs().empty()) << driver.Dialogs().front().Text;
}

} // namespace
