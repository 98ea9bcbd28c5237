#pragma once
// The inspection screen run without a host. This program plays no host: it only makes the
// outside components available that a hosted screen gets from its work center (the host
// manager, the application and look-up servers, the pager, the spreadsheet application, the
// document management, the transaction manager and the attachment window), all logged into
// the screen's fixed stand-alone site (user KT, company and database VAZevi65). The screen
// itself sees that it is not hosted, creates and connects the host manager and starts.
#include <ostream>

/// Starts the screen, shows it and runs the message loop until it closes. With `headless`
/// (or without a display) dialogs take their default answer and are written to `log`. Answers
/// 0 when the screen started, 1 when its start failed (it then said why in "Error!!" and
/// closed at its first paint).
int RunStandAloneScreen(bool headless, std::ostream& log);
