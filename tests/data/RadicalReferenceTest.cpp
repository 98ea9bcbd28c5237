// Reference checks against server tables through the broker, codes looked up on input, and
// the empty values of a new record.
#include "RadicalFixture.h"

#include <tuple>

namespace {

// Every test starts with CODE holding "A01", so any check that falls back to the field's text
// sends ["A01"] unless the test overwrites the field first.
class ReferenceTest : public RadicalTest {
protected:
    ReferenceTest() { Put("CODE", "A01"); }

    /// The arguments of the last CheckValue: table, function, database, params.
    std::string LastCheck() const {
        DispatchArgs args = validator->LastArgs.at("CheckValue");
        // Only the first four arguments of the recorded CheckValue call are kept. They are joined
        // into one array so a test compares a single string, for example ["GMPME", "02", "DEMO",
        // ["A01"]].
        return Show(VarArrayOf({args[0], args[1], args[2], args[3]}));
    }

    /// The table code, function code and key array of the last look-up window request.
    std::string LastLookup() const {
        Variant request = lookupWindow->LastArgs.at("F2GetData")[0];
        // Position 3 of the request is left out and position 4 is compared instead. In the tests,
        // position 4 carries the entered text: ["INVMB", "64", ["B123"], "B123"].
        return Show(VarArrayOf({request[0], request[1], request[2], request[4]}));
    }
};

} // namespace

// ---- CheckReference ----------------------------------------------------------------------

TEST_F(ReferenceTest, AFoundCodePassesAndHandsBackItsRow) {
    // FoundRow is the row the validator returns for the next CheckValue. An empty Variant means
    // the code is not found.
    FoundRow = VarArrayOf({"A01", "Grade A"});
    Variant row;
    // The call goes to table GMPME with function "02". The database "DEMO" is added by the module,
    // and the found row comes back through row.
    EXPECT_TRUE(module->CheckReference(Field("CODE"), "GMPME", "E", row, Variant(), "02"));
    EXPECT_EQ(Show(row), R"(["A01", "Grade A"])");
    EXPECT_EQ(LastCheck(), R"(["GMPME", "02", "DEMO", ["A01"]])");
    EXPECT_TRUE(driver.Dialogs().empty());
}

// Empty, null and blank-only params all fall back to the field's text "A01". A single value such
// as "K9" or 7 is wrapped in a one-element array. An array is sent unchanged.
TEST_F(ReferenceTest, ParamsDefaultToTheFieldsTextAndAreAlwaysAnArray) {
    FoundRow = VarArrayOf({"A01"});
    const std::pair<Variant, std::string> cases[] = {
        {Variant(), R"(["A01"])"},     {Variant::Null(), R"(["A01"])"},
        {Variant("  "), R"(["A01"])"}, {Variant("K9"), R"(["K9"])"},
        {Variant(7), R"([7])"},        {VarArrayOf({"A01", "Y4", "4"}), R"(["A01", "Y4", "4"])"},
    };
    for (const auto& [params, sent] : cases) {
        Variant row;
        module->CheckReference(Field("CODE"), "GMPME", "N", row, params);
        // Position 3 of CheckValue holds the params. On failure, the test's input is printed so
        // the failing case can be found.
        EXPECT_EQ(Show(validator->LastArgs.at("CheckValue")[3]), sent) << Show(params);
    }
}

TEST_F(ReferenceTest, AnEmptyFieldPassesWithoutAsking) {
    Put("CODE", "");
    // Setting row to "stale" proves that an empty field resets row rather than leaving the
    // caller's old value in place.
    Variant row = "stale";
    EXPECT_TRUE(module->CheckReference(Field("CODE"), "GMPME", "E", row));
    EXPECT_TRUE(row.IsEmpty());
    EXPECT_EQ(validator->CountOf("CheckValue"), 0);
}

