// Costs of the framework's I/O services: streams over large files, the
// replacement write, the thread yield point, the main-thread hand-over,
// PCRE2 searches and starting a program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/system/FolderItem.h"
#include "framework/system/MainThread.h"
#include "framework/system/RegEx.h"
#include "framework/system/Shell.h"
#include "framework/system/TextStreams.h"
#include "framework/system/Thread.h"

using namespace framework;

namespace {

// Times file streams, yield points, main-thread posts, regular expression searches and program
// starts, one service to a benchmark. The file benchmarks share one generated text, which
// SampleFile writes on first use and whose path it keeps; the output files go into the same
// folder. The sample is asked for before each timed loop, so writing it is not counted.
constexpr size_t kFileSize = 64 * 1024 * 1024;

// A mesh-like text of about kFileSize bytes in a temporary folder.
const std::string& SampleFile() {
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "hostbind-io-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and folder holds the real name afterwards.
        if (!::mkdtemp(folder.data())) std::abort();
        const std::string file = folder + "/mesh.x";
        std::ofstream out(file, std::ios::binary);
        std::string line;
        size_t written = 0;
        // The loop stops after the first line that reaches the size, so the file may run over by
        // less than a line. For i = 1000 the second field is -23.500000, since 1000 % 977 is 23.
        for (long i = 0; written < kFileSize; ++i) {
            line = std::to_string(i) + ".000000;-" + std::to_string(i % 977) + ".500000;0.250000;,\n";
            out << line;
            written += line.size();
        }
        return file;
    }();
    return path;
}

void BM_TextInputStreamReadAll(benchmark::State& state) {
    const auto file = New<FolderItem>(SampleFile());
    for (auto _ : state) {
        auto stream = TextInputStream::Open(file);
        benchmark::DoNotOptimize(stream->ReadAll().LenB());
    }
    // The rate uses the file's real length, not kFileSize, because the last line may go past it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file->Length());
}
BENCHMARK(BM_TextInputStreamReadAll)->Unit(benchmark::kMillisecond);

void BM_TextInputStreamReadLine(benchmark::State& state) {
    const auto file = New<FolderItem>(SampleFile());
    int64_t lines = 0;
    for (auto _ : state) {
        auto stream = TextInputStream::Open(file);
        while (!stream->EndOfFile()) {
            benchmark::DoNotOptimize(stream->ReadLine().LenB());
            ++lines;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file->Length());
    // The counter has run on through all iterations, so it is not multiplied by their number,
    // unlike the bytes above.
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_TextInputStreamReadLine)->Unit(benchmark::kMillisecond);

// Writes the sample's text over an existing file: a temporary file, made
// durable and renamed over the old one at Close.
void BM_TextOutputStreamReplace(benchmark::State& state) {
    const auto source = New<FolderItem>(SampleFile());
    const String text = TextInputStream::Open(source)->ReadAll();
    // The target lies beside the sample. The first pass creates it, and the later ones replace it.
    const auto target = source->Parent()->Child(String("out.3dmf"));
    for (auto _ : state) {
        auto stream = TextOutputStream::Create(target);
        stream->Write(text);
        // Close belongs inside the timed loop, because the costly end of the replacement happens
        // there.
        stream->Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.LenB()));
}
BENCHMARK(BM_TextOutputStreamReplace)->Unit(benchmark::kMillisecond);

// Many small lines, as the preference file and the 3DMF writer write them.
void BM_TextOutputStreamWriteLine(benchmark::State& state) {
    const auto target = New<FolderItem>(SampleFile())->Parent()->Child(String("lines.txt"));
    const String line("1.000000 -2.500000 0.250000");
    for (auto _ : state) {
        auto stream = TextOutputStream::Create(target);
        for (int i = 0; i < 100000; ++i) stream->WriteLine(line);
        stream->Close();
    }
    // The 100000 is the line count of the inner loop; the two have to change together.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100000);
}
BENCHMARK(BM_TextOutputStreamWriteLine)->Unit(benchmark::kMillisecond);

// The yield point that every loop of the program passes, on the main thread
// and on a framework thread without pending requests.
void BM_YieldPointMainThread(benchmark::State& state) {
    for (auto _ : state) YieldToNextThread();
}
BENCHMARK(BM_YieldPointMainThread);

void BM_YieldPointFrameworkThread(benchmark::State& state) {
    auto thread = New<Thread>();
    double nanoseconds = 0;
    constexpr int kPasses = 100'000'000;
    // The handler captures locals by reference, so they must outlive the run. WaitUntilDone sees
    // to that, and it also makes the handler's write to nanoseconds complete before it is read.
    thread->SetRunHandler([&](Thread&) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPasses; ++i) YieldToNextThread();
        nanoseconds = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    });
    for (auto _ : state) {
        thread->Run();
        thread->WaitUntilDone();
        // Reports seconds for one pass: 500000000 ns for the 100000000 passes would be shown as 5
        // ns. Starting the thread and waiting for it stay out of the figure.
        state.SetIterationTime(nanoseconds / 1e9 / kPasses);
    }
}
// The count is fixed because an iteration reports only a few nanoseconds but does 100 million
// passes; left to choose, the library would ask for far too many.
BENCHMARK(BM_YieldPointFrameworkThread)->UseManualTime()->Iterations(3);

void BM_MainThreadPostAndDrain(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) {
        // The posted closure refers to the local counter, so it has to run before the function
        // returns. Draining right after each post ensures this.
        MainThread::Post([&counter] { ++counter; });
        MainThread::Drain();
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_MainThreadPostAndDrain);

void BM_RegExSearchAll(benchmark::State& state) {
    const String text = TextInputStream::Open(New<FolderItem>(SampleFile()))->ReadAll().LeftB(4 * 1024 * 1024);
    RegEx re;
    // The pattern wants at least one more digit after the 9: -90.5 and -976.5 match, -9.5 does
    // not. Of each 977 lines, 87 match.
    re.SetSearchPattern(String("-9[0-9]+\\.5"));
    int64_t matches = 0;
    for (auto _ : state) {
        // The start goes back to 0 so that each iteration searches the whole text. Search without
        // arguments goes on to the next match, and a null result ends the loop.
        re.SetSearchStartPosition(0);
        for (auto m = re.Search(text); m; m = re.Search()) ++matches;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.LenB()));
    benchmark::DoNotOptimize(matches);
}
BENCHMARK(BM_RegExSearchAll)->Unit(benchmark::kMillisecond);

void BM_ShellRunTrue(benchmark::State& state) {
    Shell shell;
    // The program started does nothing and exits, so the time is that of Execute itself.
    for (auto _ : state) shell.Execute(String("/bin/true"));
}
BENCHMARK(BM_ShellRunTrue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
