/*
 * Implements the dataset core: collections of field and index definitions, the field list, and
 * TDataSet with its opening, closing, field binding, value reads, cached calculated fields,
 * navigation with fetching on demand, editing states, bookmarks and search. A concrete dataset
 * supplies the stored rows (StoredCount, StoredRow, FetchMore, InternalPost and the other Internal
 * calls). TDataSet maps view positions, which include a new record not yet stored, onto those
 * stored indices. Every change leaves through DataEvent: the dataset passes it to its data
 * sources, each source tracks the state and passes it to its data links, and each link keeps a
 * window of rows that follows the current record. A dataset must be opened before it is navigated,
 * and Edit, Insert or Append must come before fields are written, with Post or Cancel returning it
 * to browsing.
 */
#include "platform/datasets/DB.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Each TypeInfoOf keeps its table in a function-local static, built on the first call and shared
// after; the names follow the enum's member order because they are looked up by position.
const TEnumInfo& TypeInfoOf(TDataSetState) {
    static const TEnumInfo info{"TDataSetState",
                                {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey",
                                 "dsCalcFields", "dsFilter", "dsNewValue", "dsOldValue",
                                 "dsCurValue", "dsBlockRead", "dsInternalCalc", "dsOpening"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TLocateOption) {
    static const TEnumInfo info{"TLocateOption", {"loCaseInsensitive", "loPartialKey"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TDataAction) {
    static const TEnumInfo info{"TDataAction", {"daFail", "daAbort", "daRetry"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TIndexOption) {
    static const TEnumInfo info{
        "TIndexOption",
        {"ixPrimary", "ixUnique", "ixDescending", "ixCaseInsensitive", "ixExpression"}};
    return info;
}

// Splits a list such as "Name; City" at semicolons and trims each part; GetFieldList resolves the
// parts in the order given.
std::vector<std::string> SplitFieldNames(const std::string& names) {
    return SplitTrimmed(names, ';');
}

// ---- field definitions -----------------------------------------------------------------------

const TClassInfo& TFieldDef::StaticClass() {
    return DescribeClass<TFieldDef>([](TClassBuilder<TFieldDef>& c) {
        c.Prop("Name", &TFieldDef::Name, &TFieldDef::SetName);
        c.Prop("DataType", &TFieldDef::DataType, &TFieldDef::SetDataType);
        c.Prop("Size", &TFieldDef::Size, &TFieldDef::SetSize);
        c.Prop("Precision", &TFieldDef::Precision, &TFieldDef::SetPrecision);
        c.Prop("Required", &TFieldDef::Required, &TFieldDef::SetRequired);
        c.Object("ChildDefs", &TFieldDef::ChildDefs, &TFieldDef::SetChildDefs);
    });
}

// The definition owns its nested child definitions: they are created here with this definition as
// owner and deleted in the destructor.
TFieldDef::TFieldDef(TCollection* collection)
    : TCollectionItem(collection), childDefs_(new TFieldDefs(this)) {}

TFieldDef::~TFieldDef() {
    delete childDefs_;
}

// Copies the given definitions into the owned collection and leaves the argument with the caller;
// nullptr empties the children.
void TFieldDef::SetChildDefs(TFieldDefs* defs) {
    if (defs)
        childDefs_->Assign(defs);
    else
        childDefs_->Clear();
}

// From another TFieldDef, every property is copied, and the children are copied in depth through
// their own Assign; any other source goes to the base class.
void TFieldDef::Assign(const TPersistent* source) {
    auto* def = dynamic_cast<const TFieldDef*>(source);
    if (!def) {
        TCollectionItem::Assign(source);
        return;
    }
    name_ = def->name_;
    dataType_ = def->dataType_;
    size_ = def->size_;
    precision_ = def->precision_;
    required_ = def->required_;
    childDefs_->Assign(def->childDefs_);
}

const TClassInfo& TFieldDefs::StaticClass() {
    return DescribeClass<TFieldDefs>([](TClassBuilder<TFieldDefs>&) {});
}

// Appends a definition and sets four of its properties; Precision keeps its default, so a BCD
// column needs a separate SetPrecision.
TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    TFieldDef* def = TCollectionOf<TFieldDef>::Add();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

TFieldDef* TFieldDefs::Find(const std::string& name) const {
    int index = IndexOf(name);
    return index < 0 ? nullptr : Items(index);
}

// Names are compared with SameText, so "name" finds "NAME"; with duplicate names the first one
// wins, and a missing name gives -1, which Find turns into nullptr.
int TFieldDefs::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name))
            return i;
    return -1;
}

// ---- index definitions --------------------------------------------------------------------------

const TClassInfo& TIndexDef::StaticClass() {
    return DescribeClass<TIndexDef>([](TClassBuilder<TIndexDef>& c) {
        c.Prop("Name", &TIndexDef::Name, &TIndexDef::SetName);
        c.Prop("Fields", &TIndexDef::Fields, &TIndexDef::SetFields);
        c.Prop("DescFields", &TIndexDef::DescFields, &TIndexDef::SetDescFields);
        c.Prop("CaseInsFields", &TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields);
        c.Prop("Options", &TIndexDef::Options, &TIndexDef::SetOptions);
    });
}

// Each setter calls Changed, and through the collection this reaches Update, which fires OnUpdate.
void TIndexDef::SetName(const std::string& name) {
    name_ = name;
    Changed();
}

void TIndexDef::SetFields(const std::string& fields) {
    fields_ = fields;
    Changed();
}

void TIndexDef::SetDescFields(const std::string& fields) {
    descFields_ = fields;
    Changed();
}

void TIndexDef::SetCaseInsFields(const std::string& fields) {
    caseInsFields_ = fields;
    Changed();
}

void TIndexDef::SetOptions(TIndexOptions options) {
    options_ = options;
    Changed();
}

const TClassInfo& TIndexDefs::StaticClass() {
    return DescribeClass<TIndexDefs>([](TClassBuilder<TIndexDefs>&) {});
}

// The three setters below each call Changed; the BeginUpdate/EndUpdate pair groups them into one
// update for the whole new definition.
TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    BeginUpdate();
    TIndexDef* def = TCollectionOf<TIndexDef>::Add();
    def->SetName(name);
    def->SetFields(fields);
    def->SetOptions(options);
    EndUpdate();
    return def;
}

TIndexDef* TIndexDefs::Find(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), name))
            return Items(i);
    return nullptr;
}

// Update ignores which item changed and only fires OnUpdate when a handler is set.
void TIndexDefs::Update(TCollectionItem*) {
    if (OnUpdate)
        OnUpdate();
}

// ---- field lists
// ---------------------------------------------------------------------------------

