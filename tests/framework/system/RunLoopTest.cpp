/*
 * Drives posted work and timers by running the loop from the test's own thread. A test installs a
 * handler that writes to captured locals, then calls RunUntil with a condition and a limit in
 * seconds, or RunFor to let a fixed time pass, and the handlers run during these calls. That is
 * why plain ints serve where a handler runs on the testing thread, while atomics appear where a
 * second thread takes part.
 */
#include "framework/system/RunLoop.h"

#include "RunLoopFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include "framework/core/Exceptions.h"
#include "framework/system/MainThread.h"
#include "framework/system/Thread.h"
#include "framework/system/Timer.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using namespace std::chrono_literals;
namespace objc = platform::objc;
using framework_test::RunLoopTest;

TEST_F(RunLoopTest, InstallBelongsToTheMainThread) {
    EXPECT_TRUE(RunLoop::IsInstalled());
    bool refused = false;
    std::thread other([&] {
        // Caught inside the thread, since an exception that leaves a std::thread function ends the
        // process; the join makes the plain bool readable afterwards.
        try {
            RunLoop::Install();
        } catch (const UnsupportedOperationException&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
}

TEST_F(RunLoopTest, WorkFromAnotherThreadRunsInTheRunLoop) {
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        MainThread::Post([&] {
            // Stored before the increment, so the value is there to check once ran has reached 2.
            onMain = MainThread::IsCurrent();
            ++ran;
        });
        MainThread::Invoke([&] { ++ran; });
    });
    thread->Run();
    EXPECT_TRUE(RunLoop::RunUntil([&] { return ran == 2; }, 5));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(thread->WaitUntilDone(5000));
}

TEST_F(RunLoopTest, RunTimesBeyondTheClockAreNoLimit) {
    for (const double seconds : {1e10, 1e300, std::numeric_limits<double>::infinity()}) {
        const auto start = std::chrono::steady_clock::now();
        // The condition holds after 200 ms; a limit that overflowed into the past would end the
        // wait earlier and return false.
        EXPECT_TRUE(RunLoop::RunUntil([&] { return std::chrono::steady_clock::now() - start > 200ms; }, seconds))
            << seconds;
    }
    // Not a number, or none: one look.
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), 0.0, -1.0}) {
        int asked = 0;
        // A third look would return true, so a loop that kept going fails here, while one or two
        // looks pass.
        EXPECT_FALSE(RunLoop::RunUntil([&] { return ++asked > 2; }, seconds)) << seconds;
        EXPECT_LE(asked, 2) << seconds;
    }
}

TEST_F(RunLoopTest, ASingleTimerFiresOnceAndTurnsItselfOff) {
    auto timer = New<Timer>();
    int fired = 0;
    int modeInAction = -1;
    timer->SetActionHandler([&](Timer& t) {
        ++fired;
        modeInAction = t.Mode();
    });
    timer->SetPeriod(30);
    timer->SetMode(Timer::ModeSingle);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired > 0; }, 5));
    // More than six periods of 30 ms, enough for a second firing to show.
    RunLoop::RunFor(0.2);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(modeInAction, Timer::ModeOff);
    EXPECT_EQ(timer->Mode(), Timer::ModeOff);

    // Its action may start it again.
    timer->SetActionHandler([&](Timer& t) {
        // fired is still 1 from above, so the firings count 2, 3 and 4: the first two start the
        // timer again and the last leaves it off.
        if (++fired < 4) t.SetMode(Timer::ModeSingle);
    });
    timer->SetMode(Timer::ModeSingle);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired == 4; }, 5));
}

TEST_F(RunLoopTest, AMultipleTimerRepeatsUntilTurnedOff) {
    auto timer = New<Timer>();
    int fired = 0;
    timer->SetPeriod(10);
    timer->SetActionHandler([&](Timer& t) {
        if (++fired == 5) t.SetMode(Timer::ModeOff);
    });
    timer->SetMode(Timer::ModeMultiple);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired >= 5; }, 5));
    // Room for about fifteen more periods of 10 ms.
    RunLoop::RunFor(0.15);
    EXPECT_EQ(fired, 5);
    EXPECT_THROW(timer->SetMode(3), OutOfBoundsException);
}

TEST_F(RunLoopTest, SettingTheModeRestartsTheWait) {
    auto timer = New<Timer>();
    int fired = 0;
    timer->SetActionHandler([&](Timer&) { ++fired; });
    timer->SetPeriod(300);
    timer->SetMode(Timer::ModeSingle);
    // Restarted every 100 ms, a 300 ms timer never gets to fire.
    for (int i = 0; i < 5; ++i) {
        RunLoop::RunFor(0.1);
        // Setting the mode it already has counts as a restart. The five rounds last 500 ms, longer
        // than one period, so without the restart the timer would have fired.
        timer->SetMode(Timer::ModeSingle);
    }
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired == 1; }, 5));
}

TEST_F(RunLoopTest, ATimerSetOnAnotherThreadFiresOnTheMainThread) {
    auto timer = New<Timer>();
    std::atomic<bool> firedOnMain{false};
    timer->SetPeriod(10);
    timer->SetActionHandler([&](Timer&) { firedOnMain = MainThread::IsCurrent(); });
    std::thread other([&] { timer->SetMode(Timer::ModeSingle); });
    other.join();
    EXPECT_TRUE(RunLoop::RunUntil([&] { return firedOnMain.load(); }, 5));
}

TEST_F(RunLoopTest, ADroppedTimerStops) {
    int fired = 0;
    {
        auto timer = New<Timer>();
        timer->SetPeriod(10);
        timer->SetActionHandler([&](Timer&) { ++fired; });
        timer->SetMode(Timer::ModeMultiple);
    }
    RunLoop::RunFor(0.15);
    EXPECT_EQ(fired, 0);
}

TEST_F(RunLoopTest, AFailingActionGoesToTheUnhandledPath) {
    auto timer = New<Timer>();
    timer->SetPeriod(10);
    timer->SetActionHandler([](Timer&) { throw IOException("timer action failed"); });
    timer->SetMode(Timer::ModeMultiple);
    // Waiting for two entries shows that the timer goes on after an action that threw.
    EXPECT_TRUE(RunLoop::RunUntil([&] { return Unhandled().size() >= 2; }, 5));
    timer->SetMode(Timer::ModeOff);
    EXPECT_EQ(Unhandled().front(), "timer action failed");
}


}  // namespace HOSTBIND_TEST_UNIT
