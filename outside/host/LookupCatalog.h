#pragma once
// The server-side look-ups and checks a table code and a function code name ("GMPME" "01":
// the cleanroom master). Each is one parameterised query of the site database: its columns
// are in the order the module's callers read them, and the caller's parameter array supplies
// the key conditions in order. The validator answers CheckValue (the first row) and QueryData
// (every row) with them; the look-up window lists their rows for the person to pick from.
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

struct TLookupCode {
    const char* Table;
    const char* Function;
    /// "SELECT columns FROM tables", the columns in the order callers read them.
    const char* Select;
    /// Conditions that always hold ("" for none).
    const char* Where;
    /// One condition per parameter, in order; each "?" in it takes that parameter. nullptr:
    /// the parameter is passed by callers for their own reasons and not used here.
    std::vector<const char*> Keys;
    const char* OrderBy;
};

/// The look-up of that table code and function code (ignoring case); nullptr when unknown.
const TLookupCode* FindLookupCode(const std::string& table, const std::string& function);

/// The parameters of a call as a list: an array's elements, a single value as one, none
/// for Empty.
std::vector<Variant> LookupParams(const Variant& params);

/// Rows of the look-up. With `allKeys` every key condition must have its parameter (a
/// parameter missing makes the answer empty); without, missing and empty parameters drop
/// their condition (a pick list narrowed only by what the caller knows).
std::vector<TSqlRow> RunLookup(TSqlConnection& connection, const TLookupCode& code,
                               const std::vector<Variant>& params, bool allKeys);

/// The names of the answered columns, as the select list gives them (the pick list's titles).
std::vector<std::string> LookupColumnNames(const TLookupCode& code);

/// A row as a zero-based variant array.
Variant RowToVariant(const TSqlRow& row);
