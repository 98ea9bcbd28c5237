#include "apps/clni07/StandAloneScreen.h"

#include "apps/workcenter/ClientSettings.h"
#include "apps/workcenter/WorkCenterDriver.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/attach/AttachmentWindow.h"
#include "outside/excel/ExcelApplication.h"
#include "outside/host/HostManager.h"
#include "outside/pager/Pager.h"
#include "outside/txnmanager/TxnManager.h"
#include "outside/vault/DocumentVault.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/RecordingCanvas.h"
#include "program/CLNI07CF.h"
#include "screens/StandAloneLogin.h"

#include <memory>

namespace {

void RegisterOutsideComponents() {
    THostServices services;
    services.DBName = StandAloneDatabase;
    services.Company = StandAloneCompanyID;
    services.UserID = StandAloneUserID;
    services.UICodePage = ClientUICodePage();
    RegisterHostManagerClass(services);
    RegisterAppServerClass();
    RegisterLookupServerClass();
    RegisterPagerClass();
    RegisterExcelApplicationClass();
    RegisterDocumentVaultClass(StandAloneCompanyID);
    RegisterTxnManagerClass({StandAloneDatabase, StandAloneCompanyID, StandAloneUserID});
    RegisterAttachmentClass(
        {StandAloneCompanyID, StandAloneUserID, StandAloneDatabase, ClientLangFolder()});
}

void UnregisterOutsideComponents() {
    for (const char* name : {HostManagerClassName, AppServerClassName, LookupServerClassName,
                             PagerClassName, TxnManagerClassName, AttachmentClassName})
        UnregisterOleClass(name);
}

} // namespace

int RunStandAloneScreen(bool headless, std::ostream& log) {
    std::unique_ptr<TAppDriver> driver = CreateWorkCenterDriver(log, headless);
    Application->SetDriver(driver.get());
    Application->SetTitle("clni07");
    RegisterOutsideComponents();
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
