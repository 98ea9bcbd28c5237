/*
 * Implements the string, integer and floating-point helpers declared in SysUtils.h, with
 * ASCII-only case handling and 1-based positions. Integers are read by a hand-written parser, and
 * floats by IsDecimalNumber followed by strtod_l in the C locale. Every float output goes through
 * Decimal: ToDecimal takes 15 significant digits from to_chars and RoundAt rounds them half away
 * from zero. AppendGeneral, AppendFixed, AppendScientific and PictureWriter then lay out the
 * digits using the separators in FormatSettings. FormatArgs runs a Formatter over the format
 * string, taking one FormatArg per specifier and raising EConvertError on any mismatch.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <type_traits>
#include <vector>

// The float readers and writers read these global settings at each call; constinit makes them
// ready before any dynamic initializer runs.
constinit TFormatSettings FormatSettings;

namespace {

bool IsBlank(char c) {
    // Covers every byte up to 32, so NUL and control characters count as blanks, while bytes of
    // 128 and above never do.
    return static_cast<unsigned char>(c) <= ' ';
}

char ToUpperAscii(char c) {
    // Only a to z change; UTF-8 bytes are left alone, so mapping never changes a string's length
    // or byte positions.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// --- Strings ---

std::string TrimLeft(std::string_view s) {
    auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
    return std::string(first, s.end());
}

std::string TrimRight(std::string_view s) {
    auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlank).base();
    return std::string(s.begin(), last);
}

std::vector<std::string> SplitTrimmed(std::string_view list, char delimiter) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // start may reach list.size(), so the text after a trailing delimiter is still looked at.
    // Blank pieces are dropped, so "a, ,b," gives a and b.
    while (start <= list.size()) {
        std::size_t end = list.find(delimiter, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (std::string item = Trim(list.substr(start, end - start)); !item.empty())
            items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

std::string Trim(std::string_view s) {
    auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
    // The reverse search stops at first, so an all-blank string gives an empty result instead of
    // crossing the iterators.
    auto last = std::find_if_not(s.rbegin(), std::make_reverse_iterator(first), IsBlank).base();
    return std::string(first, last);
}

std::string UpperCase(std::string_view s) {
    std::string result(s);
    std::transform(result.begin(), result.end(), result.begin(), ToUpperAscii);
    return result;
}

std::string LowerCase(std::string_view s) {
    std::string result(s);
    std::transform(result.begin(), result.end(), result.begin(), ToLowerAscii);
    return result;
}

int CompareText(std::string_view a, std::string_view b) {
    // Compares upper-cased bytes as unsigned values; when one string is a prefix of the other, the
    // shorter is less, so abc sorts before ABCD.
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
        auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    // The size check is only a shortcut, since CompareText never returns 0 for different lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int Pos(std::string_view sub, std::string_view s) {
    return PosEx(sub, s, 1);
}

int PosEx(std::string_view sub, std::string_view s, int offset) {
    // offset is 1-based and must fall inside s; the result is 1-based, with 0 for not found.
    // PosEx("b", "abab", 3) gives 4.
    if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) {
        return 0;
    }
    size_t found = s.find(sub, static_cast<size_t>(offset - 1));
    return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string Copy(std::string_view s, int index, int count) {
    // An index below 1 counts as 1, and substr clips a count past the end: Copy("hello", 0, 3)
    // gives hel and Copy("hello", 4, 10) gives lo.
    index = std::max(index, 1);
    if (count <= 0 || static_cast<size_t>(index) > s.size()) {
        return {};
    }
    return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags) {
    if (oldPattern.empty()) {
        return std::string(s);
    }
    // ASCII case mapping keeps every byte in place, so positions in the upper-case copy are
    // positions in `s`.
    const bool ignoreCase = flags & rfIgnoreCase;
    const std::string upperText = ignoreCase ? UpperCase(s) : std::string();
    const std::string upperPattern = ignoreCase ? UpperCase(oldPattern) : std::string();
    const std::string_view haystack = ignoreCase ? std::string_view(upperText) : s;
    const std::string_view needle = ignoreCase ? std::string_view(upperPattern) : oldPattern;

    std::string result;
    size_t from = 0;
    for (;;) {
        // Matches do not overlap because the search resumes after each match, so replacing aa with
        // b in aaa gives ba.
        size_t found = haystack.find(needle, from);
        if (found == std::string_view::npos) {
            break;
        }
        // Text between matches is copied from s, not from the upper-case copy, so its case is
        // kept.
        result.append(s.substr(from, found - from)).append(newPattern);
        from = found + needle.size();
        if (!(flags & rfReplaceAll)) {
            break;
        }
    }
    result.append(s.substr(from));
    return result;
}

std::string StringOfChar(char c, int count) {
    // A count of zero or less gives an empty string.
    return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

std::string QuotedStr(std::string_view s) {
    std::string result = "'";
    for (char c : s) {
        // Each apostrophe is doubled, so it's becomes 'it''s'.
        if (c == '\'') {
            result += '\'';
        }
        result += c;
    }
    result += '\'';
    return result;
}

// --- Integers ---

std::string IntToStr(int64_t value) {
    // 24 bytes hold the 20 characters of the longest int64 value, so to_chars has room for any
    // input.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string HexOfBits(uint64_t bits, int digits) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
    std::string hex(buffer, end);
    std::transform(hex.begin(), hex.end(), hex.begin(), ToUpperAscii);
    // Pads with zeros up to digits but never shortens: HexOfBits(255, 4) gives 00FF and
    // HexOfBits(0x12345, 2) gives 12345.
    if (static_cast<int>(hex.size()) < digits) {
        hex.insert(0, static_cast<size_t>(digits) - hex.size(), '0');
    }
    return hex;
}

namespace {

int HexDigitValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    c = ToUpperAscii(c);
    return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

template <typename T> bool ParseInteger(std::string_view s, T& value) {
    using Unsigned = std::make_unsigned_t<T>;
    size_t i = 0;
    // Leading blanks are skipped but trailing ones are not, so " 12" parses and "12 " does not.
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A text holding only blanks, a sign or a prefix has no digits and fails.
    if (i == s.size()) {
        return false;
    }
    // Hexadecimal spans the unsigned range and wraps; decimal must fit the signed range.
    const uint64_t base = hex ? 16 : 10;
    // For int, decimal allows -2147483648 to 2147483647, while $FFFFFFFF fits the unsigned limit
    // and reads as -1.
    const uint64_t limit = hex        ? std::numeric_limits<Unsigned>::max()
                           : negative ? uint64_t{std::numeric_limits<T>::max()} + 1
                                      : uint64_t{std::numeric_limits<T>::max()};
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        int digit = hex ? HexDigitValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
        // The check keeps magnitude * base + digit within limit without overflowing uint64; for
        // int, 2147483648 passes only when negative.
        if (digit < 0 || magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
    auto bits = static_cast<Unsigned>(magnitude);
    // Negating in the unsigned type lets the most negative value be produced without signed
    // overflow.
    value = static_cast<T>(negative ? static_cast<Unsigned>(Unsigned{0} - bits) : bits);
    return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

} // namespace

bool TryStrToInt(std::string_view s, int& value) {
    return ParseInteger(s, value);
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
    return ParseInteger(s, value);
}

int StrToInt(std::string_view s) {
    int value = 0;
    if (!ParseInteger(s, value)) {
        RaiseNotInteger(s);
    }
    return value;
}

int64_t StrToInt64(std::string_view s) {
    int64_t value = 0;
    if (!ParseInteger(s, value)) {
        RaiseNotInteger(s);
    }
    return value;
}

int StrToIntDef(std::string_view s, int defaultValue) {
    int value = 0;
    return ParseInteger(s, value) ? value : defaultValue;
}

int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
    int64_t value = 0;
    return ParseInteger(s, value) ? value : defaultValue;
}

// --- Floating point: reading ---

namespace {

size_t SkipDigits(std::string_view s, size_t i) {
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
    }
    return i;
}

/// Whether `s` is [sign] digits [separator digits] [E [sign] digits] with at least one
/// mantissa digit: the checks strtod leaves out (no "inf", "nan" or hexadecimal).
bool IsDecimalNumber(std::string_view s, char separator) {
    size_t i = 0;
    // Blanks are not accepted here; TryStrToFloat trims before calling.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t integerEnd = SkipDigits(s, i);
    size_t mantissaDigits = integerEnd - i;
    i = integerEnd;
    if (i < s.size() && s[i] == separator) {
        size_t fractionEnd = SkipDigits(s, i + 1);
        mantissaDigits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    // Digits may appear only before or only after the separator, so 1. and .5 pass but a lone
    // separator does not.
    if (mantissaDigits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        size_t exponentEnd = SkipDigits(s, i);
        // An exponent marker needs at least one digit, so 1e and 1e+ fail.
        if (exponentEnd == i) {
            return false;
        }
        i = exponentEnd;
    }
    return i == s.size();
}

/// The "C" locale, so strtod reads '.' whatever locale the process runs in.
locale_t CLocale() {
    // Created on first use and kept for the rest of the process.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

bool TryStrToFloat(std::string_view s, double& value) {
    std::string text = Trim(s);
    const char separator = FormatSettings.DecimalSeparator;
    if (!IsDecimalNumber(text, separator)) {
        return false;
    }
    // With ',' as DecimalSeparator, 1,5 passes and becomes 1.5 for strtod_l, while 1.5 fails the
    // check above.
    std::replace(text.begin(), text.end(), separator, '.');
    double parsed = strtod_l(text.c_str(), nullptr, CLocale());
    // Too large for a double is an error; too small underflows to zero as the hardware does.
    if (std::isinf(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

double StrToFloat(std::string_view s) {
    double value = 0;
    if (!TryStrToFloat(s, value)) {
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    }
    return value;
}

double StrToFloatDef(std::string_view s, double defaultValue) {
    double value = 0;
    return TryStrToFloat(s, value) ? value : defaultValue;
}

// --- Floating point: writing ---

namespace {

// Every conversion works from this many significant digits, which is what to_chars gives in
// scientific form with precision 14.
constexpr int kSignificantDigits = 15;

/// A non-negative decimal 0.digits × 10^exponent: `exponent` is the number of digits before
/// the decimal point. No leading or trailing zero digits; zero has no digits.
struct Decimal {
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
    /// The digit for 10^(exponent - 1 - index): '0' outside the stored digits.
    char DigitAt(int index) const {
        return (index >= 0 && index < static_cast<int>(digits.size())) ? digits[index] : '0';
    }
};

void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        // A result with no digits left is zero, and its exponent is reset to 0 so every zero looks
        // alike.
        d.exponent = 0;
    }
}

/// The 15-significant-digit decimal form of a finite magnitude (the sign is ignored).
Decimal ToDecimal(double value) {
    Decimal d;
    if (value == 0) {
        return d;
    }
    // Scientific text "d.dddddddddddddde±x" holds exactly the 15 digits and the exponent.
    char buffer[40];
    // For 1234.5 the text is 1.23450000000000e+03: the digits become 123450000000000 and the
    // exponent 3 + 1 = 4, and stripping leaves 12345.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific, kSignificantDigits - 1);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t e = text.find('e');
    d.digits.reserve(kSignificantDigits);
    d.digits += text[0];
    d.digits.append(text.substr(2, e - 2));
    int exponent = 0;
    // from_chars does not take a leading '+', so it is skipped; a '-' is read as part of the
    // number.
    size_t expStart = e + 1 + (text[e + 1] == '+' ? 1 : 0);
    std::from_chars(text.data() + expStart, text.data() + text.size(), exponent);
    d.exponent = exponent + 1;
    StripTrailingZeros(d);
    return d;
}

/// Keeps the first `keep` digits, rounding half away from zero on the next digit.
void RoundAt(Decimal& d, int keep) {
    // There is nothing to round when all digits are kept, and a negative keep drops every digit,
    // giving zero.
    if (keep >= static_cast<int>(d.digits.size())) {
        return;
    }
    if (keep < 0) {
        d = Decimal();
        return;
    }
    // Only the first dropped digit decides. 0.45 kept to one digit becomes 0.5, since rounding
    // works on the stored decimal digits.
    const bool roundUp = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // A carry past the first digit adds a leading 1: 999 kept to two digits becomes 1000,
        // stored as digit 1 with exponent 4.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    StripTrailingZeros(d);
}

void RoundToDecimals(Decimal& d, int decimals) {
    if (!d.IsZero()) {
        // keep counts digits from the first one up to the wanted decimal. 0.5 at 0 decimals has
        // exponent 0 and keep 0, so it carries to 1. 0.004 at 2 decimals has exponent -2 and keep
        // 0, so it rounds down to zero.
        RoundAt(d, d.exponent + decimals);
    }
}

/// The digits before the decimal point; empty when the value is below one.
std::string IntegerDigits(const Decimal& d) {
    std::string result;
    // DigitAt supplies zeros past the stored digits, so 12000, stored as digits 12 with exponent
    // 5, gives 12000.
    for (int i = 0; i < d.exponent; ++i) {
        result += d.DigitAt(i);
    }
    return result;
}

bool AppendNonFinite(std::string& out, double value) {
    // NaN prints as NAN whatever its sign bit.
    if (std::isnan(value)) {
        out += "NAN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
    } else {
        return false;
    }
    return true;
}

/// The shortest form with `precision` significant digits, scientific for large and tiny values.
void AppendGeneral(std::string& out, double value, int precision) {
    if (AppendNonFinite(out, value)) {
        return;
    }
    Decimal d = ToDecimal(value);
    // Rounding can carry into a new leading digit, so exponent10 is taken only afterwards.
    RoundAt(d, precision);
    if (d.IsZero()) {
        out += '0';
        return;
    }
    if (value < 0) {
        out += '-';
    }
    const char separator = FormatSettings.DecimalSeparator;
    const int exponent10 = d.exponent - 1;
    // Scientific form is used when the exponent reaches precision or the value is below 0.0001.
    // 1e20 shows as 1E20 and 0.00001 as 1E-5, with no plus sign and no padding.
    if (exponent10 >= precision || exponent10 < -4) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += separator;
            out.append(d.digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent10);
    } else if (d.exponent <= 0) {
        out += '0';
        out += separator;
        out.append(static_cast<size_t>(-d.exponent), '0');
        out += d.digits;
    } else {
        out += IntegerDigits(d);
        // A whole number shows no separator: 1234.5 prints 1234.5 and 1200 prints 1200.
        if (static_cast<int>(d.digits.size()) > d.exponent) {
            out += separator;
            out.append(d.digits, static_cast<size_t>(d.exponent));
        }
    }
}

/// Fixed notation with exactly `decimals` digits after the separator.
void AppendFixed(std::string& out, double value, int decimals) {
    if (AppendNonFinite(out, value)) {
        return;
    }
    Decimal d = ToDecimal(value);
    RoundToDecimals(d, decimals);
    // A value that rounds to zero prints without a minus, so -0.001 with 2 decimals gives 0.00.
    if (value < 0 && !d.IsZero()) {
        out += '-';
    }
    // Values below 1 show a single 0 before the separator.
    out += d.exponent > 0 ? IntegerDigits(d) : "0";
    if (decimals > 0) {
        out += FormatSettings.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) {
            // DigitAt pads past the stored digits, so 1234.5 with 2 decimals gives 1234.50.
            out += d.DigitAt(d.exponent + i);
        }
    }
}

/// "-d.ddd…E+ddd" with `precision` significant digits and at least three exponent digits.
void AppendScientific(std::string& out, double value, int precision) {
    if (AppendNonFinite(out, value)) {
        return;
    }
    // A precision of 0 or less still shows one digit.
    precision = std::max(precision, 1);
    Decimal d = ToDecimal(value);
    RoundAt(d, precision);
    if (value < 0 && !d.IsZero()) {
        out += '-';
    }
    out += d.DigitAt(0);
    if (precision > 1) {
        out += FormatSettings.DecimalSeparator;
        for (int i = 1; i < precision; ++i) {
            out += d.DigitAt(i);
        }
    }
    // Zero shows exponent +000, and 1234.5 with precision 3 gives 1.23E+003.
    const int exponent10 = d.IsZero() ? 0 : d.exponent - 1;
    out += 'E';
    out += exponent10 < 0 ? '-' : '+';
    std::string expDigits = std::to_string(std::abs(exponent10));
    out.append(expDigits.size() < 3 ? 3 - expDigits.size() : 0, '0').append(expDigits);
}

} // namespace

std::string FloatToStr(double value) {
    std::string out;
    AppendGeneral(out, value, kSignificantDigits);
    return out;
}

// --- FormatFloat ---

namespace {

/// One section of a FormatFloat picture, measured before any digit is written.
struct Picture {
    std::string_view text;
    int integerPlaceholders = 0;
    int integerZeros = 0; ///< integer digits always shown: the placeholders from the first '0'
    int fractionPlaceholders = 0;
    int fractionZeros = 0; ///< decimals always shown: the placeholders up to the last '0'
    bool thousands = false;
    bool scientific = false;
};

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

/// The index just after the quoted text that starts at `i`.
size_t SkipQuoted(std::string_view text, size_t i) {
    // An unclosed quote runs to the end of the text.
    size_t close = text.find(text[i], i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
}

bool IsExponentAt(std::string_view text, size_t i) {
    // E or e counts as an exponent only when + or - follows it; otherwise it is literal text.
    return (text[i] == 'E' || text[i] == 'e') && i + 1 < text.size() &&
           (text[i + 1] == '+' || text[i + 1] == '-');
}

std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    size_t start = 0;
    size_t i = 0;
    // Splits at most twice, so a third section keeps any further ';' as its own text; a ';' inside
    // quotes never splits.
    while (i < format.size() && sections.size() < 2) {
        if (IsQuote(format[i])) {
            i = SkipQuoted(format, i);
        } else if (format[i] == ';') {
            sections.push_back(format.substr(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

Picture ParsePicture(std::string_view text) {
    Picture p;
    p.text = text;
    bool afterPoint = false;
    int firstIntegerZero = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (IsQuote(c)) {
            // SkipQuoted returns the index after the closing quote, and the -1 lets the loop's ++i
            // land there.
            i = SkipQuoted(text, i) - 1;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.fractionPlaceholders;
                if (c == '0') {
                    p.fractionZeros = p.fractionPlaceholders;
                }
            } else {
                if (c == '0' && firstIntegerZero < 0) {
                    // Records how many integer placeholders come before the first '0', since every
                    // placeholder from there on is a forced digit. For #,##0.00 that is 3 of 4, so
                    // integerZeros is 1.
                    firstIntegerZero = p.integerPlaceholders;
                }
                ++p.integerPlaceholders;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            p.thousands = true;
        } else if (IsExponentAt(text, i)) {
            p.scientific = true;
            break; // what follows the exponent's digits is literal text
        }
    }
    if (firstIntegerZero >= 0) {
        p.integerZeros = p.integerPlaceholders - firstIntegerZero;
    }
    return p;
}

/// Rounds |value| the way the picture shows it.
Decimal RoundForPicture(const Picture& p, double value) {
    Decimal d = ToDecimal(value);
    if (p.scientific) {
        // Scientific pictures round to their total placeholder count, with at least one
        // significant digit; other pictures round to their number of decimal places.
        RoundAt(d, std::max(p.integerPlaceholders + p.fractionPlaceholders, 1));
    } else {
        RoundToDecimals(d, p.fractionPlaceholders);
    }
    return d;
}

/// Writes the digits of a rounded value into the picture's placeholders.
class PictureWriter {
public:
    PictureWriter(const Picture& p, const Decimal& d) : p_(p) {
        if (p.scientific) {
            // The first integerPlaceholders significant digits go before the point and the
            // exponent accounts for the rest. 1234.5 under 0.00E+00 gives integer 1, fraction 23
            // and exponent 4 - 1 = 3.
            for (int i = 0; i < p.integerPlaceholders && !d.IsZero(); ++i) {
                integer_ += d.DigitAt(i);
            }
            exponent_ = d.IsZero() ? 0 : d.exponent - p.integerPlaceholders;
            for (int i = 0; i < p.fractionPlaceholders; ++i) {
                fraction_ += d.DigitAt(p.integerPlaceholders + i);
            }
        } else {
            // Fixed form takes all the integer digits, however many placeholders there are.
            integer_ = IntegerDigits(d);
            for (int i = 0; i < p.fractionPlaceholders; ++i) {
                fraction_ += d.DigitAt(d.exponent + i);
            }
        }
        // Forced zeros pad on the left: 5 under 000 becomes 005, and 0.25 under 0.## gets integer
        // 0.
        if (static_cast<int>(integer_.size()) < p.integerZeros) {
            integer_.insert(0, static_cast<size_t>(p.integerZeros) - integer_.size(), '0');
        }
        // Trailing zeros beyond the last '0' placeholder are dropped, so 1.5 shows as 1.5 under
        // 0.### and as 1.500 under 0.000.
        while (static_cast<int>(fraction_.size()) > p.fractionZeros && fraction_.back() == '0') {
            fraction_.pop_back();
        }
        // Integer digits beyond the placeholders all go to the first placeholder.
        excess_ = static_cast<int>(integer_.size()) - p.integerPlaceholders;
    }

    void Write(std::string& out) {
        std::string_view text = p_.text;
        bool afterPoint = false;
        bool exponentDone = false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            // Quoted text is copied without its quotes, and any '0', '#', '.' or ',' inside it is
            // not a placeholder.
            if (IsQuote(c)) {
                size_t close = std::min(text.find(c, i + 1), text.size());
                out.append(text.substr(i + 1, close - i - 1));
                i = close;
            } else if ((c == '0' || c == '#') && !exponentDone) {
                afterPoint ? WriteFractionDigit(out) : WriteIntegerPlaceholder(out);
            } else if (c == '.' && !exponentDone) {
                if (!afterPoint) {
                    afterPoint = true;
                    // Integer digits not yet written are flushed before the separator, which
                    // appears only when some fraction digit follows: 3 under 0.## prints 3.
                    WriteRemainingInteger(out);
                    if (!fraction_.empty()) {
                        out += FormatSettings.DecimalSeparator;
                    }
                }
            } else if (c == ',' && !exponentDone) {
                // Only says "use thousands separators"; their places follow from the digits.
            } else if (p_.scientific && !exponentDone && IsExponentAt(text, i)) {
                WriteRemainingInteger(out);
                i = WriteExponent(out, i);
                exponentDone = true;
            } else {
                out += c;
            }
        }
        // A last flush for pictures in which no placeholder and no point took the integer digits.
        WriteRemainingInteger(out);
    }

private:
    void WriteIntegerDigit(std::string& out, int index) {
        out += integer_[static_cast<size_t>(index)];
        int digitsAfter = static_cast<int>(integer_.size()) - 1 - index;
        // Grouping counts the digits to the right of each written digit: in 1234567 a separator
        // follows 1 and 4, giving 1,234,567.
        if (p_.thousands && digitsAfter > 0 && digitsAfter % 3 == 0) {
            out += FormatSettings.ThousandSeparator;
        }
        nextInteger_ = index + 1;
    }

    void WriteIntegerPlaceholder(std::string& out) {
        if (placeholder_ == 0) {
            // The first placeholder also writes the excess digits. 1234567.891 under #,##0.00
            // writes 1, 2, 3 and 4 there and then 5, 6 and 7 in the other three placeholders,
            // giving 1,234,567.89.
            for (int i = 0; i < excess_; ++i) {
                WriteIntegerDigit(out, i);
            }
        }
        int index = placeholder_ + excess_;
        ++placeholder_;
        // A negative index is a placeholder left of the value's digits and writes nothing, so 5
        // under ### is written only at the last placeholder.
        if (index >= 0) {
            WriteIntegerDigit(out, index);
        }
    }

    /// Integer digits that found no placeholder (a picture without integer placeholders).
    void WriteRemainingInteger(std::string& out) {
        // Runs only while no integer placeholder has been written; once one has, the first
        // placeholder has already covered the excess digits.
        while (nextInteger_ < static_cast<int>(integer_.size()) && placeholder_ == 0) {
            WriteIntegerDigit(out, nextInteger_);
        }
    }

    void WriteFractionDigit(std::string& out) {
        // Placeholders past the kept fraction digits print nothing, which is how trailing optional
        // zeros disappear.
        if (fractionIndex_ < fraction_.size()) {
            out += fraction_[fractionIndex_];
        }
        ++fractionIndex_;
    }

    /// Writes "E+00"-style text starting at `i`; returns the index of its last character.
    size_t WriteExponent(std::string& out, size_t i) {
        std::string_view text = p_.text;
        out += text[i];
        if (exponent_ < 0) {
            out += '-';
        } else if (text[i + 1] == '+') {
            out += '+';
        }
        size_t end = i + 2;
        while (end < text.size() && text[end] == '0') {
            ++end;
        }
        std::string digits = std::to_string(std::abs(exponent_));
        // The '0's after the sign set the minimum number of exponent digits, at most 4, so 1234.5
        // under 0.0E+00 gives 1.2E+03.
        size_t minDigits = std::min<size_t>(end - (i + 2), 4);
        if (digits.size() < minDigits) {
            out.append(minDigits - digits.size(), '0');
        }
        out += digits;
        // Returns the index of the last '0' (or of the sign when there is none), so the caller's
        // ++i continues with the text after it.
        return end - 1;
    }

    const Picture& p_;
    std::string integer_;
    std::string fraction_;
    int exponent_ = 0;
    int excess_ = 0;
    int placeholder_ = 0;
    int nextInteger_ = 0;
    size_t fractionIndex_ = 0;
};

} // namespace

std::string FormatFloat(std::string_view format, double value) {
    std::vector<std::string_view> sections = SplitSections(format);
    // An empty first section, NaN or infinity falls back to FloatToStr.
    if (sections[0].empty() || !std::isfinite(value)) {
        return FloatToStr(value);
    }
    // A negative section shows the value without its minus sign.
    bool useNegativeSection = value < 0 && sections.size() >= 2 && !sections[1].empty();
    Picture picture = ParsePicture(sections[useNegativeSection ? 1 : 0]);
    Decimal rounded = RoundForPicture(picture, value);
    // Zero is judged after rounding: -0.004 under 0.00;(0.00) gets neither the second section's
    // parentheses nor a minus and prints 0.00.
    if (rounded.IsZero()) {
        // Zero carries no sign: the zero section if there is one, else the positive one.
        useNegativeSection = false;
        bool hasZeroSection = sections.size() >= 3 && !sections[2].empty();
        picture = ParsePicture(hasZeroSection ? sections[2] : sections[0]);
        rounded = Decimal();
    }
    std::string out;
    // A negative value shown with the positive section gets a leading minus, so -1.5 under 0.0
    // gives -1.5.
    if (value < 0 && !useNegativeSection && !rounded.IsZero()) {
        out += '-';
    }
    PictureWriter(picture, rounded).Write(out);
    return out;
}

// --- Format ---

namespace {

[[noreturn]] void RaiseFormatError(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) +
                        "' invalid or incompatible with argument");
}

// Caps widths and precisions so a stray number cannot ask for gigabytes.
constexpr int kMaxCount = 100000;

/// One "%…" specifier while it is read.
struct Spec {
    bool leftJustify = false;
    // width and precision stay -1 when the specifier does not give them.
    int width = -1;
    int precision = -1;
    char type = 0;
};

/// Reads the conversions of one format string against its arguments.
class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArg> args)
        : format_(format), args_(args) {}

    std::string Run() {
        std::string out;
        out.reserve(format_.size() + 16 * args_.size());
        size_t i = 0;
        while (i < format_.size()) {
            size_t percent = format_.find('%', i);
            if (percent == std::string_view::npos) {
                out.append(format_.substr(i));
                break;
            }
            out.append(format_.substr(i, percent - i));
            pos_ = percent + 1;
            // %% writes one percent sign and takes no argument.
            if (pos_ < format_.size() && format_[pos_] == '%') {
                out += '%';
                ++pos_;
            } else {
                Spec spec = ReadSpec();
                // ReadSpec may move argIndex_ or take '*' arguments, so the value's argument is
                // taken only after it.
                WriteValue(out, spec, NextArg());
            }
            i = pos_;
        }
        return out;
    }

private:
    const FormatArg& NextArg() {
        // Running out of arguments, including after an index past the end, raises EConvertError.
        if (argIndex_ >= args_.size()) {
            RaiseFormatError(format_);
        }
        return args_[argIndex_++];
    }

    bool AtEnd() const { return pos_ >= format_.size(); }

    /// A count written as digits or as '*' taken from the arguments.
    std::optional<int> ReadCount() {
        if (!AtEnd() && format_[pos_] == '*') {
            ++pos_;
            const FormatArg& arg = NextArg();
            if (arg.ArgKind() != FormatArg::Kind::Integer) {
                RaiseFormatError(format_);
            }
            // '*' takes an integer argument clamped to ±kMaxCount; a negative value is kept for
            // ReadSpec to interpret.
            return static_cast<int>(std::clamp<int64_t>(arg.AsInt64(), -kMaxCount, kMaxCount));
        }
        if (AtEnd() || !IsDigit(format_[pos_])) {
            return std::nullopt;
        }
        int value = 0;
        while (!AtEnd() && IsDigit(format_[pos_])) {
            // Clamping at every step keeps value * 10 + 9 far from int overflow, so 99999999 reads
            // as 100000.
            value = std::min(value * 10 + (format_[pos_] - '0'), kMaxCount);
            ++pos_;
        }
        return value;
    }

    bool Skip(char c) {
        if (!AtEnd() && format_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    /// Reads [index:][-][width][.precision]type after the '%'.
    Spec ReadSpec() {
        Spec spec;
        spec.leftJustify = Skip('-');
        std::optional<int> width = ReadCount();
        // In %1:s the 1 is first read as a width and the ':' turns it into the argument index. A
        // '-' before the index rules this out, and the usual '-' and width may follow the index.
        if (!spec.leftJustify && Skip(':')) {
            // The number was an argument index; later specifiers go on from it.
            if (!width || *width < 0) {
                RaiseFormatError(format_);
            }
            argIndex_ = static_cast<size_t>(*width);
            spec.leftJustify = Skip('-');
            width = ReadCount();
        }
        if (width) {
            // A negative width from '*' justifies left, as in C.
            spec.leftJustify = spec.leftJustify || *width < 0;
            spec.width = std::abs(*width);
        }
        if (Skip('.')) {
            std::optional<int> precision = ReadCount();
            // A '.' with no count means precision 0, and a negative '*' precision counts as none
            // given.
            spec.precision = !precision ? 0 : (*precision < 0 ? -1 : *precision);
        }
        if (AtEnd()) {
            RaiseFormatError(format_);
        }
        // The type is case-insensitive, so %D works like %d.
        spec.type = ToLowerAscii(format_[pos_++]);
        return spec;
    }

    void WriteValue(std::string& out, const Spec& spec, const FormatArg& arg) {
        const size_t start = out.size();
        switch (spec.type) {
        case 'd':
        case 'u':
        case 'x':
            RequireKind(arg, FormatArg::Kind::Integer);
            AppendInteger(out, spec, arg);
            break;
        case 'f':
            RequireKind(arg, FormatArg::Kind::Float);
            // %f defaults to 2 decimals, %e to 15 significant digits, and %g to 15 digits held
            // within 1 to 15.
            AppendFixed(out, arg.AsFloat(), spec.precision < 0 ? 2 : spec.precision);
            break;
        case 'e':
            RequireKind(arg, FormatArg::Kind::Float);
            AppendScientific(out, arg.AsFloat(),
                             spec.precision < 0 ? kSignificantDigits : spec.precision);
            break;
        case 'g':
            RequireKind(arg, FormatArg::Kind::Float);
            AppendGeneral(out, arg.AsFloat(),
                          std::clamp(spec.precision < 0 ? kSignificantDigits : spec.precision, 1,
                                     kSignificantDigits));
            break;
        case 's':
            RequireKind(arg, FormatArg::Kind::Text);
            AppendText(out, arg.AsText(), spec.precision);
            break;
        default:
            RaiseFormatError(format_);
        }
        // Padding measures only what this specifier wrote, counted from start.
        Pad(out, start, spec);
    }

    void RequireKind(const FormatArg& arg, FormatArg::Kind kind) const {
        if (arg.ArgKind() != kind) {
            RaiseFormatError(format_);
        }
    }

    static void AppendInteger(std::string& out, const Spec& spec, const FormatArg& arg) {
        auto bits = static_cast<uint64_t>(arg.AsInt64());
        bool negative = false;
        if (spec.type == 'd') {
            // %d takes the magnitude of a negative signed value in unsigned arithmetic, so even
            // the most negative int64 gets its digits; an unsigned argument never counts as
            // negative.
            negative = !arg.IsUnsigned() && arg.AsInt64() < 0;
            if (negative) {
                bits = uint64_t{0} - bits;
            }
        } else if (!arg.IsUnsigned() && !arg.IsWide()) {
            bits &= 0xFFFFFFFFu; // a negative 32-bit value shows as its 32-bit pattern
        }
        char buffer[24];
        const int base = spec.type == 'x' ? 16 : 10;
        char* end = std::to_chars(buffer, buffer + sizeof buffer, bits, base).ptr;
        std::transform(buffer, end, buffer, ToUpperAscii);
        if (negative) {
            out += '-';
        }
        const auto digits = static_cast<int>(end - buffer);
        // Precision is a minimum digit count, with the zeros after the minus: -42 with %.5d gives
        // -00042.
        if (spec.precision > digits) {
            out.append(static_cast<size_t>(spec.precision - digits), '0');
        }
        out.append(buffer, end);
    }

    static bool IsContinuationByte(char c) {
        return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    }

    /// Appends at most `maxChars` characters (UTF-8 code points) of `text`.
    static void AppendText(std::string& out, std::string_view text, int maxChars) {
        if (maxChars < 0) {
            out.append(text);
            return;
        }
        size_t end = 0;
        for (int chars = 0; end < text.size(); ++end) {
            // An ASCII or lead byte starts a character, and the loop stops at the start of
            // character maxChars + 1, so the continuation bytes of the last kept character stay.
            // héllo with %.2s gives hé.
            if (!IsContinuationByte(text[end]) && chars++ == maxChars) {
                break;
            }
        }
        out.append(text.substr(0, end));
    }

    static void Pad(std::string& out, size_t start, const Spec& spec) {
        auto chars = static_cast<int>(
            std::count_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                          [](char c) { return !IsContinuationByte(c); }));
        // Width also counts code points rather than bytes, and text already at or over the width
        // is left as it is.
        if (chars >= spec.width) {
            return;
        }
        const auto padding = static_cast<size_t>(spec.width - chars);
        if (spec.leftJustify) {
            out.append(padding, ' ');
        } else {
            // Right-justifying inserts the spaces before this specifier's text, after anything
            // written earlier.
            out.insert(start, padding, ' ');
        }
    }

    std::string_view format_;
    std::span<const FormatArg> args_;
    size_t pos_ = 0;
    size_t argIndex_ = 0;
};

} // namespace

std::string FormatArgs(std::string_view format, std::span<const FormatArg> args) {
    return Formatter(format, args).Run();
}
