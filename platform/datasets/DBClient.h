#pragma once
// Client datasets: records in memory with a change log, fed by a provider through an
// application server (a dispatch object answering the calls of DataPacket.h) or created
// locally from field definitions.
//
//   Provider:  ProviderName + AppServer (or RemoteServer) -> Open fetches the first packet
//              of PacketRecords rows (-1: all); more come with GetNextPacket, or by
//              themselves when navigation reaches the end and FetchOnDemand is on.
//              DataRequest sends the provider the condition of the next open.
//   Local:     FieldDefs (or persistent fields) + CreateDataSet; SetData loads a packet.
//   Changes:   every post and delete is logged per record (operation, values as read,
//              current values). ApplyUpdates sends the log as a delta, merges what the server
//              wrote and hands each failed row to OnReconcileError; nothing is lost: a row
//              whose apply failed stays in the log unless the handler says otherwise.
//   Nested:    a client dataset whose DataSetField is a master's DataSet field shows the
//              nested rows of the master's current record; they load and apply with the
//              master's rows (a master row and its nested rows form one document).
//   Order:     IndexFieldNames "A;B" or IndexName of IndexDefs (with descending and
//              case-insensitive fields); bookmarks stay valid when the order changes.
//   Clones:    CloneCursor shares the records of another client dataset with its own
//              order and position.
#include "platform/data/CellPacket.h"
#include "platform/data/DataPacket.h"
#include "platform/data/RecordStore.h"
#include "platform/datasets/DB.h"
#include "platform/rtl/Variant.h"

#include <memory>
#include <string>
#include <vector>

class TCustomClientDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
const TEnumInfo& TypeInfoOf(TUpdateKind);

/// What to do with a row the server could not write.
enum TReconcileAction {
    raSkip,    ///< keep the change in the log (the default)
    raAbort,   ///< keep it, and do not ask about the remaining rows either
    raMerge,   ///< keep the change on top of the server's row (taken as the values as read)
    raCorrect, ///< keep the change with the values the handler set through NewValue
    raCancel,  ///< drop the change: the values as read come back
    raRefresh, ///< drop the change and show the server's row
};
const TEnumInfo& TypeInfoOf(TReconcileAction);

/// A row the server did not write: why, where, and the code of the cause.
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(const std::string& message, const std::string& context, int errorCode,
                    int previousError = 0);
    const std::string& Context() const { return context_; }
    /// TReconcileErrorCode of the failure.
    int ErrorCode() const { return errorCode_; }
    int PreviousError() const { return previousError_; }

private:
    std::string context_;
    int errorCode_;
    int previousError_;
};

/// OnReconcileError(DataSet, Error, UpdateKind, Action): DataSet holds the failed row alone;
/// its fields give OldValue (as read), NewValue (to be written, settable for raCorrect) and
/// CurValue (as the database holds it now). Action starts as raSkip.
using TReconcileErrorEvent =
    TEvent<TCustomClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&>;

/// A connection to an application server: something that hands out the server's dispatch
/// object. The socket connection derives from it.
class TCustomRemoteServer : public TComponent {
    DECLARE_CLASS(TCustomRemoteServer, TComponent)
    explicit TCustomRemoteServer(TComponent* owner) : TComponent(owner) {}
    /// The server object; Empty when there is none.
    virtual Variant GetServer() { return appServer_; }
    /// Hands the connection the server object (an in-process server, or the socket's proxy).
    void SetAppServer(const Variant& server) { appServer_ = server; }

private:
    Variant appServer_;
};

class TCustomClientDataSet : public TDataSet, private TStoreObserver {
    DECLARE_CLASS(TCustomClientDataSet, TDataSet)
    explicit TCustomClientDataSet(TComponent* owner);
    ~TCustomClientDataSet() override;
    void Notification(TComponent* component, TOperation operation) override;

