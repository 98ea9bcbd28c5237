/*
 * Manages the application's windows: which are open, which one is active, where keyboard focus
 * sits, and how forms are shown, closed, run modally and destroyed. TScreen keeps every form in a
 * list ordered front to back and records the active form. TCustomForm moves activation and focus
 * through that list, firing exit and enter handlers along the control chain. TApplication owns the
 * driver that runs the message loop and modal runs. It turns simulated key presses and typed text
 * into messages for the active form's active control, and sends exceptions to OnException or to
 * the installed message box handler.
 */
#include "platform/controls/Forms.h"

#include "platform/components/FormFile.h"
#include "platform/controls/AppDriver.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>

// Both globals are created during static initialization; every form constructor registers itself
// with Screen.
TApplication* const Application = new TApplication(nullptr);
TScreen* const Screen = new TScreen(nullptr);

const TEnumInfo& TypeInfoOf(TPosition) {
    // The table is built once, on the first call, as a function-local static; each name's position
    // in the list is its index.
    static const TEnumInfo info{"TPosition",
                                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                 "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                                 "poOwnerFormCenter"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TWindowState) {
    static const TEnumInfo info{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TFormStyle) {
    static const TEnumInfo info{"TFormStyle",
                                {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBorderIcon) {
    static const TEnumInfo info{"TBorderIcon",
                                {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TCloseAction) {
    static const TEnumInfo info{"TCloseAction", {"caNone", "caHide", "caFree", "caMinimize"}};
    return info;
}

// ---- forms ---------------------------------------------------------------------------

const TClassInfo& TCustomForm::StaticClass() {
    // No properties are published at this level; TForm publishes them.
    return DescribeClass<TCustomForm>([](TClassBuilder<TCustomForm>&) {});
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    // Calls the base setter so that creation does not run the form's show and activation logic;
    // the form starts hidden at 320x240 and is appended at the back of the screen list.
    TControl::SetVisible(false);
    SetBounds(0, 0, 320, 240);
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    // A modal run in progress lives on ShowModal's stack. Marking it dead tells ShowModal not to
    // touch this form again, and mrNone is reported as mrCancel.
    if (modalRun_) {
        modalRun_->alive = false;
        modalRun_->result = modalResult_ == mrNone ? mrCancel : modalResult_;
    }
    // Removing the form a second time after BeforeDestruction does nothing, because RemoveForm
    // ignores forms it does not hold.
    Screen->RemoveForm(this);
}

void TCustomForm::AfterConstruction() {
    TWinControl::AfterConstruction();
    // While csLoading is set, SetVisible only records the request in pendingShow_. A streamed
    // Visible=true is therefore shown after DoCreate, not in the middle of loading. If loading
    // throws, the flag is cleared before rethrowing.
    SetComponentState(csLoading, true);
    bool showAfterLoading = false;
    try {
        InitInheritedComponent(*this);
    } catch (...) {
        SetComponentState(csLoading, false);
        throw;
    }
    showAfterLoading = pendingShow_;
    pendingShow_ = false;
    DoCreate();
    if (showAfterLoading)
        Show();
}

void TCustomForm::BeforeDestruction() {
    // DoDestroy runs while the form is still listed; removing it afterwards may pass activation to
    // the frontmost visible form.
    SetComponentState(csDestroying, true);
    DoDestroy();
    Screen->RemoveForm(this);
    TWinControl::BeforeDestruction();
}

void TCustomForm::SetMenu(TMainMenu* menu) {
    // Registering for free notification lets Notification clear menu_ when the menu is destroyed.
    menu_ = menu;
    if (menu)
        menu->FreeNotification(this);
}

TCustomForm* GetParentForm(const TControl* control) {
    // Returns null when the top parent is not a TCustomForm.
    return dynamic_cast<TCustomForm*>(ParentFormOf(control));
}

bool TCustomForm::Active() const {
    return Screen->ActiveForm() == this;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    // While MoveFocus is running exit handlers, a request is only recorded, with a later request
    // replacing an earlier one. MoveFocus applies the last request once the exits have finished.
    if (changingFocus_) {
        focusRedirected_ = true;
        focusRedirect_ = control;
        return;
    }
    // Nothing to do when the control is already active and either the form is inactive (so focus
    // is not moved) or the focus is already there.
    if (control == activeControl_ && (!Active() || control == focused_))
        return;
    // While loading, a streamed ActiveControl is accepted without CanFocus, because nothing is
    // visible yet; it must still belong to this form.
    if (control && (GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    activeControl_ = control;
    // An inactive form only remembers the control; BecomeActive moves the focus when the form is
    // activated.
    if (Active())
        MoveFocus(focused_, control);
}

void TCustomForm::MoveFocus(TWinControl* from, TWinControl* to) {
    // Finds the nearest ancestor of the target that contains the old focus, defaulting to the
    // form. Example: with Edit1 and Edit2 both in Panel1, common is Panel1, so only Edit1 exits
    // and only Edit2 enters.
    const TControl* common = this;
    for (TWinControl* c = to; c; c = c->Parent())
        if (from && c->ContainsControl(from)) {
            common = c;
            break;
        }
    // Leaving: a handler may raise (focus stays) or send the focus elsewhere.
    changingFocus_ = true;
    focusRedirected_ = false;
    try {
        for (TWinControl* c : ChainExits(from, common))
            c->DoExit();
    } catch (...) {
        // A throwing exit handler cancels the move: focused_ was never changed, and activeControl_
        // goes back to the old control.
        changingFocus_ = false;
        activeControl_ = from;
        throw;
    }
    changingFocus_ = false;
    // A redirect back to the old control ends the move with nothing entered. Otherwise entries
    // walk up from the new target until they reach common or the form.
    if (focusRedirected_) {
        to = focusRedirect_;
        focusRedirected_ = false;
        if (to == from) {
            activeControl_ = from;
            return;
        }
    }
    activeControl_ = to;
    focused_ = to;
    std::vector<TWinControl*> entries;
    for (TWinControl* c = to; c && c != common && c != this; c = c->Parent())
        entries.push_back(c);
    // Entries are collected innermost first and fired in reverse, so outer containers get DoEnter
    // before the controls inside them.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        (*it)->DoEnter();
}

// Lists the controls to exit, innermost first, stopping below common or the form; a null from
// gives an empty list.
std::vector<TWinControl*> TCustomForm::ChainExits(TWinControl* from, const TControl* common) const {
    std::vector<TWinControl*> exits;
    for (TWinControl* c = from; c && c != common && c != this; c = c->Parent())
        exits.push_back(c);
    return exits;
}

void TCustomForm::BecomeActive() {
    if (Active())
        return;
    // The screen's active form is switched before the previous form's Deactivate runs, so that
    // handler already sees the new form as active. Moving this form to the front makes it the
    // first choice of TopVisibleForm.
    TCustomForm* previous = Screen->activeForm_;
    Screen->activeForm_ = this;
    Screen->BringForward(this);
    if (previous)
        previous->Deactivate();
    if (!activeControl_)
        activeControl_ = FindNextControl(nullptr, true, true);
    Activate();
    // While a control's exit handler runs (it may show a message, which makes this form active
    // again when it closes) the move it decides is still under way: it finishes it itself.
    if (Active() && !changingFocus_ && focused_ != activeControl_)
        MoveFocus(focused_, activeControl_);
}

void TCustomForm::StopBeingActive() {
    if (!Active())
        return;
    // The pointer is cleared first so that Active() is false during Deactivate; activation then
    // passes to the frontmost visible form, if any.
    Screen->activeForm_ = nullptr;
    Deactivate();
    if (TCustomForm* next = Screen->TopVisibleForm())
        next->BecomeActive();
}

void TCustomForm::SetVisible(bool visible) {
    // Streaming only records the request; AfterConstruction acts on it after DoCreate.
    if (IsLoading()) {
        pendingShow_ = visible;
        return;
    }
    // Showing a form that is already visible just brings it forward and activates it.
    if (visible == Visible()) {
        if (visible)
            BecomeActive();
        return;
    }
    if (visible) {
        // DoShow runs before the form counts as visible, and Handle() creates the window before
        // activation. When hiding, the flag is cleared first so that TopVisibleForm skips this
        // form.
        DoShow();
        TControl::SetVisible(true);
        Handle();
        BecomeActive();
    } else {
        TControl::SetVisible(false);
        DoHide();
        StopBeingActive();
    }
}

void TCustomForm::SetFocus() {
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    BecomeActive();
}

void TCustomForm::Show() {
    SetVisible(true);
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    // The handler may clear canClose to veto closing.
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // A modal form only records mrCancel here; the query and close actions run in CloseModal.
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    // The default action is caHide and DoClose may change it. For the main form, any action other
    // than caNone terminates the application instead of being applied.
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        windowState_ = wsMinimized;
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

void TCustomForm::Release() {
    // Freeing is deferred through the message queue: WndProc frees the form when CM_RELEASE
    // arrives, after the current handler has returned.
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

TModalResult TCustomForm::ShowModal() {
    // The run record stays on this stack frame. Example: if the form is freed during RunModal
    // while modalResult_ is mrOk, the destructor stores mrOk and marks the run dead, and ShowModal
    // returns mrOk without touching the freed form.
    if (Visible() || !Enabled() || modal_)
        throw EInvalidOperation("Cannot make a visible window modal");
    modal_ = true;
    modalResult_ = mrNone;
    // The form may be freed while it runs (its owner closed): then nothing of it is touched
    // afterwards, and its last modal result (or cancel) is the answer.
    TModalRun run;
    modalRun_ = &run;
    try {
        Show();
        Application->Driver().RunModal(*this);
    } catch (...) {
        // Modal state is undone only if the form still exists.
        if (run.alive)
            EndModalRun();
        throw;
    }
    if (!run.alive)
        return run.result;
    EndModalRun();
    return modalResult_;
}

void TCustomForm::EndModalRun() {
    modalRun_ = nullptr;
    // modal_ is cleared before Hide, so a later Close is handled as an ordinary close.
    modal_ = false;
    Hide();
}

bool TCustomForm::CloseModal() {
    // A veto from CloseQuery or a caNone from DoClose clears modalResult_ back to mrNone and
    // returns false. caFree posts the release and still returns true.
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    if (action == caFree)
        Release();
    return true;
}

bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
    TShortCut shortCut = ::ShortCut(key, shift);
    // A zero shortcut means the key combination maps to none. Popup menus are checked from the
    // active control outward, then the form's main menu.
    if (shortCut == 0)
        return false;
    for (TControl* c = activeControl_; c; c = c->Parent())
        if (c->PopupMenu() && c->PopupMenu()->IsShortCut(shortCut))
            return true;
    return menu_ && menu_->IsShortCut(shortCut);
}

bool TCustomForm::DialogKey(Word key, TShiftState shift) {
    // Only Ctrl and Alt disqualify a key; Shift+Tab moves backward through the tab order.
    bool plain = !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
    if (key == VK_TAB && plain) {
        SelectNext(activeControl_, !shift.Contains(ssShift), true);
        return true;
    }
    // Enter and Escape are offered to the controls in tab order; the first control that handles
    // the key ends the search.
    if ((key == VK_RETURN || key == VK_ESCAPE) && plain)
        for (TWinControl* control : TabOrderList())
            if (control->HandleDialogKey(key))
                return true;
    return false;
}

void TCustomForm::PaintTo(TCanvas& canvas) {
    // The target canvas takes the form's font before Paint runs.
    canvas.Font()->Assign(Font());
    canvas_.PaintWith(canvas, [this] { Paint(); });
}

void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        Free();
        return; // nothing of this form may be touched afterwards
    case WM_NEXTDLGCTL:
        // A WParam of zero selects the next control; any other value selects the previous one.
        SelectNext(activeControl_, message.WParam == 0, true);
        return;
    default:
        TWinControl::WndProc(message);
    }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Only removals matter here: each pointer to the freed component is cleared so it cannot
    // dangle.
    if (operation != opRemove)
        return;
    if (component == menu_)
        menu_ = nullptr;
    if (component == activeControl_)
        activeControl_ = nullptr;
    if (component == focused_)
        focused_ = nullptr;
}

void TCustomForm::DescendantRemoved(TControl* control) {
    auto* windowed = dynamic_cast<TWinControl*>(control);
    // A windowed control that is removed takes along any focus inside it; a non-windowed control
    // matches only itself.
    auto inside = [&](TWinControl* focus) {
        return focus && (focus == control || (windowed && windowed->ContainsControl(focus)));
    };
    if (inside(activeControl_))
        activeControl_ = nullptr;
    if (inside(focused_))
        focused_ = nullptr;
}

const TClassInfo& TForm::StaticClass() {
    // Lists the properties and events that TForm publishes for streaming, each bound to its getter
    // and setter.
    return DescribeClass<TForm>([](TClassBuilder<TForm>& c) {
        PublishFont(c);
        PublishColor(c);
        c.Object("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
        c.Prop("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons);
        c.Prop("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("ClientHeight", &TControl::ClientHeight, &TControl::SetClientHeight);
        c.Prop("ClientWidth", &TControl::ClientWidth, &TControl::SetClientWidth);
        c.Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled);
        c.Prop("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle);
        c.Prop("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview);
        c.Object("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
        c.Prop("ModalResult", &TCustomForm::ModalResult, &TCustomForm::SetModalResult,
               ModalResultType());
        c.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
        c.Prop("Position", &TCustomForm::Position, &TCustomForm::SetPosition);
        c.Prop("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled);
        c.Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
        c.Prop("Visible", &TControl::Visible, &TControl::SetVisible);
        c.Prop("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState);
        c.Event("OnActivate", &TCustomForm::OnActivate);
        c.Event("OnClick", &TControl::OnClick);
        c.Event("OnClose", &TCustomForm::OnClose);
        c.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
        c.Event("OnCreate", &TCustomForm::OnCreate);
        c.Event("OnDblClick", &TControl::OnDblClick);
        c.Event("OnDeactivate", &TCustomForm::OnDeactivate);
        c.Event("OnDestroy", &TCustomForm::OnDestroy);
        c.Event("OnHide", &TCustomForm::OnHide);
        c.Event("OnKeyDown", &TWinControl::OnKeyDown);
        c.Event("OnKeyPress", &TWinControl::OnKeyPress);
        c.Event("OnKeyUp", &TWinControl::OnKeyUp);
        c.Event("OnMouseDown", &TControl::OnMouseDown);
        c.Event("OnMouseMove", &TControl::OnMouseMove);
        c.Event("OnMouseUp", &TControl::OnMouseUp);
        c.Event("OnPaint", &TCustomForm::OnPaint);
        c.Event("OnResize", &TControl::OnResize);
        c.Event("OnShow", &TCustomForm::OnShow);
    });
}
REGISTER_CLASS(TForm)

// ---- data modules --------------------------------------------------------------------

const TClassInfo& TDataModule::StaticClass() {
    return DescribeClass<TDataModule>([](TClassBuilder<TDataModule>& c) {
        c.Event("OnCreate", &TDataModule::OnCreate);
        c.Event("OnDestroy", &TDataModule::OnDestroy);
    });
}
REGISTER_CLASS(TDataModule)

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

void TDataModule::AfterConstruction() {
    TComponent::AfterConstruction();
    SetComponentState(csLoading, true);
    try {
        InitInheritedComponent(*this);
    } catch (...) {
        SetComponentState(csLoading, false);
        throw;
    }
    DoCreate();
}

void TDataModule::BeforeDestruction() {
    SetComponentState(csDestroying, true);
    DoDestroy();
    TComponent::BeforeDestruction();
}

// ---- screen --------------------------------------------------------------------------

const TClassInfo& TScreen::StaticClass() {
    return DescribeClass<TScreen>([](TClassBuilder<TScreen>&) {});
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TCustomForm* TScreen::Forms(int index) const {
    // Index 0 is the frontmost form; an out-of-range index throws with the index in the message.
    if (index < 0 || index >= FormCount())
        throw EInvalidOperation("Form index out of bounds (" + std::to_string(index) + ")");
    return forms_[index];
}

TWinControl* TScreen::ActiveControl() const {
    return activeForm_ ? activeForm_->ActiveControl() : nullptr;
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    Application->Driver().CursorChanged(cursor);
}

int TScreen::Width() const {
    return Application->Driver().SystemMetric(SM_CXSCREEN);
}

int TScreen::Height() const {
    return Application->Driver().SystemMetric(SM_CYSCREEN);
}

void TScreen::AddForm(TCustomForm* form) {
    // A new form goes to the back of the front-to-back order.
    forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    auto found = std::find(forms_.begin(), forms_.end(), form);
    if (found == forms_.end())
        return;
    forms_.erase(found);
    // Removing the active form passes activation to the frontmost form that is still visible and
    // not being destroyed.
    if (activeForm_ == form) {
        activeForm_ = nullptr;
        if (TCustomForm* next = TopVisibleForm())
            next->BecomeActive();
    }
}

void TScreen::BringForward(TCustomForm* form) {
    auto found = std::find(forms_.begin(), forms_.end(), form);
    if (found == forms_.end())
        return;
    forms_.erase(found);
    // Moves the form to index 0; forms that are not listed are ignored.
    forms_.insert(forms_.begin(), form);
}

TCustomForm* TScreen::TopVisibleForm() const {
    // Scans from front to back; forms being destroyed are skipped even while they are still
    // listed.
    for (TCustomForm* form : forms_)
        if (form->Visible() && !form->IsDestroying())
            return form;
    return nullptr;
}

namespace {

TMessageBoxHandler& MessageBoxHandler() {
    // Empty until SetMessageBoxHandler installs one.
    static TMessageBoxHandler handler;
    return handler;
}

} // namespace

// ---- application ---------------------------------------------------------------------

const TClassInfo& TApplication::StaticClass() {
    return DescribeClass<TApplication>([](TClassBuilder<TApplication>&) {});
}

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), defaultDriver_(std::make_unique<TMissingDriver>()) {
    SetPopupMenuHandler(
        [](TPopupMenu& menu, int x, int y) { Application->Driver().PopupMenu(menu, x, y); });
}

TApplication::~TApplication() {
    if (handle_)
        DeallocateHWnd(handle_);
}

std::string TApplication::ExeName() const {
    return GetModuleFileName();
}

HWND TApplication::Handle() {
    // The window is created on first use with a handler that ignores all messages; the destructor
    // deallocates it.
    if (!handle_)
        handle_ = AllocateHWnd([](TMessage&) {}, "TApplication");
    return handle_;
}

void TApplication::Run() {
    terminated_ = false;
    // Showing the main form is guarded, so an exception from its handlers is reported and the
    // message loop still starts.
    if (mainForm_)
        RunGuarded([this] { mainForm_->Show(); });
    Driver().RunMessageLoop();
}

template <class Action> void TApplication::RunGuarded(Action&& action) {
    // Only Exception-derived errors are caught and reported; anything else propagates.
    try {
        action();
    } catch (const Exception& error) {
        HandleException(error);
    }
}

void TApplication::ProcessMessages() {
    // Each dispatch is guarded, so one failing message does not stop the queue from being drained.
    while (HasPostedMessages())
        RunGuarded([] { DispatchPostedMessages(); });
}

void TApplication::PressKey(Word key, TShiftState shift) {
    // Order of handling: shortcuts first, then dialog keys unless the target wants the key, then
    // key down, the char (only if the key produces one) and key up. Example: Tab on a control that
    // does not want it moves the focus, and no message is sent.
    TCustomForm* form = Screen->ActiveForm();
    if (!form)
        return;
    TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
    RunGuarded([&] {
        if (form->IsShortCut(key, shift))
            return;
        if (!target->WantsKey(key, shift) && form->DialogKey(key, shift))
            return;
        HWND handle = target->Handle();
        LPARAM keyData = ShiftStateToKeyData(shift);
        SendMessage(handle, WM_KEYDOWN, key, keyData);
        if (char32_t typed = KeyToChar(key, shift))
            SendMessage(handle, WM_CHAR, typed, keyData);
        SendMessage(handle, WM_KEYUP, key, keyData);
    });
}

void TApplication::TypeText(const std::string& text) {
    for (char32_t code : Utf8ToChars(text)) {
        // The active form is looked up again for each character, because a handler may have moved
        // the focus or closed the form; typing stops when no form is active.
        TCustomForm* form = Screen->ActiveForm();
        if (!form)
            return;
        TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
        RunGuarded([&] { SendMessage(target->Handle(), WM_CHAR, code, 0); });
    }
}

void TApplication::HandleException(const Exception& error) {
    // EAbort is dropped silently.
    if (dynamic_cast<const EAbort*>(&error))
        return;
    if (OnException)
        OnException(this, error);
    else
        ShowException(error);
}

void TApplication::ShowException(const Exception& error) {
    MessageBox(error.Message(), title_, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // Without a handler, the text is put into the thrown error. An empty caption falls back to the
    // application title.
    if (!MessageBoxHandler())
        throw EAppDriverMissing("no message dialog installed: \"" + text + "\" cannot be shown");
    return MessageBoxHandler()(text, caption.empty() ? title_ : caption, flags);
}

void SetMessageBoxHandler(TMessageBoxHandler handler) {
    MessageBoxHandler() = std::move(handler);
}

TAppDriver& TApplication::Driver() {
    return driver_ ? *driver_ : *defaultDriver_;
}
