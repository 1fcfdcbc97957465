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

#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "support/PasteboardServer.h"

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

class PasteboardServer : public ::testing::Environment {
    void SetUp() override { testsupport::EnsurePasteboardServer(); }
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
