// The pasteboard wrappers and the X clipboard bridge beside their peers, on
// 10 MB of text and of PNG bytes:
//   - GNUstep to X: SetStringData / SetData, then `xclip -o` (and, for
//     text, `xsel -o`) reads it through the bridge (gpbs's own transfer and
//     the bridge's X leg);
//   - X to GNUstep: `xclip -i` owns the selection, then StringData /
//     DataForType read it through the bridge;
//   - xclip to xclip and xsel to xsel: the X leg alone, as X programs have it;
//   - raw GNUstep setString:forType: / stringForType: against the wrappers.
// It runs its own pasteboard server (without a display) and bridge, found
// through a temporary folder of its own, and ends both. Needs a display:
//   xvfb-run -a build/bench/pasteboard_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/collections/NSData.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"

// POSIX leaves this declaration to the program. It is read at each use, so main's setenv calls are
// seen by the child it starts.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Cocoa::NSPasteboard;
using framework::Ref;
using framework::String;
using platform::objc::Send;

// Every input has exactly this many bytes, so a transfer that was cut short shows in a comparison
// of sizes.
constexpr size_t kBenchSize = 10'000'000;
// Does two jobs: its presence tells main that it is the child, and its value is the folder the
// child works in.
constexpr const char* kBenchFolderVariable = "HOSTBIND_PASTEBOARD_BENCH_FOLDER";

