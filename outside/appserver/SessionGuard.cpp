/*
 * Implements the provider guard for the application server: client conditions and orders are
 * parsed again by the condition grammar, a syntax error becoming EDatabaseError, and on PostgreSQL
 * the rewritten select is checked once more. An engine failure is logged in full under a new
 * reference, and the client gets only a short kind of failure with that reference.
 */
#include "outside/appserver/SessionGuard.h"

#include "outside/appserver/ServerLog.h"
#include "outside/server/ConditionGrammar.h"
#include "outside/server/PgSelectCheck.h"

namespace {

/// Failures whose kind a user can act on, by PostgreSQL's SQLSTATE read as a number
/// (PgConnection.h) or SQLite's extended result code.
std::string FailureKind(int errorCode) {
    // Codes of both engines share messages: PostgreSQL 23505 and SQLite 2067 both report a
    // duplicate key; any other code gets the general text.
    switch (errorCode) {
    case 23505:
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
        return "A row with this key exists already";
    case 23502:
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
        return "A required value is missing";
    case 22001:
        return "A value is longer than its column allows";
    case 57014:
        return "The request took longer than the server allows";
    case 25006:
        return "The request tried to change data while reading";
    default:
        return "The database refused the request";
    }
}

} // namespace

std::string ReportDatabaseFailure(const ESqlError& error) {
    // The reference is logged with the engine's message before the client text is built, so a
    // reference a user quotes leads to that line.
    std::string reference = NewFailureReference();
    WriteServerLog(reference + " " + error.Message());
    return FailureKind(error.ErrorCode()) + " (reference " + reference + ")";
}

std::string TSessionGuard::Condition(const std::string& text) {
    try {
        // The grammar's rewritten text is used in place of the client's text.
        return ParseCondition(text);
    } catch (const EConditionSyntax& error) {
        // DatabaseError raises EDatabaseError, keeping the grammar's message behind a fixed
        // prefix.
        DatabaseError("The condition is refused: " + error.Message());
    }
}

std::string TSessionGuard::Order(const std::string& text) {
    try {
        return ParseOrder(text);
    } catch (const EConditionSyntax& error) {
        DatabaseError("The order is refused: " + error.Message());
    }
}

void TSessionGuard::CheckSelect(const std::string& select, const std::string& base,
                                const std::string& condition, const std::string& order) {
    // Other engines skip this second check; on PostgreSQL an empty condition or order is passed
    // unchanged rather than rewritten.
    if (dialect_.Engine() != TSqlEngine::sePostgreSql)
        return;
    // What the engine gets is the text after the dialect's rewriting.
    CheckPgProviderSelect(dialect_.Rewrite(select), dialect_.Rewrite(base),
                          condition.empty() ? condition : dialect_.Rewrite(condition),
                          order.empty() ? order : dialect_.Rewrite(order));
}

std::string TSessionGuard::FailureText(const ESqlError& error) {
    return ReportDatabaseFailure(error);
}
