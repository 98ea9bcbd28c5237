#pragma once
// The outside components a program module creates in process, registered for one login: the
// host manager with the host's services, the application and look-up servers (the module's
// data modules connect to "127.0.0.1"), the pager, the spreadsheet application, the document
// management of the company, the transaction manager and the attachment window of the login.
#include "outside/host/HostManager.h"

/// Registers them for the login `services` names (DBName, Company, UserID); the interface code
/// page is the client's.
void RegisterOutsideComponents(THostServices services);
/// Takes back the registrations that refer to the login or the host.
void UnregisterOutsideComponents();
