#pragma once
// The sign-off queue (table AXJOBQUE) and its record (AXJOBLOG): the counter's "INSERTAXJOB"
// puts a document's sign-off job into the queue for the approver the job names (its related
// person), and "GetAXApprove" answers the document's sign-off record, in the reply format the
// module reads (RetVal, ApproveInfo, PassNoInfoList ... RetInfo), from the steps recorded:
// one pass per send, one recipient per pass, with the decision and the opinion once taken.
// The workflow engine (SignOffEngine.h) works the queue.
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"

#include <string>

/// Answers of InsertSignOffJob.
inline constexpr int SignOffQueued = 0;
inline constexpr int SignOffFailed = 1;
inline constexpr int SignOffNoWorkflow = 2;

/// States of a queued job (AX006).
inline constexpr const char* JobWaiting = "W";
inline constexpr const char* JobApproved = "A";
inline constexpr const char* JobReturned = "R";

/// Positions in the job array the module sends (17 elements).
inline constexpr int JobKeyCondition = 3;
inline constexpr int JobFormCode = 5;
inline constexpr int JobRequestedAction = 6;
inline constexpr int JobTxnProgID = 10;
inline constexpr int JobTxnProgram = 11;
inline constexpr int JobRelatedPerson = 13;
inline constexpr int JobElementCount = 17;

/// Queues the job of a request [company, program, key text, user, job, ..., operation code]
/// for the approver the job names, and records the send. A document whose last job was
/// decided is queued anew. SignOffNoWorkflow when the job names no sign-off form;
/// SignOffFailed when the request cannot be read, names no approver known to the site, or the
/// document already waits in the queue.
int InsertSignOffJob(TSqlConnection& connection, const Variant& request);

/// The sign-off record of the document that the key condition names, for the form code.
std::string SignOffRecord(TSqlConnection& connection, const std::string& company,
                          const std::string& formCode, const std::string& keyCondition);

/// One step of a job, as AXJOBLOG keeps it.
struct TSignOffStep {
    int Job = 0;
    std::string Company;
    std::string Program;
    std::string KeyText;
    std::string FormCode;
    std::string KeyCondition;
    std::string Step; ///< SEND, OPEN, APPROVE, RETURN
    std::string User;
    std::string Status; ///< the sign-off status written to the document; empty for none
    std::string Opinion;
    std::string Action;   ///< the requested action text of the job
    std::string Approver; ///< the approver the job names
};
/// Records a step with the next step number and the current time.
void RecordSignOffStep(TSqlConnection& connection, const TSignOffStep& step);

/// "YYYYMMDDhhmmsszzz" as "YYYY-MM-DD hh:mm:ss".
std::string ReadableStamp(const std::string& stamp);

/// A text fit for XML content and attribute values.
std::string XmlEscaped(const std::string& text);

/// The job as stored: one line "index=text" per element (backslash, CR and LF escaped).
std::string JobToText(const Variant& job);
/// Element `index` of a stored job; empty when absent.
std::string JobElement(const std::string& text, int index);
