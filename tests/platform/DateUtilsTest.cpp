/*
 * Checks the date and time routines against fixed day numbers, a day-by-day walk of the calendar,
 * millisecond round trips and the texts of the format tokens. A date is a double whose whole part
 * counts days from 30 December 1899 (day 0) and whose fraction is the time of day. Before day 0
 * the whole part goes negative while the fraction still counts forward. Invalid input is expected
 * to give false from the Try forms and EConvertError from the others. The format tests change the
 * global FormatSettings and get it back through the fixture's TearDown.
 */
#include "platform/rtl/DateUtils.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

struct YMD {
    int year, month, day;
};

struct Clock {
    int hour, minute, second, msec;
};

// Decodes only the date part and checks year, month and day with separate non-fatal checks, so a
// failure shows every part that differs.
void ExpectDate(TDateTime dateTime, YMD expected) {
    unsigned short year = 0, month = 0, day = 0;
    DecodeDate(dateTime, year, month, day);
    EXPECT_EQ(year, expected.year);
    EXPECT_EQ(month, expected.month);
    EXPECT_EQ(day, expected.day);
}

TEST(DateUtilsEncode, KnownDayNumbers) {
    struct Case {
        YMD date;
        double serial;
    };
    // Each pair is checked both ways. 1899-12-29 at -1 shows that day numbers keep counting down
    // before day 0. 1/1/1 and 9999/12/31 are the ends of the range that the other tests treat as
    // valid.
    const Case cases[] = {
        {{1899, 12, 30}, 0},   {{1899, 12, 29}, -1},      {{1900, 1, 1}, 2},
        {{2000, 1, 1}, 36526}, {{2024, 2, 29}, 45351},    {{1753, 1, 1}, -53688},
        {{1, 1, 1}, -693593},  {{9999, 12, 31}, 2958465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(EncodeDate(c.date.year, c.date.month, c.date.day), c.serial);
        ExpectDate(c.serial, c.date);
    }
}

TEST(DateUtilsEncode, InvalidDatesAreRejected) {
    // Covers 29 February in years that are not leap years (1900 is divisible by 100 but not by
    // 400) and days past the end of the month. It also covers month or day zero or too large, and
    // years outside 1..9999, negative ones included.
    const YMD cases[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 2, 30}, {2024, 4, 31},
                         {2024, 0, 1},  {2024, 13, 1}, {2024, 1, 0},  {2024, 1, 32},
                         {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1},    {2024, -1, 1}};
    for (const YMD& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_FALSE(IsValidDate(c.year, c.month, c.day));
        // Seeded with a nonzero value so the output holds a known value before the call; only the
        // false return is checked.
        TDateTime date = 123;
        EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, date));
        EXPECT_THROW(EncodeDate(c.year, c.month, c.day), EConvertError);
    }
}

TEST(DateUtilsCalendar, LeapYearsAndMonthLengths) {
    struct Case {
        int year;
        bool leap;
    };
    // Century years are leap years only when divisible by 400: 1600 and 2000 are, while 1700, 1900
    // and 2100 are not. Years 1 and 4 check the rule at the start of the range.
    const Case cases[] = {{1600, true},  {1700, false}, {1900, false}, {2000, true}, {2004, true},
                          {2023, false}, {2024, true},  {2100, false}, {4, true},    {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
        EXPECT_EQ(DaysInAMonth(c.year, 2), c.leap ? 29 : 28);
    }
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(DaysInAMonth(2023, month), lengths[month - 1]) << month;
    }
    // Month numbers outside 1..12 are expected to give 0 rather than throw.
    EXPECT_EQ(DaysInAMonth(2023, 0), 0);
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);
}

