/*
 * Holds one client's logged-in session with the application server. It checks the login against
 * the site tables, reads the program's server data and the user's rights, and sets up the
 * providers that serve and save its records. Open is the way in and returns a session only after
 * CheckLogin accepts. It runs ReadServerData before AddProviders, because the providers and the
 * document numbering read serverData_ and numbering_. RegisterCalls maps the client's call names
 * onto these methods. ApplyUpdates and NumberNewHeader share savedNumber_, so a successful save
 * reports its new document number through WhatIs("SEQNO").
 */
#include "outside/appserver/AppServerSession.h"

#include "outside/appserver/ColourRules.h"
#include "outside/appserver/ProgramProviders.h"
#include "outside/server/DocNumbering.h"
#include "outside/server/SiteDatabase.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string Today() {
    return FormatDateTime("yyyymmdd", Date());
}

std::string Text(const TSqlResult& result, std::size_t column) {
    // Reads the first row's column as trimmed text. No rows give an empty string, so a missing
    // record reads like a blank field.
    return result.Rows.empty() ? std::string() : Trim(VarToStr(result.Rows[0][column]));
}

int IntegerArg(const DispatchArgs& args, std::size_t index) {
    const Variant& value = DispatchArg(args, index);
    // A blank argument counts as 0.
    return value.IsBlank() ? 0 : value.AsInteger();
}

} // namespace

TSiteConnection OpenSiteConnection(const std::string& dbName) {
    TSiteDatabaseSettings settings = ReadSiteDatabaseSettings();
    return {OpenSiteDatabase(settings, dbName), settings.Engine, settings.StatementTimeout};
}

TAppServerSession::TAppServerSession(const TLogin& login,
                                     std::unique_ptr<TDialectConnection> connection)
    : login_(login), connection_(std::move(connection)) {}

TAppServerSession::~TAppServerSession() = default;

std::unique_ptr<TAppServerSession> TAppServerSession::Open(const TLogin& login,
                                                           const TDatabaseOpener& opener,
                                                           TConnectResult& result) {
    // result starts as crNoDatabase, so each early return below reports a missing database.
    result = crNoDatabase;
    if (!IsValidDatabaseName(login.Database))
        return nullptr;
    TSiteConnection site;
    try {
        // A supplied opener replaces the site's databases. Only site and SQL errors become a
        // refusal; any other failure propagates.
        site = opener ? opener(login.Database) : OpenSiteConnection(login.Database);
    } catch (const ESiteDatabase&) {
        return nullptr;
    } catch (const ESqlError&) {
        return nullptr;
    }
    std::unique_ptr<TAppServerSession> session(new TAppServerSession(
        login, std::make_unique<TDialectConnection>(std::move(site.Connection), site.Engine,
                                                    site.StatementTimeout)));
    try {
        // The login check runs the session's first queries, so an SQL error there counts as a
        // database that cannot serve the login.
        result = session->CheckLogin();
    } catch (const ESqlError&) { // a database without the site's tables
        result = crNoDatabase;
    }
    if (result != crAccepted)
        return nullptr;
    // Server data is read before the providers, which take their tables, keys and owner group from
    // it. A failure in either step raises out of Open, and the unique_ptr frees the partly built
    // session.
    session->ReadServerData();
    session->AddProviders();
    return session;
}

TConnectResult TAppServerSession::CheckLogin() {
    TSqlResult company =
        connection_->Query("SELECT MB003 FROM KTRMB WHERE MB001 = ?", {login_.Company});
    // A missing company is refused. Otherwise a blank MB003 accepts any database, and "DEMO"
    // matches a login database "demo" because SameText ignores case.
    if (company.Rows.empty())
        return crWrongCompany;
    // The company's row names the database that holds it.
    if (std::string database = Text(company, 0);
        !database.empty() && !SameText(database, login_.Database))
        return crWrongCompany;
    // The user must exist, and the trimmed MA005 must be exactly "Y". A value of "y" or a blank
    // gives crDisabledUser.
    TSqlResult user = connection_->Query("SELECT MA005 FROM KTRMA WHERE MA001 = ?", {login_.User});
    if (user.Rows.empty())
        return crUnknownUser;
    return Text(user, 0) == "Y" ? crAccepted : crDisabledUser;
}

