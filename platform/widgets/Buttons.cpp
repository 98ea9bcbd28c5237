/*
 * Implements glyph-bearing buttons: TButtonGlyph holds one bitmap strip and cuts out the image for
 * a state, and both the speed button and the bit button hand glyph storage, image choice and
 * centred drawing to it. The speed button adds grouped down states, which SetDown keeps exclusive
 * among siblings of one parent and UserClick drives. The bit button's kind presets Default,
 * Cancel, caption and modal result from a table indexed by kind.
 */
#include "platform/widgets/Buttons.h"

#include "platform/controls/Forms.h"

#include <algorithm>

const TEnumInfo& TypeInfoOf(TButtonLayout) {
    // The names are listed in the enum's declared order, so a value's position in the list is its
    // name.
    static const TEnumInfo info{"TButtonLayout",
                                {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBitBtnKind) {
    static const TEnumInfo info{"TBitBtnKind",
                                {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                 "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"}};
    return info;
}

// ---- glyphs --------------------------------------------------------------------------

void TButtonGlyph::SetGlyph(const TBitmap* bitmap) {
    // A null or empty bitmap clears the glyph to 0 x 0, which Draw then skips; NumGlyphs is kept.
    if (!bitmap || bitmap->Empty()) {
        glyph_->SetSize(0, 0);
        return;
    }
    glyph_->Assign(bitmap);
    // Only a strip whose width is a whole multiple of its height sets the count: 64 x 16 gives 4
    // images, 48 x 16 gives 3, 80 x 16 gives 5 and falls back to 1, and 50 x 16 leaves NumGlyphs
    // as it was.
    if (bitmap->Width() % bitmap->Height() == 0) {
        int count = bitmap->Width() / bitmap->Height();
        SetNumGlyphs(count > 4 ? 1 : count);
    }
}

void TButtonGlyph::SetNumGlyphs(int count) {
    numGlyphs_ = std::clamp(count, 1, 4);
}

std::unique_ptr<TBitmap> TButtonGlyph::Image(TGlyphState state) const {
    // A state past the images the strip holds uses image 0. With a 64-wide strip of 4, each image
    // is 16 wide and gsDown (2) is copied from x = 32.
    int index = static_cast<int>(state) < numGlyphs_ ? static_cast<int>(state) : 0;
    int width = glyph_->Width() / numGlyphs_;
    auto image = std::make_unique<TBitmap>(width, glyph_->Height());
    image->Canvas()->CopyRect(Rect(0, 0, width, glyph_->Height()), *glyph_,
                              Bounds(index * width, 0, width, glyph_->Height()));
    image->SetTransparentColor(glyph_->TransparentColor());
    image->SetTransparent(true);
    return image;
}

void TButtonGlyph::Draw(TCanvas& canvas, const TRect& client, TGlyphState state) const {
    if (glyph_->Empty())
        return;
    std::unique_ptr<TBitmap> image = Image(state);
    canvas.Draw(client.Left + (client.Width() - image->Width()) / 2,
                client.Top + (client.Height() - image->Height()) / 2, *image);
}

// ---- speed button --------------------------------------------------------------------

const TClassInfo& TSpeedButton::StaticClass() {
    return DescribeClass<TSpeedButton>([](TClassBuilder<TSpeedButton>& c) {
        PublishVisual(c);
        PublishFont(c);
        c.Prop("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Down", &TSpeedButton::Down, &TSpeedButton::SetDown);
        c.Prop("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat);
        c.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
        c.Prop("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex);
        c.Prop("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout);
        c.Prop("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin);
        c.Prop("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs);
        c.Prop("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing);
        c.Prop("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent);
    });
}
REGISTER_CLASS(TSpeedButton)

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetGlyph(TBitmap* bitmap) {
    glyph_.SetGlyph(bitmap);
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int count) {
    glyph_.SetNumGlyphs(count);
    Invalidate();
}

std::unique_ptr<TBitmap> TSpeedButton::CurrentImage() const {
    return glyph_.Image(!Enabled() ? gsDisabled : down_ ? gsDown : gsUp);
}

void TSpeedButton::SetDown(bool down) {
    // A button with GroupIndex 0 can never be down, so setting true on it leaves it up.
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    down_ = down;
    // Going down puts every other speed button of the same parent and group up, writing their
    // field directly so their own SetDown is not re-entered.
    if (down && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i) {
            auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
            if (other && other != this && other->groupIndex_ == groupIndex_) {
                other->down_ = false;
                other->Invalidate();
            }
        }
    Invalidate();
}

void TSpeedButton::UserClick() {
    if (!Enabled())
        return;
    // For a grouped button: up goes down; down goes up only with AllowAllUp, otherwise
    // SetDown(true) changes nothing and it stays down. Click runs either way.
    if (groupIndex_ != 0)
        SetDown(!(down_ && allowAllUp_));
    Click();
}

void TSpeedButton::Paint() {
    TRect client = ClientRect();
    // A transparent button paints only its glyph over what lies beneath.
    if (!transparent_) {
        Canvas()->Brush()->SetColor(clBtnFace);
        Canvas()->FillRect(client);
    }
    glyph_.Draw(*Canvas(), client, !Enabled() ? gsDisabled : down_ ? gsDown : gsUp);
}

// ---- bit button ----------------------------------------------------------------------

namespace {

struct KindInfo {
    const char* Caption;
    TModalResult Result;
};

// Indexed directly by TBitBtnKind, so the entries must stay in the enum's order, eleven in all.
const KindInfo kKinds[] = {
    {"", mrNone},        {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
    {"&Yes", mrYes},     {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
    {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll},
};

} // namespace

const TClassInfo& TBitBtn::StaticClass() {
    return DescribeClass<TBitBtn>([](TClassBuilder<TBitBtn>& c) {
        c.Object("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
        c.Prop("Kind", &TBitBtn::Kind, &TBitBtn::SetKind);
        c.Prop("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout);
        c.Prop("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin);
        c.Prop("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
        c.Prop("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing);
    });
}
REGISTER_CLASS(TBitBtn)

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetGlyph(TBitmap* bitmap) {
    glyph_.SetGlyph(bitmap);
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int count) {
    glyph_.SetNumGlyphs(count);
    Invalidate();
}

std::unique_ptr<TBitmap> TBitBtn::CurrentImage() const {
    return glyph_.Image(Enabled() ? gsUp : gsDisabled);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    // bkCustom only records the kind and leaves Default, Cancel, caption and modal result as they
    // were.
    if (kind == bkCustom)
        return;
    // OK and Yes become the default button, Cancel and No the cancel button; every other preset
    // kind clears both.
    SetDefault(kind == bkOK || kind == bkYes);
    SetCancel(kind == bkCancel || kind == bkNo);
    // While loading from a form file, a caption already given is kept; otherwise the kind's
    // caption replaces it.
    if (!IsLoading() || Caption().empty())
        SetCaption(kKinds[kind].Caption);
    SetModalResult(kKinds[kind].Result);
}

void TBitBtn::Click() {
    // A bkClose button inside a form closes it and skips TButton::Click; without a parent form it
    // clicks as usual.
    if (kind_ == bkClose) {
        if (TCustomForm* form = GetParentForm(this)) {
            form->Close();
            return;
        }
    }
    TButton::Click();
}

void TBitBtn::PaintTo(TCanvas& canvas) {
    TRect client = ClientRect();
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(client);
    glyph_.Draw(canvas, client, Enabled() ? gsUp : gsDisabled);
}