// For a missing code, mode "E" shows an error and raises EAbort, and "N" returns false silently.
// Mode "W" warns, returns false on OK and raises EAbort on Cancel. Only three dialogs result:
// E000001 once and W000004 twice.
TEST_F(ReferenceTest, AMissingCodeIsAnErrorAWarningOrSilentByMode) {
    Variant row;
    // Each queued answer is used by the next dialog. The "N" call shows none, so no answer is
    // queued before it.
    driver.AnswerDialog(mrOk);
    EXPECT_THROW(module->CheckReference(Field("CODE"), "GMPME", "E", row), EAbort);
    EXPECT_FALSE(module->CheckReference(Field("CODE"), "GMPME", "N", row));
    driver.AnswerDialog(mrOk);
    EXPECT_FALSE(module->CheckReference(Field("CODE"), "GMPME", "W", row));
    driver.AnswerDialog(mrCancel);
    EXPECT_THROW(module->CheckReference(Field("CODE"), "GMPME", "W", row), EAbort);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E000001", "W000004", "W000004"}));
    // The messages name the field by its label.
    EXPECT_NE(driver.Dialogs()[0].Text.find("洁净室"), std::string::npos);
    EXPECT_TRUE(driver.Problems().empty()) << driver.Problems();
}

TEST_F(ReferenceTest, AValidatorThatRefusesACodeKeepsTheRecordInEdit) {
    // The check runs inside OnValidate, so its EAbort escapes from SetText.
    Field("CODE")->OnValidate = [this](TField* field) {
        Variant row;
        module->CheckReference(field, "GMPME", "E", row);
    };
    driver.AnswerDialog(mrOk);
    EXPECT_THROW(Field("CODE")->SetText("ZZ"), EAbort);
    // The refused entry is never stored, and the dataset stays in insert so the user can correct
    // it.
    EXPECT_EQ(Stored("CODE"), "A01");
    EXPECT_EQ(main->State(), dsInsert);
    // The check saw the entry being validated, not the stored value.
    EXPECT_EQ(Show(validator->LastArgs.at("CheckValue")[3]), R"(["ZZ"])");
}

// ---- CheckReferenceFill, LookupReference, GetReferenceValues -----------------------------

TEST_F(ReferenceTest, AFoundRowFillsTheListedFieldsInOrder) {
    Field("CODE")->OnValidate = [this](TField* field) {
        // The list ",NAME,TA005C" maps row columns by position. The empty first item skips column
        // 0, and mode "N" makes a miss silent.
        module->CheckReferenceFill(field, "GMPMB", "N", Variant(), ",NAME,TA005C", "01");
    };
    FoundRow = VarArrayOf({"M1", "Monthly cycle", "30"});
    Field("CODE")->SetText("M1");
    // "Monthly cycle" has 13 characters, and NAME keeps the first 10.
    EXPECT_EQ(Stored("NAME"), "Monthly cy") << "cut to the field's size";
    EXPECT_EQ(Stored("TA005C"), "30");
    EXPECT_EQ(Stored("CODE"), "M1") << "an empty name skips the code column";

    // A shorter row leaves the fields beyond it alone; a code not found fills nothing.
    FoundRow = VarArrayOf({"M2", "Weekly"});
    Field("CODE")->SetText("M2");
    EXPECT_EQ(Stored("NAME"), "Weekly");
    EXPECT_EQ(Stored("TA005C"), "30");
    // With an empty FoundRow and mode "N", nothing is written, so NAME keeps "Weekly" from the
    // previous entry.
    FoundRow = Variant();
    Field("CODE")->SetText("M3");
    EXPECT_EQ(Stored("NAME"), "Weekly");
}

TEST_F(ReferenceTest, AnEmptyFieldClearsTheListedFields) {
    Put("NAME", "Grade A");
    Put("TA005C", "Monthly");
    Put("CODE", "");
    // An empty code clears only the listed fields, returns true and never asks the server. NAME is
    // not listed and keeps its text.
    EXPECT_TRUE(module->CheckReferenceFill(Field("CODE"), "GMPMB", "N", Variant(), ",TA005C"));
    EXPECT_EQ(Stored("TA005C"), "");
    EXPECT_EQ(Stored("NAME"), "Grade A");
    EXPECT_EQ(validator->CountOf("CheckValue"), 0);
}

