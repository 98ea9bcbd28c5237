#pragma once
// The providers of a program, made from its server data, so the records a screen gets are the
// ones its query dialog describes: the header select "M11_SELECT" over table "M11_TABLE" with
// key "M11_KEY", and the lines "D11_SELECT" over "D11_TABLE" with key "D11_KEY" (the header's
// key fields first, in the same order, then the line number), nested in each header row.
#include "outside/appserver/ColourRules.h"
#include "outside/appserver/ServerData.h"
#include "platform/sql/Provider.h"

#include <string>

inline constexpr const char* MainProviderName = "pvdMain";
inline constexpr const char* ColourProviderName = "pvdColor";
/// The DataSet fields of the lines in the header rows of pvdMain and pvdColor.
inline constexpr const char* DetailFieldName = "qryBody";
inline constexpr const char* DetailColourFieldName = "qryBodyColor";

/// A provider serving a select text of the server data: "SELECT list FROM TABLE [TABLE]
/// [joins] [WHERE condition] [ORDER BY order]". An empty select serves every column of the
/// table. Raises EDatabaseError for a text of another form, an alias other than the table's
/// own name, or a table other than `table`.
TProviderDef ProviderFromSelect(const std::string& name, const std::string& select,
                                const std::string& table, const std::string& keyFields);

/// pvdMain: the header with its lines nested as qryBody (when the program has lines).
/// Raises EDatabaseError when the server data names no header table.
TProviderDef MainProviderDef(const TServerData& serverData);

/// pvdColor: per header row, its key and a column per head colour component, with the same
/// table, joins and fixed condition as pvdMain so a header condition selects the same rows;
/// the lines' keys and body colour columns nested as qryBodyColor when there are body rules.
TProviderDef ColourProviderDef(const TServerData& serverData, const TColourRules& rules);
