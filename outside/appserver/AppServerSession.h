#pragma once
// One client session of the application server: the login it was opened with, its own
// connection to the site's database, the program's providers and the state later calls
// depend on (record limit, automatic numbering, the number the last save gave).
#include "outside/appserver/ApprovalGuard.h"
#include "outside/appserver/ColourRules.h"
#include "outside/appserver/DialectConnection.h"
#include "outside/appserver/SavedPlans.h"
#include "outside/appserver/ServerData.h"
#include "outside/appserver/SessionGuard.h"
#include "outside/server/SiteDatabase.h"
#include "outside/server/SqlDialect.h"
#include "platform/rtl/Dispatch.h"
#include "platform/sql/Provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

/// A connection to one of the site's databases and the engine behind it.
struct TSiteConnection {
    std::unique_ptr<TSqlConnection> Connection;
    TSqlEngine Engine = TSqlEngine::seSqlite;
    int StatementTimeout = DefaultStatementTimeout; ///< seconds a client's query may run
};

/// Opens the database of that name; raises (ESiteDatabase, ESqlError) when there is none.
using TDatabaseOpener = std::function<TSiteConnection(const std::string& dbName)>;

/// Opens the site's databases as its settings say (SiteDatabase.h).
TSiteConnection OpenSiteConnection(const std::string& dbName);

/// What a client logs in with: Connect's [program, user, company, database, ...].
struct TLogin {
    std::string Program;
    std::string User;
    std::string Company;
    std::string Database;
};

/// Connect's answer.
enum TConnectResult {
    crAccepted = 0,
    crUnknownUser = 1,
    crDisabledUser = 2,
    crWrongCompany = 3,
    crNoDatabase = 4, ///< a bad database name, or no site database of that name
};

class TAppServerSession {
public:
    /// The session of a login the database accepts; nullptr and the reason in `result` when
    /// it refuses.
    static std::unique_ptr<TAppServerSession>
    Open(const TLogin& login, const TDatabaseOpener& opener, TConnectResult& result);
    ~TAppServerSession();
    TAppServerSession(const TAppServerSession&) = delete;
    TAppServerSession& operator=(const TAppServerSession&) = delete;

    const TLogin& Login() const { return login_; }
    TSqlConnection& Connection() { return *connection_; }
    TProviderServer& Providers() { return *providers_; }

    /// The program's server data and the user's rights (USER_GROUP, GROUP_LIST, POWER_DATA,
    /// EX_POWER), as name=value lines.
    std::string SvrData() const { return serverData_.Text(); }
    /// "TODAY": the server's date "YYYYMMDD"; "SQLTYPE": the dialect the client writes;
    /// "SEQNO": the number the last save gave a new document. Empty for other names.
    Variant WhatIs(const std::string& name) const;
    /// The company's layout document of a program (USRFMT); empty when it has none.
    std::string GetFormat(const std::string& company, const std::string& program);
    /// The number of header records the current request of pvdMain selects.
    int GetRecCount();
    /// [records the user may use of `count`, their keys]. The site keeps no record-level
    /// data rights, so every record is allowed.
    Variant GetBaseLimitedRecs(const std::string& prefix, const std::string& condition,
                               int count) const;
    /// Record limit of the header's and the colours' later selects; 0 or less: none.
    void SetTopRow(int rows);
    /// Whether a new header saved gets the next number of its document type.
    void SetIsSeq(bool numbered) { numbered_ = numbered; }
    TSavedPlans& Plans() { return *plans_; }
    /// AS_ApplyUpdates, keeping the number a new header got for WhatIs("SEQNO").
    Variant ApplyUpdates(const std::string& provider, const Variant& delta, int maxErrors,
                         int& errorCount);

    /// Adds every call of the session to a dispatch table (which must not outlive it).
    void RegisterCalls(DispatchTable& table);

private:
    /// Which header fields a save numbers: document type, number and document date.
    struct TNumbering {
        std::string Table;
        std::string TypeField;
        std::string NumberField;
        std::string DateField;
    };

    TLogin login_;
    std::unique_ptr<TDialectConnection> connection_;
    TServerData serverData_;
    TNumbering numbering_;
    std::unique_ptr<TSessionGuard> guard_;
    std::unique_ptr<TSavedPlans> plans_;
    std::unique_ptr<TApprovalGuard> approvalGuard_; ///< of a program whose documents are approved
    std::unique_ptr<TProviderServer> providers_;
    bool numbered_ = false;
    std::string seqNo_;
    std::optional<std::string> savedNumber_; ///< of the header the running apply inserts

    TAppServerSession(const TLogin& login, std::unique_ptr<TDialectConnection> connection);
    /// Checks the company and the user; crAccepted when both are fine.
    TConnectResult CheckLogin();
    void ReadServerData();
    void AddProviders();
    /// Leaves out the colour rules the engine refuses (ColourRules.h logs them).
    void DropRefusedColourRules(TColourRules& rules);
    /// pvdMain's BeforeInsert: gives a new header its number when numbering is on.
    void NumberNewHeader(const TPacketLayout& fields, std::vector<Variant>& values);
};
