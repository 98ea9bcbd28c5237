/*
 * Shows the visible fields of the linked data set as columns and the link's buffered records as
 * rows, with a title row when FixedRows() is above zero and indicator columns before
 * IndicatorOffset(). A TGridDataLink passes the data set's notifications to the Link* methods,
 * which end or keep the inline editor, move or hide the control shown over a cell, and repaint.
 * Typed text collects in editText_ while editorMode_ is set and reaches the field only through
 * ApplyEditText, which the moving methods call before they change record or column. The data set's
 * ControlType lines, "field;kind;parameters", turn cells into check boxes that switch between two
 * values or into cells edited by a named control of the form. Painting and ReadRowRecord point the
 * link at each buffered record in turn, with paintRow_ marking that row so Row() and IsActiveRow()
 * answer for it, and then restore the active record.
 */
#include "platform/dataaware/DataGrid.h"

#include "platform/controls/AppDriver.h"
#include "platform/controls/Forms.h"
#include "platform/dataaware/DBCtrls.h"
#include "platform/dataaware/DataCombo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Dialogs.h"

#include <algorithm>

namespace {

// The kinds are compared with SameText, so a ControlType line may spell them in any case.
constexpr const char* CheckBoxKind = "CheckBox";
constexpr const char* CustomEditKind = "CustomEdit";

/// The part of a ";"-separated text before the first separator, and the rest after it.
std::string CutItem(std::string& rest) {
    // For example, rest "Active;CheckBox;Y;N" gives "Active" and leaves "CheckBox;Y;N". Without a
    // ';' the whole text is the item and rest becomes empty, so further calls give empty items.
    // Only the returned item is trimmed; the rest keeps its spaces.
    std::size_t end = rest.find(';');
    std::string item = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return Trim(item);
}

int TextHeightOf(const TFont& font) {
    // The height of one digit is the line height that row and title heights are built from.
    return MeasureText(font, "0").cy;
}

} // namespace

const TEnumInfo& TypeInfoOf(TDataGridOption) {
    // The function-local static is built on the first call and shared by all later ones.
    static const TEnumInfo info{"TDataGridOption",
                                {"dgEditing", "dgTitles", "dgIndicator", "dgColumnResize",
                                 "dgColLines", "dgRowLines", "dgTabs", "dgRowSelect",
                                 "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit",
                                 "dgMultiSelect", "dgWordWrap"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TDataGridKeyOption) {
    static const TEnumInfo info{"TDataGridKeyOption",
                                {"dgEnterToTab", "dgAllowDelete", "dgAllowInsert"}};
    return info;
}

// ---- the link -------------------------------------------------------------------------

class TDataGrid::TGridDataLink : public TDataLink {
public:
    // The link holds a reference to the grid, which owns it through link_; the destructor detaches
    // it from its source first.
    explicit TGridDataLink(TDataGrid& grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_.LinkActiveChanged(); }
    void DataSetChanged() override { grid_.LinkDataChanged(); }
    // A scroll gets the same handling as a data change, so the cell control and an unused editor
    // follow the new current record.
    void DataSetScrolled(int) override { grid_.LinkDataChanged(); }
    void LayoutChanged() override { grid_.LinkLayoutChanged(); }
    void RecordChanged(TField* field) override { grid_.LinkRecordChanged(field); }
    // When the link asks for pending input to be put into the record, the grid writes its edit
    // text, if any.
    void UpdateData() override { grid_.ApplyEditText(); }
    void EditingChanged() override { grid_.Invalidate(); }
    void FocusControl(TField* field) override { grid_.LinkFocusControl(field); }

private:
    TDataGrid& grid_;
};

// ---- life -----------------------------------------------------------------------------

const TClassInfo& TDataGrid::StaticClass() {
    // The registry learns the published properties and events from this builder; Selected is
    // published with a getter only.
    return DescribeClass<TDataGrid>([](TClassBuilder<TDataGrid>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Object("DataSource", &TDataGrid::DataSource, &TDataGrid::SetDataSource);
        c.Prop("FixedCols", &TDataGrid::FixedCols, &TDataGrid::SetFixedCols);
        c.Prop("GridLineWidth", &TDataGrid::GridLineWidth, &TDataGrid::SetGridLineWidth);
        c.Prop("KeyOptions", &TDataGrid::KeyOptions, &TDataGrid::SetKeyOptions);
        c.Prop("Options", &TDataGrid::Options, &TDataGrid::SetOptions);
        c.Prop("ReadOnly", &TDataGrid::ReadOnly, &TDataGrid::SetReadOnly);
        c.Object("Selected", &TDataGrid::Selected);
        c.Prop("TitleAlignment", &TDataGrid::TitleAlignment, &TDataGrid::SetTitleAlignment);
        c.Prop("TitleButtons", &TDataGrid::TitleButtons, &TDataGrid::SetTitleButtons);
        c.Prop("TitleColor", &TDataGrid::TitleColor, &TDataGrid::SetTitleColor, ColorType());
        c.Object("TitleFont", &TDataGrid::TitleFont, &TDataGrid::SetTitleFont);
        c.Object("TitleImageList", &TDataGrid::TitleImageList, &TDataGrid::SetTitleImageList);
        c.Prop("TitleLines", &TDataGrid::TitleLines, &TDataGrid::SetTitleLines);
        c.Event("OnCalcCellColors", &TDataGrid::OnCalcCellColors);
        c.Event("OnCalcTitleAttributes", &TDataGrid::OnCalcTitleAttributes);
        c.Event("OnCalcTitleImage", &TDataGrid::OnCalcTitleImage);
        c.Event("OnColEnter", &TDataGrid::OnColEnter);
        c.Event("OnColExit", &TDataGrid::OnColExit);
        c.Event("OnTitleButtonClick", &TDataGrid::OnTitleButtonClick);
    });
}
REGISTER_CLASS(TDataGrid)

TDataGrid::TDataGrid(TComponent* owner)
    : TCustomControl(owner), link_(std::make_unique<TGridDataLink>(*this)) {
    // The title font sets TitleHeight, which changes how many data rows fit, so the buffer count
    // is redone as well as the paint.
    titleFont_->OnChange = [this](TObject*) {
        UpdateBufferCount();
        Invalidate();
    };
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
    // The link's buffer is sized to the rows that fit once the default bounds are set.
    UpdateBufferCount();
}

TDataGrid::~TDataGrid() {
    // The link is cut from its source while the grid is still whole, so no notification reaches a
    // grid that is being destroyed.
    link_->SetDataSource(nullptr);
}

void TDataGrid::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    // The image list and the shown cell control register FreeNotification (in SetTitleImageList
    // and ShowCellControl); their pointers are dropped here when they go away.
    if (component == titleImages_)
        titleImages_ = nullptr;
    if (component == shownControl_)
        shownControl_ = nullptr;
}

// ---- data -----------------------------------------------------------------------------

TDataSource* TDataGrid::DataSource() const {
    return link_->DataSource();
}

void TDataGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
}

