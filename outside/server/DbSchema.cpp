/*
 * Reads the site's schema text line by line into tables, columns and primary keys, and answers
 * lookups over them by name, ignoring case. Parse is a small state machine. Outside a table it
 * accepts only a CREATE TABLE line. Inside a table each line is a column, a PRIMARY KEY clause or
 * the closing ");", and the statement text is rebuilt alongside into CreateSql. Any other line
 * raises an Exception carrying its 1-based line number. Site parses the embedded schema once and
 * keeps it; the lookups only read the parsed vectors.
 */
#include "outside/server/DbSchema.h"

#include "outside/server/EmbeddedTexts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

#include <regex>

const char* const AuditColumnNames[7] = {"COMPANY",  "CREATOR",   "USR_GROUP", "CREATE_DATE",
                                         "MODIFIER", "MODI_DATE", "FLAG"};

const TDbColumn* TDbTable::FindColumn(std::string_view name) const {
    for (const TDbColumn& column : Columns)
        if (SameText(column.Name, name))
            return &column;
    return nullptr;
}

// Checks only that all seven names are present, not where they stand among the columns.
bool TDbTable::HasAuditColumns() const {
    for (const char* name : AuditColumnNames)
        if (!FindColumn(name))
            return false;
    return true;
}

namespace {

[[noreturn]] void Fail(int lineNumber, const std::string& what) {
    throw Exception(Format("Schema line %d: %s", lineNumber, what));
}

// Drops everything from the first "--" on and trims, so a line holding only a comment becomes
// empty and Parse skips it.
std::string StripComment(std::string_view line) {
    size_t dash = line.find("--");
    return Trim(dash == std::string_view::npos ? line : line.substr(0, dash));
}

// Splits at every comma and trims each piece, so "TA001, TA002" gives two names; an empty list
// gives one empty name, which Parse then rejects as naming no column.
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        names.push_back(Trim(list.substr(start, comma - start)));
        start = comma + 1;
    }
    return names;
}

// The pattern must match the whole line, whose trailing comma Parse has already removed. "TA002
// VARCHAR(20) NOT NULL" gives a text column of size 20 that is not null. "MD002 NUMERIC(16,2)"
// gives precision 16 and scale 2, and NUMERIC(10) gives scale 0. INTEGER or TEXT with a size is
// refused.
TDbColumn ParseColumn(const std::string& line, int lineNumber) {
    static const std::regex columnPattern(
        R"(^(\w+)\s+(VARCHAR|NUMERIC|INTEGER|TEXT)(?:\((\d+)(?:,(\d+))?\))?(.*)$)",
        std::regex::icase);
    std::smatch match;
    if (!std::regex_match(line, match, columnPattern))
        Fail(lineNumber, "not a column: " + line);
    TDbColumn column;
    column.Name = match[1];
    std::string type = UpperCase(match[2].str());
    int first = match[3].matched ? std::stoi(match[3]) : 0;
    int second = match[4].matched ? std::stoi(match[4]) : 0;
    if (type == "VARCHAR") {
        if (!match[3].matched || match[4].matched)
            Fail(lineNumber, "VARCHAR needs one size");
        column.Kind = TColumnKind::ckText;
        column.Size = first;
    } else if (type == "NUMERIC") {
        if (!match[3].matched)
            Fail(lineNumber, "NUMERIC needs a precision");
        column.Kind = TColumnKind::ckNumeric;
        column.Precision = first;
        column.Scale = second;
    } else {
        if (match[3].matched)
            Fail(lineNumber, type + " takes no size");
        column.Kind = type == "TEXT" ? TColumnKind::ckLongText : TColumnKind::ckInteger;
    }
    // Whatever follows the type is searched, after upper-casing, for NOT NULL; any other clause
    // there is ignored.
    column.NotNull = Pos("NOT NULL", UpperCase(match[5].str())) > 0;
    return column;
}

} // namespace

