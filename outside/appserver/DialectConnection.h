#pragma once
// The application server's SQL connection: every statement it is given - the providers', the
// server's own and the conditions clients send - is rewritten from the classic dialect for
// the engine (TSqlDialect) before the engine sees it, and names are written the way the
// site's unquoted schema stores them.
#include "outside/server/SqlDialect.h"
#include "platform/sql/SqlConnection.h"

#include <memory>
#include <string>
#include <unordered_map>

class TDialectConnection : public TSqlConnection {
public:
    /// `statementTimeout`: seconds a query may run on PostgreSQL; 0 no limit.
    TDialectConnection(std::unique_ptr<TSqlConnection> engineConnection, TSqlEngine engine,
                       int statementTimeout = 0);

    TSqlEngine Engine() const { return dialect_.Engine(); }

    int Execute(const std::string& sql, const TSqlParams& params = {}) override;
    /// On PostgreSQL a query outside a transaction runs in a read-only transaction of its
    /// own, under the statement timeout: a function a condition calls can neither write
    /// nor run without end. (Its rows are all read before the transaction ends.)
    std::unique_ptr<TSqlCursor> OpenQuery(const std::string& sql,
                                          const TSqlParams& params = {}) override;
    void CheckQuery(const std::string& sql, int paramCount) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    void Savepoint(const std::string& name) override;
    void ReleaseSavepoint(const std::string& name) override;
    void RollbackToSavepoint(const std::string& name) override;
    std::vector<TSqlTableColumn> TableColumns(const std::string& table) override;
    /// A plain name stays unquoted on PostgreSQL, so it folds to lower case as the schema's
    /// names did when the tables were made.
    std::string QuoteIdentifier(const std::string& name) const override;
    std::string LastErrorText() const override;
    void BeginFetch(const TSqlCursor* cursor) override { engine_->BeginFetch(cursor); }
    void EndFetch() override { engine_->EndFetch(); }

private:
    std::unique_ptr<TSqlConnection> engine_;
    TSqlDialect dialect_;
    int statementTimeout_;
    /// Rewritten texts by original: providers send the same few statements again and again.
    std::unordered_map<std::string, std::string> rewritten_;

    const std::string& Rewritten(const std::string& sql);
};
