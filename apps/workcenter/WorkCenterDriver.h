#pragma once
// The one place that decides how the work center meets its user: which application driver
// it installs. Without a renderer yet it is the headless driver; the Qt renderer takes its
// place here.
#include "platform/controls/AppDriver.h"

#include <memory>
#include <ostream>
#include <string>

/// The driver the work center runs with; `log` receives what it would have shown.
std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log);
/// One line for --help and the start-up log: how forms and dialogs reach the user.
std::string WorkCenterDriverDescription();