TDataSet* TDataGrid::DataSet() const {
    return link_->DataSet();
}

const TDataLink& TDataGrid::DataLink() const {
    return *link_;
}

void TDataGrid::LinkActiveChanged() {
    // Any change of activation ends inline editing and drops text that was not applied.
    editorMode_ = editModified_ = false;
    if (!link_->Active()) {
        selected_->Clear();
        // A cell control that holds the focus is left visible so its input is not cut off.
        if (shownControl_ && !shownControl_->Focused()) {
            shownControl_->SetVisible(false);
            shownControl_ = nullptr;
        }
    }
    UpdateBufferCount();
    Invalidate();
}

void TDataGrid::LinkDataChanged() {
    // A control over a cell follows the current record; one that still has the focus stays
    // (it is bound to the field, so it shows the new record).
    if (shownControl_) {
        if (shownControl_->Focused()) {
            // Row() follows the link's active record, so the control moves to the new current row.
            shownControl_->SetBoundsRect(CellRect(Col(), Row()));
        } else {
            shownControl_->SetVisible(false);
            shownControl_ = nullptr;
        }
    }
    // A modified editor stays open with its pending text across the change; an untouched one
    // closes.
    if (!editModified_)
        editorMode_ = false; // an unused editor does not follow the record
    Invalidate();
}

void TDataGrid::LinkLayoutChanged() {
    Invalidate();
}

void TDataGrid::LinkRecordChanged(TField* field) {
    // An untouched editor takes the new field text when the record changed; a null field means the
    // whole record changed.
    if (editorMode_ && !editModified_ && (!field || field == SelectedField()))
        if (TField* selected = SelectedField())
            editText_ = selected->Text();
    Invalidate();
}

void TDataGrid::LinkFocusControl(TField* field) {
    int col = ColumnOf(field);
    if (col < FirstScrollableCol())
        return;
    // Only a column the user can move to is made current; focus is taken only when the grid sits
    // on a form.
    SetCol(col);
    if (CanFocus() && GetParentForm(this))
        SetFocus();
}

void TDataGrid::UpdateBufferCount() {
    // The buffer count equals VisibleRowCount(), so the link holds the records that can be drawn.
    if (link_)
        link_->SetBufferCount(VisibleRowCount());
}

// ---- options --------------------------------------------------------------------------

void TDataGrid::SetOptions(TDataGridOptions options) {
    // Turning off multi-select drops the whole selection.
    if (!options.Contains(dgMultiSelect))
        selected_->Clear();
    options_ = options;
    UpdateBufferCount();
    Invalidate();
}

void TDataGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (readOnly)
        HideEditor();
    Invalidate();
}

void TDataGrid::SetTitleLines(int lines) {
    // At least one title line is kept, even for zero or negative input.
    titleLines_ = std::max(lines, 1);
    UpdateBufferCount();
    Invalidate();
}

void TDataGrid::SetTitleColor(TColor color) {
    titleColor_ = color;
    Invalidate();
}

void TDataGrid::SetTitleAlignment(TAlignment alignment) {
    titleAlignment_ = alignment;
    Invalidate();
}

void TDataGrid::SetTitleImageList(TCustomImageList* images) {
    titleImages_ = images;
    if (images)
        images->FreeNotification(this);
    Invalidate();
}

void TDataGrid::SetFixedCols(int count) {
    // Negative counts are stored as zero.
    fixedCols_ = std::max(count, 0);
    Invalidate();
}

void TDataGrid::SetGridLineWidth(int width) {
    // Negative widths are stored as zero.
    gridLineWidth_ = std::max(width, 0);
    UpdateBufferCount();
    Invalidate();
}

int TDataGrid::DefaultRowHeight() const {
    // Zero means automatic: digit height plus 6, e.g. a 13-pixel digit gives 19-pixel rows.
    return defaultRowHeight_ > 0 ? defaultRowHeight_ : TextHeightOf(*Font()) + 6;
}

void TDataGrid::SetDefaultRowHeight(int height) {
    // Zero switches back to the automatic height; negative values count as zero.
    defaultRowHeight_ = std::max(height, 0);
    UpdateBufferCount();
    Invalidate();
}

void TDataGrid::Resize() {
    TCustomControl::Resize();
    UpdateBufferCount();
}

void TDataGrid::FontChanged() {
    TCustomControl::FontChanged();
    UpdateBufferCount();
    Invalidate();
}

// ---- columns --------------------------------------------------------------------------

std::vector<TField*> TDataGrid::ColumnFields() const {
    // Visible fields in the data set's order; empty while the link is inactive.
    std::vector<TField*> fields;
    TDataSet* dataSet = DataSet();
    if (!link_->Active() || !dataSet)
        return fields;
    for (TField* field : dataSet->Fields())
        if (field->Visible())
            fields.push_back(field);
    return fields;
}

// FieldCount and Fields run for every cell the grid draws: they count the visible fields in
// place rather than list them.
int TDataGrid::FieldCount() const {
    TDataSet* dataSet = DataSet();
    if (!link_->Active() || !dataSet)
        return 0;
    int count = 0;
    for (TField* field : dataSet->Fields())
        count += field->Visible() ? 1 : 0;
    return count;
}

TField* TDataGrid::Fields(int index) const {
    TDataSet* dataSet = DataSet();
    if (!link_->Active() || !dataSet || index < 0)
        return nullptr;
    // The index counts down over visible fields only: with A visible, B hidden, C visible, index 1
    // gives C. Past the end or below zero gives null.
    for (TField* field : dataSet->Fields())
        if (field->Visible() && index-- == 0)
            return field;
    return nullptr;
}

TField* TDataGrid::ColumnField(int col) const {
    // Indicator columns map to negative indexes and so to null.
    return Fields(col - IndicatorOffset());
}

