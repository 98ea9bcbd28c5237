#pragma once
// In-memory bitmaps: 24-bit colour or monochrome pixels, a canvas that paints into them,
// a transparent colour, and the monochrome masks the disabled look of button glyphs is made
// from. TPicture is the holder a TImage publishes.
#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <memory>
#include <vector>

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
const TEnumInfo& TypeInfoOf(TPixelFormat);
enum TTransparentMode { tmAuto, tmFixed };
const TEnumInfo& TypeInfoOf(TTransparentMode);

class TBitmap : public TPersistent {
    DECLARE_CLASS(TBitmap, TPersistent)
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    /// Keeps the pixels that remain; new pixels are white.
    void SetSize(int width, int height);
    bool Empty() const { return width_ == 0 || height_ == 0; }

    /// pf1bit is monochrome; any other format keeps 24-bit colour.
    TPixelFormat PixelFormat() const { return monochrome_ ? pf1bit : pf24bit; }
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return monochrome_; }
    /// Turning it on maps each pixel to black or white by its brightness.
    void SetMonochrome(bool monochrome);

    /// The RGB colour of a pixel; clBlack outside the bitmap.
    TColor Pixel(int x, int y) const;
    /// Sets a pixel (system colours resolved; black or white on a monochrome bitmap).
    void SetPixel(int x, int y, TColor color);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent) { transparent_ = transparent; }
    /// With tmAuto the bottom-left pixel, with tmFixed the colour set.
    TColor TransparentColor() const;
    /// Sets the colour and switches to tmFixed.
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode) { transparentMode_ = mode; }

    /// A monochrome bitmap of the same size: white where this bitmap's pixel equals
    /// `keyColor`, black elsewhere.
    std::unique_ptr<TBitmap> MonochromeMask(TColor keyColor) const;

    /// Paints into the pixels.
    TCanvas* Canvas();
    void Assign(const TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> pixels_;
    bool monochrome_ = false;
    bool transparent_ = false;
    TTransparentMode transparentMode_ = tmAuto;
    TColor transparentColor_ = clNone;
    std::unique_ptr<TCanvas> canvas_;

    static TColor ToMono(TColor rgb);
};

/// A holder of one graphic (here: a bitmap), as TImage publishes it.
class TPicture : public TPersistent {
    DECLARE_CLASS(TPicture, TPersistent)
    TPicture() = default;
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(TBitmap* bitmap);
    int Width() const { return bitmap_->Width(); }
    int Height() const { return bitmap_->Height(); }
    /// Takes a TPicture or a TBitmap.
    void Assign(const TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> bitmap_ = std::make_unique<TBitmap>();
};
