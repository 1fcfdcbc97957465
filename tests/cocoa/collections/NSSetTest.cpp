// NSSet and NSPredicate, GNUstep as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSSet.h"
#include "cocoa/system/NSLocale.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSArray;
using Cocoa::NSObject;
using Cocoa::NSPredicate;
using Cocoa::NSSet;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Str yields a bare platform object for Send arguments, Obj a wrapper for calls on the wrapped
// classes. Both are constant function pointers, so they are called like functions.
constexpr auto Str = &wrapperchecks::PlatformString;
constexpr auto Obj = &wrapperchecks::PlatformStringObject;

// A set promises no order, so member lists are compared only after sorting. The sort is by UTF-8
// bytes, which puts "apple" before "avocado" before "banana".
std::vector<std::string> Sorted(const Ref<NSArray>& array) {
    std::vector<std::string> texts;
    for (const String& s : array->StringValues()) texts.push_back(s.ToUTF8());
    std::sort(texts.begin(), texts.end());
    return texts;
}

using Texts = std::vector<std::string>;

class NSSetTest : public ::testing::Test {
protected:
    // Declared before fruit_, so it is built first and destroyed last: objects autoreleased while
    // the set is made land in this pool, and fruit_ gives up its reference before the pool drains.
    // Swapping the two members would break that order.
    platform::objc::AutoreleasePool pool_;
    // Two of the three members begin with "a"; the predicate test counts on that split.
    const Ref<NSSet> fruit_ = NSSet::CreateWithObjects({Obj("apple"), Obj("banana"), Obj("avocado")});
};

