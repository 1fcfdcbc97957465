/*
 * Builds Objective-C classes at run time from plain C++ functions, then messages their objects to
 * see that the platform treats them like any other class. A ClassBuilder takes a superclass and a
 * fresh name, collects methods, protocols and instance variables, and hands out a usable class
 * from Register; instance variables have to come before that call, while methods and protocols may
 * follow it. The pool tests use such classes as probes: their -dealloc raises a shared counter,
 * which shows when an autoreleased object really goes.
 */
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ObjcTestSupport.h"
#include "platform/objc/RuntimeClass.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;
using namespace objctest;

namespace {

// Class names are global to the runtime and a registered class keeps its name, so a repeated name
// would give an invalid builder. The counter is shared by the stems: "Base" and then "Child" may
// give HostbindMadeBase4 and HostbindMadeChild5.
std::string UniqueClassName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string("HostbindMade") + stem + std::to_string(counter++);
}

using RuntimeClassTest = ObjcTest;

// Method bodies as the runtime calls them: receiver and selector come first, then the declared
// arguments. Twice, with one argument, therefore belongs to a selector with one colon.
long Twice(id, SEL, long value) { return 2 * value; }
Rect Frame(id, SEL) { return Rect{{1, 2}, {3, 4}}; }
BOOL IsMade(id, SEL) { return YES; }
id Original(id, SEL) { return nullptr; }
id Itself(id self, SEL) { return self; }

// A type string is the result followed by the arguments in order, so the receiver and selector
// show up as "@:" right after the result. Twice gives q, then @:, then q for its long.
TEST_F(RuntimeClassTest, MethodTypesFollowTheCxxSignature) {
    EXPECT_EQ(MethodTypes<decltype(&Twice)>(), "q@:q");
    EXPECT_EQ(MethodTypes<decltype(&Frame)>(), "{_NSRect={_NSPoint=dd}{_NSSize=dd}}@:");
    EXPECT_EQ(MethodTypes<decltype(&IsMade)>(), "C@:");
    EXPECT_EQ((MethodTypes<double (*)(id, SEL, float)>()), "d@:f");
    // One argument of each remaining kind, in order: object, selector, class, C string, pointer to
    // a structure, untyped pointer, unsigned int. The structure behind the pointer is spelled out
    // through its StructEncoding.
    EXPECT_EQ((MethodTypes<void (*)(id, SEL, id, SEL, Class, const char*, Range*, void*, unsigned int)>()),
              "v@:@:#*^{_NSRange=QQ}^vI");
}

TEST_F(RuntimeClassTest, MadeClassAnswersThePlatformAndOurSends) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("Answers"));
    ASSERT_TRUE(builder.IsValid());
    EXPECT_TRUE(builder.AddMethod<&Twice>(Sel<"twice:">()));
    // A second method for the same selector in the same class is refused and the first one stays;
    // changing an existing method is the work of ReplaceMethod.
    EXPECT_FALSE(builder.AddMethod<&Twice>(Sel<"twice:">()));
    EXPECT_TRUE(builder.AddMethod<&Frame>(Sel<"frame">()));
    EXPECT_TRUE(builder.AddProtocol("NSCoding"));
    EXPECT_FALSE(builder.AddProtocol("NSWindowDelegateThatDoesNotExist"));
    Class cls = builder.Register();
    ASSERT_NE(cls, nullptr);
    // Registering twice is harmless and answers the same class.
    EXPECT_EQ(builder.Register(), cls);

    // Methods and protocols can follow the registration.
    EXPECT_TRUE(AddMethod<&IsMade>(cls, Sel<"isMade">()));
    EXPECT_TRUE(AddProtocol(cls, "NSCopying"));
    EXPECT_FALSE(AddProtocol(cls, nullptr));

    // "new" answers an object the caller owns, hence the explicit release at the end; the
    // fixture's pool does not hold it.
    id object = Send<id>(cls, "new");
    EXPECT_EQ(Send<long(long)>(object, "twice:", -21), -42);
    const Rect frame = Send<Rect>(object, "frame");
    EXPECT_EQ(frame.size.height, 4.0);
    EXPECT_EQ(Send<BOOL>(object, "isMade"), YES);
    EXPECT_EQ(Send<BOOL(SEL)>(object, "respondsToSelector:", Sel<"twice:">()), YES);
    EXPECT_EQ(Send<BOOL(id)>(object, "conformsToProtocol:", reinterpret_cast<id>(objc_getProtocol("NSCoding"))), YES);
    // GNUstep reads the method types when it builds an invocation.
    id signature = Send<id(SEL)>(object, "methodSignatureForSelector:", Sel<"frame">());
    // The length is computed from the "{_NSRect=...}" type string, so a wrong encoding would show
    // here as something other than the 32 bytes of four doubles.
    EXPECT_EQ(Send<NSUInteger>(signature, "methodReturnLength"), sizeof(Rect));
    Send<void>(object, "release");
}

