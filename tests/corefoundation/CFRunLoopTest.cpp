// Run loops and version-0 sources: the wrappers, and sources performing
// when the platform's run loop runs in a mode they were added to.
#include "CFTestSupport.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "corefoundation/CFRunLoop.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;
namespace objc = platform::objc;

// What a source's callbacks saw.
struct Record {
    // Counts calls to Perform, while the two vectors keep the mode names, as UTF-8, in the order
    // the schedule and cancel callbacks came.
    std::atomic<int> performed{0};
    std::vector<std::string> scheduled;
    std::vector<std::string> cancelled;
};

// The info pointer is cast back without a check, so these callbacks fit only a context whose info
// points to a Record, as NewSource sets it.
void Perform(void* info) { ++static_cast<Record*>(info)->performed; }
void Schedule(void* info, ::CFRunLoopRef, ::CFRunLoopMode mode) {
    // The platform's strings are Objective-C objects, so the mode can be read as an id once const
    // is cast away.
    static_cast<Record*>(info)->scheduled.push_back(objc::StringToUTF8(reinterpret_cast<id>(const_cast<__CFString*>(mode))));
}
void Cancel(void* info, ::CFRunLoopRef, ::CFRunLoopMode mode) {
    static_cast<Record*>(info)->cancelled.push_back(objc::StringToUTF8(reinterpret_cast<id>(const_cast<__CFString*>(mode))));
}

// Gives each test its own Record, with counts starting at zero, and sources whose callbacks write
// into it. Tests add a source, signal it, run the loop through RunOnce and then judge by the
// record.
class CFRunLoopTest : public cftest::CFTest {
protected:
    void SetUp() override { platform::gnustep::EnsureStarted(); }

    Ref<CFRunLoopSource> NewSource(CFIndex order = 0) {
        ::CFRunLoopSourceContext context{};
        // The context has no retain callback, so nothing keeps the record alive for the source.
        // That works because the tests hold their sources in locals, which go before the fixture
        // does.
        context.info = &record_;
        context.schedule = &Schedule;
        context.cancel = &Cancel;
        context.perform = &Perform;
        return New<CFRunLoopSource>(CFTypeRef{::CFRunLoopSourceCreate(nullptr, order, &context)}, true);
    }

    // Runs the calling thread's run loop once in the mode, waiting at most
    // `seconds` for an input.
    static void RunOnce(const char* mode, double seconds) {
        // The loop and date come back autoreleased; the pool lets them go at the end of each call,
        // not at the end of the test.
        objc::AutoreleasePool pool;
        id loop = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "currentRunLoop");
        id limit = objc::Send<id(double)>(objc::CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", seconds);
        // The answer is dropped: callers learn what happened from the record. The temporary mode
        // string lives until the end of this full expression, so it outlasts the call.
        objc::Send<signed char(id, id)>(loop, "runMode:beforeDate:", objc::MakeString(mode).Get(), limit);
    }

    Record record_;
};

TEST_F(CFRunLoopTest, NilAndEmptyArgumentsDoNothing) {
    const Ref<CFRunLoop> loop = CFRunLoop::Current();
    loop->AddSource(nullptr);
    loop->RemoveSource(nullptr);
    EXPECT_FALSE(loop->ContainsSource(nullptr));
    // A wrapper made without arguments holds no source, which is a different case from the null
    // reference above; both are ignored.
    const Ref<CFRunLoopSource> empty = New<CFRunLoopSource>();
    loop->AddSource(empty);
    EXPECT_FALSE(loop->ContainsSource(empty));
    const Ref<CFRunLoopSource> source = NewSource();
    // The reverse case: a real source and a wrapper without a loop. The last check shows that the
    // source did not end up in the current loop instead.
    const Ref<CFRunLoop> noLoop = New<CFRunLoop>();
    noLoop->AddSource(source);
    EXPECT_FALSE(noLoop->ContainsSource(source));
    EXPECT_FALSE(loop->ContainsSource(source));
}

