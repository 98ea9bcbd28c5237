/*
 * Reads the client root from the machine-wide registry, then the interface code page from the
 * settings file under that root. It maps the code page to a language package folder. Each call
 * reads the registry and the file again.
 */
#include "apps/workcenter/ClientSettings.h"

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

std::string ClientRoot() {
    TRegistry registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKeyReadOnly("Software\\KTR\\Marvest"))
        return "";
    return Trim(registry.ReadString("ClientPath"));
}

std::string ClientUICodePage() {
    std::string root = ClientRoot();
    if (root.empty())
        return "936";
    TIniFile settings(IncludeTrailingPathDelimiter(root) + "MarvestC.ini");
    return Trim(settings.ReadString("CodePage", "UICodePage", "936"));
}

std::string ClientLangFolder() {
    std::string root = ClientRoot();
    std::string codePage = ClientUICodePage();
    // Any code page other than the two named maps to the third folder code, and so does the
    // default.
    std::string code = codePage == "950" ? "CHT" : codePage == "437" ? "ENG" : "CHS";
    if (root.empty())
        return "";
    std::string folder = IncludeTrailingPathDelimiter(root) + "MultiLanguage/" + code + "/";
    // A language folder that is not on disk counts as none, so the result is empty.
    return DirectoryExists(folder) ? folder : "";
}