TField* TFields::operator[](int index) const {
    // Range-checked: index -1 or Count() raises a database error that names the index, rather than
    // reading outside the vector.
    if (index < 0 || index >= Count())
        DatabaseError("Field index out of range (" + IntToStr(index) + ")");
    return list_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(const std::string& name) const {
    for (TField* field : list_)
        if (SameText(field->FieldName(), name))
            return field;
    return nullptr;
}

// Raises instead of returning nullptr. When the owning dataset has a name it prefixes the message,
// so "Orders" looking for "X" gives "Orders: Field 'X' not found".
TField* TFields::FieldByName(const std::string& name) const {
    TField* field = FindField(name);
    if (!field) {
        std::string prefix = owner_ && !owner_->Name().empty() ? owner_->Name() + ": " : "";
        DatabaseError(prefix + "Field '" + name + "' not found");
    }
    return field;
}

// Compares by pointer identity, not by name, and gives -1 for a field this list does not hold.
int TFields::IndexOf(const TField* field) const {
    auto found = std::find(list_.begin(), list_.end(), field);
    return found == list_.end() ? -1 : static_cast<int>(found - list_.begin());
}

// ---- TDataSet: life
// ------------------------------------------------------------------------------

const TClassInfo& TDataSet::StaticClass() {
    // Registers the published properties and events that streaming reads and writes; ControlType
    // is the list the grid reads its per-field control kinds from.
    return DescribeClass<TDataSet>([](TClassBuilder<TDataSet>& c) {
        c.Prop("Active", &TDataSet::Active, &TDataSet::SetActive);
        c.Object("FieldDefs", &TDataSet::FieldDefs, &TDataSet::SetFieldDefs);
        c.Object("ControlType", &TDataSet::ControlType, &TDataSet::SetControlType);
        c.Event("BeforeOpen", &TDataSet::BeforeOpen);
        c.Event("AfterOpen", &TDataSet::AfterOpen);
        c.Event("BeforeClose", &TDataSet::BeforeClose);
        c.Event("AfterClose", &TDataSet::AfterClose);
        c.Event("BeforeInsert", &TDataSet::BeforeInsert);
        c.Event("AfterInsert", &TDataSet::AfterInsert);
        c.Event("BeforeEdit", &TDataSet::BeforeEdit);
        c.Event("AfterEdit", &TDataSet::AfterEdit);
        c.Event("BeforePost", &TDataSet::BeforePost);
        c.Event("AfterPost", &TDataSet::AfterPost);
        c.Event("BeforeCancel", &TDataSet::BeforeCancel);
        c.Event("AfterCancel", &TDataSet::AfterCancel);
        c.Event("BeforeDelete", &TDataSet::BeforeDelete);
        c.Event("AfterDelete", &TDataSet::AfterDelete);
        c.Event("BeforeScroll", &TDataSet::BeforeScroll);
        c.Event("AfterScroll", &TDataSet::AfterScroll);
        c.Event("OnNewRecord", &TDataSet::OnNewRecord);
        c.Event("OnCalcFields", &TDataSet::OnCalcFields);
        c.Event("OnPostError", &TDataSet::OnPostError);
        c.Event("OnEditError", &TDataSet::OnEditError);
        c.Event("OnDeleteError", &TDataSet::OnDeleteError);
    });
}
REGISTER_CLASS(TDataSet)

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fieldDefs_(new TFieldDefs(this)) {
    // Gives the field list its owner so that FieldByName can name this dataset in its errors.
    fields_.owner_ = this;
}

// The destructor does not call CloseDataSet: it only marks the dataset inactive and unhooks
// sources, the nested binding and the fields.
TDataSet::~TDataSet() {
    // A concrete dataset closes itself in its destructor (CloseForDestruction); what is
    // left here must not call into it.
    state_ = dsInactive;
    DetachAll();
    delete fieldDefs_;
}

// Closing here, while the concrete dataset is still whole, lets CloseDataSet reach its
// InternalClose; the destructor later finds the sources and fields already gone.
void TDataSet::BeforeDestruction() {
    CloseForDestruction();
    DetachAll();
    TComponent::BeforeDestruction();
}

// Setting closing_ makes SilentTeardown true, so this close fires no BeforeClose or AfterClose.
void TDataSet::CloseForDestruction() {
    closing_ = true;
    if (Active())
        CloseDataSet();
}

void TDataSet::DetachAll() {
    closing_ = true;
    // Works on a copy because SetDataSet(nullptr) calls RemoveDataSource, which erases from
    // dataSources_ while it is being walked.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources)
        source->SetDataSet(nullptr);
    if (dataSetField_) {
        auto& bound = dataSetField_->nested_;
        // Takes this dataset off the nested list of the dataset field it showed, so that field's
        // parent stops closing or scrolling it.
        bound.erase(std::remove(bound.begin(), bound.end(), this), bound.end());
        dataSetField_ = nullptr;
    }
    DestroyAllFields();
}

// SetActive only records the value while the component loads; opening waits for this point, when
// every streamed property has been set.
void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        streamedActive_ = false;
        Open();
    }
}

// True while the dataset closes for destruction, or while it or its owner is being destroyed;
// CloseDataSet then skips its before and after events.
bool TDataSet::SilentTeardown() const {
    return closing_ || IsDestroying() || (Owner() && Owner()->IsDestroying());
}

void TDataSet::Error(const std::string& message) const {
    // Prefixes the dataset's name when it has one: "Orders" and "Record not found" give "Orders:
    // Record not found".
    DatabaseError(Name().empty() ? message : Name() + ": " + message);
}

void TDataSet::CheckActive() const {
    if (!Active())
        Error("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (Active())
        Error("Cannot perform this operation on an open dataset");
}

void TDataSet::SetFieldDefs(TFieldDefs* defs) {
    // Definitions change only on a closed dataset, since an open one has its fields bound to their
    // positions.
    CheckInactive();
    if (defs)
        fieldDefs_->Assign(defs);
    else
        fieldDefs_->Clear();
}

void TDataSet::SetDataSetField(TDataSetField* field) {
    if (field == dataSetField_)
        return;
    // A dataset field of this very dataset is refused; otherwise the dataset is closed and its
    // registration moves from the old field's nested list to the new one.
    if (field && field->DataSet() == this)
        Error("A dataset cannot show its own nested rows");
    Close();
    if (dataSetField_) {
        auto& bound = dataSetField_->nested_;
        bound.erase(std::remove(bound.begin(), bound.end(), this), bound.end());
    }
    dataSetField_ = field;
    if (field)
        field->nested_.push_back(this);
}

// ---- TDataSet: fields
// ------------------------------------------------------------------------------

void TDataSet::AddField(TField* field) {
    // Only links the field; its column number and calculation slot are set by BindFields on the
    // next open.
    fields_.list_.push_back(field);
    field->dataSet_ = this;
}

void TDataSet::RemoveField(TField* field) {
    // A field that is not in the list is ignored. An open dataset closes first, unless it is
    // already closing, since its bound column numbers and slots no longer fit the list.
    if (fields_.IndexOf(field) < 0)
        return;
    if (Active() && !closing_)
        Close();
    auto& list = fields_.list_;
    list.erase(std::remove(list.begin(), list.end(), field), list.end());
    field->dataSet_ = nullptr;
    field->fieldNo_ = 0;
    field->calcSlot_ = -1;
}

void TDataSet::MoveField(TField* field, int index) {
    auto& list = fields_.list_;
    int from = fields_.IndexOf(field);
    if (from < 0)
        return;
    // The target is clamped to the list: with 3 fields, MoveField(f, 10) puts f last at index 2.
    // After the erase the list has one item fewer, so inserting at that clamped index is at most
    // its end.
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == from)
        return;
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, field);
    // Grids show columns in field order, so an open dataset announces a layout change.
    if (Active())
        DataEvent(deLayoutChange);
}

