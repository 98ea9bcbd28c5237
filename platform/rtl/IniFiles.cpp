/*
 * Reads INI-style settings into a list of text lines, answers each query by parsing those lines
 * again, and writes every change back by rewriting the whole file. SplitFileText turns the file's
 * bytes into UTF-8 lines and records the BOM and line ending so UpdateFile can reproduce them.
 * ParseLines then tags each line as header, entry or other, together with the section it falls in.
 * Section and key names match ASCII case-insensitively, and for a repeated key the first entry
 * wins. A process-wide TKeptTexts cache, keyed by file name and checked against the file's stat
 * stamp, lets later TIniFile objects skip reading and splitting an unchanged file.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace {

constexpr std::size_t none = std::string::npos;
constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

std::string_view TrimBlanks(std::string_view text) {
    // '\n' is not among the blanks because lines are already split on it.
    constexpr std::string_view blanks = " \t\r\f\v";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == none)
        return {};
    // Example: "  a=1 \r" gives "a=1", and all-blank text gives an empty view.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded. Other bytes, including UTF-8 sequences, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsBlankOrComment(std::string_view line) {
    std::string_view trimmed = TrimBlanks(line);
    return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#';
}

/// Decimal, "$hex" or "0xhex", with an optional sign, and nothing else.
bool ParseInteger(std::string_view text, int& result) {
    // The sign is taken before the "$" or "0x" prefix, so "-$1F" reads as -31 and "-0x10" as -16.
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // A sign after the prefix is refused here, because from_chars accepts '-' for a signed type:
    // "$-5" fails.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    long long magnitude = 0;
    // The whole text must be consumed, so "1.5" fails. Parsing into long long lets "-2147483648"
    // pass even though its magnitude overflows int.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    long long value = negative ? -magnitude : magnitude;
    // Values outside int, such as "3000000000", fail, and the caller's default applies.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    result = static_cast<int>(value);
    return true;
}

enum class LineKind { Header, Entry, Other };

/// What a line of the file means, and the section it lies in.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string section; ///< the header's own name for a header line
    std::string key;
    std::string value;
};

std::vector<ParsedLine> ParseLines(const std::vector<std::string>& lines) {
    std::vector<ParsedLine> parsed(lines.size());
    bool inSection = false;
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimBlanks(lines[i]);
        ParsedLine& result = parsed[i];
        // A header needs a leading '[' and a ']' somewhere after it. Text after the ']' is
        // ignored, so "[net] ; main" names the section "net".
        std::size_t close = line.find(']');
        if (line.starts_with('[') && close != none) {
            inSection = true;
            section = TrimBlanks(line.substr(1, close - 1));
            result.kind = LineKind::Header;
        } else if (std::size_t equals = line.find('=');
                   inSection && !IsBlankOrComment(line) && equals != none) {
            // Key and value are split at the first '=', so "a=b=c" gives key "a" and value "b=c".
            result.key = TrimBlanks(line.substr(0, equals));
            result.value = TrimBlanks(line.substr(equals + 1));
            // A line starting with '=' has no key and stays Other, as do lines before the first
            // header and comment lines that contain '='.
            result.kind = result.key.empty() ? LineKind::Other : LineKind::Entry;
        }
        // Every line carries the section of the last header above it, and a header carries its own
        // name.
        result.section = section;
    }
    return parsed;
}

bool IsEntryOf(const ParsedLine& line, const std::string& section) {
    return line.kind == LineKind::Entry && SameName(line.section, section);
}

/// The file's text as UTF-8 lines; also tells its line ending and whether it had a BOM.
std::vector<std::string> SplitFileText(std::string text, std::string& lineEnd, bool& hasBom) {
    // The BOM is stripped before the UTF-8 check and remembered so that UpdateFile can put it
    // back.
    hasBom = text.starts_with(utf8Bom);
    if (hasBom)
        text.erase(0, utf8Bom.size());
    // Text that is not valid UTF-8 is converted with DecodeFromCodePage, and a later write stores
    // it as UTF-8.
    if (!IsValidUtf8(text))
        text = DecodeFromCodePage(text, 936);
    std::size_t firstBreak = text.find('\n');
    // The first line break alone decides the ending for the whole text. With "\r\n", every line
    // loses a trailing '\r'. Otherwise '\r' stays in the line text, and TrimBlanks hides it during
    // parsing.
    bool crLf = firstBreak != none && firstBreak > 0 && text[firstBreak - 1] == '\r';
    lineEnd = crLf ? "\r\n" : "\n";
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break yields no empty last line: "a\nb\n" gives two lines, and "a\n\n" gives
    // "a" and "".
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (crLf && line.ends_with('\r'))
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// ---- the kept texts ---------------------------------------------------------------------

/// What tells one state of a file from another: any write changes its change time, a
/// replacement its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const {
        auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

bool StampOf(const std::string& fileName, FileStamp& stamp) {
    struct stat status {};
    // Anything but a regular file gives false, so such a file's text is never kept.
    if (stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    stamp = {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    return true;
}

/// A file's times only move on with the clock's tick, so a change made in the same tick as
/// the one before it can leave the stamp as it was. A text is kept only once its file has
/// been unchanged for this long; a fresher file is read again each time.
constexpr time_t SettledSeconds = 1;

bool Settled(const FileStamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are compared. A file changed at 100.9 s is settled from 102.0 s on, since 100
    // + 1 < 102, but not at 101.5 s.
    return stamp.changed.tv_sec + SettledSeconds < now.tv_sec;
}

struct KeptText {
    FileStamp stamp;
    std::vector<std::string> lines;
    std::string lineEnd;
    bool hasBom = false;
};

/// The texts of the settings files read in this process. A program reads the same few
/// files again and again (every settings object reads the registry and the client settings
/// afresh); a kept text is used only while its file's stamp is the one it was read with, so a
/// change by another program, or by this one, is always seen.
class TKeptTexts {
public:
    // Hands back a copy made under the lock, so the caller's lines stay valid whatever another
    // thread keeps or forgets.
    bool Find(const std::string& fileName, const FileStamp& stamp, KeptText& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto kept = texts_.find(fileName);
        if (kept == texts_.end() || !(kept->second.stamp == stamp))
            return false;
        text = kept->second;
        return true;
    }
    void Keep(const std::string& fileName, KeptText text) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A text whose file changed too recently is not stored, and any older kept text for that
        // name is dropped as well.
        if (Settled(text.stamp))
            texts_[fileName] = std::move(text);
        else
            texts_.erase(fileName);
    }
    void Forget(const std::string& fileName) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.erase(fileName);
    }
    bool Holds(const std::string& fileName, const FileStamp& stamp) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto kept = texts_.find(fileName);
        return kept != texts_.end() && kept->second.stamp == stamp;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, KeptText> texts_;
};

TKeptTexts& KeptTexts() {
    static TKeptTexts texts;
    return texts;
}

} // namespace

// True only when the file's current stamp equals the kept one, that is, when the next TIniFile
// would take its lines from the cache.
bool IniFileTextKept(const std::string& fileName) {
    FileStamp stamp;
    return StampOf(fileName, stamp) && KeptTexts().Holds(fileName, stamp);
}

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {
    FileStamp stamp;
    // Here stat failed or the path is not a regular file. A missing file leaves an empty text with
    // no sections.
    if (!StampOf(fileName_, stamp)) {
        if (FileExists(fileName_)) // a file that is there but cannot be looked at
            lines_ = SplitFileText(ReadFileText(fileName_), lineEnd_, hasBom_);
        return;
    }
    KeptText text;
    // A cache hit skips both the read and the splitting.
    if (KeptTexts().Find(fileName_, stamp, text)) {
        lines_ = std::move(text.lines);
        lineEnd_ = std::move(text.lineEnd);
        hasBom_ = text.hasBom;
        return;
    }
    // The stamp is taken before the read: a change in between makes the kept text look old,
    // never a stale one look current.
    lines_ = SplitFileText(ReadFileText(fileName_), lineEnd_, hasBom_);
    KeptTexts().Keep(fileName_, {stamp, lines_, lineEnd_, hasBom_});
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    // SectionEntries has already merged same-named sections and kept each key's first entry, so
    // that entry's value is returned.
    for (const Entry& entry : SectionEntries(section))
        if (SameName(entry.key, key))
            return entry.value;
    return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    int value = 0;
    // An empty or missing value fails ParseInteger and yields the default, while "0x1F" gives 31.
    return ParseInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    std::string text = ReadString(section, key, "");
    int number = 0;
    // Any integer decides, so "2" and "-1" are true and "0" is false. Words other than true or
    // false, in any case, give the default.
    if (ParseInteger(text, number))
        return number != 0;
    if (SameName(text, "true"))
        return true;
    if (SameName(text, "false"))
        return false;
    return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    std::vector<ParsedLine> parsed = ParseLines(lines_);
    std::size_t lastOfSection = none;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (IsEntryOf(parsed[i], section) && SameName(parsed[i].key, key)) {
            // The line is rebuilt from the stored key's spelling, so writing "Port" over "port=1"
            // leaves "port=" followed by the new value.
            lines_[i] = parsed[i].key + "=" + value; // the first entry is the one readers see
            UpdateFile();
            return;
        }
        // lastOfSection tracks the lowest header or entry among all same-named blocks. A new key
        // goes right after it, so trailing comments and blank lines stay below.
        bool header = parsed[i].kind == LineKind::Header && SameName(parsed[i].section, section);
        if (header || IsEntryOf(parsed[i], section))
            lastOfSection = i;
    }
    std::string line = key + "=" + value;
    if (lastOfSection != none) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, line);
    } else {
        // A new section is appended at the end, after one blank line unless the text is empty or
        // already ends blank.
        if (!lines_.empty() && !TrimBlanks(lines_.back()).empty())
            lines_.push_back("");
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
    }
    UpdateFile();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // Stored as "1" and "0", which ReadBool reads back through ParseInteger.
    WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    for (const Entry& entry : SectionEntries(section))
        keys.push_back(entry.key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> sections;
    for (const ParsedLine& line : ParseLines(lines_)) {
        if (line.kind != LineKind::Header)
            continue;
        // Each name is collected once, ignoring case, in order of first appearance and with its
        // first spelling.
        bool known = std::any_of(sections.begin(), sections.end(), [&](const std::string& name) {
            return SameName(name, line.section);
        });
        if (!known)
            sections.push_back(line.section);
    }
    return sections;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> values;
    for (const Entry& entry : SectionEntries(section))
        values.push_back(entry.key + "=" + entry.value);
    return values;
}

bool TIniFile::SectionExists(const std::string& section) const {
    std::vector<ParsedLine> parsed = ParseLines(lines_);
    return std::any_of(parsed.begin(), parsed.end(), [&](const ParsedLine& line) {
        return line.kind == LineKind::Header && SameName(line.section, section);
    });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    std::vector<Entry> entries = SectionEntries(section);
    // An entry with an empty value, "key=", still counts.
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return SameName(entry.key, key); });
}

void TIniFile::EraseSection(const std::string& section) {
    std::vector<ParsedLine> parsed = ParseLines(lines_);
    std::vector<bool> erase(lines_.size(), false);
    for (std::size_t header = 0; header < parsed.size(); ++header) {
        if (parsed[header].kind != LineKind::Header || !SameName(parsed[header].section, section))
            continue;
        // The block runs from the header to the next header of any name, or to the end of the
        // text.
        std::size_t end = header + 1;
        while (end < parsed.size() && parsed[end].kind != LineKind::Header)
            ++end;
        // Comments at the end of a block, before another section, describe that section.
        std::size_t keepFrom = end;
        // Only a block followed by another header keeps its tail. The last block in the text is
        // erased to the end.
        if (end < parsed.size()) {
            std::size_t lastContent = header;
            // Any line that is neither blank nor a comment counts as content, whether or not it is
            // an entry.
            for (std::size_t i = header + 1; i < end; ++i)
                if (!IsBlankOrComment(lines_[i]))
                    lastContent = i;
            keepFrom = lastContent + 1;
            // Blank lines after the last content are erased too. Example: "[a]", "x=1", "", ";b
            // notes", "[b]" erases the first three lines and keeps ";b notes".
            while (keepFrom < end && TrimBlanks(lines_[keepFrom]).empty())
                ++keepFrom;
        }
        std::fill(erase.begin() + static_cast<std::ptrdiff_t>(header),
                  erase.begin() + static_cast<std::ptrdiff_t>(keepFrom), true);
    }
    // When no header matched, the file is not rewritten.
    if (std::find(erase.begin(), erase.end(), true) == erase.end())
        return;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!erase[i])
            kept.push_back(std::move(lines_[i]));
    lines_ = std::move(kept);
    UpdateFile();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    std::vector<ParsedLine> parsed = ParseLines(lines_);
    std::vector<std::string> kept;
    // Every matching entry is removed, in all same-named blocks, not only the first one that
    // readers see.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (!(IsEntryOf(parsed[i], section) && SameName(parsed[i].key, key)))
            kept.push_back(lines_[i]);
    // When no entry matched, nothing is written.
    if (kept.size() == lines_.size())
        return;
    lines_ = std::move(kept);
    UpdateFile();
}

void TIniFile::UpdateFile() {
    // Each line, the last one included, is followed by the ending taken from the file.
    std::string text = hasBom_ ? std::string(utf8Bom) : std::string();
    for (const std::string& line : lines_)
        text += line + lineEnd_;
    KeptTexts().Forget(fileName_); // should the write fail half-way, the file is read afresh
    WriteFileText(fileName_, text);
    // Right after the write the change time is current, so Keep normally finds the text unsettled
    // and drops it, and the next reader parses the file again.
    if (FileStamp stamp; StampOf(fileName_, stamp))
        KeptTexts().Keep(fileName_, {stamp, lines_, lineEnd_, hasBom_});
}

std::vector<TIniFile::Entry> TIniFile::SectionEntries(const std::string& section) const {
    std::vector<Entry> entries;
    // The whole text is parsed on every call.
    for (const ParsedLine& line : ParseLines(lines_)) {
        if (!IsEntryOf(line, section))
            continue;
        // A repeated key, even one in a second block of the same section, keeps its first value.
        bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const Entry& entry) { return SameName(entry.key, line.key); });
        if (!known)
            entries.push_back({line.key, line.value});
    }
    return entries;
}
