// A 40-column table of 100,000 rows in an SQLite file: opening it through a provider into a
// client dataset, and applying 10,000 changed rows back, each against plain SQLite doing the
// same work in the same run (stepping the select into rows held in memory; one transaction of
// prepared UPDATEs that find each row by key and FLAG).
//
// Memory per row, two measures:
//   heap_per_row  - bytes the heap holds after the open minus before, per row (glibc
//                   mallinfo2: uordblks + hblkhd): what the loaded rows keep.
//   peak_per_row  - the peak resident size during the open (VmHWM, reset beforehand through
//                   /proc/self/clear_refs, after malloc_trim returned freed memory) minus the
//                   resident size before (VmRSS), per row: what the open needs at its worst,
//                   packets included.
#include "platform/datasets/DBClient.h"
#include "platform/sql/Provider.h"
#include "platform/sql/SqliteConnection.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int rowCount = 100000;
constexpr int changedRows = 10000;
constexpr int packetRows = 1000;

/// The column list: ID, FLAG and 38 columns of texts, integers, decimals, dates and floats.
std::string ColumnDeclarations() {
    std::string columns = "ID INT NOT NULL PRIMARY KEY, FLAG INT";
    for (int i = 1; i <= 38; ++i) {
        const char* type = i <= 14   ? "VARCHAR(20)"
                           : i <= 22 ? "INT"
                           : i <= 30 ? "DECIMAL(12,2)"
                           : i <= 34 ? "DATE"
                                     : "REAL";
        columns += ", C" + std::to_string(i) + " " + type;
    }
    return columns;
}

/// The benchmark database, made once per run in a folder of its own.
class TBenchDatabase {
public:
    TBenchDatabase() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cln-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        path_ = (folder_ / "bench.db").string();
        Fill();
    }
    ~TBenchDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;

    void Fill() {
        TSqliteConnection connection(path_);
        connection.Execute("CREATE TABLE BENCH (" + ColumnDeclarations() + ")");
        std::string insert = "INSERT INTO BENCH VALUES (?, 0";
        for (int i = 1; i <= 38; ++i)
            insert += ", ?";
        insert += ")";
        TSqlTransaction transaction(connection);
        TSqlParams params(39);
        for (int row = 1; row <= rowCount; ++row) {
            params[0] = row;
            for (int i = 1; i <= 38; ++i) {
                if (i <= 14)
                    params[i] = "洁净室" + std::to_string(row % 977) + "-" + std::to_string(i);
                else if (i <= 22)
                    params[i] = row * i;
                else if (i <= 30)
                    params[i] = (row % 10000) / 100.0;
                else if (i <= 34)
                    params[i] = Variant::FromDateTime(45000 + row % 365);
                else
                    params[i] = row / 7.0;
            }
            connection.Execute(insert, params);
        }
        transaction.Commit();
    }
};

const TBenchDatabase& Database() {
    static const TBenchDatabase database;
    return database;
}

std::size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// A value of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoul(line.substr(key.size() + 1)) * 1024;
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// Measures what `load` keeps and needs at its peak, per row.
template <class Load> void MeasureMemory(benchmark::State& state, Load load) {
    malloc_trim(0); // memory freed earlier must not count as already resident
    std::size_t heapBefore = HeapInUse();
    std::size_t rssBefore = StatusBytes("VmRSS");
    ResetPeak();
    auto kept = load();
    std::size_t peak = StatusBytes("VmHWM");
    std::size_t heapAfter = HeapInUse();
    state.counters["heap_per_row"] = static_cast<double>(heapAfter - heapBefore) / rowCount;
    state.counters["peak_per_row"] =
        peak > rssBefore ? static_cast<double>(peak - rssBefore) / rowCount : 0.0;
    benchmark::DoNotOptimize(kept);
}

/// A client session: connection, provider server and the client dataset over pvdBench.
struct TSession {
    TSqliteConnection Connection{Database().Path()};
    std::shared_ptr<TProviderServer> Server = std::make_shared<TProviderServer>(Connection);
    std::unique_ptr<TClientDataSet> DataSet = std::make_unique<TClientDataSet>(nullptr);

    TSession() {
        TProviderDef def;
        def.Name = "pvdBench";
        def.TableName = "BENCH";
        Server->AddProvider(def);
        DataSet->SetAppServer(Variant(TProviderServer::CreateDispatch(Server)));
        DataSet->SetProviderName("pvdBench");
        DataSet->SetPacketRecords(packetRows);
    }
    void OpenAll() {
        DataSet->Open();
        while (DataSet->GetNextPacket() > 0) {
        }
    }
};

