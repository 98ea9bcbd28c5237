#include "apps/clni07/StandAloneScreen.h"

#include "apps/workcenter/OutsideComponents.h"
#include "apps/workcenter/WorkCenterDriver.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/RecordingCanvas.h"
#include "program/CLNI07CF.h"
#include "screens/StandAloneLogin.h"

#include <memory>

namespace {

/// The outside components for the stand-alone login.
void RegisterStandAloneComponents() {
    THostServices services;
    services.DBName = StandAloneDatabase;
    services.Company = StandAloneCompanyID;
    services.UserID = StandAloneUserID;
    RegisterOutsideComponents(std::move(services));
}

} // namespace

int RunStandAloneScreen(bool headless, std::ostream& log) {
    std::unique_ptr<TAppDriver> driver = CreateWorkCenterDriver(log, headless);
    Application->SetDriver(driver.get());
    Application->SetTitle("clni07");
    RegisterStandAloneComponents();
    int status = 0;
    {
        // Creating the screen starts it: it logs into the stand-alone site, or says why not.
        std::unique_ptr<TfrmCLNI07, TFreeObject> screen(NewObject<TfrmCLNI07>(nullptr));
        status = screen->CloseOnPaint ? 1 : 0;
        screen->Show();
        if (status == 0)
            log << "[clni07] screen shown: " << screen->Caption() << "\n";
        if (headless || !DisplayAvailable()) {
            // Without a display nothing paints; the screen gets its first paint here, so a
            // failed start closes the screen as it would on a display.
            TRecordingCanvas canvas;
            screen->PaintTo(canvas);
        }
        driver->RunMessageLoop();
        if (status != 0)
            log << "[clni07] the screen could not start and has closed\n";
    }
    UnregisterOutsideComponents();
    Application->SetDriver(nullptr);
    return status;
}
