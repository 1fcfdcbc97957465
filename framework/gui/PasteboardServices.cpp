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

// Runs a program and waits for it; `withoutDisplay` drops DISPLAY from its
// environment. False when it could not start (its status is not asked:
// gpbs's parent leaves with one of its own once its server runs).
bool RunServiceProgram(std::vector<std::string> arguments, bool withoutDisplay) {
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
    if (spawned != 0) return false;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// The bridge that came with these libraries: at the installed layout's
// place relative to the libraries' folder, or the build tree's.
std::string ClipboardBridgePath() {
    std::string libraries = platform::gnustep::LibraryFolder();
    if (libraries.empty()) {
        // None of hostbind's shared libraries is loaded yet: the first that
        // the program would load finds the folder (through its run path);
        // it stays loaded, as it would on first use.
        ::dlopen("libhostbind_platform_cf.so", RTLD_LAZY);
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
        if (display == nullptr || *display == '\0' || PasteboardServerAnswers()) return;
        // Without arguments gpbs forks its server and leaves once it runs.
        if (!RunServiceProgram({"gpbs"}, true)) return;
        const auto deadline = std::chrono::steady_clock::now() + kServerStartLimit;
        while (!PasteboardServerAnswers()) {
            if (std::chrono::steady_clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string bridge = ClipboardBridgePath();
        if (bridge.empty()) return;
        // Through a shell that leaves at once, so the bridge outlives this
        // program without becoming its child to wait for.
        RunServiceProgram({"/bin/sh", "-c", "\"$0\" </dev/null >/dev/null 2>&1 &", bridge}, false);
    } catch (...) {
        // GNUstep starts a server of its own on demand.
    }
}

}  // namespace framework::appkit
