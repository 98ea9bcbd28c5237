#pragma once
// The server data of a program: the name=value entries the application server answers at
// login (SvrData) - the program's entries of table ADMSD (M11_TABLE, M11_KEY, M11_SELECT,
// D11_TABLE, D11_KEY, D11_SELECT, MAX_RECORD ...) and the user's rights.
#include <string>
#include <utility>
#include <vector>

class TServerData {
public:
    /// Adds an entry, or replaces the value of one of that name (names ignore case).
    void Set(const std::string& name, const std::string& value);
    /// The value of an entry; empty when there is none.
    std::string Value(const std::string& name) const;
    /// The entries as lines "NAME=value", joined by CR LF, in the order they were added.
    /// A line break inside a value would start a new entry and becomes a blank.
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};
