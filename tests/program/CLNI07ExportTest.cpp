// The inspections exported to spreadsheet files in a real session on the demo site of each
// database engine, through the spreadsheet application and through the file writer, and
// every file read back by an independent reader and compared cell by cell with the dataset:
// labels, numbers with the digits of their number type, negative numbers red, judgements
// as their combo item, date texts, Chinese texts; the line limit of the header-and-lines
// exports; the answers for a closed dataset, a folder that cannot be made and a dataset too
// big for a sheet; the progress window; opening the file.
#include "data/ModuleSession.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "export/DataSetExport.h"
#include "export/ExportProgress.h"
#include "export/OleExcel.h"
#include "outside/excel/ExcelApplication.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/FileUtils.h"
#include "program/CLNI07CD.h"
#include "support/Workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

/// The fields the inspection screen shows as whole numbers (number type 0).
constexpr const char* WholeNumberFields =
    "cdsMain:TA015,TA016,TA017,TA018,TA019,TA020,TA021,TA028,TA029,TA030,TA031";

/// The combo items of the inspection screen: text, tab, stored code.
std::vector<std::string> InspectionComboItems(const std::string& field) {
    // Each item is the text the screen shows, a tab, then the code stored in the record;
    // ExpectCell keeps only the part before the tab as the text the cell must hold.
    if (field == "TA022")
        return {"1.待验\t1", "2.合格\t2", "3.不合格\t3", "5.进行复检\t5"};
    if (field == "TA007")
        return {"1.静态\t1", "2.动态\t2"};
    if (field == "TA004C4")
        return {"1.工作中心\t1", "2.其它\t2"};
    if (field == "TA025")
        return {"0.待处理\t0", "S.传送中\tS",     "1.签核中\t1",
                "2.退件\t2",   "3.已核准\t3",     "4.撤销审核中\t4",
                "5.作废中\t5", "6.取消作废中\t6", "N.不运行电子签核\tN"};
    // Any other field has no items, so ExpectCell expects that field's display text unchanged.
    return {};
}

/// Records what the progress window was told.
struct TProgressLog {
    // One entry per StartProgress call, so a test reads the maximum of its latest export with
    // back().
    std::vector<int> Maxima;
    // Steps is never reset within a test, so it adds up over every export the test runs; the
    // header-and-lines test therefore expects twice the line count.
    int Steps = 0;
    int Finished = 0;
};

// Installed for every export by the factory SetUp registers; it writes into the fixture's log by
// reference, so the fixture must outlive every instance the module creates.
class TRecordedProgress : public TExportProgress {
public:
    explicit TRecordedProgress(TProgressLog& log) : log_(log) {}
    void StartProgress(const std::string&, int, int max) override { log_.Maxima.push_back(max); }
    void StepProgress() override { ++log_.Steps; }
    void FinishProgress() override { ++log_.Finished; }

private:
    TProgressLog& log_;
};

// One entry per message box the module raised, keeping its text and MB_ flags so tests can check
// the count, the wording and the icon.
struct TShownMessage {
    std::string Text;
    unsigned Flags;
};

class InspectionExport : public TModuleSessionTest<TdmCLNI07> {
protected:
    // When the base setup skips the test, neither the OLE class nor the progress factory is
    // registered; TearDown still clears both.
    void SetUp() override {
        TModuleSessionTest<TdmCLNI07>::SetUp();
        if (IsSkipped())
            return;
        RegisterExcelApplicationClass();
        // The lambda captures the fixture, which is why TearDown clears the factory before the
        // base teardown runs.
        SetExportProgressFactory(
            [this](TComponent*) { return std::make_unique<TRecordedProgress>(progress); });
    }
    void TearDown() override {
        SetExportProgressFactory(nullptr);
        UnregisterOleClass(ExcelApplicationClassName);
        TModuleSessionTest<TdmCLNI07>::TearDown();
    }

