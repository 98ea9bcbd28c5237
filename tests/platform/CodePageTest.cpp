/*
 * Tests the conversions between UTF-8 text and Windows code pages. They cover encoding and
 * decoding known bytes, putting '?' for characters a code page lacks and the replacement character
 * for bytes it cannot decode, and measuring and cutting text by its encoded length. They also
 * cover choosing the system code page through an environment override, mapping charset names to
 * code pages, and checking and counting UTF-8. Text is held as UTF-8 in std::string and the code
 * page form as a byte string. ScopedEnvironment lets the system code page test change
 * CLN_SYSTEM_CODEPAGE and restores the old value when its block ends, so later tests are not
 * affected.
 */
#include "platform/rtl/CodePage.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

/// Sets an environment variable for the life of the object, then puts back the old value.
class ScopedEnvironment {
public:
    // Only the pointer is kept, so name must outlive the object; every caller here passes a string
    // literal. An empty value sets the variable to the empty string rather than removing it.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        // An absent variable leaves old_ empty, and the destructor then removes the variable
        // instead of setting it back.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was absent before construction, which is distinct from holding an
    // empty string.
    std::optional<std::string> old_;
};

struct Encoding {
    std::string text;
    int codePage;
    std::string bytes;
};

TEST(CodePageTest, EncodesAndDecodesKnownBytes) {
    // Each case must survive encoding, decoding and the repertoire check unchanged, so every
    // character in it has to exist in its code page.
    const Encoding cases[] = {
        {"洁净室", 936, "\xBD\xE0\xBE\xBB\xCA\xD2"},
        {"潔淨室", 950, "\xBC\xE4\xB2\x62\xAB\xC7"},
        {"Größe", 1252,
         "Gr\xF6\xDF"
         "e"},
        {"╔═╗½", 437, "\xC9\xCD\xBB\xAB"},
        {"µm 洁净", CP_UTF8, "µm 洁净"},
        // glibc's CP936 maps 0x80 to the euro sign both ways, like the Windows code page.
        {"€", 936, "\x80"},
        {"€", 950, "\xA3\xE1"},
        {"€", 1252, "\x80"},
        {"ISO 14644-1 洁净度 5 级", 936, "ISO 14644-1 \xBD\xE0\xBE\xBB\xB6\xC8 5 \xBC\xB6"},
    };
    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.codePage));
        EXPECT_EQ(EncodeToCodePage(c.text, c.codePage), c.bytes);
        EXPECT_EQ(DecodeFromCodePage(c.bytes, c.codePage), c.text);
        // A text made only of characters the code page holds comes back from ToCodePageRepertoire
        // exactly as given.
        EXPECT_EQ(ToCodePageRepertoire(c.text, c.codePage), c.text);
    }
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        std::string text;
        int codePage;
        std::string survives;
    };
    // The expected text is what is left after a round trip through the code page: each missing
    // character becomes one '?', and characters the page holds stay as they were.
    const Case cases[] = {
        {"实验室", 950, "??室"}, // simplified forms are not in Big5
        {"a㗎b", 936, "a?b"},    // CJK extension A lies outside GBK
        {"𠝹", 936, "?"},        // one '?' for a four-byte character
        {"洁净 room", 1252, "?? room"},
        {"€5", 437, "?5"},
        // GBK holds the traditional forms as well, so they survive code page 936.
        {"潔淨室", 936, "潔淨室"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.codePage));
        EXPECT_EQ(ToCodePageRepertoire(c.text, c.codePage), c.survives);
    }
    // Encoding uses the same rule as ToCodePageRepertoire, so the missing character gives a single
    // '?' byte.
    EXPECT_EQ(EncodeToCodePage("a㗎b", 936), "a?b");
}

