#pragma once
// The three objects the host manager hands out: the validator (table-code checks, queries and
// document numbers), the look-up window and the counter (named server functions and system
// parameters). They are real automation objects answering by the method names the module
// calls; what the methods do needs the application server, so until it is there every call
// raises an automation error saying so rather than answering with made-up data.
#include "platform/Dispatch.h"

/// The validator: CheckValue, QueryData, QueryMaxSeq.
DispatchPtr CreateHostValidator();
/// The look-up window: F2GetData, ShowInputDay, GetPhrase2, ShowCharaters, GetCalcValue.
DispatchPtr CreateHostLookupWindow();
/// The counter: GETCOUNTER, GetSysInfo.
DispatchPtr CreateHostCounter();
