// The GNUstep pasteboard server that test processes running side by side share.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gui/AppKitSupport.h"
#include "support/ProcFiles.h"
#include "support/SuiteLocks.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

extern char** environ;

namespace testsupport {

// CTest runs the tests as processes side by side. GNUstep starts its
// pasteboard server on first use with --auto, and such a server ends as soon
// as its last client has gone, while other processes may be connecting to it;
// processes that start one at the same time start several, and all but one
// end. Either way clients lose their connection in the middle of a test. So
// the first process starts a server that stays (scripts/test.sh ends it with
// the suite's other daemons), under a lock that the processes
// share, and the others find it running.
inline bool PersistentPasteboardServerRuns() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream stat(ProcFileText(entry.path() / "stat"));
        std::string skip, state;
        stat >> skip >> skip >> state;
        if (state == "Z") continue;
        std::string arguments = ProcFileText(entry.path() / "cmdline");
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        if (arguments.find("gpbs") != std::string::npos && arguments.rfind("/usr/bin/gpbs", 0) == 0 &&
            arguments.find("--auto") == std::string::npos) {
            return true;
        }
    }
    return false;
}

// Starts the shared server when none runs (under a lock), and connects to it.
inline void EnsurePasteboardServer() {
    // Released however this ends: a lock left held by an exception would
    // stop this process's next test and every other process at this line.
    const SuiteLock lock("gui-tests-pasteboard.lock");
    if (!PersistentPasteboardServerRuns()) {
        // Started without arguments, gpbs forks its server ("--daemon")
        // and leaves once the server runs. Without a display, as the GUI
        // starts it: the X selections are the clipboard bridge's.
        char name[] = "/usr/bin/gpbs";
        char* arguments[] = {name, nullptr};
        std::vector<char*> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) environment.push_back(*e);
        }
        environment.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, name, nullptr, nullptr, arguments, environment.data()) == 0) {
            ::waitpid(pid, nullptr, 0);
            for (int i = 0; i < 100 && !PersistentPasteboardServerRuns(); ++i) ::usleep(50'000);
        }
    }
    {
        platform::objc::AutoreleasePool pool;
        framework::appkit::EnsureSharedApplication();
        using platform::objc::Sel;
        id pasteboard = platform::objc::Send<id>(platform::objc::CachedClass<"NSPasteboard">(),
                                                 Sel<"pasteboardWithUniqueName">());
        platform::objc::Send<void>(pasteboard, Sel<"releaseGlobally">());
    }
}

}  // namespace testsupport
