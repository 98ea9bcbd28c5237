#pragma once
// The server side of a document's approval: approve, unapprove, void and cancel void of one
// document, carried out on the site database in one transaction.
//
// The request is the array a screen sends the transaction manager:
//   [ "TXN" + transaction program, company, "S", user, "", detail, UI code page,
//     system code page, transaction flag, action ]
//   detail = [ "", "N", "DO" | "UNDO" | "", key 1 .. key k, FLAG read, "", date, program ]
// The last element, when it holds an action code (3 approve, 2 unapprove, 1 void, 0 cancel
// void), names the action; otherwise "DO" approves and "UNDO" unapproves.
//
// Nothing the client says is taken on trust: the document must still carry the FLAG the
// client read (a document changed since is refused, never approved unseen), its approval code
// must fit the action (an approved document is not voided), and the user's rights for the
// program are read from the site's rights table (KTRMF), not from the client. Every attempt,
// carried out or refused, is written to the approval log APRLOG.
#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqlConnection.h"

#include "platform/rtl/DateUtils.h"

#include <functional>
#include <string>
#include <vector>

/// Action codes of the request.
namespace TxnAction {
inline constexpr int CancelVoid = 0;
inline constexpr int Void = 1;
inline constexpr int Unapprove = 2;
inline constexpr int Approve = 3;
} // namespace TxnAction

/// The server's message codes of the refusals (kind "E"; kind "T" asks whether to go on).
namespace TxnMessage {
inline constexpr const char* BadRequest = "200140";
inline constexpr const char* Changed = "200141";
inline constexpr const char* NotFound = "200142";
inline constexpr const char* NoRight = "200143";
inline constexpr const char* WrongState = "200144";
inline constexpr const char* ApprovedNoVoid = "200145";
inline constexpr const char* BadDate = "200146";
inline constexpr const char* Failed = "200147";
} // namespace TxnMessage

/// A document program whose documents the transaction manager approves: where its header
/// lives and which header fields carry the approval.
struct TTxnProgram {
    std::string TxnCode; ///< the transaction program code ("TXN" + this in the request)
    std::string Program; ///< the program whose rights govern it
    std::string Table;   ///< the header table
    std::vector<std::string> Keys;
    std::string CodeField;     ///< approval code: "N", "Y", "U", "V"
    std::string ApproverField; ///< the user who approved
    std::string DateField;     ///< approval date "YYYYMMDD"; unapproving keeps it (it is also
                               ///< a date of the document)
};

/// The programs this site approves; nullptr when the code is unknown.
const TTxnProgram* FindTxnProgram(const std::string& txnCode);

/// A request read from its array.
struct TTxnRequest {
    std::string TxnCode;
    std::string Company;
    std::string User;
    int Action = -1;
    std::vector<std::string> KeyValues;
    int Flag = 0;
    std::string Date; ///< "YYYYMMDD" or empty
    std::string Program;
    std::string UICodePage; ///< "437" answers in English
};

/// Who the host logged in; a request naming anyone else is refused. Empty parts are not
/// checked (a manager created without a login).
struct TTxnLogin {
    std::string DBName;
    std::string Company;
    std::string User;
};

/// The answer: carried out, or refused with the server message and a plain text.
struct TTxnOutcome {
    bool Done = false;
    std::string ReturnSeq;
    int ErrorCode = 0; ///< 1 refused, 2 the database failed
    std::string MessageKind;
    std::string MessageCode;
    std::vector<std::string> MessageArgs;
    std::string ErrorText;
};

/// A request of another shape; the message says what is wrong with it.
class ETxnBadRequest : public Exception {
    using Exception::Exception;
};

/// Reads the request array; raises ETxnBadRequest when it has another shape.
TTxnRequest ReadTxnRequest(const Variant& request);
/// The refusal of a request that could not be read.
TTxnOutcome TxnBadRequestOutcome(const std::string& why);

/// Checks and (unless checkOnly) carries out the request in one transaction; every attempt
/// but a check is logged. Never raises for a refusal: the outcome says why.
TTxnOutcome RunTxnApproval(TSqlConnection& connection, const TTxnRequest& request,
                           const TTxnLogin& login, bool checkOnly);

/// The clock of the approval dates, modification stamps and log rows; an empty one restores
/// the system clock. Lets a check run several attempts within one millisecond.
void SetTxnClock(std::function<TDateTime()> clock);

/// The document's key as the log and the messages show it: the key values joined by "-".
std::string TxnKeyText(const std::vector<std::string>& keyValues);
