/*
 * Exercises the wrapper around Objective-C objects on GNUstep, with the class lookup and string
 * helpers beside it. A wrapper holds one reference: it retains the object when the second
 * constructor argument is false, takes over the caller's reference when it is true, and gives it
 * back when it is destroyed. The ownership tests prove this by reading retain counts after each
 * step, so an object made with NewArray must be either adopted or released by the test. The later
 * tests cover comparison by pointer, forwarded messages, allocation and conversions. Those without
 * the BridgeTest fixture open their own autorelease pool.
 */
#include <gmock/gmock.h>

#include <cstdint>

#include "BridgeTestSupport.h"
#include "bridge/ClassLookup.h"
#include "bridge/NSObject.h"
#include "bridge/PlatformStrings.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace bridgetest;
using Cocoa::NSObject;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

using Ownership = BridgeTest;

TEST_F(Ownership, EachWrapperHoldsExactlyOneReference) {
    id array = NewArray(1);
    // The one reference here belongs to the test. The counts below are this one plus one for each
    // live wrapper.
    ASSERT_EQ(RetainCount(array), 1u);
    {
        auto first = New<NSObject>(array, false);
        EXPECT_EQ(RetainCount(array), 2u);
        auto second = New<NSObject>(array, false);
        EXPECT_EQ(RetainCount(array), 3u);
        EXPECT_EQ(first->id(), array);
    }
    EXPECT_EQ(RetainCount(array), 1u);

    // Adopting takes over the caller's reference.
    Send<id>(array, "retain");
    { auto adopted = New<NSObject>(array, true); }
    // The retain above made the count 2. The adopting wrapper added nothing and dropped one at its
    // end, which leaves 1; had it retained as well, the count would stay at 2.
    EXPECT_EQ(RetainCount(array), 1u);
    Send<void>(array, "release");
}

TEST_F(Ownership, RetainReleaseAndAutoreleaseKeepThePointer) {
    id array = NewArray(1);
    auto wrapper = New<NSObject>(array, true);
    // Retain hands back the same wrapper and not a second one, so the count rises by one and not
    // by two.
    Ref<NSObject> same = wrapper->Retain();
    EXPECT_TRUE(same == wrapper);
    EXPECT_EQ(RetainCount(array), 2u);
    // This balances Retain and leaves the wrapper's own reference alone, so the pointer stays
    // valid.
    wrapper->Release();
    EXPECT_EQ(RetainCount(array), 1u);
    EXPECT_EQ(wrapper->id(), array);
    {
        // The inner pool delays the release: the count is still 2 after Autorelease and falls to 1
        // when the pool's scope ends.
        platform::objc::AutoreleasePool inner;
        wrapper->Retain();
        wrapper->Autorelease();
        EXPECT_EQ(RetainCount(array), 2u);
    }
    EXPECT_EQ(RetainCount(array), 1u);
}

TEST_F(Ownership, CopiesAreRawPointersTheCallerOwns) {
    auto wrapper = New<NSObject>(NewArray(2), true);
    // Both calls return objects with a count of 1 that nobody else will release, so the raw
    // pointers must be adopted or released by the caller.
    id copy = wrapper->Copy_();
    id mutableCopy = wrapper->MutableCopy();
    ASSERT_NE(copy, nullptr);
    // The array is mutable, so copying it has to make a new object; an immutable one may answer
    // with itself.
    EXPECT_NE(copy, wrapper->id());
    EXPECT_NE(mutableCopy, wrapper->id());
    EXPECT_EQ(Count(copy), 2u);
    EXPECT_EQ(RetainCount(copy), 1u);
    EXPECT_EQ(RetainCount(mutableCopy), 1u);
    // Adopting balances them.
    auto copyWrapper = New<NSObject>(copy, true);
    auto mutableWrapper = New<NSObject>(mutableCopy, true);
    EXPECT_EQ(RetainCount(copy), 1u);
    EXPECT_EQ(RetainCount(mutableCopy), 1u);
}

