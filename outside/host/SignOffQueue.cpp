/*
 * Keeps the sign-off queue and its step record in the site database and turns them into the
 * module's replies. InsertSignOffJob checks the request arrays and replaces a decided job of the
 * same document. In one transaction it writes the waiting queue row, with the job stored as
 * escaped "index=text" lines, records the SEND step through RecordSignOffStep and keeps the
 * workflow answer in AXSME. SignOffRecord reads the recorded steps back in step-number order and
 * groups them into one pass per SEND for the XML reply. JobToText and JobElement are the two
 * halves of the stored job format, so each must keep the other's escaping.
 */
#include "outside/host/SignOffQueue.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// Backslash is doubled so that Unescaped can tell a literal backslash from the start of an escape,
// and CR and LF are escaped so every stored element stays on one line.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return escaped;
}

std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        char c = text[++i];
        // Any other escaped character stands for itself, which is how a doubled backslash comes
        // back as one.
        plain += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return plain;
}

std::string Element(const std::string& name, const std::string& content) {
    return "<" + name + ">" + content + "</" + name + ">";
}

// True for a one-dimensional array with at least `count` elements, whatever its low bound; more
// elements are allowed.
bool IsArrayOf(const Variant& value, int count) {
    return VarIsArray(value) && VarArrayDimCount(value) == 1 &&
           VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1 >= count;
}

std::string NameOfUser(TSqlConnection& connection, const std::string& user) {
    // An empty name, from no row for the code or a blank name, is what InsertSignOffJob takes to
    // mean the approver is unknown.
    TSqlResult result = connection.Query("SELECT MA002 FROM KTRMA WHERE MA001 = ?", {user});
    return result.Rows.empty() ? "" : VarToStr(result.Rows[0][0]);
}

} // namespace

// Stamps shorter than the fourteen digits of date and time come back unchanged. Longer ones lose
// what follows the seconds, so the millisecond digits written by RecordSignOffStep vanish:
// "12345678901234567" gives "1234-56-78 90:12:34".
std::string ReadableStamp(const std::string& stamp) {
    if (stamp.size() < 14)
        return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " +
           stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

// Replaces the four characters &, <, > and " with entities; every other byte, multibyte UTF-8
// included, passes through.
std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

std::string JobToText(const Variant& job) {
    std::string text;
    // Walks the job array from its own low bound, so the stored indexes are the array's indexes,
    // the ones JobElement is later asked for.
    for (int i = VarArrayLowBound(job, 1); i <= VarArrayHighBound(job, 1); ++i) {
        const Variant& value = job.Array().At(i);
        // Nested arrays and automation objects have no text form and are left out, so JobElement
        // answers empty for their indexes.
        if (!VarIsArray(value) && !value.IsDispatch())
            text += IntToStr(i) + "=" + Escaped(VarToStr(value)) + "\n";
    }
    return text;
}

std::string JobElement(const std::string& text, int index) {
    // The '=' in the prefix keeps index 1 from matching the line of index 11.
    std::string prefix = IntToStr(index) + "=";
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Only a match at the start of a line counts; the escaping in JobToText keeps each
        // element's text on a single line.
        if (text.compare(start, prefix.size(), prefix) == 0)
            return Unescaped(text.substr(start + prefix.size(), end - start - prefix.size()));
        start = end + 1;
    }
    return "";
}

void RecordSignOffStep(TSqlConnection& connection, const TSignOffStep& step) {
    // The step number is one above the highest recorded, or 1 for an empty log; it orders the
    // steps that SignOffRecord and the opinion page read back.
    int number =
        connection.Query("SELECT COALESCE(MAX(AL001), 0) + 1 FROM AXJOBLOG").Rows[0][0].AsInteger();
    // The time stamp carries milliseconds ("yyyymmddhhnnsszzz"); ReadableStamp later shows it only
    // down to the seconds.
    connection.Execute(
        "INSERT INTO AXJOBLOG (AL001, AL002, AL003, AL004, AL005, AL006, AL007, AL008, AL009, "
        "AL010, AL011, AL012, AL013, AL014) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {number, step.Job, step.Company, step.Program, step.KeyText, step.FormCode,
         step.KeyCondition, step.Step, step.User, FormatDateTime("yyyymmddhhnnsszzz", Now()),
         step.Status, step.Opinion, step.Action, step.Approver});
}

