#pragma once
// The site settings: the machine-wide registry key gives the client and server root
// folders; the settings files below them give code pages and the application server's
// addresses. A settings object reads everything when it is made and is then read-only;
// callers make one, take what they need and drop it. Making one is cheap: the files' texts
// are kept by TIniFile for as long as the files stay unchanged, so a new object always sees
// the files as they are now.
#include "platform/rtl/Variant.h"
#include "runtime/AlertLog.h"

#include <cstdint>
#include <string>

/// Path unchanged when absolute; with a leading backslash, Root + the rest; else Root + Path.
std::string MakeAbsolutePath(const std::string& path, const std::string& root);

/// What the client and the server settings share: the profile folder, the settings file
/// and the code pages with the conversion kinds derived from them.
class TMarvestIni {
public:
    virtual ~TMarvestIni() = default;

    std::string UserName;
    std::string ProfileType = "0";
    std::string ProfilePath;
    std::string IniFileName;
    std::string SystemCodePage;
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    /// 0 none, 2 screen texts to Traditional, 4 screen texts on a Traditional system.
    std::uint8_t UIConvertKind = 0;
    /// 0 none, 1 Traditional database under a Simplified screen, 2 the reverse.
    std::uint8_t DBConvertKind = 0;
    /// Empty, "E;000015" (registry key missing) or "E;000016" (no server address).
    std::string ErrorCode;

protected:
    /// Reads the root folder named by `rootValue` and the settings file `fileName` below it;
    /// false when the registry key or the root is missing.
    bool LoadCommon(const char* rootValue, const char* fileName, std::string& root);
    void ComputeConvertKinds();
};

class TMarvestIniC : public TMarvestIni {
public:
    TMarvestIniC() { LoadSettings(); }

    std::string ClientPath;
    /// Server addresses: dimension 1 is 0..1 (0 address, 1 port), dimension 2 a column each.
    Variant ServerAddresses;
    std::string CreateGifBeforeSendAX;

    bool LoadSettings();
};

class TMarvestIniS : public TMarvestIni {
public:
    TMarvestIniS() { LoadSettings(); }

    std::string ServerPath;

    bool LoadSettings();
};
