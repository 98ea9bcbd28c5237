/*
 * Carries the module's SQL to a PostgreSQL server through libpq. Statement texts get their "?"
 * parameters numbered, values go to the server as text, and each result comes back whole;
 * TPgCursor turns it row by row into Variants or cells. Run handles statements that are not
 * prepared, while row changes with parameters use statements prepared once per text and kept in
 * prepared_, which a definition change clears. Result columns come back with unfolded names,
 * declaration texts for ParseDeclaredType and their origin table and column. Server errors end in
 * Fail, which stores lastError_ and raises ESqlError.
 */
#include "outside/server/PgConnection.h"

#include "platform/datasets/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <type_traits>

namespace {

// Type ids of the server's built-in types (pg_type.oid; fixed since long).
enum TPgType : Oid {
    pgBool = 16,
    pgBytea = 17,
    pgInt8 = 20,
    pgInt2 = 21,
    pgInt4 = 23,
    pgText = 25,
    pgOid = 26,
    pgFloat4 = 700,
    pgFloat8 = 701,
    pgBpchar = 1042,
    pgVarchar = 1043,
    pgDate = 1082,
    pgTime = 1083,
    pgTimestamp = 1114,
    pgTimestampTz = 1184,
    pgNumeric = 1700,
};

// Bytes at or above 0x80 count as identifier characters, so every byte of a UTF-8 encoded letter
// belongs to the word around it.
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A name the server folded to lower case comes back as the module writes it.
std::string Unfold(const std::string& name) {
    // An empty name, or one with any upper-case letter or any character outside an identifier (a
    // name the server kept quoted), comes back unchanged; "ta001" becomes "TA001", but "Ta001" and
    // "ta-1" do not change.
    bool folded = !name.empty();
    for (char c : name)
        folded &= IsIdentifierChar(c) && !std::isupper(static_cast<unsigned char>(c));
    return folded ? UpperCase(name) : name;
}

// The declaration of a result column as ParseDeclaredType reads it.
std::string DeclaredType(Oid type, int modifier) {
    // The modifier counts 4 more than the declared size, so VARCHAR(20) arrives as 24; below 4 no
    // size was declared. An unknown type gives an empty declaration.
    switch (type) {
    case pgVarchar:
        return modifier >= 4 ? Format("VARCHAR(%d)", modifier - 4) : "VARCHAR";
    case pgBpchar:
        return modifier >= 4 ? Format("CHAR(%d)", modifier - 4) : "CHAR";
    case pgText:
        return "TEXT";
    case pgNumeric:
        if (modifier < 4)
            return "NUMERIC";
        // The precision sits in the upper 16 bits and the scale in the lower ones, after the 4 is
        // taken off: NUMERIC(10,2) arrives as (10 << 16 | 2) + 4 = 655366, and (655366 - 4) >> 16
        // = 10, (655366 - 4) & 0xFFFF = 2.
        return Format("NUMERIC(%d,%d)", ((modifier - 4) >> 16) & 0xFFFF, (modifier - 4) & 0xFFFF);
    case pgBool:
        return "BOOLEAN";
    case pgInt2:
        return "SMALLINT";
    case pgInt4:
        return "INTEGER";
    case pgInt8:
        return "BIGINT";
    case pgOid:
        return "BIGINT";
    case pgFloat4:
        return "REAL";
    case pgFloat8:
        return "DOUBLE PRECISION";
    case pgDate:
        return "DATE";
    case pgTime:
        return "TIME";
    case pgTimestamp:
    case pgTimestampTz:
        return "TIMESTAMP";
    case pgBytea:
        return "BYTEA";
    default:
        return "";
    }
}

// A value that fits an int becomes an int Variant and a larger one a 64-bit Variant, so
// "3000000000" stays 64 bits while "42" is an int.
Variant WholeNumber(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value >= INT_MIN && value <= INT_MAX)
        return Variant(static_cast<int>(value));
    return Variant(value);
}

