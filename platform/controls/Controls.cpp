/*
 * These are the control behaviours without a display: parent links, bounds, alignment layout,
 * colour and font inheritance, message dispatch, focus, tab order and painting onto a canvas. Any
 * state change that should be seen ends in Invalidate, which calls the renderer's handler if one
 * is installed. Bounds and visibility changes call RequestAlign, so the parent lays out its
 * aligned children again. Mouse and key messages go through Perform and WndProc into the virtual
 * hooks and the On... events. Windowed controls keep two child lists, controls_ for z-order and
 * layout and tabList_ for tab order, and both must be updated together.
 */
#include "platform/controls/Controls.h"

#include "platform/graphics/RecordingCanvas.h"

#include <algorithm>

namespace {

// A function-local static, so the handler exists on first use whatever the order of static
// initialisation; it stays empty until SetInvalidateHandler runs.
std::function<void(TControl*)>& InvalidateHandler() {
    static std::function<void(TControl*)> handler;
    return handler;
}

// The cast to int16_t sign-extends, so a point left of or above the control comes back negative:
// 0xFFFF decodes as -1.
int LowWord(LPARAM value) {
    return static_cast<std::int16_t>(value & 0xFFFF);
}
int HighWord(LPARAM value) {
    return static_cast<std::int16_t>((value >> 16) & 0xFFFF);
}

/// Sort key of an aligned control: its position along the side it is aligned to.
int AlignPosition(const TControl* control) {
    // Bottom and right keys are negated so an ascending sort puts first the control whose far edge
    // is nearest that side. Example: alBottom controls at Top 100 and Top 50, both Height 20, give
    // keys -120 and -70, so the one at 100 is placed against the bottom edge first.
    switch (control->Align()) {
    case alTop:
        return control->Top();
    case alBottom:
        return -(control->Top() + control->Height());
    case alLeft:
        return control->Left();
    case alRight:
        return -(control->Left() + control->Width());
    default:
        return 0;
    }
}

} // namespace

