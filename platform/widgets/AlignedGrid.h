#pragma once
// TAlignedStringGrid: a string grid whose cells may each have their own alignment, hint and
// font, with fonts per column and per row as well, and a hint per row and per column. A font
// is looked up cell first, then row, then column, then the grid's own.
#include "platform/components/Classes.h"
#include "platform/graphics/Graphics.h"
#include "platform/widgets/Grids.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>

class TAlignedStringGrid : public TStringGrid {
    DECLARE_CLASS(TAlignedStringGrid, TStringGrid)
    explicit TAlignedStringGrid(TComponent* owner);

    TAlignment CellAlignment(int col, int row) const;
    void SetCellAlignment(int col, int row, TAlignment alignment);
    std::string CellHint(int col, int row) const;
    void SetCellHint(int col, int row, const std::string& hint);

    /// The font of a cell, row or column; nullptr when it has none of its own.
    TFont* CellFont(int col, int row) const;
    TFont* RowFont(int row) const;
    TFont* ColFont(int col) const;
    /// The font of its own, made from the grid's font when it had none.
    TFont* OwnCellFont(int col, int row);
    TFont* OwnRowFont(int row);
    TFont* OwnColFont(int col);
    /// The font a cell is drawn with.
    const TFont& DrawingFont(int col, int row) const;
    /// Every font of its own: cells', rows' and columns'.
    void ForEachOwnFont(const std::function<void(TFont&)>& action);

    /// One hint per row and per column.
    TStrings* RowHints() const { return rowHints_.get(); }
    void SetRowHints(TStrings* hints) { rowHints_->Assign(hints); }
    TStrings* ColHints() const { return colHints_.get(); }
    void SetColHints(TStrings* hints) { colHints_->Assign(hints); }

    /// Every cell that has a hint of its own, as (col, row).
    std::vector<std::pair<int, int>> CellsWithHints() const;

    void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;

private:
    using TCellKey = std::pair<int, int>;
    std::map<TCellKey, TAlignment> alignments_;
    std::map<TCellKey, std::string> hints_;
    std::map<TCellKey, std::unique_ptr<TFont>> cellFonts_;
    std::map<int, std::unique_ptr<TFont>> rowFonts_;
    std::map<int, std::unique_ptr<TFont>> colFonts_;
    std::unique_ptr<TStrings> rowHints_ = std::make_unique<TStrings>();
    std::unique_ptr<TStrings> colHints_ = std::make_unique<TStrings>();

    TFont* OwnFont(std::unique_ptr<TFont>& slot);
};