// A decimal without a fractional part reads as an integer, as SQLite gives it.
Variant DecimalValue(const std::string& text) {
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    bool integral =
        point == std::string::npos || text.find_first_not_of('0', point + 1) == std::string::npos;
    bool digits = !whole.empty() && whole.size() <= 18 &&
                  whole.find_first_not_of("-0123456789") == std::string::npos;
    if (integral && digits)
        return WholeNumber(whole.c_str());
    return Variant(StrToFloat(text));
}

// Converts one cell of a text-format result by the column's type; any type not listed keeps its
// text with the length the result reports.
Variant ReadValue(PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column))
        return Variant::Null();
    const char* text = PQgetvalue(result, row, column);
    switch (PQftype(result, column)) {
    case pgBool:
        return Variant(text[0] == 't');
    case pgInt2:
    case pgInt4:
    case pgInt8:
    case pgOid:
        return WholeNumber(text);
    case pgFloat4:
    case pgFloat8:
        return Variant(StrToFloat(text));
    case pgNumeric:
        return DecimalValue(text);
    case pgDate:
    case pgTime:
    case pgTimestamp:
    case pgTimestampTz: {
        // A date or time text that TryTextToDateTime rejects is passed on as text, so the value is
        // never lost.
        double dateTime = 0;
        if (TryTextToDateTime(text, dateTime))
            return Variant::FromDateTime(dateTime);
        return Variant(std::string(text));
    }
    case pgBytea: {
        // The server sends bytea escaped; PQunescapeBytea returns a buffer that must go back
        // through PQfreemem once it has been copied into the string.
        size_t length = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        std::string value(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        return Variant(std::move(value));
    }
    default:
        return Variant(std::string(text, static_cast<size_t>(PQgetlength(result, row, column))));
    }
}

std::string ShortestText(double value) {
    char buffer[64];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 0.1 goes out as "0.1". Sixty-four characters hold any double written this way.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Writes year-month-day hour:minute:second.millisecond in fixed widths, the year-first order the
// constructor sets as the DateStyle.
std::string IsoText(double dateTime) {
    unsigned short year, month, day, hour, minute, second, msec;
    DecodeDateTime(dateTime, year, month, day, hour, minute, second, msec);
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", year, month, day, hour, minute, second,
                  msec);
}

// The text the server reads for a parameter value; empty for NULL (marked in `null`).
std::string ParameterText(const TSqlValue& value, size_t index, bool& null) {
    // Empty and Null both send a null value. An Unbindable value falls out of the switch and
    // raises an error naming its parameter counted from 1.
    null = value.IsBlank();
    switch (value.Kind) {
    case TSqlValueKind::Empty:
    case TSqlValueKind::Null:
        return std::string();
    case TSqlValueKind::Boolean:
        return value.Whole ? "true" : "false";
    case TSqlValueKind::Integer:
        return IntToStr(value.Whole);
    case TSqlValueKind::Float:
        return ShortestText(value.Real);
    case TSqlValueKind::DateTime:
        return IsoText(value.Real);
    case TSqlValueKind::Text:
        return std::string(value.Bytes);
    case TSqlValueKind::Unbindable:
        break;
    }
    throw ESqlError("Parameter " + IntToStr(int64_t(index + 1)) + " is no single value");
}

// The parameter values as the texts the server reads; `null` marks those that are NULL.
template <class Values>
std::vector<std::string> ParameterTexts(const Values& params, std::vector<bool>& null) {
    std::vector<std::string> texts;
    null.assign(params.size(), false);
    for (size_t i = 0; i < params.size(); ++i) {
        bool isNull = false;
        // Variant parameters go through TSqlValue::Of first; TSqlValues are already in that form.
        // null stays the same length as params and lines up with texts by index.
        if constexpr (std::is_same_v<typename Values::value_type, Variant>)
            texts.push_back(ParameterText(TSqlValue::Of(params[i]), i, isNull));
        else
            texts.push_back(ParameterText(params[i], i, isNull));
        null[i] = isNull;
    }
    return texts;
}

