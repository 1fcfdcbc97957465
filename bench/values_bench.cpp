// Dictionary and Variant costs: keyed access with case-blind String keys
// (beside std::unordered_map with exact keys as the floor), numeric keys,
// removal from the middle of the insertion order, and Variant conversions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/Dictionary.h"
#include "framework/core/Variant.h"

using namespace framework;

namespace {

// Numbers the texts from 0, so Keys(3, "key") gives key0, key1 and key2. n must not be negative,
// since it is cast to size_t for the reserve.
std::vector<Variant> Keys(int64_t n, const char* prefix) {
    std::vector<Variant> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) keys.emplace_back(std::string(prefix) + std::to_string(i));
    return keys;
}

void BM_DictionaryStringLookup(benchmark::State& state) {
    const int64_t n = state.range(0);
    Dictionary d;
    // Value with two arguments stores, with one it reads. The filling stays outside the timed
    // loop.
    for (const auto& k : Keys(n, "key")) d.Value(k, 1);
    const auto probes = Keys(n, "KEY");  // found case-blind
    for (auto _ : state)
        for (const auto& k : probes) benchmark::DoNotOptimize(d.Value(k));
    // A pass makes n look-ups, so the reported rate is per look-up: Arg(100) counts 100 items a
    // pass.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictionaryStringLookup)->Arg(100)->Arg(10000);

void BM_StdMapStringLookup(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::unordered_map<std::string, int> m;
    std::vector<std::string> probes;
    for (int64_t i = 0; i < n; ++i) {
        m.emplace("key" + std::to_string(i), 1);
        probes.push_back("key" + std::to_string(i));
    }
    for (auto _ : state)
        for (const auto& k : probes) benchmark::DoNotOptimize(m.find(k));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMapStringLookup)->Arg(100)->Arg(10000);

void BM_DictionaryStringInsert(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto keys = Keys(n, "key");
    for (auto _ : state) {
        // A new dictionary each pass keeps the inserts from turning into overwrites of keys
        // already there. Its construction and destruction fall inside the timing.
        Dictionary d;
        for (const auto& k : keys) d.Value(k, 1);
        benchmark::DoNotOptimize(d.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictionaryStringInsert)->Arg(10000);

void BM_DictionaryIntegerLookup(benchmark::State& state) {
    const int64_t n = state.range(0);
    Dictionary d;
    for (int64_t i = 0; i < n; ++i) d.Value(i, i);
    // The keys went in as int64_t and are asked for as int32_t, so a hit needs both widths to
    // match as keys. n must fit in int32_t.
    for (auto _ : state)
        for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(d.Value(Variant(static_cast<int32_t>(i))));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DictionaryIntegerLookup)->Arg(10000);

// Removal keeps the insertion order, so it moves the later entries.
void BM_DictionaryRemoveMiddle(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        // Removal uses up the entry, so each pass rebuilds the dictionary with the clock stopped.
        state.PauseTiming();
        auto d = std::make_unique<Dictionary>();
        for (int64_t i = 0; i < n; ++i) d->Value(i, i);
        state.ResumeTiming();
        // With n = 1000 this removes key 500 and leaves the 499 later entries, 501 to 999, to be
        // moved.
        d->Remove(n / 2);
        benchmark::DoNotOptimize(d->Count());
        state.PauseTiming();
        d.reset();  // not part of the removal
        // The clock must be running again here, because the next pass opens with PauseTiming.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictionaryRemoveMiddle)->Arg(1000)->Arg(100000);

void BM_VariantTextToDouble(benchmark::State& state) {
    const Variant v("4.9");
    for (auto _ : state) benchmark::DoNotOptimize(v.DoubleValue());
}
BENCHMARK(BM_VariantTextToDouble);

void BM_VariantArrayToInt64(benchmark::State& state) {
    const Variant v(std::vector<int32_t>(static_cast<size_t>(state.range(0)), 7));
    for (auto _ : state) benchmark::DoNotOptimize(v.ToArray<int64_t>());
    // Counted per array element, not per conversion of the whole array.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VariantArrayToInt64)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
