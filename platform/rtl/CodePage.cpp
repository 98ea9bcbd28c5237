#include "platform/rtl/CodePage.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <string_view>
#include <utility>

namespace {

const iconv_t noDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

enum class Direction { FromUtf8, ToUtf8 };

std::string IconvName(int codePage) {
    switch (codePage) {
    case CP_UTF8:
        return "UTF-8";
    case 54936:
        return "GB18030";
    case 20127:
        return "ANSI_X3.4-1968";
    default:
        return "CP" + std::to_string(codePage);
    }
}

/// iconv descriptors are costly to open, so each thread keeps the ones it has used.
class DescriptorCache {
public:
    ~DescriptorCache() {
        for (auto& entry : descriptors_)
            if (entry.second != noDescriptor)
                iconv_close(entry.second);
    }

    /// The descriptor for the code page and direction; noDescriptor when iconv lacks it.
    iconv_t Get(int codePage, Direction direction) {
        auto key = std::make_pair(codePage, direction);
        auto found = descriptors_.find(key);
        if (found != descriptors_.end())
            return found->second;
        std::string name = IconvName(codePage);
        iconv_t descriptor = direction == Direction::FromUtf8 ? iconv_open(name.c_str(), "UTF-8")
                                                              : iconv_open("UTF-8", name.c_str());
        descriptors_.emplace(key, descriptor);
        return descriptor;
    }

private:
    std::map<std::pair<int, Direction>, iconv_t> descriptors_;
};

thread_local DescriptorCache descriptorCache;

int ResolveCodePage(int codePage) {
    return codePage == CP_ACP ? SystemCodePage() : codePage;
}

iconv_t RequireDescriptor(int codePage, Direction direction) {
    iconv_t descriptor = descriptorCache.Get(codePage, direction);
    if (descriptor == noDescriptor)
        throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
    return descriptor;
}

/// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char secondMin = 0x80, secondMax = 0xBF; // tighter for overlongs and surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        secondMax = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondMin = lead == 0xF0 ? 0x90 : 0x80;
        secondMax = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < secondMin || byte(1) > secondMax)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

/// Bytes taken by the character at the start of text; a stray byte counts as one character.
std::size_t CharacterLength(std::string_view text) {
    return std::max<std::size_t>(1, Utf8SequenceLength(text));
}

/// Runs the whole input through iconv straight into the output, which grows when full. Where
/// iconv rejects a sequence (EILSEQ, or EINVAL for an incomplete one at the end) the
/// replacement is written and skipLength(rest, error) bytes are skipped, so bad text never
/// stops the conversion.
template <class SkipLength>
std::string Convert(iconv_t descriptor, const std::string& input, std::size_t expectedSize,
                    std::string_view replacement, SkipLength skipLength) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
    std::string output(expectedSize + 16, '\0');
    std::size_t used = 0;
    char* in = const_cast<char*>(input.data()); // iconv's signature lacks const; it only reads
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* out = output.data() + used;
        std::size_t outLeft = output.size() - used;
        std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
        int error = errno;
        used = output.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (error == E2BIG || output.size() - used < replacement.size()) {
            output.resize(output.size() * 2);
            continue;
        }
        output.replace(used, replacement.size(), replacement);
        used += replacement.size();
        std::size_t skip =
            std::clamp<std::size_t>(skipLength(std::string_view(in, inLeft), error), 1, inLeft);
        in += skip;
        inLeft -= skip;
    }
    output.resize(used);
    return output;
}

std::string NormalizedCharsetName(const std::string& charset) {
    std::string name;
    for (char c : charset)
        if (c != '-' && c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

/// Asks a private locale object rather than setlocale() so the program's locale is untouched.
int LocaleCodePage() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return 1252;
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return CodePageFromCharset(charset);
}

int OverriddenCodePage() {
    const char* value = std::getenv("CLN_SYSTEM_CODEPAGE");
    if (value == nullptr)
        return CP_ACP;
    int codePage = CP_ACP;
    const char* end = value + std::strlen(value);
    auto [last, error] = std::from_chars(value, end, codePage);
    bool whole = error == std::errc() && last == end;
    return whole && codePage != CP_ACP && IsCodePageSupported(codePage) ? codePage : CP_ACP;
}

} // namespace

int CodePageFromCharset(const std::string& charset) {
    static const std::map<std::string, int> codePages = {
        {"GBK", 936},       {"GB2312", 936},   {"GB18030", 936}, {"EUCCN", 936}, {"BIG5", 950},
        {"BIG5HKSCS", 950}, {"SHIFTJIS", 932}, {"SJIS", 932},    {"EUCKR", 949},
    };
    auto found = codePages.find(NormalizedCharsetName(charset));
    return found != codePages.end() ? found->second : 1252;
}

int Utf8CharCount(std::string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool IsCodePageSupported(int codePage) {
    codePage = ResolveCodePage(codePage);
    return descriptorCache.Get(codePage, Direction::FromUtf8) != noDescriptor &&
           descriptorCache.Get(codePage, Direction::ToUtf8) != noDescriptor;
}

std::string EncodeToCodePage(const std::string& utf8, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == CP_UTF8 && IsValidUtf8(utf8))
        return utf8;
    iconv_t descriptor = RequireDescriptor(codePage, Direction::FromUtf8);
    // A valid character the code page lacks is skipped whole; a broken sequence byte by byte.
    return Convert(descriptor, utf8, utf8.size(), "?",
                   [](std::string_view rest, int) { return CharacterLength(rest); });
}

std::string DecodeFromCodePage(const std::string& bytes, int codePage) {
    codePage = ResolveCodePage(codePage);
    if (codePage == CP_UTF8 && IsValidUtf8(bytes))
        return bytes;
    iconv_t descriptor = RequireDescriptor(codePage, Direction::ToUtf8);
    // An incomplete character at the end is one bad character, not one per byte.
    return Convert(descriptor, bytes, bytes.size() * 3 / 2, replacementCharacter,
                   [](std::string_view rest, int error) {
                       return error == EINVAL ? rest.size() : std::size_t{1};
                   });
}

std::string ToCodePageRepertoire(const std::string& utf8, int codePage) {
    return DecodeFromCodePage(EncodeToCodePage(utf8, codePage), codePage);
}

std::size_t CodePageByteLength(const std::string& utf8, int codePage) {
    return EncodeToCodePage(utf8, codePage).size();
}

std::string TruncateToCodePageBytes(const std::string& utf8, std::size_t maxBytes, int codePage) {
    if (CodePageByteLength(utf8, codePage) <= maxBytes)
        return utf8;
    std::size_t position = 0;
    std::size_t used = 0;
    while (position < utf8.size()) {
        std::size_t length = CharacterLength(std::string_view(utf8).substr(position));
        std::size_t encoded = CodePageByteLength(utf8.substr(position, length), codePage);
        if (used + encoded > maxBytes)
            break;
        used += encoded;
        position += length;
    }
    return utf8.substr(0, position);
}

int SystemCodePage() {
    int overridden = OverriddenCodePage();
    if (overridden != CP_ACP)
        return overridden;
    static const int fromLocale = LocaleCodePage();
    return fromLocale;
}

bool IsValidUtf8(const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t length = Utf8SequenceLength(rest);
        if (length == 0)
            return false;
        rest.remove_prefix(length);
    }
    return true;
}