// A suite name of its own is needed because GoogleTest refuses to mix TEST and TEST_F under one
// name.
TEST(NSSetReferences, EveryConstructorAndFactoryHoldsOneReference) {
    const Ref<NSArray> array = NSArray::CreateFromArrayOfStrings({"a", "b"});
    const Ref<NSSet> source = New<NSSet>(array);
    // Detach gives up the string's reference and true makes the wrapper take it over. Objects that
    // come from the platform's convenience constructors are wrapped with false instead, as the
    // caller owns no reference to them.
    const Ref<NSObject> element = New<NSObject>(platform::objc::MakeString("e").Detach(), true);
    struct Case {
        const char* what;
        std::function<Ref<NSSet>()> make;
    };
    // The lambdas capture array, source and element by reference and run only in the loop below,
    // so those three must stay in scope until it ends.
    const std::vector<Case> cases = {
        {"array", [&] { return New<NSSet>(array); }},
        {"objects", [&] { return New<NSSet>(std::vector<Ref<NSObject>>{element}); }},
        {"set", [&] { return New<NSSet>(source); }},
        {"set, copy", [&] { return New<NSSet>(source, true); }},
        {"CreateWithArray", [&] { return NSSet::CreateWithArray(array); }},
        {"CreateWithObjects", [&] { return NSSet::CreateWithObjects({element}); }},
        {"SetByAddingObject", [&] { return source->SetByAddingObject(element); }},
    };
    // The made wrapper goes straight in as a temporary, so no named Ref in this test adds a
    // reference to the count.
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

TEST_F(NSSetTest, QueriesAndDerivedSetsAgainstThePlatform) {
    EXPECT_EQ(fruit_->Count(), 3u);
    EXPECT_EQ(Sorted(fruit_->AllObjects()), (Texts{"apple", "avocado", "banana"}));
    EXPECT_TRUE(fruit_->ContainsObject(Obj("banana")));
    EXPECT_FALSE(fruit_->ContainsObject(Obj("cherry")));
    const Ref<NSObject> any = fruit_->AnyObject();
    EXPECT_EQ(testsupport::DynamicType(*any), typeid(NSObject));  // a plain wrapper, not a string's
    EXPECT_TRUE(fruit_->ContainsObject(any));
    EXPECT_EQ(testsupport::DynamicType(*Cocoa::NSObjectFromNSPtr(fruit_->id(), false, false).ObjectValue<NSObject>()),
              typeid(NSObject));

    const Ref<NSSet> a = NSSet::CreateWithObject(Obj("apple"));
    EXPECT_TRUE(a->IsSubsetOf(fruit_));
    EXPECT_FALSE(fruit_->IsSubsetOf(a));
    EXPECT_TRUE(fruit_->Intersects(a));
    // The copy is a different wrapper of an equal set, so this compares members and not identity.
    EXPECT_TRUE(fruit_->IsEqual(New<NSSet>(fruit_)));
    EXPECT_EQ(fruit_->SetByAddingObject(Obj("cherry"))->Count(), 4u);
    // "apple" is already a member and only "fig" is new, so 3 + 1 = 4. In the next line the one
    // member of a is a duplicate and the count stays 3.
    EXPECT_EQ(fruit_->SetByAddingObjectsFromArray(NSArray::CreateFromArrayOfStrings({"apple", "fig"}))->Count(), 4u);
    EXPECT_EQ(fruit_->SetByAddingObjectsFromSet(a)->Count(), 3u);
    const auto predicate = New<NSPredicate>(
        Send<id(id)>(CachedClass<"NSPredicate">(), "predicateWithFormat:", Str("SELF BEGINSWITH 'a'")), false);
    EXPECT_EQ(Sorted(fruit_->FilteredSet(predicate)->AllObjects()), (Texts{"apple", "avocado"}));
    EXPECT_EQ(fruit_->Count(), 3u);  // the derived sets are new
    // NO asks for descending order on the strings themselves, hence banana, avocado, apple below.
    const id descriptor =
        Send<id(id, BOOL)>(CachedClass<"NSSortDescriptor">(), "sortDescriptorWithKey:ascending:", Str("self"), NO);
    EXPECT_EQ(fruit_->SortedArray(NSArray::CreateWithObject(New<NSObject>(descriptor, false)))->StringValues(),
              (std::vector<String>{"banana", "avocado", "apple"}));
    std::vector<std::string> enumerated;
    const auto enumerator = fruit_->Enumerator();
    while (const id next = enumerator->NextObject()) enumerated.push_back(platform::objc::StringToUTF8(next));
    // Only the number of steps is checked, since the order of enumeration is not fixed. The loop
    // ends at the nil that NextObject gives after the last member.
    EXPECT_EQ(enumerated.size(), 3u);
    EXPECT_FALSE(fruit_->Description(Ref<Cocoa::NSLocale>()).Bytes().empty());
    EXPECT_EQ(fruit_->Description(Ref<Cocoa::NSLocale>()), fruit_->Description());

    // Key-value coding over the members.
    const Ref<NSObject> lengths = fruit_->Value("length");
    EXPECT_EQ(testsupport::DynamicType(*lengths), typeid(NSObject));
    // The lengths 5, 6 and 7 differ; equal ones would collapse in a set of results and lower this
    // count.
    EXPECT_EQ(Send<NSUInteger>(lengths->id(), "count"), 3u);
    // Two members (unequal, or the set would hold one).
    const id first = Send<id(id, id)>(CachedClass<"NSMutableDictionary">(), "dictionaryWithObject:forKey:", Str("1"), Str("n"));
    const id second = Send<id(id, id)>(CachedClass<"NSMutableDictionary">(), "dictionaryWithObject:forKey:", Str("2"), Str("n"));
    const auto dictionaries = NSSet::CreateWithObjects({New<NSObject>(first, false), New<NSObject>(second, false)});
    // With two arguments Value writes: the entry is set on each member. The members must therefore
    // be mutable dictionaries, and first and second still point at them, so the change can be read
    // back directly.
    dictionaries->Value("mark", Obj("set"));
    EXPECT_EQ(platform::objc::StringToUTF8(Send<id(id)>(first, "objectForKey:", Str("mark"))), "set");
    EXPECT_EQ(platform::objc::StringToUTF8(Send<id(id)>(second, "objectForKey:", Str("mark"))), "set");
}

TEST_F(NSSetTest, MakeObjectsPerformSelector) {
    // Mutable strings, because appendString: changes the receiver in place and the effect is then
    // visible through one and two. Their texts differ so that the set keeps both.
    const id one = Send<id(id)>(CachedClass<"NSMutableString">(), "stringWithString:", Str("x"));
    const id two = Send<id(id)>(CachedClass<"NSMutableString">(), "stringWithString:", Str("y"));
    const auto set = NSSet::CreateWithObjects({New<NSObject>(one, false), New<NSObject>(two, false)});
    set->MakeObjectsPerformSelector("appendString:", Obj("!"));
    EXPECT_EQ(platform::objc::StringToUTF8(one), "x!");
    EXPECT_EQ(platform::objc::StringToUTF8(two), "y!");
    set->MakeObjectsPerformSelector("description");
    // An empty selector name is refused by the wrapper's own exception, in the form with an
    // argument as well as the one without.
    EXPECT_THROW(set->MakeObjectsPerformSelector(""), framework::InvalidArgumentException);
    EXPECT_THROW(set->MakeObjectsPerformSelector("", Obj("!")), framework::InvalidArgumentException);
    EXPECT_ANY_THROW(set->MakeObjectsPerformSelector("noSuchMessage"));  // the platform's, caught
}

TEST_F(NSSetTest, AbsentArgumentsAndEmptyLists) {
    // An empty list: a wrapper of nil, and Nil from the factory.
    const Ref<NSSet> none = New<NSSet>(std::vector<Ref<NSObject>>{});
    // The constructor still gives a wrapper, though it holds nil, so the calls below can be made
    // on it and answer zero, false or Nil. The factory gives no wrapper at all.
    EXPECT_EQ(none->id(), nullptr);
    EXPECT_TRUE(NSSet::CreateWithObjects({}).IsNil());
    EXPECT_EQ(none->Count(), 0u);
    EXPECT_TRUE(none->AllObjects().IsNil());
    EXPECT_TRUE(none->AnyObject().IsNil());
    EXPECT_TRUE(none->Enumerator().IsNil());
    EXPECT_FALSE(none->ContainsObject(Obj("a")));
    EXPECT_TRUE(NSSet::Create()->AnyObject().IsNil());
    // An absent element anywhere in a list, the last included.
    for (const Ref<NSObject>& absent : {Ref<NSObject>(), wrapperchecks::WrapperOfNil<NSObject>()}) {
        // The absent element stands last here and first in the next line, so a check that stopped
        // early at either end would be caught.
        EXPECT_THROW(New<NSSet>(std::vector<Ref<NSObject>>{Obj("a"), absent}), framework::NilObjectException);
        EXPECT_THROW(NSSet::CreateWithObjects({absent, Obj("a")}), framework::NilObjectException);
        EXPECT_THROW(NSSet::CreateWithObject(absent), framework::NilObjectException);
        EXPECT_THROW(fruit_->SetByAddingObject(absent), framework::NilObjectException);
        EXPECT_FALSE(fruit_->ContainsObject(absent));
        // Unlike an absent element, an absent argument is accepted: the message is still sent and
        // nothing is thrown.
        fruit_->MakeObjectsPerformSelector("description", absent);
    }
    for (const Ref<NSSet>& absent : {Ref<NSSet>(), wrapperchecks::WrapperOfNil<NSSet>()}) {
        // Copying from an absent set gives an empty set and not an exception, with or without the
        // copy flag.
        EXPECT_EQ(New<NSSet>(absent)->Count(), 0u);
        EXPECT_EQ(New<NSSet>(absent, true)->Count(), 0u);
        EXPECT_EQ(NSSet::CreateWithSet(absent)->Count(), 0u);
        EXPECT_FALSE(fruit_->Intersects(absent));
        EXPECT_FALSE(fruit_->IsEqual(absent));
        EXPECT_FALSE(fruit_->IsSubsetOf(absent));
        EXPECT_EQ(fruit_->SetByAddingObjectsFromSet(absent)->Count(), 3u);
    }
    EXPECT_EQ(New<NSSet>(Ref<NSArray>())->Count(), 0u);
    EXPECT_EQ(NSSet::CreateWithArray(Ref<NSArray>())->Count(), 0u);
    EXPECT_EQ(fruit_->SetByAddingObjectsFromArray(Ref<NSArray>())->Count(), 3u);
    fruit_->FilteredSet(Ref<NSPredicate>());  // the platform's answer, whatever it is
    EXPECT_EQ(fruit_->Count(), 3u);
    // Without sort descriptors all three members still come back; their order is left unchecked.
    EXPECT_EQ(fruit_->SortedArray(Ref<NSArray>())->Count(), 3u);
    // Here the Ref itself is Nil, so there is no wrapper to answer. A wrapper of nil, as in none
    // above, counts 0 instead.
    EXPECT_THROW(Ref<NSSet>()->Count(), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
