/*
 * Carries out one approval request against the site database. ReadTxnRequest turns the client's
 * array into a TTxnRequest. RunTxnApproval checks the login and the program, opens a transaction,
 * reads the document header, checks the user's rights from KTRMA and KTRMF, compares FLAG, checks
 * the approval code, writes with a FLAG-guarded UPDATE, logs to APRLOG and commits. Refusals
 * travel as ETxnRefused or ETxnBadRequest. The catch blocks at the end turn them into an outcome
 * with a Chinese or English text, and that refusal is logged after the transaction's scope has
 * closed. The replaceable clock supplies approval dates, modification stamps and log stamps.
 */
#include "outside/txnmanager/TxnApproval.h"

#include "outside/server/ApprovalFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>

namespace {

// A function-local static exists on first use whatever the static initialisation order.
// SetTxnClock assigns into this same object, so every later TxnNow call sees the new clock.
std::function<TDateTime()>& Clock() {
    static std::function<TDateTime()> clock = [] { return Now(); };
    return clock;
}

TDateTime TxnNow() {
    return Clock()();
}

/// Each approved document program is a transaction program of the same code.
const std::vector<TTxnProgram>& TxnPrograms() {
    // Built once, on the first call, from ApprovedDocuments(). TxnCode and Program are both the
    // document's program. FindTxnProgram hands out pointers into this vector, and they stay valid
    // for the process's life.
    static const std::vector<TTxnProgram> programs = [] {
        std::vector<TTxnProgram> made;
        for (const TApprovalFields& fields : ApprovedDocuments())
            made.push_back({fields.Program, fields.Program, fields.Table, fields.Keys,
                            fields.CodeField, fields.ApproverField, fields.DateField});
        return made;
    }();
    return programs;
}

/// A refusal on the way: the message code and its arguments.
struct ETxnRefused : Exception {
    // The base Exception's message is only the code; Code and Args carry what Refusal needs to
    // build the message.
    ETxnRefused(const char* code, std::vector<std::string> args)
        : Exception(code), Code(code), Args(std::move(args)) {}
    std::string Code;
    std::vector<std::string> Args;
};

struct TMessageText {
    const char* Code;
    const char* Chinese;
    const char* English;
};

// The same texts as the site's message table (SYSMSG), for the plain ErrorDescript.
const TMessageText MessageTexts[] = {
    {TxnMessage::BadRequest, "审核请求无效: %s", "The approval request is refused: %s"},
    {TxnMessage::Changed, "单据 %s 已被其他用户修改, 请重新查询后再操作!",
     "The document %s was changed by another user since it was read; query it again first!"},
    {TxnMessage::NotFound, "单据 %s 不存在!", "The document %s does not exist!"},
    {TxnMessage::NoRight, "用户 %s 没有%s单据 %s 的权限!",
     "User %s has no right to %s the document %s!"},
    {TxnMessage::WrongState, "单据 %s 的审核码为 %s, 不能%s!",
     "The document %s has the approval code %s; it cannot %s!"},
    {TxnMessage::ApprovedNoVoid, "单据 %s 已审核, 不能作废!",
     "The document %s is approved and cannot be voided!"},
    {TxnMessage::BadDate, "审核日期 %s 无效!", "The approval date %s is not valid!"},
    {TxnMessage::Failed, "单据 %s %s失败: %s", "The document %s: %s failed: %s"},
};

// Only code page "437" selects English. Any other value, including the empty one of
// TxnBadRequestOutcome's blank request, gives Chinese.
bool English(const TTxnRequest& request) {
    return request.UICodePage == "437";
}

// Each %s is replaced in turn by the next argument, and the search resumes after the inserted
// text, so an argument holding "%s" is never filled itself. Surplus arguments are dropped and
// surplus %s stay as they are. Example: "User %s has no right to %s the document %s!" with
// {"u1","approve","A-1"} gives "User u1 has no right to approve the document A-1!".
std::string Fill(std::string text, const std::vector<std::string>& args) {
    std::size_t from = 0;
    for (const std::string& arg : args) {
        std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

std::string MessageText(const std::string& code, const std::vector<std::string>& args,
                        bool english) {
    for (const TMessageText& m : MessageTexts)
        if (code == m.Code)
            return Fill(english ? m.English : m.Chinese, args);
    // An unknown code comes back as the bare code.
    return code;
}

/// The action as the messages name it.
std::string ActionName(int action, bool english) {
    switch (action) {
    case TxnAction::Approve:
        return english ? "approve" : "审核";
    case TxnAction::Unapprove:
        return english ? "unapprove" : "撤销审核";
    case TxnAction::Void:
        return english ? "void" : "作废";
    default:
        // CancelVoid and any other value not handled above take this default.
        return english ? "cancel the void of" : "取消作废";
    }
}

/// The action as the log names it.
std::string ActionLogName(int action) {
    switch (action) {
    case TxnAction::Approve:
        return "DO";
    case TxnAction::Unapprove:
        return "UNDO";
    case TxnAction::Void:
        return "VOID";
    default:
        return "UNVOID";
    }
}

std::string Text(const Variant& value) {
    // An array element yields empty text instead of being converted.
    return value.IsArray() ? std::string() : Trim(VarToStr(value));
}

[[noreturn]] void BadRequest(const std::string& why) {
    throw ETxnBadRequest(why);
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(',', start);
        // When no comma is left, at is npos and substr takes the rest. So the result always has at
        // least one part: "" gives {""} and "a,,b" gives {"a","","b"}.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

/// Character `position` (1-based) of a rights element is "Y".
bool RightAt(const std::vector<std::string>& elements, std::size_t element, std::size_t position) {
    // An element or position out of range gives false rather than throwing, so a rights text that
    // is too short denies the action.
    return element < elements.size() && position >= 1 && position <= elements[element].size() &&
           elements[element][position - 1] == 'Y';
}

/// Position of the action's flag in a rights text: approving and unapproving have their own
/// flags (4 and 5); any other action reads the text's last flag — the twelfth of the command
/// flags, the seventh of a group's record-level flags.
std::size_t FlagPosition(int action, std::size_t lastFlag) {
    switch (action) {
    case TxnAction::Approve:
        return 4;
    case TxnAction::Unapprove:
        return 5;
    default:
        return lastFlag;
    }
}

bool InGroupList(const std::string& groupList, const std::string& group) {
    // Quotes are stripped and the entry is trimmed, so a list such as 'G1', "G2" matches the group
    // G2.
    for (std::string entry : SplitList(groupList)) {
        entry.erase(std::remove_if(entry.begin(), entry.end(),
                                   [](char c) { return c == '\'' || c == '"'; }),
                    entry.end());
        if (Trim(entry) == group)
            return true;
    }
    return false;
}

struct TDocumentRow {
    std::string Code;
    int Flag = 0;
    std::string Creator;
    std::string Group;
};

std::string KeyCondition(const TTxnProgram& program) {
    std::string condition;
    // Example: Keys {K1, K2} give "K1 = ? AND K2 = ?". KeyParams binds KeyValues in the same
    // order, and ProgramOf has checked that the two counts agree.
    for (const std::string& key : program.Keys)
        condition += (condition.empty() ? "" : " AND ") + key + " = ?";
    return condition;
}

TSqlParams KeyParams(const TTxnRequest& request) {
    return TSqlParams(request.KeyValues.begin(), request.KeyValues.end());
}

TDocumentRow ReadDocument(TSqlConnection& connection, const TTxnProgram& program,
                          const TTxnRequest& request) {
    // Table and field names come from TTxnProgram, never from the request; only the key values are
    // bound as parameters.
    TSqlResult found =
        connection.Query("SELECT " + program.CodeField + ", FLAG, CREATOR, USR_GROUP FROM " +
                             program.Table + " WHERE " + KeyCondition(program),
                         KeyParams(request));
    if (found.Rows.empty())
        throw ETxnRefused(TxnMessage::NotFound, {TxnKeyText(request.KeyValues)});
    const TSqlRow& row = found.Rows[0];
    TDocumentRow document;
    document.Code = Trim(VarToStr(row[0]));
    // A blank FLAG reads as 0, the same as ReadTxnRequest's reading of a blank FLAG.
    document.Flag = row[1].IsBlank() ? 0 : static_cast<int>(row[1].AsInt64());
    document.Creator = Trim(VarToStr(row[2]));
    document.Group = Trim(VarToStr(row[3]));
    return document;
}

/// The user's right for the action, from the site's tables: a user not in use has none; with
/// record-level rights a document another user created needs the right of its group.
void CheckRight(TSqlConnection& connection, const TTxnProgram& program, const TTxnRequest& request,
                const TDocumentRow& document) {
    bool english = English(request);
    auto refuse = [&] {
        throw ETxnRefused(TxnMessage::NoRight, {request.User, ActionName(request.Action, english),
                                                TxnKeyText(request.KeyValues)});
    };
    // MA005 must be "Y" for a user in use. MA007 holds the user's group list, which is used below
    // for record-level rights.
    TSqlResult user =
        connection.Query("SELECT MA005, MA007 FROM KTRMA WHERE MA001 = ?", {request.User});
    if (user.Rows.empty() || Trim(VarToStr(user.Rows[0][0])) != "Y")
        refuse();
    TSqlResult rights =
        connection.Query("SELECT MF004 FROM KTRMF WHERE MF001 = ? AND MF002 = ? AND MF003 = ?",
                         {request.Company, request.User, program.Program});
    if (rights.Rows.empty())
        refuse();
    // MF004 is a comma-separated list of elements. Element 2 "Y" turns on record-level rights.
    // Element 3 holds the command flags. Elements 4 and 5 hold the record-level flags for a
    // document of the user's own group and of another group.
    std::vector<std::string> elements = SplitList(Trim(VarToStr(rights.Rows[0][0])));
    bool recordLevel = elements.size() > 2 && elements[2] == "Y";
    // A document with an empty creator counts as the user's own, so the command flags decide.
    bool othersDocument = !document.Creator.empty() && document.Creator != request.User;
    bool allowed = false;
    if (recordLevel && othersDocument) {
        bool ownGroup = InGroupList(VarToStr(user.Rows[0][1]), document.Group);
        // Example: approving another user's document of the user's own group reads character 4 of
        // element 4; voiding it reads character 7.
        allowed = RightAt(elements, ownGroup ? 4 : 5, FlagPosition(request.Action, 7));
    } else {
        // Example: unapproving reads character 5 of element 3; voiding or cancelling a void reads
        // character 12.
        allowed = RightAt(elements, 3, FlagPosition(request.Action, 12));
    }
    if (!allowed)
        refuse();
}

/// The approval code must fit the action: an approved document is unapproved, not voided.
void CheckCode(const TTxnRequest& request, const TDocumentRow& document) {
    const std::string& code = document.Code;
    // An empty code counts as "N".
    bool notApproved = code.empty() || code == "N";
    bool fits = false;
    switch (request.Action) {
    case TxnAction::Approve:
        fits = notApproved || code == "U";
        break;
    case TxnAction::Unapprove:
        fits = code == "Y" || code == "U";
        break;
    case TxnAction::Void:
        // Voiding an approved document gets its own message, ApprovedNoVoid, rather than
        // WrongState.
        if (code == "Y" || code == "U")
            throw ETxnRefused(TxnMessage::ApprovedNoVoid, {TxnKeyText(request.KeyValues)});
        fits = notApproved;
        break;
    default:
        // CancelVoid fits only a voided document ("V").
        fits = code == "V";
    }
    if (!fits)
        throw ETxnRefused(TxnMessage::WrongState,
                          {TxnKeyText(request.KeyValues), code.empty() ? "N" : code,
                           ActionName(request.Action, English(request))});
}

// The text must be eight digits with a year of at least 1753, and TryEncodeDate must accept its
// month and day. "20240230" fails there. stoi cannot throw, since every character is a digit.
bool IsValidDateText(const std::string& date) {
    if (date.size() != 8 ||
        !std::all_of(date.begin(), date.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    int year = std::stoi(date.substr(0, 4));
    TDateTime parsed;
    return year >= 1753 &&
           TryEncodeDate(year, std::stoi(date.substr(4, 2)), std::stoi(date.substr(6, 2)), parsed);
}

/// The approval date: the one asked for, or today.
std::string ApprovalDate(const TTxnRequest& request) {
    if (request.Date.empty())
        return FormatDateTime("yyyymmdd", TxnNow());
    if (!IsValidDateText(request.Date))
        throw ETxnRefused(TxnMessage::BadDate, {request.Date});
    return request.Date;
}

void Update(TSqlConnection& connection, const TTxnProgram& program, const TTxnRequest& request,
            const std::string& date) {
    // The code field is always written. Approve sets Y with approver and date, Unapprove sets N
    // and clears the approver, Void sets V, and the default sets N. Parameters follow the
    // placeholder order: the action's values, MODIFIER, MODI_DATE, the keys, then FLAG.
    std::string sets = program.CodeField + " = ?";
    TSqlParams params;
    switch (request.Action) {
    case TxnAction::Approve:
        sets += ", " + program.ApproverField + " = ?, " + program.DateField + " = ?";
        params = {std::string("Y"), request.User, date};
        break;
    case TxnAction::Unapprove:
        // The approval date stays: it is also a date of the document itself (the inspection's
        // date), which clearing it would lose.
        sets += ", " + program.ApproverField + " = ''";
        params = {std::string("N")};
        break;
    case TxnAction::Void:
        params = {std::string("V")};
        break;
    default:
        params = {std::string("N")};
    }
    // FLAG wraps from 999 back to 0.
    sets += ", MODIFIER = ?, MODI_DATE = ?, FLAG = (FLAG + 1) % 1000";
    params.push_back(request.User);
    params.push_back(FormatDateTime("yyyymmddhhnnsszzz", TxnNow()));
    for (const std::string& value : request.KeyValues)
        params.push_back(value);
    params.push_back(request.Flag);
    // The FLAG read is checked again in the statement that writes, so a save of another user
    // between the read above and this write is not overwritten.
    int changed = connection.Execute("UPDATE " + program.Table + " SET " + sets + " WHERE " +
                                         KeyCondition(program) + " AND FLAG = ?",
                                     params);
    // Zero rows means the row is gone or its FLAG has moved; either is reported as Changed.
    if (changed != 1)
        throw ETxnRefused(TxnMessage::Changed, {TxnKeyText(request.KeyValues)});
}

/// A log row's id: its time stamp, then this process's sequence number (rows of one process
/// stay in order within a millisecond), then a random part (other processes' rows).
std::string LogId(const std::string& stamp) {
    // The sequence is atomic, so concurrent threads get distinct numbers. Each thread has its own
    // generator, so no generator state is shared.
    static std::atomic<unsigned> sequence{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    char tail[16];
    // Six decimal digits, taken modulo 1000000, plus eight hex digits make a 14-character tail;
    // with the terminating NUL it fits the 16 bytes.
    std::snprintf(tail, sizeof tail, "%06u%08x", sequence++ % 1000000u,
                  static_cast<unsigned>(random()));
    return stamp + tail;
}

void WriteLog(TSqlConnection& connection, const TTxnRequest& request, bool done,
              const std::string& messageCode) {
    // The 17-character stamp goes into AL001 and also begins AL009.
    std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", TxnNow());
    connection.Execute("INSERT INTO APRLOG (AL001, AL002, AL003, AL004, AL005, AL006, AL007, "
                       "AL008, AL009) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {stamp, request.User, request.Company, request.Program,
                        ActionLogName(request.Action), TxnKeyText(request.KeyValues),
                        std::string(done ? "Y" : "N"), messageCode, LogId(stamp)});
}

void CheckLogin(const TTxnRequest& request, const TTxnLogin& login) {
    // Empty login parts are not compared.
    if (!login.Company.empty() && request.Company != login.Company)
        BadRequest("company " + request.Company + " is not the company logged into");
    if (!login.User.empty() && request.User != login.User)
        BadRequest("user " + request.User + " is not the user logged in");
}

const TTxnProgram& ProgramOf(const TTxnRequest& request) {
    // The checks run in order: unknown code, then a mismatched program, then a wrong key count. An
    // empty request Program skips the second check.
    const TTxnProgram* program = FindTxnProgram(request.TxnCode);
    if (!program)
        BadRequest("no transaction program " + request.TxnCode);
    if (!request.Program.empty() && request.Program != program->Program)
        BadRequest("program " + request.Program + " does not run " + request.TxnCode);
    if (request.KeyValues.size() != program->Keys.size())
        BadRequest("the document key has " + std::to_string(request.KeyValues.size()) +
                   " values, not " + std::to_string(program->Keys.size()));
    return *program;
}

TTxnOutcome Refusal(const TTxnRequest& request, const std::string& code,
                    const std::vector<std::string>& args) {
    TTxnOutcome outcome;
    // ErrorCode 1 by default; RunTxnApproval raises it to 2 when a database error caused the
    // refusal.
    outcome.ErrorCode = 1;
    outcome.MessageKind = "E";
    outcome.MessageCode = code;
    outcome.MessageArgs = args;
    outcome.ErrorText = MessageText(code, args, English(request));
    return outcome;
}

} // namespace

void SetTxnClock(std::function<TDateTime()> clock) {
    // An empty function restores the system clock.
    Clock() = clock ? std::move(clock) : [] { return Now(); };
}

const TTxnProgram* FindTxnProgram(const std::string& txnCode) {
    for (const TTxnProgram& program : TxnPrograms())
        if (program.TxnCode == txnCode)
            return &program;
    return nullptr;
}

std::string TxnKeyText(const std::vector<std::string>& keyValues) {
    std::string text;
    for (const std::string& value : keyValues)
        text += (text.empty() ? "" : "-") + value;
    return text;
}

TTxnOutcome TxnBadRequestOutcome(const std::string& why) {
    // The blank request has an empty UICodePage, so the text is Chinese.
    return Refusal(TTxnRequest{}, TxnMessage::BadRequest, {why});
}

TTxnRequest ReadTxnRequest(const Variant& request) {
    if (!request.IsArray() || VarArrayHighBound(request, 1) < 8)
        BadRequest("it is no array of ten elements");
    TTxnRequest read;
    std::string head = Text(request[0]);
    // The head must begin with "TXN"; the rest is the transaction code, e.g. "TXNAB" gives "AB".
    if (head.rfind("TXN", 0) != 0)
        BadRequest("it names no transaction program");
    read.TxnCode = head.substr(3);
    read.Company = Text(request[1]);
    read.User = Text(request[3]);
    read.UICodePage = Text(request[6]);
    const Variant& detail = request[5];
    if (!detail.IsArray())
        BadRequest("it holds no document");
    // Detail layout: 0 to 2 header, keys from 3 to high-4, FLAG at high-3, high-2 unread, date at
    // high-1, program at high. high must be at least 7 so that at least one key exists.
    int high = VarArrayHighBound(detail, 1);
    if (high < 7)
        BadRequest("its document has no key");
    for (int i = 3; i <= high - 4; ++i)
        read.KeyValues.push_back(Text(detail[i]));
    try {
        // A blank FLAG is 0; anything that does not convert to an integer is a bad request.
        read.Flag = detail[high - 3].IsBlank() ? 0 : detail[high - 3].AsInteger();
    } catch (const Exception&) {
        BadRequest("its FLAG is no number");
    }
    read.Date = Text(detail[high - 1]);
    read.Program = Text(detail[high]);

    std::string verb = Text(detail[2]);
    // "DO" gives 3, "UNDO" gives 2, anything else gives -1.
    int byVerb = verb == "DO" ? TxnAction::Approve : verb == "UNDO" ? TxnAction::Unapprove : -1;
    int named = -1;
    // Element 9, when present and not blank, must be an integer from 0 to 3. A failed conversion
    // leaves -1, which then fails the range check.
    if (VarArrayHighBound(request, 1) >= 9 && !request[9].IsBlank()) {
        try {
            named = request[9].AsInteger();
        } catch (const Exception&) {
        }
        if (named < TxnAction::CancelVoid || named > TxnAction::Approve)
            BadRequest("it names no action");
    }
    // When both an action code and a verb are given they must agree: action 2 with "DO" is
    // refused. Action 1 with an empty verb passes.
    if (named >= 0 && byVerb >= 0 && named != byVerb)
        BadRequest("its action code and its \"" + verb + "\" differ");
    read.Action = named >= 0 ? named : byVerb;
    if (read.Action < 0)
        BadRequest("it names no action");
    return read;
}

TTxnOutcome RunTxnApproval(TSqlConnection& connection, const TTxnRequest& request,
                           const TTxnLogin& login, bool checkOnly) {
    std::string failedCode;
    TTxnOutcome outcome;
    try {
        CheckLogin(request, login);
        const TTxnProgram& program = ProgramOf(request);
        // The transaction opens before the read, so the read and the guarded update run inside it.
        TSqlTransaction transaction(connection);
        TDocumentRow document = ReadDocument(connection, program, request);
        CheckRight(connection, program, request, document);
        // The early comparison lets a changed document be reported as Changed rather than as a
        // wrong state. Rights are checked first, so a user without the right learns nothing about
        // FLAG. Update checks FLAG again when it writes.
        if (document.Flag != request.Flag)
            throw ETxnRefused(TxnMessage::Changed, {TxnKeyText(request.KeyValues)});
        CheckCode(request, document);
        // Only approving needs a date; a bad date is refused even in a check.
        std::string date = request.Action == TxnAction::Approve ? ApprovalDate(request) : "";
        // A check rolls back and writes no log, yet reports Done.
        if (checkOnly) {
            transaction.Rollback();
            outcome.Done = true;
            return outcome;
        }
        Update(connection, program, request, date);
        WriteLog(connection, request, true, "");
        transaction.Commit();
        outcome.Done = true;
        return outcome;
    } catch (const ETxnRefused& refused) {
        outcome = Refusal(request, refused.Code, refused.Args);
    } catch (const ETxnBadRequest& bad) {
        outcome = Refusal(request, TxnMessage::BadRequest, {bad.Message()});
    } catch (const Exception& error) {
        outcome = Refusal(request, TxnMessage::Failed,
                          {TxnKeyText(request.KeyValues),
                           ActionName(request.Action, English(request)), error.Message()});
        outcome.ErrorCode = 2;
    }
    // The refusal is logged after the try block has been left. The log is skipped for a check and
    // for a request with no action. A failure to write it is swallowed, so the outcome still
    // returns.
    if (!checkOnly && request.Action >= 0) {
        // The refusal is logged on its own; a log that cannot be written hides no reason.
        try {
            WriteLog(connection, request, false, outcome.MessageCode);
        } catch (const Exception&) {
        }
    }
    return outcome;
}
