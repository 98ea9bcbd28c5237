/*
 * Registers the in-process classes a module creates for one login, and takes them back later. The
 * caller's services first gain the client's interface code page, and only then is the host manager
 * registered with them.
 */
#include "apps/workcenter/OutsideComponents.h"

#include "apps/workcenter/ClientSettings.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/attach/AttachmentWindow.h"
#include "outside/excel/ExcelApplication.h"
#include "outside/pager/Pager.h"
#include "outside/txnmanager/TxnManager.h"
#include "outside/vault/DocumentVault.h"

void RegisterOutsideComponents(THostServices services) {
    services.UICodePage = ClientUICodePage();
    RegisterHostManagerClass(services);
    RegisterAppServerClass();
    RegisterLookupServerClass();
    RegisterPagerClass();
    RegisterExcelApplicationClass();
    RegisterDocumentVaultClass(services.Company);
    // The transaction manager and the attachment window get the login fields in different orders;
    // the attachment window also gets the client's language folder.
    RegisterTxnManagerClass({services.DBName, services.Company, services.UserID});
    RegisterAttachmentClass(
        {services.Company, services.UserID, services.DBName, ClientLangFolder()});
}

void UnregisterOutsideComponents() {
    for (const char* name : {HostManagerClassName, AppServerClassName, LookupServerClassName,
                             PagerClassName, TxnManagerClassName, AttachmentClassName})
        UnregisterOleClass(name);
}
