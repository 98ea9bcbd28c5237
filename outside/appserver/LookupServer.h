#pragma once
// The look-up server "PickboxS.Class1": the second server a data module connects to, the
// connection its look-up windows go through. The module only connects to it and calls
// nothing of its own on it (the host's look-up window answers look-ups from the site
// database), so the object answers no call: it exists so that the connection succeeds, and
// a call on it raises an automation error naming the call.
#include "platform/rtl/Dispatch.h"

inline constexpr const char* LookupServerClassName = "PickboxS.Class1";

DispatchPtr CreateLookupServer();
/// Registers LookupServerClassName, so CreateOleObject makes look-up servers.
void RegisterLookupServerClass();