int TDataGrid::ColumnOf(const TField* field) const {
    std::vector<TField*> fields = ColumnFields();
    auto found = std::find(fields.begin(), fields.end(), field);
    // A null field or one that is not a visible column gives -1.
    if (!field || found == fields.end())
        return -1;
    return static_cast<int>(found - fields.begin()) + IndicatorOffset();
}

int TDataGrid::ColWidths(int col) const {
    // Columns outside 0..ColCount()-1 have no width; indicator columns use the fixed
    // IndicatorWidth.
    if (col < 0 || col >= ColCount())
        return 0;
    if (col < IndicatorOffset())
        return IndicatorWidth;
    TField* field = ColumnField(col);
    auto set = widths_.find(UpperCase(field->FieldName()));
    // A width set by SetColWidths counts only while the field's DisplayWidth is still the one
    // recorded with it.
    if (set != widths_.end() && set->second.DisplayWidth == field->DisplayWidth())
        return set->second.Pixels;
    // Otherwise the width follows the field: 10 characters with 7-pixel digits give 10*7+4 = 74
    // pixels.
    return field->DisplayWidth() * MeasureText(*Font(), "0").cx + 4;
}

void TDataGrid::SetColWidths(int col, int width) {
    TField* field = ColumnField(col);
    if (!field)
        return;
    // Widths are keyed by upper-case field name, so they survive columns shifting; recording
    // DisplayWidth lets a later change of it override this width.
    widths_[UpperCase(field->FieldName())] = {std::max(width, 0), field->DisplayWidth()};
    Invalidate();
}

int TDataGrid::LeftCol() const {
    int first = FirstScrollableCol();
    // The stored leftCol_ may be stale after columns change; it is clamped into
    // first..ColCount()-1, e.g. 1..3 with one fixed column and four columns.
    return std::clamp(leftCol_, first, std::max(first, ColCount() - 1));
}

void TDataGrid::SetLeftCol(int col) {
    leftCol_ = col;
    Invalidate();
}

// Fixed columns come first, then the columns from LeftCol(); each adds its width plus the column
// line. Columns scrolled off to the left give -1.
int TDataGrid::ColumnLeft(int col) const {
    int x = 0;
    int first = FirstScrollableCol();
    for (int c = 0; c < first && c < ColCount(); ++c) {
        if (c == col)
            return x;
        x += ColWidths(c) + ColumnLineWidth();
    }
    for (int c = LeftCol(); c < ColCount(); ++c) {
        if (c == col)
            return x;
        x += ColWidths(c) + ColumnLineWidth();
    }
    return -1;
}

void TDataGrid::ScrollInView(int col) {
    if (col < FirstScrollableCol() || col >= ColCount())
        return;
    // Scrolling left sets the left column directly; scrolling right advances it one column at a
    // time until the column's right edge fits or it is the leftmost.
    if (col < LeftCol()) {
        leftCol_ = col;
        return;
    }
    leftCol_ = LeftCol();
    while (leftCol_ < col && ColumnLeft(col) + ColWidths(col) > ClientWidth())
        ++leftCol_;
}

// ---- rows -----------------------------------------------------------------------------

int TDataGrid::TitleHeight() const {
    // Each title line is digit height plus 2, plus 4 overall: two lines of a 13-pixel font give
    // 2*15+4 = 34.
    return titleLines_ * (TextHeightOf(*titleFont_) + 2) + 4;
}

int TDataGrid::RowCount() const {
    // Rows count only the link's buffered records, not every record in the data set.
    return FixedRows() + (link_->Active() ? link_->RecordCount() : 0);
}

int TDataGrid::RowHeights(int row) const {
    if (row < 0)
        return 0;
    return row < FixedRows() ? TitleHeight() : DefaultRowHeight();
}

int TDataGrid::VisibleRowCount() const {
    // With client height 120, no footer, a 19-pixel title, 19-pixel rows and 1-pixel lines:
    // (120-19-1)/(19+1) = 5 rows. At least 1 is returned.
    int available = ClientHeight() - FooterHeight();
    if (FixedRows() > 0)
        available -= TitleHeight() + RowLineWidth();
    return std::max(1, available / (DefaultRowHeight() + RowLineWidth()));
}

int TDataGrid::Row() const {
    // While a row is painted or read, Row() is that row instead of the current one.
    if (paintRow_ >= 0)
        return paintRow_;
    return FixedRows() + (link_->Active() ? link_->ActiveRecord() : 0);
}

// ---- current column -------------------------------------------------------------------

int TDataGrid::Col() const {
    // The column is found by field name first, so it stays on the same field when fields before it
    // are shown or hidden; otherwise the stored index is clamped into range.
    std::vector<TField*> fields = ColumnFields();
    int first = FirstScrollableCol();
    int last = IndicatorOffset() + static_cast<int>(fields.size()) - 1;
    // With no data columns the first scrollable column stands in.
    if (last < first)
        return first;
    for (int col = first; col <= last && !selectedName_.empty(); ++col)
        if (SameText(fields[col - IndicatorOffset()]->FieldName(), selectedName_))
            return col;
    return std::clamp(selectedCol_, first, last);
}

void TDataGrid::SetCol(int col) {
    MoveCol(col, true);
}

void TDataGrid::MoveCol(int col, bool fireEvents) {
    int first = FirstScrollableCol();
    int last = ColCount() - 1;
    if (last < first)
        return;
    col = std::clamp(col, first, last);
    // Moving to the column that is already current only scrolls it into view, without events.
    if (col == Col()) {
        ScrollInView(col);
        return;
    }
    // Pending text is written and the cell control hidden while the old column is still current;
    // OnColExit sees the old column, OnColEnter the new one.
    ApplyEditText();
    HideCellControl();
    if (fireEvents)
        OnColExit(this);
    selectedCol_ = col;
    selectedName_ = ColumnField(col)->FieldName();
    ScrollInView(col);
    Invalidate();
    if (fireEvents)
        OnColEnter(this);
}

void TDataGrid::SetSelectedField(TField* field) {
    int col = ColumnOf(field);
    if (col >= FirstScrollableCol())
        SetCol(col);
}

// ---- geometry -------------------------------------------------------------------------

TRect TDataGrid::CellRect(int col, int row) const {
    // Out-of-range cells and columns scrolled off to the left give an empty rectangle; rows below
    // the client area still get one.
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    int x = ColumnLeft(col);
    if (x < 0)
        return {};
    return Bounds(x, RowTop(row), ColWidths(col), RowHeights(row));
}

