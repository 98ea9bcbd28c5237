// The single-table data module in a real session on each database engine: kept values of a
// saved document, default values, automatic numbering, the header key condition, title
// sorting, the refused save, and the spreadsheet exports of a dataset without records.
#include "ModuleSession.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "data/SingleCD.h"
#include "data/SocketConnection.h"
#include "outside/appserver/AppServer.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"

namespace {

/// The inspection header as a single-table document.
class TInspectionSingle : public TdmSingle {
public:
    // Names the application server class as the broker's server and pvdMain as the provider of
    // cdsMain, so the main dataset of every test below reads and saves through that provider.
    explicit TInspectionSingle(TComponent* owner) : TdmSingle(owner) {
        MIDAS->SetServerName(AppServerClassName);
        cdsMain->SetProviderName("pvdMain");
    }
};

// Each test runs once per entry of HostEngines, through the INSTANTIATE_TEST_SUITE_P at the end;
// the fixture base supplies Connected, Site, OpenWithCondition, Text and folder.
class SingleModuleSession : public TModuleSessionTest<TInspectionSingle> {
protected:
    /// Adds a laboratory inspection (numbered by hand) with that number and date.
    static void AddDocument(TInspectionSingle& module, const std::string& number,
                            const std::string& date) {
        // The record is left appended but unsaved; the tests save it with ApplyDataSet or drop it
        // with Cancel.
        TClientDataSet& main = *module.cdsMain;
        main.Append();
        main.FieldByName("TA001")->SetAsString("QC19");
        main.FieldByName("TA002")->SetAsString(number);
        main.FieldByName("TA027")->SetAsString("0001");
        main.FieldByName("TA003")->SetAsString(date);
    }

    std::string FirstRoutineCondition() {
        // Takes the lowest TA002, then TA027, of kind QC11, and at(0) throws if the site holds no
        // such document; the result is qualified with GMPTA so it can be compared character for
        // character with GetKeyCondition.
        TSqlRow row = Site()
                          .Connection()
                          .Query("SELECT TA002, TA027 FROM GMPTA WHERE TA001 = 'QC11' ORDER BY "
                                 "TA002, TA027")
                          .Rows.at(0);
        return "GMPTA.TA001 = 'QC11' and GMPTA.TA002 = '" + VarToStr(row[0]) +
               "' and GMPTA.TA027 = '" + VarToStr(row[1]) + "'";
    }
};

TEST_P(SingleModuleSession, AKeptDateCarriesOverToTheNextNewDocument) {
    StartOnFreshSite();
    TInspectionSingle& module = Connected("QC01");
    // The spaces around the names are dropped, and each kept entry starts with a single space as
    // its value, as the expected text shows.
    module.SetKeptFields(" TA003 , TA004");
    EXPECT_EQ(module.KeptValues.Text(), "TA003= \r\nTA004= \r\n");

    AddDocument(module, "QL-KEEP-1", "20240105");
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain));
    EXPECT_EQ(module.KeptValues.Values("TA003"), "20240105 ");
    module.cdsMain->Append();
    EXPECT_EQ(module.cdsMain->FieldByName("TA003")->AsString(), "20240105");
    // Cancel drops the appended record, so the next AddDocument starts from a browsing dataset.
    module.cdsMain->Cancel();

    // Saved without a date: the next document has none either, and the entry stays kept.
    AddDocument(module, "QL-KEEP-2", "");
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain));
    // Index 0 shows TA003 is still the first entry, not removed and added again.
    EXPECT_EQ(module.KeptValues.IndexOfName("TA003"), 0);
    EXPECT_EQ(module.KeptValues.Values("TA003"), " ");
    module.cdsMain->Append();
    EXPECT_EQ(module.cdsMain->FieldByName("TA003")->AsString(), "");
    module.cdsMain->Cancel();

    // A change to a stored document keeps nothing; clearing forgets the values.
    module.cdsMain->Edit();
    module.cdsMain->FieldByName("TA003")->SetAsString("20240301");
    ASSERT_TRUE(module.ApplyDataSet(module.cdsMain));
    // Saving an edited document left the kept value at " ", so only new documents update it.
    EXPECT_EQ(module.KeptValues.Values("TA003"), " ");
    module.KeptValues.SetValues("TA004", "A101 ");
    module.ClearKeptValues();
    EXPECT_EQ(module.KeptValues.Text(), "TA003= \r\nTA004= \r\n");
}

