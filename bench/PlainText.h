#pragma once
// The plain side of the inspection benchmarks: the display text hand-written SQLite code makes
// of a column, numbers through snprintf and the inspection's date columns ("yyyymmdd") as
// "yyyy/mm/dd".
#include <sqlite3.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

inline bool IsInspectionDateColumn(std::string_view name) {
    for (const char* date : {"TA003", "TA008", "TA010", "TA011"})
        if (name == date)
            return true;
    return false;
}

/// Writes the column's text of the current row into `text`; answers its length.
inline int PlainColumnText(sqlite3_stmt* statement, int column, bool isDate,
                           const char* floatFormat, char* text, std::size_t size) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return std::snprintf(text, size, "%lld", sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return std::snprintf(text, size, floatFormat, sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const char* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        if (isDate && std::string_view(value).size() == 8)
            return std::snprintf(text, size, "%.4s/%.2s/%.2s", value, value + 4, value + 6);
        return std::snprintf(text, size, "%s", value);
    }
    default:
        return 0;
    }
}
