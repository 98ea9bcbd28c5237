#pragma once
// The data grid of the grid pack: a grid on a dataset, one row per record and one column per
// visible field, with a title row and an indicator column.
//
// Columns   the visible fields in field order, titled with their DisplayLabel. A column's
//           width in pixels is the field's DisplayWidth (characters) times the width of "0"
//           in the grid's font, plus 4; SetColWidths sets a width in pixels, which holds
//           until the field's DisplayWidth changes. Grid column 0 is the indicator when
//           dgIndicator is on (IndicatorOffset), so data column i is grid column
//           i + IndicatorOffset(). FixedCols data columns at the left do not scroll.
// Rows      row 0 is the title row when dgTitles is on (FixedRows); the data rows show a
//           window of the dataset that follows its current record (the grid's Row).
// Editing   with dgEditing, typing into a modifiable cell puts the dataset into edit and
//           starts the in-cell editor; the text goes into the field through its text setter
//           (Field->SetText) when the cell is left or the dataset writes pending input.
//           KeyOptions: dgEnterToTab (Enter moves to the next cell), dgAllowInsert (Insert
//           inserts, Down on the last record appends), dgAllowDelete (Ctrl+Delete deletes,
//           asking first with dgConfirmDelete).
// Controls  the dataset's ControlType list gives fields another look: "F;CheckBox;Y;N"
//           paints a check box (checked for the first value; Space or a click on the current
//           cell toggles an editable one), "F;CustomEdit;cboF" shows the cell through that
//           control of the form: a combo box with mapped items shows the text for the stored
//           code, and typing into the cell (or clicking the current cell) shows the control
//           over it, its parent becoming the grid; Enter or Escape in it returns to the grid.
// Options   dgColumnResize and dgWordWrap are for the renderer: the model neither resizes
//           columns by mouse nor wraps texts.
// Selection with dgMultiSelect, Ctrl+click toggles a record in the selected-record list
//           (bookmarks, so it survives sorting); code selects with SelectRecord/SelectAll.
// Painting  titles, indicator and cells through the canvas; OnCalcTitleAttributes,
//           OnCalcTitleImage and OnCalcCellColors may change fonts, brushes and images.
//           Subclasses hook DoCalcCellColors, DrawDataCell, PaintCheckCell and Paint.
#include "platform/datasets/DB.h"
#include "platform/graphics/ImgList.h"
#include "platform/widgets/Grids.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum TDataGridOption {
    dgEditing,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect,
    dgWordWrap
};
const TEnumInfo& TypeInfoOf(TDataGridOption);
using TDataGridOptions = TSet<TDataGridOption>;

enum TDataGridKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
const TEnumInfo& TypeInfoOf(TDataGridKeyOption);
using TDataGridKeyOptions = TSet<TDataGridKeyOption>;

/// The image a title shows (ImageIndex in TitleImageList, -1 none) and on which side.
struct TTitleImageAttributes {
    int ImageIndex = -1;
    TAlignment Alignment = taRightJustify;
};

/// OnCalcCellColors(Sender, Field, State, Highlight, Font, Brush): change the colours of a
/// data cell before it is painted.
using TCalcCellColorsEvent = TEvent<TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*>;
/// OnCalcTitleAttributes(Sender, Field, Font, Brush, Alignment).
using TCalcTitleAttributesEvent = TEvent<TObject*, TField*, TFont*, TBrush*, TAlignment&>;
/// OnCalcTitleImage(Sender, Field, Attributes).
using TCalcTitleImageEvent = TEvent<TObject*, TField*, TTitleImageAttributes&>;
/// OnTitleButtonClick(Sender, FieldName).
using TTitleButtonClickEvent = TEvent<TObject*, const std::string&>;

class TDataGrid : public TCustomControl {
    DECLARE_CLASS(TDataGrid, TCustomControl)
    explicit TDataGrid(TComponent* owner);
    ~TDataGrid() override;

    // ---- data ----
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    /// The dataset shown; nullptr without data source.
    TDataSet* DataSet() const;
    const TDataLink& DataLink() const;