TEST_F(Ownership, WrapperOfNilSendsNothingAndAnswersEmpty) {
    auto nil = New<NSObject>(nullptr, false);
    // Without an object there is nothing to retain, and the answer is a Nil reference rather than
    // the wrapper.
    EXPECT_TRUE(nil->Retain().IsNil());
    EXPECT_EQ(nil->Description(), framework::String(""));
    EXPECT_FALSE(nil->RespondsToSelector(framework::String("description")));
    EXPECT_EQ(nil->ClassObjectID(), nullptr);
    EXPECT_EQ(nil->Copy_(), nullptr);
    nil->Release();
    nil->Autorelease();
    // Adopting a null pointer is allowed and gives a wrapper of nil.
    EXPECT_EQ(New<NSObject>(nullptr, true)->id(), nullptr);
}

TEST_F(Ownership, AWrapperThatIsNotSharedCannotBeHandedOut) {
    id array = NewArray(0);
    {
        NSObject onStack(array, false);
        // Retain and VariantValue give out a counted reference to the wrapper. One on the stack is
        // not owned by any Ref, and such a reference could outlive it, so both refuse.
        EXPECT_THROW(onStack.Retain(), framework::UnsupportedOperationException);
        EXPECT_THROW(onStack.VariantValue(), framework::UnsupportedOperationException);
        // One reference is the test's and one the wrapper's. A third would mean that Retain had
        // raised the count before it threw, and the object would leak.
        EXPECT_EQ(RetainCount(array), 2u);
    }
    EXPECT_EQ(RetainCount(array), 1u);
    Send<void>(array, "release");
}

using Comparison = BridgeTest;

TEST_F(Comparison, WrappersCompareByTheirPointers) {
    id array = NewArray(0);
    // Two wrappers share one object: the first adopts the reference from NewArray, the second adds
    // its own. They are different wrappers, yet must compare as equal.
    auto a = New<NSObject>(array, true);
    auto b = New<NSObject>(array, false);
    auto other = New<NSObject>(NewArray(0), true);
    auto nil = New<NSObject>(nullptr, false);
    const Ref<NSObject> none;
    const auto pointer = static_cast<int64_t>(reinterpret_cast<intptr_t>(array));

    EXPECT_EQ(a->Operator_Compare(b), 0);
    EXPECT_TRUE(*a == *b);
    EXPECT_TRUE(Cocoa::Equals(a, b));
    // A missing wrapper and a wrapper of nil both count as address 0, so the result is the whole
    // pointer value. With the sides swapped, as in the last check of this group, the sign turns.
    EXPECT_EQ(a->Operator_Compare(none), pointer);
    EXPECT_EQ(a->Operator_Compare(nil), pointer);
    EXPECT_EQ(nil->Operator_Compare(none), 0);
    EXPECT_TRUE(Cocoa::Equals(nil, none));
    EXPECT_TRUE(Cocoa::Equals(none, nil));
    EXPECT_TRUE(Cocoa::Equals(none, none));
    EXPECT_FALSE(Cocoa::Equals(a, none));
    EXPECT_EQ(Cocoa::Compare(none, a), -pointer);

    // Which of the two arrays lies lower in memory changes from run to run, so the expected order
    // is worked out from the addresses.
    const bool below = reinterpret_cast<uintptr_t>(array) < reinterpret_cast<uintptr_t>(other->id());
    EXPECT_EQ(*a < *other, below);
    EXPECT_EQ(Cocoa::Compare(a, other) < 0, below);
    EXPECT_EQ(Cocoa::Compare(other, a) > 0, below);
    EXPECT_FALSE(*a == *other);
}

using Messages = BridgeTest;

TEST_F(Messages, DescriptionClassAndSuperclass) {
    auto text = New<NSObject>(String("caf\xC3\xA9"), false);
    EXPECT_TRUE(text->Description().EqualsB("caf\xC3\xA9"));
    auto array = New<NSObject>(NewArray(0), true);
    EXPECT_EQ(array->ClassObjectID(), object_getClass(array->id()));
    EXPECT_EQ(array->Superclass(), class_getSuperclass(object_getClass(array->id())));
    EXPECT_EQ(static_cast<id>(*array), array->id());
    EXPECT_EQ(array->NativePtr(), array->id());
}