// The first word of a statement, past blanks, comments and opening parentheses.
std::string FirstWord(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(') {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            i = sql.find('\n', i);
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i);
            i = i == std::string::npos ? i : i + 2;
        } else {
            break;
        }
    }
    size_t end = i;
    while (end < sql.size() && IsIdentifierChar(sql[end]))
        ++end;
    return i < sql.size() ? UpperCase(sql.substr(i, end - i)) : "";
}

} // namespace

/// A query of a PostgreSQL connection: its rows are read at once and handed out one by one.
class TPgCursor : public TSqlCursor {
public:
    // Run has already fetched every row, so the cursor only counts its way through result_ with
    // next_. It reads its columns once, at construction.
    TPgCursor(TPgConnection& connection, TPgConnection::TResult result)
        : result_(std::move(result)), columns_(connection.ColumnsOf(result_.get())) {}

    const std::vector<TSqlColumn>& Columns() const override { return columns_; }

    bool Next(TSqlRow& row) override {
        if (next_ >= PQntuples(result_.get()))
            return false;
        row.resize(columns_.size());
        for (size_t c = 0; c < columns_.size(); ++c)
            row[c] = ReadValue(result_.get(), next_, static_cast<int>(c));
        ++next_;
        return true;
    }

    /// Texts go from the result's memory into the row's block; other values convert through
    /// the variant of ReadValue.
    bool NextCells(TDataRow& cells, const TPacketLayout& fields) override {
        if (next_ >= PQntuples(result_.get()))
            return false;
        PGresult* result = result_.get();
        // owned_ only grows, and only here, before views_ take references into it. Within a row
        // its cells stay in place, so the views that TDataRow(views_) holds remain valid.
        owned_.resize(std::max(owned_.size(), fields.size())); // never moves while read below
        views_.assign(fields.size(), TCellView());
        for (size_t c = 0; c < fields.size() && c < columns_.size(); ++c) {
            auto column = static_cast<int>(c);
            if (PQgetisnull(result, next_, column))
                continue;
            // A text column that goes to a byte field is viewed in place in the result's memory,
            // which lives as long as result_. Every other value is converted through ReadValue and
            // kept in owned_. A NULL cell, or a field beyond the result's columns, keeps the
            // default view.
            if (IsPlainText(PQftype(result, column)) &&
                CellKindOf(fields[c].DataType) == TDataCell::ckBytes) {
                views_[c] =
                    TCellView::Bytes({PQgetvalue(result, next_, column),
                                      static_cast<size_t>(PQgetlength(result, next_, column))});
                continue;
            }
            owned_[c] = CellOfValue(ReadValue(result, next_, column), fields[c]);
            views_[c] = owned_[c];
        }
        cells = TDataRow(views_);
        ++next_;
        return true;
    }

private:
    TPgConnection::TResult result_;
    std::vector<TSqlColumn> columns_;
    int next_ = 0;
    std::vector<TCellView> views_;
    std::vector<TDataCell> owned_;

    /// Whether ReadValue takes the column's text as it is.
    static bool IsPlainText(Oid type) {
        // Exactly the types that ReadValue converts answer false; any other type falls to
        // ReadValue's default branch, which keeps the text.
        switch (type) {
        case pgBool:
        case pgInt2:
        case pgInt4:
        case pgInt8:
        case pgOid:
        case pgFloat4:
        case pgFloat8:
        case pgNumeric:
        case pgDate:
        case pgTime:
        case pgTimestamp:
        case pgTimestampTz:
        case pgBytea:
            return false;
        default:
            return true;
        }
    }
};

