// A modal loop of AppKit (a message box) must let work handed to the main
// thread and framework timers in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/system/MainThread.h"
#include "framework/system/Thread.h"
#include "framework/system/Timer.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "system/RunLoopFixture.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using namespace std::chrono_literals;
namespace objc = platform::objc;
using framework_test::RunLoopTest;

namespace {

// Ends the process if a test's modal loop is never left: the test would
// otherwise hang until the suite's time limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) {
        thread_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "the modal loop was never left\n");
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        {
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

struct Point {
    double x, y;
};

bool IsModal(id app) { return objc::Send<id>(app, "modalWindow") != nullptr; }

// Ends the running modal loop. The loop looks at its stop request only after
// an event, so an application-defined event follows the request.
void StopModal(id app) {
    objc::Send<void>(app, "stopModal");
    constexpr objc::NSUInteger kApplicationDefined = 15;
    id event = objc::Send<id(objc::NSUInteger, Point, objc::NSUInteger, double, objc::NSInteger, id, short,
                             objc::NSInteger, objc::NSInteger)>(
        objc::CachedClass<"NSEvent">(), "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                        "subtype:data1:data2:",
        kApplicationDefined, Point{0, 0}, 0, 0.0, 0, nullptr, 0, 0, 0);
    objc::Send<void(id, BOOL)>(app, "postEvent:atStart:", event, static_cast<BOOL>(1));
}

}  // namespace

TEST_F(RunLoopTest, WorkAndTimersReachARunningModalLoop) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    id app = objc::Send<id>(objc::CachedClass<"NSApplication">(), "sharedApplication");
    ASSERT_NE(app, nullptr);
    Watchdog watchdog(20s);

    // A message box is a modal loop; a background thread's notice must get in.
    const auto runAlert = [] {
        objc::AutoreleasePool pool;
        id alert = objc::Send<id>(objc::Send<id>(objc::CachedClass<"NSAlert">(), "alloc"), "init");
        const auto text = objc::MakeString("modal");
        objc::Send<void(id)>(alert, "setMessageText:", text.Get());
        objc::Send<objc::NSInteger>(alert, "runModal");
        objc::Send<void>(alert, "release");
    };
    std::atomic<bool> stoppedByWork{false};
    auto thread = New<Thread>();
    thread->SetRunHandler([&](Thread&) {
        // Once the message box is up (asked on the main thread)...
        bool modal = false;
        while (!modal) {
            SleepCurrentThread(50);
            MainThread::Invoke([&] { modal = IsModal(app); });
        }
        MainThread::Post([&, app] {
            stoppedByWork = true;
            StopModal(app);
        });
    });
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

}  // namespace HOSTBIND_TEST_UNIT
