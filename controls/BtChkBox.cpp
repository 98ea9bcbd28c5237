/*
 * Paints and drives a check box drawn entirely by the control. The constructor gives each of the
 * three states its own bitmap, filled from the module's check bitmaps. SetGlyph either copies a
 * supplied bitmap or reloads the default, and works out the image count when the glyph is a strip
 * of square images. Clicks, the space key and the accelerator all go through Toggle, which moves
 * the state on through SetState. Every setter only invalidates, so Paint redraws in this order:
 * the background, the caption (embossed when disabled), the focus rectangle, then the image cut
 * from the current state's glyph strip.
 */
#include "controls/BtChkBox.h"

#include "controls/CheckBitmaps.h"
#include "platform/controls/Forms.h"

#include <algorithm>

namespace {

// Maps a state to a name that LoadCheckBitmap knows; any value other than checked or grayed falls
// back to the unchecked art.
const char* ResourceName(TCheckBoxState state) {
    switch (state) {
    case cbChecked:
        return "CHECKED";
    case cbGrayed:
        return "GRAYED";
    default:
        return "UNCHECKED";
    }
}

/// Image `index` of a strip of `count` images.
std::unique_ptr<TBitmap> StripImage(const TBitmap& strip, int count, int index) {
    // Copies one equal-width slice pixel by pixel. For example, a 38-wide strip with count 2 gives
    // 19-wide images, and index 1 starts at x 19. The transparent colour is carried over so the
    // slice draws like the strip.
    int width = strip.Width() / count;
    auto image = std::make_unique<TBitmap>(width, strip.Height());
    for (int y = 0; y < strip.Height(); ++y)
        for (int x = 0; x < width; ++x)
            image->SetPixel(x, y, strip.Pixel(index * width + x, y));
    image->SetTransparentColor(strip.TransparentColor());
    image->SetTransparent(true);
    return image;
}

} // namespace

// Each "&" is dropped and the character after it is kept as it is, so "&&" yields one "&" and
// "Sa&ve" yields "Save"; a lone trailing "&" is dropped.
std::string StripAccelerator(const std::string& caption) {
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        text += caption[i];
    }
    return text;
}

// Lists the properties the class system exposes by name, each with its getter and setter.
const TClassInfo& TBitCheckBox::StaticClass() {
    return DescribeClass<TBitCheckBox>([](TClassBuilder<TBitCheckBox>& c) {
        PublishVisual(c);
        PublishFont(c);
        PublishColor(c);
        PublishFocus(c);
        c.Prop("Caption", &TControl::Caption, &TControl::SetCaption);
        c.Prop("Hint", &TControl::Hint, &TControl::SetHint);
        c.Prop("Alignment", &TBitCheckBox::Alignment, &TBitCheckBox::SetAlignment);
        c.Prop("AllowGrayed", &TBitCheckBox::AllowGrayed, &TBitCheckBox::SetAllowGrayed);
        c.Prop("Checked", &TBitCheckBox::Checked, &TBitCheckBox::SetChecked);
        c.Prop("State", &TBitCheckBox::State, &TBitCheckBox::SetState);
        c.Object("CheckedGlyph", &TBitCheckBox::CheckedGlyph, &TBitCheckBox::SetCheckedGlyph);
        c.Object("UncheckedGlyph", &TBitCheckBox::UncheckedGlyph, &TBitCheckBox::SetUncheckedGlyph);
        c.Object("GrayedGlyph", &TBitCheckBox::GrayedGlyph, &TBitCheckBox::SetGrayedGlyph);
        c.Prop("CheckedNumGlyphs", &TBitCheckBox::CheckedNumGlyphs,
               &TBitCheckBox::SetCheckedNumGlyphs);
        c.Prop("UncheckedNumGlyphs", &TBitCheckBox::UncheckedNumGlyphs,
               &TBitCheckBox::SetUncheckedNumGlyphs);
        c.Prop("GrayedNumGlyphs", &TBitCheckBox::GrayedNumGlyphs,
               &TBitCheckBox::SetGrayedNumGlyphs);
    });
}
REGISTER_CLASS(TBitCheckBox)

TBitCheckBox::TBitCheckBox(TComponent* owner) : TCustomControl(owner) {
    // Default size 97 by 17, keeping the current position.
    SetBounds(Left(), Top(), 97, 17);
    SetTabStop(true);
    // Each slot owns its bitmap before SetGlyph runs, because SetGlyph writes into that owned
    // bitmap; nullptr fills it with the built-in art.
    for (TCheckBoxState state : {cbUnchecked, cbChecked, cbGrayed}) {
        glyphs_[state] = std::make_unique<TBitmap>();
        SetGlyph(state, nullptr);
    }
}

