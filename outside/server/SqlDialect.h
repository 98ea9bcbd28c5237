#pragma once
// The SQL layer's dialect rewriter. The module writes its SQL texts for the classic server
// dialect: tables addressed as DB..TABLE or $$TABLE, "SELECT TOP n", table hints such as
// "(nolock)" and "WITH (NOLOCK)", "+" between texts, SUBSTRING, ISNULL, LEN, GETDATE().
// The rewriter turns such a text into one the engine in use runs. It works on tokens, so
// string literals, quoted names and comments pass through unchanged.
#include "outside/server/DbSchema.h"

#include <string>
#include <string_view>

enum class TSqlEngine { seSqlite, sePostgreSql };

class TSqlDialect {
public:
    /// `schema` tells which columns hold texts (for "+"); it must outlive the dialect.
    explicit TSqlDialect(TSqlEngine engine, const TDbSchema& schema = TDbSchema::Site());

    TSqlEngine Engine() const { return engine_; }

    /// The text rewritten for the engine. Raises Exception for a text it cannot read
    /// (an unterminated literal, quoted name or comment) or a construct it cannot carry
    /// over (TOP n PERCENT, TOP ... WITH TIES).
    std::string Rewrite(std::string_view sql) const;

    /// The answer to the client's WhatIs("SQLTYPE"). 0 keeps the client on the classic
    /// dialect, which this layer rewrites; 1 would make it write RPAD and "||" itself,
    /// and SQLite has no RPAD.
    static int ClientSqlType() { return 0; }

private:
    TSqlEngine engine_;
    const TDbSchema& schema_;
};
