#pragma once
// Providers: the server side of client datasets (packet formats in DataPacket.h).
//
// A provider serves one select - columns of one table, optionally joined with look-up tables
// - and writes changes back to that table. The client narrows the select with a condition
// and an order (DataRequest); the condition is only ever a WHERE expression of that one
// select: a text that would end the statement, start another, leave its parentheses or not
// parse is refused before anything runs (the server's TProviderGuard decides how strictly). Rows go
// out in packets of the size asked for, each with the nested rows of its detail providers (matched
// by link fields).
//
// Changes come back as a delta and are written in one transaction, one document (a row with
// its nested rows) at a time: a row is found by its key and the FLAG it was read with (a
// table without FLAG: by its key and the values as read of the columns it changes, or of
// every column for a delete). An update advances FLAG itself, (FLAG + 1) % 1000 as the data
// modules count saves, in the statement that checks it, whatever the client sent: a save
// that leaves FLAG alone still overwrites no one. A provider with a fixed condition (Where)
// writes only rows inside it, before and after the change; others are refused (recRefused).
// A row someone else changed or deleted meanwhile is not written but answered as an error
// with the row the database holds now; any failure in a document undoes the whole document.
// Every value is bound as a parameter.
//
// The server may fill values of a row about to be inserted (BeforeInsert, a number it gives,
// say); the nested rows inserted with it then take their link fields from it as written. It
// may refuse a change of a row (BeforeUpdate, fields only it writes, say).
#include "platform/data/CellPacket.h"
#include "platform/data/DataPacket.h"
#include "platform/sql/SqlConnection.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchTable;
struct TProviderDef;

/// A detail provider whose rows nest in each row of its master.
struct TProviderDetail {
    std::string FieldName; ///< the DataSet field of the master's rows ("qryBody1")
    std::shared_ptr<const TProviderDef> Provider;
    std::string MasterFields; ///< master fields of the link, "TA001,TA002"
    std::string DetailFields; ///< the detail columns they match, in the same order
};

/// What a provider serves. Names of the table, columns and joins come from the server's own
/// configuration, never from a client, and go into SQL as written.
struct TProviderDef {
    std::string Name;          ///< "pvdMain"
    std::string TableName;     ///< the table rows are read from and written to
    std::string Columns = "*"; ///< the select list
    std::string Joins;         ///< join clauses of look-up tables (their columns are not written)
    std::string Where;         ///< a fixed condition of every select
    /// Values bound to the "?" of Columns, Joins and Where, in the order they appear there.
    std::vector<Variant> Params;
    std::string KeyFields;    ///< fields locating a row, "TA001,TA002"; default the primary key
    std::string DefaultOrder; ///< the order when the client sends none; default the key
    std::vector<TProviderDetail> Details;
    /// Runs in the apply transaction before a row is inserted, with the client's fields and
    /// the row's values in their order; the row is written with the values it leaves. An
    /// Exception it raises refuses the row (recRefused).
    std::function<void(const TPacketLayout& fields, std::vector<Variant>& values)> BeforeInsert;
    /// Runs in the apply transaction before a changed row is written, with the client's
    /// fields, the row's values as read and its changed values (Empty: unchanged). An
    /// Exception it raises refuses the row (recRefused).
    std::function<void(const TPacketLayout& fields, const std::vector<Variant>& oldValues,
                       const std::vector<Variant>& newValues)>
        BeforeUpdate;
};

/// What the server a provider works for adds to reading a client's texts and to answering
/// failures. This default takes a condition or order as it is, refusing only a text that
/// could reach beyond an expression (CheckSqlFragment), and passes the engine's text of a
/// failed statement on; a server installs its own (TProviderServer::SetGuard).
class TProviderGuard {
public:
    virtual ~TProviderGuard() = default;
    /// The condition as it goes into the select; raises EDatabaseError when it is refused.
    virtual std::string Condition(const std::string& text);
    /// The order list as it goes into the select; raises EDatabaseError when it is refused.
    virtual std::string Order(const std::string& text);
    /// Checks a finished select once more: `select` holds the client's condition and order
    /// as Condition and Order answered them, `base` is the same select without them. Raises
    /// EDatabaseError when it is more than that.
    virtual void CheckSelect(const std::string& select, const std::string& base,
                             const std::string& condition, const std::string& order);
    /// What the client is told of a statement the engine refused.
    virtual std::string FailureText(const ESqlError& error);
};