// Copies the text and replaces each "?" outside string literals, quoted names, comments and
// dollar-quoted texts with $1, $2 and so on, in order. "SELECT '?' FROM t WHERE a = ? AND b = ?"
// becomes "... a = $1 AND b = $2". A quote, comment or dollar text that is never closed copies the
// rest unchanged.
std::string TPgConnection::NumberParameters(const std::string& sql) {
    std::string numbered;
    int count = 0;
    size_t i = 0;
    auto copyUntil = [&](size_t end) {
        end = std::min(end, sql.size());
        numbered.append(sql, i, end - i);
        i = end;
    };
    // Quoted runs where a doubled quote stands for itself.
    auto quotedEnd = [&](char quote, bool backslashes) {
        // Starts at the opening quote and answers the position just past the closing one; a
        // doubled quote does not close the run, and with backslashes on, the character after a
        // backslash is skipped.
        size_t at = i + 1;
        while (at < sql.size()) {
            if (backslashes && sql[at] == '\\') {
                at += 2;
            } else if (sql[at] == quote) {
                if (at + 1 < sql.size() && sql[at + 1] == quote)
                    at += 2;
                else
                    return at + 1;
            } else {
                ++at;
            }
        }
        return sql.size();
    };
    while (i < sql.size()) {
        char c = sql[i];
        bool afterWord = i > 0 && IsIdentifierChar(sql[i - 1]);
        if (c == '\'') {
            // Backslash escapes hold only in E'...', where the E stands alone: in "TYPE'" the E
            // ends a longer word and the quote is an ordinary one.
            bool escapes = afterWord && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !IsIdentifierChar(sql[i - 2]));
            copyUntil(quotedEnd('\'', escapes));
        } else if (c == '"') {
            copyUntil(quotedEnd('"', false));
        } else if (sql.compare(i, 2, "--") == 0) {
            copyUntil(sql.find('\n', i));
        } else if (sql.compare(i, 2, "/*") == 0) {
            size_t end = sql.find("*/", i + 2);
            copyUntil(end == std::string::npos ? end : end + 2);
        } else if (c == '$' && !afterWord) {
            // A dollar-quoted text: $tag$ ... $tag$ (the tag may be empty).
            size_t tagEnd = i + 1;
            // A tag may not start with a digit, so "$1" stays a numbered parameter and is not
            // taken for the start of a tag; a "$" inside a word is never a quote either.
            while (tagEnd < sql.size() && IsIdentifierChar(sql[tagEnd]) &&
                   !(tagEnd == i + 1 && std::isdigit(static_cast<unsigned char>(sql[tagEnd]))))
                ++tagEnd;
            if (tagEnd < sql.size() && sql[tagEnd] == '$') {
                std::string tag = sql.substr(i, tagEnd - i + 1);
                size_t end = sql.find(tag, tagEnd + 1);
                copyUntil(end == std::string::npos ? end : end + tag.size());
            } else {
                // With no "$" closing the tag, only the "$" itself is copied and the scan goes on.
                copyUntil(i + 1);
            }
        } else if (c == '?') {
            // Numbering follows the order of the "?" marks in the text, which must be the order of
            // the values the caller passes.
            numbered += "$" + std::to_string(++count);
            ++i;
        } else {
            copyUntil(i + 1);
        }
    }
    return numbered;
}

// The steps must go in order: connection, client encoding, then the session settings, which
// Execute sends over the open connection. Each failure frees the connection before raising, so the
// destructor is never left a half-open one.
TPgConnection::TPgConnection(const std::string& connInfo)
    : connection_(PQconnectdb(connInfo.c_str())) {
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
        std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
        PQfinish(connection_);
        connection_ = nullptr;
        throw ESqlError("Cannot connect to the database: " + TrimRight(message));
    }
    // Notices (a table dropped "if exists" ...) are no errors: keep them off the console.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    if (PQsetClientEncoding(connection_, "UTF8") != 0) {
        PQfinish(connection_);
        connection_ = nullptr;
        throw ESqlError("The database server does not speak UTF-8");
    }
    // Date and time texts then come back year first, the form TryTextToDateTime reads in
    // ReadValue.
    Execute("SET DateStyle TO ISO, YMD");
    // A backslash inside quotes is an ordinary character, as in the texts the server writes
    // out and in SQLite; a server set otherwise would read "'a\'" as an open literal.
    Execute("SET standard_conforming_strings = on");
}

TPgConnection::~TPgConnection() {
    PQfinish(connection_);
}

