// The 3DMF builder over meshes whose faces are all skipped, each of its own
// size (the worst case for the list of skipped sizes), against the same
// number of triangles in the same run: the ratio stays flat as the faces grow
// when the conversion is linear in its input.
#include <benchmark/benchmark.h>

#include <string>

#include "app/TDMFWriter.h"
#include "framework/core/RowStore.h"

namespace {

framework::RowStore Faces(long count, bool distinctSizes) {
    framework::RowStore faces;
    for (long i = 0; i < count; ++i) {
        faces.AddRow(distinctSizes ? std::to_string(1000 + i) + ";0;1;2" : std::string("3;0;1;2"));
    }
    return faces;
}

void Build(benchmark::State& state, bool distinctSizes) {
    const framework::RowStore faces = Faces(state.range(0), distinctSizes);
    framework::RowStore vertices;
    for (int i = 0; i < 3; ++i) vertices.AddRow("0.5;1.5;2.5");
    for (auto _ : state) {
        app::TDMFText text = app::BuildTDMF(faces, vertices, "\n");
        benchmark::DoNotOptimize(text.text.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DistinctSkippedSizes(benchmark::State& state) { Build(state, true); }
void BM_Triangles(benchmark::State& state) { Build(state, false); }

BENCHMARK(BM_DistinctSkippedSizes)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_Triangles)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