    /// The module as the inspection screen sets it up: whole-number fields, combo items, the
    /// client folder; messages recorded and answered with `answer`.
    TdmCLNI07& Exporter(int answer = IDNO) {
        // The module is connected for QC01, the same name the export folder path ends in.
        TdmCLNI07& module = Connected("QC01");
        ConnectHost(*module.Broker);
        module.SetNumberTypeFields(0, WholeNumberFields);
        module.ComboItems = InspectionComboItems;
        // The folder is read when the module asks for it, not when Exporter runs, so a test that
        // reassigns clientFolder afterwards still redirects the export.
        module.ClientFolder = [this] { return clientFolder; };
        module.ScreenMessageBox = [this, answer](const std::string& text, const std::string&,
                                                 unsigned flags) {
            shown.push_back({text, flags});
            // Only Yes/No questions get `answer`; every other box is answered IDOK. With the
            // default IDNO the "open the document?" question is declined and no shell call is
            // made.
            return (flags & MB_YESNO) == MB_YESNO ? answer : IDOK;
        };
        return module;
    }

    std::string ExportFolderPath() const { return clientFolder + "/c_data/QC01"; }

    /// The one file the export wrote.
    std::string ExportedFile() const {
        // A missing folder yields an empty list, so the expectation below fails without stopping
        // the test and "" comes back.
        std::vector<std::string> files;
        if (std::filesystem::exists(ExportFolderPath()))
            for (const auto& entry : std::filesystem::directory_iterator(ExportFolderPath()))
                files.push_back(entry.path().string());
        // Exactly one file must be there, so a test that exports twice into the same folder has to
        // empty it in between.
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? "" : files[0];
    }

    /// Makes the records the comparisons need: a negative temperature, a count near 1e12, a
    /// remark of Chinese text filling its column, dates at both ends of the calendar.
    void ArrangeExtremes() {
        // 127 characters of two bytes each in the database code page: the most 255 bytes hold.
        std::string remark;
        // Alternating two characters gives 127 of them: 254 bytes in the database code page, while
        // the reader returns UTF-8 at three bytes each, 381 bytes in all.
        for (int i = 0; i < 127; ++i)
            remark += i % 2 ? "洁" : "净";
        // The first QC11 record by TA002 gets the negative TA015, the long remark and both extreme
        // dates; ordered by TA002 it lands on sheet row 2.
        Site().Connection().Execute("UPDATE GMPTA SET TA015 = -5, TA014 = '" + remark +
                                    "', TA008 = '17530101', TA010 = '99991231' WHERE TA001 = "
                                    "'QC11' AND TA002 = (SELECT MIN(TA002) FROM GMPTA WHERE "
                                    "TA001 = 'QC11')");
        // The last QC11 record by TA002 gets the large TA018 value, so it lands on the sheet's
        // last row.
        Site().Connection().Execute("UPDATE GMPTA SET TA018 = 999999999999 WHERE TA001 = 'QC11' "
                                    "AND TA002 = (SELECT MAX(TA002) FROM GMPTA WHERE TA001 = "
                                    "'QC11')");
    }

    /// What a record's field must read back as: its combo item or display text for texts,
    /// its value for numbers.
    static void ExpectCell(const TWorkbookSheet& sheet, int row, int col, TField* field,
                           bool withFormats) {
        // A null cell means the writer left that position empty; the checks below allow that only
        // for null or empty values.
        const TWorkbookCell* cell = sheet.At(row, col);
        std::string where = field->FieldName() + " row " + std::to_string(row);
        TFieldType type = field->DataType();
        // Integer fields must always be number cells, formatted "0_ " with formats and "General"
        // without.
        if (type == ftSmallint || type == ftInteger) {
            ASSERT_NE(cell, nullptr) << where;
            ASSERT_EQ(cell->Type, "n") << where;
            EXPECT_EQ(cell->Number(), field->AsInteger()) << where;
            EXPECT_EQ(cell->Format, withFormats ? "0_ " : "General") << where;
            return;
        }
        if (type == ftFloat) {
            // A null float may be absent or an empty text, but never a number.
            if (field->IsNull()) {
                EXPECT_TRUE(!cell || cell->Text().empty()) << where;
                return;
            }
            ASSERT_NE(cell, nullptr) << where;
            ASSERT_EQ(cell->Type, "n") << where;
            EXPECT_DOUBLE_EQ(cell->Number(), field->AsFloat()) << where;
            if (!withFormats)
                return;
            // A float counts as whole when its name occurs in the list; TA015, for example, is
            // found and must carry "#,##0_ ", while a field not in the list carries seven
            // decimals.
            bool whole =
                std::string(WholeNumberFields).find(field->FieldName()) != std::string::npos;
            EXPECT_EQ(cell->Format, whole ? "#,##0_ " : "#,##0.0000000_ ") << where;
            // With formats, a negative value must be red and any other value must have no colour.
            EXPECT_EQ(cell->Colour, field->AsFloat() < 0 ? "FF0000" : "") << where;
            return;
        }
        // For a text field the first combo item containing the display text wins: TA022 showing
        // "2" skips "1.待验\t1", matches "2.合格\t2", and "2.合格" is expected.
        std::string expected = field->DisplayText();
        for (const std::string& item : InspectionComboItems(field->FieldName()))
            if (!expected.empty() && item.find(expected) != std::string::npos) {
                expected = item.substr(0, item.find('\t'));
                break;
            }
        // An empty expected text skips the search above and allows a missing or empty cell.
        if (expected.empty()) {
            EXPECT_TRUE(!cell || cell->Text().empty()) << where;
            return;
        }
        ASSERT_NE(cell, nullptr) << where;
        EXPECT_EQ(cell->Type, "s") << where;
        EXPECT_EQ(cell->Text(), expected) << where;
    }

