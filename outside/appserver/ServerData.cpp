/*
 * Keeps name=value entries in the order added, found by a linear scan ignoring case.
 */
#include "outside/appserver/ServerData.h"

#include "platform/rtl/SysUtils.h"

void TServerData::Set(const std::string& name, const std::string& value) {
    // Replacing keeps the entry's first position and the name's first spelling.
    for (auto& entry : entries_)
        if (SameText(entry.first, name)) {
            entry.second = value;
            return;
        }
    entries_.emplace_back(name, value);
}

std::string TServerData::Value(const std::string& name) const {
    for (const auto& entry : entries_)
        if (SameText(entry.first, name))
            return entry.second;
    return {};
}

std::string TServerData::Text() const {
    std::string text;
    for (const auto& [name, value] : entries_) {
        // CR and LF become one blank each, so "a\r\nb" becomes "a  b".
        std::string line = value;
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        text += (text.empty() ? "" : "\r\n") + name + "=" + line;
    }
    return text;
}
