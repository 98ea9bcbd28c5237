#pragma once
// Controls without a display. TControl keeps what every control has - parent, bounds,
// alignment, enabled and visible flags, colour, font, caption, hint, cursor - and takes
// mouse clicks; TWinControl adds children, a window handle, keyboard input, focus and tab
// order. Nothing here draws: a renderer reads the state and paints it, and feeds input back
// through TApplication (keys) or the controls' Click and Mouse operations.
//
// Each class publishes what the classic class of that name publishes (TEdit publishes Text
// but no Caption, TButton no Color): generic code asks for properties by name and relies on
// absent ones being absent. The Publish... helpers below publish the usual groups.
//
// Adding a control: derive from TWinControl (takes focus and keys), TCustomControl (also
// paints itself) or TGraphicControl (paints, no focus); put DECLARE_CLASS first, keep the
// state in private members with accessors, publish them in StaticClass(), REGISTER_CLASS it,
// and override the virtual hooks (Click, KeyPress, DefaultKeyPress ...) it reacts to.
#include "platform/components/Classes.h"
#include "platform/controls/Keys.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "platform/graphics/Bitmaps.h"
#include "platform/graphics/Graphics.h"

#include <memory>
#include <string>
#include <vector>

class TWinControl;
class TCustomForm;

/// Raised for an operation the control's state forbids (focusing a hidden control ...).
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
const TEnumInfo& TypeInfoOf(TAlign);
enum TMouseButton { mbLeft, mbRight, mbMiddle };
const TEnumInfo& TypeInfoOf(TMouseButton);
/// Controls that put a caption left or right of a box take taLeftJustify or taRightJustify.
using TLeftRight = TAlignment;
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
const TEnumInfo& TypeInfoOf(TBorderStyle);
/// Forms take every TBorderStyle value; other controls only bsNone and bsSingle.
using TFormBorderStyle = TBorderStyle;

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
/// The cursor type of Cursor properties, with identifiers crDefault ... crSizeAll.
const TIntegerType& CursorType();

/// The result a modal form or dialog ends with.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
/// The integer type of ModalResult properties, with identifiers mrNone ... mrYesToAll.
const TIntegerType& ModalResultType();

using TKeyEvent = TEvent<TObject*, Word&, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, char32_t&>;
using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;

enum TDragMode { dmManual, dmAutomatic };
const TEnumInfo& TypeInfoOf(TDragMode);
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
const TEnumInfo& TypeInfoOf(TDragState);
/// Whether the control under the mouse accepts what is dragged (Sender, Source, X, Y, State).
using TDragOverEvent = TEvent<TObject*, TObject*, int, int, TDragState, bool&>;
/// Something was dropped (Sender, Source, X, Y).
using TDragDropEvent = TEvent<TObject*, TObject*, int, int>;
/// A drag ended, on a target or on nothing (Sender, Target, X, Y).
using TEndDragEvent = TEvent<TObject*, TObject*, int, int>;

/// The shift state packed into a key message's LParam, and back.
LPARAM ShiftStateToKeyData(TShiftState shift);
TShiftState KeyDataToShiftState(LPARAM keyData);