TEST_F(ReferenceTest, NothingIsFilledOutsideEditing) {
    // After Post the dataset is no longer editing. The check still returns true, but the found row
    // writes nothing.
    main->Post();
    FoundRow = VarArrayOf({"A01", "Grade A"});
    EXPECT_TRUE(module->CheckReferenceFill(Field("CODE"), "GMPME", "N", Variant(), ",NAME"));
    EXPECT_EQ(Stored("NAME"), "");
}

TEST_F(ReferenceTest, ReferenceValuesCountTheirColumnsFirst) {
    Variant values;
    FoundRow = VarArrayOf({"A01", "Grade A", 3});
    EXPECT_TRUE(module->GetReferenceValues(Field("CODE"), "GMPME", values));
    // The values start with the column count: a three-column row gives [3, "A01", "Grade A", 3]. A
    // miss gives [0] and false.
    EXPECT_EQ(Show(values), R"([3, "A01", "Grade A", 3])");
    FoundRow = Variant();
    EXPECT_FALSE(module->GetReferenceValues(Field("CODE"), "GMPME", values));
    EXPECT_EQ(Show(values), "[0]");
    Variant row;
    // LookupReference reports a miss by returning false without any dialog.
    EXPECT_FALSE(module->LookupReference(Field("CODE"), "GMPME", row));
    EXPECT_TRUE(driver.Dialogs().empty());
}

// ---- CheckDuplicateKey -------------------------------------------------------------------

TEST_F(ReferenceTest, AnExistingKeyIsRefusedOrWarnedAbout) {
    Put("NAME", "0001");
    // The key list "CODE, NAME" sends both values in order, and the space after the comma does not
    // matter. The function code defaults to "01". With no row found the key is free, so the check
    // returns true.
    EXPECT_TRUE(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "E", "CODE, NAME"));
    EXPECT_EQ(LastCheck(), R"(["GMPTA", "01", "DEMO", ["A01", "0001"]])");

    FoundRow = VarArrayOf({"A01"});
    driver.AnswerDialog(mrOk);
    // Once a row is found, the key exists. Mode "E" refuses with E000002 and EAbort, "W" warns
    // with W000005 and returns false after OK, and "N" returns false with no dialog.
    EXPECT_THROW(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "E"), EAbort);
    EXPECT_EQ(Show(validator->LastArgs.at("CheckValue")[3]), R"(["A01"])")
        << "the field alone is the default key";
    driver.AnswerDialog(mrOk);
    EXPECT_FALSE(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "W"));
    EXPECT_FALSE(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "N"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E000002", "W000005"}));
}

// An empty field and a dataset no longer editing both return true before any CheckValue call, even
// though FoundRow would report a match.
TEST_F(ReferenceTest, KeysAreOnlyCheckedForAFilledFieldWhileEditing) {
    FoundRow = VarArrayOf({"A01"});
    Put("CODE", "");
    EXPECT_TRUE(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "E"));
    Put("CODE", "A01");
    main->Post();
    EXPECT_TRUE(module->CheckDuplicateKey(Field("CODE"), "GMPTA", "E"));
    EXPECT_EQ(validator->CountOf("CheckValue"), 0);
}

// ---- FillNullFields ----------------------------------------------------------------------

