#pragma once
// TKtRadioButton: a radio button whose caption the control paints again after the system
// painted the button, in the control's own font, font colour and background colour.
// Checking it unchecks the other TKtRadioButtons of its parent (other radio buttons are not
// its group).
#include "platform/widgets/StdCtrls.h"

class TKtRadioButton : public TButtonControl {
    DECLARE_CLASS(TKtRadioButton, TButtonControl)
    explicit TKtRadioButton(TComponent* owner);

    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight alignment);
    bool Checked() const { return checked_; }
    /// True unchecks the siblings, sets the tab stop and fires OnClick; False only clears.
    void SetChecked(bool checked);
    /// A person's click checks the button.
    void UserClick() override;

    TCanvas* Canvas() { return canvas_.Get(); }
    /// Covers the system's caption and paints it again.
    void PaintTo(TCanvas& canvas) override;
    /// The rectangle the caption is painted in.
    TRect CaptionRect() const;

protected:
    void EnabledChanged() override { Invalidate(); }

private:
    TLeftRight alignment_ = taRightJustify;
    bool checked_ = false;
    TPaintCanvas canvas_;
};
