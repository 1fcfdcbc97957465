/*
 * Checks tuples built from pair chains, Objective-C classes made at run time from such tuples, and
 * the table that leads from a delegate object to its C++ owner. A method spec is a tuple of
 * selector, implementation and type encoding. A message to the delegate runs the implementation,
 * which looks up the owner by the delegate's address and works on it. The failure tests pin down
 * how much of a class is left when making it stops half way, and the last test looks owners up
 * from a second thread while entries change.
 */
#include "bridge/DelegateClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "bridge/LibraryExceptions.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using namespace bridgetest;
using framework::MakePair;
using framework::New;
using framework::PairChain;
using framework::Ref;
using framework::Variant;
using platform::objc::Send;

namespace {

// --- tuples ---

Ref<Tuple> Of(std::vector<Variant> elements) { return New<Tuple>(std::move(elements)); }

// Only the right-hand side of a pair is unfolded into further elements, so how a chain is nested
// decides the count.
TEST(Tuple, FromPairChains) {
    const auto three = MakeTuple(PairChain("a", "b", "c"));
    ASSERT_EQ(three->Count(), 3);
    EXPECT_EQ((*three)[0].StringValue(), "a");
    EXPECT_EQ((*three)[2].StringValue(), "c");

    // (a : b) : c keeps the left pair as one element.
    const auto nested = MakeTuple(MakePair(Variant(MakePair("a", "b")), "c"));
    ASSERT_EQ(nested->Count(), 2);
    EXPECT_TRUE((*nested)[0].ObjectValue().IsA<framework::Pair>());

    // A nil at the end is an element like the others and does not end the chain: the count stays
    // 3.
    const auto nilEnd = MakeTuple(PairChain("a", "b", Variant()));
    ASSERT_EQ(nilEnd->Count(), 3);
    EXPECT_TRUE((*nilEnd)[2].IsNil());

    // A null pair gives an empty tuple instead of raising.
    EXPECT_EQ(MakeTuple(Ref<framework::Pair>())->Count(), 0);
    EXPECT_EQ(MakeTuple(MakePair(1, 2))->Count(), 2);
}

TEST(Tuple, Subscripts) {
    const auto empty = Of({});
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_THROW((*empty)[0], framework::OutOfBoundsException);
    const auto two = Of({1, 2});
    // Valid subscripts run from 0 to Count() - 1, so with two elements both -1 and 2 raise.
    EXPECT_THROW((*two)[-1], framework::OutOfBoundsException);
    EXPECT_THROW((*two)[2], framework::OutOfBoundsException);
    EXPECT_EQ((*two)[1].Int64Value(), 2);
}

TEST(Tuple, Order) {
    struct Case {
        std::vector<Variant> left, right;
        int64_t expected;
    };
    // Length decides before content: {"z", "z"} sorts before {1, 2, 0} because 2 < 3, and its
    // elements do not matter. With equal lengths the first difference decides, so {1, 3} follows
    // {1, 2}. "a" comes before "B" although its character code is higher (97 against 66), so
    // strings are not ordered by code.
    const Case cases[] = {
        {{1, 2}, {1, 2, 0}, -1}, {{"z", "z"}, {1, 2, 0}, -1}, {{1, 3}, {1, 2}, 1},
        {{1, 2}, {1, 2}, 0},     {{}, {}, 0},                 {{"a"}, {"B"}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Of(c.left)->Operator_Compare(Of(c.right).Get()), c.expected);
    // Even an empty tuple sorts after null.
    EXPECT_EQ(Of({})->Operator_Compare(nullptr), 1);
}

// --- delegate classes ---

std::string UniqueName(const char* stem) {
    // Class names are global to the process and the classes made here stay registered, so each
    // call takes a fresh number; a repeated name would make MakeDelegateClass fail.
    static std::atomic<int> counter{0};
    return std::string("hostbindTest") + stem + std::to_string(counter++);
}

// The delegate's handler, reached through the owner table.
struct Owner : framework::Object {
    std::vector<std::string> received;
    bool raise = false;
};

// Has only the Objective-C receiver to go by, so it asks the table for the owner on each call. A
// message that comes after the owner's death finds nil and is dropped.
void Received(id self, SEL, id text) {
    auto owner = Cocoa::OwnerTable::OwnerAs<Owner>(self);
    if (owner.IsNil()) return;
    if (owner->raise) throw hostbindException("from the delegate");
    owner->received.push_back(platform::objc::StringToUTF8(text));
}

long Answer(id, SEL) { return 42; }

// The type string must match the implementation's signature: in "v@:@" the result is void,
// followed by the receiver, the selector and one object; "q@:" returns a 64-bit integer and takes
// no further argument.
Ref<Tuple> MethodSpec(const char* selector, IMP implementation, const char* types) {
    return MakeTuple(PairChain(selector, reinterpret_cast<void*>(implementation), types));
}

using DelegateClass = BridgeTest;

TEST_F(DelegateClass, GNUstepCallsItsMethodsAndExceptionsStopAtTheEdge) {
    const std::string name = UniqueName("Delegate");
    const Class cls = Cocoa::MakeDelegateClass(
        name, "NSObject",
        {MethodSpec("received:", platform::objc::Implementation<&Received>(), "v@:@"),
         MethodSpec("answer", platform::objc::Implementation<&Answer>(), "q@:")},
        {"NSCopying"});
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(objc_lookUpClass(name.c_str()), cls);
    EXPECT_TRUE(class_conformsToProtocol(cls, objc_getProtocol("NSCopying")));

    // alloc and init hand over an owned reference, so it is adopted.
    const platform::objc::StrongId delegate =
        platform::objc::StrongId::Adopt(Send<id>(Send<id>(cls, "alloc"), "init"));
    auto owner = New<Owner>();
    Cocoa::OwnerTable::Enter(delegate.Get(), *owner);

    // GNUstep sends the message itself, as it sends delegate messages.
    Send<void(SEL, id)>(delegate.Get(), "performSelector:withObject:", platform::objc::Selector("received:"),
                        String("hello"));
    EXPECT_EQ(owner->received, std::vector<std::string>{"hello"});
    EXPECT_EQ(Send<long>(delegate.Get(), "answer"), 42);

    std::vector<std::string> handled;
    // The handler writes to the local list by reference, so the previous one must be put back
    // before this test returns.
    auto previous = platform::objc::SetUnhandledExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const framework::RuntimeException& r) {
            handled.push_back(r.Message());
        }
    });
    owner->raise = true;
    // The exception is thrown below GNUstep's own frames. It must be caught at the
    // implementation's edge and passed to the handler, not unwind through performSelector.
    EXPECT_NO_THROW(Send<void(SEL, id)>(delegate.Get(), "performSelector:withObject:",
                                        platform::objc::Selector("received:"), String("again")));
    platform::objc::SetUnhandledExceptionHandler(previous);
    EXPECT_EQ(handled, std::vector<std::string>{"from the delegate"});

    // Once the owner is gone the delegate reaches nobody.
    owner->raise = false;
    // Drops the only reference while the table entry still stands: the entry does not keep its
    // owner alive, and the lookup now gives nil.
    owner = Ref<Owner>();
    EXPECT_NO_THROW(Send<void(SEL, id)>(delegate.Get(), "performSelector:withObject:",
                                        platform::objc::Selector("received:"), String("late")));
    // The entry is removed while the delegate still lives, since its address is the key and could
    // later belong to another object.
    Cocoa::OwnerTable::Leave(delegate.Get());
}

