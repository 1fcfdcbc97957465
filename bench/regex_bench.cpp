// What the bounded search of RegEx costs on ordinary searches: every match of
// a pattern in 4 MiB of mesh-like text, through RegEx and through PCRE2
// itself (JIT, the same options, one pcre2_match per match), in one run. The
// ratio of the two times is the price of the bound.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "framework/system/RegEx.h"

using namespace framework;

namespace {

const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        for (long i = 0; t.size() < 4 * 1024 * 1024; ++i) {
            t += std::to_string(i) + ".000000;-" + std::to_string(i % 977) + ".500000;0.250000;,\n";
            if (i % 5000 == 0) t += "Mesh mesh_" + std::to_string(i) + " {\n";
        }
        return t;
    }();
    return text;
}

// Few matches after a cheap scan; a match on most lines; a candidate start at
// nearly every byte; line anchors; no match at all.
const char* const kPatterns[] = {"-9[0-9]+\\.5", "^\\d+\\.0+;-1\\d\\.", "\\d+;,Z", "^mesh \\w+ \\{$", "zebra"};

void BM_PCRE2(benchmark::State& state) {
    const char* pattern = kPatterns[state.range(0)];
    const std::string& text = Text();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error,
                                     &offset, nullptr);
    if (code == nullptr) std::abort();
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    int64_t matches = 0;
    for (auto _ : state) {
        size_t start = 0;
        while (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data, nullptr) >=
               0) {
            start = pcre2_get_ovector_pointer(data)[1];
            ++matches;
        }
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.SetLabel(pattern);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    benchmark::DoNotOptimize(matches);
}
BENCHMARK(BM_PCRE2)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_RegEx(benchmark::State& state) {
    const String text(Text());
    RegEx re;
    re.SetSearchPattern(String(kPatterns[state.range(0)]));
    // The target is converted once, outside the loop: only the searches count.
    re.Search(text);
    int64_t matches = 0;
    for (auto _ : state) {
        re.SetSearchStartPosition(0);
        for (auto m = re.Search(); m; m = re.Search()) ++matches;
    }
    state.SetLabel(kPatterns[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.LenB()));
    benchmark::DoNotOptimize(matches);
}
BENCHMARK(BM_RegEx)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
