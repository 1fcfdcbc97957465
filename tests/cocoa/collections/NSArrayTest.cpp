// NSArray, NSMutableArray and NSEnumerator, GNUstep as the oracle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../../support/TempFolder.h"
#include "../WrapperChecks.h"
#include "bridge/VersionGates.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/NSIndexSet.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "corefoundation/CFArray.h"
#include "framework/core/Dictionary.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSArray;
using Cocoa::NSEnumerator;
using Cocoa::NSMutableArray;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

using wrapperchecks::ExpectNilObject;
// The string is autoreleased, so it is valid only while the caller's pool is open; the fixture's
// pool_ provides that.
constexpr auto Str = &wrapperchecks::PlatformString;

// Each call makes a new platform string in a plain NSObject wrapper. Equal text therefore does not
// mean the same object, a difference that the identity checks rely on.
constexpr auto Obj = &wrapperchecks::PlatformStringObject;

// A wrapper that exists but holds no platform object. The tests treat it as a second form of
// absence beside a Nil reference, because a member has to check for each of them separately.
template <class W>
Ref<W> NilWrapper() {
    return wrapperchecks::WrapperOfNil<W>();
}

// The texts of a platform array, read with raw sends.
std::vector<std::string> Texts(id array) {
    // The array is read without the wrapper's own readers, so a fault in those cannot hide itself
    // in the expected values. The elements must be strings.
    std::vector<std::string> texts;
    const auto count = Send<NSUInteger>(array, "count");
    for (NSUInteger i = 0; i < count; ++i) {
        texts.push_back(platform::objc::StringToUTF8(Send<id(NSUInteger)>(array, "objectAtIndex:", i)));
    }
    return texts;
}

using Texts_t = std::vector<std::string>;

// The pool is declared before the array, so it is opened first and closed last. The strings that
// Obj makes for abc_ wait in it, and so do autoreleased answers during a test.
class NSArrayTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
    const Ref<NSArray> abc_ = NSArray::CreateWithObjects({Obj("a"), Obj("b"), Obj("c")});
};

// This uses no fixture and opens no pool, because ExpectSoleReference counts references: one
// waiting in a pool would raise the count from 1 to 2.
TEST(NSArrayReferences, EveryConstructorAndFactoryHoldsOneReference) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "list.plist";
    const Ref<NSArray> source = NSArray::CreateFromArrayOfStrings({"x", "y"});
    // The file rows below read this list, so it has to be written first; if that fails, the test
    // stops here.
    ASSERT_TRUE(source->Write(New<FolderItem>(path), true));
    const Ref<FolderItem> file = New<FolderItem>(path);
    // MakeString yields an owned string, Detach hands that reference over, and the wrapper made
    // with true takes it. Nothing is left in a pool, unlike with Obj, which would need one.
    const Ref<NSObject> element = New<NSObject>(platform::objc::MakeString("e").Detach(), true);
    struct Case {
        const char* what;
        std::function<Ref<NSArray>()> make;
    };
    // source stays alive through all rows. A row that answered with source's own platform object
    // would have a count of 2, so each row also proves that it made a new array. The mutable rows
    // are turned into NSArray references to fit the one table.
    const std::vector<Case> cases = {
        {"file", [&] { return New<NSArray>(file); }},
        {"array", [&] { return New<NSArray>(source); }},
        {"array, copy", [&] { return New<NSArray>(source, true); }},
        {"objects", [&] { return New<NSArray>(std::vector<Ref<NSObject>>{element}); }},
        {"strings", [] { return New<NSArray>(std::vector<String>{"s"}); }},
        {"CreateFromArrayOfStrings", [] { return NSArray::CreateFromArrayOfStrings({"t"}); }},
        {"CreateFromObjectsArray", [] { return NSArray::CreateFromObjectsArray(Variant(std::vector<int64_t>{1})); }},
        {"CreateWithArray", [&] { return NSArray::CreateWithArray(source); }},
        {"CreateWithFile", [&] { return NSArray::CreateWithFile(file); }},
        {"Copy", [&] { return Ref<NSArray>(New<NSMutableArray>(source))->Copy(); }},
        {"Subarray", [&] { return source->Subarray({0, 1}); }},
        {"mutable", [] { return Ref<NSArray>(New<NSMutableArray>()); }},
        {"mutable, capacity", [] { return Ref<NSArray>(New<NSMutableArray>(uint32_t{4})); }},
        {"mutable, file", [&] { return Ref<NSArray>(New<NSMutableArray>(file)); }},
        {"mutable, array", [&] { return Ref<NSArray>(New<NSMutableArray>(source)); }},
        {"mutable, objects", [&] { return Ref<NSArray>(New<NSMutableArray>(std::vector<Ref<NSObject>>{element})); }},
        {"mutable, strings", [] { return Ref<NSArray>(New<NSMutableArray>(std::vector<String>{"u"})); }},
        {"mutable CreateWithCapacity", [] { return Ref<NSArray>(NSMutableArray::CreateWithCapacity(2)); }},
    };
    // The object is made in the call itself, so the parameter holds the only wrapper reference. If
    // the table or a local variable kept another, clearing the parameter would not release the
    // object.
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

