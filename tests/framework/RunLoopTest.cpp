/*
 * Checks that work sent to the main thread and timers run there while the main thread turns its
 * run loop, first in plain waits and then inside a modal message box. The fixture installs the
 * loop, empties leftover work and gathers exceptions that reach the unhandled handler, so that a
 * test can look at them. Test bodies run on the main thread and must turn the loop through
 * RunUntil or RunFor before they check a result. The modal test hands the thread over to the
 * alert's own loop instead and relies on posted work or a timer to end it.
 */
#include "framework/RunLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/Exceptions.h"
#include "framework/MainThread.h"
#include "framework/Thread.h"
#include "framework/Timer.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using namespace framework;
using namespace std::chrono_literals;
namespace objc = platform::objc;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::Install();
        // Drained before the new handler is in place, so an exception from leftover work can't
        // land in this test's list.
        MainThread::Drain();
        // The handler captures this fixture, so TearDown has to put the previous one back before
        // the fixture goes away.
        previous_ = objc::SetUnhandledExceptionHandler([this](std::exception_ptr e) {
            try {
                // An exception_ptr can't be inspected directly; rethrowing it here lets the catch
                // clauses sort it by type.
                std::rethrow_exception(e);
            } catch (const RuntimeException& r) {
                // The handler may be called on a thread other than the one reading the list.
                std::lock_guard lock(mutex_);
                unhandled_.push_back(r.Message());
            } catch (...) {
                std::lock_guard lock(mutex_);
                // A placeholder keeps the count right for exceptions of other types.
                unhandled_.push_back("?");
            }
        });
    }
    void TearDown() override {
        // Restored before the drain, so that work run by the drain no longer reports into this
        // fixture.
        objc::SetUnhandledExceptionHandler(previous_);
        MainThread::Drain();
    }
    std::vector<std::string> Unhandled() {
        // Returns a copy made under the lock, so callers can examine it after the lock is
        // released.
        std::lock_guard lock(mutex_);
        return unhandled_;
    }

    // Declared first, so it is destroyed after the other members and covers objects autoreleased
    // anywhere in the test.
    objc::AutoreleasePool pool_;
    objc::UnhandledExceptionHandler previous_;
    std::mutex mutex_;
    std::vector<std::string> unhandled_;
};

// Ends the process if a test's modal loop is never left: the test would
// otherwise hang until the suite's time limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) {
        // Started in the constructor body, when the mutex, condition and flag that the lambda uses
        // already exist.
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wake-ups and a destructor that sets done_ before the
            // wait begins; false means the limit passed with done_ still unset.
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "the modal loop was never left\n");
                // Ends the process at once, without running destructors or exit handlers, because
                // the main thread is still stuck in the modal loop.
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        {
            // The lock is released before join(): the waiting thread needs the mutex to wake up,
            // so holding it here would deadlock.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Passed by value as the event's location, so its layout has to match the platform's point of two
// doubles.
struct Point {
    double x, y;
};

// The application has a modal window only while a modal loop is running.
bool IsModal(id app) { return objc::Send<id>(app, "modalWindow") != nullptr; }

// Ends the running modal loop. The loop looks at its stop request only after
// an event, so an application-defined event follows the request.
void StopModal(id app) {
    objc::Send<void>(app, "stopModal");
    constexpr objc::NSUInteger kApplicationDefined = 15;
    // The template lists the argument types in the selector's order, with a short for the subtype;
    // the selector string carries no types to check them against.
    id event = objc::Send<id(objc::NSUInteger, Point, objc::NSUInteger, double, objc::NSInteger, id, short,
                             objc::NSInteger, objc::NSInteger)>(
        objc::CachedClass<"NSEvent">(), "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                        "subtype:data1:data2:",
        kApplicationDefined, Point{0, 0}, 0, 0.0, 0, nullptr, 0, 0, 0);
    // Put at the front of the queue, so the loop meets it before other waiting events.
    objc::Send<void(id, BOOL)>(app, "postEvent:atStart:", event, static_cast<BOOL>(1));
}

}  // namespace

TEST_F(RunLoopTest, InstallBelongsToTheMainThread) {
    EXPECT_TRUE(RunLoop::IsInstalled());
    bool refused = false;
    std::thread other([&] {
        // Caught inside the thread, since an exception that leaves a std::thread function
        // terminates the process.
        try {
            RunLoop::Install();
        } catch (const UnsupportedOperationException&) {
            refused = true;
        }
    });
    // join() orders the write to refused before the read below, so a plain bool is enough.
    other.join();
    EXPECT_TRUE(refused);
}

TEST_F(RunLoopTest, WorkFromAnotherThreadRunsInTheRunLoop) {
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        MainThread::Post([&] {
            onMain = MainThread::IsCurrent();
            ++ran;
        });
        MainThread::Invoke([&] { ++ran; });
    });
    thread->Run();
    // The loop turns before the thread is waited for, because both pieces of work need the main
    // thread to run them.
    EXPECT_TRUE(RunLoop::RunUntil([&] { return ran == 2; }, 5));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(thread->WaitUntilDone(5000));
}

