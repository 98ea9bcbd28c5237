/*
 * Loads a conversion library once per translator and turns its two exported text conversions into
 * methods that return strings. The constructor finds the library file, opens it and resolves both
 * entry points before any text is converted, and the destructor closes it. A translator without an
 * entry point hands texts back unchanged.
 */
#include "localisation/TranslatorU.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/MarvestINI.h"

#include <dlfcn.h>

namespace {

/// The folder of the shared library or program that holds this code.
std::string ModuleFolder() {
    // The address of this function names the module that holds it, which may be a shared library
    // rather than the program.
    return ExtractFilePath(GetModuleFileNameOf(reinterpret_cast<const void*>(&ModuleFolder)));
}

/// The path to load: the first folder that has the library, else the bare name for the
/// system's search.
std::string ConversionLibraryPath() {
    TMarvestIniC settings;
    // An empty folder, such as an unset ClientPath, is skipped so that no path is built from it.
    for (const std::string& folder : {ModuleFolder(), settings.ClientPath}) {
        if (folder.empty())
            continue;
        std::string path = IncludeTrailingPathDelimiter(folder) + ConversionLibraryName;
        if (FileExists(path))
            return path;
    }
    return ConversionLibraryName;
}

TTextConversion EntryPoint(void* library, const char* name) {
    return reinterpret_cast<TTextConversion>(dlsym(library, name));
}

} // namespace

TTranslator::TTranslator() {
    LoadConversionLibrary();
}

TTranslator::~TTranslator() {
    if (library_)
        dlclose(library_);
}

void TTranslator::LoadConversionLibrary() {
    if (library_)
        return;
    // RTLD_NOW resolves all of the library's symbols at once, so an incomplete library fails here
    // rather than during a later conversion.
    void* library = dlopen(ConversionLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(Format("Load Library %s Error!", ConversionLibraryName));
    TTextConversion gbToBig5 = EntryPoint(library, "GBtoBIG5");
    TTextConversion big5ToGB = EntryPoint(library, "BIG5toGB");
    // Both entry points are checked before any member is set. On failure the handle is closed and
    // the translator keeps no library.
    if (!gbToBig5 || !big5ToGB) {
        dlclose(library);
        throw Exception("Get Library Procedure Address Error!");
    }
    library_ = library;
    gbToBig5_ = gbToBig5;
    big5ToGB_ = big5ToGB;
}

std::string TTranslator::TranslateToGB(const std::string& text) const {
    if (!big5ToGB_)
        return text;
    std::string result;
    big5ToGB_(text, result);
    return result;
}

std::string TTranslator::TranslateToBig5(const std::string& text) const {
    if (!gbToBig5_)
        return text;
    std::string result;
    gbToBig5_(text, result);
    return result;
}
