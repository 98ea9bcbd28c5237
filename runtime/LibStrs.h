#pragma once
// Free functions every part of the module uses: delimited texts, the system's date
// texts in the five date order kinds, durations, rounding, code-page conversion of
// texts and variants, and the captions of message-dialog buttons. None raises for bad
// input: dates give 0 or "0", texts give empty results.
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

// ---- delimited texts (delimiters may be longer than one character; case-sensitive)

/// The N-th item (from 1) between delimiters; empty when there are fewer or N < 1.
std::string GetDelimitedItem(const std::string& text, const std::string& delimiter, int n);
/// 0 for an empty text, else the (possibly overlapping) occurrences of the delimiter plus 1.
int CountItems(const std::string& text, const std::string& delimiter);
/// Returns the part before the first delimiter and leaves the rest in `text`.
std::string CutFirstItem(std::string& text, const std::string& delimiter);
/// The text filled to `width` bytes of the database code page (the widths of stored values):
/// "中" to width 4 takes two blanks under code page 936. Never cuts.
std::string PadLeft(const std::string& text, int width, const std::string& fill = " ");
std::string PadRight(const std::string& text, int width, const std::string& fill = " ");
/// Replaces `oldText` until it no longer occurs; nothing when old and new differ only in case.
std::string ReplaceText(const std::string& text, const std::string& oldText,
                        const std::string& newText, bool trim);
/// Decimal digits zero-padded to `width`; a minus sign goes before the padding.
std::string ZeroPadInt(int width, std::int64_t value);
Variant IfThenVar(bool condition, const Variant& a, const Variant& b);
bool IsLoopbackAddress(const std::string& address);

// ---- dates: stored as "YYYYMMDD", date-times as "YYYYMMDDhhnnsszzz"

double YMDToDate(const std::string& text);
bool IsValidYMD(const std::string& text);
std::string FormatDateByStyle(int kind, const std::string& separator, double date);
std::string FormatDateTimeByStyle(int kind, const std::string& separator, double dateTime);
double ParseDateByStyle(const std::string& text, int kind, const std::string& separator);
std::string DateTextToYMD(const std::string& text, int kind, const std::string& separator);
double YMDHMSToDateTime(const std::string& text);

// ---- durations "h:mm:ss"

/// [total seconds, duration text] of t1 + sign * t2; [0, "000:00:00"] for bad input.
Variant AddDurationTexts(const std::string& t1, const std::string& t2, int sign);
std::string SecondsToDurationText(std::int64_t seconds);

// ---- numbers

/// Rounds half away from zero on the decimal form of x (2.675 -> 2.68), the shortest text that
/// reads back as x, exactly over the whole range of doubles; digits 0-20 (less counts as 0).
/// Every rounding of amounts to decimals goes through it.
double RoundFloat(int digits, double x);
/// -1, 0 or 1; values closer than 1e-10 are equal.
int CompareFloat(double a, double b);

// ---- code pages

/// The text encoded in the code page; the system code page serves when that one cannot.
std::string WideToCodePage(const std::string& text, int codePage);
/// The code-page bytes read back as text; the system code page serves when that one cannot.
std::string CodePageToWide(const std::string& bytes, int codePage);
/// A copy of the variant whose texts (also inside arrays) keep only what the code page can
/// hold; failures are logged and give the unconverted copy.
Variant VarWideToCodePage(const Variant& value, int codePage);
Variant VarCodePageToWide(const Variant& value, int codePage);

// ---- message dialogs

/// The caption of a message-dialog button by its name ("Yes", "Cancel"...).
std::string DialogButtonCaption(const std::string& buttonName);
