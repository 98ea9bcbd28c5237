/*
 * Checks the string, date, duration, rounding and code-page helpers by feeding fixed inputs and
 * comparing outputs, mostly as case tables walked in a loop. Padding widths are measured in bytes
 * of the database code page, so the test that changes that page puts it back on the way out. The
 * Variant conversion tests run with a registry whose client root is a temporary folder, because a
 * failed conversion writes an alert log there.
 */
#include "runtime/LibStrs.h"

#include "platform/data/DBCommon.h"
#include "platform/rtl/DateUtils.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// Items are counted from 1. Item 0 or one past the end gives an empty text, and a trailing
// delimiter makes an empty last item.
TEST(LibStrsTest, DelimitedItems) {
    struct Case {
        std::string text, delimiter;
        int n;
        std::string item;
    };
    const Case cases[] = {
        {"a,b,c", ",", 3, "c"},    {"a,b,c", ",", 4, ""},  {"a,b,c,", ",", 4, ""},
        {"a,b,c", ",", 0, ""},     {"a,b,c", ",", 1, "a"}, {"k=v=w", "=", 2, "v"},
        {"x<>y<>z", "<>", 2, "y"}, {"abc", ",", 1, "abc"}, {"", ",", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDelimitedItem(c.text, c.delimiter, c.n), c.item) << c.text << " item " << c.n;
}

TEST(LibStrsTest, CountItemsCountsOverlappingDelimiters) {
    // Empty text has no items, while a text without the delimiter has one.
    EXPECT_EQ(CountItems("", ","), 0);
    EXPECT_EQ(CountItems("a", ","), 1);
    EXPECT_EQ(CountItems("a,,b", ","), 3);
    EXPECT_EQ(CountItems("a,,,b", ",,"), 3); // ",," found at 1 and again at 2
}

TEST(LibStrsTest, CutFirstItemTakesTheHeadAndLeavesTheRest) {
    // CutFirstItem changes its argument: the head and its delimiter are removed from it.
    std::string text = "GMPTA;GMPTB;GMPTC";
    EXPECT_EQ(CutFirstItem(text, ";"), "GMPTA");
    EXPECT_EQ(text, "GMPTB;GMPTC");
    std::string single = "abc";
    // Without a delimiter the whole text is taken and the argument is left empty.
    EXPECT_EQ(CutFirstItem(single, ","), "abc");
    EXPECT_EQ(single, "");
}

TEST(LibStrsTest, PaddingNeverCuts) {
    // The pad text defaults to a space; a text already wider than the width is returned whole.
    EXPECT_EQ(PadLeft("7", 3, "0"), "007");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadLeft("abcd", 2), "abcd");
    EXPECT_EQ(ZeroPadInt(4, 42), "0042");
    // The sign goes before the zeros and is not counted in the width: four digits, then the minus
    // in front.
    EXPECT_EQ(ZeroPadInt(4, -42), "-0042");
    EXPECT_EQ(ZeroPadInt(2, 12345), "12345");
}

TEST(LibStrsTest, PaddingCountsBytesOfTheDatabaseCodePage) {
    struct Restore {
        // Puts 936 back however the test ends, so later padding tests see that page.
        ~Restore() { SetDatabaseCodePage(936); }
    } restore;
    // Widths count bytes of the page. Under 936, 中 is two bytes, so width 4 adds two spaces and A中
    // (three bytes) adds one. Under 950, 檢驗 is four bytes, so width 5 adds one. Under 65001, 中 is
    // three bytes, so width 4 adds one.
    const struct {
        int CodePage;
        std::string Text;
        int Width;
        std::string Left, Right;
    } cases[] = {
        {936, "中", 4, "  中", "中  "},         {936, "中文", 4, "中文", "中文"},
        {936, "中文字", 4, "中文字", "中文字"}, // never cut
        {936, "A中", 4, " A中", "A中 "},        {950, "檢驗", 5, " 檢驗", "檢驗 "},
        {65001, "中", 4, " 中", "中 "},
    };
    for (const auto& c : cases) {
        SetDatabaseCodePage(c.CodePage);
        EXPECT_EQ(PadLeft(c.Text, c.Width), c.Left) << c.CodePage << " " << c.Text;
        EXPECT_EQ(PadRight(c.Text, c.Width), c.Right) << c.CodePage << " " << c.Text;
    }
    SetDatabaseCodePage(936);
    EXPECT_EQ(PadLeft("5", 3, "0"), "005");
}

