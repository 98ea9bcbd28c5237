/*
 * Checks, with libpg_query's parse trees, that a provider select built from a client's condition
 * and order is exactly the provider's base select plus those two parts. ParseSelect turns each
 * text into the JSON tree of its single SelectStmt, with source offsets removed.
 * CheckPgProviderSelect compares the two trees with WHERE and ORDER BY set aside. It then rebuilds
 * the WHERE the full select must have from the base's and the client's, and requires the ORDER BY
 * to be the client's keys followed by a tail of the base's. CheckReach limits only the client's
 * parts to listed functions and site tables, and every mismatch ends in Refuse.
 */
#include "outside/server/PgSelectCheck.h"

#include "outside/server/DbSchema.h"
#include "outside/server/PgConnection.h"
#include "platform/data/DBCommon.h"
#include "platform/rtl/SysUtils.h"

#include <nlohmann/json.hpp>
#include <pg_query.h>

#include <algorithm>

namespace {

using json = nlohmann::json;

// DatabaseError must not return here, so callers write no code after Refuse; every refusal carries
// the same prefix followed by its reason.
[[noreturn]] void Refuse(const std::string& why) {
    DatabaseError("The select does not pass PostgreSQL's parser check: " + why);
}

/// Where a node was written says nothing of what it does.
void DropLocations(json& node) {
    if (node.is_object()) {
        // Equal nodes sit at different offsets in the full select and in the base, so offsets are
        // erased before trees are compared with ==.
        node.erase("location");
        for (auto& [key, value] : node.items())
            DropLocations(value);
    } else if (node.is_array()) {
        for (json& item : node)
            DropLocations(item);
    }
}

/// The parse tree of a text of one SELECT (its SelectStmt node).
json ParseSelect(const std::string& text) {
    std::string numbered = TPgConnection::NumberParameters(text);
    PgQueryParseResult result = pg_query_parse(numbered.c_str());
    // The message is copied before pg_query_free_parse_result, which releases it along with the
    // tree text.
    std::string error = result.error && result.error->message ? result.error->message : "";
    // With exceptions off, malformed JSON yields a discarded value, which the next check refuses
    // instead of throwing a JSON error.
    json tree = result.error ? json() : json::parse(result.parse_tree, nullptr, false);
    pg_query_free_parse_result(result);
    if (!error.empty())
        Refuse(error);
    // Refuses an empty text (no stmts) as well as two statements such as "SELECT 1; SELECT 2".
    if (tree.is_discarded() || !tree.contains("stmts") || tree["stmts"].size() != 1)
        Refuse("it is not exactly one statement");
    json& statement = tree["stmts"][0]["stmt"];
    if (!statement.contains("SelectStmt"))
        Refuse("it is not a SELECT");
    json select = statement["SelectStmt"];
    // A missing op counts as SETOP_NONE; UNION and other set operations, WITH, SELECT INTO and
    // locking clauses all refuse.
    if (select.value("op", "SETOP_NONE") != "SETOP_NONE" || select.contains("withClause") ||
        select.contains("intoClause") || select.contains("lockingClause"))
        Refuse("it is more than one plain SELECT");
    DropLocations(select);
    return select;
}

/// The terms of a condition ANDed on the top level.
json AndTerms(const json& condition) {
    // "a AND b AND c" at the top yields its argument list; anything else, an OR included, is a
    // single term.
    if (condition.contains("BoolExpr") && condition["BoolExpr"].value("boolop", "") == "AND_EXPR")
        return condition["BoolExpr"]["args"];
    return json::array({condition});
}

bool IsKnownFunction(const std::string& name) {
    static const char* const known[] = {"abs",   "avg",    "btrim",     "ceiling", "count",
                                        "floor", "left",   "length",    "lower",   "ltrim",
                                        "max",   "min",    "replace",   "right",   "round",
                                        "rtrim", "substr", "substring", "sum",     "upper"};
    return std::any_of(std::begin(known), std::end(known),
                       [&name](const char* each) { return name == each; });
}

/// Refuses functions the module does not call and tables outside the site.
void CheckReach(const json& node) {
    if (node.is_array()) {
        for (const json& item : node)
            CheckReach(item);
        return;
    }
    if (!node.is_object())
        return;
    if (node.contains("FuncCall")) {
        // TRIM and the like read as calls of pg_catalog's functions
        const json& names = node["FuncCall"]["funcname"];
        // An empty funcname gives "", which IsKnownFunction rejects.
        std::string name = names.empty() ? "" : names.back()["String"].value("sval", "");
        // Only a two-part name whose first part is pg_catalog counts as qualified; any other
        // schema, or three parts, refuses even for a listed name.
        bool qualified = names.size() == 2 && names[0]["String"].value("sval", "") == "pg_catalog";
        if ((names.size() != 1 && !qualified) || !IsKnownFunction(name))
            Refuse("it calls a function the module does not use");
    }
    if (node.contains("RangeVar")) {
        const json& table = node["RangeVar"];
        // A schema- or catalog-qualified name refuses even when its bare name is a site table.
        if (table.contains("schemaname") || table.contains("catalogname") ||
            !TDbSchema::Site().FindTable(table.value("relname", "")))
            Refuse("it reads a table outside the site");
    }
    if (node.contains("ParamRef"))
        Refuse("the client's text holds a parameter");
    // Recursing into every member reaches calls and tables nested in subqueries, CASE branches and
    // function arguments.
    for (const auto& [key, value] : node.items())
        CheckReach(value);
}

// The select is taken by value, so the caller's tree keeps its WHERE and ORDER BY.
json Without(json select, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        select.erase(key);
    return select;
}

} // namespace

