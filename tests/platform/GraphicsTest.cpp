/*
 * Tests for the drawing layer: a recording canvas that writes each drawing call down as text along
 * with the brush, pen or font in effect; font size and pixel height conversion and text measuring;
 * bitmap pixels, masks, transparent drawing and raster operations; and how framed controls, forms,
 * speed buttons, images and list boxes paint. Controls paint through PaintTo onto a canvas they
 * are handed, and the tests compare the recorded strings or the resulting pixels.
 */
#include "platform/graphics/Graphics.h"

#include "platform/controls/Forms.h"
#include "platform/graphics/Bitmaps.h"
#include "platform/graphics/RecordingCanvas.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

// A unique_ptr whose deleter is TFreeObject, used for the form created by NewObject without an
// owner.
template <class T> using Owned = std::unique_ptr<T, TFreeObject>;

/// A control that paints a frame and its caption, as the module's own controls do.
class TFramedBox : public TCustomControl {
    // Pairs with StaticClass below, which describes TFramedBox with an empty builder lambda, so no
    // members are added to its description.
    DECLARE_CLASS(TFramedBox, TCustomControl)
    explicit TFramedBox(TComponent* owner) : TCustomControl(owner) {}

protected:
    // Each brush, pen or font setting comes before the call it should affect, because the
    // recording writes down the state at the time of each call. For a height of 20 the bottom line
    // runs at y = 19.
    void Paint() override {
        TCanvas* canvas = Canvas();
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(ClientRect());
        canvas->Pen()->SetColor(clBtnShadow);
        canvas->MoveTo(0, Height() - 1);
        canvas->LineTo(Width(), Height() - 1);
        canvas->Font()->SetStyle({fsBold});
        canvas->TextOut(4, 2, Caption());
    }
};

const TClassInfo& TFramedBox::StaticClass() {
    return DescribeClass<TFramedBox>([](TClassBuilder<TFramedBox>&) {});
}

TEST(GraphicsTest, RecordingCanvasWritesDownWhatAControlPaints) {
    TComponent owner(nullptr);
    auto* box = new TFramedBox(&owner);
    box->SetBounds(0, 0, 80, 20);
    // A colour with no name is recorded as eight hex digits after "$": 15532027 is $00ECFFFB.
    box->SetColor(15532027);
    box->SetCaption("浏览");
    TRecordingCanvas canvas;
    box->PaintTo(canvas);
    // MoveTo records no pen, and only LineTo shows it. The font keeps its default colour
    // clWindowText, with only the style set to bold.
    EXPECT_EQ(canvas.Operations(),
              (std::vector<std::string>{"FillRect(0,0,80,20) brush=$00ECFFFB", "MoveTo(0,19)",
                                        "LineTo(80,19) pen=clBtnShadow",
                                        "TextOut(4,2,\"浏览\") font=clWindowText[fsBold]"}));
    EXPECT_EQ(box->Canvas()->ClassName(), "TRecordingCanvas")
        << "outside painting: a harmless canvas";
}

TEST(GraphicsTest, FormPaintsInOnPaintOnTheCanvasItIsGiven) {
    Owned<TForm> form(NewObject<TForm>(nullptr));
    // The handler draws on form->Canvas(), yet the fill lands in the canvas given to PaintTo. No
    // brush colour is set here, so the form's clWhite shows up in the record.
    form->OnPaint = [&](TObject*) { form->Canvas()->FillRect(Rect(0, 0, 2, 2)); };
    TRecordingCanvas canvas;
    form->PaintTo(canvas);
    ASSERT_EQ(canvas.Operations().size(), 1u);
    EXPECT_EQ(canvas.Operations()[0], "FillRect(0,0,2,2) brush=clWhite");
}

