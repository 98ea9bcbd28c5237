/*
 * Serves the rows of named SQL providers to clients in packets and writes the clients' changed
 * rows back to the tables. TProviderServer keeps the providers by upper-cased name and routes
 * dispatch calls to them. A TSqlProvider resolves its TShape once, on first use: the select's
 * columns, which table column each one writes, the key, the FLAG column and any nested detail
 * providers. Reads run DataRequest, then StartFetch and GetRecords or GetCellRecords; rows come
 * from an open cursor or, after CloseCursor, from rows held in memory, and nested rows are read in
 * batches by link values. Writes build a TApplyPlan from the client's layout, close the cursor and
 * run one statement per row inside a transaction, using savepoints for nested documents and for
 * providers with a fixed condition.
 */
#include "platform/sql/Provider.h"

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace {

/// The names of "A,B" or "A;B" (blanks dropped).
std::vector<std::string> SplitNameList(const std::string& list) {
    std::vector<std::string> names;
    std::string current;
    // The comma added to the end flushes the last name, and names that are blank after Trim are
    // dropped: "A; B,,C" gives A, B and C, and "" gives no names.
    for (char c : list + ",") {
        if (c != ',' && c != ';') {
            current += c;
            continue;
        }
        std::string name = Trim(current);
        if (!name.empty())
            names.push_back(name);
        current.clear();
    }
    return names;
}

// The separator goes in only once the text is non-empty, so {"a", "b"} with ", " gives "a, b", and
// a single part comes back as it is.
std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Savepoint that ApplyWholeDocument sets around a delta row with nested changes; it is released
// after every use, so the next document can reuse the name.
constexpr const char* documentSavepoint = "cln_document";

/// The values of a select's own "?" (TProviderDef::Params) followed by `more`.
TSqlParams SelectParams(const TProviderDef& def, const TSqlParams& more = {}) {
    // The provider's own values come first because ComposeSelect places the provider's columns,
    // joins and Where before any link condition whose "?" the values in `more` fill.
    TSqlParams params = def.Params;
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

} // namespace

// Raises DatabaseError for a client fragment that could leave the parentheses ComposeSelect wraps
// it in, or that could end the statement. ';' and parentheses count only in plain code, not inside
// quoted texts, quoted identifiers, bracketed names or comments. "a = ';'" passes, "a = 1; x"
// raises, and "a) OR (b" raises because depth falls below zero.
void CheckSqlFragment(const std::string& text, const std::string& what) {
    enum { Code, Quoted, Identifier, Bracketed, LineComment, BlockComment } state = Code;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The look-ahead is '\0' past the end, so two-character tokens never read outside the
        // text.
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '\'')
                state = Quoted;
            else if (c == '"')
                state = Identifier;
            else if (c == '[')
                state = Bracketed;
            else if (c == '-' && next == '-')
                state = LineComment, ++i;
            else if (c == '/' && next == '*')
                state = BlockComment, ++i;
            else if (c == ';')
                DatabaseError("The " + what +
                              " must not contain ';': it may not end the statement");
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth < 0)
                DatabaseError("The " + what + " closes a parenthesis it did not open");
            break;
        case Quoted:
        case Identifier: {
            char quote = state == Quoted ? '\'' : '"';
            // A doubled quote is an escaped quote: both characters are skipped and the state stays
            // quoted, so 'it''s' is one text.
            if (c == quote && next == quote)
                ++i;
            else if (c == quote)
                state = Code;
            break;
        }
        case Bracketed:
            // "]]" inside a bracketed name stands for one ']' and does not close the name.
            if (c == ']' && next == ']')
                ++i;
            else if (c == ']')
                state = Code;
            break;
        case LineComment:
            if (c == '\n')
                state = Code;
            break;
        case BlockComment:
            if (c == '*' && next == '/')
                state = Code, ++i;
            break;
        }
    }
    // A line comment may run to the end of the text, because ComposeSelect puts the condition and
    // the order list on lines of their own; a quote, bracket or block comment still open at the
    // end raises.
    if (state == Quoted || state == Identifier || state == Bracketed)
        DatabaseError("The " + what + " has a quoted text that does not end");
    if (state == BlockComment)
        DatabaseError("The " + what + " has a comment that does not end");
    if (depth > 0)
        DatabaseError("The " + what + " leaves a parenthesis open");
}

// ---- the shape of a provider's select
// -------------------------------------------------------------

struct TSqlProvider::TShapeDetail {
    // Name of the ftDataSet field in the master's layout that carries these nested rows, matched
    // case-insensitively.
    std::string FieldName;
    // Resolved recursively from the detail's own TProviderDef, with its own table, key and nested
    // details.
    std::unique_ptr<TShape> Shape;
    std::vector<int> MasterColumns;         ///< select columns of the master holding the link
    std::vector<std::string> DetailColumns; ///< table columns of the detail they match
};

// What a provider's select looks like, resolved once against the database. Columns, WriteNames and
// the first Columns.size() entries of Layout run in parallel by select column index. The fields of
// nested rows follow in Layout in the same order as Details, so detail k sits at Layout index
// Columns.size() + k.
struct TSqlProvider::TShape {

    // Points into the TProviderDef the shape was resolved from (def_ or a detail's provider), so
    // that definition must outlive the shape.
    const TProviderDef* Def = nullptr;
    std::vector<TSqlColumn> Columns;
    std::vector<std::string> WriteNames; ///< the table column a select column writes; empty: none
    std::vector<int> Keys;               ///< select columns locating a row
    int Flag = -1;                       ///< the select column of FLAG
    TPacketLayout Layout;                ///< the select columns, then the nested DataSet fields
    std::vector<TShapeDetail> Details;

    // Case-insensitive search by select column name; the first match wins and -1 means no such
    // column.
    int ColumnIndex(const std::string& name) const {
        for (std::size_t i = 0; i < Columns.size(); ++i)
            if (SameText(Columns[i].Name, name))
                return static_cast<int>(i);
        return -1;
    }
    const TShapeDetail* DetailByName(const std::string& name) const {
        for (const TShapeDetail& detail : Details)
            if (SameText(detail.FieldName, name))
                return &detail;
        return nullptr;
    }
};

TSqlProvider::TSqlProvider(TSqlConnection& connection, TProviderDef def)
    : connection_(connection), def_(std::move(def)) {}

TSqlProvider::~TSqlProvider() = default;

// The shape is resolved on the first call and then kept, so later changes to the table or the
// definition are not seen by this provider.
TSqlProvider::TShape& TSqlProvider::Shape() {
    if (!shape_)
        shape_ = ResolveShape(def_);
    return *shape_;
}

namespace {

// The quoted names of the key columns in key order, joined by ", "; gives "" when the shape has no
// keys.
std::string KeyOrder(const TSqlConnection& connection, const std::vector<TSqlColumn>& columns,
                     const std::vector<int>& keys) {
    std::vector<std::string> names;
    for (int key : keys)
        names.push_back(connection.QuoteIdentifier(columns[static_cast<std::size_t>(key)].Name));
    return Join(names, ", ");
}

} // namespace

// Builds a shape from its definition. A probe select gives the columns; the table's column list
// decides which columns are writable and required; the key comes from KeyFields or else from the
// table's primary key; nested details are resolved recursively. Every inconsistency in the
// definition raises DatabaseError here, so it is reported on first use rather than on a later read
// or write.
std::unique_ptr<TSqlProvider::TShape> TSqlProvider::ResolveShape(const TProviderDef& def) {
    auto shape = std::make_unique<TShape>();
    shape->Def = &def;
    // The table's column list decides which select columns may write and which are required; an
    // empty list is taken to mean the table does not exist.
    std::vector<TSqlTableColumn> table = connection_.TableColumns(def.TableName);
    if (table.empty())
        DatabaseError("Provider '" + def.Name + "': table '" + def.TableName + "' not found");
    auto tableColumn = [&](const std::string& name) -> const TSqlTableColumn* {
        for (const TSqlTableColumn& column : table)
            if (SameText(column.Column.Name, name))
                return &column;
        return nullptr;
    };
    // The condition "1=0" returns no rows but still describes the columns; the provider's params
    // are bound because its select text may contain "?". Keys is still empty at this point, so no
    // key order is added.
    shape->Columns =
        connection_.OpenQuery(ComposeSelect(*shape, "1=0", "", ""), def.Params)->Columns();
    for (const TSqlColumn& column : shape->Columns) {
        bool knowsOrigin = !column.OriginColumn.empty();
        // A column writes the table column it comes from when the driver reports its origin, and
        // otherwise the table column with its own name. With an origin, it is writable only when
        // it comes from the provider's table: a joined "c.NAME AS CUST" from another table gets
        // pfaNotUpdatable.
        std::string writeName = knowsOrigin ? column.OriginColumn : column.Name;
        const TSqlTableColumn* target = tableColumn(writeName);
        bool writable = target && (!knowsOrigin || SameText(column.OriginTable, def.TableName));
        shape->WriteNames.push_back(writable ? target->Column.Name : std::string());

        // An expression or driver column of unknown type takes the type of the table column it
        // writes, when there is one.
        TSqlColumn typed = column.Type == TSqlType::Unknown && target ? target->Column : column;
        TPacketField field;
        field.Name = column.Name;
        field.DataType = FieldTypeOf(typed);
        // A type FieldTypeOf cannot map is carried as ftMemo.
        if (field.DataType == ftUnknown)
            field.DataType = ftMemo;
        // BCD fields keep their scale in Size; other types keep their length.
        field.Size = field.DataType == ftBCD ? typed.Scale : typed.Size;
        field.Precision = typed.Precision;
        if (!writable)
            field.Attributes |= pfaNotUpdatable;
        else if (target->NotNull)
            field.Attributes |= pfaRequired;
        // Flag holds a Layout index, which equals the select column index because select columns
        // are the first entries of Layout and are pushed in the same order.
        if (writable && SameText(writeName, "FLAG"))
            shape->Flag = static_cast<int>(shape->Layout.size());
        shape->Layout.push_back(std::move(field));
    }

    std::vector<std::string> keyNames = SplitNameList(def.KeyFields);
    if (keyNames.empty()) { // the primary key of the table, by the select columns writing it
        std::vector<const TSqlTableColumn*> primary;
        for (const TSqlTableColumn& column : table)
            if (column.KeyPosition > 0)
                primary.push_back(&column);
        // Primary key columns are ordered by KeyPosition; a table column written by two select
        // columns puts both of them into the key.
        std::sort(primary.begin(), primary.end(),
                  [](auto* a, auto* b) { return a->KeyPosition < b->KeyPosition; });
        for (const TSqlTableColumn* column : primary)
            for (std::size_t i = 0; i < shape->WriteNames.size(); ++i)
                if (SameText(shape->WriteNames[i], column->Column.Name))
                    keyNames.push_back(shape->Columns[i].Name);
    }
    for (const std::string& name : keyNames) {
        int index = shape->ColumnIndex(name);
        // A key field must be a select column that writes the provider's table, because writes
        // find rows by these table columns in WHERE.
        if (index < 0 || shape->WriteNames[static_cast<std::size_t>(index)].empty())
            DatabaseError("Provider '" + def.Name + "': key field '" + name +
                          "' is no column of table '" + def.TableName + "' in its select");
        shape->Keys.push_back(index);
        shape->Layout[static_cast<std::size_t>(index)].Attributes |= pfaKey;
    }

    for (const TProviderDetail& detail : def.Details) {
        if (!detail.Provider)
            DatabaseError("Provider '" + def.Name + "': detail '" + detail.FieldName +
                          "' has no provider");
        TShapeDetail nested;
        nested.FieldName = detail.FieldName;
        // Each detail's shape is resolved with its own definition and table, before this
        // provider's link fields are checked.
        nested.Shape = ResolveShape(*detail.Provider);
        for (const std::string& name : SplitNameList(detail.MasterFields)) {
            int index = shape->ColumnIndex(name);
            if (index < 0)
                DatabaseError("Provider '" + def.Name + "': link field '" + name +
                              "' not in its select");
            nested.MasterColumns.push_back(index);
        }
        // Detail fields name table columns of the detail; they are matched against the nested
        // WriteNames only when nested rows are read.
        nested.DetailColumns = SplitNameList(detail.DetailFields);
        if (nested.DetailColumns.size() != nested.MasterColumns.size() ||
            nested.MasterColumns.empty())
            DatabaseError("Provider '" + def.Name + "': detail '" + detail.FieldName +
                          "' needs as many detail fields as master fields");
        TPacketField field;
        field.Name = detail.FieldName;
        field.DataType = ftDataSet;
        // The detail's whole layout, including its own nested fields, becomes the children of the
        // DataSet field.
        field.Children = nested.Shape->Layout;
        shape->Layout.push_back(std::move(field));
        shape->Details.push_back(std::move(nested));
    }
    return shape;
}

