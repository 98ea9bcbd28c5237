/*
 * Connects a remote-server component through one transport function shared by the whole process.
 * SetSocketTransport stores that function, and SetConnected(true) calls it with the address, port
 * and server name, then hands the returned object to SetAppServer. Connected reports whether the
 * base class currently holds a non-empty server. SetConnected(false) clears the server by passing
 * an empty Variant.
 */
#include "data/SocketConnection.h"

#include "platform/datasets/DB.h"
#include "platform/rtl/SysUtils.h"

#include <utility>

namespace {

// A function-local static exists on first use, whatever order the statics of other files start in.
// It stays empty until SetSocketTransport fills it.
TSocketTransport& Transport() {
    static TSocketTransport transport;
    return transport;
}

} // namespace

void SetSocketTransport(TSocketTransport transport) {
    Transport() = std::move(transport);
}

const TClassInfo& TSocketConnection::StaticClass() {
    return DescribeClass<TSocketConnection>([](TClassBuilder<TSocketConnection>& c) {
        c.Prop("Address", &TSocketConnection::Address, &TSocketConnection::SetAddress);
        c.Prop("Port", &TSocketConnection::Port, &TSocketConnection::SetPort);
        c.Prop("ServerName", &TSocketConnection::ServerName, &TSocketConnection::SetServerName);
        c.Prop("ServerGUID", &TSocketConnection::ServerGUID, &TSocketConnection::SetServerGUID);
        c.Prop("SupportCallbacks", &TSocketConnection::SupportCallbacks,
               &TSocketConnection::SetSupportCallbacks);
        c.Prop("Connected", &TSocketConnection::Connected, &TSocketConnection::SetConnected);
    });
}
REGISTER_CLASS(TSocketConnection)

TSocketConnection::TSocketConnection(TComponent* owner) : TCustomRemoteServer(owner) {}

bool TSocketConnection::Connected() const {
    return !const_cast<TSocketConnection*>(this)->GetServer().IsEmpty();
}

void TSocketConnection::SetConnected(bool connected) {
    if (!connected) {
        SetAppServer(Variant());
        return;
    }
    // A connection that already holds a server does not call the transport again, so a repeated
    // Open keeps the existing server object.
    if (Connected())
        return;
    if (!Transport())
        throw EDatabaseError(Format("Cannot connect to %s at %s:%d: no socket transport",
                                    serverName_, address_, port_));
    SetAppServer(Transport()(address_, port_, serverName_));
}
