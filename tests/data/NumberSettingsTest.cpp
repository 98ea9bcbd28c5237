// Number field settings of the header module: the decimals of quantities, number types and
// currency-bound amounts, their display by the user's preferences, the input handler with
// its rounding and column capacities, and the user's display settings from the counter.
#include "RadicalFixture.h"

#include "data/BaseCD.h"
#include "data/SingleCD.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Fixture that wires a TdmSingle module to a broker whose manager, counter and validator are
// scripted host objects, so the number settings run without a server. The constructor builds the
// fields, attaches the fakes, binds the quantity and currency lists, creates the dataset with one
// posted USD record, and then assigns the number types, so each test starts in browse state with
// formats already applied.
class NumberSettingsTest : public ::testing::Test {
protected:
    NumberSettingsTest() {
        // main must be set before the AddField calls, because each field is attached to it.
        main = module->cdsMain;
        AddField(new TFloatField(module.get()), "QTY");
        AddField(new TFloatField(module.get()), "N0");
        AddField(new TIntegerField(module.get()), "CNT");
        AddField(new TFloatField(module.get()), "N2");
        AddField(new TFloatField(module.get()), "TA015");
        AddField(new TFloatField(module.get()), "AMT");
        AddField(new TFloatField(module.get()), "PRICE");
        AddField(new TFloatField(module.get()), "OWN");
        AddField(new TFloatField(module.get()), "LOCAL");
        AddField(new TStringField(module.get()), "CUR");
        // This handler is installed before SetNumberTypeFields names OWN under type 2. The display
        // test expects "own", so the module keeps a handler that a field already has.
        Field("OWN")->OnGetText = [](TField*, std::string& text, bool) { text = "own"; };

        // Messages come back as kind, code and two placeholders. The module fills these with the
        // field name and the limit, which gives refusals such as "E100280 TA015 999.99".
        manager->On("GetMessage", [](DispatchArgs& args) {
            return Variant(args[0].AsString() + args[1].AsString() + " %s %s");
        });
        // The counter serves two functions. GetUserDefine records its parameters and answers
        // SettingsAnswer, or throws when SettingsFail is set. Every other call is treated as a
        // currency query: its SQL is logged, and the answer is the first Currencies row whose
        // quoted code appears in the SQL, wrapped in an array, or an empty Variant when none
        // matches.
        counter->On("GETCOUNTER", [this](DispatchArgs& args) {
            std::string function = args[0].AsString();
            Variant params = args[1];
            if (function == "GetUserDefine") {
                SettingsParams = params;
                if (SettingsFail)
                    throw EOleException("the counter is down");
                return SettingsAnswer;
            }
            CurrencyQueries.push_back(VarToStr(params[0]));
            if (CurrencyFails)
                throw EOleException("the counter is down");
            std::string sql = VarToStr(params[0]);
            for (const Variant& row : Currencies)
                if (sql.find("'" + VarToStr(row[0]) + "'") != std::string::npos)
                    return VarArrayOf({row});
            return Variant();
        });
        // The capacity rows go back through the fifth argument. The call reports success only when
        // there are rows, so an empty CapacityRows makes LoadNumberFieldTable find nothing.
        validator->On("QueryData", [this](DispatchArgs& args) {
            args[4] = CapacityRows;
            return Variant(!CapacityRows.IsEmpty());
        });
        broker->Manager = Variant(DispatchPtr(manager));
        broker->Counter = Variant(DispatchPtr(counter));
        broker->Validator = Variant(DispatchPtr(validator));
        broker->CompanyID = "DEMO";
        broker->UserID = "QC01";
        broker->ProgramID = "CLNI07";
        broker->DBName = "DEMO";
        // SYS003 names the local currency. The LOCAL field below is bound to it, so LOCAL takes
        // RMB's money digits, which are 3.
        broker->SetSysParam("SYS003", "RMB");
        module->Broker = broker.get();

        module->QuantityFields.SetText("QTY");
        // AMT and PRICE take their currency from the field component cdsMainCUR. That name only
        // resolves because AddField gives each field the "cdsMain" prefix.
        module->SetCurrencyFieldList("cdsMainCUR", cdtMoney, "cdsMain:AMT");
        module->SetCurrencyFieldList("cdsMainCUR", cdtPrice, "cdsMain:PRICE");
        module->SetCurrencyFieldList("SYS003", cdtMoney, "cdsMain:LOCAL");
        // The dataset must exist before the local currency formats can reach the LOCAL field.
        main->CreateDataSet();
        // What the screen does for the local currency when it sets up.
        module->ApplyLocalCurrencyFormats();
        // The record is posted so that each test starts in browse state. Put and Enter switch it
        // to edit themselves.
        main->Append();
        Put("CUR", "USD");
        main->Post();
        // In the shown cases a number type's digits equal its index: type 0 gives "##0.", type 2
        // gives "##0.##" and type 3 gives "##0.###".
        module->SetNumberTypeFields(0, "cdsMain:N0,CNT");
        module->SetNumberTypeFields(2, "cdsMain:N2,OWN");
        // The dataset prefix is matched regardless of case. TA015 still gets three decimals, as
        // the edit format test asserts.
        module->SetNumberTypeFields(3, "CdsMain:TA015");
        // A quantity shows the quantity digits, whatever its number type says.
        module->SetNumberTypeFields(6, "cdsMain:QTY");
    }