// Puts the select together in this order: columns, table and joins, then WHERE from the fixed
// Where, the link condition and the client condition, joined by AND. When ordered, the client's
// order (or DefaultOrder) comes next, then the key. Each "?" is filled in text order, so
// parameters must follow that order: provider params first, then link values.
std::string TSqlProvider::ComposeSelect(const TShape& shape, const std::string& condition,
                                        const std::string& order, const std::string& linkCondition,
                                        bool ordered) const {
    const TProviderDef& def = *shape.Def;
    // Columns, TableName and Joins come from the definition and go into the text as they are,
    // without quoting.
    std::string sql = "SELECT " + def.Columns + " FROM " + def.TableName;
    if (!def.Joins.empty())
        sql += " " + def.Joins;
    std::vector<std::string> conditions;
    if (!def.Where.empty())
        conditions.push_back("(" + def.Where + ")");
    if (!linkCondition.empty())
        conditions.push_back(linkCondition);
    if (!condition.empty()) // on lines of its own: a trailing line comment cannot eat the ")"
        conditions.push_back("(\n" + condition + "\n)");
    if (!conditions.empty())
        sql += " WHERE " + Join(conditions, " AND ");
    if (!ordered)
        return sql;
    std::string keys = KeyOrder(connection_, shape.Columns, shape.Keys);
    std::string first = order.empty() ? def.DefaultOrder : order;
    std::vector<std::string> orderParts;
    if (!first.empty())
        orderParts.push_back(first);
    if (!keys.empty()) // the key last, so packets cut the rows the same way each time
        orderParts.push_back(keys);
    if (!orderParts.empty()) // ends its line: a trailing line comment cannot eat what follows
        sql += " ORDER BY " + Join(orderParts, "\n, ") + "\n";
    return sql;
}

// ---- reading
// -------------------------------------------------------------------------------------------

std::string TProviderGuard::Condition(const std::string& text) {
    // In the default guard a condition passes unchanged once CheckSqlFragment has found no ';', no
    // unbalanced parenthesis and no unterminated quote or comment.
    CheckSqlFragment(text, "condition");
    return text;
}

std::string TProviderGuard::Order(const std::string& text) {
    CheckSqlFragment(text, "order");
    return text;
}

// The default guard adds no check on the composed select. It is handed the full select, the select
// without condition or order, the condition and the order.
void TProviderGuard::CheckSelect(const std::string&, const std::string&, const std::string&,
                                 const std::string&) {}

// The engine's message goes to the client as it is.
std::string TProviderGuard::FailureText(const ESqlError& error) {
    return error.Message();
}

// One guard for all providers that use the default, made on the first call.
TProviderGuard& TSqlProvider::DefaultGuard() {
    static TProviderGuard guard;
    return guard;
}

// Runs two probes so that a failure is blamed on the right part. The condition is checked first
// without an order; the order is checked only after that, in the full select. An empty condition
// or order skips the guard. CheckQuery is given the number of the provider's own parameters.
void TSqlProvider::CheckRequest(std::string& condition, std::string& order) {
    condition = condition.empty() ? condition : guard_->Condition(condition);
    order = order.empty() ? order : guard_->Order(order);
    TShape& shape = Shape();
    try {
        connection_.CheckQuery(ComposeSelect(shape, condition, "", ""),
                               static_cast<int>(def_.Params.size()));
    } catch (const ESqlError& error) {
        DatabaseError("Provider '" + def_.Name + "': the condition is not a valid expression (" +
                      guard_->FailureText(error) + ")");
    }
    std::string select = ComposeSelect(shape, condition, order, "");
    try {
        connection_.CheckQuery(select, static_cast<int>(def_.Params.size()));
    } catch (const ESqlError& error) {
        DatabaseError("Provider '" + def_.Name + "': the order is not a valid order list (" +
                      guard_->FailureText(error) + ")");
    }
    guard_->CheckSelect(select, ComposeSelect(shape, "", "", ""), condition, order);
}

// Takes either [condition, order] as an array or a single value used as the condition; Empty and
// Null give "" through VarToStr, which means no condition. Always returns Empty.
Variant TSqlProvider::DataRequest(const Variant& data) {
    std::string condition;
    std::string order;
    if (data.IsArray()) {
        const std::vector<Variant>& items = data.Array().Items();
        condition = items.size() > 0 ? VarToStr(items[0]) : "";
        order = items.size() > 1 ? VarToStr(items[1]) : "";
    } else {
        condition = VarToStr(data);
    }
    condition = Trim(condition);
    order = Trim(order);
    // Checking comes before any state changes, so a rejected request leaves the previous
    // condition, order and open fetch as they were.
    CheckRequest(condition, order);
    // An accepted request ends the current fetch: held rows are dropped and the next packet starts
    // a new select from the first row.
    DiscardCursor();
    condition_ = condition;
    order_ = order;
    delivered_ = 0;
    exhausted_ = false;
    return {};
}

std::string TSqlProvider::SelectText() {
    return SelectText(rowLimit_);
}

// A positive limit adds LIMIT; zero or a negative limit adds none. With a limit of 50 the text
// ends "...ORDER BY ...\n LIMIT 50", because the order list ends its line.
std::string TSqlProvider::SelectText(int limit, bool ordered) {
    std::string sql = ComposeSelect(Shape(), condition_, order_, "", ordered);
    return limit > 0 ? sql + " LIMIT " + IntToStr(limit) : sql;
}

void TSqlProvider::CloseCursor() {
    if (!cursor_)
        return;
    // The rest of the select is read now and handed out from here: the following packets
    // deliver exactly the rows the select had, whatever a save changes meanwhile. Skipping
    // the rows delivered in a new select would miss or repeat rows the save removed, added
    // or moved.
    TSqlRow row;
    while (cursor_->Next(row))
        held_.push_back(std::move(row));
    cursor_.reset();
    // From now on NextRow takes rows from held_ instead of the cursor, until DiscardCursor.
    holding_ = true;
}

// Ends a fetch entirely, whether its rows come from a cursor or are held.
void TSqlProvider::DiscardCursor() {
    cursor_.reset();
    held_.clear();
    holding_ = false;
}

// When no rows are held, a cursor must be open; StartFetch opens one for every non-empty read that
// has not reached the end.
bool TSqlProvider::NextRow(TSqlRow& row) {
    if (!holding_)
        return cursor_->Next(row);
    if (held_.empty())
        return false;
    row = std::move(held_.front());
    held_.pop_front();
    return true;
}

int TSqlProvider::RecordCount() {
    // Counted as the open fetch reads, so the count is that of the rows it delivers. The order
    // changes no count (a row limit cuts the same number of rows in any order); without it
    // the engine need not sort or keep every selected row to count them.
    TSqlFetchScope fetch(connection_, cursor_.get());
    TSqlResult result = connection_.Query(
        "SELECT COUNT(*) FROM (" + SelectText(rowLimit_, false) + ") counted", def_.Params);
    // A count query that returns no row gives 0.
    return result.Rows.empty() ? 0 : result.Rows.front().front().AsInteger();
}