TEST_P(SingleModuleSession, DefaultValuesApplyToANewRecordFieldByField) {
    TInspectionSingle& module = Connected("QC01");
    // Two rows as a two-dimensional array: names, then values; a value a field refuses is
    // left out and the others still apply.
    Variant values = VarArrayCreate(0, 1, 0, 2);
    // VarArrayCreate(0, 1, 0, 2) gives a 2 by 3 array: the first index picks name (0) or value
    // (1), and the second index picks the pair.
    values.Array().At(0, 0) = "TA004";
    values.Array().At(1, 0) = "A101";
    values.Array().At(0, 1) = "TA018";
    values.Array().At(1, 1) = "many";
    values.Array().At(0, 2) = "TA014";
    values.Array().At(1, 2) = "由主程序带入";
    module.DefaultValues = values;
    module.cdsMain->Append();
    EXPECT_EQ(module.cdsMain->FieldByName("TA004")->AsString(), "A101");
    EXPECT_EQ(module.cdsMain->FieldByName("TA014")->AsString(), "由主程序带入");
    // TA018 keeps whatever it had, while TA004 and TA014, set before and after it, both took their
    // values.
    EXPECT_NE(module.cdsMain->FieldByName("TA018")->AsString(), "many");
    module.cdsMain->Cancel();

    // The same as an array of two rows.
    module.DefaultValues = VarArrayOf({VarArrayOf({"TA013", "NOSUCH"}), VarArrayOf({"QA01", "x"})});
    module.cdsMain->Append();
    EXPECT_EQ(module.cdsMain->FieldByName("TA013")->AsString(), "QA01");
    module.cdsMain->Cancel();
}

TEST_P(SingleModuleSession, AutoNumberingMakesTheLastKeyTheNumberingFieldUntilTheNextNewRecord) {
    TInspectionSingle& module = Connected("QC01");
    // The designed key has three fields before any SetKeyFields call.
    EXPECT_EQ(module.KeyFieldCount, 3);
    TField* number = module.cdsMain->FieldByName("TA002");
    number->SetRequired(true);
    // With two keys, the last one, TA002, becomes the numbering field when numbering is switched
    // on.
    module.SetKeyFields("TA001,TA002");
    module.SetAutoNumber(true);
    EXPECT_EQ(module.NumberingField, "TA002");
    EXPECT_EQ(module.GetNumberingFields(), "TA002");
    EXPECT_FALSE(number->Required());
    module.SetAutoNumber(false);
    EXPECT_EQ(module.NumberingField, "");

    // A key list set while numbering is on names its last key.
    module.SetAutoNumber(true);
    module.NumberingField.clear();
    module.SetKeyFields("TA001,TA002,TA027");
    EXPECT_EQ(module.NumberingField, "TA027");
    EXPECT_EQ(module.KeyFieldCount, 3);

    module.cdsMain->Append();
    // Append switches AutoNumber off but leaves NumberingField as it was.
    EXPECT_FALSE(module.AutoNumber) << "every new record numbers by hand until told otherwise";
    EXPECT_EQ(module.NumberingField, "TA027") << "the field stays named";
    module.cdsMain->Cancel();
}

TEST_P(SingleModuleSession, TheKeyConditionFindsTheBrowsedDocumentAgain) {
    TInspectionSingle& module = Connected("QC01");
    std::string expected = FirstRoutineCondition();
    OpenWithCondition(module.cdsMain, expected, "");
    ASSERT_EQ(module.cdsMain->RecordCount(), 1);
    std::string condition;
    // While browsing, the condition lists TA001, TA002 and TA027 in key order, each qualified with
    // the header table, and equals the condition that opened the record.
    ASSERT_TRUE(module.GetKeyCondition(condition));
    EXPECT_EQ(condition, expected);
    OpenWithCondition(module.cdsMain, condition, "");
    EXPECT_EQ(module.cdsMain->RecordCount(), 1);

    module.RememberKeyValues();
    EXPECT_EQ(module.KeyValues[0], "QC11");
    // Index 3 lies past the three key fields and reads as empty.
    EXPECT_EQ(module.KeyValues[3], "");

    // Without a table name the columns stand alone; a quote in a value stays a quote.
    module.HeaderTable.clear();
    module.cdsMain->Edit();
    module.cdsMain->FieldByName("TA002")->SetAsString("Q'1");
    // In edit state the call fails and also empties the output string.
    EXPECT_FALSE(module.GetKeyCondition(condition)) << "only while browsing";
    EXPECT_EQ(condition, "");
    module.cdsMain->Post();
    ASSERT_TRUE(module.GetKeyCondition(condition));
    // "Q'1" comes out as 'Q''1', with the quote doubled inside the literal; only the first 35
    // characters are compared.
    EXPECT_EQ(condition.substr(0, 35), "TA001 = 'QC11' and TA002 = 'Q''1' a");
    // Drops the posted change so it never reaches the database.
    module.cdsMain->CancelUpdates();

    // A new document numbered by the server is found by the number the screen received.
    module.HeaderTable = "GMPTA";
    module.ScreenState = [] { return ScreenAdding; };
    module.NewDocumentNumber = [] { return "20241231001"; };
    module.SetAutoNumber(true);
    // While adding with numbering on, TA027 takes the number from NewDocumentNumber instead of the
    // field's value.
    ASSERT_TRUE(module.GetKeyCondition(condition));
    EXPECT_NE(condition.find("GMPTA.TA027 = '20241231001'"), std::string::npos) << condition;
}

