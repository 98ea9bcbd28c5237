/*
 * Implements the string grid, which keeps texts and object pointers as rows of cells, a width per
 * column and a height per row, and a current cell and top row. Resize keeps the counts at least 1,
 * the vectors sized to match, and the fixed counts and the current and top positions in range. The
 * count setters and DeleteRow go through it. FocusCell is the one path that moves the current cell
 * and lets OnSelectCell veto the move. Paint turns each cell into a rectangle with CellRect and
 * hands it to DrawCell, while key presses edit the current cell in place.
 */
#include "platform/widgets/Grids.h"

#include <algorithm>

// The names are in the same order as the enumerators, so the two lists must change together.
const TEnumInfo& TypeInfoOf(TGridOption) {
    static const TEnumInfo info{"TGridOption",
                                {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine",
                                 "goRangeSelect", "goDrawFocusSelected", "goRowSizing",
                                 "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs",
                                 "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TGridDrawStateFlag) {
    static const TEnumInfo info{"TGridDrawStateFlag", {"gdSelected", "gdFocused", "gdFixed"}};
    return info;
}

const TClassInfo& TStringGrid::StaticClass() {
    return DescribeClass<TStringGrid>([](TClassBuilder<TStringGrid>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("ColCount", &TStringGrid::ColCount, &TStringGrid::SetColCount);
        c.Prop("DefaultColWidth", &TStringGrid::DefaultColWidth, &TStringGrid::SetDefaultColWidth);
        c.Prop("DefaultDrawing", &TStringGrid::DefaultDrawing, &TStringGrid::SetDefaultDrawing);
        c.Prop("DefaultRowHeight", &TStringGrid::DefaultRowHeight,
               &TStringGrid::SetDefaultRowHeight);
        c.Prop("FixedColor", &TStringGrid::FixedColor, &TStringGrid::SetFixedColor, ColorType());
        c.Prop("FixedCols", &TStringGrid::FixedCols, &TStringGrid::SetFixedCols);
        c.Prop("FixedRows", &TStringGrid::FixedRows, &TStringGrid::SetFixedRows);
        c.Prop("GridLineWidth", &TStringGrid::GridLineWidth, &TStringGrid::SetGridLineWidth);
        c.Prop("Options", &TStringGrid::Options, &TStringGrid::SetOptions);
        c.Prop("RowCount", &TStringGrid::RowCount, &TStringGrid::SetRowCount);
        c.Event("OnDrawCell", &TStringGrid::OnDrawCell);
        c.Event("OnGetEditMask", &TStringGrid::OnGetEditMask);
        c.Event("OnGetEditText", &TStringGrid::OnGetEditText);
        c.Event("OnMouseWheelDown", &TStringGrid::OnMouseWheelDown);
        c.Event("OnMouseWheelUp", &TStringGrid::OnMouseWheelUp);
        c.Event("OnSelectCell", &TStringGrid::OnSelectCell);
        c.Event("OnSetEditText", &TStringGrid::OnSetEditText);
    });
}
REGISTER_CLASS(TStringGrid)

TStringGrid::TStringGrid(TComponent* owner) : TCustomControl(owner) {
    // Resize sizes the still-empty vectors to the default 5 by 5 cells, with widths of 64 and
    // heights of 24.
    SetBounds(0, 0, 320, 120);
    SetColor(clWindow);
    SetTabStop(true);
    Resize(colCount_, rowCount_);
}

// Counts below 1 become 1. vector::resize keeps existing entries and fills new ones with the
// current defaults, so shrinking and then growing back loses the dropped cells.
void TStringGrid::Resize(int cols, int rows) {
    colCount_ = std::max(cols, 1);
    rowCount_ = std::max(rows, 1);
    colWidths_.resize(colCount_, defaultColWidth_);
    rowHeights_.resize(rowCount_, defaultRowHeight_);
    cells_.resize(rowCount_);
    for (auto& row : cells_)
        row.resize(colCount_);
    // Fixed counts are capped first because the clamps below use them as lower bounds. For
    // example, with 3 columns, 1 fixed column and col_ at 4, col_ becomes 2. With a single column,
    // fixedCols_ becomes 0.
    fixedCols_ = std::min(fixedCols_, colCount_ - 1);
    fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
    col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
    row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
    topRow_ = std::clamp(topRow_, fixedRows_, rowCount_ - 1);
    Invalidate();
}

void TStringGrid::SetColCount(int count) {
    Resize(count, rowCount_);
}

void TStringGrid::SetRowCount(int count) {
    Resize(colCount_, count);
}

// The clamp leaves at least one non-fixed column. The current column is pushed right if it would
// now lie inside the fixed area. There is no Invalidate here.
void TStringGrid::SetFixedCols(int count) {
    fixedCols_ = std::clamp(count, 0, colCount_ - 1);
    col_ = std::max(col_, fixedCols_);
}

void TStringGrid::SetFixedRows(int count) {
    fixedRows_ = std::clamp(count, 0, rowCount_ - 1);
    row_ = std::max(row_, fixedRows_);
    topRow_ = std::max(topRow_, fixedRows_);
}

// Overwrites every width, including ones set through SetColWidths. Columns added later by Resize
// also use the new default.
void TStringGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = width;
    std::fill(colWidths_.begin(), colWidths_.end(), width);
}

void TStringGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = height;
    std::fill(rowHeights_.begin(), rowHeights_.end(), height);
}