    /// Compares a single-table export with the header, row by row and field by field.
    void ExpectHeaderRows(const TWorkbookSheet& sheet, TClientDataSet& main, bool withFormats) {
        // Columns follow the order of the visible fields, with their display labels in row 1.
        std::vector<TField*> fields = VisibleFields(&main);
        ASSERT_FALSE(fields.empty());
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(sheet.Text(1, static_cast<int>(i) + 1), fields[i]->DisplayLabel());
        // One label row plus one row per record.
        EXPECT_EQ(sheet.Rows, main.RecordCount() + 1);
        int row = 2;
        // The row advances together with Next in the loop header, so record n is compared with
        // sheet row n + 1.
        for (main.First(); !main.Eof(); main.Next(), ++row)
            for (std::size_t i = 0; i < fields.size(); ++i)
                ExpectCell(sheet, row, static_cast<int>(i) + 1, fields[i], withFormats);
    }

    // Lives inside the fixture's temporary folder; tests may point it somewhere else before
    // exporting.
    std::string clientFolder = folder.Path() + "client";
    std::vector<TShownMessage> shown;
    TProgressLog progress;
};

TEST_P(InspectionExport, TheHeaderExportsThroughTheApplicationWithFormats) {
    StartOnFreshSite();
    ArrangeExtremes();
    TdmCLNI07& module = Exporter();
    TClientDataSet& main = *module.cdsMain;
    // Fetching five records per packet means the export must pull the remaining packets itself;
    // the record count check further down proves more than five arrived.
    main.SetPacketRecords(5);
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002, GMPTA.TA027");
    // Moving off the first record lets the later check tell a restored position apart from one
    // merely reset to the first record.
    main.Next();
    std::string current = main.FieldByName("TA002")->AsString();

    ASSERT_TRUE(module.ExportToExcel(&main, nullptr, true));
    EXPECT_EQ(main.FieldByName("TA002")->AsString(), current) << "the user's place comes back";
    EXPECT_FALSE(main.ControlsDisabled());
    // The only message is the question about opening the file, and its text names the path
    // written.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].Text, HasSubstr("是否打开文档?"));
    std::string path = ExportedFile();
    EXPECT_THAT(shown[0].Text, HasSubstr(path));
    // The file name is CLNI07, an underscore, fourteen digits and .xlsx.
    EXPECT_THAT(ExtractFileName(path), ::testing::MatchesRegex("CLNI07_[0-9]{14}\\.xlsx"));
    EXPECT_TRUE(driver.ShellCalls().empty()) << "answered No";

    std::vector<TWorkbookSheet> sheets = ReadWorkbook(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].Name, "CLNI07");
    ASSERT_GT(main.RecordCount(), 5) << "every packet was fetched";
    ExpectHeaderRows(sheets[0], main, true);
    // The window gets the record count as its maximum, one step per record and one finish.
    EXPECT_EQ(progress.Maxima.back(), main.RecordCount());
    EXPECT_EQ(progress.Steps, main.RecordCount());
    EXPECT_EQ(progress.Finished, 1);

    // The cases that matter, by name: a pass, a negative temperature, a count near 1e12.
    std::vector<TField*> fields = VisibleFields(&main);
    // Returns 0 for a name that is not among the visible fields.
    auto column = [&fields](const std::string& name) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i]->FieldName() == name)
                return static_cast<int>(i) + 1;
        return 0;
    };
    bool passSeen = false;
    // A passing judgement may sit on any data row, so every row is scanned.
    for (int row = 2; row <= sheets[0].Rows; ++row)
        passSeen = passSeen || sheets[0].Text(row, column("TA022")) == "2.合格";
    EXPECT_TRUE(passSeen);
    // Row 2 is the record given TA015 = -5, which must be red.
    EXPECT_EQ(sheets[0].At(2, column("TA015"))->Colour, "FF0000");
    EXPECT_DOUBLE_EQ(sheets[0].At(sheets[0].Rows, column("TA018"))->Number(), 999999999999.0);
    EXPECT_THAT(sheets[0].Text(2, column("TA004C")), ::testing::Not(::testing::IsEmpty()));
    EXPECT_EQ(sheets[0].Text(1, column("TA018")), "尘粒数(粒/立方米)(>=0.5um)");
    main.First();
    EXPECT_EQ(sheets[0].Text(2, column("TA014")), main.FieldByName("TA014")->AsString());
    // 127 characters at three UTF-8 bytes each: 381 bytes, none cut off.
    EXPECT_EQ(sheets[0].Text(2, column("TA014")).size(), 127u * 3) << "all 127 characters";
    EXPECT_THAT(sheets[0].Text(2, column("TA008")), HasSubstr("1753"));
    EXPECT_THAT(sheets[0].Text(2, column("TA010")), HasSubstr("9999"));
}

