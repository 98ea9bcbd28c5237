#pragma once
// TBitCheckBox: a check box painted entirely by the control from three glyph bitmaps
// (unchecked, checked, grayed). A glyph may hold a second image beside the first, the look
// of the disabled box. The glyphs are the module's check-box bitmaps unless set otherwise;
// form files never hold them.
#include "platform/widgets/StdCtrls.h"

#include <memory>

class TBitCheckBox : public TCustomControl {
    DECLARE_CLASS(TBitCheckBox, TCustomControl)
    explicit TBitCheckBox(TComponent* owner);

    /// taRightJustify: box at the left, caption to its right; taLeftJustify: the reverse.
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight alignment);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool allow);
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState state);
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }

    TBitmap* CheckedGlyph() const { return glyphs_[cbChecked].get(); }
    TBitmap* UncheckedGlyph() const { return glyphs_[cbUnchecked].get(); }
    TBitmap* GrayedGlyph() const { return glyphs_[cbGrayed].get(); }
    /// nullptr loads the module's bitmap again; a bitmap is copied.
    void SetCheckedGlyph(TBitmap* glyph) { SetGlyph(cbChecked, glyph); }
    void SetUncheckedGlyph(TBitmap* glyph) { SetGlyph(cbUnchecked, glyph); }
    void SetGrayedGlyph(TBitmap* glyph) { SetGlyph(cbGrayed, glyph); }
    /// Images side by side in a glyph, 1 or 2 (clamped).
    int CheckedNumGlyphs() const { return numGlyphs_[cbChecked]; }
    int UncheckedNumGlyphs() const { return numGlyphs_[cbUnchecked]; }
    int GrayedNumGlyphs() const { return numGlyphs_[cbGrayed]; }
    void SetCheckedNumGlyphs(int count) { SetNumGlyphs(cbChecked, count); }
    void SetUncheckedNumGlyphs(int count) { SetNumGlyphs(cbUnchecked, count); }
    void SetGrayedNumGlyphs(int count) { SetNumGlyphs(cbGrayed, count); }

    /// Unchecked -> grayed (with AllowGrayed) or checked; checked -> unchecked; grayed ->
    /// checked.
    virtual void Toggle();
    /// What a person's click does: toggle, OnClick, then take the focus.
    void UserClick() override;
    /// The caption's accelerator: focus and toggle, without OnClick.
    void AcceleratorKey();

protected:
    void Paint() override;
    void DefaultKeyPress(char32_t key) override;
    void EnabledChanged() override { Invalidate(); }
    void TextChanged() override { Invalidate(); }
    void DoEnter() override;
    void DoExit() override;

private:
    TLeftRight alignment_ = taRightJustify;
    bool allowGrayed_ = false;
    TCheckBoxState state_ = cbUnchecked;
    std::unique_ptr<TBitmap> glyphs_[3];
    int numGlyphs_[3] = {1, 1, 1};

    void SetGlyph(TCheckBoxState state, const TBitmap* glyph);
    void SetNumGlyphs(TCheckBoxState state, int count);
    void TakeFocus();
    TRect CaptionRect(int glyphWidth) const;
};

/// The caption without its accelerator marks ("&&" stands for one "&").
std::string StripAccelerator(const std::string& caption);
