#include "apps/workcenter/WorkCenterDriver.h"

#include "apps/workcenter/HeadlessDriver.h"
#include "render/qt/QtDriver.h"

#include <cstdlib>

namespace {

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

} // namespace

bool DisplayAvailable() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log, bool headless) {
    if (UsesWindows(headless))
        return std::make_unique<TQtDriver>();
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
