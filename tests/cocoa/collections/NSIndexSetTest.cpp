// NSIndexSet and NSMutableIndexSet. GNUstep crashes on a nil set handed to
// isEqualToIndexSet:, containsIndexes:, addIndexes: and removeIndexes:, so
// the absent-set cases here would end the whole suite if a member sent one.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/collections/NSIndexSet.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSIndexSet;
using Cocoa::NSMutableIndexSet;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

constexpr int64_t kBeyond32 = int64_t{1} << 32;

bool IsMutable(const Ref<NSIndexSet>& set) {
    return Send<BOOL(Class)>(set->id(), "isKindOfClass:", CachedClass<"NSMutableIndexSet">()) != NO;
}

TEST(NSIndexSetTest, IndexesAtFullWidth) {
    const Ref<NSMutableIndexSet> set = New<NSMutableIndexSet>();
    for (const int64_t index : {int64_t{0}, int64_t{2}, kBeyond32}) set->Add(index);
    EXPECT_EQ(set->ToArray(), (std::vector<int64_t>{0, 2, kBeyond32}));
    EXPECT_EQ(set->Count(), 3);
    EXPECT_EQ(set->FirstIndex(), 0);
    EXPECT_EQ(set->LastIndex(), kBeyond32);
    EXPECT_EQ(set->Count(NSRange{1, kBeyond32}), 2);
    EXPECT_TRUE(set->intersects(NSRange{kBeyond32, 1}));
    EXPECT_FALSE(set->Contains(uint32_t{1}));
    const framework::Variant v = set->VariantValue();
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.Array().Count(), 3u);
    EXPECT_EQ(v.Array().Element(2).Int64Value(), kBeyond32);
}

TEST(NSIndexSetTest, EmptySetsAndWrappersOfNil) {
    EXPECT_TRUE(New<NSIndexSet>()->ToArray().empty());
    EXPECT_TRUE(New<NSIndexSet>(nullptr, false)->ToArray().empty());
    EXPECT_EQ(New<NSIndexSet>(nullptr, false)->Count(), 0);
    // The platform's not-found marker, handed on as it comes.
    EXPECT_EQ(static_cast<uint64_t>(New<NSIndexSet>()->FirstIndex()),
              Send<NSUInteger>(Send<id>(CachedClass<"NSIndexSet">(), "indexSet"), "firstIndex"));
}

TEST(NSIndexSetTest, UnsignedIndexesAndShifts) {
    const Ref<NSIndexSet> top = New<NSIndexSet>(uint32_t{4294967295u});
    EXPECT_EQ(top->FirstIndex(), 4294967295);
    EXPECT_TRUE(top->Contains(uint32_t{4294967295u}));
    const Ref<NSMutableIndexSet> set = New<NSMutableIndexSet>(NSRange{4294967295, 2});
    set->Shift(4294967295u, -1);
    EXPECT_EQ(set->ToArray(), (std::vector<int64_t>{4294967294, 4294967295}));
}

// Every constructor of the mutable class makes a mutable set, and the
// factories answer a wrapper of the class they are called on.
TEST(NSIndexSetTest, MutableConstructorsMakeMutableSets) {
    const Ref<NSIndexSet> source = New<NSIndexSet>(NSRange{3, 2});
    const std::vector<Ref<NSMutableIndexSet>> sets = {
        New<NSMutableIndexSet>(),
        New<NSMutableIndexSet>(NSRange{1, 2}),
        New<NSMutableIndexSet>(source),
        New<NSMutableIndexSet>(int64_t{7}),
        New<NSMutableIndexSet>(uint32_t{4294967295u}),
        NSMutableIndexSet::Create(),
        NSMutableIndexSet::CreateWithIndex(9),
        NSMutableIndexSet::CreateWithRange({4, 4}),
    };
    for (const Ref<NSMutableIndexSet>& set : sets) {
        EXPECT_TRUE(IsMutable(set));
        set->Add(int64_t{100});  // would raise on an immutable set
        EXPECT_TRUE(set->Contains(uint32_t{100}));
    }
    EXPECT_FALSE(IsMutable(New<NSIndexSet>(uint32_t{1})));
    EXPECT_FALSE(IsMutable(NSIndexSet::CreateWithIndex(1)));
}

