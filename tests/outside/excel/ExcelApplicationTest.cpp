// The spreadsheet application driven by late binding as the exports drive it, its workbooks
// read back by an independent reader: typed cells, number formats, fonts, sheet names, saving
// (also where it cannot), showing the saved file with the desktop, quitting, and the rows that
// can still change in constant-memory mode.
#include "outside/excel/ExcelApplication.h"

#include "outside/excel/XlsxWorkbook.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"
#include "support/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test gets a freshly registered application with one new workbook, and sheet is that
// workbook's active sheet.
class ExcelApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterExcelApplicationClass();
        excel = CreateOleObject("Excel.Application");
        book = excel.GetProperty("Workbooks").Call("Add");
        sheet = book.GetProperty("ActiveSheet");
    }
    void TearDown() override {
        // The application reference is released before its class is unregistered; no test may
        // leave anything recorded in the driver's Problems.
        excel.Clear();
        UnregisterOleClass(ExcelApplicationClassName);
        EXPECT_EQ(driver.Problems(), "");
    }

    // Cells takes a 1-based row and column, as the spreadsheet's own Cells does.
    Variant Cell(int row, int col) { return sheet.GetProperty("Cells", {row, col}); }

    /// Saves the workbook in the test folder and reads its only sheet back.
    TWorkbookSheet SaveAndRead(const std::string& name = "book.xlsx") {
        std::string path = folder.Path() + name;
        // Saves under the given name in the test folder, then reads it with the independent
        // reader, which must find exactly one sheet.
        book.Call("SaveAs", path);
        std::vector<TWorkbookSheet> sheets = ReadWorkbook(path);
        EXPECT_EQ(sheets.size(), 1u);
        return sheets.at(0);
    }

    TScriptedDriver driver;
    TempFolder folder;
    Variant excel;
    Variant book;
    Variant sheet;
};

TEST_F(ExcelApplicationTest, CellsKeepTheirTypesAndTextsBecomeNumbersOnlyOutsideTheTextFormat) {
    // "12.50" in a general cell is stored as the number 12.5.
    Cell(1, 1).SetProperty("Value", "12.50");
    Variant asText = Cell(1, 2);
    // With the text format "@" set first, "0012" stays text and keeps its leading zeros.
    asText.SetProperty("NumberFormatLocal", "@");
    asText.SetProperty("Value", "0012");
    Cell(1, 3).SetProperty("Value", 1e12 + 0.25);
    Cell(1, 4).SetProperty("Value", -7);
    Cell(1, 5).SetProperty("Value", true);
    Cell(1, 6).SetProperty("Value", "2.合格");
    Cell(1, 7).SetProperty("Value", "2024/01/05");
    Cell(1, 8).SetProperty("Value", "-1,234,567.5");
    Cell(1, 9).SetProperty("Value", "12,34");
    // A text at the limit of a remark field: 255 Chinese characters.
    std::string remark;
    for (int i = 0; i < 255; ++i)
        remark += "洁";
    Cell(2, 1).SetProperty("Value", remark);
    EXPECT_EQ(VarToStr(Cell(1, 6).GetProperty("Value")), "2.合格")
        << "cells read back before saving";

    TWorkbookSheet read = SaveAndRead();
    EXPECT_EQ(read.Name, "Sheet1");
    struct TCase {
        int col;
        const char* type;
        std::string text;
    };
    // Only texts that read fully as numbers become numbers, so -1,234,567.5 with thousands groups
    // becomes a number. The texts "2.合格", "2024/01/05" and "12,34" stay strings, and true is
    // stored as a boolean.
    const TCase cases[] = {
        {1, "n", "12.5"},       {2, "s", "0012"},       {3, "n", "1000000000000.25"},
        {4, "n", "-7"},         {5, "b", "true"},       {6, "s", "2.合格"},
        {7, "s", "2024/01/05"}, {8, "n", "-1234567.5"}, {9, "s", "12,34"}};
    for (const TCase& c : cases) {
        const TWorkbookCell* cell = read.At(1, c.col);
        ASSERT_NE(cell, nullptr) << c.col;
        EXPECT_EQ(cell->Type, c.type) << c.col;
        if (cell->Type == "n") {
            // Numbers are compared as doubles parsed from the expected text, so "12.5" matches
            // 12.50.
            EXPECT_DOUBLE_EQ(cell->Number(), std::stod(c.text)) << c.col;
        } else if (cell->Type == "s") {
            EXPECT_EQ(cell->Text(), c.text) << c.col;
        }
    }
    EXPECT_EQ(read.At(1, 2)->Format, "@");
    EXPECT_EQ(read.Text(2, 1), remark);
}

