/*
 * Writes one sheet of an .xlsx workbook through libxlsxwriter into a temporary file beside the
 * target, then renames it onto the target name. Start reserves the temporary file and opens the
 * workbook in constant-memory mode. The Write methods check each cell before passing it on, and
 * Finish closes the workbook and renames the file. Discard runs on every failure and in the
 * destructor; it frees the workbook and deletes the temporary file.
 */
#include "export/XLSExport.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

/// Reserves a unique file beside `fileName` ("name.xlsx.part" and six characters); empty
/// when the folder takes no new file.
std::string ReservePartFile(const std::string& fileName) {
    // mkstemp replaces the six X characters in place and creates the file exclusively, so two
    // exports of one name never share a temporary file; it is closed at once and the library
    // rewrites it by name.
    std::string pattern = fileName + ".partXXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "";
    close(fd);
    return pattern;
}

} // namespace

TXLSExport::TXLSExport(std::string fileName, std::string sheetName)
    : fileName_(std::move(fileName)), sheetName_(std::move(sheetName)) {}

TXLSExport::~TXLSExport() {
    Discard();
}

// Runs from the destructor, from Start and from each failure path; each step checks its own state,
// so it may run any number of times.
void TXLSExport::Discard() {
    if (workbook_)
        lxw_workbook_free(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (!partName_.empty())
        std::remove(partName_.c_str());
    partName_.clear();
}

void TXLSExport::Start() {
    Discard();
    partName_ = ReservePartFile(fileName_);
    if (partName_.empty())
        throw EInOutError(Format("Cannot create file \"%s\". %s", fileName_, std::strerror(errno)));
    // Constant memory: each row goes to a temporary file as soon as the next one starts.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(partName_.c_str(), &options);
    // An empty sheet name passes nullptr so the library picks its default name.
    sheet_ = workbook_ ? workbook_add_worksheet(workbook_,
                                                sheetName_.empty() ? nullptr : sheetName_.c_str())
                       : nullptr;
    if (!sheet_) {
        Discard();
        throw EInOutError(Format("Cannot create file \"%s\"", fileName_));
    }
}

void TXLSExport::CheckCell(int row, int col) const {
    if (!sheet_)
        throw EInOutError("The spreadsheet file is not open: " + fileName_);
    if (row < 0 || row >= XLSSheetRows || col < 0 || col >= LXW_COL_MAX)
        throw EInOutError(Format("Cell %d,%d lies outside the sheet", row, col));
}

void TXLSExport::WriteNumber(int row, int col, double value) {
    CheckCell(row, col);
    worksheet_write_number(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value,
                           nullptr);
}

void TXLSExport::WriteText(int row, int col, const std::string& text) {
    CheckCell(row, col);
    worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                           text.c_str(), nullptr);
}

void TXLSExport::Finish() {
    if (!workbook_)
        throw EInOutError("The spreadsheet file is not open: " + fileName_);
    // workbook_close frees the workbook whether or not it succeeds, so both pointers are cleared
    // before the error is looked at, and Discard then only deletes the temporary file.
    lxw_error error = workbook_close(workbook_);
    workbook_ = nullptr;
    sheet_ = nullptr;
    if (error != LXW_NO_ERROR) {
        Discard();
        throw EInOutError(Format("Cannot write file \"%s\": %s", fileName_, lxw_strerror(error)));
    }
    if (std::rename(partName_.c_str(), fileName_.c_str()) != 0) {
        // Read before Discard, whose remove call may change errno.
        std::string reason = std::strerror(errno);
        Discard();
        throw EInOutError(Format("Cannot write file \"%s\": %s", fileName_, reason));
    }
    // Cleared so the destructor's Discard leaves alone the file that now carries the target name.
    partName_.clear();
}

void WriteXLSCell(TXLSExport& filter, int kind, bool advance, int col, int& row,
                  const Variant& value) {
    // Any kind other than XLSNumberCell, XLSTextCell included, is written as text; row moves on
    // only after the write returned, so a failed write leaves it where it was.
    if (kind == XLSNumberCell)
        filter.WriteNumber(row, col, value.AsFloat());
    else
        filter.WriteText(row, col, VarToStr(value));
    if (advance)
        ++row;
}