TEST(NSIndexSetTest, EveryConstructorAndFactoryHoldsOneReference) {
    struct Case {
        const char* what;
        std::function<Ref<NSIndexSet>()> make;
    };
    const Ref<NSIndexSet> source = New<NSIndexSet>(NSRange{3, 2});
    const std::vector<Case> cases = {
        {"NSIndexSet()", [] { return New<NSIndexSet>(); }},
        {"NSIndexSet(range)", [] { return New<NSIndexSet>(NSRange{1, 5}); }},
        {"NSIndexSet(set)", [&] { return New<NSIndexSet>(source); }},
        {"NSIndexSet(index)", [] { return New<NSIndexSet>(uint32_t{70000}); }},
        {"NSMutableIndexSet()", [] { return New<NSMutableIndexSet>(); }},
        {"NSMutableIndexSet(range)", [] { return New<NSMutableIndexSet>(NSRange{1, 5}); }},
        {"NSMutableIndexSet(set)", [&] { return New<NSMutableIndexSet>(source); }},
        {"NSMutableIndexSet(index)", [] { return New<NSMutableIndexSet>(int64_t{80000}); }},
        {"CreateWithIndex", [] { return NSIndexSet::CreateWithIndex(90000); }},
        {"CreateWithRange", [] { return NSIndexSet::CreateWithRange({5, 50}); }},
        {"mutable Create", [] { return NSMutableIndexSet::Create(); }},
        {"mutable CreateWithRange", [] { return NSMutableIndexSet::CreateWithRange({6, 60}); }},
    };
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

// Absent sets (Nil or a wrapper of nil) are answered here, never sent.
TEST(NSIndexSetTest, AbsentSetsAreAnsweredWithoutAMessage) {
    const Ref<NSIndexSet> set = New<NSIndexSet>(NSRange{0, 3});
    const Ref<NSIndexSet> none = New<NSIndexSet>(nullptr, false);
    for (const Ref<NSIndexSet>& absent : {Ref<NSIndexSet>(), none}) {
        EXPECT_EQ(set->Operator_Compare(absent), 1);
        EXPECT_FALSE(set->Contains(absent));
        EXPECT_EQ(New<NSIndexSet>(absent)->Count(), 0);
        EXPECT_EQ(New<NSMutableIndexSet>(absent)->Count(), 0);
        const Ref<NSMutableIndexSet> target = New<NSMutableIndexSet>(NSRange{0, 2});
        EXPECT_THROW(target->Add(absent), framework::NilObjectException);
        EXPECT_THROW(target->Remove(absent), framework::NilObjectException);
        EXPECT_EQ(target->ToArray(), (std::vector<int64_t>{0, 1}));
    }
    EXPECT_EQ(none->Operator_Compare(set), 1);
    EXPECT_EQ(none->Operator_Compare(none), 1);
}

TEST(NSIndexSetTest, ComparisonAndSetArguments) {
    const Ref<NSIndexSet> a = New<NSIndexSet>(NSRange{0, 3});
    const Ref<NSIndexSet> same = NSIndexSet::CreateWithRange({0, 3});
    const Ref<NSIndexSet> other = New<NSIndexSet>(NSRange{0, 4});
    EXPECT_EQ(a->Operator_Compare(same), 0);
    EXPECT_EQ(a->Operator_Compare(other), 1);
    EXPECT_EQ(other->Operator_Compare(a), 1);
    EXPECT_TRUE(other->Contains(a));
    EXPECT_FALSE(a->Contains(other));
    EXPECT_EQ(New<NSIndexSet>(a)->Operator_Compare(a), 0);
    const Ref<NSMutableIndexSet> m = New<NSMutableIndexSet>();
    m->Add(NSRange{10, 3});
    m->Add(a);
    m->Remove(NSRange{11, 1});
    m->Remove(int64_t{0});
    EXPECT_EQ(m->ToArray(), (std::vector<int64_t>{1, 2, 10, 12}));
    m->Remove(a);
    EXPECT_EQ(m->ToArray(), (std::vector<int64_t>{10, 12}));
    m->RemoveAll();
    EXPECT_EQ(m->Count(), 0);
}

// Indexes and ranges outside 0 to NSNotFound - 1 (negative lengths and
// locations, ends past NSNotFound, as the platform reads them unsigned) are
// refused with the platform's range exception before anything is sent: the
// set is as it was. GNUstep took {0, -1} for a set of 2^64 - 1 indexes
// (Count -1, LastIndex -2, a ToArray of std::length_error), {-1, 1} for a
// set that counts 1 and lists nothing, and answered counts and tests for
// such ranges.
TEST(NSIndexSetTest, HostileIndexesAndRangesAreRefused) {
    constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    const Ref<NSMutableIndexSet> set = New<NSMutableIndexSet>(NSRange{2, 5});
    const std::vector<NSRange> ranges = {
        {0, -1}, {5, -3}, {-1, 1}, {-5, 6}, {kNotFound, 1}, {kNotFound - 2, 3}, {1, kNotFound}, {-1, -1},
    };
    for (const NSRange& r : ranges) {
        SCOPED_TRACE(std::to_string(r.location) + ", " + std::to_string(r.length));
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"NSIndexSet(range)", [&] { New<NSIndexSet>(r); }},
            {"NSMutableIndexSet(range)", [&] { New<NSMutableIndexSet>(r); }},
            {"NSIndexSet::CreateWithRange", [&] { NSIndexSet::CreateWithRange(r); }},
            {"NSMutableIndexSet::CreateWithRange", [&] { NSMutableIndexSet::CreateWithRange(r); }},
            {"Contains(range)", [&] { set->Contains(r); }},
            {"Count(range)", [&] { set->Count(r); }},
            {"intersects(range)", [&] { set->intersects(r); }},
            {"Add(range)", [&] { set->Add(r); }},
            {"Remove(range)", [&] { set->Remove(r); }},
        };
        for (const auto& [call, run] : calls) {
            SCOPED_TRACE(call);
            EXPECT_THROW(run(), platform::objc::PlatformException);
        }
    }
    for (const int64_t index : {int64_t{-1}, std::numeric_limits<int64_t>::min(), kNotFound}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(New<NSMutableIndexSet>(index), platform::objc::PlatformException);
        EXPECT_THROW(set->Add(index), platform::objc::PlatformException);
        EXPECT_THROW(set->Remove(index), platform::objc::PlatformException);
    }
    // A shift that would carry an index past NSNotFound - 1 (GNUstep dropped
    // it); shifts down below 0 drop indexes, as GNUstep has them.
    EXPECT_THROW(set->Shift(3, kNotFound), platform::objc::PlatformException);
    EXPECT_THROW(set->Shift(0, kNotFound - 6), platform::objc::PlatformException);
    EXPECT_EQ(set->ToArray(), (std::vector<int64_t>{2, 3, 4, 5, 6}));
    try {
        set->Add(NSRange{0, -1});
        ADD_FAILURE() << "no exception";
    } catch (const platform::objc::PlatformException& e) {
        EXPECT_EQ(e.Name(), "NSRangeException");
        EXPECT_EQ(e.Reason(),
                  "[NSIndexSet addIndexesInRange:]: Range {0, 18446744073709551615} exceeds maximum index value of "
                  "NSNotFound - 1");
    }
    set->Shift(0, kNotFound - 7);
    EXPECT_EQ(set->LastIndex(), kNotFound - 1);
    EXPECT_EQ(set->Count(), 5);
}