/// A provider at work for one client session over a connection.
class TSqlProvider {
public:
    TSqlProvider(TSqlConnection& connection, TProviderDef def);
    ~TSqlProvider();
    TSqlProvider(const TSqlProvider&) = delete;
    TSqlProvider& operator=(const TSqlProvider&) = delete;

    const std::string& Name() const { return def_.Name; }
    const TProviderDef& Def() const { return def_; }

    /// The next `count` rows (-1: all) of the current request as a data packet; grReset
    /// starts again at the first row, grMetaData adds the metadata.
    Variant GetRecords(int count, int& recsOut, int options);
    /// The same rows as GetRecords, as cells for a client dataset in this process.
    TCellPacket GetCellRecords(int count, int& recsOut, int options);
    /// Takes [Condition, Order] (or a condition text) for the following GetRecords; raises
    /// EDatabaseError for a condition or order that is not a plain expression of the select.
    Variant DataRequest(const Variant& data);
    /// Writes a delta in one transaction; answers the errors (format of DataPacket.h).
    Variant ApplyUpdates(const Variant& delta, int maxErrors, int& errorCount);
    /// The same apply for a client in this process: the changes read from its cells, the
    /// errors answered as they are.
    std::vector<TPacketError> ApplyCells(const TPacketLayout& layout,
                                         const std::vector<TCellDeltaRow>& rows, int maxErrors,
                                         int& errorCount);
    /// The number of rows the current request selects.
    int RecordCount();
    /// Releases the open query (and the read lock it holds), as before a save; fetching goes
    /// on where it was, over the rows the select had: the rest of them is read and kept here,
    /// so each is delivered once, whatever the save removes, adds or moves.
    void CloseCursor();
    /// The select the current request runs.
    std::string SelectText();
    /// Rows a select delivers at most, from the next select that starts at the first row
    /// (GetRecords with grReset on, or after a DataRequest); 0: all.
    void SetRowLimit(int limit) { rowLimit_ = limit > 0 ? limit : 0; }
    int RowLimit() const { return rowLimit_; }
    /// The guard of the client's texts; it must outlive the provider. nullptr: the default.
    void SetGuard(TProviderGuard* guard) { guard_ = guard ? guard : &DefaultGuard(); }

private:
    struct TShape;
    struct TShapeDetail;
    TSqlConnection& connection_;
    TProviderDef def_;
    std::unique_ptr<TShape> shape_;
    std::string condition_;
    std::string order_;
    std::unique_ptr<TSqlCursor> cursor_;
    std::deque<TSqlRow> held_; ///< the rest of the select, read when the cursor was closed
    bool holding_ = false;     ///< the fetch goes on from held_
    int delivered_ = 0;
    bool exhausted_ = false;
    int rowLimit_ = 0;
    int fetchLimit_ = 0; ///< the row limit of the rows being fetched
    TProviderGuard* guard_ = &DefaultGuard();

    static TProviderGuard& DefaultGuard();

