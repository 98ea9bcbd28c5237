/*
 * Exports the C entry point that returns a new Qt renderer driver.
 */
#include "apps/qtwindows/QtWindows.h"

#include "render/qt/QtDriver.h"

extern "C" __attribute__((visibility("default"))) TAppDriver* CreateQtWindowsDriver() {
    return new TQtDriver();
}
