/*
 * Implements TSqlConnection on SQLite. Execute and ExecuteValues bind a cached prepared statement
 * and run it to completion in Run, which first makes every open cursor finish its read into
 * memory. OpenQuery lends a pooled statement to a TSqliteCursor, which steps it row by row and
 * hands it back through ReleaseQuery. At its first step a cursor registers through StartReading.
 * StartReading compares the data version of a second, read-only probe connection with the version
 * taken when the current reads began. When they differ or either is unknown, it finishes the other
 * cursors so that the new read sees current data.
 */
#include "platform/sql/SqliteConnection.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <utility>

namespace {

struct TStatementDeleter {
    // A deleter that finalizes lets a statement held by TStatement be freed on every exit path,
    // including a throw.
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementDeleter>;

/// "yyyy-mm-dd", with " hh:nn:ss" and ".zzz" when the value has them.
std::string IsoText(double dateTime) {
    unsigned short year, month, day, hour, minute, second, msec;
    DecodeDateTime(dateTime, year, month, day, hour, minute, second, msec);
    std::string text = Format("%.4d-%.2d-%.2d", year, month, day);
    // The time is added only when some part of it is nonzero, and the milliseconds only when they
    // are nonzero: a value at midnight gives yyyy-mm-dd alone, and one 250 ms past a second ends
    // in .250.
    if (hour || minute || second || msec)
        text += Format(" %.2d:%.2d:%.2d", hour, minute, second);
    if (msec)
        text += Format(".%.3d", msec);
    return text;
}

bool IsDateColumn(const TSqlColumn& column) {
    return column.Type == TSqlType::Date || column.Type == TSqlType::Time ||
           column.Type == TSqlType::DateTime;
}

Variant ReadValue(sqlite3_stmt* statement, int index, const TSqlColumn& column) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 value = sqlite3_column_int64(statement, index);
        // A Boolean column gives a bool whatever integer is stored, so 2 reads as true.
        if (column.Type == TSqlType::Boolean)
            return Variant(value != 0);
        // LargeInt columns always give 64-bit values. Other columns give int within its range and
        // 64-bit beyond it, so 5 in a BIGINT column is Int64 while 5 in an INTEGER column is
        // Integer.
        if (column.Type != TSqlType::LargeInt && value >= INT_MIN && value <= INT_MAX)
            return Variant(static_cast<int>(value));
        return Variant(static_cast<long long>(value));
    }
    case SQLITE_FLOAT:
        return Variant(sqlite3_column_double(statement, index));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        // The text is copied out with its byte count because SQLite's pointer is valid only until
        // the next step; a null pointer becomes an empty string.
        std::string value(text ? text : "",
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        double dateTime = 0;
        // Only date, time and datetime columns try to parse text as a date, and text that does not
        // parse stays a String.
        if (IsDateColumn(column) && TryTextToDateTime(value, dateTime))
            return Variant::FromDateTime(dateTime);
        return Variant(std::move(value));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        // A zero-length blob may come back as a null pointer, which becomes an empty string.
        return Variant(std::string(
            bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
    }
    default:
        // Only SQLITE_NULL is left here, and it reads as a Null Variant.
        return Variant::Null();
    }
}

/// The cell of a column's value for a field of cells of `kind`, read in place where the
/// storage class and the field agree (a text stays in SQLite's memory until the next step);
/// otherwise as the variant ReadValue gives converts, kept in `owned`.
TCellView ReadCell(sqlite3_stmt* statement, int index, const TSqlColumn& column,
                   const TPacketField& field, TDataCell::Kind kind, TDataCell& owned) {
    switch (sqlite3_column_type(statement, index)) {
    // A null value gives the default view, which reads as a null cell.
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        // Integers in a Boolean column, or for a byte field, take the general path at the end,
        // which goes through ReadValue.
        if (column.Type == TSqlType::Boolean || kind == TDataCell::ckBytes)
            break;
        // An integer field other than ftBoolean or ftBCD views the value directly. Those two, and
        // fields of other kinds, convert it into owned with CellFromInteger.
        if (kind == TDataCell::ckInteger && field.DataType != ftBoolean && field.DataType != ftBCD)
            return TCellView::Integer(sqlite3_column_int64(statement, index));
        owned = CellFromInteger(sqlite3_column_int64(statement, index), field.DataType);
        return owned;
    case SQLITE_FLOAT:
        // A float field views the double directly; any other field that does not hold bytes
        // converts it into owned with CellFromDouble.
        if (kind == TDataCell::ckFloat)
            return TCellView::Float(sqlite3_column_double(statement, index));
        if (kind == TDataCell::ckBytes)
            break;
        owned = CellFromDouble(sqlite3_column_double(statement, index), field.DataType);
        return owned;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        std::string_view bytes(text ? text : "",
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
        // A byte field of a non-date column views SQLite's own text without copying, so such a
        // view is only good until the next step.
        if (kind == TDataCell::ckBytes && !IsDateColumn(column))
            return TCellView::Bytes(bytes);
        double dateTime = 0;
        // A float field of a date column takes the parsed day count. Other text, a date that does
        // not parse, and every blob fall to the general conversion.
        if (kind == TDataCell::ckFloat && IsDateColumn(column) &&
            TryTextToDateTime(std::string(bytes), dateTime))
            return TCellView::Float(dateTime);
        break;
    }
    default:
        break;
    }
    // The general path builds the Variant that ReadValue gives and converts it with CellOfValue,
    // so a failure names the field.
    owned = CellOfValue(ReadValue(statement, index, column), field);
    return owned;
}

std::vector<TSqlColumn> ColumnsOf(sqlite3_stmt* statement) {
    std::vector<TSqlColumn> columns;
    // Column metadata comes from the prepared statement, so it is known before any step.
    int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        TSqlColumn column;
        column.Name = sqlite3_column_name(statement, i);
        const char* declared = sqlite3_column_decltype(statement, i);
        // An expression has no declared type, and the empty text parses as Unknown.
        ParseDeclaredType(declared ? declared : "", column);
        const char* table = sqlite3_column_table_name(statement, i);
        const char* origin = sqlite3_column_origin_name(statement, i);
        // Table and origin names are null for expressions, which gives empty strings.
        column.OriginTable = table ? table : "";
        column.OriginColumn = origin ? origin : "";
        columns.push_back(std::move(column));
    }
    return columns;
}

} // namespace

