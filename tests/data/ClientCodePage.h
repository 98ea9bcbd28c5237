#pragma once
// A client root that converts: the code-page table file, the conversion library and the language
// packages of the source tree, for sessions that run under another user-interface code page.
// The test program defines CLN_LANGUAGE_FILE and CLN_CONVERSION_LIBRARY.
#include "localisation/TranslatorU.h"
#include "platform/rtl/FileUtils.h"
#include "support/SourceFolder.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <string>

/// Lays the conversion files into folder's client root and answers the code-page section of
/// the client settings (this user-interface code page over the database's 936), for
/// TModuleSessionTest::UseClientSettings.
inline std::string ClientCodePage(TempFolder& folder, const std::string& uiCodePage) {
    folder.Write("client/Language", ReadFileText(CLN_LANGUAGE_FILE));
    folder.Write(std::string("client/") + ConversionLibraryName,
                 ReadFileText(CLN_CONVERSION_LIBRARY));
    namespace fs = std::filesystem;
    const fs::path source = TestSourceDir();
    for (const char* language : {"CHS", "CHT", "ENG"})
        for (const auto& entry :
             fs::directory_iterator(source / "localisation/packages" / language))
            folder.Write(std::string("client/MultiLanguage/") + language + "/" +
                             entry.path().filename().string(),
                         ReadFileText(entry.path().string()));
    return "[CodePage]\nUICodePage=" + uiCodePage + "\nDBCodePage=936\n";
}
