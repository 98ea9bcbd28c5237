#pragma once
// TKTCheckBox: the standard check box whose caption the control paints again after the
// system painted the box, in the control's own font, font colour and background colour.
// The renderer paints the system's box and then calls PaintTo for the caption.
#include "platform/widgets/StdCtrls.h"

/// How far right of the control's left edge the caption of a box stands, by font size in
/// points (the box grows with the font).
int CaptionOffsetForFontSize(int points);

class TKTCheckBox : public TCheckBox {
    DECLARE_CLASS(TKTCheckBox, TCheckBox)
    explicit TKTCheckBox(TComponent* owner) : TCheckBox(owner) {}

    TCanvas* Canvas() { return canvas_.Get(); }
    /// Covers the system's caption and paints it again.
    void PaintTo(TCanvas& canvas) override;
    /// The rectangle the caption is painted in.
    TRect CaptionRect() const;

protected:
    void EnabledChanged() override { Invalidate(); }

private:
    TPaintCanvas canvas_;
};
