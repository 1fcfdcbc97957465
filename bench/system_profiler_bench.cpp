// The system-profile reader in one run: a full profile read (construction
// with the three data types: the tool's run, parsing, the section map);
// Python running the same tool with subprocess.run and plistlib.loads, timed
// inside Python; /bin/true through the same Shell; and SelfTestShared cold
// (shared state reset) and warm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "framework/system/Shell.h"
#include "PythonTiming.h"
#include "platform/objc/AutoreleasePool.h"
#include "plist/MacSystemProfiler.h"

using framework::New;
using framework::String;

namespace {

void BM_ProfileRead(benchmark::State& state) {
    for (auto _ : state) {
        // The pool sits inside the loop, so releasing what one read autoreleased is part of that
        // read's time.
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(New<MacSystemProfiler>(MacSystemProfiler::DetailLevel::Basic,
                                                        std::vector<String>{"Hardware", "Software", "AirPort"}));
    }
}

void BM_PythonRunAndParse(benchmark::State& state) {
    // The script is passed to the shell between double quotes, so it may use single quotes only
    // and must stay free of characters such as $ and backticks.
    const std::string script =
        "import plistlib,subprocess,sys,time\n"
        "n=20;t=time.perf_counter()\n"
        "for i in range(n): plistlib.loads(subprocess.run([sys.argv[1],'-xml','-detailLevel','basic',"
        "'SPHardwareDataType','SPSoftwareDataType','SPAirPortDataType'],capture_output=True).stdout)\n"
        "print((time.perf_counter()-t)/n)\n";
    // HOSTBIND_TOOL_DIR is joined as an adjacent string literal; after -c, the tool's path arrives
    // as sys.argv[1].
    const std::string command = "python3 -c \"" + script + "\" " HOSTBIND_TOOL_DIR "/system_profiler";
    // The script prints the mean seconds of 20 rounds taken inside Python, so interpreter start-up
    // and imports stay out of the figure.
    for (auto _ : state) benchsupport::SetTimeFromCommand(state, command);
}

// The same tool with the same arguments but no parsing: the gap to BM_ProfileRead shows what is
// spent on top of the run.
void BM_ToolAlone(benchmark::State& state) {
    for (auto _ : state) {
        const auto shell = New<framework::Shell>();
        shell->Execute(std::vector<String>{HOSTBIND_TOOL_DIR "/system_profiler", "-xml", "-detailLevel", "basic",
                                           "SPHardwareDataType", "SPSoftwareDataType", "SPAirPortDataType"});
        benchmark::DoNotOptimize(shell->Result());
    }
}

// A process that does nothing gives the floor: what starting and collecting a child costs by
// itself.
void BM_BinTrue(benchmark::State& state) {
    for (auto _ : state) {
        const auto shell = New<framework::Shell>();
        shell->Execute(std::vector<String>{"/bin/true"});
        benchmark::DoNotOptimize(shell->Result());
    }
}

void BM_SelfTestShared(benchmark::State& state, bool cold) {
    platform::objc::AutoreleasePool pool;
    // This untimed call sets up the shared state, so the warm variant finds it ready from its
    // first iteration.
    MacSystemProfiler::SelfTestShared();
    for (auto _ : state) {
        if (cold) {
            // The reset is kept out of the timing; what the cold variant measures is the rebuild
            // in the call below.
            state.PauseTiming();
            MacSystemProfiler::ResetSharedForTesting();
            state.ResumeTiming();
        }
        platform::objc::AutoreleasePool inner;
        if (!MacSystemProfiler::SelfTestShared()) state.SkipWithError("the self test failed");
    }
}

}  // namespace

BENCHMARK(BM_ProfileRead)->Unit(benchmark::kMillisecond);
// Manual time makes the report use the durations handed in rather than the wall clock around the
// command. Three iterations of 20 rounds run the tool 60 times.
BENCHMARK(BM_PythonRunAndParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinTrue)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelfTestShared, cold, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelfTestShared, warm, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
