/*
 * Runs framework threads through their life cycle and checks what a caller can observe: state, id,
 * lifetime, and how kill, suspend, resume and sleep take effect. Bodies come from a run handler or
 * an overridden Event_Run and report back through atomics and promises that live in the test.
 * Requests to another thread take effect some time later, so the tests poll the state before
 * relying on it and wait for the end before locals captured by reference go away. Endings of the
 * whole process are tried in a child process started through Shell.
 */
#include "framework/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "framework/core/ThreadId.h"
#include "framework/system/Shell.h"
#include "platform/objc/CallbackGuard.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The body of an update-check-like thread: records what it saw.
class RecordingThread : public Thread {
public:
    // The plain fields are written before set_value, and waiting on the future makes those writes
    // visible to the test, so they need no atomics. Setting the promise first would make the reads
    // a data race.
    void Event_Run() override {
        idInside = CurrentThreadId();
        currentIsSelf = Thread::Current().Get() == this;
        mainInside = Thread::IsMainThread();
        ran.set_value();
    }
    std::promise<void> ran;
    // The defaults here and below are the opposite of what the test expects, so a body that
    // recorded nothing fails the checks.
    uint64_t idInside = 0;
    bool currentIsSelf = false;
    bool mainInside = true;
};

// Waits until the condition holds, for a bounded time.
template <class F>
bool Eventually(F condition, std::chrono::milliseconds limit = 5000ms) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline, so a condition that came true during the final 5 ms sleep
    // still counts. It also means a zero limit checks once.
    return condition();
}

}  // namespace

TEST(Thread, RunsItsBodyOnAnotherThread) {
    auto thread = New<RecordingThread>();
    EXPECT_EQ(thread->State(), Thread::ThreadState::NotRunning);
    EXPECT_EQ(thread->ThreadID(), 0u);
    thread->Run();
    thread->ran.get_future().wait();
    // The promise is set while the body is still running, so this second wait is what makes the
    // later NotRunning check reliable.
    ASSERT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_FALSE(thread->mainInside);
    EXPECT_NE(thread->idInside, 0u);  // 0 is the main thread's
    EXPECT_EQ(thread->ThreadID(), thread->idInside);
    EXPECT_TRUE(thread->currentIsSelf);
    EXPECT_TRUE(Thread::Current().IsNil());
    EXPECT_TRUE(Thread::IsMainThread());
    EXPECT_EQ(thread->State(), Thread::ThreadState::NotRunning);

    // A finished thread can run again.
    thread->ran = std::promise<void>();
    // A promise can be set only once and gives out its future only once, hence the fresh one for
    // the second run.
    thread->Run();
    thread->ran.get_future().wait();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
}

TEST(Thread, ARunningThreadKeepsItselfAlive) {
    std::promise<void> release;
    // A shared future can be copied, which a handler stored as a copyable function needs. The
    // lambda takes it by value, so its copy outlasts the block below.
    auto released = release.get_future().share();
    WeakRef<Thread> weak;
    {
        auto thread = New<Thread>();
        thread->SetRunHandler([released](Thread&) { released.wait(); });
        thread->Run();
        weak = thread;
        // The body is blocked on the future here, so this second Run surely meets a running
        // thread.
        EXPECT_THROW(thread->Run(), UnsupportedOperationException);
    }
    // The caller's reference is gone; the thread still runs.
    EXPECT_TRUE(weak.IsAlive());
    release.set_value();
    // No strong reference is left to call WaitUntilDone on, so the end is seen through the weak
    // one.
    EXPECT_TRUE(Eventually([&] { return !weak.IsAlive(); }));
}

TEST(Thread, OnlyThreadsMadeWithNewRun) {
    Thread onStack;
    EXPECT_THROW(onStack.Run(), UnsupportedOperationException);
    EXPECT_EQ(onStack.State(), Thread::ThreadState::NotRunning);
}

