#pragma once
// The counter the host manager hands out (Com_Counter): the module's named server functions
// and the company's system parameters, answered from the site database.
//
//   GETCOUNTER (var function name, var params, context [company, DBName]) -> the answer:
//     "SimpleSql"      [SQL, column list, DBName, "N"]  rows as arrays; Empty for no rows
//     "TransactionSQL" [statements (array or one text), ""]  rows changed, all or nothing
//     "GetUserDefine"  [company, user, program, section]  the section's XML text
//     "SetUserDefine"  [company, user, program, path, value]  "" once stored
//     "QueryUDFData"   [formula, "", DBName, "N", values]  rows as "SimpleSql"
//     "INSERTAXJOB"    [request]  0 queued, 1 failed, 2 no sign-off workflow set up
//     "GetAXApprove"   [user, form code, key condition, code page]  the sign-off record
//     "CallWebService" [address, port, request, "N"]  the workflow service's reply (this
//                      site answers it itself, see WorkflowService.h)
//   GetSysInfo (var company) -> [2 x n]: (0, i) the name, (1, i) the value of parameter i.
//
// A database name left empty in the parameters is the context's. "SimpleSql" and
// "QueryUDFData" reach only the database of the login (the host's, else the context's): another
// name is refused. An unknown function, a refused statement, a database error or any other
// failure raises an automation error.
//
// User settings belong to one user: a counter of a host that has logged a user in answers
// and stores that user's settings only, and refuses a call naming anyone else.
#include "outside/host/HostDispatch.h"
#include "outside/host/SiteConnections.h"

#include <string>

class THostCounter : public THostDispatch {
public:
    /// `hostDatabase`: the database the host logged into, where GetSysInfo reads the
    /// system parameters; when empty, the database named like the company. `hostUser`: the
    /// user the host logged in; empty when it logged in nobody.
    THostCounter(TSiteConnectionsPtr connections, std::string hostDatabase,
                 std::string hostUser = "");

private:
    TSiteConnectionsPtr connections_;
    std::string hostDatabase_;
    std::string hostUser_;

    /// The user whose settings a call names; raises unless it is the host's user.
    std::string SettingsUser(const std::string& user) const;

    Variant GetCounter(DispatchArgs& args);
    Variant GetSysInfo(const DispatchArgs& args);
};
