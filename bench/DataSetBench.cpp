// A 40-column table of 100,000 rows: opening it through a provider into a client dataset, and
// applying 10,000 changed rows back (from the cells in process, and as a Variant delta), each
// against plain code doing the same work in the same run (stepping the select into rows held in
// memory; one transaction of prepared UPDATEs that find each row by key and FLAG). On SQLite
// always; on PostgreSQL (the provider over TPgConnection against plain libpq) when CLN_PG_CONNINFO
// names a server (scripts/pg-test-server run build/bench/DataSetBench).
//
// Repetitions run interleaved in random order (the default here), so a busy machine slows
// both sides alike; compare medians of the pairs. Opening is measured with packets of 1000
// rows and with the dataset's default, one packet of every row. Freeing the rows is timed
// apart from opening and applying.
// Save results as JSON (--benchmark_out_format=json): the CSV writer stops at counters that
// only some of the benchmarks report.
//
// Memory per row, three measures:
//   raw_per_row   - the values' own bytes: text bytes, 8 per number or date.
//   heap_per_row  - bytes the heap holds after the open minus before, per row (glibc
//                   mallinfo2: uordblks + hblkhd): what the loaded rows keep, on each side.
//   peak_per_row  - the peak resident size during the open (VmHWM, reset beforehand through
//                   /proc/self/clear_refs, after malloc_trim returned freed memory) minus the
//                   resident size before (VmRSS), per row: what the open needs at its worst,
//                   packets included.
#include "outside/server/PgConnection.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/Dispatch.h"
#include "platform/sql/Provider.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/testing/ForwardingDispatch.h"

#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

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
std::string ColumnDeclarations(bool postgres) {
    // Quoted on PostgreSQL, the names keep their upper case there too, as the provider writes them.
    auto name = [&](const std::string& text) { return postgres ? '"' + text + '"' : text; };
    std::string columns = name("ID") + " INT NOT NULL PRIMARY KEY, " + name("FLAG") + " INT";
    for (int i = 1; i <= 38; ++i) {
        const char* type = i <= 14    ? "VARCHAR(20)"
                           : i <= 22  ? "INT"
                           : i <= 30  ? "DECIMAL(12,2)"
                           : i <= 34  ? "DATE"
                           : postgres ? "DOUBLE PRECISION"
                                      : "REAL";
        columns += ", " + name("C" + std::to_string(i)) + " " + type;
    }
    return columns;
}

/// The SQLite benchmark database, made once per run in a folder of its own.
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
        connection.Execute("CREATE TABLE BENCH (" + ColumnDeclarations(false) + ")");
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

/// The PostgreSQL benchmark database on the server CLN_PG_CONNINFO names, with the same rows;
/// dropped at the end of the run.
class TPgBenchDatabase {
public:
    TPgBenchDatabase() : server_(std::getenv("CLN_PG_CONNINFO")) {
        name_ = "cln_bench_ds_" + std::to_string(getpid());
        TPgConnection(server_).Execute("CREATE DATABASE " + name_);
        TPgConnection connection(ConnInfo());
        connection.Execute("CREATE TABLE BENCH (" + ColumnDeclarations(true) + ")");
        std::string select = "SELECT r, 0";
        for (int i = 1; i <= 38; ++i) {
            select += i <= 14   ? ", '洁净室' || (r % 977) || '-" + std::to_string(i) + "'"
                      : i <= 22 ? ", r * " + std::to_string(i)
                      : i <= 30 ? ", (r % 10000) / 100.0"
                      : i <= 34 ? ", DATE '2023-03-15' + (r % 365)"
                                : ", r / 7.0";
        }
        connection.Execute("INSERT INTO BENCH " + select + " FROM generate_series(1, " +
                           std::to_string(rowCount) + ") AS r");
        connection.Execute("ANALYZE BENCH");
    }
    ~TPgBenchDatabase() {
        TPgConnection(server_).Execute("DROP DATABASE " + name_ + " WITH (FORCE)");
    }
    std::string ConnInfo() const { return server_ + " dbname=" + name_; }

private:
    std::string server_;
    std::string name_;
};

