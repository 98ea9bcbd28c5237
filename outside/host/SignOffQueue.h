#pragma once
// The sign-off queue (table AXJOBQUE): the counter's "INSERTAXJOB" puts a document's sign-off
// job into it, and "GetAXApprove" answers the document's sign-off record from it, in the
// reply format the module reads (RetVal, ApproveInfo, PassNoInfoList ... RetInfo). The
// workflow engine that takes the jobs further is not part of this site: a queued job shows
// as one recipient, the form's related person, that has not answered yet.
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"

#include <string>

/// Answers of InsertSignOffJob.
inline constexpr int SignOffQueued = 0;
inline constexpr int SignOffFailed = 1;
inline constexpr int SignOffNoWorkflow = 2;

/// Queues the job of a request [company, program, key text, user, job, ..., operation code]
/// (the job an array of 17 values: user, company, program, key condition, field values, form
/// code, ...). SignOffNoWorkflow when the job names no sign-off form; SignOffFailed when the
/// request cannot be read or the document already waits in the queue.
int InsertSignOffJob(TSqlConnection& connection, const Variant& request);

/// The sign-off record of the document that the key condition names, for the form code.
std::string SignOffRecord(TSqlConnection& connection, const std::string& company,
                          const std::string& formCode, const std::string& keyCondition);

/// A text fit for XML content and attribute values.
std::string XmlEscaped(const std::string& text);

/// The job as stored: one line "index=text" per element (backslash, CR and LF escaped).
std::string JobToText(const Variant& job);
/// Element `index` of a stored job; empty when absent.
std::string JobElement(const std::string& text, int index);
