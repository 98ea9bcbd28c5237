/*
 * Tests the field objects of a client dataset. It covers the class made for each field type and
 * how text and values of other types are converted or refused. It also covers display and edit
 * texts, the order of OnSetText, OnValidate, OnChange and the data-change notice, and published
 * properties reached by name. The fixture leaves one appended record in insert with a field of
 * each kind, so tests can assign values without calling Edit. A refused assignment is expected to
 * raise EDatabaseError naming the field and to keep the old value. The last two tests bind
 * persistent fields to decimal columns, whose precision and scale limit what each field accepts.
 */
#include "platform/datasets/Fields.h"

#include "platform/datasets/DBClient.h"
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

/// One record in edit with a field of every kind.
class FieldsTest : public ::testing::Test {
protected:
    // NAME has a size of 4, and the cases below show 测试 filling it. AMOUNT has precision 5 with 2
    // decimals, leaving 3 whole digits, which is why 999.99 fits and 1000 is refused.
    void SetUp() override {
        dataSet = std::make_unique<TClientDataSet>(nullptr);
        TFieldDefs& defs = *dataSet->FieldDefs();
        defs.Add("NAME", ftString, 4);
        defs.Add("SMALL", ftSmallint);
        defs.Add("WHOLE", ftInteger);
        defs.Add("WORD", ftWord);
        defs.Add("LARGE", ftLargeint);
        defs.Add("REAL", ftFloat);
        defs.Add("MONEY", ftCurrency);
        defs.Add("AMOUNT", ftBCD, 2)->SetPrecision(5);
        defs.Add("FLAG", ftBoolean);
        defs.Add("DAY", ftDate);
        defs.Add("STAMP", ftDateTime);
        defs.Add("NOTE", ftMemo);
        defs.Add("CODE", ftBytes, 2);
        dataSet->CreateDataSet();
        // Leaves the dataset in insert on an empty record, the state every test in this fixture
        // starts from.
        dataSet->Append();
    }
    TField* Field(const char* name) { return dataSet->FieldByName(name); }

    std::unique_ptr<TClientDataSet> dataSet;
};

struct TTextCase {
    const char* Field;
    const char* Text;
    std::optional<std::string> Stored; ///< AsString afterwards; none: the text is refused
};

} // namespace

TEST_F(FieldsTest, DefaultFieldsHaveTheClassOfTheirType) {
    EXPECT_EQ(Field("NAME")->ClassName(), "TStringField");
    EXPECT_EQ(Field("SMALL")->ClassName(), "TSmallintField");
    EXPECT_EQ(Field("MONEY")->ClassName(), "TCurrencyField");
    EXPECT_EQ(Field("AMOUNT")->ClassName(), "TBCDField");
    EXPECT_EQ(Field("DAY")->ClassName(), "TDateField");
    EXPECT_EQ(Field("NOTE")->ClassName(), "TMemoField");
    EXPECT_EQ(Field("NAME")->Size(), 4);
    EXPECT_EQ(Field("WHOLE")->Alignment(), taRightJustify);
    EXPECT_EQ(Field("NAME")->Alignment(), taLeftJustify);
}

