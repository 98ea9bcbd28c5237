#include "outside/server/DemoDatabase.h"

#include "outside/server/DbSchema.h"
#include "platform/sql/SqliteConnection.h"

namespace {

std::string InsertStatement(const TDemoTable& table) {
    std::string columns, placeholders;
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        columns += (i ? ", " : "") + table.Columns[i];
        placeholders += i ? ", ?" : "?";
    }
    return "INSERT INTO " + table.Name + " (" + columns + ") VALUES (" + placeholders + ")";
}

} // namespace

void WriteDemoSite(TSqlConnection& connection, const TDemoOptions& options, bool rebuild) {
    std::vector<TDemoTable> content = MakeDemoData(options);
    const TDbSchema& schema = TDbSchema::Site();
    TSqlTransaction transaction(connection);
    for (const TDbTable& table : schema.Tables()) {
        if (connection.TableColumns(table.Name).empty())
            continue;
        if (!rebuild)
            throw ESiteExists("The database already holds the site (table " + table.Name + ")");
        connection.Execute("DROP TABLE " + table.Name);
    }
    for (const TDbTable& table : schema.Tables())
        connection.Execute(table.CreateSql);
    for (const TDemoTable& table : content) {
        std::string insert = InsertStatement(table);
        for (const auto& row : table.Rows)
            connection.Execute(insert, row);
    }
    transaction.Commit();
}

void WriteDemoDatabase(const std::string& file, const TDemoOptions& options, bool rebuild) {
    TSqliteConnection connection(file);
    WriteDemoSite(connection, options, rebuild);
}