TEST_F(NSArrayTest, ReadersAgainstThePlatform) {
    EXPECT_EQ(abc_->Count(), 3u);
    EXPECT_EQ(Texts(abc_->id()), (Texts_t{"a", "b", "c"}));
    EXPECT_EQ(platform::objc::StringToUTF8(abc_->Value(1)), "b");
    EXPECT_EQ(platform::objc::StringToUTF8(abc_->LastValue()), "c");
    EXPECT_EQ(abc_->Join(", "), "a, b, c");
    EXPECT_EQ(abc_->StringValues(), (std::vector<String>{"a", "b", "c"}));
    EXPECT_EQ(abc_->ToStrings(), (std::vector<String>{"a", "b", "c"}));
    EXPECT_EQ(abc_->IndexOf(Obj("b")), 1u);
    // 4294967295, the largest 32-bit value, is the answer for not found.
    EXPECT_EQ(abc_->IndexOf(Obj("z")), 4294967295u);
    // The range starts at 1 and covers "b" and "c", so the "a" at index 0 lies outside the search.
    EXPECT_EQ(abc_->IndexOf(Obj("a"), {1, 2}), 4294967295u);
    // Identity compares the platform pointers. A second wrapper around the element itself is
    // found, while a new string with the equal text "c" is not.
    EXPECT_EQ(abc_->IndexOfObjectIdentical(New<NSObject>(abc_->Value(2), false)), 2u);
    EXPECT_EQ(abc_->IndexOfObjectIdentical(Obj("c")), 4294967295u);
    EXPECT_TRUE(abc_->ContainsObject(Obj("c")));
    EXPECT_FALSE(abc_->ContainsObject(Obj("d")));
    EXPECT_TRUE(abc_->IsEqual(NSArray::CreateFromArrayOfStrings({"a", "b", "c"})));
    EXPECT_FALSE(abc_->IsEqual(Ref<NSArray>()));
    EXPECT_EQ(Texts(abc_->Subarray({1, 2})->id()), (Texts_t{"b", "c"}));
    // The indexes become a set, so their order is lost: asking for 2 and 0 gives "a" before "c".
    EXPECT_EQ(Texts(abc_->Values(std::vector<uint32_t>{2, 0})->id()), (Texts_t{"a", "c"}));
    EXPECT_EQ(abc_->Values(std::vector<uint32_t>{})->Count(), 0u);
    EXPECT_EQ(Texts(abc_->ArrayByAddingObject(Obj("d"))->id()), (Texts_t{"a", "b", "c", "d"}));
    EXPECT_EQ(abc_->ArrayByAddingObjectsFromArray(abc_)->Count(), 6u);
    // Adding the elements of a Nil array gives a copy with the same three elements instead of an
    // exception.
    EXPECT_EQ(abc_->ArrayByAddingObjectsFromArray(Ref<NSArray>())->Count(), 3u);
    EXPECT_EQ(abc_->Count(), 3u);  // the derived arrays are new

    // The block holds the bare element pointers, 8 bytes each. Two elements take 16 bytes, with
    // index 1 at offset 0 and index 2 at offset 8.
    const Ref<framework::MemoryBlock> block = abc_->ValuesArray({1, 2});
    ASSERT_EQ(block->Size(), 16);
    EXPECT_EQ(reinterpret_cast<id>(block->UInt64Value(0)), abc_->Value(1));
    EXPECT_EQ(reinterpret_cast<id>(block->UInt64Value(8)), abc_->Value(2));
    // Location 3 equals the count, which is allowed with length 0 and gives an empty block. The
    // range {4, 0} is refused in the bounds test.
    EXPECT_EQ(abc_->ValuesArray({3, 0})->Size(), 0);
    // Plain wrappers from Values, the class's wrapper from NSValue.
    const auto plain = abc_->Values(NSRange{0, 3});
    ASSERT_EQ(plain.size(), 3u);
    // The exact class is compared, since a derived wrapper would also pass as an NSObject.
    EXPECT_EQ(testsupport::DynamicType(*plain[0]), typeid(NSObject));
    EXPECT_EQ(plain[2]->id(), abc_->Value(2));
    EXPECT_EQ(abc_->ToObjects().size(), 3u);
    EXPECT_NE(abc_->NSValue(0).ObjectValue<NSObject>().As<Cocoa::NSString>(), nullptr);

    // The CFArray is the same platform object.
    const Ref<CoreFoundation::CFArray> cf = abc_->ToCFArray();
    EXPECT_EQ(cf->Reference(), abc_->id());
    // Going to a CFArray and back wraps the same pointer both ways, so no elements are copied.
    EXPECT_EQ(New<NSArray>(cf)->id(), abc_->id());
    EXPECT_EQ(cf->Count(), 3);
}

