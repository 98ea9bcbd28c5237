/*
 * Converts double-byte GB and Big5 texts into each other, and UTF-8 texts between the same
 * character sets, using tables read from a "Language" file. A parsed Tables pair replaces the
 * loaded one whole under a mutex. Each conversion holds a shared pointer to it and loads the file
 * on first need. Byte conversions look each pair up by its table index and fall back to a round
 * trip through Unicode. UTF-8 conversions use per-character maps built once per Tables from those
 * byte conversions.
 */
#include "localisation/CodePageTables.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/Dialogs.h"
#include "runtime/LibStrs.h"
#include "runtime/MarvestINI.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr char gbEuro = '\x80';
constexpr std::string_view big5Euro = "\xA3\xE1";
constexpr char32_t replacementChar = 0xFFFD;

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// ---- UTF-8 -------------------------------------------------------------------------------

/// The character at the start of the text and its length in bytes; length 0 for a broken
/// sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    // The lead byte sets the length: below 0x80 one, 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0 to
    // 0xF4 four; 0x80 to 0xC1 and anything above 0xF4 count as broken. Callers pass non-empty
    // text, as byte(0) is read before any size check.
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || length > text.size() || lead > 0xF4) {
        length = 0;
        return replacementChar;
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            length = 0;
            return replacementChar;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

void AppendUtf8(std::string& text, char32_t c) {
    // One to four bytes by range: 0x41 stays one byte, 0xE9 becomes C3 A9, 0x800 to 0xFFFF take
    // three.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---- the tables ----------------------------------------------------------------------------

/// One character to another, indexed by the code point; 0 where nothing changes. GBK and
/// Big5 hold characters of the basic multilingual plane only.
using CharMap = std::vector<char32_t>;

struct Tables {
    std::vector<std::uint16_t> Big5; ///< the GB code of each Big5 character
    std::vector<std::uint16_t> GB;   ///< the Big5 code of each GB character

    /// The same conversions per Unicode character, for the UTF-8 texts; built when first
    /// asked for.
    const CharMap& GBToBig5Chars() const;
    const CharMap& Big5ToGBChars() const;

private:
    void BuildCharMaps() const;
    mutable std::once_flag charMapsBuilt_;
    mutable CharMap gbToBig5Chars_;
    mutable CharMap big5ToGBChars_;
};

// The mutex guards only copying and swapping the pointer; a published Tables is not changed
// afterwards, apart from the character maps built behind call_once.
std::mutex tablesMutex;
/// Replaced whole when loaded, so a conversion keeps a consistent pair of tables.
std::shared_ptr<const Tables> loadedTables;

std::shared_ptr<const Tables> LoadedTables() {
    std::lock_guard lock(tablesMutex);
    return loadedTables;
}

/// The loaded tables, loading them first when there are none; empty tables when the file is
/// missing.
std::shared_ptr<const Tables> RequireTables() {
    // While nothing is loaded, each call tries LoadLanguageTables again, which shows its message
    // again when the file is missing.
    if (auto tables = LoadedTables())
        return tables;
    LoadLanguageTables();
    if (auto tables = LoadedTables())
        return tables;
    // A shared empty pair: Entry then finds no code, so every pair goes through Unicode.
    static const auto none = std::make_shared<const Tables>();
    return none;
}

std::uint16_t Entry(const std::vector<std::uint16_t>& table, int index) {
    // Negative or too-large indexes read as 0, the same as no entry.
    return index >= 0 && index < static_cast<int>(table.size()) ? table[index] : 0;
}

/// The character of the pair carried to the other code page through Unicode.
std::string ThroughUnicode(std::string_view pair, int fromCodePage, int toCodePage) {
    // Decodes the pair as one character and encodes it in the other code page; 936 is GB and 950
    // Big5 throughout.
    return CharToCodePage(toCodePage, CodePageToChar(fromCodePage, std::string(pair)));
}

std::string GBPairToBig5(const Tables& tables, std::string_view pair) {
    std::uint16_t code = Entry(tables.GB, GBIndex(pair[0], pair[1]));
    return code != 0 ? CodeToDBCS(code) : ThroughUnicode(pair, 936, 950);
}

std::string Big5PairToGB(const Tables& tables, std::string_view pair) {
    int index = Big5Index(pair[0], pair[1]);
    bool inTable = index >= 0 && index < static_cast<int>(tables.Big5.size());
    // The euro pair is special-cased only when its index lies inside the loaded Big5 table; with
    // empty tables it goes through Unicode like any other pair.
    if (inTable && pair == big5Euro)
        return std::string(1, gbEuro);
    std::uint16_t code = Entry(tables.Big5, index);
    return code != 0 ? CodeToDBCS(code) : ThroughUnicode(pair, 950, 936);
}

std::string ConvertGBToBig5(const Tables& tables, std::string_view text) {
    std::string result;
    result.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        // The single euro byte is tested before IsGBPair and becomes two bytes, which the extra
        // reserve allows for.
        if (rest[0] == gbEuro) {
            result += big5Euro;
            ++i;
        } else if (IsGBPair(rest)) {
            result += GBPairToBig5(tables, rest.substr(0, 2));
            i += 2;
        } else {
            result += rest[0];
            ++i;
        }
    }
    return result;
}

std::string ConvertBig5ToGB(const Tables& tables, std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        if (IsBig5Pair(rest)) {
            result += Big5PairToGB(tables, rest.substr(0, 2));
            i += 2;
        } else {
            result += rest[0];
            ++i;
        }
    }
    return result;
}