TEST(LibStrsTest, ReplaceTextRepeatsUntilTheOldTextIsGone) {
    // Replacing is repeated over the result: X AS AS Y becomes X AS Y, then X Y.
    EXPECT_EQ(ReplaceText("X AS AS Y", " AS ", " ", false), "X Y");
    // With the last argument true the result is also trimmed of surrounding spaces; matching is
    // case-sensitive, as the next line shows.
    EXPECT_EQ(ReplaceText("  a-b  ", "-", "+", true), "a+b");
    EXPECT_EQ(ReplaceText("Select", "select", "SELECT", false), "Select");
    EXPECT_EQ(ReplaceText("aXa", "a", "aa", false), "aaXaa"); // ends even when new holds old
}

TEST(LibStrsTest, SmallHelpers) {
    EXPECT_EQ(IfThenVar(true, 1, "b").AsInteger(), 1);
    EXPECT_EQ(IfThenVar(false, 1, "b").AsString(), "b");
    EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
    EXPECT_FALSE(IsLoopbackAddress("localhost"));
    EXPECT_FALSE(IsLoopbackAddress("127.0.0.2"));
}

TEST(LibStrsTest, StoredDates) {
    // Exactly eight digits, yyyymmdd. A wrong length, an impossible day or a non-digit gives 0.
    EXPECT_EQ(YMDToDate("20040305"), EncodeDate(2004, 3, 5));
    EXPECT_EQ(YMDToDate("2004035"), 0);
    EXPECT_EQ(YMDToDate("20040230"), 0);
    EXPECT_EQ(YMDToDate("2004ab05"), 0);
    struct Case {
        std::string text;
        bool valid;
    };
    // Valid years start at 1753, an empty text counts as valid, and exactly eight digits are
    // required.
    const Case cases[] = {
        {"17521231", false}, {"17530101", true},  {"20040229", true}, {"20030229", false},
        {"", true},          {"99991231", true},  {"2004022", false}, {"200402290", false},
        {"2004-2-1", false}, {"20041301", false}, {"18991230", true}, {"18991231", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidYMD(c.text), c.valid) << c.text;
}

TEST(LibStrsTest, FormatsDatesInTheFiveOrderKinds) {
    double day = EncodeDate(2004, 3, 5);
    // Kinds 1 to 3 order year/month/day, month/day/year and day/month/year. Kind 4 shows 2004 as
    // 93, the year less 1911, and kind 5 pads that to three digits.
    EXPECT_EQ(FormatDateByStyle(1, "/", day), "2004/03/05");
    EXPECT_EQ(FormatDateByStyle(2, "-", day), "03-05-2004");
    EXPECT_EQ(FormatDateByStyle(3, ".", day), "05.03.2004");
    EXPECT_EQ(FormatDateByStyle(4, "/", day), "93/03/05");
    EXPECT_EQ(FormatDateByStyle(5, "/", day), "093/03/05");
    // An empty separator joins the parts directly; an unknown kind or a zero date gives empty
    // text.
    EXPECT_EQ(FormatDateByStyle(1, "", day), "20040305");
    EXPECT_EQ(FormatDateByStyle(1, "/-", day), "2004/03/05"); // only the first character
    EXPECT_EQ(FormatDateByStyle(6, "/", day), "");
    EXPECT_EQ(FormatDateByStyle(1, "/", 0), "");
    // The time is appended as hh:nn:ss:zzz, with the milliseconds as three digits.
    double stamp = day + EncodeTime(8, 5, 9, 7);
    EXPECT_EQ(FormatDateTimeByStyle(1, "/", stamp), "2004/03/05 08:05:09:007");
    EXPECT_EQ(FormatDateTimeByStyle(1, "/", 0), "");
}

TEST(LibStrsTest, DatesNoTextCanShowGiveAnEmptyText) {
    const double first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    EXPECT_EQ(FormatDateByStyle(1, "/", first), "0001/01/01");
    EXPECT_EQ(FormatDateByStyle(1, "/", last), "9999/12/31");
    EXPECT_EQ(FormatDateTimeByStyle(1, "/", last + 0.5), "9999/12/31 12:00:00:000");
    // Days just outside years 1 to 9999, huge values, both infinities and NaN each give empty text
    // for every kind instead of a wrong date.
    const double unshowable[] = {first - 1,    last + 1, 1e300,    -1e300,
                                 std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double date : unshowable)
        for (int kind = 1; kind <= 5; ++kind) {
            EXPECT_EQ(FormatDateByStyle(kind, "/", date), "") << kind << " " << date;
            EXPECT_EQ(FormatDateTimeByStyle(kind, "/", date), "") << kind << " " << date;
        }
}

TEST(LibStrsTest, ParsesDatesAndRollsLargeDaysOver) {
    // Days past the month's end roll into the next month: Feb 31 is March 2 in 2004, when February
    // has 29 days, and March 3 in 2003.
    EXPECT_EQ(ParseDateByStyle("2004/02/31", 1, "/"), EncodeDate(2004, 3, 2));
    EXPECT_EQ(ParseDateByStyle("2003/02/31", 1, "/"), EncodeDate(2003, 3, 3));
    EXPECT_EQ(ParseDateByStyle("03/05/2004", 2, "/"), EncodeDate(2004, 3, 5));
    EXPECT_EQ(ParseDateByStyle("05.03.2004", 3, "."), EncodeDate(2004, 3, 5));
    // Spaces around the parts are ignored, and the kind-4 year 93 reads as 2004.
    EXPECT_EQ(ParseDateByStyle(" 93 / 3 / 5 ", 4, "/"), EncodeDate(2004, 3, 5));
    EXPECT_EQ(ParseDateByStyle("", 1, "/"), 0);
    // A month outside 1 to 12, a non-number, a missing part or kind 0 gives 0.
    EXPECT_EQ(ParseDateByStyle("2004/13/01", 1, "/"), 0);
    EXPECT_EQ(ParseDateByStyle("2004/0/01", 1, "/"), 0);
    EXPECT_EQ(ParseDateByStyle("2004/x/01", 1, "/"), 0);
    EXPECT_EQ(ParseDateByStyle("2004/03", 1, "/"), 0);
    EXPECT_EQ(ParseDateByStyle("2004/03/05", 0, "/"), 0);
}

TEST(LibStrsTest, DateTextsToStoredDates) {
    struct Case {
        std::string text;
        int kind;
        std::string separator, ymd;
    };
    // Parts are zero-padded into yyyymmdd, and an empty or unreadable text gives "0".
    const Case cases[] = {
        {"03/05/2004", 2, "/", "20040305"}, {"93.3.5", 4, ".", "20040305"},
        {"2004-3-5", 1, "-", "20040305"},   {"5/3/2004", 3, "/", "20040305"},
        {"20040305", 1, "", "20040305"},    {"", 1, "/", "0"},
        {"2004/0/5", 1, "/", "0"},          {"2004/x/5", 1, "/", "0"},
        {"2004/02/31", 1, "/", "20040231"}, // not checked to be a real date
        {"93/3/5", 9, "/", "00930305"},     // unknown kinds read year first
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTextToYMD(c.text, c.kind, c.separator), c.ymd) << c.text;
}

TEST(LibStrsTest, StoredDateTimes) {
    // Seventeen digits: yyyymmdd, then hhnnss, then milliseconds. An all-zero date leaves only the
    // time, and eight digits give only the date.
    EXPECT_EQ(YMDHMSToDateTime("20040305083015250"),
              EncodeDate(2004, 3, 5) + EncodeTime(8, 30, 15, 250));
    EXPECT_EQ(YMDHMSToDateTime("00000000083015"), EncodeTime(8, 30, 15, 0));
    EXPECT_EQ(YMDHMSToDateTime("20040305"), EncodeDate(2004, 3, 5));
    EXPECT_EQ(YMDHMSToDateTime("20041305"), 0);
    EXPECT_EQ(YMDHMSToDateTime("2004030525"), 0);
    EXPECT_EQ(YMDHMSToDateTime(""), 0);
}

TEST(LibStrsTest, Durations) {
    // With sign -1 the second duration is subtracted: 37800 − 2730 = 35070 seconds, shown as
    // 0009:44:30 with the hours padded to four digits.
    Variant result = AddDurationTexts("010:30:00", "000:45:30", -1);
    EXPECT_EQ(result[0].AsInt64(), 35070);
    EXPECT_EQ(result[1].AsString(), "0009:44:30");
    // Sign 1 adds, and surrounding spaces are trimmed.
    Variant sum = AddDurationTexts(" 01:00:00 ", "00:00:01", 1);
    EXPECT_EQ(sum[1].AsString(), "0001:00:01");

    // A non-digit, too few or too many fields, and empty hour and minute fields are each refused.
    const char* bad[][2] = {{"010:30:00", "000:4a:30"},
                            {"10:30", "00:45:30"},
                            {"010:30:00:00", "000:45:30"},
                            {"::123456", "000:45:30"}};
    for (auto& pair : bad) {
        Variant fallback = AddDurationTexts(pair[0], pair[1], 1);
        EXPECT_EQ(fallback[0].AsInteger(), 0) << pair[0] << " " << pair[1];
        // A refusal gives 0 seconds and the text 000:00:00, with three hour digits rather than the
        // four a real result has.
        EXPECT_EQ(fallback[1].AsString(), "000:00:00");
    }
    // Sign 2 is refused the same way.
    EXPECT_EQ(AddDurationTexts("010:30:00", "000:45:30", 2)[1].AsString(), "000:00:00");

    // The largest duration a 64-bit second count holds still adds; one second more, or hours
    // of 16 and more digits, are refused instead of wrapping around.
    Variant largest = AddDurationTexts("2562047788015215:30:07", "00:00:00", 1);
    // INT64_MAX seconds is 2562047788015215 hours plus 1807 seconds, that is 30 minutes and 7
    // seconds.
    EXPECT_EQ(largest[0].AsInt64(), INT64_MAX);
    EXPECT_EQ(largest[1].AsString(), "2562047788015215:30:07");
    // Oversized minute and second fields are refused too, not only oversized hours.
    const char* overflowing[][2] = {{"2562047788015215:30:07", "00:00:01"},
                                    {"9999999999999999:00:00", "00:00:00"},
                                    {"00:00:00", "9999999999999999:00:00"},
                                    {"00:9223372036854775807:00", "00:00:00"},
                                    {"00:00:9223372036854775807", "00:00:01"}};
    for (auto& pair : overflowing) {
        Variant refused = AddDurationTexts(pair[0], pair[1], 1);
        EXPECT_EQ(refused[0].AsInteger(), 0) << pair[0] << " " << pair[1];
        EXPECT_EQ(refused[1].AsString(), "000:00:00") << pair[0] << " " << pair[1];
    }

    // Hours get at least four digits and grow beyond them. A negative count puts the minus in
    // front: -3661 is one hour, one minute and one second.
    EXPECT_EQ(SecondsToDurationText(0), "0000:00:00");
    EXPECT_EQ(SecondsToDurationText(-3661), "-0001:01:01");
    EXPECT_EQ(SecondsToDurationText(36000000), "10000:00:00");
}

TEST(LibStrsTest, RoundsOnTheDecimalForm) {
    // 2.675 is stored slightly below 2.675 in binary, yet it rounds up, so rounding goes by the
    // decimal digits, half away from zero.
    EXPECT_DOUBLE_EQ(RoundFloat(2, 2.675), 2.68);
    EXPECT_DOUBLE_EQ(RoundFloat(2, -2.675), -2.68);
    EXPECT_DOUBLE_EQ(RoundFloat(0, 2.5), 3);
    EXPECT_DOUBLE_EQ(RoundFloat(1, 1.04999), 1.0);
    EXPECT_DOUBLE_EQ(RoundFloat(3, 1.0005), 1.001);
    // 0.1 + 0.2 differs from 0.3 in its last bit yet compares equal, while a gap of 0.0001 lies
    // outside the tolerance.
    EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0001), -1);
    EXPECT_EQ(CompareFloat(2.0, 1.0), 1);
}