TEST_F(ExcelApplicationTest, NumberFormatsAndFontsReachTheFile) {
    Variant number = Cell(1, 1);
    number.SetProperty("NumberFormatLocal", "#,##0.00_ ");
    Variant font = number.GetProperty("Font");
    // Automation colours keep red in the low byte, so 255 becomes the RGB text FF0000 in the file.
    font.SetProperty("Color", 255);
    font.SetProperty("Name", "宋体");
    font.SetProperty("FontStyle", "Bold Italic");
    font.SetProperty("Underline", 2);
    font.SetProperty("Strikethrough", true);
    font.SetProperty("Size", 9);
    number.SetProperty("Value", -1234.5);
    Variant error = Cell(1, 2);
    error.GetProperty("Font").SetProperty("ColorIndex", 3);
    error.SetProperty("Value", "Error!");
    Variant plain = Cell(1, 3);
    plain.GetProperty("Font").SetProperty("FontStyle", "Italic");
    plain.SetProperty("Value", 1);
    EXPECT_EQ(VarToStr(number.GetProperty("Font").GetProperty("FontStyle")), "Bold Italic");
    // Underline 5 and ColorIndex 99 are outside what the object accepts, so each raises; the
    // values set before them stay.
    EXPECT_THROW(font.SetProperty("Underline", 5), EOleException);
    EXPECT_THROW(font.SetProperty("ColorIndex", 99), EOleException);

    TWorkbookSheet read = SaveAndRead();
    const TWorkbookCell& n = *read.At(1, 1);
    EXPECT_EQ(n.Format, "#,##0.00_ ");
    EXPECT_DOUBLE_EQ(n.Number(), -1234.5);
    EXPECT_EQ(n.Colour, "FF0000") << "the automation colour 255 is red";
    EXPECT_EQ(n.FontName, "宋体");
    EXPECT_TRUE(n.Bold);
    EXPECT_TRUE(n.Italic);
    EXPECT_TRUE(n.Underline);
    EXPECT_TRUE(n.Strike);
    EXPECT_DOUBLE_EQ(n.FontSize, 9);
    EXPECT_EQ(read.At(1, 2)->Colour, "FF0000") << "colour index 3 is red";
    EXPECT_TRUE(read.At(1, 3)->Italic);
    EXPECT_FALSE(read.At(1, 3)->Bold);
    // A cell whose colour was never set has an empty Colour.
    EXPECT_EQ(read.At(1, 3)->Colour, "");
}

// Exports resolve the names they call per cell once and call by id; any spelling of a name is the
// same member, and the cell that results is the one calls by name make.
TEST_F(ExcelApplicationTest, CellsAndFontsAnswerCallsByIdAsByName) {
    // Resolves each name to an id once and calls by id. "FONT", "name" and "VALUE" differ in case
    // from the other spellings yet reach the same members.
    DispatchPtr cell = sheet.AsDispatch()->GetProperty(GetDispId("Cells"), 2, 3).AsDispatch();
    cell->SetProperty(GetDispId("NumberFormatLocal"), "#,##0.00_ ");
    DispatchPtr font = cell->GetProperty(GetDispId("FONT")).AsDispatch();
    font->SetProperty(GetDispId("Color"), 255);
    font->SetProperty(GetDispId("name"), "宋体");
    font->SetProperty(GetDispId("FontStyle"), "Bold");
    font->SetProperty(GetDispId("Underline"), 2);
    font->SetProperty(GetDispId("Strikethrough"), true);
    font->SetProperty(GetDispId("Size"), 9);
    cell->SetProperty(GetDispId("Value"), -1234.5);
    DispatchPtr text = sheet.AsDispatch()->GetProperty(GetDispId("Cells"), 2, 4).AsDispatch();
    text->SetProperty(GetDispId("NumberFormat"), "@");
    text->SetProperty(GetDispId("VALUE"), "0012");

    EXPECT_EQ(Variant(cell).GetProperty("Value").AsFloat(), -1234.5);
    EXPECT_EQ(VarToStr(cell->GetProperty(GetDispId("NumberFormatLocal"))), "#,##0.00_ ");
    EXPECT_EQ(VarToStr(Variant(font).GetProperty("FontStyle")), "Bold");
    EXPECT_EQ(font->GetProperty(GetDispId("Color")).AsInteger(), 255);
    // Select answers true.
    EXPECT_TRUE(cell->Call(GetDispId("Select")).AsBoolean());
    EXPECT_THROW(font->SetProperty(GetDispId("Underline"), 5), EOleException);
    // Assigning to Font, giving an object as a Value, and using the member name Formula all raise;
    // the unknown name is reported as "Unknown name: Formula".
    EXPECT_THROW(cell->SetProperty(GetDispId("Font"), 1), EOleException);
    EXPECT_THROW(cell->SetProperty(GetDispId("Value"), excel), EOleException);
    try {
        cell->SetProperty(GetDispId("Formula"), "=1");
        FAIL() << "an unknown member must raise";
    } catch (const EOleException& error) {
        EXPECT_STREQ(error.what(), "Unknown name: Formula");
    }

    TWorkbookSheet read = SaveAndRead();
    const TWorkbookCell& n = *read.At(2, 3);
    EXPECT_EQ(n.Format, "#,##0.00_ ");
    EXPECT_DOUBLE_EQ(n.Number(), -1234.5);
    EXPECT_EQ(n.Colour, "FF0000");
    EXPECT_EQ(n.FontName, "宋体");
    EXPECT_TRUE(n.Bold);
    EXPECT_FALSE(n.Italic);
    EXPECT_TRUE(n.Underline);
    EXPECT_TRUE(n.Strike);
    EXPECT_DOUBLE_EQ(n.FontSize, 9);
    EXPECT_EQ(read.At(2, 4)->Type, "s");
    EXPECT_EQ(read.Text(2, 4), "0012");
}

