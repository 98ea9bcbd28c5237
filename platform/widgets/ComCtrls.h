#pragma once
// The common controls: page control with tab sheets, status bar with panels, tool bar with
// tool buttons and progress indicators. List and tree views are in ListViews.h.
#include "platform/graphics/ImgList.h"
#include "platform/widgets/StdCtrls.h"

#include <memory>
#include <vector>

class TPageControl;

// ---- pages ---------------------------------------------------------------------------

/// One page of a page control; only the active page is visible.
class TTabSheet : public TWinControl {
    DECLARE_CLASS(TTabSheet, TWinControl)
    explicit TTabSheet(TComponent* owner);
    void BeforeDestruction() override;
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pageControl);
    /// Position among all pages.
    int PageIndex() const;
    void SetPageIndex(int index);
    /// Position among the visible tabs; -1 when its tab is hidden.
    int TabIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

    void SetParentComponent(TComponent* parent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void VisibleChanged() override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

using TTabChangingEvent = TEvent<TObject*, bool&>;
/// Paints one tab: the control, the tab index, its rectangle and whether it is active.
using TDrawTabEvent = TEvent<TPageControl*, int, TRect, bool>;

class TPageControl : public TWinControl {
    DECLARE_CLASS(TPageControl, TWinControl)
    explicit TPageControl(TComponent* owner);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return activePage_; }
    /// Shows the page (no OnChanging/OnChange: those are for changes a person makes).
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
    void SetActivePageIndex(int index);
    /// The active page's position among the visible tabs.
    int TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
    /// The page of the n-th visible tab; nullptr when there is none.
    TTabSheet* PageForTab(int tabIndex) const;
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int height) { tabHeight_ = height; }
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int width) { tabWidth_ = width; }
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool ownerDraw) { ownerDraw_ = ownerDraw; }
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine) { multiLine_ = multiLine; }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);

    /// The next (or previous) page with a visible tab, wrapping; nullptr when none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward) const;
    /// A person clicks the tab of a visible page: OnChanging may refuse, then OnChange.
    bool UserSelectPage(TTabSheet* page);
    /// Ctrl+Tab: the next visible page, as a person's change.
    void SelectNextPage(bool goForward);
    /// Paints a tab: OnDrawTab when assigned, else its caption.
    virtual void DrawTab(int tabIndex, const TRect& rect, bool active, TCanvas& canvas);
    TCanvas* Canvas() { return canvas_.Get(); }

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;

    /// Ctrl+Tab, Ctrl+PageDown/PageUp anywhere inside: the next or previous page.
    bool ChildKey(Word key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

protected:
    void DefaultKeyDown(Word key, TShiftState shift) override;
    virtual bool CanChange();
    virtual void Change() { OnChange(this); }

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    int tabHeight_ = 0;
    int tabWidth_ = 0;
    bool ownerDraw_ = false;
    bool multiLine_ = false;
    TCustomImageList* images_ = nullptr;
    TPaintCanvas canvas_;

    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
};

// ---- status bar ----------------------------------------------------------------------

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
const TEnumInfo& TypeInfoOf(TStatusPanelBevel);
enum TStatusPanelStyle { psText, psOwnerDraw };
const TEnumInfo& TypeInfoOf(TStatusPanelStyle);

class TStatusPanel : public TCollectionItem {
    DECLARE_CLASS(TStatusPanel, TCollectionItem)
    explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    int Width() const { return width_; }
    void SetWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel bevel);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle style);

private:
    std::string text_;
    int width_ = 50;
    TAlignment alignment_ = taLeftJustify;
    TStatusPanelBevel bevel_ = pbLowered;
    TStatusPanelStyle style_ = psText;
};

using TStatusPanels = TCollectionOf<TStatusPanel>;

class TStatusBar : public TWinControl {
    DECLARE_CLASS(TStatusBar, TWinControl)
    explicit TStatusBar(TComponent* owner);

    TStatusPanels* Panels() const { return panels_.get(); }
    void SetPanels(TStatusPanels* panels) { panels_->Assign(panels); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool simple) { simplePanel_ = simple; }
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& text) { simpleText_ = text; }
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool sizeGrip) { sizeGrip_ = sizeGrip; }

private:
    std::unique_ptr<TStatusPanels> panels_;
    bool simplePanel_ = false;
    std::string simpleText_;
    bool sizeGrip_ = true;
};

// ---- tool bar ------------------------------------------------------------------------

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
const TEnumInfo& TypeInfoOf(TToolButtonStyle);

class TToolBar;

/// A button of a tool bar; separators and dividers only make room.
class TToolButton : public TGraphicControl {
    DECLARE_CLASS(TToolButton, TGraphicControl)
    explicit TToolButton(TComponent* owner);

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle style);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* menu);
    bool Down() const { return down_; }
    void SetDown(bool down) { down_ = down; }
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool grouped) { grouped_ = grouped; }
    /// Position among the tool bar's buttons.
    int Index() const;

    /// A check button toggles Down, then OnClick.
    void Click() override;
    /// A person clicks the arrow of a drop-down button: its menu pops up below it.
    void UserDropDown();

    void Notification(TComponent* component, TOperation operation) override;

private:
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    TPopupMenu* dropdownMenu_ = nullptr;
    bool down_ = false;
    bool grouped_ = false;
};

/// A row of tool buttons, laid out left to right in the order of their Left.
class TToolBar : public TWinControl {
    DECLARE_CLASS(TToolBar, TWinControl)
    explicit TToolBar(TComponent* owner);

    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int height);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat) { flat_ = flat; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }
    bool Wrapable() const { return wrapable_; }
    void SetWrapable(bool wrapable) { wrapable_ = wrapable; }
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool show) { showCaptions_ = show; }

    void Notification(TComponent* component, TOperation operation) override;

protected:
    void AlignControls(TRect& rect) override;

private:
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    TCustomImageList* images_ = nullptr;
    bool flat_ = false;
    bool autoSize_ = false;
    bool wrapable_ = true;
    bool showCaptions_ = false;

    std::vector<TToolButton*> OrderedButtons() const;
};

// ---- progress ------------------------------------------------------------------------

class TProgressBar : public TWinControl {
    DECLARE_CLASS(TProgressBar, TWinControl)
    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    void SetMin(int min) { min_ = min; }
    int Max() const { return max_; }
    void SetMax(int max) { max_ = max; }
    int Position() const { return position_; }
    void SetPosition(int position);
    int Step() const { return step_; }
    void SetStep(int step) { step_ = step; }
    void StepIt() { SetPosition(position_ + step_); }
    void StepBy(int delta) { SetPosition(position_ + delta); }

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
};

/// A progress gauge with its own colours.
class TGauge : public TGraphicControl {
    DECLARE_CLASS(TGauge, TGraphicControl)
    explicit TGauge(TComponent* owner);

    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    int Progress() const { return progress_; }
    void SetProgress(int progress);
    void AddProgress(int delta) { SetProgress(progress_ + delta); }
    /// Progress as a whole percentage of the range.
    int PercentDone() const;
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color) { backColor_ = color; }
    TColor ForeColor() const { return foreColor_; }
    void SetForeColor(TColor color) { foreColor_ = color; }
    bool ShowText() const { return showText_; }
    void SetShowText(bool show) { showText_ = show; }

protected:
    void Paint() override;

private:
    int minValue_ = 0;
    int maxValue_ = 100;
    int progress_ = 0;
    TColor backColor_ = clWhite;
    TColor foreColor_ = clBlack;
    bool showText_ = true;
};
