#pragma once
// How the application server reads what a client sends as part of a statement: conditions
// and orders go through the condition grammar (ConditionGrammar.h) and come out written
// again; on PostgreSQL the finished select is checked once more with PostgreSQL's own parser
// (PgSelectCheck.h). A statement the engine refuses reaches the client as a short message
// with a reference; the engine's full text goes to the server's log.
#include "outside/server/SqlDialect.h"
#include "platform/sql/Provider.h"

#include <string>

class TSessionGuard : public TProviderGuard {
public:
    explicit TSessionGuard(TSqlEngine engine) : dialect_(engine) {}

    std::string Condition(const std::string& text) override;
    std::string Order(const std::string& text) override;
    void CheckSelect(const std::string& select, const std::string& base,
                     const std::string& condition, const std::string& order) override;
    std::string FailureText(const ESqlError& error) override;

private:
    TSqlDialect dialect_;
};

/// What a client is told of a statement the engine refused: the kind of failure when it is
/// one a user can act on, and a reference to the full text, which goes to the server's log.
std::string ReportDatabaseFailure(const ESqlError& error);
