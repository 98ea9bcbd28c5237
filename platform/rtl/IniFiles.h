#pragma once
// Settings files in INI form, with the classic TIniFile behaviour: every Write* and Erase*
// saves the file at once.
//
// Reading: section and key names are compared ignoring ASCII case; names and values are
// trimmed of blanks; lines starting with ';' or '#' are comments; key lines before the first
// section and lines without '=' are ignored; when a key appears twice the first one wins, and
// sections of the same name count as one. The file is UTF-8 (a BOM is skipped); a file that
// is not valid UTF-8 is read as GBK (code page 936).
//
// Writing: the file is rewritten as UTF-8 with every line that was not changed kept as it
// was, comments and ignored lines included. It keeps its BOM and its line ending (CR LF when
// its first line ended so, else LF; LF for a new file).
//
// Reading keeps the file's text for the process: the next object made for the same file takes
// it from there as long as the file is as it was read (its inode, size and modification and
// change times), so a change by another program is always seen; a file written through this
// class, like any file changed within the last second, is read again each time.
#include <string>
#include <vector>

/// Whether the text of the file is kept from an earlier read and the file is still as it was.
bool IniFileTextKept(const std::string& fileName);

class TIniFile {
public:
    /// Reads the file when it exists; raises EInOutError when it exists but cannot be read.
    explicit TIniFile(const std::string& fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    /// Decimal, or hexadecimal with "$" or "0x"; the default when the value is no number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    /// A number (non-zero is true) or "true"/"false"; the default otherwise.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    /// These save the file and raise EInOutError naming it when it cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    /// Writes "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);

    /// The key names of the section, each once, in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    /// The section names, each once, in file order.
    std::vector<std::string> ReadSections() const;
    /// The section's entries as "key=value" lines, each key once, in file order.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    /// Removes the section with its keys and comments; comments right before the next
    /// section are kept because they belong to it.
    void EraseSection(const std::string& section);
    /// Removes every line of the key in the section.
    void DeleteKey(const std::string& section, const std::string& key);
    /// Saves the file.
    void UpdateFile();

private:
    struct Entry {
        std::string key;
        std::string value;
    };

    /// The entries of the section, each key once (its first entry), in file order.
    std::vector<Entry> SectionEntries(const std::string& section) const;

    std::string fileName_;
    std::vector<std::string> lines_;
    std::string lineEnd_ = "\n";
    bool hasBom_ = false;
};
