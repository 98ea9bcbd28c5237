#include "platform/dataaware/DataCombo.h"

#include "platform/controls/Forms.h"
#include "platform/datasets/DBClient.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/testing/ScriptedDriver.h"

#include <gtest/gtest.h>

namespace {

template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

/// A shown form with inspection documents (judgement code TA022, date TA003) and a combo
/// that maps the judgement codes to their texts.
class DataComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.reset(NewObject<TForm>(nullptr));
        docs = new TClientDataSet(form.get());
        docs->FieldDefs()->Add("TA001", ftString, 10);
        docs->FieldDefs()->Add("TA003", ftString, 8);
        docs->FieldDefs()->Add("TA022", ftString, 3);
        docs->CreateDataSet();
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

} // namespace
