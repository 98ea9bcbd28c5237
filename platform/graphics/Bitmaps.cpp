/*
 * Stores a bitmap as a row-major vector of 24-bit RGB colours and paints into it through a private
 * software canvas, which TBitmap::Canvas creates on first use and the bitmap owns. Every drawing
 * call of the canvas ends in TBitmap::SetPixel, which drops pixels outside the bitmap, resolves
 * system colours and forces black or white on a monochrome bitmap. Reads go through Pixel, which
 * returns clBlack outside the bounds. TPicture holds one bitmap of its own and copies any bitmap
 * it is given instead of taking ownership. OnChange fires when the size, the format or the whole
 * content is replaced, not on single pixel writes.
 */
#include "platform/graphics/Bitmaps.h"

#include <algorithm>
#include <cstdlib>

namespace {

/// One three-operand raster operation on the RGB bits: bit (P<<2 | S<<1 | D) of the
/// operation's code byte tells the result for each combination of pattern, source, dest.
TColor ApplyRop(unsigned rop, TColor pattern, TColor source, TColor dest) {
    // The code byte sits in bits 16..23 of rop. For rop 0x00CC0020 the code is 0xCC (binary
    // 11001100), whose set bits 2, 3, 6 and 7 are exactly the indices with S=1, so each result bit
    // equals the source bit and the source is copied.
    unsigned code = (rop >> 16) & 0xFF;
    unsigned result = 0;
    // Only the 24 colour bits are combined, so the top byte of the result stays zero.
    for (int bit = 0; bit < 24; ++bit) {
        unsigned p = (static_cast<unsigned>(pattern) >> bit) & 1;
        unsigned s = (static_cast<unsigned>(source) >> bit) & 1;
        unsigned d = (static_cast<unsigned>(dest) >> bit) & 1;
        result |= ((code >> (p << 2 | s << 1 | d)) & 1) << bit;
    }
    return static_cast<TColor>(result);
}

/// The canvas of a bitmap: paints into its pixels. Text is not rasterised: TextOut only
/// fills the text's background.
class TBitmapCanvas : public TCanvas {
public:
    // The canvas keeps a reference to the bitmap and lives in that bitmap's canvas_ member, so it
    // cannot outlive it.
    explicit TBitmapCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