    // String fields get size 4, which is enough for the currency codes the tests store, such as
    // "USD" and "ZZZ".
    void AddField(TField* field, const std::string& name) {
        field->SetFieldName(name);
        field->SetName("cdsMain" + name);
        if (auto* text = dynamic_cast<TStringField*>(field))
            text->SetSize(4);
        field->SetDataSet(main);
    }

    TField* Field(const std::string& name) const { return main->FieldByName(name); }
    // Setting a value needs edit or insert state. A dataset already in insert or edit state is
    // left as it is.
    void Put(const std::string& name, const Variant& value) {
        if (main->State() == dsBrowse)
            main->Edit();
        Field(name)->SetValue(value);
    }
    // Stores the value first, so the text shown goes through the field's current display handler
    // and formats.
    std::string Shown(const std::string& name, const Variant& value) {
        Put(name, value);
        return Field(name)->DisplayText();
    }

    /// Types the text into the field; the messages shown (one is answered with OK when
    /// expected, any other fails the script), and whether the entry was refused with the
    /// silent abort.
    struct Entry {
        std::vector<std::string> messages;
        bool aborted = false;
    };
    // The dialog count is taken before typing, so only messages raised by this entry are
    // collected. The queued OK answer must be used up: PendingSteps is nonzero when an expected
    // message never appeared. An unexpected message fails the scripted driver instead.
    Entry Enter(const std::string& name, const std::string& text, bool expectMessage = false) {
        if (main->State() == dsBrowse)
            main->Edit();
        size_t shown = driver.Dialogs().size();
        if (expectMessage)
            driver.AnswerDialog(mrOk);
        Entry entry;
        try {
            Field(name)->SetText(text);
        } catch (const EAbort&) {
            // EAbort is the silent refusal. Any other exception passes out of Enter and fails the
            // test.
            entry.aborted = true;
        }
        for (size_t i = shown; i < driver.Dialogs().size(); ++i)
            entry.messages.push_back(Trim(driver.Dialogs()[i].Text));
        EXPECT_EQ(driver.PendingSteps(), 0) << "no message for " << text;
        return entry;
    }

    // This is declared first, so the variable is set before the module is built and restored only
    // after every other member is destroyed.
    ScopedEnv systemCodePage{"CLN_SYSTEM_CODEPAGE", "936"};
    TScriptedDriver driver;
    // TFreeObject frees the module through the platform's object release rather than plain delete.
    std::unique_ptr<TdmSingle, TFreeObject> module{NewObject<TdmSingle>(nullptr)};
    TClientDataSet* main = nullptr;
    std::unique_ptr<TBrokers, TFreeObject> broker{new TBrokers(nullptr)};
    std::shared_ptr<THostObject> manager = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> counter = std::make_shared<THostObject>();
    std::shared_ptr<THostObject> validator = std::make_shared<THostObject>();

    // Each row holds a currency code followed by its digit counts by kind. The queries and digit
    // tests show that USD answers 4 for price and unit cost and 2 for money, and that RMB answers
    // 3 for money.
    std::vector<Variant> Currencies = {VarArrayOf({"USD", 4, 2, 4, 2}),
                                       VarArrayOf({"JPY", 2, 0, 2, 0}),
                                       VarArrayOf({"RMB", 4, 3, 4, 2})};
    // Every currency SQL the counter receives is logged here, so tests can count how often one
    // code was asked for.
    std::vector<std::string> CurrencyQueries;
    bool CurrencyFails = false;
    Variant SettingsAnswer;
    Variant SettingsParams;
    bool SettingsFail = false;
    // Each row holds a column name, its total digits and its decimals. ("TA015", 5, 2) is stored
    // as capacity "5.2".
    Variant CapacityRows;
};

