/*
 * Fills a string grid with the sign-off status rows, sizes each column to the widest text it holds
 * and the window to the grid, and can save the grid as padded plain text before opening that file.
 * ShowFlowStatus creates the form, fills it, converts its code page and shows it modally.
 * FillStatus's widening and StatusText's padding are inverse formulas, so the saved text lines up
 * only while column widths keep the form widen gives them.
 */
#include "screens/FAXInfo.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Menus.h"
#include "platform/rtl/FileUtils.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Grids.h"
#include "runtime/LibStrs.h"

#include <cmath>
#include <memory>

namespace {

struct TStatusColumn {
    const char* Caption;
    int Width;
};
// Column 0 holds the line number and columns 1..10 the ten texts of a row; these captions are the
// fallbacks when the language table has no "sCol<n>".
constexpr TStatusColumn StatusColumns[] = {
    {"序号", 37},     {"关号", 37},       {"支号", 37},     {"流程角色", 69},
    {"要求时间", 69}, {"签核时间", 69},   {"签核状态", 69}, {"收件者编号", 85},
    {"收件者", 53},   {"签核者编号", 85}, {"签核者", 53},
};
// The index of the last column, so loops running 0..StatusTexts inclusive cover all eleven entries
// of StatusColumns.
constexpr int StatusTexts = 10;

/// Widths count the bytes a text takes in the database code page, two for a Chinese
/// character, as the columns were laid out for.
int ByteWidth(const std::string& text) {
    return static_cast<int>(WideToCodePage(text, 936).size());
}

} // namespace

const TClassInfo& TfrmAXInfo::StaticClass() {
    return DescribeClass<TfrmAXInfo>([](TClassBuilder<TfrmAXInfo>& c) {
        c.FormFile("screens/FAXInfo.form");
        c.Field("StringGrid1", &TfrmAXInfo::StringGrid1);
        c.Field("Panel1", &TfrmAXInfo::Panel1);
        c.Field("btnOK", &TfrmAXInfo::btnOK);
        c.Field("PopupMenu1", &TfrmAXInfo::PopupMenu1);
        c.Field("N1", &TfrmAXInfo::N1);
        c.Field("SaveDialog1", &TfrmAXInfo::SaveDialog1);
        c.Method("N1Click", &TfrmAXInfo::N1Click);
    });
}
REGISTER_CLASS(TfrmAXInfo)

void TfrmAXInfo::FillStatus(const Variant& rows) {
    TStringGrid& grid = *StringGrid1;
    for (int c = 0; c <= StatusTexts; ++c) {
        std::string caption;
        GetLangText("TfrmAXInfo", "sCol" + std::to_string(c), caption, true,
                    StatusColumns[c].Caption);
        grid.SetCells(c, 0, caption);
        grid.SetColWidths(c, StatusColumns[c].Width);
    }
    // The title line plus the first data line; the loop below adds one line for every further row.
    grid.SetRowCount(2);
    auto widen = [&grid](int col, const std::string& text) {
        // A column only ever grows: a 6-byte text asks for 6*8+5 = 53, so a 37-wide column becomes
        // 53.
        grid.SetColWidths(col, std::max(grid.ColWidths(col), ByteWidth(text) * 8 + 5));
    };
    if (VarIsArray(rows)) {
        const VariantArray& items = rows.Array();
        // With four elements the row count goes 2, 3, 4, so the grid shows the title and three
        // data lines. A blank element still takes its line and number slot, but none of its cells
        // are written.
        for (int k = 0; k < items.Count(); ++k) {
            const Variant& row = items.At(items.LowBound() + k);
            if (!row.IsBlank() && VarIsArray(row)) {
                grid.SetCells(0, k + 1, std::to_string(k + 1));
                const VariantArray& texts = row.Array();
                // Element c-1 of a row goes to column c; texts past the tenth are ignored, and a
                // short row leaves its later cells as they were.
                for (int c = 1; c <= StatusTexts && c - 1 < texts.Count(); ++c) {
                    std::string text = VarToStr(texts.At(texts.LowBound() + c - 1));
                    grid.SetCells(c, k + 1, text);
                    widen(c, text);
                }
            }
            // One line per row: the empty element that ends the list adds none.
            if (k + 1 < items.Count() - 1)
                grid.SetRowCount(grid.RowCount() + 1);
        }
    }
    int width = 0;
    for (int c = 0; c <= StatusTexts; ++c)
        width += grid.ColWidths(c);
    // The height is capped at the screen height less 170 only when the screen is taller than 170;
    // the client area adds 70 to the height and 10 to the width.
    int height = grid.DefaultRowHeight() * grid.RowCount() + 30;
    if (Screen->Height() > 170)
        height = std::min(height, Screen->Height() - 170);
    grid.SetHeight(height);
    SetClientHeight(height + 70);
    SetClientWidth(width + 10);
}

std::string TfrmAXInfo::StatusText() const {
    std::string text;
    const TStringGrid& grid = *StringGrid1;
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            std::string cell = grid.Cells(c, r);
            // This undoes widen: width 53 gives round(48/8)+5 = 11 bytes, so a 6-byte cell gets 5
            // spaces. A cell longer than its target gets no padding.
            int target = static_cast<int>(std::nearbyint((grid.ColWidths(c) - 5) / 8.0)) + 5;
            int pad = target - ByteWidth(cell);
            text += cell + std::string(static_cast<std::size_t>(std::max(pad, 0)), ' ');
        }
        text += "\n";
    }
    return text;
}

void TfrmAXInfo::N1Click(TObject*) {
    if (!SaveDialog1->Execute())
        return;
    const std::string file = SaveDialog1->FileName();
    // On a write failure the error is shown and the file is not opened.
    try {
        WriteFileText(file, StatusText());
    } catch (const Exception&) {
        std::string text;
        GetLangText("TfrmAXInfo", "sSaveFailed", text, true, "文档保存失败 !");
        Application->MessageBox(text, "Information", MB_OK | MB_ICONERROR);
        return;
    }
    ShellExecute(Handle(), "open", file, "", "", SW_SHOWNORMAL);
}

void ShowFlowStatus(TComponent* owner, const Variant& rows) {
    // TFreeObject frees the form when this function returns, also if ShowModal raises.
    std::unique_ptr<TfrmAXInfo, TFreeObject> form(NewObject<TfrmAXInfo>(owner));
    form->FillStatus(rows);
    form->ConvertCodePage();
    form->ShowModal();
}