// A cell or font object stays bound to its cell while others are written: its row may grow far
// past the columns it had, and once its row is written out a change raises rather than landing
// elsewhere.
TEST_F(ExcelApplicationTest, AHeldCellKeepsItsPlaceWhileOtherCellsAreWritten) {
    Variant held = Cell(1, 1);
    Variant heldFont = held.GetProperty("Font");
    held.SetProperty("Value", "before");
    // Fills row 1 up to column 300 while the held cell and font still refer to A1; the later
    // writes through them land in A1.
    for (int col = 2; col <= 300; ++col)
        Cell(1, col).SetProperty("Value", col);
    heldFont.SetProperty("Name", "宋体");
    held.SetProperty("Value", "after");
    EXPECT_EQ(VarToStr(Cell(1, 300).GetProperty("Value")), "300");

    // A font kept after its cell was let go still belongs to that cell.
    Variant keptFont = Cell(1, 301).GetProperty("Font");
    Cell(1, 302).GetProperty("Font").SetProperty("Size", 20);
    keptFont.SetProperty("Size", 9);
    Cell(1, 301).SetProperty("Value", "kept font");
    Cell(1, 302).SetProperty("Value", "own font");

    Variant pushedOut = Cell(2, 1);
    pushedOut.SetProperty("Value", "row 2");
    // After row 2 come PendingRows further rows (3 to 2 + PendingRows), so row 2 falls behind the
    // window and writes through the held cell or its font raise.
    for (int row = 3; row <= 2 + TXlsxWorkbook::PendingRows; ++row)
        Cell(row, 1).SetProperty("Value", row);
    EXPECT_THROW(pushedOut.SetProperty("Value", "too late"), EOleException);
    EXPECT_THROW(pushedOut.GetProperty("Font").SetProperty("Size", 9), EOleException);

    TWorkbookSheet read = SaveAndRead();
    EXPECT_EQ(read.Text(1, 1), "after");
    EXPECT_EQ(read.At(1, 1)->FontName, "宋体");
    EXPECT_EQ(read.Text(1, 2), "2");
    EXPECT_EQ(read.Text(1, 300), "300");
    EXPECT_DOUBLE_EQ(read.At(1, 301)->FontSize, 9);
    EXPECT_DOUBLE_EQ(read.At(1, 302)->FontSize, 20);
    EXPECT_EQ(read.Text(2, 1), "row 2");
    EXPECT_EQ(read.Text(2 + TXlsxWorkbook::PendingRows, 1),
              std::to_string(2 + TXlsxWorkbook::PendingRows));
}

TEST_F(ExcelApplicationTest, ASheetTakesAValidNameUntilItsRowsAreWritten) {
    sheet.SetProperty("Name", "CLNI07");
    EXPECT_EQ(VarToStr(sheet.GetProperty("Name")), "CLNI07");
    // Each name is refused: empty, holding "/", "[", "]" or "*", or 32 characters long; the sheet
    // keeps its last valid name.
    for (const char* bad : {"", "a/b", "[x]", "a*",
                            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二"})
        EXPECT_THROW(sheet.SetProperty("Name", bad), EOleException) << bad;
    sheet.SetProperty("Name", "洁净室检验");
    Cell(1, 1).SetProperty("Value", "x");
    EXPECT_EQ(SaveAndRead().Name, "洁净室检验");
}

TEST_F(ExcelApplicationTest, SavingWhereNoFileCanBeWrittenFailsAndLeavesNothing) {
    Cell(1, 1).SetProperty("Value", 1);
    std::string missing = folder.Path() + "no-such-folder/book.xlsx";
    // The missing folder makes SaveAs raise, and the test folder stays empty.
    EXPECT_THROW(book.Call("SaveAs", missing), EOleException);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    // Under a name that exists already, the saved workbook replaces the old file.
    std::string path = folder.Write("book.xlsx", "not a workbook");
    book.Call("SaveAs", path);
    EXPECT_EQ(ReadWorkbook(path).at(0).Text(1, 1), "1");
    EXPECT_EQ(VarToStr(book.GetProperty("FullName")), path);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"book.xlsx"}) << "no temporary file is left";
    // After saving, the workbook takes no more writes.
    EXPECT_THROW(Cell(2, 1).SetProperty("Value", 2), EOleException) << "a saved workbook is final";
}