void CheckPgProviderSelect(const std::string& select, const std::string& base,
                           const std::string& condition, const std::string& order) {
    json full = ParseSelect(select);
    json plain = ParseSelect(base);
    // Everything apart from those two clauses, such as the target list, FROM, GROUP BY and LIMIT,
    // must match node for node.
    if (Without(full, {"whereClause", "sortClause"}) !=
        Without(plain, {"whereClause", "sortClause"}))
        Refuse("it differs from the provider's select beyond its condition and order");

    // Null when the base has no WHERE; with an empty condition the full select's WHERE must equal
    // this unchanged.
    json expectedWhere = plain.contains("whereClause") ? plain["whereClause"] : json();
    if (!condition.empty()) {
        // The newline before ")" ends any trailing "--" comment in the client's text, so that
        // comment cannot swallow the closing parenthesis.
        json alone = ParseSelect("SELECT 1 WHERE (\n" + condition + "\n)");
        json expression = alone["whereClause"];
        // Only the client's parts go through CheckReach; the base's own calls and tables are not
        // checked.
        CheckReach(expression);
        if (expectedWhere.is_null()) {
            expectedWhere = expression;
        } else {
            json terms = AndTerms(expectedWhere);
            terms.push_back(expression);
            // Example: base "x = 1 AND y = 2" and condition "z > 3" give AND with args [x = 1, y =
            // 2, z > 3]; a condition "p OR q" is added as one more argument holding the OR.
            expectedWhere = {{"BoolExpr", {{"boolop", "AND_EXPR"}, {"args", terms}}}};
        }
    }
    json fullWhere = full.contains("whereClause") ? full["whereClause"] : json();
    if (fullWhere != expectedWhere)
        Refuse("its WHERE is not the provider's condition AND the client's");

    json fullOrder = full.value("sortClause", json::array());
    json plainOrder = plain.value("sortClause", json::array());
    if (order.empty()) {
        if (fullOrder != plainOrder)
            Refuse("its ORDER BY is not the provider's");
        return;
    }
    json given = ParseSelect("SELECT 1 ORDER BY " + order).value("sortClause", json::array());
    CheckReach(given);
    // Example: full order [a, b, k] with given [a, b] gives keys = 1; sameStart compares a, b with
    // the first two entries, and sameKeys compares k with the last entry of the base's order.
    std::size_t keys = fullOrder.size() >= given.size() ? fullOrder.size() - given.size() : 0;
    bool sameStart = fullOrder.size() >= given.size() &&
                     std::equal(given.begin(), given.end(), fullOrder.begin());
    bool sameKeys = keys <= plainOrder.size() &&
                    std::equal(fullOrder.end() - static_cast<std::ptrdiff_t>(keys), fullOrder.end(),
                               plainOrder.end() - static_cast<std::ptrdiff_t>(keys));
    if (!sameStart || !sameKeys)
        Refuse("its ORDER BY is not the client's order followed by the key");
}
