/*
 * Locates a program's module file and binds its GetController export. Each failure becomes a start
 * error whose status is the one the host manager reports for it.
 */
#include "apps/workcenter/ProgramModules.h"

#include "platform/rtl/FileUtils.h"

#include <dlfcn.h>

std::string DefaultProgramsFolder() {
    // The trailing delimiter is dropped so that ExtractFilePath yields the parent: /opt/x/bin/
    // becomes /opt/x/bin, then /opt/x/, giving /opt/x/programs/.
    std::string bin = ExcludeTrailingPathDelimiter(ExtractFilePath(GetModuleFileName()));
    return ExtractFilePath(bin) + "programs/";
}

std::string ModuleFileName(const std::string& folder, const std::string& programCode) {
    return IncludeTrailingPathDelimiter(folder) + "lib" + programCode + "C.so";
}

TGetController LoadProgramModule(const std::string& path) {
    if (!FileExists(path))
        throw EProgramStartError(StatusNoModuleFile, "There is no module file " + path);
    // RTLD_NOW resolves every symbol at load time, so a module with a missing dependency fails
    // here rather than later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw EProgramStartError(StatusNotLoadable,
                                 "The module " + path + " cannot be loaded: " + dlerror());
    void* entry = dlsym(module, "GetController");
    if (!entry)
        throw EProgramStartError(StatusNotLoadable,
                                 "The module " + path + " has no GetController export");
    return reinterpret_cast<TGetController>(entry);
}