    TShape& Shape();
    /// Drops the fetch's cursor and the rows held for it.
    void DiscardCursor();
    /// The fetch's next row, from the cursor or the rows held; false at the end.
    bool NextRow(TSqlRow& row);
    /// Starts again at the first row for grReset; opens the cursor when a fetch starts.
    void StartFetch(int count, int options);
    /// The next `count` rows (-1: all) of the fetch.
    std::vector<TSqlRow> SelectRows(const TShape& shape, int count);
    /// The same as cells, read straight from the cursor (nested rows are read after them).
    std::vector<TDataRow> SelectCells(const TShape& shape, int count);
    /// The cells of a select row; the cells of the DataSet fields stay null.
    static TDataRow CellsOfRow(const TShape& shape, const TSqlRow& row);
    /// The select of the current request, with at most `limit` rows (0: all), in the
    /// request's order unless not `ordered`.
    std::string SelectText(int limit, bool ordered = true);
    std::unique_ptr<TShape> ResolveShape(const TProviderDef& def);
    /// The shape's select with the conditions, in `order` (else the default order) and then
    /// key order; without any ORDER BY when not `ordered`.
    std::string ComposeSelect(const TShape& shape, const std::string& condition,
                              const std::string& order, const std::string& linkCondition,
                              bool ordered = true) const;
    /// Takes the condition and order through the guard (they become what it answers) and
    /// checks the select they make.
    void CheckRequest(std::string& condition, std::string& order);
    /// The packet rows of select rows (whose values they take over), nested rows included.
    std::vector<Variant> RowsOfPacket(const TShape& shape, std::vector<TSqlRow>& rows);
    /// The nested rows of a detail for each master row, read for many masters at a time.
    std::vector<Variant> NestedRows(const TShapeDetail& detail,
                                    const std::vector<TSqlRow>& masters);
    /// The same as cells, read straight from the cursor, with their own nested rows.
    TNestedCells NestedCells(const TShape& master, const TShapeDetail& detail,
                             const std::vector<TDataRow>& masters);
    /// The detail's rows of each link (master values), in the detail's order; TRow is a
    /// TSqlRow or the cells of a TDataRow.
    template <class TRow>
    std::vector<std::vector<TRow>> ReadNestedRows(const TShapeDetail& detail,
                                                  const std::vector<std::vector<Variant>>& links);
    /// Reads the rows of the links `batch` names in one select, into rows[link]. False (and
    /// nothing read) when a row matches none of them by our coarse comparison: the engine
    /// compares more loosely, and the links must be read one by one.
    template <class TRow>
    bool ReadNestedBatch(const TShapeDetail& detail, const std::vector<std::vector<Variant>>& links,
                         const std::vector<std::size_t>& batch, const std::vector<int>& linkColumns,
                         std::vector<std::vector<TRow>>& rows);
    /// "TABLE.col = ? AND ..." over the table columns of the shape.
    std::string LinkCondition(const TShape& shape, const std::vector<std::string>& columns) const;
    struct TApplyPlan;
    /// Maps the fields of a client's delta onto the shape; every field must be one the
    /// provider serves.
    std::unique_ptr<TApplyPlan> BuildPlan(const TShape& shape, const TPacketLayout& layout) const;
    /// Applies one document in a savepoint of its own when it has nested rows to undo.
    bool ApplyWholeDocument(const TApplyPlan& plan, const TDeltaRow& row, TPacketError& error);
    bool ApplyDocument(const TApplyPlan& plan, TDeltaRow row, TPacketError& error);
    /// Counts the errors and commits, or rolls back when they are more than maxErrors.
    void FinishApply(TSqlTransaction& transaction, const std::vector<TPacketError>& errors,
                     int maxErrors, int& errorCount);
    /// Lets BeforeInsert fill the values of an inserted row; false when it refused the row.
    bool PrepareInsert(const TApplyPlan& plan, TDeltaRow& row, TPacketError& error);
    /// Lets BeforeUpdate see a changed row; false when it refused the row.
    bool PrepareUpdate(const TApplyPlan& plan, const TDeltaRow& row, TPacketError& error);
    /// Gives an inserted nested row (of the master's DataSet field `field`) the master's
    /// values of their link.
    void TakeLinkValues(const TApplyPlan& master, std::size_t field, const TDeltaRow& masterRow,
                        const TApplyPlan& nested, TDeltaRow& nestedRow) const;
    class TRowValues;
    class TVariantRowValues;
    class TCellRowValues;
    /// A statement writing one delta row: its text (shared by the rows of its shape) and the
    /// values bound to it.
    struct TRowStatement {
        const std::string* Sql = nullptr;
        TSqlValues Params;
    };
    /// What a row's statement did: the rows it changed, or why it was refused.
    struct TRowOutcome {
        int ChangedRows = 0;
        std::optional<std::string> Refusal;
    };
    /// Writes one delta row; false with the reconcile error when it was not written.
    bool ApplyRow(const TApplyPlan& plan, const TRowValues& row, TPacketError& error);
    /// The key values of a row: as read, or as written (a changed key keeps the old value in
    /// the new values' blanks).
    std::vector<Variant> OldKey(const TApplyPlan& plan, const TRowValues& row) const;
    std::vector<Variant> NewKey(const TApplyPlan& plan, const TRowValues& row) const;
    void ComposeInsert(const TApplyPlan& plan, const TRowValues& row,
                       TRowStatement& statement) const;
    /// The UPDATE or DELETE of a row, found by its key and the FLAG it was read with (or the
    /// values as read); an UPDATE advances FLAG. False when an update changes nothing.
    bool ComposeChange(const TApplyPlan& plan, const TRowValues& row,
                       TRowStatement& statement) const;
    /// The text of a row's UPDATE or DELETE, composed once per shape.
    std::string ChangeText(const TApplyPlan& plan, const TRowValues& row) const;
    TRowOutcome RunRowStatement(const TRowStatement& statement);
    /// Runs the statement of a provider with a fixed condition: the row must be one the
    /// provider serves before (updates, deletes) and after (inserts, updates).
    TRowOutcome RunWithinCondition(const TApplyPlan& plan, TDeltaStatus status,
                                   const TRowStatement& statement,
                                   const std::vector<Variant>& oldKey,
                                   const std::vector<Variant>& newKey);
    /// Whether the table holds a row under the key, whatever the provider's condition.
    bool StoredRowExists(const TApplyPlan& plan, const std::vector<Variant>& keyValues);
    /// Turns what a row's statement did into success or the row's reconcile error.
    bool ClassifyOutcome(const TApplyPlan& plan, TDeltaStatus status, const TRowOutcome& outcome,
                         const std::vector<Variant>& keyValues, TPacketError& error);
    /// The row the database holds now under the key, in the client's field order; Null when none.
    Variant CurrentRow(const TApplyPlan& plan, const std::vector<Variant>& keyValues);
};

