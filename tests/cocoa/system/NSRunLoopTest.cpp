// Run loops: requests, timers and ports in a mode of the test's own, so
// nothing of GNUstep's own housekeeping interferes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge/Members.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSRunLoop.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDate;
using Cocoa::NSObject;
using Cocoa::NSRunLoop;
using framework::New;
using framework::Ref;
using framework::String;
namespace objc = platform::objc;

// C linkage makes these two names refer to the platform's own variables even though they are
// declared inside a namespace, so the wrapper's strings can be compared with the real constants.
extern "C" ::id NSDefaultRunLoopMode;
extern "C" ::id NSRunLoopCommonModes;

namespace {

constexpr const char* kMode = "HostbindTestMode";

// What the probe's methods were called with, in order ("-" for nil).
std::vector<std::string>& Calls() {
    // Built on first use and shared by the probe's methods and the tests. It outlives each
    // fixture, so SetUp has to empty it.
    static std::vector<std::string> calls;
    return calls;
}

// Has the shape of an Objective-C method with one argument: receiver, selector, argument. Which
// probe received the message is not recorded, so tests tell requests apart by their argument,
// which must be a string or nil.
void Record(::id, SEL, ::id argument) {
    Calls().push_back(argument == nullptr ? "-" : objc::StringToUTF8(argument));
}

// A timer's fire: the argument is the timer; its user info names it.
void Fire(::id, SEL, ::id timer) {
    Calls().push_back(objc::StringToUTF8(objc::Send<::id>(timer, objc::Sel<"userInfo">())));
}

// The runtime accepts a class name once per process, so registration sits in the initializer of a
// static, and later calls return the same class.
Class ProbeClass() {
    static const Class cls = [] {
        objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), "HBRunLoopProbe");
        builder.AddMethod<&Record>(objc::Sel<"record:">());
        builder.AddMethod<&Fire>(objc::Sel<"fire:">());
        return builder.Register();
    }();
    return cls;
}

// alloc and init give a reference that the caller owns, and `true` passes it on to the wrapper.
// Objects from constructors that give no such reference, like the timer and port further down, are
// wrapped with `false` instead.
Ref<NSObject> NewProbe() {
    return New<NSObject>(objc::Send<::id>(objc::Send<::id>(ProbeClass(), objc::Sel<"alloc">()), objc::Sel<"init">()),
                         true);
}

// Detach gives up the string's reference without releasing it, and `true` lets the wrapper take it
// over. The two belong together: one without the other would leak the string or release it once
// too often.
Ref<NSObject> Text(const char* text) { return New<NSObject>(objc::MakeString(text).Detach(), true); }

// A new date for each call, 50 ms ahead of that call, so every pass in Drain gets its full wait.
Ref<NSDate> Soon() { return NSDate::DateSinceNow(0.05); }

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }
    // Runs the test mode until nothing is left in it (or a second passes).
    void Drain() {
        const Ref<NSRunLoop> loop = NSRunLoop::Current();
        // Run answers false once the mode has nothing left, which ends the loop early. Otherwise
        // 20 passes of at most 0.05 s waiting each add up to the one second.
        for (int pass = 0; pass < 20 && loop->Run(kMode, Soon()); ++pass) {
        }
    }
    // As a member of the fixture the pool lives through SetUp and the whole test body, so objects
    // autoreleased in a test stay valid until its end.
    objc::AutoreleasePool pool_;
};

TEST_F(RunLoop, WrappersOfTheSameLoopAreDistinctButEqual) {
    const Ref<NSRunLoop> a = NSRunLoop::Main();
    const Ref<NSRunLoop> b = NSRunLoop::Main();
    // Get compares the wrappers, id the platform objects behind them. Code that needs to know
    // whether two loops are the same must therefore not compare wrapper addresses.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->id(), b->id());
    EXPECT_EQ(a->Operator_Compare(b), 0);
    // This test runs on the main thread.
    EXPECT_EQ(NSRunLoop::Current()->id(), a->id());
}

TEST_F(RunLoop, ModeNamesAreThePlatformConstants) {
    EXPECT_EQ(NSRunLoop::NSDefaultRunLoopMode().ToUTF8(), objc::StringToUTF8(NSDefaultRunLoopMode));
    EXPECT_EQ(NSRunLoop::NSRunLoopCommonModes().ToUTF8(), objc::StringToUTF8(NSRunLoopCommonModes));
    EXPECT_FALSE(NSRunLoop::NSDefaultRunLoopMode().IsEmpty());
}