// Answering Yes makes the open question lead to exactly one shell call for the file just written.
TEST_P(InspectionExport, TheHeaderExportsThroughTheFileWriterWithoutFormats) {
    StartOnFreshSite();
    ArrangeExtremes();
    TdmCLNI07& module = Exporter(IDYES);
    TClientDataSet& main = *module.cdsMain;
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002, GMPTA.TA027");

    ASSERT_TRUE(module.ExportToXLSFile(&main, nullptr, false));
    std::string path = ExportedFile();
    ASSERT_EQ(driver.ShellCalls().size(), 1u) << "answered Yes: the file opens";
    EXPECT_EQ(driver.ShellCalls()[0].Verb, "OPEN");
    EXPECT_EQ(driver.ShellCalls()[0].File, path);
    std::vector<TWorkbookSheet> sheets = ReadWorkbook(path);
    ASSERT_EQ(sheets.size(), 1u);
    ExpectHeaderRows(sheets[0], main, false);
    // Without formats even the first data cell keeps the default format.
    EXPECT_EQ(sheets[0].At(2, 1)->Format, "General");
}

// Only records whose TA022 is 2 are opened, so every row's judgement must read "2.合格".
TEST_P(InspectionExport, TheTextExportWritesDisplayTexts) {
    TdmCLNI07& module = Exporter(IDYES);
    TClientDataSet& main = *module.cdsMain;
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11' AND GMPTA.TA022 = '2'", "GMPTA.TA002");
    ASSERT_GT(main.RecordCount(), 0);

    ASSERT_TRUE(module.ExportToExcelText(&main, nullptr));
    std::string path = ExportedFile();
    ASSERT_EQ(driver.ShellCalls().size(), 1u) << "Yes shows the application with the file";
    EXPECT_EQ(driver.ShellCalls()[0].File, path);
    // The second export writes another file into the same folder; the sheet read afterwards is
    // still the first file, taken from `path`.
    ASSERT_TRUE(module.ExportToExcelText(&main, nullptr));
    EXPECT_EQ(driver.ShellCalls().size(), 2u) << "the next export shows its own file only";
    TWorkbookSheet sheet = ReadWorkbook(path).at(0);
    std::vector<TField*> fields = VisibleFields(&main);
    main.First();
    // Only row 2 is checked, against the first record.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TWorkbookCell* cell = sheet.At(2, static_cast<int>(i) + 1);
        std::string name = fields[i]->FieldName();
        if (name == "TA022") {
            EXPECT_EQ(cell->Text(), "2.合格");
        } else if (fields[i]->DataType() == ftFloat && !fields[i]->IsNull()) {
            // A number's display text ("3,520") lands in the cell as that number.
            ASSERT_EQ(cell->Type, "n") << name << " " << fields[i]->DisplayText();
            EXPECT_DOUBLE_EQ(cell->Number(), fields[i]->AsFloat()) << name;
        }
    }
}