// A -dealloc that counts, then deallocates through the superclass.
std::atomic<int> deallocated{0};
// The search for the inherited -dealloc starts at the object's own class. The objects here are
// direct instances of the made class, so the implementation found is NSObject's and not this
// function again.
void DeallocThroughSuper(id self, SEL cmd) {
    ++deallocated;
    detail::AsFunction<void (*)(id, SEL)>(SuperImplementation(object_getClass(self), cmd))(self, cmd);
}

TEST_F(RuntimeClassTest, InstanceVariablesHoldStateAndDeallocExtendsTheSuperclass) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("WithState"));
    ASSERT_TRUE(builder.AddInstanceVariable<void*>("state"));
    EXPECT_FALSE(builder.AddInstanceVariable<void*>("state"));
    EXPECT_TRUE(builder.AddInstanceVariable<int>("count"));
    EXPECT_TRUE(builder.AddMethod<&DeallocThroughSuper>(Sel<"dealloc">()));
    Class cls = builder.Register();
    ASSERT_NE(cls, nullptr);
    EXPECT_FALSE(builder.AddInstanceVariable<int>("late"));  // only before registration

    // Offsets are asked for after registration and count from the start of the object, which is
    // why the accesses below add them to a char pointer.
    const ptrdiff_t state = InstanceVariableOffset(cls, "state");
    const ptrdiff_t count = InstanceVariableOffset(cls, "count");
    EXPECT_GE(state, static_cast<ptrdiff_t>(sizeof(void*)));  // after isa
    EXPECT_EQ(state % alignof(void*), 0);
    EXPECT_NE(count, state);
    // An unknown name and a null class both answer -1, which cannot be mistaken for a real offset.
    EXPECT_EQ(InstanceVariableOffset(cls, "none"), -1);
    EXPECT_EQ(InstanceVariableOffset(nullptr, "state"), -1);

    id object = Send<id>(cls, "new");
    int value = 0;
    *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + state) = &value;
    *reinterpret_cast<int*>(reinterpret_cast<char*>(object) + count) = 7;
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(object) + state), &value);
    // The counter is never reset, so the test compares against its value just before the release.
    const int before = deallocated;
    Send<void>(object, "release");
    EXPECT_EQ(deallocated, before + 1);
    EXPECT_EQ(SuperImplementation(nullptr, Sel<"dealloc">()), nullptr);
}

TEST_F(RuntimeClassTest, ReplacingAMethodAnswersThePreviousOne) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("Replace"));
    builder.AddMethod(Sel<"value">(), Imp<&Original>(), "@@:");
    Class cls = builder.Register();
    // The answer is the implementation that was replaced. The test compares pointers and never
    // sends "value", so Twice is not called under the type string "@@:" that does not describe it.
    EXPECT_EQ(ReplaceMethod(cls, Sel<"value">(), Implementation<&Twice>(), "@@:"), Imp<&Original>());
    // With nothing to replace the answer is nullptr, yet the method is added, as the next check
    // shows.
    EXPECT_EQ(ReplaceMethod(cls, Sel<"fresh">(), Imp<&Original>(), "@@:"), nullptr);
    EXPECT_TRUE(class_respondsToSelector(cls, Sel<"fresh">()));
}