TEST_F(ExcelApplicationTest, ShowingTheApplicationOpensItsSavedWorkbookWithTheDesktop) {
    Cell(1, 1).SetProperty("Value", 1);
    // Showing the application with nothing saved calls no shell; a save while visible opens the
    // saved file at once.
    excel.SetProperty("Visible", true);
    EXPECT_TRUE(driver.ShellCalls().empty()) << "nothing saved to show yet";
    std::string path = folder.Path() + "shown.xlsx";
    book.Call("SaveAs", path);
    ASSERT_EQ(driver.ShellCalls().size(), 1u);
    EXPECT_EQ(driver.ShellCalls()[0].File, path);
    EXPECT_EQ(driver.ShellCalls()[0].Verb, "open");

    // Hidden while saving, shown afterwards.
    excel.SetProperty("Visible", false);
    Variant second = excel.GetProperty("Workbooks").Call("Add");
    second.GetProperty("ActiveSheet").GetProperty("Cells", {1, 1}).SetProperty("Value", 2);
    second.Call("SaveAs", folder.Path() + "second.xlsx");
    EXPECT_EQ(driver.ShellCalls().size(), 1u);
    excel.SetProperty("Visible", true);
    // Showing again opens every saved workbook, the first one a second time, which makes three
    // shell calls in all.
    EXPECT_EQ(driver.ShellCalls().size(), 3u) << "both saved workbooks open";
}

TEST_F(ExcelApplicationTest, QuittingDropsUnsavedWorkbooksAndEndsTheApplication) {
    // A new workbook needs at least one sheet, so 0 is refused.
    EXPECT_THROW(excel.SetProperty("SheetsInNewWorkbook", 0), EOleException);
    Cell(1, 1).SetProperty("Value", 1);
    // Quit drops the unsaved workbook without writing a file, and any later call on the
    // application or its cells raises.
    excel.Call("Quit");
    EXPECT_THROW(Cell(1, 1).SetProperty("Value", 2), EOleException);
    EXPECT_THROW(excel.GetProperty("Workbooks"), EOleException);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(XlsxWorkbookTest, RowsStayChangeableWithinTheWindowAndAreFinalBehindIt) {
    TempFolder folder;
    // The workbook is built with two sheets; Cell takes a 0-based sheet and a 1-based row and
    // column.
    TXlsxWorkbook book(2);
    const int rows = TXlsxWorkbook::PendingRows * 3;
    for (int row = 1; row <= rows; ++row)
        book.Cell(0, row, 1).Value = row;
    // The last rows are still in the window: a column can be added to them in any order.
    int lastInWindow = rows - TXlsxWorkbook::PendingRows + 1;
    book.Cell(0, rows, 2).Value = "last";
    book.Cell(0, lastInWindow, 2).Value = "first of the window";
    // Row lastInWindow - 1 and row 1 are written out already, row 0 does not exist, and column
    // 16385 is past the last column, so each call raises.
    EXPECT_THROW(book.Cell(0, lastInWindow - 1, 2), EOleException);
    EXPECT_THROW(book.Cell(0, 1, 1), EOleException);
    EXPECT_THROW(book.Cell(0, 0, 1), EOleException);
    EXPECT_THROW(book.Cell(0, 1, 16385), EOleException);
    book.Cell(1, 1, 1).Value = "second sheet";

    book.SaveAs(folder.Path() + "rows.xlsx");
    std::vector<TWorkbookSheet> sheets = ReadWorkbook(folder.Path() + "rows.xlsx");
    ASSERT_EQ(sheets.size(), 2u);
    // The first sheet keeps every row, with the rows on both sides of the window's edge checked.
    EXPECT_EQ(sheets[0].Rows, rows);
    for (int row : {1, 2, lastInWindow - 1, lastInWindow, rows})
        EXPECT_EQ(sheets[0].Text(row, 1), std::to_string(row)) << row;
    EXPECT_EQ(sheets[0].Text(rows, 2), "last");
    EXPECT_EQ(sheets[0].Text(lastInWindow, 2), "first of the window");
    EXPECT_EQ(sheets[1].Name, "Sheet2");
    EXPECT_EQ(sheets[1].Text(1, 1), "second sheet");
}

} // namespace
