/*
 * Runs real programs through Shell and checks what Execute leaves behind: the exit code, both
 * output streams and whether the time limit struck. Execute blocks until the program is done, so
 * each test sets any limit first, calls it, and reads the results afterwards from the same object,
 * which can be used again. Timing tests pair a long sleep with a much shorter upper bound, so a
 * wait that should have been cut off shows up as a failed comparison. The later tests change the
 * process's SIGCHLD handling for one scope and expect the same results.
 */
#include "framework/system/Shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "framework/system/Thread.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the command on a framework thread and kills the thread: it ends soon,
// without the command returning.
void ExpectKillEndsTheCommand(const std::vector<String>& command) {
    auto thread = New<Thread>();
    std::atomic<bool> returned{false};
    thread->SetRunHandler([&](Thread&) {
        Shell shell;
        shell.Execute(command);
        // Reached only if Execute returns normally; killing the thread has to leave Execute
        // without getting here.
        returned = true;
    });
    const auto start = Clock::now();
    thread->Run();
    // Gives the command time to start, so that the kill meets a running program and not a thread
    // that has yet to call Execute.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000)) << command.back().ToUTF8();
    EXPECT_LT(SecondsSince(start), 5.0) << command.back().ToUTF8();
    EXPECT_FALSE(returned) << command.back().ToUTF8();
}

}  // namespace

TEST(Shell, ArgumentsReachTheProgramAsTheyAre) {
    Shell shell;
    shell.Execute(std::vector<String>{"/bin/echo", "two words", "$HOME", "'quoted'", "a;b|c", "*"});
    EXPECT_EQ(shell.ExitCode(), 0);
    // echo joins its arguments with single blanks, so the output shows each one unexpanded and
    // unsplit.
    EXPECT_EQ(shell.Result().ToUTF8(), "two words $HOME 'quoted' a;b|c *\n");
    EXPECT_EQ(shell.ErrorOutput().ToUTF8(), "");
    EXPECT_FALSE(shell.TimedOut());
}

TEST(Shell, ACommandLineIsSplitAtBlanksOnly) {
    struct Case {
        const char* line;
        const char* output;
    };
    // printf repeats its format until the arguments run out. The third line therefore passes the
    // two words "a and b" with their quotes, printed back to back, and the bar in the first line
    // is format text, not a pipe.
    const Case cases[] = {
        {"printf %s|%s a b", "a|b"},
        {"  printf \t[%s]  x  ", "[x]"},
        {"printf %s \"a b\"", "\"ab\""},  // quotes are plain characters: two words
        {"printf %s $HOME", "$HOME"},
    };
    for (const auto& c : cases) {
        Shell shell;
        shell.Execute(String(c.line));
        EXPECT_EQ(shell.Result().ToUTF8(), c.output) << c.line;
    }
    Shell shell;
    // The second string is split like a command line: a format, then one and two.
    shell.Execute(String("printf"), String("%s-%s one two"));
    EXPECT_EQ(shell.Result().ToUTF8(), "one-two");
}

TEST(Shell, ExitStatusAndErrorOutput) {
    struct Case {
        const char* script;
        int exitCode;
        const char* out;
        const char* err;
    };
    // A program ended by a signal reports 128 plus the signal's number, as shells do: SIGTERM is
    // 15, giving 143.
    const Case cases[] = {
        {"exit 0", 0, "", ""},
        {"exit 3", 3, "", ""},
        {"echo out; echo err >&2; exit 1", 1, "out\n", "err\n"},
        {"kill -TERM $$", 128 + 15, "", ""},
        {"cat", 0, "", ""},  // standard input is empty
    };
    for (const auto& c : cases) {
        Shell shell;
        shell.Execute(std::vector<String>{"/bin/sh", "-c", c.script});
        EXPECT_EQ(shell.ExitCode(), c.exitCode) << c.script;
        EXPECT_EQ(shell.Result().ToUTF8(), c.out) << c.script;
        EXPECT_EQ(shell.ErrorOutput().ToUTF8(), c.err) << c.script;
    }
}

