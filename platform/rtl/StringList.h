#pragma once
// A list of texts with the classic TStringList behaviour: name=value lines, comma text,
// an optional sorted mode with binary search, and loading and saving UTF-8 files.
#include "platform/rtl/Exceptions.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A list index out of range, a duplicate refused, or an operation a sorted list forbids.
class EStringListError : public Exception {
    using Exception::Exception;
};

/// What adding a text already present does to a sorted list.
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    /// Raises EStringListError for an index out of range.
    const std::string& operator[](int index) const;
    const std::string& Strings(int index) const { return (*this)[index]; }
    /// Replaces a line; not allowed on a sorted list.
    void SetStrings(int index, const std::string& text);

    /// Appends, or inserts in order when sorted; returns the index of the line.
    int Add(const std::string& text);
    /// Not allowed on a sorted list.
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear() { items_.clear(); }
    /// Index of the first equal line (ignoring case unless CaseSensitive), -1 when absent.
    int IndexOf(std::string_view text) const;

    /// The lines each followed by LineBreak.
    std::string Text() const;
    /// Splits on CR LF, LF or CR; a final line break adds no empty line.
    void SetText(std::string_view text);
    const std::string& LineBreak() const { return lineBreak_; }
    void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

    /// Lines joined by Delimiter; a line holding a blank, a control character, the quote or
    /// the delimiter is enclosed in QuoteChar with embedded quotes doubled.
    std::string DelimitedText() const;
    /// Splits on Delimiter and, unless StrictDelimiter, on blanks outside quotes too.
    void SetDelimitedText(std::string_view text);
    /// DelimitedText with ',' and '"', whatever Delimiter and QuoteChar say.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char quoteChar) { quoteChar_ = quoteChar; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool strict) { strictDelimiter_ = strict; }

    /// The text before the first '=' of a line; "" when it has none.
    std::string Names(int index) const;
    /// The text after the first '=' of a line; "" when it has none.
    std::string ValueFromIndex(int index) const;
    /// Index of the first line named `name` (ignoring case), -1 when absent.
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;
    /// Replaces or adds the line name=value; an empty value deletes the line.
    void SetValues(std::string_view name, std::string_view value);

    bool Sorted() const { return sorted_; }
    /// Turning it on sorts the list.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    bool CaseSensitive() const { return caseSensitive_; }
    /// A sorted list is sorted again under the new comparison.
    void SetCaseSensitive(bool caseSensitive);
    /// Binary search of a sorted list: true when found; `index` is the first match or the
    /// place the text would be inserted.
    bool Find(std::string_view text, int& index) const;
    void Sort();

    /// Replaces the lines with the file's (UTF-8, a byte order mark is skipped).
    void LoadFromFile(const std::string& fileName);
    /// Writes Text as UTF-8. Both raise EInOutError on failure.
    void SaveToFile(const std::string& fileName) const;

    std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return items_.end(); }

private:
    int Compare(std::string_view a, std::string_view b) const;
    std::string JoinDelimited(char delimiter, char quoteChar) const;
    void SplitDelimited(std::string_view text, char delimiter, char quoteChar);
    void CheckIndex(int index) const;
    void CheckNotSorted() const;
    void SortItems();

    std::vector<std::string> items_;
    std::string lineBreak_ = "\r\n";
    char delimiter_ = ',';
    char quoteChar_ = '"';
    bool strictDelimiter_ = false;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};