TEST(CodePageTest, InvalidBytesDecodeToReplacementCharacters) {
    struct Case {
        std::string bytes;
        int codePage;
        std::string text;
    };
    // Decoding never throws on bad input; each case shows how many replacement characters appear
    // and which of the following bytes are still read as text.
    const Case cases[] = {
        {"a\xFF"
         "b",
         936, "a" + replacement + "b"},
        {"\x81\x30x", 936, replacement + "0x"}, // a GBK lead byte with an impossible trail byte
        {"ab\x81", 936, "ab" + replacement},    // incomplete at the end
        {"\xBD\xE0\xBE", 936, "洁" + replacement},
        {"\xA3", 950, replacement},
        {"a\xC3", CP_UTF8, "a" + replacement},
        {"\xC0\xAF", CP_UTF8, replacement + replacement},
        {"\x81", 1252, replacement}, // a hole in CP1252
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.codePage));
        EXPECT_EQ(DecodeFromCodePage(c.bytes, c.codePage), c.text);
    }
}

// Unlike decoding, encoding marks every byte of broken UTF-8 with its own '?', even when the
// target is UTF-8 itself.
TEST(CodePageTest, InvalidUtf8EncodesAsOneQuestionMarkPerByte) {
    EXPECT_EQ(EncodeToCodePage("a\xC3", 936), "a?");
    // The three bytes of the surrogate give three '?', and the valid character after it is still
    // encoded normally.
    EXPECT_EQ(EncodeToCodePage("\xED\xA0\x80洁", 936), "???\xBD\xE0"); // an encoded surrogate
    EXPECT_EQ(EncodeToCodePage("x\xFF", CP_UTF8), "x?");
}

TEST(CodePageTest, LongTextsSurviveTheRoundTrip) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "洁净室 No." + std::to_string(i) + " 合格; ";
    std::string bytes = EncodeToCodePage(text, 936);
    // Each Chinese character takes two bytes in code page 936 against three in UTF-8, so the
    // encoded form is the shorter one.
    EXPECT_LT(bytes.size(), text.size());
    EXPECT_EQ(DecodeFromCodePage(bytes, 936), text);
    // A single bad byte after the valid bytes adds exactly one replacement and leaves the earlier
    // text intact.
    EXPECT_EQ(DecodeFromCodePage(bytes + "\xFF", 936), text + replacement);

    // Texts that grow threefold when decoded, by good and by bad bytes.
    std::string boxes, badBytes;
    for (int i = 0; i < 30000; ++i) {
        boxes += "╔";
        badBytes += replacement;
    }
    // 30000 input bytes must give 90000 output bytes here, so the decoded result has to be able to
    // grow well past the input size.
    EXPECT_EQ(DecodeFromCodePage(std::string(30000, '\xC9'), 437), boxes);
    EXPECT_EQ(DecodeFromCodePage(std::string(30000, '\xFF'), 936), badBytes);
}

TEST(CodePageTest, UnknownCodePagesAreRejected) {
    EXPECT_TRUE(IsCodePageSupported(936));
    EXPECT_TRUE(IsCodePageSupported(CP_UTF8));
    // Both a number with no conversion and a negative number are reported as unsupported rather
    // than raising an error.
    EXPECT_FALSE(IsCodePageSupported(12345));
    EXPECT_FALSE(IsCodePageSupported(-1));
    // Converting with an unsupported code page throws instead of falling back to '?' or
    // replacement characters.
    EXPECT_THROW(EncodeToCodePage("a", 12345), EConvertError);
    EXPECT_THROW(DecodeFromCodePage("a", 12345), EConvertError);
}

TEST(CodePageTest, ByteLengthCountsTheEncodedForm) {
    EXPECT_EQ(CodePageByteLength("洁净室", 936), 6u);
    EXPECT_EQ(CodePageByteLength("洁净室", CP_UTF8), 9u);
    EXPECT_EQ(CodePageByteLength("a€", 1252), 2u);
    // The character missing from 1252 is counted as the single '?' it would be encoded as, so 1 +
    // 1 = 2.
    EXPECT_EQ(CodePageByteLength("洁a", 1252), 2u); // '?' takes one byte
    EXPECT_EQ(CodePageByteLength("", 936), 0u);
}