void TDataSet::DestroyAllFields() {
    // Removes each field from the back and clears its dataset pointer before freeing it, so the
    // freed field no longer refers to this dataset.
    while (!fields_.list_.empty()) {
        TField* field = fields_.list_.back();
        fields_.list_.pop_back();
        field->dataSet_ = nullptr;
        field->Free();
    }
}

void TDataSet::CreateDefaultFields() {
    // Makes one field per definition in definition order, typed by CreateFieldOfType and carrying
    // the definition's name, size, required flag and, for BCD, precision.
    for (int i = 0; i < fieldDefs_->Count(); ++i) {
        TFieldDef* def = fieldDefs_->Items(i);
        TField* field = CreateFieldOfType(def->DataType(), this);
        field->fieldName_ = def->Name();
        field->SetSize(def->Size());
        field->SetRequired(def->Required());
        if (auto* bcd = dynamic_cast<TBCDField*>(field))
            bcd->SetPrecision(def->Precision());
        AddField(field);
    }
}

namespace {

/// Fields and definitions of one family hold the same kind of value.
int FieldFamily(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
        return 1;
    case ftBoolean:
        return 2;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return 3;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return 4;
    case ftDataSet:
        return 5;
    default:
        return IsNumericFieldType(type) ? 6 : 0;
    }
}

} // namespace

namespace {

/// A number field keeps the digits of the decimal column behind it, whatever its own type
/// would hold; other columns set no limit.
void BindColumnDigits(TNumericField& field, const TFieldDef& def) {
    // Only a BCD column with a positive Precision sets a limit, from its Precision and Size; every
    // other column sets 0, 0, which drops a limit left from an earlier bind of the same field.
    bool decimal = def.DataType() == ftBCD && def.Precision() > 0;
    if (decimal)
        field.SetColumnDigits(def.Precision(), def.Size());
    else
        field.SetColumnDigits(0, 0);
}

} // namespace

// Binds the fields to the definitions by name. With definitions [ID, Name] and fields [Name, Total
// (calculated), ID], Name gets column number 2, ID gets 1 and Total slot 0, and one calculated
// value is kept.
void TDataSet::BindFields() {
    // columnTypes_ is indexed like the definitions, so column number minus one finds a value's
    // type when it is read or written.
    columnTypes_.clear();
    for (int i = 0; i < fieldDefs_->Count(); ++i)
        columnTypes_.push_back(fieldDefs_->Items(i)->DataType());
    int calcSlots = 0;
    for (TField* field : fields_) {
        if (field->IsCalculated()) {
            field->calcSlot_ = calcSlots++;
            continue;
        }
        int index = fieldDefs_->IndexOf(field->FieldName());
        // A data field whose name matches no definition stops the open: OpenDataSet catches the
        // error and undoes the open.
        if (index < 0)
            Error("Field '" + field->FieldName() + "' not found");
        TFieldDef* def = fieldDefs_->Items(index);
        if (FieldFamily(def->DataType()) != FieldFamily(field->DataType()))
            Error("Type mismatch for field '" + field->FieldName() + "', expecting: " +
                  FieldTypeName(field->DataType()) + " actual: " + FieldTypeName(def->DataType()));
        field->fieldNo_ = index + 1;
        // Only string and byte columns pass their size on, and only when it is positive; other
        // field types keep their own size.
        if (def->Size() > 0 && (def->DataType() == ftString || def->DataType() == ftFixedChar ||
                                def->DataType() == ftWideString || def->DataType() == ftBytes ||
                                def->DataType() == ftVarBytes))
            field->size_ = def->Size();
        // A required column makes its field required; an optional column never clears a field's
        // own Required.
        if (def->Required())
            field->required_ = true;
        if (auto* number = dynamic_cast<TNumericField*>(field))
            BindColumnDigits(*number, *def);
    }
    // The calculated values start as Null and invalid, so the first read runs OnCalcFields.
    calcValues_.assign(static_cast<std::size_t>(calcSlots), Variant::Null());
    calcValid_ = false;
}

// Column number 0 and slot -1 mark a field as unbound; GetFieldValue then reads Null and
// SetFieldValue raises.
void TDataSet::UnbindFields() {
    for (TField* field : fields_) {
        field->fieldNo_ = 0;
        field->calcSlot_ = -1;
    }
    calcValues_.clear();
    calcValid_ = false;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
    // Each name goes through FieldByName, so one unknown name raises rather than leaving a gap in
    // the list.
    std::vector<TField*> result;
    for (const std::string& name : SplitFieldNames(names))
        result.push_back(FieldByName(name));
    return result;
}

void TDataSet::GetFieldNames(TStringList& names) const {
    names.Clear();
    for (TField* field : fields_)
        names.Add(field->FieldName());
}

// Writes through the field, so the dataset must be editing and the field must accept the value.
void TDataSet::SetFieldValues(const std::string& name, const Variant& value) {
    FieldByName(name)->SetValue(value);
}

// ---- TDataSet: values
// -------------------------------------------------------------------------------

int TDataSet::ViewCount() const {
    // The view is the stored rows plus the new record while inserting: 5 stored records and an
    // insert give 6. A closed or opening dataset shows none.
    if (!Active() || state_ == dsOpening)
        return 0;
    return StoredCount() + (Inserting() ? 1 : 0);
}

TViewPosition TDataSet::ActivePosition() const {
    // An empty active_ means reads follow the current record; a grid sets active_ to read another
    // row of its window.
    return active_.IsNone() ? current_ : active_;
}

void TDataSet::SetActivePosition(TViewPosition position) {
    // Setting the current position itself stores None, so a later move of the current record is
    // followed as well.
    active_ = position == current_ ? TViewPosition::None() : position;
}

TStoredIndex TDataSet::StoredIndexOfPosition(TViewPosition position) const {
    // With a new record at view position 2 among 5 stored ones, view 2 has no stored row, view 3
    // is stored 2 and view 1 is stored 1.
    if (Inserting() && position == current_)
        return TStoredIndex::None(); // the new record is not stored yet
    bool afterNew = Inserting() && position > current_;
    return TStoredIndex(afterNew ? position.Value() - 1 : position.Value());
}

// The inverse of StoredIndexOfPosition: with insertAt_ 2, stored 2 shows at view 3, as do all
// stored indexes from the insert point on.
TViewPosition TDataSet::PositionOfStored(TStoredIndex index) const {
    if (index.IsNone())
        return TViewPosition::None();
    bool afterNew = Inserting() && index >= insertAt_;
    return TViewPosition(afterNew ? index.Value() + 1 : index.Value());
}

TStoredIndex TDataSet::CurrentStored() const {
    // While inserting, the current record is the new one, which is not stored yet, so the result
    // is None.
    return Inserting() ? TStoredIndex::None() : StoredIndexOfPosition(current_);
}

/// The first record's position, or None without records.
static TViewPosition FirstPosition(int count) {
    return count > 0 ? TViewPosition(0) : TViewPosition::None();
}

void TDataSet::ResetCursor() {
    current_ = FirstPosition(StoredCount());
    bof_ = true;
    eof_ = StoredCount() == 0;
    active_ = TViewPosition::None();
    calcValid_ = false;
}

// Makes the stored row current and drops a pending read position and the cached calculated values.
void TDataSet::SetCurrentStored(TStoredIndex index) {
    current_ = PositionOfStored(index);
    active_ = TViewPosition::None();
    calcValid_ = false;
}

