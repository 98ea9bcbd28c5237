/*
 * Free helpers for delimited texts, dates, durations, rounding, code pages and dialog captions.
 * Dates travel either as date serials or as "YYYYMMDD" texts; the style kinds 1 to 5 choose the
 * order of year, month and day, and kinds 4 and 5 shift the year by 1911. Parsing reuses
 * GetDelimitedItem and StrToIntDef throughout. The duration code adds overflow-checked 64-bit
 * arithmetic, and padding measures bytes in the database code page. Variant conversion is the one
 * place that writes to the alert log.
 */
#include "runtime/LibStrs.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/AlertLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

// ---- delimited texts ----------------------------------------------------------------

std::string GetDelimitedItem(const std::string& text, const std::string& delimiter, int n) {
    // With an empty delimiter the whole text is the only item, so only n = 1 returns anything. For
    // example, ("a,,b", ",", 3) skips past the commas at 1 and 2 and returns "b".
    if (n < 1 || delimiter.empty())
        return n == 1 ? text : "";
    std::size_t start = 0;
    for (int item = 1; item < n; ++item) {
        std::size_t found = text.find(delimiter, start);
        if (found == std::string::npos)
            return "";
        start = found + delimiter.size();
    }
    std::size_t end = text.find(delimiter, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int CountItems(const std::string& text, const std::string& delimiter) {
    if (text.empty())
        return 0;
    if (delimiter.empty())
        return 1;
    int count = 1;
    // Each search resumes one byte after the previous match start. For example, "a,b," with ","
    // counts 3, the trailing empty item included.
    for (std::size_t found = text.find(delimiter); found != std::string::npos;
         found = text.find(delimiter, found + 1))
        ++count;
    return count;
}

std::string CutFirstItem(std::string& text, const std::string& delimiter) {
    std::size_t found = delimiter.empty() ? std::string::npos : text.find(delimiter);
    std::string head;
    // With no delimiter found, or an empty one, the whole text becomes the head and `text` is left
    // empty.
    if (found == std::string::npos) {
        head.swap(text);
        return head;
    }
    head = text.substr(0, found);
    // The delimiter is removed along with the head, so the rest starts right after it.
    text.erase(0, found + delimiter.size());
    return head;
}

namespace {

std::string Repeat(const std::string& fill, int times) {
    std::string result;
    for (int i = 0; i < times; ++i)
        result += fill;
    return result;
}

} // namespace

namespace {

/// How many fills the text lacks to be `width` bytes wide in the database code page.
int MissingFills(const std::string& text, int width, const std::string& fill) {
    int codePage = DatabaseCodePage();
    int missing = width - static_cast<int>(CodePageByteLength(text, codePage));
    int fillBytes = static_cast<int>(CodePageByteLength(fill, codePage));
    // This is integer division, so a fill wider than one byte only goes in whole: "ab" to width 5
    // with fill "xy" gets one fill and ends 4 bytes wide. A text already at or past the width gets
    // none.
    return missing > 0 && fillBytes > 0 ? missing / fillBytes : 0;
}

} // namespace

std::string PadLeft(const std::string& text, int width, const std::string& fill) {
    return Repeat(fill, MissingFills(text, width, fill)) + text;
}

std::string PadRight(const std::string& text, int width, const std::string& fill) {
    return text + Repeat(fill, MissingFills(text, width, fill));
}

std::string ReplaceText(const std::string& text, const std::string& oldText,
                        const std::string& newText, bool trim) {
    std::string result = text;
    // A replacement that itself contains the old text would never end: one pass serves then.
    bool newHoldsOld = newText.find(oldText) != std::string::npos;
    if (!oldText.empty() && !SameText(oldText, newText)) {
        std::size_t from = 0;
        for (std::size_t found = result.find(oldText); found != std::string::npos;
             found = result.find(oldText, from)) {
            result.replace(found, oldText.size(), newText);
            // When the new text holds no old text, the search restarts at 0, so a join that a
            // replacement creates is replaced too: "aab" with "ab" to "b" gives "ab", then "b".
            // Otherwise the search goes on after the inserted text.
            from = newHoldsOld ? found + newText.size() : 0;
        }
    }
    return trim ? Trim(result) : result;
}

std::string ZeroPadInt(int width, std::int64_t value) {
    // The minus sign is cut off before padding and put back after, so width counts digits only:
    // (5, -42) gives "-00042". Cutting the sign from the text rather than negating the value also
    // works for the smallest int64.
    std::string digits = value < 0 ? std::to_string(value).substr(1) : std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

Variant IfThenVar(bool condition, const Variant& a, const Variant& b) {
    return condition ? a : b;
}

bool IsLoopbackAddress(const std::string& address) {
    // Only this exact text counts; any other spelling of a loopback address gives false.
    return address == "127.0.0.1";
}

// ---- dates ---------------------------------------------------------------------------

namespace {

int IntegerOr(const std::string& text, int fallback) {
    return StrToIntDef(text, fallback);
}

std::string Part(const std::string& text, std::size_t from, std::size_t count) {
    // A start past the end gives an empty part, which IntegerOr then reads as its fallback.
    return from < text.size() ? text.substr(from, count) : "";
}

bool IsDateKind(int kind) {
    return kind >= 1 && kind <= 5;
}

std::string DatePart(int kind, const std::string& separator, double date) {
    unsigned short year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // Only the first character of the separator is used; an empty one runs the parts together.
    std::string sep = separator.empty() ? "" : separator.substr(0, 1);
    auto two = [](int value) { return Format("%.2d", value); };
    switch (kind) {
    case 1:
        return Format("%.4d", year) + sep + two(month) + sep + two(day);
    case 2:
        return two(month) + sep + two(day) + sep + Format("%.4d", year);
    case 3:
        return two(day) + sep + two(month) + sep + Format("%.4d", year);
    case 4:
        // %.2d is a minimum width, so kinds 4 and 5 differ only while year - 1911 is below 100.
        // Year 2000 gives "89" under kind 4 and "089" under kind 5.
        return Format("%.2d", year - 1911) + sep + two(month) + sep + two(day);
    default:
        return Format("%.3d", year - 1911) + sep + two(month) + sep + two(day);
    }
}

} // namespace

namespace {

/// The calendar date of an eight-character "YYYYMMDD" text; false when it is none.
bool ReadYMD(const std::string& text, double& date) {
    if (text.size() != 8)
        return false;
    // An unreadable part reads as 0 and fails the check below. TryEncodeDate rejects days the
    // month lacks, such as "20230230".
    int year = IntegerOr(text.substr(0, 4), 0);
    int month = IntegerOr(text.substr(4, 2), 0);
    int day = IntegerOr(text.substr(6, 2), 0);
    return year != 0 && month != 0 && day != 0 && TryEncodeDate(year, month, day, date);
}

/// Whether a date serial lies in the years 1 to 9999, the dates a text can show.
bool IsShowableDate(double date) {
    // Both bounds are computed once, on the first call.
    static const double first = EncodeDate(1, 1, 1);
    static const double afterLast = EncodeDate(9999, 12, 31) + 1;
    return std::isfinite(date) && date >= first && date < afterLast;
}

} // namespace

double YMDToDate(const std::string& text) {
    double date = 0;
    return ReadYMD(text, date) ? date : 0;
}

bool IsValidYMD(const std::string& text) {
    // An empty text counts as valid.
    if (text.empty())
        return true;
    // Only an eight-character text is a stored date; shorter or longer ones never are. The
    // serial of 1899/12/30 is 0, so the date is read here rather than through YMDToDate.
    double date = 0;
    // Eight-digit texts sort as their dates do, so the text comparison bounds the year to 1753
    // through 9999.
    return ReadYMD(text, date) && text >= "17530101" && text <= "99991231";
}

std::string FormatDateByStyle(int kind, const std::string& separator, double date) {
    // A serial of 0 counts as no date, so 1899/12/30 always shows as empty.
    if (date == 0 || !IsDateKind(kind) || !IsShowableDate(date))
        return "";
    return DatePart(kind, separator, date);
}

std::string FormatDateTimeByStyle(int kind, const std::string& separator, double dateTime) {
    if (dateTime == 0 || !IsDateKind(kind) || !IsShowableDate(dateTime))
        return "";
    unsigned short hour = 0, minute = 0, second = 0, milli = 0;
    DecodeTime(dateTime, hour, minute, second, milli);
    // The time follows, with milliseconds after a third colon, e.g. " 13:05:09:007".
    return DatePart(kind, separator, dateTime) +
           Format(" %.2d:%.2d:%.2d:%.3d", hour, minute, second, milli);
}

double ParseDateByStyle(const std::string& text, int kind, const std::string& separator) {
    if (Trim(text).empty() || kind <= 0 || kind > 5)
        return 0;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        // The fallback -1 and the check reject any missing, unreadable, zero or negative part.
        // With an empty separator the second part is already missing, so the result is 0.
        parts[i] = IntegerOr(Trim(GetDelimitedItem(text, separator, i + 1)), -1);
        if (parts[i] <= 0)
            return 0;
    }
    int year = parts[0], month = parts[1], day = parts[2];
    if (kind == 2) {
        month = parts[0], day = parts[1], year = parts[2];
    } else if (kind == 3) {
        day = parts[0], month = parts[1], year = parts[2];
    } else if (kind >= 4) {
        // Kinds 4 and 5 hold the year less 1911 and keep the year, month, day order of kind 1.
        year += 1911;
    }
    double firstOfMonth = 0;
    // Month and year are checked here; the day only had to be positive. For example, "2023/02/30"
    // under kind 1 gives February 1 plus 29 days, which is March 2.
    if (!TryEncodeDate(year, month, 1, firstOfMonth))
        return 0;
    // A day past the month's end rolls into the next month, as the day count does.
    return firstOfMonth + day - 1;
}

std::string DateTextToYMD(const std::string& text, int kind, const std::string& separator) {
    if (Trim(text).empty())
        return "0";
    std::string raw[3];
    for (int i = 0; i < 3; ++i)
        raw[i] = separator.empty() ? Part(text, i == 0 ? 0 : 2 + 2 * i, i == 0 ? 4 : 2)
                                   : GetDelimitedItem(text, separator, i + 1);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = IntegerOr(Trim(raw[i]), 0);
        if (parts[i] <= 0)
            return "0";
    }
    // The parts only have to be positive; no calendar check is made, so "2024/13/40" under kind 1
    // gives "20241340".
    switch (kind) {
    case 2:
        return Format("%.4d%.2d%.2d", parts[2], parts[0], parts[1]);
    case 3:
        return Format("%.4d%.2d%.2d", parts[2], parts[1], parts[0]);
    case 4:
    case 5:
        // For example, "113.3.5" with separator "." under kind 4 or 5 gives "20240305".
        return Format("%.4d%.2d%.2d", parts[0] + 1911, parts[1], parts[2]);
    default:
        return Format("%.4d%.2d%.2d", parts[0], parts[1], parts[2]);
    }
}

double YMDHMSToDateTime(const std::string& text) {
    auto number = [&](std::size_t from, std::size_t count) {
        // Missing positions read as 0, so "20240305" alone gives that date at midnight.
        return IntegerOr(Part(text, from, count), 0);
    };
    int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    int milli = number(14, 3);
    double time = 0;
    // The time is checked first: a bad time gives 0 even with a good date. If the time is good and
    // the year, month or day is zero, the time alone comes back.
    if (!TryEncodeTime(hour, minute, second, milli, time))
        return 0;
    if (year == 0 || month == 0 || day == 0)
        return time;
    double date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return 0;
    return date + time;
}

// ---- durations -----------------------------------------------------------------------

namespace {

bool IsDurationText(const std::string& text) {
    // The text needs at least eight characters, only digits and exactly two colons. "00:00:00"
    // passes; "0:00:00" and any sign or blank do not, so every part is non-negative.
    if (text.size() < 8)
        return false;
    int colons = 0;
    for (char c : text) {
        if (c == ':')
            ++colons;
        else if (c < '0' || c > '9')
            return false;
    }
    return colons == 2;
}

/// False when a part is no number or the total does not fit in 64 bits.
bool DurationSeconds(const std::string& text, std::int64_t& seconds) {
    std::int64_t parts[3];
    for (int i = 0; i < 3; ++i)
        if (!TryStrToInt64(GetDelimitedItem(text, ":", i + 1), parts[i]))
            return false;
    std::int64_t hours = 0, minutes = 0;
    // Minutes and seconds are not limited to 59: "00:90:00" gives 5400.
    return !__builtin_mul_overflow(parts[0], 3600, &hours) &&
           !__builtin_mul_overflow(parts[1], 60, &minutes) &&
           !__builtin_add_overflow(hours, minutes, &seconds) &&
           !__builtin_add_overflow(seconds, parts[2], &seconds);
}

} // namespace

Variant AddDurationTexts(const std::string& t1, const std::string& t2, int sign) {
    const Variant fallback = VarArrayOf({0, "000:00:00"});
    std::string first = Trim(t1), second = Trim(t2);
    if (!IsDurationText(first) || !IsDurationText(second) || (sign != 1 && sign != -1))
        return fallback;
    std::int64_t a = 0, b = 0;
    if (!DurationSeconds(first, a) || !DurationSeconds(second, b))
        return fallback;
    std::int64_t total = 0;
    // Both totals are non-negative, so sign * b cannot overflow; only the sum is checked. For
    // example, "001:00:00" and "000:30:00" with sign -1 give [1800, "0000:30:00"].
    if (__builtin_add_overflow(a, sign * b, &total))
        return fallback;
    return VarArrayOf({total, SecondsToDurationText(total)});
}

std::string SecondsToDurationText(std::int64_t seconds) {
    if (seconds == 0)
        return "0000:00:00";
    // Negating in unsigned arithmetic keeps the smallest int64 in range. Hours take at least four
    // digits: -3661 gives "-0001:01:01".
    std::uint64_t magnitude =
        seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%s%04llu:%02llu:%02llu", seconds < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 3600),
                  static_cast<unsigned long long>(magnitude / 60 % 60),
                  static_cast<unsigned long long>(magnitude % 60));
    return text;
}