TEST_F(DelegateClass, WithoutMethodsItHasItsSuperclasssOnly) {
    const Class cls = Cocoa::MakeDelegateClass(UniqueName("Empty"), "NSObject", {});
    ASSERT_NE(cls, nullptr);
    // Starts at 99 so that a 0 afterwards must have been written by the call. The list covers the
    // class's own methods, not inherited ones; it is null when empty, which free accepts.
    unsigned int count = 99;
    Method* methods = class_copyMethodList(cls, &count);
    std::free(methods);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(class_getSuperclass(cls), objc_lookUpClass("NSObject"));
}

// Other exception types pass through and fail the calling test, while a body that raises nothing
// yields a text that matches no expected message.
std::string MessageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const hostbindException& e) {
        EXPECT_EQ(e.ErrorNumber(), -1);
        return e.Message();
    }
    return "(nothing raised)";
}

TEST_F(DelegateClass, Failures) {
    const IMP imp = platform::objc::Implementation<&Answer>();
    const std::string taken = UniqueName("Taken");
    Cocoa::MakeDelegateClass(taken, "NSObject", {});
    EXPECT_EQ(MessageOf([&] { Cocoa::MakeDelegateClass(taken, "NSObject", {}); }),
              "Could not create new class " + taken);
    const std::string orphan = UniqueName("Orphan");
    EXPECT_EQ(MessageOf([&] { Cocoa::MakeDelegateClass(orphan, "NoSuchSuperclass", {}); }),
              "Could not create new class " + orphan);
    EXPECT_EQ(objc_lookUpClass(orphan.c_str()), nullptr);

    // The protocol does not exist at run time here.
    const std::string menu = UniqueName("Menu");
    // Protocols are added after the class is registered and before its methods, so a failure here
    // leaves a class without "answer".
    EXPECT_EQ(MessageOf([&] {
                  Cocoa::MakeDelegateClass(menu, "NSObject", {MethodSpec("answer", imp, "q@:")}, {"NSMenuDelegate"});
              }),
              "Could not add protocol NSMenuDelegate to class " + menu);
    ASSERT_NE(objc_lookUpClass(menu.c_str()), nullptr);  // registered, without the method
    EXPECT_FALSE(class_respondsToSelector(objc_lookUpClass(menu.c_str()), platform::objc::Selector("answer")));

    // The second of three methods repeats the first selector.
    const std::string twice = UniqueName("Twice");
    EXPECT_EQ(MessageOf([&] {
                  Cocoa::MakeDelegateClass(twice, "NSObject",
                                           {MethodSpec("answer", imp, "q@:"), MethodSpec("answer", imp, "q@:"),
                                            MethodSpec("other", imp, "q@:")});
              }),
              "Could not add delegate method(s) to new class " + twice);
    // Adding stops at the first failure and takes nothing back: the first "answer" stays, the
    // repeated one raises, and "other" is never reached.
    const Class cls = objc_lookUpClass(twice.c_str());
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(class_respondsToSelector(cls, platform::objc::Selector("answer")));
    EXPECT_FALSE(class_respondsToSelector(cls, platform::objc::Selector("other")));

    EXPECT_THROW(Cocoa::MakeDelegateClass(UniqueName("Nil"), "NSObject", {Ref<Tuple>()}), framework::NilObjectException);
    // This spec has two elements, so reading its third, the type encoding, is out of bounds.
    EXPECT_THROW(Cocoa::MakeDelegateClass(UniqueName("Short"), "NSObject", {MakeTuple(MakePair("answer", 1))}),
                 framework::OutOfBoundsException);
}

