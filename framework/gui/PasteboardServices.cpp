#include "framework/gui/PasteboardServices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

extern char** environ;

#ifndef HOSTBIND_TOOLS_FROM_LIBRARIES
#error "HOSTBIND_TOOLS_FROM_LIBRARIES names the tools' folder relative to the libraries' folder"
#endif

namespace framework::appkit {

namespace {

using platform::objc::CachedClass;
using platform::objc::Sel;
using platform::objc::Send;

constexpr auto kServerStartLimit = std::chrono::seconds(10);

// gpbs registers under this name with the local (message port) name server.
bool PasteboardServerAnswers() {
    platform::objc::AutoreleasePool pool;
    const id names = Send<id>(CachedClass<"NSMessagePortNameServer">(), Sel<"sharedInstance">());
    const platform::objc::StrongId name = platform::objc::MakeString("GNUstepGSPasteboardServer");
    return names != nullptr && Send<id(id)>(names, Sel<"portForName:">(), name.Get()) != nullptr;
}

// A pasteboard server started here, without a display, holds this type on
// a board of this name for as long as it runs: programs on other displays
// tell it from a server that bridges a display itself.
constexpr const char* kBridgedServerBoard = "HostbindClipboardBridged";
constexpr const char* kBridgedServerType = "HostbindServerWithoutDisplay";

id BridgedServerBoard() {
    const platform::objc::StrongId name = platform::objc::MakeString(kBridgedServerBoard);
    return Send<id(id)>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithName:">(), name.Get());
}

void MarkServerWithoutDisplay() {
    platform::objc::AutoreleasePool pool;
    const platform::objc::StrongId type = platform::objc::MakeString(kBridgedServerType);
    const id types = Send<id(id)>(CachedClass<"NSArray">(), Sel<"arrayWithObject:">(), type.Get());
    Send<platform::objc::NSInteger(id, id)>(BridgedServerBoard(), Sel<"declareTypes:owner:">(), types, nullptr);
}

bool ServerWithoutDisplay() {
    platform::objc::AutoreleasePool pool;
    const platform::objc::StrongId type = platform::objc::MakeString(kBridgedServerType);
    const id types = Send<id>(BridgedServerBoard(), Sel<"types">());
    return types != nullptr && Send<BOOL(id)>(types, Sel<"containsObject:">(), type.Get()) != NO;
}

// Runs a program and waits for it; `withoutDisplay` drops DISPLAY from its
// environment. Its exit status; -1 when it could not start or did not exit.
int RunServiceProgram(std::vector<std::string> arguments, bool withoutDisplay) {
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!withoutDisplay || std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bridge that came with these libraries: at the installed layout's
// place relative to the libraries' folder, or the build tree's.
std::string ClipboardBridgePath() {
    std::string libraries = platform::gnustep::LibraryFolder();
    if (libraries.empty()) {
        // None of hostbind's shared libraries is loaded yet: the first that
        // the program would load finds the folder (through its run path);
        // it stays loaded, as it would on first use.
        const auto names = platform::gnustep::FrameworkLibraries("CoreFoundation.framework");
        if (!names.empty()) ::dlopen(names.front().c_str(), RTLD_LAZY);
        libraries = platform::gnustep::LibraryFolder();
    }
    if (libraries.empty()) return {};
    for (const char* relative : {HOSTBIND_TOOLS_FROM_LIBRARIES, "../libexec/hostbind"}) {
        const std::string path = libraries + "/" + relative + "/hostbind-clipboard";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

}  // namespace

void StartPasteboardServices() noexcept {
    try {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return;
        if (PasteboardServerAnswers()) {
            // Started for another display (or this one), or with its own X.
            if (!ServerWithoutDisplay()) return;
        } else {
            // Without arguments gpbs forks its server and leaves once it runs
            // (its status is not asked: the parent leaves with one of the
            // server's own).
            if (RunServiceProgram({"gpbs"}, true) < 0) return;
            const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
            while (!PasteboardServerAnswers()) {
                if (std::chrono::steady_clock::now() > deadline) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            MarkServerWithoutDisplay();
        }
        const std::string bridge = ClipboardBridgePath();
        if (bridge.empty()) return;
        // A second program on a display starts no second bridge (one
        // started at the same moment leaves at once).
        if (RunServiceProgram({bridge, "--probe"}, false) == 0) return;
        // Through a shell that leaves at once, so the bridge outlives this
        // program without becoming its child to wait for.
        RunServiceProgram({"/bin/sh", "-c", "\"$0\" </dev/null >/dev/null 2>&1 &", bridge}, false);
    } catch (...) {
        // GNUstep starts a server of its own on demand.
    }
}

}  // namespace framework::appkit
