/*
 * Wraps the engine's connection. Statement texts pass through the dialect's rewrite, cached by
 * their original text, and every other call goes straight to the engine. On PostgreSQL, a query
 * outside a transaction runs fenced in a read-only, time-limited transaction of its own.
 */
#include "outside/appserver/DialectConnection.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace {

/// Enough for the statements of a session; conditions of clients come and go.
constexpr std::size_t RewrittenKept = 512;

bool IsPlainName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

} // namespace

TDialectConnection::TDialectConnection(std::unique_ptr<TSqlConnection> engineConnection,
                                       TSqlEngine engine, int statementTimeout)
    : engine_(std::move(engineConnection)), dialect_(engine),
      // PostgreSQL takes milliseconds up to the largest int
      statementTimeout_(std::clamp(statementTimeout, 0, std::numeric_limits<int>::max() / 1000)) {}

// The returned reference points into the cache and lasts only until a later call clears it, so
// each caller uses it before rewriting another text.
const std::string& TDialectConnection::Rewritten(const std::string& sql) {
    auto found = rewritten_.find(sql);
    if (found != rewritten_.end())
        return found->second;
    std::string text = dialect_.Rewrite(sql);
    if (rewritten_.size() >= RewrittenKept)
        rewritten_.clear();
    return rewritten_.emplace(sql, std::move(text)).first->second;
}

int TDialectConnection::Execute(const std::string& sql, const TSqlParams& params) {
    return engine_->Execute(Rewritten(sql), params);
}

std::unique_ptr<TSqlCursor> TDialectConnection::OpenQuery(const std::string& sql,
                                                          const TSqlParams& params) {
    const std::string& text = Rewritten(sql);
    // Inside a transaction, the query belongs to the caller's transaction and gets neither
    // read-only mode nor the timeout.
    if (Engine() != TSqlEngine::sePostgreSql || engine_->InTransaction())
        return engine_->OpenQuery(text, params);
    TSqlTransaction transaction(*engine_);
    // These go to the engine unrewritten. SET LOCAL ends with the transaction: 30 seconds gives
    // statement_timeout = 30000, and 0 gives 0, which PostgreSQL reads as no limit.
    engine_->Execute("SET TRANSACTION READ ONLY");
    engine_->Execute("SET LOCAL statement_timeout = " + std::to_string(statementTimeout_ * 1000));
    std::unique_ptr<TSqlCursor> cursor = engine_->OpenQuery(text, params);
    transaction.Rollback();
    return cursor;
}

void TDialectConnection::CheckQuery(const std::string& sql, int paramCount) {
    std::string text;
    try {
        text = Rewritten(sql);
    } catch (const Exception& error) { // a text the dialect cannot read is no query either
        throw ESqlError(error.Message());
    }
    engine_->CheckQuery(text, paramCount);
}

void TDialectConnection::StartTransaction() {
    engine_->StartTransaction();
}

void TDialectConnection::Commit() {
    engine_->Commit();
}

void TDialectConnection::Rollback() {
    engine_->Rollback();
}

bool TDialectConnection::InTransaction() const {
    return engine_->InTransaction();
}

void TDialectConnection::Savepoint(const std::string& name) {
    engine_->Savepoint(name);
}

void TDialectConnection::ReleaseSavepoint(const std::string& name) {
    engine_->ReleaseSavepoint(name);
}

void TDialectConnection::RollbackToSavepoint(const std::string& name) {
    engine_->RollbackToSavepoint(name);
}

std::vector<TSqlTableColumn> TDialectConnection::TableColumns(const std::string& table) {
    return engine_->TableColumns(table);
}

std::string TDialectConnection::QuoteIdentifier(const std::string& name) const {
    // For example, TA001 stays unquoted and PostgreSQL folds it to ta001. Other names, and every
    // name on other engines, go to the engine's quoting.
    if (Engine() == TSqlEngine::sePostgreSql && IsPlainName(name))
        return name;
    return engine_->QuoteIdentifier(name);
}

std::string TDialectConnection::LastErrorText() const {
    return engine_->LastErrorText();
}
