#pragma once
// Datasets, data sources and data links.
//
// TDataSet holds the state machine of a record set: states inactive, browse, edit and
// insert; navigation with Bof/Eof; the edit buffer of the current record; the Before/After
// events in the classic order; fields; and the notifications its data sources pass on to
// data links (the controls). Where the records live is the business of a concrete dataset
// (TClientDataSet in DBClient.h), which implements the protected "cursor" operations.
//
// Event order:
//   Open      BeforeOpen, [fields created/bound, data loaded], state browse, AfterOpen,
//             AfterScroll (when not empty)
//   Close     BeforeClose, state inactive, AfterClose (pending edits are dropped)
//   scroll    BeforeScroll, move, AfterScroll (also when the move goes nowhere)
//   Edit      BeforeEdit, state edit, AfterEdit          (Edit of an empty dataset inserts)
//   Insert    BeforeInsert, BeforeScroll, state insert, OnNewRecord, AfterInsert, AfterScroll
//             (a raising OnNewRecord returns to browse; changes made by OnNewRecord do not
//             count as modifications)
//   Post      BeforePost, required fields, record stored, state browse, AfterPost
//   Cancel    BeforeCancel, state browse, AfterCancel
//   Delete    BeforeDelete, BeforeScroll, record removed, state browse, AfterDelete, AfterScroll
// CheckBrowseMode posts a modified edit and cancels an unmodified one. Any raising handler
// stops the operation where it is: a raising BeforePost keeps the record in edit.
//
// Three kinds of record index, each a type of its own so that one cannot be passed as another:
//   TViewPosition  a place (0-based) in the order the dataset shows: its stored records plus,
//                  while inserting, the new record at its place. The cursor, the row a data
//                  link paints (ActivePosition) and RecNo count in it.
//   TStoredIndex   a place among the concrete dataset's stored records in the current order
//                  (StoredRow, InternalPost ...). Outside insert state it equals the view
//                  position; while inserting, records from the insert place on sit one later
//                  in the view (PositionOfStored, StoredIndexOfPosition convert).
//   TBookmark      a record's identity: it survives sorting and records added or removed
//                  around it; 0 names no record.
// Both indexes have None (-1): no record, or, for the stored index of a view position, the
// record being inserted, which is not stored yet.
#include "platform/components/Classes.h"
#include "platform/components/Methods.h"
#include "platform/data/DBCommon.h"
#include "platform/data/DataRow.h"
#include "platform/datasets/Fields.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSource;
class TDataLink;

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};
const TEnumInfo& TypeInfoOf(TDataSetState);