TEST(Shell, AProgramThatCannotStart) {
    Shell shell;
    shell.Execute(String("/no/such/program --flag"));
    // 127 is the code shells use for a command that was not found; here it comes without an
    // exception, unlike the malformed calls below.
    EXPECT_EQ(shell.ExitCode(), 127);
    EXPECT_NE(shell.ErrorOutput().ToUTF8().find("/no/such/program"), std::string::npos);
    shell.Execute(String("no-such-program-on-the-path"));
    EXPECT_EQ(shell.ExitCode(), 127);
    EXPECT_THROW(shell.Execute(String("   ")), InvalidArgumentException);
    EXPECT_THROW(shell.Execute(std::vector<String>{}), InvalidArgumentException);
    // Program arguments are C strings, so a zero byte inside one would cut it short; it is refused
    // instead.
    EXPECT_THROW(shell.Execute(std::vector<String>{"/bin/echo", String(std::string("a\0b", 3), Encodings::UTF8)}),
                 InvalidArgumentException);
}

TEST(Shell, LargeOutputOnBothStreams) {
    Shell shell;
    // Both amounts far exceed what a pipe holds. A caller that read standard output to its end
    // first would hang: the program would block on the full error pipe and never close its output.
    shell.Execute(std::vector<String>{"/bin/sh", "-c",
                                      "head -c 3000000 /dev/zero | tr '\\0' a; head -c 2000000 /dev/zero >&2"});
    EXPECT_EQ(shell.ExitCode(), 0);
    EXPECT_EQ(shell.Result().LenB(), 3000000u);
    EXPECT_EQ(shell.Result().Bytes().find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(shell.ErrorOutput().LenB(), 2000000u);
    EXPECT_EQ(shell.ErrorOutput().Encoding(), Encodings::UTF8);  // zero bytes are valid UTF-8

    shell.Execute(std::vector<String>{"/usr/bin/printf", "\\377"});
    // A lone 0xFF is not valid UTF-8, so the byte is kept and the string carries no encoding.
    EXPECT_EQ(shell.Result().Bytes(), "\xFF");
    EXPECT_TRUE(shell.Result().Encoding().IsNone());
}

TEST(Shell, TheTimeLimitEndsTheProgramAndKeepsItsOutput) {
    Shell shell;
    shell.SetTimeOut(300);
    const auto start = Clock::now();
    shell.Execute(std::vector<String>{"/bin/sh", "-c", "echo before; sleep 20; echo after"});
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_TRUE(shell.TimedOut());
    EXPECT_EQ(shell.Result().ToUTF8(), "before\n");
    // 128 plus 9, the number of SIGKILL: the program was killed at the limit of 300 ms.
    EXPECT_EQ(shell.ExitCode(), 128 + 9);

    // Without a limit a quick program is not disturbed.
    shell.SetTimeOut(0);
    shell.Execute(String("/bin/echo done"));
    // The flag from the run before does not carry over to this one.
    EXPECT_FALSE(shell.TimedOut());
    EXPECT_EQ(shell.Result().ToUTF8(), "done\n");
}

TEST(Shell, AProcessLeftBehindDoesNotHoldTheCallerUp) {
    Shell shell;
    const auto start = Clock::now();
    shell.Execute(std::vector<String>{"/bin/sh", "-c", "sleep 3 & echo started"});
    // The background sleep inherits the output pipe and holds it open for 3 seconds, so waiting
    // for the end of the output would break this bound.
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(shell.Result().ToUTF8(), "started\n");
    EXPECT_EQ(shell.ExitCode(), 0);
}

TEST(Shell, KillingTheThreadEndsTheProgram) { ExpectKillEndsTheCommand({"/bin/sleep", "30"}); }

TEST(Shell, TheTimeLimitAndKillHoldWhateverTheProgramDoesWithItsOutput) {
    // Each script gives up its output while it keeps running, so the reader sees the end of the
    // stream long before the program ends. The limit must still apply while waiting for the exit.
    const char* scripts[] = {
        "exec >/dev/null 2>&1; sleep 20",
        "exec >&- 2>&-; sleep 20",
        "exec >/dev/null 2>&1; exec sleep infinity",
        "echo first; exec >&- 2>&-; sleep 20",
    };
    for (const char* script : scripts) {
        Shell shell;
        shell.SetTimeOut(300);
        const auto start = Clock::now();
        shell.Execute(std::vector<String>{"/bin/sh", "-c", script});
        EXPECT_LT(SecondsSince(start), 5.0) << script;
        EXPECT_TRUE(shell.TimedOut()) << script;
        EXPECT_EQ(shell.ExitCode(), 128 + 9) << script;
    }
    ExpectKillEndsTheCommand({"/bin/sh", "-c", "exec >/dev/null 2>&1; sleep 30"});
}

TEST(Shell, TimeLimitsBeyondTheClockAreNoLimit) {
    // Too long for the clock to count from now, or not a limit at all.
    const int64_t limits[] = {INT64_MAX, INT64_MAX / 2, INT64_MAX / 1000, 10'000'000'000'000, 0, -1, INT64_MIN};
    for (const int64_t limit : limits) {
        Shell shell;
        shell.SetTimeOut(limit);
        shell.Execute(std::vector<String>{"/bin/sh", "-c", "sleep 0.3; echo done"});
        EXPECT_FALSE(shell.TimedOut()) << limit;
        EXPECT_EQ(shell.ExitCode(), 0) << limit;
        EXPECT_EQ(shell.Result().ToUTF8(), "done\n") << limit;
    }
}

namespace {

void ReapEveryChild(int) {
    // A handler can interrupt code that is about to read errno, and the last waitpid of the loop
    // may set it.
    const int saved = errno;
    // Several children that end close together may raise one signal, so the loop takes each one
    // that is ready.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

// Sets the host's SIGCHLD handling for one scope.
class ChildSignalHandling {
public:
    explicit ChildSignalHandling(void (*handler)(int), int flags = 0) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGCHLD, &action, &previous_);
    }
    ~ChildSignalHandling() { ::sigaction(SIGCHLD, &previous_, nullptr); }
    // A copy would put the previous handling back a second time.
    ChildSignalHandling(const ChildSignalHandling&) = delete;
    ChildSignalHandling& operator=(const ChildSignalHandling&) = delete;

private:
    struct sigaction previous_ {};
};

}  // namespace