// grReset forgets the position and starts over from the first row. Otherwise a new select opens
// only when the fetch is neither finished, open nor held; later packets go on reading the same
// cursor or held rows.
void TSqlProvider::StartFetch(int count, int options) {
    if (options & grReset) {
        DiscardCursor();
        delivered_ = 0;
        exhausted_ = false;
    }
    if (count != 0 && !exhausted_ && !cursor_ && !holding_) {
        // a fetch starts; it keeps the row limit it started with
        fetchLimit_ = rowLimit_;
        cursor_ = connection_.OpenQuery(SelectText(fetchLimit_), def_.Params);
    }
}

// A negative count reads every remaining row and zero reads none. At the end of the rows the fetch
// is marked finished and its cursor dropped, so the following packets are empty until grReset or
// DataRequest.
std::vector<TSqlRow> TSqlProvider::SelectRows(const TShape& shape, int count) {
    std::vector<TSqlRow> selected;
    if (count == 0 || exhausted_)
        return selected;
    TSqlRow row;
    while (count < 0 || static_cast<int>(selected.size()) < count) {
        row.reserve(shape.Layout.size()); // room for the nested rows' values too
        if (!NextRow(row)) {
            exhausted_ = true;
            DiscardCursor();
            break;
        }
        selected.push_back(std::move(row));
        ++delivered_;
    }
    return selected;
}

// Each packet row holds the select values followed by one array of nested rows per detail.
// Metadata is added only when grMetaData is set; recsOut receives the number of master rows.
Variant TSqlProvider::GetRecords(int count, int& recsOut, int options) {
    TShape& shape = Shape();
    StartFetch(count, options);
    TSqlFetchScope fetch(connection_, cursor_.get()); // the nested rows' reads are the fetch's
    std::vector<TSqlRow> selected = SelectRows(shape, count);
    recsOut = static_cast<int>(selected.size());
    // Without grMetaData the packet's metadata is Empty.
    Variant metadata = (options & grMetaData) ? LayoutToVariant(shape.Layout) : Variant();
    return MakeDataPacket(std::move(metadata), VarArrayOf(RowsOfPacket(shape, selected)));
}

// Like GetRecords, but as cells: master rows in Rows, and for each detail, in order, a
// TNestedCells with one count per master and the nested rows of all masters one after the other.
TCellPacket TSqlProvider::GetCellRecords(int count, int& recsOut, int options) {
    TShape& shape = Shape();
    StartFetch(count, options);
    TSqlFetchScope fetch(connection_, cursor_.get()); // the nested rows' reads are the fetch's
    TCellPacket packet;
    if (options & grMetaData)
        packet.Layout = shape.Layout;
    packet.Rows = SelectCells(shape, count);
    for (const TShapeDetail& detail : shape.Details)
        packet.Nested.push_back(NestedCells(shape, detail, packet.Rows));
    recsOut = static_cast<int>(packet.Rows.size());
    return packet;
}

// Cells come straight from the cursor through NextCells with the layout, except after CloseCursor,
// when held rows are converted by CellsOfRow.
std::vector<TDataRow> TSqlProvider::SelectCells(const TShape& shape, int count) {
    std::vector<TDataRow> rows;
    if (count == 0 || exhausted_)
        return rows;
    if (count > 0)
        rows.reserve(static_cast<std::size_t>(count));
    TDataRow cells;
    while (count < 0 || static_cast<int>(rows.size()) < count) {
        bool read = false;
        if (holding_) {
            TSqlRow row;
            if ((read = NextRow(row)))
                cells = CellsOfRow(shape, row);
        } else {
            // The layout is passed so the cursor can build each cell with the field's type.
            read = cursor_->NextCells(cells, shape.Layout);
        }
        if (!read) {
            exhausted_ = true;
            DiscardCursor();
            break;
        }
        rows.push_back(std::move(cells));
        ++delivered_;
    }
    return rows;
}

// Cells are sized to the whole layout; the positions of nested DataSet fields keep default cells,
// because nested rows travel separately in TCellPacket::Nested.
TDataRow TSqlProvider::CellsOfRow(const TShape& shape, const TSqlRow& row) {
    std::vector<TDataCell> cells(shape.Layout.size());
    for (std::size_t i = 0; i < row.size() && i < shape.Columns.size(); ++i)
        cells[i] = CellOfValue(row[i], shape.Layout[i]);
    return TDataRow(cells);
}

// Consumes `rows`. Nested rows are read first, while the master link values are still in the rows.
// Each row then grows to the layout's size and gets detail k's array at Columns.size() + k: with 3
// select columns and 1 detail a row has 4 values and index 3 holds its nested array.
std::vector<Variant> TSqlProvider::RowsOfPacket(const TShape& shape, std::vector<TSqlRow>& rows) {
    std::vector<std::vector<Variant>> nested;
    nested.reserve(shape.Details.size());
    for (const TShapeDetail& detail : shape.Details)
        nested.push_back(NestedRows(detail, rows));
    std::vector<Variant> packetRows;
    packetRows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TSqlRow& values = rows[i]; // becomes the packet row: no second array of values
        values.resize(shape.Layout.size());
        for (std::size_t k = 0; k < nested.size(); ++k)
            values[shape.Columns.size() + k] = std::move(nested[k][i]);
        packetRows.push_back(VarArrayOf(std::move(values)));
    }
    return packetRows;
}

// Gives one "TABLE.\"COL\" = ?" per column, joined by AND, with each column qualified by the
// provider's table name; the values are bound in column order.
std::string TSqlProvider::LinkCondition(const TShape& shape,
                                        const std::vector<std::string>& columns) const {
    std::vector<std::string> parts;
    for (const std::string& column : columns)
        parts.push_back(shape.Def->TableName + "." + connection_.QuoteIdentifier(column) + " = ?");
    return Join(parts, " AND ");
}

namespace {

/// Master link values asked for in one select at most. Batches are padded with links of nulls
/// (which match nothing) to a power of two, so a few statement texts serve every packet.
constexpr std::size_t nestedBatchLimit = 128;

/// A coarse form of a link value: values the engine takes as equal always have the same form
/// (numbers by value, texts that read as numbers as numbers, other texts trimmed and in upper
/// case), though the converse need not hold.
std::string LooseValue(const Variant& value) {
    // Every number gets one text with an "n" prefix. Whole values within ±2^53 convert exactly to
    // int64 and print as integers, so Integer 5, Double 5.0 and text " 5" all give "n5"; other
    // values print with "%.17g".
    auto number = [](double x) { // one text per value; whole numbers (most links) quickly
        char text[32] = "n";
        char* end = nullptr;
        if (x >= -9007199254740992.0 && x <= 9007199254740992.0 && x == std::trunc(x))
            end = std::to_chars(text + 1, text + sizeof text, static_cast<std::int64_t>(x)).ptr;
        else
            end = text + 1 + std::snprintf(text + 1, sizeof text - 1, "%.17g", x);
        return std::string(text, end);
    };
    // Booleans and date-times compare by their numeric value, read through AsFloat.
    if (value.IsNumeric() || value.Type() == VarType::Boolean || value.Type() == VarType::DateTime)
        return number(value.AsFloat());
    std::string text = Trim(value.AsString());
    // Only a text beginning as a number can read as one (strtod also takes "inf" and "nan");
    // most links are codes, which this tells without the cost of strtod.
    auto mayReadAsNumber = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || std::strchr("+-.iInN", c);
    };
    if (!text.empty() && mayReadAsNumber(text.front())) {
        char* end = nullptr;
        double x = std::strtod(text.c_str(), &end);
        // Only a text that strtod reads to its end counts as a number: "12" gives "n12", while
        // "12abc" stays a text.
        if (end == text.c_str() + text.size())
            return number(x);
    }
    // Only ASCII letters are upper-cased, so "abc" gives "sABC"; the "s" prefix keeps any text
    // from matching a number's form.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return "s" + text;
}

// Joins the coarse forms of a link's values, with a 0x1f character closing each value, into one
// key.
std::string LooseLink(const std::vector<Variant>& link) {
    std::string key;
    for (const Variant& value : link)
        key += LooseValue(value) + '\x1f';
    return key;
}

/// The link values exactly, type and value, as a key: equal keys are the same link.
std::string ExactLink(const std::vector<Variant>& link) {
    // Each value gives its VarType's position as one character, then either the "%.17g" text for
    // Double and DateTime or a length-prefixed text. Integer 5 and Double 5 therefore give
    // different keys, and the length prefix keeps "a","bc" apart from "ab","c".
    std::string key;
    for (const Variant& value : link) {
        key += static_cast<char>('0' + static_cast<int>(value.Type()));
        if (value.Type() == VarType::Double || value.Type() == VarType::DateTime) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", value.AsFloat());
            key += text;
        } else {
            std::string text = value.AsString();
            key += std::to_string(text.size()) + ':' + text;
        }
    }
    return key;
}

/// The smallest power of two not below `count`.
std::size_t PaddedCount(std::size_t count) {
    std::size_t padded = 1;
    while (padded < count)
        padded *= 2;
    return padded;
}

} // namespace

