// The inspection data module against plain code, on a demo site with 10,000 extra headers:
//   - BM_ModuleReadsEveryDisplayText: the headers opened through TdmCLNI07 (the application
//     server's pvdMain, designed fields with their date handlers) and scrolled from the first
//     to the last, every field's display text read;
//   - BM_PlainSqliteSnprintf: the same select run with the SQLite library and every column
//     formatted with snprintf (dates as the module shows them), in the same run;
//   - BM_SaveOneInspection/SQLite and /PostgreSQL: one new inspection end to end: the
//     document type validated and numbered, the cleanroom and counts entered and judged,
//     stamped, applied and committed. PostgreSQL runs when CLN_PG_CONNINFO names a server
//     (scripts/pg-test-server run build/bench/CLNI07Bench).
#include "PlainText.h"

#include "broker/Brokers.h"
#include "data/KnlBase.h"
#include "outside/appserver/AppServer.h"
#include "outside/appserver/LookupServer.h"
#include "outside/host/HostManager.h"
#include "outside/server/DemoDatabase.h"
#include "outside/server/PgConnection.h"
#include "platform/datasets/DBClient.h"
#include "platform/datasets/Fields.h"
#include "platform/sql/SqliteConnection.h"
#include "platform/testing/ScriptedDriver.h"
#include "program/CLNI07CD.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int headerCount = 10000;
constexpr const char* benchCondition = "GMPTA.TA002 LIKE 'B%'";

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// A demo site in a folder of its own: registry, server and client settings, the database
/// with 10,000 more headers, and the servers registered.
class TBenchSite {
public:
    explicit TBenchSite(bool postgres) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cln-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        std::string serverIni = "[Database]\nEngine=SQLite\n";
        if (postgres) {
            connInfo_ = std::getenv("CLN_PG_CONNINFO");
            dbName_ = "cln_bench_" + std::to_string(getpid());
            TPgConnection(connInfo_).Execute("CREATE DATABASE " + dbName_);
            serverIni = "[Database]\nEngine=PostgreSQL\nConnInfo=" + connInfo_ + "\n";
        }
        WriteFile(folder_ / "server" / "MarvestS.ini", serverIni);
        WriteFile(folder_ / "client" / "MarvestC.ini",
                  "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        WriteFile(folder_ / "registry.ini",
                  "[Software\\KTR\\Marvest]\nServerPath=" + (folder_ / "server").string() +
                      "/\nClientPath=" + (folder_ / "client").string() + "/\n");
        Use();
        std::unique_ptr<TSqlConnection> connection = Connect();
        TDemoOptions options;
        options.LastDay = "20241231";
        options.Database = dbName_;
        WriteDemoSite(*connection, options, false);
        AddHeaders(*connection);
        RegisterAppServerClass();
        RegisterLookupServerClass();
    }
    ~TBenchSite() {
        UnregisterOleClass(AppServerClassName);
        UnregisterOleClass(LookupServerClassName);
        if (!connInfo_.empty())
            TPgConnection(connInfo_).Execute("DROP DATABASE " + dbName_ + " WITH (FORCE)");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string DBName() const { return dbName_; }
    /// Points the servers at this site.
    void Use() const { setenv("MARVEST_REGISTRY", (folder_ / "registry.ini").c_str(), 1); }
    std::string SqlitePath() const { return (folder_ / "server" / (dbName_ + ".db")).string(); }

private:
    std::filesystem::path folder_;
    std::string dbName_ = "DEMO";
    std::string connInfo_;

    std::unique_ptr<TSqlConnection> Connect() const {
        if (!connInfo_.empty())
            return std::make_unique<TPgConnection>(connInfo_ + " dbname=" + dbName_);
        return std::make_unique<TSqliteConnection>(SqlitePath());
    }

    /// Headers as a year of routine inspections leaves them: a cleanroom with its level and
    /// limits, counts, a judgement.
    static void AddHeaders(TSqlConnection& connection) {
        TSqlTransaction transaction(connection);
        for (int i = 0; i < headerCount; ++i) {
            char number[12];
            std::snprintf(number, sizeof number, "B%010d", i);
            connection.Execute(
                "INSERT INTO GMPTA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG, TA001, TA002, "
                "TA027, TA003, TA004, TA005, TA007, TA011, TA012, TA014, TA017, TA018, TA019, "
                "TA020, TA021, TA022, TA023, TA024, TA025, TA026, TA028, TA029, TA030, TA031) "
                "SELECT 'DEMO', 'QC01', 'QC', '20240105080000000', 1, 'QC11', ?, '0001', "
                "'20240105', ME001, ME008, '1', '20240105', 'Y', '例行检验', 5, ?, 0, 0, 0, "
                "'2', ME003, 0, 'N', 0, MD002, MD003, MD004, MD005 FROM GMPME JOIN GMPMD ON "
                "MD001 = ME003 WHERE ME001 = (SELECT MIN(ME001) FROM GMPME)",
                {std::string(number), Variant(1000 + i)});
        }
        transaction.Commit();
    }
};

