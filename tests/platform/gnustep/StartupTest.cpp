/*
 * Checks what starting the platform sets up: the emulated macOS version as seen through
 * NSProcessInfo and Gestalt, a run loop that serves as its own CFRunLoop, and completions added by
 * other libraries. EnsureStarted may be called repeatedly; a later call runs just the completions
 * still pending. The last test starts the platform in a fresh child process, since in this one it
 * may already have been started.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/gnustep/EmulatedVersion.h"
#include "platform/gnustep/Gestalt.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::gnustep;
using namespace platform::objc;

namespace {

// Prints the exception's text before aborting, so that a crash in the test run says what was
// raised.
void FailOnUncaught(id exception) {
    std::fprintf(stderr, "uncaught platform exception: %s\n", PlatformException::FromObject(exception).what());
    std::abort();
}
// The comma expression installs the handler while the program's globals are initialised, before
// main; the value true merely gives the constant something to hold.
const bool kInstalled = (SetUncaughtPlatformExceptionHandler(&FailOnUncaught), true);

// The process info is fetched anew through ProcessInfo by each check, and pool_ collects what the
// sends autorelease.
class EmulatedVersionTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureStarted(); }
    id ProcessInfo() { return Send<id>(CachedClass<"NSProcessInfo">(), "processInfo"); }
    AutoreleasePool pool_;
};

TEST_F(EmulatedVersionTest, ProcessInfoAnswersTheEmulatedMacOSVersion) {
    EnsureStarted();  // a second start changes nothing
    const auto v = Send<OperatingSystemVersion>(ProcessInfo(), "operatingSystemVersion");
    EXPECT_EQ(v.majorVersion, 10);
    EXPECT_EQ(v.minorVersion, 10);
    EXPECT_EQ(v.patchVersion, 0);
    EXPECT_EQ(Send<BOOL(SEL)>(ProcessInfo(), "respondsToSelector:", Sel<"operatingSystemVersion">()), YES);
    // GNUstep can describe the added method, as it must to forward or invoke it.
    id signature = Send<id(SEL)>(ProcessInfo(), "methodSignatureForSelector:", Sel<"operatingSystemVersion">());
    // The length comes from the type encoding the method was added with. A wrong encoding would
    // make GNUstep reserve the wrong space for the returned struct.
    EXPECT_EQ(Send<NSUInteger>(signature, "methodReturnLength"), sizeof(OperatingSystemVersion));
}

// The first differing part decides: 9.99.99 passes because 9 is below 10, while 10.10.1 fails on
// the patch alone. The running version itself, 10.10.0, counts as at least 10.10.0.
TEST_F(EmulatedVersionTest, AtLeastVersionComparesPartByPart) {
    struct Case {
        OperatingSystemVersion asked;
        bool expected;
    };
    const Case cases[] = {
        {{10, 10, 0}, true}, {{10, 9, 5}, true},   {{10, 5, 0}, true},   {{9, 99, 99}, true},
        {{10, 10, 1}, false}, {{10, 11, 0}, false}, {{11, 0, 0}, false}, {{0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked.majorVersion << "." << c.asked.minorVersion << "."
                                        << c.asked.patchVersion);
        EXPECT_EQ(Send<BOOL(OperatingSystemVersion)>(ProcessInfo(), "isOperatingSystemAtLeastVersion:", c.asked),
                  c.expected ? YES : NO);
    }
}

TEST(GestaltTest, SystemVersionSelectors) {
    struct Case {
        OSType selector;
        int32_t value;
    };
    for (const Case c : {Case{FourCharCode("sys1"), 10}, Case{FourCharCode("sys2"), 10}, Case{FourCharCode("sys3"), 0}}) {
        // Starts at -1 so that the 0 expected for sys3 must really have been written.
        int32_t response = -1;
        EXPECT_EQ(Gestalt(c.selector, response), kNoErr);
        EXPECT_EQ(response, c.value);
    }
    // The first character lands in the highest byte: 's', 'y', 's', '1' are 0x73, 0x79, 0x73,
    // 0x31.
    EXPECT_EQ(FourCharCode("sys1"), 0x73797331u);
    // An unknown selector must report the error and leave the caller's variable alone.
    int32_t untouched = 1234;
    EXPECT_EQ(Gestalt(FourCharCode("sysv"), untouched), kGestaltUndefSelectorErr);
    EXPECT_EQ(untouched, 1234);
}

TEST_F(EmulatedVersionTest, RunLoopAnswersItselfAsItsCFRunLoop) {
    id main = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
    EXPECT_EQ(Send<id>(main, "getCFRunLoop"), main);
    id other = nullptr;
    id otherAnswer = nullptr;
    // A second thread has a run loop of its own. The join comes before the results are read, and
    // they are then compared purely as pointers, since the thread that owned the loop has ended.
    std::thread([&] {
        AutoreleasePool pool;
        other = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
        otherAnswer = Send<id>(other, "getCFRunLoop");
    }).join();
    EXPECT_EQ(otherAnswer, other);
    EXPECT_NE(other, main);
}

}  // namespace

namespace added {
// Counts completed runs; failuresLeft says how many calls still throw. Throwing comes before
// counting, so a failed attempt leaves runs unchanged.
int runs = 0;
int failuresLeft = 0;
void Complete() {
    if (failuresLeft > 0) {
        --failuresLeft;
        throw std::runtime_error("not yet");
    }
    ++runs;
}
}  // namespace added

// A library above adds its completions: they run with the next start, once,
// and one that throws is tried again by the start after.
TEST(AddedCompletionsTest, RunOnceWithTheNextStartAndAgainAfterAThrow) {
    // Gets earlier completions out of the way, so that the throw expected below can come only from
    // the one added here.
    EnsureStarted();
    added::failuresLeft = 1;
    AddCompletions(&added::Complete);
    // Adding does not run the completion, even though the platform is already started.
    EXPECT_EQ(added::runs, 0);
    EXPECT_THROW(EnsureStarted(), std::runtime_error);
    EXPECT_EQ(added::runs, 0);
    EnsureStarted();
    // The completion succeeded in the call before, so this one must not run it again; runs would
    // otherwise reach 2.
    EnsureStarted();
    EXPECT_EQ(added::runs, 1);
}

// A program's first start may come with no pool of its own: GNUstep's
// reports of objects autoreleased without one used to recurse until the
// stack ran out. The child process starts fresh.
TEST(StartupWithoutPoolDeathTest, TheFirstStartNeedsNoPoolOfTheCaller) {
    // This style runs the test program anew for the child. A plain fork would inherit a platform
    // that earlier tests had already started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnsureStarted();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace HOSTBIND_TEST_UNIT