TEST_P(SingleModuleSession, ClickingATitleSortsAscendingDescendingAscending) {
    TInspectionSingle& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    // A packet size of -1 loads every record, so First() sees the whole QC11 set and can match the
    // MIN and MAX queries.
    main.SetPacketRecords(-1);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "");
    std::string lowest = Text("SELECT MIN(TA002) FROM GMPTA WHERE TA001 = 'QC11'");
    std::string highest = Text("SELECT MAX(TA002) FROM GMPTA WHERE TA001 = 'QC11'");
    auto first = [&main] {
        main.First();
        return main.FieldByName("TA002")->AsString();
    };

    module.SortByField("TA002");
    // With no AllowTitleSort hook, SortByField changes nothing.
    EXPECT_EQ(main.IndexFieldNames(), "") << "title sorting is off";
    module.AllowTitleSort = [] { return true; };
    const char* expected[] = {"asc", "desc", "asc"};
    // Three clicks on the same title give ascending, descending, then ascending again, checked
    // through the first record against the lowest and highest TA002.
    for (const char* order : expected) {
        module.SortByField("TA002");
        EXPECT_EQ(first(), std::string(order) == "asc" ? lowest : highest) << order;
    }
    EXPECT_EQ(module.SortField, main.FieldByName("TA002"));

    // Fields that cannot order, and a screen that is not browsing, leave the order alone.
    module.SortByField("qryBody");
    module.SortByField("NOSUCH");
    module.ScreenState = [] { return ScreenModifying; };
    module.SortByField("TA003");
    // After the third, ascending click, the index is the plain field name, and none of the three
    // refused calls above changed it.
    EXPECT_EQ(main.IndexFieldNames(), "TA002");
    // Removes the screen hook, so the empty name below is not refused for the screen state.
    module.ScreenState = nullptr;

    // An empty name forgets the sort field and restores the index fields of the design.
    module.SortByField("");
    EXPECT_EQ(module.SortField, nullptr);
    EXPECT_EQ(main.IndexFieldNames(), module.DesignIndexFields);
}

TEST_P(SingleModuleSession, ARefusedSaveIsShownAndLoggedAndKeepsTheChange) {
    // A fresh site keeps the saves of this test from reaching the others.
    StartOnFreshSite();
    std::string condition = FirstRoutineCondition();
    TInspectionSingle& first = Connected("QC01");
    // Two modules under different program codes hold the same document, as two users would.
    TInspectionSingle& second = Connected("QC02");
    for (TInspectionSingle* module : {&first, &second})
        module->IsModifying = [] { return true; }; // an edit stamps the save counter
    OpenWithCondition(first.cdsMain, condition, "");
    OpenWithCondition(second.cdsMain, condition, "");
    first.cdsMain->Edit();
    first.cdsMain->FieldByName("TA014")->SetAsString("第一人");
    // The first save advances the document's counter, so the record still held by the second
    // module is out of date.
    ASSERT_TRUE(first.ApplyDataSet(first.cdsMain));

    std::vector<std::string> shown;
    // Records the message instead of showing it and answers IDOK, so the failing save below does
    // not wait on a dialog.
    second.ScreenMessageBox = [&shown](const std::string& text, const std::string&, unsigned) {
        shown.push_back(text);
        return IDOK;
    };
    second.cdsMain->Edit();
    second.cdsMain->FieldByName("TA014")->SetAsString("第二人");
    EXPECT_FALSE(second.ApplyDataSet(second.cdsMain));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].empty());
    EXPECT_EQ(second.cdsMain->FieldByName("TA014")->AsString(), "第二人");
    // The refused edit stays in the change log, so it can be saved again.
    EXPECT_GT(second.cdsMain->ChangeCount(), 0);
    std::string log =
        folder.Path() + "client/Log/Alert_CLNI07_" + FormatDateTime("yyyymmdd", Date()) + ".log";
    std::string text = ReadFileText(log);
    EXPECT_NE(text.find("Single保存失败Context :"), std::string::npos) << text;
    EXPECT_NE(text.find("Single保存失败PreviousError :"), std::string::npos) << text;
}

