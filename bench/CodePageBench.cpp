// Decoding 1 MB of GBK text (Chinese mixed with ASCII) to UTF-8: DecodeFromCodePage against a bare
// iconv call on the same buffer, to show what the error handling and buffering cost.
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>

namespace {

const std::string& GbkText() {
    static const std::string text = [] {
        std::string utf8;
        for (int i = 0; utf8.size() < 1024 * 1024; ++i)
            utf8 += "洁净室 " + std::to_string(i) + " 号: particles 0.5 µm = 3520 个/m³, 合格; ";
        return EncodeToCodePage(utf8, 936);
    }();
    return text;
}

void BM_CodePageToWide(benchmark::State& state) {
    const std::string& gbk = GbkText();
    for (auto _ : state) {
        std::string utf8 = DecodeFromCodePage(gbk, 936);
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_CodePageToWide);

void BM_PlainIconv(benchmark::State& state) {
    const std::string& gbk = GbkText();
    iconv_t descriptor = iconv_open("UTF-8", "CP936");
    std::string output(gbk.size() * 2, '\0');
    for (auto _ : state) {
        char* in = const_cast<char*>(gbk.data());
        std::size_t inLeft = gbk.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        iconv(descriptor, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(output.data());
    }
    iconv_close(descriptor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_PlainIconv);

} // namespace

BENCHMARK_MAIN();
