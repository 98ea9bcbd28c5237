/*
 * Converts between key codes, menu short-cuts, their texts and typed characters, and edits UTF-8
 * text the way typing does. A short-cut packs the key into the low byte and the Shift, Ctrl and
 * Alt bits above it; ShortCutToText and TextToShortCut turn that into and out of names such as
 * "Ctrl+Shift+F3" through KeyName and KeyFromName. ShortCutType hands these two to property
 * streaming. KeyToChar, the UTF-8 converters, TextAfterTyping and WithoutLastChar work out what a
 * key press leaves in an edit.
 */
#include "platform/controls/Keys.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

const std::vector<std::pair<Word, const char*>>& KeyNames() {
    static const std::vector<std::pair<Word, const char*>> names = {
        {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
        {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
        {VK_HOME, "Home"},   {VK_LEFT, "Left"},  {VK_UP, "Up"},        {VK_RIGHT, "Right"},
        {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
    };
    return names;
}

// Letters and digits name themselves. F1 to F24 are computed from VK_F1, so VK_F1 + 4 gives "F5".
// The rest come from the table, and unknown keys give an empty name.
std::string KeyName(Word key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F1 + 23)
        return "F" + std::to_string(key - VK_F1 + 1);
    for (const auto& [code, name] : KeyNames())
        if (code == key)
            return name;
    return "";
}

// Inverse of KeyName, ignoring case: "f5" gives VK_F1 + 4, and "x" gives 'X'. A lone "F" is the
// letter, because the one-character test runs first. Unknown names give 0.
Word KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return static_cast<Word>(c);
    }
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        int number = 0;
        if (TryStrToInt(name.substr(1), number) && number >= 1 && number <= 24)
            return static_cast<Word>(VK_F1 + number - 1);
    }
    for (const auto& [code, keyName] : KeyNames())
        if (SameText(keyName, name))
            return code;
    return 0;
}

} // namespace

const TEnumInfo& TypeInfoOf(TShiftStateFlag) {
    static const TEnumInfo info{
        "TShiftStateFlag",
        {"ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble"}};
    return info;
}

// The key must fit in the low byte, since the modifier bits live above it; a wider key yields 0,
// meaning no short-cut.
TShortCut ShortCut(Word key, TShiftState shift) {
    if (key & 0xFF00)
        return 0;
    TShortCut result = key;
    if (shift.Contains(ssShift))
        result |= scShift;
    if (shift.Contains(ssCtrl))
        result |= scCtrl;
    if (shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut shortCut, Word& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & scShift)
        shift.Include(ssShift);
    if (shortCut & scCtrl)
        shift.Include(ssCtrl);
    if (shortCut & scAlt)
        shift.Include(ssAlt);
}

// Modifiers are always written in the order Shift, Ctrl, Alt, so 0x6072 (Ctrl, Shift, VK_F3) gives
// "Shift+Ctrl+F3". A key without a name gives "" even when modifiers are set.
std::string ShortCutToText(TShortCut shortCut) {
    std::string name = KeyName(shortCut & 0xFF);
    if (name.empty())
        return "";
    std::string text;
    if (shortCut & scShift)
        text += "Shift+";
    if (shortCut & scCtrl)
        text += "Ctrl+";
    if (shortCut & scAlt)
        text += "Alt+";
    return text + name;
}

TShortCut TextToShortCut(std::string_view text) {
    TShortCut modifiers = 0;
    std::string rest = Trim(text);
    // Peels one "modifier+" prefix per pass. The loop stops at the last '+', or at a trailing '+',
    // leaving the key name in rest. An unknown modifier rejects the whole text.
    for (;;) {
        std::size_t plus = rest.find('+');
        if (plus == std::string::npos || plus + 1 == rest.size())
            break;
        std::string modifier = rest.substr(0, plus);
        if (SameText(modifier, "Shift"))
            modifiers |= scShift;
        else if (SameText(modifier, "Ctrl"))
            modifiers |= scCtrl;
        else if (SameText(modifier, "Alt"))
            modifiers |= scAlt;
        else
            return 0;
        rest = rest.substr(plus + 1);
    }
    Word key = KeyFromName(rest);
    return key ? static_cast<TShortCut>(key | modifiers) : 0;
}

const TIntegerType& ShortCutType() {
    static const TIntegerType type{"TShortCut",
                                   [](std::string_view ident, int& value) {
                                       // A blank identifier reads as 0, meaning no short-cut. Any
                                       // other text that is no short-cut fails the read.
                                       value = TextToShortCut(ident);
                                       return value != 0 || Trim(ident).empty();
                                   },
                                   [](int value, std::string& ident) {
                                       // Writing fails for a value whose key has no name, 0
                                       // included.
                                       ident = ShortCutToText(static_cast<TShortCut>(value));
                                       return !ident.empty();
                                   }};
    return type;
}

char32_t KeyToChar(Word key, TShiftState shift) {
    bool upper = shift.Contains(ssShift);
    // Alt combinations type nothing. The Shift test is read first because Ctrl+letter still yields
    // a control code, e.g. Ctrl+C gives 'C' - 'A' + 1 = 3.
    if (shift.Contains(ssAlt))
        return 0;
    if (key >= 'A' && key <= 'Z') {
        if (shift.Contains(ssCtrl))
            return key - 'A' + 1;
        return upper ? key : key + ('a' - 'A');
    }
    if (shift.Contains(ssCtrl))
        return 0;
    // Shifted digit keys type nothing: they miss this test and every case of the switch below.
    // Numeric-pad digits type regardless of Shift, e.g. VK_NUMPAD0 + 3 gives '3'.
    if (key >= '0' && key <= '9' && !upper)
        return key;
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return '0' + (key - VK_NUMPAD0);
    switch (key) {
    case VK_SPACE:
        return ' ';
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 0x1B;
    case VK_BACK:
        return '\b';
    case VK_TAB:
        return '\t';
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    default:
        return 0;
    }
}

// Writes 1 to 4 bytes by size of the code. For example, U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3,
// then 0x80 | 0x29 = 0xA9.
std::string CharToUtf8(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

std::u32string Utf8ToChars(std::string_view text) {
    std::u32string chars;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length. Its payload mask is 0x3F shifted right by
        // length - 1 (0x1F, 0x0F or 0x07). Continuation bytes add 6 bits each, so C3 A9 gives
        // (0x03 << 6) | 0x29 = 0xE9. The inner loop stops at the end of the text.
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        chars += code;
        i += length;
    }
    return chars;
}

std::string TextAfterTyping(const std::string& shown, int selStart, int selLength,
                            const std::string& typed) {
    std::u32string chars = Utf8ToChars(shown);
    // Start and length count characters, not bytes, and both are clamped to the text. For example,
    // "abcd" with start 1, length 2 and typed "X" gives "aXd".
    std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(selStart), chars.size());
    std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(selLength), chars.size() - from);
    std::string result;
    for (std::size_t i = 0; i < from; ++i)
        result += CharToUtf8(chars[i]);
    result += typed;
    for (std::size_t i = from + count; i < chars.size(); ++i)
        result += CharToUtf8(chars[i]);
    return result;
}

std::string WithoutLastChar(const std::string& text) {
    if (text.empty())
        return text;
    std::size_t cut = text.size() - 1;
    // Steps back over continuation bytes (10xxxxxx) so a multi-byte character goes whole. For
    // example, 61 C3 A9 cuts at index 1 and leaves "a".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