TEST_F(FieldsTest, TextsAreStoredWhenTheyFitAndRefusedOtherwise) {
    // Integer text is trimmed, and 2147483648 is one past the largest Integer. BCD rounds half
    // away from zero to its 2 decimals (1.005 to 1.01, -2.345 to -2.35). Booleans accept words and
    // initials in either case. Dates accept - but are shown with /. NAME and CODE refuse text
    // longer than their size.
    const TTextCase cases[] = {
        {"WHOLE", "42", "42"},
        {"WHOLE", " 7 ", "7"},
        {"WHOLE", "", ""},
        {"WHOLE", "abc", std::nullopt},
        {"WHOLE", "1.5", std::nullopt},
        {"WHOLE", "2147483648", std::nullopt},
        {"SMALL", "-32768", "-32768"},
        {"SMALL", "40000", std::nullopt},
        {"WORD", "65535", "65535"},
        {"WORD", "-1", std::nullopt},
        {"LARGE", "9000000000", "9000000000"},
        {"REAL", "1.25", "1.25"},
        {"REAL", "1e3", "1000"},
        {"REAL", "x1", std::nullopt},
        {"AMOUNT", "1.005", "1.01"},
        {"AMOUNT", "-2.345", "-2.35"},
        {"AMOUNT", "999.99", "999.99"},
        {"AMOUNT", "1000", std::nullopt},
        {"FLAG", "true", "True"},
        {"FLAG", "F", "False"},
        {"FLAG", "maybe", std::nullopt},
        {"DAY", "2024/01/05", "2024/01/05"},
        {"DAY", "2024-02-29", "2024/02/29"},
        {"DAY", "2024/02/30", std::nullopt},
        {"STAMP", "2024/01/05 13:05:09", "2024/01/05 13:05:09"},
        {"NAME", "测试", "测试"},
        {"NAME", "ABCD", "ABCD"},
        {"NAME", "测试A", std::nullopt},
        {"NAME", "ABCDE", std::nullopt},
        {"CODE", "ab", "ab"},
        {"CODE", "abc", std::nullopt},
    };
    for (const TTextCase& test : cases) {
        SCOPED_TRACE(std::string(test.Field) + " <- \"" + test.Text + "\"");
        TField* field = Field(test.Field);
        // Cleared first, so the IsNull check below shows that a refused text stored nothing and is
        // not a leftover value.
        field->Clear();
        if (test.Stored) {
            field->SetAsString(test.Text);
            EXPECT_EQ(field->AsString(), *test.Stored);
            continue;
        }
        try {
            field->SetAsString(test.Text);
            ADD_FAILURE() << "stored as " << field->AsString();
        } catch (const EDatabaseError& error) {
            std::string message = error.what();
            // Checks only that the field name appears in the message, not its wording.
            EXPECT_NE(message.find(test.Field), std::string::npos) << message; // names the field
        }
        EXPECT_TRUE(field->IsNull()); // nothing was stored
    }
}

TEST_F(FieldsTest, AStringFieldCountsBytesInTheDatabaseCodePageAndCutsOnlyWhenAsked) {
    TField* name = Field("NAME");
    // FitToField cuts to the byte size: from 测试A the A is dropped, and A测试 keeps A and one
    // character because the second would be split. A non-string field returns the text whole.
    EXPECT_EQ(name->FitToField("测试A"), "测试");
    EXPECT_EQ(name->FitToField("A测试"), "A测"); // never half a character
    EXPECT_EQ(name->FitToField("AB"), "AB");
    EXPECT_EQ(Field("WHOLE")->FitToField("123456"), "123456");
}