// ---- numbers -------------------------------------------------------------------------

namespace {

double ThroughDecimalText(double x) {
    // When the text does not read back, x itself is kept.
    return StrToFloatDef(FloatToStr(x), x);
}

} // namespace

double RoundFloat(int digits, double x) {
    // Infinities, NaN and zero come back unchanged.
    if (!std::isfinite(x) || x == 0)
        return x;
    digits = std::clamp(digits, 0, 20);
    // The shortest text that reads back as x is the decimal the value stands for; rounding its
    // digits is exact at any magnitude, where adding a tiny nudge is not.
    char text[64];
    // to_chars with a format and no precision writes the shortest text that reads back, in the
    // form d.ddde±xx; atoi below reads the signed exponent.
    auto [end, error] =
        std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
    if (error != std::errc())
        return x;
    std::string_view written(text, static_cast<std::size_t>(end - text));
    std::size_t exponentAt = written.find('e');
    std::string mantissa(written.substr(0, exponentAt));
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    int exponent = std::atoi(std::string(written.substr(exponentAt + 1)).c_str());
    // The digits kept: those before the place 10^-digits; the first digit stands at 10^exponent.
    int kept = exponent + 1 + digits;
    // Worked example: 2.675 with digits 2 writes "2.675e+00", giving mantissa "2675", exponent 0
    // and kept 3. Since mantissa[3] is '5', "267" becomes "268", read back as 0.268e1 = 2.68. When
    // kept covers the whole mantissa, nothing lies past the place and x is returned as is.
    if (kept >= static_cast<int>(mantissa.size()))
        return x;
    // Every digit lies below 10^-(digits+1), so the value rounds to 0. For example, 0.0004 to 2
    // digits has exponent -4 and kept -1.
    if (kept < 0)
        return 0.0;
    bool up = mantissa[static_cast<std::size_t>(kept)] >= '5';
    std::string rounded = mantissa.substr(0, static_cast<std::size_t>(kept));
    int i = kept - 1;
    for (; up && i >= 0; --i) {
        if (rounded[static_cast<std::size_t>(i)] != '9') {
            ++rounded[static_cast<std::size_t>(i)];
            break;
        }
        rounded[static_cast<std::size_t>(i)] = '0';
    }
    // This is also reached with kept 0. For example, 0.005 to 2 digits keeps nothing and rounds
    // up, becoming "1" at exponent -2, which reads as 0.01.
    if (up && i < 0) { // 9.99 -> 10.0: one more digit in front
        rounded.insert(rounded.begin(), '1');
        ++exponent;
    }
    // Kept 0 without rounding up, as with 0.004 to 2 digits, leaves no digits and gives 0.
    if (rounded.empty())
        return 0.0;
    // rounded holds the digits from 10^exponent down; read them back as "0.digits e(exponent+1)".
    double magnitude =
        std::strtod(("0." + rounded + "e" + std::to_string(exponent + 1)).c_str(), nullptr);
    return x < 0 ? -magnitude : magnitude;
}