/// What a dataset tells its data sources and links.
enum TDataEvent {
    deFieldChange,     ///< a field of the current record changed (the field is passed)
    deRecordChange,    ///< the current record changed as a whole (edit began ...)
    deDataSetChange,   ///< records were added, removed or reordered
    deDataSetScroll,   ///< the current record moved
    deLayoutChange,    ///< fields were added, moved, shown or hidden
    deUpdateRecord,    ///< controls write pending input into the fields
    deUpdateState,     ///< the state changed
    deCheckBrowseMode, ///< the dataset is about to leave edit or scroll
    dePropertyChange,
    deFieldListChange,
    deFocusControl, ///< move the focus to the control of the passed field
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TLocateOption { loCaseInsensitive, loPartialKey };
const TEnumInfo& TypeInfoOf(TLocateOption);
using TLocateOptions = TSet<TLocateOption>;

enum TDataAction { daFail, daAbort, daRetry };
const TEnumInfo& TypeInfoOf(TDataAction);

/// A position in a dataset that survives sorting and records added or removed around it.
struct TBookmark {
    std::uint64_t Id = 0;
    explicit operator bool() const { return Id != 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

/// A 0-based place in one kind of record order (see above); None is -1.
template <class Kind> class TRecordIndex {
public:
    constexpr TRecordIndex() = default;
    constexpr explicit TRecordIndex(int value) : value_(value < 0 ? -1 : value) {}
    static constexpr TRecordIndex None() { return TRecordIndex(); }
    constexpr int Value() const { return value_; }
    constexpr bool IsNone() const { return value_ < 0; }
    /// Whether it names one of `count` records.
    constexpr bool Below(int count) const { return value_ >= 0 && value_ < count; }
    constexpr TRecordIndex Next() const { return TRecordIndex(value_ + 1); }
    constexpr TRecordIndex Prior() const { return TRecordIndex(value_ - 1); }
    friend constexpr auto operator<=>(TRecordIndex, TRecordIndex) = default;

private:
    int value_ = -1;
};
struct TViewPositionKind;
struct TStoredIndexKind;
using TViewPosition = TRecordIndex<TViewPositionKind>;
using TStoredIndex = TRecordIndex<TStoredIndexKind>;

using TDataSetNotifyEvent = TEvent<TDataSet*>;
/// OnPostError, OnEditError, OnDeleteError(DataSet, Error, Action); Action starts as daFail.
using TDataSetErrorEvent = TEvent<TDataSet*, EDatabaseError&, TDataAction&>;

/// The names of a field list "A;B; C" (blanks around names dropped, empty names skipped).
std::vector<std::string> SplitFieldNames(const std::string& names);

// ---- field and index definitions ----------------------------------------------------------

class TFieldDefs;

/// The definition of one column: what a default field is created from.
class TFieldDef : public TCollectionItem {
    DECLARE_CLASS(TFieldDef, TCollectionItem)
    explicit TFieldDef(TCollection* collection);
    ~TFieldDef() override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    /// The columns of the nested rows of a DataSet column.
    TFieldDefs* ChildDefs() const { return childDefs_; }
    void SetChildDefs(TFieldDefs* defs);
    /// 1-based position.
    int FieldNo() const { return Index() + 1; }
    std::string DisplayName() const override { return name_; }
    void Assign(const TPersistent* source) override;

private:
    std::string name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int precision_ = 0;
    bool required_ = false;
    TFieldDefs* childDefs_ = nullptr;
};

class TFieldDefs : public TCollectionOf<TFieldDef> {
    DECLARE_CLASS(TFieldDefs, TCollection)
    explicit TFieldDefs(TPersistent* owner = nullptr) : TCollectionOf<TFieldDef>(owner) {}
    TFieldDef* Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    /// The definition of that name (ignoring case); nullptr when absent.
    TFieldDef* Find(const std::string& name) const;
    int IndexOf(const std::string& name) const;
};

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression };
const TEnumInfo& TypeInfoOf(TIndexOption);
using TIndexOptions = TSet<TIndexOption>;

/// A named order: Fields "A;B", of which DescFields run descending (all of them with
/// ixDescending) and CaseInsFields ignore case (all of them with ixCaseInsensitive).
class TIndexDef : public TCollectionItem {
    DECLARE_CLASS(TIndexDef, TCollectionItem)
    explicit TIndexDef(TCollection* collection) : TCollectionItem(collection) {}
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    const std::string& Fields() const { return fields_; }
    void SetFields(const std::string& fields);
    const std::string& DescFields() const { return descFields_; }
    void SetDescFields(const std::string& fields);
    const std::string& CaseInsFields() const { return caseInsFields_; }
    void SetCaseInsFields(const std::string& fields);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions options);
    std::string DisplayName() const override { return name_; }

private:
    std::string name_;
    std::string fields_;
    std::string descFields_;
    std::string caseInsFields_;
    TIndexOptions options_;
};

class TIndexDefs : public TCollectionOf<TIndexDef> {
    DECLARE_CLASS(TIndexDefs, TCollection)
    explicit TIndexDefs(TPersistent* owner = nullptr) : TCollectionOf<TIndexDef>(owner) {}
    TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options = {});
    TIndexDef* Find(const std::string& name) const;

    /// Runs after a definition changed (the dataset re-sorts when it is the current index).
    std::function<void()> OnUpdate;

protected:
    void Update(TCollectionItem* item) override;
};

/// The fields of a dataset in their order (the dataset does not own persistent fields'
/// memory, but frees every field it still has when it is freed, as the classic dataset).
class TFields {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    TField* operator[](int index) const;
    TField* Fields(int index) const { return (*this)[index]; }
    /// By name ignoring case; nullptr when absent.
    TField* FindField(const std::string& name) const;
    /// By name; EDatabaseError "Field 'X' not found" when absent.
    TField* FieldByName(const std::string& name) const;
    int IndexOf(const TField* field) const;
    std::vector<TField*>::const_iterator begin() const { return list_.begin(); }
    std::vector<TField*>::const_iterator end() const { return list_.end(); }

private:
    friend class TDataSet;
    std::vector<TField*> list_;
    const TDataSet* owner_ = nullptr;
};

// ---- datasets -------------------------------------------------------------------------------

