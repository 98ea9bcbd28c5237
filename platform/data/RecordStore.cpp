/*
 * Keeps the records of one store in a vector of owned pointers in natural order, and finds them by
 * Id with a binary search plus a hash map for the records that break the Id order. Insert, Modify
 * and Delete move records through the change log, stamping each first change from one process-wide
 * counter. Merging, cancelling and refreshing reset records, recursing into every record's nested
 * stores. Each change reaches the attached observers through Notify. Loaded rows are announced
 * once, by EndLoad, as one RecordsAppended from the position BeginLoad noted.
 */
#include "platform/data/RecordStore.h"

#include <algorithm>
#include <atomic>
#include <utility>

// The names follow the order of TUpdateStatus, so an enum value is the index of its name.
const TEnumInfo& TypeInfoOf(TUpdateStatus) {
    static const TEnumInfo info{"TUpdateStatus",
                                {"usUnmodified", "usModified", "usInserted", "usDeleted"}};
    return info;
}

namespace {

/// One sequence for all stores, so changes of master and nested rows keep one order.
std::uint64_t NextChangeSeq() {
    // Pre-increment makes the first number 1, which leaves 0 for records without a change; the
    // atomic keeps the numbers unique even when several threads take them.
    static std::atomic<std::uint64_t> sequence{0};
    return ++sequence;
}

} // namespace

// NestedFields and NestedLayouts grow together, so one slot index names both a DataSet field's
// position and its row layout. Fields [Integer, DataSet, String, DataSet] give NestedFields {1,
// 3}. Each nested layout is built recursively from that field's Children.
std::shared_ptr<const TStoreLayout> TStoreLayout::Make(TPacketLayout fields) {
    auto layout = std::make_shared<TStoreLayout>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].DataType != ftDataSet)
            continue;
        layout->NestedFields.push_back(static_cast<int>(i));
        layout->NestedLayouts.push_back(Make(fields[i].Children));
    }
    // Moved only after the loop, which still reads fields.
    layout->Fields = std::move(fields);
    return layout;
}

// The slot is the index within NestedFields, and MakeRecord creates one nested store per nested
// layout in the same order, so the slot also indexes each record's Details. With NestedFields {1,
// 3}, field 3 gives slot 1 and field 2 gives -1.
int TStoreLayout::NestedSlot(int fieldIndex) const {
    auto found = std::find(NestedFields.begin(), NestedFields.end(), fieldIndex);
    return found == NestedFields.end() ? -1 : static_cast<int>(found - NestedFields.begin());
}

TRecordStore::TRecordStore(std::shared_ptr<const TStoreLayout> layout)
    : layout_(std::move(layout)) {}

// The map is checked first because the binary search steps over out-of-order records.
TRecord* TRecordStore::Find(TRecordId id) const {
    auto found = outOfOrder_.find(id);
    return found != outOfOrder_.end() ? found->second : FindInIdOrder(id);
}

// Scans from the end, so it is quick when the last records are in order; Ids start at 1, so 0 lies
// below every record.
TRecordId TRecordStore::LastIdInOrder() const {
    for (auto item = records_.rbegin(); item != records_.rend(); ++item)
        if (!(*item)->OutOfIdOrder)
            return (*item)->Id;
    return 0;
}

TRecord* TRecordStore::FindInIdOrder(TRecordId id) const {
    // A binary search over the records in Id order, stepping over the few out of it.
    std::size_t low = 0;
    std::size_t high = records_.size();
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        std::size_t probe = middle;
        // Moves the probe past out-of-order records; if every record from middle up to high is out
        // of order, none is left to test there and high drops to middle. Example: Ids [1, 5 out of
        // order, 2, 3, 4], seeking 1: middle 2 finds Id 2, so high becomes 2; middle 1 skips to
        // position 2, which equals high, so high becomes 1; middle 0 finds Id 1.
        while (probe < high && records_[probe]->OutOfIdOrder)
            ++probe;
        if (probe == high) {
            high = middle;
            continue;
        }
        TRecord* record = records_[probe].get();
        if (record->Id == id)
            return record;
        // A lower Id moves low past the probe. A higher one cuts high at middle, which drops no
        // candidate because the records from middle to the probe are all out of order.
        if (record->Id < id)
            low = probe + 1;
        else
            high = middle;
    }
    return nullptr;
}

