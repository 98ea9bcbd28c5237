#pragma once
// The records of a client dataset with their change log. One store holds the rows of one
// record set in their natural order (as loaded, new ones where they were inserted), each with
// its update status, the values as read (for changed and deleted rows) and the current values;
// a record of a master keeps one store per nested dataset field for its detail rows. Clones
// share a store; every cursor showing it observes it so its order and position stay right.
//
// A record moves: loaded (unmodified) -> modified (values as read kept) -> deleted (hidden,
// still in the log); a new record is inserted; deleting an inserted record forgets it.
// Merging forgets the log (deleted records go, values as read become the current ones);
// cancelling brings the values as read back.
#include "platform/components/TypInfo.h"
#include "platform/data/DataPacket.h"
#include "platform/data/DataRow.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
const TEnumInfo& TypeInfoOf(TUpdateStatus);

class TRecordStore;

/// The fields of a store and, for each DataSet field, the layout of its nested rows.
struct TStoreLayout {
    TPacketLayout Fields;
    std::vector<int> NestedFields; ///< positions of the DataSet fields in Fields
    std::vector<std::shared_ptr<const TStoreLayout>> NestedLayouts;

    static std::shared_ptr<const TStoreLayout> Make(TPacketLayout fields);
    /// The nested slot of a field position; -1 when it is no DataSet field.
    int NestedSlot(int fieldIndex) const;
};

using TRecordId = std::uint64_t;

/// The nested stores of a record, one per nested slot. Most layouts have none, so an empty
/// list costs one pointer and no allocation.
class TNestedStores {
public:
    using TList = std::vector<std::shared_ptr<TRecordStore>>;
    TList::const_iterator begin() const { return List().begin(); }
    TList::const_iterator end() const { return List().end(); }
    std::size_t size() const { return List().size(); }
    bool empty() const { return !stores_ || stores_->empty(); }
    const std::shared_ptr<TRecordStore>& operator[](std::size_t slot) const {
        return (*stores_)[slot];
    }
    void push_back(std::shared_ptr<TRecordStore> store) {
        if (!stores_)
            stores_ = std::make_unique<TList>();
        stores_->push_back(std::move(store));
    }

private:
    std::unique_ptr<TList> stores_;

    const TList& List() const {
        static const TList none;
        return stores_ ? *stores_ : none;
    }
};

struct TRecord {
    TRecordId Id = 0;
    TUpdateStatus Status = usUnmodified;
    /// Inserted before a record of a higher Id: found through the store's short list of such
    /// records rather than by the order of Ids.
    bool OutOfIdOrder = false;
    std::uint64_t ChangeSeq = 0; ///< order of the first change, the order the log is applied in
    TDataRow Values;
    std::unique_ptr<TDataRow> Original; ///< the values as read, for modified and deleted rows
    TNestedStores Details;              ///< one store per nested slot

    bool Visible() const { return Status != usDeleted; }
    /// The values as read (the current ones for an unmodified record).
    const TDataRow& OldValues() const { return Original ? *Original : Values; }
};
static_assert(sizeof(TRecord) <= 48, "a record stays one small allocation beside its values");

/// Told about the changes of a store it shows. Removing comes before the record is hidden
/// or freed; the others after the change.
class TStoreObserver {
public:
    virtual ~TStoreObserver() = default;
    virtual void RecordAdded(TRecord* record) = 0;
    virtual void RecordChanged(TRecord* record) = 0;
    virtual void RecordRemoving(TRecord* record) = 0;
    /// Records were loaded at the end, from natural position `first` on.
    virtual void RecordsAppended(std::size_t first) = 0;
    /// Many records change at once: before and after.
    virtual void StoreResetting() = 0;
    virtual void StoreReset() = 0;
};

class TRecordStore {
public:
    explicit TRecordStore(std::shared_ptr<const TStoreLayout> layout);
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    const TStoreLayout& Layout() const { return *layout_; }
    const std::shared_ptr<const TStoreLayout>& LayoutPtr() const { return layout_; }
    /// Every record in natural order, deleted ones included.
    const std::vector<std::unique_ptr<TRecord>>& Records() const { return records_; }
    TRecord* Find(TRecordId id) const;

    /// Whether changes are kept in the log (else they count as merged at once).
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool log) { logChanges_ = log; }
    /// Whether the provider has no more rows to deliver (shared by the cursors of the store).
    bool AllFetched() const { return allFetched_; }
    void SetAllFetched(bool all) { allFetched_ = all; }

    /// Appends loaded rows (not logged); observers hear RecordsAppended.
    void BeginLoad();
    TRecord* Load(TDataRow values);
    void EndLoad();

    /// A record that is not yet in the store, with empty nested stores.
    std::unique_ptr<TRecord> NewRecord() const;
    /// Adds a new record before `before` (nullptr: at the end), logged as inserted.
    TRecord* Insert(std::unique_ptr<TRecord> record, TRecord* before);
    void Modify(TRecord* record, TDataRow values);
    /// Deletes the record and its nested rows.
    void Delete(TRecord* record);
    /// Forgets every record and the log.
    void Clear();

    /// Changed records, nested ones included.
    int ChangeCount() const;
    /// The record or one of its nested rows is changed.
    bool HasChanges(const TRecord& record) const;
    void MergeChangeLog();
    void CancelUpdates();
    /// Undoes the changes of one record and of its nested rows.
    void RevertRecord(TRecord* record);
    /// Forgets the log of one record and of its nested rows (they were written).
    void MergeRecord(TRecord* record);
    /// Takes the database's current row as the values as read of a changed record: the
    /// fields the record did not change take the database's values, the changed ones stay.
    void MergeServerRow(TRecord* record, TDataRow serverValues);
    /// Forgets a record and its nested rows without logging anything (it is gone on the server).
    void Discard(TRecord* record);
    /// Replaces the record by the database's row and forgets its changes.
    void RefreshRecord(TRecord* record, TDataRow values);

    void Attach(TStoreObserver* observer);
    void Detach(TStoreObserver* observer);

private:
    std::shared_ptr<const TStoreLayout> layout_;
    /// Natural order. Apart from those OutOfIdOrder, records sit in the order of their Ids
    /// (loaded rows and rows added at the end take ever higher Ids), so a binary search finds
    /// them and no record needs an index entry of its own.
    std::vector<std::unique_ptr<TRecord>> records_;
    std::unordered_map<TRecordId, TRecord*> outOfOrder_;
    std::vector<TStoreObserver*> observers_;
    TRecordId nextId_ = 1;
    std::size_t loadStart_ = 0;
    bool logChanges_ = true;
    bool allFetched_ = true;

    /// A record of these values with empty nested stores, not yet in the store.
    std::unique_ptr<TRecord> MakeRecord(TDataRow values) const;
    void Erase(TRecord* record);
    TRecord* FindInIdOrder(TRecordId id) const;
    /// The highest Id of the records in Id order (0 without any).
    TRecordId LastIdInOrder() const;
    void RevertSilently(TRecord* record);
    template <class F> void Notify(F&& tell);
};