namespace {

/// The distinct links (master values of the link columns) of the masters, and for each master
/// the index of its link; -1 for a master whose link holds a null, which matches nothing, as
/// "column = NULL" does. `valueOf(m, column)` is master m's value of a select column.
template <class TValueOf>
void GatherLinks(std::size_t masterCount, const std::vector<int>& columns, TValueOf valueOf,
                 std::vector<std::vector<Variant>>& links, std::vector<int>& linkOfMaster) {
    // Masters keep -1 until a full, non-blank link is found for them.
    linkOfMaster.assign(masterCount, -1);
    std::unordered_map<std::string, int> known;
    for (std::size_t m = 0; m < masterCount; ++m) {
        std::vector<Variant> link;
        for (int column : columns)
            link.push_back(valueOf(m, static_cast<std::size_t>(column)));
        // One blank value is enough to skip a master: its nested rows are an empty list.
        if (std::any_of(link.begin(), link.end(), [](const Variant& v) { return v.IsBlank(); }))
            continue;
        // Masters with exactly equal links share one entry; links are numbered in the order they
        // first appear among the masters.
        auto [entry, added] = known.emplace(ExactLink(link), static_cast<int>(links.size()));
        linkOfMaster[m] = entry->second;
        if (added)
            links.push_back(std::move(link));
    }
}

// How a nested read takes its rows from a cursor and finds their link values.
bool NextNestedRow(TSqlCursor& cursor, const TPacketLayout&, TSqlRow& row) {
    return cursor.Next(row);
}
// For cell rows the cursor builds each cell with its field's type from the layout; together with
// the overload above, the templates below can read either kind of row.
bool NextNestedRow(TSqlCursor& cursor, const TPacketLayout& fields, TDataRow& row) {
    return cursor.NextCells(row, fields);
}
Variant LinkValue(const TSqlRow& row, const TPacketLayout&, std::size_t column) {
    return row[column];
}
// A link value read from cells goes through VariantFromCell with the field's type, as the masters'
// values do in NestedCells, so both sides compare in the same form.
Variant LinkValue(const TDataRow& row, const TPacketLayout& fields, std::size_t column) {
    return VariantFromCell(row[column], fields[column].DataType);
}

} // namespace

// Returns one array of nested rows per master, in master order. Distinct links are read once, so
// masters with equal links get the same array.
std::vector<Variant> TSqlProvider::NestedRows(const TShapeDetail& detail,
                                              const std::vector<TSqlRow>& masters) {
    std::vector<std::vector<Variant>> links;
    std::vector<int> linkOfMaster;
    GatherLinks(
        masters.size(), detail.MasterColumns,
        [&](std::size_t m, std::size_t column) { return masters[m][column]; }, links, linkOfMaster);
    // Gives one list of rows per entry of `links`, in the same order.
    std::vector<std::vector<TSqlRow>> linkRows = ReadNestedRows<TSqlRow>(detail, links);

    // The nested rows of all masters are made packet rows together, so their own nested
    // rows are read in batches too.
    std::vector<TSqlRow> found;
    // Rows are gathered link by link, so consecutive slices of foundRows, each as long as its
    // link's row count, belong to the links in order.
    for (std::vector<TSqlRow>& rows : linkRows)
        std::move(rows.begin(), rows.end(), std::back_inserter(found));
    std::vector<Variant> foundRows = RowsOfPacket(*detail.Shape, found);
    std::vector<Variant> perLink;
    perLink.reserve(links.size());
    std::size_t next = 0;
    for (const std::vector<TSqlRow>& rows : linkRows) {
        std::vector<Variant> items(std::make_move_iterator(foundRows.begin() + next),
                                   std::make_move_iterator(foundRows.begin() + next + rows.size()));
        next += rows.size();
        perLink.push_back(VarArrayOf(std::move(items)));
    }
    std::vector<Variant> result;
    result.reserve(masters.size());
    // Masters sharing a link get copies of the same Variant; by Variant's rules the array is
    // shared until one copy is changed.
    for (int link : linkOfMaster)
        result.push_back(link < 0 ? VarArrayOf(std::vector<Variant>())
                                  : perLink[static_cast<std::size_t>(link)]);
    return result;
}

// Masters with a blank link get a count of 0 and no rows. The others get their link's rows
// appended in master order, and Counts records how many, so a reader can split Rows by the counts.
TNestedCells TSqlProvider::NestedCells(const TShape& master, const TShapeDetail& detail,
                                       const std::vector<TDataRow>& masters) {
    std::vector<std::vector<Variant>> links;
    std::vector<int> linkOfMaster;
    GatherLinks(
        masters.size(), detail.MasterColumns,
        [&](std::size_t m, std::size_t column) {
            return LinkValue(masters[m], master.Layout, column);
        },
        links, linkOfMaster);
    std::vector<std::vector<TDataRow>> linkRows = ReadNestedRows<TDataRow>(detail, links);

    // Masters sharing a link (equal link values) each get the link's rows: copies, and the
    // rows themselves for the last of them.
    std::vector<std::size_t> lastMaster(links.size(), 0);
    for (std::size_t m = 0; m < masters.size(); ++m)
        if (linkOfMaster[m] >= 0)
            lastMaster[static_cast<std::size_t>(linkOfMaster[m])] = m;
    TNestedCells nested;
    nested.Counts.reserve(masters.size());
    for (std::size_t m = 0; m < masters.size(); ++m) {
        if (linkOfMaster[m] < 0) {
            nested.Counts.push_back(0);
            continue;
        }
        auto link = static_cast<std::size_t>(linkOfMaster[m]);
        std::vector<TDataRow>& rows = linkRows[link];
        nested.Counts.push_back(static_cast<std::uint32_t>(rows.size()));
        if (lastMaster[link] == m)
            std::move(rows.begin(), rows.end(), std::back_inserter(nested.Rows));
        else
            nested.Rows.insert(nested.Rows.end(), rows.begin(), rows.end());
    }
    // The nested rows of all masters read their own nested rows together, in batches too.
    for (const TShapeDetail& below : detail.Shape->Details)
        nested.Nested.push_back(NestedCells(*detail.Shape, below, nested.Rows));
    return nested;
}

// Reads the rows of every link, batching the links whose rows can be sorted back to them and
// reading the rest one by one. Returns one list per link, in link order.
template <class TRow>
std::vector<std::vector<TRow>>
TSqlProvider::ReadNestedRows(const TShapeDetail& detail,
                             const std::vector<std::vector<Variant>>& links) {
    const TShape& shape = *detail.Shape;
    // The select columns holding the link: a row read for several links goes to the link
    // its values match.
    std::vector<int> linkColumns;
    // Each detail column maps to the first nested select column that writes it; a detail column no
    // select column writes is left out.
    for (const std::string& name : detail.DetailColumns) {
        auto written = std::find_if(shape.WriteNames.begin(), shape.WriteNames.end(),
                                    [&](const std::string& w) { return SameText(w, name); });
        if (written != shape.WriteNames.end())
            linkColumns.push_back(static_cast<int>(written - shape.WriteNames.begin()));
    }
    // Only when every detail column appears in the nested select can a row read for several links
    // be matched to one of them.
    bool rowsTellLinks = linkColumns.size() == detail.DetailColumns.size();

    // Links the coarse form cannot tell apart (or all, when the rows do not show their link)
    // are read one by one; the others in batches.
    std::vector<std::string> loose;
    std::unordered_map<std::string, int> looseCount;
    // Links with the same coarse form, for example Integer 5 and text "5", cannot be told apart by
    // a row's values, so each of them is read alone.
    for (const std::vector<Variant>& link : links)
        ++looseCount[loose.emplace_back(LooseLink(link))];
    std::vector<std::size_t> batched;
    std::vector<std::size_t> alone;
    for (std::size_t i = 0; i < links.size(); ++i)
        (rowsTellLinks && looseCount[loose[i]] == 1 ? batched : alone).push_back(i);

    std::vector<std::vector<TRow>> rows(links.size());
    auto readAlone = [&](std::size_t link) {
        ReadNestedBatch(detail, links, {link}, linkColumns, rows);
    };
    // At most 128 links per select. If a batch meets a row it cannot place, its partial rows have
    // been cleared and each of its links is read again alone.
    for (std::size_t start = 0; start < batched.size(); start += nestedBatchLimit) {
        std::vector<std::size_t> batch(
            batched.begin() + static_cast<std::ptrdiff_t>(start),
            batched.begin() +
                static_cast<std::ptrdiff_t>(std::min(batched.size(), start + nestedBatchLimit)));
        if (!ReadNestedBatch(detail, links, batch, linkColumns, rows))
            std::for_each(batch.begin(), batch.end(), readAlone);
    }
    // Links read alone need no matching, since every row of such a select belongs to its one link.
    std::for_each(alone.begin(), alone.end(), readAlone);
    return rows;
}

// Reads the rows of a batch of links in one select and returns false as soon as a row's link
// values match none of the batch. A batch of 5 pads to 8: eight copies of "(T.\"A\" = ?)" joined
// by OR, with the last three bound to Null, which matches nothing.
template <class TRow>
bool TSqlProvider::ReadNestedBatch(const TShapeDetail& detail,
                                   const std::vector<std::vector<Variant>>& links,
                                   const std::vector<std::size_t>& batch,
                                   const std::vector<int>& linkColumns,
                                   std::vector<std::vector<TRow>>& rows) {
    const TShape& shape = *detail.Shape;
    std::size_t padded = PaddedCount(batch.size());
    std::string one = "(" + LinkCondition(shape, detail.DetailColumns) + ")";
    std::vector<std::string> alternatives(padded, one);
    // The detail provider's own parameters come first, matching their place in front of the link
    // condition in ComposeSelect.
    TSqlParams params = shape.Def->Params;
    std::unordered_map<std::string, std::size_t> linkOfLoose;
    for (std::size_t i = 0; i < padded; ++i) {
        if (i < batch.size()) {
            const std::vector<Variant>& link = links[batch[i]];
            params.insert(params.end(), link.begin(), link.end());
            // Links in a batch of more than one have distinct coarse forms (ReadNestedRows batches
            // only those), so each coarse form points to exactly one link.
            linkOfLoose.emplace(LooseLink(link), batch[i]);
        } else {
            params.insert(params.end(), detail.DetailColumns.size(), Variant::Null());
        }
    }
    std::unique_ptr<TSqlCursor> cursor = connection_.OpenQuery(
        ComposeSelect(shape, "", "", "(" + Join(alternatives, " OR ") + ")"), params);
    TRow row;
    std::vector<Variant> rowLink(linkColumns.size());
    while (NextNestedRow(*cursor, shape.Layout, row)) {
        // With one link in the batch every row belongs to it, which is how links are read when
        // rows do not carry their link columns.
        std::size_t link = batch.front();
        if (batch.size() > 1) {
            for (std::size_t c = 0; c < linkColumns.size(); ++c)
                rowLink[c] = LinkValue(row, shape.Layout, static_cast<std::size_t>(linkColumns[c]));
            auto found = linkOfLoose.find(LooseLink(rowLink));
            if (found == linkOfLoose.end()) { // the engine's equality is looser than ours
                // The rows already placed are cleared so that reading the links alone starts from
                // empty lists.
                for (std::size_t i : batch)
                    rows[i].clear();
                return false;
            }
            link = found->second;
        }
        rows[link].push_back(std::move(row));
    }
    return true;
}