void BM_OpenThroughProvider(benchmark::State& state) {
    Database();
    for (auto _ : state) {
        TSession session;
        session.OpenAll();
        if (session.DataSet->RecordCount() != rowCount)
            state.SkipWithError("not every row arrived");
    }
    // After the timed loop: the timer has stopped.
    MeasureMemory(state, [] {
        auto session = std::make_unique<TSession>();
        session->OpenAll();
        return session;
    });
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_OpenThroughProvider)->Unit(benchmark::kMillisecond)->Iterations(3);

using TPlainValue = std::variant<std::monostate, long long, double, std::string>;
using TPlainRows = std::vector<std::vector<TPlainValue>>;

TPlainRows LoadPlain(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM BENCH ORDER BY ID", -1, &statement, nullptr);
    TPlainRows rows;
    int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<TPlainValue> row(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                row[static_cast<std::size_t>(i)] =
                    static_cast<long long>(sqlite3_column_int64(statement, i));
                break;
            case SQLITE_FLOAT:
                row[static_cast<std::size_t>(i)] = sqlite3_column_double(statement, i);
                break;
            case SQLITE_TEXT:
                row[static_cast<std::size_t>(i)] =
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
                break;
            default:
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

struct TPlainDb {
    sqlite3* Db = nullptr;
    TPlainDb() {
        sqlite3_open(Database().Path().c_str(), &Db);
        sqlite3_busy_timeout(Db, 5000);
    }
    ~TPlainDb() { sqlite3_close(Db); }
};

void BM_OpenPlainSqlite(benchmark::State& state) {
    Database();
    TPlainDb plain;
    for (auto _ : state) {
        TPlainRows rows = LoadPlain(plain.Db);
        if (rows.size() != rowCount)
            state.SkipWithError("not every row arrived");
    }
    MeasureMemory(state, [&] { return LoadPlain(plain.Db); });
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_OpenPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ApplyThroughProvider(benchmark::State& state) {
    Database();
    for (auto _ : state) {
        state.PauseTiming();
        TSession session;
        session.OpenAll();
        TClientDataSet& data = *session.DataSet;
        TField* text = data.FieldByName("C1");
        TField* number = data.FieldByName("C15");
        TField* flag = data.FieldByName("FLAG");
        data.First();
        for (int i = 0; i < changedRows; ++i, data.Next()) {
            data.Edit();
            text->SetAsString("changed " + std::to_string(i));
            number->SetAsInteger(number->AsInteger() + 1);
            flag->SetAsInteger(flag->AsInteger() + 1);
            data.Post();
        }
        state.ResumeTiming();
        int errors = data.ApplyUpdates(0);
        if (errors != 0 || data.ChangeCount() != 0)
            state.SkipWithError("the apply failed");
    }
    state.SetItemsProcessed(state.iterations() * changedRows);
}
BENCHMARK(BM_ApplyThroughProvider)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ApplyPlainSqlite(benchmark::State& state) {
    Database();
    TPlainDb plain;
    for (auto _ : state) {
        state.PauseTiming();
        TPlainRows rows = LoadPlain(plain.Db); // the rows as read, for their FLAG
        state.ResumeTiming();
        sqlite3_exec(plain.Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(plain.Db,
                           "UPDATE BENCH SET C1 = ?, C15 = ?, FLAG = ? WHERE ID = ? AND FLAG = ?",
                           -1, &update, nullptr);
        bool ok = true;
        for (int i = 0; i < changedRows; ++i) {
            const auto& row = rows[static_cast<std::size_t>(i)];
            long long id = std::get<long long>(row[0]);
            long long flag = std::get<long long>(row[1]);
            std::string text = "changed " + std::to_string(i);
            sqlite3_bind_text(update, 1, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, std::get<long long>(row[16]) + 1);
            sqlite3_bind_int64(update, 3, flag + 1);
            sqlite3_bind_int64(update, 4, id);
            sqlite3_bind_int64(update, 5, flag);
            ok = ok && sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(plain.Db) == 1;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(plain.Db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (!ok)
            state.SkipWithError("the update failed");
    }
    state.SetItemsProcessed(state.iterations() * changedRows);
}
BENCHMARK(BM_ApplyPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
