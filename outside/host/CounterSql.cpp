/*
 * Runs the counter's SQL requests against one site connection. Each text is first rewritten for
 * the connection's engine. A query must then be a single SELECT, which ShapeOfStatement and the
 * connection check, and it runs read-only. Transactions accept only statements the write grammar
 * parses and run them together. SkipQuoted is shared by the scanners, so quotes and comments never
 * count as words, separators or placeholders.
 */
#include "outside/host/CounterSql.h"

#include "outside/host/LookupCatalog.h"
#include "outside/host/SiteConnections.h"
#include "outside/server/ConditionGrammar.h"
#include "outside/server/DbSchema.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>

namespace {

bool IsWordChar(unsigned char c) {
    // Bytes from 0x80 upward count as word characters, so multibyte names stay in one word.
    return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '#' || c >= 0x80;
}

/// The position after a literal, quoted name or comment starting at `pos`; `pos` when none.
size_t SkipQuoted(const std::string& sql, size_t pos) {
    char c = sql[pos];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        char close = c == '[' ? ']' : c;
        for (size_t i = pos + 1; i < sql.size(); ++i) {
            if (sql[i] != close)
                continue;
            // A doubled quote, such as the '' in 'it''s', is an escaped quote and the scan
            // continues. For ] the first one always closes.
            if (i + 1 < sql.size() && sql[i + 1] == close && close != ']') {
                ++i; // a doubled quote stays inside
                continue;
            }
            return i + 1;
        }
        throw EOleException("The SQL text has an unterminated quote");
    }
    if (sql.compare(pos, 2, "--") == 0) {
        size_t end = sql.find('\n', pos);
        return end == std::string::npos ? sql.size() : end + 1;
    }
    if (sql.compare(pos, 2, "/*") == 0) {
        size_t end = sql.find("*/", pos + 2);
        if (end == std::string::npos)
            throw EOleException("The SQL text has an unterminated comment");
        return end + 2;
    }
    return pos;
}

[[noreturn]] void Refuse(const std::string& why, const std::string& sql) {
    throw EOleException(why + ": " + sql);
}

std::string Rewritten(TSqlConnection& connection, const std::string& sql) {
    try {
        return TSqlDialect(TSiteConnections::EngineOf(connection)).Rewrite(sql);
    } catch (const Exception& error) {
        throw EOleException(error.Message());
    }
}

Variant RowsByColumns(const TSqlResult& result, const std::string& columns) {
    // With no rows, the column list is not checked at all.
    if (result.Rows.empty())
        return Variant();
    std::vector<size_t> picked;
    std::vector<std::string> names = SplitTrimmed(columns, ',');
    for (const std::string& name : names) {
        size_t c = 0;
        // Names match result columns case-insensitively. A name listed twice picks its column
        // twice, and "b, a" over columns (a, b) picks 1 then 0. An empty list picks every column
        // in result order.
        while (c < result.Columns.size() && !SameText(result.Columns[c].Name, name))
            ++c;
        if (c == result.Columns.size())
            throw EOleException("The query answers no column " + name);
        picked.push_back(c);
    }
    if (names.empty())
        for (size_t c = 0; c < result.Columns.size(); ++c)
            picked.push_back(c);
    Variant rows = VarArrayCreate(0, static_cast<int>(result.Rows.size()) - 1);
    for (size_t r = 0; r < result.Rows.size(); ++r) {
        TSqlRow row;
        for (size_t c : picked)
            row.push_back(result.Rows[r][c]);
        rows[static_cast<int>(r)] = RowToVariant(row);
    }
    return rows;
}