int TDataGrid::RowTop(int row) const {
    if (row < FixedRows())
        return 0;
    // With a 19-pixel title, 19-pixel rows, 1-pixel lines and one fixed row, row 2 starts at 20 +
    // 1*20 = 40.
    int top = FixedRows() > 0 ? TitleHeight() + RowLineWidth() : 0;
    return top + (row - FixedRows()) * (DefaultRowHeight() + RowLineWidth());
}

bool TDataGrid::MouseToCell(int x, int y, int& col, int& row) const {
    // Each cell's hit area includes its grid line to the right and below; every column and row is
    // scanned and the last match kept.
    col = row = -1;
    for (int c = 0; c < ColCount(); ++c) {
        int left = ColumnLeft(c);
        if (left >= 0 && x >= left && x < left + ColWidths(c) + ColumnLineWidth())
            col = c;
    }
    for (int r = 0; r < RowCount(); ++r) {
        int top = RowTop(r);
        if (y >= top && y < top + RowHeights(r) + RowLineWidth())
            row = r;
    }
    if (col < 0 || row < 0) {
        col = row = -1;
        return false;
    }
    return true;
}

// ---- selected records -----------------------------------------------------------------

std::string TDataGrid::BookmarkText(const TBookmark& bookmark) const {
    // Selected holds bookmarks as decimal ids; SelectedBookmark parses them back and gives an
    // empty bookmark for text that does not parse.
    return std::to_string(bookmark.Id);
}

TBookmark TDataGrid::SelectedBookmark(int index) const {
    if (index < 0 || index >= selected_->Count())
        return {};
    try {
        return {std::stoull(selected_->Strings(index))};
    } catch (const std::exception&) {
        return {};
    }
}

bool TDataGrid::IsSelectedRecord() const {
    TDataSet* dataSet = DataSet();
    TBookmark bookmark = dataSet ? dataSet->ActiveBookmark() : TBookmark{};
    // A record without a bookmark never counts as selected.
    return bookmark && selected_->IndexOf(BookmarkText(bookmark)) >= 0;
}

void TDataGrid::SelectRecord() {
    TDataSet* dataSet = DataSet();
    TBookmark bookmark = dataSet ? dataSet->ActiveBookmark() : TBookmark{};
    // Adding is skipped for an empty bookmark or one already listed, so the list holds no
    // duplicates.
    if (!bookmark || IsSelectedRecord())
        return;
    selected_->Add(BookmarkText(bookmark));
    Invalidate();
}

void TDataGrid::UnselectRecord() {
    TDataSet* dataSet = DataSet();
    TBookmark bookmark = dataSet ? dataSet->ActiveBookmark() : TBookmark{};
    int index = bookmark ? selected_->IndexOf(BookmarkText(bookmark)) : -1;
    if (index < 0)
        return;
    selected_->Delete(index);
    Invalidate();
}

void TDataGrid::ToggleSelection() {
    if (IsSelectedRecord())
        UnselectRecord();
    else
        SelectRecord();
}

void TDataGrid::SelectAll() {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return;
    // The walk over every record runs with controls disabled and the list in update mode; both are
    // undone on success and on a throw, which is rethrown, and the old position is restored only
    // when a bookmark was obtained.
    dataSet->CheckBrowseMode();
    TBookmark saved = dataSet->GetBookmark();
    dataSet->DisableControls();
    selected_->BeginUpdate();
    try {
        selected_->Clear();
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            selected_->Add(BookmarkText(dataSet->GetBookmark()));
        if (saved)
            dataSet->GotoBookmark(saved);
    } catch (...) {
        selected_->EndUpdate();
        dataSet->EnableControls();
        throw;
    }
    selected_->EndUpdate();
    dataSet->EnableControls();
    Invalidate();
}

void TDataGrid::UnselectAll() {
    selected_->Clear();
    Invalidate();
}

void TDataGrid::RefreshSelection() {
    TDataSet* dataSet = DataSet();
    // Walking backward keeps the indexes of unvisited entries stable while entries are deleted;
    // with no data set every entry goes.
    for (int i = selected_->Count() - 1; i >= 0; --i)
        if (!dataSet || !dataSet->BookmarkValid(SelectedBookmark(i)))
            selected_->Delete(i);
}

// ---- control types --------------------------------------------------------------------

std::string TDataGrid::ControlTypeOf(const std::string& fieldName, std::string* parameters) const {
    // The first line whose first item matches the name ignoring case wins: "Active; CheckBox ;Y;N"
    // gives "CheckBox" and parameters "Y;N".
    TDataSet* dataSet = DataSet();
    if (!dataSet || fieldName.empty())
        return {};
    for (const std::string& line : *dataSet->ControlType()) {
        std::string rest = line;
        if (!SameText(CutItem(rest), fieldName))
            continue;
        std::string kind = CutItem(rest);
        if (parameters)
            *parameters = rest;
        return kind;
    }
    return {};
}

void TDataGrid::SetControlType(const std::string& fieldName, const std::string& kind,
                               const std::string& parameters) {
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    TStrings* lines = dataSet->ControlType();
    // Only the first matching line is replaced or, for an empty kind, deleted; with no match a new
    // line is appended.
    int index = -1;
    for (int i = 0; i < lines->Count() && index < 0; ++i) {
        std::string rest = lines->Strings(i);
        if (SameText(CutItem(rest), fieldName))
            index = i;
    }
    // Empty parameters leave the line as "field;kind" without a trailing separator.
    std::string line = fieldName + ";" + kind + (parameters.empty() ? "" : ";" + parameters);
    if (kind.empty()) {
        if (index >= 0)
            lines->Delete(index);
    } else if (index >= 0) {
        lines->SetStrings(index, line);
    } else {
        lines->Add(line);
    }
    Invalidate();
}

TWinControl* TDataGrid::CellControl(const TField* field) const {
    std::string parameters;
    // The first CustomEdit parameter names the control, looked up among the grid owner's
    // components and then the parent form's.
    if (!field || !SameText(ControlTypeOf(field->FieldName(), &parameters), CustomEditKind))
        return nullptr;
    std::string name = CutItem(parameters);
    TComponent* found = Owner() ? Owner()->FindComponent(name) : nullptr;
    if (TCustomForm* form = GetParentForm(this); !found && form)
        found = form->FindComponent(name);
    // A component that is not a windowed control gives null, so the cell behaves as a plain text
    // cell.
    return dynamic_cast<TWinControl*>(found);
}