TEST_F(ReferenceTest, NullFieldsGetTheirEmptyValuesWithoutValidation) {
    Put("NAME", "kept");
    std::vector<std::string> entered;
    // The handler records its text and stores it itself. So QTY reads 0 only if the fill went
    // through this handler.
    Field("QTY")->OnSetText = [&entered](TField* field, const std::string& text) {
        entered.push_back(text);
        field->SetAsString(text);
    };
    // This validator always aborts. If FillNullFields let validation run, filling TA005C would
    // throw out of the call below.
    Field("TA005C")->OnValidate = [](TField*) { Abort(); };
    module->FillNullFields(main);

    // Null fields such as DT and TA005C receive an empty string. Fields that already hold a value,
    // such as NAME, are left alone.
    EXPECT_EQ(Show(Field("DT")->Value()), R"("")");
    EXPECT_EQ(Show(Field("TA005C")->Value()), R"("")");
    EXPECT_EQ(Stored("NAME"), "kept");
    EXPECT_EQ(entered, std::vector<std::string>{"0"}) << "numbers go through the input handler";
    EXPECT_EQ(Show(Field("QTY")->Value()), "0");
    EXPECT_EQ(Show(Field("SECS")->Value()), "0");
    EXPECT_EQ(Show(Field("PCT")->Value()), "0");
    EXPECT_TRUE(Field("DD")->IsNull()) << "other types stay null";
    EXPECT_TRUE(Field("WHEN")->IsNull());
    EXPECT_TRUE(driver.Dialogs().empty());
    EXPECT_THROW(Field("TA005C")->SetAsString("x"), EAbort) << "the validator is back";
}

TEST_F(ReferenceTest, FillNullFieldsCanBeTheNewRecordHandler) {
    main->Post();
    // MethodOf binds the module's FillNullFields as the dataset's new-record event, so Append
    // fills the new record's empty values.
    main->OnNewRecord.SetMethod(MethodOf(module.get(), "FillNullFields"));
    main->Append();
    EXPECT_EQ(Show(Field("CODE")->Value()), R"("")");
    EXPECT_EQ(Show(Field("QTY")->Value()), "0");
}

// ---- codes looked up on input ------------------------------------------------------------

TEST_F(ReferenceTest, BarCodesAreLookedUpAsTheSystemParameterSays) {
    // The look-up window answers with one row, and its column 0 "ITEM01" is what gets stored.
    // Setting "1" stores the entry without a look-up. "2" and "3" look it up in INVMB with
    // functions "64" and "63".
    Field("CODE")->OnSetText.SetMethod(MethodOf(module.get(), "BarCodeFieldSetText"));
    LookupRows = VarArrayOf({VarArrayOf({"ITEM01", "Gown"})});
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"1", "B123", ""},
        {"2", "ITEM01", R"(["INVMB", "64", ["B123"], "B123"])"},
        {"3", "ITEM01", R"(["INVMB", "63", ["B123"], "B123"])"},
        {"9", "A01", ""}, // not a setting for bar codes: the entry is dropped
    };
    for (const auto& [setting, stored, request] : cases) {
        broker->SetSysParam("SYS053", setting);
        Put("CODE", "A01");
        // Clearing the recorded arguments keeps a request from an earlier case from being compared
        // in this one.
        lookupWindow->LastArgs.clear();
        Field("CODE")->SetText("B123");
        EXPECT_EQ(Stored("CODE"), stored) << setting;
        // An empty string stands for "no look-up window was opened".
        EXPECT_EQ(lookupWindow->LastArgs.count("F2GetData") ? LastLookup() : "", request)
            << setting;
    }
    // The last setting was "9", which drops entries, yet a blank entry still empties the field.
    Field("CODE")->SetText("  ");
    EXPECT_EQ(Stored("CODE"), "");
}

TEST_F(ReferenceTest, NothingFoundStoresTheEntryItself) {
    broker->SetSysParam("SYS056", "3");
    // The explicit key array, function "11" and table "ACTMB" are sent as given. With nothing
    // found, the typed "C9" is stored.
    module->CostFieldSetText(Field("CODE"), "C9", VarArrayOf({"C9", "2024"}), "11", "ACTMB");
    EXPECT_EQ(Stored("CODE"), "C9");
    EXPECT_EQ(LastLookup(), R"(["ACTMB", "11", ["C9", "2024"], "C9"])");
}