// UDF51 set to 0.125 shows as "12.50%" through the edit mask and the text handler; the export must
// write that text as a string cell, not the number.
TEST_P(InspectionExport, APercentageExportsItsDisplayText) {
    StartOnFreshSite();
    Site().Connection().Execute("UPDATE GMPTA SET UDF51 = 0.125 WHERE TA001 = 'QC11'");
    TdmCLNI07& module = Exporter();
    TField* share = module.cdsMain->FieldByName("UDF51");
    share->SetVisible(true);
    share->SetEditMask(module.PercentFieldEditMask());
    share->OnGetText =
        TFieldGetTextEvent(static_cast<TdmRadical*>(&module), &TdmRadical::PercentFieldGetText);
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002");
    ASSERT_EQ(share->DisplayText(), "12.50%");

    ASSERT_TRUE(module.ExportToExcel(module.cdsMain, nullptr, true));
    TWorkbookSheet sheet = ReadWorkbook(ExportedFile()).at(0);
    std::vector<TField*> fields = VisibleFields(module.cdsMain);
    // The column is the percentage field's place among the visible fields, which it joined once
    // made visible.
    int col = static_cast<int>(std::find(fields.begin(), fields.end(), share) - fields.begin()) + 1;
    for (int row = 2; row <= sheet.Rows; ++row) {
        ASSERT_NE(sheet.At(row, col), nullptr) << row;
        EXPECT_EQ(sheet.At(row, col)->Type, "s") << row;
        EXPECT_EQ(sheet.Text(row, col), "12.50%") << row;
    }
}