/// Where the table maps a character, the character it maps to. Characters the table leaves
/// unmapped go through Unicode, which keeps them or loses them, so they need no entry.
template <class IndexOf>
CharMap BuildCharMap(const std::vector<std::uint16_t>& table, IndexOf indexOf,
                     std::string (*convertPair)(const Tables&, std::string_view),
                     const Tables& tables, int fromCodePage, int toCodePage) {
    // Every lead from 0x81 to 0xFE with every trail from 0x40 to 0xFE is tried; pairs whose entry
    // is 0, or outside the table, are skipped.
    CharMap map(0x10000, 0);
    for (int b1 = 0x81; b1 <= 0xFE; ++b1) {
        for (int b2 = 0x40; b2 <= 0xFE; ++b2) {
            if (Entry(table, indexOf(b1, b2)) == 0)
                continue;
            std::string pair{static_cast<char>(b1), static_cast<char>(b2)};
            char32_t source = CodePageToChar(fromCodePage, pair);
            // Only a pair that decodes to one basic-plane character and encodes back to the same
            // bytes is used, so each character is keyed by its own canonical pair.
            if (source == replacementChar || source >= 0x10000 ||
                CharToCodePage(fromCodePage, source) != pair)
                continue;
            std::string converted = convertPair(tables, pair);
            char32_t target = CodePageToChar(toCodePage, converted);
            // Targets the other code page cannot show ('?' or the replacement character) are left
            // out, so such characters stay unchanged in UTF-8.
            if (target != replacementChar && target != '?')
                map[source] = target;
        }
    }
    return map;
}

void Tables::BuildCharMaps() const {
    gbToBig5Chars_ = BuildCharMap(
        GB, [](int b1, int b2) { return GBIndex(b1, b2); }, GBPairToBig5, *this, 936, 950);
    big5ToGBChars_ = BuildCharMap(
        Big5, [](int b1, int b2) { return Big5Index(b1, b2); }, Big5PairToGB, *this, 950, 936);
}

const CharMap& Tables::GBToBig5Chars() const {
    // One flag serves both getters: the first call of either builds both maps, and concurrent
    // callers wait for it.
    std::call_once(charMapsBuilt_, [this] { BuildCharMaps(); });
    return gbToBig5Chars_;
}

const CharMap& Tables::Big5ToGBChars() const {
    std::call_once(charMapsBuilt_, [this] { BuildCharMaps(); });
    return big5ToGBChars_;
}

/// Every character the map changes is replaced; everything else, broken bytes included, is
/// copied.
std::string MapUtf8(const std::string& text, const CharMap& map) {
    std::string result;
    result.reserve(text.size());
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t length = 0;
        char32_t c = DecodeUtf8(rest, length);
        // A broken sequence copies one byte and resumes at the next, so a bad byte never swallows
        // the valid characters after it.
        if (length == 0) {
            result += rest[0];
            rest.remove_prefix(1);
            continue;
        }
        char32_t mapped = c < map.size() ? map[c] : 0;
        if (mapped != 0)
            AppendUtf8(result, mapped);
        else
            result.append(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return result;
}

// ---- the "Language" file -----------------------------------------------------------------

bool IsEntryLine(const std::string& line) {
    return !line.empty() && line[0] != '[' && !Trim(line).empty();
}

std::uint16_t CodeOfLine(const std::string& line) {
    // The code is the second '='-separated item of the line.
    return HexToCode(GetDelimitedItem(line, "=", 2));
}

/// The Big5 lines come first: the first Big5-count entry lines make the Big5 table, the
/// following GB-count lines the GB table.
std::shared_ptr<Tables> ParseLanguageFile(const TStringList& lines) {
    std::vector<const std::string*> entries;
    std::size_t big5Count = 0;
    std::size_t gbCount = 0;
    for (const std::string& line : lines) {
        if (!IsEntryLine(line))
            continue;
        entries.push_back(&line);
        // Counts come from the prefixes, but the split below goes by position: the first big5Count
        // entries form the Big5 table whatever their prefix, so every BIG5 line must come before
        // the GB ones.
        if (line.starts_with("BIG5"))
            ++big5Count;
        else if (line.starts_with("GB"))
            ++gbCount;
    }
    auto tables = std::make_shared<Tables>();
    tables->Big5.reserve(big5Count);
    tables->GB.reserve(gbCount);
    for (std::size_t i = 0; i < big5Count; ++i)
        tables->Big5.push_back(CodeOfLine(*entries[i]));
    for (std::size_t i = big5Count; i < big5Count + gbCount; ++i)
        tables->GB.push_back(CodeOfLine(*entries[i]));
    return tables;
}

/// The "Language" file of the client root, else the one beside the running program; empty
/// when neither exists.
std::string FindLanguageFile() {
    TMarvestIniC settings;
    // The client path from the settings is tried before the program's folder; an empty root is
    // skipped.
    for (const std::string& root : {settings.ClientPath, ExtractFilePath(GetModuleFileName())}) {
        if (!root.empty() && FileExists(IncludeTrailingPathDelimiter(root) + "Language"))
            return IncludeTrailingPathDelimiter(root) + "Language";
    }
    return "";
}

} // namespace

