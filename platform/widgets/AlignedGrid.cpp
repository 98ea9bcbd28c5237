/*
 * Keeps per-cell alignments and hints, and fonts per cell, row and column, in maps keyed by column
 * and row, and uses them when the grid draws a cell itself. Font lookups never create entries,
 * while the Own*Font methods create a font on first use and wire it to repaint the grid. DrawCell
 * takes its font from DrawingFont and its alignment from CellAlignment, then calls OnDrawCell.
 */
#include "platform/widgets/AlignedGrid.h"

namespace {

// Looks a key up without inserting, so a const lookup never adds an empty slot; gives the owned
// pointer or nullptr.
template <class Map, class Key> auto Found(const Map& map, const Key& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second.get();
}

} // namespace

const TClassInfo& TAlignedStringGrid::StaticClass() {
    return DescribeClass<TAlignedStringGrid>([](TClassBuilder<TAlignedStringGrid>& c) {
        // Both hint lists are published as objects whose setters copy through Assign, so the grid
        // keeps its own TStrings.
        c.Object("RowHints", &TAlignedStringGrid::RowHints, &TAlignedStringGrid::SetRowHints);
        c.Object("ColHints", &TAlignedStringGrid::ColHints, &TAlignedStringGrid::SetColHints);
    });
}
REGISTER_CLASS(TAlignedStringGrid)

TAlignedStringGrid::TAlignedStringGrid(TComponent* owner) : TStringGrid(owner) {}

TAlignment TAlignedStringGrid::CellAlignment(int col, int row) const {
    // A cell with no alignment of its own is left-justified.
    auto found = alignments_.find({col, row});
    return found == alignments_.end() ? taLeftJustify : found->second;
}

void TAlignedStringGrid::SetCellAlignment(int col, int row, TAlignment alignment) {
    alignments_[{col, row}] = alignment;
    Invalidate();
}

std::string TAlignedStringGrid::CellHint(int col, int row) const {
    auto found = hints_.find({col, row});
    return found == hints_.end() ? std::string() : found->second;
}

void TAlignedStringGrid::SetCellHint(int col, int row, const std::string& hint) {
    // An empty hint removes the entry, so CellsWithHints lists only cells with a non-empty hint,
    // and CellHint still returns empty for them.
    if (hint.empty())
        hints_.erase({col, row});
    else
        hints_[{col, row}] = hint;
}

std::vector<std::pair<int, int>> TAlignedStringGrid::CellsWithHints() const {
    std::vector<std::pair<int, int>> cells;
    // The map is ordered by (col, row), so cells come out by column, then by row.
    for (const auto& [cell, hint] : hints_)
        cells.push_back(cell);
    return cells;
}

TFont* TAlignedStringGrid::CellFont(int col, int row) const {
    return Found(cellFonts_, TCellKey{col, row});
}

TFont* TAlignedStringGrid::RowFont(int row) const {
    return Found(rowFonts_, row);
}

TFont* TAlignedStringGrid::ColFont(int col) const {
    return Found(colFonts_, col);
}

TFont* TAlignedStringGrid::OwnFont(std::unique_ptr<TFont>& slot) {
    // First use only: the copy starts from the grid's font, and its OnChange repaints the grid, so
    // editing the returned font shows at once; later calls return the same font.
    if (!slot) {
        slot = std::make_unique<TFont>();
        slot->Assign(Font());
        slot->OnChange = [this](TObject*) { Invalidate(); };
    }
    return slot.get();
}

TFont* TAlignedStringGrid::OwnCellFont(int col, int row) {
    // operator[] inserts an empty slot for a new cell, which OwnFont then fills.
    return OwnFont(cellFonts_[{col, row}]);
}

TFont* TAlignedStringGrid::OwnRowFont(int row) {
    return OwnFont(rowFonts_[row]);
}

TFont* TAlignedStringGrid::OwnColFont(int col) {
    return OwnFont(colFonts_[col]);
}

const TFont& TAlignedStringGrid::DrawingFont(int col, int row) const {
    if (TFont* font = CellFont(col, row))
        return *font;
    if (TFont* font = RowFont(row))
        return *font;
    if (TFont* font = ColFont(col))
        return *font;
    return *Font();
}

void TAlignedStringGrid::ForEachOwnFont(const std::function<void(TFont&)>& action) {
    for (auto& [cell, font] : cellFonts_)
        action(*font);
    for (auto& [row, font] : rowFonts_)
        action(*font);
    for (auto& [col, font] : colFonts_)
        action(*font);
}

void TAlignedStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    // With DefaultDrawing off, the base class draws the cell and this class's alignments and fonts
    // are not applied.
    if (!DefaultDrawing()) {
        TStringGrid::DrawCell(col, row, rect, state);
        return;
    }
    TCanvas* canvas = Canvas();
    bool selected = state.Contains(gdSelected);
    canvas->Font()->Assign(&DrawingFont(col, row));
    canvas->Brush()->SetColor(state.Contains(gdFixed) ? FixedColor()
                              : selected              ? clHighlight
                                                      : Color());
    // Set after the font is assigned, so a selected cell's text colour overrides the colour of its
    // own font.
    if (selected)
        canvas->Font()->SetColor(clHighlightText);
    std::string text = Cells(col, row);
    int width = canvas->TextWidth(text);
    TAlignment alignment = CellAlignment(col, row);
    // Right and left keep a 2-pixel inset. For a cell from Left 10 to Right 110 with text 40 wide:
    // right gives 68, centre 10 + (100 - 40) / 2 = 40, left 12.
    int x = alignment == taRightJustify ? rect.Right - width - 2
            : alignment == taCenter     ? rect.Left + (rect.Width() - width) / 2
                                        : rect.Left + 2;
    canvas->TextRect(rect, x, rect.Top + 2, text);
    // OnDrawCell runs after the default text, so a handler draws on top of it.
    OnDrawCell(this, col, row, rect, state);
}