TEST_F(NSArrayTest, BoundsAreCheckedBeforeAnythingIsSent) {
    const Ref<NSArray> empty = NSArray::Create();
    EXPECT_EQ(empty->Count(), 0u);
    EXPECT_EQ(empty->LastValue(), nullptr);
    // With no platform object the readers answer as a message to nil does, with 0 or nil, and
    // check no bounds.
    const Ref<NSArray> ofNil = NilWrapper<NSArray>();
    EXPECT_EQ(ofNil->Count(), 0u);
    for (const int64_t index : {int64_t{-1}, int64_t{0}, int64_t{3}, std::numeric_limits<int64_t>::max()}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ofNil->Value(index), nullptr);
        EXPECT_TRUE(ofNil->NSValue(index).IsNil());
        // Index 0 is valid in abc_, so only -1, 3 and the largest integer go on to the checks that
        // must raise.
        if (index >= 0 && index < 3) continue;
        EXPECT_THROW(abc_->Value(index), framework::OutOfBoundsException);
        EXPECT_THROW(abc_->NSValue(index), framework::OutOfBoundsException);
    }
    EXPECT_THROW(empty->Value(0), framework::OutOfBoundsException);
    // Ranges outside the array, each refused by every range reader.
    const std::vector<NSRange> outside = {{-1, 1}, {0, -1}, {0, 4}, {3, 1}, {4, 0}, {2, INT64_MAX}};
    // In {2, INT64_MAX} the sum of location and length overflows a signed 64-bit integer, so a
    // check must compare the length with what remains after the location, here 3 - 2 = 1. {4, 0}
    // fails by its location alone, although it names no element.
    for (const NSRange& r : outside) {
        SCOPED_TRACE(std::to_string(r.location) + "," + std::to_string(r.length));
        EXPECT_THROW(abc_->Subarray(r), framework::OutOfBoundsException);
        EXPECT_THROW(abc_->Values(r), framework::OutOfBoundsException);
        EXPECT_THROW(abc_->ValuesArray(r), framework::OutOfBoundsException);
        EXPECT_THROW(abc_->IndexOf(Obj("a"), r), framework::OutOfBoundsException);
        EXPECT_THROW(abc_->IndexOfObjectIdentical(Obj("a"), r), framework::OutOfBoundsException);
        // Each range gets its own mutable copy, and the count of 3 at the end shows that none of
        // the four refused changes removed or added an element.
        const auto m = NSMutableArray::CreateWithArray(abc_);
        EXPECT_THROW(m->Remove(r), framework::OutOfBoundsException);
        EXPECT_THROW(m->Remove(Obj("a"), r), framework::OutOfBoundsException);
        EXPECT_THROW(m->RemoveIdentical(Obj("a"), r), framework::OutOfBoundsException);
        EXPECT_THROW(m->Replace(r, abc_), framework::OutOfBoundsException);
        EXPECT_EQ(m->Count(), 3u);
    }
    // Indexes the platform checks itself raise its range exception, caught.
    EXPECT_ANY_THROW(abc_->Values(std::vector<uint32_t>{7}));
    // The cast selects the overload that takes a single index, not the one for a range, an object
    // or an index set.
    EXPECT_ANY_THROW(NSMutableArray::CreateWithArray(abc_)->Remove(uint32_t{4294967295u}));
}

TEST_F(NSArrayTest, CapacitiesAreHints) {
    struct Case {
        int64_t asked;
        uint64_t sent;
    };
    // CapacityHint keeps the value between 0 and 2^20 (1048576). A negative request gives 0, 2^20
    // itself passes, and one more is cut back to 2^20.
    for (const Case& c : std::vector<Case>{{-1, 0},
                                           {0, 0},
                                           {5, 5},
                                           {1 << 20, 1 << 20},
                                           {(1 << 20) + 1, 1 << 20},
                                           {4294967295, 1 << 20},
                                           {INT64_MIN, 0}}) {
        EXPECT_EQ(Cocoa::CapacityHint(c.asked), c.sent) << c.asked;
    }
    // What GNUstep would refuse (NSMallocException) makes an array.
    for (const uint32_t capacity : {0u, 4294967295u}) {
        const auto m = New<NSMutableArray>(capacity);
        // The array takes elements beyond its hint: made with capacity 0, it still holds this one.
        m->Append(Obj("x"));
        EXPECT_EQ(m->Count(), 1u);
        EXPECT_EQ(NSMutableArray::CreateWithCapacity(capacity)->Count(), 0u);
    }
}

