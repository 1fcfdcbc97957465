// The GUI tests' main: everything runs on the main thread, where GNUstep's
// application object lives; each test has a time limit, so that a window or
// a modal panel that waits for a user can never hang the suite; a platform
// exception that nothing caught fails the run instead of opening a panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"

namespace {

constexpr unsigned kSecondsPerTest = 60;

const char* gCurrentTest = "";

void OnTimeout(int) {
    static const char prefix[] = "\nGUI test timed out: ";
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, gCurrentTest, std::strlen(gCurrentTest));
    [[maybe_unused]] auto c = ::write(STDERR_FILENO, "\n", 1);
    std::_Exit(124);
}

class Watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        gCurrentTest = info.name();
        ::alarm(kSecondsPerTest);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { ::alarm(0); }
};

void FailOnUncaught(id exception) {
    const auto e = platform::objc::PlatformException::FromObject(exception);
    std::fprintf(stderr, "uncaught platform exception in a GUI test: %s\n", e.Message().c_str());
    std::abort();
}

// CTest runs the tests as processes side by side. GNUstep starts its
// pasteboard server on first use with --auto, and such a server ends as soon
// as its last client has gone, while other processes may be connecting to it;
// processes that start one at the same time start several, and all but one
// end. Either way clients lose their connection in the middle of a test. So
// the first process starts a server that stays (scripts/test.sh ends it with
// the suite's other daemons), under a lock that the processes
// share, and the others find it running.
bool PersistentPasteboardServerRuns() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string skip, state;
        stat >> skip >> skip >> state;
        if (state == "Z") continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::replace(arguments.begin(), arguments.end(), '\0', ' ');
        if (arguments.find("gpbs") != std::string::npos && arguments.rfind("/usr/bin/gpbs", 0) == 0 &&
            arguments.find("--auto") == std::string::npos) {
            return true;
        }
    }
    return false;
}

class PasteboardServer : public ::testing::Environment {
    void SetUp() override {
        const int lock = ::open("/tmp/hostbind-gui-tests-pasteboard.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock >= 0) ::flock(lock, LOCK_EX);
        if (!PersistentPasteboardServerRuns()) {
            // Started without arguments, gpbs forks its server ("--daemon")
            // and leaves once the server runs.
            char name[] = "/usr/bin/gpbs";
            char* arguments[] = {name, nullptr};
            pid_t pid = 0;
            if (::posix_spawn(&pid, name, nullptr, nullptr, arguments, environ) == 0) {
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
        if (lock >= 0) ::close(lock);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::signal(SIGALRM, &OnTimeout);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    platform::objc::SetUncaughtPlatformExceptionHandler(&FailOnUncaught);
    ::testing::AddGlobalTestEnvironment(new PasteboardServer);
    return RUN_ALL_TESTS();
}
