/*
 * Resolves colours, names them for streaming, describes the font, pen, brush and canvas classes,
 * converts font sizes and measures text. System colours carry 0x80 in their top byte, and their
 * low byte indexes a process-wide palette that SetSysColor can overwrite; ColorToRGB turns such a
 * colour into the plain RGB value stored at that index. ColorToString and StringToColor go through
 * ColorType, which is built from the identifier list below, so named colours become identifiers
 * and all others become hex text. MeasureText calls a hook installed through SetTextMeasure, or,
 * when none is set, derives fixed metrics from the font height.
 */
#include "platform/graphics/Graphics.h"

#include "platform/rtl/SysUtils.h"

#include <array>
#include <cstdlib>

namespace {

/// A light desktop palette; the renderer replaces it with the real one.
std::array<TColor, 25>& Palette() {
    // Indexed by the low byte of a system colour, so the position of each entry fixes the colour
    // that index yields: index 15 gives RGB(212,208,200). It is a function-local static, so it
    // exists on first use and SetSysColor can change it in place.
    static std::array<TColor, 25> palette = {
        RGB(212, 208, 200), // scroll bar
        RGB(58, 110, 165),  // background
        RGB(10, 36, 106),   // active caption
        RGB(128, 128, 128), // inactive caption
        RGB(212, 208, 200), // menu
        RGB(255, 255, 255), // window
        RGB(0, 0, 0),       // window frame
        RGB(0, 0, 0),       // menu text
        RGB(0, 0, 0),       // window text
        RGB(255, 255, 255), // caption text
        RGB(212, 208, 200), // active border
        RGB(212, 208, 200), // inactive border
        RGB(128, 128, 128), // application work space
        RGB(10, 36, 106),   // highlight
        RGB(255, 255, 255), // highlight text
        RGB(212, 208, 200), // button face
        RGB(128, 128, 128), // button shadow
        RGB(128, 128, 128), // grey text
        RGB(0, 0, 0),       // button text
        RGB(212, 208, 200), // inactive caption text
        RGB(255, 255, 255), // button highlight
        RGB(64, 64, 64),    // 3-D dark shadow
        RGB(212, 208, 200), // 3-D light
        RGB(0, 0, 0),       // info text
        RGB(255, 255, 225), // info background
    };
    return palette;
}

const std::vector<TIdentMapEntry>& ColorIdents() {
    // Pairs each colour value with its identifier. ColorType is built from this list, so a colour
    // not listed here is written as hex.
    static const std::vector<TIdentMapEntry> idents = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clLtGray, "clLtGray"},
        {clDkGray, "clDkGray"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {clScrollBar, "clScrollBar"},
        {clBackground, "clBackground"},
        {clActiveCaption, "clActiveCaption"},
        {clInactiveCaption, "clInactiveCaption"},
        {clMenu, "clMenu"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clMenuText, "clMenuText"},
        {clWindowText, "clWindowText"},
        {clCaptionText, "clCaptionText"},
        {clActiveBorder, "clActiveBorder"},
        {clInactiveBorder, "clInactiveBorder"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clBtnFace, "clBtnFace"},
        {clBtnShadow, "clBtnShadow"},
        {clGrayText, "clGrayText"},
        {clBtnText, "clBtnText"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clBtnHighlight, "clBtnHighlight"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clInfoText, "clInfoText"},
        {clInfoBk, "clInfoBk"},
    };
    return idents;
}

bool IsSystemColor(TColor color) {
    // Only the top byte is tested: 0x8000000F is a system colour with index 15, while 0x00FFFFFF
    // is a plain colour.
    return (static_cast<unsigned>(color) & 0xFF000000u) == 0x80000000u;
}

TTextMeasure& CurrentMeasure() {
    // A single shared hook, empty until SetTextMeasure installs one.
    static TTextMeasure measure;
    return measure;
}

TSize FixedMetrics(const TFont& font, std::string_view text) {
    // A negative height and the matching positive one give the same metrics. ASCII characters
    // count half the height, rounded up; other characters count the full height. A font of height
    // -16 measures aé as 8 + 16 = 24 wide and 16 high.
    int height = std::abs(font.Height());
    int narrow = (height + 1) / 2;
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes add nothing, so each UTF-8 character is counted once, by its lead
        // byte.
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte of a multi-byte character
        width += byte < 0x80 ? narrow : height;
    }
    return {width, height};
}

int MulDivRound(int value, int numerator, int denominator) {
    // Multiplies in 64 bits so that value*numerator cannot overflow int, then rounds half away
    // from zero. Integer division truncates toward zero, so half is added or subtracted by the
    // sign of the product: 10*96/72 gives (960+36)/72 = 13.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

} // namespace

// ---- colours -------------------------------------------------------------------------

TColor GetSysColor(int index) {
    // Out-of-range indices give clBlack instead of reading past the palette.
    if (index < 0 || index >= static_cast<int>(Palette().size()))
        return clBlack;
    return Palette()[index];
}

void SetSysColor(int index, TColor rgb) {
    // Out-of-range indices are ignored. The new colour affects only later ColorToRGB calls; pixels
    // a bitmap has already stored keep their resolved RGB.
    if (index >= 0 && index < static_cast<int>(Palette().size()))
        Palette()[index] = rgb;
}

TColor ColorToRGB(TColor color) {
    // Only the low byte selects the entry, so 0x8000000F and 0x8000FF0F resolve to the same
    // colour.
    if (IsSystemColor(color))
        return GetSysColor(color & 0xFF);
    return color;
}

const TIntegerType& ColorType() {
    // Built once, on first use, from ColorIdents.
    static const TIntegerType type = MakeIntegerType("TColor", ColorIdents());
    return type;
}

