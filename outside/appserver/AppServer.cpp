#include "outside/appserver/AppServer.h"

#include "outside/appserver/SessionGuard.h"
#include "platform/data/CellPacket.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

/// Runs a call; a failure reaches the client as an automation error with the reason.
template <class TCall> auto Answer(TCall&& call) {
    try {
        return call();
    } catch (const EOleException&) {
        throw;
    } catch (const ESqlError& error) { // the engine's text goes to the log only
        throw EOleException(ReportDatabaseFailure(error));
    } catch (const std::exception& error) { // as a server's failure reaches its client
        throw EOleException(error.what());
    }
}

/// A client in this process reads the providers' packets as cells (TCellPacketSource); every
/// other call goes through the session's dispatch table.
class TAppServer : public DispatchObject, public TCellPacketSource {
public:
    explicit TAppServer(TDatabaseOpener opener) : opener_(std::move(opener)) {}

    Variant Invoke(const std::string& name, DispatchKind kind, DispatchArgs& args) override {
        return Answer([&] {
            if (kind == DispatchKind::Method && SameText(name, "Connect"))
                return Connect(DispatchArg(args, 0));
            CheckSession(name);
            return calls_->Invoke(name, kind, args);
        });
    }

    /// AS_GetRecords as cells, with the same checks and failures.
    TCellPacket GetCellRecords(const std::string& provider, int count, int& recsOut,
                               int options) override {
        return Answer([&] {
            CheckSession("AS_GetRecords");
            return session_->Providers().GetCellRecords(provider, count, recsOut, options);
        });
    }

private:
    TDatabaseOpener opener_;
    std::unique_ptr<TAppServerSession> session_;
    std::unique_ptr<DispatchTable> calls_; ///< the session's calls

    void CheckSession(const std::string& call) const {
        if (!session_)
            throw EOleException("The application server answers " + call +
                                " only after a successful Connect");
    }

    Variant Connect(const Variant& request) {
        calls_.reset();
        session_.reset();
        if (!request.IsArray() || request.Array().Count() < 4)
            throw EOleException("Connect takes [program, user, company, database, ...]");
        auto item = [&request](int index) {
            return Trim(VarToStr(request.Array().Items()[static_cast<std::size_t>(index)]));
        };
        TLogin login{UpperCase(item(0)), item(1), item(2), item(3)};
        TConnectResult result = crNoDatabase;
        std::unique_ptr<TAppServerSession> session =
            TAppServerSession::Open(login, opener_, result);
        if (!session)
            return static_cast<int>(result);
        auto calls = std::make_unique<DispatchTable>();
        session->RegisterCalls(*calls);
        session_ = std::move(session);
        calls_ = std::move(calls);
        return static_cast<int>(crAccepted);
    }
};

} // namespace

DispatchPtr CreateAppServer(TDatabaseOpener opener) {
    return std::make_shared<TAppServer>(std::move(opener));
}

void RegisterAppServerClass(TDatabaseOpener opener) {
    RegisterOleClass(AppServerClassName, [opener] { return CreateAppServer(opener); });
}