// The main thread enters, replaces and removes owners while the reader looks up the same eight
// keys. The keys are plain numbers cast to pointers, which works because the table uses them as
// addresses only and sends them no messages.
TEST(OwnerTable, OwnersComeAndGoWhileLookedUp) {
    std::vector<Ref<Owner>> owners;
    for (int i = 0; i < 8; ++i) owners.push_back(New<Owner>());
    std::atomic<bool> stop{false};
    std::atomic<long> found{0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (uintptr_t key = 1; key <= 8; ++key) {
                if (!Cocoa::OwnerTable::Owner(reinterpret_cast<void*>(key)).IsNil()) ++found;
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        for (uintptr_t key = 1; key <= 8; ++key) Cocoa::OwnerTable::Enter(reinterpret_cast<void*>(key), *owners[key - 1]);
        // The slot moves on with the round: round 0 replaces owner 0, round 9 owner 1. The next
        // round enters the replacement under the same key.
        owners[round % 8] = New<Owner>();  // one owner dies while its entry stands
        for (uintptr_t key = 1; key <= 8; ++key) Cocoa::OwnerTable::Leave(reinterpret_cast<void*>(key));
    }
    // The reader loops until it sees this flag, so it must be set before the join.
    stop = true;
    reader.join();
    EXPECT_TRUE(Cocoa::OwnerTable::Owner(reinterpret_cast<void*>(1)).IsNil());
    // An owner that was not made with New is refused when it is entered, not at a later lookup.
    EXPECT_THROW(Cocoa::OwnerTable::Enter(reinterpret_cast<void*>(1), *std::make_unique<Owner>()),
                 framework::UnsupportedOperationException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
