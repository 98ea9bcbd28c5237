#pragma once
// A connection to an SQL database as providers use it: one statement at a time with values
// bound as "?" parameters, queries whose rows come as Variants, transactions with savepoints,
// and what the engine knows of a table's columns. Each engine implements it
// (TSqliteConnection now); its own quirks stay in its implementation.
//
// Values cross as Variants: Null, Boolean, Integer/Int64, Double, DateTime, String (texts and
// byte strings). A connection is used by one thread at a time.
#include "platform/data/DBCommon.h"
#include "platform/data/DataPacket.h"
#include "platform/data/DataRow.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// A statement the database refused; the message is the engine's.
class ESqlError : public EDatabaseError {
public:
    explicit ESqlError(const std::string& message, int errorCode = 0)
        : EDatabaseError(message), errorCode_(errorCode) {}
    /// The engine's error code (0 when there is none).
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

/// What a column holds, as its declaration tells.
enum class TSqlType {
    Unknown,
    String,
    Memo,
    SmallInt,
    Integer,
    LargeInt,
    Boolean,
    Float,
    Decimal,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    Blob,
};

struct TSqlColumn {
    std::string Name;
    TSqlType Type = TSqlType::Unknown;
    int Size = 0;      ///< declared length of texts and byte strings
    int Precision = 0; ///< digits of a decimal
    int Scale = 0;     ///< decimals of a decimal
    std::string DeclaredType;
    std::string OriginTable;  ///< the table the value comes from, when the engine tells
    std::string OriginColumn; ///< its column there
};

/// A column of a table as the engine describes it.
struct TSqlTableColumn {
    TSqlColumn Column;
    bool NotNull = false;
    int KeyPosition = 0; ///< 1-based position in the primary key; 0 when not part of it
};

using TSqlParams = std::vector<Variant>;

/// What a TSqlValue holds.
enum class TSqlValueKind : std::uint8_t {
    Empty, ///< no value given (binds as null)
    Null,
    Boolean,    ///< Whole 0 or 1
    Integer,    ///< Whole
    Float,      ///< Real
    DateTime,   ///< the day count in Real
    Text,       ///< texts and byte strings in Bytes
    Unbindable, ///< an array or dispatch object: refused when bound
};

/// A parameter value that points at the caller's data instead of holding a copy, so a row's
/// values go to a statement without a Variant each. Bytes must outlive the call they go to.
struct TSqlValue {
    TSqlValueKind Kind = TSqlValueKind::Empty;
    std::int64_t Whole = 0;
    double Real = 0;
    std::string_view Bytes;

    bool IsEmpty() const { return Kind == TSqlValueKind::Empty; }
    bool IsBlank() const { return Kind == TSqlValueKind::Empty || Kind == TSqlValueKind::Null; }
    /// A view of a Variant (its text is not copied: the Variant must outlive the value).
    static TSqlValue Of(const Variant& value);
    /// The Variant of the value: Integer up to 32 bits, Int64 beyond.
    Variant ToVariant() const;
};
using TSqlValues = std::vector<TSqlValue>;
using TSqlRow = std::vector<Variant>;

/// An open query: the columns are known at once, the rows come one at a time.
class TSqlCursor {
public:
    virtual ~TSqlCursor() = default;
    virtual const std::vector<TSqlColumn>& Columns() const = 0;
    /// Reads the next row into `row`; false at the end.
    virtual bool Next(TSqlRow& row) = 0;
    /// Reads the next row straight into the cells a record store keeps: one cell per field
    /// of `fields`, whose first fields are the columns (the cells of the others stay null).
    /// False at the end; EDatabaseError naming the field when a value does not convert.
    /// This form goes through Next; an engine may read its values directly.
    virtual bool NextCells(TDataRow& cells, const TPacketLayout& fields);

private:
    TSqlRow scratch_;
};

/// The cell of a column's value for its field; EDatabaseError naming the field when the value
/// does not convert.
TDataCell CellOfValue(const Variant& value, const TPacketField& field);

struct TSqlResult {
    std::vector<TSqlColumn> Columns;
    std::vector<TSqlRow> Rows;
};

class TSqlConnection {
public:
    TSqlConnection() = default;
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;
    virtual ~TSqlConnection() = default;

    /// Runs one statement (a text holding more is refused); answers the rows it changed.
    virtual int Execute(const std::string& sql, const TSqlParams& params = {}) = 0;
    /// Execute with values that point at the caller's data; the default goes through Variants.
    virtual int ExecuteValues(const std::string& sql, const TSqlValues& values);
    /// Opens a query of one statement; the cursor must not outlive the connection.
    virtual std::unique_ptr<TSqlCursor> OpenQuery(const std::string& sql,
                                                  const TSqlParams& params = {}) = 0;
    /// Runs a query and reads all its rows.
    TSqlResult Query(const std::string& sql, const TSqlParams& params = {});
    /// Checks without running it that the text is exactly one statement the engine accepts,
    /// that it only reads, and that it takes `paramCount` parameters; raises ESqlError with
    /// the engine's reason otherwise.
    virtual void CheckQuery(const std::string& sql, int paramCount) = 0;

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    /// Savepoints within a transaction (standard SQL unless an engine differs).
    virtual void Savepoint(const std::string& name);
    virtual void ReleaseSavepoint(const std::string& name);
    virtual void RollbackToSavepoint(const std::string& name);

    /// The columns of a table; empty when there is no such table.
    virtual std::vector<TSqlTableColumn> TableColumns(const std::string& table) = 0;
    /// A name written as an identifier of this engine's SQL (standard double quotes).
    virtual std::string QuoteIdentifier(const std::string& name) const;
    /// The text of the last error the engine reported; empty when the last call went well.
    virtual std::string LastErrorText() const = 0;

    /// Statements run from BeginFetch to EndFetch belong to the fetch of `cursor` (a cursor
    /// of this connection): the reads of the nested rows of the rows it delivers. They leave
    /// it reading. Any other statement sees the database as it is when it starts, even while a
    /// cursor has rows left: an engine whose unfinished read keeps the database as it was
    /// makes such a cursor read its rest into memory first (the cursor goes on from there).
    virtual void BeginFetch(const TSqlCursor* cursor) { (void)cursor; }
    virtual void EndFetch() {}
};

/// Marks the statements run during its life as part of a cursor's fetch (BeginFetch).
class TSqlFetchScope {
public:
    TSqlFetchScope(TSqlConnection& connection, const TSqlCursor* cursor) : connection_(connection) {
        connection_.BeginFetch(cursor);
    }
    ~TSqlFetchScope() { connection_.EndFetch(); }
    TSqlFetchScope(const TSqlFetchScope&) = delete;
    TSqlFetchScope& operator=(const TSqlFetchScope&) = delete;

private:
    TSqlConnection& connection_;
};

/// Commits when asked, rolls back when left without a commit (an exception on the way).
class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlConnection& connection);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;
    void Commit();
    void Rollback();

private:
    TSqlConnection& connection_;
    bool open_ = true;
};

/// Reads a declared column type ("VARCHAR(20)", "DECIMAL(18,4)", "DATETIME" ...) into the
/// column's Type, Size, Precision and Scale.
void ParseDeclaredType(const std::string& declared, TSqlColumn& column);
/// The field type that holds the column's values; ftUnknown when the column does not tell.
TFieldType FieldTypeOf(const TSqlColumn& column);
