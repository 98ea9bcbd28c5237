/*
 * Gives the engine-independent parts of the SQL connection layer. Query drains a cursor from
 * OpenQuery into memory, ExecuteValues turns each TSqlValue into a Variant for Execute, the
 * savepoint commands are built with QuoteIdentifier, and TSqlTransaction pairs StartTransaction
 * with Commit or Rollback. TSqlValue::Of and ToVariant convert between Variants and value views.
 * CellOfValue and the default NextCells turn a cursor's Variants into record-store cells, and
 * ParseDeclaredType with FieldTypeOf map a declared SQL type onto a field type. Engines override
 * the virtual members, and these bodies are the fallbacks they inherit.
 */
#include "platform/sql/SqlConnection.h"

#include "platform/rtl/SysUtils.h"

#include <cstdint>

TSqlResult TSqlConnection::Query(const std::string& sql, const TSqlParams& params) {
    // The cursor is owned here and destroyed on every exit from Query, whether it returns normally
    // or an exception leaves it.
    std::unique_ptr<TSqlCursor> cursor = OpenQuery(sql, params);
    TSqlResult result;
    result.Columns = cursor->Columns();
    // One row buffer is reused: each Next fills it and push_back stores a copy, so the rows in the
    // result do not share storage.
    TSqlRow row;
    while (cursor->Next(row))
        result.Rows.push_back(row);
    return result;
}

int TSqlConnection::ExecuteValues(const std::string& sql, const TSqlValues& values) {
    TSqlParams params;
    // The parameters keep the order of the values, so the i-th value binds to the i-th "?".
    params.reserve(values.size());
    for (const TSqlValue& value : values)
        params.push_back(value.ToVariant());
    return Execute(sql, params);
}

TSqlValue TSqlValue::Of(const Variant& value) {
    TSqlValue result;
    switch (value.Type()) {
    // Empty keeps the default Kind Empty with Whole and Real at 0, so an unset Variant binds as
    // null and is not refused.
    case VarType::Empty:
        break;
    case VarType::Null:
        result.Kind = TSqlValueKind::Null;
        break;
    case VarType::Boolean:
        result.Kind = TSqlValueKind::Boolean;
        // A Boolean is stored as Whole 0 or 1, the form ToVariant reads back as Whole != 0.
        result.Whole = value.AsBoolean() ? 1 : 0;
        break;
    case VarType::Integer:
    // Both integer widths land in the 64-bit Whole, and ToVariant picks the width again by range.
    case VarType::Int64:
        result.Kind = TSqlValueKind::Integer;
        result.Whole = value.AsInt64();
        break;
    case VarType::Double:
        result.Kind = TSqlValueKind::Float;
        result.Real = value.AsFloat();
        break;
    case VarType::DateTime:
        result.Kind = TSqlValueKind::DateTime;
        result.Real = value.AsDateTime();
        break;
    case VarType::String:
        result.Kind = TSqlValueKind::Text;
        // No copy is made here, so a temporary Variant passed to Of leaves Bytes dangling once
        // that Variant is gone.
        result.Bytes = value.TextView();
        break;
    case VarType::Dispatch:
    case VarType::Array:
        // Arrays and dispatch objects are kept as Unbindable instead of being rejected here, so
        // the refusal comes only when the value is bound.
        result.Kind = TSqlValueKind::Unbindable;
        break;
    }
    return result;
}

Variant TSqlValue::ToVariant() const {
    switch (Kind) {
    case TSqlValueKind::Empty:
        return Variant();
    case TSqlValueKind::Null:
        return Variant::Null();
    case TSqlValueKind::Boolean:
        return Variant(Whole != 0);
    case TSqlValueKind::Integer:
        // Example: Whole 42 gives an Integer Variant, while Whole 3000000000 exceeds INT32_MAX and
        // gives an Int64 one.
        if (Whole >= INT32_MIN && Whole <= INT32_MAX)
            return Variant(static_cast<int>(Whole));
        return Variant(static_cast<long long>(Whole));
    case TSqlValueKind::Float:
        return Variant(Real);
    case TSqlValueKind::DateTime:
        return Variant::FromDateTime(Real);
    case TSqlValueKind::Text:
        // The text is copied into an owned string, so the returned Variant no longer depends on
        // the viewed bytes.
        return Variant(std::string(Bytes));
    case TSqlValueKind::Unbindable:
        break;
    }
    return VarArrayOf(std::vector<Variant>{}); // the engine refuses it as no single value
}

