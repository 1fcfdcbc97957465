// The X clipboard bridge between a pasteboard server of its own (started
// without a display, as the GUI starts it) and the X selections, against
// xclip and xsel in both directions. The GNUstep side runs in a child
// process that finds that server through its temporary folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cocoa/collections/NSData.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/XClient.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"
#include "support/ProcFiles.h"
#include "support/RunProgram.h"
#include "support/SuiteLocks.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"
#include "support/TestOutput.h"

extern char** environ;

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPasteboard;
using framework::Ref;
using framework::String;
using platform::objc::Send;

constexpr auto kClipDeadline = std::chrono::seconds(60);

// A program started in the background, ended (and waited for) with its
// owner. `input` is its standard input; `unset` names variables it does
// not get; with `piped` its standard output is read with `Line`.
class ClipProcess {
public:
    ClipProcess(const std::vector<std::string>& arguments, const std::string& input = "/dev/null",
                const std::vector<std::string>& unset = {}, bool piped = false) {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            bool keep = true;
            for (const auto& name : unset) keep = keep && entry.rfind(name + "=", 0) != 0;
            if (keep) environment.push_back(entry);
        }
        std::vector<char*> env, argv;
        for (auto& entry : environment) env.push_back(entry.data());
        env.push_back(nullptr);
        std::vector<std::string> args = arguments;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        int out[2] = {-1, -1};
        if (piped && ::pipe2(out, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            output_ = out[0];
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) ::close(out[1]);
    }
    ~ClipProcess() {
        Stop();
        if (output_ >= 0) ::close(output_);
    }
    ClipProcess(const ClipProcess&) = delete;
    ClipProcess& operator=(const ClipProcess&) = delete;
    bool Started() const { return pid_ > 0; }
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    void Signal(int signal) const {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    void Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The next line the program writes, without its end; "" when it wrote
    // none before the deadline (or ended).
    std::string Line() {
        const auto deadline = std::chrono::steady_clock::now() + kClipDeadline;
        std::string line;
        while (output_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            char c = 0;
            if (::read(output_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// An environment variable set for a while, then as it was.
class ClipVariable {
public:
    ClipVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ClipVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ClipVariable(const ClipVariable&) = delete;
    ClipVariable& operator=(const ClipVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

template <class F>
bool ClipWaitFor(F&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kClipDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ClipSelf() {
    char buffer[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Bytes of every value, NUL included, long enough to cross in parts.
std::string ClipBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
std::string ClipText(size_t size) {
    std::string text;
    const std::string line = "Grüße aus dem Zwischenspeicher ✓ 😀\n";
    while (text.size() < size) text += line;
    return text;
}

std::string ClipAscii(size_t size) {
    std::string text;
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789\n";
    while (text.size() < size) text += line;
    return text;
}

// Base64 text of varied bytes, in lines of 76 (as base64 tools write it).
std::string ClipBase64(size_t size) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(size, '\n');
    for (size_t i = 0; i < size; ++i) {
        if (i % 77 != 76) text[i] = kDigits[(i * 7 + i / 251 + i / 65'521) % 64];
    }
    return text;
}

// The size and 64-bit FNV-1a hash of bytes, as x_selection_peer prints them.
std::string ClipSizeAndHash(const std::string& bytes) {
    unsigned long long hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", hash);
    return std::to_string(bytes.size()) + " " + hex;
}

std::string ClipDataOf(id data) {
    const auto length = Send<platform::objc::NSUInteger>(data, "length");
    return length == 0 ? std::string() : std::string(static_cast<const char*>(Send<const void*>(data, "bytes")), length);
}

std::string ClipRead(const std::vector<std::string>& reader) {
    const testsupport::ProgramResult result = testsupport::RunProgram(reader);
    return result.status == 0 ? result.out : "<failed: " + result.err + ">";
}

// The processes whose environment holds the entry, with their command
// lines and their display ("" without).
struct ClipFound {
    pid_t pid;
    std::string command;
    std::string display;
};
std::vector<ClipFound> ClipProcessesWith(const std::string& entry) {
    std::vector<ClipFound> found;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = testsupport::ProcFileText(process.path() / "environ");
        std::string command = testsupport::ProcFileText(process.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        bool has = false;
        std::string display;
        for (size_t start = 0; start < environment.size();) {
            const size_t end = std::min(environment.find('\0', start), environment.size());
            const std::string variable = environment.substr(start, end - start);
            has = has || variable == entry;
            if (variable.rfind("DISPLAY=", 0) == 0) display = variable.substr(8);
            start = end + 1;
        }
        if (has) found.push_back({static_cast<pid_t>(std::stol(name)), command, display});
    }
    return found;
}

// A display of its own: Xvfb on a free display number (it tells the number
// on a pipe, -displayfd), ended with its owner.
class ClipDisplay {
public:
    ClipDisplay() {
        int pipe[2] = {-1, -1};
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                         "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        // The number and a line end, once the server listens.
        const auto deadline = std::chrono::steady_clock::now() + kClipDeadline;
        std::string number;
        while (pid_ > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{pipe[0], POLLIN, 0};
            char c = 0;
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
                ::read(pipe[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(pipe[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~ClipDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    ClipDisplay(const ClipDisplay&) = delete;
    ClipDisplay& operator=(const ClipDisplay&) = delete;
    const std::string& Name() const { return name_; }  // "" when it did not start

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The bridge's world: a pasteboard server without a display, the bridge,
// and the child that runs the GNUstep side, all with one temporary folder.
TEST(XClipboard, BothWaysWithXclipAndXsel) {
    const testsupport::ClipboardLock lock;
    const std::string tool = HOSTBIND_TOOL_DIR "/hostbind-clipboard";
    const std::vector<std::string> child = {ClipSelf(), "--gtest_also_run_disabled_tests",
                                            "--gtest_filter=XClipboardChild.DISABLED_AbandonedAnswers:"
                                            "XClipboardChild.DISABLED_ManyPairsInOneRequest:"
                                            "XClipboardChild.DISABLED_BothWays"};
    if (testsupport::RunProgram({tool, "--probe"}).status == 0) {
        // The suite's own bridge and pasteboard server (scripts/test.sh).
        const testsupport::ProgramResult result = testsupport::RunProgram(child);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        // The board keeps what the child wrote last, the bridge serves it.
        EXPECT_EQ(ClipRead({"/usr/bin/xclip", "-o", "-selection", "clipboard"}), "back");
    } else {
        // None: a pasteboard server without a display and a bridge of this
        // test's own, found through a temporary folder of their own.
        const testsupport::TempFolder folder;
        const ClipVariable temp("TEMP", folder.Path().string()), tmp("TMP", folder.Path().string());
        // Registered by name in the temporary folder, once it serves.
        const std::filesystem::path registered =
            folder.Path() / "NSMessagePort" / "names" / "R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg==";
        ClipProcess server({"/usr/bin/gpbs", "--no-fork"}, "/dev/null", {"DISPLAY"});
        ASSERT_TRUE(server.Started());
        EXPECT_TRUE(ClipWaitFor([&] { return std::filesystem::exists(registered); }));
        ClipProcess bridge({tool});
        ASSERT_TRUE(bridge.Started());
        EXPECT_TRUE(ClipWaitFor([&] { return testsupport::RunProgram({tool, "--probe"}).status == 0; }));
        const testsupport::ProgramResult result = testsupport::RunProgram(child);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        // The board keeps what the child wrote last, the bridge serves it.
        EXPECT_EQ(ClipRead({"/usr/bin/xclip", "-o", "-selection", "clipboard"}), "back");
        // A second bridge on the display leaves at once.
        EXPECT_EQ(testsupport::RunProgram({tool}).status, 0);
        EXPECT_TRUE(bridge.Running());
        EXPECT_TRUE(server.Running());
        bridge.Stop();
        server.Stop();
    }
}

// A program's GUI, finding no pasteboard server, starts one without a
// display and the bridge beside it.
TEST(XClipboard, TheGuiStartsAServerWithoutADisplayAndTheBridge) {
    const testsupport::ClipboardLock lock;
    const std::string tool = HOSTBIND_TOOL_DIR "/hostbind-clipboard";
    const bool bridgeBefore = testsupport::RunProgram({tool, "--probe"}).status == 0;
    {
        const testsupport::TempFolder folder;
        const ClipVariable temp("TEMP", folder.Path().string()), tmp("TMP", folder.Path().string());
        const testsupport::ProgramResult result = testsupport::RunProgram(
            {ClipSelf(), "--gtest_also_run_disabled_tests", "--gtest_filter=XClipboardChild.DISABLED_StartsTheServices"});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const std::vector<ClipFound> started = ClipProcessesWith("TEMP=" + folder.Path().string());
        bool server = false, bridge = false;
        for (const ClipFound& found : started) {
            if (found.command.find("gpbs") != std::string::npos) {
                server = true;
                EXPECT_EQ(found.display, "") << found.command;
            }
            bridge = bridge || found.command.find("hostbind-clipboard") != std::string::npos;
        }
        EXPECT_TRUE(server);
        if (!bridgeBefore) {
            EXPECT_TRUE(bridge);
            // The bridge serves once the window that holds the display's
            // bridge selection owns CLIPBOARD too. One bridge per display:
            // should another (the suite's, starting beside this test) have
            // taken the display first, this one leaves at once.
            guitest::XClient x;
            const std::string manager = "_HOSTBIND_CLIPBOARD_S" + std::to_string(x.Screen());
            const auto serving = [&] {
                const unsigned long owner = x.SelectionOwner(manager);
                return owner != 0 && x.SelectionOwner("CLIPBOARD") == owner;
            };
            const auto oursRunning = [&] {
                for (const ClipFound& found : started) {
                    if (found.command.find("hostbind-clipboard") != std::string::npos && ::kill(found.pid, 0) == 0) {
                        return true;
                    }
                }
                return false;
            };
            // Served by a bridge, CLIPBOARD gives what the child wrote; or
            // this bridge left.
            EXPECT_TRUE(ClipWaitFor([&] {
                return !oursRunning() ||
                       (serving() && ClipRead({"/usr/bin/xclip", "-o", "-selection", "clipboard"}) == "started");
            }));
            if (!oursRunning()) {
                EXPECT_EQ(testsupport::RunProgram({tool, "--probe"}).status, 0) << "the bridge left, and none serves";
            }
        }
        for (const ClipFound& found : started) ::kill(found.pid, SIGTERM);
        EXPECT_TRUE(ClipWaitFor([&] { return ClipProcessesWith("TEMP=" + folder.Path().string()).empty(); }));
    }
}

// The pasteboard server outlives the display of the program that started
// it: programs on two displays, one after the other, each copy and X
// readers on each display paste it; a second program on a display starts
// no second bridge. No bridge is left afterwards.
TEST(XClipboard, EachDisplayHasABridge) {
    const testsupport::ClipboardLock lock;
    const testsupport::TempFolder folder;
    const ClipVariable temp("TEMP", folder.Path().string()), tmp("TMP", folder.Path().string());
    const std::string ours = "TEMP=" + folder.Path().string();
    {
        const ClipDisplay first, second;
        ASSERT_NE(first.Name(), "");
        ASSERT_NE(second.Name(), "");
        const auto bridgesOn = [&](const std::string& display) {
            std::vector<pid_t> pids;
            for (const ClipFound& found : ClipProcessesWith(ours)) {
                if (found.command.find("hostbind-clipboard") != std::string::npos && found.display == display) {
                    pids.push_back(found.pid);
                }
            }
            return pids;
        };
        struct Copy {
            const ClipDisplay& display;
            const char* text;
        };
        const Copy copies[] = {{first, "copied on the first display"},
                               {second, "copied on the second display"},
                               {second, "copied again on the second display"}};
        for (const Copy& c : copies) {
            SCOPED_TRACE(c.text);
            const ClipVariable display("DISPLAY", c.display.Name()), copied("HOSTBIND_CLIP_COPY", c.text);
            const testsupport::ProgramResult result = testsupport::RunProgram(
                {ClipSelf(), "--gtest_also_run_disabled_tests", "--gtest_filter=XClipboardChild.DISABLED_StartsTheServices"});
            EXPECT_EQ(result.status, 0) << result.out << result.err;
            EXPECT_TRUE(ClipWaitFor([&] {
                return testsupport::RunProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out == c.text;
            }));
        }
        EXPECT_EQ(bridgesOn(first.Name()).size(), 1U);
        EXPECT_EQ(bridgesOn(second.Name()).size(), 1U);
        for (const ClipFound& found : ClipProcessesWith(ours)) ::kill(found.pid, SIGTERM);
    }
    EXPECT_TRUE(ClipWaitFor([&] { return ClipProcessesWith(ours).empty(); }));
}

// A bridge that starts while no X client owns a selection changes nothing
// on the board: a GNUstep program may be writing it at that moment (one
// that starts the bridge, then copies), and a declaration of the bridge's
// own would take its copy away. Read from the pasteboard server's change
// count and from an X reader.
TEST(XClipboard, ABridgeStartingBesideAWriterLeavesTheBoardAsItIs) {
    const testsupport::ClipboardLock lock;
    const std::string tool = HOSTBIND_TOOL_DIR "/hostbind-clipboard";
    const testsupport::TempFolder folder;
    const ClipVariable temp("TEMP", folder.Path().string()), tmp("TMP", folder.Path().string());
    const ClipDisplay own;
    ASSERT_NE(own.Name(), "");
    const ClipVariable display("DISPLAY", own.Name());
    const std::filesystem::path registered =
        folder.Path() / "NSMessagePort" / "names" / "R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg==";
    ClipProcess server({"/usr/bin/gpbs", "--no-fork"}, "/dev/null", {"DISPLAY"});
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(ClipWaitFor([&] { return std::filesystem::exists(registered); }));
    const auto childSays = [&](const char* copy) {
        const testsupport::ScopedVariable copied("HOSTBIND_CLIP_COPY",
                                                 copy != nullptr ? std::optional<std::string>(copy) : std::nullopt);
        const testsupport::ProgramResult result = testsupport::RunProgram(
            {ClipSelf(), "--gtest_also_run_disabled_tests", "--gtest_filter=XClipboardChild.DISABLED_CopiesAndCounts"});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const size_t at = result.out.find("change count ");
        return at == std::string::npos ? std::string() : result.out.substr(at, result.out.find('\n', at) - at);
    };
    for (const char* before : {static_cast<const char*>(nullptr), "written before the bridge"}) {
        SCOPED_TRACE(before != nullptr ? before : "an empty board");
        const std::string counted = childSays(before);
        ASSERT_NE(counted, "");
        ClipProcess bridge({tool});
        ASSERT_TRUE(bridge.Started());
        ASSERT_TRUE(ClipWaitFor([&] { return testsupport::RunProgram({tool, "--probe"}).status == 0; }));
        EXPECT_EQ(childSays(nullptr), counted);
        if (before != nullptr) {
            EXPECT_EQ(ClipRead({"/usr/bin/xclip", "-o", "-selection", "clipboard"}), before);
        }
        // What a GNUstep program writes now, X readers get.
        childSays("written beside the bridge");
        EXPECT_TRUE(ClipWaitFor([&] {
            return testsupport::RunProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out ==
                   "written beside the bridge";
        }));
        bridge.Stop();
    }
    server.Stop();
}

class XClipboardChild : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
    testsupport::TempFolder files_;
};

// Readers that give up a large answer (30 MB of base64 text) in its middle:
// killed at moments from before the bridge has read the board to within its
// parts, asking again into the same property of the same window, or taking
// the rest late. Every later answer is exactly its own bytes. (Runs before
// DISABLED_BothWays, which ends this process's connection to the server.)
TEST_F(XClipboardChild, DISABLED_AbandonedAnswers) {
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    ASSERT_FALSE(board.IsNil());
    const std::vector<std::string> xclipOut = {"/usr/bin/xclip", "-o", "-selection", "clipboard"};
    const auto write = [&](const std::string& value) {
        board->ClearContents();
        return board->SetStringData(String(value), NSPasteboard::NSPasteboardTypeString());
    };
    const auto paste = [&] {
        const testsupport::ProgramResult result = testsupport::RunProgram(xclipOut, kClipDeadline);
        return result.status == 0 ? result.out : "<failed: " + result.err + ">";
    };
    const std::string large = ClipBase64(30'000'000);
    for (const int moment : {0, 200, 800, 1500}) {
        SCOPED_TRACE("xclip killed after " + std::to_string(moment) + " ms");
        ASSERT_TRUE(write(large));
        {
            ClipProcess reader(xclipOut);
            ASSERT_TRUE(reader.Started());
            std::this_thread::sleep_for(std::chrono::milliseconds(moment));
            reader.Stop(SIGKILL);
        }
        const std::string small = "after the killed reader " + std::to_string(moment);
        ASSERT_TRUE(write(small));
        EXPECT_EQ(paste(), small);
    }
    {
        SCOPED_TRACE("asked again into the same property");
        ASSERT_TRUE(write(large));
        ClipProcess reader({HB_X_SELECTION_PEER, "read", "UTF8_STRING", "1", "again"}, "/dev/null", {}, true);
        ASSERT_TRUE(reader.Started());
        ASSERT_EQ(reader.Line(), "parts");
        const std::string next = ClipText(3'000'000);
        ASSERT_TRUE(write(next));
        reader.Signal(SIGUSR1);
        EXPECT_EQ(reader.Line(), ClipSizeAndHash(next));
        EXPECT_TRUE(paste() == next);
    }
    {
        SCOPED_TRACE("the rest taken late");
        ASSERT_TRUE(write(large));
        ClipProcess reader({HB_X_SELECTION_PEER, "read", "UTF8_STRING", "1", "late"}, "/dev/null", {}, true);
        ASSERT_TRUE(reader.Started());
        ASSERT_EQ(reader.Line(), "parts");
        ASSERT_TRUE(write("after the late reader"));
        reader.Signal(SIGUSR1);
        EXPECT_EQ(reader.Line(), "ended " + std::to_string(large.size()));
        EXPECT_EQ(paste(), "after the late reader");
    }
}

// The bridge that serves this display, 0 when none is found.
pid_t ClipBridgeOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    for (const ClipFound& found : ClipProcessesWith(std::string("DISPLAY=") + display)) {
        if (found.command.find("hostbind-clipboard") != std::string::npos &&
            found.command.find("--probe") == std::string::npos) {
            return found.pid;
        }
    }
    return 0;
}

// A process's resident memory in KiB (VmRSS); -1 when it cannot be read.
long ClipResidentKiB(pid_t pid) {
    const std::string status = testsupport::ProcFileText("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// One MULTIPLE request of 400 pairs of a 1.5 MB text, whose parts its
// requestor never takes: the bridge reads the board once, gives one
// requestor no more than it may hold at once (the other pairs refused:
// their property None) and answers another client and a reader of the text
// meanwhile. Each pair read the board again and kept a transfer with a
// copy of its own: 2.4 GB, and another client's TARGETS waited 11.5 s.
TEST_F(XClipboardChild, DISABLED_ManyPairsInOneRequest) {
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    ASSERT_FALSE(board.IsNil());
    const pid_t bridge = ClipBridgeOfDisplay();
    ASSERT_GT(bridge, 0) << "no bridge serves this display";
    const std::string text = ClipAscii(1'500'000);
    board->ClearContents();
    ASSERT_TRUE(board->SetStringData(String(text), NSPasteboard::NSPasteboardTypeString()));
    const std::vector<std::string> xclipOut = {"/usr/bin/xclip", "-o", "-selection", "clipboard"};
    // The bridge owns CLIPBOARD again once it serves the new text.
    ASSERT_TRUE(ClipWaitFor([&] { return testsupport::RunProgram(xclipOut).out.size() == text.size(); }));
    const long before = ClipResidentKiB(bridge);

    constexpr int kPairs = 400;
    ClipProcess greedy({HB_X_SELECTION_PEER, "multiple", "UTF8_STRING", std::to_string(kPairs)}, "/dev/null", {},
                       true);
    ASSERT_TRUE(greedy.Started());
    ASSERT_EQ(greedy.Line(), "asked");
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> targets = xclipOut;
    targets.insert(targets.end(), {"-t", "TARGETS"});
    EXPECT_NE(ClipRead(targets).find("UTF8_STRING"), std::string::npos);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Well above the bridge's one read of the board, and far below a read
    // for each pair.
    EXPECT_LT(waited, std::chrono::seconds(10));

    int answered = -1, refused = -1;
    const std::string said = greedy.Line();
    ASSERT_EQ(std::sscanf(said.c_str(), "answered %d refused %d", &answered, &refused), 2) << said;
    EXPECT_EQ(answered + refused, kPairs);
    EXPECT_GE(answered, 1);
    EXPECT_GE(refused, 1);
    // One copy of the text, and the transfers' records: far below a copy
    // for each pair (600 MB of text alone).
    const long after = ClipResidentKiB(bridge);
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 256L * 1024) << before << " KiB before, " << after << " KiB after";
    // A reader of the whole text is served meanwhile.
    EXPECT_TRUE(ClipRead(xclipOut) == text);
}

// GNUstep's content read by X clients; X clients' content read by GNUstep.
TEST_F(XClipboardChild, DISABLED_BothWays) {
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    ASSERT_FALSE(board.IsNil());
    const String text = NSPasteboard::NSPasteboardTypeString();
    const String html = NSPasteboard::NSPasteboardTypeHTML();
    const String png = NSPasteboard::NSPasteboardTypePNG();
    const String rtf = NSPasteboard::NSPasteboardTypeRTF();
    const std::vector<std::string> xclipOut = {"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t"};

    // The bridge takes CLIPBOARD once GNUstep writes.
    board->ClearContents();
    ASSERT_TRUE(board->SetStringData("ready", text));
    ASSERT_TRUE(ClipWaitFor([&] { return testsupport::RunProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out == "ready"; }));

    struct ToX {
        const char* what;
        std::string value;
    };
    const ToX strings[] = {{"empty", ""}, {"é", "é"}, {"U+1F600", "😀"}, {"262144 bytes", ClipText(262'144)},
                           {"10 MB", ClipText(10'000'000)}};
    for (const ToX& c : strings) {
        SCOPED_TRACE(c.what);
        board->ClearContents();
        ASSERT_TRUE(board->SetStringData(String(c.value), text));
        std::vector<std::string> reader = xclipOut;
        reader.push_back("UTF8_STRING");
        EXPECT_TRUE(ClipRead(reader) == c.value);
        // xsel reads a property in one bounded call: a cut answer shows as
        // a shorter size.
        const std::string viaXsel = ClipRead({"/usr/bin/xsel", "-b", "-o"});
        EXPECT_EQ(viaXsel.size(), c.value.size());
        EXPECT_TRUE(viaXsel == c.value);
    }

    struct DataToX {
        const char* target;
        String type;
        std::string bytes;
    };
    const DataToX data[] = {{"text/html", html, "<p>é <b>x</b></p>"},
                            {"image/png", png, ClipBytes(300'000)},
                            {"text/rtf", rtf, "{\\rtf1\\ansi x\\par}"},
                            {"image/png", png, ClipBytes(30'000'000)}};
    for (const DataToX& c : data) {
        SCOPED_TRACE(c.target);
        board->ClearContents();
        ASSERT_TRUE(board->SetData(String::FromBytes(c.bytes), c.type));
        std::vector<std::string> reader = xclipOut;
        reader.push_back(c.target);
        EXPECT_TRUE(ClipRead(reader) == c.bytes);
        reader.back() = "TARGETS";
        EXPECT_NE(ClipRead(reader).find(c.target), std::string::npos);
    }

    // A reader that goes in the middle of a large answer harms no later one
    // (the board still holds the 30 MB of PNG bytes).
    {
        ClipProcess reader({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
        ASSERT_TRUE(reader.Started());
        reader.Stop();
        EXPECT_TRUE(ClipRead({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "image/png"}) == ClipBytes(30'000'000));
    }
    // Readers that stop in the middle of an answer in parts: killed after
    // its announcement or a part, or alive and reading no more. The bridge
    // goes on, and the next reader gets all of it.
    board->ClearContents();
    const std::string largeText = ClipText(10'000'000), largePng = ClipBytes(10'000'000);
    ASSERT_TRUE(board->SetStringData(String(largeText), text));
    ASSERT_TRUE(board->SetData(String::FromBytes(largePng), png));
    struct StoppedReader {
        const char* target;
        const char* parts;
        bool killed;
        const std::string& whole;
    };
    const StoppedReader stopped[] = {{"UTF8_STRING", "0", true, largeText},
                                     {"UTF8_STRING", "1", true, largeText},
                                     {"image/png", "2", true, largePng},
                                     {"image/png", "1", false, largePng}};
    for (const StoppedReader& c : stopped) {
        SCOPED_TRACE(std::string(c.target) + " after " + c.parts + (c.killed ? " parts, killed" : " parts, idle"));
        ClipProcess reader({HB_X_SELECTION_PEER, "read", c.target, c.parts}, "/dev/null", {}, true);
        ASSERT_TRUE(reader.Started());
        ASSERT_EQ(reader.Line(), "parts");
        if (c.killed) reader.Stop(SIGKILL);
        std::vector<std::string> next = xclipOut;
        next.push_back(c.target);
        EXPECT_TRUE(ClipRead(next) == c.whole);
    }

    // File names as a uri-list: blanks, "%" and non-ASCII escaped.
    board->ClearContents();
    const id paths = Send<id>(platform::objc::CachedClass<"NSMutableArray">(), "array");
    for (const char* path : {"/srv/a b.txt", "/srv/100%", "/srv/é"}) {
        Send<void(id)>(paths, "addObject:", Send<id(const char*)>(platform::objc::CachedClass<"NSString">(),
                                                                  "stringWithUTF8String:", path));
    }
    const String filenames("NSFilenamesPboardType");
    ASSERT_TRUE(board->SetPropertyList(paths, filenames));
    {
        std::vector<std::string> reader = xclipOut;
        reader.push_back("text/uri-list");
        EXPECT_EQ(ClipRead(reader), "file:///srv/a%20b.txt\r\nfile:///srv/100%25\r\nfile:///srv/%C3%A9\r\n");
    }

    // X clients' content: the bridge declares it on the board, and converts
    // it when it is read.
    struct FromX {
        const char* what;
        std::vector<std::string> owner;  // the command, its input the file
        std::string bytes;
        String type;
        bool asString;
    };
    const std::string uris = "file:///srv/a%20b.txt\r\n# comment\r\nfile:///srv/%C3%A9\r\n";
    const FromX fromX[] = {
        {"xclip text", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"}, "é 😀", text, true},
        {"xsel text", {"/usr/bin/xsel", "-n", "-b", "-i"}, "Grüße", text, true},
        // A text's own U+FEFF, at its start too: X's text has no mark.
        {"xclip text beginning with U+FEFF", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"},
         "\xEF\xBB\xBF" "a\xEF\xBB\xBF", text, true},
        {"xclip 262144 bytes", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"}, ClipText(262'144), text, true},
        {"xclip HTML only", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "text/html"}, "<i>html</i>", html, false},
        {"xclip PNG", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "image/png"}, ClipBytes(300'000), png, false},
        // Large enough to take longer, on a loaded machine, than the 2 s
        // GNUstep's client waits for its server by default.
        {"xclip 10 MB text", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"}, ClipText(10'000'000), text, true},
        {"xclip 10 MB PNG", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "image/png"}, ClipBytes(10'000'000), png, false},
        // GNUstep sends a string of characters beyond Latin-1 as two bytes
        // each, and no port message carries 60 MB: this one is ASCII.
        {"xclip 30 MB text", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"}, ClipAscii(30'000'000), text, true},
        {"xclip 30 MB PNG", {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "image/png"}, ClipBytes(30'000'000), png, false},
    };
    for (const FromX& c : fromX) {
        SCOPED_TRACE(c.what);
        const std::string input = files_.Write("input", c.bytes);
        const int64_t before = board->ChangeCount();
        ClipProcess owner(c.owner, input);
        ASSERT_TRUE(owner.Started());
        ASSERT_TRUE(ClipWaitFor([&] { return board->ChangeCount() != before && !board->Types().empty(); }));
        if (c.asString) {
            const std::string got = board->StringData(c.type).ToUTF8();
            EXPECT_TRUE(got == c.bytes) << (got.size() < 100 ? got : std::string("(long)"));
        } else {
            const Ref<Cocoa::NSData> got = board->DataForType(c.type);
            ASSERT_NE(got->id(), nullptr);
            EXPECT_TRUE(ClipDataOf(got->id()) == c.bytes);
            // An owner of HTML alone gives no string.
            if (c.type == html) {
                EXPECT_EQ(board->StringData(text), String(""));
            }
        }
    }
    {
        SCOPED_TRACE("uri-list");
        const std::string input = files_.Write("input", uris);
        const int64_t before = board->ChangeCount();
        ClipProcess owner({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list"}, input);
        ASSERT_TRUE(ClipWaitFor([&] { return board->ChangeCount() != before && !board->Types().empty(); }));
        const id names = board->PropertyList(filenames);
        ASSERT_NE(names, nullptr);
        ASSERT_EQ(Send<platform::objc::NSUInteger>(names, "count"), 2U);
        EXPECT_STREQ(Send<const char*>(Send<id(platform::objc::NSUInteger)>(names, "objectAtIndex:", 1), "UTF8String"),
                     "/srv/é");
    }
    // X owners that never deliver, or never finish: a GNUstep reader gets no
    // string once the bridge gives up on them (not a hang), and the next
    // owner's content crosses.
    for (const char* mode : {"silent", "targets", "bytes-targets", "incr", "endless"}) {
        SCOPED_TRACE(mode);
        {
            const int64_t before = board->ChangeCount();
            ClipProcess owner({HB_X_SELECTION_PEER, "own", mode}, "/dev/null", {}, true);
            ASSERT_TRUE(owner.Started());
            ASSERT_EQ(owner.Line(), "owned");
            ASSERT_TRUE(ClipWaitFor([&] { return board->ChangeCount() != before; }));
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(board->StringData(text), String(""));
            // A hang would last as long as GNUstep's connection waits (two
            // minutes); giving up takes the bridge a few seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        }
        const std::string input = files_.Write("input", std::string("after ") + mode);
        const int64_t before = board->ChangeCount();
        ClipProcess owner({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING"}, input);
        ASSERT_TRUE(ClipWaitFor([&] { return board->ChangeCount() != before && !board->Types().empty(); }));
        EXPECT_EQ(board->StringData(text), String(std::string("after ") + mode));
    }

    // GNUstep writes again: X readers get it, a leading U+FEFF included.
    board->ClearContents();
    ASSERT_TRUE(board->SetStringData("\xEF\xBB\xBF" "first", text));
    EXPECT_TRUE(ClipWaitFor([&] {
        return testsupport::RunProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out == "\xEF\xBB\xBF" "first";
    }));
    board->ClearContents();
    ASSERT_TRUE(board->SetStringData("back", text));
    EXPECT_TRUE(ClipWaitFor([&] { return testsupport::RunProgram({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).out == "back"; }));

    // More than GNUstep's port messages carry: the platform's exception (and
    // this process's connection to the server is gone; the parent sees the
    // server and the bridge go on).
    EXPECT_THROW(board->SetData(String::FromBytes(ClipBytes(40'000'000)), png), platform::objc::PlatformException);
}

// The child of the tests above: a GUI that writes the general board
// (HOSTBIND_CLIP_COPY, else "started").
// Writes HOSTBIND_CLIP_COPY on the general board when it is set; prints the
// server's change count.
TEST_F(XClipboardChild, DISABLED_CopiesAndCounts) {
    framework::appkit::EnsureSharedApplication();
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    if (const char* text = std::getenv("HOSTBIND_CLIP_COPY")) {
        board->ClearContents();
        ASSERT_TRUE(board->SetStringData(text, NSPasteboard::NSPasteboardTypeString()));
    }
    std::printf("change count %lld\n", static_cast<long long>(board->ChangeCount()));
}

TEST_F(XClipboardChild, DISABLED_StartsTheServices) {
    framework::appkit::EnsureSharedApplication();
    const Ref<NSPasteboard> board = NSPasteboard::GeneralPasteboard();
    board->ClearContents();
    const char* text = std::getenv("HOSTBIND_CLIP_COPY");
    ASSERT_TRUE(board->SetStringData(text != nullptr ? text : "started", NSPasteboard::NSPasteboardTypeString()));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