/// A module connected as a screen connects it, with the host's objects on its broker.
class TBenchModule {
public:
    explicit TBenchModule(const TBenchSite& site) {
        site.Use();
        broker_->ProgramID = "CLNI07";
        broker_->UserID = "QC01";
        broker_->CompanyID = "DEMO";
        broker_->DBName = site.DBName();
        module_->Broker = broker_.get();
        if (!module_->ConnectServer())
            std::abort();
        broker_->UserGroup = broker_->ServerData.Values("USER_GROUP");
        THostServices services;
        services.DBName = site.DBName();
        broker_->Manager = Variant(DispatchPtr(std::make_shared<THostManager>(services)));
        broker_->ConnectComponents();
        broker_->LoadSysParams();
        module_->GetNextDocNo = [this] {
            std::string number;
            broker_->QueryMaxSeq(module_->cdsMain, module_->HeaderTable, module_->KeyFields,
                                 module_->cdsMain->FieldByName("TA003")->AsString(), number);
            return number;
        };
    }
    TdmCLNI07& operator*() { return *module_; }
    TdmCLNI07* operator->() { return module_.get(); }

private:
    TScriptedDriver driver_;
    std::unique_ptr<TBrokers, TFreeObject> broker_{new TBrokers(nullptr)};
    std::unique_ptr<TdmCLNI07, TFreeObject> module_{NewObject<TdmCLNI07>(nullptr)};
};

TBenchSite& SqliteSite() {
    static TBenchSite site(false);
    return site;
}

void BM_ModuleReadsEveryDisplayText(benchmark::State& state) {
    TBenchModule module(SqliteSite());
    TClientDataSet& main = *module->cdsMain;
    std::size_t characters = 0;
    int records = 0;
    for (auto _ : state) {
        main.SetPacketRecords(-1);
        OpenWithCondition(&main, benchCondition, "GMPTA.TA002");
        for (main.First(); !main.Eof(); main.Next()) {
            for (TField* field : main.Fields())
                characters += field->DisplayText().size();
            ++records;
        }
    }
    if (records != headerCount * static_cast<int>(state.iterations()))
        state.SkipWithError("not every header was read");
    state.counters["characters"] = static_cast<double>(characters);
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_ModuleReadsEveryDisplayText)->Unit(benchmark::kMillisecond);

/// The provider's select of the headers, as the server data names it.
std::string HeaderSelect() {
    TSqliteConnection connection(SqliteSite().SqlitePath());
    TSqlResult result =
        connection.Query("SELECT SD003 FROM ADMSD WHERE SD001 = 'CLNI07' AND SD002 = 'M11_SELECT'");
    return VarToStr(result.Rows.at(0)[0]) + " WHERE " + benchCondition + " ORDER BY GMPTA.TA002";
}

void BM_PlainSqliteSnprintf(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(SqliteSite().SqlitePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        std::abort();
    std::string sql = HeaderSelect();
    std::size_t characters = 0;
    int records = 0;
    char text[512];
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        int columns = sqlite3_column_count(statement);
        std::vector<bool> dates;
        for (int c = 0; c < columns; ++c)
            dates.push_back(IsInspectionDateColumn(sqlite3_column_name(statement, c)));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                int length = PlainColumnText(statement, c, dates[c], "%g", text, sizeof text);
                characters += static_cast<std::size_t>(length);
            }
            ++records;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["characters"] = static_cast<double>(characters);
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_PlainSqliteSnprintf)->Unit(benchmark::kMillisecond);

/// One new inspection from its document type to its commit.
void SaveOneInspection(benchmark::State& state, TBenchSite& site) {
    TBenchModule module(site);
    TClientDataSet& main = *module->cdsMain;
    std::string room;
    for (auto _ : state) {
        module->RefreshServerDate();
        OpenWithCondition(&main, "1=2", "");
        main.Append();
        main.FieldByName("TA001")->SetText("QC11");
        main.FieldByName("TA004")->SetText("S102");
        for (const char* count : {"TA018", "TA019", "TA020", "TA021"})
            main.FieldByName(count)->SetText("0");
        module->JudgeCounts();
        module->SyncDetailKeys();
        if (!module->ApplyDataSet(&main)) {
            state.SkipWithError("the save was refused");
            break;
        }
    }
}

void BM_SaveOneInspection_SQLite(benchmark::State& state) {
    SaveOneInspection(state, SqliteSite());
}
BENCHMARK(BM_SaveOneInspection_SQLite)->Unit(benchmark::kMillisecond);

void BM_SaveOneInspection_PostgreSQL(benchmark::State& state) {
    if (!std::getenv("CLN_PG_CONNINFO")) {
        state.SkipWithError("CLN_PG_CONNINFO names no PostgreSQL server");
        for (auto _ : state) {
        }
        return;
    }
    static TBenchSite site(true);
    SaveOneInspection(state, site);
}
BENCHMARK(BM_SaveOneInspection_PostgreSQL)->Unit(benchmark::kMillisecond);

// The two halves of the module's read: opening (the server's select with the nested lines of
// every header, the packet, the client's records) and scrolling.
void BM_ModuleOpensTheHeaders(benchmark::State& state) {
    TBenchModule module(SqliteSite());
    TClientDataSet& main = *module->cdsMain;
    for (auto _ : state) {
        main.SetPacketRecords(-1);
        OpenWithCondition(&main, benchCondition, "GMPTA.TA002");
    }
}
BENCHMARK(BM_ModuleOpensTheHeaders)->Unit(benchmark::kMillisecond);

void BM_ModuleScrollsTheHeaders(benchmark::State& state) {
    TBenchModule module(SqliteSite());
    TClientDataSet& main = *module->cdsMain;
    main.SetPacketRecords(-1);
    OpenWithCondition(&main, benchCondition, "GMPTA.TA002");
    for (auto _ : state)
        for (main.First(); !main.Eof(); main.Next()) {
        }
}
BENCHMARK(BM_ModuleScrollsTheHeaders)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
