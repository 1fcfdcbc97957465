/*
 * Checks how a raw Objective-C object gets a wrapper of the fitting C++ class. Rows registered by
 * class name tie a class to a wrapper type, and NSObjectFromNSPtr goes from the object's class up
 * through its superclasses to the nearest row. The test classes and rows live as long as the
 * process, so they are made once through Classes(), which a test calls before it depends on them.
 * Further tests cover ownership, rows added after a lookup, lookups from several threads, Variants
 * as input and the guard against collections that contain themselves.
 */
#include "bridge/ObjectFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"
#include "framework/core/Dictionary.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/Send.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

using namespace bridgetest;
using Cocoa::NSObject;
using framework::New;
using framework::Ref;
using framework::Variant;
using platform::objc::Send;

namespace {

// Wrappers of three classes made here, A <- B <- C, with rows for A and B.
class WrapperA : public NSObject {
public:
    using NSObject::NSObject;
};
// As this derives from WrapperA, a cast to WrapperA succeeds for it too, so a test must ask for
// WrapperB first.
class WrapperB : public WrapperA {
public:
    using WrapperA::WrapperA;
};

Class MakeClass(Class superclass, const char* name) {
    // A class name can be registered once per process, so a class that already exists is used
    // again.
    if (Class existing = objc_lookUpClass(name)) return existing;
    platform::objc::ClassBuilder builder(superclass, name);
    return builder.Register();
}

struct MadeClasses {
    Class a, b, c;
    MadeClasses() {
        // Each class needs its superclass registered first, hence the order. The third class gets
        // no row on purpose: its objects must fall back to the row of the second.
        a = MakeClass(objc_lookUpClass("NSObject"), "hostbindFactoryA");
        b = MakeClass(a, "hostbindFactoryB");
        c = MakeClass(b, "hostbindFactoryC");
        Cocoa::RegisterWrapper<WrapperA>("hostbindFactoryA");
        // Rows are found without regard to letter case.
        Cocoa::RegisterWrapper<WrapperB>("HOSTBINDFACTORYb");
    }
};

const MadeClasses& Classes() {
    // A local static is built on the first call and never again. That matters because registering
    // the same row twice throws.
    static const MadeClasses classes;
    return classes;
}

// The caller owns the returned reference, which is why the tests pass it straight to
// StrongId::Adopt.
id Make(Class cls) { return Send<id>(Send<id>(cls, "alloc"), "init"); }

using ObjectFactory = BridgeTest;

TEST_F(ObjectFactory, MostDerivedRowThenNearest) {
    const MadeClasses& made = Classes();
    struct Case {
        Class cls;
        const char* expected;
    };
    const Case cases[] = {{made.a, "A"}, {made.b, "B"}, {made.c, "B"}};
    for (const Case& c : cases) {
        const platform::objc::StrongId object = platform::objc::StrongId::Adopt(Make(c.cls));
        // The second argument says whether the wrapper takes over the caller's reference; the
        // third asks for Nil where just NSObject's own row fits.
        const Variant v = Cocoa::NSObjectFromNSPtr(object.Get(), false, false);
        const auto wrapper = v.ObjectValue<NSObject>();
        ASSERT_FALSE(wrapper.IsNil());
        EXPECT_EQ(wrapper->id(), object.Get());
        const bool isB = dynamic_cast<WrapperB*>(wrapper.Get()) != nullptr;
        const bool isA = dynamic_cast<WrapperA*>(wrapper.Get()) != nullptr;
        // For the third class the walk finds no row, steps up to its superclass and stops at "B";
        // it must not go on to "A".
        EXPECT_EQ(isB ? "B" : isA ? "A" : "-", std::string(c.expected)) << class_getName(c.cls);
    }
}

TEST_F(ObjectFactory, ClassesWithoutRows) {
    // NSObject's own row: a plain wrapper, or Nil when asked for.
    const platform::objc::StrongId plain =
        platform::objc::StrongId::Adopt(Make(MakeClass(objc_lookUpClass("NSObject"), "hostbindFactoryPlain")));
    const auto wrapper = Cocoa::NSObjectFromNSPtr(plain.Get(), false, false).ObjectValue<NSObject>();
    ASSERT_FALSE(wrapper.IsNil());
    // Compares the exact type; a dynamic_cast would also accept a class derived from NSObject.
    EXPECT_EQ(testsupport::DynamicType(*wrapper), typeid(NSObject));
    EXPECT_TRUE(wrapper->VariantValue().ObjectValue<NSObject>() == wrapper);
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(plain.Get(), false, true).IsNil());

    // A root class other than NSObject gives Nil either way.
    const platform::objc::StrongId proxy =
        platform::objc::StrongId::Adopt(Send<id>(objc_lookUpClass("NSProxy"), "alloc"));
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(proxy.Get(), false, false).IsNil());
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(proxy.Get(), true, true).IsNil());
    // Two lookups gave Nil, one of them asked to adopt. The count is still 1, so without a wrapper
    // the caller's reference is left untouched.
    EXPECT_EQ(RetainCount(proxy.Get()), 1u);

    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(nullptr, false, false).IsNil());
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(nullptr, true, true).IsNil());
}

