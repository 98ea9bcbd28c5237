#pragma once
// The sign-off workflow engine: it works the sign-off queue (AXJOBQUE). A job waits in the
// inbox of the approver it names; the approver opens the document (the job is then being
// signed) and approves it or returns it with an opinion. The engine moves the document's
// sign-off status, runs the action the job asks for through the transaction manager when the
// job is approved, and records every step (AXJOBLOG). Only the approver the job names may act
// on it: the engine checks it on every call.
//
// The document is found through the program's server data (ADMSD): M11_TABLE, M11_KEY and
// FLOW_STATUS, the sign-off status field. Sign-off status by requested action:
//
//   action           being signed   approved   returned
//   "0" approve           1             3          2
//   "1" unapprove         4             0          3
//   "2" void              5             0          2
//   "3" cancel void       6             0          0
#include "platform/sql/SqlConnection.h"

#include <functional>
#include <string>
#include <vector>

struct TSignOffJob {
    int Number = 0;
    std::string Company;
    std::string Program;
    std::string KeyText; ///< the key values joined by "||"
    std::string Sender;
    std::string Approver;
    std::string State; ///< W waiting, A approved, R returned
    std::string Queued;
    std::string FormCode;
    std::string KeyCondition;
    std::string Action; ///< requested action text: "0" approve ... "3" cancel void
    std::string TxnProgID;
    std::string TxnProgram;

    std::vector<std::string> KeyValues() const;
};

/// Where a program keeps its documents, from its server data.
struct TSignOffDocument {
    std::string Table;
    std::vector<std::string> KeyFields;
    std::string StatusField;
};

/// The screen's action code (3 approve, 2 unapprove, 1 void, 0 cancel void) of a requested
/// action text; -1 for anything else.
int ActionOfRequest(const std::string& action);

class TSignOffEngine {
public:
    /// Carries out the action (3 approve, 2 unapprove, 1 void, 0 cancel void) on the job's
    /// document for the user; raises Exception with the reason when it is refused.
    using TActionRunner =
        std::function<void(const TSignOffJob& job, int action, const std::string& user)>;

    TSignOffEngine(TSqlConnection& connection, TActionRunner runner)
        : connection_(connection), runner_(std::move(runner)) {}

    /// The jobs waiting for the user, oldest first.
    std::vector<TSignOffJob> Inbox(const std::string& user);
    /// The user's waiting job of that number, now being signed (recorded the first time).
    /// Raises when there is no such job or it waits for someone else.
    TSignOffJob Open(const std::string& user, int number);
    /// The query condition that finds the job's document, from its key values.
    std::string DocumentCondition(const TSignOffJob& job);
    /// Approves the job: runs its action, then writes the status and records the step.
    void Approve(const std::string& user, int number, const std::string& opinion);
    /// Returns the job to its sender with the opinion (which must not be empty).
    void Return(const std::string& user, int number, const std::string& opinion);

    /// The program's document table, key fields and status field; raises when not set up.
    TSignOffDocument DocumentOf(const std::string& program);

private:
    TSqlConnection& connection_;
    TActionRunner runner_;

    TSignOffJob WaitingJobOf(const std::string& user, int number);
    void Decide(const TSignOffJob& job, const std::string& user, const std::string& step,
                const std::string& status, const std::string& opinion);
    void WriteStatus(const TSignOffJob& job, const std::string& user, const std::string& status);
};

/// The runner the work center uses: approval and unapproval through the transaction manager
/// "TxnovaC.Class1" (its "DoIt2" with the approval request of the document), voiding and
/// cancelling a void likewise.
void RunThroughTransactionManager(TSqlConnection& connection, const TSignOffJob& job, int action,
                                  const std::string& user);
