// The workspace's file types and file operations beside the command-line
// tools that do the same: UTIOfFile over 100,000 generated files beside
// `file --mime-type -f list`; 10,000 files of 1 KiB copied, moved and
// trashed beside `cp -r`, `mv` and `gio trash`. Every run starts from fresh
// files (made outside the timing). Before the timing, one file of each kind
// is checked against `gio info`'s content type (the member follows GIO's
// rules without GIO's file objects). Needs a display:
//   xvfb-run -a build/bench/workspace_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cocoa/system/NSError.h"
#include "cocoa/workspace/NSWorkspace.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

namespace fs = std::filesystem;
using Cocoa::NSWorkspace;
using framework::String;

// Also the item count of both type benchmarks, so their rates are per file.
constexpr int kTypedFiles = 100'000;
constexpr int kOperatedFiles = 10'000;

// A folder of the run's own, removed at the end.
struct BenchFolder {
    fs::path path;
    BenchFolder() {
        // mkdtemp writes the chosen name over the X characters in place, so the pattern must be a
        // writable string, and path is set from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "workspace-bench-XXXXXX").string();
        // Nothing below can run without the folder, so a failure ends the process.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        // The overload with an error code does not throw for a failed removal; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Made on first use and removed on a normal exit, when statics are destroyed.
BenchFolder& Folder() {
    static BenchFolder folder;
    return folder;
}

// 100,000 files of a few kinds, some named, some only sniffable.
const std::vector<std::string>& TypedFiles() {
    // Written once and then shared, so the member and the command-line tool see the same files.
    static const std::vector<std::string> files = [] {
        const fs::path dir = Folder().path / "typed";
        fs::create_directories(dir);
        // The length is given because the bytes contain zeros, at which a plain C string would
        // stop: 8 + 4 + 4 = 16.
        const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        // The first three kinds carry an extension; the last three have none and can be told by
        // their content alone.
        const std::vector<std::pair<std::string, std::string>> kinds = {
            {".txt", "plain text\n"}, {".html", "<html></html>"}, {".c", "int x;\n"},
            {"", png},                {"", "%PDF-1.4\n"},        {"", "#!/bin/sh\n"},
        };
        std::vector<std::string> paths;
        // The stream closes when the lambda returns, so the list is complete on disk before a
        // caller can hand it to a tool.
        std::ofstream list(dir / "list");
        for (int i = 0; i < kTypedFiles; ++i) {
            // The kinds take turns: file 0 is f0.txt, file 3 is the PNG named f3, file 7 is
            // f7.html. The first six files are thus one of each kind, which the check in
            // BM_UTIOfFile relies on.
            const auto& [extension, bytes] = kinds[static_cast<size_t>(i) % kinds.size()];
            const std::string path = (dir / ("f" + std::to_string(i) + extension)).string();
            // The temporary stream closes at the end of the statement, so the files are not held
            // open together.
            std::ofstream(path, std::ios::binary) << bytes;
            paths.push_back(path);
            list << path << '\n';
        }
        return paths;
    }();
    return files;
}

// GIO's own answer for a file, through its command line.
std::string GioContentType(const std::string& path) {
    const std::string command = "gio info -a standard::content-type '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, so output longer than the buffer is joined: 5000 bytes arrive
    // as 4096 and 904.
    for (size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    const std::string key = "standard::content-type: ";
    const size_t at = out.find(key);
    if (at == std::string::npos) return {};
    // Takes the text between the 24-character key and the line's end. With the key at 10 and the
    // newline at 44, the length is 44 - 10 - 24 = 10, enough for text/plain.
    return out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

void BM_UTIOfFile(benchmark::State& state) {
    const auto& files = TypedFiles();
    platform::objc::AutoreleasePool pool;
    // The 6 must stay equal to the number of kinds in TypedFiles, or some kind goes unchecked.
    for (size_t i = 0; i < 6; ++i) {
        framework::Ref<Cocoa::NSError> error;
        const std::string ours =
            NSWorkspace::UTIOfFile(framework::GetFolderItem(files[i], framework::PathKind::Absolute), error).ToUTF8();
        // A different answer stops the benchmark before its loop, so no time is reported for a
        // wrong result.
        if (ours != GioContentType(files[i])) {
            state.SkipWithError(("not GIO's type for " + files[i] + ": " + ours).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& path : files) {
            // Drained after each file. With the outer pool alone, objects autoreleased over
            // 100,000 calls would stay until the function returned.
            platform::objc::AutoreleasePool inner;
            framework::Ref<Cocoa::NSError> error;
            benchmark::DoNotOptimize(
                NSWorkspace::UTIOfFile(framework::GetFolderItem(path, framework::PathKind::Absolute), error));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTypedFiles);
}

void BM_FileMimeType(benchmark::State& state) {
    // Called for its effect: the files and the list must exist before the command runs.
    TypedFiles();
    const std::string command =
        "file --mime-type -f '" + (Folder().path / "typed/list").string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("file failed");
    }
    state.SetItemsProcessed(state.iterations() * kTypedFiles);
}

// 10,000 files of 1 KiB in a fresh "src", and an empty "dst".
std::vector<String> FreshFiles(const fs::path& root) {
    std::error_code ignored;
    // Clearing the root first removes what the last pass copied or moved, so each pass meets the
    // same tree.
    fs::remove_all(root, ignored);
    fs::create_directories(root / "src");
    fs::create_directories(root / "dst");
    const std::string kib(1024, 'x');
    std::vector<String> names;
    for (int i = 0; i < kOperatedFiles; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        std::ofstream(root / "src" / name, std::ios::binary) << kib;
        // Bare names, without the folder, because the operations take the source folder
        // separately.
        names.emplace_back(name);
    }
    return names;
}

// The values travel as benchmark arguments, so the report shows 0 for the member and 1 for the
// tool under "theirs".
enum Tool { kOurs, kTheirs };
enum Operation { kCopy, kMove, kTrash };

void BM_Operation(benchmark::State& state) {
    const auto tool = static_cast<Tool>(state.range(0));
    const auto operation = static_cast<Operation>(state.range(1));
    const fs::path root = Folder().path / "operated";
    // Becomes XDG_DATA_HOME, under which the home trash lives, so trashed files land in the run's
    // own folder. The commands started below inherit the setting.
    const fs::path data = Folder().path / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        state.PauseTiming();
        // Move and trash empty the source folder, so each pass needs a new set, made with the
        // clock stopped.
        const std::vector<String> names = FreshFiles(root);
        std::error_code ignored;
        // Empties the trash of the last pass, so that it does not grow from one pass to the next.
        fs::remove_all(data, ignored);
        const auto src = framework::GetFolderItem((root / "src").string(), framework::PathKind::Absolute);
        const auto dst = framework::GetFolderItem((root / "dst").string(), framework::PathKind::Absolute);
        const auto top = framework::GetFolderItem(root.string(), framework::PathKind::Absolute);
        std::string command;
        // "copy" does not exist yet, since FreshFiles cleared the root, so cp creates it as the
        // copy of src. If it existed, src would be placed inside it.
        if (operation == kCopy) command = "cp -r '" + (root / "src").string() + "' '" + (root / "copy").string() + "'";
        // Changing into src first lets * expand to bare names, which keeps an argument list of
        // 10,000 files short; -- ends the options.
        if (operation == kMove) command = "cd '" + (root / "src").string() + "' && mv -- * ../dst/";
        if (operation == kTrash) command = "cd '" + (root / "src").string() + "' && gio trash -- *";
        state.ResumeTiming();
        bool done = true;
        int64_t tag = 0;
        if (tool == kTheirs) {
            done = std::system(command.c_str()) == 0;
        } else if (operation == kCopy) {
            // The folder as one item, as cp -r copies it.
            done = NSWorkspace::PerformFileOperation("copy", top, framework::GetFolderItem((root / "dst").string(),
                                                     framework::PathKind::Absolute),
                                                     std::vector<String>{"src"}, tag);
        } else if (operation == kMove) {
            done = NSWorkspace::PerformMove(src, dst, names);
        } else {
            done = NSWorkspace::PerformMoveToTrash(src, names);
        }
        if (!done) state.SkipWithError("the operation failed");
    }
    // Counts 10,000 files for the copy too, although it is passed as the single item "src".
    state.SetItemsProcessed(state.iterations() * kOperatedFiles);
}

// Wall time, because the tool it is compared with works in a child process, whose processor time
// is not the benchmark's own.
BENCHMARK(BM_UTIOfFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FileMimeType)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// Two tools by three operations give six runs of 3 passes each, reported in wall time.
BENCHMARK(BM_Operation)
    ->ArgNames({"theirs", "op"})
    ->ArgsProduct({{kOurs, kTheirs}, {kCopy, kMove, kTrash}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
