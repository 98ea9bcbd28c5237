#pragma once
// The site's tables as data: read from the schema text (Schema.sql), which both SQLite and
// PostgreSQL run as it is. The catalog tells the SQL layer which columns hold texts and the
// demo data which columns are numbers of what capacity.
#include <string>
#include <string_view>
#include <vector>

enum class TColumnKind {
    ckText,     ///< VARCHAR(n): Size is the byte size in code page 936
    ckLongText, ///< TEXT
    ckNumeric,  ///< NUMERIC(p,s): Precision and Scale
    ckInteger   ///< INTEGER
};

/// What an SQL expression yields, as far as the schema tells.
enum class TValueClass { vcUnknown, vcText, vcNumber };

struct TDbColumn {
    std::string Name;
    TColumnKind Kind = TColumnKind::ckText;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    bool NotNull = false;

    bool IsText() const { return Kind == TColumnKind::ckText || Kind == TColumnKind::ckLongText; }
};

struct TDbTable {
    std::string Name;
    std::vector<TDbColumn> Columns;
    std::vector<std::string> PrimaryKey;
    /// The CREATE TABLE statement as the schema text has it (no trailing semicolon).
    std::string CreateSql;

    /// The column of that name, compared ignoring case; nullptr when absent.
    const TDbColumn* FindColumn(std::string_view name) const;
    /// The table carries the seven audit columns COMPANY ... FLAG.
    bool HasAuditColumns() const;
};

class TDbSchema {
public:
    /// Reads a schema text written in the conventions of Schema.sql; raises Exception
    /// (with the line number) on a line it does not understand.
    static TDbSchema Parse(std::string_view sqlText);
    /// The site's schema, compiled into the library.
    static const TDbSchema& Site();

    const std::vector<TDbTable>& Tables() const { return tables_; }
    /// The table of that name, compared ignoring case; nullptr when absent.
    const TDbTable* FindTable(std::string_view name) const;
    /// What a column reference holds. `table` may be a table name, an alias or empty: when
    /// it names no table, the tables that have such a column must agree, else it is unknown.
    TValueClass ClassifyColumn(std::string_view table, std::string_view column) const;

private:
    std::vector<TDbTable> tables_;
};

/// The names of the seven audit columns, in the order the tables list them.
extern const char* const AuditColumnNames[7];