namespace {

/// What the workflow answered for the document (AXSME), where the web-service mode of the
/// screens finds the form and sheet to ask about: the form code and the key text.
void KeepWorkflowAnswer(TSqlConnection& connection, const TSignOffStep& send) {
    // Splits the key text on "||" into exactly five key columns. The fifth takes the rest joined
    // again, so "a||b||c||d||e||f" gives a, b, c, d and "e||f", and the resize pads "a||b" with
    // three empty keys.
    std::vector<std::string> keys;
    for (size_t start = 0;;) {
        size_t end = send.KeyText.find("||", start);
        std::string value =
            send.KeyText.substr(start, end == std::string::npos ? end : end - start);
        if (keys.size() < 5)
            keys.push_back(value);
        else
            keys.back() += "||" + value;
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    keys.resize(5);
    // The sheet number answered is the whole key text, which is what the opinion page of
    // WorkflowService matches against the record's key text column.
    std::string answer = "<Response><ResponseContent><ContentText><Form><TargetFormID>" +
                         XmlEscaped(send.FormCode) + "</TargetFormID><TargetSheetNo>" +
                         XmlEscaped(send.KeyText) +
                         "</TargetSheetNo></Form></ContentText></ResponseContent></Response>";
    TSqlParams key = {send.Program, keys[0], keys[1], keys[2], keys[3], keys[4]};
    // Deleting first keeps one answer per program and five keys; the insert then reuses the same
    // six parameters with the answer and the company appended.
    connection.Execute("DELETE FROM AXSME WHERE ME001 = ? AND ME002 = ? AND ME003 = ? AND "
                       "ME004 = ? AND ME005 = ? AND ME006 = ?",
                       key);
    key.push_back(answer);
    key.push_back(send.Company);
    connection.Execute("INSERT INTO AXSME (ME001, ME002, ME003, ME004, ME005, ME006, ME007, "
                       "COMPANY) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       key);
}

} // namespace

int InsertSignOffJob(TSqlConnection& connection, const Variant& request) {
    // The request needs at least 12 elements, and its fifth element must be a job array of at
    // least JobElementCount elements; anything else fails before the database is touched.
    if (!IsArrayOf(request, 12) || !IsArrayOf(request[4], JobElementCount))
        return SignOffFailed;
    const Variant& job = request[4];
    // A blank form code means the document has no sign-off workflow, which is answered apart from
    // a failure.
    if (Trim(VarToStr(job[JobFormCode])).empty())
        return SignOffNoWorkflow;
    TSignOffStep send;
    send.Company = VarToStr(request[0]);
    send.Program = VarToStr(request[1]);
    send.KeyText = VarToStr(request[2]);
    send.User = VarToStr(request[3]);
    send.FormCode = VarToStr(job[JobFormCode]);
    send.KeyCondition = VarToStr(job[JobKeyCondition]);
    send.Action = VarToStr(job[JobRequestedAction]);
    send.Approver = Trim(VarToStr(job[JobRelatedPerson]));
    send.Step = "SEND";
    // The approver must be named and must have a name in the user table KTRMA.
    if (send.Approver.empty() || NameOfUser(connection, send.Approver).empty())
        return SignOffFailed; // nobody to sign it off
    // The operation code is taken from the request's last element, whatever the request's length.
    std::string operation = VarToStr(request[VarArrayHighBound(request, 1)]);
    // One stamp serves both as the creation date and as the sent time of the queue row.
    std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", Now());
    try {
        // Every write below runs inside this transaction, and Commit is reached only after the
        // queue row, the SEND step and the workflow answer are all written.
        TSqlTransaction transaction(connection);
        // A decided job gives way to the new one; its steps stay in the record.
        connection.Execute("DELETE FROM AXJOBQUE WHERE AX001 = ? AND AX002 = ? AND AX003 = ? "
                           "AND AX006 <> 'W'",
                           {send.Company, send.Program, send.KeyText});
        // The job number is one above both the queue's highest and the record's highest job
        // number, because decided jobs leave the queue while their steps stay recorded. With a
        // queue maximum of 3 and a record maximum of 7, the new job is 8.
        send.Job = connection.Query("SELECT COALESCE(MAX(AX010), 0) + 1 FROM AXJOBQUE")
                       .Rows[0][0]
                       .AsInteger();
        int logged = connection.Query("SELECT COALESCE(MAX(AL002), 0) + 1 FROM AXJOBLOG")
                         .Rows[0][0]
                         .AsInteger();
        send.Job = std::max(send.Job, logged);
        // The row starts waiting ('W'), with the job array stored as text by JobToText for the
        // engine to read back through JobElement.
        connection.Execute(
            "INSERT INTO AXJOBQUE (COMPANY, CREATOR, CREATE_DATE, FLAG, AX001, AX002, AX003, "
            "AX004, AX005, AX006, AX007, AX008, AX009, AX010) "
            "VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, 'W', ?, ?, ?, ?)",
            {send.Company, send.User, stamp, send.Company, send.Program, send.KeyText, send.User,
             operation, stamp, JobToText(job), send.Approver, send.Job});
        // The SEND step carries no status and no opinion; SignOffRecord opens a pass on it.
        RecordSignOffStep(connection, send);
        KeepWorkflowAnswer(connection, send);
        transaction.Commit();
    } catch (const ESqlError&) {
        // Any SQL error while queuing answers SignOffFailed without reaching Commit.
        return SignOffFailed; // already waiting
    }
    return SignOffQueued;
}

namespace {

// APPROVE and RETURN get their fixed labels and any other step shows its own name; a non-empty
// opinion follows after a full-width colon.
std::string Verdict(const std::string& step, const std::string& opinion) {
    std::string verdict = step == "APPROVE" ? "核准" : step == "RETURN" ? "退回" : step;
    return opinion.empty() ? verdict : verdict + "：" + opinion;
}

} // namespace

std::string SignOffRecord(TSqlConnection& connection, const std::string& company,
                          const std::string& formCode, const std::string& keyCondition) {
    // Steps are matched by company, form code and key condition and read in step-number order,
    // which is the order in which passes are opened and filled.
    TSqlResult steps = connection.Query(
        "SELECT AL002, AL008, AL009, AL010, AL012, AL014 FROM AXJOBLOG WHERE AL003 = ? AND "
        "AL006 = ? AND AL007 = ? ORDER BY AL001",
        {company, formCode, keyCondition});
    // One pass per send; the steps after it fill in its recipient.
    struct TPass {
        int Job = 0;
        std::string Received, Approver, Decided, Decision, DecidedBy;
    };
    std::vector<TPass> passes;
    for (const TSqlRow& row : steps.Rows) {
        std::string step = VarToStr(row[1]);
        // Each SEND opens a pass with its sent time, its approver and the waiting label as its
        // decision, until a later step changes it.
        if (step == "SEND") {
            passes.push_back(
                {row[0].AsInteger(), VarToStr(row[3]), VarToStr(row[5]), "", "等待签核", ""});
            continue;
        }
        // A step before any send, or one of a job other than the latest pass's, is skipped, so an
        // older job's late steps do not touch a newer pass.
        if (passes.empty() || passes.back().Job != row[0].AsInteger())
            continue;
        TPass& pass = passes.back();
        // OPEN only marks the pass as being signed. Any other step is taken as the decision, with
        // its time, verdict and user, and a later decision overwrites an earlier one.
        if (step == "OPEN") {
            pass.Decision = "签核中";
        } else {
            pass.Decided = VarToStr(row[3]);
            pass.Decision = Verdict(step, VarToStr(row[4]));
            pass.DecidedBy = VarToStr(row[2]);
        }
    }
    std::string passList;
    for (size_t i = 0; i < passes.size(); ++i) {
        const TPass& pass = passes[i];
        // Names are looked up for each pass. An approver unknown to KTRMA gets an empty name, and
        // an undecided pass gets empty decision fields.
        std::string recipient =
            Element("RecTime", ReadableStamp(pass.Received)) +
            Element("ApproveTime", ReadableStamp(pass.Decided)) +
            Element("ApproveRet", XmlEscaped(pass.Decision)) +
            Element("RecPersonId", XmlEscaped(pass.Approver)) +
            Element("RecPersonName", XmlEscaped(NameOfUser(connection, pass.Approver))) +
            Element("ApprovePersonId", XmlEscaped(pass.DecidedBy)) +
            Element(
                "ApprovePersonName",
                XmlEscaped(pass.DecidedBy.empty() ? "" : NameOfUser(connection, pass.DecidedBy)));
        // Each pass has exactly one branch, numbered 1, whose flow role is the form code.
        std::string branch =
            Element("BranchInfo", Element("BranchNo", "1") +
                                      Element("FlowRole", XmlEscaped(formCode)) + recipient);
        // Passes are numbered from 1 in the order their sends were recorded.
        passList += Element("PassNoInfo", Element("PassNo", IntToStr(static_cast<int>(i) + 1)) +
                                              Element("BranchInfoList", branch));
    }
    // The reply always reports error number 0; a document with no steps gets an empty pass list.
    return Element("RetVal",
                   Element("ApproveInfo", Element("PassNoInfoList", passList)) +
                       Element("RetInfo", Element("ErrNum", "0") + Element("ErrDis", "")));
}
