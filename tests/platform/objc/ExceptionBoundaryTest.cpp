/*
 * Checks what happens to exceptions where C++ and Objective-C code call each other. In one
 * direction, a platform exception raised by a send arrives in C++ as a PlatformException, while a
 * C++ exception passes through unchanged. In the other, a C++ method called by the platform is
 * guarded: its exception goes to the process-wide unhandled handler and the platform gets a zero
 * result. The tests register classes at run time, swap that handler for a recording one, and share
 * counters with the method functions, which must be reset before use.
 */
#include <gmock/gmock.h>
#include <objc/objc-exception.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ObjcTestSupport.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;
using namespace objctest;
using ::testing::HasSubstr;

namespace {

// Class names are global to the runtime and registered classes stay, so a fixture that registers
// one for each test needs a new name each time. A stem of Raw with the counter at 3 gives
// HostbindBoundaryRaw3.
std::string UniqueClassName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string("HostbindBoundary") + stem + std::to_string(counter++);
}

// Every exception handed to the unhandled path while it is installed.
class RecordingHandler {
public:
    // The handler captures this, so the recorder has to stay in place until its destructor puts
    // the previous handler back. Installing it in the body means both members are already
    // constructed.
    RecordingHandler() {
        previous_ = SetUnhandledExceptionHandler([this](std::exception_ptr e) { seen_.push_back(e); });
    }
    ~RecordingHandler() { SetUnhandledExceptionHandler(previous_); }
    const std::vector<std::exception_ptr>& Seen() const { return seen_; }
    // The message of the single exception seen, rethrown as `E`.
    template <class E>
    std::string OnlyMessage() const {
        // A wrong count is returned as text instead of thrown, so the caller's comparison fails
        // with a message such as "seen 0 exceptions".
        if (seen_.size() != 1) return "seen " + std::to_string(seen_.size()) + " exceptions";
        try {
            std::rethrow_exception(seen_.front());
        } catch (const E& e) {
            return e.what();
        } catch (...) {
            return "another kind";
        }
    }

private:
    UnhandledExceptionHandler previous_;
    std::vector<std::exception_ptr> seen_;
};

using ExceptionBoundary = ObjcTest;

// An empty reasonPart matches any reason, for cases where only the exception's name is fixed.
struct MisuseCase {
    const char* what;
    std::function<void()> send;
    const char* name;
    const char* reasonPart;
};

TEST_F(ExceptionBoundary, PlatformMisuseArrivesWithNameAndReason) {
    const std::vector<MisuseCase> cases = {
        {"index past the end", [] { Send<id(NSUInteger)>(MakeMutableArray(), "objectAtIndex:", 5); },
         "NSRangeException", "5"},
        {"unknown selector", [] { Send<id>(MakeMutableArray(), "noSuchMessage"); }, "NSInvalidArgumentException",
         "noSuchMessage"},
        {"nil element", [] { Send<void(id)>(MakeMutableArray(), "addObject:", nullptr); },
         "NSInvalidArgumentException", ""},
        {"substring past the end", [] { Send<id(NSUInteger)>(MakeString("abc"), "substringFromIndex:", 100); },
         "NSRangeException", ""},
        // A 32-byte result from an object without the method: the runtime's
        // forwarding would be called with shifted registers; refused instead.
        {"structure from an object lacking the method", [] { Send<Rect>(MakeString("abc"), "rectValue"); },
         "NSInvalidArgumentException", "rectValue"},
        {"structure from a class lacking the method",
         [] { Send<Transform>(CachedClass<"NSString">(), "transformStruct"); }, "NSInvalidArgumentException",
         "transformStruct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.send();
            // Reached only when the send returned. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.Name(), c.name);
            EXPECT_THAT(e.Reason(), HasSubstr(c.reasonPart));
            EXPECT_EQ(e.Message(), e.Name() + ": " + e.Reason());
        }
    }
}

TEST_F(ExceptionBoundary, IsAFrameworkRuntimeException) {
    // Code that catches only the framework's base class must catch platform failures too.
    EXPECT_THROW(Send<id>(MakeMutableArray(), "noSuchMessage"), framework::RuntimeException);
    try {
        Send<id>(MakeMutableArray(), "noSuchMessage");
    } catch (const framework::RuntimeException& e) {
        EXPECT_EQ(e.FullName(), "platform.objc.PlatformException");
        EXPECT_FALSE(e.Stack().empty());
    }
}

TEST_F(ExceptionBoundary, WorksInsideAHandlerOfAnotherException) {
    // libstdc++ cannot catch a platform exception here (it would terminate):
    // error-reporting code that messages the platform runs exactly here.
    try {
        throw std::runtime_error("outer");
    } catch (const std::exception&) {
        EXPECT_THROW(Send<id>(MakeMutableArray(), "noSuchMessage"), PlatformException);
        // A second exception in the same handler shows that the first left the outer exception's
        // handling intact.
        try {
            Send<id(NSUInteger)>(MakeMutableArray(), "objectAtIndex:", 1);
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.Name(), "NSRangeException");
        }
    }
}