// In the first two settings the kernel discards the status of an ended child, and in the third the
// handler may collect it first, so a plain waitpid in the host could not be relied on for the
// code.
TEST(Shell, TheExitStatusIsCollectedWhateverTheHostDoesWithSIGCHLD) {
    struct Handling {
        const char* name;
        void (*handler)(int);
        int flags;
    };
    const Handling handlings[] = {
        {"ignored", SIG_IGN, 0},
        {"no zombies", SIG_DFL, SA_NOCLDWAIT},
        {"reaped by a handler", &ReapEveryChild, SA_RESTART},
    };
    struct Case {
        const char* script;
        int exitCode;
    };
    const Case cases[] = {
        {"exit 3", 3},
        {"sleep 0.2; exit 4", 4},
        {"kill -TERM $$", 128 + 15},
        {"exit 0", 0},
    };
    for (const auto& handling : handlings) {
        ChildSignalHandling scope(handling.handler, handling.flags);
        for (const auto& c : cases) {
            Shell shell;
            shell.Execute(std::vector<String>{"/bin/sh", "-c", c.script});
            EXPECT_EQ(shell.ExitCode(), c.exitCode) << handling.name << ": " << c.script;
        }
        Shell shell;
        shell.SetTimeOut(200);
        shell.Execute(std::vector<String>{"/bin/sleep", "10"});
        EXPECT_TRUE(shell.TimedOut()) << handling.name;
        EXPECT_EQ(shell.ExitCode(), 128 + 9) << handling.name;
    }

    // The process that watches the program for a host that ignores SIGCHLD
    // is gone: the status is unknown, which is never reported as success.
    ChildSignalHandling scope(SIG_IGN, 0);
    Shell shell;
    // $PPID is that watching process, not the test. The script itself exits with 0, so a guess
    // from the program's side would look like success.
    shell.Execute(std::vector<String>{"/bin/sh", "-c", "kill -KILL $PPID; exit 0"});
    EXPECT_EQ(shell.ExitCode(), Shell::kStatusUnknown);
}

}  // namespace HOSTBIND_TEST_UNIT
