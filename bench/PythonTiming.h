// Benchmarks that compare with Python time it inside Python: the command
// prints one number of seconds, which becomes the iteration's manual time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace benchsupport {

inline void SetTimeFromCommand(benchmark::State& state, const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    double seconds = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) state.SkipWithError("python3 failed");
    if (pipe != nullptr) ::pclose(pipe);
    state.SetIterationTime(seconds);
}

}  // namespace benchsupport
