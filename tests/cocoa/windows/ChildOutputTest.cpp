// Readers that run an untrusted library in a forked child wait for a child
// that works however slowly the machine lets it, and give up on one that
// is stuck. Children here are told what to do; none of them touch the
// platform.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/gnustep/gui/ChildOutput.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

constexpr std::chrono::milliseconds kWindow{100};

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void WriteAll(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t written = write(fd, text.data() + at, text.size() - at);
        if (written <= 0) _exit(2);
        at += static_cast<size_t>(written);
    }
}

// What the child sent, read as the readers read it; the child is ended
// and reaped whatever it did.
std::optional<std::string> RunChild(const std::function<void(int)>& body, size_t cap) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::optional<std::string> out = platform::gnustep::gui::ReadChildOutput(fds[0], child, kWindow, cap);
    close(fds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return out;
}

}  // namespace

TEST(ChildOutputTest, SlowWorkIsWaitedForAndStuckChildrenAreGivenUpOn) {
    struct Case {
        const char* name;
        std::function<void(int)> body;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"answers at once", [](int fd) { WriteAll(fd, "model"); }, "model"},
        {"answers nothing and exits", [](int) {}, ""},
        // Five windows of processor time before a word: a loaded machine
        // stretches a sound parse like this.
        {"works long, then answers",
         [](int fd) {
             const double start = ProcessorSeconds();
             volatile unsigned long spin = 0;
             while (ProcessorSeconds() - start < 0.5) spin = spin + 1;
             WriteAll(fd, "late model");
         },
         "late model"},
        {"sends part, then works, then the rest",
         [](int fd) {
             WriteAll(fd, "first ");
             const double start = ProcessorSeconds();
             volatile unsigned long spin = 0;
             while (ProcessorSeconds() - start < 0.3) spin = spin + 1;
             WriteAll(fd, "second");
         },
         "first second"},
        {"waits for ever", [](int) { pause(); }, std::nullopt},
        {"sends part, then waits for ever",
         [](int fd) {
             WriteAll(fd, "part");
             pause();
         },
         std::nullopt},
        {"stops itself", [](int) { raise(SIGSTOP); }, std::nullopt},
        {"sends more than the cap", [](int fd) { WriteAll(fd, std::string(100, 'x')); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunChild(c.body, 64), c.expected);
    }
}

}  // namespace HOSTBIND_TEST_UNIT