TEST(CodePageTest, TruncationNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        int codePage;
        std::string prefix;
    };
    // The prefix is returned as UTF-8 text but is measured in the target code page. For example,
    // "洁净室" in 936 needs 2 + 2 + 2 bytes, so a limit of 5 keeps only the first two characters.
    // "a㗎b" with a limit of 2 keeps "a㗎", because the missing character counts as its one-byte
    // '?'.
    const Case cases[] = {
        {"洁净室", 6, 936, "洁净室"}, {"洁净室", 5, 936, "洁净"},
        {"洁净室", 1, 936, ""},       {"a洁b", 2, 936, "a"},
        {"a洁b", 3, 936, "a洁"},      {"a㗎b", 2, 936, "a㗎"}, // stored as "a?", which fits
        {"ab", 0, 936, ""},           {"洁净室", 8, CP_UTF8, "洁净"},
        {"aé", 2, CP_UTF8, "a"},      {"𠝹x", 3, CP_UTF8, ""},
        {"𠝹x", 4, CP_UTF8, "𠝹"},    {"Größe", 3, 1252, "Grö"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " to " + std::to_string(c.maxBytes) + " bytes of " +
                     std::to_string(c.codePage));
        EXPECT_EQ(TruncateToCodePageBytes(c.text, c.maxBytes, c.codePage), c.prefix);
    }
}

TEST(CodePageTest, SystemCodePageFollowsTheOverride) {
    // The value read with the override set to empty is the locale's choice, which the unusable
    // overrides below must fall back to.
    int fromLocale = 0;
    {
        ScopedEnvironment cleared("CLN_SYSTEM_CODEPAGE", "");
        fromLocale = SystemCodePage();
    }
    {
        ScopedEnvironment chinese("CLN_SYSTEM_CODEPAGE", "936");
        EXPECT_EQ(SystemCodePage(), 936);
        // CP_ACP is resolved through the same override, so encoding with it uses code page 936
        // here.
        EXPECT_EQ(EncodeToCodePage("洁", CP_ACP), "\xBD\xE0");
    }
    // An override is ignored when it is empty, is not a plain number ("95O" has a letter O), names
    // an unsupported code page, or is zero or negative.
    for (const char* unusable : {"", "95O", "12345", "0", "-1"}) {
        ScopedEnvironment override("CLN_SYSTEM_CODEPAGE", unusable);
        EXPECT_EQ(SystemCodePage(), fromLocale) << '"' << unusable << '"';
    }
}

TEST(CodePageTest, CharsetsMapToWindowsCodePages) {
    struct Case {
        const char* charset;
        int codePage;
    };
    // Charset names are matched without regard to case, and the GB family all map to 936. UTF-8,
    // ASCII, Latin-1 and the empty name all map to 1252.
    const Case cases[] = {
        {"GBK", 936},         {"gb2312", 936},     {"GB18030", 936},
        {"BIG5", 950},        {"BIG5-HKSCS", 950}, {"SHIFT_JIS", 932},
        {"EUC-KR", 949},      {"UTF-8", 1252},     {"ANSI_X3.4-1968", 1252},
        {"ISO-8859-1", 1252}, {"", 1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePageFromCharset(c.charset), c.codePage) << c.charset;
}

TEST(CodePageTest, RecognisesWellFormedUtf8) {
    for (const char* valid : {"", "abc", "洁净室", "𠝹", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsValidUtf8(valid)) << valid;
    // Each entry breaks a different rule: a stray continuation byte, an overlong form, a
    // surrogate, a code point past the limit, a sequence cut short, a byte that never starts a
    // sequence, and bytes from another encoding.
    const std::string invalid[] = {
        "\x80",             // a continuation byte alone
        "\xC0\xAF",         // overlong '/'
        "\xE0\x80\xAF",     // overlong, three bytes
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xE6\xB4",         // cut short
        "a\xFF",
        "\xBD\xE0", // GBK, not UTF-8
    };
    for (const std::string& text : invalid)
        EXPECT_FALSE(IsValidUtf8(text));
}

TEST(CodePageUtf8, Utf8CharCountCountsCharactersNotBytes) {
    struct Case {
        const char* Text;
        int Characters;
    } cases[] = {
        {"", 0}, {"plan", 4}, {"计划A", 3}, {"Straße", 6}, {"𠀀x", 2}, {"每月计划（洁净室）", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8CharCount(c.Text), c.Characters) << c.Text;
}

} // namespace
