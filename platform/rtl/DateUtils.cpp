/*
 * Converts between TDateTime day counts and calendar fields through std::chrono's sys_days
 * anchored at kDayZero, and formats and parses date texts. Every decoding path goes through Split,
 * which checks the range, separates day and millisecond once and carries a rounded 24:00 into the
 * next day. Decode turns that pair into the fields used by the Decode functions, DayOfWeek,
 * IncMonth and FormatDateTime. Encoding validates its fields first, then counts days or
 * milliseconds, and CombineDateTime joins the two halves so negative dates keep their time counted
 * forward. Formatting and parsing both read FormatSettings for separators and the short date
 * order.
 */
#include "platform/rtl/DateUtils.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

namespace chr = std::chrono;

// Integer counterpart of MSecsPerDay, compared against the rounded millisecond count in Split.
constexpr int64_t kMSecsPerDay = 86400000;
constexpr chr::sys_days kDayZero = chr::sys_days(chr::year(1899) / 12 / 30);
// kFirstDay and kLastDay are day numbers relative to kDayZero, so kFirstDay is negative; Split
// accepts any value whose truncated day lies between them.
constexpr int64_t kFirstDay = (chr::sys_days(chr::year(1) / 1 / 1) - kDayZero).count();
constexpr int64_t kLastDay = (chr::sys_days(chr::year(9999) / 12 / 31) - kDayZero).count();

/// A date-time as whole days and milliseconds into the day.
struct DayAndTime {
    int64_t day;
    int64_t msec;
};

/// Rounds the time of day to whole milliseconds once; a time that rounds up to 24:00 is
/// midnight of the next day, so decoding never shows 24:00 nor skips back a day.
DayAndTime Split(TDateTime dateTime) {
    // Written as a negated range test so NaN, which fails every comparison, is rejected too; the
    // bounds lie one day beyond each end so any fraction of the first and last day passes.
    if (!(dateTime > static_cast<double>(kFirstDay - 1) &&
          dateTime < static_cast<double>(kLastDay + 1))) {
        throw EConvertError("Invalid date and time value " + FloatToStr(dateTime));
    }
    // trunc rounds toward zero and the fraction is taken as an absolute value, which makes
    // negative values count time forward: -1.25 gives day -1 (29 December 1899) and 0.25 *
    // 86400000 = 21600000 ms, 06:00.
    const double day = std::trunc(dateTime);
    DayAndTime result{static_cast<int64_t>(day),
                      std::llround(std::fabs(dateTime - day) * MSecsPerDay)};
    // A fraction within half a millisecond of a whole day rounds to 86400000; it becomes 00:00 of
    // day + 1, which for negative days is also the following calendar day (-1.9999999999 becomes
    // day 0).
    if (result.msec >= kMSecsPerDay) {
        result.msec = 0;
        result.day += 1;
    }
    return result;
}

chr::year_month_day CalendarDate(int64_t day) {
    // Day 2 here is 1 January 1900.
    return chr::year_month_day(kDayZero + chr::days(day));
}

/// The calendar date and the clock time of one date-time.
struct DateTimeParts {
    unsigned short year, month, day, hour, minute, second, msec;
};

// Splits the rounded milliseconds into clock fields: 0.75 gives 64800000 ms, so hour 18, minute 0,
// second 0, msec 0.
DateTimeParts Decode(TDateTime dateTime) {
    const DayAndTime split = Split(dateTime);
    const chr::year_month_day date = CalendarDate(split.day);
    const auto msec = static_cast<int>(split.msec);
    return {static_cast<unsigned short>(static_cast<int>(date.year())),
            static_cast<unsigned short>(static_cast<unsigned>(date.month())),
            static_cast<unsigned short>(static_cast<unsigned>(date.day())),
            static_cast<unsigned short>(msec / 3600000),
            static_cast<unsigned short>(msec / 60000 % 60),
            static_cast<unsigned short>(msec / 1000 % 60),
            static_cast<unsigned short>(msec % 1000)};
}

} // namespace

bool IsLeapYear(int year) {
    return chr::year(year).is_leap();
}