void TAppServerSession::ReadServerData() {
    TSqlResult entries = connection_->Query(
        "SELECT SD002, SD003 FROM ADMSD WHERE SD001 = ? ORDER BY SD002", {login_.Program});
    for (const TSqlRow& row : entries.Rows)
        serverData_.Set(Trim(VarToStr(row[0])), VarToStr(row[1]));
    TSqlResult user =
        connection_->Query("SELECT MA003, MA007 FROM KTRMA WHERE MA001 = ?", {login_.User});
    TSqlResult rights = connection_->Query(
        "SELECT MF004, MF005 FROM KTRMF WHERE MF001 = ? AND MF002 = ? AND MF003 = ?",
        {login_.Company, login_.User, login_.Program});
    // A missing user row or rights row leaves the matching entries empty.
    serverData_.Set("USER_GROUP", Text(user, 0));
    serverData_.Set("GROUP_LIST", Text(user, 1));
    serverData_.Set("POWER_DATA", Text(rights, 0));
    serverData_.Set("EX_POWER", Text(rights, 1));

    // Headers are numbered by their first two key fields, document type and number; the
    // document date is the type's field 003 (TA001, TA002 -> TA003).
    std::vector<std::string> keys = SplitTrimmed(serverData_.Value("M11_KEY"), ',');
    numbering_.Table = Trim(serverData_.Value("M11_TABLE"));
    // With fewer than two keys, no numbering fields are set.
    if (keys.size() >= 2) {
        numbering_.TypeField = keys[0];
        numbering_.NumberField = keys[1];
        // For example, key "TA001" gives date field "TA003". A first key that does not end in 001,
        // or is only three characters long, sets no date field.
        if (keys[0].size() > 3 && keys[0].compare(keys[0].size() - 3, 3, "001") == 0)
            numbering_.DateField = keys[0].substr(0, keys[0].size() - 3) + "003";
    }
}

void TAppServerSession::AddProviders() {
    // The guard is created before the providers and handed to them. The saved-plan provider is
    // added for every session, even when the program has no documents.
    guard_ = std::make_unique<TSessionGuard>(connection_->Engine());
    providers_ = std::make_unique<TProviderServer>(*connection_);
    providers_->SetGuard(guard_.get());
    plans_ = std::make_unique<TSavedPlans>(
        *connection_,
        TPlanOwner{login_.Company, login_.User, serverData_.Value("USER_GROUP"), login_.Program});
    providers_->AddProvider(plans_->ProviderDef());
    if (numbering_.Table.empty()) // a program without documents
        return;
    TProviderDef main = MainProviderDef(serverData_);
    if (const TApprovalFields* approval = ApprovalFieldsOfTable(main.TableName))
        approvalGuard_ = std::make_unique<TApprovalGuard>(*connection_, *approval);
    // The approval check runs before numbering, so an insert it refuses takes no document number.
    // Both lambdas capture this and reach approvalGuard_ and numbering_ when a save runs.
    main.BeforeInsert = [this](const TPacketLayout& fields, std::vector<Variant>& values) {
        if (approvalGuard_)
            approvalGuard_->CheckInsert(fields, values);
        NumberNewHeader(fields, values);
    };
    if (approvalGuard_)
        main.BeforeUpdate = [this](const TPacketLayout& fields,
                                   const std::vector<Variant>& oldValues,
                                   const std::vector<Variant>& newValues) {
            approvalGuard_->CheckUpdate(fields, oldValues, newValues);
        };
    providers_->AddProvider(std::move(main));

    TColourRules rules;
    // The colour provider is added even when the rules cannot be read.
    try {
        rules = ParseColourRules(Text(
            connection_->Query("SELECT NH003 FROM ADMNH WHERE NH001 = ?", {login_.Program}), 0));
    } catch (const EDatabaseError&) { // broken rules colour nothing
    }
    DropRefusedColourRules(rules);
    providers_->AddProvider(ColourProviderDef(serverData_, rules));
}