int CompareFloat(double a, double b) {
    double left = ThroughDecimalText(a), right = ThroughDecimalText(b);
    // The tolerance is absolute, whatever the magnitude: 0.1 + 0.2 against 0.3 gives 0.
    if (std::fabs(left - right) < 1e-10)
        return 0;
    return left > right ? 1 : -1;
}

// ---- code pages ----------------------------------------------------------------------

std::string WideToCodePage(const std::string& text, int codePage) {
    // An empty input returns at once, without looking at the code page.
    if (text.empty())
        return "";
    int page = IsCodePageSupported(codePage) ? codePage : CP_ACP;
    return EncodeToCodePage(text, page);
}

std::string CodePageToWide(const std::string& bytes, int codePage) {
    if (bytes.empty())
        return "";
    int page = IsCodePageSupported(codePage) ? codePage : CP_ACP;
    return DecodeFromCodePage(bytes, page);
}

namespace {

void ConvertStringsIn(Variant& value, int codePage) {
    if (value.IsString()) {
        value = ToCodePageRepertoire(value.AsString(), codePage);
        return;
    }
    if (!value.IsArray())
        return;
    VariantArray& array = value.Array();
    // Two-dimensional arrays convert only their string cells and do not descend into nested
    // arrays. Any other array recurses over its first dimension, so nested arrays there are
    // converted too.
    if (array.DimCount() == 2) {
        for (int i = array.LowBound(1); i <= array.HighBound(1); ++i)
            for (int j = array.LowBound(2); j <= array.HighBound(2); ++j)
                if (array.At(i, j).IsString())
                    array.At(i, j) = ToCodePageRepertoire(array.At(i, j).AsString(), codePage);
        return;
    }
    for (int i = array.LowBound(1); i <= array.HighBound(1); ++i)
        ConvertStringsIn(array.At(i), codePage);
}

Variant ConvertVariantTexts(const Variant& value, int codePage, const char* logLine) {
    // The work is done on a copy, so a failure midway returns the original value rather than a
    // half-converted one.
    Variant copy = value;
    try {
        // An unsupported code page is raised here so that it reaches the same log path as a
        // conversion failure.
        if (!IsCodePageSupported(codePage))
            throw EConvertError("No mapping for the code page " + std::to_string(codePage));
        ConvertStringsIn(copy, codePage);
        return copy;
    } catch (const std::exception& error) {
        // The entry is logged under "libstrs" with period "D", which the alert log stamps by day;
        // the prefix tells the two callers apart in that file.
        WriteAlertLog("libstrs", std::string(logLine) + error.what(), "D");
        return value;
    }
}

} // namespace

Variant VarWideToCodePage(const Variant& value, int codePage) {
    return ConvertVariantTexts(value, codePage, "LINE[2735] ");
}

// This runs the same conversion as VarWideToCodePage; only the log prefix differs.
Variant VarCodePageToWide(const Variant& value, int codePage) {
    return ConvertVariantTexts(value, codePage, "LINE[115] ");
}

// ---- message dialogs -------------------------------------------------------------------

std::string DialogButtonCaption(const std::string& buttonName) {
    // The table is built once; the & in a caption marks its accelerator letter.
    static const std::map<std::string, std::string> captions = {
        {"Yes", "是(&Y)"},        {"No", "否(&N)"},      {"OK", "确定"},
        {"Cancel", "取消"},       {"Abort", "中断(&A)"}, {"Retry", "重试(&R)"},
        {"Ignore", "忽略(&I)"},   {"All", "全部(&A)"},   {"NoToAll", "全否(&o)"},
        {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    // The lookup is exact and case-sensitive; an unknown name is returned as its own caption.
    auto found = captions.find(buttonName);
    return found == captions.end() ? buttonName : found->second;
}