class TDataSet : public TComponent {
    DECLARE_CLASS(TDataSet, TComponent)
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;
    void BeforeDestruction() override;
    void Loaded() override;

    // ---- opening ----
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return state_; }

    // ---- fields ----
    TFieldDefs* FieldDefs() const { return fieldDefs_; }
    void SetFieldDefs(TFieldDefs* defs);
    const TFields& Fields() const { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(const std::string& name) const { return fields_.FindField(name); }
    TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    /// The fields named in "A;B;C" (EDatabaseError for an unknown name).
    std::vector<TField*> GetFieldList(const std::string& names) const;
    void GetFieldNames(TStringList& names) const;
    Variant FieldValues(const std::string& name) const { return FieldByName(name)->Value(); }
    void SetFieldValues(const std::string& name, const Variant& value);
    /// Whether the fields were made from the field definitions at open (and go at close).
    bool DefaultFields() const { return defaultFields_; }

    // ---- navigation ----
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    /// Moves by that many records; answers how far it got.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    /// 1-based number of the current record in the current order; -1 while inserting or
    /// when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    /// Records loaded, in the current order (the record being inserted not counted).
    int RecordCount() const;
    bool IsEmpty() const;

    // ---- editing ----
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    /// Posts a modified edit, cancels an unmodified one; nothing in browse state.
    void CheckBrowseMode();
    /// Lets controls write pending input into the fields (edit or insert state only).
    void UpdateRecord();
    /// Whether a field of the record being edited changed since edit began.
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return Active(); }

    // ---- positions ----
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    /// Negative, 0 or positive by the order of the two records in the current order.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark = {}; }
    TBookmark Bookmark() const { return GetBookmark(); }
    /// The bookmark of the record the fields read: the row a data link reads while it paints
    /// several rows, else the current record.
    TBookmark ActiveBookmark() const;
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    /// Moves to the first record whose fields "A;B" hold the values (one value, or an array
    /// with one value per field); answers false and stays when there is none.
    bool Locate(const std::string& keyFields, const Variant& keyValues,
                TLocateOptions options = {});
    /// The values of resultFields ("A;B": an array) of the first matching record without
    /// moving; Null when there is none.
    Variant Lookup(const std::string& keyFields, const Variant& keyValues,
                   const std::string& resultFields);

    // ---- controls and constraints ----
    /// While disabled, data sources hear nothing; EnableControls tells them once what changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    /// While disabled, Post does not check Required fields.
    void DisableConstraints() { ++constraintsDisabled_; }
    void EnableConstraints();
    bool ConstraintsDisabled() const { return constraintsDisabled_ > 0; }

    /// The field of the master whose nested rows this dataset shows; nullptr for a top one.
    TDataSetField* DataSetField() const { return dataSetField_; }
    /// Binds the dataset to a master's dataset field (closing it first); nullptr unbinds.
    virtual void SetDataSetField(TDataSetField* field);

    /// How grids show some fields: lines "FIELD;Kind;Parameters", Kind CustomEdit naming a
    /// control of the form ("TA022;CustomEdit;cboTA022G"), CheckBox the checked and unchecked
    /// values ("MultiSelected;CheckBox;Y;N").
    TStrings* ControlType() const { return controlType_.get(); }
    void SetControlType(TStrings* lines) { controlType_->Assign(lines); }

    // ---- the row being shown ----
    /// Position (0-based, in the current order, with the record being inserted) the fields
    /// read from; data links move it to paint several rows and put it back.
    TViewPosition ActivePosition() const;
    void SetActivePosition(TViewPosition position);
    /// Records shown in the current order: RecordCount plus the one being inserted.
    int ViewCount() const;
    /// Position of the current record in that order; None when there is none.
    TViewPosition CurrentPosition() const { return current_; }

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