TDataCell CellOfValue(const Variant& value, const TPacketField& field) {
    try {
        // A failed conversion arrives as EVariantError and is turned into a database error that
        // carries the field's name, its expected type and the conversion's own message.
        return CellFromVariant(value, field.DataType);
    } catch (const EVariantError& error) {
        DatabaseError("The value of field '" + field.Name + "' is no " +
                      FieldTypeName(field.DataType) + " (" + error.Message() + ")");
    }
}

bool TSqlCursor::NextCells(TDataRow& cells, const TPacketLayout& fields) {
    // scratch_ is a member, so the same row buffer is reused from row to row instead of being
    // allocated on every call.
    if (!Next(scratch_))
        return false;
    // read has one default cell per field. The loop fills only the positions present in both the
    // row and the layout, so fields past the row's columns keep their default cell and columns
    // past the layout are dropped.
    std::vector<TDataCell> read(fields.size());
    for (std::size_t i = 0; i < scratch_.size() && i < fields.size(); ++i)
        read[i] = CellOfValue(scratch_[i], fields[i]);
    cells = TDataRow(read);
    return true;
}

// Every savepoint command quotes the name, so a name with spaces or quotes still forms a single
// identifier.
void TSqlConnection::Savepoint(const std::string& name) {
    Execute("SAVEPOINT " + QuoteIdentifier(name));
}

void TSqlConnection::ReleaseSavepoint(const std::string& name) {
    Execute("RELEASE SAVEPOINT " + QuoteIdentifier(name));
}

void TSqlConnection::RollbackToSavepoint(const std::string& name) {
    Execute("ROLLBACK TO SAVEPOINT " + QuoteIdentifier(name));
}

std::string TSqlConnection::QuoteIdentifier(const std::string& name) const {
    // Each double quote in the name is doubled inside the surrounding quotes: a"b becomes "a""b".
    return "\"" + StringReplace(name, "\"", "\"\"", TReplaceFlags::rfReplaceAll) + "\"";
}

TSqlTransaction::TSqlTransaction(TSqlConnection& connection) : connection_(connection) {
    // The transaction starts in the constructor, so the object stays open until Commit or
    // Rollback. If StartTransaction throws, no object exists and its destructor never runs.
    connection_.StartTransaction();
}

TSqlTransaction::~TSqlTransaction() {
    // After Commit or Rollback there is nothing left to undo.
    if (!open_)
        return;
    try {
        connection_.Rollback();
    } catch (...) {
        // Already unwinding or closing: the engine rolls back an unfinished transaction anyway.
    }
}

void TSqlTransaction::Commit() {
    // open_ is cleared only after Commit returns, so a commit that throws leaves the object open
    // and its destructor still rolls back.
    connection_.Commit();
    open_ = false;
}

void TSqlTransaction::Rollback() {
    // open_ is cleared first, so the destructor does not try again a Rollback that threw.
    open_ = false;
    connection_.Rollback();
}

namespace {

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

/// The numbers in the parentheses of "NAME(a, b)"; missing ones are 0.
void TypeArguments(const std::string& declared, int& first, int& second) {
    // Both outputs are reset first, so a declaration without parentheses yields 0 and 0.
    first = second = 0;
    std::size_t open = declared.find('(');
    if (open == std::string::npos)
        return;
    std::size_t close = declared.find(')', open);
    // A missing ')' takes the rest of the text. For example, "DECIMAL(18, 4)" gives inside "18,
    // 4", first 18 and second 4.
    std::string inside = declared.substr(open + 1, close == std::string::npos ? std::string::npos
                                                                              : close - open - 1);
    std::size_t comma = inside.find(',');
    // With no comma, substr(0, npos) takes the whole inside. Text that is not a number gives 0
    // through StrToIntDef.
    first = StrToIntDef(Trim(inside.substr(0, comma)), 0);
    if (comma != std::string::npos)
        second = StrToIntDef(Trim(inside.substr(comma + 1)), 0);
}

} // namespace

