/*
 * Exercises TGSpeedButton and the glyph library it loads from the client root. In that library,
 * GetMaxBmpID reports the highest glyph number and LoadBmp fills a bitmap. Without the library a
 * button shows its glyph number as its caption. With it, a valid number loads a two-image strip
 * and clears the caption, while zero, unknown, out-of-range and negative numbers empty the glyph
 * and show the number. An exception thrown inside the library turns into a single dialog, and the
 * number is kept.
 */
#include "controls/GSpdBtn.h"

#include "platform/graphics/RecordingCanvas.h"

#include <gtest/gtest.h>

#include "ControlsFixture.h"

namespace {

using GlyphTest = ControlsTest;

TEST_F(GlyphTest, WithoutTheLibraryAButtonShowsItsNumberAndNothingFails) {
    auto* button = Make<TGSpeedButton>();
    // With no library in the client root the highest number is 0. Setting a number then neither
    // loads a glyph nor shows a dialog.
    EXPECT_EQ(GetMaxBmpID(), 0);
    button->SetGlyphIndex(8);
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_EQ(button->Caption(), "8");
    EXPECT_TRUE(button->Glyph()->Empty());
    EXPECT_TRUE(driver.Dialogs().empty());
}

TEST_F(GlyphTest, TheLibraryHoldsADrawnStripForEveryNumberTheScreensUse) {
    // WithGlyphLibrary copies the built library into the client folder that the fixture's registry
    // entry names.
    WithGlyphLibrary();
    EXPECT_EQ(GetMaxBmpID(), 50);
    for (int number : {4, 8, 9, 11, 20, 28, 29, 30, 31, 39, 47}) {
        SCOPED_TRACE(number);
        TBitmap glyph;
        ASSERT_TRUE(LoadBmp(&glyph, number));
        // Each strip is two square images side by side, so its width is twice its height.
        ASSERT_EQ(glyph.Width(), 2 * glyph.Height());
        ASSERT_TRUE(glyph.Transparent());
        int drawn = 0;
        int disabledDiffers = 0;
        int half = glyph.Height();
        for (int y = 0; y < glyph.Height(); ++y)
            for (int x = 0; x < half; ++x) {
                // Counts pixels of the first image that are not the transparent colour, and those
                // that differ from the same spot in the second image.
                drawn += glyph.Pixel(x, y) != glyph.TransparentColor();
                disabledDiffers += glyph.Pixel(x, y) != glyph.Pixel(half + x, y);
            }
        EXPECT_GT(drawn, 20) << "a glyph is a picture, not a blank bitmap";
        EXPECT_GT(disabledDiffers, 0) << "the second image is the disabled look";
    }
    // Numbers 48 to 50 are 19 x 14 bitmaps, the size the grid tests expect check-box cells to
    // draw.
    for (int number : {48, 49, 50}) {
        TBitmap glyph;
        ASSERT_TRUE(LoadBmp(&glyph, number));
        EXPECT_EQ(glyph.Width(), 19);
        EXPECT_EQ(glyph.Height(), 14);
    }
    TBitmap unchecked, checked;
    LoadBmp(&unchecked, 48);
    LoadBmp(&checked, 49);
    int marked = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x)
            marked += unchecked.Pixel(x, y) != checked.Pixel(x, y);
    EXPECT_GT(marked, 8) << "the checked box shows its mark";
}

TEST_F(GlyphTest, NumbersWithoutAGlyphLeaveTheBitmapAlone) {
    WithGlyphLibrary();
    TBitmap glyph(3, 3);
    EXPECT_FALSE(LoadBmp(&glyph, 5));
    EXPECT_FALSE(LoadBmp(&glyph, 0));
    EXPECT_FALSE(LoadBmp(&glyph, 51));
    // A null bitmap is refused as well. None of these refusals touches the 3 x 3 bitmap.
    EXPECT_FALSE(LoadBmp(nullptr, 8));
    EXPECT_EQ(glyph.Width(), 3);
}

TEST_F(GlyphTest, SettingANumberLoadsTheStripAndClearsTheCaption) {
    WithGlyphLibrary();
    auto* button = Make<TGSpeedButton>();
    button->SetGlyphIndex(8);
    EXPECT_EQ(button->Caption(), "");
    // Glyph 8 is a 32 x 16 strip holding two 16 x 16 images, hence NumGlyphs 2.
    EXPECT_EQ(button->Glyph()->Width(), 32);
    EXPECT_EQ(button->Glyph()->Height(), 16);
    EXPECT_EQ(button->NumGlyphs(), 2);

    TRecordingCanvas canvas;
    button->PaintTo(canvas);
    EXPECT_TRUE(canvas.Contains("Draw(")) << "the glyph is painted through the canvas";
}

TEST_F(GlyphTest, NumberZeroAMissingGlyphOrOneBeyondTheLibraryClearTheGlyph) {
    WithGlyphLibrary();
    struct Case {
        int Number;
        std::string Caption;
    };
    // Each case starts from a loaded glyph 8, so the clearing can be seen. 51 is one past the
    // library's highest number, 50.
    for (const Case& c : {Case{0, "0"}, Case{5, "5"}, Case{51, "51"}, Case{-3, "-3"}}) {
        SCOPED_TRACE(c.Number);
        auto* button = Make<TGSpeedButton>();
        button->SetGlyphIndex(8);
        ASSERT_FALSE(button->Glyph()->Empty());
        button->SetGlyphIndex(c.Number);
        EXPECT_TRUE(button->Glyph()->Empty());
        EXPECT_EQ(button->Caption(), c.Caption);
        EXPECT_EQ(button->GlyphIndex(), c.Number);
    }
}

TEST_F(GlyphTest, AFailureInsideTheLibraryIsReportedAndTheNumberKept) {
    // A library whose LoadBmp throws takes the built library's place.
    WithGlyphLibrary(CLN_FAILING_GLYPH_LIBRARY);
    auto* button = Make<TGSpeedButton>();
    // The dialog's answer is queued before the call that raises it.
    driver.AnswerDialog(mrOk);
    button->SetGlyphIndex(8);
    ASSERT_EQ(driver.Dialogs().size(), 1u);
    EXPECT_EQ(driver.Dialogs()[0].Text, "读取 BMP 发生错误");
    // The number is kept and shown as the caption, just as when no glyph exists.
    EXPECT_EQ(button->GlyphIndex(), 8);
    EXPECT_EQ(button->Caption(), "8");
    EXPECT_TRUE(button->Glyph()->Empty());
    EXPECT_EQ(driver.Problems(), "");
}

TEST_F(GlyphTest, TheSameNumberAgainChangesNothing) {
    WithGlyphLibrary();
    auto* button = Make<TGSpeedButton>();
    button->SetGlyphIndex(9);
    button->SetCaption("kept");
    // The same number again triggers no reload, so the hand-set caption stays.
    button->SetGlyphIndex(9);
    EXPECT_EQ(button->Caption(), "kept");
}

TEST_F(GlyphTest, GlyphIndexAndHintIndexArePublished) {
    auto* button = Make<TGSpeedButton>();
    // Setting through the published property names reaches the same values that the accessors
    // return.
    SetPropValue(button, "GlyphIndex", Variant(31));
    SetPropValue(button, "HintIndex", Variant(7));
    EXPECT_EQ(button->GlyphIndex(), 31);
    EXPECT_EQ(button->HintIndex(), 7);
    EXPECT_EQ(PropType(button, "Glyph"), tkClass);
}

} // namespace