// The message starts with the SQLSTATE when the result carries one, and the ErrorCode is that code
// only when all five characters are digits: "23505" gives 23505, but "42P01" stops at the P and
// gives 0. Without a result, the connection's own message is used.
void TPgConnection::Fail(PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string code = state ? state : "";
    lastError_ = primary ? primary : TrimRight(PQerrorMessage(connection_));
    if (!code.empty())
        lastError_ = code + ": " + lastError_;
    int number = 0;
    bool numeric = code.size() == 5 &&
                   std::from_chars(code.data(), code.data() + 5, number).ptr == code.data() + 5;
    throw ESqlError(lastError_, numeric ? number : 0);
}

// Clears lastError_, so after a successful call LastErrorText is empty. Texts must outlive the
// PQexecParams call, since values only point into them.
TPgConnection::TResult TPgConnection::Run(const std::string& sql, const TSqlParams& params) {
    lastError_.clear();
    std::vector<bool> null;
    std::vector<std::string> texts = ParameterTexts(params, null);
    std::vector<const char*> values;
    for (size_t i = 0; i < texts.size(); ++i)
        values.push_back(null[i] ? nullptr : texts[i].c_str());
    std::string numbered = NumberParameters(sql);
    // No parameter types are given, so the server infers each type from where the parameter is
    // used. Results come back in text format, the form ReadValue parses. Any status but COMMAND_OK
    // or TUPLES_OK, including an empty statement's, goes to Fail.
    TResult result(PQexecParams(connection_, numbered.c_str(), static_cast<int>(values.size()),
                                nullptr, values.data(), nullptr, nullptr, 0),
                   &PQclear);
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result.get());
    return result;
}

// Names are cached by object id. A table that cannot be found is cached as an empty name, so it is
// not looked up again.
std::string TPgConnection::TableName(unsigned tableOid) {
    auto found = tableNames_.find(tableOid);
    if (found != tableNames_.end())
        return found->second;
    TResult result = Run("SELECT relname FROM pg_class WHERE oid = ?", {int64_t(tableOid)});
    std::string name = PQntuples(result.get()) ? Unfold(PQgetvalue(result.get(), 0, 0)) : "";
    return tableNames_[tableOid] = name;
}

std::string TPgConnection::ColumnName(unsigned tableOid, int column) {
    auto key = std::make_pair(tableOid, column);
    auto found = columnNames_.find(key);
    if (found != columnNames_.end())
        return found->second;
    TResult result = Run("SELECT attname FROM pg_attribute WHERE attrelid = ? AND attnum = ?",
                         {int64_t(tableOid), column});
    std::string name = PQntuples(result.get()) ? Unfold(PQgetvalue(result.get(), 0, 0)) : "";
    return columnNames_[key] = name;
}

