/*
 * Implements the radio button declared in KtRadioButton.h. SetChecked keeps it the only checked
 * TKtRadioButton among its parent's controls and fires Click. PaintTo covers the caption area with
 * the background colour and draws the caption again in the control's font.
 */
#include "controls/KtRadioButton.h"

#include "controls/BtChkBox.h"
#include "controls/KTCheckBox.h"

const TClassInfo& TKtRadioButton::StaticClass() {
    return DescribeClass<TKtRadioButton>([](TClassBuilder<TKtRadioButton>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Hint", &TControl::Hint, &TControl::SetHint);
        c.Prop("Alignment", &TKtRadioButton::Alignment, &TKtRadioButton::SetAlignment);
        c.Prop("Checked", &TKtRadioButton::Checked, &TKtRadioButton::SetChecked);
    });
}
REGISTER_CLASS(TKtRadioButton)

TKtRadioButton::TKtRadioButton(TComponent* owner) : TButtonControl(owner) {
    // The default size is 113 by 17 and the position stays as it is. The button is left out of the
    // tab order until it is checked.
    SetBounds(Left(), Top(), 113, 17);
    SetTabStop(false);
}

void TKtRadioButton::SetAlignment(TLeftRight alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TKtRadioButton::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    // Only the checked button of a group stays a tab stop.
    SetTabStop(checked);
    Invalidate();
    if (!checked)
        return;
    // The early return on an unchanged value ends the recursion. Siblings that are already
    // unchecked return at once, and unchecking a sibling never reaches this loop.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* sibling = dynamic_cast<TKtRadioButton*>(parent->Controls(i));
            if (sibling && sibling != this)
                sibling->SetChecked(false);
        }
    // Click fires only for checking and never while the form is being loaded.
    if (!IsLoading())
        Click();
}

void TKtRadioButton::UserClick() {
    if (Enabled())
        SetChecked(true);
}

TRect TKtRadioButton::CaptionRect() const {
    TRect client = ClientRect();
    client.Left += CaptionOffsetForFontSize(Font()->Size());
    return client;
}

void TKtRadioButton::PaintTo(TCanvas& canvas) {
    canvas_.PaintWith(canvas, [&] {
        TRect caption = CaptionRect();
        canvas.Pen()->SetColor(Color());
        canvas.Brush()->SetColor(Color());
        canvas.Brush()->SetStyle(bsSolid);
        // Grown by 4 pixels on each side so the box also hides the edges of the system's caption,
        // including any focus frame.
        canvas.Rectangle(
            Rect(caption.Left - 4, caption.Top - 4, caption.Right + 4, caption.Bottom + 4));
        canvas.Font()->Assign(Font());
        canvas.Brush()->SetStyle(bsClear);
        std::string text = StripAccelerator(Caption());
        // Centres the text vertically. For example, a caption 17 high with text 13 high gives top
        // = Top + 2. "0" gives an empty caption a real line height.
        int top =
            caption.Top + (caption.Height() - canvas.TextHeight(text.empty() ? "0" : text)) / 2;
        canvas.TextRect(caption, caption.Left, top, text);
        canvas.Brush()->SetStyle(bsSolid);
    });
}
