#pragma once
// TDBLabel: a label that attaches itself to a control, stands beside it (Pos, Gap pixels
// away) and can take its caption from the display label of the control's data field. One
// control has at most one such label among the components of the label's parent.
#include "platform/widgets/StdCtrls.h"

#include <cstdint>

enum TPos { psTop, psLeft, psRight, psBottom };
const TEnumInfo& TypeInfoOf(TPos);

class TDBLabel : public TLabel {
    DECLARE_CLASS(TDBLabel, TLabel)
    explicit TDBLabel(TComponent* owner);

    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool autoAlign);
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool autoCaption);
    TWinControl* FocusControl() const { return TLabel::FocusControl(); }
    /// Refused, with an error box for another label, when a label of the parent is already
    /// bound to the control; nullptr always unbinds.
    void SetFocusControl(TWinControl* control);
    std::uint8_t Gap() const { return gap_; }
    void SetGap(std::uint8_t gap);
    TPos Pos() const { return pos_; }
    void SetPos(TPos pos);

    /// Takes the caption from the bound field and stands beside the control again.
    void RefreshFromControl();
    /// Once a form file has set everything, the label refreshes itself.
    void Loaded() override;

private:
    bool autoAlign_ = true;
    bool autoCaption_ = true;
    std::uint8_t gap_ = 4;
    TPos pos_ = psLeft;

    void TakeFieldCaption();
    void Align();
    TDBLabel* LabelBoundTo(const TWinControl* control) const;
};
