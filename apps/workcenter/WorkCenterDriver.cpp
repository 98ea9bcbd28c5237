#include "apps/workcenter/WorkCenterDriver.h"

#include "apps/workcenter/HeadlessDriver.h"

std::unique_ptr<TAppDriver> CreateWorkCenterDriver(std::ostream& log) {
    return std::make_unique<THeadlessDriver>(log);
}

std::string WorkCenterDriverDescription() {
    return "none (headless): forms and dialogs are written to standard error; a dialog takes\n"
           "its default button, a modal form is closed with Cancel, and an open screen is closed\n"
           "once its messages are handled";
}
