// Saving 1,000 new inspection documents with 5 lines each into the demo site's SQLite
// database, one document per save as the screen saves them:
//   - through the application server's pvdMain, the server numbering each document
//     (SetIsSeq on: lock, next number of the document type, header and lines written);
//   - through pvdMain with the numbers the client gives;
//   - as plain SQL in the same run: per document one transaction of prepared INSERTs of the
//     same columns, numbers given.
// The deltas are built before the clock runs; each iteration starts from the same database.
#include "outside/appserver/AppServer.h"
#include "outside/server/DemoDatabase.h"
#include "platform/data/DataPacket.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqliteConnection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int documentCount = 1000;
constexpr int linesPerDocument = 5;
/// Numbered by month with five digits: room for every document in one month.
constexpr const char* docType = "QC12";
constexpr const char* docDate = "20300115";

using TValues = std::map<std::string, Variant>;

/// The demo site, made once per run in a folder of its own.
class TBenchSite {
public:
    TBenchSite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cln-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        path_ = (folder_ / "DEMO.db").string();
        TDemoOptions options;
        options.LastDay = "20241231";
        WriteDemoDatabase(path_, options, false);
    }
    ~TBenchSite() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Path() const { return path_; }

    /// Removes what an iteration saved.
    void Reset() const {
        TSqliteConnection connection(path_);
        connection.Execute("DELETE FROM GMPTZ WHERE TZ001 = ? AND TZ002 LIKE '203001%'", {docType});
        connection.Execute("DELETE FROM GMPTA WHERE TA001 = ? AND TA002 LIKE '203001%'", {docType});
    }

private:
    std::filesystem::path folder_;
    std::string path_;
};

const TBenchSite& Site() {
    static const TBenchSite site;
    return site;
}

std::string Number(int document) {
    return Format("203001%.5d", document + 1);
}

TValues Header(int document) {
    return {{"TA001", docType}, {"TA002", Number(document)},
            {"TA027", "0001"},  {"TA003", docDate},
            {"TA004", "S101"},  {"TA005", "C07"},
            {"TA007", "1"},     {"TA011", docDate},
            {"TA012", "N"},     {"TA014", "例行检验"},
            {"TA017", 5},       {"TA018", 2900},
            {"TA019", 12},      {"TA020", 3},
            {"TA021", 1},       {"TA022", "2"},
            {"TA023", "A-D"},   {"FLAG", 1}};
}

TValues Line(int document, int line) {
    return {{"TZ001", docType},     {"TZ002", Number(document)},
            {"TZ003", "0001"},      {"TZ004", Format("%.4d", line + 1)},
            {"TZ005", "Y"},         {"UDF01", "采样点" + std::to_string(line + 1)},
            {"UDF51", 2900 + line}, {"FLAG", 1}};
}

std::vector<Variant> ValuesOf(const TPacketLayout& fields, const TValues& given) {
    std::vector<Variant> values(fields.size());
    for (const auto& [name, value] : given)
        values[static_cast<std::size_t>(FindPacketField(fields, name))] = value;
    return values;
}

/// One delta per document, as the client sends a new document.
std::vector<Variant> Deltas(const Variant& metadata) {
    TPacketLayout layout = LayoutFromVariant(metadata);
    int body = FindPacketField(layout, "qryBody");
    const TPacketLayout& lineFields = layout[static_cast<std::size_t>(body)].Children;
    std::vector<Variant> deltas;
    for (int document = 0; document < documentCount; ++document) {
        std::vector<Variant> lines;
        for (int line = 0; line < linesPerDocument; ++line)
            lines.push_back(
                DeltaRowToVariant({line + 2, dlInserted, Variant(),
                                   VarArrayOf(ValuesOf(lineFields, Line(document, line)))}));
        std::vector<Variant> header = ValuesOf(layout, Header(document));
        header[static_cast<std::size_t>(body)] = VarArrayOf(std::move(lines));
        deltas.push_back(MakeDataPacket(
            metadata, VarArrayOf({DeltaRowToVariant(
                          {1, dlInserted, Variant(), VarArrayOf(std::move(header))})})));
    }
    return deltas;
}

Variant ConnectedServer() {
    Variant server(CreateAppServer([](const std::string&) -> TSiteConnection {
        return {std::make_unique<TSqliteConnection>(Site().Path()), TSqlEngine::seSqlite};
    }));
    Variant login = VarArrayOf({"CLNI07", "QC01", "DEMO", "DEMO", true, 0});
    if (server.Call("Connect", ByRef{login}).AsInteger() != 0)
        std::abort();
    return server;
}

void SaveThroughPvdMain(benchmark::State& state, bool serverNumbers) {
    Site().Reset();
    Variant server = ConnectedServer();
    server.Call("SetIsSeq", serverNumbers);
    Variant recsOut;
    std::vector<Variant> deltas = Deltas(
        PacketMetadata(server.Call("AS_GetRecords", "pvdMain", 0, ByRef{recsOut}, grMetaData)));
    for (auto _ : state) {
        for (const Variant& delta : deltas) {
            Variant errorCount = 0;
            Variant ownerData;
            server.Call("AS_ApplyUpdates", "pvdMain", delta, 0, ByRef{errorCount},
                        ByRef{ownerData});
            if (errorCount.AsInteger() != 0)
                state.SkipWithError("a document was refused");
        }
        state.PauseTiming();
        if (server.Call("WhatIs", "SEQNO").AsString() != Number(documentCount - 1))
            state.SkipWithError("the last document got another number");
        Site().Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * documentCount);
}

void BM_SaveThroughPvdMainNumbered(benchmark::State& state) {
    SaveThroughPvdMain(state, true);
}
BENCHMARK(BM_SaveThroughPvdMainNumbered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveThroughPvdMainClientNumbers(benchmark::State& state) {
    SaveThroughPvdMain(state, false);
}
BENCHMARK(BM_SaveThroughPvdMainClientNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

/// "INSERT INTO table (names) VALUES (?, ...)" and the values in that order.
std::pair<std::string, TSqlParams> InsertOf(const std::string& table, const TValues& values) {
    std::string names;
    std::string marks;
    TSqlParams params;
    for (const auto& [name, value] : values) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(value);
    }
    return {"INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params};
}

void BM_SavePlainSql(benchmark::State& state) {
    Site().Reset();
    TSqliteConnection connection(Site().Path());
    for (auto _ : state) {
        for (int document = 0; document < documentCount; ++document) {
            TSqlTransaction transaction(connection);
            auto [header, headerValues] = InsertOf("GMPTA", Header(document));
            connection.Execute(header, headerValues);
            for (int line = 0; line < linesPerDocument; ++line) {
                auto [insert, lineValues] = InsertOf("GMPTZ", Line(document, line));
                connection.Execute(insert, lineValues);
            }
            transaction.Commit();
        }
        state.PauseTiming();
        Site().Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(BM_SavePlainSql)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
