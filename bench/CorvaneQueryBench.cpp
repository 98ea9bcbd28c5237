// The first query of a year of inspections through the inspection screen, against the same
// query and formatting done with plain SQLite, on the demo site of StartBenchSite.h:
//   - BM_FirstQueryOfAYear_Screen: a freshly started screen (hosted, as the work center starts
//     it) runs its first query, the year's inspections by date, as its query dialog's OK does
//     (condition, header opened, browse state, record rights), and every cell of the browse
//     grid gdHead is formatted as the grid draws it: whole_year:0 the first packet the query
//     brings (the server's MAX_RECORD), whole_year:1 with the rest of the year fetched;
//   - BM_FirstQueryOfAYear_PlainSqlite: the same select (the provider's, from the server data)
//     through a fresh SQLite connection, the grid's columns of as many rows formatted with
//     snprintf; with_lines:1 also reads and keeps the lines of those inspections (the lines'
//     select of the server data), as the screen's query does: its header packet carries every
//     document's lines (the inspection screen shows none, so none are formatted).
// Goal: the screen within twice the plain time of the same reads (with_lines:1); with_lines:0,
// the headers alone, is shown beside it. Run with repetitions interleaved, e.g.
//   build/bench/CorvaneQueryBench --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//   (one command line)
// The program's name contains "Corvane", so its screens run hosted.
#include "PlainText.h"
#include "StartBenchSite.h"

#include "controls/FDBGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/sql/SqliteConnection.h"
#include "program/CLNI07CF.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr const char* yearCondition = "GMPTA.TA003 >= '20240101' AND GMPTA.TA003 <= '20241231'";
constexpr const char* yearOrder = "GMPTA.TA001, GMPTA.TA002, GMPTA.TA027";

using ScreenPtr = std::unique_ptr<TfrmCLNI07, TFreeObject>;

/// A screen started as the work center starts it, shown on its browse page, before any query.
ScreenPtr StartedScreen() {
    ScreenPtr screen(NewObject<TfrmCLNI07>(nullptr));
    screen->SetProgramFile("/opt/site/programs/libCLNI07C.so");
    screen->SetHostManager(CreateOleObject(HostManagerClassName));
    if (!screen->StartProgram(StartArray()))
        std::abort();
    return screen;
}

/// The screen's query as its query dialog's OK runs it, with the rest of the year fetched when
/// `wholeYear` (as scrolling to the end fetches it), then every cell of the browse grid
/// formatted; answers the characters formatted.
size_t QueryAndFormat(TfrmCLNI07& screen, bool wholeYear, int& records) {
    TClientDataSet* header = screen.Header();
    screen.ApplyCondition(header, yearCondition, yearOrder);
    screen.SetState(StateBrowse);
    screen.ApplyRecordRights(header);
    if (wholeYear)
        while (header->GetNextPacket() > 0) {
        }
    // The grid draws its rows without making each the current record: it reads them through
    // its data link's window of rows, here one as tall as the records fetched, so neither the
    // screen's reactions to a move nor a fetch at the end are timed as drawing.
    TFDBGrid& grid = *screen.gdHead;
    TDataSource source(nullptr);
    source.SetDataSet(header);
    TDataLink window;
    window.SetDataSource(&source);
    window.SetBufferCount(header->RecordCount());
    std::vector<TField*> columns;
    for (int i = 0; i < grid.FieldCount(); ++i)
        columns.push_back(grid.Fields(i));
    size_t characters = 0;
    for (int row = 0; row < window.RecordCount(); ++row) {
        window.SetActiveRecord(row);
        for (TField* column : columns)
            characters += grid.CellText(column).size();
        ++records;
    }
    window.SetActiveRecord(0);
    return characters;
}

/// How many records the screen's first query brings (one packet of the server's MAX_RECORD).
int& FirstPacketRecords() {
    static int records = 0;
    return records;
}

/// The names of the browse grid's columns; learns the first packet's size too.
std::vector<std::string> GridColumns() {
    ScreenPtr screen = StartedScreen();
    int records = 0;
    QueryAndFormat(*screen, false, records);
    FirstPacketRecords() = records;
    std::vector<std::string> names;
    for (int i = 0; i < screen->gdHead->FieldCount(); ++i)
        names.push_back(screen->gdHead->Fields(i)->FieldName());
    return names;
}