// The row that field reads use: the edit buffer for the current record while editing, else the
// stored row; nullptr while closed or opening, and when the position is beyond the stored rows.
const TDataRow* TDataSet::ActiveRow() const {
    if (!Active() || state_ == dsOpening)
        return nullptr;
    TViewPosition position = ActivePosition();
    if (position.IsNone())
        return nullptr;
    if (IsEditing() && position == current_)
        return &editRow_;
    TStoredIndex stored = StoredIndexOfPosition(position);
    if (!stored.Below(StoredCount()))
        return nullptr;
    return &StoredRow(stored);
}

Variant TDataSet::GetFieldValue(const TField& field) const {
    if (field.IsCalculated())
        return CalcValue(field);
    // A field whose column number is 0 or less is unbound and reads Null, as does a column beyond
    // the row's cells.
    if (field.fieldNo_ <= 0)
        return Variant::Null();
    const TDataRow* row = ActiveRow();
    auto column = static_cast<std::size_t>(field.fieldNo_ - 1);
    if (!row || column >= row->size())
        return Variant::Null();
    // The cell becomes a Variant according to the column's type, not the field's, which may be
    // another type of the same group.
    return VariantFromCell((*row)[column], columnTypes_[column]);
}

void TDataSet::SetFieldValue(TField& field, const Variant& value) {
    // While OnCalcFields runs, only calculated fields may be assigned, and their values go to
    // their slots instead of the record.
    if (calculating_) {
        if (!field.IsCalculated())
            Error("Field '" + field.DisplayName() + "' cannot be modified");
        SetCalcValue(field, value);
        return;
    }
    CheckActive();
    if (!IsEditing())
        Error("Dataset not in edit or insert mode");
    // Calculated, nested dataset and read-only fields, and fields bound to no column, cannot be
    // written; Validate then runs before the value is converted to the column's type.
    if (field.IsCalculated() || field.DataType() == ftDataSet || field.ReadOnly())
        Error("Field '" + field.DisplayName() + "' cannot be modified");
    if (field.fieldNo_ <= 0)
        Error("Field '" + field.DisplayName() + "' is not bound to a column");
    field.Validate(value);
    auto column = static_cast<std::size_t>(field.fieldNo_ - 1);
    TDataCell cell;
    try {
        cell = CellFromVariant(value, columnTypes_[column]);
    } catch (const EVariantError& error) {
        // A conversion failure is raised again as a database error naming the field, so
        // RunWithErrorEvent and callers see one kind of error.
        Error("Invalid value for field '" + field.DisplayName() + "': " + error.Message());
    }
    // Reads go back to the current record, whose edit buffer gets the new cell; the calculated
    // values are recomputed on their next read.
    active_ = TViewPosition::None();
    editRow_[column] = std::move(cell);
    calcValid_ = false;
    modified_ = true;
    // The deFieldChange event goes to the sources and links; RecordChanged of a field link reloads
    // only the control of this field.
    field.Changed();
    DataEvent(deFieldChange, &field);
}

void TDataSet::SetCalcValue(TField& field, const Variant& value) {
    auto slot = static_cast<std::size_t>(field.calcSlot_);
    // A field without a slot, or a slot beyond the calculated values, is ignored without an error.
    if (field.calcSlot_ >= 0 && slot < calcValues_.size())
        calcValues_[slot] = value;
}

void TDataSet::SetNewFieldValue(TField& field, const Variant&) {
    // Always raises here; the message ties a new value to handling a reconcile error.
    Error("The new value of field '" + field.DisplayName() +
          "' can only be set while a reconcile error is handled");
}

// The calculated values are cached for one record: they are recomputed when invalid, when the read
// switches between the edit buffer and a stored record, or when the stored record's bookmark
// differs. While OnCalcFields runs, reads return the slots as they stand, so a handler reading
// another calculated field sees Null until it has been set.
Variant TDataSet::CalcValue(const TField& field) const {
    auto slot = static_cast<std::size_t>(field.calcSlot_);
    if (field.calcSlot_ < 0 || slot >= calcValues_.size() || !ActiveRow())
        return Variant::Null();
    if (!calculating_) {
        TViewPosition position = ActivePosition();
        bool ofEditRow = IsEditing() && position == current_;
        TBookmark record =
            ofEditRow ? TBookmark{} : StoredBookmark(StoredIndexOfPosition(position));
        if (!calcValid_ || calcOfEditRow_ != ofEditRow || !(calcRecord_ == record)) {
            ComputeCalcFields(ofEditRow);
            calcRecord_ = record;
        }
    }
    return calcValues_[slot];
}

// The reads are const, so the const_cast lets the handler write the slots. The slots are cleared
// to Null first, so fields the handler leaves out read Null.
void TDataSet::ComputeCalcFields(bool forEditRow) const {
    auto* self = const_cast<TDataSet*>(this);
    std::fill(calcValues_.begin(), calcValues_.end(), Variant::Null());
    calculating_ = true;
    try {
        self->OnCalcFields(self);
    } catch (...) {
        // If the handler raises, calculating_ is reset and calcValid_ stays false, so the next
        // read runs the handler again.
        calculating_ = false;
        throw;
    }
    calculating_ = false;
    calcValid_ = true;
    calcOfEditRow_ = forEditRow;
}

// ---- TDataSet: opening and closing
// ----------------------------------------------------------------

void TDataSet::SetActive(bool active) {
    // While loading, the value is only remembered, and Loaded opens the dataset afterwards.
    if (IsLoading()) {
        streamedActive_ = active;
        return;
    }
    if (active == Active())
        return;
    if (active)
        OpenDataSet();
    else
        CloseDataSet();
}

void TDataSet::OpenDataSet() {
    closing_ = false;
    // BeforeOpen fires before any work, so a handler that raises stops the open with nothing to
    // undo.
    BeforeOpen(this);
    // While dsOpening, ViewCount and ActiveRow report no data, so notifications during
    // initialisation read nothing half-built.
    state_ = dsOpening;
    try {
        InternalInitFieldDefs();
        // Fields are made from the definitions only when none exist; defaultFields_ makes closing
        // destroy exactly those made here.
        defaultFields_ = fields_.Count() == 0;
        if (defaultFields_)
            CreateDefaultFields();
        BindFields();
        InternalOpen();
    } catch (...) {
        // Undoes a failed open: errors of InternalClose are swallowed so the first error is the
        // one rethrown, and default fields are removed again.
        state_ = dsInactive;
        try {
            InternalClose();
        } catch (...) {
        }
        UnbindFields();
        if (defaultFields_)
            DestroyAllFields();
        defaultFields_ = false;
        throw;
    }
    current_ = FirstPosition(StoredCount());
    active_ = TViewPosition::None();
    bof_ = true;
    eof_ = StoredCount() == 0;
    // The state passes through dsInactive and SetState then fires deUpdateState, so the data
    // sources see the change to dsBrowse.
    state_ = dsInactive;
    SetState(dsBrowse);
    AfterOpen(this);
    // AfterScroll marks reaching a first record, so an empty dataset skips it.
    if (!IsEmpty())
        AfterScroll(this);
}