std::vector<TSqlColumn> TPgConnection::ColumnsOf(PGresult* result) {
    std::vector<TSqlColumn> columns;
    for (int i = 0; i < PQnfields(result); ++i) {
        TSqlColumn column;
        // The type goes through DeclaredType first, so ParseDeclaredType reads a declaration such
        // as "NUMERIC(10,2)". Only a column taken straight from a table column gets an origin; a
        // computed one has table 0 or column number 0.
        column.Name = Unfold(PQfname(result, i));
        ParseDeclaredType(DeclaredType(PQftype(result, i), PQfmod(result, i)), column);
        Oid table = PQftable(result, i);
        if (table != InvalidOid && PQftablecol(result, i) > 0) {
            column.OriginTable = TableName(table);
            column.OriginColumn = ColumnName(table, PQftablecol(result, i));
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

namespace {

/// Whether a statement writes rows (INSERT, UPDATE or DELETE): those are the ones run again
/// and again with other values, a save's rows one after another.
bool IsRowChange(const std::string& sql) {
    // Only the first six characters after leading blanks are looked at, so a statement that starts
    // with a comment or WITH does not count as a row change.
    std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return false;
    std::string word = UpperCase(sql.substr(start, 6));
    return word == "INSERT" || word == "UPDATE" || word == "DELETE";
}

/// Whether a statement changes the tables' definitions, which statements prepared before
/// it keep as they were.
bool IsDefinitionChange(const std::string& sql) {
    std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return false;
    std::string word = UpperCase(sql.substr(start, 6));
    return word.starts_with("CREATE") || word.starts_with("ALTER") || word.starts_with("DROP");
}

} // namespace

// At most 64 texts are kept, named cln_s1 to cln_s64 in the order they were prepared. A 65th new
// text gets nullptr and runs unprepared. A failed prepare raises before anything is cached. The
// map is keyed by the caller's text, but the numbered text is what gets prepared.
const std::string* TPgConnection::PreparedName(const std::string& sql) {
    constexpr std::size_t kept = 64;
    if (auto found = prepared_.find(sql); found != prepared_.end())
        return &found->second;
    if (prepared_.size() >= kept)
        return nullptr;
    std::string name = "cln_s" + std::to_string(prepared_.size() + 1);
    TResult result(PQprepare(connection_, name.c_str(), NumberParameters(sql).c_str(), 0, nullptr),
                   &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get());
    return &prepared_.emplace(sql, std::move(name)).first->second;
}

int TPgConnection::Execute(const std::string& sql, const TSqlParams& params) {
    // A row change is parsed and planned once per text; the rest run as they come.
    const std::string* name = !params.empty() && IsRowChange(sql) ? PreparedName(sql) : nullptr;
    // The unprepared path runs anything that is not a row change with parameters, and row changes
    // once the cache is full. After CREATE, ALTER or DROP, every prepared statement is dropped on
    // the server and forgotten here, so the next row change is prepared again against the new
    // tables.
    if (!name) {
        TResult result = Run(sql, params);
        if (!prepared_.empty() && IsDefinitionChange(sql)) {
            Run("DEALLOCATE ALL", {});
            prepared_.clear();
        }
        // The command tag's row count is empty for statements that change no rows, and atoi turns
        // that into 0.
        return std::atoi(PQcmdTuples(result.get()));
    }
    std::vector<bool> null;
    std::vector<std::string> texts = ParameterTexts(params, null);
    return ExecutePrepared(*name, texts, null);
}

int TPgConnection::ExecuteValues(const std::string& sql, const TSqlValues& values) {
    const std::string* name = !values.empty() && IsRowChange(sql) ? PreparedName(sql) : nullptr;
    // Row changes are not prepared when no values are given or the cache is full; those cases go
    // to the base class.
    if (!name)
        return TSqlConnection::ExecuteValues(sql, values);
    std::vector<bool> null;
    std::vector<std::string> texts = ParameterTexts(values, null);
    return ExecutePrepared(*name, texts, null);
}

int TPgConnection::ExecutePrepared(const std::string& name, const std::vector<std::string>& texts,
                                   const std::vector<bool>& null) {
    lastError_.clear();
    std::vector<const char*> values;
    for (size_t i = 0; i < texts.size(); ++i)
        values.push_back(null[i] ? nullptr : texts[i].c_str());
    TResult result(PQexecPrepared(connection_, name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0),
                   &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(result.get());
    // Counted like Execute's, from the command tag; prepared statements here are only row changes,
    // whose reply is COMMAND_OK.
    return std::atoi(PQcmdTuples(result.get()));
}

std::unique_ptr<TSqlCursor> TPgConnection::OpenQuery(const std::string& sql,
                                                     const TSqlParams& params) {
    return std::make_unique<TPgCursor>(*this, Run(sql, params));
}

void TPgConnection::CheckQuery(const std::string& sql, int paramCount) {
    lastError_.clear();
    auto refuse = [this](const std::string& reason) {
        lastError_ = reason;
        throw ESqlError(reason);
    };
    std::string first = FirstWord(sql);
    // The first word only weeds out obvious non-queries; a WITH can still hide a change, which the
    // plan check below catches.
    if (first != "SELECT" && first != "WITH" && first != "VALUES" && first != "TABLE")
        refuse("The statement is no query");
    std::string numbered = NumberParameters(sql);
    // The unnamed statement replaces any earlier unnamed one. Preparing it checks syntax and names
    // without running anything, and the server accepts only one statement here.
    TResult prepared(PQprepare(connection_, "", numbered.c_str(), 0, nullptr), &PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        Fail(prepared.get());
    TResult described(PQdescribePrepared(connection_, ""), &PQclear);
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        Fail(described.get());
    int count = PQnparams(described.get());
    if (count != paramCount)
        refuse("The statement takes " + IntToStr(count) + " parameters where " +
               IntToStr(paramCount) + " were expected");
    // The plan shows what the statement does without running it: a data-changing WITH
    // part is a ModifyTable node, FOR UPDATE a LockRows node.
    TResult plan = Run("EXPLAIN (FORMAT JSON) " + sql, TSqlParams(size_t(count), Variant::Null()));
    // Explains with every parameter set to NULL. "WITH d AS (DELETE FROM t RETURNING *) SELECT *
    // FROM d" passes the first-word check, but its plan holds "ModifyTable" and it is refused, as
    // is SELECT ... FOR UPDATE with "LockRows".
    std::string text = PQntuples(plan.get()) ? PQgetvalue(plan.get(), 0, 0) : "";
    if (text.find("\"ModifyTable\"") != std::string::npos ||
        text.find("\"LockRows\"") != std::string::npos)
        refuse("The statement would change the database");
}

void TPgConnection::StartTransaction() {
    if (InTransaction())
        throw ESqlError("A transaction is already open");
    // Only one transaction may be open at a time, and a second StartTransaction raises before
    // anything is sent.
    Execute("BEGIN");
}

void TPgConnection::Commit() {
    TResult result = Run("COMMIT", {});
    // The server answers a commit of a failed transaction with a rollback.
    if (std::string(PQcmdStatus(result.get())) == "ROLLBACK") {
        // The server reports the ROLLBACK tag for a COMMIT of a transaction in which a statement
        // had failed. The caller therefore gets an error instead of believing the work was saved.
        lastError_ = "The transaction was rolled back: a statement in it had failed";
        throw ESqlError(lastError_);
    }
}

void TPgConnection::Rollback() {
    // Does nothing when no transaction is open, so it can be called on any error path.
    if (InTransaction())
        Execute("ROLLBACK");
}

bool TPgConnection::InTransaction() const {
    PGTransactionStatusType status = PQtransactionStatus(connection_);
    // A transaction that has failed still counts as open, so Rollback ends it and StartTransaction
    // refuses a new one until it has.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

std::vector<TSqlTableColumn> TPgConnection::TableColumns(const std::string& table) {
    // Lists the columns of a visible table, view, materialized view, partitioned or foreign table
    // in declaration order. The last value is the column's 1-based position in the primary key, or
    // 0 for a column outside it.
    static const char* const query =
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "COALESCE((SELECT k.n FROM unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
        "WHERE k.attnum = a.attnum), 0) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "LEFT JOIN pg_index i ON i.indrelid = c.oid AND i.indisprimary "
        "WHERE c.relname = ? AND c.relkind IN ('r', 'v', 'm', 'p', 'f') "
        "AND pg_table_is_visible(c.oid) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum";
    // An unquoted name is stored folded to lower case; a quoted one as written.
    TSqlResult found = Query(query, {table});
    // An exact match covers a quoted name; "TA001" finds nothing, because the server stored it as
    // "ta001", so the second query asks for that spelling.
    if (found.Rows.empty())
        found = Query(query, {LowerCase(table)});
    std::vector<TSqlTableColumn> columns;
    for (const TSqlRow& row : found.Rows) {
        TSqlTableColumn column;
        column.Column.Name = Unfold(row[0].AsString());
        ParseDeclaredType(row[1].AsString(), column.Column);
        // The origin carries the table name as the caller passed it and the unfolded column name,
        // the same form ColumnsOf gives result columns.
        column.Column.OriginTable = table;
        column.Column.OriginColumn = column.Column.Name;
        column.NotNull = row[2].AsBoolean();
        column.KeyPosition = row[3].AsInteger();
        columns.push_back(std::move(column));
    }
    return columns;
}
