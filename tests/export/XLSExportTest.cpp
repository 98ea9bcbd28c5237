// The file writer: cells of both kinds with WriteXLSCell, its row advance, a file that
// cannot be created, and a file that only takes its name once it is complete.
#include "export/XLSExport.h"

#include "export/DataSetExport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "support/TempFolder.h"
#include "support/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Returns the names, not the paths, of the folder's direct entries, without descending into
// subfolders.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(XLSExportTest, CellsGoWhereTheRowAndColumnSayAndAdvanceMovesToTheNextRow) {
    TempFolder folder;
    std::string path = folder.Path() + "CLNI07_20240105101010.xlsx";
    TXLSExport writer(path, "CLNI07");
    // Start comes before any cell is written.
    writer.Start();
    int row = 0;
    // The row and column are zero-based, while the reader is one-based, so row 0 and column 0 read
    // back as cell (1, 1); a true third argument advances the row after writing.
    WriteXLSCell(writer, XLSTextCell, false, 0, row, "单号");
    WriteXLSCell(writer, XLSTextCell, true, 1, row, "温度");
    EXPECT_EQ(row, 1);
    WriteXLSCell(writer, XLSTextCell, false, 0, row, "QC11-0001");
    WriteXLSCell(writer, XLSNumberCell, true, 1, row, -22.5);
    WriteXLSCell(writer, XLSNumberCell, false, 1, row, 1e12);
    WriteXLSCell(writer, XLSTextCell, false, 2, row, "0012");
    EXPECT_THROW(WriteXLSCell(writer, XLSNumberCell, false, 3, row, "abc"), EVariantError);
    // Until Finish, the target name does not exist.
    EXPECT_FALSE(std::filesystem::exists(path)) << "the name waits for the complete file";
    writer.Finish();

    std::vector<TWorkbookSheet> sheets = ReadWorkbook(path);
    ASSERT_EQ(sheets.size(), 1u);
    const TWorkbookSheet& sheet = sheets[0];
    EXPECT_EQ(sheet.Name, "CLNI07");
    EXPECT_EQ(sheet.Text(1, 1), "单号");
    EXPECT_EQ(sheet.Text(1, 2), "温度");
    EXPECT_EQ(sheet.Text(2, 1), "QC11-0001");
    EXPECT_EQ(sheet.At(2, 2)->Type, "n");
    EXPECT_DOUBLE_EQ(sheet.At(2, 2)->Number(), -22.5);
    EXPECT_DOUBLE_EQ(sheet.At(3, 2)->Number(), 1e12);
    EXPECT_EQ(sheet.At(3, 3)->Type, "s") << "texts stay texts";
    EXPECT_EQ(sheet.Text(3, 3), "0012");
    EXPECT_EQ(sheet.At(3, 4), nullptr);
    // After Finish the folder holds only the finished file, with nothing left beside it.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{ExtractFileName(path)});
}

TEST(XLSExportTest, AFileThatCannotBeCreatedFailsAtTheStartAndLeavesNothing) {
    TempFolder folder;
    // Below a plain file no folder can exist, whoever runs the test.
    std::string blocker = folder.Write("blocker", "");
    // The path lies below a plain file, so no folder can be created there.
    TXLSExport writer(blocker + "/CLNI07.xlsx");
    EXPECT_THROW(writer.Start(), EInOutError);
    int row = 0;
    EXPECT_THROW(WriteXLSCell(writer, XLSTextCell, false, 0, row, "x"), EInOutError);
    EXPECT_THROW(writer.Finish(), EInOutError);
    // Each failing call left the folder holding only the blocker file.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"blocker"});
}

TEST(XLSExportTest, AnExportThatIsNotFinishedLeavesNoFile) {
    TempFolder folder;
    {
        // The writer is destroyed at the end of the block without Finish.
        TXLSExport writer(folder.Path() + "half.xlsx");
        writer.Start();
        writer.WriteText(0, 0, "x");
        // Row XLSSheetRows lies past the sheet, and column -1 lies before it; both throw
        // EInOutError.
        EXPECT_THROW(writer.WriteText(XLSSheetRows, 0, "past the sheet"), EInOutError);
        EXPECT_THROW(writer.WriteText(0, -1, "before the sheet"), EInOutError);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(DataSetExportTest, TheFileIsNamedAfterTheProgramAndTheTimeInTheUsersFolder) {
    // A trailing slash or its absence gives the same folder.
    EXPECT_EQ(ExportFolder("/site/client/", "QC01"), "/site/client/c_data/QC01");
    EXPECT_EQ(ExportFolder("/site/client", "QC01"), "/site/client/c_data/QC01");
    TDateTime when = EncodeDate(2024, 1, 5) + EncodeTime(9, 8, 7, 0);
    // The name is the program code, then the date and time as yyyymmddhhnnss, then .xlsx.
    EXPECT_EQ(ExportFileName("CLNI07", when), "CLNI07_20240105090807.xlsx");
    // For 70000 records the warning names the limit of 65535 and the total.
    EXPECT_EQ(DetailLimitWarning(70000),
              "记录数超出65535条(共：70000条),系统将只输出前65535条记录！");
}

} // namespace
