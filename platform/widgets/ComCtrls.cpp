/*
 * Implements tab sheets and the page control that hosts them, plus a status bar, a tool bar with
 * its buttons, a progress bar and a gauge, each registered with its published properties. The page
 * control holds the page order in pages_, which sheets read and reorder directly, and the active
 * page. In this code a sheet's pageControl_ changes only in InsertPage and RemovePage, and
 * SetActivePage shows the new page, moves focus off the old one, then hides it. Image lists and
 * drop-down menus are held as plain pointers and cleared in Notification once the component they
 * name is removed.
 */
#include "platform/widgets/ComCtrls.h"

#include "platform/controls/Forms.h"

#include <algorithm>

namespace {

/// Keeps a referenced image list's pointer valid: told when it goes away.
void Refer(TComponent* self, TCustomImageList*& slot, TCustomImageList* images) {
    slot = images;
    // A null list only clears the slot.
    if (images)
        images->FreeNotification(self);
}

} // namespace

const TEnumInfo& TypeInfoOf(TStatusPanelBevel) {
    static const TEnumInfo info{"TStatusPanelBevel", {"pbNone", "pbLowered", "pbRaised"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TStatusPanelStyle) {
    static const TEnumInfo info{"TStatusPanelStyle", {"psText", "psOwnerDraw"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TToolButtonStyle) {
    static const TEnumInfo info{
        "TToolButtonStyle", {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}};
    return info;
}

// ---- tab sheets ----------------------------------------------------------------------

const TClassInfo& TTabSheet::StaticClass() {
    return DescribeClass<TTabSheet>([](TClassBuilder<TTabSheet>& c) {
        PublishFont(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled);
        c.Prop("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex);
        c.Object("PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl);
        c.Prop("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
        c.Prop("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
        c.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
        c.Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
        c.Prop("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
        c.Event("OnEnter", &TWinControl::OnEnter);
        c.Event("OnExit", &TWinControl::OnExit);
        c.Event("OnHide", &TTabSheet::OnHide);
        c.Event("OnResize", &TControl::OnResize);
        c.Event("OnShow", &TTabSheet::OnShow);
    });
}
REGISTER_CLASS(TTabSheet)

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    // A new sheet starts hidden until SetActivePage shows it, and alClient makes it fill the page
    // control.
    TControl::SetVisible(false);
    SetAlign(alClient);
}

void TTabSheet::BeforeDestruction() {
    // Detaching before the base class's teardown takes the sheet out of the page order, passes the
    // active page on and unparents it while the sheet is still whole.
    SetPageControl(nullptr);
    TWinControl::BeforeDestruction();
}

TTabSheet::~TTabSheet() {
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == pageControl_)
        return;
    // The pointer is not stored here: RemovePage clears it and InsertPage sets it, so both sides
    // stay in step.
    if (pageControl_)
        pageControl_->RemovePage(this);
    if (pageControl)
        pageControl->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_)
        return -1;
    const auto& pages = pageControl_->pages_;
    // Position in the page control's order, which counts hidden tabs too; -1 without a page
    // control.
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
    if (!pageControl_)
        return;
    auto& pages = pageControl_->pages_;
    // The sheet is taken out first, so the index clamps against the remaining pages: with 3 pages,
    // SetPageIndex(10) puts it at 2, the last place, and a negative index at 0.
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    index = std::clamp(index, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + index, this);
    pageControl_->Invalidate();
}

int TTabSheet::TabIndex() const {
    // Counts only visible tabs before this sheet: for pages A, B (tab hidden), C, sheet C has tab
    // index 1 and B gives -1.
    if (!pageControl_ || !tabVisible_)
        return -1;
    int index = 0;
    for (TTabSheet* page : pageControl_->pages_) {
        if (page == this)
            return index;
        if (page->tabVisible_)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
    if (visible == tabVisible_)
        return;
    tabVisible_ = visible;
    if (!pageControl_)
        return;
    // Hiding the active tab passes activation to the next visible tab forward, or to no page if
    // none is left. Showing a tab while nothing is active makes this page active.
    if (!visible && pageControl_->ActivePage() == this) {
        TTabSheet* next = pageControl_->FindNextPage(this, true);
        pageControl_->SetActivePage(next != this ? next : nullptr);
    } else if (visible && !pageControl_->ActivePage()) {
        pageControl_->SetActivePage(this);
    }
    pageControl_->Invalidate();
}

void TTabSheet::SetParentComponent(TComponent* parent) {
    // When a form file names a page control as parent, the sheet joins it through SetPageControl,
    // which also parents it; any other parent goes to the base class.
    if (auto* pageControl = dynamic_cast<TPageControl*>(parent))
        SetPageControl(pageControl);
    else
        TWinControl::SetParentComponent(parent);
}

void TTabSheet::VisibleChanged() {
    // Turns the visibility changes that SetActivePage makes into OnShow and OnHide.
    if (Visible())
        OnShow(this);
    else
        OnHide(this);
}

// ---- page control --------------------------------------------------------------------

const TClassInfo& TPageControl::StaticClass() {
    return DescribeClass<TPageControl>([](TClassBuilder<TPageControl>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishFocus(c);
        c.Object("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
        c.Object("Images", &TPageControl::Images, &TPageControl::SetImages);
        c.Prop("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine);
        c.Prop("OwnerDraw", &TPageControl::OwnerDraw, &TPageControl::SetOwnerDraw);
        c.Prop("TabHeight", &TPageControl::TabHeight, &TPageControl::SetTabHeight);
        c.Prop("TabWidth", &TPageControl::TabWidth, &TPageControl::SetTabWidth);
        c.Event("OnChange", &TPageControl::OnChange);
        c.Event("OnChanging", &TPageControl::OnChanging);
        c.Event("OnDrawTab", &TPageControl::OnDrawTab);
        c.Event("OnResize", &TControl::OnResize);
    });
}
REGISTER_CLASS(TPageControl)

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
}

TTabSheet* TPageControl::Pages(int index) const {
    // Throws EInvalidOperation for an index outside 0..PageCount()-1.
    if (index < 0 || index >= PageCount())
        throw EInvalidOperation("Page index out of bounds (" + std::to_string(index) + ")");
    return pages_[index];
}

void TPageControl::InsertPage(TTabSheet* page) {
    // Appended last; the first sheet with a visible tab added while nothing is active becomes
    // active.
    pages_.push_back(page);
    page->pageControl_ = this;
    page->SetParent(this);
    if (!activePage_ && page->TabVisible())
        SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    // The successor is found before erasing, since FindNextPage needs the page's position;
    // removing an inactive page keeps the current active page.
    TTabSheet* next = activePage_ == page ? FindNextPage(page, true) : activePage_;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    if (activePage_ == page) {
        // Clearing activePage_ first means SetActivePage sees no old page, so it neither hides the
        // removed sheet nor moves focus away from it.
        activePage_ = nullptr;
        SetActivePage(next != page ? next : nullptr);
    }
    if (page->Parent() == this)
        page->SetParent(nullptr);
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A sheet of another page control is ignored.
    if (page && page->PageControl() != this)
        return;
    if (page == activePage_)
        return;
    TTabSheet* old = activePage_;
    TCustomForm* form = GetParentForm(this);
    // The new page is shown before the old one is hidden.
    if (page)
        page->SetVisible(true);
    // The focus must not stay on a control that is being hidden: it goes to the new page, or
    // to the page control while that page cannot take it (disabled until the form's state
    // enables it, say), and never raises for a change of page.
    if (form && old && old->ContainsControl(form->ActiveControl())) {
        TWinControl* target = page && page->CanFocus() ? static_cast<TWinControl*>(page) : this;
        form->SetActiveControl(target->CanFocus() ? target : nullptr);
    }
    activePage_ = page;
    if (old)
        old->SetVisible(false);
    Invalidate();
}

void TPageControl::SetActivePageIndex(int index) {
    // An out-of-range index deactivates every page instead of throwing as Pages() does.
    SetActivePage(index >= 0 && index < PageCount() ? pages_[index] : nullptr);
}

TTabSheet* TPageControl::PageForTab(int tabIndex) const {
    // tabIndex counts visible tabs only; hidden ones are skipped without advancing it.
    int index = 0;
    for (TTabSheet* page : pages_) {
        if (!page->TabVisible())
            continue;
        if (index == tabIndex)
            return page;
        ++index;
    }
    return nullptr;
}

void TPageControl::SetImages(TCustomImageList* images) {
    Refer(this, images_, images);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward) const {
    int count = PageCount();
    if (count == 0)
        return nullptr;
    // When current is not in the list (nullptr included), start is placed so the first step lands
    // on the first page going forward or the last going back.
    int start = static_cast<int>(std::find(pages_.begin(), pages_.end(), current) - pages_.begin());
    if (start == count)
        start = goForward ? count - 1 : 0;
    int index = start;
    do {
        // Adding count - 1 modulo count steps back one place: with 3 pages, from 0 it goes to 2.
        // The loop ends after checking start itself, so current is returned if it is the only
        // visible tab, and nullptr if no tab is visible.
        index = (index + (goForward ? 1 : count - 1)) % count;
        if (pages_[index]->TabVisible())
            return pages_[index];
    } while (index != start);
    return nullptr;
}

bool TPageControl::CanChange() {
    bool allow = true;
    // An OnChanging handler may set allow to false to veto the change.
    OnChanging(this, allow);
    return allow;
}

bool TPageControl::UserSelectPage(TTabSheet* page) {
    // Selecting the page that is already active succeeds with nothing to do; a null page fails.
    if (!page || page == activePage_)
        return page != nullptr;
    // A hidden tab, a disabled sheet or a veto from OnChanging refuses the change; otherwise
    // OnChange follows the switch.
    if (!page->TabVisible() || !page->Enabled() || !CanChange())
        return false;
    SetActivePage(page);
    Change();
    return true;
}

void TPageControl::SelectNextPage(bool goForward) {
    TTabSheet* next = FindNextPage(activePage_, goForward);
    // Does nothing when no other tab is visible.
    if (next && next != activePage_)
        UserSelectPage(next);
}

void TPageControl::DrawTab(int tabIndex, const TRect& rect, bool active, TCanvas& canvas) {
    canvas_.PaintWith(canvas, [&] {
        // An OnDrawTab handler replaces the default drawing entirely.
        if (OnDrawTab) {
            OnDrawTab(this, tabIndex, rect, active);
            return;
        }
        TTabSheet* page = PageForTab(tabIndex);
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(rect);
        if (page)
            canvas.TextOut(rect.Left + 4, rect.Top + 2, page->Caption());
    });
}

void TPageControl::DefaultKeyDown(Word key, TShiftState shift) {
    // Right arrow moves to the next tab and left arrow to the previous, wrapping at the ends.
    if (key == VK_RIGHT || key == VK_LEFT)
        SelectNextPage(key == VK_RIGHT);
}

bool TPageControl::ChildKey(Word key, TShiftState shift) {
    // Ctrl+Tab goes forward and Ctrl+Shift+Tab back; Ctrl with Page Down or Page Up does the same.
    // Alt must be up, and a handled key returns true.
    bool ctrlOnly = shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
    if (ctrlOnly && key == VK_TAB) {
        SelectNextPage(!shift.Contains(ssShift));
        return true;
    }
    if (ctrlOnly && (key == VK_NEXT || key == VK_PRIOR)) {
        SelectNextPage(key == VK_NEXT);
        return true;
    }
    return false;
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    // After streaming, a control that no page made active gets its first visible tab.
    if (!activePage_)
        SetActivePage(FindNextPage(nullptr, true));
}

// ---- status bar ----------------------------------------------------------------------

const TClassInfo& TStatusPanel::StaticClass() {
    return DescribeClass<TStatusPanel>([](TClassBuilder<TStatusPanel>& c) {
        c.Prop("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment);
        c.Prop("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel);
        c.Prop("Style", &TStatusPanel::Style, &TStatusPanel::SetStyle);
        c.Prop("Text", &TStatusPanel::Text, &TStatusPanel::SetText);
        c.Prop("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth);
    });
}

void TStatusPanel::SetText(const std::string& text) {
    text_ = text;
    Changed();
}

void TStatusPanel::SetWidth(int width) {
    width_ = width;
    Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel bevel) {
    bevel_ = bevel;
    Changed();
}

void TStatusPanel::SetStyle(TStatusPanelStyle style) {
    style_ = style;
    Changed();
}

const TClassInfo& TStatusBar::StaticClass() {
    return DescribeClass<TStatusBar>([](TClassBuilder<TStatusBar>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        c.Object("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels);
        c.Prop("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel);
        c.Prop("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText);
        c.Prop("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip);
        c.Event("OnResize", &TControl::OnResize);
    });
}
REGISTER_CLASS(TStatusBar)

TStatusBar::TStatusBar(TComponent* owner)
    : TWinControl(owner), panels_(std::make_unique<TStatusPanels>(this)) {
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

// ---- tool bar ------------------------------------------------------------------------

const TClassInfo& TToolButton::StaticClass() {
    return DescribeClass<TToolButton>([](TClassBuilder<TToolButton>& c) {
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Down", &TToolButton::Down, &TToolButton::SetDown);
        c.Object("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
        c.Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled);
        c.Prop("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
        c.Prop("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
        c.Prop("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
        c.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
        c.Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
        c.Prop("Style", &TToolButton::Style, &TToolButton::SetStyle);
        c.Prop("Visible", &TControl::Visible, &TControl::SetVisible);
        c.Event("OnClick", &TControl::OnClick);
    });
}
REGISTER_CLASS(TToolButton)

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

void TToolButton::SetStyle(TToolButtonStyle style) {
    if (style == style_)
        return;
    style_ = style;
    // Separators and dividers get a fixed width of 8, which AlignControls keeps; then the tool bar
    // is asked to lay out again.
    if (style == tbsSeparator || style == tbsDivider)
        SetWidth(8);
    RequestAlign();
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu) {
    dropdownMenu_ = menu;
    // FreeNotification lets Notification clear dropdownMenu_ when the menu goes.
    if (menu)
        menu->FreeNotification(this);
}

int TToolButton::Index() const {
    // The index follows the tool bar's left-to-right order, not creation order; -1 when the parent
    // is not a tool bar.
    auto* toolBar = dynamic_cast<TToolBar*>(Parent());
    if (!toolBar)
        return -1;
    for (int i = 0; i < toolBar->ButtonCount(); ++i)
        if (toolBar->Buttons(i) == this)
            return i;
    return -1;
}

void TToolButton::Click() {
    // A check button toggles before the base Click runs, so handlers see the new state.
    if (style_ == tbsCheck)
        down_ = !down_;
    TGraphicControl::Click();
}

void TToolButton::UserDropDown() {
    if (!dropdownMenu_ || !Enabled())
        return;
    // The menu pops up at the button's bottom-left corner in screen coordinates.
    TPoint at = ClientToScreen({0, Height()});
    dropdownMenu_->SetPopupComponent(this);
    dropdownMenu_->Popup(at.X, at.Y);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == dropdownMenu_)
        dropdownMenu_ = nullptr;
}

const TClassInfo& TToolBar::StaticClass() {
    return DescribeClass<TToolBar>([](TClassBuilder<TToolBar>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("AutoSize", &TToolBar::AutoSize, &TToolBar::SetAutoSize);
        c.Prop("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
        c.Prop("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
        c.Prop("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
        c.Object("Images", &TToolBar::Images, &TToolBar::SetImages);
        c.Prop("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
        c.Prop("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
    });
}
REGISTER_CLASS(TToolBar)

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

std::vector<TToolButton*> TToolBar::OrderedButtons() const {
    std::vector<TToolButton*> buttons;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* button = dynamic_cast<TToolButton*>(Controls(i)))
            buttons.push_back(button);
    // stable_sort keeps creation order for buttons at the same Left. The list is rebuilt on every
    // call, so ButtonCount and Buttons each sort afresh.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](TToolButton* a, TToolButton* b) { return a->Left() < b->Left(); });
    return buttons;
}

int TToolBar::ButtonCount() const {
    return static_cast<int>(OrderedButtons().size());
}

TToolButton* TToolBar::Buttons(int index) const {
    std::vector<TToolButton*> buttons = OrderedButtons();
    if (index < 0 || index >= static_cast<int>(buttons.size()))
        throw EInvalidOperation("Button index out of bounds (" + std::to_string(index) + ")");
    return buttons[index];
}

void TToolBar::SetButtonWidth(int width) {
    buttonWidth_ = width;
    Realign();
}

void TToolBar::SetButtonHeight(int height) {
    buttonHeight_ = height;
    Realign();
}

void TToolBar::SetImages(TCustomImageList* images) {
    Refer(this, images_, images);
}

void TToolBar::AlignControls(TRect& rect) {
    std::vector<TControl*> children;
    for (int i = 0; i < ControlCount(); ++i)
        children.push_back(Controls(i));
    std::stable_sort(children.begin(), children.end(),
                     [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    // Lays visible children out left to right from x = 0 at the top: buttons take ButtonWidth and
    // ButtonHeight, spacers keep their own width with the button height, and other controls keep
    // their size. With ButtonWidth 23, a button, a separator and a button land at x 0, 23 and 31.
    int x = 0;
    for (TControl* child : children) {
        if (!child->Visible())
            continue;
        auto* button = dynamic_cast<TToolButton*>(child);
        bool spacer = button && (button->Style() == tbsSeparator || button->Style() == tbsDivider);
        int width = button && !spacer ? buttonWidth_ : child->Width();
        int height = button ? buttonHeight_ : child->Height();
        UpdateChildBounds(child, x, 0, width, height);
        x += width;
    }
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_)
        images_ = nullptr;
}

// ---- progress ------------------------------------------------------------------------

const TClassInfo& TProgressBar::StaticClass() {
    return DescribeClass<TProgressBar>([](TClassBuilder<TProgressBar>& c) {
        PublishVisual(c);
        c.Prop("Max", &TProgressBar::Max, &TProgressBar::SetMax);
        c.Prop("Min", &TProgressBar::Min, &TProgressBar::SetMin);
        c.Prop("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
        c.Prop("Step", &TProgressBar::Step, &TProgressBar::SetStep);
    });
}
REGISTER_CLASS(TProgressBar)

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::SetPosition(int position) {
    // std::clamp needs low <= high, so a Max below Min collapses the range to Min. With Min 0 and
    // Max 100, 150 becomes 100 and -5 becomes 0.
    position_ = std::clamp(position, min_, std::max(min_, max_));
    Invalidate();
}

const TClassInfo& TGauge::StaticClass() {
    return DescribeClass<TGauge>([](TClassBuilder<TGauge>& c) {
        PublishVisual(c);
        PublishFont(c);
        c.Prop("BackColor", &TGauge::BackColor, &TGauge::SetBackColor, ColorType());
        c.Prop("ForeColor", &TGauge::ForeColor, &TGauge::SetForeColor, ColorType());
        c.Prop("MaxValue", &TGauge::MaxValue, &TGauge::SetMaxValue);
        c.Prop("MinValue", &TGauge::MinValue, &TGauge::SetMinValue);
        c.Prop("Progress", &TGauge::Progress, &TGauge::SetProgress);
        c.Prop("ShowText", &TGauge::ShowText, &TGauge::SetShowText);
    });
}
REGISTER_CLASS(TGauge)

TGauge::TGauge(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 100, 100);
}

void TGauge::SetProgress(int progress) {
    progress_ = std::clamp(progress, minValue_, std::max(minValue_, maxValue_));
    Invalidate();
}

int TGauge::PercentDone() const {
    int range = maxValue_ - minValue_;
    // An empty or inverted range gives 0. With MinValue 10, MaxValue 60 and Progress 35: 25 * 100
    // / 50 = 50; integer division truncates.
    return range <= 0 ? 0 : (progress_ - minValue_) * 100 / range;
}

void TGauge::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(backColor_);
    canvas->FillRect(ClientRect());
    canvas->Brush()->SetColor(foreColor_);
    // The filled part spans Width() * PercentDone() / 100 pixels: 50% of a 100-wide gauge fills
    // 50.
    canvas->FillRect(Rect(0, 0, Width() * PercentDone() / 100, Height()));
    if (showText_) {
        // A clear brush keeps the text from painting a background over the bar; the solid style is
        // restored afterwards.
        canvas->Brush()->SetStyle(bsClear);
        std::string text = std::to_string(PercentDone()) + "%";
        TSize size = canvas->TextExtent(text);
        canvas->TextOut((Width() - size.cx) / 2, (Height() - size.cy) / 2, text);
        canvas->Brush()->SetStyle(bsSolid);
    }
}
