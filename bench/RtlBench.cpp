// The classic formatting functions against the C library's snprintf on the same values:
// what the decimal rounding and the picture format cost over plain printf.
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// i = 1025 gives 1025 & 1023 = 1, so every benchmark cycles through the same 1024 values.
constexpr size_t kValueCount = 1024; // a power of two, so `i & (kValueCount - 1)` wraps

/// Money-like amounts from 0.01 to about a billion, both signs; the same for every run.
const std::vector<double>& Amounts() {
    // The fixed seed gives the same values every run. A value is a mantissa in [-1, 1) times 10 to
    // a power from 0 to 9: -0.5 with power 3 gives -500.
    static const std::vector<double> values = [] {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> mantissa(-1, 1);
        std::uniform_int_distribution<int> magnitude(0, 9);
        std::vector<double> result(kValueCount);
        for (double& value : result) {
            value = mantissa(random) * std::pow(10.0, magnitude(random));
        }
        return result;
    }();
    return values;
}

// Four codes of different lengths, picked by `k & 3`: k = 6 gives 2, which is "P".
const std::vector<std::string>& Codes() {
    static const std::vector<std::string> codes = {"LOT", "ROOM-A12", "P", "BATCH-2024-0001"};
    return codes;
}

// The picture adds thousands separators to the two decimals; the snprintf pair below has the same
// two decimals without grouping.
void BM_FormatFloatThousands(benchmark::State& state) {
    const std::vector<double>& values = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        std::string text = FormatFloat("#,##0.00", values[i++ & (kValueCount - 1)]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatFloatThousands);

void BM_SnprintfFixed2(benchmark::State& state) {
    const std::vector<double>& values = Amounts();
    size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const int length =
            std::snprintf(buffer, sizeof buffer, "%.2f", values[i++ & (kValueCount - 1)]);
        // Both sides end in a std::string built from the length snprintf answered, so the
        // comparison includes the same allocation. 64 bytes is ample for values up to about a
        // billion.
        std::string text(buffer, static_cast<size_t>(length));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnprintfFixed2);

// The same format as the snprintf benchmark below: k = 5 gives codes[1], "-0005" and the amount in
// eight columns.
void BM_FormatMixed(benchmark::State& state) {
    const std::vector<double>& values = Amounts();
    const std::vector<std::string>& codes = Codes();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & (kValueCount - 1);
        std::string text = Format("%s-%.4d %8.2f", codes[k & 3], static_cast<int>(k), values[k]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatMixed);

void BM_SnprintfMixed(benchmark::State& state) {
    const std::vector<double>& values = Amounts();
    const std::vector<std::string>& codes = Codes();
    size_t i = 0;
    char buffer[128];
    for (auto _ : state) {
        const size_t k = i++ & (kValueCount - 1);
        // The longest code (15 characters) plus the number and amount fits well within the 128
        // bytes.
        const int length = std::snprintf(buffer, sizeof buffer, "%s-%.4d %8.2f",
                                         codes[k & 3].c_str(), static_cast<int>(k), values[k]);
        std::string text(buffer, static_cast<size_t>(length));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnprintfMixed);

} // namespace

BENCHMARK_MAIN();