TEST(DateUtilsCalendar, EveryDayFrom1753To9999RoundTrips) {
    // Walks the calendar by hand next to the day count: each day number must decode to the
    // next calendar day, encode back to itself, and step the weekday by one.
    YMD expected{1753, 1, 1};
    int weekday = 2; // 1 January 1753 was a Monday
    // Runs over each serial from 1 January 1753 up to 2958465, which the first test pairs with 31
    // December 9999.
    const auto first = static_cast<int>(EncodeDate(1753, 1, 1));
    for (int serial = first; serial <= 2958465; ++serial) {
        unsigned short year = 0, month = 0, day = 0;
        DecodeDate(serial, year, month, day);
        if (year != expected.year || month != expected.month || day != expected.day ||
            EncodeDate(year, month, day) != serial || DayOfWeek(serial) != weekday) {
            // FAIL is fatal and returns from the test, so a broken decoder reports its first bad
            // day and not every day after it.
            FAIL() << "day " << serial << " decodes to " << year << "-" << month << "-" << day
                   << ", expected " << expected.year << "-" << expected.month << "-"
                   << expected.day;
        }
        // Cycles 1..7 with Sunday as 1: Saturday is 7, and 7 % 7 + 1 gives 1.
        weekday = weekday % 7 + 1;
        // Advances the expected date by hand with DaysInAMonth, which is tested on its own above,
        // so the walk does not lean on EncodeDate or DecodeDate.
        if (++expected.day > DaysInAMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
    // After 31 December 9999 the hand counter rolls over to 10000-01-01, which proves the loop
    // reached the last valid day.
    EXPECT_EQ(expected.year, 10000);
}

TEST(DateUtilsTime, EncodeAndDecodeAreExactToTheMillisecond) {
    // Dates at both ends of the range, on either side of day 0, and a leap day. The times include
    // the first and last milliseconds of the day and both sides of a half second, where rounding
    // of the fraction would show.
    const double dates[] = {EncodeDate(1, 1, 1), EncodeDate(1899, 12, 29), 0,
                            EncodeDate(2024, 2, 29), EncodeDate(9999, 12, 31)};
    const Clock times[] = {{0, 0, 0, 0},      {0, 0, 0, 1},      {12, 34, 56, 499},
                           {12, 34, 56, 500}, {23, 59, 59, 998}, {23, 59, 59, 999}};
    for (double date : dates) {
        for (const Clock& t : times) {
            SCOPED_TRACE(testing::Message() << date << " " << t.hour << ":" << t.minute << ":"
                                            << t.second << "." << t.msec);
            // The date parts are decoded from the serial, so each listed serial is rebuilt from
            // its own calendar date.
            unsigned short y0, m0, d0;
            DecodeDate(date, y0, m0, d0);
            TDateTime dateTime = EncodeDateTime(y0, m0, d0, t.hour, t.minute, t.second, t.msec);
            unsigned short y, m, d, h, n, s, ms;
            DecodeDateTime(dateTime, y, m, d, h, n, s, ms);
            EXPECT_EQ(y, y0);
            EXPECT_EQ(m, m0);
            EXPECT_EQ(d, d0);
            EXPECT_EQ(h, t.hour);
            EXPECT_EQ(n, t.minute);
            EXPECT_EQ(s, t.second);
            EXPECT_EQ(ms, t.msec);
        }
    }
}

TEST(DateUtilsTime, BeforeDayZeroTheTimeCountsForward) {
    // -1.25 is day -1 (29 December 1899) plus a quarter day counted forward, which is 06:00.
    // Taking the floor and the remainder instead would give day -2 and 18:00.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    unsigned short h, n, s, ms;
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(h, 6);
    ExpectDate(-1.25, {1899, 12, 29});
    // For a negative day the time moves away from zero: day -2 with 0.5 gives -2.5, not -1.5.
    EXPECT_EQ(CombineDateTime(-2, 0.5), -2.5);
    EXPECT_EQ(CombineDateTime(2, 0.5), 2.5);
}

TEST(DateUtilsTime, AFractionRoundingTo24HoursIsTheNextMidnight) {
    // 0.9999999999 of a day is about 8.64 microseconds short of midnight. Rounding to the
    // millisecond gives 24:00, which must carry into the next day and across the year end.
    const TDateTime almost = EncodeDate(2024, 12, 31) + 0.9999999999;
    unsigned short y, m, d, h, n, s, ms;
    DecodeDateTime(almost, y, m, d, h, n, s, ms);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(DayOfWeek(almost), 4); // 1 January 2025 was a Wednesday
}

TEST(DateUtilsTime, InvalidTimesAreRejected) {
    const Clock cases[] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                           {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
    for (const Clock& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.hour << ":" << c.minute << ":" << c.second << "." << c.msec);
        TDateTime time = 0;
        EXPECT_FALSE(TryEncodeTime(c.hour, c.minute, c.second, c.msec, time));
        EXPECT_THROW(EncodeTime(c.hour, c.minute, c.second, c.msec), EConvertError);
    }
    // 12:00 and 06:00 give exactly 0.5 and 0.25 of a day.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateUtilsTime, DecodingValuesOutsideTheCalendarRaises) {
    // NaN, infinity, 1e9 and 2958466 (the day after 31 December 9999) are out of range. So is
    // -693594.5, whose day part falls before -693593, the serial of 1 January 1.
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e9, -693594.5, 2958466};
    for (double value : cases) {
        SCOPED_TRACE(value);
        unsigned short y, m, d;
        EXPECT_THROW(DecodeDate(value, y, m, d), EConvertError);
        // FormatDateTime is expected to raise the same exception class for these values.
        EXPECT_THROW(FormatDateTime("yyyy", value), EConvertError);
    }
}

TEST(DateUtilsCalendar, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(0), 7);                      // 30 December 1899, a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2); // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1); // Sunday
    // 23:00 on a Saturday still counts as Saturday, so the time fraction must not move the weekday
    // forward.
    EXPECT_EQ(DayOfWeek(EncodeDateTime(2024, 3, 2, 23, 0, 0, 0)), 7);
}

