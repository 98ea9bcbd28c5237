/*
 * Exposes transaction approval as an automation object whose methods and properties all share one
 * TTxnManager. DoIt2 and DoCheck both go through Run. Run parses the first argument as a request,
 * runs the approval on a connection it opens on first use, and stores the outcome. The properties
 * read that stored outcome, so they always describe the most recent call. CloseCOM drops the
 * connection, and the next DoIt2 or DoCheck opens it again.
 */
#include "outside/txnmanager/TxnManager.h"

#include "outside/server/SiteDatabase.h"
#include "platform/rtl/Exceptions.h"

namespace {

class TTxnManager {
public:
    TTxnManager(TTxnLogin login, TTxnOpener opener)
        : login_(std::move(login)), opener_(std::move(opener)) {
        // An empty opener falls back to OpenSiteDatabase, so a caller passes one only to use a
        // different opener.
        if (!opener_)
            opener_ = [](const std::string& dbName) { return OpenSiteDatabase(dbName); };
    }

    /// DoIt2 and DoCheck: the request by reference (left as it came), the server information.
    Variant Run(DispatchArgs& args, bool checkOnly) {
        // Cleared first so that ErrorCode, ResultDesc and the other properties never show a
        // previous call's result.
        outcome_ = {};
        TTxnRequest request;
        try {
            request = ReadTxnRequest(DispatchArg(args, 0));
        } catch (const ETxnBadRequest& bad) {
            outcome_ = TxnBadRequestOutcome(bad.Message());
            // A malformed request fails here, before any connection is opened.
            return false;
        }
        try {
            outcome_ = RunTxnApproval(Connection(), request, login_, checkOnly);
        } catch (const Exception& error) {
            outcome_ = {};
            outcome_.ErrorCode = 2;
            outcome_.ErrorText =
                "The site database " + login_.DBName + " could not be opened: " + error.Message();
        }
        return outcome_.Done;
    }

    Variant ResultDesc() const {
        if (outcome_.Done || outcome_.MessageCode.empty())
            return Variant();
        std::vector<Variant> args(outcome_.MessageArgs.begin(), outcome_.MessageArgs.end());
        return VarArrayOf({outcome_.MessageKind, outcome_.MessageCode, VarArrayOf(args)});
    }

    const TTxnOutcome& Outcome() const { return outcome_; }
    void Close() { connection_.reset(); }

private:
    TTxnLogin login_;
    TTxnOpener opener_;
    std::unique_ptr<TSqlConnection> connection_;
    TTxnOutcome outcome_;

    // Opens the connection on first use and keeps it for later calls until Close resets it.
    TSqlConnection& Connection() {
        if (!connection_)
            connection_ = opener_(login_.DBName);
        return *connection_;
    }
};

} // namespace

DispatchPtr CreateTxnManager(const TTxnLogin& login, TTxnOpener opener) {
    auto manager = std::make_shared<TTxnManager>(login, std::move(opener));
    auto object = std::make_shared<DispatchTable>();
    object->AddMethod("DoIt2", [manager](DispatchArgs& args) { return manager->Run(args, false); });
    object->AddMethod("DoCheck",
                      [manager](DispatchArgs& args) { return manager->Run(args, true); });
    object->AddProperty("ReturnSeq", [manager] { return Variant(manager->Outcome().ReturnSeq); });
    object->AddProperty("ErrorCode", [manager] { return Variant(manager->Outcome().ErrorCode); });
    object->AddProperty("ResultDesc", [manager] { return manager->ResultDesc(); });
    object->AddProperty("ErrorDescript",
                        [manager] { return Variant(manager->Outcome().ErrorText); });
    object->AddMethod("CloseCOM", [manager](DispatchArgs&) {
        manager->Close();
        return Variant();
    });
    return object;
}

void RegisterTxnManagerClass(const TTxnLogin& login, TTxnOpener opener) {
    RegisterOleClass(TxnManagerClassName,
                     [login, opener] { return CreateTxnManager(login, opener); });
}
