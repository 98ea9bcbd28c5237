#pragma once
// Forms, data modules, the application and the screen.
//
// A form is created with NewObject<TMyForm>(owner) (or Application->CreateForm): after the
// constructor it builds its components from the form files of its class and its ancestors
// (see FormFile.h), binds its published fields, and fires OnCreate. Its events come in the
// classic order:
//   creation:  OnCreate
//   Show():    OnShow, OnActivate (then the active control's OnEnter)
//   Close():   OnCloseQuery (may refuse), OnClose (chooses hide, free, minimise or nothing),
//              then OnHide when hidden; with caFree the form frees itself when the
//              application next processes its messages (OnDestroy); closing the main
//              form ends the application instead
//   Free():    OnDestroy, then the components go
// ShowModal hands the shown form to the application driver, which runs it until it has a
// modal result; Close on a modal form sets mrCancel.
//
// Keys reach the application through PressKey/TypeText (from the renderer or a test): menu
// short-cuts first, then the dialog keys Tab/Shift+Tab (focus in tab order), Enter (the
// default button) and Esc (the cancel button), unless the focused control wants the key;
// then OnKeyDown of the form when KeyPreview is on, then of the focused control, then the
// character: OnKeyPress of the form (KeyPreview), then of the control. A handler that sets
// the key to 0 swallows it.
#include "platform/controls/Controls.h"
#include "platform/controls/Menus.h"

#include <memory>
#include <vector>

class TAppDriver;

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
const TEnumInfo& TypeInfoOf(TPosition);
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
const TEnumInfo& TypeInfoOf(TWindowState);
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
const TEnumInfo& TypeInfoOf(TFormStyle);
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
const TEnumInfo& TypeInfoOf(TBorderIcon);
using TBorderIcons = TSet<TBorderIcon>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
const TEnumInfo& TypeInfoOf(TCloseAction);

using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class TCustomForm : public TWinControl, public IParentForm {
    DECLARE_CLASS(TCustomForm, TWinControl)
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    /// Reads the form files, binds the published fields, fires OnCreate.
    void AfterConstruction() override;
    /// Fires OnDestroy while the form is still whole.
    void BeforeDestruction() override;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons) { borderIcons_ = icons; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state) { windowState_ = state; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style) { formStyle_ = style; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool keyPreview) { keyPreview_ = keyPreview; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool scaled) { scaled_ = scaled; }
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    TWinControl* ActiveControl() const { return activeControl_; }
    /// Moves the focus (OnExit of the controls left, OnEnter of those entered, when the form
    /// is active); raises EInvalidOperation for a control of another form or one that cannot
    /// take the focus.
    void SetActiveControl(TWinControl* control);
    void FocusControl(TWinControl* control) { SetActiveControl(control); }
    /// Whether this is the application's active form.
    bool Active() const;

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    bool IsModal() const { return modal_; }

    void SetVisible(bool visible) override;
    bool IsShowing() const override { return Visible(); }
    bool CanFocus() const override { return Visible() && Enabled(); }
    void SetFocus() override;
    /// Shows the form and makes it the active form.
    void Show();
    void Hide() { SetVisible(false); }
    /// Asks OnCloseQuery; true when the form may close.
    virtual bool CloseQuery();
    void Close();
    /// Frees the form once the application processes its messages.
    void Release();
    /// Shows the form modally through the application driver; returns the modal result.
    virtual TModalResult ShowModal();
    /// Hands the modal loop's decision to close: OnCloseQuery and OnClose; false when the
    /// form stays open (the modal result is reset).
    bool CloseModal();

    /// Clicks the menu item with the short-cut (pop-up menus of the focused control and its
    /// parents first, then the main menu); true when one took it.
    bool IsShortCut(Word key, TShiftState shift);
    /// Tab moves the focus, Enter clicks the default button, Esc the cancel button.
    bool DialogKey(Word key, TShiftState shift);

    /// The canvas being painted on in OnPaint.
    TCanvas* Canvas() { return canvas_.Get(); }
    void PaintTo(TCanvas& canvas) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    virtual void DoCreate() { OnCreate(this); }
    virtual void DoDestroy() { OnDestroy(this); }
    virtual void DoShow() { OnShow(this); }
    virtual void DoHide() { OnHide(this); }
    virtual void DoClose(TCloseAction& action) { OnClose(this, action); }
    virtual void Activate() { OnActivate(this); }
    virtual void Deactivate() { OnDeactivate(this); }
    virtual void Paint() { OnPaint(this); }
    void DescendantRemoved(TControl* control) override;