class TControl : public TComponent {
    DECLARE_CLASS(TControl, TComponent)
    explicit TControl(TComponent* owner);
    ~TControl() override;
    void BeforeDestruction() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    int Left() const { return left_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    int Top() const { return top_; }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    int Width() const { return width_; }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    int Height() const { return height_; }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const TRect& rect) {
        SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    }
    /// The model has no borders: the client area is the whole control.
    int ClientWidth() const { return width_; }
    void SetClientWidth(int width) { SetWidth(width); }
    int ClientHeight() const { return height_; }
    void SetClientHeight(int height) { SetHeight(height); }
    TRect ClientRect() const { return Rect(0, 0, width_, height_); }
    /// Converts between the control's client coordinates and the screen's.
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    /// Visible, and every parent up to the form visible too.
    virtual bool IsShowing() const;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool parentColor);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* font) { font_->Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    /// Caption and Text are the same text, as in the classic controls; a class publishes the
    /// one it shows.
    const std::string& Caption() const { return text_; }
    void SetCaption(const std::string& caption) { SetText(caption); }
    virtual std::string Text() const { return text_; }
    virtual void SetText(const std::string& text);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    /// With ParentShowHint the parent's setting counts.
    bool ShowHint() const;
    void SetShowHint(bool showHint);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool parentShowHint) { parentShowHint_ = parentShowHint; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }

    /// Sends a message to this control at once; returns its result.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    /// Handles one message; override it (calling inherited) to handle messages of your own.
    virtual void WndProc(TMessage& message);

    /// Fires OnClick (code calls it to act as if clicked).
    virtual void Click();
    /// What a left click of a person does: by default Click; a check box toggles, a radio
    /// button checks itself. The renderer and tests use it.
    virtual void UserClick() { Click(); }
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);

    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode) { dragMode_ = mode; }
    /// A person drags this control onto `target` and lets go at (x, y) of the target's
    /// client area: the target's OnDragOver decides, OnDragDrop takes it, then this
    /// control's OnEndDrag. True when the target accepted.
    bool DragTo(TControl* target, int x, int y);

    /// A dialog key the form offers every control (Enter, Esc); true when taken.
    virtual bool HandleDialogKey(Word key) { return false; }

    /// Asks the renderer to paint the control again.
    void Invalidate();
    void Repaint() { Invalidate(); }
    /// Paints the control on a canvas; the renderer calls it for controls it does not draw
    /// itself. The default paints nothing.
    virtual void PaintTo(TCanvas& canvas) {}
    void BringToFront();
    void SendToBack();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    virtual void Resize();
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    virtual void TextChanged() {}
    virtual void FontChanged();
    /// The parent's font or colour changed; follow it unless told otherwise.
    void ParentFontChanged(const TFont& font);
    void ParentColorChanged(TColor color);
    /// Asks the parent to lay out its aligned children again.
    void RequestAlign();
    /// Sets the bounds without asking for a new layout (the parent's alignment does this).
    void UpdateBounds(int left, int top, int width, int height);

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    bool enabled_ = true;
    bool visible_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
    bool parentFont_ = true;
    bool followingParent_ = false;
    std::string text_;
    std::string hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    int helpContext_ = 0;
    TDragMode dragMode_ = dmManual;
};

/// A control that can hold other controls, take the focus and receive keys.
class TWinControl : public TControl, public TWindowTarget {
    DECLARE_CLASS(TWinControl, TControl)
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    void BeforeDestruction() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;
    /// Whether the control is this one or lies somewhere inside it.
    bool ContainsControl(const TControl* control) const;

    /// Position among the parent's windowed children in tab order.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

    /// The window handle, made on first use.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    /// The outside window a top-level control is shown over (a host's window).
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND window) { parentWindow_ = window; }

    /// Visible and enabled, and so is every parent up to the form.
    virtual bool CanFocus() const;
    /// The active control of the active form.
    bool Focused() const;
    /// Makes this the active control of its form; raises EInvalidOperation when it cannot.
    virtual void SetFocus();

    /// The windowed controls inside, in tab order, depth first.
    std::vector<TWinControl*> TabOrderList() const;
    /// The next (or previous) control after `current` in tab order that can take the focus,
    /// wrapping around; nullptr when there is none.
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
    /// Moves the focus to FindNextControl(...).
    void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();
    /// Lays out the aligned children: top, bottom, left, right, then client.
    void Realign();

    /// Whether the control handles this key itself rather than letting the form use it for
    /// navigation (a memo wants Enter, a grid wants Tab).
    virtual bool WantsKey(Word key, TShiftState shift) const { return false; }
    /// A key nobody inside swallowed, offered to each parent in turn (a page control turns
    /// pages on Ctrl+Tab); true when taken.
    virtual bool ChildKey(Word key, TShiftState shift) { return false; }

    // The key path of the application: preview by the form, then this control, then the
    // control's default handling. These fire the events.
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyUp(Word& key, TShiftState shift);
    virtual void KeyPress(char32_t& key);
    virtual void DoEnter();
    virtual void DoExit();

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void WndProc(TMessage& message) override;
    std::string WindowClassName() const override { return ClassName(); }
    std::string WindowText() const override { return Caption(); }
    bool IsTopLevelWindow() const override { return Parent() == nullptr; }
    void Loaded() override;

protected:
    /// What a key does when no handler swallowed it (an edit moves its caret ...).
    virtual void DefaultKeyDown(Word key, TShiftState shift) {}
    /// What a character does when no handler swallowed it (an edit types it ...).
    virtual void DefaultKeyPress(char32_t key) {}
    void FontChanged() override;
    void Resize() override;
    /// Puts the aligned children into the rectangle (shrinking it as they take space).
    virtual void AlignControls(TRect& rect);
    /// Told by a parent chain that a control somewhere inside left it (the form forgets
    /// its active control).
    virtual void DescendantRemoved(TControl* control) {}
    /// Places a child during layout without asking for another layout.
    static void UpdateChildBounds(TControl* child, int left, int top, int width, int height) {
        child->UpdateBounds(left, top, width, height);
    }

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    HWND handle_ = 0;
    HWND parentWindow_ = 0;
    int alignDisabled_ = 0;
    bool aligning_ = false;

    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void DoKeyDown(Word& key, TShiftState shift);
    void DoKeyPress(char32_t& key);
};

