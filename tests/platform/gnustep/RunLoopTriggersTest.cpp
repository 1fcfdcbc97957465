#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;

namespace {

// GNUstep's RunLoopEventType (Foundation/NSRunLoop.h).
constexpr int kReadableDescriptor = 0;

// A watcher of a pipe that, like GNUstep's X back end, may hold input
// already read: while it does, it asks the run loop not to block but to
// trigger it. What it was handed, and how.
struct WatcherState {
    bool holding = false;
    int triggered = 0;
    int readable = 0;
};
WatcherState watcher;

BOOL ShouldBlock(id, SEL, void* trigger) {
    if (!watcher.holding) return YES;
    *static_cast<BOOL*>(trigger) = YES;
    return NO;
}

void Received(id, SEL, void* data, int type, void* extra, id) {
    if (watcher.holding && data == extra) {
        watcher.holding = false;
        ++watcher.triggered;
        return;
    }
    if (type == kReadableDescriptor) {
        char byte;
        if (::read(static_cast<int>(reinterpret_cast<intptr_t>(extra)), &byte, 1) == 1) ++watcher.readable;
    }
}

Class WatcherClass() {
    static const Class cls = [] {
        ClassBuilder builder(CachedClass<"NSObject">(), "HostbindTriggeredWatcher");
        builder.AddMethod<&ShouldBlock>(Sel<"runLoopShouldBlock:">());
        builder.AddMethod<&Received>(Sel<"receivedEvent:type:extra:forMode:">());
        return builder.Register();
    }();
    return cls;
}

// A run loop that triggers a watcher holding input returns from
// runMode:beforeDate: with that input handled; it does not block again
// until the watcher's descriptor turns readable. (Should it block, a byte
// written after ten seconds ends the wait, and the test fails.)
TEST(RunLoopTriggersTest, ATriggeredWatcherEndsTheRoundWithoutWaitingForItsDescriptor) {
    platform::gnustep::EnsureStarted();
    AutoreleasePool pool;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const id loop = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
    const id mode = Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", "HostbindTriggerTestMode");
    const id object = Send<id>(Send<id>(WatcherClass(), "alloc"), "init");
    void* const descriptor = reinterpret_cast<void*>(static_cast<intptr_t>(ends[0]));
    Send<void(void*, int, id, id)>(loop, "addEvent:type:watcher:forMode:", descriptor, kReadableDescriptor, object,
                                   mode);

    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread rescue([&] {
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            const char byte = 1;
            (void)!::write(ends[1], &byte, 1);
        }
    });

    watcher = WatcherState{};
    watcher.holding = true;
    const id limit = Send<id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", 60.0);
    const BOOL ran = Send<BOOL(id, id)>(loop, "runMode:beforeDate:", mode, limit);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_one();
    rescue.join();

    EXPECT_EQ(ran, YES);
    EXPECT_EQ(watcher.triggered, 1);
    EXPECT_EQ(watcher.readable, 0) << "runMode:beforeDate: waited for the descriptor after the trigger";

    Send<void(void*, int, id, BOOL)>(loop, "removeEvent:type:forMode:all:", descriptor, kReadableDescriptor, mode, YES);
    Send<void>(object, "release");
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