bool TDataGrid::IsCheckBoxCell(const TField* field, std::string* values) const {
    return field && SameText(ControlTypeOf(field->FieldName(), values), CheckBoxKind);
}

bool TDataGrid::IsChecked(TField* field) const {
    std::string values;
    if (!IsCheckBoxCell(field, &values))
        return false;
    // A cell is checked only when the display text equals the first value ignoring case; any other
    // text, a null included, reads unchecked.
    return SameText(field->DisplayText(), CutItem(values));
}

std::string TDataGrid::CellText(TField* field) const {
    if (!field)
        return {};
    // A combo with MapList shows the display text for a stored code; a null field shows nothing.
    if (auto* combo = dynamic_cast<TDataComboBox*>(CellControl(field)))
        return field->IsNull() ? std::string() : combo->DisplayTextOf(field->Text());
    return field->DisplayText();
}

// ---- editing --------------------------------------------------------------------------

bool TDataGrid::CanEditCell() const {
    TField* field = SelectedField();
    // Editing needs a field, an active link, neither grid nor link read-only, dgEditing set and a
    // field that can be modified.
    return field && link_->Active() && !readOnly_ && options_.Contains(dgEditing) &&
           !link_->ReadOnly() && field->CanModify();
}

bool TDataGrid::BeginCellEdit() {
    // When the link cannot enter edit state the result is false and callers beep.
    if (link_->Editing())
        return true;
    link_->Edit();
    return link_->Editing();
}

void TDataGrid::SetEditorMode(bool on) {
    if (!on) {
        ApplyEditText();
        return;
    }
    TField* field = SelectedField();
    // Check-box and custom-control cells never open the inline editor; opening it does not put the
    // data set in edit state, which waits for the first typed key.
    if (editorMode_ || !CanEditCell() || IsCheckBoxCell(field) || CellControl(field))
        return;
    editorMode_ = true;
    editModified_ = false;
    // The editor starts from the field's Text, not its display text.
    editText_ = field->Text();
    Invalidate();
}

void TDataGrid::ApplyEditText() {
    if (!editorMode_)
        return;
    if (editModified_)
        if (TField* field = SelectedField()) {
            // The text is checked against the field before it is set.
            CheckFieldCanHold(field, editText_);
            field->SetText(editText_);
        }
    editModified_ = false;
    editorMode_ = false;
    Invalidate();
}

void TDataGrid::HideEditor() {
    editorMode_ = editModified_ = false;
    if (shownControl_) {
        shownControl_->SetVisible(false);
        shownControl_ = nullptr;
    }
    Invalidate();
}

void TDataGrid::TypeIntoCell(char32_t key) {
    TField* field = SelectedField();
    // The first key typed into a cell replaces its text; a character the field could not
    // hold is refused whole.
    std::string before = editorMode_ ? editText_ : key == '\b' ? field->Text() : std::string();
    // Outside the editor a typed 'a' gives "a", replacing the cell; Backspace starts from the
    // field's text minus its last character; inside the editor the key edits editText_.
    std::string after = key == '\b' ? WithoutLastChar(before) : before + CharToUtf8(key);
    // All checks run before the editor state changes, so a refused key leaves the record and the
    // editor untouched.
    if (!CanEditCell() || !FieldCanHold(field, after) || !BeginCellEdit()) {
        Application->Driver().Beep();
        return;
    }
    editorMode_ = true;
    editText_ = after;
    editModified_ = true;
    Invalidate();
}

void TDataGrid::ToggleCheckBox() {
    TField* field = SelectedField();
    std::string values;
    if (!IsCheckBoxCell(field, &values))
        return;
    if (!CanEditCell() || !BeginCellEdit()) {
        Application->Driver().Beep();
        return;
    }
    bool checked = IsChecked(field);
    // With values "Y;N", a checked cell is set to "N" and any other to "Y".
    std::string checkedValue = CutItem(values);
    std::string uncheckedValue = CutItem(values);
    field->SetText(checked ? uncheckedValue : checkedValue);
}

bool TDataGrid::ShowCellControl(char32_t key) {
    TField* field = SelectedField();
    TWinControl* control = CellControl(field);
    if (!control)
        return false;
    if (!CanEditCell()) {
        Application->Driver().Beep();
        return false;
    }
    // A different control shown earlier is hidden first, which can make it write its input.
    if (shownControl_ && shownControl_ != control)
        HideCellControl();
    // The control is bound to the grid's source and the cell's field only through the published
    // properties it has.
    if (IsPublishedProp(control, "DataSource"))
        SetObjectProp(control, "DataSource", DataSource());
    if (IsPublishedProp(control, "DataField"))
        SetStrProp(control, "DataField", field->FieldName());
    control->SetParent(this);
    control->SetBoundsRect(CellRect(Col(), Row()));
    control->SetVisible(true);
    control->FreeNotification(this);
    // FreeNotification lets Notification clear shownControl_ if the control is freed.
    shownControl_ = control;
    if (control->CanFocus() && GetParentForm(control))
        control->SetFocus();
    if (key) {
        // The typed key replaces what the control shows, as typing into a cell does; a
        // drop-down list keeps its item and lets the key pick another.
        if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
            if (combo->Editable())
                combo->SetText("");
        } else if (auto* edit = dynamic_cast<TCustomEdit*>(control))
            edit->SelectAll();
        // The key reaches the control as a character message, as if typed into it.
        control->Perform(WM_CHAR, key, 0);
    }
    return true;
}

void TDataGrid::HideCellControl() {
    if (!shownControl_)
        return;
    TWinControl* control = shownControl_;
    // Taking the focus back makes the control write its input (or refuse to be left).
    if (control->Focused() && CanFocus())
        SetFocus();
    control->SetVisible(false);
    shownControl_ = nullptr;
}

// ---- moving ---------------------------------------------------------------------------

void TDataGrid::MoveToRow(int row) {
    TDataSet* dataSet = DataSet();
    // With one title row, active record 1 and a click on row 4 the data set moves by 2.
    int distance = row - FixedRows() - link_->ActiveRecord();
    if (!dataSet || distance == 0)
        return;
    ApplyEditText();
    dataSet->MoveBy(distance);
}