std::string ColorToString(TColor color) {
    std::string ident;
    // A named colour gives its identifier. Any other colour gives $ plus eight hex digits of the
    // whole value, so 0x00123456 becomes $00123456.
    if (ColorType().IntToIdent(color, ident))
        return ident;
    return "$" + IntToHex(static_cast<unsigned>(color), 8);
}

TColor StringToColor(std::string_view text) {
    int value = 0;
    // Identifiers are matched after trimming the text. Any other text is parsed as a 64-bit
    // integer and narrowed to TColor.
    if (ColorType().IdentToInt(Trim(text), value))
        return value;
    return static_cast<TColor>(StrToInt64(text));
}

// ---- fonts, pens, brushes ------------------------------------------------------------

const TIntegerType& FontCharsetType() {
    // Maps the charset constants to their names for the Charset property.
    static const TIntegerType type =
        MakeIntegerType("TFontCharset", {{ANSI_CHARSET, "ANSI_CHARSET"},
                                         {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
                                         {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
                                         {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
                                         {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
                                         {GB2312_CHARSET, "GB2312_CHARSET"},
                                         {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
                                         {OEM_CHARSET, "OEM_CHARSET"}});
    return type;
}

const TEnumInfo& TypeInfoOf(TFontStyle) {
    static const TEnumInfo info{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TFontPitch) {
    static const TEnumInfo info{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TPenStyle) {
    static const TEnumInfo info{
        "TPenStyle",
        {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}};
    return info;
}

const TEnumInfo& TypeInfoOf(TBrushStyle) {
    static const TEnumInfo info{"TBrushStyle",
                                {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                 "bsBDiagonal", "bsCross", "bsDiagCross"}};
    return info;
}

const TClassInfo& TFont::StaticClass() {
    return DescribeClass<TFont>([](TClassBuilder<TFont>& c) {
        // Charset and Color are described by the identifier types above, so values with a name map
        // to it.
        c.Prop("Charset", &TFont::Charset, &TFont::SetCharset, FontCharsetType());
        c.Prop("Color", &TFont::Color, &TFont::SetColor, ColorType());
        c.Prop("Height", &TFont::Height, &TFont::SetHeight);
        c.Prop("Name", &TFont::Name, &TFont::SetName);
        c.Prop("Pitch", &TFont::Pitch, &TFont::SetPitch);
        c.Prop("Size", &TFont::Size, &TFont::SetSize);
        c.Prop("Style", &TFont::Style, &TFont::SetStyle);
    });
}
REGISTER_CLASS(TFont)

void TFont::SetName(const std::string& name) {
    // An empty name is ignored, and an equal name skips Changed.
    if (name.empty() || name == name_)
        return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_)
        return;
    height_ = height;
    Changed();
}

int TFont::Size() const {
    // Size is in points, derived from the pixel height. With PixelsPerInch 96, height -13 gives
    // MulDivRound(-13, 72, 96) = (-936-48)/96 = -10, so Size is 10.
    return -MulDivRound(height_, 72, PixelsPerInch);
}

void TFont::SetSize(int size) {
    // Stores a negative height. Size 10 with PixelsPerInch 96 gives (960+36)/72 = 13, stored as
    // -13, which Size turns back into 10.
    SetHeight(-MulDivRound(size, PixelsPerInch, 72));
}

void TFont::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    Changed();
}

void TFont::SetCharset(int charset) {
    if (charset == charset_)
        return;
    charset_ = charset;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == pitch_)
        return;
    pitch_ = pitch;
    Changed();
}

void TFont::Assign(const TPersistent* source) {
    // Copies every attribute directly and raises Changed once rather than once per setter. The
    // empty-name check of SetName does not apply here.
    const auto* other = dynamic_cast<const TFont*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    name_ = other->name_;
    height_ = other->height_;
    color_ = other->color_;
    charset_ = other->charset_;
    style_ = other->style_;
    pitch_ = other->pitch_;
    Changed();
}

const TClassInfo& TPen::StaticClass() {
    return DescribeClass<TPen>([](TClassBuilder<TPen>& c) {
        c.Prop("Color", &TPen::Color, &TPen::SetColor, ColorType());
        c.Prop("Style", &TPen::Style, &TPen::SetStyle);
        c.Prop("Width", &TPen::Width, &TPen::SetWidth);
    });
}

void TPen::Assign(const TPersistent* source) {
    // Copies the three fields directly and raises no change notification.
    const auto* other = dynamic_cast<const TPen*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    color_ = other->color_;
    width_ = other->width_;
    style_ = other->style_;
}

const TClassInfo& TBrush::StaticClass() {
    return DescribeClass<TBrush>([](TClassBuilder<TBrush>& c) {
        c.Prop("Color", &TBrush::Color, &TBrush::SetColor, ColorType());
        c.Prop("Style", &TBrush::Style, &TBrush::SetStyle);
    });
}

void TBrush::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TBrush*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    color_ = other->color_;
    style_ = other->style_;
}

// ---- text measuring and canvas -------------------------------------------------------

void SetTextMeasure(TTextMeasure measure) {
    // Replaces the hook for all later MeasureText calls; an empty function brings back the fixed
    // metrics.
    CurrentMeasure() = std::move(measure);
}

TSize MeasureText(const TFont& font, std::string_view text) {
    // When a hook is set, its result alone decides the size.
    if (CurrentMeasure())
        return CurrentMeasure()(font, text);
    return FixedMetrics(font, text);
}

const TClassInfo& TCanvas::StaticClass() {
    // The canvas class publishes no properties.
    return DescribeClass<TCanvas>([](TClassBuilder<TCanvas>&) {});
}

const TEnumInfo& TypeInfoOf(TAlignment) {
    static const TEnumInfo info{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
    return info;
}
