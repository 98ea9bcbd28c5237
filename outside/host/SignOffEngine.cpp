/*
 * Carries out sign-off decisions on AXJOBQUE jobs and on the documents they point to. WaitingJobOf
 * guards every action: the job must exist, name the caller as approver and still be waiting. Open,
 * Approve and Return then write the document's status through WriteStatus, which locates table,
 * key fields and status field via DocumentOf in ADMSD. Each of them logs the step with
 * RecordSignOffStep in the same transaction. Approve first hands the job to the runner when one is
 * set, and RunThroughTransactionManager is such a runner, sending the approval request to a COM
 * object.
 */
#include "outside/host/SignOffEngine.h"

#include "outside/host/SignOffQueue.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <regex>

namespace {

// JobOf reads these columns by position, so the order here must match its row indexes.
constexpr const char* JobColumns =
    "SELECT AX010, AX001, AX002, AX003, AX004, AX009, AX006, AX007, AX008 FROM AXJOBQUE ";

TSignOffJob JobOf(const TSqlRow& row) {
    TSignOffJob job;
    job.Number = row[0].AsInteger();
    job.Company = VarToStr(row[1]);
    job.Program = VarToStr(row[2]);
    job.KeyText = VarToStr(row[3]);
    job.Sender = VarToStr(row[4]);
    job.Approver = VarToStr(row[5]);
    job.State = VarToStr(row[6]);
    job.Queued = VarToStr(row[7]);
    // The ninth column holds the job's text, from which JobElement picks the form code, key
    // condition, action and transaction program.
    std::string text = VarToStr(row[8]);
    job.FormCode = JobElement(text, JobFormCode);
    job.KeyCondition = JobElement(text, JobKeyCondition);
    job.Action = JobElement(text, JobRequestedAction);
    job.TxnProgID = JobElement(text, JobTxnProgID);
    job.TxnProgram = JobElement(text, JobTxnProgram);
    return job;
}

// Table and field names are pasted into SQL text rather than bound, so each must be 1 to 30
// letters, digits or underscores and must not start with a digit.
bool IsIdentifier(const std::string& name) {
    static const std::regex pattern("[A-Za-z_][A-Za-z0-9_]{0,29}");
    return std::regex_match(name, pattern);
}

std::string ServerDataValue(TSqlConnection& connection, const std::string& program,
                            const std::string& name) {
    TSqlResult result =
        connection.Query("SELECT SD003 FROM ADMSD WHERE SD001 = ? AND SD002 = ?", {program, name});
    // Empty when the program has no such entry, which then fails DocumentOf's checks.
    return result.Rows.empty() ? "" : Trim(VarToStr(result.Rows[0][0]));
}

struct TStatusByAction {
    const char* Signing;
    const char* Approved;
    const char* Returned;
};

// Example: action "1" maps to code 2 and gives being-signed "4", approved "0" and returned "3".
// Any text other than "0" to "3" is refused.
TStatusByAction StatusesOf(const std::string& action) {
    switch (ActionOfRequest(action)) {
    case 3:
        return {"1", "3", "2"};
    case 2:
        return {"4", "0", "3"};
    case 1:
        return {"5", "0", "2"};
    case 0:
        return {"6", "0", "0"};
    default:
        throw Exception("The sign-off job asks for an unknown action \"" + action + "\"");
    }
}

/// "(A = ? AND B = ?)" over the key fields.
std::string KeyWhere(const TSignOffDocument& document) {
    // Key fields NO and LINE give "NO = ? AND LINE = ?". KeyParams supplies the values in the same
    // order.
    std::string where;
    for (const std::string& field : document.KeyFields)
        where += (where.empty() ? "" : " AND ") + field + " = ?";
    return where;
}

TSqlParams KeyParams(const TSignOffDocument& document, const TSignOffJob& job) {
    std::vector<std::string> values = job.KeyValues();
    // Example: key fields NO, LINE with KeyText "A1" give 1 value for 2 fields, and the job is
    // refused.
    if (values.size() != document.KeyFields.size())
        throw Exception("The sign-off job's key \"" + job.KeyText + "\" does not fit the keys " +
                        "of " + document.Table);
    return TSqlParams(values.begin(), values.end());
}

} // namespace