// ---- writing
// -----------------------------------------------------------------------------------------------

/// How the fields of a client's delta map onto a shape, and the plans of its nested rows.
struct TSqlProvider::TApplyPlan {
    // The shape the plan maps onto; nested plans point to the detail shapes.
    const TShape* Shape = nullptr;
    // The layout of the client's delta; the plan must not outlive it.
    const TPacketLayout* Layout = nullptr;
    std::vector<int> ClientOf; ///< select column -> client field, -1 when the client lacks it
    std::vector<std::pair<int, std::unique_ptr<TApplyPlan>>> Nested; ///< by client field
    /// Statement texts by row shape (which columns a row writes and compares, which values
    /// as read are null): rows of one shape share the text, composed once per apply.
    mutable std::unordered_map<std::string, std::string> Texts;
    /// The statement of the row being written and the key of its shape, kept between rows
    /// so a row allocates nothing of its own.
    mutable TRowStatement Statement;
    // Rebuilt for each row by ComposeInsert or ComposeChange, and used to look the text up in
    // Texts.
    mutable std::string ShapeKey;

    // Linear search of the nested plans by client field index; null when that field is not a
    // nested DataSet.
    const TApplyPlan* NestedAt(std::size_t field) const {
        for (const auto& [index, plan] : Nested)
            if (index == static_cast<int>(field))
                return plan.get();
        return nullptr;
    }
    /// The value of a select column in a row of client values (Empty when the client lacks it).
    const Variant& ValueOf(const std::vector<Variant>& values, std::size_t column) const {
        // Returned by reference for select columns the client lacks, so the result is always valid
        // to read.
        static const Variant missing;
        int client = ClientOf[column];
        return client >= 0 && static_cast<std::size_t>(client) < values.size()
                   ? values[static_cast<std::size_t>(client)]
                   : missing;
    }
};

/// One delta row as its statements read it, by select column (Empty where the row gives no
/// value or the client lacks the field).
class TSqlProvider::TRowValues {
public:
    virtual ~TRowValues() = default;
    // Inserted, modified, deleted or unmodified; this decides which statement is composed and
    // which values are used as key.
    virtual TDeltaStatus Status() const = 0;
    /// The value as read.
    virtual TSqlValue Old(std::size_t column) const = 0;
    /// The value to be written.
    virtual TSqlValue New(std::size_t column) const = 0;
};

/// A row of a delta that came as a Variant; the values are read where they are.
class TSqlProvider::TVariantRowValues : public TRowValues {
public:
    // Inserted rows have no old values, so Old gives an empty TSqlValue; both value lists are
    // referenced in place, so the delta row must outlive this object.
    TVariantRowValues(const TApplyPlan& plan, const TDeltaRow& row)
        : plan_(plan), status_(row.Status),
          old_(row.Status == dlInserted ? nullptr : &PacketItems(row.OldValues, "old values")),
          new_(PacketItems(row.NewValues, "new values")) {}
    TDeltaStatus Status() const override { return status_; }
    TSqlValue Old(std::size_t column) const override {
        return old_ ? TSqlValue::Of(plan_.ValueOf(*old_, column)) : TSqlValue();
    }
    TSqlValue New(std::size_t column) const override {
        return TSqlValue::Of(plan_.ValueOf(new_, column));
    }

private:
    const TApplyPlan& plan_;
    TDeltaStatus status_;
    const std::vector<Variant>* old_;
    const std::vector<Variant>& new_;
};

namespace {

/// The parameter value of a cell, as VariantFromCell reads it; texts point into the row.
TSqlValue SqlValueOfCell(TCellView cell, TFieldType type) {
    // A null cell is Null whatever its field type. Boolean, BCD and date/time fields are decided
    // by the field type; the others by how the cell stores its value.
    TSqlValue value;
    if (cell.IsNull()) {
        value.Kind = TSqlValueKind::Null;
        return value;
    }
    switch (type) {
    case ftBoolean:
        value.Kind = TSqlValueKind::Boolean;
        // Any non-zero integer becomes 1.
        value.Whole = cell.AsInteger() != 0 ? 1 : 0;
        return value;
    case ftBCD: // kept scaled in the cell
        value.Kind = TSqlValueKind::Float;
        value.Real = VariantFromCell(cell, type).AsFloat();
        return value;
    case ftDate:
    case ftTime:
    case ftDateTime:
        value.Kind = TSqlValueKind::DateTime;
        value.Real = cell.AsFloat();
        return value;
    default:
        break;
    }
    switch (cell.CellKind()) {
    case TDataCell::ckInteger:
        value.Kind = TSqlValueKind::Integer;
        value.Whole = cell.AsInteger();
        break;
    case TDataCell::ckFloat:
        value.Kind = TSqlValueKind::Float;
        value.Real = cell.AsFloat();
        break;
    case TDataCell::ckBytes:
        value.Kind = TSqlValueKind::Text;
        value.Bytes = cell.AsBytes();
        break;
    case TDataCell::ckNull:
        value.Kind = TSqlValueKind::Null;
        break;
    }
    return value;
}

} // namespace

/// A changed row of a client in this process; the values are read from its cells.
class TSqlProvider::TCellRowValues : public TRowValues {
public:
    // Reads a client row directly from its cells. New gives an empty value for a field the row
    // does not change, so updates set only changed columns and inserts leave unchanged fields out.
    TCellRowValues(const std::vector<int>& clientOf, const TPacketLayout& layout,
                   const TCellDeltaRow& row)
        : clientOf_(clientOf), layout_(layout), row_(row) {}
    TDeltaStatus Status() const override { return row_.Status; }
    TSqlValue Old(std::size_t column) const override {
        int client = ClientField(row_.OldValues, column);
        return client < 0 ? TSqlValue() : ValueAt(*row_.OldValues, client);
    }
    TSqlValue New(std::size_t column) const override {
        int client = ClientField(row_.Values, column);
        if (client < 0 || !row_.Changes(static_cast<std::size_t>(client)))
            return TSqlValue();
        return ValueAt(*row_.Values, client);
    }

private:
    const std::vector<int>& clientOf_;
    const TPacketLayout& layout_;
    const TCellDeltaRow& row_;

    // -1 when there are no cells (as with Old for an inserted row), when the client lacks the
    // column, or when the index falls outside the cells.
    int ClientField(const TDataRow* cells, std::size_t column) const {
        int client = clientOf_[column];
        return cells && client >= 0 && static_cast<std::size_t>(client) < cells->size() ? client
                                                                                        : -1;
    }
    TSqlValue ValueAt(const TDataRow& cells, int client) const {
        auto field = static_cast<std::size_t>(client);
        return SqlValueOfCell(cells[field], layout_[field].DataType);
    }
};

// Maps each client field to a select column, or builds a nested plan for each DataSet field; a
// field the shape does not know raises DatabaseError. When two client fields name the same column,
// the later one wins in ClientOf.
std::unique_ptr<TSqlProvider::TApplyPlan>
TSqlProvider::BuildPlan(const TShape& shape, const TPacketLayout& layout) const {
    auto plan = std::make_unique<TApplyPlan>();
    plan->Shape = &shape;
    plan->Layout = &layout;
    plan->ClientOf.assign(shape.Columns.size(), -1);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const TPacketField& field = layout[i];
        if (field.DataType == ftDataSet) {
            const TShapeDetail* detail = shape.DetailByName(field.Name);
            if (!detail)
                DatabaseError("Provider '" + shape.Def->Name + "' has no nested rows '" +
                              field.Name + "'");
            plan->Nested.emplace_back(static_cast<int>(i),
                                      BuildPlan(*detail->Shape, field.Children));
            continue;
        }
        int column = shape.ColumnIndex(field.Name);
        if (column < 0)
            DatabaseError("Provider '" + shape.Def->Name + "' has no field '" + field.Name + "'");
        plan->ClientOf[static_cast<std::size_t>(column)] = static_cast<int>(i);
    }
    return plan;
}

namespace {

/// Whether a delta row carries changes of nested rows.
bool HasNestedChanges(const TDeltaRow& row) {
    // Nested deltas arrive as arrays at the positions of DataSet fields, so a non-empty array
    // among the new values means nested changes.
    if (!row.NewValues.IsArray())
        return false;
    const std::vector<Variant>& values = row.NewValues.Array().Items();
    return std::any_of(values.begin(), values.end(), [](const Variant& value) {
        return value.IsArray() && value.Array().Count() > 0;
    });
}

} // namespace

// Applies a delta packet in one transaction. Each row's failure is collected rather than raised,
// and FinishApply then commits or rolls back all rows. The plan is built before CloseCursor, so a
// delta whose fields the shape does not know raises without touching the fetch.
Variant TSqlProvider::ApplyUpdates(const Variant& delta, int maxErrors, int& errorCount) {
    TShape& shape = Shape();
    TPacketLayout layout = LayoutFromVariant(PacketMetadata(delta));
    std::unique_ptr<TApplyPlan> plan = BuildPlan(shape, layout);
    // Unread rows of an open fetch are taken into memory before any write, so later packets still
    // deliver what the select had.
    CloseCursor();
    std::vector<TPacketError> errors;
    TSqlTransaction transaction(connection_);
    for (const Variant& value : PacketItems(PacketRows(delta), "delta rows")) {
        TPacketError error;
        if (!ApplyWholeDocument(*plan, DeltaRowFromVariant(value), error))
            errors.push_back(std::move(error));
    }
    FinishApply(transaction, errors, maxErrors, errorCount);
    return ErrorsToVariant(errors);
}