// Each line's row begins with its header's TA001, TA002 and TA027, followed by the line's own
// visible fields; both export paths are compared against the same data.
TEST_P(InspectionExport, HeaderAndLinesExportEveryLineWithItsHeadersKey) {
    TdmCLNI07& module = Exporter();
    TClientDataSet& main = *module.cdsMain;
    TClientDataSet& lines = *module.cdsBody1;
    OpenWithCondition(&main, "GMPTA.TA001 = 'QC11'", "GMPTA.TA002, GMPTA.TA027");
    // Fetching every header makes the record counts and the walk below cover all of them.
    module.FetchAll(&main);
    int total = 0;
    for (main.First(); !main.Eof(); main.Next())
        total += lines.RecordCount();
    ASSERT_GT(total, 0) << "the demo inspections have sampling points";

    for (bool throughApplication : {true, false}) {
        // Emptying the folder leaves only this pass's file for ExportedFile to find.
        std::filesystem::remove_all(ExportFolderPath());
        ASSERT_TRUE(throughApplication ? module.ExportDetailToExcel(&main, &lines, true, nullptr)
                                       : module.ExportDetailToXLSFile(&main, &lines, nullptr));
        TWorkbookSheet sheet = ReadWorkbook(ExportedFile()).at(0);
        EXPECT_EQ(sheet.Rows, total + 1);
        std::vector<std::string> keys = {"TA001", "TA002", "TA027"};
        std::vector<TField*> fields = VisibleFields(&lines);
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(sheet.Text(1, static_cast<int>(i) + 1),
                      main.FieldByName(keys[i])->DisplayLabel());
        for (std::size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(sheet.Text(1, static_cast<int>(i + keys.size()) + 1),
                      fields[i]->DisplayLabel());
        int row = 2;
        for (main.First(); !main.Eof(); main.Next())
            for (lines.First(); !lines.Eof(); lines.Next(), ++row) {
                for (std::size_t i = 0; i < keys.size(); ++i)
                    EXPECT_EQ(sheet.Text(row, static_cast<int>(i) + 1),
                              main.FieldByName(keys[i])->AsString());
                for (std::size_t i = 0; i < fields.size(); ++i)
                    ExpectCell(sheet, row, static_cast<int>(i + keys.size()) + 1, fields[i],
                               throughApplication);
            }
    }
    // Two exports of `total` lines each, with steps counted across both.
    EXPECT_EQ(progress.Steps, 2 * total);
}

TEST_P(InspectionExport, MoreThan65535LinesWarnAndExactly65535AreWritten) {
    StartOnFreshSite();
    // Eight inspections of 8750 sampling points each: 70000 lines.
    TSqlConnection& db = Site().Connection();
    // Builds eight headers BIG-1 to BIG-8, copying the company and the smallest ME001 from
    // existing rows.
    db.Execute("WITH RECURSIVE h(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM h WHERE i < 8) "
               "INSERT INTO GMPTA (COMPANY, TA001, TA002, TA027, TA003, TA004, TA022) "
               "SELECT (SELECT MIN(COMPANY) FROM GMPTA), 'QC11', 'BIG-' || CAST(i AS VARCHAR(4)), "
               "'0001', '20240105', (SELECT MIN(ME001) FROM GMPME), '2' FROM h");
    // The cross join of those eight headers with 1 to 8750 gives every header 8750 lines.
    db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8750) "
        "INSERT INTO GMPTZ (TZ001, TZ002, TZ003, TZ004, UDF01, UDF51) "
        "SELECT TA001, TA002, TA027, CAST(i AS VARCHAR(4)), '点' || CAST(i AS VARCHAR(4)), i "
        "FROM GMPTA, n WHERE TA002 LIKE 'BIG-%'");
    ASSERT_EQ(Site().Count("GMPTZ WHERE TZ002 LIKE 'BIG-%'"), 70000);

    TdmCLNI07& module = Exporter();
    TClientDataSet& main = *module.cdsMain;
    OpenWithCondition(&main, "GMPTA.TA002 LIKE 'BIG-%'", "GMPTA.TA002");
    ASSERT_TRUE(module.ExportDetailToXLSFile(&main, module.cdsBody1, nullptr));
    // The limit warning comes first, before the export carries on with the first 65535 lines.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "记录数超出65535条(共：70000条),系统将只输出前65535条记录！");
    EXPECT_EQ(progress.Steps, 65535);
    TWorkbookSheet sheet = ReadWorkbook(ExportedFile(), 1).at(0);
    EXPECT_EQ(sheet.Rows, 65536) << "the labels and 65535 lines";
    // 65535 = 7 * 8750 + 4285: the last line written belongs to the eighth inspection.
    main.Last();
    EXPECT_EQ(sheet.Text(65536, 2), main.FieldByName("TA002")->AsString());
}

// The client folder is pointed at a plain, empty file, so nothing below it can be created.
TEST_P(InspectionExport, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten) {
    TdmCLNI07& module = Exporter();
    // Below a plain file no folder can be made, whoever runs the test.
    clientFolder = folder.Write("client-file", "");
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "");
    struct TCase {
        const char* name;
        std::function<bool()> run;
        const char* message;
    };
    TClientDataSet* main = module.cdsMain;
    // The application path's message is checked for a shorter text than the other three paths.
    const TCase cases[] = {
        {"application", [&] { return module.ExportToExcel(main, nullptr, true); }, "创建目录"},
        {"text", [&] { return module.ExportToExcelText(main, nullptr); }, "创建目录："},
        {"file", [&] { return module.ExportToXLSFile(main, nullptr, false); }, "创建目录："},
        {"lines", [&] { return module.ExportDetailToXLSFile(main, module.cdsBody1, nullptr); },
         "创建目录："},
    };
    for (const TCase& c : cases) {
        shown.clear();
        EXPECT_FALSE(c.run()) << c.name;
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_THAT(shown[0].Text, HasSubstr(c.message)) << c.name;
        EXPECT_THAT(shown[0].Text, HasSubstr("client-file")) << c.name;
        // Every refusal carries the warning icon.
        EXPECT_TRUE((shown[0].Flags & MB_ICONWARNING) == MB_ICONWARNING) << c.name;
    }
    // The plain file is still empty, so nothing was written into it.
    EXPECT_EQ(std::filesystem::file_size(clientFolder), 0u);
    // A failed application export must drop its connection to the application.
    EXPECT_FALSE(module.OLEExcel1->Connected()) << "the application is not left running";
}

