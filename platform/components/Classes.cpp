/*
 * Implements the base classes of the component library. Assign uses double dispatch through
 * AssignTo, and falls back to EConvertError when neither side can copy. Each child's owner_
 * pointer and its owner's components_ list are kept in step by InsertComponent and
 * RemoveComponent, and every change is reported through Notification. Free-notification links are
 * stored in both components' freeNotifies_ lists and drained once during teardown, which also
 * frees the owned components last first. Collections own heap items that insert and remove
 * themselves, and every change reaches Update unless an update is open. TStrings keeps parallel
 * line and object vectors, and routes its text forms through a temporary TStringList.
 */
#include "platform/components/Classes.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// ---- persistent objects --------------------------------------------------------------

const TClassInfo& TPersistent::StaticClass() {
    return DescribeClass<TPersistent>([](TClassBuilder<TPersistent>&) {});
}

// A non-null source is asked to write itself into this object through AssignTo. The base AssignTo
// calls AssignError on the destination, so unless a subclass overrides one side the call ends in
// EConvertError. A null source fails at once, and the message names it "nil".
void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const {
    dest->AssignError(this);
}

// The message puts the source's class first and this object's class second, e.g. assigning a
// TStrings to a TCollection gives "Cannot assign a TStrings to a TCollection". It is declared
// noreturn, so callers may rely on it never returning.
void TPersistent::AssignError(const TPersistent* source) const {
    std::string sourceName = source ? source->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

const TEnumInfo& TypeInfoOf(TOperation) {
    // The names are listed in the same order as the enumerators declared in the header.
    static const TEnumInfo info{"TOperation", {"opInsert", "opRemove"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TComponentStateFlag) {
    static const TEnumInfo info{
        "TComponentStateFlag",
        {"csLoading", "csReading", "csDestroying", "csDesigning", "csUpdating"}};
    return info;
}

// ASCII only: a letter or underscore must start the text, and digits may follow. For example
// "_btn2" passes, while "2btn" and "btn-2" fail. The all_of pass checks the first character again,
// which it has already passed.
bool IsValidIdent(std::string_view text) {
    if (text.empty())
        return false;
    auto isLetter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!isLetter(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); });
}

// ---- components ----------------------------------------------------------------------

const TClassInfo& TComponent::StaticClass() {
    // Publishes Name and Tag as reflected properties with their setters, so a form file that sets
    // Name goes through SetName's checks.
    return DescribeClass<TComponent>([](TClassBuilder<TComponent>& c) {
        c.Prop("Name", &TComponent::Name, &TComponent::SetName);
        c.Prop("Tag", &TComponent::Tag, &TComponent::SetTag);
    });
}
REGISTER_CLASS(TComponent)

TComponent::TComponent(TComponent* owner) {
    // The new component's name is still empty, so the duplicate check in InsertComponent cannot
    // fail here. A null owner leaves the component unowned.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // When BeforeDestruction has already run, csDestroying is set and teardown is skipped here.
    // Otherwise teardown still runs, so subscribers are told and owned components are freed.
    if (!IsDestroying())
        Teardown();
    // Only reached through plain `delete`, when the owner still lists this component.
    if (owner_)
        owner_->RemoveComponent(this);
}

// RemoveComponent clears owner_, so afterwards the owner branch in the destructor does nothing.
void TComponent::BeforeDestruction() {
    Teardown();
    if (owner_)
        owner_->RemoveComponent(this);
}

// teardownDone_ makes this run once, even when it is reached from both BeforeDestruction and the
// destructor. The order is: flag csDestroying so handlers can see it, tell subscribers while the
// owned components still exist, then free the owned components.
void TComponent::Teardown() {
    if (teardownDone_)
        return;
    teardownDone_ = true;
    state_.Include(csDestroying);
    NotifyFreeSubscribers();
    DestroyComponents();
}

// Takes one subscriber at a time and removes this component from that subscriber's list before
// calling its Notification, so the link is gone in both directions. The while loop reads the
// vector again on every pass, so a handler that edits this list leaves no stale iterator.
void TComponent::NotifyFreeSubscribers() {
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
}

// An unchanged name returns at once. An empty name is always accepted. A non-empty name must be an
// identifier and must not belong to another of the owner's components, ignoring case. For example,
// renaming to "button1" fails if a different sibling is called "Button1". The comparison excludes
// this component itself, so a change of case only is allowed.
void TComponent::SetName(const std::string& name) {
    if (name == name_)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (!name.empty() && owner_) {
        TComponent* existing = owner_->FindComponent(name);
        if (existing && existing != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    // Checked access that raises EComponentError instead of reading outside the vector.
    if (index < 0 || index >= ComponentCount())
        throw EComponentError("Component index out of bounds (" + std::to_string(index) + ")");
    return components_[index];
}

int TComponent::ComponentIndex() const {
    // A linear search of the owner's list; it returns -1 for an unowned component.
    if (!owner_)
        return -1;
    auto& list = owner_->components_;
    auto found = std::find(list.begin(), list.end(), this);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Empty names never match, so unnamed components cannot be found by name. Only direct children
    // are searched, and the first match in insertion order wins.
    if (name.empty())
        return nullptr;
    for (TComponent* component : components_)
        if (SameText(component->name_, name))
            return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // The name check runs before anything changes, so a failure leaves both owners untouched. A
    // component that has another owner is removed there first, and that owner gets opRemove. It is
    // then appended here and this owner gets opInsert, which the default Notification passes on to
    // the owned components.
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists");
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    // A component that is not listed is ignored, so a second call returns without any
    // notification.
    auto found = std::find(components_.begin(), components_.end(), component);
    if (found == components_.end())
        return;
    components_.erase(found);
    component->owner_ = nullptr;
    Notification(component, opRemove);
}

// Each child is popped and its owner_ cleared before Free, so the child's own teardown does not
// call RemoveComponent on this owner. The opRemove notification goes out while the child is still
// alive.
void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        Notification(last, opRemove);
        last->Free();
    }
}

void TComponent::FreeNotification(TComponent* component) {
    // Links both ways, so whichever of the two components is freed first tells the other. Null and
    // self are ignored, and a link that already exists is not added twice.
    if (!component || component == this)
        return;
    auto addTo = [](std::vector<TComponent*>& list, TComponent* item) {
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    };
    addTo(freeNotifies_, component);
    addTo(component->freeNotifies_, this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    // Unlinks both ways. With a null component the first call removes nothing and the second is
    // skipped.
    auto removeFrom = [](std::vector<TComponent*>& list, TComponent* item) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
    };
    removeFrom(freeNotifies_, component);
    if (component)
        removeFrom(component->freeNotifies_, this);
}

void TComponent::SetComponentState(TComponentStateFlag flag, bool on) {
    if (on)
        state_.Include(flag);
    else
        state_.Exclude(flag);
}

void TComponent::Loaded() {
    state_.Exclude(csLoading);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // On opRemove the link to the departing component is dropped, so it is not told about later
    // changes.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // Iterate over a copy: a component may free others while it is told.
    std::vector<TComponent*> owned = components_;
    // Forwarding goes to the owned components in reverse order. Each one is checked against the
    // live list, so a component freed by an earlier handler is skipped.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (std::find(components_.begin(), components_.end(), *it) != components_.end())
            (*it)->Notification(component, operation);
}

// ---- collections ---------------------------------------------------------------------

const TClassInfo& TCollectionItem::StaticClass() {
    return DescribeClass<TCollectionItem>([](TClassBuilder<TCollectionItem>&) {});
}

TCollectionItem::TCollectionItem(TCollection* collection) {
    // SetCollection calls InsertItem, which sets collection_ and assigns the id.
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
    // Leaving the collection on destruction shrinks items_. That is what lets TCollection delete
    // items_.back() in a loop until the vector is empty.
    SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == collection_)
        return;
    // The item is removed from its old collection before being inserted into the new one.
    // collection_ is written by RemoveItem and InsertItem, not here.
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    // Without a collection the result is -1. Otherwise it is the item's position, found by a
    // linear search of items_.
    if (!collection_)
        return -1;
    auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    // Does nothing without a collection. MoveItem clamps the index into range.
    if (collection_)
        collection_->MoveItem(this, index);
}

