/*
 * Implements the list view and the tree view: published property tables, collections that own
 * their items or nodes through unique_ptr vectors, and the views' reactions to changes. A list
 * item reports caption, sub-item and selection changes to its TListItems' owning TListView through
 * ItemChanged and ItemSelected. Those fire events, re-sort when SortType is not stNone, and
 * invalidate. BeginUpdate/EndUpdate on TListItems silences ItemChanged and sorts once when the
 * last update ends. Tree nodes hang under a hidden root held by TTreeNodes, and counts and
 * absolute indices come from a fresh depth-first walk on each call. The tree view keeps its
 * selection as a raw node pointer, which node deletion clears.
 */
#include "platform/widgets/ListViews.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

/// Keeps a referenced image list's pointer valid: told when it goes away.
void Refer(TComponent* self, TCustomImageList*& slot, TCustomImageList* images) {
    // The slot is overwritten before the null check, so passing nullptr clears the reference.
    // Registering for free notification is what lets the view's Notification override null the
    // slot when the list is removed.
    slot = images;
    if (images)
        images->FreeNotification(self);
}

} // namespace

// Names are listed in enumerator order, so each name's position equals its enum value, for example
// vsList at 2.
const TEnumInfo& TypeInfoOf(TViewStyle) {
    static const TEnumInfo info{"TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TSortType) {
    static const TEnumInfo info{"TSortType", {"stNone", "stData", "stText", "stBoth"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TItemChange) {
    static const TEnumInfo info{"TItemChange", {"ctText", "ctImage", "ctState"}};
    return info;
}

// ---- list view -----------------------------------------------------------------------

const TClassInfo& TListColumn::StaticClass() {
    // AutoSize, ImageIndex and Tag are published with setters that only store the value, while
    // Caption, Width and Alignment go through setters that call Changed.
    return DescribeClass<TListColumn>([](TClassBuilder<TListColumn>& c) {
        c.Prop("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment);
        c.Prop("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize);
        c.Prop("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
        c.Prop("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex);
        c.Prop("Tag", &TListColumn::Tag, &TListColumn::SetTag);
        c.Prop("Width", &TListColumn::Width, &TListColumn::SetWidth);
    });
}

// Changed() runs even when the caption is unchanged, unlike TListItem::SetCaption, which returns
// early.
void TListColumn::SetCaption(const std::string& caption) {
    caption_ = caption;
    Changed();
}

void TListColumn::SetWidth(int width) {
    width_ = width;
    Changed();
}

void TListColumn::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Changed();
}

const TClassInfo& TListItem::StaticClass() {
    return DescribeClass<TListItem>([](TClassBuilder<TListItem>& c) {
        c.Prop("Caption", &TListItem::Caption, &TListItem::SetCaption);
        c.Prop("Checked", &TListItem::Checked, &TListItem::SetChecked);
        c.Prop("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex);
        c.Prop("Selected", &TListItem::Selected, &TListItem::SetSelected);
        c.Object("SubItems", &TListItem::SubItems, &TListItem::SetSubItems);
    });
}

TListItem::TListItem(TListItems* owner) : owner_(owner) {
    // Any edit of the sub-item strings is reported as a text change. With sorting on, a sub-item
    // edit therefore also re-sorts the list. Capturing this is valid because the item owns
    // subItems_.
    subItems_->OnChange = [this](TObject*) { owner_->Owner()->ItemChanged(this, ctText); };
}

void TListItem::SetCaption(const std::string& caption) {
    // The early return skips OnChange, the re-sort and the repaint when nothing changed.
    if (caption == caption_)
        return;
    caption_ = caption;
    // The view may re-sort here, so this item's Index() can differ after the call. Inside
    // BeginUpdate/EndUpdate the view ignores the report.
    owner_->Owner()->ItemChanged(this, ctText);
}

void TListItem::SetSelected(bool selected) {
    // Returning early matters: ItemSelected deselects other items by calling this setter on them,
    // and only a real change should fire their events.
    if (selected == selected_)
        return;
    selected_ = selected;
    owner_->Owner()->ItemSelected(this, selected);
}

int TListItem::Index() const {
    // Linear search through the owning list; -1 when the item is not in it.
    return owner_->IndexOf(this);
}

void TListItem::Delete() {
    // Erasing the unique_ptr destroys this item, so nothing of it may be used after this call.
    owner_->Delete(Index());
}

const TClassInfo& TListItems::StaticClass() {
    return DescribeClass<TListItems>([](TClassBuilder<TListItems>&) {});
}

TListItems::~TListItems() = default;

TListItem* TListItems::Item(int index) const {
    // Valid indices are 0 to Count()-1; with three items, index 3 throws.
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[index].get();
}

TListItem* TListItems::Add() {
    return Insert(Count());
}

TListItem* TListItems::Insert(int index) {
    // Out-of-range positions are clamped rather than rejected: with Count() 3, -5 inserts at 0 and
    // 99 appends at 3. Insertion neither repaints nor re-sorts; the new item has an empty caption
    // until SetCaption reports it.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::make_unique<TListItem>(this));
    return items_[index].get();
}

void TListItems::Delete(int index) {
    // Called only for its range check, so a bad index throws before erase is reached.
    Item(index);
    items_.erase(items_.begin() + index);
    owner_->Invalidate();
}

void TListItems::Clear() {
    // Destroys every item. No OnChange or OnSelectItem fires, even for selected items.
    items_.clear();
    owner_->Invalidate();
}

int TListItems::IndexOf(const TListItem* item) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].get() == item)
            return i;
    return -1;
}

void TListItems::EndUpdate() {
    // Only the call that takes the count from 1 to 0 sorts. Nested pairs sort once, and extra
    // EndUpdate calls at 0 do nothing. Changes made during the update fired no OnChange, and none
    // are replayed here.
    if (updateCount_ > 0 && --updateCount_ == 0 && owner_->SortType() != stNone)
        owner_->AlphaSort();
}

const TClassInfo& TListView::StaticClass() {
    return DescribeClass<TListView>([](TClassBuilder<TListView>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes);
        c.Object("Columns", &TListView::Columns, &TListView::SetColumns);
        c.Prop("GridLines", &TListView::GridLines, &TListView::SetGridLines);
        c.Prop("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection);
        c.Object("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages);
        c.Prop("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect);
        c.Prop("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly);
        c.Prop("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect);
        c.Prop("ShowColumnHeaders", &TListView::ShowColumnHeaders,
               &TListView::SetShowColumnHeaders);
        c.Object("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages);
        c.Prop("SortType", &TListView::SortType, &TListView::SetSortType);
        c.Prop("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle);
        c.Event("OnChange", &TListView::OnChange);
        c.Event("OnColumnClick", &TListView::OnColumnClick);
        c.Event("OnCompare", &TListView::OnCompare);
        c.Event("OnEdited", &TListView::OnEdited);
        c.Event("OnEditing", &TListView::OnEditing);
        c.Event("OnSelectItem", &TListView::OnSelectItem);
    });
}
REGISTER_CLASS(TListView)

TListView::TListView(TComponent* owner)
    : TWinControl(owner), columns_(std::make_unique<TListColumns>(this)),
      items_(std::make_unique<TListItems>(this)) {
    // Default size is 250 by 150 at the origin.
    SetBounds(0, 0, 250, 150);
    SetColor(clWindow);
    SetTabStop(true);
}

void TListView::SetLargeImages(TCustomImageList* images) {
    // Stores a raw pointer; the view never owns or frees the image list.
    Refer(this, largeImages_, images);
}

void TListView::SetSmallImages(TCustomImageList* images) {
    Refer(this, smallImages_, images);
}

void TListView::SetSortType(TSortType sortType) {
    // Any value other than stNone sorts at once, stData and stBoth included. The sort runs through
    // AlphaSort, which uses OnCompare when it is assigned.
    sortType_ = sortType;
    if (sortType_ != stNone)
        AlphaSort();
}

TListItem* TListView::Selected() const {
    // First in current list order, so after a re-sort a different selected item may be returned.
    for (const auto& item : items_->items_)
        if (item->Selected())
            return item.get();
    return nullptr;
}

void TListView::SetSelected(TListItem* item) {
    // Other items are deselected first, so their OnSelectItem(false) events precede the new item's
    // OnSelectItem(true). Only items that were selected fire, because SetSelected returns early on
    // no change. Passing nullptr clears every selection.
    for (const auto& other : items_->items_)
        if (other.get() != item)
            other->SetSelected(false);
    if (item)
        item->SetSelected(true);
}

int TListView::SelCount() const {
    int count = 0;
    for (const auto& item : items_->items_)
        count += item->Selected() ? 1 : 0;
    return count;
}

void TListView::AlphaSort() {
    auto& items = items_->items_;
    // stable_sort keeps items that compare equal in their current order. OnCompare always gets 0
    // as its int argument, and result starts at 0, so a handler that leaves it alone keeps that
    // pair's order. Without a handler, captions are compared with CompareText.
    std::stable_sort(items.begin(), items.end(), [this](const auto& a, const auto& b) {
        if (OnCompare) {
            int result = 0;
            OnCompare(this, a.get(), b.get(), 0, result);
            return result < 0;
        }
        return CompareText(a->Caption(), b->Caption()) < 0;
    });
    // Repaints even when the order did not change.
    Invalidate();
}

void TListView::UserSelect(int index, TShiftState shift) {
    // Item throws for an index outside 0 to Count()-1 before any selection changes.
    TListItem* item = items_->Item(index);
    // Ctrl toggles a single item only in multi-select mode. Otherwise the click becomes the sole
    // selection, even with Ctrl held.
    if (multiSelect_ && shift.Contains(ssCtrl))
        item->SetSelected(!item->Selected());
    else
        SetSelected(item);
    Click();
}

void TListView::UserColumnClick(int column) {
    OnColumnClick(this, columns_->Items(column));
}

bool TListView::UserEditCaption(TListItem* item, const std::string& text) {
    // A read-only view or a null item returns false without firing OnEditing or OnEdited.
    if (readOnly_ || !item)
        return false;
    bool allow = true;
    OnEditing(this, item, allow);
    if (!allow)
        return false;
    // OnEdited works on a copy and may rewrite it; the rewritten text is what becomes the caption.
    std::string edited = text;
    OnEdited(this, item, edited);
    // If the text equals the old caption, SetCaption fires nothing. Otherwise ItemChanged may
    // re-sort.
    item->SetCaption(edited);
    return true;
}

void TListView::ItemChanged(TListItem* item, TItemChange change) {
    // During BeginUpdate the event, the sort and the repaint are all skipped. EndUpdate restores
    // only the sort.
    if (items_->updateCount_ > 0)
        return;
    OnChange(this, item, change);
    // Only text changes re-sort. Selection changes arrive through ItemSelected, which never sorts.
    if (change == ctText && sortType_ != stNone)
        AlphaSort();
    Invalidate();
}

void TListView::ItemSelected(TListItem* item, bool selected) {
    // In single-select mode this deselects the others through SetSelected. That recursion fires
    // each other item's OnSelectItem(false) and OnChange(ctState) before this item's own events
    // below.
    if (selected && !multiSelect_)
        for (const auto& other : items_->items_)
            if (other.get() != item && other->Selected())
                other->SetSelected(false);
    OnSelectItem(this, item, selected);
    OnChange(this, item, ctState);
    Invalidate();
}

void TListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Only removals matter; each slot is compared separately because both may refer to the same
    // list.
    if (operation != opRemove)
        return;
    if (component == largeImages_)
        largeImages_ = nullptr;
    if (component == smallImages_)
        smallImages_ = nullptr;
}

// ---- tree view -----------------------------------------------------------------------

namespace {

/// Depth-first list of the node's descendants (the node itself first).
void Walk(TTreeNode* node, std::vector<TTreeNode*>& out) {
    // Pre-order: node A with children B (child C) and D yields A, B, C, D.
    out.push_back(node);
    for (int i = 0; i < node->Count(); ++i)
        Walk(node->Item(i), out);
}

} // namespace

const TClassInfo& TTreeNode::StaticClass() {
    return DescribeClass<TTreeNode>([](TClassBuilder<TTreeNode>& c) {
        c.Prop("ImageIndex", &TTreeNode::ImageIndex, &TTreeNode::SetImageIndex);
        c.Prop("SelectedIndex", &TTreeNode::SelectedIndex, &TTreeNode::SetSelectedIndex);
        c.Prop("Text", &TTreeNode::Text, &TTreeNode::SetText);
    });
}

// parent is nullptr both for top-level nodes and for the hidden root.
TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent) : owner_(owner), parent_(parent) {}

TTreeNode::~TTreeNode() = default;

TTreeNode* TTreeNode::Item(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("Tree node index out of bounds (" + std::to_string(index) + ")");
    return children_[index].get();
}

int TTreeNode::Level() const {
    int level = 0;
    // Top-level nodes store nullptr as parent rather than the hidden root, so they are at level 0
    // and their children at level 1.
    for (TTreeNode* node = parent_; node; node = node->parent_)
        ++level;
    return level;
}

int TTreeNode::Index() const {
    // Top-level nodes have no parent_, so their siblings are the hidden root's children.
    const auto& siblings = parent_ ? parent_->children_ : owner_->root_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

int TTreeNode::AbsoluteIndex() const {
    // Each owner_->Item call rebuilds the whole depth-first list, so this walks the tree once per
    // step.
    for (int i = 0; i < owner_->Count(); ++i)
        if (owner_->Item(i) == this)
            return i;
    return -1;
}

void TTreeNode::Expand(bool recurse) {
    // Only the flag changes; no repaint is requested here or in Collapse.
    expanded_ = true;
    if (recurse)
        for (auto& child : children_)
            child->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    expanded_ = false;
    if (recurse)
        for (auto& child : children_)
            child->Collapse(true);
}

bool TTreeNode::Selected() const {
    // True only for the node the view currently holds as selected_.
    return owner_->Owner()->Selected() == this;
}

void TTreeNode::Delete() {
    // The node and its subtree are destroyed by this call, so this may not be used afterwards.
    owner_->Delete(this);
}

const TClassInfo& TTreeNodes::StaticClass() {
    return DescribeClass<TTreeNodes>([](TClassBuilder<TTreeNodes>&) {});
}

TTreeNodes::TTreeNodes(TTreeView* owner)
    : owner_(owner), root_(std::make_unique<TTreeNode>(this, nullptr)) {}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const {
    // A full walk on every call, so the cost grows with the size of the tree.
    std::vector<TTreeNode*> all;
    for (const auto& node : root_->children_)
        Walk(node.get(), all);
    return static_cast<int>(all.size());
}

TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
    std::vector<TTreeNode*> all;
    for (const auto& node : root_->children_)
        Walk(node.get(), all);
    // Indices run depth first over every node except the hidden root; an index outside that range
    // throws.
    if (absoluteIndex < 0 || absoluteIndex >= static_cast<int>(all.size()))
        throw EStringListError("Tree node index out of bounds (" + std::to_string(absoluteIndex) +
                               ")");
    return all[absoluteIndex];
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return root_->children_.empty() ? nullptr : root_->children_.front().get();
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
    // The new node takes the sibling's parent, so a top-level sibling, like nullptr, gives a new
    // top-level node.
    return AddChild(sibling ? sibling->Parent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
    TTreeNode* container = parent ? parent : root_.get();
    // The node stores parent as given, nullptr for top level, not the hidden root. Level and Index
    // rely on that.
    container->children_.push_back(std::make_unique<TTreeNode>(this, parent));
    TTreeNode* node = container->children_.back().get();
    // SetText only stores, so the Invalidate below is what repaints.
    node->SetText(text);
    owner_->Invalidate();
    return node;
}

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node)
        return;
    // The subtree is collected before erasing, since the erase frees every node in it. If any of
    // them is the view's selection, the pointer is cleared so it does not dangle.
    std::vector<TTreeNode*> doomed;
    Walk(node, doomed);
    if (std::find(doomed.begin(), doomed.end(), owner_->selected_) != doomed.end())
        owner_->selected_ = nullptr;
    auto& siblings = node->parent_ ? node->parent_->children_ : root_->children_;
    // Removing the unique_ptr frees the node and all its children.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [node](const auto& child) { return child.get() == node; }),
                   siblings.end());
    owner_->Invalidate();
}

void TTreeNodes::Clear() {
    // The selection is cleared before the nodes are freed.
    owner_->selected_ = nullptr;
    root_->children_.clear();
    owner_->Invalidate();
}

const TClassInfo& TTreeView::StaticClass() {
    return DescribeClass<TTreeView>([](TClassBuilder<TTreeView>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection);
        c.Object("Images", &TTreeView::Images, &TTreeView::SetImages);
        c.Prop("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly);
        c.Prop("ShowButtons", &TTreeView::ShowButtons, &TTreeView::SetShowButtons);
        c.Prop("ShowLines", &TTreeView::ShowLines, &TTreeView::SetShowLines);
        c.Prop("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot);
        c.Event("OnChange", &TTreeView::OnChange);
        c.Event("OnChanging", &TTreeView::OnChanging);
    });
}
REGISTER_CLASS(TTreeView)

TTreeView::TTreeView(TComponent* owner)
    : TWinControl(owner), items_(std::make_unique<TTreeNodes>(this)) {
    // Default size is 121 by 97 at the origin.
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetTabStop(true);
}

void TTreeView::SetImages(TCustomImageList* images) {
    Refer(this, images_, images);
}

bool TTreeView::UserSelect(TTreeNode* node) {
    // No check against the current selection, so reselecting a node, or passing nullptr, still
    // fires OnChanging and OnChange.
    bool allow = true;
    OnChanging(this, node, allow);
    if (!allow)
        return false;
    selected_ = node;
    OnChange(this, node);
    Invalidate();
    return true;
}

void TTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Only the image list this view refers to is dropped, and only on removal.
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}