TEST(DateUtilsCalendar, IncMonthClipsTheDayAndKeepsTheTime) {
    struct Case {
        YMD from;
        int months;
        YMD to;
    };
    // The day is clipped to the length of the target month: 31 January plus one month is 29
    // February in 2024 and 28 February in 2023. Negative counts cross years: 15 January minus 13
    // months is 15 December two years earlier. Zero leaves the date as it is.
    const Case cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
        {{2024, 3, 15}, -3, {2023, 12, 15}}, {{2024, 12, 10}, 1, {2025, 1, 10}},
        {{2024, 5, 31}, 12, {2025, 5, 31}},  {{2024, 1, 15}, -13, {2022, 12, 15}},
        {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2024, 1, 1}, 0, {2024, 1, 1}},
        {{1, 1, 31}, 1, {1, 2, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.year << "-" << c.from.month << "-" << c.from.day
                                        << " + " << c.months);
        ExpectDate(IncMonth(EncodeDate(c.from.year, c.from.month, c.from.day), c.months), c.to);
    }
    // With one argument, IncMonth is expected to add one month and keep the 10:30 time.
    EXPECT_EQ(IncMonth(EncodeDateTime(2024, 1, 31, 10, 30, 0, 0)),
              EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
    // 29 November 1899 06:00 plus one month is 29 December 1899 06:00, which must come out as
    // -1.25, with the time counted forward from day -1.
    EXPECT_EQ(IncMonth(EncodeDateTime(1899, 11, 29, 6, 0, 0, 0)), -1.25);
    // Stepping past December 9999 or before January of year 1 is expected to raise rather than
    // wrap around.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1)), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
}

// Allows two seconds between the std::time reading and Now, so a second ticking over between the
// two calls does not fail the test.
TEST(DateUtilsClock, NowIsTheLocalWallClock) {
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    tm local{};
    // localtime_r fills tm_gmtoff, the local offset from UTC in seconds, which is added below to
    // turn UTC seconds into wall-clock seconds.
    localtime_r(&before, &local);
    // Seconds since 1970 in local time, counted from day 25569 (1 January 1970).
    const double expected = 25569 + static_cast<double>(before + local.tm_gmtoff) / SecsPerDay;
    EXPECT_NEAR(now, expected, 2 / SecsPerDay);

    const TDateTime today = Date();
    EXPECT_EQ(today, std::trunc(today));
    // Date returns today's whole day; a tolerance of 1 from trunc(now) allows for midnight passing
    // between the calls.
    EXPECT_NEAR(today, std::trunc(now), 1);
    const TDateTime time = Time();
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 1);
}

// Copies the global FormatSettings when the fixture is built and writes it back in TearDown, so a
// test that changes the separators leaves the defaults for the next test.
class DateFormatTest : public ::testing::Test {
protected:
    void TearDown() override { FormatSettings = saved_; }

    // In 2004-03-05 08:05:09.007 each of month, day, hour, minute, second and millisecond has a
    // single digit, so padded and unpadded tokens give different text.
    const TDateTime stamp_ = EncodeDateTime(2004, 3, 5, 8, 5, 9, 7);

private:
    TFormatSettings saved_ = FormatSettings;
};

TEST_F(DateFormatTest, FormatDateTimeTokens) {
    struct Case {
        const char* format;
        const char* expected;
    };
    // m means minutes after an h or hh token and the month elsewhere. Text in single or double
    // quotes is copied as written, letters that are not tokens pass through, and an empty format
    // gives an empty text.
    const Case cases[] = {
        {"yyyy/mm/dd hh:nn:ss.zzz", "2004/03/05 08:05:09.007"},
        {"yyyy/mm/dd hh:nn:ss:zzz", "2004/03/05 08:05:09:007"},
        {"yy-m-d h:n:s z", "04-3-5 8:5:9 7"},
        {"yyyymmdd", "20040305"},
        {"dd.mm.yyyy", "05.03.2004"},
        {"YYYY-MM-DD HH:NN", "2004-03-05 08:05"},
        {"hh:mm", "08:05"}, // m after an hour means minutes
        {"h:m", "8:5"},
        {"hh:nn:ss mm", "08:05:09 03"}, // after seconds it is the month again
        {"mm/dd", "03/05"},
        {"'Date:' yyyymmdd", "Date: 20040305"},
        {"\"at\" hh", "at 08"},
        {"'dd'dd", "dd05"},
        {"x-q", "x-q"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(c.format, stamp_), c.expected);
    }
}

TEST_F(DateFormatTest, SlashAndColonAreTheConfiguredSeparators) {
    FormatSettings.DateSeparator = '-';
    FormatSettings.TimeSeparator = '.';
    // The format's / and : are replaced by the configured separators, but a / inside quotes stays
    // as written.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", stamp_), "2004-03-05 08.05");
    EXPECT_EQ(FormatDateTime("'a/b' yyyy", stamp_), "a/b 2004");
    EXPECT_EQ(DateToStr(stamp_), "2004-03-05");
}

TEST_F(DateFormatTest, DefaultTexts) {
    // With the default settings DateTimeToStr leaves out the time when the fraction is zero, as
    // the 2024/02/29 and day 0 cases show.
    EXPECT_EQ(DateToStr(stamp_), "2004/03/05");
    EXPECT_EQ(TimeToStr(stamp_), "08:05:09");
    EXPECT_EQ(DateTimeToStr(stamp_), "2004/03/05 08:05:09");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), "2024/02/29");
    EXPECT_EQ(DateTimeToStr(0), "1899/12/30");
    EXPECT_EQ(DateTimeToStr(-1.25), "1899/12/29 06:00:00");
}

} // namespace
