#pragma once
// The work center's side of the message centre: a notice a screen sends to the main window
// (or posts as a message-centre task) is kept in the message list of each receiver on the
// site database; the command line lists a user's notices and opens one, which starts the
// program of its link with its query condition.
#include "apps/workcenter/WorkCenterOptions.h"

#include <ostream>
#include <string>

/// Keeps a notice text for the options' receivers (the user when none are named); answers 0,
/// or -7 with the reason in `log` when it could not be kept.
int KeepNotice(const TWorkCenterOptions& options, const std::string& text, std::ostream& log);
/// Writes the user's notices to `out`, newest first; answers 0, or 1 with the reason in `log`.
int ShowNotices(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log);
/// Marks the user's notice options.OpenNotice read and points the options at the program,
/// company and condition of its link; raises Exception when the user has no such notice.
void ResolveNotice(TWorkCenterOptions& options);
