/*
 * Implements a client-side dataset. It keeps its rows in a record store that a clone or nested
 * cursor can share. InternalInitFieldDefs picks the source and layout first: a provider reached
 * through an application server, a Variant packet, field defs, a clone source or a master's nested
 * column. InternalOpen then loads or binds the store. Each cursor keeps view_, its own list of
 * visible records, sorted by the order parsed from IndexFieldNames or an IndexDef. The store calls
 * RecordAdded, RecordChanged and the other hooks so every attached view stays in step.
 * ApplyUpdates sends delta rows ordered by first change, and Reconcile merges the written records
 * or asks OnReconcileError about each failed one.
 */
#include "platform/datasets/DBClient.h"

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <unordered_map>

// Built once as a function-local static. The names follow the enumerators' order, so an enum value
// indexes its name.
const TEnumInfo& TypeInfoOf(TUpdateKind) {
    static const TEnumInfo info{"TUpdateKind", {"ukModify", "ukInsert", "ukDelete"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TReconcileAction) {
    static const TEnumInfo info{
        "TReconcileAction", {"raSkip", "raAbort", "raMerge", "raCorrect", "raCancel", "raRefresh"}};
    return info;
}

// Keeps the server's context text and error codes beside the message so a reconcile handler can
// inspect them.
EReconcileError::EReconcileError(const std::string& message, const std::string& context,
                                 int errorCode, int previousError)
    : EDatabaseError(message), context_(context), errorCode_(errorCode),
      previousError_(previousError) {}

// Registers the class with no published properties; TClientDataSet publishes them further down.
const TClassInfo& TCustomRemoteServer::StaticClass() {
    return DescribeClass<TCustomRemoteServer>([](TClassBuilder<TCustomRemoteServer>&) {});
}
REGISTER_CLASS(TCustomRemoteServer)

/// The row a reconcile dataset shows: the values as read and the server's row.
struct TCustomClientDataSet::TReconcileRow {
    // Cells of the record's OldValues when the handler is asked; GetOldFieldValue reads these
    // instead of the temporary row's own old values.
    TDataRow Old;
    // The server's row exactly as the error packet sent it. When it is not an array,
    // GetCurFieldValue returns Empty.
    Variant Current;
};

namespace {

/// Marks a cursor as the one changing its store while it does.
class TChanging {
public:
    // Saves the flag's previous value rather than assuming false, so nested guards restore the
    // outer state. The flag is changing_, which AfterForeignChange checks so that store callbacks
    // this cursor caused are not reported as changes made elsewhere.
    explicit TChanging(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~TChanging() { flag_ = saved_; }
    TChanging(const TChanging&) = delete;
    TChanging& operator=(const TChanging&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Matches case-insensitively against each name SplitFieldNames yields. ParseOrder uses it for the
// DescFields and CaseInsFields lists.
bool InNameList(const std::string& list, const std::string& name) {
    for (const std::string& item : SplitFieldNames(list))
        if (SameText(item, name))
            return true;
    return false;
}

/// The cells of a row of values (nested DataSet columns stay null).
TDataRow CellsFromValues(const TStoreLayout& layout, const std::vector<Variant>& values) {
    // A row must carry exactly one value per field: three values for a four-field layout raises
    // before any cell is built.
    if (values.size() != layout.Fields.size())
        DatabaseError("Malformed data packet: a row has " + IntToStr(values.size()) +
                      " values for " + IntToStr(layout.Fields.size()) + " fields");
    std::vector<TDataCell> cells(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TPacketField& field = layout.Fields[i];
        // Nested DataSet columns keep a default cell. Their rows go into the record's Details
        // stores, which LoadPacketRows fills.
        if (field.DataType == ftDataSet)
            continue;
        // A value that does not convert to the field's type becomes a DatabaseError that names the
        // field.
        try {
            cells[i] = CellFromVariant(values[i], field.DataType);
        } catch (const EVariantError& error) {
            DatabaseError("Malformed data packet: the value of field '" + field.Name + "' is no " +
                          FieldTypeName(field.DataType) + " (" + error.Message() + ")");
        }
    }
    return TDataRow(cells);
}

/// The values of a row of cells; DataSet columns Empty.
std::vector<Variant> ValuesOf(const TStoreLayout& layout, const TDataRow& cells) {
    // Indexes layout.Fields by cell position, so the row must have the layout's width, as every
    // loaded row has after CellsFromValues or CheckCellLevel.
    std::vector<Variant> values(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (layout.Fields[i].DataType != ftDataSet)
            values[i] = VariantFromCell(cells[i], layout.Fields[i].DataType);
    return values;
}

// Returns the earliest change sequence over the record and, recursively, every changed nested row.
// An unmodified record starts at UINT64_MAX. Example: an unmodified master whose child rows
// changed at sequence 12 and 7 yields 7, so the master sorts by its children's first edit.
std::uint64_t FirstChange(const TRecordStore& store, const TRecord& record) {
    std::uint64_t first = record.Status != usUnmodified ? record.ChangeSeq : UINT64_MAX;
    for (const auto& nested : record.Details)
        for (const auto& row : nested->Records())
            if (nested->HasChanges(*row))
                first = std::min(first, FirstChange(*nested, *row));
    return first;
}

// A record whose only changes are in nested rows is usUnmodified and goes out as dlUnmodified,
// carrying just its nested deltas.
TDeltaStatus DeltaStatusOf(TUpdateStatus status) {
    switch (status) {
    case usModified:
        return dlModified;
    case usInserted:
        return dlInserted;
    case usDeleted:
        return dlDeleted;
    case usUnmodified:
        break;
    }
    return dlUnmodified;
}

} // namespace

// ---- life
// ---------------------------------------------------------------------------------------------

const TClassInfo& TCustomClientDataSet::StaticClass() {
    return DescribeClass<TCustomClientDataSet>([](TClassBuilder<TCustomClientDataSet>&) {});
}

// The index defs are owned here and deleted in the destructor. Their OnUpdate re-sorts only when
// the order comes from IndexName, because IndexFieldNames orders never read the defs.
TCustomClientDataSet::TCustomClientDataSet(TComponent* owner)
    : TDataSet(owner), indexDefs_(new TIndexDefs(this)) {
    indexDefs_->OnUpdate = [this] {
        if (Active() && !indexName_.empty())
            ApplyOrder();
    };
}

// Closes first, then unbinds from the store, which may be shared with clones or a master, so it no
// longer holds this cursor as an attached view. The index defs are deleted last, after nothing can
// reach them through ApplyOrder.
TCustomClientDataSet::~TCustomClientDataSet() {
    CloseForDestruction();
    BindStore(nullptr);
    delete indexDefs_;
}

// Drops references to components being freed. This pairs with the FreeNotification calls in
// SetRemoteServer and CloneCursor.
void TCustomClientDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == remoteServer_)
        remoteServer_ = nullptr;
    if (component == cloneSource_)
        cloneSource_ = nullptr;
}

void TCustomClientDataSet::SetProviderName(const std::string& name) {
    providerName_ = name;
}

// A dispatch value set directly on appServer_ takes precedence over the remote server. With
// neither, it returns an empty Variant, which every caller tests with IsDispatch before use.
Variant TCustomClientDataSet::AppServer() const {
    if (appServer_.IsDispatch())
        return appServer_;
    if (remoteServer_)
        return remoteServer_->GetServer();
    return {};
}

// Moves the free-notification registration from the old server to the new one, so Notification can
// clear remoteServer_ if the server is freed.
void TCustomClientDataSet::SetRemoteServer(TCustomRemoteServer* server) {
    if (server == remoteServer_)
        return;
    if (remoteServer_)
        RemoveFreeNotification(remoteServer_);
    remoteServer_ = server;
    if (remoteServer_)
        FreeNotification(remoteServer_);
}

bool TCustomClientDataSet::CanModify() const {
    return TDataSet::CanModify() && !readOnly_;
}

// A nested dataset's rows reach the server inside its master's delta (DeltaRowsOf recurses into
// Details), so operations such as ApplyUpdates are refused on it.
void TCustomClientDataSet::CheckTopLevel(const char* operation) const {
    if (DataSetField())
        Error(std::string("Cannot ") + operation +
              " on a nested dataset: its rows go with the master's");
}

// ---- opening
// --------------------------------------------------------------------------------------------

TPacketLayout LayoutFromFieldDefs(const TFieldDefs& defs) {
    // Converts field defs to a packet layout, recursing into child defs for nested columns. Of the
    // attributes, only Required is carried over.
    TPacketLayout layout;
    for (int i = 0; i < defs.Count(); ++i) {
        TFieldDef* def = defs.Items(i);
        TPacketField field;
        field.Name = def->Name();
        field.DataType = def->DataType();
        field.Size = def->Size();
        field.Precision = def->Precision();
        field.Attributes = def->Required() ? pfaRequired : 0;
        field.Children = LayoutFromFieldDefs(*def->ChildDefs());
        layout.push_back(std::move(field));
    }
    return layout;
}

// Rebuilds the defs from a layout inside BeginUpdate/EndUpdate, recursing into each field's
// ChildDefs for nested columns.
void FieldDefsFromLayout(TFieldDefs& defs, const TPacketLayout& layout) {
    defs.BeginUpdate();
    defs.Clear();
    for (const TPacketField& field : layout) {
        TFieldDef* def = defs.Add(field.Name, field.DataType, field.Size, field.Has(pfaRequired));
        def->SetPrecision(field.Precision);
        FieldDefsFromLayout(*def->ChildDefs(), field.Children);
    }
    defs.EndUpdate();
}

// Chooses the layout by source and sets source_; InternalOpen relies on both. Only a Provider
// source talks to the server here: it asks for metadata with grReset and keeps any rows that come
// back in openPacket_ or openCells_ for InternalOpen to load.
void TCustomClientDataSet::InternalInitFieldDefs() {
    if (DataSetField()) {
        auto* master = dynamic_cast<TCustomClientDataSet*>(DataSetField()->DataSet());
        if (!master || !master->Active() || !master->layout_)
            Error("Cannot open a nested dataset while its master is closed");
        // NestedSlot returns a negative slot when the master's column is not a nested DataSet
        // column.
        int slot = master->layout_->NestedSlot(master->ColumnOf(*DataSetField()));
        if (slot < 0)
            Error("Field '" + DataSetField()->FieldName() + "' holds no nested rows");
        layout_ = master->layout_->NestedLayouts[static_cast<std::size_t>(slot)];
        source_ = TSource::Nested;
    } else if (source_ == TSource::Clone) {
        if (!cloneSource_ || !cloneSource_->Active())
            Error("The dataset this one was cloned from is closed");
        layout_ = cloneSource_->layout_;
    } else if (source_ == TSource::Created) {
        // The field defs are the source of this layout, so the method returns before
        // FieldDefsFromLayout would rebuild them from it.
        layout_ = TStoreLayout::Make(LayoutFromFieldDefs(*FieldDefs()));
        return;
    } else if (source_ == TSource::Packet) {
        layout_ = TStoreLayout::Make(LayoutFromVariant(PacketMetadata(openPacket_)));
    } else if (!providerName_.empty()) {
        int recsOut = 0;
        // A server object that implements TCellPacketSource hands over cell rows directly. Any
        // other server is called through AS_GetRecords and answers with a Variant packet.
        if (TCellPacketSource* cells = CellSource()) {
            openCells_ =
                cells->GetCellRecords(providerName_, packetRecords_, recsOut, grMetaData | grReset);
            if (!openCells_->Layout)
                DatabaseError("Malformed data packet: provider '" + providerName_ +
                              "' sent no metadata");
            layout_ = TStoreLayout::Make(*openCells_->Layout);
        } else {
            openPacket_ = CallGetRecords(packetRecords_, grMetaData | grReset, recsOut);
            layout_ = TStoreLayout::Make(LayoutFromVariant(PacketMetadata(openPacket_)));
        }
        source_ = TSource::Provider;
        // Example: packetRecords_ -1 asks for everything, so all rows are fetched. Asking for 50
        // and getting 30 also means all are fetched. packetRecords_ 0 fetches metadata only, so
        // the store is not marked fully fetched.
        openAllFetched_ = packetRecords_ < 0 || (packetRecords_ > 0 && recsOut < packetRecords_);
    } else {
        Error("Missing data provider or data packet");
    }
    FieldDefsFromLayout(*FieldDefs(), layout_->Fields);
}

void TCustomClientDataSet::InternalOpen() {
    // Parsed before binding, because BindStore calls BuildView, which sorts by order_.
    order_ = ParseOrder();
    switch (source_) {
    // A nested cursor binds to the details store of the master's current (or pending) record and
    // loads nothing itself.
    case TSource::Nested: {
        auto* master = static_cast<TCustomClientDataSet*>(DataSetField()->DataSet());
        BindStore(master->NestedStoreOf(*DataSetField()));
        return;
    }
    // The clone shares the source's store. Changes through either cursor reach both views through
    // the store's callbacks.
    case TSource::Clone:
        BindStore(cloneSource_->store_);
        return;
    default:
        break;
    }
    auto store = std::make_shared<TRecordStore>(layout_);
    store->SetLogChanges(logChanges_);
    if (!openPacket_.IsEmpty()) {
        // Consumes the packet so the member no longer keeps a second copy of the rows once they
        // are in the store.
        Variant packet = std::move(openPacket_);
        openPacket_.Clear();
        // The new store is not bound yet, so loading triggers no view callbacks on this cursor;
        // BindStore builds the view afterwards.
        store->BeginLoad();
        LoadPacketRows(*store, PacketRows(packet));
        store->EndLoad();
    } else if (openCells_) {
        TCellPacket packet = std::move(*openCells_);
        openCells_.reset();
        store->BeginLoad();
        LoadCellRows(*store, packet);
        store->EndLoad();
    }
    // Only a provider can have rows left to fetch; every other source is complete once loaded.
    store->SetAllFetched(source_ != TSource::Provider || openAllFetched_);
    BindStore(std::move(store));
}

void TCustomClientDataSet::InternalClose() {
    BindStore(nullptr);
    pending_.reset();
    editRecord_ = nullptr;
    layout_.reset();
    openPacket_.Clear();
    openCells_.reset();
    // Created, Packet and Provider sources are reset, so the next Open needs a new CreateDataSet,
    // SetData or provider. Clone and Nested are kept so reopening reconnects to the same source.
    if (source_ == TSource::Created || source_ == TSource::Packet || source_ == TSource::Provider)
        source_ = TSource::None;
}

void TCustomClientDataSet::CreateDataSet() {
    Close();
    // Without field defs, defs are derived from persistent data fields. Calculated and lookup
    // fields are skipped, and BCD fields also carry their precision.
    if (FieldDefs()->Count() == 0) {
        for (TField* field : Fields()) {
            if (field->FieldKind() != fkData)
                continue;
            TFieldDef* def = FieldDefs()->Add(field->FieldName(), field->DataType(), field->Size(),
                                              field->Required());
            if (auto* bcd = dynamic_cast<TBCDField*>(field))
                def->SetPrecision(bcd->Precision());
        }
    }
    if (FieldDefs()->Count() == 0)
        Error("Cannot create a dataset without fields");
    // Calls the base setter directly, because this class's override would set source_ to None.
    TDataSet::SetDataSetField(nullptr);
    source_ = TSource::Created;
    Open();
}

void TCustomClientDataSet::SetData(const Variant& packet) {
    Close();
    TDataSet::SetDataSetField(nullptr);
    openPacket_ = packet;
    source_ = TSource::Packet;
    Open();
}

Variant TCustomClientDataSet::Data() const {
    CheckActive();
    // Nested columns hold their rows' arrays, built recursively by RowsOf. Invisible records are
    // left out.
    return MakeDataPacket(LayoutToVariant(layout_->Fields),
                          store_ ? RowsOf(*store_) : VarArrayOf(std::vector<Variant>{}));
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    // Cancels any pending edit or insert before the store is cleared, so no edit is left pointing
    // at a removed record.
    Cancel();
    if (!store_)
        return;
    {
        // Clears under the guard so this cursor's own callbacks are not reported as changes made
        // elsewhere. The cursor is then reset to the start and the buffers re-read.
        TChanging changing(changing_);
        store_->Clear();
    }
    ResetCursor();
    Resync();
}

// ---- the provider
// --------------------------------------------------------------------------------------

Variant TCustomClientDataSet::CallGetRecords(int count, int options, int& recsOut) {
    if (providerName_.empty())
        Error("Missing data provider");
    Variant server = AppServer();
    if (!server.IsDispatch())
        Error("No application server to ask provider '" + providerName_ + "' for records");
    // recs, params and ownerData are passed by reference for the server to fill. A blank record
    // count is reported as 0.
    Variant recs = 0;
    Variant params;
    Variant ownerData;
    Variant packet = server.Call("AS_GetRecords", providerName_, count, ByRef{recs}, options,
                                 commandText_, ByRef{params}, ByRef{ownerData});
    recsOut = recs.IsBlank() ? 0 : recs.AsInteger();
    return packet;
}

TCellPacketSource* TCustomClientDataSet::CellSource() const {
    Variant server = AppServer();
    // Returns null when there is no server or it does not implement TCellPacketSource; callers
    // then use the Variant route.
    return server.IsDispatch() ? dynamic_cast<TCellPacketSource*>(server.AsDispatch().get())
                               : nullptr;
}

namespace {

/// Raises "Malformed data packet" unless the rows fit the layout's fields and the nested rows
/// of every level fit the rows above them.
void CheckCellLevel(const TStoreLayout& layout, const std::vector<TDataRow>& rows,
                    const std::vector<TNestedCells>& nested) {
    for (const TDataRow& row : rows)
        if (row.size() != layout.Fields.size())
            DatabaseError("Malformed data packet: a row has " + IntToStr(row.size()) +
                          " values for " + IntToStr(layout.Fields.size()) + " fields");
    // Each level must have exactly one nested slot per nested field of the layout above it.
    if (nested.size() != layout.NestedFields.size())
        DatabaseError("Malformed data packet: the nested rows do not match the rows");
    for (std::size_t slot = 0; slot < nested.size(); ++slot) {
        const TNestedCells& level = nested[slot];
        // Counts holds one entry per parent row, and they must add up to the nested row count.
        // Example: 3 parents with Counts {2,0,1} require exactly 3 nested rows.
        std::size_t counted = 0;
        for (std::uint32_t count : level.Counts)
            counted += count;
        if (level.Counts.size() != rows.size() || counted != level.Rows.size())
            DatabaseError("Malformed data packet: the nested rows do not match the rows");
        CheckCellLevel(*layout.NestedLayouts[slot], level.Rows, level.Nested);
    }
}

/// Hands out the rows of a level of nested cells in their order, parent row by parent row.
class TNestedCellReader {
public:
    // Builds one reader per slot below, mirroring the packet's tree, so each level keeps its own
    // read position.
    explicit TNestedCellReader(TNestedCells& cells) : cells_(cells) {
        for (TNestedCells& below : cells.Nested)
            nested_.emplace_back(below);
    }

    /// Moves the nested rows of the next parent row into `store`, with their own nested rows.
    void LoadNext(TRecordStore& store) {
        // Reads the next parent's count and takes that many rows in packet order. This is correct
        // only while parents are loaded in the same order as the packet lists them.
        std::size_t count = cells_.Counts[nextCount_++];
        store.BeginLoad();
        for (std::size_t i = 0; i < count; ++i) {
            // Moves the row out of the packet, so a packet can be loaded only once.
            TRecord* record = store.Load(std::move(cells_.Rows[nextRow_++]));
            LoadDetails(*record, nested_);
        }
        store.EndLoad();
    }

    /// The nested rows of every slot of a record just loaded.
    static void LoadDetails(TRecord& record, std::vector<TNestedCellReader>& slots) {
        for (std::size_t slot = 0; slot < slots.size(); ++slot)
            slots[slot].LoadNext(*record.Details[slot]);
    }

private:
    // Refers into the packet, which must outlive the reader, as it does in LoadCellRows.
    TNestedCells& cells_;
    std::vector<TNestedCellReader> nested_;
    std::size_t nextCount_ = 0;
    std::size_t nextRow_ = 0;
};

} // namespace

void TCustomClientDataSet::LoadCellRows(TRecordStore& store, TCellPacket& packet) const {
    // Checks the whole tree before loading anything, so a malformed packet raises before a single
    // record enters the store.
    CheckCellLevel(store.Layout(), packet.Rows, packet.Nested);
    std::vector<TNestedCellReader> slots;
    for (TNestedCells& nested : packet.Nested)
        slots.emplace_back(nested);
    for (TDataRow& row : packet.Rows) {
        TRecord* record = store.Load(std::move(row));
        TNestedCellReader::LoadDetails(*record, slots);
    }
}

void TCustomClientDataSet::LoadPacketRows(TRecordStore& store, const Variant& rows) const {
    const TStoreLayout& layout = store.Layout();
    // Each row's nested column holds that row's own rows array, which is loaded recursively into
    // the matching details store.
    for (const Variant& row : PacketItems(rows, "rows")) {
        const std::vector<Variant>& values = PacketItems(row, "row");
        TRecord* record = store.Load(CellsFromValues(layout, values));
        for (std::size_t slot = 0; slot < layout.NestedFields.size(); ++slot) {
            TRecordStore& nested = *record->Details[slot];
            nested.BeginLoad();
            LoadPacketRows(nested, values[static_cast<std::size_t>(layout.NestedFields[slot])]);
            nested.EndLoad();
        }
    }
}

// Returns the number of rows added. It returns 0 when the source is not a provider, nothing is
// bound or everything has been fetched.
int TCustomClientDataSet::GetNextPacket() {
    CheckActive();
    if (source_ != TSource::Provider || !store_ || store_->AllFetched())
        return 0;
    // packetRecords_ 0 here means fetch everything that remains, sent as -1.
    int count = packetRecords_ == 0 ? -1 : packetRecords_;
    int recsOut = 0;
    TCellPacketSource* cells = CellSource();
    TCellPacket cellPacket;
    Variant packet;
    std::size_t rowCount = 0;
    if (cells) {
        // Options 0 (no grReset) so the provider continues after the rows it has already sent.
        cellPacket = cells->GetCellRecords(providerName_, count, recsOut, 0);
        rowCount = cellPacket.Rows.size();
    } else {
        packet = CallGetRecords(count, 0, recsOut);
        rowCount = PacketItems(PacketRows(packet), "rows").size();
    }
    // Marked before loading, so an empty answer still ends fetching. Example: asking 50 and
    // getting 20 marks the store complete.
    store_->SetAllFetched(count < 0 || recsOut < count);
    if (rowCount == 0)
        return 0;
    {
        // Loading into the bound store fires RecordsAppended on every attached view; the guard
        // keeps this cursor from treating them as changes made elsewhere.
        TChanging changing(changing_);
        store_->BeginLoad();
        if (cells)
            LoadCellRows(*store_, cellPacket);
        else
            LoadPacketRows(*store_, PacketRows(packet));
        store_->EndLoad();
    }
    // FetchMore sets fetching_ while navigating, and the caller repositions itself, so no Resync
    // happens here.
    if (!fetching_)
        Resync();
    return static_cast<int>(rowCount);
}

bool TCustomClientDataSet::FetchMore() {
    if (source_ != TSource::Provider || !fetchOnDemand_ || !store_ || store_->AllFetched())
        return false;
    // The flag is cleared on both the normal and the exception path, so a failed fetch does not
    // suppress later Resyncs.
    fetching_ = true;
    int added = 0;
    try {
        added = GetNextPacket();
    } catch (...) {
        fetching_ = false;
        throw;
    }
    fetching_ = false;
    return added > 0;
}

// Passes data to the provider's AS_DataRequest unchanged and returns the server's answer.
Variant TCustomClientDataSet::DataRequest(const Variant& data) {
    Variant server = AppServer();
    if (!server.IsDispatch())
        Error("No application server to send provider '" + providerName_ + "' a request");
    return server.Call("AS_DataRequest", providerName_, data);
}

// ---- the view
// ---------------------------------------------------------------------------------------------

void TCustomClientDataSet::BindStore(std::shared_ptr<TRecordStore> store) {
    // Detaches from the old store before attaching to the new one, then rebuilds the view. Binding
    // null leaves an empty view.
    if (store_)
        store_->Detach(this);
    store_ = std::move(store);
    if (store_)
        store_->Attach(this);
    BuildView();
}

// Compares by each key in turn. A descending key flips the comparison: compared > 0 puts a first.
// Ties fall back to record Id, so no two records compare equal and sort, upper_bound and
// inplace_merge give one fixed order.
bool TCustomClientDataSet::Before(const TRecord* a, const TRecord* b) const {
    for (const TOrderKey& key : order_) {
        auto column = static_cast<std::size_t>(key.Column);
        int compared = CompareCells(a->Values[column], b->Values[column], key.CaseInsensitive);
        if (compared != 0)
            return key.Descending ? compared > 0 : compared < 0;
    }
    return a->Id < b->Id;
}

void TCustomClientDataSet::BuildView() {
    view_.clear();
    if (!store_)
        return;
    // Only visible records enter the view. Without an order, the view keeps store order.
    view_.reserve(store_->Records().size());
    for (const auto& record : store_->Records())
        if (record->Visible())
            view_.push_back(record.get());
    if (!order_.empty())
        std::sort(view_.begin(), view_.end(),
                  [this](const TRecord* a, const TRecord* b) { return Before(a, b); });
}

TStoredIndex TCustomClientDataSet::ViewIndexOf(const TRecord* record) const {
    // A linear search; returns None when the record is not in this view.
    auto found = std::find(view_.begin(), view_.end(), record);
    return found == view_.end() ? TStoredIndex::None()
                                : TStoredIndex(static_cast<int>(found - view_.begin()));
}

TStoredIndex TCustomClientDataSet::SortedPosition(const TRecord* record) const {
    // upper_bound assumes the record is not already in the view. RecordChanged erases it first.
    auto found =
        std::upper_bound(view_.begin(), view_.end(), record,
                         [this](const TRecord* a, const TRecord* b) { return Before(a, b); });
    return TStoredIndex(static_cast<int>(found - view_.begin()));
}

TStoredIndex TCustomClientDataSet::NaturalPosition(const TRecord* record) const {
    // Counts visible records ahead of it in store order. A record not in the store yields the
    // count of all visible records.
    int position = 0;
    for (const auto& item : store_->Records()) {
        if (item.get() == record)
            break;
        if (item->Visible())
            ++position;
    }
    return TStoredIndex(position);
}

const TDataRow& TCustomClientDataSet::StoredRow(TStoredIndex index) const {
    return RecordAt(index)->Values;
}

TBookmark TCustomClientDataSet::StoredBookmark(TStoredIndex index) const {
    return {RecordAt(index)->Id};
}

TStoredIndex TCustomClientDataSet::StoredIndexOf(const TBookmark& bookmark) const {
    // Unknown or hidden ids return None rather than raising.
    TRecord* record = store_ ? store_->Find(bookmark.Id) : nullptr;
    if (!record || !record->Visible())
        return TStoredIndex::None();
    return ViewIndexOf(record);
}

TRecord* TCustomClientDataSet::CurrentRecord() const {
    TStoredIndex index = CurrentStored();
    // A position of None or past the end returns null, for example an empty view or the row being
    // inserted.
    return index.Below(StoredCount()) ? RecordAt(index) : nullptr;
}

int TCustomClientDataSet::ColumnOf(const TField& field) const {
    // FieldNo is 1-based and cells are 0-based; a field without a column gives a negative value.
    return field.FieldNo() - 1;
}

// changing_ is set only while this cursor is changing the store itself. Any other callback came
// from another cursor on the shared store.
void TCustomClientDataSet::AfterForeignChange() {
    if (!changing_)
        RecordsChangedElsewhere();
}

void TCustomClientDataSet::RecordAdded(TRecord* record) {
    if (!record->Visible())
        return;
    // Places the record where BuildView would have put it, so the view needs no full rebuild.
    // lastIndex_ carries the position back to InternalPost.
    TStoredIndex position = order_.empty() ? NaturalPosition(record) : SortedPosition(record);
    view_.insert(ViewAt(position), record);
    lastIndex_ = position;
    StoredRowInserted(position);
    AfterForeignChange();
}

void TCustomClientDataSet::RecordChanged(TRecord* record) {
    // Only a sorted view can need a move after a change. The record is erased first so
    // SortedPosition does not find it in the view.
    if (!order_.empty()) {
        TStoredIndex from = ViewIndexOf(record);
        if (!from.IsNone()) {
            view_.erase(ViewAt(from));
            TStoredIndex to = SortedPosition(record);
            view_.insert(ViewAt(to), record);
            lastIndex_ = to;
            StoredRowMoved(from, to);
        }
    }
    AfterForeignChange();
}

void TCustomClientDataSet::RecordRemoving(TRecord* record) {
    // Marks the edit as lost so InternalPost raises instead of writing to a removed record.
    if (record == editRecord_)
        editLost_ = true;
    TStoredIndex position = ViewIndexOf(record);
    if (position.IsNone())
        return;
    view_.erase(ViewAt(position));
    StoredRowRemoved(position);
    AfterForeignChange();
}

// Adds visible records from store index first onward. Example: with 10 in view and 5 new, a sorted
// view sorts the 5 and merges them into 15, then moves the cursor back to its current record
// unless a row is being inserted.
void TCustomClientDataSet::RecordsAppended(std::size_t first) {
    TRecord* current = CurrentRecord();
    std::size_t old = view_.size();
    const auto& records = store_->Records();
    for (std::size_t i = first; i < records.size(); ++i)
        if (records[i]->Visible())
            view_.push_back(records[i].get());
    if (view_.size() == old)
        return;
    if (!order_.empty()) {
        auto before = [this](const TRecord* a, const TRecord* b) { return Before(a, b); };
        auto middle = view_.begin() + static_cast<std::ptrdiff_t>(old);
        std::sort(middle, view_.end(), before);
        std::inplace_merge(view_.begin(), middle, view_.end(), before);
        if (current && State() != dsInsert)
            SetCurrentStored(ViewIndexOf(current));
    } else if (old == 0 && State() == dsBrowse) {
        StoredRowInserted(TStoredIndex(0));
    }
    StoredRowsAppended();
    AfterForeignChange();
}

void TCustomClientDataSet::StoreResetting() {
    TRecord* current = CurrentRecord();
    // Saves ids rather than pointers because the reset may replace the records; id 0 stands for
    // none in StoreReset.
    resetCurrent_ = current ? current->Id : 0;
    resetEdit_ = editRecord_ ? editRecord_->Id : 0;
    resetPosition_ = CurrentStored();
}

void TCustomClientDataSet::StoreReset() {
    BuildView();
    if (resetEdit_) {
        // The edited record must still exist and be visible after the reset, or InternalPost will
        // refuse the post.
        editRecord_ = store_ ? store_->Find(resetEdit_) : nullptr;
        if (!editRecord_ || !editRecord_->Visible())
            editLost_ = true;
    }
    if (State() != dsInsert) {
        TRecord* current = resetCurrent_ && store_ ? store_->Find(resetCurrent_) : nullptr;
        TStoredIndex position =
            current && current->Visible() ? ViewIndexOf(current) : TStoredIndex::None();
        // When the current record is gone, the old position is clamped into the new range.
        // Example: position 7 in a store now holding 5 rows becomes 4.
        if (position.IsNone() && !view_.empty())
            position = TStoredIndex(std::clamp(resetPosition_.Value(), 0, StoredCount() - 1));
        SetCurrentStored(position);
        if (view_.empty())
            ResetCursor();
    }
    AfterForeignChange();
}

// ---- editing
// -------------------------------------------------------------------------------------------------

void TCustomClientDataSet::InternalEdit(TStoredIndex index) {
    // Remembers the record itself, since its index can change before posting.
    editRecord_ = RecordAt(index);
    editLost_ = false;
}

void TCustomClientDataSet::InternalBeginInsert() {
    if (!store_)
        Error("Cannot add a nested row without a master record");
    // The new record stays owned by pending_ and outside the store until posted, so views do not
    // see it yet.
    pending_ = store_->NewRecord();
    editRecord_ = nullptr;
    editLost_ = false;
}

void TCustomClientDataSet::InternalCancelInsert() {
    pending_.reset();
}

TStoredIndex TCustomClientDataSet::InternalPost(TStoredIndex index, bool inserting, bool appending,
                                                const TDataRow& row) {
    if (!store_)
        Error("Cannot add a nested row without a master record");
    // Each store change below fires callbacks on every attached view. The guard keeps this cursor
    // from also treating them as changes made elsewhere.
    TChanging changing(changing_);
    if (inserting) {
        if (!pending_)
            pending_ = store_->NewRecord();
        pending_->Values = row;
        // Appending, or an index past the end, inserts with no successor record, which adds the
        // record at the end.
        bool atEnd = appending || !index.Below(StoredCount());
        TRecord* before = atEnd ? nullptr : RecordAt(index);
        // Cleared before Insert, so RecordAdded fills it. It stays None if the new record is not
        // visible in this view.
        lastIndex_ = TStoredIndex::None();
        store_->Insert(std::move(pending_), before);
        return lastIndex_;
    }
    if (editLost_ || !editRecord_)
        Error("The record being edited was deleted meanwhile");
    TRecord* record = editRecord_;
    editRecord_ = nullptr;
    // Uses the given index only if it still holds the record. Otherwise the record is looked up,
    // since changes made elsewhere may have moved it.
    bool atIndex = index.Below(StoredCount()) && RecordAt(index) == record;
    lastIndex_ = atIndex ? index : ViewIndexOf(record);
    // An unchanged row is not written, so the change log gets no entry for it.
    if (row != record->Values)
        store_->Modify(record, row);
    return lastIndex_;
}

void TCustomClientDataSet::InternalDelete(TStoredIndex index) {
    // The guard keeps the RecordRemoving callback from reporting this delete as a change made
    // elsewhere.
    TChanging changing(changing_);
    store_->Delete(RecordAt(index));
}

// ---- field values of reconcile rows
// ---------------------------------------------------------------------

Variant TCustomClientDataSet::GetOldFieldValue(const TField& field) const {
    int column = ColumnOf(field);
    // Calculated fields and fields without a column report their current value. A reconcile row
    // reads the cells saved when the handler was asked.
    if (field.IsCalculated() || column < 0 || !layout_)
        return field.Value();
    TFieldType type = layout_->Fields[static_cast<std::size_t>(column)].DataType;
    if (reconcile_)
        return VariantFromCell(reconcile_->Old[static_cast<std::size_t>(column)], type);
    // A row being inserted has no old values, so the result is Null.
    TRecord* record = State() == dsInsert ? nullptr : CurrentRecord();
    if (!record)
        return Variant::Null();
    return VariantFromCell(record->OldValues()[static_cast<std::size_t>(column)], type);
}

Variant TCustomClientDataSet::GetCurFieldValue(const TField& field) const {
    int column = ColumnOf(field);
    // Empty when this is not a reconcile row or the server sent no row for it.
    if (!reconcile_ || column < 0 || !reconcile_->Current.IsArray())
        return {};
    const std::vector<Variant>& values = reconcile_->Current.Array().Items();
    if (static_cast<std::size_t>(column) >= values.size())
        return {};
    const Variant& value = values[static_cast<std::size_t>(column)];
    TFieldType type = layout_->Fields[static_cast<std::size_t>(column)].DataType;
    // Converting through a cell gives the server's value the field's Variant type. A value that
    // does not convert is returned as it came.
    try {
        return VariantFromCell(CellFromVariant(value, type), type);
    } catch (const EVariantError&) {
        return value;
    }
}

Variant TCustomClientDataSet::GetNewFieldValue(const TField& field) const {
    return field.Value();
}

void TCustomClientDataSet::SetNewFieldValue(TField& field, const Variant& value) {
    int column = ColumnOf(field);
    // Outside a reconcile row, the base class handles it. A reconcile row writes the cell of its
    // only record directly, and AskReconcile reads that record as the corrected row.
    if (!reconcile_ || view_.empty() || column < 0) {
        TDataSet::SetNewFieldValue(field, value);
        return;
    }
    TFieldType type = layout_->Fields[static_cast<std::size_t>(column)].DataType;
    view_.front()->Values[static_cast<std::size_t>(column)] = CellFromVariant(value, type);
    Resync();
}

// ---- nested datasets
// ------------------------------------------------------------------------------------------

void TCustomClientDataSet::SetDataSetField(TDataSetField* field) {
    TDataSet::SetDataSetField(field);
    // Setting a field makes the source Nested; clearing it leaves None, so a new source must be
    // given before opening.
    source_ = field ? TSource::Nested : TSource::None;
}

std::shared_ptr<TRecordStore>
TCustomClientDataSet::NestedStoreOf(const TDataSetField& field) const {
    if (!layout_)
        return nullptr;
    int slot = layout_->NestedSlot(ColumnOf(field));
    // During an insert it returns the pending record's details, so a nested dataset can add rows
    // before the master row is posted.
    TRecord* record = State() == dsInsert ? pending_.get() : CurrentRecord();
    if (slot < 0 || !record)
        return nullptr;
    return record->Details[static_cast<std::size_t>(slot)];
}

void TCustomClientDataSet::ParentScrolled() {
    if (!Active() || !DataSetField())
        return;
    auto* master = dynamic_cast<TCustomClientDataSet*>(DataSetField()->DataSet());
    std::shared_ptr<TRecordStore> store = master ? master->NestedStoreOf(*DataSetField()) : nullptr;
    // Does nothing when the master is still on the same record. Otherwise any edit is cancelled
    // before switching, since it belongs to the old record's rows.
    if (store == store_)
        return;
    if (State() == dsEdit || State() == dsInsert)
        Cancel();
    BindStore(std::move(store));
    ResetCursor();
    Resync();
    AfterScroll(this);
}

// ---- the change log
// --------------------------------------------------------------------------------------------

int TCustomClientDataSet::ChangeCount() const {
    return store_ ? store_->ChangeCount() : 0;
}

TUpdateStatus TCustomClientDataSet::UpdateStatus() const {
    if (State() == dsInsert)
        return usInserted;
    TRecord* record = CurrentRecord();
    return record ? record->Status : usUnmodified;
}

void TCustomClientDataSet::SetLogChanges(bool log) {
    // Stored as well as passed on, so stores created by later opens start with the same setting.
    logChanges_ = log;
    if (store_)
        store_->SetLogChanges(log);
}

void TCustomClientDataSet::CancelUpdates() {
    if (!Active())
        return;
    // Cancels any edit first, so no pending edit refers to values that the store's CancelUpdates
    // is about to undo.
    Cancel();
    if (!store_)
        return;
    {
        TChanging changing(changing_);
        store_->CancelUpdates();
    }
    Resync();
}

void TCustomClientDataSet::MergeChangeLog() {
    // Requires browse mode, so no edit is open while the log is merged.
    CheckBrowseMode();
    if (store_)
        store_->MergeChangeLog();
}

void TCustomClientDataSet::RevertRecord() {
    CheckActive();
    // Cancelling an insert reverts it completely. An edit is cancelled, then the record's logged
    // changes are reverted as well.
    if (State() == dsEdit || State() == dsInsert) {
        bool inserting = State() == dsInsert;
        Cancel();
        if (inserting)
            return;
    }
    TRecord* record = CurrentRecord();
    if (!record || !store_)
        return;
    {
        TChanging changing(changing_);
        store_->RevertRecord(record);
    }
    Resync();
}

Variant TCustomClientDataSet::RowsOf(const TRecordStore& store) const {
    const TStoreLayout& layout = store.Layout();
    std::vector<Variant> rows;
    // Invisible records are left out. Each nested column is replaced by the rows of that record's
    // details store.
    for (const auto& record : store.Records()) {
        if (!record->Visible())
            continue;
        std::vector<Variant> values = ValuesOf(layout, record->Values);
        for (std::size_t slot = 0; slot < layout.NestedFields.size(); ++slot)
            values[static_cast<std::size_t>(layout.NestedFields[slot])] =
                RowsOf(*record->Details[slot]);
        rows.push_back(VarArrayOf(std::move(values)));
    }
    return VarArrayOf(std::move(rows));
}

std::vector<TCellDeltaRow> TCustomClientDataSet::DeltaRowsOf(const TRecordStore& store) const {
    const TStoreLayout& layout = store.Layout();
    std::vector<std::pair<std::uint64_t, const TRecord*>> changed;
    // Takes records with changes of their own or in nested rows. A stable sort on first change
    // sequence sends them in the order they were first changed, with ties kept in store order.
    for (const auto& record : store.Records())
        if (store.HasChanges(*record))
            changed.emplace_back(FirstChange(store, *record), record.get());
    std::stable_sort(changed.begin(), changed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TCellDeltaRow> rows(changed.size());
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const TRecord& record = *changed[i].second;
        TCellDeltaRow& row = rows[i];
        row.RecordId = static_cast<std::int64_t>(record.Id);
        row.Status = DeltaStatusOf(record.Status);
        // Inserted rows have no old values. Both pointers refer into the records, so the rows are
        // valid only while the store keeps those records.
        row.OldValues = record.Status == usInserted ? nullptr : &record.OldValues();
        row.Values = &record.Values;
        for (std::size_t slot = 0; slot < layout.NestedFields.size(); ++slot) {
            const TRecordStore& nested = *record.Details[slot];
            // Only slots whose details store has changes get a nested delta.
            if (nested.ChangeCount() > 0)
                row.Nested.emplace_back(layout.NestedFields[slot], DeltaRowsOf(nested));
        }
    }
    return rows;
}

Variant TCustomClientDataSet::Delta() const {
    CheckActive();
    if (!store_)
        return MakeDataPacket(LayoutToVariant(layout_->Fields), VarArrayOf(std::vector<Variant>{}));
    return MakeDataPacket(LayoutToVariant(layout_->Fields),
                          DeltaRowsToVariant(layout_->Fields, DeltaRowsOf(*store_)));
}

int TCustomClientDataSet::ApplyUpdates(int maxErrors) {
    CheckActive();
    CheckTopLevel("apply updates");
    CheckBrowseMode();
    // The rows are captured once and used for both the request and the reconcile, so Reconcile
    // merges exactly the records that were sent.
    std::vector<TCellDeltaRow> rows = DeltaRowsOf(*store_);
    if (rows.empty())
        return 0;
    Variant server = AppServer();
    if (!server.IsDispatch())
        Error("No application server to send provider '" + providerName_ + "' the changes");
    int count = 0;
    std::vector<TPacketError> errors;
    // A server in this process reads the changes from the records' cells; any other takes the
    // delta as a Variant.
    if (auto* direct = dynamic_cast<TCellApplyTarget*>(server.AsDispatch().get())) {
        errors = direct->ApplyCells(providerName_, layout_->Fields, rows, maxErrors, count);
    } else {
        Variant delta = MakeDataPacket(LayoutToVariant(layout_->Fields),
                                       DeltaRowsToVariant(layout_->Fields, rows));
        Variant errorCount = 0;
        Variant ownerData;
        Variant result = server.Call("AS_ApplyUpdates", providerName_, delta, maxErrors,
                                     ByRef{errorCount}, ByRef{ownerData});
        errors = ErrorsFromVariant(result);
        count = errorCount.IsBlank() ? 0 : errorCount.AsInteger();
    }
    // Returns the count the server reported. ApplyWasCommitted decides from maxErrors and that
    // count whether the server's writes stand.
    Reconcile(errors, ApplyWasCommitted(maxErrors, count), rows);
    return count;
}

// ---- reconciling
// -------------------------------------------------------------------------------------------------

void TCustomClientDataSet::Reconcile(const std::vector<TPacketError>& errors, bool committed,
                                     const std::vector<TCellDeltaRow>& applied) {
    bool aborted = false;
    {
        TChanging changing(changing_);
        // On a clean commit, only the records that were sent are merged. Changes made since the
        // delta was built stay in the log.
        if (errors.empty() && committed) { // everything was written: merge just those records
            for (const TCellDeltaRow& row : applied)
                if (TRecord* record = store_->Find(static_cast<TRecordId>(row.RecordId)))
                    store_->MergeRecord(record);
        } else {
            ReconcileStore(*store_, errors, committed, this, *this, aborted);
        }
    }
    // When browsing and the current record vanished during reconcile, for example a refreshed
    // insert that was discarded, the cursor returns to the start.
    if (State() == dsBrowse) {
        TRecord* current = CurrentRecord();
        if (!current && !view_.empty())
            ResetCursor();
    }
    Resync();
}

// Finds the first client dataset bound to the nested field at this 0-based column, so its own
// OnReconcileError can handle the nested errors.
TCustomClientDataSet* TCustomClientDataSet::NestedLevel(TCustomClientDataSet* level,
                                                        int fieldIndex) {
    if (!level)
        return nullptr;
    for (TField* field : level->Fields()) {
        auto* dataSetField = dynamic_cast<TDataSetField*>(field);
        if (!dataSetField || field->FieldNo() != fieldIndex + 1)
            continue;
        for (TDataSet* bound : dataSetField->BoundDataSets())
            if (auto* client = dynamic_cast<TCustomClientDataSet*>(bound))
                return client;
    }
    return nullptr;
}

void TCustomClientDataSet::ReconcileStore(TRecordStore& store,
                                          const std::vector<TPacketError>& errors, bool committed,
                                          TCustomClientDataSet* level,
                                          TCustomClientDataSet& handler, bool& aborted) {
    // Errors are keyed by record id; a later error for the same id replaces the earlier one.
    std::unordered_map<TRecordId, const TPacketError*> byId;
    for (const TPacketError& error : errors)
        byId[static_cast<TRecordId>(error.RecordId)] = &error;
    // Changed records are collected first because merging, reverting or discarding changes the
    // store being iterated.
    std::vector<TRecord*> changed;
    for (const auto& record : store.Records())
        if (store.HasChanges(*record))
            changed.push_back(record.get());
    for (TRecord* record : changed) {
        auto found = byId.find(record->Id);
        if (found == byId.end()) {
            // Records without errors are merged only when the apply was committed; otherwise they
            // stay in the log.
            if (committed)
                store.MergeRecord(record);
            continue;
        }
        const TPacketError& error = *found->second;
        // The document was not written: its nested rows stay in the log, failed ones are asked.
        for (const auto& [fieldIndex, nestedErrors] : error.Nested) {
            int slot = store.Layout().NestedSlot(fieldIndex);
            if (slot < 0)
                continue;
            TCustomClientDataSet* nestedLevel = NestedLevel(level, fieldIndex);
            // Nested rows use their own dataset's handler when it has one, and otherwise the
            // caller's. They are reconciled with committed false, so none of them is merged.
            TCustomClientDataSet& nestedHandler =
                nestedLevel && nestedLevel->OnReconcileError ? *nestedLevel : handler;
            ReconcileStore(*record->Details[static_cast<std::size_t>(slot)], nestedErrors, false,
                           nestedLevel, nestedHandler, aborted);
        }
        // recNone marks a row that failed only because of its nested rows. After an abort no
        // handler is asked, though committed records without errors are still merged.
        if (error.ErrorCode == recNone || aborted)
            continue;
        TDataRow corrected;
        TReconcileAction action = AskReconcile(handler, store, *record, error, corrected);
        ApplyReconcileAction(store, *record, error, action, corrected, aborted);
    }
}

void TCustomClientDataSet::ApplyReconcileAction(TRecordStore& store, TRecord& record,
                                                const TPacketError& error, TReconcileAction action,
                                                TDataRow& corrected, bool& aborted) {
    const TStoreLayout& layout = store.Layout();
    bool serverHasRow = error.CurrentValues.IsArray();
    switch (action) {
    case raSkip:
        // Skipping leaves the record and its logged change untouched for the next ApplyUpdates.
        return;
    case raAbort:
        aborted = true;
        return;
    case raCancel:
        store.RevertRecord(&record);
        return;
    case raMerge:
        // Merge and Refresh use the server's row only when the error carried one. Without it,
        // Merge does nothing and Refresh discards the record.
        if (serverHasRow)
            store.MergeServerRow(&record,
                                 CellsFromValues(layout, PacketItems(error.CurrentValues, "row")));
        return;
    case raCorrect:
        // A correction is ignored for deleted records and when the handler left no row.
        if (record.Status != usDeleted && !corrected.empty())
            store.Modify(&record, std::move(corrected));
        return;
    case raRefresh:
        if (serverHasRow)
            store.RefreshRecord(&record,
                                CellsFromValues(layout, PacketItems(error.CurrentValues, "row")));
        else
            store.Discard(&record);
        return;
    }
}

TReconcileAction TCustomClientDataSet::AskReconcile(TCustomClientDataSet& handler,
                                                    TRecordStore& store, TRecord& record,
                                                    const TPacketError& error,
                                                    TDataRow& corrected) {
    // raSkip is the answer when there is no handler or the handler leaves the action unchanged.
    TReconcileAction action = raSkip;
    if (!handler.OnReconcileError)
        return action;
    const TStoreLayout& layout = store.Layout();
    // A deleted record shows its old values, since its current ones are not shown in views.
    const TDataRow& shown = record.Status == usDeleted ? record.OldValues() : record.Values;
    std::vector<Variant> values = ValuesOf(layout, shown);
    // A temporary one-row dataset with logging off, so the handler's edits add no change log
    // entries. reconcile_ is set before SetData, and closing does not clear it.
    TCustomClientDataSet row(nullptr);
    row.SetLogChanges(false);
    row.reconcile_ =
        std::make_unique<TReconcileRow>(TReconcileRow{record.OldValues(), error.CurrentValues});
    row.SetData(MakeDataPacket(LayoutToVariant(layout.Fields),
                               VarArrayOf({VarArrayOf(std::move(values))})));
    EReconcileError reconcileError(error.Message, error.Context, error.ErrorCode);
    // Example: an inserted record is reported as ukInsert, a deleted one as ukDelete, and every
    // other status as ukModify.
    TUpdateKind kind = record.Status == usInserted  ? ukInsert
                       : record.Status == usDeleted ? ukDelete
                                                    : ukModify;
    handler.OnReconcileError(&row, reconcileError, kind, action);
    if (action == raCorrect && !row.view_.empty())
        corrected = row.view_.front()->Values;
    return action;
}

// ---- order
// -------------------------------------------------------------------------------------------------------

std::vector<TCustomClientDataSet::TOrderKey> TCustomClientDataSet::ParseOrder() const {
    // IndexFieldNames, when set, wins over IndexName. An index's options apply to every key, and
    // its DescFields and CaseInsFields lists apply to the named fields.
    std::string fields;
    std::string descFields;
    std::string caseInsFields;
    TIndexOptions options;
    if (!indexFieldNames_.empty()) {
        fields = indexFieldNames_;
    } else if (!indexName_.empty()) {
        TIndexDef* def = indexDefs_->Find(indexName_);
        if (!def)
            Error("Index '" + indexName_ + "' not found");
        fields = def->Fields();
        descFields = def->DescFields();
        caseInsFields = def->CaseInsFields();
        options = def->Options();
    }
    std::vector<TOrderKey> order;
    for (const std::string& name : SplitFieldNames(fields)) {
        int column = layout_ ? FindPacketField(layout_->Fields, name) : -1;
        if (column < 0)
            Error("Field '" + name + "' not found");
        // Nested DataSet columns have no comparable value and are refused as sort keys.
        if (layout_->Fields[static_cast<std::size_t>(column)].DataType == ftDataSet)
            Error("Cannot sort by field '" + name + "'");
        order.push_back({column, options.Contains(ixDescending) || InNameList(descFields, name),
                         options.Contains(ixCaseInsensitive) || InNameList(caseInsFields, name)});
    }
    return order;
}

void TCustomClientDataSet::ApplyOrder() {
    // Parses before assigning, so a bad name raises with order_ and the view untouched. The
    // current record is then found again in the rebuilt view.
    CheckBrowseMode();
    std::vector<TOrderKey> order = ParseOrder();
    TRecord* current = CurrentRecord();
    order_ = std::move(order);
    BuildView();
    TStoredIndex position = current ? ViewIndexOf(current) : TStoredIndex::None();
    if (position.IsNone())
        ResetCursor();
    else
        SetCurrentStored(position);
    Resync();
}

void TCustomClientDataSet::SetIndexFieldNames(const std::string& names) {
    ChangeOrder(names, "");
}

void TCustomClientDataSet::SetIndexName(const std::string& name) {
    ChangeOrder("", name);
}

void TCustomClientDataSet::ChangeOrder(const std::string& fieldNames,
                                       const std::string& indexName) {
    // Setting one order property clears the other. On failure both are restored and the error
    // passes on. A closed dataset only stores them.
    std::string savedNames = indexFieldNames_;
    std::string savedName = indexName_;
    indexFieldNames_ = fieldNames;
    indexName_ = indexName;
    if (!Active())
        return;
    try {
        ApplyOrder();
    } catch (...) {
        // An order that cannot be applied leaves the dataset as it was.
        indexFieldNames_ = savedNames;
        indexName_ = savedName;
        throw;
    }
}

void TCustomClientDataSet::SetIndexDefs(TIndexDefs* defs) {
    // Copies the given defs into the owned collection; null empties it. The collection's OnUpdate
    // reapplies an IndexName order when active.
    if (defs)
        indexDefs_->Assign(defs);
    else
        indexDefs_->Clear();
}

void TCustomClientDataSet::AddIndex(const std::string& name, const std::string& fields,
                                    TIndexOptions options, const std::string& descFields,
                                    const std::string& caseInsFields) {
    if (indexDefs_->Find(name))
        Error("Index '" + name + "' already exists");
    // BeginUpdate/EndUpdate group the add and the two list settings into a single update.
    indexDefs_->BeginUpdate();
    TIndexDef* def = indexDefs_->Add(name, fields, options);
    def->SetDescFields(descFields);
    def->SetCaseInsFields(caseInsFields);
    indexDefs_->EndUpdate();
}

void TCustomClientDataSet::DeleteIndex(const std::string& name) {
    TIndexDef* def = indexDefs_->Find(name);
    if (!def)
        Error("Index '" + name + "' not found");
    // The name is cleared before deleting, so an update during Delete does not try to parse an
    // index that is gone. ApplyOrder then returns the view to store order.
    bool current = SameText(indexName_, name);
    if (current)
        indexName_.clear();
    indexDefs_->Delete(def->Index());
    if (current && Active())
        ApplyOrder();
}

// ---- clones
// ----------------------------------------------------------------------------------------------------------

void TCustomClientDataSet::CloneCursor(TCustomClientDataSet* source, bool reset,
                                       bool keepSettings) {
    if (!source || source == this)
        Error("Cannot clone a dataset from itself or from nothing");
    if (!source->Active())
        Error("Cannot clone a closed dataset");
    Close();
    if (cloneSource_)
        RemoveFreeNotification(cloneSource_);
    cloneSource_ = nullptr;
    // A clone of a nested dataset becomes nested on the same field, binding the master's current
    // details store. Any other clone shares the source's store directly.
    if (source->DataSetField()) {
        TDataSet::SetDataSetField(source->DataSetField());
        source_ = TSource::Nested;
    } else {
        TDataSet::SetDataSetField(nullptr);
        cloneSource_ = source;
        FreeNotification(source);
        source_ = TSource::Clone;
    }
    providerName_ = source->providerName_;
    appServer_ = source->appServer_;
    SetRemoteServer(source->remoteServer_);
    logChanges_ = source->logChanges_;
    // keepSettings keeps this dataset's own order. reset clears the order. Otherwise the index
    // defs, order and read-only flag are copied.
    if (!keepSettings) {
        if (reset) {
            indexFieldNames_.clear();
            indexName_.clear();
        } else {
            indexDefs_->Assign(source->indexDefs_);
            indexFieldNames_ = source->indexFieldNames_;
            indexName_ = source->indexName_;
            readOnly_ = source->readOnly_;
        }
    }
    Open();
    if (reset)
        return;
    // Unless reset, it moves to the source's current record when that record is visible in this
    // view; otherwise it stays at the start.
    TBookmark bookmark = source->GetBookmark();
    TStoredIndex position = bookmark ? StoredIndexOf(bookmark) : TStoredIndex::None();
    if (!position.IsNone()) {
        SetCurrentStored(position);
        Resync();
    }
}

// ---- the published client dataset
// ---------------------------------------------------------------------------------

const TClassInfo& TClientDataSet::StaticClass() {
    // Published properties read through TCustomClientDataSet's accessors. DataSetField uses this
    // class's setter so that source_ follows it.
    return DescribeClass<TClientDataSet>([](TClassBuilder<TClientDataSet>& c) {
        c.Prop("ProviderName", &TCustomClientDataSet::ProviderName,
               &TCustomClientDataSet::SetProviderName);
        c.Prop("CommandText", &TCustomClientDataSet::CommandText,
               &TCustomClientDataSet::SetCommandText);
        c.Prop("PacketRecords", &TCustomClientDataSet::PacketRecords,
               &TCustomClientDataSet::SetPacketRecords);
        c.Prop("FetchOnDemand", &TCustomClientDataSet::FetchOnDemand,
               &TCustomClientDataSet::SetFetchOnDemand);
        c.Prop("ReadOnly", &TCustomClientDataSet::ReadOnly, &TCustomClientDataSet::SetReadOnly);
        c.Prop("ValidateWithMask", &TCustomClientDataSet::ValidateWithMask,
               &TCustomClientDataSet::SetValidateWithMask);
        c.Prop("IndexFieldNames", &TCustomClientDataSet::IndexFieldNames,
               &TCustomClientDataSet::SetIndexFieldNames);
        c.Prop("IndexName", &TCustomClientDataSet::IndexName, &TCustomClientDataSet::SetIndexName);
        c.Object("IndexDefs", &TCustomClientDataSet::IndexDefs,
                 &TCustomClientDataSet::SetIndexDefs);
        c.Object("RemoteServer", &TCustomClientDataSet::RemoteServer,
                 &TCustomClientDataSet::SetRemoteServer);
        c.Object("DataSetField", &TDataSet::DataSetField, &TCustomClientDataSet::SetDataSetField);
        c.Event("OnReconcileError", &TCustomClientDataSet::OnReconcileError);
    });
}
REGISTER_CLASS(TClientDataSet)
