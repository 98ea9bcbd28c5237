#pragma once
// The entry point of libCorvaneQtWindows.so, the windows of the programs: opened with dlopen
// when a program shows windows (apps/workcenter/WorkCenterDriver.cpp).
#include "platform/controls/AppDriver.h"

/// The file name of the library, looked for beside the program.
inline constexpr const char* QtWindowsLibraryName = "libCorvaneQtWindows.so";
/// The name of the entry point.
inline constexpr const char* QtWindowsEntryName = "CreateQtWindowsDriver";

/// Makes the Qt renderer's driver; the caller owns it and frees it through TAppDriver.
using TCreateQtWindowsDriver = TAppDriver* (*)();

extern "C" TAppDriver* CreateQtWindowsDriver();