// ---- whole words ----

struct WordCase {
    const char* name;
    const char* list;
    bool found;
};

class WholeWordCase : public testing::TestWithParam<WordCase> {};

// A name matches only when bounded by separators such as ':', ',', ';', space or CR/LF. The match
// ignores case, and an empty name or an empty list never matches.
TEST_P(WholeWordCase, MatchesOnlyBetweenSeparators) {
    EXPECT_EQ(FindWholeWord(GetParam().name, GetParam().list), GetParam().found)
        << GetParam().name << " in " << GetParam().list;
}

INSTANTIATE_TEST_SUITE_P(Lists, WholeWordCase,
                         testing::Values(WordCase{"TA015", "cdsMain:TA015,TA016", true},
                                         WordCase{"TA016", "cdsMain:TA015,TA016", true},
                                         WordCase{"TA01", "cdsMain:TA015,TA016", false},
                                         // A longer name first does not hide a later whole one.
                                         WordCase{"TA01", "cdsMain:TA015,TA01", true},
                                         WordCase{"ta015", "CDSMAIN:TA015", true},
                                         WordCase{"QTY", "QTY\r\nQTY2", true},
                                         WordCase{"QTY2", "QTY\r\nQTY2\r\n", true},
                                         WordCase{"A", "cdsMain:TA015; A", true},
                                         WordCase{"TA0150", "cdsMain:TA015", false},
                                         WordCase{"TA015", "cdsMain:TA0150,XTA015", false},
                                         WordCase{"TA015", ",,TA015,,", true},
                                         // A name holding a separator spans words.
                                         WordCase{"TA015,TA016", "cdsMain:TA015,TA016", true},
                                         WordCase{"A5,TA016", "cdsMain:TA015,TA016", false},
                                         WordCase{"", "A", false}, WordCase{"TA015", "", false}));

// ---- display ----

struct DisplayCase {
    const char* field;
    double value;
    bool autoZero;
    bool thousand;
    const char* shown;
};

class NumberDisplay : public NumberSettingsTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(NumberDisplay, ShowsTheFieldsDecimalsAsTheUserPrefers) {
    const DisplayCase& c = GetParam();
    // Quantity and money flags are set together, so each case shows the same preference whichever
    // kind of field it names.
    module->QuantityFieldAutoZero = module->MoneyFieldAutoZero = c.autoZero;
    module->QuantityFieldThousand = module->MoneyFieldThousand = c.thousand;
    EXPECT_EQ(Shown(c.field, c.value), c.shown) << c.field << " " << c.value;
}

// With autoZero the decimals are padded to the field's digits ("1.500"); without it, trailing
// zeros are dropped ("1.5"). The thousand flag only adds group separators.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberDisplay,
    testing::Values(
        // Number type 0 shows whole numbers, halves away from zero, no decimal separator.
        DisplayCase{"N0", 22.5, true, true, "23"}, DisplayCase{"N0", -22.5, true, true, "-23"},
        DisplayCase{"CNT", 22, true, true, "22"},
        DisplayCase{"N0", 1234567.5, true, true, "1,234,568"},
        DisplayCase{"N0", 1234567.5, true, false, "1234568"},
        // Quantities take "sys068" (3 when the parameter is missing).
        DisplayCase{"QTY", 1.5, false, true, "1.5"}, DisplayCase{"QTY", 1.5, true, true, "1.500"},
        DisplayCase{"QTY", 0, false, true, "0"},
        DisplayCase{"N2", 12345.5, true, true, "12,345.50"},
        DisplayCase{"N2", 12345.5, false, false, "12345.5"},
        DisplayCase{"N2", 999999999999.99, true, true, "999,999,999,999.99"},
        DisplayCase{"N2", -1e12, true, true, "-1,000,000,000,000.00"},
        // Amounts follow their currency: USD keeps two decimals, rounded half away from zero.
        DisplayCase{"AMT", 1234.565, true, true, "1,234.57"},
        DisplayCase{"AMT", -1234.565, true, true, "-1,234.57"},
        DisplayCase{"AMT", 1234.5, false, true, "1,234.5"},
        DisplayCase{"PRICE", 1.23456, true, true, "1.2346"},
        // The local currency RMB keeps three decimals of amounts here.
        DisplayCase{"LOCAL", 2.0005, true, false, "2.001"},
        // A field with a display handler of its own keeps it.
        DisplayCase{"OWN", 2, true, true, "own"}));