/// A query of an SQLite connection: one prepared statement stepped row by row, or, once the
/// connection had it finish its read (Finish), the rows it had left, from memory.
class TSqliteCursor : public TSqlCursor {
public:
    // The statement arrives already bound, and the cursor holds it until Release hands it back to
    // the connection's pool.
    TSqliteCursor(TSqliteConnection& connection, const std::string& sql, sqlite3_stmt* statement)
        : connection_(connection), sql_(sql), statement_(statement),
          columns_(ColumnsOf(statement_)) {}
    // A cursor dropped before its end gives its statement back and leaves the connection's reading
    // list.
    ~TSqliteCursor() override { Release(); }

    const std::vector<TSqlColumn>& Columns() const override { return columns_; }

    bool Next(TSqlRow& row) override {
        // After Finish the rows come from memory, and a kept failure is raised after them.
        if (finished_)
            return NextHeld(row);
        if (!Step())
            return false;
        ReadRow(row);
        return true;
    }

    bool NextCells(TDataRow& cells, const TPacketLayout& fields) override {
        if (finished_) // the held rows are values already: the general way converts them
            return TSqlCursor::NextCells(cells, fields);
        if (!Step())
            return false;
        // Cell kinds are computed again only when another layout, or one of another size, is
        // passed, and owned_ is resized only then.
        if (kindsOf_ != &fields || kinds_.size() != fields.size()) {
            kinds_.clear();
            for (const TPacketField& field : fields)
                kinds_.push_back(CellKindOf(field.DataType));
            kindsOf_ = &fields;
            owned_.resize(fields.size()); // never moves while views point into it
        }
        // Every view is reset for each row, so a field past the last column gets the default view
        // and not one left from the previous row.
        views_.assign(fields.size(), TCellView());
        for (std::size_t i = 0; i < fields.size() && i < columns_.size(); ++i)
            views_[i] = ReadCell(statement_, static_cast<int>(i), columns_[i], fields[i], kinds_[i],
                                 owned_[i]);
        cells = TDataRow(views_);
        return true;
    }

