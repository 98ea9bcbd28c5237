/*
 * Answers the counter's two dispatch methods from the site's database connections. GETCOUNTER
 * reads a function name, its parameters and a context of company and database, then picks a
 * handler by case-insensitive name. It hands that handler the right connection, and the SQL,
 * settings, sign-off and workflow helpers do the work. GetSysInfo reads one company's system
 * parameters into a two-row array. The host's database and user, fixed at construction, limit
 * which database and whose settings a call may reach.
 */
#include "outside/host/Counter.h"

#include "outside/host/CounterSql.h"
#include "outside/host/LookupCatalog.h"
#include "outside/host/SignOffQueue.h"
#include "outside/host/UserSettings.h"
#include "outside/host/WorkflowService.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

/// The text of parameter `index`; empty when the caller passed fewer.
std::string Param(const std::vector<Variant>& params, size_t index) {
    // Missing trailing parameters read as empty text instead of raising, so a short array acts as
    // if padded with blanks.
    return index < params.size() ? VarToStr(params[index]) : std::string();
}

std::vector<std::string> Statements(const Variant& value) {
    std::vector<std::string> statements;
    for (const Variant& statement : LookupParams(value))
        statements.push_back(VarToStr(statement));
    return statements;
}

} // namespace

THostCounter::THostCounter(TSiteConnectionsPtr connections, std::string hostDatabase,
                           std::string hostUser)
    : THostDispatch("The counter"), connections_(std::move(connections)),
      hostDatabase_(std::move(hostDatabase)), hostUser_(Trim(hostUser)) {
    // The handlers capture this, so they call back into this counter's connections and login.
    AddMethod("GETCOUNTER", [this](DispatchArgs& args) { return GetCounter(args); });
    AddMethod("GetSysInfo", [this](DispatchArgs& args) { return GetSysInfo(args); });
}

// (var function name, var params, context [company, DBName])
Variant THostCounter::GetCounter(DispatchArgs& args) {
    std::string name = Trim(VarToStr(DispatchArg(args, 0)));
    std::vector<Variant> params = LookupParams(DispatchArg(args, 1));
    std::vector<Variant> context = LookupParams(DispatchArg(args, 2));
    std::string company = Param(context, 0);
    // The database a parameter names, which may only be the session's own: the host's
    // login, else the context's.
    auto database = [&](size_t index) -> TSqlConnection& {
        // Every path returns the session's connection. A named database is only compared with it,
        // case-insensitively: with a login to "SITE", the name "site" passes and "OTHER" raises.
        std::string session = hostDatabase_.empty() ? Param(context, 1) : hostDatabase_;
        std::string dbName = Trim(Param(params, index));
        if (!dbName.empty() && !SameText(dbName, session))
            throw EOleException("The counter's " + name +
                                " reaches only the database of the "
                                "login (" +
                                session + "), not \"" + dbName + "\"");
        return connections_->Connection(session);
    };
    auto contextDatabase = [&]() -> TSqlConnection& {
        // Uses the context's database even when the host logged into a different one.
        return connections_->Connection(Param(context, 1));
    };
    if (SameText(name, "SimpleSql"))
        return RunSimpleSql(database(2), Param(params, 0), Param(params, 1));
    if (SameText(name, "TransactionSQL"))
        return Variant(RunTransactionSql(contextDatabase(), Statements(DispatchArg(params, 0))));
    if (SameText(name, "GetUserDefine")) {
        std::string text =
            ReadUserSetting(contextDatabase(), Param(params, 0), SettingsUser(Param(params, 1)),
                            Param(params, 2), Param(params, 3));
        // An empty setting comes back as an Empty variant rather than empty text.
        return text.empty() ? Variant() : Variant(text);
    }
    if (SameText(name, "SetUserDefine")) {
        WriteUserSetting(contextDatabase(), Param(params, 0), SettingsUser(Param(params, 1)),
                         Param(params, 2), Param(params, 3), Param(params, 4));
        return Variant("");
    }
    if (SameText(name, "QueryUDFData"))
        return RunUdfFormula(database(2), Param(params, 0), LookupParams(DispatchArg(params, 4)));
    if (SameText(name, "INSERTAXJOB"))
        return Variant(InsertSignOffJob(contextDatabase(), DispatchArg(params, 0)));
    if (SameText(name, "GetAXApprove"))
        return Variant(
            SignOffRecord(contextDatabase(), company, Param(params, 1), Param(params, 2)));
    if (SameText(name, "CallWebService"))
        return Variant(AnswerWorkflowRequest(contextDatabase(), company, Param(params, 2),
                                             DefaultWorkflowPageFolder()));
    // Reached only when no name matched; names compare case-insensitively, so "simplesql" also
    // selects SimpleSql.
    throw EOleException("The counter has no function \"" + name + "\"");
}

std::string THostCounter::SettingsUser(const std::string& user) const {
    std::string name = Trim(user);
    if (name.empty())
        throw EOleException("User settings need the user they belong to");
    // The host's user was trimmed at construction, so surrounding spaces on either side do not
    // matter. After trimming, the comparison is exact and case-sensitive.
    if (!hostUser_.empty() && name != hostUser_)
        throw EOleException("This host keeps the settings of user " + hostUser_ + " only, not of " +
                            name);
    return name;
}

// (var company)
Variant THostCounter::GetSysInfo(const DispatchArgs& args) {
    std::string company = VarToStr(DispatchArg(args, 0));
    // Without a host database, the company name also serves as the database name.
    TSqlConnection& connection =
        connections_->Connection(hostDatabase_.empty() ? company : hostDatabase_);
    TSqlResult result = connection.Query(
        "SELECT SP002, SP003 FROM SYSPARA WHERE SP001 = ? ORDER BY SP002", {company});
    if (result.Rows.empty())
        return Variant();
    // The array is two rows by n columns, so three parameters give bounds 0..1 by 0..2. Row 0
    // holds the names and row 1 the values, both as text, in SP002 order.
    Variant info = VarArrayCreate(0, 1, 0, static_cast<int>(result.Rows.size()) - 1);
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        info.Array().At(0, static_cast<int>(i)) = Variant(VarToStr(result.Rows[i][0]));
        info.Array().At(1, static_cast<int>(i)) = Variant(VarToStr(result.Rows[i][1]));
    }
    return info;
}
