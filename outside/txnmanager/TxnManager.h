#pragma once
// The transaction manager "TxnovaC.Class1": the automation object a screen creates for each
// approval and releases after it.
//
//   DoIt2 (var request, [ProgID, transaction program])  -> True: carried out
//   DoCheck (var request, [ProgID, transaction program]) -> True: it may be carried out
//   ReturnSeq                       the text to show after success (empty here)
//   ErrorCode                       1 refused, 2 the database failed
//   ResultDesc                      [kind, message code, [arguments]] of the refusal
//   ErrorDescript                   the refusal as a plain text
//   CloseCOM                        ends the object's work (closes its connection)
//
// The request and what is checked are described in TxnApproval.h. The object works on the
// site database the host logged into, for the host's company and user.
#include "outside/txnmanager/TxnApproval.h"
#include "platform/rtl/Dispatch.h"

#include <functional>
#include <memory>

inline constexpr const char* TxnManagerClassName = "TxnovaC.Class1";

/// Opens the site database of a name; OpenSiteDatabase unless a test supplies another.
using TTxnOpener = std::function<std::unique_ptr<TSqlConnection>(const std::string& dbName)>;

/// A transaction manager for the host's login.
DispatchPtr CreateTxnManager(const TTxnLogin& login, TTxnOpener opener = {});
/// Registers TxnManagerClassName for the host's login.
void RegisterTxnManagerClass(const TTxnLogin& login, TTxnOpener opener = {});