void TDataSet::CloseDataSet() {
    // Events are decided before anything closes: during teardown neither BeforeClose nor
    // AfterClose fires.
    bool events = !SilentTeardown();
    if (events)
        BeforeClose(this);
    // Nested datasets close first, while their dataset field still exists.
    ForEachNested([](TDataSet& nested) { nested.Close(); });
    // closing_ is held through the close, so fields removed meanwhile do not try to close again;
    // its earlier value is restored at the end.
    bool wasClosing = closing_;
    closing_ = true;
    // Links go inactive before InternalClose runs; errors of InternalClose are swallowed so the
    // dataset still ends up closed.
    SetState(dsInactive);
    try {
        InternalClose();
    } catch (...) {
    }
    editRow_.clear();
    UnbindFields();
    if (defaultFields_)
        DestroyAllFields();
    defaultFields_ = false;
    columnTypes_.clear();
    current_ = TViewPosition::None();
    active_ = TViewPosition::None();
    bof_ = eof_ = true;
    closing_ = wasClosing;
    if (events)
        AfterClose(this);
}

void TDataSet::SetState(TDataSetState state) {
    // Setting the same state does nothing; each real change drops the modified flag and the cached
    // calculated values, then notifies.
    if (state == state_)
        return;
    state_ = state;
    modified_ = false;
    calcValid_ = false;
    DataEvent(deUpdateState);
}

// The nested datasets are gathered before any action runs, so an action that changes a nested
// list, such as Close, does not disturb the walk.
void TDataSet::ForEachNested(const std::function<void(TDataSet&)>& action) {
    std::vector<TDataSet*> nested;
    for (TField* field : fields_) // by the type first: this runs on every move of the cursor
        if (auto* dataSetField =
                field->DataType() == ftDataSet ? dynamic_cast<TDataSetField*>(field) : nullptr)
            nested.insert(nested.end(), dataSetField->nested_.begin(), dataSetField->nested_.end());
    for (TDataSet* dataSet : nested)
        action(*dataSet);
}

// ---- TDataSet: notifications
// ---------------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    // The dataset's own bookkeeping happens before the event reaches the sources.
    switch (event) {
    case deFieldChange:
        if (field && field->FieldKind() == fkData)
            modified_ = true;
        calcValid_ = false;
        break;
    case deCheckBrowseMode:
        // A Cancel in progress cancels the nested datasets; any other check makes them post or
        // cancel through their own CheckBrowseMode.
        if (cancelling_)
            ForEachNested([](TDataSet& nested) {
                if (nested.Active())
                    nested.Cancel();
            });
        else
            ForEachNested([](TDataSet& nested) {
                if (nested.Active())
                    nested.CheckBrowseMode();
            });
        break;
    case deDataSetChange:
    case deDataSetScroll:
        calcValid_ = false;
        // A change or scroll of this dataset moves the rows its nested datasets show.
        ForEachNested([](TDataSet& nested) {
            if (nested.Active())
                nested.ParentScrolled();
        });
        break;
    default:
        break;
    }
    if (!ControlsDisabled()) {
        // Works on a copy, and sources removed by an earlier handler are skipped by the membership
        // check.
        std::vector<TDataSource*> sources = dataSources_;
        for (TDataSource* source : sources)
            if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
                source->DataEvent(event, field);
        return;
    }
    // While controls are disabled nothing is passed on; a layout change, or a close, makes
    // EnableControls send deLayoutChange instead of deDataSetChange.
    if (event == deLayoutChange || (event == deUpdateState && state_ == dsInactive))
        enableEvent_ = deLayoutChange;
}

void TDataSet::DisableControls() {
    // Calls nest; only the first saves the state and sets the pending event to deDataSetChange.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    // Extra calls are ignored. Disabling in browse, closing, reopening and enabling sends no
    // deUpdateState, as the state matches again, and then sends deLayoutChange, recorded by the
    // close.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    if (disableState_ != state_)
        DataEvent(deUpdateState);
    if (disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_);
}

// The counter never goes below 0, so an extra call does no harm.
void TDataSet::EnableConstraints() {
    if (constraintsDisabled_ > 0)
        --constraintsDisabled_;
}

void TDataSet::AddDataSource(TDataSource* source) {
    // Adding a source twice keeps one entry, so it gets each event once.
    if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
        dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
}

void TDataSet::Resync() {
    active_ = TViewPosition::None();
    calcValid_ = false;
    // Without stored records and without a new record there is no current record, and both ends
    // are reached.
    if (!Inserting() && StoredCount() == 0) {
        current_ = TViewPosition::None();
        bof_ = eof_ = true;
    }
    DataEvent(deDataSetChange);
}

// Keeps the cursor on the same record when the concrete dataset stores a row. Browsing with
// current stored 3, a row stored at 2 makes it 4; a row at 3 shifts it too, as it goes before the
// current record.
void TDataSet::StoredRowInserted(TStoredIndex index) {
    if (!Active())
        return;
    calcValid_ = false;
    if (Inserting()) {
        // While inserting, a row stored at or before the insert point moves the insert point and
        // the new record down one.
        if (index <= insertAt_) {
            insertAt_ = insertAt_.Next();
            current_ = current_.Next();
        }
        return;
    }
    // The first row stored into an empty cursor becomes current, and neither end is reached.
    if (current_.IsNone()) {
        current_ = TViewPosition(0);
        bof_ = eof_ = false;
        return;
    }
    if (index <= CurrentStored())
        current_ = current_.Next();
}

// While inserting, only rows strictly before the insert point move it up. Browsing, removing the
// current row keeps the position, so the next record becomes current; with 5 rows and current 4,
// removing 4 clamps current to 3.
void TDataSet::StoredRowRemoved(TStoredIndex index) {
    if (!Active())
        return;
    calcValid_ = false;
    if (Inserting()) {
        if (index < insertAt_) {
            insertAt_ = insertAt_.Prior();
            current_ = current_.Prior();
        }
        return;
    }
    if (index < CurrentStored())
        current_ = current_.Prior();
    int count = StoredCount();
    if (current_.Value() >= count)
        current_ = TViewPosition(count - 1);
    if (count == 0)
        bof_ = eof_ = true;
}

void TDataSet::StoredRowMoved(TStoredIndex from, TStoredIndex to) {
    if (!Active() || from == to)
        return;
    // The current stored record is followed to its new place; any other move counts as a removal
    // and an insertion.
    if (!Inserting() && from == CurrentStored()) {
        current_ = PositionOfStored(to);
        calcValid_ = false;
        return;
    }
    StoredRowRemoved(from);
    StoredRowInserted(to);
}

// Rows fetched behind the current record clear the end flags: at record 10 of 10 with eof_ set, 5
// more rows clear eof_.
void TDataSet::StoredRowsAppended() {
    if (!Active() || Inserting() || current_.IsNone())
        return;
    calcValid_ = false;
    // A move that stopped at the end must go on onto the new records.
    if (current_.Value() > 0)
        bof_ = false;
    if (current_.Next().Below(StoredCount()))
        eof_ = false;
}

void TDataSet::RecordsChangedElsewhere() {
    // Drops the read position and the cached calculated values; only a browsing dataset resyncs,
    // so an edit in progress keeps its buffer.
    active_ = TViewPosition::None();
    calcValid_ = false;
    if (state_ == dsBrowse)
        Resync();
}

// ---- TDataSet: navigation
// --------------------------------------------------------------------------

void TDataSet::FetchAllRecords() {
    // Fetches until FetchMore reports nothing more, so StoredCount becomes the full count.
    while (FetchMore()) {
    }
}