TEST(LibStrsTest, RoundingIsHalfAwayFromZeroOverTheWholeRangeOfAmounts) {
    // Strings go through strtod, so each case is the double nearest the written decimal, and every
    // case is also checked negated. 0.49999999999999994 is the largest double below 0.5 and rounds
    // to 0.
    const struct {
        int Digits;
        const char* Value;
        const char* Rounded;
    } cases[] = {
        {0, "16384.5", "16385"},
        {2, "20000.125", "20000.13"},
        {2, "99999.995", "100000"},
        {2, "999999999999.995", "1000000000000"},
        {2, "999999999999.994", "999999999999.99"},
        {3, "123456789012.3455", "123456789012.346"},
        {6, "12345678.1234565", "12345678.123457"},
        {6, "0.0000005", "0.000001"},
        {6, "0.0000004", "0"},
        {2, "0.004", "0"},
        {2, "0.005", "0.01"},
        {0, "0.5", "1"},
        {0, "0.49999999999999994", "0"},
        {3, "1e12", "1e12"},
        {2, "1.5e-300", "0"},
        {0, "1e300", "1e300"},
        {-1, "2.5", "3"}, // fewer than no decimals: whole numbers
    };
    for (const auto& c : cases) {
        double value = std::strtod(c.Value, nullptr), rounded = std::strtod(c.Rounded, nullptr);
        EXPECT_EQ(RoundFloat(c.Digits, value), rounded) << c.Digits << " " << c.Value;
        EXPECT_EQ(RoundFloat(c.Digits, -value), -rounded) << c.Digits << " -" << c.Value;
    }
    // Every half at every magnitude up to 1e12 with 0 to 6 decimals goes away from zero, a
    // digit 4 in its place goes down (15 significant digits at most: a double holds them).
    for (int digits = 0; digits <= 6; ++digits)
        for (long long whole = 1; whole <= 1000000000000LL; whole *= 10)
            for (long long units : {whole - 1, whole + 6}) {
                std::string number = std::to_string(units);
                // The appended 5 or 4 is the extra character: a 12-digit amount allows two
                // decimals (12 + 2 + 1 = 15) but not three.
                if (number.size() + static_cast<std::size_t>(digits) + 1 > 15)
                    continue;
                std::string fraction(static_cast<std::size_t>(digits), '3');
                std::string base = number + "." + fraction;
                // For two decimals and 9, base is 9.33, so 9.335 must give 9.34 and 9.334 must
                // give 9.33. With no decimals the half 9.5 must give 10.
                std::string up =
                    digits ? number + "." + fraction.substr(1) + "4" : std::to_string(units + 1);
                double half = std::strtod((base + "5").c_str(), nullptr);
                double belowHalf = std::strtod((base + "4").c_str(), nullptr);
                double expectedUp = std::strtod(up.c_str(), nullptr);
                double expectedDown = std::strtod(base.c_str(), nullptr);
                EXPECT_EQ(RoundFloat(digits, half), expectedUp) << digits << " " << base << "5";
                EXPECT_EQ(RoundFloat(digits, -half), -expectedUp) << digits << " -" << base << "5";
                EXPECT_EQ(RoundFloat(digits, belowHalf), expectedDown)
                    << digits << " " << base << "4";
                EXPECT_EQ(RoundFloat(digits, -belowHalf), -expectedDown)
                    << digits << " " << base << "4";
            }
    // NaN stays NaN, and infinity is returned unchanged.
    EXPECT_TRUE(std::isnan(RoundFloat(2, std::nan(""))));
    EXPECT_EQ(RoundFloat(2, HUGE_VAL), HUGE_VAL);
}