int GBIndex(unsigned char b1, unsigned char b2) {
    // Four ranges laid end to end: 87 rows of 94 give the 8178 start of the second, 32 rows of 191
    // the 14290 of the third, 85 rows of 97 the 22535 of the fourth. Example: B0 A1 gives 15 * 94
    // = 1410.
    if ((InRange(b1, 0xA1, 0xA9) || InRange(b1, 0xB0, 0xF7)) && InRange(b2, 0xA1, 0xFE))
        return (b1 - 0xA1) * 94 + (b2 - 0xA1);
    if (InRange(b1, 0x81, 0xA0) && InRange(b2, 0x40, 0xFE))
        return 8178 + (b1 - 0x81) * 191 + (b2 - 0x40);
    if (InRange(b1, 0xAA, 0xFE) && InRange(b2, 0x40, 0xA0))
        return 14290 + (b1 - 0xAA) * 97 + (b2 - 0x40);
    if (InRange(b1, 0xA8, 0xA9) && InRange(b2, 0x40, 0xA0))
        return 22535 + (b1 - 0xA8) * 97 + (b2 - 0x40);
    return -1;
}

int Big5Index(unsigned char b1, unsigned char b2) {
    // Trails 0x40 to 0x7E take slots 0 to 62 of a row and 0xA1 to 0xFE slots 63 to 156, 157 per
    // row counted from lead 0xA1: A4 A1 gives 3 * 157 + 63 = 534. Entry turns any index outside
    // the table into 0.
    if (InRange(b2, 0x40, 0x7E))
        return (b1 - 0xA1) * 157 + (b2 - 0x40);
    if (InRange(b2, 0xA1, 0xFE))
        return (b1 - 0xA1) * 157 + (b2 - 0x62);
    return -1;
}

bool IsGBPair(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) >= 0x81 && bytes[1] != 0x7F;
}

bool IsBig5Pair(std::string_view bytes) {
    // Unlike IsGBPair, the lead may be 0x80, and the trail must lie in one of the two ranges
    // Big5Index accepts.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) < 0x80)
        return false;
    unsigned char b2 = bytes[1];
    return InRange(b2, 0x40, 0x7E) || InRange(b2, 0xA1, 0xFE);
}

std::string CodeToDBCS(std::uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::uint16_t HexToCode(const std::string& value) {
    // Copy(value, 2, 4) must yield four hex digits, else EConvertError; a value too short fails
    // the size test.
    std::string digits = Copy(value, 2, 4);
    bool valid = digits.size() == 4;
    for (char digit : digits)
        valid = valid && std::isxdigit(static_cast<unsigned char>(digit));
    if (!valid)
        throw EConvertError("'" + value + "' is not a valid character code");
    return static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
}

std::string CharToCodePage(int codePage, char32_t wideChar) {
    std::string utf8;
    AppendUtf8(utf8, wideChar);
    return EncodeToCodePage(utf8, codePage);
}

char32_t CodePageToChar(int codePage, const std::string& bytes) {
    std::string utf8 = DecodeFromCodePage(bytes, codePage);
    // An empty decode gives 0; otherwise only the first character of the result counts.
    if (utf8.empty())
        return 0;
    std::size_t length = 0;
    return DecodeUtf8(utf8, length);
}

void LoadLanguageTables() {
    std::string fileName = FindLanguageFile();
    if (fileName.empty()) {
        // A missing file only shows a message; the tables stay unloaded and conversions use the
        // empty pair.
        ShowMessage("Can't find file Language !!");
        return;
    }
    LoadLanguageTablesFrom(fileName);
}

void LoadLanguageTablesFrom(const std::string& fileName) {
    TStringList lines;
    lines.LoadFromFile(fileName);
    // Parsed before the lock is taken; only the swap holds it, and conversions holding the old
    // pair finish with it.
    std::shared_ptr<const Tables> tables = ParseLanguageFile(lines);
    std::lock_guard lock(tablesMutex);
    loadedTables = std::move(tables);
}

void UnloadLanguageTables() {
    std::lock_guard lock(tablesMutex);
    // Conversions already running keep the pair they hold; the next one loads the file again.
    loadedTables.reset();
}

std::string GBToBig5(const std::string& gbText) {
    return ConvertGBToBig5(*RequireTables(), gbText);
}

std::string Big5ToGB(const std::string& big5Text) {
    return ConvertBig5ToGB(*RequireTables(), big5Text);
}

std::string GBToBig5Utf8(const std::string& text) {
    return MapUtf8(text, RequireTables()->GBToBig5Chars());
}

std::string Big5ToGBUtf8(const std::string& text) {
    return MapUtf8(text, RequireTables()->Big5ToGBChars());
}