private:
    friend class TScreen;
    TBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    bool keyPreview_ = false;
    bool scaled_ = true;
    TMainMenu* menu_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TWinControl* focused_ = nullptr; ///< the control that last got OnEnter
    bool pendingShow_ = false;       ///< Visible set by the form file
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    /// The ShowModal running for this form, told when the form is freed during its run.
    struct TModalRun {
        bool alive = true;
        TModalResult result = mrNone;
    };
    TModalRun* modalRun_ = nullptr;
    bool changingFocus_ = false;
    bool focusRedirected_ = false;
    TWinControl* focusRedirect_ = nullptr;
    TPaintCanvas canvas_;

    void EndModalRun();
    void MoveFocus(TWinControl* from, TWinControl* to);
    std::vector<TWinControl*> ChainExits(TWinControl* from, const TControl* common) const;
    void BecomeActive();
    void StopBeingActive();

private:
    // How its controls see the form.
    bool FormIsActive() const override { return Active(); }
    TWinControl* FormActiveControl() const override { return ActiveControl(); }
    void FormFocusControl(TWinControl* control) override { FocusControl(control); }
    bool FormPreviewsKeys() const override { return KeyPreview(); }
    void FormKeyDown(Word& key, TShiftState shift) override { KeyDown(key, shift); }
    void FormKeyUp(Word& key, TShiftState shift) override { KeyUp(key, shift); }
    void FormKeyPress(char32_t& key) override { KeyPress(key); }
    void FormSetModalResult(TModalResult result) override { SetModalResult(result); }
};

/// The form class every form file's root describes; it publishes the form's properties.
class TForm : public TCustomForm {
    DECLARE_CLASS(TForm, TCustomForm)
    explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

/// A container of non-visual components (datasets ...), built from its form file like a form.
class TDataModule : public TComponent {
    DECLARE_CLASS(TDataModule, TComponent)
    explicit TDataModule(TComponent* owner);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    virtual void DoCreate() { OnCreate(this); }
    virtual void DoDestroy() { OnDestroy(this); }
};

/// The forms of the program, the active form and control, the cursor and the screen size.
class TScreen : public TComponent {
    DECLARE_CLASS(TScreen, TComponent)
    explicit TScreen(TComponent* owner);

    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const;
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const;
    /// Setting it tells the application driver (crHourGlass while the program works).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    int Width() const;
    int Height() const;
    TFont* IconFont() const { return iconFont_.get(); }
    TFont* HintFont() const { return hintFont_.get(); }
    TFont* MenuFont() const { return menuFont_.get(); }

private:
    friend class TCustomForm;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
    TCursor cursor_ = crDefault;
    std::unique_ptr<TFont> iconFont_ = std::make_unique<TFont>();
    std::unique_ptr<TFont> hintFont_ = std::make_unique<TFont>();
    std::unique_ptr<TFont> menuFont_ = std::make_unique<TFont>();

    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    /// Moves the form to the front of the list (the list is in z-order, topmost first).
    void BringForward(TCustomForm* form);
    TCustomForm* TopVisibleForm() const;
};

using TExceptionEvent = TEvent<TObject*, const Exception&>;

class TApplication : public TComponent {
    DECLARE_CLASS(TApplication, TComponent)
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    /// The full path of the running program.
    std::string ExeName() const;
    /// The first form made with CreateForm.
    TCustomForm* MainForm() const { return mainForm_; }
    HWND Handle();

    /// Creates a form owned by the application; the first becomes the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = NewObject<T>(this);
        if (!mainForm_)
            mainForm_ = reference;
    }
    /// Shows the main form and runs the driver's message loop until Terminate.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    /// Delivers every posted message (a form released with caFree goes here).
    void ProcessMessages();

    /// A key pressed in the active form (see the top of this file).
    void PressKey(Word key, TShiftState shift = {});
    /// Characters typed into the focused control, one key press each.
    void TypeText(const std::string& text);

    /// What happens to an exception that escapes an event handler run by the application:
    /// OnException, or else an error dialog; the silent abort shows nothing.
    void HandleException(const Exception& error);
    void ShowException(const Exception& error);
    /// A message box through the message dialog; returns IDOK ... (the modal result).
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool showHint) { showHint_ = showHint; }
    int HintPause() const { return hintPause_; }
    void SetHintPause(int pause) { hintPause_ = pause; }
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int pause) { hintHidePause_ = pause; }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor color) { hintColor_ = color; }

    /// The driver everything that waits for a person goes through. Without one installed,
    /// a scripted driver with an empty script refuses every modal form.
    TAppDriver& Driver();
    /// Installs a driver (not owned); nullptr goes back to the default.
    void SetDriver(TAppDriver* driver) { driver_ = driver; }

    TExceptionEvent OnException;

private:
    std::string title_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showHint_ = true;
    int hintPause_ = 500;
    int hintHidePause_ = 2500;
    TColor hintColor_ = clInfoBk;
    HWND handle_ = 0;
    TAppDriver* driver_ = nullptr;
    std::unique_ptr<TAppDriver> defaultDriver_;

    template <class Action> void RunGuarded(Action&& action);
};

extern TApplication* const Application;
extern TScreen* const Screen;

/// Shows a message box and answers its result (IDOK ...); the caption is never empty. The
/// message dialogs install it, so forms need not know them.
using TMessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);

// Results of MessageBox (the same numbers as the modal results) and its flags.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