    // ---- options ----
    TDataGridOptions Options() const { return options_; }
    void SetOptions(TDataGridOptions options);
    TDataGridKeyOptions KeyOptions() const { return keyOptions_; }
    void SetKeyOptions(TDataGridKeyOptions options) { keyOptions_ = options; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool on) { titleButtons_ = on; }
    int TitleLines() const { return titleLines_; }
    void SetTitleLines(int lines);
    TColor TitleColor() const { return titleColor_; }
    void SetTitleColor(TColor color);
    TFont* TitleFont() const { return titleFont_.get(); }
    void SetTitleFont(TFont* font) { titleFont_->Assign(font); }
    TAlignment TitleAlignment() const { return titleAlignment_; }
    void SetTitleAlignment(TAlignment alignment);
    TCustomImageList* TitleImageList() const { return titleImages_; }
    void SetTitleImageList(TCustomImageList* images);
    /// Data columns at the left that do not scroll.
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);
    /// The height of a data row; by default from the font.
    int DefaultRowHeight() const;
    /// 0 goes back to the height from the font.
    void SetDefaultRowHeight(int height);

    // ---- columns ----
    /// 1 when the indicator column is shown, else 0.
    int IndicatorOffset() const { return options_.Contains(dgIndicator) ? 1 : 0; }
    static constexpr int IndicatorWidth = 11;
    /// Data columns: the visible fields in field order.
    int FieldCount() const;
    TField* Fields(int index) const;
    /// Grid columns: the indicator and the data columns.
    int ColCount() const { return IndicatorOffset() + FieldCount(); }
    /// The field of a grid column; nullptr for the indicator or out of range.
    TField* ColumnField(int col) const;
    /// The grid column of a field; -1 when it is not shown.
    int ColumnOf(const TField* field) const;
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    /// The left-most scrollable column shown.
    int LeftCol() const;
    void SetLeftCol(int col);

    // ---- rows ----
    /// 1 with the title row, else 0.
    int FixedRows() const { return options_.Contains(dgTitles) ? 1 : 0; }
    int TopRow() const { return FixedRows(); }
    /// The title row and the data rows holding records.
    int RowCount() const;
    int RowHeights(int row) const;
    /// Data rows that fit the client height.
    int VisibleRowCount() const;
    /// Height below the data rows the grid keeps for a footer; none here.
    virtual int FooterHeight() const { return 0; }

    // ---- current cell ----
    /// The grid row of the current record; the row being painted while a row is painted.
    int Row() const;
    int Col() const;
    /// Moves to a data column (OnColExit, OnColEnter); the pending cell edit is written first.
    void SetCol(int col);
    TField* SelectedField() const { return ColumnField(Col()); }
    void SetSelectedField(TField* field);
    /// 0-based data column of the selected field; -1 without columns.
    int SelectedIndex() const { return Col() - IndicatorOffset(); }
    void SetSelectedIndex(int index) { SetCol(index + IndicatorOffset()); }

    // ---- geometry ----
    /// The cell's rectangle in client coordinates; empty when it is not shown.
    TRect CellRect(int col, int row) const;
    /// The cell under a point; false when there is none.
    bool MouseToCell(int x, int y, int& col, int& row) const;

    // ---- selected records ----
    /// The selected-record list: one line per selected record, in selection order (its
    /// bookmark as text). Read it through SelectedCount and SelectedBookmark.
    TStrings* Selected() const { return selected_.get(); }
    int SelectedCount() const { return selected_->Count(); }
    TBookmark SelectedBookmark(int index) const;
    /// Whether the current record (the record being painted while painting) is selected.
    bool IsSelectedRecord() const;
    void SelectRecord();
    void UnselectRecord();
    void ToggleSelection();
    /// Selects every record (fetching all), keeping the current one.
    void SelectAll();
    void UnselectAll();
    /// Drops the bookmarks of records that are gone (the grid does it after its own deletes).
    void RefreshSelection();

    // ---- control types ----
    /// The kind of control the dataset's ControlType list gives the field ("CustomEdit",
    /// "CheckBox" ...) and its parameters; empty when none.
    std::string ControlTypeOf(const std::string& fieldName,
                              std::string* parameters = nullptr) const;
    /// Sets (or with an empty kind removes) the field's entry of the ControlType list.
    void SetControlType(const std::string& fieldName, const std::string& kind,
                        const std::string& parameters);
    /// The control of the form a CustomEdit entry names for the field; nullptr when none.
    TWinControl* CellControl(const TField* field) const;
    /// The text a cell shows for the field in the record being read.
    std::string CellText(TField* field) const;

    // ---- editing ----
    bool EditorMode() const { return editorMode_; }
    /// Starts the in-cell editor on the current cell (when it can be edited) or writes and
    /// ends it.
    void SetEditorMode(bool on);
    const std::string& EditText() const { return editText_; }
    /// The editor holds input not yet written into the field.
    bool EditorModified() const { return editorMode_ && editModified_; }
    /// The selected field can be changed in the grid now.
    bool CanEditCell() const;
    /// Writes the editor's input into the field; raises what the field raises (the editor
    /// keeps the input then).
    void ApplyEditText();
    /// Drops the editor without writing and hides the control shown over a cell.
    void HideEditor();
    /// The control shown over the current cell; nullptr when none.
    TWinControl* ShownCellControl() const { return shownControl_; }
    void HideCellControl();

    // ---- what a painting subclass reads ----
    /// While a data row is painted: the number of its record (1-based, in the current
    /// order; -1 for a record being inserted). Otherwise the current record's number.
    int RowRecNo() const;
    /// Whether the row being painted holds the current record.
    bool IsActiveRow() const;
    /// Runs `read` while fields read the record of grid row `row` (as while that row is
    /// painted), without moving the dataset; false when the row holds no record.
    bool ReadRowRecord(int row, const std::function<void()>& read);

    bool WantsKey(Word key, TShiftState shift) const override;
    bool ChildKey(Word key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;

    TCalcCellColorsEvent OnCalcCellColors;
    TCalcTitleAttributesEvent OnCalcTitleAttributes;
    TCalcTitleImageEvent OnCalcTitleImage;
    TTitleButtonClickEvent OnTitleButtonClick;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;

protected:
    void Paint() override;
    void Resize() override;
    void FontChanged() override;
    void DefaultKeyDown(Word key, TShiftState shift) override;
    void DefaultKeyPress(char32_t key) override;

    /// Paints one cell: the title, the indicator or a data cell (colours, then DrawDataCell).
    virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state);
    /// Sets the colours of a data cell; the default fires OnCalcCellColors.
    virtual void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font,
                                  TBrush* brush);
    virtual void DoCalcTitleAttributes(TField* field, TFont* font, TBrush* brush,
                                       TAlignment& alignment);
    virtual void DoCalcTitleImage(TField* field, TTitleImageAttributes& attributes);
    /// Paints a data cell with the canvas's brush and font: its text, or a check box.
    virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
    /// Paints a cell shown as a check box.
    virtual void PaintCheckCell(const TRect& rect, bool checked);
    virtual void DrawTitleCell(int col, const TRect& rect);
    virtual void DrawIndicatorCell(int row, const TRect& rect);
    virtual void TitleClick(TField* field);