// The replacement must land in the child's own method table. Had it changed the inherited method
// in place, the parent and the sibling would answer differently too.
TEST_F(RuntimeClassTest, ReplacingAnInheritedMethodChangesThatClassAlone) {
    ClassBuilder base(CachedClass<"NSObject">(), UniqueClassName("Base"));
    base.AddMethod(Sel<"value">(), Imp<&Original>(), "@@:");
    Class parent = base.Register();
    // The builder is a temporary that dies at the end of the statement; once registered, the class
    // outlives it.
    Class child = ClassBuilder(parent, UniqueClassName("Child")).Register();
    Class sibling = ClassBuilder(parent, UniqueClassName("Sibling")).Register();
    // The child merely inherits "value", so it has no implementation of its own to hand back and
    // the answer is nullptr, although messages to its objects did find one.
    EXPECT_EQ(ReplaceMethod(child, Sel<"value">(), Imp<&Itself>(), "@@:"), nullptr);
    // What a message to each class's objects runs.
    id objects[] = {Send<id>(parent, "new"), Send<id>(child, "new"), Send<id>(sibling, "new")};
    EXPECT_EQ(Send<id>(objects[0], "value"), nullptr);
    EXPECT_EQ(Send<id>(objects[1], "value"), objects[1]);
    EXPECT_EQ(Send<id>(objects[2], "value"), nullptr);
    for (id o : objects) Send<void>(o, "release");
}

TEST_F(RuntimeClassTest, RefusedAndFailedClasses) {
    // A null superclass is a caller's error and throws, unlike a taken name, which leaves a
    // builder that can be asked.
    EXPECT_THROW(ClassBuilder(nullptr, UniqueClassName("Root")), framework::InvalidArgumentException);

    // After a refused name the builder stays usable in form: adding answers false and Register
    // answers nullptr, so a caller may check once at the end.
    ClassBuilder taken(CachedClass<"NSObject">(), "NSArray");
    EXPECT_FALSE(taken.IsValid());
    EXPECT_FALSE(taken.AddMethod<&Twice>(Sel<"twice:">()));
    EXPECT_FALSE(taken.AddProtocol("NSCoding"));
    EXPECT_EQ(taken.Register(), nullptr);

    // A class that was never registered is disposed of: its name is free again.
    const std::string name = UniqueClassName("Abandoned");
    { ClassBuilder abandoned(CachedClass<"NSObject">(), name); }
    ClassBuilder again(CachedClass<"NSObject">(), name);
    EXPECT_TRUE(again.IsValid());
}

// A plain int suffices although other threads raise it: a test starts one thread at a time and
// joins it before reading or resetting the counter.
int gDeallocs = 0;
void CountingDealloc(id self, SEL cmd) {
    ++gDeallocs;
    // The lookup starts at the superclass but returns just a function pointer; the call itself
    // still passes the original object as receiver.
    objc_super super{self, class_getSuperclass(object_getClass(self))};
    reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)()>(objc_msg_lookup_super(&super, cmd)))(self, cmd);
}

TEST(AutoreleasePoolTest, EndingThePoolReleasesItsObjects) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("Counted"));
    builder.AddMethod<&CountingDealloc>(Sel<"dealloc">());
    Class cls = builder.Register();
    gDeallocs = 0;
    {
        AutoreleasePool outer;
        {
            AutoreleasePool inner;
            // "new" gives one reference and autorelease hands it to the innermost pool, so the end
            // of that pool destroys the object.
            Send<id>(Send<id>(cls, "new"), "autorelease");
            EXPECT_EQ(gDeallocs, 0);
        }
        EXPECT_EQ(gDeallocs, 1);
        // The inner pool has ended, so this second object belongs to the outer one and lives until
        // the outer block closes.
        Send<id>(Send<id>(cls, "new"), "autorelease");
    }
    EXPECT_EQ(gDeallocs, 2);
}

