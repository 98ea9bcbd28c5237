#pragma once
// Colours, fonts, pens, brushes and the abstract canvas everything paints on. Colours are
// integers $00BBGGRR; system colours ($80000000 + index) are resolved through a palette the
// renderer may replace. The canvas has no device of its own: the recording canvas writes
// down what was painted (tests), the bitmap canvas paints into an in-memory bitmap, and the
// renderer supplies one that paints on screen.
#include "platform/components/Classes.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <string>
#include <string_view>

class TBitmap;

/// How a text sits in its box: fields, grid columns and labels take it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
const TEnumInfo& TypeInfoOf(TAlignment);

// ---- colours -------------------------------------------------------------------------

using TColor = int;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

/// The system colour with a palette index (COLOR_BTNFACE is 15 ...).
constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | unsigned(index));
}
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor RGB(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}
constexpr int GetRValue(TColor color) {
    return color & 0xFF;
}
constexpr int GetGValue(TColor color) {
    return (color >> 8) & 0xFF;
}
constexpr int GetBValue(TColor color) {
    return (color >> 16) & 0xFF;
}

/// The RGB value of a colour; system colours are looked up in the palette.
TColor ColorToRGB(TColor color);
/// The palette's RGB value of a system colour index.
TColor GetSysColor(int index);
/// Changes the palette (the renderer sets the desktop's colours).
void SetSysColor(int index, TColor rgb);

/// The colour type of properties: identifiers clBlack ... clInfoBk.
const TIntegerType& ColorType();
/// The identifier of a colour, else "$00BBGGRR".
std::string ColorToString(TColor color);
/// An identifier or a number ("$00ECFFFB", "15532027"); raises EConvertError.
TColor StringToColor(std::string_view text);

// ---- fonts, pens, brushes ------------------------------------------------------------

inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
inline constexpr int SHIFTJIS_CHARSET = 128;
inline constexpr int HANGEUL_CHARSET = 129;
inline constexpr int GB2312_CHARSET = 134;
inline constexpr int CHINESEBIG5_CHARSET = 136;
inline constexpr int OEM_CHARSET = 255;
/// The character-set type of Font.Charset, with identifiers such as GB2312_CHARSET.
const TIntegerType& FontCharsetType();

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
const TEnumInfo& TypeInfoOf(TFontStyle);
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
const TEnumInfo& TypeInfoOf(TFontPitch);

/// Screen resolution the model assumes when converting between font size and height.
inline constexpr int PixelsPerInch = 96;

/// A font. Height is in pixels (negative: character height), Size in points.
class TFont : public TPersistent {
    DECLARE_CLASS(TFont, TPersistent)
    TFont() = default;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const;
    void SetSize(int size);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Charset() const { return charset_; }
    void SetCharset(int charset);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);

    void Assign(const TPersistent* source) override;
    TNotifyEvent OnChange;

private:
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TColor color_ = clWindowText;
    int charset_ = DEFAULT_CHARSET;
    TFontStyles style_;
    TFontPitch pitch_ = fpDefault;

    void Changed() { OnChange(this); }
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
const TEnumInfo& TypeInfoOf(TPenStyle);

class TPen : public TPersistent {
    DECLARE_CLASS(TPen, TPersistent)
    TPen() = default;
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    int Width() const { return width_; }
    void SetWidth(int width) { width_ = width; }
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style) { style_ = style; }
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
const TEnumInfo& TypeInfoOf(TBrushStyle);

class TBrush : public TPersistent {
    DECLARE_CLASS(TBrush, TPersistent)
    TBrush() = default;
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style) { style_ = style; }
    void Assign(const TPersistent* source) override;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

// ---- text measuring ------------------------------------------------------------------

/// How wide and high a text is in a font. Without a real font engine the model uses fixed
/// metrics: every character is as high as the font's pixel height; characters below U+0080
/// are half as wide (rounded up), all others as wide as high. The renderer installs its own.
using TTextMeasure = std::function<TSize(const TFont& font, std::string_view text)>;
void SetTextMeasure(TTextMeasure measure);
TSize MeasureText(const TFont& font, std::string_view text);

// ---- canvas --------------------------------------------------------------------------

/// Raster operations of BitBlt (the classic three-operand codes).
inline constexpr unsigned SRCCOPY = 0x00CC0020;
inline constexpr unsigned SRCAND = 0x008800C6;
inline constexpr unsigned SRCPAINT = 0x00EE0086;
/// Brush where the source is white, destination where it is black.
inline constexpr unsigned ROP_DSPDxax = 0x00E20746;

/// Where painting goes. The pen, brush and font are the current drawing tools.
class TCanvas : public TPersistent {
    DECLARE_CLASS(TCanvas, TPersistent)
    TCanvas() = default;

    TFont* Font() const { return font_.get(); }
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }
    TPoint PenPos() const { return penPos_; }

    /// Fills with the brush (nothing with bsClear).
    virtual void FillRect(const TRect& rect) = 0;
    /// A one-pixel frame in the brush colour.
    virtual void FrameRect(const TRect& rect) = 0;
    /// Outline with the pen, inside filled with the brush.
    virtual void Rectangle(const TRect& rect) = 0;
    virtual void MoveTo(int x, int y) { penPos_ = {x, y}; }
    /// A line with the pen from the pen position; the end point is not drawn.
    virtual void LineTo(int x, int y) = 0;
    /// Text in the font, its background filled with the brush unless bsClear.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    /// Like TextOut, clipped to the rectangle.
    virtual void TextRect(const TRect& rect, int x, int y, const std::string& text) = 0;
    /// The bitmap at (x, y); a transparent bitmap leaves its transparent colour out.
    virtual void Draw(int x, int y, const TBitmap& bitmap) = 0;
    /// Part of a bitmap copied into a rectangle of the same size.
    virtual void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) = 0;
    /// The bitmap combined with the brush and what is there by a raster operation.
    virtual void BitBlt(int x, int y, const TBitmap& source, unsigned rop) = 0;
    virtual void DrawFocusRect(const TRect& rect) = 0;
    virtual TColor Pixels(int x, int y) const = 0;
    virtual void SetPixel(int x, int y, TColor color) = 0;

    TSize TextExtent(const std::string& text) const { return MeasureText(*font_, text); }
    int TextWidth(const std::string& text) const { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) const { return TextExtent(text).cy; }

protected:
    TPoint penPos_;

private:
    std::unique_ptr<TFont> font_ = std::make_unique<TFont>();
    std::unique_ptr<TPen> pen_ = std::make_unique<TPen>();
    std::unique_ptr<TBrush> brush_ = std::make_unique<TBrush>();
};