void TDataSet::First() {
    // CheckBrowseMode posts or cancels an edit in progress before the move; an empty store fetches
    // one batch so the first record can exist.
    CheckBrowseMode();
    BeforeScroll(this);
    if (StoredCount() == 0)
        FetchMore();
    current_ = FirstPosition(StoredCount());
    bof_ = true;
    eof_ = StoredCount() == 0;
    active_ = TViewPosition::None();
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

void TDataSet::Last() {
    CheckBrowseMode();
    BeforeScroll(this);
    // Last has to fetch everything to know which record is last.
    FetchAllRecords();
    current_ = TViewPosition(StoredCount() - 1);
    eof_ = true;
    bof_ = StoredCount() == 0;
    active_ = TViewPosition::None();
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

// Returns the distance actually moved. With 3 records, current 1 and nothing to fetch, MoveBy(5)
// moves to 2, sets eof_ and returns 1. A forward move with eof_ already set, a backward move with
// bof_ set, or distance 0 moves nothing.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    BeforeScroll(this);
    int moved = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = eof_ = false;
        while (moved < distance) {
            // At the end of the stored rows one more batch is fetched before eof_ is set.
            if (!current_.Next().Below(StoredCount()) && !FetchMore()) {
                eof_ = true;
                break;
            }
            current_ = current_.Next();
            ++moved;
        }
        while (moved > distance) {
            if (current_.Value() <= 0) {
                bof_ = true;
                break;
            }
            current_ = current_.Prior();
            --moved;
        }
        if (StoredCount() == 0) {
            current_ = TViewPosition::None();
            bof_ = eof_ = true;
        }
        active_ = TViewPosition::None();
        // The scroll event fires only when the position changed, but AfterScroll fires on each
        // call.
        if (moved != 0)
            DataEvent(deDataSetScroll);
    }
    AfterScroll(this);
    return moved;
}

int TDataSet::RecNo() const {
    // The 1-based number of the current record; a closed dataset, a new record or no current
    // record give -1.
    if (!Active() || Inserting() || current_.IsNone())
        return -1;
    return current_.Value() + 1;
}

void TDataSet::SetRecNo(int recNo) {
    // Moves by the difference from the current number; without a current record nothing moves.
    CheckBrowseMode();
    int current = RecNo();
    if (current > 0 && recNo != current)
        MoveBy(recNo - current);
}

int TDataSet::RecordCount() const {
    // Counts only stored rows: the new record of an insert and rows not fetched yet are not
    // included.
    CheckActive();
    return StoredCount();
}

bool TDataSet::IsEmpty() const {
    // A closed dataset counts as empty, and a new record not yet stored makes it non-empty.
    return !Active() || (StoredCount() == 0 && !Inserting());
}

// Moves without CheckBrowseMode; GotoBookmark and Locate call that before.
void TDataSet::MoveTo(TViewPosition position) {
    BeforeScroll(this);
    current_ = position;
    bof_ = eof_ = false;
    active_ = TViewPosition::None();
    DataEvent(deDataSetChange);
    AfterScroll(this);
}

// ---- TDataSet: editing
// -------------------------------------------------------------------------------

void TDataSet::CheckCanModify() const {
    if (!CanModify())
        Error("Cannot modify a read-only dataset");
}

// Runs the operation until it succeeds. On a database error the handler chooses: daFail rethrows,
// daAbort calls Abort and daRetry runs it again. Without a handler, and for other exceptions, the
// error passes through at once.
void TDataSet::RunWithErrorEvent(TDataSetErrorEvent& event,
                                 const std::function<void()>& operation) {
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& error) {
            if (!event)
                throw;
            TDataAction action = daFail;
            event(this, error, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

void TDataSet::Edit() {
    // Editing already is not an error; an empty dataset starts an insert instead.
    if (IsEditing())
        return;
    CheckActive();
    if (StoredCount() == 0) {
        Insert();
        return;
    }
    CheckCanModify();
    BeforeEdit(this);
    TStoredIndex index = CurrentStored();
    RunWithErrorEvent(OnEditError, [&] { InternalEdit(index); });
    // The buffer is a copy of the stored row, taken after InternalEdit succeeds; fields write to
    // the copy until Post.
    editRow_ = StoredRow(index);
    active_ = TViewPosition::None();
    SetState(dsEdit);
    DataEvent(deRecordChange);
    AfterEdit(this);
}

void TDataSet::Append() {
    BeginInsertAppend(true);
}

void TDataSet::Insert() {
    BeginInsertAppend(false);
}

void TDataSet::BeginInsertAppend(bool append) {
    CheckBrowseMode();
    CheckCanModify();
    BeforeInsert(this);
    BeforeScroll(this);
    // Appending puts the record after the last one, so every record is fetched first.
    if (append)
        FetchAllRecords();
    TViewPosition previous = current_;
    appending_ = append;
    // Not inserting yet: the current record's stored index is its view position.
    insertAt_ = TStoredIndex(append ? StoredCount() : std::max(current_.Value(), 0));
    editRow_ = EmptyRow();
    InternalBeginInsert();
    current_ = TViewPosition(insertAt_.Value()); // the new record takes the place it goes to
    active_ = TViewPosition::None();
    bof_ = eof_ = false;
    SetState(dsInsert);
    try {
        OnNewRecord(this);
    } catch (...) {
        InternalCancelInsert();
        editRow_.clear();
        current_ = previous;
        SetState(dsBrowse);
        Resync();
        throw;
    }
    // Defaults set by OnNewRecord do not count as a change, so CheckBrowseMode cancels a new
    // record the user has not touched.
    modified_ = false;
    DataEvent(deDataSetChange);
    AfterInsert(this);
    AfterScroll(this);
}

void TDataSet::CheckRequiredFields() {
    // Only the first required, writable data field that is empty is reported: its control gets the
    // focus and the error names it.
    for (TField* field : fields_) {
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
            field->DataType() != ftDataSet && field->IsNull()) {
            field->FocusControl();
            Error("Field '" + field->DisplayName() + "' must have a value");
        }
    }
}

void TDataSet::Post() {
    // UpdateRecord pulls input pending in controls into the fields and raises when the dataset is
    // not editing; nested datasets are then settled.
    UpdateRecord();
    DataEvent(deCheckBrowseMode);
    BeforePost(this);
    TStoredIndex stored;
    RunWithErrorEvent(OnPostError, [&] {
        // The required check runs inside the retry loop, so OnPostError can fill a missing value
        // and choose daRetry.
        if (!ConstraintsDisabled())
            CheckRequiredFields();
        bool inserting = Inserting();
        stored =
            InternalPost(inserting ? insertAt_ : CurrentStored(), inserting, appending_, editRow_);
    });
    editRow_.clear();
    // InternalPost gives the stored index of the saved record, which becomes current.
    current_ = TViewPosition(stored.Value()); // about to browse: view and stored places agree
    bof_ = eof_ = false;
    SetState(dsBrowse);
    Resync();
    AfterPost(this);
}

void TDataSet::Cancel() {
    if (!IsEditing())
        return;
    // cancelling_ makes the check below cancel the nested datasets instead of posting them; the
    // flag is reset if that raises.
    cancelling_ = true;
    try {
        DataEvent(deCheckBrowseMode);
    } catch (...) {
        cancelling_ = false;
        throw;
    }
    cancelling_ = false;
    BeforeCancel(this);
    if (Inserting()) {
        InternalCancelInsert();
        int count = StoredCount();
        // The cursor stays where the new record would have gone, clamped to the last record: 4
        // records and an append at 4 leave record 3 current.
        current_ = count == 0 ? TViewPosition::None()
                              : TViewPosition(std::min(insertAt_.Value(), count - 1));
    }
    editRow_.clear();
    active_ = TViewPosition::None();
    SetState(dsBrowse);
    Resync();
    AfterCancel(this);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting a new record that is not stored just cancels it.
    if (Inserting()) {
        Cancel();
        return;
    }
    if (StoredCount() == 0)
        Error("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    BeforeDelete(this);
    BeforeScroll(this);
    TStoredIndex index = CurrentStored();
    RunWithErrorEvent(OnDeleteError, [&] { InternalDelete(index); });
    editRow_.clear();
    int count = StoredCount();
    // The record after the deleted one takes its index; deleting the last record makes the one
    // before current.
    current_ =
        count == 0 ? TViewPosition::None() : TViewPosition(std::min(index.Value(), count - 1));
    SetState(dsBrowse);
    Resync();
    AfterDelete(this);
    AfterScroll(this);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    // Not editing, the check ends here; editing, the input in controls is read first so it counts
    // as a change, then the record is posted if modified and cancelled if not.
    if (!IsEditing())
        return;
    UpdateRecord();
    if (modified_)
        Post();
    else
        Cancel();
}

void TDataSet::UpdateRecord() {
    // The deUpdateRecord event makes each link write its control's pending input into its field.
    if (!IsEditing())
        Error("Dataset not in edit or insert mode");
    DataEvent(deUpdateRecord);
}

// ---- TDataSet: positions
// -------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const {
    // The bookmark of the current record; empty while closed, while inserting or without a record.
    TStoredIndex stored = Active() ? CurrentStored() : TStoredIndex::None();
    if (!stored.Below(StoredCount()))
        return {};
    return StoredBookmark(stored);
}

TBookmark TDataSet::ActiveBookmark() const {
    // The bookmark of the record being read, which differs from GetBookmark while a grid reads a
    // row of its window.
    TStoredIndex stored = Active() ? StoredIndexOfPosition(ActivePosition()) : TStoredIndex::None();
    if (!stored.Below(StoredCount()))
        return {};
    return StoredBookmark(stored);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    // An empty bookmark and one whose record is gone both give "Record not found".
    TStoredIndex index = bookmark ? StoredIndexOf(bookmark) : TStoredIndex::None();
    if (index.IsNone())
        Error("Record not found");
    MoveTo(PositionOfStored(index));
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return Active() && bookmark && !StoredIndexOf(bookmark).IsNone();
}

// Identical bookmarks compare equal. Two that are found are ordered by stored index; otherwise the
// order falls back to their Id fields.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (a == b)
        return 0;
    TStoredIndex first = a && Active() ? StoredIndexOf(a) : TStoredIndex::None();
    TStoredIndex second = b && Active() ? StoredIndexOf(b) : TStoredIndex::None();
    if (!first.IsNone() && !second.IsNone())
        return first < second ? -1 : 1;
    return a.Id < b.Id ? -1 : 1;
}