protected:
    // ---- what a concrete dataset provides: its records in the current order ----
    /// Fills FieldDefs from the data source of the records (before fields are made).
    virtual void InternalInitFieldDefs() = 0;
    /// Loads the records (fields are bound); raise to fail the open.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual int StoredCount() const = 0;
    virtual const TDataRow& StoredRow(TStoredIndex index) const = 0;
    virtual TBookmark StoredBookmark(TStoredIndex index) const = 0;
    /// Index of the bookmarked record; None when it is gone or hidden.
    virtual TStoredIndex StoredIndexOf(const TBookmark& bookmark) const = 0;
    /// Loads more records at the end; false when there are no more.
    virtual bool FetchMore() { return false; }
    /// Loads every remaining record.
    void FetchAllRecords();
    /// Starts editing the stored record (a chance to refuse).
    virtual void InternalEdit(TStoredIndex index) {}
    /// A new record is about to be filled (it will be inserted before `index`, or appended).
    virtual void InternalBeginInsert() {}
    virtual void InternalCancelInsert() {}
    /// Stores the edit buffer: the edited record (index) or a new one before `index`
    /// (StoredCount() to append). Answers the index of the stored record.
    virtual TStoredIndex InternalPost(TStoredIndex index, bool inserting, bool appending,
                                      const TDataRow& row) = 0;
    virtual void InternalDelete(TStoredIndex index) = 0;
    virtual Variant GetOldFieldValue(const TField& field) const { return field.Value(); }
    virtual Variant GetCurFieldValue(const TField& field) const { return {}; }
    virtual Variant GetNewFieldValue(const TField& field) const { return field.Value(); }
    virtual void SetNewFieldValue(TField& field, const Variant& value);
    /// The master moved: show the nested rows of its new current record.
    virtual void ParentScrolled() {}

    // ---- services for concrete datasets ----
    /// The types of the columns the bound fields read (by FieldNo - 1).
    const std::vector<TFieldType>& ColumnTypes() const { return columnTypes_; }
    /// A row of nulls, one cell per column.
    TDataRow EmptyRow() const { return TDataRow(columnTypes_.size()); }
    /// Records were added or removed at `index` by someone else: keep the same current record.
    void StoredRowInserted(TStoredIndex index);
    void StoredRowRemoved(TStoredIndex index);
    /// The stored record at `from` moved to `to`.
    void StoredRowMoved(TStoredIndex from, TStoredIndex to);
    /// Records were added with the current record kept (a packet fetched): Bof and Eof
    /// hold again only where the current record is still the first or the last one.
    void StoredRowsAppended();
    /// Another cursor changed the records: tell the controls (browse state only).
    void RecordsChangedElsewhere();
    /// Puts the current record at a stored index without events (after reordering).
    void SetCurrentStored(TStoredIndex index);
    /// Puts the cursor on the first record (or none) without events.
    void ResetCursor();
    /// The stored index of the current record; None while inserting or without records.
    TStoredIndex CurrentStored() const;
    void DataEvent(TDataEvent event, TField* field = nullptr);
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckInactive() const;
    /// Tells the controls the records changed; the current record stays.
    void Resync();
    /// For the destructor of a concrete dataset: closes without events while the concrete
    /// part still exists.
    void CloseForDestruction();
    /// Whether events should stay quiet because the dataset or its owner is being freed.
    bool SilentTeardown() const;
    [[noreturn]] void Error(const std::string& message) const;

private:
    friend class TField;
    friend class TDataSource;
    friend class TDataSetField;

    TFieldDefs* fieldDefs_;
    TFields fields_;
    std::vector<TDataSource*> dataSources_;
    std::vector<TFieldType> columnTypes_;
    TDataRow editRow_;
    mutable std::vector<Variant> calcValues_; ///< calculated values of the record in calcRecord_
    mutable TBookmark calcRecord_;
    mutable bool calcOfEditRow_ = false;
    mutable bool calcValid_ = false;
    mutable bool calculating_ = false;
    bool cancelling_ = false;
    TDataSetField* dataSetField_ = nullptr;
    std::unique_ptr<TStrings> controlType_ = std::make_unique<TStrings>();
    TDataSetState state_ = dsInactive;
    TDataSetState disableState_ = dsInactive;
    TDataEvent enableEvent_ = deDataSetChange;
    TViewPosition current_; ///< the current record
    TViewPosition active_;  ///< the record fields read from when a link moved it; None: current_
    TStoredIndex insertAt_; ///< the stored record the new one goes before (StoredCount: end)
    bool appending_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool defaultFields_ = false;
    bool streamedActive_ = false;
    bool closing_ = false;
    int disableCount_ = 0;
    int constraintsDisabled_ = 0;

    // fields
    void AddField(TField* field);
    void RemoveField(TField* field);
    void MoveField(TField* field, int index);
    void CreateDefaultFields();
    void BindFields();
    void UnbindFields();
    void DestroyAllFields();
    void DetachAll();

    // values
    const TDataRow* ActiveRow() const;
    Variant GetFieldValue(const TField& field) const;
    void SetFieldValue(TField& field, const Variant& value);
    void SetCalcValue(TField& field, const Variant& value);
    Variant CalcValue(const TField& field) const;
    void ComputeCalcFields(bool forEditRow) const;

    // state machine
    void OpenDataSet();
    void CloseDataSet();
    void BeginInsertAppend(bool append);
    void CheckCanModify() const;
    void CheckRequiredFields();
    void MoveTo(TViewPosition position);
    TStoredIndex StoredIndexOfPosition(TViewPosition position) const;
    TViewPosition PositionOfStored(TStoredIndex index) const;
    bool IsEditing() const { return state_ == dsEdit || state_ == dsInsert; }
    bool Inserting() const { return state_ == dsInsert; }
    void RunWithErrorEvent(TDataSetErrorEvent& event, const std::function<void()>& operation);
    void ForEachNested(const std::function<void(TDataSet&)>& action);
    TViewPosition FindRecord(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                             TLocateOptions options);
    bool RecordMatches(TViewPosition position, const std::vector<TField*>& fields,
                       const std::vector<Variant>& values, TLocateOptions options) const;
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
};

