#pragma once
// The SQL connection to a PostgreSQL database (libpq), for several users on one database.
//
// PostgreSQL's quirks stay here:
//   * "?" parameters become $1, $2 ... (outside literals, quoted names and comments);
//     every value is sent as text and typed by the server from its use;
//   * names the server folded to lower case come back upper case (ta001 -> TA001), as the
//     module writes them; quoted names keep their spelling;
//   * after a failed statement the server refuses the rest of the transaction: Commit then
//     raises ESqlError, as the transaction was rolled back (savepoints keep the part before);
//   * a row change (INSERT, UPDATE, DELETE with parameters) is prepared on the server once
//     per text and run again with each row's values; a definition change (CREATE, ALTER,
//     DROP) through the connection forgets what was prepared, as its parameter types may go;
//   * ESqlError::ErrorCode is the five-character SQLSTATE read as a number when it is one
//     (23505 a duplicate key), else 0; the message starts with the SQLSTATE.
#include "platform/sql/SqlConnection.h"

#include <map>
#include <string>
#include <utility>

struct pg_conn;
struct pg_result;

class TPgConnection : public TSqlConnection {
public:
    /// Connects with a libpq connection string ("host=... dbname=..." or a URI); raises
    /// ESqlError when it cannot.
    explicit TPgConnection(const std::string& connInfo);
    ~TPgConnection() override;

    int Execute(const std::string& sql, const TSqlParams& params = {}) override;
    int ExecuteValues(const std::string& sql, const TSqlValues& values) override;
    std::unique_ptr<TSqlCursor> OpenQuery(const std::string& sql,
                                          const TSqlParams& params = {}) override;
    /// Prepares the statement (one statement, its parameter count) and asks the planner
    /// whether it writes; statements other than queries are refused.
    void CheckQuery(const std::string& sql, int paramCount) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    std::vector<TSqlTableColumn> TableColumns(const std::string& table) override;
    std::string LastErrorText() const override { return lastError_; }

    /// The statement text with "?" parameters numbered for the server ($1, $2 ...).
    static std::string NumberParameters(const std::string& sql);

private:
    pg_conn* connection_ = nullptr;
    std::string lastError_;
    /// Names of tables and columns by the server's object ids, for result columns.
    std::map<unsigned, std::string> tableNames_;
    std::map<std::pair<unsigned, int>, std::string> columnNames_;
    /// Row changes prepared on the server: their names by statement text.
    std::map<std::string, std::string, std::less<>> prepared_;

    using TResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;
    /// Runs one statement with its values; raises ESqlError on failure.
    TResult Run(const std::string& sql, const TSqlParams& params);
    [[noreturn]] void Fail(pg_result* result);
    /// The name of the statement prepared for the text (prepared now when new); nullptr when
    /// as many are kept as allowed.
    const std::string* PreparedName(const std::string& sql);
    /// Runs a prepared row change with its values as texts; answers the rows it changed.
    int ExecutePrepared(const std::string& name, const std::vector<std::string>& texts,
                        const std::vector<bool>& null);
    std::vector<TSqlColumn> ColumnsOf(pg_result* result);
    std::string TableName(unsigned tableOid);
    std::string ColumnName(unsigned tableOid, int column);
    friend class TPgCursor;
};
