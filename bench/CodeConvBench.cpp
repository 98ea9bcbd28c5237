// Simplified to Traditional conversion speed: 10 MB of mixed Chinese text in GB converted to
// Big5 by the code-page tables, next to iconv re-encoding the same bytes from code page 936
// to 950 (no character mapping, the floor any table conversion competes with). The UTF-8
// conversion runs on the same text in UTF-8. Compare the bytes_per_second columns.
#include "localisation/CodePageTables.h"
#include "platform/rtl/CodePage.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t textSize = 10 * 1024 * 1024;

/// Chinese characters of the GB2312 area with full-width punctuation, ASCII words and
/// numbers in between, in fixed pseudo-random order.
std::string MixedChineseText() {
    std::mt19937 random(20240613);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7); // the common characters
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::uniform_int_distribution<int> letter('a', 'z');
    const std::string punctuation[] = {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xBA"};
    std::string text;
    text.reserve(textSize + 16);
    while (text.size() < textSize) {
        int k = kind(random);
        if (k < 75) {
            text += static_cast<char>(lead(random));
            text += static_cast<char>(trail(random));
        } else if (k < 85) {
            text += punctuation[k % 4];
        } else if (k < 95) {
            text += static_cast<char>(letter(random));
        } else {
            text += k % 2 ? ' ' : static_cast<char>('0' + k % 10);
        }
    }
    return text;
}

const std::string& GBText() {
    static const std::string text = MixedChineseText();
    return text;
}

const std::string& Utf8Text() {
    static const std::string text = DecodeFromCodePage(GBText(), 936);
    return text;
}

/// Plain iconv from code page 936 to 950; characters Big5 lacks are left out.
std::string IconvReencode(iconv_t descriptor, const std::string& text) {
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    std::string output(text.size() * 2, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    while (inLeft > 0) {
        const char* before = in;
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (in == before) { // //IGNORE skips what it can; step over anything else
            ++in;
            --inLeft;
        }
    }
    output.resize(output.size() - outLeft);
    return output;
}

void BM_GBToBig5Tables(benchmark::State& state) {
    const std::string& text = GBText();
    for (auto _ : state)
        benchmark::DoNotOptimize(GBToBig5(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_GBToBig5Tables)->Unit(benchmark::kMillisecond);

void BM_IconvReencode936To950(benchmark::State& state) {
    const std::string& text = GBText();
    iconv_t descriptor = iconv_open("CP950//IGNORE", "CP936");
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv lacks CP936 or CP950");
    for (auto _ : state)
        benchmark::DoNotOptimize(IconvReencode(descriptor, text));
    iconv_close(descriptor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_IconvReencode936To950)->Unit(benchmark::kMillisecond);

void BM_GBToBig5Utf8(benchmark::State& state) {
    const std::string& text = Utf8Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(GBToBig5Utf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_GBToBig5Utf8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    LoadLanguageTablesFrom(CLN_LANGUAGE_FILE);
    GBToBig5Utf8(""); // builds the character maps outside the timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