TEST(LibStrsTest, DialogButtonCaptions) {
    // Known button names get a caption with an accelerator; an unknown name is returned as given.
    EXPECT_EQ(DialogButtonCaption("Yes"), "是(&Y)");
    EXPECT_EQ(DialogButtonCaption("NoToAll"), "全否(&o)");
    EXPECT_EQ(DialogButtonCaption("Close"), "Close");
}

TEST(LibStrsTest, TextsThroughCodePages) {
    // A round trip through either Chinese code page returns the text unchanged, and empty stays
    // empty.
    EXPECT_EQ(CodePageToWide(WideToCodePage("洁净室 A", 936), 936), "洁净室 A");
    EXPECT_EQ(CodePageToWide(WideToCodePage("潔淨室", 950), 950), "潔淨室");
    EXPECT_EQ(WideToCodePage("", 936), "");
    // A code page nobody knows falls back to the system's conversion instead of failing.
    EXPECT_EQ(CodePageToWide(WideToCodePage("abc", 12345), 12345), "abc");
}

// The registry names the temporary folder as client root, so alert logs from failed conversions
// land in its Log folder.
class VarCodePageTest : public ::testing::Test {
protected:
    TempFolder site;
    ScopedEnv registry{
        "MARVEST_REGISTRY",
        site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + site.Path() + "\n")};
};