TEST_F(NSArrayTest, AbsentArguments) {
    const std::string kNSArray = "NSArray.Constructor: NSArray argument cannot be nil.";
    const std::string kNSURL = "NSArray.Constructor: NSURL argument cannot be nil.";
    const std::string kContains = "NSArray.ContainsObject: NSObject argument cannot be nil.";
    const auto& expectNil = ExpectNilObject;
    // Both forms of absence have to give the same result: no wrapper at all, and a wrapper without
    // a platform object. A check for only one of them would pass the other on.
    for (const Ref<NSArray>& absent : {Ref<NSArray>(), NilWrapper<NSArray>()}) {
        expectNil([&] { New<NSArray>(absent); }, kNSArray);
        expectNil([&] { New<NSArray>(absent, false); }, kNSArray);
        // The constructors differ here. NSArray raises for an absent source, while NSMutableArray
        // makes an empty array that can be filled.
        EXPECT_EQ(New<NSMutableArray>(absent)->Count(), 0u);
        EXPECT_EQ(New<NSMutableArray>(absent, true)->Count(), 0u);
        EXPECT_EQ(NSArray::CreateWithArray(absent)->Count(), 0u);
        EXPECT_FALSE(abc_->IsEqual(absent));
        EXPECT_THROW(NSArray::CreateFromNSArray(absent, New<Cocoa::NSIndexSet>()), framework::NilObjectException);
    }
    for (const Ref<Cocoa::NSURL>& absent : {Ref<Cocoa::NSURL>(), NilWrapper<Cocoa::NSURL>()}) {
        expectNil([&] { New<NSArray>(absent); }, kNSURL);
        // The factories report an absent URL with Nil, the NSArray constructor raises, and the
        // NSMutableArray constructor gives a wrapper of nil. Callers have to check each in its own
        // way.
        EXPECT_TRUE(NSArray::CreateWithURL(absent).IsNil());
        EXPECT_TRUE(NSMutableArray::CreateWithURL(absent).IsNil());
        EXPECT_EQ(New<NSMutableArray>(absent)->id(), nullptr);
        EXPECT_FALSE(abc_->Write(absent, true));
    }
    for (const Ref<NSObject>& absent : {Ref<NSObject>(), NilWrapper<NSObject>()}) {
        expectNil([&] { abc_->ContainsObject(absent); }, kContains);
        // Searching the whole array for an absent object counts as not found. Only the equality
        // search within a range raises.
        EXPECT_EQ(abc_->IndexOf(absent), 4294967295u);
        EXPECT_EQ(abc_->IndexOfObjectIdentical(absent), 4294967295u);
        EXPECT_EQ(abc_->IndexOfObjectIdentical(absent, {0, 3}), 4294967295u);
        // GNUstep dies on these with nil, or refuses nil.
        EXPECT_THROW(abc_->IndexOf(absent, {0, 3}), framework::NilObjectException);
        EXPECT_THROW(abc_->ArrayByAddingObject(absent), framework::NilObjectException);
        EXPECT_TRUE(NSArray::CreateWithObject(absent).IsNil());
        EXPECT_TRUE(NSMutableArray::CreateWithObject(absent).IsNil());
        // One absent element among valid ones is enough to refuse the whole list; it is neither
        // skipped nor stored as a null object.
        EXPECT_THROW(New<NSArray>(std::vector<Ref<NSObject>>{Obj("a"), absent}), framework::NilObjectException);
        EXPECT_THROW(NSArray::CreateWithObjects({absent}), framework::NilObjectException);
        EXPECT_THROW(New<NSMutableArray>(std::vector<Ref<NSObject>>{absent}), framework::NilObjectException);
        const auto m = NSMutableArray::CreateWithArray(abc_);
        EXPECT_THROW(m->Append(absent), framework::NilObjectException);
        EXPECT_THROW(m->Insert(absent, 0), framework::NilObjectException);
        EXPECT_THROW(m->Replace(uint32_t{0}, absent), framework::NilObjectException);
        // The four removals accept an absent object and do nothing, in contrast to Append, Insert
        // and Replace above, which raise. The count of 3 confirms both.
        m->Remove(absent);
        m->Remove(absent, {0, 3});
        m->RemoveIdentical(absent);
        m->RemoveIdentical(absent, {0, 3});
        EXPECT_EQ(m->Count(), 3u);
    }
    expectNil([&] { New<NSArray>(Ref<FolderItem>()); }, "NSArray.Constructor: FolderItem argument cannot be nil.");
    // An empty list gets the message about a nil NSObject, as if its first element were missing.
    // The factories return Nil for an empty list instead.
    expectNil([&] { New<NSArray>(std::vector<Ref<NSObject>>{}); },
              "NSArray.Constructor: NSObject argument cannot be nil.");
    EXPECT_THROW(New<NSArray>(Ref<CoreFoundation::CFArray>()), framework::NilObjectException);
    EXPECT_TRUE(NSArray::CreateWithFile(Ref<FolderItem>()).IsNil());
    EXPECT_TRUE(NSMutableArray::CreateWithFile(Ref<FolderItem>()).IsNil());
    EXPECT_EQ(New<NSMutableArray>(Ref<FolderItem>())->id(), nullptr);
    EXPECT_TRUE(NSArray::CreateWithObjects({}).IsNil());
    EXPECT_TRUE(NSMutableArray::CreateWithObjects({}).IsNil());
    EXPECT_FALSE(abc_->Write(Ref<FolderItem>(), true));
    for (const Ref<Cocoa::NSIndexSet>& absent : {Ref<Cocoa::NSIndexSet>(), NilWrapper<Cocoa::NSIndexSet>()}) {
        EXPECT_THROW(NSArray::CreateFromNSArray(abc_, absent), framework::NilObjectException);
        const auto m = NSMutableArray::CreateWithArray(abc_);
        EXPECT_THROW(m->Insert(abc_, absent), framework::NilObjectException);
        // An absent index set means no indexes for Remove and Replace, so the array stays as it
        // is. Insert cannot place its objects without one and raises.
        m->Remove(absent);
        m->Replace(absent, abc_);
        EXPECT_EQ(Texts(m->id()), (Texts_t{"a", "b", "c"}));
    }
    const auto m = NSMutableArray::CreateWithArray(abc_);
    EXPECT_THROW(m->Insert(Ref<NSArray>(), New<Cocoa::NSIndexSet>(0u)), framework::NilObjectException);
    // A Nil array counts as an array without elements. Append and Remove change nothing, while
    // replacing the range {0, 1} with it deletes "a" and leaves "b" and "c".
    m->Append(Ref<NSArray>());
    m->Remove(Ref<NSArray>());
    m->Replace({0, 1}, Ref<NSArray>());
    EXPECT_EQ(Texts(m->id()), (Texts_t{"b", "c"}));
    // Replacing the whole contents with Nil follows the same rule and empties the array.
    m->Replace(Ref<NSArray>());
    EXPECT_EQ(m->Count(), 0u);
    // Members through Nil.
    EXPECT_THROW(Ref<NSArray>()->Count(), framework::NilObjectException);
    // Here the reference itself is Nil, so the call raises before any member can decide what
    // absence means.
    EXPECT_THROW(Ref<NSMutableArray>()->RemoveAll(), framework::NilObjectException);
}

