/*
 * Builds the three default check-box bitmaps from character art. LoadCheckBitmap looks the art up
 * by name, sizes the bitmap to the art and paints each cell with the colour its letter maps to.
 * Olive stands for the see-through cells.
 */
#include "controls/CheckBitmaps.h"

#include <array>

namespace {

/// The colour left out when the bitmaps are drawn.
constexpr TColor Transparent = clOlive;

using TArt = std::array<const char*, CheckBitmapHeight>;

// clang-format off
// '.' transparent, 'G' shadow, 'k' dark shadow, 'w' white, 'g' light grey, 'm' the mark.
constexpr TArt UncheckedArt = {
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
};
// Same frame as the unchecked art; the 'm' cells draw the black tick.
constexpr TArt CheckedArt = {
    "...................",
    "...................",
    "....GGGGGGGGGGGG...",
    "....GkkkkkkkkkkG...",
    "....Gkwwwwwwwwmg...",
    "....Gkwwwwwwwmmg...",
    "....Gkwmwwwwmmwg...",
    "....Gkwmmwwmmwwg...",
    "....Gkwwmmmmwwwg...",
    "....Gkwwwmmwwwwg...",
    "....Gkwwwwwwwwwg...",
    "....Gkwwwwwwwwwg...",
    "....Gggggggggggg...",
    "...................",
};
// A light grey face with the tick in shadow grey marks the third state.
constexpr TArt GrayedArt = {
    "...................",
    "...................",
    "....GGGGGGGGGGGG...",
    "....GkkkkkkkkkkG...",
    "....Gkgggggggggg...",
    "....GkggggggggGg...",
    "....GkgGggggGGgg...",
    "....GkgGGggGGggg...",
    "....GkggGGGGgggg...",
    "....GkgggGGggggg...",
    "....Gkgggggggggg...",
    "....Gkgggggggggg...",
    "....Gggggggggggg...",
    "...................",
};

// clang-format on

TColor ArtColor(char code) {
    // 'k' and 'm' both give black; any other character, '.' included, gives the transparent
    // colour.
    switch (code) {
    case 'G':
        return clGray;
    case 'k':
        return clBlack;
    case 'w':
        return clWhite;
    case 'g':
        return clSilver;
    case 'm':
        return clBlack;
    default:
        return Transparent;
    }
}

// An unknown name gives nullptr, which makes LoadCheckBitmap return false.
const TArt* ArtOf(const std::string& name) {
    if (name == "UNCHECKED")
        return &UncheckedArt;
    if (name == "CHECKED")
        return &CheckedArt;
    if (name == "GRAYED")
        return &GrayedArt;
    return nullptr;
}

} // namespace

bool LoadCheckBitmap(const std::string& name, TBitmap& bitmap) {
    const TArt* art = ArtOf(name);
    // An unknown name leaves the bitmap untouched.
    if (!art)
        return false;
    // The pixel format and size are overwritten to 24-bit and the art's size, whatever the bitmap
    // held before.
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(CheckBitmapWidth, CheckBitmapHeight);
    for (int y = 0; y < CheckBitmapHeight; ++y)
        for (int x = 0; x < CheckBitmapWidth; ++x)
            bitmap.SetPixel(x, y, ArtColor((*art)[y][x]));
    // Marking olive transparent lets the control's background show through the '.' cells.
    bitmap.SetTransparentColor(Transparent);
    bitmap.SetTransparent(true);
    return true;
}