TEST_F(NumberSettingsTest, AnEmptyValueShowsNothingAndTheEditFormatFollowsTheDigits) {
    main->Edit();
    Field("N2")->Clear();
    EXPECT_EQ(Field("N2")->DisplayText(), "");
    // The edit format is "##0." followed by one '#' per digit. Zero digits leave a bare point, and
    // OWN gets "##0.##" despite its own display handler.
    EXPECT_EQ(Field("N0")->EditFormat(), "##0.");
    EXPECT_EQ(Field("N2")->EditFormat(), "##0.##");
    EXPECT_EQ(Field("OWN")->EditFormat(), "##0.##");
    EXPECT_EQ(Field("TA015")->EditFormat(), "##0.###");
    EXPECT_EQ(module->GetNumberTypeFields(2), "cdsMain:N2,OWN");
    // Number types run up to 10; type 11 is unknown and answers -1.
    EXPECT_EQ(module->GetNumberTypeDigits(10), 10);
    EXPECT_EQ(module->GetNumberTypeDigits(11), -1);
}

TEST_F(NumberSettingsTest, AListNamingNoDatasetOrNoNumberIsIgnored) {
    // None of these entries applies. "dsMain" is not the dataset's name, CUR is text, NOPE does
    // not exist and "nothing" names no dataset. N2 keeps type 2's format.
    module->SetNumberTypeFields(4, "dsMain:N2;cdsMain:CUR,NOPE;nothing");
    EXPECT_EQ(Field("N2")->EditFormat(), "##0.##");
    EXPECT_FALSE(Field("CUR")->OnSetText);
}

// ---- input ----

struct InputCase {
    const char* field;
    const char* text;
    double stored;
};

class NumberInput : public NumberSettingsTest, public testing::WithParamInterface<InputCase> {};

TEST_P(NumberInput, StoresTheEntryRoundedToTheFieldsDigits) {
    const InputCase& c = GetParam();
    // The value 7 is stored first, so a stored 0 proves that the entry replaced it.
    Put(c.field, 7);
    Entry entry = Enter(c.field, c.text);
    EXPECT_FALSE(entry.aborted);
    EXPECT_TRUE(entry.messages.empty());
    EXPECT_DOUBLE_EQ(Field(c.field)->AsFloat(), c.stored) << c.field << " \"" << c.text << "\"";
}

// "2.675" has no exact binary value and sits just below the half. Storing 2.68 shows the rounding
// works on the decimal text, not on the raw double.
INSTANTIATE_TEST_SUITE_P(
    Entries, NumberInput,
    testing::Values(InputCase{"N0", "22.5", 23}, InputCase{"N0", "-22.5", -23},
                    InputCase{"CNT", "22.5", 23}, InputCase{"N0", "12,345", 12345},
                    InputCase{"N2", " 12,345.678 ", 12345.68}, InputCase{"N2", "2.675", 2.68},
                    InputCase{"N2", "-2.675", -2.68}, InputCase{"QTY", "1.23456", 1.235},
                    InputCase{"AMT", "0.005", 0.01}, InputCase{"N0", "", 0},
                    InputCase{"N0", "   ", 0},
                    // An entry that is no number stores 0, as the field conventions say.
                    InputCase{"N0", "abc", 0}, InputCase{"N2", "1e400", 0}));

// Halves round away from zero over the whole range of amounts, not only for small values.
INSTANTIATE_TEST_SUITE_P(WholeRange, NumberInput,
                         testing::Values(InputCase{"N0", "16384.5", 16385},
                                         InputCase{"N2", "20000.125", 20000.13},
                                         InputCase{"N2", "99999.995", 100000},
                                         InputCase{"N2", "999,999,999,999.995", 1000000000000},
                                         InputCase{"N0", "-999999999999.5", -1000000000000}));

