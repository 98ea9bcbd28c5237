#include "controls/GSpdBtn.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/MarvestINI.h"

#include <dlfcn.h>
#include <map>

namespace {

using TGetMaxBmpID = int (*)();
using TLoadBmp = bool (*)(TBitmap*, int);

/// The folder of the shared library or program that holds this code. It cannot move while
/// the process runs, so it is found once: every glyph of a screen asks for it.
const std::string& ModuleFolder() {
    static const std::string folder =
        ExtractFilePath(GetModuleFileNameOf(reinterpret_cast<const void*>(&ModuleFolder)));
    return folder;
}

/// The library file in `folder`, or empty when it is not there.
std::string GlyphLibraryIn(const std::string& folder) {
    if (folder.empty())
        return "";
    std::string path = IncludeTrailingPathDelimiter(folder) + GlyphLibraryName;
    return FileExists(path) ? path : "";
}

/// The path to load: the first folder that has the library, else the bare name for the
/// system's search. The client settings are read only when the library is not beside this
/// code, as in an installation it is.
std::string GlyphLibraryPath() {
    if (std::string path = GlyphLibraryIn(ModuleFolder()); !path.empty())
        return path;
    if (std::string path = GlyphLibraryIn(TMarvestIniC().ClientPath); !path.empty())
        return path;
    return GlyphLibraryName;
}

/// The library where the settings say now; nullptr when it cannot be loaded. A library once
/// loaded stays loaded for the life of the process; a missing one is looked for again at the
/// next glyph (it may have been put in place meanwhile).
void* GlyphLibrary() {
    static std::map<std::string, void*> loaded;
    std::string path = GlyphLibraryPath();
    auto found = loaded.find(path);
    if (found != loaded.end())
        return found->second;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library)
        loaded.emplace(path, library);
    return library;
}

template <class F> F EntryPoint(const char* name) {
    void* library = GlyphLibrary();
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

} // namespace

int GetMaxBmpID() {
    auto getMax = EntryPoint<TGetMaxBmpID>("GetMaxBmpID");
    return getMax ? getMax() : 0;
}

bool LoadBmp(TBitmap* bitmap, int index) {
    auto load = EntryPoint<TLoadBmp>("LoadBmp");
    return load && load(bitmap, index);
}

const TClassInfo& TGSpeedButton::StaticClass() {
    return DescribeClass<TGSpeedButton>([](TClassBuilder<TGSpeedButton>& c) {
        c.Prop("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex);
        c.Prop("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex);
        c.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
    });
}
REGISTER_CLASS(TGSpeedButton)

void TGSpeedButton::SetGlyphIndex(int index) {
    if (index == glyphIndex_)
        return;
    glyphIndex_ = index;
    SetCaption(IntToStr(index));
    try {
        LoadGlyph();
    } catch (const std::exception&) {
        Application->MessageBox("读取 BMP 发生错误", "Error", MB_OK | MB_ICONERROR);
    }
}

void TGSpeedButton::LoadGlyph() {
    TBitmap none;
    SetGlyph(&none);
    if (glyphIndex_ <= 0 || glyphIndex_ > GetMaxBmpID())
        return;
    TBitmap glyph;
    if (!LoadBmp(&glyph, glyphIndex_) || glyph.Empty())
        return;
    SetGlyph(&glyph);
    SetCaption("");
    SetNumGlyphs(glyph.Width() / glyph.Height());
}