void TAppServerSession::DropRefusedColourRules(TColourRules& rules) {
    // A rule the engine cannot run would fail the colour select of every user.
    auto refusalOn = [this](const TProviderDef& def) {
        // Each condition is checked inside a select over the provider's table and joins, with as
        // many parameters as the provider has. The lambda returns the engine's message, or an
        // empty string when the select is accepted.
        return [this, &def](const std::string& condition) -> std::string {
            std::string select =
                "SELECT 1 FROM " + def.TableName + " " + def.Joins + " WHERE (" + condition + ")";
            try {
                connection_->CheckQuery(select, static_cast<int>(def.Params.size()));
                return {};
            } catch (const ESqlError& error) {
                return error.Message();
            }
        };
    };
    TProviderDef main = MainProviderDef(serverData_);
    DropConditions(rules.Head, refusalOn(main));
    if (main.Details.empty())
        return;
    // Only the first detail provider, the lines, is checked against the body rules.
    TProviderDef lines = *main.Details.front().Provider;
    lines.Joins.clear(); // the lines' colour select reads their table alone
    DropConditions(rules.Body, refusalOn(lines));
}

void TAppServerSession::NumberNewHeader(const TPacketLayout& fields, std::vector<Variant>& values) {
    int number = FindPacketField(fields, numbering_.NumberField);
    // Without a number field in the packet nothing is numbered and savedNumber_ stays unset, so
    // SEQNO keeps its previous value after the save.
    if (number < 0 || static_cast<std::size_t>(number) >= values.size())
        return;
    int type = FindPacketField(fields, numbering_.TypeField);
    if (numbered_ && type >= 0) {
        std::string docType = Trim(VarToStr(values[static_cast<std::size_t>(type)]));
        int date = FindPacketField(fields, numbering_.DateField);
        std::string docDate =
            date >= 0 ? Trim(VarToStr(values[static_cast<std::size_t>(date)])) : "";
        // A header without a date is numbered as of today, in yyyymmdd form.
        if (docDate.empty())
            docDate = Today();
        // The type's numbering is locked before the next number is read from the table.
        LockDocumentNumbering(*connection_, connection_->Engine(), docType);
        std::string given =
            NextDocumentNumber(*connection_, numbering_.Table,
                               {numbering_.TypeField, numbering_.NumberField}, {docType}, docDate);
        if (!given.empty()) // a type numbered by hand keeps the client's number
            values[static_cast<std::size_t>(number)] = given;
    }
    // The number is remembered whether it was given here or kept from the client, so ApplyUpdates
    // can publish it as SEQNO.
    savedNumber_ = VarToStr(values[static_cast<std::size_t>(number)]);
}

Variant TAppServerSession::WhatIs(const std::string& name) const {
    std::string asked = UpperCase(Trim(name));
    if (asked == "TODAY")
        return Today();
    if (asked == "SQLTYPE")
        return TSqlDialect::ClientSqlType();
    if (asked == "SEQNO")
        return seqNo_;
    // Any other name answers an empty Variant.
    return {};
}

std::string TAppServerSession::GetFormat(const std::string& company, const std::string& program) {
    // Layouts are served only for the logged-in company; the match ignores case and surrounding
    // blanks.
    if (!SameText(Trim(company), login_.Company))
        throw Exception("This session serves company " + login_.Company + " only");
    return Text(connection_->Query("SELECT UF003 FROM USRFMT WHERE UF001 = ? AND UF002 = ?",
                                   {login_.Company, Trim(program)}),
                0);
}

