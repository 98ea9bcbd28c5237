#pragma once
// The one place that decides how the work center meets its user: which application driver
// it installs. With a display (or a Qt platform named in QT_QPA_PLATFORM, such as "vnc") it
// is the Qt renderer's windows; without one, or with --headless, the headless driver.
#include "platform/controls/AppDriver.h"

#include <memory>
#include <ostream>
#include <string>

/// Whether windows can be shown: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool DisplayAvailable();
/// The driver the work center runs with; `log` receives what the headless driver would have
/// shown.
std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log, bool headless);
/// One line for the start-up log: how forms and dialogs reach the user.
std::string WorkCenterDriverDescription(bool headless);
/// The paragraph of --help about the two ways.
std::string WorkCenterDisplayHelp();