std::vector<TPacketError> TSqlProvider::ApplyCells(const TPacketLayout& layout,
                                                   const std::vector<TCellDeltaRow>& rows,
                                                   int maxErrors, int& errorCount) {
    TShape& shape = Shape();
    std::unique_ptr<TApplyPlan> plan = BuildPlan(shape, layout);
    CloseCursor();
    std::vector<TPacketError> errors;
    TSqlTransaction transaction(connection_);
    const TProviderDef& def = *shape.Def;
    for (const TCellDeltaRow& row : rows) {
        TPacketError error;
        // A single row goes from the cells to its statement; a document with nested rows or a
        // row the server's hooks see takes the general way, as a DeltaRow.
        bool general = !row.Nested.empty() || row.Status == dlUnmodified ||
                       (row.Status == dlInserted && def.BeforeInsert) ||
                       (row.Status == dlModified && def.BeforeUpdate);
        bool ok = false;
        if (general) {
            ok = ApplyWholeDocument(*plan, DeltaRowOfCells(layout, row), error);
        } else {
            // ApplyRow does not set RecordId itself; ApplyDocument does so on the general path.
            error.RecordId = row.RecordId;
            ok = ApplyRow(*plan, TCellRowValues(plan->ClientOf, layout, row), error);
        }
        if (!ok)
            errors.push_back(std::move(error));
    }
    FinishApply(transaction, errors, maxErrors, errorCount);
    return errors;
}

// Nested rows are applied by ApplyDocument, not by this method, so the document savepoint never
// nests inside itself.
bool TSqlProvider::ApplyWholeDocument(const TApplyPlan& plan, const TDeltaRow& row,
                                      TPacketError& error) {
    // A single row fails as a whole; a row with nested rows needs a savepoint to undo.
    bool nested = HasNestedChanges(row);
    if (nested)
        connection_.Savepoint(documentSavepoint);
    bool ok = ApplyDocument(plan, row, error);
    if (nested && !ok)
        connection_.RollbackToSavepoint(documentSavepoint);
    // Released on success and after a rollback alike, so the next document can set a savepoint
    // with the same name.
    if (nested)
        connection_.ReleaseSavepoint(documentSavepoint);
    return ok;
}

// errorCount adds up Count() of each error, which can cover nested errors too; ApplyWasCommitted
// then decides against maxErrors whether the whole apply stands.
void TSqlProvider::FinishApply(TSqlTransaction& transaction,
                               const std::vector<TPacketError>& errors, int maxErrors,
                               int& errorCount) {
    errorCount = 0;
    for (const TPacketError& error : errors)
        errorCount += error.Count();
    if (ApplyWasCommitted(maxErrors, errorCount))
        transaction.Commit();
    else
        transaction.Rollback();
}

// Takes the row by value because PrepareInsert may replace its new values. A deleted row removes
// its nested rows first and then itself. Inserted and modified rows are written before their
// nested rows. An unmodified row only carries nested changes. Failing nested rows are recorded
// under their field index and make the document fail.
bool TSqlProvider::ApplyDocument(const TApplyPlan& plan, TDeltaRow row, TPacketError& error) {
    error.RecordId = row.RecordId;
    if (row.Status == dlInserted && !PrepareInsert(plan, row, error))
        return false;
    if (row.Status == dlModified && !PrepareUpdate(plan, row, error))
        return false;
    bool ok = true;
    auto applyNested = [&] {
        const std::vector<Variant>& newValues = PacketItems(row.NewValues, "new values");
        for (std::size_t i = 0; i < newValues.size(); ++i) {
            const TApplyPlan* nestedPlan = plan.NestedAt(i);
            if (!nestedPlan || newValues[i].IsBlank())
                continue;
            std::vector<TPacketError> nestedErrors;
            for (const Variant& value : PacketItems(newValues[i], "nested delta rows")) {
                TDeltaRow nestedRow = DeltaRowFromVariant(value);
                // A nested row inserted under an inserted master gets the master's link values as
                // the client sent them (or as BeforeInsert set them), wherever the master has a
                // value.
                if (row.Status == dlInserted && nestedRow.Status == dlInserted)
                    TakeLinkValues(plan, i, row, *nestedPlan, nestedRow);
                TPacketError nestedError;
                if (!ApplyDocument(*nestedPlan, std::move(nestedRow), nestedError))
                    nestedErrors.push_back(std::move(nestedError));
            }
            if (!nestedErrors.empty()) {
                error.Nested.emplace_back(static_cast<int>(i), std::move(nestedErrors));
                ok = false;
            }
        }
    };
    if (row.Status == dlDeleted) { // nested rows go first
        applyNested();
        return ok && ApplyRow(plan, TVariantRowValues(plan, row), error);
    }
    if (row.Status != dlUnmodified)
        ok = ApplyRow(plan, TVariantRowValues(plan, row), error);
    if (ok)
        applyNested();
    return ok;
}

// The BeforeInsert hook may change the values, which then replace the row's new values. An
// Exception from the hook refuses the row with recRefused and Null current values, and nothing is
// written.
bool TSqlProvider::PrepareInsert(const TApplyPlan& plan, TDeltaRow& row, TPacketError& error) {
    const auto& beforeInsert = plan.Shape->Def->BeforeInsert;
    if (!beforeInsert)
        return true;
    std::vector<Variant> values = PacketItems(row.NewValues, "new values");
    try {
        beforeInsert(*plan.Layout, values);
    } catch (const Exception& refusal) {
        error.ErrorCode = recRefused;
        error.Message = refusal.Message();
        error.Context = "Inserting into " + plan.Shape->Def->TableName;
        error.CurrentValues = Variant::Null();
        return false;
    }
    row.NewValues = VarArrayOf(std::move(values));
    return true;
}

// The BeforeUpdate hook may refuse the row by raising Exception; nothing it does changes the row's
// values here.
bool TSqlProvider::PrepareUpdate(const TApplyPlan& plan, const TDeltaRow& row,
                                 TPacketError& error) {
    const auto& beforeUpdate = plan.Shape->Def->BeforeUpdate;
    if (!beforeUpdate)
        return true;
    try {
        beforeUpdate(*plan.Layout, PacketItems(row.OldValues, "old values"),
                     PacketItems(row.NewValues, "new values"));
    } catch (const Exception& refusal) {
        error.ErrorCode = recRefused;
        error.Message = refusal.Message();
        error.Context = "Updating " + plan.Shape->Def->TableName;
        error.CurrentValues = Variant::Null();
        return false;
    }
    return true;
}

// Looks up the detail by the field's name, and each detail column among the nested select's column
// names. Blank master values and fields the nested client lacks or has no room for are left as
// they are.
void TSqlProvider::TakeLinkValues(const TApplyPlan& master, std::size_t field,
                                  const TDeltaRow& masterRow, const TApplyPlan& nested,
                                  TDeltaRow& nestedRow) const {
    const TShapeDetail* detail = master.Shape->DetailByName((*master.Layout)[field].Name);
    const std::vector<Variant>& masterValues = PacketItems(masterRow.NewValues, "new values");
    std::vector<Variant> values = PacketItems(nestedRow.NewValues, "new values");
    for (std::size_t k = 0; k < detail->MasterColumns.size(); ++k) {
        const Variant& value =
            master.ValueOf(masterValues, static_cast<std::size_t>(detail->MasterColumns[k]));
        int column = nested.Shape->ColumnIndex(detail->DetailColumns[k]);
        int client = column < 0 ? -1 : nested.ClientOf[static_cast<std::size_t>(column)];
        if (!value.IsBlank() && client >= 0 && static_cast<std::size_t>(client) < values.size())
            values[static_cast<std::size_t>(client)] = value;
    }
    nestedRow.NewValues = VarArrayOf(std::move(values));
}

namespace {

/// "col = ?" with the value bound, or "col IS NULL".
void AddComparison(const TSqlConnection& connection, const std::string& column,
                   const Variant& value, std::vector<std::string>& parts, TSqlParams& params) {
    // A blank value is compared with IS NULL and binds nothing, so the bound values always match
    // the "?" placeholders.
    if (value.IsBlank()) {
        parts.push_back(connection.QuoteIdentifier(column) + " IS NULL");
        return;
    }
    parts.push_back(connection.QuoteIdentifier(column) + " = ?");
    params.push_back(value);
}

/// Adds a column to the key of a row's shape: its number and what follows it.
void AppendShapeColumn(std::string& key, std::size_t column, char mark) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, column).ptr;
    key.append(digits, end);
    key += mark;
}

constexpr const char* rowSavepoint = "cln_row";

/// FLAG counts saves from 0 to 999 and then starts again, as the data modules count them.
std::string FlagAdvance(const std::string& flag) {
    // 998 becomes 999, 999 becomes 0, and NULL becomes 1.
    return "(COALESCE(" + flag + ", 0) + 1) % 1000";
}

/// What the client is told a row's statement was doing.
std::string ContextOf(TDeltaStatus status, const std::string& table) {
    switch (status) {
    case dlInserted:
        return "Inserting into " + table;
    case dlDeleted:
        return "Deleting from " + table;
    default:
        return "Updating " + table;
    }
}

bool IsKeyColumn(const std::vector<int>& keys, std::size_t column) {
    return std::find(keys.begin(), keys.end(), static_cast<int>(column)) != keys.end();
}

} // namespace

// The key as read; for an inserted row every value comes out Empty.
std::vector<Variant> TSqlProvider::OldKey(const TApplyPlan& plan, const TRowValues& row) const {
    std::vector<Variant> keyValues;
    for (int key : plan.Shape->Keys)
        keyValues.push_back(row.Old(static_cast<std::size_t>(key)).ToVariant());
    return keyValues;
}

// A deleted row uses its values as read. Other rows use the new values, and a modified row falls
// back to a value as read for each key column it does not change. A modified row that changes only
// NAME is found by its old key.
std::vector<Variant> TSqlProvider::NewKey(const TApplyPlan& plan, const TRowValues& row) const {
    std::vector<Variant> keyValues;
    for (int key : plan.Shape->Keys) {
        auto column = static_cast<std::size_t>(key);
        TSqlValue value = row.Status() == dlDeleted ? row.Old(column) : row.New(column);
        if (value.IsEmpty() && row.Status() != dlInserted)
            value = row.Old(column);
        keyValues.push_back(value.ToVariant());
    }
    return keyValues;
}