TEST_F(CFRunLoopTest, LoopsAreTheThreadsRunLoops) {
    const Ref<CFRunLoop> a = CFRunLoop::Current();
    const Ref<CFRunLoop> b = CFRunLoop::Current();
    // Each call to Current makes a new wrapper around the same loop, so loops are compared with
    // Operator_Compare, where 0 means the same, and not by wrapper address.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->Operator_Compare(b), 0);
    EXPECT_EQ(a->TypeID(), CFRunLoop::ClassID());
    EXPECT_NE(CFRunLoop::ClassID(), CFRunLoopSource::ClassID());
    EXPECT_EQ(NewSource()->TypeID(), CFRunLoopSource::ClassID());
    // The foundation run loop answers itself as its CoreFoundation loop.
    id ns = objc::Send<id>(objc::CachedClass<"NSRunLoop">(), "currentRunLoop");
    EXPECT_EQ(a->Handle().p, ns);
    EXPECT_EQ(objc::Send<id>(ns, "getCFRunLoop"), ns);
    EXPECT_EQ(CFRunLoop::Main()->Operator_Compare(a), 0);  // the tests run on the main thread

    // Both pointers are written by the thread and read only after join, so they need no lock. They
    // are only compared afterwards, not followed, since that thread's loop may be gone by then.
    void* other = nullptr;
    void* mainSeenThere = nullptr;
    std::thread([&] {
        objc::AutoreleasePool pool;
        other = CFRunLoop::Current()->Handle().p;
        mainSeenThere = CFRunLoop::Main()->Handle().p;
    }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mainSeenThere);  // Current on another thread is not Main
    EXPECT_EQ(mainSeenThere, a->Handle().p);
}

TEST_F(CFRunLoopTest, ModeConstantsAreGNUstepsModes) {
    void* mode = CFRunLoop::DefaultMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(objc::StringToUTF8(static_cast<id>(mode)), "NSDefaultRunLoopMode");
    // Compares addresses, not text: the wrapper hands out the platform's constant itself.
    EXPECT_EQ(mode, const_cast<__CFString*>(::kCFRunLoopDefaultMode));
    EXPECT_EQ(objc::StringToUTF8(reinterpret_cast<id>(const_cast<__CFString*>(::kCFRunLoopCommonModes))),
              "NSRunLoopCommonModes");
}

TEST_F(CFRunLoopTest, AddedSourcesAreFoundInTheCommonModesUntilRemoved) {
    const Ref<CFRunLoop> loop = CFRunLoop::Current();
    const Ref<CFRunLoopSource> source = NewSource();
    // AddSource takes no mode, so the source goes into the common modes; the default mode is one
    // of them and HBOther is not.
    loop->AddSource(source);
    EXPECT_TRUE(loop->ContainsSource(source));
    const auto rl = static_cast<::CFRunLoopRef>(loop->Handle().p);
    const auto src = static_cast<::CFRunLoopSourceRef>(source->Handle().p);
    EXPECT_TRUE(::CFRunLoopContainsSource(rl, src, ::kCFRunLoopDefaultMode));
    EXPECT_FALSE(::CFRunLoopContainsSource(rl, src, reinterpret_cast<::CFStringRef>(objc::MakeString("HBOther").Get())));
    // The common modes were expanded: one schedule call per mode.
    EXPECT_EQ(record_.scheduled,
              (std::vector<std::string>{"NSDefaultRunLoopMode", "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"}));
    // Adding again changes nothing: the count stays at 3, where a second round of schedule calls
    // would make it 6.
    loop->AddSource(source);  // once per mode
    EXPECT_EQ(record_.scheduled.size(), 3u);
    loop->RemoveSource(source);
    EXPECT_FALSE(loop->ContainsSource(source));
    EXPECT_FALSE(::CFRunLoopContainsSource(rl, src, ::kCFRunLoopDefaultMode));
    // Removal mirrors adding, with one cancel call for each of the three modes.
    EXPECT_EQ(record_.cancelled.size(), 3u);
}