TEST_F(RunLoop, RequestsRunByOrderInTheirModesOnly) {
    const Ref<NSRunLoop> loop = NSRunLoop::Current();
    const Ref<NSObject> probe = NewProbe();
    // Queued out of sequence on purpose: the orders 30, 10, 20 and 40 must come out as 10, 20, 30,
    // 40, so a queue that kept the order of arrival would fail.
    loop->PerformSelector("record:", probe, Text("third"), 30, {kMode});
    loop->PerformSelector("record:", probe, Text("first"), 10, {kMode, "OtherMode"});
    loop->PerformSelector("record:", probe, Text("second"), 20, {kMode});
    loop->PerformSelector("record:", probe, Ref<NSObject>(), 40, {kMode});
    // No modes: queued for none, never performed.
    loop->PerformSelector("record:", probe, Text("never"), 0, {});
    // A Nil target: nothing receives it.
    loop->PerformSelector("record:", Ref<NSObject>(), Text("nobody"), 0, {kMode});
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "second", "third", "-"}));
    Calls().clear();
    // "first" was queued for this mode too. Being performed once in the test mode must have taken
    // it out of both, so nothing is left to record.
    loop->Run("OtherMode", Soon());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RunLoop, CancelledRequestsDoNotRun) {
    const Ref<NSRunLoop> loop = NSRunLoop::Current();
    const Ref<NSObject> probe = NewProbe();
    const Ref<NSObject> other = NewProbe();
    // Kept in variables because cancelling matches on the argument: the object handed to
    // CancelPerformSelector has to be the one that was queued.
    const Ref<NSObject> kept = Text("kept");
    const Ref<NSObject> dropped = Text("dropped");
    loop->PerformSelector("record:", probe, kept, 0, {kMode});
    loop->PerformSelector("record:", probe, dropped, 0, {kMode});
    loop->PerformSelector("record:", other, Text("other"), 0, {kMode});
    // Matches selector, target and argument together, so "kept" stays queued for the same probe.
    // The next call matches on the target alone and removes whatever `other` was to receive.
    loop->CancelPerformSelector("record:", probe, dropped);
    loop->CancelPerformSelectors(other);
    Drain();
    EXPECT_EQ(Calls(), std::vector<std::string>{"kept"});
}

TEST_F(RunLoop, TimersAndPortsSetTheLimitDate) {
    const Ref<NSRunLoop> loop = NSRunLoop::Current();
    // Nothing in the mode: no limit date, and a run answers NO at once.
    EXPECT_TRUE(loop->LimitDate(kMode).IsNil());
    EXPECT_FALSE(loop->Run(kMode, NSDate::DateSinceNow(5)));

    const Ref<NSObject> probe = NewProbe();
    ::id raw = objc::Send<::id(double, ::id, SEL, ::id, BOOL)>(
        objc::CachedClass<"NSTimer">(), objc::Sel<"timerWithTimeInterval:target:selector:userInfo:repeats:">(), 0.01,
        probe->id(), objc::Sel<"fire:">(), objc::MakeString("tick").Get(), NO);
    // The timer was created without being scheduled; adding it to the mode is what lets it fire.
    loop->AddTimer(New<Cocoa::NSTimer>(raw, false), kMode);
    const Ref<NSDate> limit = loop->LimitDate(kMode);
    ASSERT_FALSE(limit.IsNil());
    EXPECT_LT(limit->TimeInterval(), 1.0);
    Drain();
    EXPECT_EQ(Calls(), std::vector<std::string>{"tick"});
    // The timer does not repeat, so firing once has removed it and the mode is empty again.
    EXPECT_TRUE(loop->LimitDate(kMode).IsNil());

    const Ref<Cocoa::NSPort> port =
        New<Cocoa::NSPort>(objc::Send<::id>(objc::CachedClass<"NSPort">(), objc::Sel<"port">()), false);
    // A port counts as an input source even with no message waiting, so the mode now has a limit
    // date although no timer is left in it.
    loop->AddPort(port, kMode);
    EXPECT_FALSE(loop->LimitDate(kMode).IsNil());
    // A limit of now makes this a poll. Nothing is sent to the port, so a later limit would just
    // be waited out.
    loop->AcceptInput(kMode, NSDate::DateSinceNow(0));
    loop->RemovePort(port, kMode);
    EXPECT_TRUE(loop->LimitDate(kMode).IsNil());
}

TEST_F(RunLoop, CFRunLoopIsTheCFLayersForItsThread) {
    const Ref<CoreFoundation::CFRunLoop> here = NSRunLoop::Current()->CFRunLoop();
    ASSERT_FALSE(here.IsNil());
    // Handles are compared because each call may give a new wrapper for the same underlying loop.
    EXPECT_EQ(here->Handle().p, CoreFoundation::CFRunLoop::Current()->Handle().p);
    EXPECT_EQ(NSRunLoop::Main()->CFRunLoop()->Handle().p, CoreFoundation::CFRunLoop::Main()->Handle().p);
    void* other = nullptr;
    // The new thread needs a pool of its own, since pools belong to a thread. join comes before
    // `other` is read, so there is no race, and the pointer is afterwards compared but not
    // followed, as its thread has ended.
    std::thread([&] {
        objc::AutoreleasePool pool;
        other = NSRunLoop::Current()->CFRunLoop()->Handle().p;
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, here->Handle().p);
}

TEST_F(RunLoop, NilLoopRaisesBeforeSending) {
    // Holds no loop at all. In Objective-C a message to nil silently does nothing; the wrapper
    // must raise instead, both for a call with arguments and for a plain query.
    const Ref<NSRunLoop> none;
    EXPECT_THROW(none->PerformSelector("record:", NewProbe(), Text("x"), 0, {kMode}), framework::NilObjectException);
    EXPECT_THROW(none->CurrentMode(), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
