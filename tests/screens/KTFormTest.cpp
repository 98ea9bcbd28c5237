/*
 * Checks MakeDisabledGlyph, which widens a one-image glyph into a strip holding the original and a
 * disabled image beside it. It also checks TKTForm's FormCreate, which applies this to buttons
 * whose glyph has one image and leaves two-image glyphs alone. The disabled image is traced pixel
 * by pixel on a small test glyph with a transparent magenta background.
 */
#include "screens/KTForm.h"

#include "platform/graphics/Bitmaps.h"
#include "platform/testing/ScriptedDriver.h"
#include "platform/widgets/Buttons.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr TColor Background = RGB(255, 0, 255);
constexpr TColor Dark = RGB(0, 0, 128);
constexpr TColor Light = RGB(250, 250, 200);

/// A 5x5 glyph on a magenta background: a dark pixel at (1,1) and a light square from (2,2) to
/// the corner (4,4).
std::unique_ptr<TBitmap> TestGlyph() {
    auto glyph = std::make_unique<TBitmap>(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            glyph->SetPixel(x, y, Background);
    glyph->SetPixel(1, 1, Dark);
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            glyph->SetPixel(x, y, Light);
    // The transparent colour decides which pixels count as background for the outline, and it must
    // survive the widening.
    glyph->SetTransparentColor(Background);
    return glyph;
}

TEST(KTFormGlyphTest, TheDisabledImageOutlinesDarkAndEdgePixelsBesideTheOriginal) {
    std::unique_ptr<TBitmap> glyph = TestGlyph();
    MakeDisabledGlyph(*glyph);
    ASSERT_EQ(glyph->Width(), 10);
    ASSERT_EQ(glyph->Height(), 5);
    // The left half is the unchanged image.
    EXPECT_EQ(glyph->Pixel(1, 1), Dark);
    EXPECT_EQ(glyph->Pixel(3, 3), Light);
    // The disabled image starts at x = 5, the width of the original.
    auto disabled = [&](int x, int y) { return glyph->Pixel(5 + x, y); };
    TBitmap reference(1, 1);
    // System colours such as clBtnShadow are resolved by storing them in a one-pixel bitmap, so
    // the comparisons use the colour a bitmap actually holds.
    auto resolved = [&](TColor color) {
        reference.SetPixel(0, 0, color);
        return reference.Pixel(0, 0);
    };
    EXPECT_EQ(disabled(1, 1), resolved(clBtnShadow)) << "a dark pixel is marked";
    EXPECT_EQ(disabled(2, 2), resolved(clBtnShadow)) << "a light pixel beside the background";
    EXPECT_EQ(disabled(3, 3), resolved(clBtnHighlight))
        << "unmarked inside, but below and right of the marked (2,2)";
    EXPECT_EQ(disabled(0, 0), resolved(clBtnFace));
    // The highlight falls one pixel down and right of a marked pixel that is not covered.
    EXPECT_EQ(disabled(2, 1), resolved(clBtnFace));
    EXPECT_EQ(disabled(2, 3), resolved(clBtnShadow)) << "beside the background on the left";
    EXPECT_EQ(disabled(4, 4), resolved(clBtnFace))
        << "at the border the neighbours are clamped: the corner touches no background";
    EXPECT_EQ(glyph->TransparentColor(), Background);
}

// A minimal subclass, so FormCreate can run on a concrete TKTForm.
class TGlyphForm : public TKTForm {
    DECLARE_CLASS(TGlyphForm, TKTForm)
    explicit TGlyphForm(TComponent* owner) : TKTForm(owner) {}
};

const TClassInfo& TGlyphForm::StaticClass() {
    return DescribeClass<TGlyphForm>([](TClassBuilder<TGlyphForm>&) {});
}

// The TBitBtn's 10x5 strip already holds two images, so only the speed button is widened, to 10
// pixels and two images.
TEST(KTFormGlyphTest, ButtonsWithOneImageGetTheDisabledOneAtCreation) {
    TScriptedDriver driver;
    std::unique_ptr<TGlyphForm, TFreeObject> form(NewObject<TGlyphForm>(nullptr));
    auto* single = new TSpeedButton(form.get());
    single->SetGlyph(TestGlyph().get());
    auto* twice = new TBitBtn(form.get());
    auto strip = std::make_unique<TBitmap>(10, 5);
    twice->SetGlyph(strip.get());
    ASSERT_EQ(single->NumGlyphs(), 1);
    ASSERT_EQ(twice->NumGlyphs(), 2);
    form->FormCreate(form.get());
    EXPECT_EQ(single->NumGlyphs(), 2);
    EXPECT_EQ(single->Glyph()->Width(), 10);
    EXPECT_EQ(twice->NumGlyphs(), 2) << "a glyph with two images is left alone";
    EXPECT_EQ(twice->Glyph()->Width(), 10);
    EXPECT_FALSE(form->Converted);
    EXPECT_TRUE(form->TranslateOnShow);
}

} // namespace