private:
    class TGridDataLink;
    struct TWidthOverride {
        int Pixels;
        int DisplayWidth; ///< the field's DisplayWidth when the width was set
    };

    std::unique_ptr<TGridDataLink> link_;
    TDataGridOptions options_{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                              dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
    TDataGridKeyOptions keyOptions_;
    bool readOnly_ = false;
    bool titleButtons_ = false;
    int titleLines_ = 1;
    TColor titleColor_ = clBtnFace;
    std::unique_ptr<TFont> titleFont_ = std::make_unique<TFont>();
    TAlignment titleAlignment_ = taLeftJustify;
    TCustomImageList* titleImages_ = nullptr;
    int fixedCols_ = 0;
    int gridLineWidth_ = 1;
    int defaultRowHeight_ = 0;
    std::map<std::string, TWidthOverride> widths_; ///< by upper-cased field name
    std::string selectedName_;                     ///< the selected field, by name
    int selectedCol_ = 0;                          ///< the data column when that field went
    int leftCol_ = 0;                              ///< first scrollable data column shown
    std::unique_ptr<TStrings> selected_ = std::make_unique<TStrings>();
    bool editorMode_ = false;
    bool editModified_ = false;
    std::string editText_;
    TWinControl* shownControl_ = nullptr;
    int paintRow_ = -1;        ///< grid row being painted; -1 outside painting
    int paintCurrentRow_ = -1; ///< grid row of the current record while painting
    int pressedTitleCol_ = -1; ///< title cell under a mouse press with title buttons

    void LinkActiveChanged();
    void LinkDataChanged();
    void LinkLayoutChanged();
    void LinkRecordChanged(TField* field);
    void LinkFocusControl(TField* field);
    void UpdateBufferCount();

    std::vector<TField*> ColumnFields() const;
    int FirstScrollableCol() const { return IndicatorOffset() + fixedCols_; }
    int ColumnLineWidth() const { return options_.Contains(dgColLines) ? gridLineWidth_ : 0; }
    int RowLineWidth() const { return options_.Contains(dgRowLines) ? gridLineWidth_ : 0; }
    int TitleHeight() const;
    /// The top of a row in client coordinates.
    int RowTop(int row) const;
    int ColumnLeft(int col) const;
    void ScrollInView(int col);
    void MoveCol(int col, bool fireEvents);
    /// Moves the dataset so that data row `row` of the window becomes current.
    void MoveToRow(int row);
    void NextCell(bool goForward);
    void AppendOrNext();
    void InsertRecord();
    void DeleteRecord();
    bool CanInsert() const;
    bool BeginCellEdit();
    void TypeIntoCell(char32_t key);
    bool IsCheckBoxCell(const TField* field, std::string* values = nullptr) const;
    bool IsChecked(TField* field) const;
    void ToggleCheckBox();
    bool ShowCellControl(char32_t key);
    std::string BookmarkText(const TBookmark& bookmark) const;
    void PruneSelection();
    bool HighlightCell(int col, int row) const;
    TGridDrawState CellState(int col, int row) const;
    void PaintGridLines();
    void DrawCellText(const TRect& rect, const std::string& text, TAlignment alignment);
};
