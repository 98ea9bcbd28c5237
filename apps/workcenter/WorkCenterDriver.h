#pragma once
// The one place that decides how the work center meets its user: which application driver
// it installs. With a display (or a Qt platform named in QT_QPA_PLATFORM, such as "vnc") it
// is the Qt renderer's windows; without one, or with --headless, the headless driver.
// The Qt renderer lives in a library of its own beside the program, opened only when windows
// are shown: a headless run loads neither it nor Qt, which keeps its start short.
#include "platform/controls/AppDriver.h"

#include <memory>
#include <ostream>
#include <string>

/// Whether windows can be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool DisplayAvailable();
/// The windows library the program opens when it shows windows: beside the program's file.
std::string QtWindowsLibraryPath();
/// The driver the work center runs with; `log` receives what the headless driver would have
/// shown. Raises Exception with the reason when windows are wanted and their library cannot be
/// opened.
std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log, bool headless);
/// One line for the start-up log: how forms and dialogs reach the user.
std::string WorkCenterDriverDescription(bool headless);
/// The paragraph of --help about the two ways.
std::string WorkCenterDisplayHelp();
