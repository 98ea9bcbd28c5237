/*
 * Writes the demo content into a database through a generic SQL connection, and sets up the
 * PostgreSQL role the application logs in with. WriteDemoSite drops the site's tables only when
 * rebuilding, creates every schema table, then inserts the rows from MakeDemoData, all in one
 * transaction. GrantApplicationRole grants on each schema table, so it runs once those tables
 * exist. WriteDemoDatabase opens an SQLite file and hands it to WriteDemoSite.
 */
#include "outside/server/DemoDatabase.h"

#include "outside/server/DbSchema.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqliteConnection.h"

#include <cctype>

namespace {

// Builds one parameterised INSERT that is reused for every row of the table, for example table T
// with columns A, B gives "INSERT INTO T (A, B) VALUES (?, ?)". Values bind by position, so each
// row must list its values in Columns order.
std::string InsertStatement(const TDemoTable& table) {
    std::string columns, placeholders;
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        columns += (i ? ", " : "") + table.Columns[i];
        placeholders += i ? ", ?" : "?";
    }
    return "INSERT INTO " + table.Name + " (" + columns + ") VALUES (" + placeholders + ")";
}

} // namespace

void WriteDemoSite(TSqlConnection& connection, const TDemoOptions& options, bool rebuild) {
    std::vector<TDemoTable> content = MakeDemoData(options);
    const TDbSchema& schema = TDbSchema::Site();
    TSqlTransaction transaction(connection);
    // An empty column list is taken as the table being absent. Without rebuild, the first existing
    // table raises before anything has been dropped.
    for (const TDbTable& table : schema.Tables()) {
        if (connection.TableColumns(table.Name).empty())
            continue;
        if (!rebuild)
            throw ESiteExists("The database already holds the site (table " + table.Name + ")");
        connection.Execute("DROP TABLE " + table.Name);
    }
    // Every schema table is created afresh, so the inserts meet exactly the schema's columns.
    for (const TDbTable& table : schema.Tables())
        connection.Execute(table.CreateSql);
    for (const TDemoTable& table : content) {
        std::string insert = InsertStatement(table);
        for (const auto& row : table.Rows)
            connection.Execute(insert, row);
    }
    // Drops, creates and inserts become visible only here; an exception raised earlier skips this
    // commit.
    transaction.Commit();
}

void GrantApplicationRole(TSqlConnection& connection, const std::string& role) {
    // The role name is spliced unquoted into SQL text, so it must be 1 to 63 characters of
    // letters, digits and underscores, not starting with a digit.
    bool plain =
        !role.empty() && role.size() <= 63 && !std::isdigit(static_cast<unsigned char>(role[0]));
    for (unsigned char c : role)
        plain = plain && (std::isalnum(c) || c == '_');
    if (!plain)
        throw Exception("Not a role name: \"" + role + "\"");
    // PostgreSQL folds unquoted names to lower case, so the pg_roles lookup uses the folded form:
    // "Cln_App" is looked up and created as "cln_app".
    std::string name = LowerCase(role);
    if (connection.Query("SELECT 1 FROM pg_roles WHERE rolname = ?", {name}).Rows.empty()) {
        try {
            connection.Execute("CREATE ROLE " + name +
                               " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION");
        } catch (const ESqlError& error) {
            // Made meanwhile by another session: seen as the role existing, or, when both
            // inserted at once, as the catalogue's unique name.
            if (error.ErrorCode() != 42710 && error.ErrorCode() != 23505)
                throw;
        }
    }
    std::string database = VarToStr(connection.Query("SELECT current_database()").Rows[0][0]);
    // The role is created outside this transaction; the revokes and grants below commit together.
    TSqlTransaction transaction(connection);
    // Revoking these from PUBLIC takes away the defaults every role has, so the role keeps only
    // what is granted below.
    connection.Execute("REVOKE CREATE, TEMPORARY ON DATABASE \"" + database + "\" FROM PUBLIC");
    connection.Execute("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    connection.Execute("GRANT CONNECT ON DATABASE \"" + database + "\" TO " + name);
    connection.Execute("GRANT USAGE ON SCHEMA public TO " + name);
    for (const TDbTable& table : TDbSchema::Site().Tables())
        connection.Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON " + table.Name + " TO " + name);
    // Functions every role may call that reach beyond the site's rows: large objects (which
    // a read-only transaction still lets a query create), other sessions, sleeping, and
    // settings such as the statement timeout. The site calls none of them.
    connection.Execute(
        "DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT p.oid::regprocedure FROM pg_proc p "
        "WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname IN ('lo_create', "
        "'lo_creat', 'lo_import', 'lo_from_bytea', 'lo_put', 'lo_unlink', 'lo_open', "
        "'lo_truncate', 'lo_truncate64', 'pg_terminate_backend', 'pg_cancel_backend', "
        "'pg_sleep', 'pg_sleep_for', 'pg_sleep_until', 'set_config', 'pg_notify') LOOP "
        "EXECUTE 'REVOKE EXECUTE ON FUNCTION ' || f || ' FROM PUBLIC'; END LOOP; END $$");
    transaction.Commit();
}

void WriteDemoDatabase(const std::string& file, const TDemoOptions& options, bool rebuild) {
    TSqliteConnection connection(file);
    WriteDemoSite(connection, options, rebuild);
}
