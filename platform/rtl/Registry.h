#pragma once
// A read-only stand-in for the machine-wide registry. The registry is one settings file in
// INI form, named by the environment variable MARVEST_REGISTRY, else /etc/marvest/registry.ini.
// Each section is a key path, each entry a string value:
//
//   [Software\Example\App]                          ; HKEY_LOCAL_MACHINE\Software\Example\App
//   ClientPath=/srv/app/client
//   [HKEY_CURRENT_USER\Software\Example\App]        ; the same key under HKEY_CURRENT_USER
//   Language=zh
//
// The sections of HKEY_CURRENT_USER keys start with "HKEY_CURRENT_USER\"; every other root,
// HKEY_LOCAL_MACHINE above all, reads the plain sections. Key paths are compared ignoring
// ASCII case, with '\' between the parts; leading and trailing backslashes are ignored.
#include "platform/rtl/IniFiles.h"

#include <cstdint>
#include <memory>
#include <string>

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

/// The path of the registry file: $MARVEST_REGISTRY when set and not empty, else the default.
std::string RegistryFileName();

class TRegistry {
public:
    /// The root the key paths of OpenKeyReadOnly are under.
    HKEY RootKey = HKEY_CURRENT_USER;

    /// Opens the key for reading; false when the registry file or the key does not exist.
    bool OpenKeyReadOnly(const std::string& keyPath);
    /// The value of the open key; empty when it or the key is missing.
    std::string ReadString(const std::string& name) const;
    bool ValueExists(const std::string& name) const;
    void CloseKey();

private:
    std::unique_ptr<TIniFile> file_;
    std::string section_; ///< the open key's section, spelled as in the file
};