// Indexes out of range read as 0, and the setter below ignores them.
int TStringGrid::ColWidths(int col) const {
    return col >= 0 && col < colCount_ ? colWidths_[col] : 0;
}

void TStringGrid::SetColWidths(int col, int width) {
    if (col >= 0 && col < colCount_)
        colWidths_[col] = width;
}

int TStringGrid::RowHeights(int row) const {
    return row >= 0 && row < rowCount_ ? rowHeights_[row] : 0;
}

void TStringGrid::SetRowHeights(int row, int height) {
    if (row >= 0 && row < rowCount_)
        rowHeights_[row] = height;
}

// Reads outside the grid give an empty string, and writes outside it are ignored. Objects below
// behave the same and return null.
std::string TStringGrid::Cells(int col, int row) const {
    return InGrid(col, row) ? cells_[row][col].Text : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
    if (!InGrid(col, row))
        return;
    cells_[row][col].Text = text;
    Invalidate();
}

TObject* TStringGrid::Objects(int col, int row) const {
    return InGrid(col, row) ? cells_[row][col].Object : nullptr;
}

// The grid stores only the pointer and never deletes it.
void TStringGrid::SetObjects(int col, int row, TObject* object) {
    if (InGrid(col, row))
        cells_[row][col].Object = object;
}

// The target is clamped into the non-fixed area before comparing. Pressing Up on the first data
// row therefore lands on the same cell and returns true without firing OnSelectCell.
bool TStringGrid::FocusCell(int col, int row) {
    col = std::clamp(col, fixedCols_, colCount_ - 1);
    row = std::clamp(row, fixedRows_, rowCount_ - 1);
    if (col == col_ && row == row_)
        return true;
    bool allow = true;
    OnSelectCell(this, col, row, allow);
    if (!allow)
        return false;
    // Moving to another cell ends editing unless goAlwaysShowEditor and goEditing are both set.
    editorMode_ = options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing);
    col_ = col;
    row_ = row;
    Invalidate();
    return true;
}

void TStringGrid::SetTopRow(int row) {
    // Rows from fixedRows_ up to topRow_ are scrolled out, and CellRect returns an empty rectangle
    // for them.
    topRow_ = std::clamp(row, fixedRows_, rowCount_ - 1);
}

void TStringGrid::SetEditorMode(bool on) {
    editorMode_ = on && options_.Contains(goEditing);
}

// Deletion is refused once only fixedRows_ + 1 rows remain. Resize then re-clamps the current and
// top rows to the shortened grid.
void TStringGrid::DeleteRow(int row) {
    if (row < 0 || row >= rowCount_ || rowCount_ <= fixedRows_ + 1)
        return;
    cells_.erase(cells_.begin() + row);
    rowHeights_.erase(rowHeights_.begin() + row);
    --rowCount_;
    Resize(colCount_, rowCount_);
}

// Only the cells move. Row heights, the current row and the top row stay at their positions. For
// example, moving row 1 to row 3 shifts the old rows 2 and 3 up by one.
void TStringGrid::MoveRow(int from, int to) {
    if (from < 0 || from >= rowCount_ || to < 0 || to >= rowCount_ || from == to)
        return;
    auto cells = std::move(cells_[from]);
    cells_.erase(cells_.begin() + from);
    cells_.insert(cells_.begin() + to, std::move(cells));
    Invalidate();
}

// offset adds size plus grid line for each fixed entry before index, then for each scrolled entry
// from the first visible one up to index. Columns pass fixedCols_ as the first visible column, so
// they never scroll. For example, with 1 fixed row, topRow_ 3, heights 24 and lines of 1, row 4
// gets y = 25 + 25 = 50.
TRect TStringGrid::CellRect(int col, int row) const {
    auto offset = [this](const std::vector<int>& sizes, int fixed, int first, int index) {
        int position = 0;
        for (int i = 0; i < fixed && i < index; ++i)
            position += sizes[i] + gridLineWidth_;
        for (int i = std::max(first, fixed); i < index; ++i)
            position += sizes[i] + gridLineWidth_;
        return position;
    };
    if (!InGrid(col, row) || (row >= fixedRows_ && row < topRow_))
        return {};
    int x = offset(colWidths_, fixedCols_, fixedCols_, col);
    int y = offset(rowHeights_, fixedRows_, topRow_, row);
    return Bounds(x, y, colWidths_[col], rowHeights_[row]);
}

// Scans every cell in row order and returns the first whose rectangle holds the point.
// Scrolled-out rows have zero width and are skipped. On a miss, both outputs are set to -1.
bool TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    for (int r = 0; r < rowCount_; ++r)
        for (int c = 0; c < colCount_; ++c) {
            TRect rect = CellRect(c, r);
            if (rect.Width() > 0 && rect.Contains({x, y})) {
                col = c;
                row = r;
                return true;
            }
        }
    col = row = -1;
    return false;
}

