/*
 * Picks and builds the application driver. When the run is not headless and any of DISPLAY,
 * WAYLAND_DISPLAY or QT_QPA_PLATFORM is non-empty, it opens the windows library beside the
 * executable and calls its entry to make a Qt driver; otherwise it makes a headless driver that
 * writes to the log. The start-up description uses the same UsesWindows test, so the log line
 * matches the driver that was made.
 */
#include "apps/workcenter/WorkCenterDriver.h"

#include "apps/qtwindows/QtWindows.h"
#include "apps/workcenter/HeadlessDriver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileUtils.h"

#include <cstdlib>
#include <dlfcn.h>

namespace {

// An empty variable counts as unset, so a DISPLAY that is set to nothing does not select windows.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool UsesWindows(bool headless) {
    return !headless && DisplayAvailable();
}

const char* HeadlessText =
    "none (headless): forms and dialogs are written to standard error; a dialog takes\n"
    "its default button, a modal form is closed with Cancel, and an open screen is closed\n"
    "once its messages are handled";

/// The Qt renderer's driver from the windows library beside the program. The library stays
/// loaded for the rest of the run: the driver's code and Qt's live in it.
std::unique_ptr<TAppDriver> CreateQtWindowsDriverFromLibrary() {
    std::string path = QtWindowsLibraryPath();
    // RTLD_NOW resolves every symbol at load time, so an incomplete library fails here with
    // dlerror's text rather than later in a call. RTLD_LOCAL keeps its symbols, Qt's included, out
    // of the global namespace.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception("Windows cannot be shown: the library " + path +
                        " cannot be loaded: " + dlerror());
    auto create = reinterpret_cast<TCreateQtWindowsDriver>(dlsym(library, QtWindowsEntryName));
    if (!create)
        throw Exception("Windows cannot be shown: the library " + path + " has no " +
                        QtWindowsEntryName + " export");
    return std::unique_ptr<TAppDriver>(create());
}

} // namespace

std::string QtWindowsLibraryPath() {
    return ExtractFilePath(GetModuleFileName()) + QtWindowsLibraryName;
}

bool DisplayAvailable() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log, bool headless) {
    if (UsesWindows(headless))
        return CreateQtWindowsDriverFromLibrary();
    return std::make_unique<THeadlessDriver>(log);
}

std::string WorkCenterDriverDescription(bool headless) {
    if (UsesWindows(headless))
        return "windows (Qt): forms and dialogs are shown for a person to work in";
    return HeadlessText;
}

std::string WorkCenterDisplayHelp() {
    return std::string("windows (Qt) when a display exists (DISPLAY, WAYLAND_DISPLAY or\n"
                       "QT_QPA_PLATFORM is set; QT_QPA_PLATFORM=vnc serves them over VNC);\n"
                       "with --headless or without a display,\n") +
           HeadlessText;
}