// ---- data sources and links -------------------------------------------------------------

/// OnDataChange(Sender, Field): Field is the changed field for a field change, else nullptr.
using TDataChangeEvent = TEvent<TObject*, TField*>;

/// Connects controls (through their data links) to a dataset.
class TDataSource : public TComponent {
    DECLARE_CLASS(TDataSource, TComponent)
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;
    void BeforeDestruction() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    /// A disabled source shows its links an inactive dataset.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Whether controls may put the dataset into edit when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    /// The dataset's state as this source passes it on (inactive while disabled).
    TDataSetState State() const { return state_; }
    /// Puts a browsing dataset into edit when AutoEdit is on.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const;
    const std::vector<TDataLink*>& DataLinks() const { return links_; }

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    TDataSetState state_ = dsInactive;
    bool enabled_ = true;
    bool autoEdit_ = true;

    void DataEvent(TDataEvent event, TField* field);
    void UpdateState();
    void NotifyLinks(TDataEvent event, TField* field);
    void Detach();
};

/// Disables a dataset's controls for a scope and enables them again at its end, also when
/// the scope is left by an exception.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet* dataSet) : dataSet_(dataSet) {
        dataSet_->DisableControls();
    }
    ~TControlsDisabled() { dataSet_->EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet* dataSet_;
};

/// What a control keeps to follow a dataset through a data source. Derive and override the
/// notifications; BufferCount and ActiveRecord let a grid read several rows.
class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    /// The source passes on an open dataset.
    bool Active() const { return active_; }
    /// The dataset is in edit or insert state (and the link not read-only).
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    /// Puts the dataset into edit through the source (AutoEdit); answers Editing.
    bool Edit();
    /// Asks the controls of the dataset to write their input (UpdateData of every link).
    void UpdateRecord();

    /// Rows the control shows at once; the window follows the current record.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    /// Row of the window fields read from (0-based); setting it moves what fields read.
    int ActiveRecord() const;
    void SetActiveRecord(int record);
    /// Rows in the window that hold a record.
    int RecordCount() const;

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    /// The window moved by `distance` rows (positive: towards the end).
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void FocusControl(TField* field) {}
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int first_ = 0; ///< position of the window's first row
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;

    void DataEvent(TDataEvent event, TField* field);
    void UpdateActive();
    void UpdateEditing();
    /// Moves the window so the current record is inside it; answers how far it moved.
    int AdjustWindow();
};

/// The link of a control bound to one field through DataSource and DataField.
class TFieldDataLink : public TDataLink {
public:
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& name);
    /// The bound field; nullptr while inactive or when the dataset has no such field.
    TField* Field() const { return field_; }
    /// The control the link belongs to (for messages; not used otherwise).
    TComponent* Control() const { return control_; }
    void SetControl(TComponent* control) { control_ = control; }
    /// The field can be changed now (active, field found, not read-only anywhere).
    bool CanModify() const;
    /// Marks the control's input as changed (UpdateRecord will then write it).
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    /// Drops pending input: the control shows the field again.
    void Reset();

    TNotifyEvent OnDataChange; ///< show the field's value again
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData; ///< write the control's input into the field
    TNotifyEvent OnActiveChange;
    TNotifyEvent OnFocusControl; ///< the field asks for the focus

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    std::string fieldName_;
    TField* field_ = nullptr;
    TComponent* control_ = nullptr;
    bool modified_ = false;

    void UpdateField();
};