TEST_F(RunLoopTest, ASingleTimerFiresOnceAndTurnsItselfOff) {
    auto timer = New<Timer>();
    int fired = 0;
    // Records the mode as the action sees it. ModeOff there shows that the timer is switched off
    // before the action runs, so a restart made by the action is not undone afterwards.
    int modeInAction = -1;
    timer->SetActionHandler([&](Timer& t) {
        ++fired;
        modeInAction = t.Mode();
    });
    timer->SetPeriod(30);
    timer->SetMode(Timer::ModeSingle);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired > 0; }, 5));
    // More than six periods of 30 ms, enough to expose a timer that repeats.
    RunLoop::RunFor(0.2);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(modeInAction, Timer::ModeOff);
    EXPECT_EQ(timer->Mode(), Timer::ModeOff);

    // Its action may start it again.
    timer->SetActionHandler([&](Timer& t) {
        // fired is 1 at this point, so the action restarts the timer at 2 and 3 and leaves it off
        // at 4: three more firings.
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
    // Time for about fifteen more periods, had the fifth firing not turned the timer off.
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
        timer->SetMode(Timer::ModeSingle);
    }
    // About 500 ms have passed, so a timer that kept its first starting time would have fired by
    // now.
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(RunLoop::RunUntil([&] { return fired == 1; }, 5));
}

TEST_F(RunLoopTest, ATimerSetOnAnotherThreadFiresOnTheMainThread) {
    auto timer = New<Timer>();
    std::atomic<bool> firedOnMain{false};
    timer->SetPeriod(10);
    timer->SetActionHandler([&](Timer&) { firedOnMain = MainThread::IsCurrent(); });
    std::thread other([&] { timer->SetMode(Timer::ModeSingle); });
    // The setting thread is gone before the loop turns, so the timer can't depend on that thread.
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
    // The last reference went with the block above. A stray firing would still find fired alive
    // and be counted here.
    RunLoop::RunFor(0.15);
    EXPECT_EQ(fired, 0);
}

TEST_F(RunLoopTest, AFailingActionGoesToTheUnhandledPath) {
    auto timer = New<Timer>();
    timer->SetPeriod(10);
    timer->SetActionHandler([](Timer&) { throw IOException("timer action failed"); });
    timer->SetMode(Timer::ModeMultiple);
    // Waiting for two entries shows that the timer goes on repeating after its action has thrown.
    EXPECT_TRUE(RunLoop::RunUntil([&] { return Unhandled().size() >= 2; }, 5));
    timer->SetMode(Timer::ModeOff);
    EXPECT_EQ(Unhandled().front(), "timer action failed");
}

TEST_F(RunLoopTest, WorkAndTimersReachARunningModalLoop) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    id app = objc::Send<id>(objc::CachedClass<"NSApplication">(), "sharedApplication");
    ASSERT_NE(app, nullptr);
    // One limit covers both message boxes below.
    Watchdog watchdog(20s);

    // A message box is a modal loop; a background thread's notice must get in.
    const auto runAlert = [] {
        objc::AutoreleasePool pool;
        id alert = objc::Send<id>(objc::Send<id>(objc::CachedClass<"NSAlert">(), "alloc"), "init");
        const auto text = objc::MakeString("modal");
        objc::Send<void(id)>(alert, "setMessageText:", text.Get());
        objc::Send<objc::NSInteger>(alert, "runModal");
        // alloc and init give an owned object, so it is released here; autoreleased ones go with
        // the pool.
        objc::Send<void>(alert, "release");
    };
    std::atomic<bool> stoppedByWork{false};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        // Once the message box is up (asked on the main thread)...
        bool modal = false;
        while (!modal) {
            SleepCurrentThread(50);
            // Invoke returns after its work has run, so the loop can test a plain bool.
            MainThread::Invoke([&] { modal = IsModal(app); });
        }
        MainThread::Post([&, app] {
            stoppedByWork = true;
            StopModal(app);
        });
    });
    // Started before the alert, because runModal blocks this thread until the loop is stopped.
    thread->Run();
    runAlert();
    EXPECT_TRUE(stoppedByWork);
    EXPECT_TRUE(thread->WaitUntilDone(5000));

    // A timer fires in the modal loop as well.
    bool stoppedByTimer = false;
    auto timer = New<Timer>();
    timer->SetPeriod(100);
    timer->SetActionHandler([&, app](Timer& t) {
        if (!IsModal(app)) {
            t.SetMode(Timer::ModeSingle);  // not up yet: look again later
            return;
        }
        stoppedByTimer = true;
        StopModal(app);
    });
    timer->SetMode(Timer::ModeSingle);
    runAlert();
    EXPECT_TRUE(stoppedByTimer);
}
