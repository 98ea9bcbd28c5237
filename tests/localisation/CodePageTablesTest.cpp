/*
 * Tests the code page tables in three groups. First come the functions mapping GB and Big5 byte
 * pairs to table positions, the pair tests and the hex codes. Next, GBToBig5, Big5ToGB and their
 * UTF-8 forms run over small Language files written per test. Last, the shipped table from
 * CLN_LANGUAGE_FILE is checked against ICU's Hans-Hant and Hant-Hans transforms over every GB2312
 * pair that round-trips through code page 936. The loaded tables are state shared by the whole
 * process, so each fixture unloads them around its tests.
 */
#include "localisation/CodePageTables.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/ScriptedDriver.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Narrows each int to a char, so values 0x80 and above become the high bytes of a code page text.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int byte : bytes)
        text += static_cast<char>(byte);
    return text;
}

// Expected byte texts are written as readable characters and encoded here.
std::string Gb(const std::string& utf8) {
    return EncodeToCodePage(utf8, 936);
}
std::string Big5(const std::string& utf8) {
    return EncodeToCodePage(utf8, 950);
}

// ---- index functions and byte tests ---------------------------------------------------------

TEST(CodePageIndexTest, GBIndexCoversTheGB2312AreaThenTheGBKExtension) {
    // In the GB2312 area, the expected indexes fit (b1-0xA1)*94+(b2-0xA1), with the refused rows
    // 0xAA-0xAF still counted: 0xB0 0xA1 gives 15*94 = 1410. The extension then starts at 8178 and
    // fits three blocks. Rows 0x81-0xA0 take 191 positions each (trail 0x40-0xFE) and end at
    // 8178+32*191-1 = 14289. Rows 0xAA-0xFE take 97 each (trail 0x40-0xA0) and end at 22534. Rows
    // 0xA8-0xA9, also 97 each, end at 22728.
    struct Case {
        int b1, b2, index;
    } cases[] = {
        {0xA1, 0xA1, 0},
        {0xB0, 0xA1, 1410},
        {0xF7, 0xFE, 8177},
        {0xA9, 0xFE, 845},
        {0x81, 0x40, 8178},
        {0xA0, 0xFE, 14289},
        {0xAA, 0x40, 14290},
        {0xFE, 0xA0, 22534},
        {0xA8, 0x40, 22535},
        {0xA9, 0xA0, 22728},
        // outside every area: user-defined rows, bad trail bytes, single-byte lead
        {0xAA, 0xA1, -1},
        {0xF8, 0xA1, -1},
        {0xB0, 0x3F, -1},
        {0x80, 0x40, -1},
        {0xB0, 0xFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GBIndex(c.b1, c.b2), c.index) << std::hex << c.b1 << " " << c.b2;
}

TEST(CodePageIndexTest, Big5IndexPutsBothTrailRangesOfARowTogether) {
    // Each row takes 157 positions: trail bytes 0x40-0x7E give 0-62 and 0xA1-0xFE give 63-156. So
    // 0xF9 0xFE gives 88*157+156 = 13972, and trail bytes 0x7F-0xA0 or 0xFF give -1.
    struct Case {
        int b1, b2, index;
    } cases[] = {
        {0xA1, 0x40, 0},   {0xA1, 0x7E, 62},  {0xA1, 0xA1, 63},    {0xA1, 0xFE, 156},
        {0xA2, 0x40, 157}, {0xA4, 0x40, 471}, {0xF9, 0xFE, 13972}, {0xA4, 0x7F, -1},
        {0xA4, 0xA0, -1},  {0xA4, 0xFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Big5Index(c.b1, c.b2), c.index) << std::hex << c.b1 << " " << c.b2;
    EXPECT_LT(Big5Index(0x81, 0x40), 0) << "lead bytes below 0xA1 are never in the table";
}

// Only the first two bytes are tested, so a trailing 'x' is ignored and a single byte fails.
// IsBig5Pair accepts lead byte 0x80, which Big5Index rejects.
TEST(CodePageIndexTest, PairTests) {
    EXPECT_TRUE(IsGBPair(Bytes({0x81, 0x40})));
    EXPECT_TRUE(IsGBPair(Bytes({0xB0, 0xA1, 'x'})));
    EXPECT_FALSE(IsGBPair(Bytes({0x81, 0x7F})));
    EXPECT_FALSE(IsGBPair(Bytes({0x80, 0xA1})));
    EXPECT_FALSE(IsGBPair(Bytes({0xB0})));
    EXPECT_FALSE(IsGBPair("ab"));

    EXPECT_TRUE(IsBig5Pair(Bytes({0x80, 0x40})));
    EXPECT_TRUE(IsBig5Pair(Bytes({0xA4, 0x7E})));
    EXPECT_TRUE(IsBig5Pair(Bytes({0xA4, 0xFE})));
    EXPECT_FALSE(IsBig5Pair(Bytes({0xA4, 0x7F})));
    EXPECT_FALSE(IsBig5Pair(Bytes({0xA4, 0xA0})));
    EXPECT_FALSE(IsBig5Pair(Bytes({0x7F, 0x40})));
    EXPECT_FALSE(IsBig5Pair(Bytes({0xA4})));
}

// CodeToDBCS always gives two bytes, high then low, even a zero high byte. HexToCode ignores the
// first character and reads the next four, so "A4A1" fails with only three left.
TEST(CodePageIndexTest, CodesAndTheirTexts) {
    EXPECT_EQ(CodeToDBCS(0xA4A1), Bytes({0xA4, 0xA1}));
    EXPECT_EQ(CodeToDBCS(0x0041), Bytes({0x00, 0x41}));
    EXPECT_EQ(HexToCode("$A4A1"), 0xA4A1);
    EXPECT_EQ(HexToCode("x00ff and more"), 0x00FF) << "only characters 2 to 5 count";
    for (const char* bad : {"", "$", "$A4A", "$G4A1", "$ A4A", "A4A1"})
        EXPECT_THROW(HexToCode(bad), EConvertError) << bad;
}

// A character missing from the code page becomes "?". CodePageToChar reads only the first
// character, giving 0 for empty text and U+FFFD for a lone lead byte.
TEST(CodePageIndexTest, CharactersInACodePage) {
    EXPECT_EQ(CharToCodePage(936, U'中'), Gb("中"));
    EXPECT_EQ(CharToCodePage(950, U'中'), Bytes({0xA4, 0xA4}));
    EXPECT_EQ(CharToCodePage(950, U'发'), "?") << "Big5 has no Simplified form";
    EXPECT_EQ(CharToCodePage(936, U'A'), "A");
    EXPECT_EQ(CodePageToChar(950, Bytes({0xA4, 0xA4, 0xA4, 0x40})), U'中');
    EXPECT_EQ(CodePageToChar(936, Gb("发")), U'发');
    EXPECT_EQ(CodePageToChar(936, ""), 0U);
    EXPECT_EQ(CodePageToChar(950, Bytes({0xA4})), 0xFFFDU);
}

// ---- conversions on tables of our own -------------------------------------------------------

/// The text of a "Language" file holding the given entries (pair -> target code); every other
/// index up to the highest one given maps to 0.
std::string LanguageFileText(const std::map<std::string, std::uint16_t>& big5,
                             const std::map<std::string, std::uint16_t>& gb) {
    // Each entry is stored at its pair's index, and the vector grows with zeros in the gaps. The
    // section is a header followed by one line per index in order, all with the same key.
    auto table = [](const std::string& prefix, const auto& entries, auto indexOf) {
        std::vector<std::uint16_t> codes;
        for (const auto& [pair, code] : entries) {
            std::size_t index = indexOf(pair[0], pair[1]);
            codes.resize(std::max(codes.size(), index + 1));
            codes[index] = code;
        }
        std::string text = "[" + prefix + "]\r\n";
        for (std::uint16_t code : codes)
            text += prefix + "=$" + IntToHex(code, 4) + "\r\n";
        return text;
    };
    // The BIG5 section is indexed by Big5 pairs and holds GB codes; the GB section is the reverse.
    return table("BIG5", big5, Big5Index) + "\r\n" + table("GB", gb, GBIndex);
}

class CodePageTablesTest : public ::testing::Test {
protected:
    TempFolder site;
    // The client root is site/client, where WriteLanguageFile puts the table.
    ScopedEnv registry{"MARVEST_REGISTRY",
                       site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" +
                                                      site.Path() + "client\n")};

    // Unloading before and after keeps tables loaded by other tests, or by this one, from leaking
    // across.
    void SetUp() override { UnloadLanguageTables(); }
    void TearDown() override { UnloadLanguageTables(); }

    void WriteLanguageFile(const std::string& text) { site.Write("client/Language", text); }
};

TEST_F(CodePageTablesTest, TableEntriesConvertBothWays) {
    // 发 (GB B7A2) <-> 發 (Big5 B56F); 后 (GB BAF3) -> 後 (Big5 AB E1)
    WriteLanguageFile(LanguageFileText({{Big5("發"), 0xB7A2}, {Big5("後"), 0xBAF3}},
                                       {{Gb("发"), 0xB56F}, {Gb("后"), 0xABE1}}));
    EXPECT_EQ(GBToBig5(Gb("发后")), Big5("發後"));
    EXPECT_EQ(Big5ToGB(Big5("發後")), Gb("发后"));
    EXPECT_EQ(GBToBig5Utf8("发后A"), "發後A");
    EXPECT_EQ(Big5ToGBUtf8("發後A"), "发后A");
}

TEST_F(CodePageTablesTest, UnmappedCharactersGoThroughUnicode) {
    WriteLanguageFile(LanguageFileText({{Big5("發"), 0xB7A2}}, {{Gb("发"), 0xB56F}}));
    // 中 has entry 0 (inside the table), 国 lies past its end; Big5 has 中 but not 国.
    EXPECT_EQ(GBToBig5(Gb("中发国")), Big5("中發") + "?");
    EXPECT_EQ(Big5ToGB(Big5("中發")), Gb("中发"));
    EXPECT_EQ(GBToBig5Utf8("中发国"), "中發国") << "the UTF-8 text keeps what Big5 lacks";
}

TEST_F(CodePageTablesTest, EuroSignAndSingleBytes) {
    WriteLanguageFile(LanguageFileText({{Big5("發"), 0xB7A2}}, {{Gb("发"), 0xB56F}}));
    // The single byte 0x80 converts to and from A3 E1 although neither table holds it.
    EXPECT_EQ(GBToBig5("\x80"), Bytes({0xA3, 0xE1}));
    EXPECT_EQ(Big5ToGB(Bytes({0xA3, 0xE1})), "\x80");
    EXPECT_EQ(GBToBig5Utf8("€5"), "€5");

    const std::string ascii = "Plain ASCII: 0-9, ~!?\t\r\n";
    EXPECT_EQ(GBToBig5(ascii), ascii);
    EXPECT_EQ(Big5ToGB(ascii), ascii);
    EXPECT_EQ(GBToBig5(""), "");

    // A lead byte with no trail is copied as is, and so is 0xB7 followed by 0x7F, since 0x7F
    // cannot pair.
    EXPECT_EQ(GBToBig5("a" + Gb("发") + "\xB7"), "a" + Big5("發") + "\xB7")
        << "a lone lead byte at the end is kept";
    EXPECT_EQ(Big5ToGB(Big5("發") + "\xB5"), Gb("发") + "\xB5");
    EXPECT_EQ(GBToBig5(Bytes({0xB7, 0x7F})), Bytes({0xB7, 0x7F})) << "0x7F is no trail byte";
}

TEST_F(CodePageTablesTest, Utf8ConversionKeepsWhatGBCannotHold) {
    WriteLanguageFile(LanguageFileText({{Big5("發"), 0xB7A2}}, {{Gb("发"), 0xB56F}}));
    // Characters with no GB form pass through unchanged between converted ones.
    EXPECT_EQ(GBToBig5Utf8("😀한发ß"), "😀한發ß");
    EXPECT_EQ(GBToBig5Utf8("\xFF"
                           "发\xE5"),
              "\xFF"
              "發\xE5")
        << "broken UTF-8 bytes are copied";
}

TEST_F(CodePageTablesTest, MissingFileIsReportedOnEveryAttemptAndUnicodeServes) {
    TScriptedDriver driver;
    driver.AnswerDialog(mrOk).AnswerDialog(mrOk);
    // Each of the two conversions tries to load the file and shows a dialog. With no table, 中
    // falls back to Unicode and exists in Big5, while 发 becomes "?".
    EXPECT_EQ(GBToBig5(Gb("中发")), Big5("中") + "?");
    EXPECT_EQ(GBToBig5Utf8("中发"), "中发");
    EXPECT_EQ(driver.Problems(), "");
    ASSERT_EQ(driver.Dialogs().size(), 2U);
    EXPECT_EQ(driver.Dialogs()[1].Text, "Can't find file Language !!");

    WriteLanguageFile(LanguageFileText({}, {{Gb("发"), 0xB56F}}));
    // Once the file exists, the next conversion loads it and shows no further dialog.
    EXPECT_EQ(GBToBig5(Gb("发")), Big5("發")) << "the file is read once it is there";
    EXPECT_EQ(driver.Dialogs().size(), 2U);
}

TEST_F(CodePageTablesTest, SectionHeadersBlankLinesAndKeysAreNotEntries) {
    // The key is never read: the position of a line is its index.
    WriteLanguageFile("[Tables]\n\n   \n[BIG5]\nBIG5_first=$0000\n" +
                      LanguageFileText({}, {{Gb("发"), 0xB56F}}) + "\n");
    EXPECT_EQ(GBToBig5(Gb("发")), Big5("發"));
}

TEST_F(CodePageTablesTest, TablesStayLoadedUntilUnloaded) {
    WriteLanguageFile(LanguageFileText({}, {{Gb("发"), 0xB56F}}));
    EXPECT_EQ(GBToBig5(Gb("发")), Big5("發"));
    DeleteFile(site.Path() + "client/Language");
    // The tables loaded on first use stay until UnloadLanguageTables.
    EXPECT_EQ(GBToBig5(Gb("发")), Big5("發")) << "the file is not read again";
}

TEST_F(CodePageTablesTest, BadValueFailsTheConversionWithAConversionError) {
    // The second BIG5 value cannot be parsed, so loading fails on the first conversion.
    WriteLanguageFile("[BIG5]\nBIG5A140=$A1A1\nBIG5A141=$XYZW\n[GB]\nGBA1A1=$A140\n");
    EXPECT_THROW(GBToBig5(Gb("发")), EConvertError);
    WriteLanguageFile(LanguageFileText({}, {{Gb("发"), 0xB56F}}));
    // The next conversion loads the good file afresh, so no partial table survived the failure.
    EXPECT_EQ(GBToBig5(Gb("发")), Big5("發")) << "nothing was kept from the bad file";
}

TEST_F(CodePageTablesTest, LineWithoutValueIsABadValue) {
    WriteLanguageFile("[GB]\nGBA1A1\n");
    // A line with no value fails the explicit load too.
    EXPECT_THROW(LoadLanguageTables(), EConvertError);
}

// ---- the generated tables against ICU's transform -------------------------------------------

class IcuTransform {
public:
    // createInstance reports failure only through status, which is turned into an exception
    // carrying ICU's error name.
    explicit IcuTransform(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            throw std::runtime_error(u_errorName(status));
    }
    // Converts UTF-8 to UTF-16, transliterates in place and converts back.
    std::string operator()(const std::string& utf8) const {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
        transliterator_->transliterate(text);
        std::string result;
        return text.toUTF8String(result);
    }

private:
    std::unique_ptr<icu::Transliterator> transliterator_;
};

/// The double-byte text of a character in the code page; empty when it has none.
std::string PairOf(const std::string& utf8, int codePage) {
    // Two bytes that decode back to the same text exclude single bytes and "?" substitutes.
    std::string bytes = EncodeToCodePage(utf8, codePage);
    return bytes.size() == 2 && DecodeFromCodePage(bytes, codePage) == utf8 ? bytes : "";
}

struct Gb2312Character {
    std::string Pair;
    std::string Utf8;
};

// Rows 0xA1-0xF7 without 0xAA-0xAF, trail bytes 0xA1-0xFE. Only pairs whose decoded character
// encodes back to the same pair are kept.
std::vector<Gb2312Character> Gb2312Area() {
    std::vector<Gb2312Character> characters;
    for (int b1 = 0xA1; b1 <= 0xF7; ++b1) {
        if (b1 > 0xA9 && b1 < 0xB0)
            continue;
        for (int b2 = 0xA1; b2 <= 0xFE; ++b2) {
            std::string pair = Bytes({b1, b2});
            std::string utf8 = DecodeFromCodePage(pair, 936);
            if (PairOf(utf8, 936) == pair)
                characters.push_back({pair, utf8});
        }
    }
    return characters;
}

class GeneratedTablesTest : public ::testing::Test {
protected:
    // Loads the shipped table once for the suite and unloads it afterwards.
    static void SetUpTestSuite() { LoadLanguageTablesFrom(CLN_LANGUAGE_FILE); }
    static void TearDownTestSuite() { UnloadLanguageTables(); }

    const IcuTransform toTraditional{"Hans-Hant"};
    const IcuTransform toSimplified{"Hant-Hans"};
    // Rebuilt for every test, since fixture members are constructed per test.
    const std::vector<Gb2312Character> area = Gb2312Area();
};

TEST_F(GeneratedTablesTest, SampleMatchesTheReferenceTransform) {
    struct Case {
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {"发", "發"},         {"国", "國"},     {"后", "後"},     {"电", "電"}, {"体", "體"},
        {"于", "於"},         {"干", "乾"},     {"范", "範"},     {"历", "歷"}, {"钟", "鐘"},
        {"洁净室", "潔淨室"}, {"检验", "檢驗"}, {"中文", "中文"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toTraditional(c.simplified), c.traditional) << "reference for " << c.simplified;
        EXPECT_EQ(GBToBig5(Gb(c.simplified)), Big5(c.traditional)) << c.simplified;
        EXPECT_EQ(GBToBig5Utf8(c.simplified), c.traditional) << c.simplified;
    }
    // Traditional to Simplified is many to one: 乾 stays 乾 one way and becomes 干 back.
    EXPECT_EQ(Big5ToGB(Big5("乾著後")), Gb("干着后"));
    EXPECT_EQ(Big5ToGBUtf8("乾著後"), "干着后");
}

// The expected value is ICU's Traditional form when Big5 holds it, otherwise the character itself.
// The thresholds make sure enough characters were checked.
TEST_F(GeneratedTablesTest, EveryGB2312CharacterMapsToItsTraditionalFormInBig5) {
    ASSERT_GT(area.size(), 7400U);
    int checked = 0;
    for (const auto& [pair, utf8] : area) {
        std::string expected = PairOf(toTraditional(utf8), 950);
        if (expected.empty())
            expected = PairOf(utf8, 950);
        if (expected.empty())
            continue; // neither form is in Big5
        EXPECT_EQ(GBToBig5(pair), expected) << utf8;
        ++checked;
    }
    EXPECT_GT(checked, 6700);
}

// Characters ICU maps only one way, or whose Traditional form Big5 lacks, are skipped. The joined
// text alternates pairs with 'a', checking that single bytes do not shift the pairing.
TEST_F(GeneratedTablesTest, RoundTripsOverTheGB2312Area) {
    int roundTrips = 0;
    std::string whole;
    std::string wholeBack;
    for (const auto& [pair, utf8] : area) {
        std::string traditional = toTraditional(utf8);
        if (PairOf(traditional, 950).empty() || toSimplified(traditional) != utf8)
            continue; // the reference does not map this character both ways
        EXPECT_EQ(Big5ToGB(GBToBig5(pair)), pair) << utf8;
        ++roundTrips;
        whole += pair + "a";
    }
    EXPECT_GT(roundTrips, 6700);
    EXPECT_EQ(Big5ToGB(GBToBig5(whole)), whole) << "one text: pairs and single bytes in turn";
}

TEST_F(GeneratedTablesTest, Utf8ConversionAgreesWithTheByteConversion) {
    for (const auto& [pair, utf8] : area) {
        std::string big5 = GBToBig5(pair);
        // A "?" from the byte conversion means the UTF-8 conversion must keep the original
        // character.
        std::string traditional = big5 == "?" ? utf8 : DecodeFromCodePage(big5, 950);
        EXPECT_EQ(GBToBig5Utf8(utf8), traditional) << utf8;
        if (big5 == "?")
            continue;
        std::string back = Big5ToGB(big5);
        std::string simplified = back == "?" ? traditional : DecodeFromCodePage(back, 936);
        EXPECT_EQ(Big5ToGBUtf8(traditional), simplified) << utf8;
    }
}

TEST_F(GeneratedTablesTest, LoadingFindsTheFileInTheClientRoot) {
    TempFolder site;
    // Here the client root is the site itself, and the table is written straight into it.
    ScopedEnv registry(
        "MARVEST_REGISTRY",
        site.Write("registry.ini", "[Software\\KTR\\Marvest]\nClientPath=" + site.Path() + "\n"));
    site.Write("Language", ReadFileText(CLN_LANGUAGE_FILE));
    // Unloading makes the next conversion load from the client root.
    UnloadLanguageTables();
    EXPECT_EQ(GBToBig5Utf8("洁净室检验"), "潔淨室檢驗");
    UnloadLanguageTables();
    // Reloads the shipped table for the rest of the suite, which loaded it only once.
    LoadLanguageTablesFrom(CLN_LANGUAGE_FILE);
}

} // namespace
