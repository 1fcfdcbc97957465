// The stand-in system_profiler's whole run (start, collecting, XML, exit) as
// its reader sees it: started without a shell, output read through a pipe.
// /bin/true started the same way is the floor; the goal is within 2x.
#include "support/RunProgram.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void Run(benchmark::State& state, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        const auto result = testsupport::RunProgram(arguments);
        if (result.status != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        benchmark::DoNotOptimize(result.out.data());
    }
}

void BM_BinTrue(benchmark::State& state) { Run(state, {"/bin/true"}); }

void BM_SystemProfilerAllTypes(benchmark::State& state) {
    Run(state, {std::string(TOOLS_BUILD_DIR) + "/system_profiler", "-xml", "-detailLevel", "basic",
                "SPHardwareDataType", "SPSoftwareDataType", "SPAirPortDataType"});
}

void BM_SystemProfilerHardware(benchmark::State& state) {
    Run(state, {std::string(TOOLS_BUILD_DIR) + "/system_profiler", "-xml", "-detailLevel", "basic",
                "SPHardwareDataType"});
}

void BM_SwVers(benchmark::State& state) {
    Run(state, {std::string(TOOLS_BUILD_DIR) + "/sw_vers", "-productVersion"});
}

BENCHMARK(BM_BinTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SystemProfilerAllTypes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SystemProfilerHardware)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SwVers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