// "A1||2" gives ["A1", "2"], "A1||" gives ["A1", ""], and an empty KeyText gives one empty value.
std::vector<std::string> TSignOffJob::KeyValues() const {
    std::vector<std::string> values;
    for (size_t start = 0;;) {
        size_t end = KeyText.find("||", start);
        values.push_back(KeyText.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return values;
        start = end + 2;
    }
}

int ActionOfRequest(const std::string& action) {
    if (action == "0")
        return 3;
    if (action == "1")
        return 2;
    if (action == "2")
        return 1;
    if (action == "3")
        return 0;
    return -1;
}

TSignOffDocument TSignOffEngine::DocumentOf(const std::string& program) {
    TSignOffDocument document;
    document.Table = ServerDataValue(connection_, program, "M11_TABLE");
    // M11_KEY holds the key field names split on commas; each must pass IsIdentifier below.
    document.KeyFields = SplitTrimmed(ServerDataValue(connection_, program, "M11_KEY"), ',');
    document.StatusField = ServerDataValue(connection_, program, "FLOW_STATUS");
    bool valid = IsIdentifier(document.Table) && IsIdentifier(document.StatusField) &&
                 !document.KeyFields.empty();
    for (const std::string& field : document.KeyFields)
        valid = valid && IsIdentifier(field);
    if (!valid)
        throw Exception("Program " + program + " has no sign-off set up in its server data " +
                        "(M11_TABLE, M11_KEY, FLOW_STATUS)");
    return document;
}

std::vector<TSignOffJob> TSignOffEngine::Inbox(const std::string& user) {
    std::vector<TSignOffJob> jobs;
    for (const TSqlRow& row :
         connection_
             .Query(std::string(JobColumns) + "WHERE AX009 = ? AND AX006 = ? ORDER BY AX010",
                    {Trim(user), JobWaiting})
             .Rows)
        jobs.push_back(JobOf(row));
    return jobs;
}

TSignOffJob TSignOffEngine::WaitingJobOf(const std::string& user, int number) {
    TSqlResult found = connection_.Query(std::string(JobColumns) + "WHERE AX010 = ?", {number});
    if (found.Rows.empty())
        throw Exception("There is no sign-off job " + IntToStr(number));
    TSignOffJob job = JobOf(found.Rows[0]);
    // Checked in order: the job exists, the caller is its approver, it is still waiting. Only the
    // user is trimmed before the comparison.
    if (job.Approver != Trim(user))
        throw Exception("Sign-off job " + IntToStr(number) + " waits for " + job.Approver +
                        ": only the approver the job names may sign it off, not " + user);
    if (job.State != JobWaiting)
        throw Exception("Sign-off job " + IntToStr(number) + " was already " +
                        (job.State == JobApproved ? "approved" : "returned"));
    return job;
}

TSignOffJob TSignOffEngine::Open(const std::string& user, int number) {
    TSignOffJob job = WaitingJobOf(user, number);
    // Once an OPEN step is logged for this job, later opens return it without touching the status
    // or the log.
    bool opened =
        connection_
            .Query("SELECT COUNT(*) FROM AXJOBLOG WHERE AL002 = ? AND AL008 = 'OPEN'", {number})
            .Rows[0][0]
            .AsInteger() > 0;
    if (opened)
        return job;
    std::string status = StatusesOf(job.Action).Signing;
    TSqlTransaction transaction(connection_);
    WriteStatus(job, user, status);
    RecordSignOffStep(connection_,
                      {job.Number, job.Company, job.Program, job.KeyText, job.FormCode,
                       job.KeyCondition, "OPEN", Trim(user), status, "", job.Action, job.Approver});
    transaction.Commit();
    return job;
}

std::string TSignOffEngine::DocumentCondition(const TSignOffJob& job) {
    TSignOffDocument document = DocumentOf(job.Program);
    TSqlParams values = KeyParams(document, job);
    std::string condition;
    // Example: table ORD, key NO, value O'1 gives "ORD.NO = 'O''1'", the form IsKeyCondition
    // accepts.
    for (size_t i = 0; i < values.size(); ++i)
        condition += (i ? " and " : "") + document.Table + "." + document.KeyFields[i] + " = '" +
                     StringReplace(VarToStr(values[i]), "'", "''", rfReplaceAll) + "'";
    return condition;
}

void TSignOffEngine::Approve(const std::string& user, int number, const std::string& opinion) {
    TSignOffJob job = WaitingJobOf(user, number);
    TStatusByAction statuses = StatusesOf(job.Action);
    // Refused before anything is carried out when the document cannot be found.
    TSignOffDocument document = DocumentOf(job.Program);
    // Exactly one matching document is needed; none or several refuse the approval before the
    // runner is called.
    if (connection_
            .Query("SELECT COUNT(*) FROM " + document.Table + " WHERE " + KeyWhere(document),
                   KeyParams(document, job))
            .Rows[0][0]
            .AsInteger() != 1)
        throw Exception("The document " + job.KeyText + " of sign-off job " + IntToStr(job.Number) +
                        " is no longer there");
    // The action runs first, in its own transaction: a refusal leaves the job waiting.
    if (runner_)
        runner_(job, ActionOfRequest(job.Action), Trim(user));
    // Reached only when the runner returned without throwing.
    Decide(job, user, "APPROVE", statuses.Approved, opinion);
}

void TSignOffEngine::Return(const std::string& user, int number, const std::string& opinion) {
    TSignOffJob job = WaitingJobOf(user, number);
    // A blank or whitespace-only opinion is refused. Returning runs no action.
    if (Trim(opinion).empty())
        throw Exception("A sign-off job is returned with an opinion: say why");
    Decide(job, user, "RETURN", StatusesOf(job.Action).Returned, opinion);
}

void TSignOffEngine::Decide(const TSignOffJob& job, const std::string& user,
                            const std::string& step, const std::string& status,
                            const std::string& opinion) {
    TSqlTransaction transaction(connection_);
    WriteStatus(job, user, status);
    // The WHERE on the waiting state makes a job already decided elsewhere change 0 rows. The
    // throw then comes before Commit, so the status write is not committed.
    int changed = connection_.Execute(
        "UPDATE AXJOBQUE SET AX006 = ?, MODIFIER = ?, MODI_DATE = ? WHERE AX010 = ? AND AX006 = ?",
        {step == "APPROVE" ? JobApproved : JobReturned, Trim(user),
         FormatDateTime("yyyymmddhhnnsszzz", Now()), job.Number, JobWaiting});
    if (changed != 1)
        throw Exception("Sign-off job " + IntToStr(job.Number) + " was decided meanwhile");
    RecordSignOffStep(connection_, {job.Number, job.Company, job.Program, job.KeyText, job.FormCode,
                                    job.KeyCondition, step, Trim(user), status, Trim(opinion),
                                    job.Action, job.Approver});
    transaction.Commit();
}

void TSignOffEngine::WriteStatus(const TSignOffJob& job, const std::string& user,
                                 const std::string& status) {
    TSignOffDocument document = DocumentOf(job.Program);
    // The parameter order is status, modifier and date, then the key values for KeyWhere's
    // placeholders.
    TSqlParams params = {status, Trim(user), FormatDateTime("yyyymmddhhnnsszzz", Now())};
    TSqlParams keys = KeyParams(document, job);
    params.insert(params.end(), keys.begin(), keys.end());
    // FLAG cycles through 1 to 999: 5 becomes 6, and 999 becomes 1.
    int changed = connection_.Execute("UPDATE " + document.Table + " SET " + document.StatusField +
                                          " = ?, FLAG = (FLAG % 999) + 1, MODIFIER = ?, "
                                          "MODI_DATE = ? WHERE " +
                                          KeyWhere(document),
                                      params);
    if (changed != 1)
        throw Exception("The document " + job.KeyText + " of sign-off job " + IntToStr(job.Number) +
                        " is no longer there");
}

namespace {

constexpr const char* TransactionManagerProgID = "TxnovaC.Class1";

/// The server's message text of a failure's "ResultDesc" [kind, code, arguments], with its
/// %s filled in; empty when the failure names no message.
std::string MessageOfResult(TSqlConnection& connection, const Variant& desc) {
    // Needs at least a kind and a code; anything shorter names no message.
    if (!VarIsArray(desc) || VarArrayHighBound(desc, 1) < 1)
        return "";
    // Only the first character of the kind is used for the SYSMSG lookup.
    std::string kind = VarToStr(desc[0]).substr(0, 1), code = VarToStr(desc[1]);
    TSqlResult found =
        connection.Query("SELECT MS003 FROM SYSMSG WHERE MS001 = ? AND MS002 = ?", {kind, code});
    // With no SYSMSG row, the text falls back to the kind and code themselves.
    std::string text = found.Rows.empty() ? kind + " " + code : VarToStr(found.Rows[0][0]);
    // Each argument fills the next "%s" in turn. "%s locked by %s" with ["A1", "U1"] gives "A1
    // locked by U1"; extra arguments are ignored once no "%s" is left.
    if (VarArrayHighBound(desc, 1) >= 2 && VarIsArray(desc[2]))
        for (int i = VarArrayLowBound(desc[2], 1); i <= VarArrayHighBound(desc[2], 1); ++i) {
            size_t mark = text.find("%s");
            if (mark == std::string::npos)
                break;
            text.replace(mark, 2, VarToStr(desc[2][i]));
        }
    return text;
}

// Codes 1 and 0 get an empty word.
std::string ActionWord(int action) {
    switch (action) {
    case 3:
        return "DO";
    case 2:
        return "UNDO";
    default:
        return "";
    }
}

// Code 0 and any code other than 1 to 3 read as "restored from void".
std::string ActionDone(int action) {
    switch (action) {
    case 3:
        return "approved";
    case 2:
        return "unapproved";
    case 1:
        return "voided";
    default:
        return "restored from void";
    }
}

} // namespace

void RunThroughTransactionManager(TSqlConnection& connection, const TSignOffJob& job, int action,
                                  const std::string& user) {
    // Built without a runner, only to reach DocumentOf.
    TSignOffEngine engine(connection, {});
    TSignOffDocument document = engine.DocumentOf(job.Program);
    TSqlParams keys = KeyParams(document, job);
    TSqlResult found = connection.Query(
        "SELECT FLAG FROM " + document.Table + " WHERE " + KeyWhere(document), keys);
    if (found.Rows.empty())
        throw Exception("The document " + job.KeyText + " is no longer there");

    // The approval request the screens send (a detail array of the key values, FLAG, the
    // approval date and the program), for the approver, with the action code last.
    std::vector<Variant> detail = {"", "N", ActionWord(action)};
    detail.insert(detail.end(), keys.begin(), keys.end());
    detail.push_back(found.Rows[0][0].AsInteger());
    detail.push_back("");
    // Only approval, code 3, carries today's date; every other action leaves it empty.
    detail.push_back(action == 3 ? FormatDateTime("yyyymmdd", Now()) : std::string());
    detail.push_back(job.Program);
    // Ten slots, 0 to 9, with the action code in the last one.
    Variant request = VarArrayCreate(0, 9);
    request[0] = "TXN" + job.TxnProgram;
    request[1] = job.Company;
    request[2] = "S";
    request[3] = user;
    request[4] = "";
    request[5] = VarArrayOf(detail);
    request[6] = "936";
    request[7] = "936";
    request[8] = false;
    request[9] = action;

    Variant manager = CreateOleObject(TransactionManagerProgID);
    Variant serverInfo = VarArrayOf({job.TxnProgID, job.TxnProgram});
    bool done = manager.Call("DoIt2", ByRef{request}, serverInfo).AsBoolean();
    std::string failure;
    if (!done) {
        // The failure text is taken from ResultDesc's server message, then from ErrorDescript,
        // then from a fixed wording.
        failure = MessageOfResult(connection, manager.Call("ResultDesc"));
        if (failure.empty())
            failure = VarToStr(manager.Call("ErrorDescript"));
        if (failure.empty())
            failure = "the transaction manager refused it";
    }
    // Closed before the refusal is raised, so a failed call also closes the object.
    manager.Call("CloseCOM");
    if (!done)
        throw Exception("The document " + job.KeyText + " was not " + ActionDone(action) + ": " +
                        failure);
}