// Capacity 5.2 leaves three whole digits, so the limits are 999.99 and -999.99.
TEST_F(NumberSettingsTest, AValueBeyondTheColumnIsRefusedAndTheOldValueStays) {
    CapacityRows = VarArrayOf({VarArrayOf({"TA015", 5, 2}), VarArrayOf({"N2", 16, 2})});
    module->LoadNumberFieldTable("GMPTA");
    ASSERT_EQ(module->ColumnCapacity.Values("TA015"), "5.2");
    Put("TA015", 12.5);

    EXPECT_FALSE(Enter("TA015", "999.99").aborted);
    EXPECT_DOUBLE_EQ(Field("TA015")->AsFloat(), 999.99);
    EXPECT_FALSE(Enter("TA015", "-999.99").aborted);

    struct Refusal {
        const char* text;
        const char* message;
    };
    // "999.996" rounds to 1000.00 at two decimals and so exceeds 999.99. E100280 reports a value
    // over the maximum and E100288 one under the minimum.
    for (Refusal refusal :
         {Refusal{"1000", "E100280 TA015 999.99"}, Refusal{"999.996", "E100280 TA015 999.99"},
          Refusal{"-1000", "E100288 TA015 -999.99"},
          Refusal{"-1,000,000", "E100288 TA015 -999.99"}}) {
        Put("TA015", 12.5);
        Entry entry = Enter("TA015", refusal.text, true);
        EXPECT_TRUE(entry.aborted) << refusal.text;
        ASSERT_EQ(entry.messages.size(), 1u) << refusal.text;
        EXPECT_EQ(entry.messages[0], refusal.message);
        EXPECT_DOUBLE_EQ(Field("TA015")->AsFloat(), 12.5) << refusal.text;
        // The record stays in edit state with the old value, so a refusal neither posts nor
        // cancels it.
        EXPECT_EQ(main->State(), dsEdit);
    }
}

// CheckColumnCapacity returns the value when it fits and 0 when it does not. It shows no message
// itself, which the final check confirms.
TEST_F(NumberSettingsTest, TheCapacityCheckAnswersZeroBeyondTheLimit) {
    module->ColumnCapacity.Add("TA015=5.2");
    module->ColumnCapacity.Add("WHOLE=2.2");
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("TA015", 3, false, 999.99), 999.99);
    // Equal within 1e-10 is equal.
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("TA015", 3, false, 999.99000000001),
                     999.99000000001);
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("TA015", 3, false, 1000), 0);
    // With 0 digits, 999.5 rounds half away to 1000, which exceeds 999.99 and so answers 0.
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("TA015", 0, false, 999.5), 0);
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("TA015", 3, false, -1000), 0);
    // No whole digits, or no entry: anything passes.
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("WHOLE", 3, false, 1e12), 1e12);
    EXPECT_DOUBLE_EQ(module->CheckColumnCapacity("N2", 3, false, 1e12), 1e12);
    EXPECT_TRUE(driver.Dialogs().empty());
}

// A later table only adds columns not yet known. TA015 keeps "5.2" from GMPTA, while TA016 takes
// "9.1" from GMPTZ.
TEST_F(NumberSettingsTest, KnownColumnsKeepTheirFirstCapacity) {
    CapacityRows = VarArrayOf({VarArrayOf({"TA015", 5, 2})});
    module->LoadNumberFieldTable("GMPTA");
    CapacityRows = VarArrayOf({VarArrayOf({"TA015", 9, 1}), VarArrayOf({"TA016", 9, 1})});
    module->LoadNumberFieldTable("GMPTZ");
    EXPECT_EQ(module->ColumnCapacity.Values("TA015"), "5.2");
    EXPECT_EQ(module->ColumnCapacity.Values("TA016"), "9.1");
    // The fourth argument of QueryData carries the table name in its first element.
    EXPECT_EQ(VarToStr(validator->LastArgs["QueryData"][3][0]), "GMPTZ");
}

// ---- currencies ----