namespace {

// A blank key matches only a blank value. With loPartialKey the value is cut to the key's length,
// so key "Smith" matches "Smithson". A conversion error means no match rather than an error.
bool ValueMatches(const Variant& value, const Variant& key, TLocateOptions options) {
    if (key.IsBlank())
        return value.IsBlank();
    if (value.IsBlank())
        return false;
    try {
        if (value.IsString()) {
            std::string text = value.AsString();
            std::string wanted = key.AsString();
            if (options.Contains(loPartialKey) && text.size() > wanted.size())
                text.resize(wanted.size());
            return options.Contains(loCaseInsensitive) ? SameText(text, wanted) : text == wanted;
        }
        if (value.Type() == VarType::Boolean)
            return value.AsBoolean() == key.AsBoolean();
        if (value.Type() == VarType::DateTime)
            return value.AsDateTime() == key.AsDateTime();
        return value.AsFloat() == key.AsFloat();
    } catch (const EVariantError&) {
        return false;
    }
}

// One field takes a single value, several take an array with one item each; a mismatch raises, so
// "A;B" with one value gives "The number of key values (1) ... key fields (2)".
std::vector<Variant> KeyValueList(const Variant& keyValues, std::size_t fieldCount) {
    std::vector<Variant> values;
    if (keyValues.IsArray())
        values = keyValues.Array().Items();
    else
        values.push_back(keyValues);
    if (values.size() != fieldCount)
        DatabaseError("The number of key values (" + IntToStr(values.size()) +
                      ") does not match the number of key fields (" + IntToStr(fieldCount) + ")");
    return values;
}

} // namespace

// Points active_ at the record so field reads see it, and puts the previous value back on success
// and on an exception alike.
bool TDataSet::RecordMatches(TViewPosition position, const std::vector<TField*>& fields,
                             const std::vector<Variant>& values, TLocateOptions options) const {
    auto* self = const_cast<TDataSet*>(this);
    TViewPosition saved = active_;
    self->active_ = position;
    bool matches = true;
    try {
        for (std::size_t i = 0; i < fields.size() && matches; ++i)
            matches = ValueMatches(fields[i]->Value(), values[i], options);
    } catch (...) {
        self->active_ = saved;
        throw;
    }
    self->active_ = saved;
    return matches;
}

// Scans the stored rows, then fetches a batch and continues where it stopped; only when nothing
// more can be fetched is the result None.
TViewPosition TDataSet::FindRecord(const std::vector<TField*>& fields,
                                   const std::vector<Variant>& values, TLocateOptions options) {
    TViewPosition position(0);
    for (;;) {
        // Browsing: a view position is the stored index of the same record.
        for (; position.Below(StoredCount()); position = position.Next())
            if (RecordMatches(position, fields, values, options))
                return position;
        if (!FetchMore())
            return TViewPosition::None();
    }
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues,
                      TLocateOptions options) {
    // CheckBrowseMode ends an edit first, which makes view positions equal stored indexes as
    // FindRecord needs.
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values = KeyValueList(keyValues, fields.size());
    TViewPosition found = FindRecord(fields, values, options);
    if (found.IsNone())
        return false;
    MoveTo(found);
    return true;
}

// Reads the result fields from the found record without moving the cursor; the key must match
// exactly and in case. One result field gives its value and several give an array; no match gives
// Null.
Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> values = KeyValueList(keyValues, fields.size());
    std::vector<TField*> results = GetFieldList(resultFields);
    TViewPosition found = FindRecord(fields, values, {});
    if (found.IsNone())
        return Variant::Null();
    TViewPosition saved = active_;
    active_ = found;
    std::vector<Variant> answer;
    for (TField* field : results)
        answer.push_back(field->Value());
    active_ = saved;
    if (answer.size() == 1)
        return answer.front();
    return VarArrayOf(std::move(answer));
}

// ---- data sources
// ---------------------------------------------------------------------------------------