/// Runs the query read-only: PostgreSQL in a read-only transaction, SQLite after its check.
TSqlResult ReadOnlyQuery(TSqlConnection& connection, const std::string& sql,
                         const TSqlParams& params) {
    // Other engines query directly; for them the only check is the CheckQuery call in
    // RunSimpleSql.
    if (TSiteConnections::EngineOf(connection) != TSqlEngine::sePostgreSql)
        return connection.Query(sql, params);
    connection.StartTransaction();
    try {
        connection.Execute("SET TRANSACTION READ ONLY");
        TSqlResult result = connection.Query(sql, params);
        // Rolled back even on success, since the transaction exists only to make the query
        // read-only.
        connection.Rollback();
        return result;
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

bool IsWriteVerb(const std::string& verb) {
    return verb == "INSERT" || verb == "UPDATE" || verb == "DELETE";
}

} // namespace

TStatementShape ShapeOfStatement(const std::string& sql) {
    TStatementShape shape;
    std::vector<std::string> words;
    bool ended = false;
    for (size_t pos = 0; pos < sql.size();) {
        size_t after = SkipQuoted(sql, pos);
        unsigned char c = sql[pos];
        // Whitespace, literals and comments separate words. After a ';', a literal or quoted name
        // marks a second statement, but a comment (starting with - or /) does not, so "SELECT 1;
        // -- note" stays a single statement.
        if (after != pos || std::isspace(c)) {
            if (ended && after != pos && sql[pos] != '-' && sql[pos] != '/')
                shape.Several = true;
            pos = after != pos ? after : pos + 1;
            continue;
        }
        if (ended) {
            shape.Several = true;
            break;
        }
        if (c == ';') {
            ended = true;
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < sql.size() && IsWordChar(sql[end]))
            ++end;
        // A non-word character such as "(" or "*" becomes a one-character word, so "select * from
        // t" yields select, *, from. Only three words are kept, but scanning continues to catch a
        // second statement.
        if (end == pos)
            ++end;
        if (words.size() < 3)
            words.push_back(sql.substr(pos, end - pos));
        pos = end;
    }
    if (!words.empty())
        shape.Verb = UpperCase(words[0]);
    // The table is the word after UPDATE, or the third word after INSERT INTO or DELETE FROM, so
    // "DELETE FROM t WHERE" gives t.
    size_t tableWord = shape.Verb == "UPDATE" ? 1 : 2;
    bool intoOrFrom =
        shape.Verb == "UPDATE" ||
        (words.size() > 1 && (SameText(words[1], "INTO") || SameText(words[1], "FROM")));
    if (IsWriteVerb(shape.Verb) && intoOrFrom && words.size() > tableWord)
        shape.Table = words[tableWord];
    return shape;
}

Variant RunSimpleSql(TSqlConnection& connection, const std::string& sql, const std::string& columns,
                     const TSqlParams& params) {
    std::string text = Rewritten(connection, sql);
    // The shape is taken from the rewritten text, the one that will run; refusals still quote the
    // caller's text.
    TStatementShape shape = ShapeOfStatement(text);
    if (shape.Verb != "SELECT")
        Refuse("Only a SELECT may run as a query", sql);
    if (shape.Several)
        Refuse("A query may hold only one statement", sql);
    try {
        connection.CheckQuery(text, static_cast<int>(params.size()));
        return RowsByColumns(ReadOnlyQuery(connection, text, params), columns);
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& error) {
        throw EOleException(error.Message());
    }
}

int RunTransactionSql(TSqlConnection& connection, const std::vector<std::string>& statements) {
    std::vector<std::string> texts;
    for (const std::string& sql : statements) {
        // Blank statements are skipped, so a list of only blanks runs an empty transaction and
        // returns 0.
        if (Trim(sql).empty())
            continue;
        // Read by the grammar, so a table is the site's whether its name is quoted or not.
        TWriteStatement statement;
        try {
            statement = ParseWriteStatement(sql);
        } catch (const EConditionSyntax& error) {
            Refuse("A transaction may only insert, update and delete rows of the site's tables (" +
                       error.Message() + ")",
                   sql);
        }
        // Every statement is parsed and rewritten before any runs, so a refused statement anywhere
        // in the list changes nothing.
        texts.push_back(Rewritten(connection, statement.Text));
    }
    int changed = 0;
    try {
        TSqlTransaction transaction(connection);
        // Sums the rows each statement reports, so updates changing 2 and 3 rows return 5.
        for (const std::string& text : texts)
            changed += connection.Execute(text);
        transaction.Commit();
    } catch (const Exception& error) {
        throw EOleException("The transaction was rolled back: " + error.Message());
    }
    return changed;
}

Variant RunUdfFormula(TSqlConnection& connection, const std::string& formula,
                      const std::vector<Variant>& values) {
    std::string sql;
    TSqlParams params;
    for (size_t pos = 0; pos < formula.size();) {
        size_t after = SkipQuoted(formula, pos);
        // Quoted parts are copied verbatim, so ':1' inside a literal stays text.
        if (after != pos) {
            sql += formula.substr(pos, after - pos);
            pos = after;
            continue;
        }
        size_t digits = pos + 1;
        // A ':' followed by digits is a placeholder; any other character, including a bare ':', is
        // copied as is.
        while (formula[pos] == ':' && digits < formula.size() && std::isdigit(formula[digits]))
            ++digits;
        if (digits == pos + 1) {
            sql += formula[pos++];
            continue;
        }
        std::string number = formula.substr(pos + 1, digits - pos - 1);
        // More digits than any count of values has: no value of the call.
        size_t index = number.size() > 9 ? 0 : std::stoul(number);
        if (index < 1 || index > values.size())
            throw EOleException("The formula names value " + number + " of " +
                                IntToStr(values.size()) + ": " + formula);
        // Each placeholder becomes "?" with its value as text. With values (x, y), "a = :2 AND b =
        // ':1'" becomes "a = ? AND b = ':1'" with the single parameter y.
        sql += "?";
        params.push_back(Variant(VarToStr(values[index - 1])));
        pos = digits;
    }
    // The built query passes the same SELECT-only checks as SimpleSql and returns all columns.
    return RunSimpleSql(connection, sql, "", params);
}