// Inserts only writable columns with a non-blank new value and leaves the rest to the table's
// defaults. Both loops walk the columns in the same order, so placeholders and parameters match.
// The text is composed only for a shape key not yet in Texts, and with no columns it becomes
// DEFAULT VALUES.
void TSqlProvider::ComposeInsert(const TApplyPlan& plan, const TRowValues& row,
                                 TRowStatement& statement) const {
    const TShape& shape = *plan.Shape;
    const std::string& table = shape.Def->TableName;
    std::string& shapeKey = plan.ShapeKey;
    shapeKey.assign("I");
    statement.Params.clear();
    for (std::size_t c = 0; c < shape.Columns.size(); ++c) {
        if (shape.WriteNames[c].empty())
            continue;
        TSqlValue value = row.New(c);
        if (value.IsBlank())
            continue;
        AppendShapeColumn(shapeKey, c, ',');
        statement.Params.push_back(value);
    }
    auto text = plan.Texts.find(shapeKey);
    if (text == plan.Texts.end()) {
        std::vector<std::string> columns;
        for (std::size_t c = 0; c < shape.Columns.size(); ++c)
            if (!shape.WriteNames[c].empty() && !row.New(c).IsBlank())
                columns.push_back(connection_.QuoteIdentifier(shape.WriteNames[c]));
        text =
            plan.Texts
                .emplace(shapeKey,
                         columns.empty()
                             ? "INSERT INTO " + table + " DEFAULT VALUES"
                             : "INSERT INTO " + table + " (" + Join(columns, ", ") + ") VALUES (" +
                                   Join(std::vector<std::string>(columns.size(), "?"), ", ") + ")")
                .first;
    }
    statement.Sql = &text->second;
}

// Returns false for an update that sets nothing and leaves FLAG alone; ApplyRow counts that as
// done.
bool TSqlProvider::ComposeChange(const TApplyPlan& plan, const TRowValues& row,
                                 TRowStatement& statement) const {
    const TShape& shape = *plan.Shape;
    if (shape.Keys.empty())
        DatabaseError("Provider '" + shape.Def->Name + "' has no key fields to find rows by");
    bool updating = row.Status() == dlModified;
    bool clientHasFlag =
        shape.Flag >= 0 && plan.ClientOf[static_cast<std::size_t>(shape.Flag)] >= 0;
    // The shape's key: the columns set, '|', then the columns compared, each marked 'n' when
    // its value as read is null (compared by IS NULL, nothing bound).
    std::string& shapeKey = plan.ShapeKey;
    shapeKey.assign(updating ? "U" : "D");
    statement.Params.clear();
    bool anySet = false;
    // A Null new value is set (the column becomes NULL); an Empty one means unchanged and is
    // skipped.
    for (std::size_t c = 0; c < shape.Columns.size() && updating; ++c) {
        if (shape.WriteNames[c].empty() || plan.ClientOf[c] < 0 ||
            static_cast<int>(c) == shape.Flag)
            continue;
        TSqlValue value = row.New(c);
        if (value.IsEmpty())
            continue;
        AppendShapeColumn(shapeKey, c, ',');
        statement.Params.push_back(value);
        anySet = true;
    }
    bool flagChanged =
        clientHasFlag && updating && !row.New(static_cast<std::size_t>(shape.Flag)).IsEmpty();
    // A modified row that changes only FLAG still gets an update, so the server advances the
    // count.
    if (updating && !anySet && !flagChanged)
        return false;
    shapeKey += '|';
    auto compare = [&](std::size_t c) {
        TSqlValue value = row.Old(c);
        AppendShapeColumn(shapeKey, c, value.IsBlank() ? 'n' : ',');
        if (!value.IsBlank())
            statement.Params.push_back(value);
    };
    for (int key : shape.Keys)
        compare(static_cast<std::size_t>(key));
    // With FLAG in the client, the key and FLAG alone show whether someone else saved the row
    // since it was read. Otherwise every changed column's value as read is compared as well (every
    // client column for a delete).
    if (clientHasFlag) {
        compare(static_cast<std::size_t>(shape.Flag));
    } else { // the values as read of the columns changed (of every column for a delete)
        for (std::size_t c = 0; c < shape.Columns.size(); ++c)
            if (!shape.WriteNames[c].empty() && plan.ClientOf[c] >= 0 &&
                !IsKeyColumn(shape.Keys, c) && (!updating || !row.New(c).IsEmpty()))
                compare(c);
    }
    // The shape key records every choice ChangeText makes, so one cached text fits every row with
    // that key. Any change to one of these loops needs the same change in ChangeText.
    auto text = plan.Texts.find(shapeKey);
    if (text == plan.Texts.end())
        text = plan.Texts.emplace(shapeKey, ChangeText(plan, row)).first;
    statement.Sql = &text->second;
    return true;
}

// Composes only the text, repeating ComposeChange's choices; the parameters AddComparison gathers
// here are dropped, because ComposeChange binds them. setParts is never empty here, since
// ComposeChange returns false before a text is needed for an update that sets nothing.
std::string TSqlProvider::ChangeText(const TApplyPlan& plan, const TRowValues& row) const {
    const TShape& shape = *plan.Shape;
    bool updating = row.Status() == dlModified;
    bool clientHasFlag =
        shape.Flag >= 0 && plan.ClientOf[static_cast<std::size_t>(shape.Flag)] >= 0;
    std::vector<std::string> setParts;
    std::vector<std::string> whereParts;
    TSqlParams unused;
    auto compare = [&](std::size_t c) {
        AddComparison(connection_, shape.WriteNames[c], row.Old(c).ToVariant(), whereParts, unused);
    };
    for (std::size_t c = 0; c < shape.Columns.size() && updating; ++c)
        if (!shape.WriteNames[c].empty() && plan.ClientOf[c] >= 0 &&
            static_cast<int>(c) != shape.Flag && !row.New(c).IsEmpty())
            setParts.push_back(connection_.QuoteIdentifier(shape.WriteNames[c]) + " = ?");
    // The table's FLAG is advanced on every update, whether or not the client has the field.
    if (updating && shape.Flag >= 0) { // the server counts the save, whatever the client sent
        std::string flag =
            connection_.QuoteIdentifier(shape.WriteNames[static_cast<std::size_t>(shape.Flag)]);
        setParts.push_back(flag + " = " + FlagAdvance(flag));
    }
    for (int key : shape.Keys)
        compare(static_cast<std::size_t>(key));
    if (clientHasFlag) {
        compare(static_cast<std::size_t>(shape.Flag));
    } else {
        for (std::size_t c = 0; c < shape.Columns.size(); ++c)
            if (!shape.WriteNames[c].empty() && plan.ClientOf[c] >= 0 &&
                !IsKeyColumn(shape.Keys, c) && (!updating || !row.New(c).IsEmpty()))
                compare(c);
    }
    const std::string& table = shape.Def->TableName;
    return updating ? "UPDATE " + table + " SET " + Join(setParts, ", ") + " WHERE " +
                          Join(whereParts, " AND ")
                    : "DELETE FROM " + table + " WHERE " + Join(whereParts, " AND ");
}

// Success without a fixed condition means exactly one changed row and no refusal. With a fixed
// condition the statement runs under a savepoint and is undone when it changes anything other than
// exactly one row or leaves the row outside the condition. Every other outcome is turned into an
// error by ClassifyOutcome.
bool TSqlProvider::ApplyRow(const TApplyPlan& plan, const TRowValues& row, TPacketError& error) {
    TDeltaStatus status = row.Status();
    bool inserting = status == dlInserted;
    TRowStatement& statement = plan.Statement;
    if (inserting)
        ComposeInsert(plan, row, statement);
    else if (!ComposeChange(plan, row, statement))
        return true; // nothing changed

    TRowOutcome outcome;
    if (plan.Shape->Def->Where.empty()) {
        outcome = RunRowStatement(statement);
        if (outcome.ChangedRows == 1 && !outcome.Refusal)
            return true;
    } else { // a provider with a fixed condition writes none of the rows it does not serve
        connection_.Savepoint(rowSavepoint);
        outcome = RunWithinCondition(plan, status, statement,
                                     inserting ? std::vector<Variant>() : OldKey(plan, row),
                                     NewKey(plan, row));
        if (outcome.ChangedRows != 1 || outcome.Refusal)
            connection_.RollbackToSavepoint(rowSavepoint);
        connection_.ReleaseSavepoint(rowSavepoint);
    }
    // An inserted row is looked up by its new key, any other row by its key as read, to fill the
    // error's current values.
    return ClassifyOutcome(plan, status, outcome, inserting ? NewKey(plan, row) : OldKey(plan, row),
                           error);
}

// An ESqlError becomes a refusal worded by the guard; other exceptions pass through to the caller.
TSqlProvider::TRowOutcome TSqlProvider::RunRowStatement(const TRowStatement& statement) {
    TRowOutcome outcome;
    try {
        outcome.ChangedRows = connection_.ExecuteValues(*statement.Sql, statement.Params);
    } catch (const ESqlError& sqlError) {
        outcome.Refusal = guard_->FailureText(sqlError);
    }
    return outcome;
}

// Before the statement, a stored row that the provider's select cannot see is refused, and nothing
// runs. After it, the row written must still be visible through the select by its new key. With
// Where "ACTIVE = 1", an update that sets ACTIVE to 0 is refused, and ApplyRow rolls it back.
TSqlProvider::TRowOutcome TSqlProvider::RunWithinCondition(const TApplyPlan& plan,
                                                           TDeltaStatus status,
                                                           const TRowStatement& statement,
                                                           const std::vector<Variant>& oldKey,
                                                           const std::vector<Variant>& newKey) {
    static const std::string outside = "The row is not one of the rows this provider serves";
    TRowOutcome outcome;
    if (status != dlInserted && !CurrentRow(plan, oldKey).IsArray() &&
        StoredRowExists(plan, oldKey)) {
        outcome.Refusal = outside;
        return outcome;
    }
    outcome = RunRowStatement(statement);
    if (outcome.ChangedRows == 1 && status != dlDeleted && !CurrentRow(plan, newKey).IsArray())
        outcome.Refusal = outside;
    return outcome;
}