void TCollectionItem::Assign(const TPersistent* source) {
    // Only an item of exactly the same class qualifies. Null or any other class goes to
    // TPersistent::Assign and its EConvertError path.
    if (!source || &source->ClassType() != &ClassType()) {
        TPersistent::Assign(source);
        return;
    }
    // Every property that has both a getter and a setter is copied as a value, e.g. a source value
    // of 80 is set to 80 here. Properties lacking either accessor are skipped. A single Changed
    // follows the whole copy.
    for (const TPropInfo* prop : ClassType().Properties())
        if (prop->GetValue && prop->SetValue)
            prop->SetValue(*this, prop->GetValue(*source));
    Changed();
}

void TCollectionItem::Changed(bool allItems) {
    // A null item tells the collection that every item changed.
    if (collection_)
        collection_->Changed(allItems ? nullptr : this);
}

const TClassInfo& TCollection::StaticClass() {
    return DescribeClass<TCollection>([](TClassBuilder<TCollection>&) {});
}

// Add returns whatever the factory returns, so a factory must build an item that inserts itself
// into this collection, as TCollectionOf's factory does.
TCollection::TCollection(const TClassInfo& itemClass, ItemFactory factory, TPersistent* owner)
    : itemClass_(itemClass), factory_(std::move(factory)), owner_(owner) {}