// A program in the background, ended with its owner.
class BenchProcess {
public:
    // The arguments are taken by value because argv needs writable pointers that stay valid until
    // the spawn. The first must be a full path, as posix_spawn does not search PATH.
    BenchProcess(std::vector<std::string> arguments, bool withoutDisplay, const std::string& input = "/dev/null") {
        std::vector<char*> env, argv;
        for (char** e = environ; *e != nullptr; ++e) {
            // rfind from position 0 can match only at the start, so this drops "DISPLAY=:0" but
            // keeps "WAYLAND_DISPLAY=wayland-0".
            if (!withoutDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        }
        env.push_back(nullptr);
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // A failed start is not reported here: pid_ becomes -1, and the caller finds out when its
        // wait for the program's effect runs out.
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BenchProcess() {
        // The guard is essential: kill with -1 would signal every process it may reach. After
        // SIGTERM the wait blocks until the program is gone, so it leaves no zombie and cannot
        // overlap its successor.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and wait for the same process a second time.
    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

private:
    pid_t pid_ = -1;
};

// Polls every 2 ms and gives up after 60 seconds. The condition is tried before the first pause,
// so one that already holds costs no sleep. The deadline is looked at only between tries, so a
// condition that blocks can overrun it.
template <class F>
bool BenchWaitFor(F&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string BenchText() {
    std::string text;
    const std::string line = "Grüße aus dem Zwischenspeicher, line of text\n";
    while (text.size() < kBenchSize) text += line;
    // Cuts the last line to reach the exact size. The line has 47 bytes in UTF-8; 212,765 of them
    // make 9,999,955, and the remaining 45 end within "text". The text therefore stays valid
    // UTF-8, but another size or line could split a two-byte letter.
    text.resize(kBenchSize);
    return text;
}
std::string BenchBytes() {
    std::string bytes(kBenchSize, '\0');
    // Not a real picture, only bytes carried under the PNG type, zero bytes among them. The i /
    // 251 term shifts the pattern so that it does not simply repeat every 256 bytes: byte 0 is 0
    // and byte 256 is 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
// The first call writes both files, whichever is asked for, so callers fetch the path before their
// timed loop. It needs the folder variable, which is set only in the child. Each temporary stream
// closes at the end of its statement, so a file is complete before its path is used.
const std::string& BenchInput(bool text) {
    static const std::string textFile = [] {
        const std::string path = std::string(std::getenv(kBenchFolderVariable)) + "/text";
        std::ofstream(path, std::ios::binary) << BenchText();
        return path;
    }();
    static const std::string bytesFile = [] {
        const std::string path = std::string(std::getenv(kBenchFolderVariable)) + "/bytes";
        std::ofstream(path, std::ios::binary) << BenchBytes();
        return path;
    }();
    return text ? textFile : bytesFile;
}

// Only the output is returned. A reader that fails shows up as a wrong size at the caller, not as
// an error here.
std::string BenchRead(const std::vector<std::string>& reader) { return testsupport::RunProgram(reader).out; }

// One iteration is a full trip: clear and fill the board, then start a reader and take all its
// output, so the start of the reader's process is in the time. xsel is given no type and is used
// for text only.
void BenchGnustepToX(benchmark::State& state, bool text, bool xsel = false) {
    platform::objc::AutoreleasePool pool;
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    const String content = String::FromBytes(text ? BenchText() : BenchBytes());
    const String type = text ? NSPasteboard::NSPasteboardTypeString() : NSPasteboard::NSPasteboardTypePNG();
    const std::vector<std::string> reader =
        xsel ? std::vector<std::string>{"/usr/bin/xsel", "-b", "-o"}
             : std::vector<std::string>{"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t",
                                        text ? "UTF8_STRING" : "image/png"};
    for (auto _ : state) {
        board->ClearContents();
        // Text and bytes go through different setters, and each is negated in its own branch, so
        // true here means a refusal.
        if (text ? !board->SetStringData(content, type) : !board->SetData(content, type)) {
            state.SkipWithError("the board refused");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        if (BenchRead(reader).size() != kBenchSize) {
            state.SkipWithError("xclip read another size");
            break;
        }
    }
}
void BM_GnustepToX_Text(benchmark::State& state) { BenchGnustepToX(state, true); }
void BM_GnustepToX_Png(benchmark::State& state) { BenchGnustepToX(state, false); }
// xsel reads a property in one bounded call: the bridge sends it parts.
void BM_GnustepToXsel_Text(benchmark::State& state) { BenchGnustepToX(state, true, true); }

void BenchXToGnustep(benchmark::State& state, bool text) {
    platform::objc::AutoreleasePool pool;
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    const String type = text ? NSPasteboard::NSPasteboardTypeString() : NSPasteboard::NSPasteboardTypePNG();
    const std::string& input = BenchInput(text);
    for (auto _ : state) {
        // Must be read before xclip starts; otherwise a quick bridge could change the count first
        // and the wait below would see no difference.
        const int64_t before = board->ChangeCount();
        // -quiet keeps xclip in the foreground, so the process held here is the one that owns the
        // selection. It is ended at the close of each iteration, which is timed too.
        BenchProcess owner({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t",
                            text ? "UTF8_STRING" : "image/png", "-i", input},
                           false);
        // A new count alone is not enough: a board can have changed and still hold no types, and
        // reading then would be too early.
        if (!BenchWaitFor([&] { return board->ChangeCount() != before && !board->Types().empty(); })) {
            state.SkipWithError("the bridge declared nothing");
            break;
        }
        try {
            // A null object from DataForType counts as 0 bytes, so it ends in the size error
            // below. Exceptions are caught because one that left the benchmark would end the whole
            // run.
            const size_t got = text ? board->StringData(type).Bytes().size() : [&] {
                const Ref<Cocoa::NSData> data = board->DataForType(type);
                return data->id() == nullptr ? size_t{0} : static_cast<size_t>(data->Length());
            }();
            if (got != kBenchSize) {
                state.SkipWithError("the board read another size");
                break;
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
void BM_XToGnustep_Text(benchmark::State& state) { BenchXToGnustep(state, true); }
void BM_XToGnustep_Png(benchmark::State& state) { BenchXToGnustep(state, false); }

// The X leg alone: an X owner and an X reader of the same program.
void BenchXToX(benchmark::State& state, bool xsel) {
    // The file is made here, outside the loop. xsel gets it as standard input, xclip as an
    // argument.
    const std::string& input = BenchInput(true);
    for (auto _ : state) {
        if (xsel) {
            BenchProcess owner({"/usr/bin/xsel", "-n", "-b", "-i"}, false, input);
            // The wait is itself the read being measured: tries that come too early and the pauses
            // between them are in the time. Any output ends it here, while the xclip branch asks
            // for the full size.
            if (!BenchWaitFor([] { return testsupport::RunProgram({"/usr/bin/xsel", "-b", "-o"}).out.size() > 0; })) {
                state.SkipWithError("xsel owned nothing");
                break;
            }
        } else {
            BenchProcess owner({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i", input}, false);
            if (!BenchWaitFor([] {
                    return BenchRead({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).size() == kBenchSize;
                })) {
                state.SkipWithError("xclip owned nothing");
                break;
            }
        }
    }
}
void BM_XclipToXclip_Text(benchmark::State& state) { BenchXToX(state, false); }
void BM_XselToXsel_Text(benchmark::State& state) { BenchXToX(state, true); }

// gpbs's own transfer: raw sends against the wrappers, on a board of its own.
void BM_Raw_SetStringThenString(benchmark::State& state) {
    // The outer pool keeps the autoreleased board, type and array alive across the iterations; the
    // inner one frees what each iteration reads back.
    platform::objc::AutoreleasePool outer;
    const id board = Send<id>(platform::objc::CachedClass<"NSPasteboard">(), "pasteboardWithUniqueName");
    const platform::objc::StrongId text = platform::objc::MakeString(BenchText());
    const id type = Send<id(const char*)>(platform::objc::CachedClass<"NSString">(), "stringWithUTF8String:",
                                          NSPasteboard::NSPasteboardTypeString().ToUTF8().c_str());
    const id types = Send<id(id)>(platform::objc::CachedClass<"NSArray">(), "arrayWithObject:", type);
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        // The type is declared before its data is set, and declaring it starts the board afresh.
        // The owner is null because the string is supplied at once rather than on request.
        Send<long(id, id)>(board, "declareTypes:owner:", types, nullptr);
        Send<BOOL(id, id)>(board, "setString:forType:", text.Get(), type);
        benchmark::DoNotOptimize(Send<id(id)>(board, "stringForType:", type));
    }
    // A board with a unique name lives in the server, not just in this process, so it is given up
    // explicitly.
    Send<void>(board, "releaseGlobally");
}
// The same round as the raw one, with ClearContents in the place of declareTypes:owner:. The text
// is again made once, before the loop.
void BM_Wrappers_SetStringDataThenStringData(benchmark::State& state) {
    platform::objc::AutoreleasePool outer;
    const Ref<NSPasteboard> board = NSPasteboard::GetPasteboard();
    const String text(BenchText());
    const String type = NSPasteboard::NSPasteboardTypeString();
    for (auto _ : state) {
        platform::objc::AutoreleasePool pool;
        board->ClearContents();
        board->SetStringData(text, type);
        benchmark::DoNotOptimize(board->StringData(type));
    }
    board->ReleaseGlobally();
}

// Three iterations each, fixed, since every one moves 10 MB and most also start programs.
BENCHMARK(BM_GnustepToX_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GnustepToX_Png)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GnustepToXsel_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XToGnustep_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XToGnustep_Png)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XclipToXclip_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XselToXsel_Text)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Raw_SetStringThenString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wrappers_SetStringDataThenStringData)->Unit(benchmark::kMillisecond)->Iterations(3);

// The run itself: a pasteboard server and a bridge of its own.
int RunBenchmarks(int argc, char** argv) {
    const std::string folder = std::getenv(kBenchFolderVariable);
    // The wait below takes this file's appearance as the sign that the server has registered. It
    // lies under the folder that main also sets as TEMP and TMP.
    const fs::path registered = fs::path(folder) / "NSMessagePort" / "names" / "R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg==";
    BenchProcess server({"/usr/bin/gpbs", "--no-fork"}, true);
    if (!BenchWaitFor([&] { return fs::exists(registered); })) return 1;
    // Started only after the server is registered. Destructors run in reverse, so the bridge ends
    // before the server, on the early return below as well.
    BenchProcess bridge({HOSTBIND_TOOL_DIR "/hostbind-clipboard"}, false);
    // Runs the tool again with --probe until it exits with 0, so no benchmark starts before that.
    if (!BenchWaitFor([] { return testsupport::RunProgram({HOSTBIND_TOOL_DIR "/hostbind-clipboard", "--probe"}).status == 0; })) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace

// GNUstep reads its temporary folder (where gpbs registers) once, at its
// start: the benchmarks run in a child that starts with the folder set.
int main(int argc, char** argv) {
    // The child takes this branch; without it, it would start another child in turn.
    if (std::getenv(kBenchFolderVariable) != nullptr) return RunBenchmarks(argc, argv);
    // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
    // holds the folder's real path.
    std::string pattern = (fs::temp_directory_path() / "pasteboard-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    ::setenv(kBenchFolderVariable, pattern.c_str(), 1);
    ::setenv("TEMP", pattern.c_str(), 1);
    ::setenv("TMP", pattern.c_str(), 1);
    pid_t pid = 0;
    int status = 1;
    // Starts this same program again with the same arguments, so benchmark options reach the
    // child.
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0) ::waitpid(pid, &status, 0);
    std::error_code ignored;
    // Only after the child has ended, since its server and input files use the folder. With the
    // error code, a failed removal neither throws nor changes the result.
    fs::remove_all(pattern, ignored);
    // Passes the child's exit status on. If it died by a signal, or was never started and status
    // kept its initial 1, WIFEXITED is false and the result is 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
