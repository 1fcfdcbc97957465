// Framework timers and the platform timers under them, with AppKit loaded:
// the run loop's modal-panel and event-tracking modes exist then, and timers
// are scheduled in them too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/system/RunLoop.h"
#include "framework/system/Timer.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "system/RunLoopFixture.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
namespace objc = platform::objc;
using framework_test::RunLoopTest;

namespace {

// GNUstep's count of live objects of a class, which it keeps once asked to
// (GSDebugAllocationActive).
class LiveObjects {
public:
    LiveObjects()
        : active_(reinterpret_cast<BOOL (*)(BOOL)>(::dlsym(RTLD_DEFAULT, "GSDebugAllocationActive"))),
          count_(reinterpret_cast<int (*)(Class)>(::dlsym(RTLD_DEFAULT, "GSDebugAllocationCount"))) {
        if (active_) active_(BOOL{1});
    }
    bool Available() const noexcept { return active_ != nullptr && count_ != nullptr; }
    int Of(const char* className) const { return count_(objc::ClassNamed(className)); }

private:
    BOOL (*active_)(BOOL);
    int (*count_)(Class);
};

}  // namespace

TEST_F(RunLoopTest, TimersLeaveNoPlatformTimersBehind) {
    // GNUstep takes an invalidated NSTimer out of a run-loop mode only when
    // that mode runs; here only the default mode runs, as in an application
    // between modal loops, so a platform timer left to the other modes stays.
    LiveObjects live;
    ASSERT_TRUE(live.Available()) << "GNUstep's allocation counts are missing";
    // A timer that runs all along, so that whatever timers need exists
    // before the counting starts.
    auto ticking = New<Timer>();
    int ticks = 0;
    ticking->SetPeriod(5);
    ticking->SetActionHandler([&](Timer&) { ++ticks; });
    ticking->SetMode(Timer::ModeMultiple);
    ASSERT_TRUE(RunLoop::RunUntil([&] { return ticks >= 2; }, 5));
    const int before = live.Of("NSTimer");

    struct Case {
        const char* name;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"a thousand resets",
         [] {
             auto timer = New<Timer>();
             timer->SetPeriod(60000);
             timer->SetMode(Timer::ModeMultiple);
             for (int i = 0; i < 1000; ++i) timer->Reset();
             timer->SetMode(Timer::ModeOff);
         }},
        {"period changes",
         [] {
             auto timer = New<Timer>();
             timer->SetMode(Timer::ModeMultiple);
             for (int i = 1; i <= 300; ++i) timer->SetPeriod(i * 100);
         }},
        {"a hundred single timers that fired",
         [] {
             int fired = 0;
             std::vector<Ref<Timer>> timers;
             for (int i = 0; i < 100; ++i) {
                 auto timer = New<Timer>();
                 timer->SetPeriod(1 + i % 5);
                 timer->SetActionHandler([&](Timer&) { ++fired; });
                 timer->SetMode(Timer::ModeSingle);
                 timers.push_back(timer);
             }
             EXPECT_TRUE(RunLoop::RunUntil([&] { return fired == 100; }, 5));
         }},
        {"a hundred running timers dropped",
         [] {
             for (int i = 0; i < 100; ++i) {
                 auto timer = New<Timer>();
                 timer->SetPeriod(1000);
                 timer->SetMode(Timer::ModeMultiple);
             }
         }},
    };
    for (const auto& c : cases) {
        {
            objc::AutoreleasePool pool;
            c.use();
        }
        RunLoop::RunFor(0.03);
        EXPECT_LE(live.Of("NSTimer"), before) << c.name;
    }
    // The timer that ran all along still runs.
    const int seen = ticks;
    EXPECT_TRUE(RunLoop::RunUntil([&] { return ticks > seen; }, 5));
    ticking->SetMode(Timer::ModeOff);
}

}  // namespace HOSTBIND_TEST_UNIT