// A global, because a method implementation is a plain function and cannot capture a test's local
// variable.
int gDestroyed = 0;
struct CountsDestruction {
    ~CountsDestruction() { ++gDestroyed; }
};

// Not guarded: a platform exception unwinds through this C++ frame.
id RaisesThroughCxxFrame(id, SEL) {
    CountsDestruction guard;
    id array = MakeMutableArray();
    SEL sel = Sel<"objectAtIndex:">();
    // Looks the method up directly instead of using Send, so it is the raw platform exception that
    // unwinds this frame and not a translated one. The cast through void (*)() keeps the compiler
    // from warning about mismatched function types.
    auto fn = reinterpret_cast<id (*)(id, SEL, NSUInteger)>(reinterpret_cast<void (*)()>(objc_msg_lookup(array, sel)));
    return fn(array, sel, 9);
}
// The runtime lets any object be thrown, so translation cannot count on a name or reason method
// being there.
id ThrowsPlainString(id, SEL) {
    objc_exception_throw(MakeString("not an exception object"));
    return nullptr;
}
id ThrowsCxx(id, SEL) { throw std::logic_error("C++ passes"); }

TEST_F(ExceptionBoundary, DestructorsOfCxxFramesRunAndOddThrowsAreDescribed) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("Raw"));
    ASSERT_TRUE(builder.IsValid());
    // This form takes a ready implementation and a type string and adds no guard, so exceptions
    // leave the method. In "@@:" the first @ is the object result, followed by self and the
    // selector.
    builder.AddMethod(Sel<"raiseThroughCxx">(), Imp<&RaisesThroughCxxFrame>(), "@@:");
    builder.AddMethod(Sel<"throwPlainString">(), Imp<&ThrowsPlainString>(), "@@:");
    builder.AddMethod(Sel<"throwCxx">(), Imp<&ThrowsCxx>(), "@@:");
    Class cls = builder.Register();
    id object = Send<id>(cls, "new");

    // Reset first, as the counter outlives a single run of the test.
    gDestroyed = 0;
    try {
        Send<id>(object, "raiseThroughCxx");
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.Name(), "NSRangeException");
    }
    // Exactly 1 means that the unwinding ran the destructor, and ran it once.
    EXPECT_EQ(gDestroyed, 1);

    try {
        Send<id>(object, "throwPlainString");
        ADD_FAILURE() << "no exception";
    } catch (const PlatformException& e) {
        // The name is the thrown object's class, a string class here.
        Class thrown = ClassNamed(e.Name());
        // The string's concrete class is the platform's choice, so the test asks for a subclass of
        // NSString and not for a fixed name.
        ASSERT_NE(thrown, nullptr) << e.Name();
        EXPECT_TRUE(Send<BOOL(Class)>(thrown, "isSubclassOfClass:", CachedClass<"NSString">()));
        EXPECT_EQ(e.Reason(), "not an exception object");
    }

    // A C++ exception that crosses a send stays what it was.
    EXPECT_THROW(Send<id>(object, "throwCxx"), std::logic_error);
    // Balances the reference that "new" gave.
    Send<void>(object, "release");
}

int gTimerCalls = 0;
void TimerFired(id, SEL, id) {
    // Counts before throwing, so the failed tick is included and only the first one fails.
    if (++gTimerCalls == 1) throw framework::IOException("first tick fails");
}
id FailsWithFramework(id, SEL, id) { throw framework::KeyNotFoundException("no such key"); }
id FailsOnPlatform(id, SEL, id) { return Send<id(NSUInteger)>(MakeMutableArray(), "objectAtIndex:", 3); }
// An int has no what() and no std::exception base, so only a catch-all can contain it.
id FailsWithAnything(id, SEL, id) { throw 42; }
id Echoes(id, SEL, id argument) { return argument; }

// Gives each test a target whose methods are added by the templated AddMethod, which wraps them in
// the guard.
class CallbackGuardTest : public ObjcTest {
protected:
    void SetUp() override {
        ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("Target"));
        builder.AddMethod<&TimerFired>(Sel<"timerFired:">());
        builder.AddMethod<&FailsWithFramework>(Sel<"failsWithFramework:">());
        builder.AddMethod<&FailsOnPlatform>(Sel<"failsOnPlatform:">());
        builder.AddMethod<&FailsWithAnything>(Sel<"failsWithAnything:">());
        builder.AddMethod<&Echoes>(Sel<"echo:">());
        target_ = Send<id>(builder.Register(), "new");
    }
    // Gives back the reference from "new" in SetUp.
    void TearDown() override { Send<void>(target_, "release"); }
    // The platform calls the target through performSelector:withObject:.
    id Perform(SEL selector, id argument) {
        return Send<id(SEL, id)>(target_, "performSelector:withObject:", selector, argument);
    }
    id target_ = nullptr;
};