TEST_F(ReferenceTest, EachCodeFieldHasItsTableAndFunctions) {
    LookupRows = VarArrayOf({VarArrayOf({"FOUND"})});
    struct Case {
        std::string Parameter, Setting;
        std::function<void(TField*)> Enter;
        std::string Request;
    };
    // Each code field has its own table: ACTMA, COPMA or PURMA. The parameter's setting picks the
    // function code; for SYS056, setting "2" gives "67" and an empty setting gives "66".
    const Case cases[] = {
        {"SYS056", "2", [this](TField* f) { module->CostFieldSetText(f, "K1"); },
         R"(["ACTMA", "67", ["K1"], "K1"])"},
        {"SYS056", "", [this](TField* f) { module->CostFieldSetText(f, "K1"); },
         R"(["ACTMA", "66", ["K1"], "K1"])"},
        {"SYS054", "2", [this](TField* f) { module->CustomerFieldSetText(f, "K1"); },
         R"(["COPMA", "62", ["K1"], "K1"])"},
        {"SYS054", "3", [this](TField* f) { module->CustomerFieldSetText(f, "K1"); },
         R"(["COPMA", "61", ["K1"], "K1"])"},
        {"SYS055", "2", [this](TField* f) { module->ProviderFieldSetText(f, "K1", "01"); },
         R"(["PURMA", "02", ["K1"], "K1"])"},
        {"SYS055", "0", [this](TField* f) { module->ProviderFieldSetText(f, "K1", "01"); },
         R"(["PURMA", "01", ["K1"], "K1"])"},
    };
    for (const Case& c : cases) {
        broker->SetSysParam(c.Parameter, c.Setting);
        Put("CODE", "A01");
        c.Enter(Field("CODE"));
        EXPECT_EQ(Stored("CODE"), "FOUND") << c.Request;
        EXPECT_EQ(LastLookup(), c.Request);
    }
    // The count is taken before the setting-"1" calls, so an unchanged count proves that those
    // calls opened no look-up window.
    int lookups = lookupWindow->CountOf("F2GetData");
    for (const char* parameter : {"SYS054", "SYS055", "SYS056"})
        broker->SetSysParam(parameter, "1");
    module->CustomerFieldSetText(Field("CODE"), "K2");
    EXPECT_EQ(Stored("CODE"), "K2");
    module->ProviderFieldSetText(Field("CODE"), "K3", "01");
    EXPECT_EQ(Stored("CODE"), "K3");
    EXPECT_EQ(lookupWindow->CountOf("F2GetData"), lookups) << "setting 1 stores the entry";
}

TEST_F(ReferenceTest, ABarCodeKindFieldLooksTheEntryUpAsABarCodeFirst) {
    broker->SetSysParam("SYS053", "1");
    // The kind field holds "2", so the entry is first looked up in INVMH with function "01". This
    // happens although SYS053 is "1", which would otherwise store the entry as typed.
    module->BarCodeKindField = Field("NAME");
    Put("NAME", "2");
    LookupRows = VarArrayOf({VarArrayOf({"ITEM07"})});
    module->BarCodeFieldSetText(Field("CODE"), "690123");
    EXPECT_EQ(Stored("CODE"), "ITEM07");
    EXPECT_EQ(LastLookup(), R"(["INVMH", "01", ["690123"], "690123"])");

    // Not a known bar code: the parameter decides as usual.
    LookupRows = Variant();
    // Here INVMH finds nothing, so SYS053 "1" applies and "690124" is stored as typed.
    module->BarCodeFieldSetText(Field("CODE"), "690124");
    EXPECT_EQ(Stored("CODE"), "690124");
}

// ---- texts in the database code page -----------------------------------------------------

TEST_F(ReferenceTest, WithoutConversionDatabaseTextsPassUnchanged) {
    // With no conversion set up, these handlers show and store the text as entered.
    Field("NAME")->OnGetText.SetMethod(MethodOf(module.get(), "DOGetText"));
    Field("NAME")->OnSetText.SetMethod(MethodOf(module.get(), "DOSetText"));
    Field("NAME")->SetText("洁净室甲");
    EXPECT_EQ(Stored("NAME"), "洁净室甲");
    EXPECT_EQ(Shown("NAME"), "洁净室甲");
    // At two bytes a character, seven characters need 14 bytes. Five characters fill the ten bytes
    // exactly.
    Field("NAME")->SetText("洁净室甲乙丙丁");
    EXPECT_EQ(Stored("NAME"), "洁净室甲乙") << "cut to ten bytes of the database code page";
}