const TPgBenchDatabase& PgDatabase() {
    static const TPgBenchDatabase database;
    return database;
}

enum class TEngine { Sqlite, Postgres };

/// A connection to the benchmark database of the engine.
std::unique_ptr<TSqlConnection> Connect(TEngine engine) {
    if (engine == TEngine::Sqlite)
        return std::make_unique<TSqliteConnection>(Database().Path());
    return std::make_unique<TPgConnection>(PgDatabase().ConnInfo());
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

using TPlainValue = std::variant<std::monostate, long long, double, std::string>;
using TPlainRows = std::vector<std::vector<TPlainValue>>;

/// The values' own bytes per row: text bytes, 8 per number or date.
double RawBytesPerRow(const TPlainRows& rows) {
    std::size_t bytes = 0;
    for (const auto& row : rows)
        for (const TPlainValue& value : row)
            bytes += std::holds_alternative<std::string>(value)
                         ? std::get<std::string>(value).size()
                     : std::holds_alternative<std::monostate>(value) ? 0
                                                                     : 8;
    return rows.empty() ? 0.0 : static_cast<double>(bytes) / static_cast<double>(rows.size());
}

/// A client session: connection, provider server and the client dataset over pvdBench.
struct TSession {
    std::unique_ptr<TSqlConnection> Connection;
    std::shared_ptr<TProviderServer> Server;
    std::unique_ptr<TClientDataSet> DataSet = std::make_unique<TClientDataSet>(nullptr);

    /// `asVariants`: the server is reached through a forwarding object (Variant delta).
    TSession(TEngine engine, int packet, bool asVariants = false)
        : Connection(Connect(engine)), Server(std::make_shared<TProviderServer>(*Connection)) {
        TProviderDef def;
        def.Name = "pvdBench";
        def.TableName = engine == TEngine::Sqlite ? "BENCH" : "bench";
        Server->AddProvider(def);
        DispatchPtr server = TProviderServer::CreateDispatch(Server);
        if (asVariants)
            server = std::make_shared<TForwardingDispatch>(server);
        DataSet->SetAppServer(Variant(server));
        DataSet->SetProviderName("pvdBench");
        DataSet->SetPacketRecords(packet);
    }
    ~TSession() { DataSet.reset(); }
    void OpenAll() {
        DataSet->Open();
        while (DataSet->GetNextPacket() > 0) {
        }
    }
};

bool Available(benchmark::State& state, TEngine engine) {
    if (engine == TEngine::Postgres && !std::getenv("CLN_PG_CONNINFO")) {
        state.SkipWithError("CLN_PG_CONNINFO names no PostgreSQL server");
        for (auto _ : state) {
        }
        return false;
    }
    return true;
}

/// Opens through the provider; range(0) is the packet size (-1: the default, one packet).
void BM_OpenThroughProvider(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    int packet = static_cast<int>(state.range(0));
    std::unique_ptr<TSession> session;
    for (auto _ : state) {
        state.PauseTiming();
        session.reset(); // freeing is timed apart
        state.ResumeTiming();
        session = std::make_unique<TSession>(engine, packet);
        session->OpenAll();
        benchmark::DoNotOptimize(session->DataSet->FieldByName("C1")->AsString());
        if (session->DataSet->RecordCount() != rowCount)
            state.SkipWithError("not every row arrived");
    }
    session.reset();
    MeasureMemory(state, [&] {
        auto kept = std::make_unique<TSession>(engine, packet);
        kept->OpenAll();
        return kept;
    });
    state.SetItemsProcessed(state.iterations() * rowCount);
}

TPlainRows LoadPlainSqlite(sqlite3* db) {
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

/// The same select with plain libpq: whole numbers and decimals parsed, texts and dates kept.
TPlainRows LoadPlainPq(PGconn* pq) {
    PGresult* result = PQexec(pq, "SELECT * FROM bench ORDER BY \"ID\"");
    TPlainRows rows;
    int columns = PQnfields(result);
    std::vector<Oid> types;
    for (int c = 0; c < columns; ++c)
        types.push_back(PQftype(result, c));
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<TPlainValue> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c))
                continue;
            const char* text = PQgetvalue(result, r, c);
            auto& value = row[static_cast<std::size_t>(c)];
            Oid type = types[static_cast<std::size_t>(c)];
            if (type == 20 || type == 21 || type == 23) // int8, int2, int4
                value = std::strtoll(text, nullptr, 10);
            else if (type == 700 || type == 701 || type == 1700) // floats, numeric
                value = std::strtod(text, nullptr);
            else
                value = std::string(text, static_cast<std::size_t>(PQgetlength(result, r, c)));
        }
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

