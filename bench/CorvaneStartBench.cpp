// The inspection program's start and its first query, on a demo site with a year of
// inspections (made as MakeDemoDatabase makes it, the year ending 2024-12-31):
//   - BM_WorkCenterProcessToScreenShown: the whole process: the real CorvaneWorkCenter
//     (headless) started with CLNI07 from the real libCLNI07C.so, timed from the spawn until
//     its log says "screen shown" (the controller's notice, sent after the screen's own show
//     handling); the exit that follows is not timed (counter exit_ms).
//   - BM_ControllerOpenToFirstPaint: in process, the controller opened with the start array,
//     its screen shown and painted by the Qt renderer (offscreen platform).
//   - BM_FirstQueryOfAYear/Screen: a freshly started screen runs its first query, the year's
//     inspections by date, as its query dialog's OK does (condition, header opened, browse
//     state) and every cell of the browse grid gdHead is formatted as the grid draws it;
//   - BM_FirstQueryOfAYear/PlainSqlite: the same select through a fresh SQLite connection,
//     the same columns formatted with snprintf, in the same run.
// Goals: shown within 100 ms; the screen's query within twice the plain one. Compare with
// repetitions interleaved, e.g.
//   build/bench/CorvaneStartBench --benchmark_repetitions=9 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// The program's name contains "Corvane", so its screens run hosted.
#include "broker/Brokers.h"
#include "controls/FDBGrid.h"
#include "data/KnlBase.h"
#include "module/DLLMTCtrller.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/host/HostManager.h"
#include "outside/server/DemoDatabase.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/sql/SqliteConnection.h"
#include "program/CLNI07CD.h"
#include "program/CLNI07CF.h"
#include "render/qt/QtDriver.h"
#include "render/qt/QtFormWindow.h"

#include <QPixmap>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* yearCondition = "GMPTA.TA003 >= '20240101' AND GMPTA.TA003 <= '20241231'";
constexpr const char* yearOrder = "GMPTA.TA001, GMPTA.TA002, GMPTA.TA027";

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// The demo site in a folder of its own: registry, server and client settings and the demo
/// database with its year of inspections; the servers registered in this process.
class TBenchSite {
public:
    TBenchSite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cln-start-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        WriteFile(folder_ / "server" / "MarvestS.ini", "[Database]\nEngine=SQLite\n");
        WriteFile(folder_ / "client" / "MarvestC.ini",
                  "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        WriteFile(folder_ / "registry.ini",
                  "[Software\\KTR\\Marvest]\nServerPath=" + (folder_ / "server").string() +
                      "/\nClientPath=" + (folder_ / "client").string() + "/\n");
        setenv("MARVEST_REGISTRY", RegistryFile().c_str(), 1);
        TDemoOptions options;
        options.LastDay = "20241231";
        WriteDemoDatabase(SqlitePath(), options, false);
        THostServices services;
        services.DBName = "DEMO";
        services.Company = "DEMO";
        services.UserID = "QC01";
        RegisterHostManagerClass(services);
        RegisterAppServerClass();
        RegisterLookupServerClass();
    }
    ~TBenchSite() {
        UnregisterOleClass(HostManagerClassName);
        UnregisterOleClass(AppServerClassName);
        UnregisterOleClass(LookupServerClassName);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string RegistryFile() const { return (folder_ / "registry.ini").string(); }
    std::string SqlitePath() const { return (folder_ / "server" / "DEMO.db").string(); }
    std::string Home() const { return (folder_ / "home").string(); }

private:
    std::filesystem::path folder_;
};

TBenchSite& Site() {
    static TBenchSite site;
    return site;
}

TQtDriver& Driver() {
    static TQtDriver* driver = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* made = new TQtDriver();
        Application->SetDriver(made);
        return made;
    }();
    return *driver;
}

Variant StartArray() {
    return VarArrayOf({"QC01", "DEMO", "DEMO", 0, Variant()});
}

// ---- the whole process -------------------------------------------------------------------

