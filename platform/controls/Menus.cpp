/*
 * Keeps menu items as a tree and runs the short-cut and pop-up machinery on it. Each item holds
 * its parent_ and its ordered items_. A TMenu owns a root item whose menu_ points back to it, and
 * GetParentMenu and GetParentComponent climb to that root. TMenu::IsShortCut searches the visible
 * tree depth-first, then clicks the first match if it and all its parents are enabled and visible.
 * TPopupMenu::Popup fires OnPopup and then passes the menu to one process-wide handler installed
 * by SetPopupMenuHandler; with no handler installed, nothing is shown.
 */
#include "platform/controls/Menus.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

std::function<void(TPopupMenu&, int, int)>& PopupHandler() {
    static std::function<void(TPopupMenu&, int, int)> handler;
    return handler;
}

std::string WithoutAccelerator(const std::string& caption) {
    std::string text;
    for (char c : caption)
        if (c != '&')
            text += c;
    return text;
}

// Walks from the item up through each parent item, the root included. One disabled or hidden link
// blocks the short-cut.
bool ChainEnabled(const TMenuItem* item) {
    for (; item; item = item->Parent())
        if (!item->Enabled() || !item->Visible())
            return false;
    return true;
}

} // namespace

void SetPopupMenuHandler(std::function<void(TPopupMenu&, int, int)> handler) {
    PopupHandler() = std::move(handler);
}

// ---- menu items ----------------------------------------------------------------------

const TClassInfo& TMenuItem::StaticClass() {
    return DescribeClass<TMenuItem>([](TClassBuilder<TMenuItem>& c) {
        c.Prop("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck);
        c.Object("Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap);
        c.Prop("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
        c.Prop("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
        c.Prop("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
        c.Prop("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
        c.Prop("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
        c.Prop("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
        c.Prop("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
        c.Prop("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut, ShortCutType());
        c.Prop("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
        c.Event("OnClick", &TMenuItem::OnClick);
        c.Event("OnDrawItem", &TMenuItem::OnDrawItem);
        c.Event("OnMeasureItem", &TMenuItem::OnMeasureItem);
    });
}
REGISTER_CLASS(TMenuItem)

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::BeforeDestruction() {
    // Called here and again from the destructor. The second call finds no children and no parent,
    // so it does nothing.
    Detach();
    TComponent::BeforeDestruction();
}

TMenuItem::~TMenuItem() {
    Detach();
}

void TMenuItem::Detach() {
    // Freeing a child runs its own Detach, which removes it from this list, so the loop shrinks to
    // empty. Children go last to first.
    while (!items_.empty())
        items_.back()->Free();
    if (parent_)
        parent_->Remove(this);
}

void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    // Only checking a radio item affects others. Siblings with the same GroupIndex are cleared
    // through checked_ directly, which avoids re-entering SetChecked. Unchecking never touches
    // siblings.
    if (!checked || !radioItem_ || !parent_)
        return;
    for (TMenuItem* sibling : parent_->items_)
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_)
            sibling->checked_ = false;
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("Menu index out of range (" + std::to_string(index) + ")");
    return items_[index];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // An item already in a menu is first removed from its old parent. The index is clamped, so
    // Insert(99, x) on three items appends.
    if (!item || item == this)
        return;
    if (item->parent_)
        item->parent_->Remove(item);
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end())
        return;
    items_.erase(found);
    item->parent_ = nullptr;
}

void TMenuItem::Delete(int index) {
    Items(index)->Free();
}

void TMenuItem::Clear() {
    while (!items_.empty())
        items_.back()->Free();
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
    // Ampersands are stripped and case is ignored, so "file" finds "&File".
    std::string wanted = WithoutAccelerator(caption);
    for (TMenuItem* item : items_)
        if (SameText(WithoutAccelerator(item->caption_), wanted))
            return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->menu_;
}

void TMenuItem::Click() {
    if (!enabled_)
        return;
    // The check state flips before OnClick, so the handler sees the new state. A disabled item
    // ignores the click entirely.
    if (autoCheck_)
        SetChecked(!checked_);
    OnClick(this);
}

void TMenuItem::DrawItem(TCanvas& canvas, const TRect& rect, bool selected) {
    OnDrawItem(this, &canvas, rect, selected);
}

void TMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* item = dynamic_cast<TMenuItem*>(parent))
        item->Add(this);
    else if (auto* menu = dynamic_cast<TMenu*>(parent))
        menu->Items()->Add(this);
}

TComponent* TMenuItem::GetParentComponent() const {
    // Items directly under the root report the menu as their parent component, mirroring
    // SetParentComponent, which adds them to menu->Items().
    if (parent_ && parent_->menu_)
        return parent_->menu_;
    return parent_;
}

// ---- menus ---------------------------------------------------------------------------

const TClassInfo& TMenu::StaticClass() {
    return DescribeClass<TMenu>([](TClassBuilder<TMenu>& c) {
        c.Object("Images", &TMenu::Images, &TMenu::SetImages);
        c.Prop("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
    });
}

// The root item is owned by the menu, and its menu_ back-link is what GetParentMenu finds at the
// top of the tree.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
    items_->menu_ = this;
}

void TMenu::SetImages(TCustomImageList* images) {
    images_ = images;
    // Registers for removal notice, so Notification clears images_ when the image list is freed.
    if (images)
        images->FreeNotification(this);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

TMenuItem* TMenu::FindItem(TShortCut shortCut) const {
    if (shortCut == 0)
        return nullptr;
    // The stack is filled in reverse so the first item pops first, giving menu order. Because an
    // invisible item is skipped before its children are pushed, its whole submenu is hidden from
    // short-cuts.
    std::vector<TMenuItem*> pending(items_->items_.rbegin(), items_->items_.rend());
    while (!pending.empty()) {
        TMenuItem* item = pending.back();
        pending.pop_back();
        if (!item->Visible())
            continue;
        if (item->ShortCut() == shortCut)
            return item;
        pending.insert(pending.end(), item->items_.rbegin(), item->items_.rend());
    }
    return nullptr;
}

bool TMenu::IsShortCut(TShortCut shortCut) {
    TMenuItem* item = FindItem(shortCut);
    if (!item || !ChainEnabled(item))
        return false;
    item->Click();
    return true;
}

const TClassInfo& TMainMenu::StaticClass() {
    return DescribeClass<TMainMenu>([](TClassBuilder<TMainMenu>&) {});
}
REGISTER_CLASS(TMainMenu)

const TClassInfo& TPopupMenu::StaticClass() {
    return DescribeClass<TPopupMenu>([](TClassBuilder<TPopupMenu>& c) {
        c.Prop("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
        c.Event("OnPopup", &TPopupMenu::OnPopup);
    });
}
REGISTER_CLASS(TPopupMenu)

void TPopupMenu::Popup(int x, int y) {
    popupPoint_ = {x, y};
    // OnPopup runs before the handler, so it can change items before the menu is shown.
    OnPopup(this);
    if (PopupHandler())
        PopupHandler()(*this, x, y);
}