/// A plain connection of the engine: SQLite's or libpq's.
struct TPlainDb {
    sqlite3* Db = nullptr;
    PGconn* Pq = nullptr;
    explicit TPlainDb(TEngine engine) {
        if (engine == TEngine::Sqlite) {
            sqlite3_open(Database().Path().c_str(), &Db);
            sqlite3_busy_timeout(Db, 5000);
        } else {
            Pq = PQconnectdb(PgDatabase().ConnInfo().c_str());
        }
    }
    ~TPlainDb() {
        if (Db)
            sqlite3_close(Db);
        if (Pq)
            PQfinish(Pq);
    }
    TPlainRows Load() const { return Db ? LoadPlainSqlite(Db) : LoadPlainPq(Pq); }
};

void BM_OpenPlain(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    TPlainDb plain(engine);
    TPlainRows rows;
    double raw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows = TPlainRows(); // freeing is timed apart
        state.ResumeTiming();
        rows = plain.Load();
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != rowCount)
            state.SkipWithError("not every row arrived");
    }
    raw = RawBytesPerRow(rows);
    rows = TPlainRows();
    MeasureMemory(state, [&] { return plain.Load(); });
    state.counters["raw_per_row"] = raw;
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void BM_FreeThroughProvider(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<TSession>(engine, packetRows);
        session->OpenAll();
        state.ResumeTiming();
        session.reset();
    }
}

void BM_FreePlain(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    TPlainDb plain(engine);
    for (auto _ : state) {
        state.PauseTiming();
        auto rows = std::make_unique<TPlainRows>(plain.Load());
        state.ResumeTiming();
        rows.reset();
    }
}

/// Applies 10,000 changed rows; range(0) 0: the server in process reads the client's cells,
/// 1: the changes go as a Variant delta (as to a server in another process).
void BM_ApplyThroughProvider(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    std::unique_ptr<TSession> session;
    for (auto _ : state) {
        state.PauseTiming();
        session = std::make_unique<TSession>(engine, packetRows, state.range(0) != 0);
        session->OpenAll();
        TClientDataSet& data = *session->DataSet;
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
        static std::string firstError;
        firstError.clear();
        data.OnReconcileError = [](TCustomClientDataSet*, EReconcileError& error, TUpdateKind,
                                   TReconcileAction&) {
            if (firstError.empty())
                firstError = error.Message();
        };
        state.ResumeTiming();
        int errors = data.ApplyUpdates(0);
        state.PauseTiming(); // counting what is left walks every row: checked, but not timed
        if (errors != 0 || data.ChangeCount() != 0) {
            static std::string message;
            message = "the apply failed: " + std::to_string(errors) + " errors, " +
                      std::to_string(data.ChangeCount()) + " changes left (" + firstError + ")";
            state.SkipWithError(message.c_str());
            state.ResumeTiming();
            break;
        }
        session.reset(); // freeing is timed apart
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * changedRows);
}

/// The plain side's updates: the row's ID, its FLAG as read and its C15 (column 16).
struct TPlainChange {
    long long Id;
    long long Flag;
    long long Number;
    std::string Text;
};

std::vector<TPlainChange> PlainChanges(const TPlainRows& rows) {
    std::vector<TPlainChange> changes;
    for (int i = 0; i < changedRows; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i)];
        changes.push_back({std::get<long long>(row[0]), std::get<long long>(row[1]),
                           std::get<long long>(row[16]), "changed " + std::to_string(i)});
    }
    return changes;
}