bool TDataGrid::CanInsert() const {
    TDataSet* dataSet = DataSet();
    return dataSet && link_->Active() && keyOptions_.Contains(dgAllowInsert) && !readOnly_ &&
           options_.Contains(dgEditing) && !link_->ReadOnly() && dataSet->CanModify();
}

void TDataGrid::AppendOrNext() {
    TDataSet* dataSet = DataSet();
    if (dataSet->State() == dsInsert && !dataSet->Modified())
        return; // the new empty record: no second one
    ApplyEditText();
    dataSet->Next();
    // Appending happens only at the end and when CanInsert() allows it.
    if (dataSet->Eof() && CanInsert())
        dataSet->Append();
}

void TDataGrid::NextCell(bool goForward) {
    TDataSet* dataSet = DataSet();
    ApplyEditText();
    int col = Col();
    int first = FirstScrollableCol();
    int last = ColCount() - 1;
    // Past the last column the move goes to the first column of the next record, before the first
    // column to the last column of the prior one.
    if (goForward && col < last) {
        SetCol(col + 1);
    } else if (!goForward && col > first) {
        SetCol(col - 1);
    } else if (goForward) {
        TBookmark before = dataSet->GetBookmark();
        AppendOrNext();
        // The column wraps only when the record changed or a new record was appended.
        if (dataSet->State() == dsInsert || !(dataSet->GetBookmark() == before))
            SetCol(first);
    } else {
        dataSet->Prior();
        // At the first record Prior leaves the position and the column stays.
        if (!dataSet->Bof())
            SetCol(last);
    }
}

void TDataGrid::InsertRecord() {
    if (!CanInsert())
        return;
    ApplyEditText();
    DataSet()->Insert();
}

void TDataGrid::DeleteRecord() {
    TDataSet* dataSet = DataSet();
    // Deleting needs dgAllowDelete, no read-only grid or link, a data set that can be modified and
    // a record to delete.
    bool allowed = keyOptions_.Contains(dgAllowDelete) && !readOnly_ && !link_->ReadOnly() &&
                   dataSet->CanModify() && !dataSet->IsEmpty();
    if (!allowed)
        return;
    if (options_.Contains(dgConfirmDelete) &&
        MessageDlg("Delete record?", mtConfirmation, mbOKCancel) != mrOk)
        return;
    // The editor and cell control are dropped without writing their input before the record goes.
    HideEditor();
    dataSet->Delete();
    // Bookmarks of records that are gone are dropped from the selection.
    RefreshSelection();
}

// ---- keys and mouse -------------------------------------------------------------------

bool TDataGrid::WantsKey(Word key, TShiftState shift) const {
    switch (key) {
    case VK_TAB:
        // Tab is the grid's only with dgTabs and without Ctrl; Enter when it moves or the editor
        // is open; Escape when there is input or an edit to cancel.
        return options_.Contains(dgTabs) && !shift.Contains(ssCtrl);
    case VK_RETURN:
        return keyOptions_.Contains(dgEnterToTab) || editorMode_;
    case VK_ESCAPE:
        return editorMode_ || link_->Editing();
    default:
        return false;
    }
}

