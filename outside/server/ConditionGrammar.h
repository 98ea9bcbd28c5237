#pragma once
// The condition language the module writes, read as a grammar: the server takes every text a
// client sends as part of a statement (conditions and orders of providers, colour rules,
// the counter's transactions) through it and writes it out again, so only what the grammar
// knows ever reaches the engine.
//
// A condition is an expression over (qualified) column names, literals in single quotes with
// doubled quotes (N'..' too), numbers, NULL, + - * / % and ||, comparisons, [NOT] LIKE,
// [NOT] IN (list or subquery), [NOT] BETWEEN, IS [NOT] NULL, [NOT] EXISTS, AND, OR, NOT,
// parentheses, CASE, the functions the module uses and subqueries over the site's tables
// ("SELECT COUNT(*) FROM DB..T T [joins] WHERE ...", as the query dialog counts detail
// lines). Names may be written plain, in double quotes or in brackets; tables also as
// DB..T, DB.dbo.T or $$T. Comments, ';', casts, engine-specific escapes (E'..', U&'..',
// $tag$..$tag$) and anything else are refused with the position of the first character
// that does not fit.
//
// The text written out is in the classic dialect (TSqlDialect rewrites it for the engine)
// with one blank between tokens: literals in plain single quotes, names plain when they can
// be and double-quoted otherwise, tables by their bare names.
#include "platform/data/DBCommon.h"

#include <string>
#include <string_view>

/// A text outside the grammar; Position is the 1-based character it failed at.
class EConditionSyntax : public EDatabaseError {
public:
    EConditionSyntax(const std::string& message, int position)
        : EDatabaseError(message), position_(position) {}
    int Position() const { return position_; }

private:
    int position_;
};

/// A WHERE expression: answers it written out again; raises EConditionSyntax.
std::string ParseCondition(std::string_view text);

/// An ORDER BY list (expressions, each with ASC or DESC): answers it written out again.
std::string ParseOrder(std::string_view text);

/// A statement of a client's transaction: INSERT INTO t [(cols)] VALUES (...),
/// UPDATE t SET col = expr, ... [WHERE ...] or DELETE FROM t [alias] [WHERE ...].
struct TWriteStatement {
    std::string Verb;  ///< "INSERT", "UPDATE" or "DELETE"
    std::string Table; ///< the table it writes, bare, as written
    std::string Text;  ///< the statement written out again
};
TWriteStatement ParseWriteStatement(std::string_view text);