TEST_F(NumberSettingsTest, EachCurrencyIsAskedOnceAndAnUnknownOneCountsZero) {
    EXPECT_EQ(module->GetCurrencyDigits("USD", cdtMoney), 2);
    EXPECT_EQ(module->GetCurrencyDigits("USD", cdtPrice), 4);
    EXPECT_EQ(module->GetCurrencyDigits("XXX", cdtMoney), 0);
    EXPECT_EQ(module->GetCurrencyDigits("XXX", cdtCostsAmount), 0);
    // An empty code names no currency and answers -1 without being cached as zero.
    EXPECT_EQ(module->GetCurrencyDigits("", cdtMoney), -1);
    // After this snapshot every lookup must come from the cache, including a different kind for
    // USD and a repeat of the unknown XXX.
    size_t asked = CurrencyQueries.size();
    EXPECT_EQ(module->GetCurrencyDigits("USD", cdtUnitCost), 4);
    EXPECT_EQ(module->GetCurrencyDigits("XXX", cdtMoney), 0);
    EXPECT_EQ(CurrencyQueries.size(), asked);
    // An unknown code is cached as zero, so XXX reaches the counter only once.
    EXPECT_EQ(std::count_if(CurrencyQueries.begin(), CurrencyQueries.end(),
                            [](const std::string& sql) { return sql.find("'XXX'") != sql.npos; }),
              1);
}

TEST_F(NumberSettingsTest, AFailedCurrencyQueryCountsZeroAndIsNotRepeated) {
    CurrencyFails = true;
    // A throwing counter is treated like an unknown currency, and the zero is cached. The second
    // call therefore still answers 0 even after the counter recovers.
    EXPECT_EQ(module->GetCurrencyDigits("EUR", cdtMoney), 0);
    CurrencyFails = false;
    EXPECT_EQ(module->GetCurrencyDigits("EUR", cdtMoney), 0);
    EXPECT_EQ(std::count_if(CurrencyQueries.begin(), CurrencyQueries.end(),
                            [](const std::string& sql) { return sql.find("'EUR'") != sql.npos; }),
              1);
}

TEST_F(NumberSettingsTest, ACurrencyCodeGoesIntoTheQueryAsAQuotedValue) {
    // The single quote is doubled, so the whole code stays inside one string literal of the WHERE
    // clause.
    module->GetCurrencyDigits("U'); DELETE FROM CMSMF; --", cdtMoney);
    ASSERT_FALSE(CurrencyQueries.empty());
    EXPECT_EQ(CurrencyQueries.back(), "select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF "
                                      "CMSMF where MF001='U''); DELETE FROM CMSMF; --'");
}

TEST_F(NumberSettingsTest, ChangingTheCurrencyReformatsItsAmounts) {
    // Hooking CUR makes every change of currency reformat its bound amounts.
    // ApplyAllCurrencyFormats then formats them for the current USD record.
    module->HookCurrencyField(Field("CUR"));
    module->ApplyAllCurrencyFormats();
    EXPECT_EQ(Field("AMT")->EditFormat(), "##0.##");
    EXPECT_EQ(Field("PRICE")->EditFormat(), "##0.####");
    EXPECT_EQ(Shown("AMT", 1234.5), "1,234.50");

    // JPY has 0 money digits, so AMT's edit format loses its decimals. 1234.5 then shows as
    // "1,235", rounded half away from zero.
    Put("CUR", "JPY");
    EXPECT_EQ(Field("AMT")->EditFormat(), "##0.");
    EXPECT_EQ(Field("AMT")->DisplayText(), "1,235");
    Enter("AMT", "99.5");
    EXPECT_DOUBLE_EQ(Field("AMT")->AsFloat(), 100);

    // An unknown currency shows and stores whole numbers.
    Put("CUR", "ZZZ");
    EXPECT_EQ(Shown("AMT", 12.5), "13");
    EXPECT_EQ(module->GetFieldDigits("AMT"), 0);
}

TEST_F(NumberSettingsTest, AFieldWithItsOwnChangeHandlerKeepsIt) {
    int changes = 0;
    // The hook must chain to this handler: the count of 1 shows it ran once, neither replaced nor
    // doubled.
    Field("CUR")->OnChange = [&](TField*) { ++changes; };
    module->HookCurrencyField(Field("CUR"));
    Put("CUR", "JPY");
    EXPECT_EQ(changes, 1);
}

TEST_F(NumberSettingsTest, OpeningTheHeaderAppliesTheCurrencyFormats) {
    Field("AMT")->SetEditFormat("");
    main->Close();
    // Recreating the dataset reapplies the currency formats. The edit format cleared above comes
    // back with seven decimals, because no record names a currency yet.
    main->CreateDataSet();
    // No record yet, so no currency: up to seven decimals until one is chosen.
    EXPECT_EQ(Field("AMT")->EditFormat(), "##0.#######");
}