void TDataGrid::DefaultKeyDown(Word key, TShiftState shift) {
    TDataSet* dataSet = DataSet();
    if (!link_->Active() || !dataSet)
        return;
    bool ctrl = shift.Contains(ssCtrl);
    switch (key) {
    case VK_UP:
        ApplyEditText();
        dataSet->Prior();
        break;
    case VK_DOWN:
        AppendOrNext();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        ApplyEditText();
        // Page keys move by the number of visible rows.
        dataSet->MoveBy(key == VK_NEXT ? VisibleRowCount() : -VisibleRowCount());
        break;
    case VK_HOME:
    case VK_END:
        if (ctrl) {
            ApplyEditText();
            // Ctrl+Home and Ctrl+End move records; without Ctrl they move to the first and last
            // column.
            key == VK_HOME ? dataSet->First() : dataSet->Last();
        } else {
            SetCol(key == VK_HOME ? FirstScrollableCol() : ColCount() - 1);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // While the inline editor is open, Left and Right leave the column unchanged.
        if (!editorMode_)
            SetCol(Col() + (key == VK_RIGHT ? 1 : -1));
        break;
    case VK_TAB:
        NextCell(!shift.Contains(ssShift));
        break;
    case VK_RETURN:
        if (keyOptions_.Contains(dgEnterToTab))
            NextCell(true);
        else
            SetEditorMode(!editorMode_);
        break;
    case VK_F2:
        SetEditorMode(true);
        break;
    case VK_ESCAPE:
        // The first Escape drops the cell's input, the next one the record's changes.
        if (EditorModified()) {
            editText_ = SelectedField() ? SelectedField()->Text() : std::string();
            editModified_ = false;
            editorMode_ = false;
        } else {
            editorMode_ = false;
            if (link_->Editing())
                dataSet->Cancel();
        }
        Invalidate();
        break;
    case VK_INSERT:
        // Only a plain Insert inserts; a plain Delete does nothing, Ctrl+Delete deletes.
        if (!ctrl && !shift.Contains(ssShift))
            InsertRecord();
        break;
    case VK_DELETE:
        if (ctrl)
            DeleteRecord();
        break;
    case VK_SPACE:
        ToggleCheckBox();
        break;
    default:
        break;
    }
}

void TDataGrid::DefaultKeyPress(char32_t key) {
    // Only Backspace and characters from space up are typing; other control characters are
    // ignored.
    bool typed = key == '\b' || key >= 0x20;
    TField* field = SelectedField();
    if (!typed || !field || !link_->Active() || IsCheckBoxCell(field))
        return;
    // Cells with a custom control pass the key to that control instead of the inline editor.
    if (CellControl(field)) {
        ShowCellControl(key);
        return;
    }
    TypeIntoCell(key);
}

bool TDataGrid::ChildKey(Word key, TShiftState shift) {
    if (!shownControl_ || (key != VK_RETURN && key != VK_ESCAPE))
        return false;
    // Escape resets the bound control's link before the focus returns to the grid and the control
    // would write its input.
    if (key == VK_ESCAPE)
        if (auto* bound = dynamic_cast<TDataFieldBinding*>(shownControl_))
            bound->DataLink().Reset();
    HideCellControl();
    if (key == VK_RETURN && keyOptions_.Contains(dgEnterToTab))
        NextCell(true);
    return true;
}

void TDataGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A press first hides the cell control, which may write its input, and takes the focus before
    // moving.
    HideCellControl();
    if (CanFocus() && GetParentForm(this) && !Focused())
        SetFocus();
    pressedTitleCol_ = -1;
    int col = -1;
    int row = -1;
    if (button == mbLeft && link_->Active() && MouseToCell(x, y, col, row)) {
        if (row < FixedRows()) {
            if (titleButtons_ && ColumnField(col))
                pressedTitleCol_ = col;
        } else {
            // Whether the cell was current is taken before moving, so only a second click on the
            // current cell toggles a check box or shows its control.
            bool wasCurrent = row == Row() && col == Col();
            MoveToRow(row);
            if (col >= FirstScrollableCol())
                SetCol(col);
            // Ctrl+click with multi-select toggles the clicked record after moving to it.
            if (shift.Contains(ssCtrl) && options_.Contains(dgMultiSelect))
                ToggleSelection();
            else if (wasCurrent && IsCheckBoxCell(SelectedField()))
                ToggleCheckBox();
            else if (wasCurrent && CellControl(SelectedField()))
                ShowCellControl(0);
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TDataGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    int col = -1;
    int row = -1;
    // A title click fires only when press and release fall in the same title column.
    if (pressedTitleCol_ >= 0 && MouseToCell(x, y, col, row) && row < FixedRows() &&
        col == pressedTitleCol_)
        TitleClick(ColumnField(col));
    pressedTitleCol_ = -1;
    TCustomControl::MouseUp(button, shift, x, y);
}

void TDataGrid::TitleClick(TField* field) {
    if (field)
        OnTitleButtonClick(this, field->FieldName());
}

void TDataGrid::DoExit() {
    // Leaving the grid writes pending text and hides the cell control without taking the focus
    // back.
    ApplyEditText();
    if (shownControl_) {
        shownControl_->SetVisible(false);
        shownControl_ = nullptr;
    }
    TDataSet* dataSet = DataSet();
    // With dgCancelOnExit, an appended or inserted record that was not modified is dropped on
    // exit.
    if (options_.Contains(dgCancelOnExit) && dataSet && dataSet->State() == dsInsert &&
        !dataSet->Modified())
        dataSet->Cancel();
    TCustomControl::DoExit();
}

// ---- painting -------------------------------------------------------------------------

int TDataGrid::RowRecNo() const {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active())
        return -1;
    // The number is 1-based from the record's position; rows without a position get -1.
    TViewPosition position = dataSet->ActivePosition();
    if (position.IsNone())
        return -1;
    if (dataSet->State() == dsInsert) {
        TViewPosition current = dataSet->CurrentPosition();
        if (position == current)
            return -1; // the new record has no number yet
        // During an insert the new row has no number and rows after it keep their old numbers:
        // position 4 after an insert at 3 shows 4, not 5.
        if (position > current)
            return position.Value(); // the records after it count as before
    }
    return position.Value() + 1;
}

bool TDataGrid::IsActiveRow() const {
    // Outside painting every question is about the current row; during painting only the row of
    // the current record is active.
    return paintRow_ < 0 || paintRow_ == paintCurrentRow_;
}

bool TDataGrid::HighlightCell(int col, int row) const {
    if (col < FirstScrollableCol() || row < FixedRows())
        return false;
    // Selected records stay highlighted even when the grid has no focus.
    if (options_.Contains(dgMultiSelect) && IsSelectedRecord())
        return true;
    if (!IsActiveRow() || !(Focused() || options_.Contains(dgAlwaysShowSelection)))
        return false;
    if (options_.Contains(dgRowSelect))
        return true;
    // The cell open in the editor is not highlighted, so its text reads as input.
    return col == Col() && !editorMode_;
}

TGridDrawState TDataGrid::CellState(int col, int row) const {
    TGridDrawState state;
    if (col < FirstScrollableCol() || row < FixedRows())
        state.Include(gdFixed);
    if (HighlightCell(col, row))
        state.Include(gdSelected);
    if (row >= FixedRows() && IsActiveRow() && col == Col() && Focused())
        state.Include(gdFocused);
    return state;
}

void TDataGrid::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
    // Only columns whose left edge lies inside the client area are drawn.
    std::vector<int> cols;
    for (int col = 0; col < ColCount(); ++col) {
        int left = ColumnLeft(col);
        if (left >= 0 && left < ClientWidth())
            cols.push_back(col);
    }
    if (FixedRows() > 0)
        for (int col : cols)
            DrawCell(col, 0, CellRect(col, 0), CellState(col, 0));
    if (link_->Active()) {
        int current = link_->ActiveRecord();
        // paintCurrentRow_ is set before the walk so IsActiveRow() can tell the current record's
        // row while the link points elsewhere.
        paintCurrentRow_ = FixedRows() + current;
        try {
            for (int record = 0; record < link_->RecordCount(); ++record) {
                link_->SetActiveRecord(record);
                paintRow_ = FixedRows() + record;
                for (int col : cols)
                    DrawCell(col, paintRow_, CellRect(col, paintRow_), CellState(col, paintRow_));
            }
        } catch (...) {
            // The active record and paintRow_ are restored on a throw as well, before it is
            // rethrown.
            paintRow_ = -1;
            link_->SetActiveRecord(current);
            throw;
        }
        paintRow_ = -1;
        link_->SetActiveRecord(current);
    }
    PaintGridLines();
}

bool TDataGrid::ReadRowRecord(int row, const std::function<void()>& read) {
    const int record = row - FixedRows();
    // Reading is refused during painting, where paintRow_ is set, and for title rows or rows past
    // the buffer.
    if (!link_->Active() || paintRow_ >= 0 || record < 0 || record >= link_->RecordCount())
        return false;
    const int current = link_->ActiveRecord();
    paintCurrentRow_ = FixedRows() + current;
    link_->SetActiveRecord(record);
    paintRow_ = row;
    try {
        read();
    } catch (...) {
        paintRow_ = -1;
        link_->SetActiveRecord(current);
        throw;
    }
    paintRow_ = -1;
    link_->SetActiveRecord(current);
    return true;
}

