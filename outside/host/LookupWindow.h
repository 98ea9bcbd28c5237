#pragma once
// The look-up window the host manager hands out (Com_F2Window): the small modal windows the
// module opens for a person, shown through the application driver.
//
//   F2GetData (var request) -> the picked rows [[columns...]], Empty when cancelled. The
//       request is the module's look-up array: 0 table code, 1 function code, 2 parameters
//       (narrowing the rows; empty ones do not), 4 the typed text (the initial filter),
//       6 the database name; the other elements are the caller's.
//   F2ListData (var request) -> every row of the same look-up, [[columns...]], without a
//       window (a look-up combo box lists them itself); Empty when there are none
//   ShowInputDay ([ROC years, "YYYYMMDD" start date, DBName]) -> "YYYYMMDD", "" when cancelled
//   GetPhrase2 (user, company, window, var text) -> the picked phrase's index (0 when the
//       text was only typed), -1 when cancelled; the text holds the result
//   ShowCharaters (var user, var company, var mode, flag, var window) -> [text], Empty when
//       cancelled or nothing was picked
//   GetCalcValue (var text, window) -> the value of the expression, "" when cancelled
#include "outside/host/HostDispatch.h"
#include "outside/host/LookupCatalog.h"
#include "outside/host/SiteConnections.h"

#include <string>

class THostLookupWindow : public THostDispatch {
public:
    /// `hostDatabase`: where the phrases are kept; when empty, the database named like the
    /// company.
    THostLookupWindow(TSiteConnectionsPtr connections, std::string hostDatabase);

private:
    TSiteConnectionsPtr connections_;
    std::string hostDatabase_;

    Variant F2GetData(const DispatchArgs& args);
    Variant F2ListData(const DispatchArgs& args);
    std::vector<TSqlRow> RequestedRows(const std::string& call, const DispatchArgs& args,
                                       const TLookupCode*& code);
    Variant ShowInputDay(const DispatchArgs& args);
    Variant GetPhrase2(DispatchArgs& args);
    Variant ShowCharaters(const DispatchArgs& args);
    Variant GetCalcValue(const DispatchArgs& args);
};