TEST_F(ObjectFactory, OwnershipOfTheNewWrapper) {
    const platform::objc::StrongId object = platform::objc::StrongId::Adopt(Make(Classes().c));
    ASSERT_EQ(RetainCount(object.Get()), 1u);
    {
        const Variant retained = Cocoa::NSObjectFromNSPtr(object.Get(), false, false);
        EXPECT_EQ(RetainCount(object.Get()), 2u);
    }
    EXPECT_EQ(RetainCount(object.Get()), 1u);
    // Provides the reference that the next wrapper takes over; otherwise it would release the one
    // held by the StrongId.
    Send<id>(object.Get(), "retain");
    {
        const Variant adopted = Cocoa::NSObjectFromNSPtr(object.Get(), true, false);
        // Still 2, the StrongId's reference and the adopted one; a wrapper that retained as well
        // would make it 3.
        EXPECT_EQ(RetainCount(object.Get()), 2u);
    }
    EXPECT_EQ(RetainCount(object.Get()), 1u);
}

TEST_F(ObjectFactory, DuplicateRowsAreRefused) {
    // Makes sure that the rows exist even when this test runs alone.
    Classes();
    // Differs from the registered name just in the case of its first letter, and so counts as the
    // same row.
    EXPECT_THROW(Cocoa::RegisterWrapper<WrapperA>("HostbindFactoryA"), framework::InvalidArgumentException);
    EXPECT_THROW(Cocoa::RegisterWrapper<WrapperA>("NSObject"), framework::InvalidArgumentException);
    EXPECT_THROW(Cocoa::RegisterWrapper<WrapperA>(""), framework::InvalidArgumentException);
    EXPECT_TRUE(Cocoa::IsWrapperRegistered("hostbindfactorya"));
    EXPECT_FALSE(Cocoa::IsWrapperRegistered("NSPathComponentCell"));
}

TEST_F(ObjectFactory, KeptAnswersFollowNewRows) {
    Classes();
    const Class d = MakeClass(Classes().c, "hostbindFactoryD");
    const platform::objc::StrongId object = platform::objc::StrongId::Adopt(Make(d));
    // The first lookup finds the row for the second class, two steps up, and this answer may be
    // kept for the class.
    EXPECT_NE(dynamic_cast<WrapperB*>(Cocoa::NSObjectFromNSPtr(object.Get(), false, false).ObjectValue().Get()),
              nullptr);
    class WrapperD : public WrapperB {
    public:
        using WrapperB::WrapperB;
    };
    // A nearer row now exists, so a kept answer must be given up; otherwise the next lookup would
    // still return a WrapperB that is no WrapperD.
    Cocoa::RegisterWrapper<WrapperD>("hostbindFactoryD");
    EXPECT_NE(dynamic_cast<WrapperD*>(Cocoa::NSObjectFromNSPtr(object.Get(), false, false).ObjectValue().Get()),
              nullptr);
}

TEST_F(ObjectFactory, ThreadsAgreeWithTheWalk) {
    // Classes and rows are set up before the threads start, so the threads do nothing but look up.
    const MadeClasses& made = Classes();
    const platform::objc::StrongId c = platform::objc::StrongId::Adopt(Make(made.c));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Autorelease pools belong to a thread, so each thread opens its own.
            platform::objc::AutoreleasePool pool;
            for (int i = 0; i < 2000; ++i) {
                // Each round makes and drops a wrapper, so 4 threads with 2000 rounds also retain
                // and release one shared object 8000 times.
                const Variant v = Cocoa::NSObjectFromNSPtr(c.Get(), false, false);
                if (dynamic_cast<WrapperB*>(v.ObjectValue().Get()) == nullptr) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ObjectFactory, VariantsThatConvertWithoutARegisteredKind) {
    // A wrapper comes back as itself.
    const platform::objc::StrongId object = platform::objc::StrongId::Adopt(Make(Classes().a));
    auto wrapper = framework::New<NSObject>(object.Get(), false);
    EXPECT_TRUE(Cocoa::NSObjectFromVariant(Variant(wrapper)).ObjectValue<NSObject>() == wrapper);
    // Any other framework object gives Nil; a Single is no kind at all.
    struct Plain : framework::Object {};
    EXPECT_TRUE(Cocoa::NSObjectFromVariant(Variant(framework::New<Plain>())).IsNil());
    EXPECT_THROW(Cocoa::NSObjectFromVariant(Variant(1.5f)), framework::TypeMismatchException);
    // Address 8 points to no object, so a bare pointer has to be refused by its kind, before any
    // message is sent to it.
    EXPECT_THROW(Cocoa::NSObjectFromVariant(Variant(reinterpret_cast<void*>(8))), framework::TypeMismatchException);
}

TEST(CollectionConversion, RefusesACollectionInsideItself) {
    // The integers serve just for their addresses, which stand for two collections.
    int outer = 0, inner = 0;
    {
        // The guard marks its address for as long as it lives, so the nested scopes here play the
        // part of nested conversions.
        Cocoa::CollectionConversion first(&outer);
        {
            Cocoa::CollectionConversion second(&inner);
            try {
                // The outer collection is two levels up, so the guard has to look at the whole
                // chain of running conversions and not just at the innermost one.
                Cocoa::CollectionConversion again(&outer);
                ADD_FAILURE() << "a collection inside itself was accepted";
            } catch (const framework::InvalidArgumentException& e) {
                EXPECT_EQ(e.Message(), "A collection that contains itself cannot be converted.");
            }
        }
        // Met again after its first conversion ended, not inside itself.
        Cocoa::CollectionConversion sibling(&inner);
    }
    // The first guard has ended and taken its mark away, so the same collection can be converted
    // again.
    Cocoa::CollectionConversion later(&outer);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