void TDataGrid::PaintGridLines() {
    TCanvas* canvas = Canvas();
    int lastRow = RowCount() - 1;
    // Vertical lines end at the last row's bottom or the client's bottom, whichever is higher.
    int bottom = std::min(RowTop(lastRow) + RowHeights(lastRow), ClientHeight());
    int right = 0;
    canvas->Pen()->SetColor(clSilver);
    // The pen is at least 1 pixel wide; vertical lines are drawn only when ColumnLineWidth() is
    // above zero.
    canvas->Pen()->SetWidth(std::max(gridLineWidth_, 1));
    for (int col = 0; col < ColCount(); ++col) {
        int left = ColumnLeft(col);
        if (left < 0 || left >= ClientWidth())
            continue;
        right = left + ColWidths(col);
        if (ColumnLineWidth() > 0) {
            canvas->MoveTo(right, 0);
            canvas->LineTo(right, bottom);
        }
    }
    if (RowLineWidth() == 0)
        return;
    for (int row = 0; row < RowCount(); ++row) {
        int y = RowTop(row) + RowHeights(row);
        if (y >= ClientHeight())
            break;
        canvas->MoveTo(0, y);
        // Horizontal lines stop at the right edge of the last drawn column.
        canvas->LineTo(right, y);
    }
}

void TDataGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
    if (row < FixedRows()) {
        DrawTitleCell(col, rect);
        return;
    }
    if (col < IndicatorOffset()) {
        DrawIndicatorCell(row, rect);
        return;
    }
    TField* field = ColumnField(col);
    TCanvas* canvas = Canvas();
    bool highlight = state.Contains(gdSelected);
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    if (state.Contains(gdFixed)) {
        canvas->Brush()->SetColor(titleColor_);
    } else if (highlight) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->Font()->SetColor(clHighlightText);
    } else {
        canvas->Brush()->SetColor(Color());
    }
    // The handler may change the font and brush after the defaults for fixed, highlighted and
    // plain cells are set.
    DoCalcCellColors(field, state, highlight, canvas->Font(), canvas->Brush());
    DrawDataCell(rect, field, state);
}

void TDataGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font,
                                 TBrush* brush) {
    OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TDataGrid::DoCalcTitleAttributes(TField* field, TFont* font, TBrush* brush,
                                      TAlignment& alignment) {
    OnCalcTitleAttributes(this, field, font, brush, alignment);
}

void TDataGrid::DoCalcTitleImage(TField* field, TTitleImageAttributes& attributes) {
    OnCalcTitleImage(this, field, attributes);
}

void TDataGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) {
    if (IsCheckBoxCell(field)) {
        PaintCheckCell(rect, IsChecked(field));
        return;
    }
    // Only the current row's selected field shows the edit text while the editor is open.
    bool editedCell = editorMode_ && IsActiveRow() && field && field == SelectedField();
    std::string text = editedCell ? editText_ : CellText(field);
    DrawCellText(rect, text, field ? field->Alignment() : taLeftJustify);
}

void TDataGrid::DrawCellText(const TRect& rect, const std::string& text, TAlignment alignment) {
    TCanvas* canvas = Canvas();
    canvas->FillRect(rect);
    if (text.empty())
        return;
    TSize size = canvas->TextExtent(text);
    // Left and right texts keep a 2-pixel margin; centered text in an 80-pixel rectangle with
    // 30-pixel text starts at Left+25.
    int x = rect.Left + 2;
    if (alignment == taRightJustify)
        x = rect.Right - 2 - size.cx;
    else if (alignment == taCenter)
        x = rect.Left + (rect.Width() - size.cx) / 2;
    int y = rect.Top + (rect.Height() - size.cy) / 2;
    canvas->TextRect(rect, x, y, text);
}

void TDataGrid::PaintCheckCell(const TRect& rect, bool checked) {
    TCanvas* canvas = Canvas();
    canvas->FillRect(rect);
    // A 13-pixel box is centered in the cell; FrameRect draws with the brush, so the brush turns
    // black for the frame and then gets its color back.
    constexpr int box = 13;
    int left = rect.Left + (rect.Width() - box) / 2;
    int top = rect.Top + (rect.Height() - box) / 2;
    TColor fill = canvas->Brush()->Color();
    canvas->Brush()->SetColor(clBlack);
    canvas->FrameRect(Bounds(left, top, box, box));
    canvas->Brush()->SetColor(fill);
    if (!checked)
        return;
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetWidth(2);
    // The check mark uses a 2-pixel pen, reset to 1 afterwards.
    canvas->MoveTo(left + 3, top + 6);
    canvas->LineTo(left + 5, top + 9);
    canvas->LineTo(left + 10, top + 3);
    canvas->Pen()->SetWidth(1);
}

void TDataGrid::DrawTitleCell(int col, const TRect& rect) {
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(titleFont_.get());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(titleColor_);
    TField* field = ColumnField(col);
    if (!field) {
        canvas->FillRect(rect);
        return;
    }
    TAlignment alignment = titleAlignment_;
    // The handler may change font, brush and alignment before the label is drawn.
    DoCalcTitleAttributes(field, canvas->Font(), canvas->Brush(), alignment);
    DrawCellText(rect, field->DisplayLabel(), alignment);
    TTitleImageAttributes image;
    DoCalcTitleImage(field, image);
    // An image is drawn only when a list is set and the handler gives an index inside it.
    if (!titleImages_ || image.ImageIndex < 0 || image.ImageIndex >= titleImages_->Count())
        return;
    int width = titleImages_->Width();
    // Images sit at the right by default, 2 pixels from the edge.
    int x = rect.Right - width - 2;
    if (image.Alignment == taLeftJustify)
        x = rect.Left + 2;
    else if (image.Alignment == taCenter)
        x = rect.Left + (rect.Width() - width) / 2;
    int y = rect.Top + (rect.Height() - titleImages_->Height()) / 2;
    titleImages_->Draw(*canvas, x, y, image.ImageIndex);
}

void TDataGrid::DrawIndicatorCell(int row, const TRect& rect) {
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(titleColor_);
    std::string marker;
    TDataSet* dataSet = DataSet();
    if (IsActiveRow() && dataSet) {
        TDataSetState state = dataSet->State();
        // The current row shows "*" while inserting, "I" while editing and an arrow otherwise;
        // other selected rows show a dot under multi-select.
        marker = state == dsInsert ? "*" : state == dsEdit ? "I" : "\u25B6";
    } else if (options_.Contains(dgMultiSelect) && IsSelectedRecord()) {
        marker = "\u25CF";
    }
    DrawCellText(rect, marker, taCenter);
}