void ParseDeclaredType(const std::string& declared, TSqlColumn& column) {
    column.DeclaredType = declared;
    // DeclaredType keeps the text as given. Matching uses an upper-cased, trimmed copy, and base
    // is the part before any '(', or the whole text when there is none.
    std::string type = UpperCase(Trim(declared));
    std::string base = type.substr(0, type.find('('));
    int first = 0;
    int second = 0;
    TypeArguments(type, first, second);
    // The three sizes are reset so that a column reused from an earlier parse keeps no stale
    // values.
    column.Size = column.Precision = column.Scale = 0;
    if (base.empty()) {
        column.Type = TSqlType::Unknown;
    } else if (Has(base, "CHAR") || Has(base, "CLOB") || Has(base, "TEXT")) {
        // Only a CHAR type with a length becomes String: "VARCHAR(20)" gives String with Size 20,
        // while "TEXT", "CLOB" or a bare "CHAR" give Memo with Size 0.
        column.Type = Has(base, "CHAR") && first > 0 ? TSqlType::String : TSqlType::Memo;
        column.Size = column.Type == TSqlType::String ? first : 0;
    } else if (Has(base, "BINARY") && first > 0) {
        // "VARBINARY(16)" gives VarBytes with Size 16 and "BINARY(16)" gives Bytes. Without a
        // length, BINARY falls through to the Blob branch below.
        column.Type = Has(base, "VAR") ? TSqlType::VarBytes : TSqlType::Bytes;
        column.Size = first;
    } else if (Has(base, "BLOB") || Has(base, "BINARY") || Has(base, "IMAGE") ||
               Has(base, "BYTEA")) {
        column.Type = TSqlType::Blob;
    } else if (Has(base, "BIGINT")) {
        column.Type = TSqlType::LargeInt;
    } else if (Has(base, "SMALLINT") || Has(base, "TINYINT")) {
        column.Type = TSqlType::SmallInt;
    } else if (base == "BIT" || Has(base, "BOOL")) {
        column.Type = TSqlType::Boolean;
    } else if (Has(base, "INT")) {
        column.Type = TSqlType::Integer;
    } else if (Has(base, "DEC") || Has(base, "NUMERIC") || Has(base, "MONEY")) {
        column.Type = TSqlType::Decimal;
        // Without arguments the precision is 18, and the scale is 4 for MONEY and 0 otherwise:
        // "MONEY" gives 18,4, "NUMERIC" 18,0 and "DECIMAL(10,2)" 10,2.
        column.Precision = first > 0 ? first : 18;
        column.Scale = first > 0 ? second : (Has(base, "MONEY") ? 4 : 0);
    } else if (Has(base, "REAL") || Has(base, "FLOA") || Has(base, "DOUB")) {
        column.Type = TSqlType::Float;
    } else if (Has(base, "DATETIME") || Has(base, "TIMESTAMP")) {
        column.Type = TSqlType::DateTime;
    } else if (Has(base, "DATE")) {
        column.Type = TSqlType::Date;
    } else if (Has(base, "TIME")) {
        column.Type = TSqlType::Time;
    } else {
        column.Type = TSqlType::Unknown;
    }
}

TFieldType FieldTypeOf(const TSqlColumn& column) {
    switch (column.Type) {
    case TSqlType::String:
        return ftString;
    case TSqlType::Memo:
        return ftMemo;
    case TSqlType::SmallInt:
        return ftSmallint;
    case TSqlType::Integer:
        return ftInteger;
    case TSqlType::LargeInt:
        return ftLargeint;
    case TSqlType::Boolean:
        return ftBoolean;
    case TSqlType::Float:
        return ftFloat;
    case TSqlType::Decimal:
        // Scales up to 4 map to ftBCD; "DECIMAL(18,6)" has scale 6 and maps to ftFloat.
        return column.Scale <= 4 ? ftBCD : ftFloat;
    case TSqlType::Date:
        return ftDate;
    case TSqlType::Time:
        return ftTime;
    case TSqlType::DateTime:
        return ftDateTime;
    case TSqlType::Bytes:
        return ftBytes;
    case TSqlType::VarBytes:
        return ftVarBytes;
    case TSqlType::Blob:
        return ftBlob;
    case TSqlType::Unknown:
        break;
    }
    // Unknown, and any value outside the listed cases, ends here.
    return ftUnknown;
}