bool ApplyPlainSqlite(sqlite3* db, const std::vector<TPlainChange>& changes) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE BENCH SET C1 = ?, C15 = ?, FLAG = ? WHERE ID = ? AND FLAG = ?",
                       -1, &update, nullptr);
    bool ok = true;
    for (const TPlainChange& change : changes) {
        sqlite3_bind_text(update, 1, change.Text.c_str(), static_cast<int>(change.Text.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, change.Number + 1);
        sqlite3_bind_int64(update, 3, change.Flag + 1);
        sqlite3_bind_int64(update, 4, change.Id);
        sqlite3_bind_int64(update, 5, change.Flag);
        ok = ok && sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

bool ApplyPlainPq(PGconn* pq, const std::vector<TPlainChange>& changes) {
    PQclear(PQexec(pq, "BEGIN"));
    PQclear(PQprepare(pq, "upd",
                      "UPDATE bench SET \"C1\" = $1, \"C15\" = $2, \"FLAG\" = $3 "
                      "WHERE \"ID\" = $4 AND \"FLAG\" = $5",
                      5, nullptr));
    bool ok = true;
    for (const TPlainChange& change : changes) {
        std::string number = std::to_string(change.Number + 1);
        std::string next = std::to_string(change.Flag + 1);
        std::string id = std::to_string(change.Id);
        std::string flag = std::to_string(change.Flag);
        const char* values[] = {change.Text.c_str(), number.c_str(), next.c_str(), id.c_str(),
                                flag.c_str()};
        PGresult* result = PQexecPrepared(pq, "upd", 5, values, nullptr, nullptr, 0);
        ok = ok && PQresultStatus(result) == PGRES_COMMAND_OK &&
             std::string(PQcmdTuples(result)) == "1";
        PQclear(result);
    }
    PQclear(PQexec(pq, "DEALLOCATE upd"));
    PQclear(PQexec(pq, ok ? "COMMIT" : "ROLLBACK"));
    return ok;
}

void BM_ApplyPlain(benchmark::State& state, TEngine engine) {
    if (!Available(state, engine))
        return;
    TPlainDb plain(engine);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TPlainChange> changes = PlainChanges(plain.Load()); // the rows as read
        state.ResumeTiming();
        bool ok = plain.Db ? ApplyPlainSqlite(plain.Db, changes) : ApplyPlainPq(plain.Pq, changes);
        if (!ok)
            state.SkipWithError("the update failed");
    }
    state.SetItemsProcessed(state.iterations() * changedRows);
}

constexpr int repetitionIterations = 1;

#define CLN_OPEN(engine, name)                                                                     \
    BENCHMARK_CAPTURE(BM_OpenThroughProvider, name, engine)                                        \
        ->Arg(packetRows)                                                                          \
        ->Arg(-1)                                                                                  \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations);                                                        \
    BENCHMARK_CAPTURE(BM_OpenPlain, name, engine)                                                  \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations);                                                        \
    BENCHMARK_CAPTURE(BM_FreeThroughProvider, name, engine)                                        \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations);                                                        \
    BENCHMARK_CAPTURE(BM_FreePlain, name, engine)                                                  \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations);                                                        \
    BENCHMARK_CAPTURE(BM_ApplyThroughProvider, name, engine)                                       \
        ->Arg(0)                                                                                   \
        ->Arg(1)                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations);                                                        \
    BENCHMARK_CAPTURE(BM_ApplyPlain, name, engine)                                                 \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(repetitionIterations)

CLN_OPEN(TEngine::Sqlite, SQLite);
CLN_OPEN(TEngine::Postgres, PostgreSQL);

} // namespace

// Repetitions interleaved at random unless the command line says otherwise.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=5";
    auto given = [&](const std::string& flag) {
        std::string name = flag.substr(0, flag.find('='));
        for (char* arg : args)
            if (std::string(arg).rfind(name, 0) == 0)
                return true;
        return false;
    };
    if (!given(interleaving))
        args.push_back(interleaving.data());
    if (!given(repetitions))
        args.push_back(repetitions.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