    void FillRect(const TRect& rect) override {
        // A clear brush leaves the area untouched. FrameRect has no such check and uses the brush
        // colour even then.
        if (Brush()->Style() == bsClear)
            return;
        Fill(rect, Brush()->Color());
    }
    void FrameRect(const TRect& rect) override {
        TColor color = Brush()->Color();
        // Draws a one-pixel border just inside the rectangle, with Right and Bottom exclusive;
        // SetPixel drops any part outside the bitmap.
        for (int x = rect.Left; x < rect.Right; ++x) {
            SetPixel(x, rect.Top, color);
            SetPixel(x, rect.Bottom - 1, color);
        }
        for (int y = rect.Top; y < rect.Bottom; ++y) {
            SetPixel(rect.Left, y, color);
            SetPixel(rect.Right - 1, y, color);
        }
    }
    void Rectangle(const TRect& rect) override {
        FillRect(rect);
        if (Pen()->Style() == psClear)
            return;
        // FrameRect draws with the brush colour, so the pen colour is swapped into the brush for
        // the outline and the brush colour is put back afterwards. FillRect has already run with
        // the original colour.
        TColor brush = Brush()->Color();
        Brush()->SetColor(Pen()->Color());
        FrameRect(rect);
        Brush()->SetColor(brush);
    }
    void LineTo(int x, int y) override {
        // Bresenham from the pen position; the end point stays undrawn.
        int x0 = penPos_.X, y0 = penPos_.Y;
        // dy is kept negative so that error = dx + dy balances the two kinds of step. From (0,0)
        // to (3,1): dx 3, dy -1, error 2; the loop plots (0,0), (1,0) and (2,1), then stops at
        // (3,1) without plotting it.
        int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
        int error = dx + dy;
        while (x0 != x || y0 != y) {
            // With a clear pen nothing is plotted, but the pen position still moves to the end
            // point.
            if (Pen()->Style() != psClear)
                SetPixel(x0, y0, Pen()->Color());
            int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x0 += sx;
            }
            if (twice <= dx) {
                error += dx;
                y0 += sy;
            }
        }
        penPos_ = {x, y};
    }
    void TextOut(int x, int y, const std::string& text) override {
        // TextExtent gives the size of the text; the pen then moves to the right end of the text
        // on the same line.
        TSize size = TextExtent(text);
        FillRect(Bounds(x, y, size.cx, size.cy));
        penPos_ = {x + size.cx, y};
    }
    void TextRect(const TRect& rect, int x, int y, const std::string& text) override {
        FillRect(rect);
    }
    void Draw(int x, int y, const TBitmap& bitmap) override {
        // When the source bitmap is transparent, pixels equal to its TransparentColor (the fixed
        // colour, or else its bottom-left pixel) are skipped and the destination shows through.
        bool transparent = bitmap.Transparent();
        TColor key = bitmap.TransparentColor();
        for (int sy = 0; sy < bitmap.Height(); ++sy)
            for (int sx = 0; sx < bitmap.Width(); ++sx) {
                TColor pixel = bitmap.Pixel(sx, sy);
                if (!transparent || pixel != key)
                    SetPixel(x + sx, y + sy, pixel);
            }
    }
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) override {
        // Copies without scaling and only over the overlap of the two sizes: a 10x4 destination
        // and a 6x8 source copy 6x4 pixels from their top-left corners.
        int width = std::min(dest.Width(), sourceRect.Width());
        int height = std::min(dest.Height(), sourceRect.Height());
        for (int dy = 0; dy < height; ++dy)
            for (int dx = 0; dx < width; ++dx)
                SetPixel(dest.Left + dx, dest.Top + dy,
                         source.Pixel(sourceRect.Left + dx, sourceRect.Top + dy));
    }
    void BitBlt(int x, int y, const TBitmap& source, unsigned rop) override {
        // The brush colour is resolved to RGB once and used as the pattern for every pixel. Each
        // destination pixel is read before it is overwritten.
        TColor pattern = ColorToRGB(Brush()->Color());
        for (int sy = 0; sy < source.Height(); ++sy)
            for (int sx = 0; sx < source.Width(); ++sx)
                SetPixel(x + sx, y + sy,
                         ApplyRop(rop, pattern, source.Pixel(sx, sy), Pixels(x + sx, y + sy)));
    }
    void DrawFocusRect(const TRect& rect) override {
        // Inverts every other pixel along the border. Inverting is its own undo, so drawing the
        // same rectangle twice restores the pixels.
        for (int xx = rect.Left; xx < rect.Right; xx += 2) {
            Invert(xx, rect.Top);
            Invert(xx, rect.Bottom - 1);
        }
        for (int yy = rect.Top; yy < rect.Bottom; yy += 2) {
            Invert(rect.Left, yy);
            Invert(rect.Right - 1, yy);
        }
    }
    TColor Pixels(int x, int y) const override { return bitmap_.Pixel(x, y); }
    void SetPixel(int x, int y, TColor color) override { bitmap_.SetPixel(x, y, color); }

private:
    TBitmap& bitmap_;

    void Fill(const TRect& rect, TColor color) {
        // Clips the loop bounds to the bitmap first, so a rectangle far larger than the bitmap
        // only visits the pixels inside.
        for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, bitmap_.Height()); ++y)
            for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, bitmap_.Width()); ++x)
                SetPixel(x, y, color);
    }
    // Inverts the 24 RGB bits: white becomes black, and RGB(212,208,200) becomes RGB(43,47,55).
    void Invert(int x, int y) { SetPixel(x, y, ~Pixels(x, y) & 0xFFFFFF); }
};

} // namespace

