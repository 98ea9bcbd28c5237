/*
 * Builds the toolbar images from character art, where each tool index maps to sixteen text rows
 * with one character per pixel. Art holds the pictures, ArtColor turns each character into a
 * colour, and Paint fills a 16 by 16 bitmap whose fuchsia pixels become see-through.
 * LoadToolImages clears an image list and adds one painted bitmap per index, from zero up to the
 * largest index that has art. An index with no art still gets a fully transparent image, so
 * position i of the list always belongs to tool index i.
 */
#include "screens/ToolImages.h"

#include <array>
#include <map>

namespace {

// Both the width and the height of every image, and so also the number of rows each TArt must hold
// and the number of characters Paint reads from each row.
constexpr int ImageSize = 16;
// Pixels of this colour are treated as see-through by the image list; ArtColor returns it for '.'
// and for any unlisted code, so a picture can never show a real fuchsia pixel.
constexpr TColor Transparent = clFuchsia;

using TArt = std::array<const char*, ImageSize>;

// clang-format off
// '.' transparent, 'k' black, 'w' white, 'g' silver, 'G' grey, 'r' red, 'n' green, 'b' blue,
// 'B' dark blue, 'y' yellow, 'o' brown.
const std::map<int, TArt>& Art() {
    // Built once on the first call, as a function-local static, and shared by every later load.
    // Keys are the tool index constants, and the map's ordering lets LoadToolImages read the
    // largest key with rbegin. If a key were listed twice, only its first entry would be kept.
    static const std::map<int, TArt> art = {
        {tiAdd, {
            "................",
            "..GGGGGGGGG.....",
            "..GwwwwwwwGG....",
            "..GwwwwwwwGwG...",
            "..GwwwwwwwGGGG..",
            "..GwwwwwwwwwwG..",
            "..GwwwwwnnwwwG..",
            "..GwwwwwnnwwwG..",
            "..GwwnnnnnnnwG..",
            "..GwwnnnnnnnwG..",
            "..GwwwwwnnwwwG..",
            "..GwwwwwnnwwwG..",
            "..GwwwwwwwwwwG..",
            "..GwwwwwwwwwwG..",
            "..GGGGGGGGGGGG..",
            "................"}},
        {tiQuery, {
            "................",
            "....kkkk........",
            "..kkccccck......",
            "..kcwwccccck....",
            ".kcwwcccccck....",
            ".kcwccccccck....",
            ".kcccccccccck...",
            ".kcccccccccck...",
            "..kcccccccck....",
            "..kkcccccckk....",
            "....kkkkkkGok...",
            "...........ook..",
            "............ook.",
            ".............ook",
            "..............ok",
            "................"}},
        {tiEdit, {
            "................",
            "...........kk...",
            "..........krrk..",
            ".........kyrrrk.",
            "........kyyyrk..",
            ".......kyyyyk...",
            "......kyyyyk....",
            ".....kyyyyk.....",
            "....kyyyyk......",
            "...kyyyyk.......",
            "..ksyyyk........",
            "..ksssk.........",
            "..kkkk..........",
            "..kk............",
            "................",
            "................"}},
        {tiDelete, {
            "................",
            "................",
            "..rr........rr..",
            "..rrr......rrr..",
            "...rrr....rrr...",
            "....rrr..rrr....",
            ".....rrrrrr.....",
            "......rrrr......",
            "......rrrr......",
            ".....rrrrrr.....",
            "....rrr..rrr....",
            "...rrr....rrr...",
            "..rrr......rrr..",
            "..rr........rr..",
            "................",
            "................"}},
        {tiPrint, {
            "................",
            "....kkkkkkkk....",
            "....kwwwwwwk....",
            "....kwkkkkwk....",
            "....kwwwwwwk....",
            "..kkkkkkkkkkkk..",
            ".kggggggggggggk.",
            ".kggggggggggnnk.",
            ".kGGGGGGGGGGGGk.",
            ".kggggggggggggk.",
            ".kkkwwwwwwwwkkk.",
            "...kwkkkkkkwk...",
            "...kwwwwwwwwk...",
            "...kwkkkkkwwk...",
            "...kkkkkkkkkk...",
            "................"}},
        {tiFirst, {
            "................",
            "................",
            "................",
            "...BB......B....",
            "...BB.....BB....",
            "...BB....BBB....",
            "...BB...BBBB....",
            "...BB..BBBBB....",
            "...BB..BBBBB....",
            "...BB...BBBB....",
            "...BB....BBB....",
            "...BB.....BB....",
            "...BB......B....",
            "................",
            "................",
            "................"}},
        {tiPrior, {
            "................",
            "................",
            "................",
            ".........B......",
            "........BB......",
            ".......BBB......",
            "......BBBB......",
            ".....BBBBB......",
            ".....BBBBB......",
            "......BBBB......",
            ".......BBB......",
            "........BB......",
            ".........B......",
            "................",
            "................",
            "................"}},
        {tiNext, {
            "................",
            "................",
            "................",
            "......B.........",
            "......BB........",
            "......BBB.......",
            "......BBBB......",
            "......BBBBB.....",
            "......BBBBB.....",
            "......BBBB......",
            "......BBB.......",
            "......BB........",
            "......B.........",
            "................",
            "................",
            "................"}},
        {tiLast, {
            "................",
            "................",
            "................",
            "....B......BB...",
            "....BB.....BB...",
            "....BBB....BB...",
            "....BBBB...BB...",
            "....BBBBB..BB...",
            "....BBBBB..BB...",
            "....BBBB...BB...",
            "....BBB....BB...",
            "....BB.....BB...",
            "....B......BB...",
            "................",
            "................",
            "................"}},
        {tiRefresh, {
            "................",
            "......nnnn......",
            "....nnnnnnnn.n..",
            "...nnn....nnnn..",
            "..nnn......nnn..",
            "..nn......nnnn..",
            ".nnn............",
            ".nn.............",
            ".............nn.",
            "............nnn.",
            "..nnnn......nn..",
            "..nnn......nnn..",
            "..nnnn....nnn...",
            "..n.nnnnnnnn....",
            "......nnnn......",
            "................"}},
        {tiSave, {
            "................",
            ".kkkkkkkkkkkkkk.",
            ".kBkwwwwwwwwkBk.",
            ".kBkwwwwwwwwkBk.",
            ".kBkwwwwwwwwkBk.",
            ".kBkwwwwwwwwkBk.",
            ".kBkkkkkkkkkkBk.",
            ".kBBBBBBBBBBBBk.",
            ".kBBkkkkkkkkBBk.",
            ".kBBkggggkggkBk.",
            ".kBBkggggkggkBk.",
            ".kBBkggggkggkBk.",
            ".kBBkggggggggBk.",
            "..kkkkkkkkkkkkk.",
            "................",
            "................"}},
        {tiCancel, {
            "................",
            ".....rrrrrr.....",
            "...rrrrrrrrrr...",
            "..rrrrrrrrrrrr..",
            "..rrrwrrrrwrrr..",
            ".rrrwwwrrwwwrrr.",
            ".rrrrwwwwwwrrrr.",
            ".rrrrrwwwwrrrrr.",
            ".rrrrrwwwwrrrrr.",
            ".rrrrwwwwwwrrrr.",
            ".rrrwwwrrwwwrrr.",
            "..rrrwrrrrwrrr..",
            "..rrrrrrrrrrrr..",
            "...rrrrrrrrrr...",
            ".....rrrrrr.....",
            "................"}},
        {tiFlow, {
            "................",
            ".kkkkk..........",
            ".kyyyk..........",
            ".kyyykkkkk......",
            ".kkkkk...k......",
            ".........k......",
            ".......kkkkk....",
            ".......kcccknnn.",
            ".......kcccknnn.",
            ".......kkkkk..n.",
            ".........k....n.",
            ".........k....n.",
            "......kkkkk.nnnn",
            "......knnnk..nnn",
            "......kkkkk...n.",
            "................"}},
        {tiCopy, {
            "................",
            ".GGGGGGG........",
            ".GwwwwwGG.......",
            ".GwkkkwGwG......",
            ".GwwwwwGGGG.....",
            ".GwkkkBBBBBBB...",
            ".GwwwwBwwwwwBB..",
            ".GwkkkBwkkkwBwB.",
            ".GwwwwBwwwwwBBBB",
            ".GwkkkBwkkkkkwwB",
            ".GwwwwBwwwwwwwwB",
            ".GGGGGBwkkkkkkwB",
            "......BwwwwwwwwB",
            "......BwkkkkkkwB",
            "......BwwwwwwwwB",
            "......BBBBBBBBBB"}},
        {tiCalc, {
            "................",
            "..kkkkkkkkkkkk..",
            "..kGGGGGGGGGGk..",
            "..kGnnnnnnnnGk..",
            "..kGnnnnnnnnGk..",
            "..kGGGGGGGGGGk..",
            "..kGwwGwwGrrGk..",
            "..kGwwGwwGrrGk..",
            "..kGGGGGGGGGGk..",
            "..kGwwGwwGbbGk..",
            "..kGwwGwwGbbGk..",
            "..kGGGGGGGGGGk..",
            "..kGwwGwwGbbGk..",
            "..kGwwGwwGbbGk..",
            "..kkkkkkkkkkkk..",
            "................"}},
    };
    // The static lives for the whole program, so LoadToolImages can call Art() repeatedly and keep
    // iterators from it without copying the map.
    return art;
}
// clang-format on

TColor ArtColor(char code) {
    // Turns one art character into its pixel colour. Besides the codes in the legend, 'c' and 's'
    // are also mapped here. Every other character, '.' included, falls to the default and becomes
    // Transparent.
    switch (code) {
    case 'k':
        return clBlack;
    case 'w':
        return clWhite;
    case 'g':
        return clSilver;
    case 'G':
        return clGray;
    case 'r':
        return RGB(224, 0, 0);
    case 'n':
        return RGB(0, 144, 0);
    case 'b':
        return RGB(64, 128, 255);
    case 'B':
        return RGB(0, 0, 160);
    case 'c':
        return RGB(160, 224, 255);
    case 'y':
        return RGB(255, 224, 64);
    case 'o':
        return RGB(160, 96, 0);
    case 's':
        return RGB(240, 208, 176);
    default:
        return Transparent;
    }
}

// Fills the bitmap from the art, row y and column x, so the strings are read top to bottom and
// left to right. Null art paints every pixel as '.', giving an all-transparent image. Rows are
// indexed without a length check, so each string must hold at least ImageSize characters.
void Paint(const TArt* art, TBitmap& bitmap) {
    bitmap.SetSize(ImageSize, ImageSize);
    // A fixed 24-bit depth, so each pixel stores its RGB colour directly rather than through a
    // palette.
    bitmap.SetPixelFormat(pf24bit);
    for (int y = 0; y < ImageSize; ++y)
        for (int x = 0; x < ImageSize; ++x) {
            char code = art ? (*art)[y][x] : '.';
            bitmap.SetPixel(x, y, ArtColor(code));
        }
    // Marks fuchsia pixels as see-through when the bitmap itself is drawn; the image list builds
    // its own mask in AddMasked.
    bitmap.SetTransparentColor(Transparent);
    bitmap.SetTransparent(true);
}

} // namespace

// Clearing first means a second call rebuilds the list instead of appending a second set. Setting
// the width and height before any add makes the list take 16 by 16 images.
void LoadToolImages(TCustomImageList& images) {
    images.Clear();
    images.SetWidth(ImageSize);
    images.SetHeight(ImageSize);
    // The largest key bounds the loop. For example, keys 0 through 14 give fifteen images. If key
    // 5 had no art, position 5 would still get a blank image, so the later images keep positions
    // equal to their indices.
    const int last = Art().rbegin()->first;
    for (int index = 0; index <= last; ++index) {
        auto found = Art().find(index);
        TBitmap image;
        Paint(found == Art().end() ? nullptr : &found->second, image);
        // The mask comes from the Transparent colour, so the fuchsia pixels that Paint wrote
        // become transparent in the list; the bitmap is a local copy made fresh for each index.
        images.AddMasked(image, Transparent);
    }
}