TEST_P(SingleModuleSession, AClosedOrEmptyDatasetExportsNothingAndAnswersTrue) {
    TInspectionSingle& module = Connected("QC01");
    int shown = 0;
    module.ScreenMessageBox = [&shown](const std::string&, const std::string&, unsigned) {
        ++shown;
        return IDOK;
    };
    std::string clientFolder = folder.Path() + "export-client";
    module.ClientFolder = [&clientFolder] { return clientFolder; };
    TClientDataSet& main = *module.cdsMain;
    // The first pass runs on a closed dataset; the second opens it on "1=2", which matches no
    // record.
    for (bool open : {false, true}) {
        if (open)
            OpenWithCondition(&main, "1=2", "");
        else
            main.Close();
        EXPECT_TRUE(module.ExportToExcel(&main, nullptr, true)) << open;
        EXPECT_TRUE(module.ExportToExcelText(&main, nullptr)) << open;
        EXPECT_TRUE(module.ExportToXLSFile(&main, nullptr, false)) << open;
        // A null dataset is also answered with true.
        EXPECT_TRUE(module.ExportToXLSFile(nullptr, nullptr, false)) << open;
    }
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(DirectoryExists(clientFolder)) << "nothing was written, not even the folder";
}

TEST_P(SingleModuleSession, FetchAllLoadsEveryPacketAndStandsOnTheFirst) {
    TInspectionSingle& module = Connected("QC01");
    TClientDataSet& main = *module.cdsMain;
    // Packets of seven records; the assert below needs QC11 to hold more than seven documents for
    // FetchAll to have anything left to load.
    main.SetPacketRecords(7);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_EQ(main.RecordCount(), 7);
    main.Last();
    module.FetchAll(&main);
    EXPECT_EQ(std::to_string(main.RecordCount()),
              Text("SELECT COUNT(*) FROM GMPTA WHERE TA001 = 'QC11'"));
    EXPECT_EQ(main.RecNo(), 1);
}

TEST_P(SingleModuleSession, TheRowColourComesFromTheColourRecordOfTheSameKey) {
    TInspectionSingle& module = Connected("QC01");
    std::string condition = FirstRoutineCondition();
    OpenWithCondition(module.cdsMain, condition, "");
    OpenWithCondition(module.cdsMainColor, condition, "");
    std::vector<std::string> applied;
    int resets = 0;
    module.ResetColorComponents = [&resets] { ++resets; };
    // Each colour application records the TA002 of the colour record it received.
    module.ApplyColors = [&applied](TDataSet* colours) {
        applied.push_back(colours->FieldByName("TA002")->AsString());
    };
    module.ApplyRowColor();
    // Resets also stay at zero here, since the count is 1 after the next call.
    EXPECT_TRUE(applied.empty()) << "colour management is off";

    bool suppressed = false;
    module.ColorManageOn = [] { return true; };
    module.SuppressRowColor = [&suppressed] { return suppressed; };
    // The hook reads the flag through a reference, so changing suppressed later affects later
    // moves.
    module.ApplyRowColor();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], module.cdsMain->FieldByName("TA002")->AsString());
    EXPECT_EQ(resets, 1);

    // A move shows the colours unless the screen suppresses them.
    module.cdsMain->First();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(applied.size(), 2u);
    suppressed = true;
    module.cdsMain->First();
    // While suppressed, a move neither resets nor applies.
    EXPECT_EQ(resets, 2);

    // A key the colour records do not hold shows no colours, and nothing fails.
    OpenWithCondition(module.cdsMainColor, "1=2", "");
    // With no matching colour record the components are still reset, but no colours are applied.
    module.ApplyRowColor();
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_EQ(resets, 3);
}

TEST_P(SingleModuleSession, AFieldShownThroughAComboExportsItsItem) {
    TInspectionSingle& module = Connected("QC01");
    std::string text;
    module.GetExportText(module.cdsMain, nullptr, text, "合格", "TA022");
    EXPECT_EQ(text, "合格") << "without combo items the display text";
    // Each item is its display text, a tab, then the stored value.
    module.ComboItems = [](const std::string& field) {
        return field == "TA022" ? std::vector<std::string>{"1.待验\t1", "2.合格\t2", "3.不合格\t3"}
                                : std::vector<std::string>{};
    };
    module.GetExportText(module.cdsMain, nullptr, text, "合格", "TA022");
    // The item text before the tab is exported, and 2.合格 is chosen even though 3.不合格 also contains
    // the display text.
    EXPECT_EQ(text, "2.合格");
    module.GetExportText(module.cdsMain, nullptr, text, "QC11", "TA001");
    // A field without combo items keeps its display text.
    EXPECT_EQ(text, "QC11");
}

// HostEngineName gives each engine's instance of the suite its name.
INSTANTIATE_TEST_SUITE_P(Engines, SingleModuleSession, testing::ValuesIn(HostEngines),
                         HostEngineName);

} // namespace