TEST_F(NumberSettingsTest, TheFieldDigitsTakeQuantityThenNumberTypeThenCurrency) {
    // N2 now appears in both the quantity list and number type 2. The answer 4 shows that quantity
    // digits win.
    module->QuantityFields.SetText("QTY\r\nN2");
    // sys068 must be set before the first digits lookup, because the value is read once and
    // cached.
    broker->SetSysParam("sys068", "4");
    EXPECT_EQ(module->GetFieldDigits("N2"), 4);
    EXPECT_EQ(module->GetFieldDigits("N0"), 0);
    EXPECT_EQ(module->GetFieldDigits("AMT"), 2);
    EXPECT_EQ(module->GetFieldDigits("LOCAL"), 3);
    // CUR is a text field with neither a quantity list, a number type nor a currency, so it
    // answers -1.
    EXPECT_EQ(module->GetFieldDigits("CUR"), -1);
    EXPECT_EQ(module->GetFieldDigits(""), -1);
    // The quantity digits are read once.
    broker->SetSysParam("sys068", "1");
    EXPECT_EQ(module->GetQuantityDigits("QTY"), 4);
}

// ---- the user's display settings ----

TEST_F(NumberSettingsTest, DisplaySettingsComeFromTheUsersSection) {
    // The answer deliberately mixes "false", "TRUE" and "no", and leaves out MoneyFieldThousand.
    // This shows that the values are read without regard to case and that a missing element keeps
    // its flag.
    SettingsAnswer = "<NumberFieldsSetting Enabled=\"True\">  "
                     "<QuantityFieldAutoZero>false</QuantityFieldAutoZero>  "
                     "<QuantityFieldThousand>TRUE</QuantityFieldThousand>  "
                     "<MoneyFieldAutoZero>no</MoneyFieldAutoZero></NumberFieldsSetting>";
    module->LoadNumberDisplaySettings();
    EXPECT_FALSE(module->QuantityFieldAutoZero);
    EXPECT_TRUE(module->QuantityFieldThousand);
    EXPECT_FALSE(module->MoneyFieldAutoZero);
    EXPECT_TRUE(module->MoneyFieldThousand); // missing: stays
    // The request names company, user, program and the settings section, in that order.
    ASSERT_TRUE(VarIsArray(SettingsParams));
    EXPECT_EQ(VarToStr(SettingsParams[0]), "DEMO");
    EXPECT_EQ(VarToStr(SettingsParams[1]), "QC01");
    EXPECT_EQ(VarToStr(SettingsParams[2]), "CLNI07");
    EXPECT_EQ(VarToStr(SettingsParams[3]), "NumberFieldsSetting");
    // QuantityFieldAutoZero is now false, so 1.5 shows without padding.
    EXPECT_EQ(Shown("QTY", 1.5), "1.5");
}

TEST_F(NumberSettingsTest, AFailingOrUnreadableSettingLeavesTheFlags) {
    module->MoneyFieldThousand = false;
    // An empty Variant, truncated XML and an empty string each leave the flags as they were:
    // MoneyFieldThousand stays false and QuantityFieldAutoZero keeps its default.
    for (Variant answer : {Variant(), Variant("<NumberFieldsSetting><Money"), Variant("")}) {
        SettingsAnswer = answer;
        module->LoadNumberDisplaySettings();
        EXPECT_FALSE(module->MoneyFieldThousand);
        EXPECT_TRUE(module->QuantityFieldAutoZero);
    }
    // A counter that throws is absorbed the same way, with no flag changed.
    SettingsFail = true;
    module->LoadNumberDisplaySettings();
    EXPECT_FALSE(module->MoneyFieldThousand);
}

} // namespace

// The spreadsheet export asks the decimals of a field by its name: the first number type
// whose list names it, else the caller's default.
TEST_F(NumberSettingsTest, AFieldsExportDigitsComeFromTheFirstNumberTypeNamingIt) {
    // Type 5 also names N2, but type 2 comes first, so N2 answers 2. QTY answers its type 6, and a
    // field or empty name with no number type falls back to the default 7.
    module->SetNumberTypeFields(5, "cdsMain:N2");
    const std::vector<std::tuple<std::string, int>> cases = {
        {"N0", 0}, {"CNT", 0}, {"N2", 2}, {"TA015", 3}, {"QTY", 6}, {"AMT", 7}, {"", 7}};
    for (const auto& [name, digits] : cases)
        EXPECT_EQ(module->GetFieldNumberDigits(name, 7), digits) << name;
}