/// A running work center whose standard error is read through a pipe.
class TWorkCenterProcess {
public:
    TWorkCenterProcess() {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> argv = {CLN_WORKCENTER, "--programs", CLN_MODULE_PROGRAMS,
                                         "--user",       "QC01",       "--company",
                                         "DEMO",         "--database", "DEMO",
                                         "--headless",   "CLNI07"};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::string registry = "MARVEST_REGISTRY=" + Site().RegistryFile();
        std::string home = "HOME=" + Site().Home();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("MARVEST_REGISTRY=", 0) != 0 &&
                std::string(*e).rfind("HOME=", 0) != 0)
                env.push_back(*e);
        env.push_back(registry.data());
        env.push_back(home.data());
        env.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        err_ = fds[0];
    }
    ~TWorkCenterProcess() {
        close(err_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }

    /// Reads the log until it holds `line`; false when the process ended or 10 s passed.
    bool WaitFor(const std::string& line) {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (log_.find(line) == std::string::npos) {
            pollfd fd{err_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            if (left <= 0 || poll(&fd, 1, left) <= 0)
                return false;
            ssize_t n = read(err_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            log_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    /// Reads the rest of the log and waits for the exit; the exit status, -1 when killed.
    int Finish() {
        char buffer[4096];
        for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;)
            log_.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Log() const { return log_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string log_;
};

void BM_WorkCenterProcessToScreenShown(benchmark::State& state) {
    Site();
    double exitMs = 0;
    for (auto _ : state) {
        Clock::time_point started = Clock::now();
        TWorkCenterProcess process;
        if (!process.Started() || !process.WaitFor("[CLNI07] event 272: screen shown")) {
            state.SkipWithError("the work center showed no screen");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (process.Finish() != 0) {
            state.SkipWithError(("the work center failed: " + process.Log()).c_str());
            break;
        }
        exitMs += Milliseconds(Clock::now() - started);
    }
    state.counters["exit_ms"] = benchmark::Counter(exitMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkCenterProcessToScreenShown)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- in process ----------------------------------------------------------------------------

TfrmCLNI07* ShownInspectionScreen() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* screen = dynamic_cast<TfrmCLNI07*>(Screen->Forms(i)); screen && screen->Visible())
            return screen;
    return nullptr;
}

void BM_ControllerOpenToFirstPaint(benchmark::State& state) {
    Site();
    Driver();
    for (auto _ : state) {
        TDLLBaseController* controller = GetController();
        controller->Manager = CreateOleObject(HostManagerClassName);
        if (controller->Open(StartArray()) != 0 || controller->SetMode(0, 255, Variant()) != 0) {
            state.SkipWithError("the controller refused its start");
            break;
        }
        controller->SetVisible(true);
        Driver().SyncAll();
        TfrmCLNI07* screen = ShownInspectionScreen();
        if (!screen) {
            state.SkipWithError("no inspection screen was shown");
            break;
        }
        QPixmap painted = Driver().WindowOf(screen)->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        controller->CloseScreen(false);
        controller->Free();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ControllerOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// ---- the first query -----------------------------------------------------------------------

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

/// The screen's query as its query dialog's OK runs it, then every cell of the browse grid
/// formatted; answers the characters formatted.
size_t QueryAndFormat(TfrmCLNI07& screen, int& records) {
    TClientDataSet* header = screen.Header();
    screen.ApplyCondition(header, yearCondition, yearOrder);
    screen.SetState(StateBrowse);
    screen.ApplyRecordRights(header);
    TFDBGrid& grid = *screen.gdHead;
    size_t characters = 0;
    for (header->First(); !header->Eof(); header->Next()) {
        for (int i = 0; i < grid.FieldCount(); ++i)
            characters += grid.CellText(grid.Fields(i)).size();
        ++records;
    }
    header->First();
    return characters;
}

/// The names of the browse grid's columns.
std::vector<std::string> GridColumns() {
    ScreenPtr screen = StartedScreen();
    int records = 0;
    QueryAndFormat(*screen, records);
    std::vector<std::string> names;
    for (int i = 0; i < screen->gdHead->FieldCount(); ++i)
        names.push_back(screen->gdHead->Fields(i)->FieldName());
    return names;
}

void BM_FirstQueryOfAYear_Screen(benchmark::State& state) {
    Site();
    Driver();
    size_t characters = 0;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenPtr screen = StartedScreen();
        state.ResumeTiming();
        characters += QueryAndFormat(*screen, records);
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = benchmark::Counter(records, benchmark::Counter::kAvgIterations);
    state.counters["characters"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstQueryOfAYear_Screen)->Unit(benchmark::kMillisecond);

/// The provider's select of the headers, as the server data names it, with the year's
/// condition and order.
std::string YearSelect() {
    TSqliteConnection connection(Site().SqlitePath());
    TSqlResult result =
        connection.Query("SELECT SD003 FROM ADMSD WHERE SD001 = 'CLNI07' AND SD002 = 'M11_SELECT'");
    return VarToStr(result.Rows.at(0)[0]) + " WHERE " + yearCondition + " ORDER BY " + yearOrder;
}

bool IsDateColumn(const std::string& name) {
    for (const char* date : {"TA003", "TA008", "TA010", "TA011"})
        if (name == date)
            return true;
    return false;
}

void BM_FirstQueryOfAYear_PlainSqlite(benchmark::State& state) {
    Site();
    Driver();
    const std::string sql = YearSelect();
    const std::vector<std::string> shown = GridColumns();
    size_t characters = 0;
    int records = 0;
    char text[512];
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(Site().SqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            std::abort();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        // The grid's columns by their place in the select.
        std::vector<int> columns;
        std::vector<bool> dates;
        for (const std::string& name : shown)
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                if (name == sqlite3_column_name(statement, c)) {
                    columns.push_back(c);
                    dates.push_back(IsDateColumn(name));
                    break;
                }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (size_t k = 0; k < columns.size(); ++k) {
                int c = columns[k];
                int length = 0;
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    length = std::snprintf(text, sizeof text, "%lld",
                                           sqlite3_column_int64(statement, c));
                    break;
                case SQLITE_FLOAT:
                    length = std::snprintf(text, sizeof text, "%.2f",
                                           sqlite3_column_double(statement, c));
                    break;
                case SQLITE_TEXT: {
                    const char* value =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    if (dates[k] && std::string_view(value).size() == 8)
                        length = std::snprintf(text, sizeof text, "%.4s/%.2s/%.2s", value,
                                               value + 4, value + 6);
                    else
                        length = std::snprintf(text, sizeof text, "%s", value);
                    break;
                }
                default:
                    break;
                }
                characters += static_cast<size_t>(length);
            }
            ++records;
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    state.counters["records"] = benchmark::Counter(records, benchmark::Counter::kAvgIterations);
    state.counters["columns"] = static_cast<double>(shown.size());
    state.counters["characters"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstQueryOfAYear_PlainSqlite)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