// Looks in the table itself, without the provider's joins or Where, so it finds rows the
// provider's select does not show.
bool TSqlProvider::StoredRowExists(const TApplyPlan& plan, const std::vector<Variant>& keyValues) {
    const TShape& shape = *plan.Shape;
    std::vector<std::string> where;
    TSqlParams params;
    for (std::size_t k = 0; k < shape.Keys.size(); ++k)
        AddComparison(connection_, shape.WriteNames[static_cast<std::size_t>(shape.Keys[k])],
                      keyValues[k], where, params);
    return !connection_
                .Query("SELECT 1 FROM " + shape.Def->TableName + " WHERE " + Join(where, " AND "),
                       params)
                .Rows.empty();
}

// Checks in this order: refusal, exactly one row, more than one row, then zero rows. With zero
// rows, a row still found by its key means it was changed since it was read; a row not found means
// it was deleted. A failure to read the current values leaves them Null.
bool TSqlProvider::ClassifyOutcome(const TApplyPlan& plan, TDeltaStatus status,
                                   const TRowOutcome& outcome,
                                   const std::vector<Variant>& keyValues, TPacketError& error) {
    const std::string& table = plan.Shape->Def->TableName;
    auto fail = [&](int code, const std::string& message) {
        error.ErrorCode = code;
        error.Message = message;
        error.Context = ContextOf(status, table);
        try {
            error.CurrentValues = CurrentRow(plan, keyValues);
        } catch (const EDatabaseError&) {
            error.CurrentValues = Variant::Null();
        }
        return false;
    };
    if (outcome.Refusal)
        return fail(recRefused, *outcome.Refusal);
    if (outcome.ChangedRows == 1)
        return true;
    if (outcome.ChangedRows > 1)
        return fail(recRefused, "The key of table " + table + " is not unique: " +
                                    IntToStr(outcome.ChangedRows) + " rows would change");
    if (CurrentRow(plan, keyValues).IsArray())
        return fail(recChanged, "The row was changed by another user since it was read");
    return fail(recNotFound, "The row was deleted by another user since it was read");
}

// Reads a row through the provider's own select (joins and Where included), located by its key.
// Returns Null when there is no key, when a key value is blank or when nothing is found. Values
// are placed at the client's field positions, and nested DataSet fields stay Empty.
Variant TSqlProvider::CurrentRow(const TApplyPlan& plan, const std::vector<Variant>& keyValues) {
    const TShape& shape = *plan.Shape;
    if (shape.Keys.empty() || std::any_of(keyValues.begin(), keyValues.end(),
                                          [](const Variant& value) { return value.IsBlank(); }))
        return Variant::Null();
    std::vector<std::string> keyColumns;
    for (int key : shape.Keys)
        keyColumns.push_back(shape.WriteNames[static_cast<std::size_t>(key)]);
    TSqlResult result =
        connection_.Query(ComposeSelect(shape, "", "", LinkCondition(shape, keyColumns)),
                          SelectParams(*shape.Def, keyValues));
    if (result.Rows.empty())
        return Variant::Null();
    const TSqlRow& found = result.Rows.front();
    std::vector<Variant> values(plan.Layout->size());
    for (std::size_t column = 0; column < shape.Columns.size(); ++column)
        if (plan.ClientOf[column] >= 0)
            values[static_cast<std::size_t>(plan.ClientOf[column])] = found[column];
    return VarArrayOf(std::move(values));
}

// ---- the server
// ----------------------------------------------------------------------------------------------

TProviderServer::TProviderServer(TSqlConnection& connection) : connection_(connection) {}

// Passes the guard to every existing provider; AddProvider gives it to providers added later.
void TProviderServer::SetGuard(TProviderGuard* guard) {
    guard_ = guard;
    for (auto& [name, provider] : providers_)
        provider->SetGuard(guard);
}

// Names are kept upper-cased, so they match case-insensitively; an empty name and a name already
// in use both raise DatabaseError. The reference returned stays valid because the provider lives
// in its own heap object.
TSqlProvider& TProviderServer::AddProvider(TProviderDef def) {
    std::string key = UpperCase(def.Name);
    if (key.empty())
        DatabaseError("A provider needs a name");
    if (providers_.count(key))
        DatabaseError("Provider '" + def.Name + "' exists already");
    auto provider = std::make_unique<TSqlProvider>(connection_, std::move(def));
    provider->SetGuard(guard_);
    TSqlProvider& added = *provider;
    providers_.emplace(key, std::move(provider));
    return added;
}

TSqlProvider* TProviderServer::FindProvider(const std::string& name) const {
    auto found = providers_.find(UpperCase(name));
    return found == providers_.end() ? nullptr : found->second.get();
}

// Like FindProvider, but an unknown name raises DatabaseError.
TSqlProvider& TProviderServer::ProviderByName(const std::string& name) const {
    TSqlProvider* provider = FindProvider(name);
    if (!provider)
        DatabaseError("Provider '" + name + "' not found");
    return *provider;
}

Variant TProviderServer::GetRecords(const std::string& provider, int count, int& recsOut,
                                    int options) {
    return ProviderByName(provider).GetRecords(count, recsOut, options);
}

TCellPacket TProviderServer::GetCellRecords(const std::string& provider, int count, int& recsOut,
                                            int options) {
    return ProviderByName(provider).GetCellRecords(count, recsOut, options);
}

Variant TProviderServer::ApplyUpdates(const std::string& provider, const Variant& delta,
                                      int maxErrors, int& errorCount) {
    TSqlProvider& target = ProviderByName(provider);
    for (auto& [name, each] : providers_) // open reads would hold locks the writer waits for
        each->CloseCursor();
    return target.ApplyUpdates(delta, maxErrors, errorCount);
}

std::vector<TPacketError> TProviderServer::ApplyCells(const std::string& provider,
                                                      const TPacketLayout& layout,
                                                      const std::vector<TCellDeltaRow>& rows,
                                                      int maxErrors, int& errorCount) {
    TSqlProvider& target = ProviderByName(provider);
    for (auto& [name, each] : providers_) // open reads would hold locks the writer waits for
        each->CloseCursor();
    return target.ApplyCells(layout, rows, maxErrors, errorCount);
}

Variant TProviderServer::DataRequest(const std::string& provider, const Variant& data) {
    return ProviderByName(provider).DataRequest(data);
}

// Argument positions: AS_GetRecords(provider, count, recsOut, options), where a blank count reads
// every row and blank options mean 0; AS_ApplyUpdates(provider, delta, maxErrors, errorCount),
// where blank maxErrors means 0. The counts are written back only when the caller passed that
// argument. The lambdas keep `this`, so the table must not outlive the server.
void TProviderServer::RegisterCalls(DispatchTable& table) {
    table.AddMethod("AS_GetRecords", [this](DispatchArgs& args) {
        const Variant& count = DispatchArg(args, 1);
        int recsOut = 0;
        Variant packet = GetRecords(
            DispatchArg(args, 0).AsString(), count.IsBlank() ? -1 : count.AsInteger(), recsOut,
            DispatchArg(args, 3).IsBlank() ? 0 : DispatchArg(args, 3).AsInteger());
        if (args.size() > 2)
            args[2] = recsOut;
        return packet;
    });
    table.AddMethod("AS_ApplyUpdates", [this](DispatchArgs& args) {
        const Variant& maxErrors = DispatchArg(args, 2);
        int errorCount = 0;
        Variant errors = ApplyUpdates(DispatchArg(args, 0).AsString(), DispatchArg(args, 1),
                                      maxErrors.IsBlank() ? 0 : maxErrors.AsInteger(), errorCount);
        if (args.size() > 3)
            args[3] = errorCount;
        return errors;
    });
    table.AddMethod("AS_DataRequest", [this](DispatchArgs& args) {
        return DataRequest(DispatchArg(args, 0).AsString(), DispatchArg(args, 1));
    });
    // Each provider's Name as a Variant, in the order providers_ yields them.
    table.AddMethod("AS_GetProviderNames", [this](DispatchArgs&) {
        std::vector<Variant> names;
        for (const auto& [key, provider] : providers_)
            names.push_back(Variant(provider->Name()));
        return VarArrayOf(std::move(names));
    });
}

namespace {

/// The dispatch object of a provider server, keeping the server alive. A client dataset in
/// this process takes its packets as cells and applies straight from its cells.
class TProviderDispatch : public DispatchTable, public TCellPacketSource, public TCellApplyTarget {
public:
    // Holding the server by shared_ptr keeps it, and the `this` its registered calls keep, alive
    // as long as this dispatch object.
    explicit TProviderDispatch(std::shared_ptr<TProviderServer> server)
        : server_(std::move(server)) {
        server_->RegisterCalls(*this);
    }
    std::vector<TPacketError> ApplyCells(const std::string& provider, const TPacketLayout& layout,
                                         const std::vector<TCellDeltaRow>& rows, int maxErrors,
                                         int& errorCount) override {
        return server_->ApplyCells(provider, layout, rows, maxErrors, errorCount);
    }

    TCellPacket GetCellRecords(const std::string& provider, int count, int& recsOut,
                               int options) override {
        return server_->GetCellRecords(provider, count, recsOut, options);
    }

private:
    std::shared_ptr<TProviderServer> server_;
};

} // namespace

// The server is passed by shared_ptr so that the dispatch object can share ownership of it.
DispatchPtr TProviderServer::CreateDispatch(std::shared_ptr<TProviderServer> server) {
    return std::make_shared<TProviderDispatch>(std::move(server));
}
