/*
 * Loads the site settings for client and server. LoadCommon resets every shared field, reads the
 * root folder and the profile type from the machine-wide registry key, picks the profile or root
 * settings file and reads the code pages from it. Each heir's LoadSettings passes its own registry
 * value and file name to LoadCommon, then reads its own keys. ComputeConvertKinds must run after
 * every change of the code pages, as that is the only place the conversion kinds are derived.
 */
#include "runtime/MarvestINI.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/LibStrs.h"

// No delimiter is added between the two parts: with root "C:\App\", both "\sub\a.ini" and
// "sub\a.ini" give "C:\App\sub\a.ini".
std::string MakeAbsolutePath(const std::string& path, const std::string& root) {
    if (IsAbsolutePath(path))
        return path;
    if (!path.empty() && path[0] == '\\')
        return root + path.substr(1);
    return root + path;
}

namespace {

std::string SystemCodePageText() {
    int page = SystemCodePage();
    // Any page other than 936 and 950 falls back to "437".
    return page == 936 || page == 950 ? std::to_string(page) : "437";
}

} // namespace

void TMarvestIni::ComputeConvertKinds() {
    UIConvertKind = 0;
    // Worked: UI "936" on system "950" gives 4, and UI "950" gives 2 on any system; every other
    // pair gives 0.
    if (UICodePage == "950")
        UIConvertKind = 2;
    else if (UICodePage == "936" && SystemCodePage == "950")
        UIConvertKind = 4;

    DBConvertKind = 0;
    // UI "950" with DB "936" gives 2, and UI "936" with DB "950" gives 1; equal pages or any other
    // pair give 0.
    if (UICodePage == "950" && DBCodePage == "936")
        DBConvertKind = 2;
    else if (UICodePage == "936" && DBCodePage == "950")
        DBConvertKind = 1;
}

bool TMarvestIni::LoadCommon(const char* rootValue, const char* fileName, std::string& root) {
    ErrorCode.clear();
    root.clear();
    ProfilePath.clear();
    IniFileName.clear();
    // Defaults are set before the registry is read, so a failed load still leaves known values:
    // profile type "0", the system page as the UI page and "936" for the database.
    ProfileType = "0";
    SystemCodePage = SystemCodePageText();
    UICodePage = SystemCodePage;
    DBCodePage = "936";
    ComputeConvertKinds();

    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly(MarvestRegistryKey)) {
        ErrorCode = "E;000015";
        return false;
    }
    root = registry.ReadString(rootValue);
    std::string profileType = registry.ReadString("ProfileType");
    if (!profileType.empty())
        ProfileType = profileType;
    // An empty root fails without an error code, unlike a missing registry key.
    if (root.empty())
        return false;

    root = IncludeTrailingPathDelimiter(root);
    // Example with root "C:\App\", a profile type other than "0" and user U: the file is first
    // looked for in "C:\App\Profile/U/". When it is not there, both the profile path and the file
    // fall back to the root.
    if (ProfileType != "0") {
        UserName = GetUserName();
        ProfilePath = root + "Profile/" + UserName + "/";
    } else {
        ProfilePath = root;
    }
    IniFileName = ProfilePath + fileName;
    if (!FileExists(IniFileName)) {
        ProfilePath = root;
        IniFileName = root + fileName;
    }

    TIniFile settings(IniFileName);
    // The defaults keep the values set above when the file or a key is absent. The kinds are then
    // derived again from the values read.
    UICodePage = settings.ReadString("CodePage", "UICodePage", SystemCodePage);
    DBCodePage = settings.ReadString("CodePage", "DBCodePage", "936");
    ComputeConvertKinds();
    return true;
}

bool TMarvestIniC::LoadSettings() {
    ServerAddresses = Unassigned();
    CreateGifBeforeSendAX.clear();
    if (!LoadCommon("ClientPath", "MarvestC.ini", ClientPath))
        return false;

    TIniFile settings(IniFileName);
    std::string computers =
        Trim(settings.ReadString("Server Information", "ComputerName", "127.0.0.1"));
    int port = settings.ReadInteger("Server Information", "ServerPort", 211);
    CreateGifBeforeSendAX = settings.ReadString("UserDefine", "CreateGifBeforeSendAX", "Y");

    if (!computers.empty() && computers.back() == ';')
        computers.pop_back();
    if (computers.empty()) {
        // An empty list, including a ComputerName that is present but blank, fails with
        // "E;000016". ServerAddresses then stays unassigned, as set at the start.
        ErrorCode = "E;000016";
        return false;
    }
    int count = CountItems(computers, ";");
    ServerAddresses = VarArrayCreate(0, 1, 0, count - 1);
    VariantArray& addresses = ServerAddresses.Array();
    for (int column = 0; column < count; ++column) {
        addresses.At(0, column) = GetDelimitedItem(computers, ";", column + 1);
        addresses.At(1, column) = port;
    }
    return true;
}

bool TMarvestIniS::LoadSettings() {
    return LoadCommon("ServerPath", "MarvestS.ini", ServerPath);
}