    // ---- where the records come from ----
    const std::string& ProviderName() const { return providerName_; }
    void SetProviderName(const std::string& name);
    /// The application server: the one set here, else the remote server's.
    Variant AppServer() const;
    void SetAppServer(const Variant& server) { appServer_ = server; }
    TCustomRemoteServer* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(TCustomRemoteServer* server);
    const std::string& CommandText() const { return commandText_; }
    void SetCommandText(const std::string& text) { commandText_ = text; }
    /// Rows per packet; -1 all at once, 0 the metadata only.
    int PacketRecords() const { return packetRecords_; }
    void SetPacketRecords(int count) { packetRecords_ = count < -1 ? -1 : count; }
    bool FetchOnDemand() const { return fetchOnDemand_; }
    void SetFetchOnDemand(bool fetch) { fetchOnDemand_ = fetch; }
    /// Fetches the next packet from the provider; answers the rows added (0 when none remain).
    int GetNextPacket();
    /// Sends data to the provider (the SQL provider takes [Condition, Order]).
    Variant DataRequest(const Variant& data);
    /// Opens an empty dataset from FieldDefs (or, without them, from the persistent fields).
    void CreateDataSet();
    /// The records as a data packet (current values, without the log).
    Variant Data() const;
    /// Replaces the records by those of a packet (no log) and opens the dataset.
    void SetData(const Variant& packet);
    /// Removes every record and forgets the log.
    void EmptyDataSet();
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool CanModify() const override;
    /// Kept for designed datasets; edit masks are checked by the edit controls.
    bool ValidateWithMask() const { return validateWithMask_; }
    void SetValidateWithMask(bool validate) { validateWithMask_ = validate; }

    // ---- the change log ----
    /// Changed rows, nested rows included.
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    /// Whether posts are logged (else they count as applied at once: local datasets).
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool log);
    /// Cancels the edit and every logged change.
    void CancelUpdates();
    /// Forgets the log: the current values become the values as read.
    void MergeChangeLog();
    /// Undoes the changes of the current record.
    void RevertRecord();
    /// The change log as a delta packet.
    Variant Delta() const;
    /// Sends the log to the provider; answers the number of rows that failed. Rows written are
    /// merged; failed rows go through OnReconcileError.
    int ApplyUpdates(int maxErrors);

    // ---- order ----
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    TIndexDefs* IndexDefs() const { return indexDefs_; }
    void SetIndexDefs(TIndexDefs* defs);
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options = {},
                  const std::string& descFields = "", const std::string& caseInsFields = "");
    void DeleteIndex(const std::string& name);

    // ---- sharing ----
    /// Shares the records of `source` (a clone of a nested dataset follows the same master).
    /// Reset: start on the first record with no order; else take the source's order and
    /// current record unless KeepSettings keeps this dataset's own order.
    void CloneCursor(TCustomClientDataSet* source, bool reset, bool keepSettings = false);
    void SetDataSetField(TDataSetField* field) override;

    TReconcileErrorEvent OnReconcileError;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    int StoredCount() const override { return static_cast<int>(view_.size()); }
    const TDataRow& StoredRow(TStoredIndex index) const override;
    TBookmark StoredBookmark(TStoredIndex index) const override;
    TStoredIndex StoredIndexOf(const TBookmark& bookmark) const override;
    bool FetchMore() override;
    void InternalEdit(TStoredIndex index) override;
    void InternalBeginInsert() override;
    void InternalCancelInsert() override;
    TStoredIndex InternalPost(TStoredIndex index, bool inserting, bool appending,
                              const TDataRow& row) override;
    void InternalDelete(TStoredIndex index) override;
    Variant GetOldFieldValue(const TField& field) const override;
    Variant GetCurFieldValue(const TField& field) const override;
    Variant GetNewFieldValue(const TField& field) const override;
    void SetNewFieldValue(TField& field, const Variant& value) override;
    void ParentScrolled() override;

