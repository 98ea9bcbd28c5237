#pragma once
// The connection of a data module to a server object: the application server, or the
// look-up server. A loopback connection is given an object created in process (see
// TdmRadical::ConnectServer); any other address is reached through the socket transport the
// program installs (SetSocketTransport), which hands back the remote server's proxy object.
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Variant.h"

#include <functional>
#include <string>

/// Opens a connection to a remote server object: address, port, server class name.
using TSocketTransport =
    std::function<Variant(const std::string& address, int port, const std::string& serverName)>;

class TSocketConnection : public TCustomRemoteServer {
    DECLARE_CLASS(TSocketConnection, TCustomRemoteServer)
    explicit TSocketConnection(TComponent* owner);

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& address) { address_ = address; }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    /// The class name of the server object ("KorBex9S.Class1").
    const std::string& ServerName() const { return serverName_; }
    void SetServerName(const std::string& name) { serverName_ = name; }
    const std::string& ServerGUID() const { return serverGuid_; }
    void SetServerGUID(const std::string& guid) { serverGuid_ = guid; }
    /// Kept for designed connections; servers never call back here.
    bool SupportCallbacks() const { return supportCallbacks_; }
    void SetSupportCallbacks(bool support) { supportCallbacks_ = support; }
    /// Kept for designed connections; connections never go through an object broker.
    TComponent* ObjectBroker() const { return objectBroker_; }
    void SetObjectBroker(TComponent* broker) { objectBroker_ = broker; }

    /// Whether the connection holds a server object.
    bool Connected() const;
    /// True opens the socket to Address:Port (EDatabaseError when no transport reaches it);
    /// false drops the server object.
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

private:
    std::string address_;
    int port_ = 211;
    std::string serverName_;
    std::string serverGuid_;
    bool supportCallbacks_ = true;
    TComponent* objectBroker_ = nullptr;
};

/// Installs the transport socket connections open remote servers with; an empty one leaves
/// remote addresses unreachable.
void SetSocketTransport(TSocketTransport transport);