    /// Reads the rows left into memory and releases the statement, ending its read. A
    /// failure of the read is kept and raised after the rows read before it.
    void Finish() {
        // row is moved into held_ after each read, and ReadRow resizes it again before the next
        // one.
        TSqlRow row;
        try {
            while (Step()) {
                ReadRow(row);
                held_.push_back(std::move(row));
            }
        } catch (const ESqlError& error) {
            failure_ = error.Message();
            failureCode_ = error.ErrorCode();
        }
        // finished_ is set before Release so that Next and NextCells read from memory from now on;
        // Release does nothing when the last Step already released.
        finished_ = true;
        Release();
    }

private:
    TSqliteConnection& connection_;
    // The text is kept as the key under which the statement returns to the idle pool.
    std::string sql_;
    // Null once released.
    sqlite3_stmt* statement_;
    std::vector<TSqlColumn> columns_;
    bool reading_ = false; ///< the statement has taken its first step and has rows left
    // The row being read: the cells' kinds by field, the cells read and those converted.
    const TPacketLayout* kindsOf_ = nullptr;
    std::vector<TDataCell::Kind> kinds_;
    std::vector<TCellView> views_;
    std::vector<TDataCell> owned_;
    // After Finish: the rows left, and the failure that ended the read early.
    bool finished_ = false;
    std::deque<TSqlRow> held_;
    std::string failure_;
    int failureCode_ = 0;

    void ReadRow(TSqlRow& row) {
        // The row gets one Variant per column, in column order.
        row.resize(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i)
            row[i] = ReadValue(statement_, static_cast<int>(i), columns_[i]);
    }

    bool NextHeld(TSqlRow& row) {
        if (!held_.empty()) {
            row = std::move(held_.front());
            held_.pop_front();
            return true;
        }
        if (!failure_.empty()) // raised once, where the read failed
            throw ESqlError(std::exchange(failure_, std::string()), failureCode_);
        return false;
    }

    /// Steps to the next row; false at the end. A failed step ends the read too.
    bool Step() {
        // A released statement has no more rows, so later calls keep returning false.
        if (!statement_)
            return false;
        if (!reading_) {
            // Registration happens at the first step, not at construction, so a cursor that is
            // opened but never read does not count as reading. StartReading may finish other
            // cursors first.
            connection_.StartReading(this);
            reading_ = true;
        }
        int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        try {
            // Fail always throws. The statement is released before the exception leaves, so a
            // failed read gives its statement back just as a finished one does.
            if (code != SQLITE_DONE)
                connection_.Fail("", code);
        } catch (...) {
            Release();
            throw;
        }
        Release(); // releases the read lock at once
        return false;
    }

    void Release() {
        if (!statement_)
            return;
        // StopReading runs only if the cursor registered, and the flag is cleared in the same step
        // so that it is not called twice.
        if (std::exchange(reading_, false))
            connection_.StopReading(this);
        // statement_ becomes null before the pool receives it, so a second Release does nothing.
        connection_.ReleaseQuery(sql_, std::exchange(statement_, nullptr));
    }
};