/// Serves named providers over one connection: the calls AS_GetRecords, AS_ApplyUpdates and
/// AS_DataRequest of DataPacket.h, for one client session.
class TProviderServer {
public:
    /// The connection must outlive the server.
    explicit TProviderServer(TSqlConnection& connection);
    TSqlConnection& Connection() const { return connection_; }

    /// Adds a provider; EDatabaseError when the name is taken.
    TSqlProvider& AddProvider(TProviderDef def);
    TSqlProvider* FindProvider(const std::string& name) const;
    /// EDatabaseError "Provider 'X' not found" when there is none.
    TSqlProvider& ProviderByName(const std::string& name) const;

    Variant GetRecords(const std::string& provider, int count, int& recsOut, int options);
    TCellPacket GetCellRecords(const std::string& provider, int count, int& recsOut, int options);
    Variant ApplyUpdates(const std::string& provider, const Variant& delta, int maxErrors,
                         int& errorCount);
    std::vector<TPacketError> ApplyCells(const std::string& provider, const TPacketLayout& layout,
                                         const std::vector<TCellDeltaRow>& rows, int maxErrors,
                                         int& errorCount);
    Variant DataRequest(const std::string& provider, const Variant& data);

    /// The guard of every provider's client texts, now and added later; it must outlive the
    /// server. nullptr: the default.
    void SetGuard(TProviderGuard* guard);

    /// Adds the three calls to a dispatch table (which must not outlive the server).
    void RegisterCalls(DispatchTable& table);
    /// A dispatch object answering the three calls; it keeps the server alive. A client in
    /// this process applies through it without Variants (TCellApplyTarget).
    static DispatchPtr CreateDispatch(std::shared_ptr<TProviderServer> server);

private:
    TSqlConnection& connection_;
    TProviderGuard* guard_ = nullptr;
    std::map<std::string, std::unique_ptr<TSqlProvider>, std::less<>>
        providers_; ///< by upper-case name
};

/// Raises EDatabaseError when a client's condition or order text could reach beyond an
/// expression: a ';' outside literals and comments, an unterminated literal or comment, or
/// parentheses that close more than they open or stay open. `what` names the text.
void CheckSqlFragment(const std::string& text, const std::string& what);
