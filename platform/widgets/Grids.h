#pragma once
// The string grid: a table of texts with fixed title rows and columns, a current cell, cell
// editing and owner drawing of cells.
#include "platform/controls/Controls.h"

#include <string>
#include <vector>

enum TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking
};
const TEnumInfo& TypeInfoOf(TGridOption);
using TGridOptions = TSet<TGridOption>;
enum TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
const TEnumInfo& TypeInfoOf(TGridDrawStateFlag);
using TGridDrawState = TSet<TGridDrawStateFlag>;

using TSelectCellEvent = TEvent<TObject*, int, int, bool&>;
using TDrawCellEvent = TEvent<TObject*, int, int, TRect, TGridDrawState>;
using TGetEditEvent = TEvent<TObject*, int, int, std::string&>;
using TSetEditEvent = TEvent<TObject*, int, int, const std::string&>;
using TMouseWheelUpDownEvent = TEvent<TObject*, TShiftState, TPoint, bool&>;

class TStringGrid : public TCustomControl {
    DECLARE_CLASS(TStringGrid, TCustomControl)
    explicit TStringGrid(TComponent* owner);

    int ColCount() const { return colCount_; }
    /// Keeps the cells that remain.
    void SetColCount(int count);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    TGridOptions Options() const { return options_; }
    void SetOptions(TGridOptions options) { options_ = options; }
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on) { defaultDrawing_ = on; }
    TColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(TColor color) { fixedColor_ = color; }
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width) { gridLineWidth_ = width; }

    /// The text of a cell; empty outside the grid.
    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    TObject* Objects(int col, int row) const;
    void SetObjects(int col, int row, TObject* object);

    int Col() const { return col_; }
    /// Moves the current cell when OnSelectCell allows it.
    void SetCol(int col) { FocusCell(col, row_); }
    int Row() const { return row_; }
    void SetRow(int row) { FocusCell(col_, row); }
    /// Moves to a cell when OnSelectCell allows it; true when it did.
    bool FocusCell(int col, int row);
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    bool EditorMode() const { return editorMode_; }
    void SetEditorMode(bool on);

    /// Removes a data row, the rows below moving up.
    void DeleteRow(int row);
    /// Moves a row to another position.
    void MoveRow(int from, int to);
    TRect CellRect(int col, int row) const;
    /// The cell under a point of the client area; false when there is none.
    bool MouseToCell(int x, int y, int& col, int& row) const;

    /// A person clicks a cell.
    void UserClickCell(int col, int row);
    /// A person turns the mouse wheel; OnMouseWheelDown/Up may handle it, else the row moves.
    void UserWheel(bool down, TShiftState shift = {});
    /// Paints a cell: default drawing (when on), then OnDrawCell.
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);

    bool WantsKey(Word key, TShiftState shift) const override;

    TSelectCellEvent OnSelectCell;
    TDrawCellEvent OnDrawCell;
    TGetEditEvent OnGetEditText;
    TGetEditEvent OnGetEditMask;
    TSetEditEvent OnSetEditText;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

protected:
    void Paint() override;
    void DefaultKeyDown(Word key, TShiftState shift) override;
    void DefaultKeyPress(char32_t key) override;

private:
    struct Cell {
        std::string Text;
        TObject* Object = nullptr;
    };
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    std::vector<std::vector<Cell>> cells_; ///< [row][col]
    TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    bool defaultDrawing_ = true;
    TColor fixedColor_ = clBtnFace;
    int gridLineWidth_ = 1;
    int col_ = 1;
    int row_ = 1;
    int topRow_ = 1;
    bool editorMode_ = false;

    void Resize(int cols, int rows);
    bool InGrid(int col, int row) const {
        return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_;
    }
    void SetEditText(const std::string& text);
};