TCollection::~TCollection() {
    updateCount_ = 1; // no change notifications to an owner that is going away
    // Each delete runs the item's destructor, which removes the item from items_, so the loop
    // ends.
    while (!items_.empty())
        delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[index];
}

TCollectionItem* TCollection::Add() {
    return factory_(this);
}

TCollectionItem* TCollection::Insert(int index) {
    // The new item is always created at the end and then moved. An index past the end is clamped,
    // e.g. Insert(10) on 3 items leaves the new item last, at index 3.
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index) {
    // Items raises for a bad index. Deleting the item runs its destructor, which unlinks it and
    // reports the change.
    delete Items(index);
}

void TCollection::Clear() {
    if (items_.empty())
        return;
    // The update bracket folds the per-item changes into one Update(nullptr) at EndUpdate. An
    // empty collection reports nothing.
    BeginUpdate();
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

void TCollection::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count does not go negative.
    // Reaching zero always reports a change to the whole collection.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed(nullptr);
}

void TCollection::Assign(const TPersistent* source) {
    // Any TCollection is accepted, whatever its item class. Each source item is copied through the
    // new item's Assign, which raises when the item classes differ. The outer update makes Clear
    // and all the Adds produce a single Update.
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    Clear();
    for (TCollectionItem* item : other->items_)
        Add()->Assign(item);
    EndUpdate();
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    // Ids come from a counter in each collection and are never reused, e.g. after items 0, 1 and
    // 2, deleting 1 and adding again gives id 3.
    item->id_ = nextId_++;
    Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Changed(nullptr);
}

void TCollection::MoveItem(TCollectionItem* item, int index) {
    int current = item->Index();
    // The index is clamped to 0..Count()-1, so -5 moves the item to the front and 99 moves it to
    // the back.
    index = std::clamp(index, 0, Count() - 1);
    if (current == index || current < 0)
        return;
    items_.erase(items_.begin() + current);
    items_.insert(items_.begin() + index, item);
    Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
    // Suppressed while an update is open. EndUpdate makes up for it with one Update(nullptr).
    if (updateCount_ == 0)
        Update(item);
}

// ---- string lists --------------------------------------------------------------------

const TClassInfo& TStrings::StaticClass() {
    return DescribeClass<TStrings>([](TClassBuilder<TStrings>&) {});
}

void TStrings::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
    CheckIndex(index);
    return lines_[index];
}

void TStrings::SetStrings(int index, const std::string& text) {
    // Changing fires before the write and Changed after it. Replacing a line does not re-sort a
    // sorted list.
    CheckIndex(index);
    Changing();
    lines_[index] = text;
    Changed();
}

TObject* TStrings::Objects(int index) const {
    CheckIndex(index);
    return objects_[index];
}

void TStrings::SetObjects(int index, TObject* object) {
    // Changing an object fires no events, and the list does not own its objects.
    CheckIndex(index);
    objects_[index] = object;
}

int TStrings::Add(const std::string& text) {
    return AddObject(text, nullptr);
}

int TStrings::AddObject(const std::string& text, TObject* object) {
    int index = Count();
    // On a sorted list, upper_bound places the line after any lines that compare equal, so
    // duplicates are kept, e.g. adding "b" to ("a","b","c") returns index 2.
    if (sorted_)
        index = static_cast<int>(std::upper_bound(lines_.begin(), lines_.end(), text,
                                                  [](const std::string& a, const std::string& b) {
                                                      return CompareText(a, b) < 0;
                                                  }) -
                                 lines_.begin());
    InsertObject(index, text, object);
    return index;
}

void TStrings::Insert(int index, const std::string& text) {
    InsertObject(index, text, nullptr);
}

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
    // Count() itself is a valid index, which appends. The line goes exactly where asked, even when
    // Sorted is on.
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    Changing();
    lines_.insert(lines_.begin() + index, text);
    objects_.insert(objects_.begin() + index, object);
    Changed();
}

void TStrings::Delete(int index) {
    CheckIndex(index);
    Changing();
    lines_.erase(lines_.begin() + index);
    objects_.erase(objects_.begin() + index);
    Changed();
}

