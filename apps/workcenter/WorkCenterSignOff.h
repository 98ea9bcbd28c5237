#pragma once
// The work center's sign-off inbox: the sign-off jobs waiting for the user, the document of
// one opened read-only (its program started with the document's key condition and no right
// to change it), and a job approved or returned with the approver's opinion through the
// workflow engine, which checks that the user is the approver the job names.
#include "apps/workcenter/WorkCenterOptions.h"

#include <ostream>

/// Writes the user's waiting sign-off jobs to `out`, oldest first; 0, or 1 with the reason.
int ShowSignOffInbox(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log);
/// The inbox window, with the Qt renderer: open, approve and return the user's jobs there.
int ShowSignOffWindow(const TWorkCenterOptions& options, std::ostream& log);
/// Approves or returns the job the options name; 0, or 1 with the reason in `log`.
int DecideSignOff(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log);
/// Marks the user's job options.OpenSignOff being signed and points the options at its
/// program and document, read-only; raises Exception when the user has no such job.
void ResolveSignOffJob(TWorkCenterOptions& options);