void TBitCheckBox::SetAlignment(TLeftRight alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TBitCheckBox::SetAllowGrayed(bool allow) {
    allowGrayed_ = allow;
    Invalidate();
}

void TBitCheckBox::SetState(TCheckBoxState state) {
    state_ = state;
    Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, const TBitmap* glyph) {
    TBitmap* own = glyphs_[state].get();
    if (glyph)
        own->Assign(glyph);
    else
        LoadCheckBitmap(ResourceName(state), *own);
    // A strip of square images sets its own count: 32x16 gives 2, and 48x16 asks for 3, which
    // SetNumGlyphs clamps to 2. A zero height, or a width that is not a multiple of the height,
    // keeps the previous count.
    if (own->Height() > 0 && own->Width() % own->Height() == 0)
        SetNumGlyphs(state, own->Width() / own->Height());
    Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int count) {
    // Clamped to 1..2 because Paint only ever picks image 0 or 1.
    numGlyphs_[state] = std::clamp(count, 1, 2);
    Invalidate();
}

void TBitCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        // Grayed is reached only from unchecked and only with AllowGrayed; turning AllowGrayed off
        // does not move a box that is already grayed.
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TBitCheckBox::TakeFocus() {
    // Focus is taken only when the control is showing, can take focus, sits on a form and is not
    // already focused.
    if (IsShowing() && CanFocus() && GetParentForm(this) && !Focused())
        SetFocus();
}

void TBitCheckBox::UserClick() {
    // A disabled box ignores clicks. OnClick fires after the toggle, so handlers see the new
    // state.
    if (!Enabled())
        return;
    Toggle();
    Click();
    TakeFocus();
}

void TBitCheckBox::AcceleratorKey() {
    // Unlike UserClick, focus comes before the toggle and no OnClick fires.
    if (!Enabled())
        return;
    TakeFocus();
    Toggle();
}

void TBitCheckBox::DefaultKeyPress(char32_t key) {
    // Only the space key acts, and it takes the same path as a click.
    if (key == ' ')
        UserClick();
}

void TBitCheckBox::DoEnter() {
    // Repaints on entry, and likewise on exit, so the focus rectangle appears or disappears.
    Invalidate();
    TCustomControl::DoEnter();
}

void TBitCheckBox::DoExit() {
    Invalidate();
    TCustomControl::DoExit();
}

TRect TBitCheckBox::CaptionRect(int glyphWidth) const {
    TCanvas* canvas = const_cast<TBitCheckBox*>(this)->Canvas();
    std::string caption = Caption();
    int textWidth = canvas->TextWidth(caption);
    // The width of one "&" is subtracted whenever any is present, even when the caption holds
    // several.
    if (caption.find('&') != std::string::npos)
        textWidth -= canvas->TextWidth("&");
    // "0" keeps an empty caption one line high.
    int textHeight = canvas->TextHeight(caption.empty() ? "0" : caption);
    TRect rect;
    // The caption sits glyphWidth + 4 from the left when the box is at the left, otherwise at x 1.
    // It is centred 2 pixels high and 3 pixels taller than the text, then clipped to the client
    // area. With client height 17 and text height 13, top is (17-13)/2-2 = 0 and bottom is 16.
    rect.Left = alignment_ == taRightJustify ? glyphWidth + 4 : 1;
    rect.Right = rect.Left + textWidth;
    rect.Top = (ClientHeight() - textHeight) / 2 - 2;
    rect.Bottom = rect.Top + textHeight + 3;
    rect.Left = std::max(rect.Left, 0);
    rect.Top = std::max(rect.Top, 0);
    rect.Right = std::min(rect.Right, ClientWidth());
    rect.Bottom = std::min(rect.Bottom, ClientHeight());
    return rect;
}

void TBitCheckBox::Paint() {
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());

    const TBitmap& glyph = *glyphs_[state_];
    int count = numGlyphs_[state_];
    // The count is 1 or 2, so glyphWidth is the width of a single image.
    int glyphWidth = glyph.Width() / count;
    TRect caption = CaptionRect(glyphWidth);
    std::string text = StripAccelerator(Caption());
    // The text is centred vertically inside the caption rectangle.
    int textTop =
        caption.Top + (caption.Height() - canvas->TextHeight(text.empty() ? "0" : text)) / 2;
    canvas->Brush()->SetStyle(bsClear);
    if (Enabled()) {
        canvas->TextRect(caption, caption.Left, textTop, text);
    } else {
        // Disabled text is drawn as a highlight copy one pixel down and right, then grey text on
        // top, and the font colour is then restored.
        TColor fontColor = canvas->Font()->Color();
        canvas->Font()->SetColor(clBtnHighlight);
        TRect shifted =
            Rect(caption.Left + 1, caption.Top + 1, caption.Right + 1, caption.Bottom + 1);
        canvas->TextRect(shifted, shifted.Left, textTop + 1, text);
        canvas->Font()->SetColor(clGrayText);
        canvas->TextRect(caption, caption.Left, textTop, text);
        canvas->Font()->SetColor(fontColor);
    }
    canvas->Brush()->SetStyle(bsSolid);
    if (Focused()) {
        // The caption rectangle grown by one pixel, clipped at the left, top and bottom but not
        // the right.
        TRect focus = caption;
        focus.Left = std::max(focus.Left - 1, 0);
        focus.Top = std::max(focus.Top - 1, 0);
        focus.Right += 1;
        focus.Bottom = std::min(focus.Bottom + 1, ClientHeight());
        canvas->DrawFocusRect(focus);
    }
    // An empty glyph leaves only the caption drawn.
    if (glyph.Empty())
        return;
    // With taRightJustify the glyph sits at the left edge; otherwise it sits flush with the right
    // edge.
    int x = alignment_ == taRightJustify ? 0 : ClientWidth() - glyphWidth;
    int y = (ClientHeight() - glyph.Height()) / 2;
    // The second image is used only when the box is disabled and the glyph holds two images.
    int image = !Enabled() && count == 2 ? 1 : 0;
    canvas->Draw(x, y, *StripImage(glyph, count, image));
}