TEST_F(Messages, RespondsToSelectorByName) {
    auto array = New<NSObject>(NewArray(0), true);
    EXPECT_TRUE(array->RespondsToSelector(framework::String("count")));
    EXPECT_TRUE(array->RespondsToSelector(String("objectAtIndex:")));
    EXPECT_FALSE(array->RespondsToSelector(framework::String("noSuchMessage")));
    // An empty name or a nil selector string gives false; asking is never an error here.
    EXPECT_FALSE(array->RespondsToSelector(framework::String("")));
    EXPECT_FALSE(array->RespondsToSelector(static_cast<id>(nullptr)));
}

TEST_F(Messages, PerformSelectorOnMainThreadWaitingAndLater) {
    id raw = NewArray(0);
    auto array = New<NSObject>(raw, true);
    auto item = New<NSObject>(String("item"), false);

    // With true as last argument the call returns after the message has run, so the count can be
    // read at once.
    array->PerformSelectorOnMainThread("addObject:", item, true);
    EXPECT_EQ(Count(raw), 1u);

    // Not waiting: GNUstep runs it at once on the main thread, or from the
    // main run loop.
    array->PerformSelectorOnMainThread("addObject:", item, false);
    id runLoop = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
    // Turns the run loop until the second item arrives, at most 100 times for 0.01 seconds, so a
    // message that never comes ends the wait after about a second and fails the check below.
    for (int i = 0; i < 100 && Count(raw) < 2; ++i) {
        Send<void(id)>(runLoop, "runUntilDate:", Send<id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", 0.01));
    }
    EXPECT_EQ(Count(raw), 2u);
}

TEST_F(Messages, PerformSelectorOnMainThreadFailures) {
    id raw = NewArray(0);
    auto array = New<NSObject>(raw, true);
    // The argument must be a real wrapper; a Nil reference is refused instead of being passed on
    // as nil.
    EXPECT_THROW(array->PerformSelectorOnMainThread("addObject:", Ref<NSObject>(), true),
                 framework::NilObjectException);
    auto item = New<NSObject>(String("item"), false);
    EXPECT_THROW(array->PerformSelectorOnMainThread("", item, true), framework::InvalidArgumentException);
    try {
        // The receiver does not know this message, and the platform's own exception must reach the
        // caller with its name intact.
        array->PerformSelectorOnMainThread("noSuchMessage:", item, true);
        ADD_FAILURE() << "no exception";
    } catch (const platform::objc::PlatformException& e) {
        EXPECT_EQ(e.Name(), "NSInvalidArgumentException");
    }
    // None of the three failed calls may have added anything.
    EXPECT_EQ(Count(raw), 0u);
}

TEST_F(Messages, VariantValueIsTheWrapperItself) {
    auto array = New<NSObject>(NewArray(0), true);
    // The Variant holds the wrapper and not a new one around the same pointer, so both the object
    // and the raw pointer can be read back from it.
    const framework::Variant value = array->VariantValue();
    EXPECT_EQ(value.Type(), framework::VariantTypes::Object);
    EXPECT_TRUE(value.ObjectValue<NSObject>() == array);
    EXPECT_EQ(value.PtrValue(), array->id());
    // Conversions reach it through the interface from any framework object.
    const Ref<framework::Object> object = array;
    // The interface is reached by a cast at run time, because code that holds a plain framework
    // object does not know that it is a wrapper.
    auto* interface = dynamic_cast<Cocoa::objHasVariantValue*>(object.Get());
    ASSERT_NE(interface, nullptr);
    EXPECT_TRUE(interface->VariantValue().ObjectValue() == array);
}

using Allocation = BridgeTest;

TEST_F(Allocation, AllocateAndInitialize) {
    // The pointer to keep is the one Initialize returns, since init may answer with another object
    // than the one allocated.
    id raw = NSObject::Initialize(NSObject::Allocate("NSMutableArray"));
    ASSERT_NE(raw, nullptr);
    auto array = New<NSObject>(raw, true);
    EXPECT_EQ(RetainCount(raw), 1u);
    EXPECT_TRUE(Cocoa::InheritsFromClass(raw, "NSMutableArray"));

    id byClass = NSObject::Initialize(NSObject::Allocate(CachedClass<"NSMutableDictionary">()));
    // The temporary wrapper adopts the dictionary and is destroyed at the end of the statement,
    // which releases it.
    New<NSObject>(byClass, true);

    EXPECT_EQ(NSObject::Allocate("NoSuchClassAnywhere"), nullptr);
    EXPECT_EQ(NSObject::Allocate(static_cast<Class>(nullptr)), nullptr);
    // As Initialize accepts null, Initialize(Allocate(name)) can be written in one go and gives
    // null for an unknown class.
    EXPECT_EQ(NSObject::Initialize(nullptr), nullptr);
}

TEST(ClassLookupTest, ClassesAreFoundByNameAndCached) {
    platform::objc::AutoreleasePool pool;
    EXPECT_EQ(NSObject::ClassRef(), objc_lookUpClass("NSObject"));
    EXPECT_EQ(Cocoa::ClassRef<"NSMutableArray">(), objc_lookUpClass("NSMutableArray"));
    // An unknown name gives null and no exception, so callers have to test the result.
    EXPECT_EQ(Cocoa::ClassRef<"NoSuchClassAnywhere">(), nullptr);
    EXPECT_EQ(Cocoa::NSClassFromString(String("NSDictionary")), objc_lookUpClass("NSDictionary"));
    EXPECT_EQ(Cocoa::NSClassFromString(framework::String("NSDictionary")), objc_lookUpClass("NSDictionary"));
    EXPECT_EQ(Cocoa::NSClassFromString(framework::String("NoSuchClassAnywhere")), nullptr);
    EXPECT_EQ(Cocoa::NSClassFromString(static_cast<id>(nullptr)), nullptr);
}

TEST(ClassLookupTest, ClassNameTreeAndInheritance) {
    platform::objc::AutoreleasePool pool;
    EXPECT_TRUE(Cocoa::ClassNameTreeForObjectPointer(nullptr).empty());
    EXPECT_FALSE(Cocoa::InheritsFromClass(nullptr, "NSObject"));

    id array = NewArray(0);
    const auto tree = Cocoa::ClassNameTreeForObjectPointer(array);
    // The list runs from the object's own class up to the root. The first name is a private
    // subclass that may differ, so the test asks the runtime for it and sets just a lower limit on
    // the length.
    ASSERT_GE(tree.size(), 3u);
    EXPECT_TRUE(tree.front().EqualsB(object_getClassName(array)));
    EXPECT_TRUE(tree.back().EqualsB("NSObject"));
    // Class names match without regard to letter case, as "nsarray" and "NSOBJECT" show.
    for (const char* name : {object_getClassName(array), "NSMutableArray", "NSArray", "nsarray", "NSOBJECT"}) {
        EXPECT_TRUE(Cocoa::InheritsFromClass(array, name)) << name;
    }
    EXPECT_FALSE(Cocoa::InheritsFromClass(array, "NSDictionary"));
    EXPECT_FALSE(Cocoa::InheritsFromClass(array, ""));
    Send<void>(array, "release");
}

TEST(PlatformStringsTest, FrameworkStringsCrossInTheirEncoding) {
    platform::objc::AutoreleasePool pool;
    // Latin-1 bytes are converted, not passed as they are.
    const framework::String latin1 = framework::String::FromBytes("caf\xE9", framework::Encodings::ISOLatin1);
    const auto string = Cocoa::MakePlatformString(latin1);
    ASSERT_TRUE(string);
    // Byte E9 is "é" in Latin-1, so the text has four characters. Coming back as UTF-8 it takes
    // five bytes, as "é" becomes C3 A9.
    EXPECT_EQ(Send<platform::objc::NSUInteger>(string.Get(), "length"), 4u);
    EXPECT_TRUE(Cocoa::StringFromPlatform(string.Get()).EqualsB("caf\xC3\xA9"));
    EXPECT_EQ(Cocoa::StringFromPlatform(nullptr).LenB(), 0u);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
