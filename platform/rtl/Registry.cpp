/*
 * Maps registry-style key lookups onto sections of one INI file. OpenKeyReadOnly reads the whole
 * file through TIniFile and finds the section whose normalized name equals the normalized wanted
 * path. It keeps the file and that section's spelling, and ReadString and ValueExists read from
 * them until CloseKey or the next open.
 */
#include "platform/rtl/Registry.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

/// The key path lower-cased without leading or trailing backslashes, for comparing.
std::string NormalizedKeyPath(const std::string& keyPath) {
    // An empty path, or one of only backslashes, normalizes to an empty string; "\Software\App\"
    // becomes "software\app". Only bytes below 0x80 are lowered, so UTF-8 sequences pass
    // unchanged.
    std::size_t first = keyPath.find_first_not_of('\\');
    if (first == std::string::npos)
        return "";
    std::string path = keyPath.substr(first, keyPath.find_last_not_of('\\') - first + 1);
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return path;
}

/// The section that holds the key under the root.
std::string SectionPath(HKEY rootKey, const std::string& keyPath) {
    std::string path = NormalizedKeyPath(keyPath);
    // The prefix is already lower-case, so it matches a normalized section name such as
    // "HKEY_CURRENT_USER\Software".
    return rootKey == HKEY_CURRENT_USER ? "hkey_current_user\\" + path : path;
}

} // namespace

std::string RegistryFileName() {
    const char* fileName = std::getenv("MARVEST_REGISTRY");
    return fileName && *fileName ? fileName : "/etc/marvest/registry.ini";
}

bool TRegistry::OpenKeyReadOnly(const std::string& keyPath) {
    // Closing first means a failed open leaves no key open, not the previous one.
    CloseKey();
    std::string fileName = RegistryFileName();
    if (!FileExists(fileName))
        return false;
    std::unique_ptr<TIniFile> file;
    try {
        file = std::make_unique<TIniFile>(fileName);
    } catch (const EInOutError&) {
        return false; // an unreadable registry is as good as a missing one
    }
    std::string wanted = SectionPath(RootKey, keyPath);
    for (const std::string& section : file->ReadSections()) {
        if (NormalizedKeyPath(section) == wanted) {
            file_ = std::move(file);
            section_ = section;
            return true;
        }
    }
    return false;
}

std::string TRegistry::ReadString(const std::string& name) const {
    return file_ ? file_->ReadString(section_, name, "") : "";
}

bool TRegistry::ValueExists(const std::string& name) const {
    return file_ && file_->ValueExists(section_, name);
}

void TRegistry::CloseKey() {
    file_.reset();
    section_.clear();
}