// Both indexes refer to the list before the move. The line is removed and then inserted at `to`,
// so Move(0,2) on (a,b,c) gives (b,c,a).
void TStrings::Move(int from, int to) {
    CheckIndex(from);
    CheckIndex(to);
    if (from == to)
        return;
    Changing();
    std::string line = lines_[from];
    TObject* object = objects_[from];
    lines_.erase(lines_.begin() + from);
    objects_.erase(objects_.begin() + from);
    lines_.insert(lines_.begin() + to, line);
    objects_.insert(objects_.begin() + to, object);
    Changed();
}

void TStrings::Exchange(int first, int second) {
    CheckIndex(first);
    CheckIndex(second);
    Changing();
    std::swap(lines_[first], lines_[second]);
    std::swap(objects_[first], objects_[second]);
    Changed();
}

void TStrings::Clear() {
    // An empty list returns without firing any events.
    if (lines_.empty())
        return;
    Changing();
    lines_.clear();
    objects_.clear();
    Changed();
}

int TStrings::IndexOf(std::string_view text) const {
    // A linear search even when the list is sorted.
    for (int i = 0; i < Count(); ++i)
        if (SameText(lines_[i], text))
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (objects_[i] == object)
            return i;
    return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
    // Each name/value call copies the lines into a temporary TStringList, so it costs a full copy
    // and ignores the objects.
    return ToStringList().IndexOfName(name);
}

std::string TStrings::Names(int index) const {
    CheckIndex(index);
    return ToStringList().Names(index);
}

std::string TStrings::Values(std::string_view name) const {
    return ToStringList().Values(name);
}

void TStrings::SetValues(std::string_view name, std::string_view value) {
    // The rebuild goes through Replace, which sets every object pointer to null.
    TStringList list = ToStringList();
    list.SetValues(name, value);
    SetFromStringList(list);
}

std::string TStrings::Text() const {
    return ToStringList().Text();
}

void TStrings::SetText(std::string_view text) {
    // The text replaces the whole list, and all objects become null.
    TStringList list;
    list.SetText(text);
    SetFromStringList(list);
}

std::string TStrings::CommaText() const {
    return ToStringList().CommaText();
}

void TStrings::SetCommaText(std::string_view text) {
    TStringList list;
    list.SetCommaText(text);
    SetFromStringList(list);
}

TStringList TStrings::ToStringList() const {
    TStringList list;
    for (const std::string& line : lines_)
        list.Add(line);
    return list;
}

void TStrings::SetFromStringList(const TStringList& list) {
    Replace(std::vector<std::string>(list.begin(), list.end()));
}

void TStrings::Replace(std::vector<std::string> lines) {
    // Every object becomes null. A sorted list is re-sorted inside this Changing/Changed pair, and
    // Sort fires its own pair as well, so listeners see two.
    Changing();
    lines_ = std::move(lines);
    objects_.assign(lines_.size(), nullptr);
    if (sorted_)
        Sort();
    Changed();
}

void TStrings::SetSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    sorted_ = sorted;
    // Turning sorting on sorts at once. Turning it off keeps the current order.
    if (sorted_)
        Sort();
}

void TStrings::Sort() {
    // Sorts a permutation of indexes with stable_sort, so equal lines keep their order and each
    // object stays with its line, e.g. ("b","a","b") gives the order 1,0,2.
    std::vector<int> order(lines_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareText(lines_[a], lines_[b]) < 0; });
    Changing();
    std::vector<std::string> lines;
    std::vector<TObject*> objects;
    for (int i : order) {
        lines.push_back(lines_[i]);
        objects.push_back(objects_[i]);
    }
    lines_ = std::move(lines);
    objects_ = std::move(objects);
    Changed();
}

void TStrings::EndUpdate() {
    // As in TCollection, extra calls are ignored, and reaching zero fires OnChange only, with no
    // catch-up OnChanging.
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

void TStrings::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TStrings*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early, so the lines are not cleared.
    if (other == this)
        return;
    Changing();
    // Object pointers are copied too, so both lists then refer to the same objects. The result
    // keeps this list's Sorted setting, not the source's.
    lines_ = other->lines_;
    objects_ = other->objects_;
    if (sorted_)
        Sort();
    Changed();
}

void TStrings::Changing() {
    // Both events are withheld while updateCount_ is above zero.
    if (updateCount_ == 0)
        OnChanging(this);
}

void TStrings::Changed() {
    if (updateCount_ == 0)
        OnChange(this);
}