TEST_F(CFRunLoopTest, SignalledSourcePerformsInTheDefaultAndModalPanelModes) {
    const Ref<CFRunLoop> loop = CFRunLoop::Current();
    const Ref<CFRunLoopSource> source = NewSource();
    const auto src = static_cast<::CFRunLoopSourceRef>(source->Handle().p);
    loop->AddSource(source);

    // Runs that should perform nothing get 0.05 seconds, as they may wait out the whole limit.
    // Runs with a signal pending get 5, which is only an upper bound.
    RunOnce("NSDefaultRunLoopMode", 0.05);
    EXPECT_EQ(record_.performed, 0);  // not signalled
    ::CFRunLoopSourceSignal(src);
    RunOnce("NSModalPanelRunLoopMode", 5);
    EXPECT_EQ(record_.performed, 1);
    ::CFRunLoopSourceSignal(src);
    // The signal is not used up by a run in a foreign mode: the count stays at 1 here, and the
    // following run in the default mode brings it to 2.
    RunOnce("HBOtherMode", 0.05);  // a mode it was not added to
    EXPECT_EQ(record_.performed, 1);
    RunOnce("NSDefaultRunLoopMode", 5);
    EXPECT_EQ(record_.performed, 2);

    loop->RemoveSource(source);
    ::CFRunLoopSourceSignal(src);
    RunOnce("NSDefaultRunLoopMode", 0.05);
    EXPECT_EQ(record_.performed, 2);
}

TEST_F(CFRunLoopTest, SignalFromAnotherThreadEndsTheWait) {
    const Ref<CFRunLoop> loop = CFRunLoop::Current();
    const Ref<CFRunLoopSource> source = NewSource();
    loop->AddSource(source);
    const auto src = static_cast<::CFRunLoopSourceRef>(source->Handle().p);
    // The thread gets a bare pointer that holds no reference; the source local keeps the object
    // alive until the thread is joined.
    std::thread signaller([src] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CFRunLoopSourceSignal(src);
    });
    const auto start = std::chrono::steady_clock::now();
    // A run may return before the source has performed, so it is repeated. If the signal wakes the
    // loop, this takes about 100 ms; if it did not, the first run could sleep its full 10 seconds
    // and miss the 5-second bound below.
    for (int i = 0; i < 20 && record_.performed == 0; ++i) RunOnce("NSDefaultRunLoopMode", 10);
    const auto waited = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_EQ(record_.performed, 1);
    EXPECT_LT(waited, std::chrono::seconds(5));
    loop->RemoveSource(source);
}

TEST_F(CFRunLoopTest, InvalidatedSourceLeavesEveryModeAndIsNotAddedAgain) {
    const Ref<CFRunLoop> loop = CFRunLoop::Current();
    const Ref<CFRunLoopSource> source = NewSource();
    const auto src = static_cast<::CFRunLoopSourceRef>(source->Handle().p);
    loop->AddSource(source);
    ::CFRunLoopSourceSignal(src);
    ::CFRunLoopSourceInvalidate(src);
    EXPECT_FALSE(::CFRunLoopSourceIsValid(src));
    // Invalidation alone takes the source out of its modes, with three cancel calls and no
    // RemoveSource.
    EXPECT_FALSE(loop->ContainsSource(source));
    EXPECT_EQ(record_.cancelled.size(), 3u);
    RunOnce("NSDefaultRunLoopMode", 0.05);
    // The signal given before the invalidation is dropped with it.
    EXPECT_EQ(record_.performed, 0);
    loop->AddSource(source);
    EXPECT_FALSE(loop->ContainsSource(source));
}

TEST_F(CFRunLoopTest, ContextInfoIsRetainedAndReleasedAndOtherVersionsRefused) {
    // The callbacks become plain C function pointers, so they cannot capture; static locals can be
    // used without a capture.
    static int retains = 0;
    static int releases = 0;
    ::CFRunLoopSourceContext context{};
    context.info = &record_;
    // The source keeps the pointer returned here as its info, so the callback has to hand info
    // back.
    context.retain = [](const void* info) -> const void* {
        ++retains;
        return info;
    };
    context.release = [](const void*) { ++releases; };
    ::CFRunLoopSourceRef source = ::CFRunLoopSourceCreate(nullptr, 7, &context);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(::CFRunLoopSourceGetOrder(source), 7);
    // Creating the source retains info once, and releasing the last reference to the source
    // releases it once.
    EXPECT_EQ(retains, 1);
    ::CFRelease(source);
    EXPECT_EQ(releases, 1);
    context.version = 1;
    EXPECT_EQ(::CFRunLoopSourceCreate(nullptr, 0, &context), nullptr);
    EXPECT_EQ(::CFRunLoopSourceCreate(nullptr, 0, nullptr), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