// Iterates over a copy, so an observer may attach or detach during a callback. The membership
// check skips an observer detached earlier in the same round, and one attached during it hears
// only later changes.
template <class F> void TRecordStore::Notify(F&& tell) {
    std::vector<TStoreObserver*> observers = observers_;
    for (TStoreObserver* observer : observers)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            tell(*observer);
}

// Duplicates are ignored so each observer hears each change once.
void TRecordStore::Attach(TStoreObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TRecordStore::Detach(TStoreObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

std::unique_ptr<TRecord> TRecordStore::NewRecord() const {
    return MakeRecord(TDataRow(layout_->Fields.size()));
}

// Takes the next Id although the method is const, so every record made, inserted or not, uses up
// an Id and Ids only grow. Each nested store copies logChanges_ now; a later SetLogChanges on this
// store does not reach them.
std::unique_ptr<TRecord> TRecordStore::MakeRecord(TDataRow values) const {
    auto record = std::make_unique<TRecord>();
    record->Id = const_cast<TRecordStore*>(this)->nextId_++;
    record->Values = std::move(values);
    for (const auto& nestedLayout : layout_->NestedLayouts) {
        auto nested = std::make_shared<TRecordStore>(nestedLayout);
        nested->SetLogChanges(logChanges_);
        record->Details.push_back(std::move(nested));
    }
    return record;
}

void TRecordStore::BeginLoad() {
    loadStart_ = records_.size();
}

// Appended at the end with a new highest Id, so a loaded row stays in Id order; it is not logged
// and keeps usUnmodified.
TRecord* TRecordStore::Load(TDataRow values) {
    std::unique_ptr<TRecord> record = MakeRecord(std::move(values));
    TRecord* added = record.get();
    records_.push_back(std::move(record));
    return added;
}

// loadStart_ moves on before notifying, so a second EndLoad without new rows reports nothing.
void TRecordStore::EndLoad() {
    std::size_t first = loadStart_;
    loadStart_ = records_.size();
    if (first < records_.size())
        Notify([&](TStoreObserver& observer) { observer.RecordsAppended(first); });
}

TRecord* TRecordStore::Insert(std::unique_ptr<TRecord> record, TRecord* before) {
    // Without a log the record counts as merged at once: unmodified and without a change number.
    record->Status = logChanges_ ? usInserted : usUnmodified;
    record->ChangeSeq = logChanges_ ? NextChangeSeq() : 0;
    auto position = records_.end();
    if (before)
        position = std::find_if(records_.begin(), records_.end(),
                                [before](const auto& item) { return item.get() == before; });
    TRecord* added = record.get();
    // A record placed before another, or appended with an Id below the last in-order one, breaks
    // the order. Example: NewRecord takes Id 6, rows 7 and 8 are loaded, then the record is
    // appended; since 6 < 8 it goes into the map. A `before` not found in the store means
    // appending.
    added->OutOfIdOrder = position != records_.end() || added->Id < LastIdInOrder();
    if (added->OutOfIdOrder)
        outOfOrder_[added->Id] = added;
    records_.insert(position, std::move(record));
    Notify([&](TStoreObserver& observer) { observer.RecordAdded(added); });
    return added;
}

void TRecordStore::Modify(TRecord* record, TDataRow values) {
    // Only the first logged change of an unmodified record keeps the values as read and takes a
    // change number. Later changes keep both, and an inserted record stays inserted.
    if (logChanges_ && record->Status == usUnmodified) {
        record->Original = std::make_unique<TDataRow>(std::move(record->Values));
        record->Status = usModified;
        record->ChangeSeq = NextChangeSeq();
    }
    record->Values = std::move(values);
    // Changed back to the values as read: nothing is left to apply.
    if (record->Status == usModified && *record->Original == record->Values) {
        // Example: a field goes from 5 to 6 and the record is modified; when it goes back to 5 it
        // equals Original, so the record becomes unmodified again.
        record->Original.reset();
        record->Status = usUnmodified;
        record->ChangeSeq = 0;
    }
    Notify([&](TStoreObserver& observer) { observer.RecordChanged(record); });
}

void TRecordStore::Discard(TRecord* record) {
    // A deleted record is already hidden from cursors, so only a visible one announces its
    // removal; its nested stores are released with the record.
    if (record->Visible())
        Notify([&](TStoreObserver& observer) { observer.RecordRemoving(record); });
    Erase(record);
}

void TRecordStore::Delete(TRecord* record) {
    // Visible nested rows are collected first because deleting an inserted one erases it from the
    // vector being walked; rows already deleted are left as they are.
    for (const auto& nested : record->Details) {
        std::vector<TRecord*> rows;
        for (const auto& row : nested->records_)
            if (row->Visible())
                rows.push_back(row.get());
        for (TRecord* row : rows)
            nested->Delete(row);
    }
    Notify([&](TStoreObserver& observer) { observer.RecordRemoving(record); });
    // An inserted record has nothing to log, so it is erased at once, as is any record while
    // changes are not logged.
    if (record->Status == usInserted || !logChanges_) {
        Erase(record);
        return;
    }
    // An unmodified record copies its values as read, since Values stays in use, and takes a
    // change number; a modified one keeps the Original and the number of its first change.
    if (record->Status == usUnmodified) {
        record->Original = std::make_unique<TDataRow>(record->Values);
        record->ChangeSeq = NextChangeSeq();
    }
    record->Status = usDeleted;
}

void TRecordStore::Clear() {
    // Observers hear before and after. nextId_ is not reset, so Ids keep growing across a Clear.
    Notify([](TStoreObserver& observer) { observer.StoreResetting(); });
    records_.clear();
    outOfOrder_.clear();
    loadStart_ = 0;
    Notify([](TStoreObserver& observer) { observer.StoreReset(); });
}

void TRecordStore::Erase(TRecord* record) {
    // Removed from the map while the record still lives; erasing it from records_ frees it, so the
    // pointer must not be used afterwards.
    if (record->OutOfIdOrder)
        outOfOrder_.erase(record->Id);
    auto found = std::find_if(records_.begin(), records_.end(),
                              [record](const auto& item) { return item.get() == record; });
    if (found != records_.end())
        records_.erase(found);
    // Keeps loadStart_ within the records, so EndLoad's first position never lies past them.
    loadStart_ = records_.size();
}

// Counts every record that is not unmodified, deleted ones included, plus the counts of all nested
// stores; a modified master with two inserted detail rows counts 3.
int TRecordStore::ChangeCount() const {
    int count = 0;
    for (const auto& record : records_) {
        if (record->Status != usUnmodified)
            ++count;
        for (const auto& nested : record->Details)
            count += nested->ChangeCount();
    }
    return count;
}

bool TRecordStore::HasChanges(const TRecord& record) const {
    if (record.Status != usUnmodified)
        return true;
    // An unmodified record still has changes when any of its nested stores holds one.
    return std::any_of(record.Details.begin(), record.Details.end(),
                       [](const auto& nested) { return nested->ChangeCount() > 0; });
}

void TRecordStore::MergeChangeLog() {
    // Deleted records are hidden from every cursor already, so nobody needs to hear of this.
    std::vector<TRecord*> deleted;
    for (const auto& record : records_) {
        // Nested stores merge first, deleted records' too, and then go with the erased record.
        // Erasing waits until after the loop so the vector is not changed while it is walked.
        for (const auto& nested : record->Details)
            nested->MergeChangeLog();
        if (record->Status == usDeleted) {
            deleted.push_back(record.get());
            continue;
        }
        record->Original.reset();
        record->Status = usUnmodified;
        record->ChangeSeq = 0;
    }
    for (TRecord* record : deleted)
        Erase(record);
}

void TRecordStore::RevertSilently(TRecord* record) {
    // Cancelling the nested stores notifies their own observers, and the callers shown here notify
    // this store's observers. A deleted record becomes visible again because its status is reset.
    for (const auto& nested : record->Details)
        nested->CancelUpdates();
    if (record->Original)
        record->Values = std::move(*record->Original);
    record->Original.reset();
    record->Status = usUnmodified;
    record->ChangeSeq = 0;
}

// Inserted records are erased after the walk, and all others get their values as read back; one
// StoreResetting and StoreReset pair stands for every change.
void TRecordStore::CancelUpdates() {
    Notify([](TStoreObserver& observer) { observer.StoreResetting(); });
    std::vector<TRecord*> inserted;
    for (const auto& record : records_) {
        if (record->Status == usInserted)
            inserted.push_back(record.get());
        else
            RevertSilently(record.get());
    }
    for (TRecord* record : inserted)
        Erase(record);
    Notify([](TStoreObserver& observer) { observer.StoreReset(); });
}

void TRecordStore::RevertRecord(TRecord* record) {
    // A reverted insert leaves the store, and a reverted delete reappears to cursors as an added
    // record; the other statuses only change values. An unmodified record is reverted too, because
    // its nested rows may hold changes.
    switch (record->Status) {
    case usInserted:
        Notify([&](TStoreObserver& observer) { observer.RecordRemoving(record); });
        Erase(record);
        return;
    case usDeleted:
        RevertSilently(record);
        Notify([&](TStoreObserver& observer) { observer.RecordAdded(record); });
        return;
    case usModified:
    case usUnmodified:
        RevertSilently(record);
        Notify([&](TStoreObserver& observer) { observer.RecordChanged(record); });
        return;
    }
}

void TRecordStore::MergeRecord(TRecord* record) {
    for (const auto& nested : record->Details)
        nested->MergeChangeLog();
    // Does what MergeChangeLog does, for one record, and just as silently.
    if (record->Status == usDeleted) {
        Erase(record);
        return;
    }
    record->Original.reset();
    record->Status = usUnmodified;
    record->ChangeSeq = 0;
}

void TRecordStore::MergeServerRow(TRecord* record, TDataRow serverValues) {
    // Only a record with values as read, modified or deleted, has anything to merge.
    if (!record->Original)
        return;
    const TDataRow& values = record->Values;
    const TDataRow& original = *record->Original;
    // Each field still as read takes the server's value, and a changed one keeps the user's.
    // Example: read (A=1, B=2), user sets B=3, server has (A=5, B=4): the values become (5, 3) and
    // the values as read (5, 4). Fields past the server row keep the current value. as_const
    // selects the const operator[], so the result is a view rather than a TCellRef.
    std::vector<TCellView> merged(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        merged[i] = i < serverValues.size() && values[i] == original[i]
                        ? std::as_const(serverValues)[i]
                        : values[i];
    // The views in merged point into Values and serverValues, so the new row is packed before
    // either is replaced or moved.
    record->Values = TDataRow(merged);
    *record->Original = std::move(serverValues);
    Notify([&](TStoreObserver& observer) { observer.RecordChanged(record); });
}

void TRecordStore::RefreshRecord(TRecord* record, TDataRow values) {
    // Read before the status is reset: a refreshed deleted record reappears, so cursors hear
    // RecordAdded rather than RecordChanged.
    bool wasHidden = !record->Visible();
    for (const auto& nested : record->Details)
        nested->CancelUpdates();
    record->Values = std::move(values);
    record->Original.reset();
    record->Status = usUnmodified;
    record->ChangeSeq = 0;
    if (wasHidden)
        Notify([&](TStoreObserver& observer) { observer.RecordAdded(record); });
    else
        Notify([&](TStoreObserver& observer) { observer.RecordChanged(record); });
}