/// Arg 0: the first packet, as the screen shows it after the query; 1: the whole year.
void BM_FirstQueryOfAYear_Screen(benchmark::State& state) {
    Site();
    Driver();
    const bool wholeYear = state.range(0) != 0;
    size_t characters = 0;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenPtr screen = StartedScreen();
        state.ResumeTiming();
        characters += QueryAndFormat(*screen, wholeYear, records);
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = benchmark::Counter(records, benchmark::Counter::kAvgIterations);
    state.counters["characters"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstQueryOfAYear_Screen)
    ->ArgName("whole_year")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

/// The value of a server data entry of the inspection program.
std::string ServerData(const char* name) {
    TSqliteConnection connection(Site().SqlitePath());
    TSqlResult result = connection.Query(
        std::string("SELECT SD003 FROM ADMSD WHERE SD001 = 'CLNI07' AND SD002 = '") + name + "'");
    return VarToStr(result.Rows.at(0)[0]);
}

/// The provider's select of the headers, as the server data names it, with the year's
/// condition and order.
std::string YearSelect() {
    return ServerData("M11_SELECT") + " WHERE " + yearCondition + " ORDER BY " + yearOrder;
}

/// The lines' select of the server data for the documents the year's select brings (the
/// first `limit` of them; -1 all), by their keys: the key look-up brings each document's lines
/// together, in key order.
std::string YearLinesSelect(int limit) {
    return ServerData("D11_SELECT") +
           " WHERE (GMPTZ.TZ001, GMPTZ.TZ002, GMPTZ.TZ003) IN (SELECT GMPTA.TA001, GMPTA.TA002, "
           "GMPTA.TA027 FROM GMPTA GMPTA WHERE " +
           yearCondition + " ORDER BY " + yearOrder + " LIMIT " + std::to_string(limit) + ")";
}

/// A value of a line as plain code keeps it: by the type the engine answers.
using TPlainValue = std::variant<std::monostate, sqlite3_int64, double, std::string>;

/// Reads every line of the select and keeps its values, as plain code holding a document's
/// lines would; answers the lines read.
size_t ReadLines(sqlite3* db, const std::string& sql,
                 std::vector<std::vector<TPlainValue>>& lines) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<TPlainValue>& line = lines.emplace_back();
        line.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                line.emplace_back(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                line.emplace_back(sqlite3_column_double(statement, c));
                break;
            case SQLITE_NULL:
                line.emplace_back();
                break;
            default:
                line.emplace_back(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                static_cast<size_t>(sqlite3_column_bytes(statement, c))));
            }
    }
    sqlite3_finalize(statement);
    return lines.size();
}

/// What the plain side reads: the headers' select, the grid's columns (with which are dates),
/// and the lines' select when the lines are read too (else empty).
struct TPlainQuery {
    std::string Sql;
    std::vector<std::string> Shown;
    int Limit;
    std::string LinesSql;
};

/// The query with plain SQLite: a fresh connection, the headers' grid columns formatted with
/// snprintf, the lines read and kept; answers the characters formatted.
[[gnu::noinline]] size_t PlainQueryAndFormat(const TPlainQuery& query, int& records,
                                             size_t& lineCount,
                                             std::vector<std::vector<TPlainValue>>& lines) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Site().SqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        std::abort();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, query.Sql.c_str(), -1, &statement, nullptr);
    // The grid's columns by their place in the select.
    std::vector<int> columns;
    std::vector<bool> dates;
    for (const std::string& name : query.Shown)
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            if (name == sqlite3_column_name(statement, c)) {
                columns.push_back(c);
                dates.push_back(IsInspectionDateColumn(name));
                break;
            }
    size_t characters = 0;
    char text[512];
    for (int row = 0; row != query.Limit && sqlite3_step(statement) == SQLITE_ROW; ++row) {
        for (size_t k = 0; k < columns.size(); ++k) {
            int length =
                PlainColumnText(statement, columns[k], dates[k], "%.2f", text, sizeof text);
            characters += static_cast<size_t>(length);
        }
        ++records;
    }
    sqlite3_finalize(statement);
    if (!query.LinesSql.empty())
        lineCount += ReadLines(db, query.LinesSql, lines);
    sqlite3_close(db);
    return characters;
}

/// Arg 0: as many rows as the screen's first packet; 1: the whole year. Arg 1: with the
/// documents' lines read too (the screen's reads) or the headers alone.
void BM_FirstQueryOfAYear_PlainSqlite(benchmark::State& state) {
    Site();
    Driver();
    TPlainQuery query;
    query.Sql = YearSelect();
    query.Shown = GridColumns();
    query.Limit = state.range(0) != 0 ? -1 : FirstPacketRecords();
    if (state.range(1) != 0)
        query.LinesSql = YearLinesSelect(query.Limit);
    size_t characters = 0;
    size_t lineCount = 0;
    int records = 0;
    std::vector<std::vector<TPlainValue>> lines;
    for (auto _ : state) {
        characters += PlainQueryAndFormat(query, records, lineCount, lines);
        state.PauseTiming(); // the screen's records are freed outside its timing too
        lines.clear();
        state.ResumeTiming();
    }
    state.counters["records"] = benchmark::Counter(records, benchmark::Counter::kAvgIterations);
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lineCount), benchmark::Counter::kAvgIterations);
    state.counters["columns"] = static_cast<double>(query.Shown.size());
    state.counters["characters"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstQueryOfAYear_PlainSqlite)
    ->ArgNames({"whole_year", "with_lines"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