TEST(Thread, KillEndsTheThreadAtItsNextYieldPoint) {
    std::atomic<long> passes{0};
    std::atomic<bool> cleanedUp{false};
    auto thread = New<Thread>();
    // The loop has no exit of its own. Only an exception leaving YieldToNextThread can destroy the
    // local object and set the flag.
    thread->SetRunHandler([&](Thread&) {
        struct Cleanup {
            std::atomic<bool>& flag;
            ~Cleanup() { flag = true; }
        } cleanup{cleanedUp};
        for (;;) {
            ++passes;
            YieldToNextThread();
        }
    });
    thread->Run();
    // Passes are counted after cleanup is constructed, so the kill can't arrive before there is
    // something to unwind.
    ASSERT_TRUE(Eventually([&] { return passes > 1000; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_TRUE(cleanedUp);  // the stack unwound
    thread->Kill();          // killing an ended thread does nothing
}

TEST(Thread, KillWakesASleepingThread) {
    auto thread = New<Thread>();
    thread->SetRunHandler([](Thread& self) { self.Sleep(30000); });
    const auto start = Clock::now();
    thread->Run();
    ASSERT_TRUE(Eventually([&] { return thread->State() == Thread::ThreadState::Sleeping; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    // The sleep asked for 30 s, so ending within 5 s shows that the kill cut it short.
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(Thread, SuspendHoldsTheThreadUntilResume) {
    std::atomic<long> passes{0};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        while (passes < 1'000'000'000) {
            ++passes;
            YieldToNextThread();
        }
    });
    thread->Run();
    ASSERT_TRUE(Eventually([&] { return passes > 100; }));
    thread->Suspend();
    // Until the state says Suspended the thread may still add passes, so the count must not be
    // read earlier.
    ASSERT_TRUE(Eventually([&] { return thread->State() == Thread::ThreadState::Suspended; }));
    const long held = passes;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passes, held);
    thread->Resume();
    EXPECT_TRUE(Eventually([&] { return passes > held + 100; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
}

TEST(Thread, SleepAskedByAnotherThreadAndResume) {
    std::atomic<long> passes{0};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        for (;;) {
            ++passes;
            YieldToNextThread();
        }
    });
    thread->Run();
    ASSERT_TRUE(Eventually([&] { return passes > 100; }));
    // Called from the test's thread, this puts the other thread to sleep and not the caller, which
    // goes straight on to poll.
    thread->Sleep(30000);
    ASSERT_TRUE(Eventually([&] { return thread->State() == Thread::ThreadState::Sleeping; }));
    const long held = passes;
    thread->Resume();
    // Eventually gives up after 5 s, well inside the 30 s sleep, so new passes must come from
    // Resume.
    EXPECT_TRUE(Eventually([&] { return passes > held; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
}

TEST(Thread, SleepCurrentThreadSleepsAndHonoursKill) {
    const auto start = Clock::now();
    SleepCurrentThread(50);
    EXPECT_GE(Clock::now() - start, 50ms);

    auto thread = New<Thread>();
    std::atomic<bool> returned{false};
    thread->SetRunHandler([&](Thread&) {
        SleepCurrentThread(30000);
        // Reached only if the sleep returns normally; a kill leaves it by unwinding, and the flag
        // stays false.
        returned = true;
    });
    thread->Run();
    ASSERT_TRUE(Eventually([&] { return thread->State() == Thread::ThreadState::Sleeping; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_FALSE(returned);
}

TEST(Thread, KillAllEndsEveryThread) {
    std::vector<Ref<Thread>> threads;
    for (int i = 0; i < 4; ++i) {
        auto thread = New<Thread>();
        thread->SetRunHandler([](Thread& self) { self.Sleep(30000); });
        thread->Run();
        threads.push_back(thread);
    }
    EXPECT_TRUE(Thread::KillAll(5000));
    for (const auto& thread : threads) EXPECT_EQ(thread->State(), Thread::ThreadState::NotRunning);
}

TEST(Thread, LimitsBeyondTheClockMeanNoLimit) {
    // Each way returns early (true) when its limit overflowed into the past.
    struct Case {
        const char* name;
        std::function<bool()> returnsEarly;
    };
    const auto endsAfter = [](std::chrono::milliseconds time) {
        auto thread = New<Thread>();
        thread->SetRunHandler([time](Thread&) { std::this_thread::sleep_for(time); });
        thread->Run();
        return thread;
    };
    // Sleeps a thread for the given time, either from its own body or, when asked is true, by a
    // call from outside that its loop meets at a yield point. Returns true if the thread isn't
    // Sleeping 200 ms later: a deadline in the past would have let the body finish or the loop
    // carry on.
    const auto sleepsOnItsOwn = [](int64_t milliseconds, bool asked) {
        std::atomic<bool> woke{false};
        auto thread = New<Thread>();
        thread->SetRunHandler([&, milliseconds, asked](Thread&) {
            if (asked) {
                while (true) {
                    YieldToNextThread();
                    if (woke) return;
                    std::this_thread::sleep_for(1ms);
                }
            }
            SleepCurrentThread(milliseconds);
            woke = true;
        });
        thread->Run();
        if (asked) thread->Sleep(milliseconds);
        std::this_thread::sleep_for(200ms);
        const bool early = thread->State() != Thread::ThreadState::Sleeping;
        // Lets the asked loop return once resumed. The handler refers to this local, so the thread
        // is also killed and waited for before returning.
        woke = true;
        thread->Resume();
        thread->Kill();
        thread->WaitUntilDone(5000);
        return early;
    };
    // With a nanosecond clock, INT64_MAX / 1000 is about 9.2e15 ms, or 9.2e21 ns, past the 9.2e18
    // that 64 bits hold. The wait cases use a thread that lasts 200 ms, so a wrapped deadline
    // would give false at once, which the negation reports as early.
    const Case cases[] = {
        {"WaitUntilDone(INT64_MAX)", [&] { return !endsAfter(200ms)->WaitUntilDone(INT64_MAX); }},
        {"WaitUntilDone(INT64_MAX / 1000)", [&] { return !endsAfter(200ms)->WaitUntilDone(INT64_MAX / 1000); }},
        {"KillAll(INT64_MAX)",
         [&] {
             auto thread = New<Thread>();
             thread->SetRunHandler([](Thread& self) { self.Sleep(30000); });
             thread->Run();
             std::this_thread::sleep_for(50ms);
             return !Thread::KillAll(INT64_MAX);
         }},
        {"Sleep(INT64_MAX / 2) on the thread", [&] { return sleepsOnItsOwn(INT64_MAX / 2, false); }},
        {"Sleep(INT64_MAX) on the thread", [&] { return sleepsOnItsOwn(INT64_MAX, false); }},
        {"Sleep(INT64_MAX / 2) asked by another", [&] { return sleepsOnItsOwn(INT64_MAX / 2, true); }},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.returnsEarly()) << c.name;

    // A negative time is no sleep, and no limit for the waits.
    const auto start = Clock::now();
    SleepCurrentThread(-5);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(endsAfter(100ms)->WaitUntilDone(-1));
}

TEST(Thread, KillAllFromAFrameworkThreadWaitsForTheOthersOnly) {
    auto sleeper = New<Thread>();
    sleeper->SetRunHandler([](Thread& self) { self.Sleep(30000); });
    sleeper->Run();
    std::promise<bool> answer;
    auto killer = New<Thread>();
    killer->SetRunHandler([&](Thread&) { answer.set_value(Thread::KillAll(5000)); });
    const auto start = Clock::now();
    killer->Run();
    // The shared state keeps the answer, so taking the future after Run loses nothing even if the
    // killer has already set it.
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(future.get());
    // Had KillAll waited for its own calling thread, it would have used up its 5 s limit; under 4
    // s rules that out.
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(sleeper->State(), Thread::ThreadState::NotRunning);
    EXPECT_TRUE(killer->WaitUntilDone(5000));
}

TEST(Thread, AKillCaughtAtACallbackEdgeStillEndsTheThread) {
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackReturned{false};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread& self) {
        // The callback's edge catches the kill, as it must for the platform's sake.
        platform::objc::GuardCallback([&] {
            inCallback = true;
            self.Sleep(30000);
        });
        // Reached only because the guard stopped the kill's unwinding. The endless loop that
        // follows can then end only if the kill is still in force at a later yield point, as no
        // second Kill comes before the wait.
        callbackReturned = true;
        for (;;) {
            YieldToNextThread();
            std::this_thread::sleep_for(1ms);
        }
    });
    thread->Run();
    // The state alone wouldn't show that the sleep is the one inside the guarded callback, so both
    // are checked.
    ASSERT_TRUE(Eventually([&] { return inCallback && thread->State() == Thread::ThreadState::Sleeping; }));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    EXPECT_TRUE(callbackReturned);
    thread->Kill();
}

TEST(Thread, TheProcessEndsCleanlyWhileThreadsRun) {
    // Each way ends a process of its own; a hang shows as the time limit.
    for (const char* way : {"convert", "exit-in-thread", "killall-in-thread", "fifo"}) {
        Shell shell;
        shell.SetTimeOut(30000);
        const auto start = Clock::now();
        shell.Execute(std::vector<String>{THREAD_EXIT_PROBE, way});
        EXPECT_FALSE(shell.TimedOut()) << way;
        // The probe's exit code tells what failed: 2 when the exit never came, 3 or 4 for
        // killall-in-thread, 5 to 7 for setting up the FIFO, 64 for an unknown way.
        EXPECT_EQ(shell.ExitCode(), 0) << way << "\n" << shell.ErrorOutput().ToUTF8();
        EXPECT_LT(Clock::now() - start, 10s) << way;
    }
}

}  // namespace HOSTBIND_TEST_UNIT
