// The spreadsheet export with formats, 65,535 rows of 40 columns (half texts in the export's font,
// half numbers with a number format, every tenth negative and so red), written cell by cell through
// the automation component and the spreadsheet application as the data modules write them, against
// libxlsxwriter alone writing the same cells and formats in constant-memory mode. Both take turns,
// repetition by repetition (random interleaving is on unless the command line turns it off), so a
// change in the machine's load falls on both alike; compare the medians of real and CPU time (five
// repetitions unless the command line asks for others). Each repetition reports the peak resident
// memory of the process and how far its own run raised it: both stay bounded by a window of rows,
// not by the size of the sheet.
#include "export/OleExcel.h"
#include "outside/excel/ExcelApplication.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/FileUtils.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 65535;
constexpr int Columns = 40;

/// A line of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double StatusMiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kib = 0;
        if (key == name && status >> kib)
            return kib / 1024.0;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

/// The memory one run takes: the heap left free by earlier runs is given back and the kernel's
/// high-water mark of resident memory is reset before the run; after it, the peak resident memory
/// of the process and how far the run raised it.
class TPeakMemory {
public:
    TPeakMemory() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = StatusMiB("VmRSS:");
    }
    void Report(benchmark::State& state) const {
        double peak = StatusMiB("VmHWM:");
        state.counters["peak_MiB"] = peak;
        state.counters["run_MiB"] = peak - before_;
    }

private:
    double before_ = 0;
};

std::string CellText(int row, int col) {
    return "洁净室" + std::to_string(row) + "-" + std::to_string(col);
}

double CellNumber(int row, int col) {
    double value = row * 1.25 + col;
    return row % 10 == 0 ? -value : value;
}

void BM_ExportThroughTheApplication(benchmark::State& state) {
    RegisterExcelApplicationClass();
    std::string folder = CreateTempDirectory("excel-bench");
    TFont font;
    font.SetName("宋体");
    font.SetSize(9);
    TPeakMemory memory;
    for (auto _ : state) {
        TOLEExcel excel(nullptr);
        excel.SetConnected(true);
        excel.NewWorkbook();
        excel.SetSheetName("CLNI07");
        excel.SetDecimals(2);
        for (int col = 1; col <= Columns; ++col)
            excel.WriteText(1, col, nullptr, true, "栏位" + std::to_string(col));
        for (int row = 2; row <= Rows + 1; ++row)
            for (int col = 1; col <= Columns; ++col)
                if (col % 2)
                    excel.WriteText(row, col, &font, true, CellText(row, col));
                else
                    excel.WriteFloat(row, col, &font, true, CellNumber(row, col));
        excel.SaveAs(folder + "application.xlsx");
    }
    memory.Report(state);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportThroughTheApplication)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LibxlsxwriterAlone(benchmark::State& state) {
    std::string folder = CreateTempDirectory("excel-bench");
    TPeakMemory memory;
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt((folder + "alone.xlsx").c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "CLNI07");
        lxw_format* label = workbook_add_format(book);
        format_set_num_format(label, "@");
        lxw_format* text = workbook_add_format(book);
        format_set_num_format(text, "@");
        format_set_font_name(text, "宋体");
        format_set_font_size(text, 9);
        lxw_format* number = workbook_add_format(book);
        format_set_num_format(number, "#,##0.00_ ");
        format_set_font_name(number, "宋体");
        format_set_font_size(number, 9);
        lxw_format* negative = workbook_add_format(book);
        format_set_num_format(negative, "#,##0.00_ ");
        format_set_font_name(negative, "宋体");
        format_set_font_size(negative, 9);
        format_set_font_color(negative, 0xFF0000);
        for (int col = 0; col < Columns; ++col)
            worksheet_write_string(sheet, 0, col, ("栏位" + std::to_string(col + 1)).c_str(),
                                   label);
        for (int row = 2; row <= Rows + 1; ++row)
            for (int col = 1; col <= Columns; ++col) {
                if (col % 2) {
                    worksheet_write_string(sheet, row - 1, col - 1, CellText(row, col).c_str(),
                                           text);
                    continue;
                }
                double value = CellNumber(row, col);
                worksheet_write_number(sheet, row - 1, col - 1, value,
                                       value < 0 ? negative : number);
            }
        workbook_close(book);
    }
    memory.Report(state);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LibxlsxwriterAlone)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // These defaults come first, so flags given on the command line override them.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, {interleave, repetitions});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