// Index sets are checked against the array before GNUstep sees them: it
// made room for every index first (2^33 indexes past three elements asked
// for 64 GB; a removal put them on the stack), and it replaced or inserted
// as many objects as it had when the counts differed, silently.
TEST_F(NSArrayTest, IndexSetsOutsideTheArrayAreRefusedBeforeAnythingIsSent) {
    using Cocoa::NSIndexSet;
    // The set covers 2^33 indexes from 0 on, so its first three lie inside the array. Checking
    // only the first index would let it pass.
    const auto huge = New<NSIndexSet>(NSRange{0, int64_t{1} << 33});
    // This set holds just two indexes, the same number as xy has objects. It therefore passes the
    // count check and has to be caught by its position.
    const auto far = New<NSIndexSet>(NSRange{int64_t{1} << 40, 2});
    const auto x = NSArray::CreateFromArrayOfStrings({"x"});
    const auto xy = NSArray::CreateFromArrayOfStrings({"x", "y"});
    const auto m = NSMutableArray::CreateWithArray(abc_);
    struct Case {
        const char* call;
        std::function<void()> run;
        bool outOfBounds;  // else InvalidArgumentException
    };
    // Where objects go with the indexes, the two counts are compared before the bounds. {0, 2^33}
    // with one or two objects breaks both rules and raises InvalidArgumentException; {3} with one
    // object has matching counts and raises OutOfBoundsException.
    const std::vector<Case> cases = {
        {"CreateFromNSArray(abc, {0, 2^33})", [&] { NSArray::CreateFromNSArray(abc_, huge); }, true},
        {"CreateFromNSArray(abc, {2^40, 2})", [&] { NSArray::CreateFromNSArray(abc_, far); }, true},
        {"CreateFromNSArray(abc, {3})", [&] { NSArray::CreateFromNSArray(abc_, New<NSIndexSet>(3u)); }, true},
        {"Values({7})", [&] { abc_->Values(std::vector<uint32_t>{0, 7}); }, true},
        {"Remove({0, 2^33})", [&] { m->Remove(huge); }, true},
        {"Remove({2^40, 2})", [&] { m->Remove(far); }, true},
        {"Remove({1, 3})", [&] { m->Remove(New<NSIndexSet>(NSRange{1, 3})); }, true},
        {"Replace({0, 2^33}, [x])", [&] { m->Replace(huge, x); }, false},
        {"Replace({0, 2}, [x])", [&] { m->Replace(New<NSIndexSet>(NSRange{0, 2}), x); }, false},
        {"Replace({1}, Nil)", [&] { m->Replace(New<NSIndexSet>(1u), Ref<NSArray>()); }, false},
        {"Replace({3}, [x])", [&] { m->Replace(New<NSIndexSet>(3u), x); }, true},
        {"Insert([x, y], {0, 2^33})", [&] { m->Insert(xy, huge); }, false},
        {"Insert([x], {5})", [&] { m->Insert(x, New<NSIndexSet>(5u)); }, true},
        {"Insert([x, y], {2^40, 2})", [&] { m->Insert(xy, far); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        if (c.outOfBounds) {
            EXPECT_THROW(c.run(), framework::OutOfBoundsException);
        } else {
            EXPECT_THROW(c.run(), framework::InvalidArgumentException);
        }
        // One array m serves all rows, so a refused call that had changed part of it would show
        // here, in the row that did it.
        EXPECT_EQ(Texts(m->id()), (Texts_t{"a", "b", "c"}));
    }
    // An insertion may name the index equal to the count, 3, which appends. The row with index 5
    // is refused because it would leave a gap.
    m->Insert(x, New<NSIndexSet>(3u));  // the place after the last
    EXPECT_EQ(Texts(m->id()), (Texts_t{"a", "b", "c", "x"}));
}

// Sets of more than 64 indexes are inserted and removed in one pass of
// this library's (GNUstep moved the later elements at each index), with
// the answers of GNUstep's own for small sets.
TEST_F(NSArrayTest, LargeIndexSetsAreInsertedAndRemovedInOnePass) {
    using Cocoa::NSMutableIndexSet;
    // The two sizes fall on either side of the limit. With 60 elements, 21 indexes are removed and
    // 8 inserted; with 3000, it is 1001 and 400.
    for (const int64_t n : {int64_t{60}, int64_t{3000}}) {
        SCOPED_TRACE(n);
        std::vector<String> strings;
        // The model is a plain vector that goes through the same steps one element at a time, and
        // its state is the expected result after each call.
        Texts_t model;
        for (int64_t i = 0; i < n; ++i) {
            strings.emplace_back(std::to_string(i));
            model.push_back(std::to_string(i));
        }
        const auto m = New<NSMutableArray>(strings);
        // Every third element goes, the first and the last included.
        const auto gone = New<NSMutableIndexSet>();
        // Counting down by 3 from 59 ends at 2, and from 2999 as well. Index 0 is never reached
        // this way, so it is added separately below.
        for (int64_t i = n - 1; i >= 0; i -= 3) gone->Add(i);
        gone->Add(int64_t{0});
        // The cast to the immutable class selects the overload for index sets.
        m->Remove(Ref<Cocoa::NSIndexSet>(gone));
        // Erasing from the back keeps the smaller indexes valid. Index 0 is erased last for the
        // same reason.
        for (int64_t i = n - 1; i > 0; i -= 3) model.erase(model.begin() + i);
        model.erase(model.begin());
        EXPECT_EQ(Texts(m->id()), model);
        // New objects at every fifth place of the result, and at its end.
        const auto places = New<NSMutableIndexSet>();
        std::vector<int64_t> at;
        // Of 60 elements 39 remain, so k is 7 and the places are 0, 5 and so on up to 30. The last
        // place is 39 + 7 = 46, the end of the final array of 47.
        const auto k = static_cast<int64_t>(model.size()) / 5;
        for (int64_t j = 0; j < k; ++j) at.push_back(5 * j);
        at.push_back(static_cast<int64_t>(model.size()) + k);
        std::vector<String> added;
        for (const int64_t place : at) {
            places->Add(place);
            added.emplace_back("new" + std::to_string(place));
            // The places count positions in the finished array. Inserting them in ascending order
            // gives the same result one by one, because each place already allows for the objects
            // put in before it.
            model.insert(model.begin() + place, "new" + std::to_string(place));
        }
        m->Insert(New<NSArray>(added), Ref<Cocoa::NSIndexSet>(places));
        EXPECT_EQ(Texts(m->id()), model);
    }
}

TEST(NSArrayIndexSetDeathTest, AMillionIndexesAreRemovedInBoundedTime) {
    // GNUstep put the indexes on the stack (2 million ended the process)
    // and moved the later elements at each one (a million: minutes).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. A child that takes longer than 120 seconds is ended by
    // the alarm signal and so does not exit with code 0. Of 1100000 numbers the first 1050000 go,
    // which leaves 50000, the first of them being 1050000. _Exit skips all destructors, so taking
    // down the large array does not count towards the time.
    EXPECT_EXIT(
        {
            ::alarm(120);
            const platform::objc::AutoreleasePool pool;
            std::vector<int64_t> numbers(1100000);
            for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int64_t>(i);
            const auto m = NSMutableArray::CreateWithArray(NSArray::CreateFromObjectsArray(Variant(numbers)));
            m->Remove(New<Cocoa::NSIndexSet>(NSRange{0, 1050000}));
            const bool ok = m->Count() == 50000 &&
                            Send<long long>(Send<id(NSUInteger)>(m->id(), "objectAtIndex:", 0), "longLongValue") ==
                                1050000;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(NSArrayTest, MutationsAgainstThePlatform) {
    // Constructors from nothing make an empty mutable array that takes changes.
    for (const Ref<NSMutableArray>& m :
         {New<NSMutableArray>(), New<NSMutableArray>(std::vector<Ref<NSObject>>{}),
          New<NSMutableArray>(std::vector<String>{}), New<NSMutableArray>(uint32_t{0})}) {
        // The wrapper must hold a real array even when it is built from nothing, because appending
        // to a wrapper of nil would be lost.
        ASSERT_NE(m->id(), nullptr);
        m->Append(Obj("x"));
        m->Append(Obj("y"));
        EXPECT_EQ(Texts(m->id()), (Texts_t{"x", "y"}));
    }
    const auto m = New<NSMutableArray>(std::vector<String>{"a", "b", "c"});
    m->Insert(Obj("z"), 1);
    EXPECT_EQ(Texts(m->id()), (Texts_t{"a", "z", "b", "c"}));
    // The casts and explicit types in these calls choose between the overloads for an index, a
    // range, an object, an array and an index set.
    m->Remove(uint32_t{1});
    m->Append(NSArray::CreateFromArrayOfStrings({"d", "e"}));
    EXPECT_EQ(Texts(m->id()), (Texts_t{"a", "b", "c", "d", "e"}));
    // The range starts at 3 and takes the two elements "d" and "e", which leaves "a", "b" and "c".
    m->Remove(NSRange{3, 2});
    // The objects are matched to the indexes in ascending order, so "p" goes to 0 and "q" to 1,
    // and the old elements move up by two.
    m->Insert(NSArray::CreateFromArrayOfStrings({"p", "q"}), New<Cocoa::NSIndexSet>(NSRange{0, 2}));
    EXPECT_EQ(Texts(m->id()), (Texts_t{"p", "q", "a", "b", "c"}));
    // This removes "p" by its position; the next call removes "q" by its text, for which a newly
    // made equal string is enough.
    m->Remove(New<Cocoa::NSIndexSet>(0u));
    m->Remove(Obj("q"));
    m->Replace(uint32_t{0}, Obj("A"));
    EXPECT_EQ(Texts(m->id()), (Texts_t{"A", "b", "c"}));
    // The second range selects from the new array: {1, 2} of x, y, z is y and z. They take the
    // place of the single "b", so the array grows from three to four elements.
    m->Replace(NSRange{1, 1}, NSArray::CreateFromArrayOfStrings({"x", "y", "z"}), NSRange{1, 2});
    EXPECT_EQ(Texts(m->id()), (Texts_t{"A", "y", "z", "c"}));
    // Replacing by index set exchanges elements one for one, so the count stays at 4 and the first
    // two become "0" and "1".
    m->Replace(New<Cocoa::NSIndexSet>(NSRange{0, 2}), NSArray::CreateFromArrayOfStrings({"0", "1"}));
    EXPECT_EQ(Texts(m->id()), (Texts_t{"0", "1", "z", "c"}));
    // This removes by equality every element that the given array contains, leaving "0" and "z".
    m->Remove(NSArray::CreateFromArrayOfStrings({"1", "c"}));
    // Removal by identity needs the element's own pointer, so the wrapper is made from Value(0)
    // and not with Obj("0").
    m->RemoveIdentical(New<NSObject>(m->Value(0), false));
    EXPECT_EQ(Texts(m->id()), (Texts_t{"z"}));
    m->Replace(NSArray::CreateFromArrayOfStrings({"r", "s"}));
    m->RemoveLast();
    EXPECT_EQ(Texts(m->id()), (Texts_t{"r"}));
    m->RemoveAll();
    EXPECT_EQ(m->Count(), 0u);
    // There is nothing to remove from the empty array. The platform's exception has to arrive as a
    // C++ exception that the caller can catch, not end the process.
    EXPECT_ANY_THROW(m->RemoveLast());  // the platform's exception, caught
}

TEST_F(NSArrayTest, EnumeratorsAndTheClosedGate) {
    const Ref<NSEnumerator> forward = abc_->Enumerator();
    std::vector<std::string> seen;
    while (const id next = forward->NextObject()) seen.push_back(platform::objc::StringToUTF8(next));
    EXPECT_EQ(seen, (Texts_t{"a", "b", "c"}));
    // An enumerator that has reached the end keeps answering nil and does not start again.
    EXPECT_EQ(forward->NextObject(), nullptr);
    const Ref<NSEnumerator> backward = abc_->ReverseEnumerator();
    // Taking "c" moves the enumerator on, so AllObjects then returns only what is left, still in
    // reverse order.
    EXPECT_EQ(platform::objc::StringToUTF8(backward->NextObject()), "c");
    EXPECT_EQ(Texts(backward->AllObjects()->id()), (Texts_t{"b", "a"}));
    try {
        // The wrapper of nil has no platform array to enumerate, so Enumerator raises and does not
        // return a wrapper without contents.
        NilWrapper<NSArray>()->Enumerator();
        ADD_FAILURE() << "an enumerator of nil";
    } catch (const framework::NilObjectException& e) {
        EXPECT_EQ(e.Message(), "NSArray.Enumerator: enumRef cannot be nil.");
    }
    // From here on the library behaves as on system 10.6.8, where Enumerator answers Nil while
    // ReverseEnumerator still works.
    Carbon::testing::SetSystemVersion({10, 6, 8}, {10, 6, 8});
    EXPECT_TRUE(abc_->Enumerator().IsNil());
    EXPECT_FALSE(abc_->ReverseEnumerator().IsNil());
    // The pretended version applies beyond this array, so it has to be cleared; otherwise later
    // checks in the same process would see 10.6.8 as well.
    Carbon::testing::ClearSystemVersion();
    EXPECT_FALSE(abc_->Enumerator().IsNil());
}

TEST_F(NSArrayTest, StringConversionsRefuseOtherElements) {
    // The first element is a string and the second a number. One element of another type makes the
    // whole conversion raise, with no partial result and no number turned into text.
    const Ref<NSArray> mixed = NSArray::CreateFromObjectsArray(Variant(std::vector<Variant>{Variant("s"), Variant(1)}));
    EXPECT_THROW(mixed->StringValues(), framework::TypeMismatchException);
    EXPECT_THROW(mixed->ToStrings(), framework::TypeMismatchException);
    EXPECT_TRUE(NSArray::Create()->StringValues().empty());
    EXPECT_TRUE(NilWrapper<NSArray>()->StringValues().empty());
    // Mutable strings are strings; embedded NULs and non-ASCII text survive.
    const id mutableString = Send<id(id)>(CachedClass<"NSMutableString">(), "stringWithString:", Str("m\xC3\xBC"));
    // The element's class is a subclass of NSString, so the check for strings must accept
    // subclasses. C3 BC is the letter u with a diaeresis in UTF-8.
    const auto withMutable = NSArray::CreateWithObjects({New<NSObject>(mutableString, false)});
    EXPECT_EQ(withMutable->StringValues(), (std::vector<String>{"m\xC3\xBC"}));
    // The length 3 is given because a string built from the pointer alone would end at the NUL
    // after "a".
    const std::string nul("a\0b", 3);
    EXPECT_EQ(NSArray::CreateFromArrayOfStrings({String(nul)})->StringValues()[0].Bytes(), nul);
}

// --- Conversions ---

class ArrayConversionTest : public NSArrayTest {};

// The platform array of a framework array, read with raw sends.
id PlatformOf(const Variant& v) { return NSArray::CreateFromObjectsArray(v)->id(); }

TEST_F(ArrayConversionTest, EachElementTypeCrosses) {
    // A number made from a boolean, used below to compare pointers. Equality with it shows that
    // True crossed as the platform's boolean object, which a comparison of values with 1 would not
    // show.
    const id yes = Send<id(BOOL)>(CachedClass<"NSNumber">(), "numberWithBool:", YES);
    struct Case {
        const char* what;
        Variant array;
        std::function<void(id)> check;
    };
    const std::vector<Case> cases = {
        {"Boolean", Variant(std::vector<bool>{true, false}),
         [&](id a) {
             // The pointer is compared and not the value, so an ordinary number 1 would fail here.
             EXPECT_EQ(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), yes);
             EXPECT_EQ(Send<BOOL>(Send<id(NSUInteger)>(a, "objectAtIndex:", 1), "boolValue"), NO);
         }},
        {"Integer", Variant(std::vector<int32_t>{INT32_MIN, 7}),
         [](id a) { EXPECT_EQ(Send<long long>(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), "longLongValue"), INT32_MIN); }},
        {"Int64", Variant(std::vector<int64_t>{INT64_MIN, INT64_MAX}),
         [](id a) {
             EXPECT_EQ(Send<long long>(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), "longLongValue"), INT64_MIN);
             EXPECT_EQ(Send<long long>(Send<id(NSUInteger)>(a, "objectAtIndex:", 1), "longLongValue"), INT64_MAX);
         }},
        {"UInt64 above the signed range", Variant(std::vector<uint64_t>{UINT64_MAX, 5}),
         [](id a) {
             // This value must be read back as unsigned, since the same 64 bits read as signed
             // would be -1. The 5 beside it fits in either reading.
             EXPECT_EQ(Send<unsigned long long>(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), "unsignedLongLongValue"),
                       UINT64_MAX);
             EXPECT_EQ(Send<long long>(Send<id(NSUInteger)>(a, "objectAtIndex:", 1), "longLongValue"), 5);
         }},
        {"Double", Variant(std::vector<double>{-0.5, 1e300}),
         [](id a) { EXPECT_EQ(Send<double>(Send<id(NSUInteger)>(a, "objectAtIndex:", 1), "doubleValue"), 1e300); }},
        {"String", Variant(std::vector<String>{"K\xC3\xA4se", ""}),
         [](id a) { EXPECT_EQ(Texts(a), (Texts_t{"K\xC3\xA4se", ""})); }},
        {"Date", Variant(std::vector<Ref<framework::Date>>{New<framework::Date>(2000, 2, 29, 12, 0, 0, 0.0)}),
         [](id a) {
             // Noon on 29 February 2000 at offset 0: midnight is second 951782400, and 12 hours
             // add 43200. A local offset applied by mistake would shift the result.
             EXPECT_EQ(Send<double>(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), "timeIntervalSince1970"), 951825600.0);
         }},
        {"Object with Nil", Variant(std::vector<Ref<framework::Object>>{Ref<framework::Object>(), Obj("w")}),
         [](id a) {
             // A platform array cannot hold nil, so Nil is stored as the one NSNull object, which
             // is why comparing pointers is enough.
             EXPECT_EQ(Send<id(NSUInteger)>(a, "objectAtIndex:", 0), Send<id>(CachedClass<"NSNull">(), "null"));
             // Texts reads strings only, so the null object at index 0 is cut off first and just
             // "w" remains.
             EXPECT_EQ(Texts(Send<id(NSRange)>(a, "subarrayWithRange:", NSRange{1, 1})), (Texts_t{"w"}));
         }},
        {"empty", Variant(std::vector<int64_t>{}), [](id a) { EXPECT_EQ(Send<NSUInteger>(a, "count"), 0u); }},
        {"Nil", Variant(), [](id a) { EXPECT_EQ(Send<NSUInteger>(a, "count"), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty array and a Nil Variant both produce a real array without elements, not a
        // wrapper of nil, so the raw sends in check always have an object.
        const Ref<NSArray> made = NSArray::CreateFromObjectsArray(c.array);
        ASSERT_NE(made->id(), nullptr);
        c.check(made->id());
        // Back again: the same values (Nil as the null object's wrapper).
        if (c.array.IsNil()) continue;
        const Variant back = made->VariantValue();
        // The counts have to agree before the loop, which uses one index for both arrays.
        ASSERT_EQ(back.Array().Count(), c.array.Array().Count());
        for (size_t i = 0; i < back.Array().Count(); ++i) {
            const Variant original = c.array.Array().Element(i);
            // The round trip is not exact for Nil: it went out as the null object and returns as a
            // wrapper of it, not as Nil.
            if (original.IsNil()) {
                EXPECT_TRUE(back.Array().Element(i).ObjectValue().IsA<Cocoa::NSNull>());
            } else if (original.Type() == framework::VariantTypes::Object) {
                // An object comes back in a new wrapper, so its text is compared and not the
                // reference. "w" is the only object with contents in the table.
                EXPECT_EQ(back.Array().Element(i).StringValue(), "w");
            } else {
                // Values are compared whole, so the limits of the 64-bit ranges, the fractions and
                // the empty string must survive both conversions.
                EXPECT_EQ(back.Array().Element(i), original) << i;
            }
        }
    }
    // What cannot cross: Single, Color (no AppKit here), pointers; a String
    // without an encoding; a Nil Date; a framework object; a wrapper of nil.
    EXPECT_THROW(PlatformOf(Variant(std::vector<float>{1.5f})), framework::TypeMismatchException);
    EXPECT_THROW(PlatformOf(Variant(std::vector<framework::Color>{framework::Color(1, 2, 3)})),
                 framework::TypeMismatchException);
    // FromBytes gives the string no encoding, so there is no way to tell which characters its
    // bytes stand for, even for a plain "x".
    EXPECT_THROW(PlatformOf(Variant(std::vector<String>{String::FromBytes("x")})), framework::UnsupportedFormatException);
    EXPECT_THROW(PlatformOf(Variant(std::vector<Ref<framework::Date>>{Ref<framework::Date>()})),
                 framework::NilObjectException);
    // A framework object that wraps nothing of the platform has no counterpart there, and it is
    // refused instead of being stored as null.
    EXPECT_THROW(PlatformOf(Variant(std::vector<Ref<framework::Object>>{New<framework::Object>()})),
                 framework::TypeMismatchException);
    EXPECT_THROW(PlatformOf(Variant(std::vector<Ref<framework::Object>>{NilWrapper<NSObject>()})),
                 framework::NilObjectException);
    // The outer value has to be an array. A single number is not turned into an array of one
    // element.
    EXPECT_THROW(PlatformOf(Variant(5)), framework::TypeMismatchException);
}

TEST_F(ArrayConversionTest, NestedCollectionsRoundTrip) {
    auto inner = New<framework::Dictionary>();
    inner->Value("key", Variant(std::vector<String>{"x", "y"}));
    // This key equals the first one without regard to case, so the value 2.5 replaces the array of
    // strings and one entry remains.
    inner->Value("KEY", 2.5);
    // An array, a dictionary and a block of 3 bytes are nested in one array, so the conversion has
    // to call itself for the inner collections in both directions.
    const Variant nested(std::vector<Variant>{Variant(std::vector<Variant>{Variant(1), Variant("one")}), Variant(inner),
                                              Variant(New<framework::MemoryBlock>(3))});
    const Ref<NSArray> made = NSArray::CreateFromObjectsArray(nested);
    const Variant back = made->VariantValue();
    ASSERT_EQ(back.Array().Count(), 3u);
    const Variant first = back.Array().Element(0);
    // The inner array returns with its elements' types kept: 1 is still a number beside the string
    // "one".
    EXPECT_EQ(first.Array().Element(0), Variant(1));
    EXPECT_EQ(first.Array().Element(1), Variant("one"));
    // The dictionary comes back as the case-sensitive class, since platform keys may differ in
    // case alone, although this one holds a single key.
    const auto dictionary = back.Array().Element(1).ObjectValue<NativeSubclass::DictionaryCaseSensitive>();
    EXPECT_EQ(dictionary->Count(), 1);  // "key" and "KEY" are one key of a framework Dictionary
    // The bytes cross as platform data and come back as a MemoryBlock of the same size; only the
    // size is compared.
    const auto block = back.Array().Element(2).ObjectValue<framework::MemoryBlock>();
    EXPECT_EQ(block->Size(), 3);
    // Through the object factory too.
    EXPECT_EQ(Send<NSUInteger>(Cocoa::NSObjectFromVariant(nested).ObjectValue<NSObject>()->id(), "count"), 3u);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