int DaysInAMonth(int year, int month) {
    if (month < 1 || month > 12) {
        return 0;
    }
    // year_month_day_last already accounts for leap years: February 2024 gives 29.
    const chr::year_month_day_last last(
        chr::year(year), chr::month_day_last(chr::month(static_cast<unsigned>(month))));
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

bool IsValidDate(int year, int month, int day) {
    // The year is tested first so DaysInAMonth only sees years 1 to 9999; a bad month fails
    // through the 0 DaysInAMonth returns, since no day is both at least 1 and at most 0.
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInAMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           msec >= 0 && msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (!IsValidDate(year, month, day)) {
        return false;
    }
    const chr::sys_days days = chr::year(year) / chr::month(static_cast<unsigned>(month)) /
                               chr::day(static_cast<unsigned>(day));
    // Days from kDayZero: 1900-01-01 encodes as 2.0 and 1899-12-29 as -1.0.
    date = static_cast<double>((days - kDayZero).count());
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return date;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (!IsValidTime(hour, minute, second, msec)) {
        return false;
    }
    // Counted in whole milliseconds before one division, so 12:00:00.000 gives 43200000 / 86400000
    // = 0.5.
    const int64_t total = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + msec;
    time = static_cast<double>(total) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return time;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // For a negative date the time is subtracted so the fraction still counts forward from that
    // day's midnight: date -1 with time 0.25 gives -1.25, which Split reads back as 29 December
    // 1899 06:00.
    return date < 0 ? date - time : date + time;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(TDateTime dateTime, unsigned short& year, unsigned short& month,
                unsigned short& day) {
    const DateTimeParts parts = Decode(dateTime);
    year = parts.year;
    month = parts.month;
    day = parts.day;
}

void DecodeTime(TDateTime dateTime, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& msec) {
    const DateTimeParts parts = Decode(dateTime);
    hour = parts.hour;
    minute = parts.minute;
    second = parts.second;
    msec = parts.msec;
}

void DecodeDateTime(TDateTime dateTime, unsigned short& year, unsigned short& month,
                    unsigned short& day, unsigned short& hour, unsigned short& minute,
                    unsigned short& second, unsigned short& msec) {
    const DateTimeParts parts = Decode(dateTime);
    year = parts.year;
    month = parts.month;
    day = parts.day;
    hour = parts.hour;
    minute = parts.minute;
    second = parts.second;
    msec = parts.msec;
}

int DayOfWeek(TDateTime dateTime) {
    // Uses Split's day, so a time rounding up to 24:00 counts as the next day; c_encoding is 0 for
    // Sunday. Day 0, 30 December 1899, was a Saturday and gives 7.
    const chr::weekday weekday(kDayZero + chr::days(Split(dateTime).day));
    return static_cast<int>(weekday.c_encoding()) + 1;
}

TDateTime IncMonth(TDateTime dateTime, int months) {
    const DayAndTime split = Split(dateTime);
    const DateTimeParts parts = Decode(dateTime);
    // Months counted from year 0 make the carry into the year a plain floor division.
    const int64_t total = int64_t{parts.year} * 12 + (parts.month - 1) + months;
    // Floor division for negative totals. January 2024 minus one month: 2024 * 12 + 0 - 1 = 24287,
    // year 24287 / 12 = 2023, month 24287 - 24276 + 1 = 12.
    const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    const auto month = static_cast<int>(total - year * 12 + 1);
    if (year < 1 || year > 9999) {
        throw EConvertError("Invalid argument to date encode");
    }
    // Clips the day to the new month: 31 January 2024 plus one month becomes 29 February 2024.
    const int day = std::min<int>(parts.day, DaysInAMonth(static_cast<int>(year), month));
    // The time goes back through CombineDateTime so it stays counted forward on negative dates.
    return CombineDateTime(EncodeDate(static_cast<int>(year), month, day),
                           static_cast<double>(split.msec) / MSecsPerDay);
}

TDateTime Now() {
    const auto sinceEpoch = chr::system_clock::now().time_since_epoch();
    const int64_t msec = chr::duration_cast<chr::milliseconds>(sinceEpoch).count();
    // Seconds and milliseconds come from one clock reading, so all fields describe the same
    // instant.
    const time_t seconds = static_cast<time_t>(msec / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    // tm_sec can be 60 on a leap second, which EncodeTime rejects, so it is held at 59.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(msec % 1000));
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    const TDateTime now = Now();
    // Keeps only the fraction, giving a time on day 0.
    return now - std::trunc(now);
}

// --- FormatDateTime ---

namespace {

// Pads with leading zeros up to minDigits but never cuts: 7 with 2 gives 07, 2024 with 2 stays
// 2024.
void AppendNumber(std::string& out, int value, int minDigits) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) {
        out.append(static_cast<size_t>(minDigits) - digits.size(), '0');
    }
    out += digits;
}

// ASCII-only lowering, so format letters match in either case regardless of locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

/// How many times the letter at `i` repeats there, in either case.
size_t RunLength(std::string_view format, size_t i) {
    // In "YyyY-mm" the run at 0 is 4.
    size_t end = i + 1;
    while (end < format.size() && LowerAscii(format[end]) == LowerAscii(format[i])) {
        ++end;
    }
    return end - i;
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime dateTime) {
    const DateTimeParts parts = Decode(dateTime);
    std::string out;
    out.reserve(format.size() + 8);
    bool afterHour = false; // an m right after an hour means minutes
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const char letter = LowerAscii(c);
        if (c == '\'' || c == '"') {
            // An unclosed quote copies the rest of the format: close becomes format.size(), and i
            // then passes the end.
            size_t close = std::min(format.find(c, i + 1), format.size());
            out.append(format.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        // Non-letter characters leave afterHour as it is, which is why the ':' in "hh:mm" does not
        // stop the m from meaning minutes.
        if (letter != 'y' && letter != 'm' && letter != 'd' && letter != 'h' && letter != 'n' &&
            letter != 's' && letter != 'z') {
            out += c == '/'   ? FormatSettings.DateSeparator
                   : c == ':' ? FormatSettings.TimeSeparator
                              : c;
            ++i;
            continue;
        }
        const size_t run = RunLength(format, i);
        // Most letters consume at most two of a run and use that count as minimum width, so a
        // longer run is handled two at a time: "ddd" for day 5 gives 055.
        size_t used = std::min<size_t>(run, 2);
        const int width = static_cast<int>(used);
        switch (letter) {
        case 'y':
            // Three or more y's print the full year with at least four digits and consume up to
            // four; one or two print the last two digits, so "y" for 2024 gives 24.
            if (run >= 3) {
                used = std::min<size_t>(run, 4);
                AppendNumber(out, parts.year, 4);
            } else {
                AppendNumber(out, parts.year % 100, 2);
            }
            break;
        case 'm':
            AppendNumber(out, afterHour ? parts.minute : parts.month, width);
            break;
        case 'd':
            AppendNumber(out, parts.day, width);
            break;
        case 'h':
            AppendNumber(out, parts.hour, width);
            break;
        case 'n':
            AppendNumber(out, parts.minute, width);
            break;
        case 's':
            AppendNumber(out, parts.second, width);
            break;
        default: // 'z'
            // A run of three or more prints three digits; a shorter run is consumed one z at a
            // time with no padding.
            used = run >= 3 ? 3 : 1;
            AppendNumber(out, parts.msec, static_cast<int>(used));
            break;
        }
        // Reset after every format letter, so m means minutes only when the nearest preceding
        // format letter is an h.
        afterHour = letter == 'h';
        i += used;
    }
    return out;
}

std::string DateToStr(TDateTime dateTime) {
    return FormatDateTime(FormatSettings.ShortDateFormat, dateTime);
}

std::string TimeToStr(TDateTime dateTime) {
    return FormatDateTime(FormatSettings.LongTimeFormat, dateTime);
}

std::string DateTimeToStr(TDateTime dateTime) {
    std::string text = DateToStr(dateTime);
    // Uses the same rounding as the formatting, so 45000.0 prints the date only while 45000.5 adds
    // a blank and 12:00 in the long time format.
    if (Split(dateTime).msec != 0) {
        text += ' ';
        text += TimeToStr(dateTime);
    }
    return text;
}

// ---- reading date texts ----

namespace {

/// Reads digits from text[pos]; false when there are none.
bool ReadNumber(const std::string& text, std::size_t& pos, int& value, int maxDigits = 4) {
    // Stops after maxDigits even when more digits follow, leaving them for the caller to reject.
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < static_cast<std::size_t>(maxDigits) &&
           text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool ReadSeparator(const std::string& text, std::size_t& pos, char separator) {
    if (pos < text.size() && text[pos] == separator) {
        ++pos;
        return true;
    }
    return false;
}

/// Where year, month and day stand in a date text (0, 1 or 2).
struct TDatePartOrder {
    int Year = 0;
    int Month = 1;
    int Day = 2;
};

/// The order of the short date format ("yyyy/mm/dd" gives year, month, day).
TDatePartOrder ShortDateOrder() {
    // Keeps the first y, m and d in order: "dd/mm/yyyy" gives "dmy", so Day 0, Month 1, Year 2. A
    // format lacking one letter falls back to year, month, day.
    std::string letters;
    for (char c : LowerCase(FormatSettings.ShortDateFormat))
        if ((c == 'y' || c == 'm' || c == 'd') && letters.find(c) == std::string::npos)
            letters += c;
    if (letters.size() != 3)
        return {};
    auto at = [&](char c) { return static_cast<int>(letters.find(c)); };
    return {at('y'), at('m'), at('d')};
}

bool ReadDate(const std::string& text, std::size_t& pos, double& date) {
    TDatePartOrder order = ShortDateOrder();
    char separator = FormatSettings.DateSeparator;
    // A text whose first '-' is at index 4 is read as year-month-day whatever the short date
    // format says; this looks at the whole text, as pos is 0 when called.
    if (text.find('-') == 4) { // ISO yyyy-mm-dd
        order = {};
        separator = '-';
    }
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !ReadSeparator(text, pos, separator))
            return false;
        // Each part is read literally with up to four digits, so a two-digit year such as 24 stays
        // year 24.
        if (!ReadNumber(text, pos, parts[i]))
            return false;
    }
    TDateTime value = 0;
    // The day is checked against its month here: "2024-02-30" fails.
    if (!TryEncodeDate(parts[order.Year], parts[order.Month], parts[order.Day], value))
        return false;
    date = value;
    return true;
}

bool ReadTime(const std::string& text, std::size_t& pos, double& time) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!ReadNumber(text, pos, hour, 2) || !ReadSeparator(text, pos, ':') ||
        !ReadNumber(text, pos, minute, 2))
        return false;
    if (ReadSeparator(text, pos, ':')) {
        if (!ReadNumber(text, pos, second, 2))
            return false;
        // A fraction is read only after seconds; its digits scale to milliseconds, so .5 gives 500
        // and .05 gives 50. A fourth digit stays unread and the caller rejects the text.
        if (ReadSeparator(text, pos, '.')) {
            std::size_t start = pos;
            if (!ReadNumber(text, pos, msec, 3))
                return false;
            for (std::size_t digits = pos - start; digits < 3; ++digits)
                msec *= 10;
        }
    }
    TDateTime value = 0;
    // Range checks happen here, so "24:00" and "12:60" fail.
    if (!TryEncodeTime(hour, minute, second, msec, value))
        return false;
    time = value;
    return true;
}

} // namespace

bool TryTextToDateTime(const std::string& text, double& value) {
    std::string trimmed = Trim(text);
    std::size_t pos = 0;
    double date = 0;
    double time = 0;
    // A bare time needs a ':' and none of '/', '-' or the date separator; its value then has date
    // part 0.
    if (trimmed.find(':') != std::string::npos &&
        trimmed.find_first_of("/-") == std::string::npos &&
        trimmed.find(FormatSettings.DateSeparator) == std::string::npos) {
        if (!ReadTime(trimmed, pos, time) || pos != trimmed.size())
            return false;
        value = time;
        return true;
    }
    if (!ReadDate(trimmed, pos, date))
        return false;
    // A time may follow after one blank or 'T' plus further blanks, so "2024-02-29T13:45" reads;
    // any other trailing text fails.
    if (pos < trimmed.size()) {
        if (trimmed[pos] != ' ' && trimmed[pos] != 'T')
            return false;
        ++pos;
        while (pos < trimmed.size() && trimmed[pos] == ' ')
            ++pos;
        if (!ReadTime(trimmed, pos, time) || pos != trimmed.size())
            return false;
    }
    value = date + time;
    return true;
}
