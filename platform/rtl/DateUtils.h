#pragma once
// Dates and times as a double day count from 30 December 1899 (TDateTime): the integer part
// is the day, the fraction the time of day. Before 1899 the day is negative and the time is
// still counted forward, so -1.25 is 29 December 1899 06:00. The calendar is the proleptic
// Gregorian one for the years 1 to 9999. Decoding rounds to whole milliseconds.
#include <string>
#include <string_view>

using TDateTime = double;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24 * 60 * 60 * 1000.0;

bool IsLeapYear(int year);
/// 28 to 31; 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

/// Raises EConvertError for a date outside 1/1/1 .. 9999/12/31 or a day the month lacks.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
/// Raises EConvertError unless 0 <= hour < 24, minute and second < 60, msec < 1000.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
/// Combines a date and a time of day the way negative date-times count them.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

/// Decoding raises EConvertError for a value outside the years 1 to 9999 (or NaN).
void DecodeDate(TDateTime dateTime, unsigned short& year, unsigned short& month,
                unsigned short& day);
void DecodeTime(TDateTime dateTime, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& msec);
void DecodeDateTime(TDateTime dateTime, unsigned short& year, unsigned short& month,
                    unsigned short& day, unsigned short& hour, unsigned short& minute,
                    unsigned short& second, unsigned short& msec);

/// 1 = Sunday … 7 = Saturday.
int DayOfWeek(TDateTime dateTime);
/// Adds months keeping the time; the day is clipped to the length of the new month.
TDateTime IncMonth(TDateTime dateTime, int months = 1);

/// The local date and time now.
TDateTime Now();
/// Today at 00:00.
TDateTime Date();
/// The time of day now (date part 0).
TDateTime Time();

/// Formats with yyyy yy mm m dd d hh h nn n ss s zzz z (letters in either case), '/' and ':'
/// as FormatSettings' date and time separators, and 'text' or "text" as literal text; other
/// characters are copied. m or mm after an h or hh means minutes, so "hh:mm" works.
std::string FormatDateTime(std::string_view format, TDateTime dateTime);
/// FormatSettings.ShortDateFormat.
std::string DateToStr(TDateTime dateTime);
/// FormatSettings.LongTimeFormat.
std::string TimeToStr(TDateTime dateTime);
/// The date, then a blank and the time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime dateTime);

/// Reads a date or date-time text ("2024-02-29", "2024/02/29 13:45:00", "13:45"); false when
/// it is none.
bool TryTextToDateTime(const std::string& text, double& value);
