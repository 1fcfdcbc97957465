#include "framework/system/Shell.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/system/Thread.h"

using namespace framework;
using Clock = std::chrono::steady_clock;

namespace {

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(Shell, ArgumentsReachTheProgramAsTheyAre) {
    Shell shell;
    shell.Execute(std::vector<String>{"/bin/echo", "two words", "$HOME", "'quoted'", "a;b|c", "*"});
    EXPECT_EQ(shell.ExitCode(), 0);
    EXPECT_EQ(shell.Result().ToUTF8(), "two words $HOME 'quoted' a;b|c *\n");
    EXPECT_EQ(shell.ErrorOutput().ToUTF8(), "");
    EXPECT_FALSE(shell.TimedOut());
}

TEST(Shell, ACommandLineIsSplitAtBlanksOnly) {
    struct Case {
        const char* line;
        const char* output;
    };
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
    EXPECT_EQ(shell.ExitCode(), 127);
    EXPECT_NE(shell.ErrorOutput().ToUTF8().find("/no/such/program"), std::string::npos);
    shell.Execute(String("no-such-program-on-the-path"));
    EXPECT_EQ(shell.ExitCode(), 127);
    EXPECT_THROW(shell.Execute(String("   ")), InvalidArgumentException);
    EXPECT_THROW(shell.Execute(std::vector<String>{}), InvalidArgumentException);
    EXPECT_THROW(shell.Execute(std::vector<String>{"/bin/echo", String(std::string("a\0b", 3), Encodings::UTF8)}),
                 InvalidArgumentException);
}

TEST(Shell, LargeOutputOnBothStreams) {
    Shell shell;
    shell.Execute(std::vector<String>{"/bin/sh", "-c",
                                      "head -c 3000000 /dev/zero | tr '\\0' a; head -c 2000000 /dev/zero >&2"});
    EXPECT_EQ(shell.ExitCode(), 0);
    EXPECT_EQ(shell.Result().LenB(), 3000000u);
    EXPECT_EQ(shell.Result().Bytes().find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(shell.ErrorOutput().LenB(), 2000000u);
    EXPECT_EQ(shell.ErrorOutput().Encoding(), Encodings::UTF8);  // zero bytes are valid UTF-8

    shell.Execute(std::vector<String>{"/usr/bin/printf", "\\377"});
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
    EXPECT_EQ(shell.ExitCode(), 128 + 9);

    // Without a limit a quick program is not disturbed.
    shell.SetTimeOut(0);
    shell.Execute(String("/bin/echo done"));
    EXPECT_FALSE(shell.TimedOut());
    EXPECT_EQ(shell.Result().ToUTF8(), "done\n");
}

TEST(Shell, AProcessLeftBehindDoesNotHoldTheCallerUp) {
    Shell shell;
    const auto start = Clock::now();
    shell.Execute(std::vector<String>{"/bin/sh", "-c", "sleep 3 & echo started"});
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(shell.Result().ToUTF8(), "started\n");
    EXPECT_EQ(shell.ExitCode(), 0);
}

TEST(Shell, KillingTheThreadEndsTheProgram) {
    auto thread = New<Thread>();
    std::atomic<bool> returned{false};
    thread->SetRunHandler([&](Thread&) {
        Shell shell;
        shell.Execute(String("/bin/sleep 30"));
        returned = true;
    });
    const auto start = Clock::now();
    thread->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_FALSE(returned);
}
