#pragma once
// The SQL connection to an SQLite database (libsqlite3). A file database runs in WAL mode so
// readers and one writer of several connections do not block each other, and a statement
// waits up to the busy timeout for another connection's write lock.
//
// SQLite has no date type: date-times are written as ISO texts ("yyyy-mm-dd", with
// " hh:nn:ss[.zzz]" when there is a time) and read back as DateTime for columns declared
// DATE, TIME, DATETIME or TIMESTAMP. Booleans are 0 and 1.
#include "platform/sql/SqlConnection.h"

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class TSqliteConnection : public TSqlConnection {
public:
    /// Opens the database file, creating it when missing; ":memory:" opens a private
    /// in-memory database. Raises ESqlError when it cannot.
    explicit TSqliteConnection(const std::string& path);
    ~TSqliteConnection() override;

    int Execute(const std::string& sql, const TSqlParams& params = {}) override;
    /// Binds the values straight from the caller's data (texts without a copy).
    int ExecuteValues(const std::string& sql, const TSqlValues& values) override;
    std::unique_ptr<TSqlCursor> OpenQuery(const std::string& sql,
                                          const TSqlParams& params = {}) override;
    void CheckQuery(const std::string& sql, int paramCount) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    std::vector<TSqlTableColumn> TableColumns(const std::string& table) override;
    std::string LastErrorText() const override { return lastError_; }

    /// Milliseconds a statement waits for another connection's lock (5000 by default).
    void SetBusyTimeout(int milliseconds);

private:
    sqlite3* db_ = nullptr;
    std::string lastError_;
    /// Statements Execute ran, kept prepared: a provider runs the same few texts many times.
    std::unordered_map<std::string, sqlite3_stmt*> executed_;
    /// Query statements no cursor is reading, kept prepared: a provider opens the same
    /// nested select once per master row.
    std::unordered_multimap<std::string, sqlite3_stmt*> idleQueries_;

    /// Compiles exactly one statement; ESqlError for an error or a second statement.
    sqlite3_stmt* Prepare(const std::string& sql);
    void Bind(sqlite3_stmt* statement, const TSqlParams& params);
    void BindValues(sqlite3_stmt* statement, const TSqlValues& values);
    void CheckParameterCount(sqlite3_stmt* statement, std::size_t given);
    /// Steps a bound statement to its end; answers the rows it changed.
    int Run(sqlite3_stmt* statement);
    /// The kept statement of the text, prepared when it is new.
    sqlite3_stmt* ExecutedStatement(const std::string& sql);
    /// An idle query statement of the text, or a new one.
    sqlite3_stmt* QueryStatement(const std::string& sql);
    /// A cursor is done with its statement: reset and kept for the next query of the text.
    void ReleaseQuery(const std::string& sql, sqlite3_stmt* statement);
    [[noreturn]] void Fail(const std::string& context, int code);
    friend class TSqliteCursor;
};
