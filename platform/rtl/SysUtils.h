#pragma once
// String, number and formatting functions with the classic run-time library semantics.
// Texts are UTF-8; case mapping and case-insensitive comparison cover ASCII letters only.
// Floating-point values are converted to text through their 15-significant-digit decimal
// form, and every rounding (Format, FormatFloat, FloatToStr) rounds that decimal form
// half away from zero, so 2.675 shows as "2.68" with two decimals.
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The separators the conversions use. One process-wide instance: set it once at start-up.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "yyyy/mm/dd";
    std::string LongTimeFormat = "hh:nn:ss";
};

extern TFormatSettings FormatSettings;

// --- Strings ---

/// Removes leading and trailing blanks and control characters (every byte <= ' ').
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
/// The non-empty trimmed items of a list separated by `delimiter`: " A, ,B" gives A, B.
std::vector<std::string> SplitTrimmed(std::string_view list, char delimiter);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
/// Compares ignoring ASCII case: < 0, 0 or > 0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
/// 1-based position of `sub` in `s`; 0 when absent or when `sub` is empty.
int Pos(std::string_view sub, std::string_view s);
/// Like Pos, searching from the 1-based `offset`; 0 when `offset` is outside `s`.
int PosEx(std::string_view sub, std::string_view s, int offset = 1);
/// `count` bytes from the 1-based `index`; an index below 1 counts from 1, an index past
/// the end or a negative count gives "".
std::string Copy(std::string_view s, int index, int count);

enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
constexpr TReplaceFlags operator|(TReplaceFlags a, TReplaceFlags b) {
    return static_cast<TReplaceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
/// Replaces the first occurrence of `oldPattern`, or all with rfReplaceAll.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags = rfNone);
std::string StringOfChar(char c, int count);
/// Encloses `s` in single quotes, doubling the quotes inside.
std::string QuotedStr(std::string_view s);

// --- Integers ---

std::string IntToStr(int64_t value);
/// Upper-case hexadecimal of the value's bits, zero-padded to at least `digits`.
std::string HexOfBits(uint64_t bits, int digits);
/// A negative value shows its two's complement in the width of its type: IntToHex(-1, 1)
/// for an int is "FFFFFFFF".
template <std::integral T> std::string IntToHex(T value, int digits = 1) {
    uint64_t bits = static_cast<uint64_t>(value);
    if constexpr (sizeof(T) < sizeof(uint64_t)) {
        bits &= (uint64_t{1} << (8 * sizeof(T))) - 1;
    }
    return HexOfBits(bits, digits);
}

/// Reads a decimal or hexadecimal ("$FF", "0xFF") integer with an optional sign; leading
/// blanks are skipped, anything after the digits is an error. Hexadecimal may use the full
/// unsigned range and wraps, so "$FFFFFFFF" is -1. Raises EConvertError.
int StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
int StrToIntDef(std::string_view s, int defaultValue);
int64_t StrToInt64Def(std::string_view s, int64_t defaultValue);
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt64(std::string_view s, int64_t& value);

// --- Floating point ---

/// Reads [sign] digits [separator digits] [E [sign] digits] with FormatSettings'
/// decimal separator; surrounding blanks are allowed. Raises EConvertError.
double StrToFloat(std::string_view s);
double StrToFloatDef(std::string_view s, double defaultValue);
bool TryStrToFloat(std::string_view s, double& value);
/// Shortest text with 15 significant digits; scientific ("1E20", "1.5E-7") when the
/// decimal exponent is 15 or more or below -4. Infinities and NaN give "INF", "-INF", "NAN".
std::string FloatToStr(double value);
/// The picture format: 0 # . , E+ E- 'text' "text" and up to three sections
/// positive;negative;zero. A value that rounds to zero shows without a minus sign.
std::string FormatFloat(std::string_view format, double value);

// --- Format ---

/// One argument of Format. It refers to the caller's string, so it only lives for the
/// call; constructing it from a temporary std::string keeps a copy.
class FormatArg {
public:
    enum class Kind { Integer, Float, Text };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value)
        : kind_(Kind::Integer), int_(static_cast<int64_t>(value)),
          unsigned_(std::unsigned_integral<T>), wide_(sizeof(T) > 4) {}
    FormatArg(bool) = delete;
    FormatArg(char c) : kind_(Kind::Text), owned_(1, c), ownsText_(true) {}
    template <std::floating_point T>
    FormatArg(T value) : kind_(Kind::Float), float_(static_cast<double>(value)) {}
    FormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(std::string&& text) : kind_(Kind::Text), owned_(std::move(text)), ownsText_(true) {}

    Kind ArgKind() const { return kind_; }
    int64_t AsInt64() const { return int_; }
    double AsFloat() const { return float_; }
    std::string_view AsText() const { return ownsText_ ? std::string_view(owned_) : text_; }
    bool IsUnsigned() const { return unsigned_; }
    /// Whether the integer came from a 64-bit type (decides the width of %u and %x).
    bool IsWide() const { return wide_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    double float_ = 0;
    std::string_view text_;
    std::string owned_;
    bool ownsText_ = false;
    bool unsigned_ = false;
    bool wide_ = false;
};

/// Format with an argument list built at run time.
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args);

/// The classic Format: %[index:][-][width][.precision]type with the types d u x X s f e g
/// and %% (type letters in either case; %x is upper-case hexadecimal like %X). Width and
/// precision may be '*' to take them from the arguments. %.4d zero-pads to 4 digits, %s
/// counts characters, not bytes. %e shows precision significant digits and an exponent of at
/// least three digits ("1.23E+003"); %g is FloatToStr with precision significant digits.
/// A missing or mismatched argument raises EConvertError.
template <typename... Args> std::string Format(std::string_view format, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, {});
    } else {
        const FormatArg list[] = {FormatArg(std::forward<Args>(args))...};
        return FormatArgs(format, list);
    }
}