TEST_P(InspectionExport, AFolderThatTakesNoFileIsReportedAndNothingIsLeft) {
    TdmCLNI07& module = Exporter();
    // The user's folder exists but takes no new file, whoever runs the test.
    std::filesystem::create_directories(clientFolder + "/c_data");
    // The export folder is a link to /proc: it exists, but no file can be created in it.
    std::filesystem::create_directory_symlink("/proc", ExportFolderPath());
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "");
    EXPECT_FALSE(module.ExportToExcel(module.cdsMain, nullptr, true));
    EXPECT_FALSE(module.ExportToXLSFile(module.cdsMain, nullptr, false));
    EXPECT_FALSE(module.ExportDetailToXLSFile(module.cdsMain, module.cdsBody1, nullptr));
    // The application path reports "saved as ... failed"; both file-writer paths report "create
    // file: ... failed".
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_THAT(shown[0].Text,
                ::testing::StartsWith("保存为----> " + ExportFolderPath() + "/CLNI07_"));
    EXPECT_THAT(shown[0].Text, ::testing::EndsWith(".xlsx 失败!"));
    for (int i : {1, 2}) {
        EXPECT_THAT(shown[i].Text, ::testing::StartsWith("create file: " + ExportFolderPath()));
        EXPECT_THAT(shown[i].Text, ::testing::EndsWith("  failed!"));
    }
    EXPECT_FALSE(module.OLEExcel1->Connected());
    // c_data holds only the link, so no partial file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(clientFolder + "/c_data"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_P(InspectionExport, ADatasetTooBigForASheetIsRefusedNotCutShort) {
    TdmCLNI07& module = Exporter();
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "");
    // One record fewer than the dataset holds: with 12 records the limit is 11, and both exports
    // must refuse rather than write 11.
    module.MaxExportRecords = module.cdsMain->RecordCount() - 1;
    EXPECT_FALSE(module.ExportToExcel(module.cdsMain, nullptr, true));
    EXPECT_FALSE(module.ExportToXLSFile(module.cdsMain, nullptr, false));
    ASSERT_EQ(shown.size(), 2u);
    // The refusal quotes the dataset's record count.
    EXPECT_THAT(shown[0].Text, HasSubstr(std::to_string(module.cdsMain->RecordCount())));
    // The folder may be made, but it must stay empty.
    EXPECT_FALSE(std::filesystem::exists(ExportFolderPath()) &&
                 !std::filesystem::is_empty(ExportFolderPath()));
    // A limit equal to the record count is accepted.
    module.MaxExportRecords = module.cdsMain->RecordCount();
    EXPECT_TRUE(module.ExportToXLSFile(module.cdsMain, nullptr, false));
}

TEST_P(InspectionExport, WithoutTheApplicationTheUserIsToldAndNothingIsWritten) {
    TdmCLNI07& module = Exporter();
    // With the application's class gone, both application exports must fail; TearDown unregisters
    // it again without harm to the test.
    UnregisterOleClass(ExcelApplicationClassName);
    OpenWithCondition(module.cdsMain, "GMPTA.TA001 = 'QC11'", "");
    EXPECT_FALSE(module.ExportToExcel(module.cdsMain, nullptr, true));
    EXPECT_FALSE(module.ExportDetailToExcel(module.cdsMain, module.cdsBody1, true, nullptr));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "创建新的 EXCEL 文件");
    // Not even the export folder is created.
    EXPECT_FALSE(std::filesystem::exists(ExportFolderPath()));
}

// The suite runs once per engine in HostEngines, each instance named by HostEngineName.
INSTANTIATE_TEST_SUITE_P(Engines, InspectionExport, testing::ValuesIn(HostEngines), HostEngineName);

} // namespace
