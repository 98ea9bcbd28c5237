#pragma once
// One workbook of the spreadsheet application, written with libxlsxwriter in its
// constant-memory mode: cells wait in a window of the most recent rows, where they can still
// be changed in any order; rows that fall out of the window go to the library, which keeps
// them in a temporary file. So memory stays bounded however many rows an export writes, and
// a cell behind the window can no longer change (EOleException says so).
//
// The workbook lives in a temporary folder until SaveAs copies it to its place under a
// temporary name and renames it, so the target never holds a half-written file.
#include "platform/rtl/Variant.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

/// How a cell looks: its number format and font. Colours are 0xRRGGBB, -1 automatic; a size
/// of 0 is the default size.
struct TXlsxStyle {
    std::string NumberFormat;
    std::string FontName;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    double Size = 0;
    int Color = -1;

    bool operator<(const TXlsxStyle& other) const;
    bool operator==(const TXlsxStyle& other) const = default;
};

struct TXlsxCell {
    Variant Value;
    TXlsxStyle Style;
    /// The cell was asked for, so it goes into the file even when it stays empty.
    bool Used = false;
};

class TXlsxWorkbook {
public:
    /// Rows that stay changeable behind the last row written.
    static constexpr int PendingRows = 1024;

    /// A workbook with that many sheets named "Sheet1", "Sheet2" ...; EOleException when its
    /// temporary files cannot be made.
    explicit TXlsxWorkbook(int sheetCount);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    const std::string& SheetName(int sheet) const { return sheets_.at(sheet).Name; }
    /// Renames a sheet; EOleException for an invalid name or once cells have been written out.
    void SetSheetName(int sheet, const std::string& name);

    /// The cell at a row and column (both from 1), created when new; EOleException outside
    /// the sheet, behind the pending window or after the workbook was saved.
    TXlsxCell& Cell(int sheet, int row, int col);
    /// Changes whenever cells may have moved or gone (a row grew, rows were written out, the
    /// workbook was saved or discarded): a cell asked for keeps its place while this holds.
    std::uint64_t CellsEpoch() const { return cellsEpoch_; }
    /// Saves the workbook as that file (an existing file is replaced); EOleException with the
    /// reason when it cannot, and then no file of that name is written. After the first save
    /// the cells are final.
    void SaveAs(const std::string& fileName);
    /// The file of the last successful save; empty before.
    const std::string& FullName() const { return fullName_; }
    /// Drops the workbook's cells and temporary files; its cells can no longer be asked for.
    void Discard();

private:
    struct TSheet {
        std::string Name;
        lxw_worksheet* Writer = nullptr;
        /// Rows not yet handed to the library, by row number; a row's cells by column from 1.
        std::map<int, std::vector<TXlsxCell>> Pending;
        /// Rows up to this one have been handed over.
        int WrittenUpTo = 0;
        /// The row asked for last: exports write a row's cells one after another.
        int LastRow = 0;
        std::vector<TXlsxCell>* LastCells = nullptr;
    };

    std::string folder_;
    lxw_workbook* workbook_ = nullptr;
    std::uint64_t cellsEpoch_ = 0;
    bool closed_ = false;
    bool discarded_ = false;
    std::vector<TSheet> sheets_;
    std::map<TXlsxStyle, lxw_format*> formats_;
    /// The styles looked up last and their formats: a row's cells mostly take turns with a
    /// few styles.
    static constexpr std::size_t RecentStyles = 4;
    std::array<std::pair<const TXlsxStyle*, lxw_format*>, RecentStyles> recent_{};
    std::size_t nextRecent_ = 0;
    std::string fullName_;
    /// Where the finished workbook lies once saved: moved to its first name, or still here.
    std::string savedFile_;

    /// Creates the library's sheets, in order, once the first row goes out.
    void CreateWriters();
    void WriteOutRows(TSheet& sheet, int belowRow);
    void WriteOutCell(TSheet& sheet, int row, int col, const TXlsxCell& cell);
    lxw_format* FormatOf(const TXlsxStyle& style);
    lxw_format* NewFormat(const TXlsxStyle& style);
    void Close();
};
