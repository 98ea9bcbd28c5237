#pragma once
// The SQL connection to an SQLite database (libsqlite3). A file database runs in WAL mode so
// readers and one writer of several connections do not block each other, and a statement
// waits up to the busy timeout for another connection's write lock.
//
// SQLite has no date type: date-times are written as ISO texts ("yyyy-mm-dd", with
// " hh:nn:ss[.zzz]" when there is a time) and read back as DateTime for columns declared
// DATE, TIME, DATETIME or TIMESTAMP. Booleans are 0 and 1.
//
// A cursor that has begun reading keeps SQLite's read transaction open until its end, and
// every statement of the connection would see the database as it was when that read began.
// So before another statement starts when the database has changed since (another
// connection committed), a cursor with rows left reads them into memory and lets go of its
// statement; it goes on answering from there. A write always does so first. Reads that
// belong to a cursor's own fetch (BeginFetch) leave it reading.
#include "platform/sql/SqlConnection.h"

#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TSqliteCursor;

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

    void BeginFetch(const TSqlCursor* cursor) override { fetching_ = cursor; }
    void EndFetch() override { fetching_ = nullptr; }

    /// Milliseconds a statement waits for another connection's lock (5000 by default).
    void SetBusyTimeout(int milliseconds);

private:
    sqlite3* db_ = nullptr;
    /// Cursors that have begun reading and have rows left, each holding the read transaction.
    std::vector<TSqliteCursor*> reading_;
    /// The cursor whose fetch is running; the statements run meanwhile leave it reading.
    const TSqlCursor* fetching_ = nullptr;
    /// A second connection to a database file that tells whether it changed: this one cannot
    /// while it reads. None for a private database, which nothing else changes.
    sqlite3* probe_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
    /// The database's version when the read transaction of reading_ began.
    long long readVersion_ = 0;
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
    /// A statement is about to start: every cursor still reading but `keep` reads its rest
    /// into memory and releases its statement, so the statement sees the database as it is.
    void FinishReads(const TSqlCursor* keep);
    /// The database's version as the probe sees it (it changes with every commit); -1 when it
    /// cannot tell.
    long long DataVersion();
    /// A cursor takes its first step (after the others' reads are finished) or is done.
    void StartReading(TSqliteCursor* cursor);
    void StopReading(TSqliteCursor* cursor);
    friend class TSqliteCursor;
};