TSqliteConnection::TSqliteConnection(const std::string& path) {
    // A connection is used by one thread at a time: SQLite need not lock it on every call.
    int code =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // On failure SQLite may still have allocated a handle. The message is taken from it when there
    // is one, and the handle is closed before the throw.
    if (code != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ESqlError("Cannot open the database \"" + path + "\": " + message, code);
    }
    // Extended result codes make the codes carried by ESqlError finer than the primary ones.
    sqlite3_extended_result_codes(db_, 1);
    // A statement waits up to 5000 ms on a locked database before it fails as busy.
    SetBusyTimeout(5000);
    // ":memory:" and the empty path open private databases, so neither WAL nor the probe is set
    // up, and DataVersion then reports 0 every time.
    if (path == ":memory:" || path.empty())
        return;
    Execute("PRAGMA journal_mode=WAL");
    // Without its probe the connection still reads soundly: it finishes reads every time.
    if (sqlite3_open_v2(path.c_str(), &probe_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(probe_, "PRAGMA data_version", -1, &dataVersion_, nullptr) != SQLITE_OK)
        dataVersion_ = nullptr;
}

TSqliteConnection::~TSqliteConnection() {
    // The statements of both caches are finalized before the handle is closed, and the probe and
    // its statement go last.
    for (auto& [sql, statement] : executed_)
        sqlite3_finalize(statement);
    for (auto& [sql, statement] : idleQueries_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
    sqlite3_finalize(dataVersion_);
    sqlite3_close_v2(probe_);
}

void TSqliteConnection::SetBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
}

void TSqliteConnection::Fail(const std::string& context, int code) {
    // The message is stored in lastError_ before the throw, and a nonempty context prefixes it as
    // "context: message".
    lastError_ = sqlite3_errmsg(db_);
    throw ESqlError(context.empty() ? lastError_ : context + ": " + lastError_, code);
}

sqlite3_stmt* TSqliteConnection::Prepare(const std::string& sql) {
    // lastError_ is cleared on each preparation, so LastErrorText reflects only this call.
    lastError_.clear();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (code != SQLITE_OK)
        Fail("", code);
    TStatement statement(raw);
    // Text made only of blanks or comments prepares without error but gives no statement.
    if (!statement) {
        lastError_ = "The SQL text holds no statement";
        throw ESqlError(lastError_);
    }
    // Whatever follows the statement must be blanks and comments only.
    const char* end = sql.data() + sql.size();
    // tail points past the first statement, and preparing the rest tells whether another statement
    // follows. "SELECT 1; SELECT 2" is refused while "SELECT 1; -- end" is accepted, and an error
    // in the rest is refused the same way.
    if (tail && tail < end) {
        sqlite3_stmt* next = nullptr;
        code = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
        sqlite3_finalize(next);
        if (code != SQLITE_OK || next) {
            lastError_ = "The SQL text holds more than one statement";
            throw ESqlError(lastError_);
        }
    }
    // Ownership passes to the caller only after every check has passed.
    return statement.release();
}

void TSqliteConnection::CheckParameterCount(sqlite3_stmt* statement, std::size_t given) {
    int expected = sqlite3_bind_parameter_count(statement);
    // The count must match exactly: two "?" with three values given are refused before anything is
    // bound.
    if (expected != static_cast<int>(given)) {
        lastError_ = "The statement takes " + IntToStr(expected) + " parameters, " +
                     IntToStr(given) + " were given";
        throw ESqlError(lastError_);
    }
}

void TSqliteConnection::Bind(sqlite3_stmt* statement, const TSqlParams& params) {
    CheckParameterCount(statement, params.size());
    int expected = static_cast<int>(params.size());
    for (int i = 0; i < expected; ++i) {
        const Variant& value = params[static_cast<std::size_t>(i)];
        // SQLite parameters are 1-based, so params[0] binds to index 1.
        int index = i + 1;
        int code = SQLITE_OK;
        switch (value.Type()) {
        case VarType::Empty:
        case VarType::Null:
            code = sqlite3_bind_null(statement, index);
            break;
        case VarType::Boolean:
            code = sqlite3_bind_int(statement, index, value.AsBoolean() ? 1 : 0);
            break;
        case VarType::Integer:
        case VarType::Int64:
            code = sqlite3_bind_int64(statement, index, value.AsInt64());
            break;
        case VarType::Double:
            code = sqlite3_bind_double(statement, index, value.AsFloat());
            break;
        case VarType::DateTime: {
            // A DateTime binds as IsoText's text, the form that ReadValue parses back in date
            // columns; SQLITE_TRANSIENT makes SQLite copy the local string.
            std::string text = IsoText(value.AsDateTime());
            code = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case VarType::String: {
            // SQLITE_TRANSIENT is needed because text is a local that dies at the end of the case.
            std::string text = value.AsString();
            code = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case VarType::Dispatch:
        case VarType::Array:
            // Dispatch objects and arrays are refused with their 1-based position in the message.
            lastError_ = "Parameter " + IntToStr(index) + " is no single value";
            throw ESqlError(lastError_);
        }
        if (code != SQLITE_OK)
            Fail("", code);
    }
}

sqlite3_stmt* TSqliteConnection::ExecutedStatement(const std::string& sql) {
    // The cache holds up to 64 texts. When it is full, every cached statement is finalized and the
    // cache starts empty, instead of dropping just one.
    constexpr std::size_t kept = 64;
    if (auto found = executed_.find(sql); found != executed_.end()) {
        lastError_.clear();
        // A cached statement may still hold the previous call's values, and clearing sets every
        // parameter to null before the new ones are bound.
        sqlite3_clear_bindings(found->second);
        return found->second;
    }
    // A new text is prepared before the cache is flushed, so a failed preparation leaves the cache
    // as it was.
    sqlite3_stmt* statement = Prepare(sql);
    if (executed_.size() >= kept) {
        for (auto& [text, old] : executed_)
            sqlite3_finalize(old);
        executed_.clear();
    }
    executed_.emplace(sql, statement);
    return statement;
}

void TSqliteConnection::BindValues(sqlite3_stmt* statement, const TSqlValues& values) {
    CheckParameterCount(statement, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TSqlValue& value = values[i];
        int index = static_cast<int>(i) + 1;
        int code = SQLITE_OK;
        switch (value.Kind) {
        case TSqlValueKind::Empty:
        case TSqlValueKind::Null:
            code = sqlite3_bind_null(statement, index);
            break;
        case TSqlValueKind::Boolean:
        case TSqlValueKind::Integer:
            // Boolean and Integer both bind Whole, which TSqlValue::Of sets to 0 or 1 for a
            // Boolean.
            code = sqlite3_bind_int64(statement, index, value.Whole);
            break;
        case TSqlValueKind::Float:
            code = sqlite3_bind_double(statement, index, value.Real);
            break;
        case TSqlValueKind::DateTime: {
            // DateTime values bind as the same ISO text as in Bind.
            std::string text = IsoText(value.Real);
            code = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case TSqlValueKind::Text: // the caller's bytes live until the statement is reset
            code = sqlite3_bind_text(statement, index, value.Bytes.data(),
                                     static_cast<int>(value.Bytes.size()), SQLITE_STATIC);
            break;
        case TSqlValueKind::Unbindable:
            lastError_ = "Parameter " + IntToStr(index) + " is no single value";
            throw ESqlError(lastError_);
        }
        if (code != SQLITE_OK)
            Fail("", code);
    }
}

int TSqliteConnection::ExecuteValues(const std::string& sql, const TSqlValues& values) {
    sqlite3_stmt* statement = ExecutedStatement(sql);
    struct TUnbind { // no pointer to the caller's bytes stays behind, whatever happens
        sqlite3_stmt* Statement;
        ~TUnbind() { sqlite3_clear_bindings(Statement); }
    } unbind{statement};
    // The values are bound only after the guard exists, so a throw from binding or running still
    // clears them.
    BindValues(statement, values);
    return Run(statement);
}

int TSqliteConnection::Execute(const std::string& sql, const TSqlParams& params) {
    sqlite3_stmt* statement = ExecutedStatement(sql);
    Bind(statement, params);
    return Run(statement);
}

int TSqliteConnection::Run(sqlite3_stmt* statement) {
    // Every open cursor first reads its rest into memory, so this statement sees the database as
    // it is now. No cursor is spared here.
    FinishReads(nullptr);
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW)
        code = sqlite3_step(statement);
    if (code != SQLITE_DONE) {
        lastError_ = sqlite3_errmsg(db_);
        // The statement is reset before the throw so that the cached statement can run again.
        sqlite3_reset(statement);
        throw ESqlError(lastError_, code);
    }
    sqlite3_reset(statement); // ends its read of the database
    // sqlite3_changes counts the rows changed by the most recent INSERT, UPDATE or DELETE on this
    // connection; after other statements it still gives that earlier count.
    return sqlite3_changes(db_);
}

void TSqliteConnection::FinishReads(const TSqlCursor* keep) {
    std::string error = lastError_; // a failure of a finished read is its cursor's, not ours
    std::size_t i = 0;
    // Finish releases the cursor, which removes it from reading_, so the index moves only past the
    // kept cursor.
    while (i < reading_.size()) {
        if (reading_[i] == keep)
            ++i;
        else
            reading_[i]->Finish(); // leaves reading_
    }
    // The saved error is restored once all the reads have finished.
    lastError_ = std::move(error);
}

long long TSqliteConnection::DataVersion() {
    if (!probe_)
        return 0; // a private database: nothing else changes it
    // A probe whose statement could not be prepared gives -1, which makes StartReading finish
    // reads every time.
    if (!dataVersion_)
        return -1;
    long long version = -1;
    if (sqlite3_step(dataVersion_) == SQLITE_ROW)
        version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    return version;
}

void TSqliteConnection::StartReading(TSqliteCursor* cursor) {
    // The version is taken before the cursor's first step: a commit in between shows as a
    // change (a needless finish), never the other way round.
    long long version = 0;
    bool known = false;
    // The fetch's own reads (nested rows) read the database as its cursor does.
    if (std::any_of(reading_.begin(), reading_.end(),
                    [this](const TSqliteCursor* other) { return other != fetching_; })) {
        version = DataVersion();
        known = true;
        // Example: reads began at version 7 and a commit has made it 8, so the versions differ and
        // every cursor except fetching_ reads its rest into memory. An unknown version (-1) on
        // either side finishes them too.
        if (version < 0 || readVersion_ < 0 || version != readVersion_)
            FinishReads(fetching_);
    }
    // With no cursor left reading, this cursor starts a new read and its version becomes the one
    // later reads are compared against. The version read above is reused, so both values agree.
    if (reading_.empty()) // a read transaction begins
        readVersion_ = known ? version : DataVersion();
    reading_.push_back(cursor);
}

void TSqliteConnection::StopReading(TSqliteCursor* cursor) {
    // Removes every entry for the cursor; a cursor that is not in the list changes nothing.
    reading_.erase(std::remove(reading_.begin(), reading_.end(), cursor), reading_.end());
    // When the fetching cursor stops reading, the fetch's exemption ends.
    if (fetching_ == cursor)
        fetching_ = nullptr;
}

sqlite3_stmt* TSqliteConnection::QueryStatement(const std::string& sql) {
    // A pooled statement is taken out while a cursor holds it, so two open queries of the same
    // text never share one; a text not in the pool is prepared anew.
    auto found = idleQueries_.find(sql);
    if (found == idleQueries_.end())
        return Prepare(sql);
    lastError_.clear();
    sqlite3_stmt* statement = found->second;
    idleQueries_.erase(found);
    return statement;
}

void TSqliteConnection::ReleaseQuery(const std::string& sql, sqlite3_stmt* statement) {
    constexpr std::size_t kept = 64;
    // Resetting ends the statement's read and clearing drops its values, so a pooled statement
    // starts clean.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // The pool keeps at most 64 statements, and any statement returned beyond that is finalized.
    if (idleQueries_.size() >= kept) {
        sqlite3_finalize(statement);
        return;
    }
    idleQueries_.emplace(sql, statement);
}

std::unique_ptr<TSqlCursor> TSqliteConnection::OpenQuery(const std::string& sql,
                                                         const TSqlParams& params) {
    sqlite3_stmt* statement = QueryStatement(sql);
    try {
        // A binding failure gives the statement back to the pool before the exception leaves.
        Bind(statement, params);
    } catch (...) {
        ReleaseQuery(sql, statement);
        throw;
    }
    // The cursor does not step yet: the read begins at its first Next.
    return std::make_unique<TSqliteCursor>(*this, sql, statement);
}

void TSqliteConnection::CheckQuery(const std::string& sql, int paramCount) {
    // The statement is only prepared, never stepped, and TStatement finalizes it on every exit;
    // Prepare has already refused texts with several statements.
    TStatement statement(Prepare(sql));
    // sqlite3_stmt_readonly is true for statements that do not write the database directly.
    if (!sqlite3_stmt_readonly(statement.get())) {
        lastError_ = "The statement would change the database";
        throw ESqlError(lastError_);
    }
    int count = sqlite3_bind_parameter_count(statement.get());
    // The count must equal what the caller expects, whether the statement has more parameters or
    // fewer.
    if (count != paramCount) {
        lastError_ = "The statement takes " + IntToStr(count) + " parameters where " +
                     IntToStr(paramCount) + " were expected";
        throw ESqlError(lastError_);
    }
}

void TSqliteConnection::StartTransaction() {
    // A nested BEGIN is refused here before SQLite sees it; going through Execute also makes every
    // open cursor finish first.
    if (InTransaction())
        throw ESqlError("A transaction is already open");
    Execute("BEGIN IMMEDIATE"); // take the write lock now: no deadlock when reading first
}

void TSqliteConnection::Commit() {
    // A failing COMMIT throws from Execute and leaves the transaction open.
    Execute("COMMIT");
}

void TSqliteConnection::Rollback() {
    // Without an open transaction this does nothing, so a rollback after SQLite has already ended
    // the transaction does not throw.
    if (InTransaction())
        Execute("ROLLBACK");
}

bool TSqliteConnection::InTransaction() const {
    // Autocommit is off exactly while a BEGIN is open.
    return sqlite3_get_autocommit(db_) == 0;
}

std::vector<TSqlTableColumn> TSqliteConnection::TableColumns(const std::string& table) {
    std::vector<TSqlTableColumn> columns;
    // The table name is quoted like any identifier, and an unknown table returns no rows, so the
    // list is empty.
    TSqlResult info = Query("PRAGMA table_info(" + QuoteIdentifier(table) + ")");
    for (const TSqlRow& row : info.Rows) { // cid, name, type, notnull, dflt_value, pk
        TSqlTableColumn column;
        column.Column.Name = row[1].AsString();
        ParseDeclaredType(row[2].AsString(), column.Column);
        // The origin is the table itself, since these columns describe it directly.
        column.Column.OriginTable = table;
        column.Column.OriginColumn = column.Column.Name;
        // notnull is 0 or 1, and pk is the column's 1-based position in the primary key or 0 for
        // other columns, which is what KeyPosition holds.
        column.NotNull = row[3].AsInteger() != 0;
        column.KeyPosition = row[5].AsInteger();
        columns.push_back(std::move(column));
    }
    return columns;
}