TEST_F(VarCodePageTest, WalksArraysAndKeepsOtherValues) {
    // Hangul is in neither Chinese code page.
    Variant value = VarArrayOf({"한洁", 5, VarArrayOf({"洁净", Null(), "한"}), Unassigned()});
    // Each string in the array, nested ones too, is converted. Characters the page lacks become ?,
    // while numbers, Null and Unassigned pass through.
    Variant converted = VarWideToCodePage(value, 936);
    EXPECT_EQ(converted[0].AsString(), "?洁");
    EXPECT_EQ(converted[1].AsInteger(), 5);
    EXPECT_EQ(converted[2][0].AsString(), "洁净");
    EXPECT_TRUE(converted[2][1].IsNull());
    EXPECT_EQ(converted[2][2].AsString(), "?");
    EXPECT_TRUE(converted[3].IsEmpty());
    EXPECT_EQ(value[2][2].AsString(), "한"); // the original is untouched

    // A two-dimensional array, two rows by one column, is walked element by element too.
    Variant table = VarArrayCreate(0, 1, 0, 0);
    table.Array().At(0, 0) = "한";
    table.Array().At(1, 0) = 3;
    Variant tableOut = VarCodePageToWide(table, 950);
    EXPECT_EQ(tableOut.Array().At(0, 0).AsString(), "?");
    EXPECT_EQ(tableOut.Array().At(1, 0).AsInteger(), 3);

    // A bare Null or string is converted without needing an array.
    EXPECT_TRUE(VarWideToCodePage(Null(), 936).IsNull());
    EXPECT_EQ(VarWideToCodePage("潔", 950).AsString(), "潔");
}

TEST_F(VarCodePageTest, FailureIsLoggedAndGivesTheUnconvertedCopy) {
    Variant value = VarArrayOf({"한"});
    // With an unknown page the Variant conversion returns the unconverted copy and writes a line
    // to the libstrs alert log.
    Variant result = VarWideToCodePage(value, 12345);
    EXPECT_EQ(result[0].AsString(), "한");
    std::string logFile =
        site.Path() + "Log/Alert_libstrs_" + FormatDateTime("yyyymmdd", Now()) + ".log";
    std::ifstream log(logFile);
    std::string line;
    ASSERT_TRUE(std::getline(log, line)) << logFile;
    EXPECT_NE(line.find("] LINE[2735] "), std::string::npos) << line;

    // The stream stays open, so the next getline reads the line this call appends, tagged
    // LINE[115] for this direction.
    VarCodePageToWide(value, 12345);
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find("] LINE[115] "), std::string::npos) << line;
}