int TAppServerSession::GetRecCount() {
    return providers_->ProviderByName(MainProviderName).RecordCount();
}

Variant TAppServerSession::GetBaseLimitedRecs(const std::string& prefix,
                                              const std::string& condition, int count) const {
    return VarArrayOf({count, VarArrayOf(std::vector<Variant>())});
}

void TAppServerSession::SetTopRow(int rows) {
    // Only the header and colour providers take the limit. A program without documents has
    // neither, and the call then changes nothing.
    for (const char* name : {MainProviderName, ColourProviderName})
        if (TSqlProvider* provider = providers_->FindProvider(name))
            provider->SetRowLimit(rows);
}

Variant TAppServerSession::ApplyUpdates(const std::string& provider, const Variant& delta,
                                        int maxErrors, int& errorCount) {
    // savedNumber_ is cleared before and after the save, so only a header numbered during this
    // call can set SEQNO.
    savedNumber_.reset();
    Variant errors = providers_->ApplyUpdates(provider, delta, maxErrors, errorCount);
    if (errorCount != 0) // a failed save gave no number
        seqNo_.clear();
    else if (savedNumber_)
        seqNo_ = *savedNumber_;
    savedNumber_.reset();
    return errors;
}

void TAppServerSession::RegisterCalls(DispatchTable& table) {
    // The providers' own calls go into the table first, then the session's.
    providers_->RegisterCalls(table);
    table.AddMethod("AS_ApplyUpdates", [this](DispatchArgs& args) {
        // The arguments are the provider, the delta, the maximum error count and the error count
        // to return; a blank maximum is passed as 0.
        const Variant& maxErrors = DispatchArg(args, 2);
        int errorCount = 0;
        Variant errors = ApplyUpdates(DispatchArg(args, 0).AsString(), DispatchArg(args, 1),
                                      maxErrors.IsBlank() ? 0 : maxErrors.AsInteger(), errorCount);
        // The error count is written back only when the client passed a fourth argument.
        if (args.size() > 3)
            args[3] = errorCount;
        return errors;
    });
    table.AddMethod("SvrData", [this](DispatchArgs&) { return Variant(SvrData()); });
    table.AddMethod("WhatIs",
                    [this](DispatchArgs& args) { return WhatIs(DispatchArg(args, 0).AsString()); });
    table.AddMethod("GetFormat", [this](DispatchArgs& args) {
        return Variant(GetFormat(DispatchArg(args, 0).AsString(), DispatchArg(args, 1).AsString()));
    });
    table.AddMethod("GetRecCount", [this](DispatchArgs&) { return Variant(GetRecCount()); });
    table.AddMethod("GetBaseLimitedRecs", [this](DispatchArgs& args) {
        return GetBaseLimitedRecs(DispatchArg(args, 0).AsString(), DispatchArg(args, 1).AsString(),
                                  IntegerArg(args, 2));
    });
    table.AddMethod("SetTopRow", [this](DispatchArgs& args) {
        SetTopRow(IntegerArg(args, 0));
        return Variant();
    });
    table.AddMethod("SetIsSeq", [this](DispatchArgs& args) {
        SetIsSeq(DispatchArg(args, 0).AsBoolean());
        return Variant();
    });
    table.AddMethod("LoadTable", [this](DispatchArgs& args) {
        return Variant(plans_->Load(DispatchArg(args, 0)));
    });
    table.AddMethod("InsertConTable", [this](DispatchArgs& args) {
        return Variant(plans_->Insert(DispatchArg(args, 0)));
    });
    table.AddMethod("DeleteConTable", [this](DispatchArgs& args) {
        return Variant(plans_->Delete(DispatchArg(args, 0)));
    });
    table.AddMethod("ChangeConName", [this](DispatchArgs& args) {
        return Variant(plans_->Rename(DispatchArg(args, 0), DispatchArg(args, 1)));
    });
}
