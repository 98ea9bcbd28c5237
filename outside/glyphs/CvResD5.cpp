// The glyph library: the small button images the screens ask for by number. Each glyph is
// drawn here as pixel art (our own artwork) and handed out as a strip of two square images,
// the normal look and the disabled look made from it, so a button shows NumGlyphs = 2.
//
// Numbers: 4 clear, 8 look-up, 9 date picker, 11 phrases, 20 copy, 28 prior, 29 next,
// 30 first, 31 last, 39 person look-up, 47 delete; 48, 49 and 50 are the check-box images
// unchecked, checked and grayed (19 x 14 pixels, one image each).
#include "platform/graphics/Bitmaps.h"

#include <map>
#include <string>
#include <vector>

// Default visibility keeps these functions exported from the shared library even when it is built
// with hidden visibility; together with extern "C", they can be looked up by their plain names.
#define CVRES_EXPORT __attribute__((visibility("default")))

namespace {

/// The colour that stays transparent when a glyph is drawn.
constexpr TColor Transparent = RGB(255, 0, 255);

/// The colours of the pixel art, by the character that stands for them.
TColor PaletteColor(char code) {
    // Each of the twelve letters maps to one fixed colour, and case matters: 'g' and 'G' are
    // different greys, as are 'b' and 'B'. Any other character, including the '.' used for
    // background, falls through to Transparent.
    switch (code) {
    case 'k':
        return RGB(0, 0, 0);
    case 'w':
        return RGB(255, 255, 255);
    case 'g':
        return RGB(192, 192, 192);
    case 'G':
        return RGB(128, 128, 128);
    case 'b':
        return RGB(64, 128, 255);
    case 'B':
        return RGB(0, 0, 160);
    case 'c':
        return RGB(160, 224, 255);
    case 'r':
        return RGB(224, 0, 0);
    case 'y':
        return RGB(255, 224, 64);
    case 'o':
        return RGB(160, 96, 0);
    case 'n':
        return RGB(0, 144, 0);
    case 's':
        return RGB(240, 208, 176);
    default:
        // A mistyped letter in the art does not fail; it shows as a transparent pixel.
        return Transparent;
    }
}

using TPixelArt = std::vector<std::string>;

// Built once on the first call as a function-local static. std::map keeps the numbers ascending,
// which GetMaxBmpID relies on. Every row of one picture must be at least as long as its first row,
// because Paint takes the width from the first row and reads each row up to that width. The 16 by
// 16 pictures are square and become strips, while 48, 49 and 50 are 19 wide and 14 high, so each
// stays a single image.
const std::map<int, TPixelArt>& Glyphs() {
    // clang-format off
    static const std::map<int, TPixelArt> glyphs = {
        {4, {
            "................",
            "................",
            "..........kk....",
            ".........krrk...",
            "........krrrrk..",
            ".......krrrrrrk.",
            "......kwkrrrrk..",
            ".....kwwwkrrk...",
            "....kwwwwwkk....",
            "...kwwwwwwk.....",
            "..kwwwwwwk......",
            "..kgwwwwk.......",
            "...kgwwk........",
            "....kkk..kkkkkk.",
            "................",
            "................",
        }},
        {8, {
            "................",
            "....kkkk........",
            "..kkccccbk......",
            ".kcccwwccbk.....",
            ".kccwwcccbk.....",
            "kcccwccccbbk....",
            "kccccccccbbk....",
            "kccccccccbbk....",
            "kbcccccccbbk....",
            ".kbccccbbbk.....",
            ".kbbbbbbbkk.....",
            "..kkbbbbkkoo....",
            "....kkkk..ooo...",
            "...........ooo..",
            "............ooo.",
            ".............oo.",
        }},
        {9, {
            "................",
            "..k..k..k..k....",
            ".krrkrrkrrkrrk..",
            ".krrrrrrrrrrrk..",
            ".kkkkkkkkkkkkk..",
            ".kwwwwwwwwwwwk..",
            ".kwkkwkkwkkwwk..",
            ".kwwwwwwwwwwwk..",
            ".kwkkwkkwrrwwk..",
            ".kwwwwwwwrrwwk..",
            ".kwkkwkkwkkwwk..",
            ".kwwwwwwwwwwwk..",
            ".kwkkwkkwwwwwk..",
            ".kwwwwwwwwwwwk..",
            ".kkkkkkkkkkkkk..",
            "................",
        }},
        {11, {
            "................",
            "..kkkkkkkkkkk...",
            ".kwwwwwwwwwwwk..",
            ".kwkkkkkkkkwwk..",
            ".kwwwwwwwwwwwk..",
            ".kwkkkkkkwwwwk..",
            ".kwwwwwwwwwwwk..",
            ".kwkkkkkkkkwwk..",
            ".kwwwwwwwwwwwk..",
            "..kkkkwwkkkkk...",
            ".....kwk........",
            "....kwk.........",
            "...kk...........",
            "................",
            "................",
            "................",
        }},
        {20, {
            "................",
            ".kkkkkkk........",
            ".kwwwwwkk.......",
            ".kwkkkwkwk......",
            ".kwwwwkkkkkkk...",
            ".kwkkkkwwwwwkk..",
            ".kwwwwkwkkkwkwk.",
            ".kwkkkkwwwwwkkkk",
            ".kwwwwkwkkkkkwk.",
            ".kkkkkkwwwwwwwk.",
            "......kwkkkkkwk.",
            "......kwwwwwwwk.",
            "......kwkkkkkwk.",
            "......kwwwwwwwk.",
            "......kkkkkkkkk.",
            "................",
        }},
        {28, {
            "................",
            "................",
            "................",
            "..........k.....",
            ".........kk.....",
            "........kbk.....",
            ".......kbbk.....",
            "......kbbbk.....",
            ".......kbbk.....",
            "........kbk.....",
            ".........kk.....",
            "..........k.....",
            "................",
            "................",
            "................",
            "................",
        }},
        {29, {
            "................",
            "................",
            "................",
            ".....k..........",
            ".....kk.........",
            ".....kbk........",
            ".....kbbk.......",
            ".....kbbbk......",
            ".....kbbk.......",
            ".....kbk........",
            ".....kk.........",
            ".....k..........",
            "................",
            "................",
            "................",
            "................",
        }},
        {30, {
            "................",
            "................",
            "................",
            "...kk.....k.....",
            "...kk....kk.....",
            "...kk...kbk.....",
            "...kk..kbbk.....",
            "...kk.kbbbk.....",
            "...kk..kbbk.....",
            "...kk...kbk.....",
            "...kk....kk.....",
            "...kk.....k.....",
            "................",
            "................",
            "................",
            "................",
        }},
        {31, {
            "................",
            "................",
            "................",
            ".....k.....kk...",
            ".....kk....kk...",
            ".....kbk...kk...",
            ".....kbbk..kk...",
            ".....kbbbk.kk...",
            ".....kbbk..kk...",
            ".....kbk...kk...",
            ".....kk....kk...",
            ".....k.....kk...",
            "................",
            "................",
            "................",
            "................",
        }},
        {39, {
            "................",
            "......kkkk......",
            ".....kssssk.....",
            "....kssssssk....",
            "....kskssksk....",
            "....kssssssk....",
            "....kssrrssk....",
            ".....kssssk.....",
            "......kkkk......",
            "....kkbbbbkk....",
            "...kbbbbbbbbk...",
            "..kbbbbwwbbbbk..",
            "..kbbbbwwbbbbk..",
            "..kbbbbbbbbbbk..",
            "..kkkkkkkkkkkk..",
            "................",
        }},
        {47, {
            "................",
            "................",
            "...kk......kk...",
            "..krrk....krrk..",
            "...krrk..krrk...",
            "....krrkkrrk....",
            ".....krrrrk.....",
            "......krrk......",
            ".....krrrrk.....",
            "....krrkkrrk....",
            "...krrk..krrk...",
            "..krrk....krrk..",
            "...kk......kk...",
            "................",
            "................",
            "................",
        }},
        {48, {
            "...................",
            "...................",
            "....GGGGGGGGGGGG...",
            "....GkkkkkkkkkkG...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gggggggggggg...",
            "...................",
        }},
        {49, {
            "...................",
            "...................",
            "....GGGGGGGGGGGG...",
            "....GkkkkkkkkkkG...",
            "....Gkwwwwwwwwkg...",
            "....Gkwwwwwwwkkg...",
            "....Gkwkwwwwkkwg...",
            "....Gkwkkwwkkwwg...",
            "....Gkwwkkkkwwwg...",
            "....Gkwwwkkwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gkwwwwwwwwwg...",
            "....Gggggggggggg...",
            "...................",
        }},
        {50, {
            "...................",
            "...................",
            "....GGGGGGGGGGGG...",
            "....GkkkkkkkkkkG...",
            "....Gkgggggggggg...",
            "....Gkggggggggkg...",
            "....GkgGggggGkGg...",
            "....GkgGGggGGggg...",
            "....GkggGGGGgggg...",
            "....GkgggGGggggg...",
            "....Gkgggggggggg...",
            "....Gkgggggggggg...",
            "....Gggggggggggg...",
            "...................",
        }},
    };
    // clang-format on
    return glyphs;
}

/// The disabled look of a pixel: lighter grey for what was light, darker for what was dark.
TColor DisabledColor(TColor color) {
    // Transparent pixels stay transparent in the disabled copy, so the background shows through in
    // both halves.
    if (color == Transparent)
        return Transparent;
    // The sum runs from 0 to 765, and 384 splits it near the middle. 'B' gives 0+0+160 = 160 and
    // 'r' gives 224, both dark grey. 'b' gives 64+128+255 = 447 and 'y' 543, both light grey. 'G'
    // gives exactly 384, which is not below 384, so it also turns light grey.
    int brightness = GetRValue(color) + GetGValue(color) + GetBValue(color);
    return brightness < 384 ? RGB(128, 128, 128) : RGB(224, 224, 224);
}

/// Square glyphs come as a strip: the image, then its disabled look; others as one image.
void Paint(const TPixelArt& art, TBitmap& bitmap) {
    // The height is the row count and the width the first row's length; the art must not be empty,
    // since front() is read.
    int height = static_cast<int>(art.size());
    int width = static_cast<int>(art.front().size());
    // A 16 by 16 glyph becomes a 32 by 16 bitmap, with the normal look on the left and the
    // disabled look on the right; a 19 by 14 check box stays 19 by 14.
    bool strip = width == height;
    // The format and size are set before any pixel is painted; whatever the bitmap held before is
    // replaced.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(strip ? 2 * width : width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            TColor color = PaletteColor(art[y][x]);
            bitmap.SetPixel(x, y, color);
            if (strip)
                bitmap.SetPixel(width + x, y, DisabledColor(color));
        }
    // The transparent colour is the one PaletteColor returns for unknown characters, so every '.'
    // pixel is left undrawn.
    bitmap.SetTransparentColor(Transparent);
    bitmap.SetTransparent(true);
}

} // namespace

extern "C" {

/// The highest glyph number the library holds.
CVRES_EXPORT int GetMaxBmpID() {
    // The last entry of the ascending map holds the largest number, 50 with the glyphs here; the
    // map is never empty, so rbegin is valid. Numbers below it need not all have glyphs: 5 has
    // none, and LoadBmp returns false for it.
    return Glyphs().rbegin()->first;
}

/// Paints glyph `index` into the bitmap; false (bitmap untouched) for a number without a glyph.
CVRES_EXPORT bool LoadBmp(TBitmap* bitmap, int index) {
    auto glyph = Glyphs().find(index);
    // A null bitmap and an unknown number both return before Paint, so nothing is drawn in either
    // case.
    if (!bitmap || glyph == Glyphs().end())
        return false;
    Paint(glyph->second, *bitmap);
    return true;
}

} // extern "C"
