#pragma once
// TF2Button: a stand-alone look-up button bound to an edit of the screen. It opens nothing
// itself: it focuses its edit and sends the screen the F2 look-up message for that edit, and
// the screen decides what to open. With AutoAlign it stands as a square, as tall as the
// edit, Gap pixels to its right.
#include "controls/GSpdBtn.h"
#include "platform/controls/Messages.h"

#include <cstdint>

/// The messages a control sends its screen: the look-up of the control in LParam (F2), and
/// the F3, F4 and F11 requests.
inline constexpr UINT WM_KEYF2 = WM_USER + 10;
inline constexpr UINT WM_KEYF3 = WM_USER + 11;
inline constexpr UINT WM_KEYF4 = WM_USER + 12;
inline constexpr UINT WM_KEYF11 = WM_USER + 13;

/// Focuses the control (when it can take the focus) and, once it has the focus, sends its
/// owner's window the F2 look-up message for it; true when the message was sent.
bool SendLookupMessage(TWinControl* control);

class TF2Button : public TGSpeedButton {
    DECLARE_CLASS(TF2Button, TGSpeedButton)
    explicit TF2Button(TComponent* owner);

    bool AutoAlign() const { return autoAlign_; }
    void SetAutoAlign(bool autoAlign);
    TWinControl* F2Control() const { return f2Control_; }
    /// Refused, with an error box, when another button of the parent is bound to the control.
    void SetF2Control(TWinControl* control);
    std::uint8_t Gap() const { return gap_; }
    void SetGap(std::uint8_t gap);

    /// The button's own OnClick, then the look-up of the bound control.
    void Click() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool autoAlign_ = true;
    TWinControl* f2Control_ = nullptr;
    std::uint8_t gap_ = 2;

    void Align();
    /// The button of the parent already bound to the control; nullptr when none.
    TF2Button* ButtonBoundTo(const TWinControl* control) const;
};
