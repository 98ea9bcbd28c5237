#pragma once
// Buttons with glyphs: the speed button (a tool-bar button without a window, with grouped
// "down" states) and the bit button (a push button with a glyph and a kind that presets its
// caption and modal result). A glyph holds NumGlyphs images side by side: up, disabled,
// down, exclusive; its transparent colour is left out when drawn.
#include "platform/widgets/StdCtrls.h"

#include <memory>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
const TEnumInfo& TypeInfoOf(TButtonLayout);
enum TBitBtnKind {
    bkCustom,
    bkOK,
    bkCancel,
    bkHelp,
    bkYes,
    bkNo,
    bkClose,
    bkAbort,
    bkRetry,
    bkIgnore,
    bkAll
};
const TEnumInfo& TypeInfoOf(TBitBtnKind);
/// Which image of a glyph a button shows.
enum TGlyphState { gsUp, gsDisabled, gsDown, gsExclusive };

/// A glyph bitmap and how many images it holds.
class TButtonGlyph {
public:
    TBitmap* Glyph() const { return glyph_.get(); }
    /// Copies the bitmap; a strip whose width is 1 to 4 times its height sets NumGlyphs.
    void SetGlyph(const TBitmap* bitmap);
    int NumGlyphs() const { return numGlyphs_; }
    /// Clamped to 1..4.
    void SetNumGlyphs(int count);
    /// The image for a state: the first image when the glyph has no image for it.
    std::unique_ptr<TBitmap> Image(TGlyphState state) const;
    void Draw(TCanvas& canvas, const TRect& client, TGlyphState state) const;

private:
    std::unique_ptr<TBitmap> glyph_ = std::make_unique<TBitmap>();
    int numGlyphs_ = 1;
};

class TSpeedButton : public TGraphicControl {
    DECLARE_CLASS(TSpeedButton, TGraphicControl)
    explicit TSpeedButton(TComponent* owner);

    TBitmap* Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(TBitmap* bitmap);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int count);
    /// The image the button shows now (disabled, down or up).
    std::unique_ptr<TBitmap> CurrentImage() const;
    bool Flat() const { return flat_; }
    void SetFlat(bool flat) { flat_ = flat; }
    /// Buttons with the same non-zero GroupIndex and parent are down one at a time.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index) { groupIndex_ = index; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allow) { allowAllUp_ = allow; }
    bool Down() const { return down_; }
    /// Only a grouped button can be down; putting one down puts the others of its group up.
    void SetDown(bool down);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout) { layout_ = layout; }
    int Margin() const { return margin_; }
    void SetMargin(int margin) { margin_ = margin; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing) { spacing_ = spacing; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent) { transparent_ = transparent; }

    /// A grouped button goes down (or up with AllowAllUp), then OnClick.
    void UserClick() override;

protected:
    void Paint() override;

private:
    TButtonGlyph glyph_;
    bool flat_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
    bool transparent_ = true;
};

class TBitBtn : public TButton {
    DECLARE_CLASS(TBitBtn, TButton)
    explicit TBitBtn(TComponent* owner);

    TBitmap* Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(TBitmap* bitmap);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int count);
    std::unique_ptr<TBitmap> CurrentImage() const;
    /// A kind presets Default, Cancel, ModalResult and (unless a form file gave one) Caption.
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout) { layout_ = layout; }
    int Margin() const { return margin_; }
    void SetMargin(int margin) { margin_ = margin; }
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing) { spacing_ = spacing; }

    /// A bkClose button closes its form.
    void Click() override;
    void PaintTo(TCanvas& canvas) override;

private:
    TButtonGlyph glyph_;
    TBitBtnKind kind_ = bkCustom;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};