// The last index, NSNotFound - 1, belongs to the sets of every constructor
// and factory (GNUstep's initialisers answered nil for a set reaching it),
// and a set too large for an array in memory refuses ToArray before the
// allocator is asked.
TEST(NSIndexSetTest, TheLastIndexAndSetsBeyondMemory) {
    constexpr int64_t kLast = std::numeric_limits<int64_t>::max() - 1;
    const std::vector<std::pair<const char*, std::function<Ref<NSIndexSet>()>>> makers = {
        {"NSIndexSet(range)", [] { return New<NSIndexSet>(NSRange{kLast - 1, 2}); }},
        {"NSMutableIndexSet(range)", [] { return New<NSMutableIndexSet>(NSRange{kLast - 1, 2}); }},
        {"NSIndexSet::CreateWithRange", [] { return NSIndexSet::CreateWithRange({kLast - 1, 2}); }},
        {"NSMutableIndexSet::CreateWithRange", [] { return NSMutableIndexSet::CreateWithRange({kLast - 1, 2}); }},
        {"NSMutableIndexSet(index)", [] { return New<NSMutableIndexSet>(kLast - 1); }},
    };
    for (const auto& [what, make] : makers) {
        SCOPED_TRACE(what);
        EXPECT_EQ(make()->FirstIndex(), kLast - 1);
        ExpectSoleReference(make(), what);
    }
    const Ref<NSIndexSet> last = New<NSMutableIndexSet>(kLast);
    EXPECT_EQ(last->ToArray(), std::vector<int64_t>{kLast});
    EXPECT_TRUE(IsMutable(last));
    EXPECT_FALSE(IsMutable(New<NSIndexSet>(NSRange{kLast, 1})));
    const Ref<NSIndexSet> all = New<NSIndexSet>(NSRange{0, kLast + 1});
    EXPECT_EQ(all->Count(), kLast + 1);
    EXPECT_EQ(all->LastIndex(), kLast);
    EXPECT_THROW(all->ToArray(), framework::OutOfBoundsException);
    EXPECT_THROW(New<NSIndexSet>(NSRange{0, int64_t{1} << 40})->VariantValue(), framework::OutOfBoundsException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
