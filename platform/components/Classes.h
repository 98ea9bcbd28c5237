#pragma once
// The base classes of the component library: persistent objects that can be assigned,
// components with a name, an owner that frees them and free notifications, collections
// of persistent items (status panels, list columns) and the string lists controls publish
// as their Items and Lines.
#include "platform/components/TypInfo.h"
#include "platform/rtl/StringList.h"

#include <string>
#include <string_view>
#include <vector>

/// Raised for a bad or duplicate component name.
class EComponentError : public Exception {
    using Exception::Exception;
};

/// An object whose state can be copied from another with Assign.
class TPersistent : public TObject {
    DECLARE_CLASS(TPersistent, TObject)
    /// Copies the source; raises EConvertError when neither side knows how.
    virtual void Assign(const TPersistent* source);

protected:
    /// The other direction of Assign: the source writes itself into `dest`.
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TOperation { opInsert, opRemove };
const TEnumInfo& TypeInfoOf(TOperation);

enum TComponentStateFlag { csLoading, csReading, csDestroying, csDesigning, csUpdating };
const TEnumInfo& TypeInfoOf(TComponentStateFlag);
using TComponentState = TSet<TComponentStateFlag>;

/// A component: named, owned (the owner frees it), able to tell others when it goes away.
class TComponent : public TPersistent {
    DECLARE_CLASS(TComponent, TPersistent)
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    void BeforeDestruction() override;

    const std::string& Name() const { return name_; }
    /// Raises EComponentError for a name that is no identifier or is taken in the owner.
    virtual void SetName(const std::string& name);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    /// The position in the owner's component list; -1 without owner.
    int ComponentIndex() const;
    /// An owned component by name (ignoring case); nullptr when none.
    TComponent* FindComponent(std::string_view name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    /// Frees every owned component, last first.
    void DestroyComponents();

    /// Asks to be told (Notification opRemove) when `component` is freed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return state_; }
    void SetComponentState(TComponentStateFlag flag, bool on);
    bool IsLoading() const { return state_.Contains(csLoading); }
    bool IsDestroying() const { return state_.Contains(csDestroying); }

    /// Called once after a form file has set every property of the whole form.
    virtual void Loaded();
    /// The component a form file nests this one in (a control's parent, a menu item's
    /// parent item); the default ignores it.
    virtual void SetParentComponent(TComponent* parent);
    virtual TComponent* GetParentComponent() const { return nullptr; }

    /// Told about components inserted into or removed from the owner, and about freed
    /// components this one asked to be notified of. The default passes it on to the owned
    /// components.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    std::string name_;
    int tag_ = 0;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
    bool teardownDone_ = false;

    void Teardown();
    void NotifyFreeSubscribers();
};

/// Whether the text is a valid identifier (letters, digits and '_', not starting with a digit).
bool IsValidIdent(std::string_view text);

// ---- collections ---------------------------------------------------------------------

class TCollection;

/// One item of a collection; it adds itself to the collection it is created with.
class TCollectionItem : public TPersistent {
    DECLARE_CLASS(TCollectionItem, TPersistent)
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return id_; }
    virtual std::string DisplayName() const { return ClassName(); }
    /// Copies every published value property of an item of the same class.
    void Assign(const TPersistent* source) override;

protected:
    /// Tells the collection that this item (or, with `allItems`, every item) changed.
    void Changed(bool allItems = false);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

/// An ordered list of items of one class, owning them.
class TCollection : public TPersistent {
    DECLARE_CLASS(TCollection, TPersistent)
    using ItemFactory = std::function<TCollectionItem*(TCollection*)>;
    TCollection(const TClassInfo& itemClass, ItemFactory factory, TPersistent* owner = nullptr);
    ~TCollection() override;

    const TClassInfo& ItemClass() const { return itemClass_; }
    TPersistent* Owner() const { return owner_; }
    int Count() const { return static_cast<int>(items_.size()); }
    /// Raises EListError-like EComponentError for an index out of range.
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    /// Replaces the items with copies of the source collection's items.
    void Assign(const TPersistent* source) override;

protected:
    /// Runs after a change (item nullptr: the whole collection); the owner redraws.
    virtual void Update(TCollectionItem* item) {}

private:
    friend class TCollectionItem;
    const TClassInfo& itemClass_;
    ItemFactory factory_;
    TPersistent* owner_;
    std::vector<TCollectionItem*> items_;
    int nextId_ = 0;
    int updateCount_ = 0;

    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void MoveItem(TCollectionItem* item, int index);
    void Changed(TCollectionItem* item);
};

/// A collection of items of class `Item`, with typed access.
template <class Item> class TCollectionOf : public TCollection {
public:
    explicit TCollectionOf(TPersistent* owner = nullptr)
        : TCollection(
              Item::StaticClass(), [](TCollection* collection) { return new Item(collection); },
              owner) {}
    Item* Add() { return static_cast<Item*>(TCollection::Add()); }
    Item* Items(int index) const { return static_cast<Item*>(TCollection::Items(index)); }
};

// ---- string lists --------------------------------------------------------------------

/// The texts of a control (Items, Lines): lines with an optional object each, a change
/// event, and the classic text forms. Published as a class property of type TStrings, so
/// a form file or Assign can fill it.
class TStrings : public TPersistent {
    DECLARE_CLASS(TStrings, TPersistent)
    TStrings() = default;

    int Count() const { return static_cast<int>(lines_.size()); }
    /// Raises EStringListError for an index out of range.
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const std::string& text);
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* object);

    /// Appends (or, when Sorted, inserts in order); returns the index.
    int Add(const std::string& text);
    int AddObject(const std::string& text, TObject* object);
    void Insert(int index, const std::string& text);
    void InsertObject(int index, const std::string& text, TObject* object);
    void Delete(int index);
    void Move(int from, int to);
    void Exchange(int first, int second);
    void Clear();
    /// The first line equal to `text` ignoring case; -1 when absent.
    int IndexOf(std::string_view text) const;
    int IndexOfObject(const TObject* object) const;
    int IndexOfName(std::string_view name) const;
    std::string Names(int index) const;
    std::string Values(std::string_view name) const;
    void SetValues(std::string_view name, std::string_view value);

    /// Lines each followed by CR LF; setting splits on CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    /// Copies into, and replaces from, a plain string list.
    TStringList ToStringList() const;
    void SetFromStringList(const TStringList& list);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void Sort();

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    /// Copies lines and objects of another TStrings.
    void Assign(const TPersistent* source) override;

    /// Fires after every change (not while updating).
    TNotifyEvent OnChange;
    /// Fires before every change.
    TNotifyEvent OnChanging;

    std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string>::const_iterator end() const { return lines_.end(); }

private:
    std::vector<std::string> lines_;
    std::vector<TObject*> objects_;
    bool sorted_ = false;
    int updateCount_ = 0;

    void CheckIndex(int index) const;
    void Changing();
    void Changed();
    void Replace(std::vector<std::string> lines);
};