// Pixel height and point size convert at 96 dots per inch: -13 gives 13 * 72 / 96 = 9.75, which
// rounds to size 10, and size 9 gives 9 * 96 / 72 = 12, stored as -12. The default measure gives 6
// pixels to each narrow character and 12 to the wide one at that height.
TEST(GraphicsTest, FontSizeAndPixelHeightConvertAtNinetySixDots) {
    TFont font;
    font.SetHeight(-13);
    EXPECT_EQ(font.Size(), 10);
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -12);
    EXPECT_EQ(MeasureText(font, "ab中"), (TSize{6 + 6 + 12, 12}));
    // The custom measure replaces the built-in one until SetTextMeasure(nullptr) puts the built-in
    // one back, so later tests measure as before.
    SetTextMeasure([](const TFont&, std::string_view text) { return TSize{int(text.size()), 1}; });
    EXPECT_EQ(MeasureText(font, "abc").cx, 3);
    SetTextMeasure(nullptr);
}

TEST(GraphicsTest, BitmapPixelsMasksAndTransparentDrawing) {
    TBitmap glyph(3, 2);
    glyph.Canvas()->Brush()->SetColor(clFuchsia);
    glyph.Canvas()->FillRect(Rect(0, 0, 3, 2));
    glyph.SetPixel(1, 0, clBlack);
    glyph.SetPixel(2, 1, clBtnFace); // system colours are stored as RGB
    EXPECT_EQ(glyph.Pixel(2, 1), ColorToRGB(clBtnFace));
    // The transparent colour is taken from the bottom-left pixel (0, 1), which is still the
    // fuchsia fill.
    EXPECT_EQ(glyph.TransparentColor(), clFuchsia) << "bottom-left pixel";
    EXPECT_EQ(glyph.Pixel(9, 9), clBlack) << "outside the bitmap";

    // Pixels of the given colour become white in the mask and all other pixels become black, so
    // only (1, 0) is white.
    std::unique_ptr<TBitmap> mask = glyph.MonochromeMask(clBlack);
    EXPECT_TRUE(mask->Monochrome());
    EXPECT_EQ(mask->Pixel(1, 0), clWhite);
    EXPECT_EQ(mask->Pixel(0, 0), clBlack);

    TBitmap target(3, 2);
    glyph.SetTransparent(true);
    // The target starts white, and the fuchsia pixels of the glyph are skipped, so only the black
    // pixel at (1, 0) reaches it.
    target.Canvas()->Draw(0, 0, glyph);
    EXPECT_EQ(target.Pixel(0, 0), clWhite) << "the transparent colour is left out";
    EXPECT_EQ(target.Pixel(1, 0), clBlack);

    TRecordingCanvas canvas;
    canvas.Draw(5, 6, glyph);
    EXPECT_EQ(canvas.Operations()[0], "Draw(5,6,3x2) transparent=clFuchsia");
}

