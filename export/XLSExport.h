#pragma once
// The spreadsheet file writer: writes numbers and texts into one sheet of a workbook file
// (Office Open XML, ".xlsx") without formats, row by row. Start opens the file, Finish
// stores the sheet and closes it. The workbook is written beside the file under a temporary
// name and takes the file's name only once it is complete, so a failed export never leaves a
// half-written file behind.
#include "platform/rtl/Variant.h"

#include <string>

struct lxw_workbook;
struct lxw_worksheet;

/// Rows a sheet holds, the label row included.
inline constexpr int XLSSheetRows = 1048576;

class TXLSExport {
public:
    explicit TXLSExport(std::string fileName, std::string sheetName = "");
    /// Discards an export that was not finished.
    ~TXLSExport();
    TXLSExport(const TXLSExport&) = delete;
    TXLSExport& operator=(const TXLSExport&) = delete;

    const std::string& FileName() const { return fileName_; }
    /// Opens the file; EInOutError when it cannot be created in its folder.
    void Start();
    /// Cells of the current sheet; rows and columns start at 0 and rows must not go back to
    /// one before the last row written. EInOutError for a cell outside the sheet.
    void WriteNumber(int row, int col, double value);
    void WriteText(int row, int col, const std::string& text);
    /// Completes the file under its name; EInOutError (and no file) when it cannot.
    void Finish();

private:
    std::string fileName_;
    std::string sheetName_;
    std::string partName_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;

    void CheckCell(int row, int col) const;
    void Discard();
};

/// Kinds of cells of WriteXLSCell.
inline constexpr int XLSNumberCell = 2;
inline constexpr int XLSTextCell = 3;

/// Writes a cell of that kind at (Row, Col); Advance moves Row on to the next row afterwards.
/// A number cell with a value that is no number raises EVariantError.
void WriteXLSCell(TXLSExport& filter, int kind, bool advance, int col, int& row,
                  const Variant& value);
