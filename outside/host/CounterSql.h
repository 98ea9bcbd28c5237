#pragma once
// The counter's plain SQL functions. The module builds complete statements in the classic
// dialect (quoting values with doubled single quotes); they are rewritten for the engine and
// checked before anything runs:
//   * a query ("SimpleSql") must be exactly one SELECT that only reads; on PostgreSQL it also
//     runs in a read-only transaction, as a SELECT may call a function that writes;
//   * a transaction ("TransactionSQL") may hold only INSERT, UPDATE and DELETE statements,
//     one per text, on the site's own tables; each is read by the grammar of conditions
//     (ConditionGrammar.h), so a table is known whether its name is quoted or not, and
//     written out again; all of them run or none.
// A refused or failing text raises EOleException; nothing is changed then.
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"

#include <string>
#include <vector>

/// What a statement is, as far as its first words tell.
struct TStatementShape {
    std::string Verb;     ///< first word, upper case ("SELECT", "DELETE" ...)
    std::string Table;    ///< the table an INSERT, UPDATE or DELETE writes, as written
    bool Several = false; ///< more than one statement in the text
};

/// Reads the shape of a statement; literals, quoted names and comments are skipped.
TStatementShape ShapeOfStatement(const std::string& sql);

/// Runs a query of one SELECT; the rows have the columns of `columns` (comma-separated
/// names, matched to the answered columns ignoring case; empty: every column in order).
/// Empty when there are no rows, else an array of row arrays.
Variant RunSimpleSql(TSqlConnection& connection, const std::string& sql, const std::string& columns,
                     const TSqlParams& params = {});

/// Runs the statements in one transaction; answers the number of rows they changed.
int RunTransactionSql(TSqlConnection& connection, const std::vector<std::string>& statements);

/// A formula of a user-defined field rule: a query whose ":1", ":2" ... stand for the values
/// of the rule's related fields, bound as parameters. Answers as RunSimpleSql.
Variant RunUdfFormula(TSqlConnection& connection, const std::string& formula,
                      const std::vector<Variant>& values);
