#pragma once
// Main and pop-up menus and their items. A menu holds a tree of items; in a form file the
// items are nested in the menu and in each other. An item has a caption ("-" makes it a
// separator), a short-cut, a check mark (radio items of one group index check one another
// off), Enabled and Visible, and OnClick; owner-drawn menus paint items in OnDrawItem.
// Showing a pop-up menu waits for a person, so it goes through the application driver.
#include "platform/components/Classes.h"
#include "platform/controls/Keys.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImgList.h"

#include <functional>
#include <vector>

class TMenu;

using TMenuDrawItemEvent = TEvent<TObject*, TCanvas*, TRect, bool>;
using TMenuMeasureItemEvent = TEvent<TObject*, TCanvas*, int&, int&>;

class TMenuItem : public TComponent {
    DECLARE_CLASS(TMenuItem, TComponent)
    explicit TMenuItem(TComponent* owner);
    void BeforeDestruction() override;
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    /// A separator line (caption "-").
    bool IsLine() const { return caption_ == "-"; }
    bool Checked() const { return checked_; }
    /// Checking a radio item unchecks the radio items of its group beside it.
    void SetChecked(bool checked);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool radioItem) { radioItem_ = radioItem; }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex) { groupIndex_ = groupIndex; }
    bool AutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool autoCheck) { autoCheck_ = autoCheck; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut) { shortCut_ = shortCut; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(TBitmap* bitmap) { bitmap_->Assign(bitmap); }

    TMenuItem* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    int IndexOf(const TMenuItem* item) const;
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    /// Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    /// Frees the sub-item at the index.
    void Delete(int index);
    /// Frees every sub-item.
    void Clear();
    /// The first sub-item with that caption, ignoring '&' and case; nullptr when none.
    TMenuItem* Find(const std::string& caption) const;
    /// The menu the item belongs to; nullptr when it is in none.
    TMenu* GetParentMenu() const;

    /// A click by the user or a short-cut: toggles an AutoCheck item, then fires OnClick.
    virtual void Click();
    /// Paints an owner-drawn item through OnDrawItem.
    void DrawItem(TCanvas& canvas, const TRect& rect, bool selected);

    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    TNotifyEvent OnClick;
    TMenuDrawItemEvent OnDrawItem;
    TMenuMeasureItemEvent OnMeasureItem;

private:
    friend class TMenu;
    std::string caption_;
    bool checked_ = false;
    bool radioItem_ = false;
    int groupIndex_ = 0;
    bool autoCheck_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    TShortCut shortCut_ = 0;
    std::string hint_;
    int imageIndex_ = -1;
    std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; ///< set on the root item of a menu
    std::vector<TMenuItem*> items_;

    void Detach();
};

class TMenu : public TComponent {
    DECLARE_CLASS(TMenu, TComponent)
    explicit TMenu(TComponent* owner);

    /// The invisible root item whose sub-items are the menu's items.
    TMenuItem* Items() const { return items_; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool ownerDraw) { ownerDraw_ = ownerDraw; }

    /// The visible item with the short-cut, searched depth first; nullptr when none.
    TMenuItem* FindItem(TShortCut shortCut) const;
    /// Clicks the item with the short-cut when it and its parents are enabled; true when
    /// an item took the short-cut.
    bool IsShortCut(TShortCut shortCut);

    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* items_;
    TCustomImageList* images_ = nullptr;
    bool ownerDraw_ = false;
};

class TMainMenu : public TMenu {
    DECLARE_CLASS(TMainMenu, TMenu)
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
};

class TPopupMenu : public TMenu {
    DECLARE_CLASS(TPopupMenu, TMenu)
    explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}

    /// Fires OnPopup, then lets the application driver show the menu at the screen point
    /// (the user may click an item).
    void Popup(int x, int y);
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* component) { popupComponent_ = component; }
    TPoint PopupPoint() const { return popupPoint_; }
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool autoPopup) { autoPopup_ = autoPopup; }

    TNotifyEvent OnPopup;

private:
    TComponent* popupComponent_ = nullptr;
    TPoint popupPoint_;
    bool autoPopup_ = true;
};

/// Who shows pop-up menus; the application installs its driver here.
void SetPopupMenuHandler(std::function<void(TPopupMenu&, int x, int y)> handler);