// The names follow the order of the enumerators.
const TEnumInfo& TypeInfoOf(TPixelFormat) {
    static const TEnumInfo info{
        "TPixelFormat",
        {"pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit", "pf24bit", "pf32bit"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TTransparentMode) {
    static const TEnumInfo info{"TTransparentMode", {"tmAuto", "tmFixed"}};
    return info;
}

const TClassInfo& TBitmap::StaticClass() {
    // Properties are registered in alphabetical order. TransparentColor is described by ColorType,
    // the integer type that maps colour identifiers.
    return DescribeClass<TBitmap>([](TClassBuilder<TBitmap>& c) {
        c.Prop("Height", &TBitmap::Height, &TBitmap::SetHeight);
        c.Prop("Monochrome", &TBitmap::Monochrome, &TBitmap::SetMonochrome);
        c.Prop("PixelFormat", &TBitmap::PixelFormat, &TBitmap::SetPixelFormat);
        c.Prop("Transparent", &TBitmap::Transparent, &TBitmap::SetTransparent);
        c.Prop("TransparentColor", &TBitmap::TransparentColor, &TBitmap::SetTransparentColor,
               ColorType());
        c.Prop("Width", &TBitmap::Width, &TBitmap::SetWidth);
    });
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) {
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height) {
    // Negative sizes clamp to 0. An unchanged size returns without reallocating and without
    // raising OnChange.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    std::vector<TColor> pixels(static_cast<std::size_t>(width) * height, clWhite);
    // Copies the overlap while width_ and height_ still hold the old size, which Pixel needs to
    // index the old vector. For example, growing 2x2 to 3x3 keeps the four old pixels and leaves
    // the other five white.
    for (int y = 0; y < std::min(height, height_); ++y)
        for (int x = 0; x < std::min(width, width_); ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = Pixel(x, y);
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    OnChange(this);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // Only pf1bit turns monochrome on; any other format turns it off, but pixels already made
    // black or white stay that way.
    SetMonochrome(format == pf1bit);
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (monochrome == monochrome_)
        return;
    monochrome_ = monochrome;
    // Turning monochrome off keeps the black and white pixels; only later SetPixel calls store
    // full colour again.
    if (monochrome_)
        for (TColor& pixel : pixels_)
            pixel = ToMono(pixel);
    OnChange(this);
}

TColor TBitmap::ToMono(TColor rgb) {
    // Weighted brightness whose weights sum to 1000. RGB(255,0,0) gives 76 and becomes black;
    // RGB(128,128,128) gives 128 and becomes white.
    int brightness = (GetRValue(rgb) * 299 + GetGValue(rgb) * 587 + GetBValue(rgb) * 114) / 1000;
    return brightness >= 128 ? clWhite : clBlack;
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return clBlack;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    // System colours are resolved and the top byte is cleared before storing, so the vector holds
    // only plain RGB values.
    TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = monochrome_ ? ToMono(rgb) : rgb;
}

TColor TBitmap::TransparentColor() const {
    // A fixed colour of clDefault falls back to the automatic choice.
    if (transparentMode_ == tmFixed && transparentColor_ != clDefault)
        return transparentColor_;
    // The automatic colour is the bottom-left pixel, in row height_-1. An empty bitmap has none
    // and gives clNone.
    return Empty() ? clNone : Pixel(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    transparentColor_ = ColorToRGB(color) & 0xFFFFFF;
    transparentMode_ = tmFixed;
}

std::unique_ptr<TBitmap> TBitmap::MonochromeMask(TColor keyColor) const {
    // The mask starts white at the same size and is made monochrome before any pixel is written,
    // so every written pixel is stored as pure black or white.
    auto mask = std::make_unique<TBitmap>(width_, height_);
    mask->SetMonochrome(true);
    // The key is resolved to RGB the same way stored pixels are, so a system-colour key matches
    // the colour it stands for.
    TColor key = ColorToRGB(keyColor) & 0xFFFFFF;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            mask->SetPixel(x, y, Pixel(x, y) == key ? clWhite : clBlack);
    return mask;
}

TCanvas* TBitmap::Canvas() {
    // Created on first use; later calls return the same canvas.
    if (!canvas_)
        canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return canvas_.get();
}

void TBitmap::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TBitmap*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a bitmap to itself returns without raising OnChange.
    if (other == this)
        return;
    // Only the image data and the transparency settings are copied; this bitmap keeps its own
    // canvas.
    width_ = other->width_;
    height_ = other->height_;
    pixels_ = other->pixels_;
    monochrome_ = other->monochrome_;
    transparent_ = other->transparent_;
    transparentMode_ = other->transparentMode_;
    transparentColor_ = other->transparentColor_;
    OnChange(this);
}

const TClassInfo& TPicture::StaticClass() {
    return DescribeClass<TPicture>([](TClassBuilder<TPicture>& c) {
        c.Object("Bitmap", &TPicture::Bitmap, &TPicture::SetBitmap);
    });
}

void TPicture::SetBitmap(TBitmap* bitmap) {
    // The given bitmap is copied into the held one and stays with the caller. A null bitmap
    // empties the held bitmap instead.
    if (bitmap)
        bitmap_->Assign(bitmap);
    else
        bitmap_->SetSize(0, 0);
    OnChange(this);
}

void TPicture::Assign(const TPersistent* source) {
    // A TPicture source copies its bitmap, a TBitmap source is copied directly, and a null source
    // clears the picture. Any other type goes to TPersistent::Assign.
    if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        SetBitmap(picture->Bitmap());
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        bitmap_->Assign(bitmap);
        OnChange(this);
        return;
    }
    if (!source) {
        SetBitmap(nullptr);
        return;
    }
    TPersistent::Assign(source);
}