// WithPoolIfNone on threads that hold none of the project's pools, the road
// of every member sent from a program's own main thread or a bare thread.
// Each case runs on a new thread, whose pools all end with it.
TEST(AutoreleasePoolTest, WithPoolIfNoneOnABareThread) {
    ClassBuilder builder(CachedClass<"NSObject">(), UniqueClassName("CountedBare"));
    builder.AddMethod<&CountingDealloc>(Sel<"dealloc">());
    const Class cls = builder.Register();
    const auto autoreleased = [cls] { return Send<id>(Send<id>(cls, "new"), "autorelease"); };
    // Objects waiting in the thread's current pool. No pool counts as none waiting, so the cases
    // can ask without knowing whether a send left a pool behind.
    const auto pending = [] {
        const id current = Send<id>(CachedClass<"NSAutoreleasePool">(), "currentPool");
        return current == nullptr ? 0u : Send<unsigned>(current, "autoreleaseCount");
    };
    struct Case {
        const char* name;
        std::function<void()> body;
        int deallocsAfterTheThread;
    };
    const std::vector<Case> cases = {
        {"what a send autoreleases goes when it returns, every time",
         [&] {
             for (int i = 1; i <= 3; ++i) {
                 WithPoolIfNone([&] {
                     autoreleased();
                     autoreleased();
                     // Inside pass i just the objects of earlier passes are gone: in pass 2 the
                     // count is 2 here and 4 once the send returns.
                     EXPECT_EQ(gDeallocs, 2 * (i - 1));
                 });
                 EXPECT_EQ(gDeallocs, 2 * i);
                 EXPECT_EQ(pending(), 0u);
             }
         },
         6},
        {"an enclosing send's objects outlive a nested send",
         [&] {
             WithPoolIfNone([&] {
                 autoreleased();
                 WithPoolIfNone([&] { autoreleased(); });
                 // Of the two objects, the nested send's is already gone while the enclosing
                 // send's still waits; it follows when the outer call returns.
                 EXPECT_EQ(gDeallocs, 1);
             });
             EXPECT_EQ(gDeallocs, 2);
         },
         2},
        {"an object autoreleased outside any send waits for the thread's end",
         [&] {
             // The empty send comes first, so the object below is autoreleased on a thread that
             // has already been through one. The two later sends free their own objects, counts 1
             // and 2, and the stray one makes 3 at the thread's end.
             WithPoolIfNone([] {});
             autoreleased();
             WithPoolIfNone([&] { autoreleased(); });
             EXPECT_EQ(gDeallocs, 1);
             WithPoolIfNone([&] { autoreleased(); });
             EXPECT_EQ(gDeallocs, 2);
         },
         3},
        {"a pool of the caller's own, made by a raw send, ended after a send",
         [&] {
             // A pool the project's own bookkeeping did not create. It must keep collecting after
             // a send has come and gone: the stray object goes with its release, count 2, and
             // sends still work afterwards.
             const id pool = Send<id>(CachedClass<"NSAutoreleasePool">(), "new");
             WithPoolIfNone([&] { autoreleased(); });
             EXPECT_EQ(gDeallocs, 1);
             autoreleased();
             Send<void>(pool, "release");
             EXPECT_EQ(gDeallocs, 2);
             WithPoolIfNone([&] { autoreleased(); });
             EXPECT_EQ(gDeallocs, 3);
         },
         3},
        {"a send that raises past a pool it opened",
         [&] {
             // The second object sits in a pool the body opened and never released. Both must be
             // gone once the exception is out, and the next send must find the thread in order.
             EXPECT_THROW(WithPoolIfNone([&] {
                              autoreleased();
                              Send<id>(CachedClass<"NSAutoreleasePool">(), "new");
                              autoreleased();
                              throw std::runtime_error("raised");
                          }),
                          std::runtime_error);
             EXPECT_EQ(gDeallocs, 2);
             WithPoolIfNone([&] { autoreleased(); });
             EXPECT_EQ(gDeallocs, 3);
             EXPECT_EQ(pending(), 0u);
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDeallocs = 0;
        // A failed ASSERT inside the lambda leaves just the lambda, so the thread still ends
        // normally and can be joined.
        std::thread bare([&] {
            ASSERT_EQ(AutoreleasePool::Depth(), 0);
            ASSERT_EQ(Send<id>(CachedClass<"NSAutoreleasePool">(), "currentPool"), nullptr);
            c.body();
        });
        // Joining before the count is read matters twice: the thread's last pools drain as it
        // exits, and the join makes its writes to the counter visible here.
        bare.join();
        EXPECT_EQ(gDeallocs, c.deallocsAfterTheThread);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
