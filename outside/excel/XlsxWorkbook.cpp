/*
 * Buffers cells per sheet and streams them to libxlsxwriter in row order, because the library's
 * constant-memory mode takes each row only once and only in ascending order. Cell hands out
 * references into a per-sheet map of pending rows. Once a row falls more than PendingRows behind
 * the newest row asked for, WriteOutRows turns its used cells into library calls through
 * WriteOutCell and FormatOf, then drops it. Library sheets are created lazily by CreateWriters, so
 * sheet names can change until the first row goes out. SaveAs flushes everything through Close,
 * which finishes the file in the temporary folder, then moves or copies it to its target;
 * cellsEpoch_ rises whenever a reference handed out earlier may dangle.
 */
#include "outside/excel/XlsxWorkbook.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <tuple>
#include <unistd.h>

namespace {

/// Characters a sheet name may not hold.
constexpr const char* BadSheetNameChars = "[]:*?/\\";
// The limit is counted in code points by Utf8Length, not in bytes.
constexpr std::size_t MaxSheetNameChars = 31;

/// The number a text stands for when it lands in a cell without the text format, as the
/// application reads it: decimal notation, optionally with thousands separators or an
/// exponent. False for any other text.
bool ReadsAsNumber(const std::string& text, double& number) {
    // Optional sign, digits with an optional fraction or a bare fraction, and an optional
    // exponent: "+.5", "7." and "1e5" match, while " 12" (leading space) and "1e" do not. Both
    // patterns are static, so they are compiled only once.
    static const std::regex plain(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    // One to three leading digits, then groups of exactly three after each comma, with an optional
    // fraction and no exponent: "1,234.5" matches, while "12,34" and "1234,567" do not and stay
    // text.
    static const std::regex grouped(R"([+-]?\d{1,3}(,\d{3})+(\.\d*)?)");
    if (text.empty())
        return false;
    if (std::regex_match(text, plain)) {
        number = std::stod(text);
        return true;
    }
    if (!std::regex_match(text, grouped))
        return false;
    // The commas are stripped because stod stops at the first one: "1,234.5" becomes "1234.5" and
    // yields 1234.5.
    std::string digits = text;
    std::erase(digits, ',');
    number = std::stod(digits);
    return true;
}

// Counts code points by counting every byte that is not a UTF-8 continuation byte (10xxxxxx); "Ä",
// stored as the two bytes C3 84, counts as 1.
std::size_t Utf8Length(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

/// Copies `from` to a unique name beside `to` and renames it into place; false (and nothing
/// left behind) when either step fails, with the reason.
bool CopyIntoPlace(const std::string& from, const std::string& to, std::string& reason) {
    // The temporary name sits in the target's own folder, so the final rename stays on one file
    // system and replaces the target in a single step.
    std::string part = to + ".partXXXXXX";
    // mkstemp fills in the XXXXXX in place and creates the file, so no other writer can take the
    // same name.
    int fd = mkstemp(part.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Only the name is kept; copy_file opens the file itself, and it needs overwrite_existing
    // because mkstemp already created the file empty.
    close(fd);
    std::error_code error;
    std::filesystem::copy_file(from, part, std::filesystem::copy_options::overwrite_existing,
                               error);
    // The rename runs only after a successful copy, and its errno is captured before std::remove
    // can change it.
    if (!error && std::rename(part.c_str(), to.c_str()) != 0)
        error = std::error_code(errno, std::generic_category());
    if (!error)
        return true;
    reason = error.message();
    // On either failure the partial file is removed, so the target folder is left as it was.
    std::remove(part.c_str());
    return false;
}

} // namespace

// Orders styles for the formats_ map; it must compare every field that the defaulted operator==
// compares, or two different styles would share one format.
bool TXlsxStyle::operator<(const TXlsxStyle& other) const {
    return std::tie(NumberFormat, FontName, Bold, Italic, Underline, Strikethrough, Size, Color) <
           std::tie(other.NumberFormat, other.FontName, other.Bold, other.Italic, other.Underline,
                    other.Strikethrough, other.Size, other.Color);
}

TXlsxWorkbook::TXlsxWorkbook(int sheetCount) {
    try {
        folder_ = CreateTempDirectory("workbook");
    } catch (const std::exception& error) {
        throw EOleException(std::string("Cannot create the workbook: ") + error.what());
    }
    // In constant-memory mode the library flushes a row to its temporary file once a later row
    // starts, which is why rows must go out in order; tmpdir points into folder_'s buffer, so
    // folder_ must stay unchanged while workbook_ lives.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    // The library writes this file only when workbook_close runs.
    workbook_ = workbook_new_opt((folder_ + "book.xlsx").c_str(), &options);
    if (!workbook_) {
        std::filesystem::remove_all(folder_);
        throw EOleException("Cannot create the workbook");
    }
    // A count below 1 still gives one sheet, "Sheet1"; these entries hold only names until
    // CreateWriters adds the library sheets.
    for (int i = 1; i <= std::max(sheetCount, 1); ++i)
        sheets_.push_back(TSheet{"Sheet" + std::to_string(i), nullptr, {}, 0, 0, nullptr});
}

TXlsxWorkbook::~TXlsxWorkbook() {
    Discard();
}

void TXlsxWorkbook::Discard() {
    // workbook_close frees the library workbook itself, so it is freed here only when Close never
    // ran; checking closed_ avoids freeing it twice.
    if (workbook_ && !closed_)
        lxw_workbook_free(workbook_);
    workbook_ = nullptr;
    closed_ = true;
    discarded_ = true;
    // Raised because clearing sheets_ destroys every cell handed out.
    ++cellsEpoch_;
    sheets_.clear();
    std::error_code ignored;
    // Errors are ignored because this also runs from the destructor, which must not throw.
    std::filesystem::remove_all(folder_, ignored);
}

void TXlsxWorkbook::SetSheetName(int sheet, const std::string& name) {
    if (discarded_)
        throw EOleException("The workbook was closed");
    // at throws std::out_of_range for a bad index, not EOleException.
    TSheet& target = sheets_.at(sheet);
    if (name.empty() || Utf8Length(name) > MaxSheetNameChars ||
        name.find_first_of(BadSheetNameChars) != std::string::npos)
        throw EOleException("Invalid sheet name: " + name);
    // CreateWriters adds the library sheets for all sheets at once, so after any sheet writes out
    // a row, no sheet can be renamed.
    if (target.Writer)
        throw EOleException("The sheet can no longer be renamed once rows are written");
    target.Name = name;
}

TXlsxCell& TXlsxWorkbook::Cell(int sheet, int row, int col) {
    if (discarded_)
        throw EOleException("The workbook was closed");
    if (closed_)
        throw EOleException("The workbook was saved; its cells can no longer change");
    if (sheet < 0 || sheet >= SheetCount())
        throw EOleException("No such sheet");
    if (row < 1 || row > static_cast<int>(LXW_ROW_MAX) || col < 1 ||
        col > static_cast<int>(LXW_COL_MAX))
        throw EOleException(Format("Cell %d,%d lies outside the sheet", row, col));
    TSheet& target = sheets_[sheet];
    if (row <= target.WrittenUpTo)
        throw EOleException(Format("Row %d has already been written out", row));
    // Keeps at most PendingRows rows pending: asking for row 2000 while nothing is written gives
    // 2000 - 1024 = 976 > 0, so rows below 977 go out and WrittenUpTo becomes 976.
    if (row - PendingRows > target.WrittenUpTo)
        WriteOutRows(target, row - PendingRows + 1);
    // Pending[row] creates the row when it is new; map nodes never move, so LastCells stays valid
    // until WriteOutRows erases that row.
    if (row != target.LastRow || !target.LastCells) {
        target.LastCells = &target.Pending[row];
        // Every row's vector gets this capacity when it is first made, so reserving again on a
        // later visit never reallocates.
        target.LastCells->reserve(64);
        target.LastRow = row;
    }
    std::vector<TXlsxCell>& cells = *target.LastCells;
    // Columns before col are filled with unused cells, which WriteOutRows skips; an epoch change
    // is signalled only when resize must reallocate and move the row's cells.
    if (static_cast<int>(cells.size()) < col) {
        if (static_cast<int>(cells.capacity()) < col)
            ++cellsEpoch_;
        cells.resize(col);
    }
    TXlsxCell& cell = cells[col - 1];
    cell.Used = true;
    return cell;
}

void TXlsxWorkbook::CreateWriters() {
    // Sheets are added in sheets_ order, so the file's sheet order matches the indexes; sheets
    // that already have a writer are skipped, which makes repeated calls cheap.
    for (TSheet& sheet : sheets_) {
        if (sheet.Writer)
            continue;
        sheet.Writer = workbook_add_worksheet(workbook_, sheet.Name.c_str());
        if (!sheet.Writer)
            throw EOleException("Cannot add the sheet " + sheet.Name);
    }
}

void TXlsxWorkbook::WriteOutRows(TSheet& sheet, int belowRow) {
    CreateWriters();
    // Pending is ordered by row, so the loop hands over the lowest rows first and stops at the
    // first row at or above belowRow.
    while (!sheet.Pending.empty() && sheet.Pending.begin()->first < belowRow) {
        auto& [row, cells] = *sheet.Pending.begin();
        for (std::size_t col = 0; col < cells.size(); ++col)
            if (cells[col].Used)
                WriteOutCell(sheet, row, static_cast<int>(col) + 1, cells[col]);
        // The erase below frees this vector, so the cached pointer must not outlive it.
        if (&cells == sheet.LastCells)
            sheet.LastCells = nullptr;
        sheet.Pending.erase(sheet.Pending.begin());
        ++cellsEpoch_;
    }
    // max keeps WrittenUpTo from moving back when belowRow is lower than rows already written.
    sheet.WrittenUpTo = std::max(sheet.WrittenUpTo, belowRow - 1);
}

void TXlsxWorkbook::WriteOutCell(TSheet& sheet, int row, int col, const TXlsxCell& cell) {
    // The workbook counts rows and columns from 1, the library from 0.
    auto r = static_cast<lxw_row_t>(row - 1);
    auto c = static_cast<lxw_col_t>(col - 1);
    lxw_format* format = FormatOf(cell.Style);
    const Variant& value = cell.Value;
    bool asText = cell.Style.NumberFormat == "@";
    switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null:
        // An empty cell goes into the file only when it carries a format, as a blank that keeps
        // that style.
        if (format)
            worksheet_write_blank(sheet.Writer, r, c, format);
        return;
    case VarType::Boolean:
        worksheet_write_boolean(sheet.Writer, r, c, value.AsBoolean(), format);
        return;
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Double:
    case VarType::DateTime:
        // Every numeric type, DateTime included, is written as the double returned by AsFloat.
        worksheet_write_number(sheet.Writer, r, c, value.AsFloat(), format);
        return;
    default:
        break;
    }
    std::string text = VarToStr(value);
    double number = 0;
    // The "@" text format keeps "007" as text; without it "007" becomes the number 7.
    if (!asText && ReadsAsNumber(text, number))
        worksheet_write_number(sheet.Writer, r, c, number, format);
    else
        worksheet_write_string(sheet.Writer, r, c, text.c_str(), format);
}

lxw_format* TXlsxWorkbook::FormatOf(const TXlsxStyle& style) {
    // The default style maps to no format, which makes the library use its default.
    static const TXlsxStyle plain;
    // The recent entries point at keys inside formats_, which stay put because map nodes never
    // move.
    for (const auto& [known, format] : recent_)
        if (known && *known == style)
            return format;
    // Checked after the cache scan because the plain style is never cached.
    if (style == plain)
        return nullptr;
    auto found = formats_.find(style);
    if (found == formats_.end())
        found = formats_.emplace(style, NewFormat(style)).first;
    // The slots are overwritten round-robin: with RecentStyles 4, the fifth new style replaces the
    // first.
    recent_[nextRecent_] = {&found->first, found->second};
    nextRecent_ = (nextRecent_ + 1) % RecentStyles;
    return found->second;
}

lxw_format* TXlsxWorkbook::NewFormat(const TXlsxStyle& style) {
    // The format belongs to the library workbook and is freed with it.
    lxw_format* format = workbook_add_format(workbook_);
    if (!style.NumberFormat.empty())
        format_set_num_format(format, style.NumberFormat.c_str());
    if (!style.FontName.empty())
        format_set_font_name(format, style.FontName.c_str());
    if (style.Bold)
        format_set_bold(format);
    if (style.Italic)
        format_set_italic(format);
    if (style.Underline)
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (style.Strikethrough)
        format_set_font_strikeout(format);
    if (style.Size > 0)
        format_set_font_size(format, style.Size);
    // -1 (automatic) is skipped; otherwise the 0xRRGGBB value is passed as is.
    if (style.Color >= 0)
        format_set_font_color(format, static_cast<lxw_color_t>(style.Color));
    return format;
}

void TXlsxWorkbook::Close() {
    // Runs only once; SaveAs calls it on every save.
    if (closed_)
        return;
    // Called first so that a workbook without any cells still gets all its sheets.
    CreateWriters();
    for (TSheet& sheet : sheets_)
        WriteOutRows(sheet, static_cast<int>(LXW_ROW_MAX) + 1);
    // Set before workbook_close so that neither a second Close nor Discard touches the workbook
    // again, whatever the result.
    closed_ = true;
    ++cellsEpoch_;
    lxw_error error = workbook_close(workbook_);
    if (error != LXW_NO_ERROR)
        throw EOleException(std::string("Cannot write the workbook: ") + lxw_strerror(error));
}

void TXlsxWorkbook::SaveAs(const std::string& fileName) {
    if (discarded_)
        throw EOleException("The workbook was closed");
    if (fileName.empty())
        throw EOleException("SaveAs needs a file name");
    // Close throws on failure before any file is moved or copied.
    Close();
    // The first save moves the finished file into place when it can (one step on the same
    // file system); later saves, and moves across file systems, copy it.
    std::string reason;
    bool saved = savedFile_.empty()
                     ? std::rename((folder_ + "book.xlsx").c_str(), fileName.c_str()) == 0
                     : false;
    // Falls back to copying when the rename failed (for example across file systems) and on every
    // later save.
    if (!saved &&
        !CopyIntoPlace(savedFile_.empty() ? folder_ + "book.xlsx" : savedFile_, fileName, reason))
        throw EOleException("Cannot save " + fileName + ": " + reason);
    // Set once: the first target when the move worked, otherwise the finished file left in the
    // temporary folder.
    if (savedFile_.empty())
        savedFile_ = saved ? fileName : folder_ + "book.xlsx";
    // Updated only after the file is in place, so a failed save leaves FullName unchanged.
    fullName_ = fileName;
}