TEST(GraphicsTest, BitBltWithDSPDxaxPaintsTheBrushThroughTheWhiteOfAMask) {
    // The disabled look of a glyph: marked pixels become white in a mask, which is drawn in
    // the highlight colour one pixel down and right, then in the shadow colour in place.
    TBitmap glyph(2, 2);
    // Only (0, 0) is black, so it is the only white pixel in the mask.
    glyph.Canvas()->Brush()->SetColor(clSilver);
    glyph.Canvas()->FillRect(Rect(0, 0, 2, 2));
    glyph.SetPixel(0, 0, clBlack);
    std::unique_ptr<TBitmap> mask = glyph.MonochromeMask(clBlack);

    TBitmap disabled(3, 3);
    TCanvas* canvas = disabled.Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(Rect(0, 0, 3, 3));
    canvas->Brush()->SetColor(clBtnHighlight);
    // With ROP_DSPDxax, white mask pixels take the brush colour and black ones keep the
    // destination. The highlight pass at (1, 1) comes first so that the shadow pass in place wins
    // wherever the two overlap.
    canvas->BitBlt(1, 1, *mask, ROP_DSPDxax);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->BitBlt(0, 0, *mask, ROP_DSPDxax);

    EXPECT_EQ(disabled.Pixel(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(disabled.Pixel(1, 1), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(disabled.Pixel(1, 0), ColorToRGB(clBtnFace))
        << "black in the mask keeps what was there";
    EXPECT_EQ(disabled.Pixel(2, 2), ColorToRGB(clBtnFace));

    TBitmap copy;
    copy.SetSize(4, 2);
    // The 2x2 glyph is copied into columns 2 to 3, so (2, 0) receives the glyph's black pixel and
    // columns 0 to 1 stay as they were.
    copy.Canvas()->CopyRect(Rect(2, 0, 4, 2), glyph, Rect(0, 0, 2, 2));
    EXPECT_EQ(copy.Pixel(2, 0), clBlack);
    EXPECT_EQ(copy.Pixel(0, 0), clWhite) << "a new bitmap starts white";
}

TEST(GraphicsTest, GlyphStripsGiveOneImagePerButtonState) {
    TComponent owner(nullptr);
    auto* button = new TSpeedButton(&owner);
    TBitmap strip(32, 16);
    // The 32x16 strip splits into two 16-wide images: the first is for the enabled state and the
    // second for the disabled state.
    strip.SetPixel(16, 0, clRed); // the disabled image starts at x = 16
    button->SetGlyph(&strip);
    EXPECT_EQ(button->NumGlyphs(), 2) << "a strip twice as wide as high holds two images";
    // The enabled image is the first one, and its (0, 0) is still the white of a new bitmap.
    EXPECT_EQ(button->CurrentImage()->Pixel(0, 0), clWhite);
    button->SetEnabled(false);
    // CurrentImage hands back a new bitmap that the caller owns.
    std::unique_ptr<TBitmap> image = button->CurrentImage();
    EXPECT_EQ(image->Width(), 16);
    EXPECT_EQ(image->Pixel(0, 0), clRed);

    TBitmap wide(80, 16);
    button->SetGlyph(&wide);
    EXPECT_EQ(button->NumGlyphs(), 1) << "five images are too many: one wide image";
}

TEST(GraphicsTest, ImageDrawsItsPictureAndListsDrawTheirItems) {
    TComponent owner(nullptr);
    auto* image = new TImage(&owner);
    image->SetAutoSize(true);
    TBitmap stamp(49, 48);
    // With AutoSize on, the control takes the picture's size, so its width becomes 49.
    image->Picture()->Assign(&stamp);
    EXPECT_EQ(image->Width(), 49);
    image->SetTransparent(true);
    TRecordingCanvas canvas;
    image->PaintTo(canvas);
    // back() is used because the image may record other calls before Draw. The transparent colour
    // is the white bottom-left pixel of the new bitmap.
    EXPECT_EQ(canvas.Operations().back(), "Draw(0,0,49x48) transparent=clWhite");

    auto* list = new TListBox(&owner);
    list->Items()->Add("TA001");
    canvas.Clear();
    // Without owner drawing, a selected item is filled with clHighlight before anything else.
    list->DrawItem(0, Rect(0, 0, 100, 16), {odSelected}, canvas);
    EXPECT_EQ(canvas.Operations()[0], "FillRect(0,0,100,16) brush=clHighlight");
    // With lbOwnerDrawFixed, DrawItem calls OnDrawItem instead of the default drawing. The
    // handler's Canvas() is the canvas passed to DrawItem, so its TextOut is the only recorded
    // call, with no fill before it.
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = [&](TWinControl* control, int index, TRect rect, TOwnerDrawState) {
        dynamic_cast<TListBox*>(control)->Canvas()->TextOut(rect.Left + 20, rect.Top,
                                                            "✓" + list->Items()->Strings(index));
    };
    canvas.Clear();
    list->DrawItem(0, Rect(0, 16, 100, 32), {}, canvas);
    EXPECT_EQ(canvas.Operations(),
              std::vector<std::string>{"TextOut(20,16,\"✓TA001\") font=clWindowText"});
}

} // namespace
