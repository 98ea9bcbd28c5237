/*
 * Checks the SysUtils string, integer, floating-point and formatting helpers against fixed tables
 * of cases and against regular-expression grammars fed with seeded random text. Decimal and
 * thousand separators live in the process-wide FormatSettings, so tests that change them use a
 * fixture that snapshots the settings when it is constructed and restores them in TearDown.
 * RandomText generates the random inputs. The grammar tests compare each helper's accept-or-reject
 * decision, and its value, with what std::regex and standard conversions produce for the same
 * text.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
// libstdc++ 12's regex trips a false -Wmaybe-uninitialized in optimised sanitizer builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <vector>

namespace {

/// Restores the process-wide separators after a test changes them.
class SeparatorsTest : public ::testing::Test {
protected:
    // TearDown runs after failed assertions too, so a changed separator cannot leak into later
    // tests.
    void TearDown() override { FormatSettings = saved_; }

private:
    // Copied when the fixture is constructed, before the test body edits FormatSettings.
    TFormatSettings saved_ = FormatSettings;
};

/// A random text of up to `maxLength` characters drawn from `alphabet`.
std::string RandomText(std::mt19937& random, std::string_view alphabet, int maxLength) {
    // Length 0 can be drawn, so the empty text is among the inputs. The alphabet must not be
    // empty, since pick's upper bound is its size minus one.
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        text += alphabet[pick(random)];
    }
    return text;
}

// --- Strings ---

TEST(SysUtilsStrings, TrimRemovesBlanksAndControlCharactersButKeepsUtf8) {
    struct Case {
        const char* text;
        const char* both;
        const char* left;
        const char* right;
    };
    // Trim strips blanks, tabs, line breaks and control bytes such as 0x01 and 0x1F from the ends,
    // while the bytes of UTF-8 letters such as é stay. Text made only of blanks trims to empty
    // from either side.
    const Case cases[] = {
        {"  abc \t\r\n", "abc", "abc \t\r\n", "  abc"},
        {"\x01x y\x1f", "x y", "x y\x1f", "\x01x y"},
        {" Größe ", "Größe", "Größe ", " Größe"},
        {"é", "é", "é", "é"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Trim(c.text), c.both);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
    }
}

// Only a-z and A-Z change case; multibyte letters pass through byte for byte.
TEST(SysUtilsStrings, CaseMappingTouchesAsciiOnly) {
    EXPECT_EQ(UpperCase("abc-äöü-xyz"), "ABC-äöü-XYZ");
    EXPECT_EQ(LowerCase("ABC-ÄÖÜ-XYZ"), "abc-ÄÖÜ-xyz");
}

// SameText needs equal length as well as letters equal ignoring ASCII case. CompareText is checked
// only for its sign, and a shorter prefix orders first, as "ab" before "abc".
TEST(SysUtilsStrings, CompareTextIgnoresAsciiCaseAndComparesUpperCase) {
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_FALSE(SameText("Hello", "Hello!"));
    EXPECT_FALSE(SameText("ä", "Ä"));
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareText("B", "a"), 0);
    EXPECT_GT(CompareText("abc", "ab"), 0);
    EXPECT_LT(CompareText("", "a"), 0);
    // Letters compare as upper case, so '_' (0x5F) sorts after every letter.
    EXPECT_GT(CompareText("_", "a"), 0);
    // Bytes above 0x7F compare unsigned, after ASCII.
    EXPECT_GT(CompareText("é", "z"), 0);
}

// Positions count from 1 and 0 means not found, so an empty needle, or one longer than the text,
// also gives 0. PosEx starts searching at the given position: from 3 in "banana" the next 'a' is
// at 4, from 6 it is the last character, and a start past the end or below 1 returns 0.
TEST(SysUtilsStrings, PosAndPosExAreOneBased) {
    EXPECT_EQ(Pos("b", "abc"), 2);
    EXPECT_EQ(Pos("abc", "abc"), 1);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    EXPECT_EQ(PosEx("a", "banana", 1), 2);
    EXPECT_EQ(PosEx("a", "banana", 3), 4);
    EXPECT_EQ(PosEx("a", "banana", 6), 6);
    EXPECT_EQ(PosEx("a", "banana", 7), 0);
    EXPECT_EQ(PosEx("a", "banana", 0), 0);
    EXPECT_EQ(PosEx("a", "banana", -3), 0);
}

TEST(SysUtilsStrings, CopyToleratesOutOfRangeArguments) {
    struct Case {
        int index;
        int count;
        const char* expected;
    };
    // Copy clamps rather than raising. An index below 1 starts at the first character ({-5, 2}
    // gives "ab"), a count past the end stops at the end ({5, 10} gives "ef"), and an index past
    // the last character or a count of zero or less gives an empty string.
    const Case cases[] = {
        {2, 3, "bcd"}, {1, 6, "abcdef"}, {0, 2, "ab"}, {-5, 2, "ab"}, {5, 10, "ef"},
        {6, 1, "f"},   {7, 1, ""},       {2, 0, ""},   {2, -1, ""},   {100, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.expected);
    }
}

// Without rfReplaceAll only the first match is replaced, and matching is case-sensitive unless
// rfIgnoreCase is given. An empty pattern changes nothing. Ignoring case covers ASCII only, so
// "Straße" does not match "strasse" while "STRASSE" does.
TEST(SysUtilsStrings, StringReplaceHonoursFlags) {
    EXPECT_EQ(StringReplace("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace("Hello hello", "HELLO", "bye", rfReplaceAll), "Hello hello");
    EXPECT_EQ(StringReplace("Hello hello", "HELLO", "bye", rfReplaceAll | rfIgnoreCase), "bye bye");
    EXPECT_EQ(StringReplace("Hello hello", "hello", "bye", rfIgnoreCase), "bye hello");
    // The replacement is not searched again.
    EXPECT_EQ(StringReplace("aa", "a", "aa", rfReplaceAll), "aaaa");
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
    EXPECT_EQ(StringReplace("Straße STRASSE", "strasse", "x", rfReplaceAll | rfIgnoreCase),
              "Straße x");
}

// A count of zero or below gives an empty string. QuotedStr wraps the text in single quotes and
// doubles each inner one, so two quotes become six characters.
TEST(SysUtilsStrings, StringOfCharAndQuotedStr) {
    EXPECT_EQ(StringOfChar('x', 3), "xxx");
    EXPECT_EQ(StringOfChar('x', 0), "");
    EXPECT_EQ(StringOfChar('x', -2), "");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr("''"), "''''''");
    EXPECT_EQ(QuotedStr(""), "''");
}

// --- Integers ---

TEST(SysUtilsIntegers, IntToStrAndIntToHex) {
    // IntToStr must handle the most negative 64-bit value, whose magnitude has no positive int64
    // counterpart. IntToHex's second argument is a minimum digit count: 255 with 4 gives "00FF",
    // while 0x1234ABCD keeps all 8 digits when asked for 2.
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
    EXPECT_EQ(IntToHex(0, 1), "0");
    // A negative value shows the two's complement of its own width.
    EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t{-1}, 1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(static_cast<short>(-2), 1), "FFFE");
}

TEST(SysUtilsIntegers, StrToIntReadsDecimalAndHexadecimal) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks or tabs and one sign are allowed, and '$' or 0x/0X marks hexadecimal. Decimal
    // text must fit int's range, while hexadecimal is read as 32 unsigned bits and reinterpreted,
    // so $80000000 becomes the minimum int.
    const Case cases[] = {
        {"0", 0},
        {"123", 123},
        {"-45", -45},
        {"+7", 7},
        {"  12", 12},
        {"\t-3", -3},
        {"007", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1}, // hexadecimal spans the unsigned range and wraps
        {"$80000000", std::numeric_limits<int>::min()},
    };
    // Each text goes through both StrToInt and TryStrToInt, so the two entry points must agree.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.expected);
        int value = 0;
        EXPECT_TRUE(TryStrToInt(c.text, value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(SysUtilsIntegers, MalformedIntegersAreRejected) {
    // Rejected texts include trailing or inner blanks, a sign or prefix with no digits, doubled
    // signs, fractions, exponents, non-ASCII digits and separators, and values out of range:
    // 2147483648 exceeds int by one, -2147483649 falls one below it, and $100000000 needs 33 bits.
    // For each one, StrToIntDef returns the default and StrToInt raises.
    const char* cases[] = {
        "",   " ", "12 ", "1 2",        "abc",         "12a",        "+",
        "-",  "$", "0x",  "--1",        "+-1",         "1.5",        "1e3",
        "$G", "٣", "1_0", "2147483648", "-2147483649", "$100000000", "99999999999999999999999"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        int value = 77;
        EXPECT_FALSE(TryStrToInt(text, value));
        EXPECT_EQ(StrToIntDef(text, -9), -9);
        EXPECT_THROW(StrToInt(text), EConvertError);
    }
}

// Group 1 captures the sign, group 2 the digit run, group 3 the hexadecimal prefix and group 4 the
// hexadecimal digits. Any text the regex matches must parse to the same 32-bit pattern, and any
// other text must be rejected by both entry points.
TEST(SysUtilsIntegers, AcceptsExactlyTheIntegerGrammar) {
    // Nine characters at most, so every accepted text fits without overflow.
    const std::regex grammar(R"([\t ]*([+-]?)(\d+|(\$|0[xX])([0-9a-fA-F]+)))");
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random, " \t+-$x0123456789aF.e", 9);
        std::smatch match;
        const bool valid = std::regex_match(text, match, grammar);
        int value = 0;
        ASSERT_EQ(TryStrToInt(text, value), valid) << text;
        if (!valid) {
            ASSERT_THROW(StrToInt(text), EConvertError) << text;
            continue;
        }
        const bool hex = match[3].matched;
        const auto magnitude = static_cast<uint32_t>(
            std::stoull(hex ? match[4].str() : match[2].str(), nullptr, hex ? 16 : 10));
        // Negating as unsigned mirrors the wrap of hexadecimal input: "-$10" has magnitude 16, and
        // 0u - 16 is 0xFFFFFFF0, which reads back as -16.
        const uint32_t bits = match[1] == "-" ? 0u - magnitude : magnitude;
        ASSERT_EQ(value, static_cast<int>(bits)) << text;
    }
}

// The 64-bit readers accept the full signed range in decimal and 64 unsigned bits in hexadecimal,
// so $FFFFFFFFFFFFFFFF is -1. One past either decimal limit, or a hexadecimal value needing 65
// bits, falls back to the default.
TEST(SysUtilsIntegers, StrToInt64CoversTheWholeRange) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("4294967296"), int64_t{4294967296});
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
    EXPECT_EQ(StrToInt64Def("-9223372036854775809", 5), 5);
    EXPECT_EQ(StrToInt64Def("$10000000000000000", 5), 5);
    int64_t value = 0;
    EXPECT_TRUE(TryStrToInt64(" -12", value));
    EXPECT_EQ(value, -12);
    EXPECT_FALSE(TryStrToInt64("12x", value));
}

// The message quotes the rejected text in single quotes. StrToInt64 rejects a trailing blank just
// as StrToInt does.
TEST(SysUtilsIntegers, ErrorMessageQuotesTheText) {
    try {
        StrToInt("xyz");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'xyz' is not a valid integer value");
    }
    EXPECT_THROW(StrToInt64("1 "), EConvertError);
}

// --- Floating point: reading ---

TEST(SysUtilsFloats, StrToFloatReadsDecimalNumbers) {
    struct Case {
        const char* text;
        double expected;
    };
    // Unlike integers, floats allow blanks on both sides and tolerate a trailing CR LF. The point
    // may lack digits on one side, and an exponent needs at least one digit. Results must equal
    // the double the literal denotes exactly, so values such as 0.1 and the largest double must
    // round correctly.
    const Case cases[] = {
        {"1.5", 1.5},
        {" -2.25 ", -2.25},
        {"\t3\r\n", 3},
        {"+3", 3},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+2", 250},
        {".5", 0.5},
        {"5.", 5},
        {"-0", 0},
        {"0.1", 0.1},
        {"12345678901234567890", 12345678901234567890.0},
        {"1e-400", 0}, // underflows to zero
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToFloat(c.text), c.expected);
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(SysUtilsFloats, MalformedFloatsAreRejected) {
    // Rejected texts include a comma while the separator is '.', the names inf and nan,
    // hexadecimal and '$' forms, suffix letters, and exponents beyond the double range such as
    // 1e400. A failed TryStrToFloat must leave value at 42.
    const char* cases[] = {"",    " ",   "abc",  "1,5", "1.2.3", "1e",   "1e+",  "e5",
                           ".",   "-",   "+.",   "inf", "nan",   "INF",  "0x10", "1e400",
                           "1 2", "--1", "1e5x", "$10", "1.5f",  "1..2", "1e1.5"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        double value = 42;
        EXPECT_FALSE(TryStrToFloat(text, value));
        EXPECT_EQ(value, 42);
        EXPECT_EQ(StrToFloatDef(text, -1.5), -1.5);
        EXPECT_THROW(StrToFloat(text), EConvertError);
    }
    try {
        StrToFloat("1,5");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    }
}

// Valid means the whole text matches the regex and strtod's result is finite, which excludes
// overflowing exponents. Accepted text must equal strtod's value exactly. The 'x' and ',' in the
// alphabet produce texts that the grammar rejects even where strtod reads a prefix of them.
TEST(SysUtilsFloats, AcceptsExactlyTheFloatGrammar) {
    const std::regex grammar(R"([\t ]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[\t ]*)");
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomText(random, " \t+-.eE0123456789x,", 10);
        const double expected = std::strtod(text.c_str(), nullptr);
        const bool valid = std::regex_match(text, grammar) && std::isfinite(expected);
        double value = 0;
        ASSERT_EQ(TryStrToFloat(text, value), valid) << text;
        if (valid) {
            ASSERT_EQ(value, expected) << text;
        } else {
            ASSERT_THROW(StrToFloat(text), EConvertError) << text;
        }
    }
}

// With ',' as the decimal separator the point becomes an invalid character, and the separator also
// applies to a mantissa followed by an exponent.
TEST_F(SeparatorsTest, StrToFloatUsesTheDecimalSeparator) {
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_EQ(StrToFloat("-0,25e1"), -2.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

// --- Floating point: writing ---

TEST(SysUtilsFloats, FloatToStrUsesFifteenDigitsShortestForm) {
    struct Case {
        double value;
        const char* expected;
    };
    // FloatToStr rounds to 15 significant digits and drops trailing zeros, so 0.1 + 0.2 prints
    // 0.3. Plain notation holds up to 15 integer digits (1e14 prints in full) and down to 0.0001;
    // outside that it switches to E notation, with no plus sign and no leading exponent zeros.
    // Negative zero prints as 0, and infinities and NaN print as names.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {100, "100"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {999999999999999.9, "1E15"}, // rounding to 15 digits carries into the exponent
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e300, "1E300"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FloatToStr(c.value), c.expected);
    }
}

// Compares within a relative tolerance of 1e-14, since 15 printed digits cannot carry a double in
// full.
TEST(SysUtilsFloats, FloatToStrReadsBackToTheSameFifteenDigits) {
    const double values[] = {1.0 / 7, 2.5e-5, 123456.789, -98765.4321e10, 0.30000000000000004};
    for (double value : values) {
        SCOPED_TRACE(value);
        double back = StrToFloat(FloatToStr(value));
        EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
    }
}

// A '0' forces a digit and a '#' shows one only when significant, so "#" with 0 prints nothing and
// "#.##" with 0.5 drops the leading zero. A ',' before the point turns on grouping by three,
// quoted text is copied verbatim, and '%' is copied without scaling, so 50 stays "50%". With 'E+'
// the exponent sign shows both ways, 'E-' shows only a minus, and the zeros after it set the
// minimum exponent digits; two mantissa digits before the point give 12.3E+2.
TEST(SysUtilsFloats, FormatFloatPictures) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // Sections split by ';' hold the positive, negative and zero formats. The zero section applies
    // when the value rounds to zero under the first section, as 0.001 does. A negative value shown
    // in the negative section loses its own minus sign, so -5 becomes "(5.00)".
    const Case cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"##0.###", 3.1, "3.1"},
        {"#,##0.#######", 0.5, "0.5"},
        {"0.00", 2.675, "2.68"}, // rounded on the decimal digits, not the binary value
        {"0.00", 1.005, "1.01"},
        {"0.00", -0.005, "-0.01"}, // half away from zero
        {"0.00", -0.004, "0.00"},  // a value shown as zero has no minus sign
        {"0.00", -1234.5, "-1234.50"},
        {"$#,##0.00", -1234.5, "-$1,234.50"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0", 0, "0"},
        {"#,##0.00", 1e20, "100,000,000,000,000,000,000.00"},
        {"#", 0, ""},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"000", 7, "007"},
        {"0", 123456, "123456"},
        {"000-0000", 5551234, "555-1234"},
        {"0.0", 0.05, "0.1"},
        {"0.#0", 1.5, "1.50"},
        {".00", 12.5, "12.50"},
        {"0%", 50, "50%"},
        {"'Total: '0.0", 3, "Total: 3.0"},
        {"\"a;b\"0", 1, "a;b1"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 1234.5, "1.23E03"},
        {"0.00e-0", -0.000123, "-1.23e-4"},
        {"0.0E+0", 9.96, "1.0E+1"},
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00)", 5, "5.00"},
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00;;'zero'", -2, "-2.00"}, // an empty negative section falls back to the first
        {"", 1.5, "1.5"},
        {";0", 2, "2"},
        {"0.00", inf, "INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " with " << c.value);
        EXPECT_EQ(FormatFloat(c.format, c.value), c.expected);
    }
}

// Grouping, FloatToStr and Format's %f all read the separators when called; 2.25 at one decimal
// rounds its exact half up, to 2,3.
TEST_F(SeparatorsTest, FloatTextUsesTheSeparators) {
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(Format("%.1f", 2.25), "2,3");
}

// --- Format ---

struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

// Precision on %d pads with zeros after the sign (-5 becomes -0005) but does not cut 123 down to
// two digits. %u and %x reinterpret a negative argument at its own width, 32 bits for int and 64
// for int64, and both hex forms print upper case.
TEST(SysUtilsFormat, ConversionsWidthsAndPrecisions) {
    // %f defaults to two decimals. %e defaults to 15 significant digits with a signed three-digit
    // exponent, and %g uses the FloatToStr form. Width and precision on %s count characters, not
    // bytes: "Größe" already fills width 5, and .3 keeps "Grö".
    const std::vector<FormatCase> cases = {
        {"%s-%.4d %8.2f", {"ab", 7, 3.14159}, "ab-0007     3.14"},
        {"%d", {-42}, "-42"},
        {"%.4d", {-5}, "-0005"},
        {"%.2d", {123}, "123"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%05d", {42}, "   42"}, // no zero flag: the 0 is part of the width
        {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%u", {int64_t{-1}}, "18446744073709551615"},
        {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%.4X", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%D", {5}, "5"},
        {"%f", {1234.5}, "1234.50"},
        {"%.0f", {2.5}, "3"},
        {"%.2f", {2.675}, "2.68"},
        {"%.1f", {-0.04}, "0.0"},
        {"%.3f", {1e-10}, "0.000"},
        {"%8.3f|", {-1.5}, "  -1.500|"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {0.0001234}, "1.23E-004"},
        {"%.2e", {-9.99}, "-1.0E+001"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.5}, "0.5"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%.3g", {1234.5}, "1.23E3"},
        {"%s|%5s|%-5s|", {"a", "b", "c"}, "a|    b|c    |"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%5s|%6s|%.3s", {"Größe", "Größe", "Größe"}, "Größe| Größe|Grö"},
        {"%*d|%-*d|", {5, 42, 4, 3}, "   42|3   |"},
        {"%*s|", {-4, "a"}, "a   |"},
        {"%.*f", {3, 1.5}, "1.500"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%0:s%0:s", {"x"}, "xx"},
        {"%1:-4s|", {"a", "b"}, "b   |"},
        {"100%%", {}, "100%"},
        {"%d%%", {5}, "5%"},
        {"no specifiers", {1}, "no specifiers"},
        {"", {}, ""},
    };
    // A prefix such as '1:' selects an argument, and later unindexed specifiers continue from the
    // one after it, so the third %s in "%1:s %0:s %s" prints b. A '*' takes the width or precision
    // from the next argument, and a negative width left-justifies. Surplus arguments are ignored.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatArgs(c.format, c.args), c.expected);
    }
}

TEST(SysUtilsFormat, MismatchedOrMissingArgumentsRaise) {
    // EConvertError is expected for a type mismatch, too few arguments, a specifier cut off at the
    // end, unknown letters such as q and n, a '*' fed a non-integer, and an index beyond the list.
    // Integer conversions refuse doubles and %f refuses integers, with no implicit conversion
    // either way.
    const std::vector<FormatCase> cases = {
        {"%d", {"x"}, ""},     {"%s", {5}, ""},          {"%f", {5}, ""},    {"%e", {"x"}, ""},
        {"%d", {1.5}, ""},     {"%x", {1.5}, ""},        {"%d", {}, ""},     {"%s %s", {"a"}, ""},
        {"%", {1}, ""},        {"%5", {1}, ""},          {"%.2", {1.0}, ""}, {"%q", {1}, ""},
        {"%*d", {"x", 1}, ""}, {"%.*f", {1.5, 1.5}, ""}, {"%3:d", {1}, ""},  {"%n", {1.0}, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_THROW(FormatArgs(c.format, c.args), EConvertError);
    }
    // The message embeds the whole format text, not the argument.
    try {
        Format("x%d", "a");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Format 'x%d' invalid or incompatible with argument");
    }
}

TEST(SysUtilsFormat, RandomFormatsEitherFormatOrRaiseEConvertError) {
    const std::vector<FormatArg> args = {1, "text", 2.5, -3, "Größe"};
    std::mt19937 random(3);
    int formatted = 0;
    int rejected = 0;
    for (int i = 0; i < 20000; ++i) {
        // Random formats mix valid and broken specifiers against five arguments of mixed types;
        // any exception other than EConvertError escapes the try and fails the test.
        const std::string format = RandomText(random, "%%-.*0123:dsfxeguz a", 10);
        try {
            FormatArgs(format, args);
            ++formatted;
        } catch (const EConvertError&) {
            ++rejected;
        }
    }
    // Both outcomes must have been reached for the run to have tried anything.
    EXPECT_GT(formatted, 0);
    EXPECT_GT(rejected, 0);
}

// FormatFloat must produce some text for every random picture and each value, including NaN, the
// largest double and the smallest denormal, rather than raising as Format does for bad input.
TEST(SysUtilsFloats, RandomPicturesNeverFail) {
    const double values[] = {0,
                             -0.0,
                             1,
                             -1,
                             0.5,
                             1234567.891,
                             -0.004,
                             1e20,
                             -1e-20,
                             9.995,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 random(5);
    for (int i = 0; i < 5000; ++i) {
        const std::string picture = RandomText(random, "0#.,;E+-e'\"x% ", 12);
        for (double value : values) {
            ASSERT_NO_THROW(FormatFloat(picture, value)) << picture << " with " << value;
        }
    }
}

// Format takes std::string, string_view, char and temporaries for %s, small unsigned and character
// arithmetic as integers, and float and long double for %f. A null C string prints as empty text.
TEST(SysUtilsFormat, AcceptsTheCommonArgumentTypes) {
    const std::string text = "str";
    unsigned short small = 65535;
    EXPECT_EQ(Format("%s|%s|%s|%s", text, std::string_view("view"), 'c', std::string("temp")),
              "str|view|c|temp");
    EXPECT_EQ(Format("%d|%u|%d", small, 7u, 'A' - 'A'), "65535|7|0");
    EXPECT_EQ(Format("%.1f|%.1f", 1.25f, static_cast<long double>(2.5)), "1.3|2.5");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "");
}

TEST(SysUtilsFormat, ArgumentsOwningTheirTextSurviveBeingMoved) {
    // The vector reallocates while it grows, moving arguments that hold their own copy.
    std::vector<FormatArg> args;
    for (int i = 0; i < 20; ++i) {
        args.emplace_back("item" + std::to_string(i));
    }
    // Indexes 0 and 19 pick the first and last of the 20 items built from temporary strings.
    EXPECT_EQ(FormatArgs("%0:s %19:s", args), "item0 item19");
}

} // namespace

// SplitTrimmed trims each piece and drops empty ones, so the blank piece and the trailing
// separator vanish. Other separator characters stay inside items, and empty input gives no items.
TEST(SplitTrimmedTest, DropsBlanksAndEmptyItems) {
    EXPECT_EQ(SplitTrimmed(" TA001, ,TA002 ,", ','), (std::vector<std::string>{"TA001", "TA002"}));
    EXPECT_EQ(SplitTrimmed("A;B", ','), (std::vector<std::string>{"A;B"}));
    EXPECT_TRUE(SplitTrimmed("", ';').empty());
}
