/*
 * Binds a flat glyph speed button to one control. A click runs the button's own click, then
 * SendLookupMessage focuses the control and sends WM_KEYF2, carrying the control, to the control's
 * owner window. Free notification clears the bound pointer when the control goes away. Align sets
 * the button as a square to the control's right.
 */
#include "controls/F2Button.h"

#include "platform/controls/Forms.h"

bool SendLookupMessage(TWinControl* control) {
    // The Focused test that follows catches both a control that could not take the focus and a
    // SetFocus that did not take effect.
    if (control->CanFocus() && GetParentForm(control))
        control->SetFocus();
    if (!control->Focused())
        return false;
    // The message goes to the control's owner, not its parent; an owner that is not a TWinControl
    // gets nothing.
    auto* screen = dynamic_cast<TWinControl*>(control->Owner());
    if (!screen)
        return false;
    // SendMessage returns only after the screen has handled the look-up.
    SendMessage(screen->Handle(), WM_KEYF2, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

const TClassInfo& TF2Button::StaticClass() {
    return DescribeClass<TF2Button>([](TClassBuilder<TF2Button>& c) {
        c.Prop("AutoAlign", &TF2Button::AutoAlign, &TF2Button::SetAutoAlign);
        c.Object("F2Control", &TF2Button::F2Control, &TF2Button::SetF2Control);
        c.Prop("Gap", &TF2Button::Gap, &TF2Button::SetGap);
    });
}
REGISTER_CLASS(TF2Button)

TF2Button::TF2Button(TComponent* owner) : TGSpeedButton(owner) {
    SetGlyphIndex(8);
    SetFlat(true);
}

void TF2Button::SetAutoAlign(bool autoAlign) {
    // Turning AutoAlign off leaves the button where it is.
    autoAlign_ = autoAlign;
    Align();
}

void TF2Button::SetGap(std::uint8_t gap) {
    // An unchanged gap skips Align.
    if (gap == gap_)
        return;
    gap_ = gap;
    Align();
}

TF2Button* TF2Button::ButtonBoundTo(const TWinControl* control) const {
    TWinControl* parent = Parent();
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        auto* button = dynamic_cast<TF2Button*>(parent->Components(i));
        if (button && button->f2Control_ == control)
            return button;
    }
    return nullptr;
}

// Rebinding to the control this button already holds returns quietly.
void TF2Button::SetF2Control(TWinControl* control) {
    if (control) {
        if (TF2Button* bound = ButtonBoundTo(control)) {
            if (bound != this)
                Application->MessageBox("不能同时有两个 F2Button 指到同一个 Edit.", "Error",
                                        MB_OK | MB_ICONERROR);
            return;
        }
    }
    // The old control's free notification is removed before switching, so that control's
    // destruction can no longer clear the new binding.
    if (f2Control_)
        f2Control_->RemoveFreeNotification(this);
    f2Control_ = control;
    if (f2Control_)
        f2Control_->FreeNotification(this);
    Align();
}

void TF2Button::Align() {
    if (!autoAlign_ || !f2Control_)
        return;
    int height = f2Control_->Height();
    // Example: an edit at Left 10, Width 120, Height 21 with Gap 2 gives Bounds(132, Top, 21, 21).
    SetBounds(f2Control_->Left() + f2Control_->Width() + gap_, f2Control_->Top(), height, height);
}

void TF2Button::Click() {
    TGSpeedButton::Click();
    // A disabled bound control gets no look-up.
    if (f2Control_ && f2Control_->Enabled())
        SendLookupMessage(f2Control_);
}

void TF2Button::Notification(TComponent* component, TOperation operation) {
    TGSpeedButton::Notification(component, operation);
    // Clearing the pointer keeps Click and Align away from a control that is being destroyed.
    if (operation == opRemove && component == f2Control_)
        f2Control_ = nullptr;
}
