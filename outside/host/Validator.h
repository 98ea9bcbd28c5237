#pragma once
// The validator the host manager hands out (Com_Validator): the module's table-code checks
// and queries and its document numbers, answered from the site database the call names.
//
//   CheckValue (table code, function code, var DBName, var params, var result) -> boolean:
//       true with the first row of the look-up (a zero-based array of its columns);
//   QueryData (same arguments) -> boolean: true with every row (an array of row arrays);
//   QueryMaxSeq (var table, var field list, var key values, var document date, var program,
//       var DBName, var number) -> boolean: true with the document's next number. The date
//       comes in the caller's company's date order without separators (its system
//       parameter SYS001);
//       a document type numbered by hand answers false.
//
// An unknown code or a look-up without rows answers false and leaves the result Empty; a
// database that cannot be opened or queried raises an automation error.
#include "outside/host/HostDispatch.h"
#include "outside/host/SiteConnections.h"

class THostValidator : public THostDispatch {
public:
    /// `company`: the caller's company, whose date order QueryMaxSeq reads; empty: the
    /// company named like the database of the call.
    explicit THostValidator(TSiteConnectionsPtr connections, std::string company = "");

private:
    TSiteConnectionsPtr connections_;
    std::string company_;

    Variant Lookup(DispatchArgs& args, bool allRows);
    Variant QueryMaxSeq(DispatchArgs& args);
};