TEST_F(FieldsTest, ValuesOfOtherTypesConvertThroughTheField) {
    // 2.6 put into an integer field rounds to 3; it is not truncated to 2.
    Field("WHOLE")->SetAsFloat(2.6);
    EXPECT_EQ(Field("WHOLE")->AsInteger(), 3);
    Field("REAL")->SetValue(Variant("2.5"));
    EXPECT_DOUBLE_EQ(Field("REAL")->AsFloat(), 2.5);
    Field("NAME")->SetAsInteger(12);
    EXPECT_EQ(Field("NAME")->AsString(), "12");
    EXPECT_EQ(Field("NAME")->AsInteger(), 12);
    Field("NAME")->SetAsString("x");
    // Reading a non-numeric string as an integer raises EDatabaseError.
    EXPECT_THROW(Field("NAME")->AsInteger(), EDatabaseError);
    Field("DAY")->SetAsDateTime(EncodeDateTime(2024, 3, 1, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(Field("DAY")->AsDateTime(), EncodeDate(2024, 3, 1)); // the day only
    EXPECT_EQ(Field("NOTE")->AsInteger(), 0);                             // null reads as 0
    EXPECT_FALSE(Field("FLAG")->AsBoolean());
}

TEST_F(FieldsTest, DisplayAndEditTextFollowFormatsAndOnGetText) {
    TField* real = Field("REAL");
    real->SetAsFloat(1234.5);
    EXPECT_EQ(real->DisplayText(), "1234.5");
    real->SetDisplayFormat("#,##0.00");
    EXPECT_EQ(real->DisplayText(), "1,234.50");
    EXPECT_EQ(real->Text(), "1,234.50"); // no edit format: the display format
    real->SetEditFormat("0.000");
    EXPECT_EQ(real->Text(), "1234.500");
    // A null currency field displays as empty text; once set, it shows two decimals with no
    // display format given.
    EXPECT_EQ(Field("MONEY")->DisplayText(), "");
    Field("MONEY")->SetAsFloat(3);
    EXPECT_EQ(Field("MONEY")->DisplayText(), "3.00");

    TField* day = Field("DAY");
    day->SetAsDateTime(EncodeDate(2024, 1, 5));
    day->SetDisplayFormat("yyyymmdd");
    EXPECT_EQ(day->DisplayText(), "20240105");
    // Text, the edit form, ignores the display format and uses the default date text.
    EXPECT_EQ(day->Text(), "2024/01/05");

    auto* flag = static_cast<TBooleanField*>(Field("FLAG"));
    // Y;N sets the true and false texts; n is accepted regardless of case and shows as N.
    flag->SetDisplayValues("Y;N");
    flag->SetAsString("n");
    EXPECT_EQ(flag->DisplayText(), "N");

    // OnGetText takes over both texts; displayText tells which of the two is being asked for.
    Field("NAME")->OnGetText = [](TField* sender, std::string& text, bool displayText) {
        text = (displayText ? "<" : "[") + sender->AsString() + (displayText ? ">" : "]");
    };
    Field("NAME")->SetAsString("ab");
    EXPECT_EQ(Field("NAME")->DisplayText(), "<ab>");
    EXPECT_EQ(Field("NAME")->Text(), "[ab]");
}

TEST_F(FieldsTest, AnAssignmentRunsSetTextValidateChangeInOrder) {
    std::vector<std::string> log;
    TField* whole = Field("WHOLE");
    // OnSetText replaces the text conversion and stores ten times the number, so the validate and
    // change handlers then see 40.
    whole->OnSetText = [&](TField* sender, const std::string& text) {
        log.push_back("set " + text);
        sender->SetAsInteger(std::stoi(text) * 10);
    };
    whole->OnValidate = [&](TField* sender) {
        log.push_back("validate " + sender->AsString()); // sees the value being assigned
    };
    whole->OnChange = [&](TField* sender) { log.push_back("change " + sender->AsString()); };
    TDataSource source(nullptr);
    // Only notices that carry a field are logged.
    source.OnDataChange = [&](TObject*, TField* field) {
        if (field)
            log.push_back("data " + field->FieldName());
    };
    source.SetDataSet(dataSet.get());
    whole->SetText("4");
    // Expected order: the text handler, then validation of the new value, then OnChange, then the
    // data source's notice.
    EXPECT_EQ(log, (std::vector<std::string>{"set 4", "validate 40", "change 40", "data WHOLE"}));
}

TEST_F(FieldsTest, ARaisingValidatorKeepsTheOldValueAndTheRecordInEdit) {
    // Post, Edit, assign, Post, Edit: this reaches a saved record holding 5, in edit and
    // unmodified.
    dataSet->Post();
    dataSet->Edit();
    Field("WHOLE")->SetAsInteger(5);
    dataSet->Post();
    dataSet->Edit();
    bool changed = false;
    Field("WHOLE")->OnValidate = [](TField* sender) {
        if (sender->AsInteger() > 100)
            Abort();
    };
    Field("WHOLE")->OnChange = [&](TField*) { changed = true; };
    // Abort raises EAbort from the validator. The value must stay 5, OnChange must not run and the
    // record must not be marked modified.
    EXPECT_THROW(Field("WHOLE")->SetAsInteger(500), EAbort);
    EXPECT_EQ(dataSet->State(), dsEdit);
    EXPECT_EQ(Field("WHOLE")->AsInteger(), 5);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(dataSet->Modified());
    // 50 passes the validator, so the change handler runs and the value is posted.
    Field("WHOLE")->SetAsInteger(50);
    EXPECT_TRUE(changed);
    dataSet->Post();
    EXPECT_EQ(Field("WHOLE")->AsInteger(), 50);
}

TEST_F(FieldsTest, AStringIntoANumberFieldLeavesTheRecordUnchanged) {
    dataSet->Post();
    dataSet->Edit();
    // SetText with a non-number raises before anything is stored, so Modified stays false.
    EXPECT_THROW(Field("REAL")->SetText("twelve"), EDatabaseError);
    EXPECT_FALSE(dataSet->Modified());
    EXPECT_TRUE(Field("REAL")->IsNull());
    dataSet->Cancel();
    EXPECT_EQ(dataSet->ChangeCount(), 1); // only the appended record
}

TEST_F(FieldsTest, PublishedPropertiesAreReachableByName) {
    TField* name = Field("NAME");
    // SetPropValue and GetPropValue work by property name, and DataType reads back as its enum
    // name. DisplayFormat is published on the float field but not on the string field.
    SetPropValue(name, "DisplayLabel", "名称");
    SetPropValue(name, "Visible", false);
    EXPECT_EQ(name->DisplayLabel(), "名称");
    EXPECT_FALSE(name->Visible());
    EXPECT_EQ(GetPropValue(name, "DataType").AsString(), "ftString");
    EXPECT_EQ(GetObjectProp(name, "DataSet"), dataSet.get());
    EXPECT_TRUE(IsPublishedProp(Field("REAL"), "DisplayFormat"));
    EXPECT_FALSE(IsPublishedProp(name, "DisplayFormat"));
    EXPECT_EQ(PropType(name, "OnValidate"), tkMethod);
    EXPECT_EQ(FindClass("TStringField").Name(), "TStringField");
}

// A persistent field of any number class bound to a decimal column keeps to the column's
// digits: a value the column cannot keep is refused when it is assigned, not cut, rounded
// or left for the database to refuse at the save.
TEST(FieldColumnDigits, NumberFieldsRefuseValuesTheirDecimalColumnCannotKeep) {
    TClientDataSet dataSet(nullptr);
    dataSet.FieldDefs()->Add("COUNT", ftBCD, 0)->SetPrecision(12);
    dataSet.FieldDefs()->Add("WHOLE", ftBCD, 0)->SetPrecision(12);
    dataSet.FieldDefs()->Add("PRICE", ftBCD, 2)->SetPrecision(6);
    dataSet.FieldDefs()->Add("RATE", ftBCD, 4)->SetPrecision(6);
    // Fields created with the dataset as owner and given the column names. FieldByName on those
    // names is expected to reach these objects, as the PRICE assignment below shows.
    auto* count = new TFloatField(&dataSet);
    auto* whole = new TLargeintField(&dataSet);
    auto* price = new TFloatField(&dataSet);
    auto* rate = new TBCDField(&dataSet); // its own 4 decimals, the column's 2 whole digits
    const std::pair<TField*, const char*> persistent[] = {
        {count, "COUNT"}, {whole, "WHOLE"}, {price, "PRICE"}, {rate, "RATE"}};
    for (auto [field, name] : persistent) {
        field->SetFieldName(name);
        field->SetDataSet(&dataSet);
    }
    dataSet.CreateDataSet();
    dataSet.Append();
    dataSet.FieldByName("PRICE")->SetAsString("1.5");

    // ColumnPrecision and ColumnScale come from the bound column's definition: COUNT is a float
    // field yet reports the column's 12.
    EXPECT_EQ(count->ColumnPrecision(), 12);
    EXPECT_EQ(price->ColumnScale(), 2);
    struct TCase {
        TField* Field;
        const char* Text;
        std::optional<std::string> Stored; ///< none: refused
        const char* Limit = "";            ///< what the refusal says of the column
    };
    // A column with precision p and scale s keeps p − s whole digits: COUNT 12 − 0 = 12, PRICE 6 −
    // 2 = 4 and RATE 6 − 4 = 2. So 9999.99 fits PRICE and 10000 does not. 1e12 is refused like
    // 1000000000000, so the digits are counted on the value, not on the text.
    const TCase cases[] = {
        {count, "0", "0"},
        {count, "999999999999", "999999999999"},
        {count, "-999999999999", "-999999999999"},
        {count, "1000000000000", std::nullopt, "12 digits before the decimal point"},
        {count, "1e12", std::nullopt, "12 digits before the decimal point"},
        {count, "-1000000000000", std::nullopt, "12 digits before the decimal point"},
        {count, "1.5", std::nullopt, "more decimals than the 0"},
        {count, "0.0001", std::nullopt, "more decimals than the 0"},
        {whole, "999999999999", "999999999999"},
        {whole, "9000000000000", std::nullopt, "12 digits before the decimal point"},
        {price, "9999.99", "9999.99"},
        {price, "-0.01", "-0.01"},
        {price, "10000", std::nullopt, "4 digits before the decimal point"},
        {price, "1.234", std::nullopt, "more decimals than the 2"},
        {rate, "99.9999", "99.9999"},
        {rate, "100", std::nullopt, "2 digits before the decimal point"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Field->FieldName() + " <- \"" + test.Text + "\"");
        // Each case starts from 1, so the check after a refusal can show that the old value
        // stayed.
        test.Field->SetAsString("1");
        if (test.Stored) {
            test.Field->SetAsString(test.Text);
            EXPECT_EQ(test.Field->AsString(), *test.Stored);
            continue;
        }
        try {
            test.Field->SetAsString(test.Text);
            ADD_FAILURE() << "stored as " << test.Field->AsString();
        } catch (const EDatabaseError& error) {
            std::string message = error.what();
            // The message must name the field in quotes and state the column limit that the value
            // broke.
            EXPECT_NE(message.find("'" + test.Field->FieldName() + "'"), std::string::npos)
                << message;
            EXPECT_NE(message.find(test.Limit), std::string::npos) << message;
        }
        EXPECT_EQ(test.Field->AsString(), "1") << "the value before stays";
    }
    EXPECT_EQ(dataSet.FieldByName("PRICE")->AsString(), "1") << "the last case's 1 was kept";
    // Refusals leave the record in insert.
    EXPECT_EQ(dataSet.State(), dsInsert);
}

TEST(FieldColumnDigits, FieldsBoundToOtherColumnsKeepTheirOwnRange) {
    TClientDataSet dataSet(nullptr);
    dataSet.FieldDefs()->Add("REAL", ftFloat);
    dataSet.FieldDefs()->Add("ANY", ftBCD, 2); // no precision: no digit limit
    dataSet.CreateDataSet();
    dataSet.Append();
    // Fifteen whole digits are kept in the float column.
    dataSet.FieldByName("REAL")->SetAsString("123456789012345");
    EXPECT_EQ(dataSet.FieldByName("REAL")->AsString(), "123456789012345");
    dataSet.FieldByName("ANY")->SetAsString("12345678901.25");
    EXPECT_EQ(dataSet.FieldByName("ANY")->AsString(), "12345678901.25");
}