const TEnumInfo& TypeInfoOf(TAlign) {
    static const TEnumInfo info{"TAlign",
                                {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TMouseButton) {
    static const TEnumInfo info{"TMouseButton", {"mbLeft", "mbRight", "mbMiddle"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBorderStyle) {
    static const TEnumInfo info{
        "TBorderStyle",
        {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TDragMode) {
    static const TEnumInfo info{"TDragMode", {"dmManual", "dmAutomatic"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TDragState) {
    static const TEnumInfo info{"TDragState", {"dsDragEnter", "dsDragLeave", "dsDragMove"}};
    return info;
}

const TIntegerType& CursorType() {
    // Built once on first call; the table maps each cursor value to the identifier streamed for
    // Cursor properties.
    static const TIntegerType type = MakeIntegerType(
        "TCursor",
        {{crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
         {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
         {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
         {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
         {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
         {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
         {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
         {crSizeAll, "crSizeAll"}});
    return type;
}

const TIntegerType& ModalResultType() {
    static const TIntegerType type = MakeIntegerType("TModalResult", {{mrNone, "mrNone"},
                                                                      {mrOk, "mrOk"},
                                                                      {mrCancel, "mrCancel"},
                                                                      {mrAbort, "mrAbort"},
                                                                      {mrRetry, "mrRetry"},
                                                                      {mrIgnore, "mrIgnore"},
                                                                      {mrYes, "mrYes"},
                                                                      {mrNo, "mrNo"},
                                                                      {mrAll, "mrAll"},
                                                                      {mrNoToAll, "mrNoToAll"},
                                                                      {mrYesToAll, "mrYesToAll"}});
    return type;
}

LPARAM ShiftStateToKeyData(TShiftState shift) {
    // The shift state's bits travel unchanged in the LPARAM; KeyDataToShiftState reads them back
    // through a 32-bit cast.
    return static_cast<LPARAM>(shift.Bits());
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
    return TShiftState::FromBits(static_cast<std::uint32_t>(keyData));
}

void SetInvalidateHandler(std::function<void(TControl*)> handler) {
    InvalidateHandler() = std::move(handler);
}

IParentForm* ParentFormOf(const TControl* control) {
    // A null control has no form.
    if (!control)
        return nullptr;
    const TControl* top = control;
    while (top->Parent())
        top = top->Parent();
    // Climbs to the topmost parent; the result is non-null only when that top control implements
    // IParentForm, so a control inside a parentless panel gets nullptr.
    return dynamic_cast<IParentForm*>(const_cast<TControl*>(top));
}

// ---- TControl ------------------------------------------------------------------------

const TClassInfo& TControl::StaticClass() {
    return DescribeClass<TControl>([](TClassBuilder<TControl>& c) {
        c.Prop("Left", &TControl::Left, &TControl::SetLeft);
        c.Prop("Top", &TControl::Top, &TControl::SetTop);
        c.Prop("Width", &TControl::Width, &TControl::SetWidth);
        c.Prop("Height", &TControl::Height, &TControl::SetHeight);
        // Passing CursorType lets streamed Cursor values use identifiers such as crHourGlass
        // instead of bare numbers.
        c.Prop("Cursor", &TControl::Cursor, &TControl::SetCursor, CursorType());
        c.Prop("Hint", &TControl::Hint, &TControl::SetHint);
        c.Prop("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext);
    });
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // Every font change, including one made by Assign in ParentFontChanged, arrives in
    // FontChanged; there, followingParent_ tells the two cases apart.
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
    // Keeps the parent's lists free of a pointer to a destroyed control.
    if (parent_)
        parent_->RemoveControl(this);
}

void TControl::BeforeDestruction() {
    // Detaching here makes the parent remove the control and realign while the object is still
    // whole, before the component teardown.
    SetParent(nullptr);
    TComponent::BeforeDestruction();
}

void TControl::SetParent(TWinControl* parent) {
    // Order of work: leave the old parent (which realigns it), join the new one, take its font and
    // colour if following them, then realign the new parent.
    if (parent == parent_)
        return;
    if (parent == this)
        throw EInvalidOperation("A control cannot be its own parent");
    if (parent_)
        parent_->RemoveControl(this);
    // A null parent only detaches the control.
    if (!parent)
        return;
    parent->InsertControl(this);
    if (parentFont_)
        ParentFontChanged(*parent->Font());
    if (parentColor_)
        ParentColorChanged(parent->Color());
    RequestAlign();
}

void TControl::SetParentComponent(TComponent* parent) {
    // A parent that is not windowed is ignored; the control stays where it is.
    if (auto* windowed = dynamic_cast<TWinControl*>(parent))
        SetParent(windowed);
}

TComponent* TControl::GetParentComponent() const {
    return parent_;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Returning early when nothing changed avoids a needless layout of the parent.
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    UpdateBounds(left, top, width, height);
    RequestAlign();
}

void TControl::UpdateBounds(int left, int top, int width, int height) {
    bool moved = left != left_ || top != top_;
    bool resized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (resized)
        Resize();
    // WM_MOVE is sent only for top-level controls. LParam packs left in the low 16 bits and top in
    // the high 16, so left 10 and top 20 give 0x0014000A.
    if (moved && !parent_)
        Perform(WM_MOVE, 0, (left & 0xFFFF) | (static_cast<LPARAM>(top & 0xFFFF) << 16));
    if (moved || resized)
        Invalidate();
}

TPoint TControl::ClientToScreen(TPoint point) const {
    // Adds the offsets of this control and of every parent, including the top-level control's own
    // position. Example: client (1,1) of a button at (5,7) on a form at (100,200) becomes
    // (106,208).
    for (const TControl* c = this; c; c = c->parent_) {
        point.X += c->left_;
        point.Y += c->top_;
    }
    return point;
}

TPoint TControl::ScreenToClient(TPoint point) const {
    // The inverse of ClientToScreen: subtracts the screen position of the client origin.
    TPoint origin = ClientToScreen({0, 0});
    return {point.X - origin.X, point.Y - origin.Y};
}

void TControl::SetAlign(TAlign align) {
    if (align == align_)
        return;
    align_ = align;
    RequestAlign();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    EnabledChanged();
    Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    VisibleChanged();
    // Hidden controls are skipped by AlignControls, so the siblings must be laid out again.
    RequestAlign();
    Invalidate();
}

bool TControl::IsShowing() const {
    return visible_ && (!parent_ || parent_->IsShowing());
}

void TControl::SetColor(TColor color) {
    // An explicit colour stops the control from following its parent, even when the value is
    // unchanged.
    parentColor_ = false;
    if (color == color_)
        return;
    color_ = color;
    // Only direct children are told; each child that follows its parent calls SetColor in turn,
    // which passes the colour further down.
    if (auto* windowed = dynamic_cast<TWinControl*>(this))
        for (TControl* child : windowed->controls_)
            child->ParentColorChanged(color_);
    Invalidate();
}

void TControl::SetParentColor(bool parentColor) {
    parentColor_ = parentColor;
    if (parentColor_ && parent_)
        ParentColorChanged(parent_->Color());
}

void TControl::ParentColorChanged(TColor color) {
    // A control that has its own colour ignores the parent's change.
    if (!parentColor_)
        return;
    SetColor(color);
    // SetColor cleared the flag; it is restored so the control keeps following its parent.
    parentColor_ = true;
}

void TControl::SetParentFont(bool parentFont) {
    parentFont_ = parentFont;
    if (parentFont_ && parent_)
        ParentFontChanged(*parent_->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
    if (!parentFont_)
        return;
    // The flag makes FontChanged, which Assign triggers through OnChange, keep ParentFont true for
    // this change.
    followingParent_ = true;
    font_->Assign(&font);
    followingParent_ = false;
}

void TControl::FontChanged() {
    // A font change that did not come from the parent means the control now has its own font.
    if (!followingParent_)
        parentFont_ = false;
    Invalidate();
}

void TControl::SetText(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    TextChanged();
    Invalidate();
}

bool TControl::ShowHint() const {
    // With ParentShowHint the answer comes from the nearest ancestor that has its own setting; a
    // control without a parent uses its own.
    if (parentShowHint_ && parent_)
        return parent_->ShowHint();
    return showHint_;
}

void TControl::SetShowHint(bool showHint) {
    showHint_ = showHint;
    // Setting ShowHint directly stops the control from following its parent.
    parentShowHint_ = false;
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    popupMenu_ = menu;
    // Registering for free notification lets Notification clear popupMenu_ when the menu is
    // destroyed.
    if (menu)
        menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == popupMenu_)
        popupMenu_ = nullptr;
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Result starts at 0, and a handler may set it.
    TMessage message{msg, wParam, lParam, 0};
    WndProc(message);
    return message.Result;
}

void TControl::WndProc(TMessage& message) {
    // Shift state and coordinates are decoded for every message, but only the mouse cases use
    // them.
    TShiftState shift = KeyDataToShiftState(static_cast<LPARAM>(message.WParam));
    int x = LowWord(message.LParam);
    int y = HighWord(message.LParam);
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_LBUTTONUP:
        MouseUp(mbLeft, shift, x, y);
        // A release outside ClientRect ends the press without a click.
        if (ClientRect().Contains({x, y}))
            UserClick();
        break;
    case WM_LBUTTONDBLCLK:
        DblClick();
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift, x, y);
        break;
    case WM_RBUTTONUP: {
        MouseUp(mbRight, shift, x, y);
        // Only a menu with AutoPopup opens. The click point is turned into screen coordinates, and
        // the menu is told which control it popped up for.
        if (popupMenu_ && popupMenu_->AutoPopup()) {
            TPoint at = ClientToScreen({x, y});
            popupMenu_->SetPopupComponent(this);
            popupMenu_->Popup(at.X, at.Y);
        }
        break;
    }
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    default:
        break;
    }
}

void TControl::Click() {
    OnClick(this);
}

void TControl::DblClick() {
    OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    OnMouseMove(this, shift, x, y);
}

bool TControl::DragTo(TControl* target, int x, int y) {
    // A null target, or one whose OnDragOver leaves accepted false, means no drop; OnEndDrag then
    // gets a null target.
    bool accepted = false;
    if (target) {
        target->OnDragOver(target, this, x, y, dsDragEnter, accepted);
        if (accepted)
            target->OnDragDrop(target, this, x, y);
    }
    OnEndDrag(this, accepted ? target : nullptr, x, y);
    return accepted;
}

void TControl::Resize() {
    OnResize(this);
}

void TControl::Invalidate() {
    // Does nothing when no handler is installed or the control is being destroyed.
    if (InvalidateHandler() && !IsDestroying())
        InvalidateHandler()(this);
}

void TControl::BringToFront() {
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    // The control moves to the end of controls_; the end is the front, as BringToFront uses it.
    // Among aligned controls with equal keys, this order also decides the layout order.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    Invalidate();
}

void TControl::RequestAlign() {
    if (parent_)
        parent_->Realign();
}

// ---- TWinControl ---------------------------------------------------------------------

const TClassInfo& TWinControl::StaticClass() {
    return DescribeClass<TWinControl>([](TClassBuilder<TWinControl>&) {});
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Each child is freed from the back. The loop relies on each freed child leaving controls_,
    // which it does through SetParent(nullptr) in its BeforeDestruction or through its destructor.
    while (!controls_.empty())
        controls_.back()->Free();
    if (handle_)
        ReleaseWindowHandle(handle_);
}

void TWinControl::BeforeDestruction() {
    // Children go first, while this control is still whole, so their removal can still realign it
    // and reach the form.
    while (!controls_.empty())
        controls_.back()->Free();
    TControl::BeforeDestruction();
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EInvalidOperation("Control index out of bounds (" + std::to_string(index) + ")");
    return controls_[index];
}

bool TWinControl::ContainsControl(const TControl* control) const {
    // Walks upward from the given control, so the control itself counts as contained.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    // Only windowed children enter tabList_, and they are appended, so tab order follows insertion
    // order until SetTabOrder changes it.
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
        tabList_.push_back(windowed);
}

void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    control->parent_ = nullptr;
    // The topmost control is told about the removal, so a form can forget an active control that
    // is no longer inside it.
    TWinControl* top = this;
    while (top->Parent())
        top = top->Parent();
    top->DescendantRemoved(control);
    Realign();
}

int TWinControl::TabOrder() const {
    if (!Parent())
        return -1;
    const auto& list = Parent()->tabList_;
    // Returns -1 without a parent.
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!Parent())
        return;
    auto& list = Parent()->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Out-of-range orders are clamped: 10 in a list of 3 others goes to position 3, the end, and a
    // negative order goes to 0.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

HWND TWinControl::Handle() {
    // Allocated lazily on first request and released in the destructor.
    if (!handle_)
        handle_ = AllocateWindowHandle(this);
    return handle_;
}

bool TWinControl::CanFocus() const {
    // A control on no form can never take focus.
    if (!ParentFormOf(this))
        return false;
    // Checks this control and each ancestor below the topmost one, so the form's own visibility
    // and enabled state are not checked here.
    for (const TControl* c = this; c && c->Parent(); c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

bool TWinControl::Focused() const {
    IParentForm* form = ParentFormOf(this);
    return form && form->FormIsActive() && form->FormActiveControl() == this;
}

void TWinControl::SetFocus() {
    IParentForm* form = ParentFormOf(this);
    if (!form)
        throw EInvalidOperation("Control " + Name() + " has no parent form");
    form->FormFocusControl(this);
}

std::vector<TWinControl*> TWinControl::TabOrderList() const {
    std::vector<TWinControl*> list;
    // Depth first, preorder: each child comes just before the windowed controls inside it.
    for (TWinControl* child : tabList_) {
        list.push_back(child);
        std::vector<TWinControl*> inner = child->TabOrderList();
        list.insert(list.end(), inner.begin(), inner.end());
    }
    return list;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward,
                                          bool checkTabStop) const {
    std::vector<TWinControl*> list = TabOrderList();
    int count = static_cast<int>(list.size());
    if (count == 0)
        return nullptr;
    int start = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
    // When current is not in the list, the start is placed so the first step lands on the first
    // control going forward (count-1 wraps to 0) or on the last going backward (0 steps to
    // count-1).
    if (start == count)
        start = goForward ? count - 1 : 0;
    int index = start;
    for (int step = 0; step < count; ++step) {
        // Going backward adds count-1 modulo count, which is one step back: with count 4, index 0
        // becomes 3.
        index = (index + (goForward ? 1 : count - 1)) % count;
        TWinControl* candidate = list[index];
        // Coming back round to current means no other control qualified.
        if (candidate == current)
            return nullptr;
        if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()))
            return candidate;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop))
        next->SetFocus();
}

void TWinControl::EnableAlign() {
    // DisableAlign and EnableAlign nest as a counter, and only the last EnableAlign realigns. An
    // EnableAlign at zero is ignored.
    if (alignDisabled_ > 0 && --alignDisabled_ == 0)
        Realign();
}

void TWinControl::Realign() {
    // No layout while it is disabled, already running, loading or destroying. The aligning_ flag
    // stops a child's resize from starting a nested layout of this control.
    if (alignDisabled_ > 0 || aligning_ || IsLoading() || IsDestroying())
        return;
    aligning_ = true;
    TRect rect = ClientRect();
    try {
        AlignControls(rect);
    } catch (...) {
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

void TWinControl::AlignControls(TRect& rect) {
    // Each pass works on the rectangle the previous passes shrank. Example: client 200x100 with an
    // alTop of height 20 and an alLeft of width 50: the top control gets (0,0,200,20), the
    // rectangle's top becomes 20, and the left control gets left 0, top 20, width 50, height 80.
    // Every alClient control gets the same remaining rectangle.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> aligned;
        for (TControl* child : controls_)
            if (child->Visible() && child->Align() == align)
                aligned.push_back(child);
        // A stable sort keeps the controls_ order among controls with equal keys.
        std::stable_sort(aligned.begin(), aligned.end(), [](TControl* a, TControl* b) {
            return AlignPosition(a) < AlignPosition(b);
        });
        for (TControl* child : aligned) {
            int width = child->Width();
            int height = child->Height();
            switch (align) {
            case alTop:
                // UpdateBounds instead of SetBounds, so placing a child does not request another
                // layout of this control.
                child->UpdateBounds(rect.Left, rect.Top, rect.Width(), height);
                rect.Top += height;
                break;
            case alBottom:
                child->UpdateBounds(rect.Left, rect.Bottom - height, rect.Width(), height);
                rect.Bottom -= height;
                break;
            case alLeft:
                child->UpdateBounds(rect.Left, rect.Top, width, rect.Height());
                rect.Left += width;
                break;
            case alRight:
                child->UpdateBounds(rect.Right - width, rect.Top, width, rect.Height());
                rect.Right -= width;
                break;
            default:
                child->UpdateBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

void TWinControl::Resize() {
    TControl::Resize();
    // After the control's own OnResize runs, its aligned children are fitted to the new client
    // area.
    Realign();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // Children that follow the parent's font take the new font.
    for (TControl* child : controls_)
        child->ParentFontChanged(*Font());
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Layout was suppressed while loading, so it runs once the properties are in.
    Realign();
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
    OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
    OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char32_t& key) {
    OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
    OnEnter(this);
}

void TWinControl::DoExit() {
    OnExit(this);
}

void TWinControl::DoKeyDown(Word& key, TShiftState shift) {
    IParentForm* form = ParentFormOf(this);
    // A form that previews keys sees them first unless this control is the form itself; setting
    // key to 0 swallows the key.
    if (form && form != dynamic_cast<const IParentForm*>(this) && form->FormPreviewsKeys()) {
        form->FormKeyDown(key, shift);
        if (key == 0)
            return;
    }
    KeyDown(key, shift);
}

void TWinControl::DoKeyPress(char32_t& key) {
    IParentForm* form = ParentFormOf(this);
    if (form && form != dynamic_cast<const IParentForm*>(this) && form->FormPreviewsKeys()) {
        form->FormKeyPress(key);
        if (key == 0)
            return;
    }
    KeyPress(key);
}

void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_KEYDOWN: {
        Word key = static_cast<Word>(message.WParam);
        TShiftState shift = KeyDataToShiftState(message.LParam);
        DoKeyDown(key, shift);
        if (key != 0)
            DefaultKeyDown(key, shift);
        // A key still unhandled is offered to each ancestor's ChildKey in turn, stopping at the
        // first that takes it.
        for (TWinControl* parent = Parent(); key != 0 && parent; parent = parent->Parent())
            if (parent->ChildKey(key, shift))
                break;
        // Result is 1 when some handler set the key to 0, otherwise 0.
        message.Result = key == 0;
        return;
    }
    case WM_KEYUP: {
        Word key = static_cast<Word>(message.WParam);
        TShiftState shift = KeyDataToShiftState(message.LParam);
        // Key-ups get the form preview and KeyUp but no default handling and no offer to parents.
        IParentForm* form = ParentFormOf(this);
        if (form && form != dynamic_cast<const IParentForm*>(this) && form->FormPreviewsKeys())
            form->FormKeyUp(key, shift);
        if (key != 0)
            KeyUp(key, shift);
        return;
    }
    case WM_CHAR: {
        auto key = static_cast<char32_t>(message.WParam);
        DoKeyPress(key);
        if (key != 0)
            DefaultKeyPress(key);
        message.Result = key == 0;
        return;
    }
    default:
        TControl::WndProc(message);
    }
}

// ---- painted controls ----------------------------------------------------------------

TCanvas* TPaintCanvas::Get() {
    // During PaintWith this is the renderer's canvas; otherwise a recording canvas is made on
    // first use, so painting outside a paint goes to a canvas nobody shows.
    if (painting_)
        return painting_;
    if (!idle_)
        idle_ = std::make_unique<TRecordingCanvas>();
    return idle_.get();
}

const TClassInfo& TCustomControl::StaticClass() {
    return DescribeClass<TCustomControl>([](TClassBuilder<TCustomControl>&) {});
}

void TCustomControl::PaintTo(TCanvas& canvas) {
    // The canvas takes the control's font before Paint runs. PaintWith restores the previous
    // canvas even when Paint throws.
    canvas.Font()->Assign(Font());
    canvas_.PaintWith(canvas, [this] { Paint(); });
}

const TClassInfo& TGraphicControl::StaticClass() {
    return DescribeClass<TGraphicControl>([](TClassBuilder<TGraphicControl>&) {});
}

void TGraphicControl::PaintTo(TCanvas& canvas) {
    canvas.Font()->Assign(Font());
    canvas_.PaintWith(canvas, [this] { Paint(); });
}
