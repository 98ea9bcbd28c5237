// Writes the "Language" table file of the code-page tables:
//   [BIG5]  one line per Big5 index: the GB code of the Simplified form of that character
//   [GB]    one line per GB index (GB2312 area, then the GBK extension): the Big5 code of the
//           Traditional form of that character
// A line is the prefix and the character's own code as key, and "$" with four hexadecimal
// digits as value ("GBB7A2=$B56F"); 0000 where the character has no counterpart. The
// Simplified-Traditional mapping is ICU's "Hans-Hant" and "Hant-Hans" transliteration; a
// character whose converted form the other code page lacks maps to itself when that code
// page has it.
//
// Usage: MakeLanguageFile <output file>
#include "localisation/CodePageTables.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using IndexFunction = std::function<int(unsigned char, unsigned char)>;

class Transform {
public:
    explicit Transform(const char* id) {
        UErrorCode status = U_ZERO_ERROR;
        transliterator_.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            throw Exception(std::string("ICU has no transform ") + id + ": " + u_errorName(status));
    }

    std::string operator()(const std::string& utf8) const {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
        transliterator_->transliterate(text);
        std::string result;
        return text.toUTF8String(result);
    }

private:
    std::unique_ptr<icu::Transliterator> transliterator_;
};

/// The double-byte text of each index, found by walking every lead and trail byte; empty for
/// the indexes no pair has (the GB2312 rows 0xAA-0xAF).
std::vector<std::string> PairsByIndex(int count, const IndexFunction& indexOf) {
    std::vector<std::string> pairs(count);
    for (int b1 = 0x81; b1 <= 0xFE; ++b1) {
        for (int b2 = 0x40; b2 <= 0xFE; ++b2) {
            int index = indexOf(b1, b2);
            if (index >= 0 && index < count)
                pairs[index] = {static_cast<char>(b1), static_cast<char>(b2)};
        }
    }
    return pairs;
}

/// The character as UTF-8 when the pair is one character of the code page; empty otherwise.
std::string CharacterOf(const std::string& pair, int codePage) {
    std::string character = DecodeFromCodePage(pair, codePage);
    return EncodeToCodePage(character, codePage) == pair ? character : std::string();
}

/// The double-byte code of the character in the code page; 0 when it has none.
std::uint16_t CodeOf(const std::string& character, int codePage) {
    std::string bytes = EncodeToCodePage(character, codePage);
    if (bytes.size() != 2 || DecodeFromCodePage(bytes, codePage) != character)
        return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                      static_cast<unsigned char>(bytes[1]));
}

std::uint16_t TargetCode(const std::string& pair, int fromCodePage, int toCodePage,
                         const Transform& transform) {
    std::string character = CharacterOf(pair, fromCodePage);
    if (character.empty())
        return 0;
    std::uint16_t code = CodeOf(transform(character), toCodePage);
    return code != 0 ? code : CodeOf(character, toCodePage);
}

std::string TableSection(const std::string& prefix, const std::vector<std::string>& pairs,
                         int fromCodePage, int toCodePage, const Transform& transform) {
    std::string section = "[" + prefix + "]\n";
    for (const std::string& pair : pairs) {
        std::uint16_t key = 0;
        std::uint16_t code = 0;
        if (!pair.empty()) {
            key = static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]);
            code = TargetCode(pair, fromCodePage, toCodePage, transform);
        }
        section += prefix + IntToHex(key, 4) + "=$" + IntToHex(code, 4) + "\n";
    }
    return section;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: MakeLanguageFile <output file>\n";
        return 2;
    }
    try {
        auto big5Pairs = PairsByIndex(Big5Index(0xF9, 0xFE) + 1, Big5Index);
        auto gbPairs = PairsByIndex(GBIndex(0xA9, 0xA0) + 1, GBIndex);
        Transform toSimplified("Hant-Hans");
        Transform toTraditional("Hans-Hant");
        WriteFileText(argv[1], TableSection("BIG5", big5Pairs, 950, 936, toSimplified) + "\n" +
                                   TableSection("GB", gbPairs, 936, 950, toTraditional));
    } catch (const std::exception& error) {
        std::cerr << "MakeLanguageFile: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
