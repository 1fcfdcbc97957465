// Timers and threads whose handler replaces or clears itself while it runs
// (the table of support/HandlerReplacement.h).
#include <gtest/gtest.h>

#include "RunLoopFixture.h"
#include "framework/system/Thread.h"
#include "framework/system/Timer.h"
#include "support/HandlerReplacement.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace framework;
using handlerreplacement::Row;
using handlerreplacement::Subject;

// Adds nothing to the fixture; it gives the test a suite name and inherits the installed run loop
// and the record of unhandled exceptions.
class HandlerReplacement : public framework_test::RunLoopTest {};

// Each row's factory gives Check a Subject of two functions: the first installs a handler, or
// clears it when given an empty one, and the second makes the installed handler run.
TEST_F(HandlerReplacement, TheRunningHandlerLivesUntilItReturns) {
    handlerreplacement::Check({
        Row{"Timer action, fired by the run loop",
            [] {
                const auto timer = New<Timer>();
                timer->SetPeriod(1);
                return Subject{[timer](std::function<void()> handler) {
                                   // An empty function must become nullptr. Wrapped in the lambda
                                   // below, it would count as a handler and throw when called.
                                   if (!handler) return timer->SetActionHandler(nullptr);
                                   timer->SetActionHandler([handler](Timer&) { handler(); });
                               },
                               [timer] {
                                   // A single timer is off once its action has run.
                                   timer->SetMode(Timer::ModeSingle);
                                   // The run loop has to turn here for the timer to fire; merely
                                   // sleeping on this thread would hold it up.
                                   EXPECT_TRUE(RunLoop::RunUntil([&] { return timer->Mode() == Timer::ModeOff; }, 5));
                               }};
            }},
        Row{"Thread body, run twice",
            [] {
                const auto thread = New<Thread>();
                return Subject{[thread](std::function<void()> handler) {
                                   if (!handler) return thread->SetRunHandler(nullptr);
                                   thread->SetRunHandler([handler](Thread&) { handler(); });
                               },
                               [thread] {
                                   thread->Run();
                                   // The body must be over before the same thread object can be
                                   // run again.
                                   EXPECT_TRUE(thread->WaitUntilDone(5000));
                               }};
            }},
    });
    EXPECT_TRUE(Unhandled().empty());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