TDbSchema TDbSchema::Parse(std::string_view sqlText) {
    static const std::regex createPattern(R"(^CREATE\s+TABLE\s+(\w+)\s*\($)", std::regex::icase);
    static const std::regex keyPattern(R"(^PRIMARY\s+KEY\s*\(([^)]*)\)$)", std::regex::icase);
    TDbSchema schema;
    TDbTable* table = nullptr;
    int lineNumber = 0;
    size_t start = 0;
    while (start < sqlText.size()) {
        size_t end = sqlText.find('\n', start);
        if (end == std::string_view::npos)
            end = sqlText.size();
        std::string_view rawLine = sqlText.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::string line = StripComment(rawLine);
        if (line.empty())
            continue;
        std::smatch match;
        if (!table) {
            if (!std::regex_match(line, match, createPattern))
                Fail(lineNumber, "expected CREATE TABLE: " + line);
            // Table names are compared ignoring case, so "gmpta" after "GMPTA" is a duplicate.
            if (schema.FindTable(match[1].str()))
                Fail(lineNumber, "table defined twice: " + match[1].str());
            // The pointer stays valid because tables_ grows only on a CREATE TABLE line, and one
            // is accepted only after the previous table closed and the pointer was reset.
            table = &schema.tables_.emplace_back();
            table->Name = match[1];
            table->CreateSql = line;
            continue;
        }
        // The closing line must be exactly ");" once comments and blanks are stripped.
        if (line == ");") {
            table->CreateSql += "\n)";
            if (table->Columns.empty())
                Fail(lineNumber, "table without columns: " + table->Name);
            table = nullptr;
            continue;
        }
        // The line goes into CreateSql before its comma is removed, so the rebuilt statement keeps
        // its separators.
        table->CreateSql += "\n  " + line;
        if (line.back() == ',')
            line.pop_back();
        // Key names are checked against the columns read so far, so a PRIMARY KEY line must follow
        // the columns it names.
        if (std::regex_match(line, match, keyPattern)) {
            for (const std::string& name : SplitNames(match[1]))
                if (!table->FindColumn(name))
                    Fail(lineNumber, "key names no column: " + name);
            table->PrimaryKey = SplitNames(match[1]);
            continue;
        }
        TDbColumn column = ParseColumn(line, lineNumber);
        if (table->FindColumn(column.Name))
            Fail(lineNumber, "column defined twice: " + column.Name);
        table->Columns.push_back(std::move(column));
    }
    // Text that ends inside a table is refused, reported at the last line read.
    if (table)
        Fail(lineNumber, "table not closed: " + table->Name);
    return schema;
}

// The function-local static is initialised on first call; if Parse throws, initialisation is not
// complete and the next call parses again.
const TDbSchema& TDbSchema::Site() {
    static const TDbSchema site = Parse(EmbeddedSchemaSql());
    return site;
}

const TDbTable* TDbSchema::FindTable(std::string_view name) const {
    for (const TDbTable& table : tables_)
        if (SameText(table.Name, name))
            return &table;
    return nullptr;
}

TValueClass TDbSchema::ClassifyColumn(std::string_view table, std::string_view column) const {
    auto classOf = [](const TDbColumn& found) {
        return found.IsText() ? TValueClass::vcText : TValueClass::vcNumber;
    };
    // A name that matches a table decides alone: a column absent from it is unknown, with no
    // search of other tables.
    if (const TDbTable* named = FindTable(table)) {
        const TDbColumn* found = named->FindColumn(column);
        return found ? classOf(*found) : TValueClass::vcUnknown;
    }
    // An alias or empty name falls back to agreement. A column that is text in two tables and a
    // number in a third is unknown, and so is one found nowhere. Every non-text kind counts as a
    // number.
    TValueClass agreed = TValueClass::vcUnknown;
    for (const TDbTable& candidate : tables_) {
        const TDbColumn* found = candidate.FindColumn(column);
        if (!found)
            continue;
        if (agreed != TValueClass::vcUnknown && agreed != classOf(*found))
            return TValueClass::vcUnknown;
        agreed = classOf(*found);
    }
    return agreed;
}