TEST_F(CallbackGuardTest, ExceptionsStopAtTheEdgeAndReachTheHandler) {
    RecordingHandler handler;
    id argument = MakeString("argument");
    // A call that succeeds passes argument and result through unchanged and records nothing;
    // OnlyMessage below relies on that, since it accepts one exception only.
    EXPECT_EQ(Perform(Sel<"echo:">(), argument), argument);
    EXPECT_EQ(Perform(Sel<"failsWithFramework:">(), argument), nullptr);
    EXPECT_EQ(handler.OnlyMessage<framework::KeyNotFoundException>(), "no such key");
}

TEST_F(CallbackGuardTest, PlatformExceptionInsideACallbackArrivesTranslated) {
    RecordingHandler handler;
    EXPECT_EQ(Perform(Sel<"failsOnPlatform:">(), nullptr), nullptr);
    // The handler gets the translated type, not the platform's raw object, so its message begins
    // with the exception's name.
    EXPECT_THAT(handler.OnlyMessage<PlatformException>(), HasSubstr("NSRangeException"));
}

TEST_F(CallbackGuardTest, ExceptionsOfAnyTypeAreContained) {
    RecordingHandler handler;
    EXPECT_EQ(Perform(Sel<"failsWithAnything:">(), nullptr), nullptr);
    ASSERT_EQ(handler.Seen().size(), 1u);
    // Rethrowing as int shows that the original exception was kept and not wrapped.
    EXPECT_THROW(std::rethrow_exception(handler.Seen().front()), int);
}

TEST_F(CallbackGuardTest, TimerTargetIsCalledByTheRunLoopAndSurvivesAFailure) {
    RecordingHandler handler;
    gTimerCalls = 0;
    id timer = Send<id(double, id, SEL, id, BOOL)>(CachedClass<"NSTimer">(),
                                                   "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:",
                                                   0.01, target_, Sel<"timerFired:">(), nullptr, YES);
    id runLoop = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
    // Stops at the third call, or after 200 rounds of 0.01 seconds, about 2 seconds, so a timer
    // that never fires fails the test instead of hanging it.
    for (int i = 0; i < 200 && gTimerCalls < 3; ++i) {
        id until = Send<id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", 0.01);
        Send<void(id)>(runLoop, "runUntilDate:", until);
    }
    // The run loop keeps a repeating timer, and the timer its target, until it is invalidated;
    // this has to come before the recorder goes and the target is released.
    Send<void>(timer, "invalidate");
    EXPECT_GE(gTimerCalls, 3);
    // A single recorded exception with at least three calls means that the failure did not stop
    // the timer and later ticks were clean.
    EXPECT_EQ(handler.OnlyMessage<framework::IOException>(), "first tick fails");
}

TEST(CallbackGuardDefault, DescribesFailuresAndPassesOverControlFlow) {
    // With no handler set, failures are described on standard error, which the test captures. The
    // old handler is kept to be put back at the end, as the setting is process-wide.
    const UnhandledExceptionHandler saved = SetUnhandledExceptionHandler(nullptr);
    ::testing::internal::CaptureStderr();
    // These two end a program or a thread on purpose, so they must leave no output.
    HandUnhandledException(std::make_exception_ptr(framework::EndException()));
    HandUnhandledException(std::make_exception_ptr(framework::ThreadEndException()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    HandUnhandledException(std::make_exception_ptr(framework::IOException("disk gone")));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("IOException: disk gone"));

    // A handler that fails itself does not let its exception escape.
    SetUnhandledExceptionHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    ::testing::internal::CaptureStderr();
    // The handler throws in turn; that second exception has to be caught and described here, or it
    // would leave through the platform's frames.
    HandUnhandledException(std::make_exception_ptr(framework::IOException("first")));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("handler broke"));
    SetUnhandledExceptionHandler(saved);
}

TEST(CallbackGuardDefault, GuardAnswersZeroAfterAFailure) {
    RecordingHandler handler;
    // The result type is written out because a body that only throws would be deduced as void,
    // leaving no zero to check.
    EXPECT_EQ(GuardCallback([]() -> double { throw framework::TypeMismatchException("no"); }), 0.0);
    EXPECT_EQ(GuardCallback([] { return 7; }), 7);
    GuardCallback([] {});
    // Only the first of the three callbacks failed; the one with a value and the one without must
    // not reach the handler.
    EXPECT_EQ(handler.Seen().size(), 1u);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