// A click on a fixed cell does not move the current cell, but Click still fires.
void TStringGrid::UserClickCell(int col, int row) {
    if (col >= fixedCols_ && row >= fixedRows_)
        FocusCell(col, row);
    Click();
}

void TStringGrid::UserWheel(bool down, TShiftState shift) {
    bool handled = false;
    TPoint at = ScreenToClient({0, 0});
    if (down)
        OnMouseWheelDown(this, shift, at, handled);
    else
        OnMouseWheelUp(this, shift, at, handled);
    // An unhandled wheel turn moves one row through FocusCell, which clamps the move and may be
    // vetoed.
    if (!handled)
        FocusCell(col_, row_ + (down ? 1 : -1));
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    TCanvas* canvas = Canvas();
    // A fixed colour wins over the highlight colour. Text starts 2 pixels in from the top-left
    // corner. OnDrawCell runs afterwards either way, so it can paint over the default drawing.
    if (defaultDrawing_) {
        bool selected = state.Contains(gdSelected);
        canvas->Brush()->SetColor(state.Contains(gdFixed) ? fixedColor_
                                  : selected              ? clHighlight
                                                          : Color());
        canvas->Font()->SetColor(selected ? clHighlightText : Font()->Color());
        canvas->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    }
    OnDrawCell(this, col, row, rect, state);
}

void TStringGrid::Paint() {
    for (int row = 0; row < rowCount_; ++row)
        for (int col = 0; col < colCount_; ++col) {
            TRect rect = CellRect(col, row);
            // Skips scrolled-out cells and cells that start past the client area.
            if (rect.Width() <= 0 || rect.Top >= Height() || rect.Left >= Width())
                continue;
            TGridDrawState state;
            if (col < fixedCols_ || row < fixedRows_)
                state.Include(gdFixed);
            // With goRowSelect the whole current row is marked selected, but only the cell at col_
            // gets gdFocused, and only while the control has focus.
            bool current = row == row_ && (col == col_ || options_.Contains(goRowSelect));
            if (current && !state.Contains(gdFixed)) {
                state.Include(gdSelected);
                if (col == col_ && Focused())
                    state.Include(gdFocused);
            }
            DrawCell(col, row, rect, state);
        }
}

bool TStringGrid::WantsKey(Word key, TShiftState shift) const {
    // Returns true only for Tab when goTabs is set.
    return key == VK_TAB && options_.Contains(goTabs);
}

void TStringGrid::DefaultKeyDown(Word key, TShiftState shift) {
    switch (key) {
    case VK_UP:
        FocusCell(col_, row_ - 1);
        break;
    case VK_DOWN:
        FocusCell(col_, row_ + 1);
        break;
    case VK_LEFT:
        FocusCell(col_ - 1, row_);
        break;
    case VK_RIGHT:
        FocusCell(col_ + 1, row_);
        break;
    case VK_HOME:
        FocusCell(fixedCols_, row_);
        break;
    case VK_END:
        FocusCell(colCount_ - 1, row_);
        break;
    case VK_F2:
        SetEditorMode(true);
        break;
    case VK_TAB: {
        bool back = shift.Contains(ssShift);
        int col = col_ + (back ? -1 : 1);
        int row = row_;
        // Tab wraps across rows. For example, with 5 columns and 1 fixed column, Tab at column 4
        // goes to column 1 of the next row. Nothing happens past the last data row or before the
        // first.
        if (col >= colCount_) {
            col = fixedCols_;
            ++row;
        } else if (col < fixedCols_) {
            col = colCount_ - 1;
            --row;
        }
        if (row >= fixedRows_ && row < rowCount_)
            FocusCell(col, row);
        break;
    }
    default:
        break;
    }
}

void TStringGrid::SetEditText(const std::string& text) {
    // No bounds check is done here, because Resize keeps col_ and row_ inside the grid.
    cells_[row_][col_].Text = text;
    OnSetEditText(this, col_, row_, text);
    Invalidate();
}

void TStringGrid::DefaultKeyPress(char32_t key) {
    // Enter and Escape are ignored, and so is every key when goEditing is off.
    if (!options_.Contains(goEditing) || key == '\r' || key == 0x1B)
        return;
    std::string text = Cells(col_, row_);
    // The first key after leaving the editor turns editing on, and OnGetEditText may change the
    // starting text. Typing a character replaces the text, while Backspace trims the existing
    // text. For example, with a cell holding "abc", typing x gives "x" and Backspace gives "ab".
    if (!editorMode_) {
        editorMode_ = true;
        OnGetEditText(this, col_, row_, text);
        if (key != '\b')
            text.clear(); // typing into a cell replaces its text
    }
    if (key == '\b')
        text = WithoutLastChar(text);
    else if (key >= 0x20)
        text += CharToUtf8(key);
    else
        return;
    SetEditText(text);
}
