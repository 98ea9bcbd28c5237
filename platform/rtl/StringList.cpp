/*
 * Keeps a vector of lines plus settings that steer how they are compared, split and joined.
 * Compare is the one ordering: byte order when case-sensitive, else ASCII case-insensitive
 * CompareText. Find, IndexOf, IndexOfName, Add and the sorts all use it, so a sorted list stays in
 * Compare order and binary search stays valid. The text setters, SetValues and LoadFromFile fill
 * the list through Add, so a sorted list inserts what they read in order and applies Duplicates to
 * it. File failures raise EInOutError with the errno message, and misuse of indexes or of sorted
 * mode raises EStringListError.
 */
#include "platform/rtl/StringList.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

/// Blanks and control characters, but not NUL: what separates delimited items.
bool IsSeparatorBlank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 1 to 32 only, so a NUL inside the text stays part of an item.
    return byte >= 1 && byte <= ' ';
}

std::string NameOf(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string() : std::string(line.substr(0, equals));
}

/// Reads the quoted item starting at `i` (a doubled quote stands for one) and moves `i`
/// past its closing quote.
std::string ExtractQuoted(std::string_view text, size_t& i, char quoteChar) {
    std::string item;
    // Skips the opening quote. For the text "a ""b""" the item is a "b"; an unclosed quote takes
    // the rest of the text.
    ++i;
    while (i < text.size()) {
        if (text[i] == quoteChar) {
            if (i + 1 < text.size() && text[i + 1] == quoteChar) {
                item += quoteChar;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        item += text[i++];
    }
    return item;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

[[noreturn]] void RaiseFileError(const char* action, const std::string& fileName) {
    // Every caller reaches here straight after the file call that failed, so errno still describes
    // that call.
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    throw EInOutError(std::string(action) + " \"" + fileName + "\": " + reason);
}

} // namespace

// --- Access ---

const std::string& TStringList::operator[](int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const std::string& text) {
    CheckNotSorted();
    CheckIndex(index);
    items_[static_cast<size_t>(index)] = text;
}

int TStringList::Add(const std::string& text) {
    if (!sorted_) {
        items_.push_back(text);
        return Count() - 1;
    }
    int index = 0;
    if (Find(text, index)) {
        // dupIgnore returns the existing line's index and adds nothing; dupAccept falls through
        // and inserts after the run of equal lines.
        if (duplicates_ == dupIgnore) {
            return index;
        }
        if (duplicates_ == dupError) {
            throw EStringListError("String list does not allow duplicates");
        }
        // Equal lines keep the order they were added in.
        while (index < Count() && Compare(items_[static_cast<size_t>(index)], text) == 0) {
            ++index;
        }
    }
    items_.insert(items_.begin() + index, text);
    return index;
}

void TStringList::Insert(int index, const std::string& text) {
    CheckNotSorted();
    // Unlike CheckIndex, this allows index == Count, which appends.
    if (index < 0 || index > Count()) {
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    items_.insert(items_.begin() + index, text);
}

void TStringList::Delete(int index) {
    // Allowed on a sorted list, since removing a line keeps the rest in order.
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view text) const {
    // Binary search holds only while the items are in Compare order, which sorted mode maintains.
    if (sorted_) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (Compare(items_[static_cast<size_t>(i)], text) == 0) {
            return i;
        }
    }
    return -1;
}

// --- Text ---

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& item : items_) {
        // The last line gets a break too, so SetText of the result gives back the same lines when
        // none holds a line break.
        text.append(item).append(lineBreak_);
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        // The text a CR LF CR LF b LF gives a, an empty line and b. CR LF counts as one break and
        // a lone CR or LF as one each, and the loop ends once start reaches the end.
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        start =
            end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

std::string TStringList::JoinDelimited(char delimiter, char quoteChar) const {
    // One empty line is written as two quote characters so it reads back as one item; an empty
    // list gives an empty text, which reads back as no items.
    if (Count() == 1 && items_[0].empty()) {
        return std::string(2, quoteChar);
    }
    std::string text;
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::string& item = items_[i];
        if (i > 0) {
            text += delimiter;
        }
        // Items that need no quotes go out as they are, so an empty item among others shows as
        // nothing between delimiters: a, empty, b gives a,,b.
        const bool needsQuotes = std::any_of(item.begin(), item.end(), [&](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == quoteChar || c == delimiter;
        });
        if (!needsQuotes) {
            text += item;
            continue;
        }
        text += quoteChar;
        for (char c : item) {
            if (c == quoteChar) {
                text += quoteChar;
            }
            text += c;
        }
        text += quoteChar;
    }
    return text;
}

void TStringList::SplitDelimited(std::string_view text, char delimiter, char quoteChar) {
    Clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        // Unless StrictDelimiter is set, blanks and control characters separate items like the
        // delimiter does: a b,c gives a, b and c. When it is set, blanks stay inside items.
        while (!strictDelimiter_ && i < text.size() && IsSeparatorBlank(text[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < text.size()) {
        if (text[i] == quoteChar) {
            Add(ExtractQuoted(text, i, quoteChar));
        } else {
            const size_t start = i;
            // A plain item ends at the delimiter or, when not strict, at a blank; at a delimiter
            // right away the item is empty.
            while (i < text.size() && text[i] != delimiter &&
                   (strictDelimiter_ || !IsSeparatorBlank(text[i]))) {
                ++i;
            }
            Add(std::string(text.substr(start, i - start)));
        }
        skipBlanks();
        // Only one delimiter is consumed per item, so a,,b keeps its empty middle item.
        if (i < text.size() && text[i] == delimiter) {
            ++i;
            if (i == text.size()) {
                Add(std::string()); // a trailing delimiter ends with an empty item
            }
            skipBlanks();
        }
    }
}

std::string TStringList::DelimitedText() const {
    return JoinDelimited(delimiter_, quoteChar_);
}

void TStringList::SetDelimitedText(std::string_view text) {
    SplitDelimited(text, delimiter_, quoteChar_);
}

std::string TStringList::CommaText() const {
    return JoinDelimited(',', '"');
}

void TStringList::SetCommaText(std::string_view text) {
    SplitDelimited(text, ',', '"');
}

// --- Name=value lines ---

std::string TStringList::Names(int index) const {
    return NameOf((*this)[index]);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& line = (*this)[index];
    const size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = items_[static_cast<size_t>(i)];
        const size_t equals = line.find('=');
        if (equals != std::string::npos &&
            Compare(std::string_view(line).substr(0, equals), name) == 0) {
            return i;
        }
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
    const int index = IndexOfName(name);
    // An empty value removes the name's first line instead of writing name=.
    if (value.empty()) {
        if (index >= 0) {
            Delete(index);
        }
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (index < 0) {
        Add(line);
    } else if (sorted_) {
        // Delete then Add puts the changed line back at its sorted place.
        Delete(index);
        Add(line);
    } else {
        items_[static_cast<size_t>(index)] = std::move(line);
    }
}

// --- Sorting ---

int TStringList::Compare(std::string_view a, std::string_view b) const {
    // Every search and sort goes through here, so the list must be sorted under this same
    // comparison.
    return caseSensitive_ ? a.compare(b) : CompareText(a, b);
}

void TStringList::SetSorted(bool sorted) {
    // Turning sorted off keeps the current order; turning it on sorts stably, so equal lines keep
    // their order.
    if (sorted && !sorted_) {
        SortItems();
    }
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) {
        return;
    }
    caseSensitive_ = caseSensitive;
    // A sorted list is re-sorted because Find's binary search needs the order of the new
    // comparison.
    if (sorted_) {
        SortItems();
    }
}

bool TStringList::Find(std::string_view text, int& index) const {
    // lower_bound gives the first line not less than text. In A, b, c without case sensitivity,
    // Find of B sets index 1 and returns true, and Find of bb sets index 2 and returns false.
    auto first = std::lower_bound(items_.begin(), items_.end(), text,
                                  [this](const std::string& item, std::string_view wanted) {
                                      return Compare(item, wanted) < 0;
                                  });
    index = static_cast<int>(first - items_.begin());
    return first != items_.end() && Compare(*first, text) == 0;
}

void TStringList::Sort() {
    // A sorted list is already in order.
    if (!sorted_) {
        SortItems();
    }
}

void TStringList::SortItems() {
    std::stable_sort(
        items_.begin(), items_.end(),
        [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

void TStringList::CheckNotSorted() const {
    if (sorted_) {
        throw EStringListError("Operation not allowed on sorted list");
    }
}

// --- Files ---

void TStringList::LoadFromFile(const std::string& fileName) {
    FilePtr file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file) {
        RaiseFileError("Cannot open file", fileName);
    }
    std::string content;
    char buffer[65536];
    size_t read = 0;
    // Reads the whole file in 64 KiB chunks and keeps the bytes as read, without decoding.
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, read);
    }
    if (std::ferror(file.get())) {
        RaiseFileError("Cannot read file", fileName);
    }
    std::string_view text(content);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    SetText(text);
}

void TStringList::SaveToFile(const std::string& fileName) const {
    FilePtr file(std::fopen(fileName.c_str(), "wb"), &std::fclose);
    if (!file) {
        RaiseFileError("Cannot create file", fileName);
    }
    const std::string text = Text();
    // fclose is called through release so that a failed close is reported; when fwrite falls
    // short, the unique_ptr closes the file instead. No byte order mark is written.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fclose(file.release()) != 0) {
        RaiseFileError("Cannot write file", fileName);
    }
}