/// The canvas a control paints on: the renderer's canvas while PaintTo runs, a recording
/// canvas otherwise (so code that paints outside a paint does no harm).
class TPaintCanvas {
public:
    TCanvas* Get();
    /// Runs `paint` with `canvas` as the current canvas.
    template <class Paint> void PaintWith(TCanvas& canvas, Paint&& paint) {
        TCanvas* previous = painting_;
        painting_ = &canvas;
        try {
            paint();
        } catch (...) {
            painting_ = previous;
            throw;
        }
        painting_ = previous;
    }

private:
    TCanvas* painting_ = nullptr;
    std::unique_ptr<TCanvas> idle_;
};

/// A windowed control that paints itself on Canvas in Paint.
class TCustomControl : public TWinControl {
    DECLARE_CLASS(TCustomControl, TWinControl)
    explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
    TCanvas* Canvas() { return canvas_.Get(); }
    void PaintTo(TCanvas& canvas) override;

protected:
    virtual void Paint() {}

private:
    TPaintCanvas canvas_;
};

/// A control without a window that paints itself (labels, images, speed buttons).
class TGraphicControl : public TControl {
    DECLARE_CLASS(TGraphicControl, TControl)
    explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
    TCanvas* Canvas() { return canvas_.Get(); }
    void PaintTo(TCanvas& canvas) override;

protected:
    virtual void Paint() {}

private:
    TPaintCanvas canvas_;
};

/// What a control needs of the form it sits on. The form implements it, so controls reach
/// their form without knowing forms.
class IParentForm {
public:
    /// Whether the form is the active one of the screen.
    virtual bool FormIsActive() const = 0;
    virtual TWinControl* FormActiveControl() const = 0;
    virtual void FormFocusControl(TWinControl* control) = 0;
    /// Whether the form sees keys before its controls (KeyPreview), and its key handlers.
    virtual bool FormPreviewsKeys() const = 0;
    virtual void FormKeyDown(Word& key, TShiftState shift) = 0;
    virtual void FormKeyUp(Word& key, TShiftState shift) = 0;
    virtual void FormKeyPress(char32_t& key) = 0;
    virtual void FormSetModalResult(TModalResult result) = 0;

protected:
    ~IParentForm() = default;
};

/// The form a control sits on, as the control sees it; nullptr when it sits on none.
IParentForm* ParentFormOf(const TControl* control);
/// The form a control sits on; nullptr when it sits on none (defined with the forms).
TCustomForm* GetParentForm(const TControl* control);

/// Called for every Invalidate; the renderer installs it to repaint.
void SetInvalidateHandler(std::function<void(TControl*)> handler);

// ---- publishing helpers --------------------------------------------------------------

/// Align, Enabled, Visible, hints, pop-up menu and the mouse events.
template <class C> void PublishVisual(TClassBuilder<C>& c) {
    c.Prop("Align", &TControl::Align, &TControl::SetAlign);
    c.Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    c.Prop("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    c.Object("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    c.Prop("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    c.Prop("Visible", &TControl::Visible, &TControl::SetVisible);
    c.Event("OnClick", &TControl::OnClick);
    c.Event("OnDblClick", &TControl::OnDblClick);
    c.Event("OnMouseDown", &TControl::OnMouseDown);
    c.Event("OnMouseMove", &TControl::OnMouseMove);
    c.Event("OnMouseUp", &TControl::OnMouseUp);
    c.Prop("DragMode", &TControl::DragMode, &TControl::SetDragMode);
    c.Event("OnDragDrop", &TControl::OnDragDrop);
    c.Event("OnDragOver", &TControl::OnDragOver);
    c.Event("OnEndDrag", &TControl::OnEndDrag);
}

template <class C> void PublishFont(TClassBuilder<C>& c) {
    c.Object("Font", &TControl::Font, &TControl::SetFont);
    c.Prop("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
}

template <class C> void PublishColor(TClassBuilder<C>& c) {
    c.Prop("Color", &TControl::Color, &TControl::SetColor, ColorType());
    c.Prop("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
}

/// Tab order, tab stop and the focus and key events of windowed controls.
template <class C> void PublishFocus(TClassBuilder<C>& c) {
    c.Prop("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    c.Prop("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    c.Event("OnEnter", &TWinControl::OnEnter);
    c.Event("OnExit", &TWinControl::OnExit);
    c.Event("OnKeyDown", &TWinControl::OnKeyDown);
    c.Event("OnKeyPress", &TWinControl::OnKeyPress);
    c.Event("OnKeyUp", &TWinControl::OnKeyUp);
}