const TClassInfo& TDataSource::StaticClass() {
    // Registers the source's streamed properties and events.
    return DescribeClass<TDataSource>([](TClassBuilder<TDataSource>& c) {
        c.Object("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
        c.Prop("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
        c.Prop("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit);
        c.Event("OnDataChange", &TDataSource::OnDataChange);
        c.Event("OnStateChange", &TDataSource::OnStateChange);
        c.Event("OnUpdateData", &TDataSource::OnUpdateData);
    });
}
REGISTER_CLASS(TDataSource)

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Detach runs from BeforeDestruction and again here; the second run finds no links and no dataset.
TDataSource::~TDataSource() {
    Detach();
}

void TDataSource::BeforeDestruction() {
    Detach();
    TComponent::BeforeDestruction();
}

void TDataSource::Detach() {
    // Works on a copy because SetDataSource(nullptr) erases each link from links_ during the walk.
    std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        link->SetDataSource(nullptr);
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        dataSet_ = nullptr;
    }
}

// Links see the source go inactive after the old dataset is dropped, then take the new dataset's
// state.
void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        dataSet_ = nullptr;
        UpdateState();
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->AddDataSource(this);
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    UpdateState();
}

void TDataSource::Edit() {
    // Only with AutoEdit and while browsing does a link's Edit put the dataset into edit.
    if (autoEdit_ && dataSet_ && state_ == dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    return dataSet && dataSet_ == dataSet;
}

void TDataSource::UpdateState() {
    // A disabled source, or one without a dataset, reports dsInactive, and so does a dataset still
    // opening, so links only become active once it browses.
    TDataSetState state = (enabled_ && dataSet_) ? dataSet_->State() : dsInactive;
    if (state == dsOpening)
        state = dsInactive;
    if (state == state_)
        return;
    TDataSetState prior = state_;
    state_ = state;
    // Links are told first; a source being destroyed fires neither handler, and OnDataChange
    // follows only on a change from inactive.
    NotifyLinks(deUpdateState, nullptr);
    if (IsDestroying())
        return;
    OnStateChange(this);
    if (prior == dsInactive)
        OnDataChange(this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    // A link removed by an earlier link's handler is skipped.
    std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataEvent(event, field);
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event but deUpdateState; OnDataChange gets the field only for
    // a field change.
    if (state_ == dsInactive)
        return;
    NotifyLinks(event, field);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        OnDataChange(this, event == deFieldChange ? field : nullptr);
        break;
    case deUpdateRecord:
        OnUpdateData(this);
        break;
    default:
        break;
    }
}

// ---- data links
// -------------------------------------------------------------------------------------------

TDataLink::~TDataLink() {
    // A destroyed link takes itself off its source's list so the source no longer calls it.
    if (dataSource_) {
        auto& links = dataSource_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_)
        return;
    if (dataSource_) {
        auto& links = dataSource_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
    // UpdateActive runs even when the source is taken away, so the link goes inactive and
    // ActiveChanged fires.
    UpdateActive();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    UpdateEditing();
}

// Returns whether the link is editing afterwards; a read-only link never asks the source to edit.
bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    return editing_;
}

// updating_ is set while UpdateData writes into fields, so DataEvent skips RecordChanged for those
// writes and the control is not reloaded with its own input.
void TDataLink::UpdateRecord() {
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::SetBufferCount(int count) {
    // A window holds at least one row; on an active link it is re-placed around the current
    // record.
    bufferCount_ = std::max(1, count);
    if (active_)
        AdjustWindow();
}

int TDataLink::ActiveRecord() const {
    TDataSet* dataSet = DataSet();
    // The offset of the record being read inside the window: active position 12 and first_ 10 give
    // 2.
    return active_ && dataSet ? dataSet->ActivePosition().Value() - first_ : 0;
}

void TDataLink::SetActiveRecord(int record) {
    if (TDataSet* dataSet = DataSet(); active_ && dataSet)
        dataSet->SetActivePosition(TViewPosition(first_ + record));
}

// The window rows that hold records: 12 view records, first_ 10 and 5 rows give 2.
int TDataLink::RecordCount() const {
    TDataSet* dataSet = DataSet();
    if (!active_ || !dataSet)
        return 0;
    return std::min(bufferCount_, std::max(0, dataSet->ViewCount() - first_));
}

// Moves the window as little as possible to keep the current record in it, then keeps it from
// starting past the last full window or before 0. With 5 rows and first_ 0, current 7 gives first_
// 3 and returns 3; current 2 afterwards gives first_ 2.
int TDataLink::AdjustWindow() {
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return 0;
    int old = first_;
    int current = dataSet->CurrentPosition().Value();
    if (current >= 0 && current < first_)
        first_ = current;
    else if (current >= first_ + bufferCount_)
        first_ = current - bufferCount_ + 1;
    first_ = std::max(0, std::min(first_, dataSet->ViewCount() - bufferCount_));
    return first_ - old;
}

void TDataLink::UpdateActive() {
    bool active = dataSource_ && dataSource_->State() != dsInactive;
    if (active != active_) {
        active_ = active;
        // A link that becomes active starts its window at the top and moves it to the current
        // record before ActiveChanged runs.
        if (active_) {
            first_ = 0;
            AdjustWindow();
        }
        ActiveChanged();
    }
    UpdateEditing();
}

void TDataLink::UpdateEditing() {
    TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
    // Editing means active, not read-only and the source in edit or insert; EditingChanged fires
    // only on a change.
    bool editing = active_ && !readOnly_ && (state == dsEdit || state == dsInsert);
    if (editing == editing_)
        return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
    // State events reach every link; the others only active ones.
    if (event == deUpdateState) {
        UpdateActive();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case deDataSetChange:
        AdjustWindow();
        DataSetChanged();
        break;
    case deDataSetScroll:
        // The grid learns how far the window moved so it can scroll that many rows.
        DataSetScrolled(AdjustWindow());
        break;
    case deLayoutChange:
        AdjustWindow();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(field);
        break;
    default:
        break;
    }
}

// ---- field data links
// -------------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
    // Changing the name rebinds the field and, on an active link, reloads the control.
    if (name == fieldName_)
        return;
    fieldName_ = name;
    UpdateField();
    if (Active())
        RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    TDataSet* dataSet = DataSet();
    // Found by name without regard to case; an inactive link or an empty name leaves no field.
    field_ =
        (Active() && dataSet && !fieldName_.empty()) ? dataSet->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::CanModify() const {
    // A field link can modify only when it is not read-only, has a field, and that field allows
    // changes.
    return !ReadOnly() && field_ && field_->CanModify();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    // The field is looked up again, unsaved input is forgotten and the control reloads.
    UpdateField();
    modified_ = false;
    OnActiveChange(control_);
    OnDataChange(control_);
}

void TFieldDataLink::EditingChanged() {
    OnEditingChange(control_);
}

void TFieldDataLink::FocusControl(TField* field) {
    // Only the control of the field that asked for focus gets it.
    if (field && field == field_)
        OnFocusControl(control_);
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
    RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A change of another field is ignored; a change of this field or of the whole record reloads
    // the control and drops its unsaved input.
    if (field && field != field_)
        return;
    modified_ = false;
    OnDataChange(control_);
}

void TFieldDataLink::UpdateData() {
    // OnUpdateData runs only when the control marked its input as modified; afterwards the input
    // counts as written.
    if (!modified_)
        return;
    OnUpdateData(control_);
    modified_ = false;
}