private:
    enum class TSource { None, Created, Provider, Packet, Nested, Clone };
    struct TOrderKey {
        int Column;
        bool Descending;
        bool CaseInsensitive;
    };
    struct TReconcileRow; ///< what a reconcile dataset shows

    std::string providerName_;
    std::string commandText_;
    Variant appServer_;
    TCustomRemoteServer* remoteServer_ = nullptr;
    int packetRecords_ = -1;
    bool fetchOnDemand_ = true;
    bool readOnly_ = false;
    bool validateWithMask_ = false;
    bool logChanges_ = true;
    std::string indexFieldNames_;
    std::string indexName_;
    TIndexDefs* indexDefs_;

    TSource source_ = TSource::None;
    Variant openPacket_; ///< the packet Open loads (first provider packet or SetData)
    std::optional<TCellPacket> openCells_; ///< or the first provider packet as cells
    std::shared_ptr<TRecordStore> store_;
    std::shared_ptr<const TStoreLayout> layout_;
    std::vector<TRecord*> view_;
    std::vector<TOrderKey> order_;
    std::unique_ptr<TRecord> pending_; ///< the record being inserted
    TRecord* editRecord_ = nullptr;
    bool editLost_ = false;
    bool changing_ = false; ///< this cursor is changing the store
    bool fetching_ = false; ///< navigation fetches a packet
    bool openAllFetched_ = true;
    TStoredIndex lastIndex_; ///< where the record this cursor changed ended up
    TRecordId resetCurrent_ = 0;
    TRecordId resetEdit_ = 0;
    TStoredIndex resetPosition_;
    TCustomClientDataSet* cloneSource_ = nullptr;
    std::unique_ptr<TReconcileRow> reconcile_;

    // TStoreObserver
    void RecordAdded(TRecord* record) override;
    void RecordChanged(TRecord* record) override;
    void RecordRemoving(TRecord* record) override;
    void RecordsAppended(std::size_t first) override;
    void StoreResetting() override;
    void StoreReset() override;

    void BindStore(std::shared_ptr<TRecordStore> store);
    void BuildView();
    bool Before(const TRecord* a, const TRecord* b) const;
    /// The place of a record in view_ (the stored order); None when it is not shown.
    TStoredIndex ViewIndexOf(const TRecord* record) const;
    TStoredIndex SortedPosition(const TRecord* record) const;
    TStoredIndex NaturalPosition(const TRecord* record) const;
    TRecord* RecordAt(TStoredIndex index) const { return view_[Slot(index)]; }
    static std::size_t Slot(TStoredIndex index) { return static_cast<std::size_t>(index.Value()); }
    std::vector<TRecord*>::iterator ViewAt(TStoredIndex index) {
        return view_.begin() + index.Value();
    }
    std::vector<TOrderKey> ParseOrder() const;
    void ApplyOrder();
    /// Sets the order by field names or by index name and applies it when open.
    void ChangeOrder(const std::string& fieldNames, const std::string& indexName);
    void AfterForeignChange();
    TRecord* CurrentRecord() const;
    std::shared_ptr<TRecordStore> NestedStoreOf(const TDataSetField& field) const;
    int ColumnOf(const TField& field) const;

    Variant CallGetRecords(int count, int options, int& recsOut);
    /// The application server when it is in this process and hands packets over as cells.
    TCellPacketSource* CellSource() const;
    void LoadPacketRows(TRecordStore& store, const Variant& rows) const;
    /// Moves the packet's rows into the store.
    void LoadCellRows(TRecordStore& store, TCellPacket& packet) const;
    Variant RowsOf(const TRecordStore& store) const;
    /// The changed rows in the order of their first change, pointing at the records' cells.
    std::vector<TCellDeltaRow> DeltaRowsOf(const TRecordStore& store) const;
    void CheckTopLevel(const char* operation) const;

    /// Merges what was written and asks about what failed; `applied` are the rows sent.
    void Reconcile(const std::vector<TPacketError>& errors, bool committed,
                   const std::vector<TCellDeltaRow>& applied);
    /// Merges what was written and asks about what failed; `level` is the dataset whose
    /// fields match the store (nullptr when none shows it), `handler` the one asked.
    void ReconcileStore(TRecordStore& store, const std::vector<TPacketError>& errors,
                        bool committed, TCustomClientDataSet* level, TCustomClientDataSet& handler,
                        bool& aborted);
    static TCustomClientDataSet* NestedLevel(TCustomClientDataSet* level, int fieldIndex);
    static TReconcileAction AskReconcile(TCustomClientDataSet& handler, TRecordStore& store,
                                         TRecord& record, const TPacketError& error,
                                         TDataRow& corrected);
    static void ApplyReconcileAction(TRecordStore& store, TRecord& record,
                                     const TPacketError& error, TReconcileAction action,
                                     TDataRow& corrected, bool& aborted);
};

/// The client dataset with its properties published.
class TClientDataSet : public TCustomClientDataSet {
    DECLARE_CLASS(TClientDataSet, TCustomClientDataSet)
    explicit TClientDataSet(TComponent* owner) : TCustomClientDataSet(owner) {}
};

/// The layout of field definitions (for CreateDataSet and nested rows).
TPacketLayout LayoutFromFieldDefs(const TFieldDefs& defs);
/// Fills field definitions from a layout.
void FieldDefsFromLayout(TFieldDefs& defs, const TPacketLayout& layout);
