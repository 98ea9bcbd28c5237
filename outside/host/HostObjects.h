#pragma once
// The three objects the host manager hands out: the validator (table-code checks, queries and
// document numbers), the look-up window (pick list, calendar, phrases, characters,
// calculator) and the counter (named server functions and system parameters). They share
// the manager's site connections; `hostDatabase` is the database the host logged into.
#include "outside/host/SiteConnections.h"
#include "platform/rtl/Dispatch.h"

#include <string>

/// The validator: CheckValue, QueryData, QueryMaxSeq (Validator.h).
/// The validator (Validator.h); `company` is the host's login company, whose date order
/// QueryMaxSeq reads (empty: the company named like the call's database).
DispatchPtr CreateHostValidator(TSiteConnectionsPtr connections, const std::string& company = "");
/// The look-up window: F2GetData, ShowInputDay, GetPhrase2, ShowCharaters, GetCalcValue
/// (LookupWindow.h).
DispatchPtr CreateHostLookupWindow(TSiteConnectionsPtr connections,
                                   const std::string& hostDatabase);
/// The counter: GETCOUNTER, GetSysInfo (Counter.h). `hostUser`: the user the host logged in,
/// the only one whose settings it answers (empty: none logged in).
DispatchPtr CreateHostCounter(TSiteConnectionsPtr connections, const std::string& hostDatabase,
                              const std::string& hostUser = "");
