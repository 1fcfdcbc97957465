#include "cocoa/collections/NSIndexSet.h"

#include <string>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "framework/core/Exceptions.h"
#include "framework/core/LargeMemory.h"
#include "platform/objc/PlatformException.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// The platform's sets hold the indexes 0 to NSNotFound - 1 (NSNotFound is
// 2^63 - 1) and refuse any other index or range with its range exception.
// GNUstep checks too little: it takes a negative length as the huge
// unsigned one (a set "of" 2^64 - 1 indexes: Count -1, LastIndex -2, and a
// ToArray that asks for more than memory holds), wraps a location + length
// past zero ({-1, 1}: Count 1 and no index), and answers counts and tests
// for such ranges as if they were indexes. Every index and range is
// therefore checked here before it is sent.
constexpr int64_t kNotFound = INT64_MAX;

[[noreturn]] void RaiseOutside(const std::string& what, const char* selector) {
    throw platform::objc::PlatformException(
        "NSRangeException", std::string("[NSIndexSet ") + selector + "]: " + what +
                                " exceeds maximum index value of NSNotFound - 1");
}

const NSRange& Indexes(const NSRange& range, const char* selector) {
    if (!RangeInside(range, kNotFound)) {
        RaiseOutside("Range {" + std::to_string(static_cast<NSUInteger>(range.location)) + ", " +
                         std::to_string(static_cast<NSUInteger>(range.length)) + "}",
                     selector);
    }
    return range;
}

int64_t Index(int64_t index, const char* selector) {
    if (index < 0 || index >= kNotFound) RaiseOutside("Index " + std::to_string(static_cast<NSUInteger>(index)), selector);
    return index;
}

// GNUstep's initialisers answer nil for a set that would hold the last
// index, NSNotFound - 1, which its addIndex: and addIndexesInRange: take: a
// set reaching it is filled as a mutable one first.
bool ReachesLastIndex(const NSRange& range) { return range.length > 0 && range.length == kNotFound - range.location; }

::id NewReachingLastIndex(Class cls, const NSRange& range) {
    const platform::objc::StrongId whole = platform::objc::StrongId::Adopt(
        NewObject<::id>(CachedClass<"NSMutableIndexSet">(), Sel<"init">()));
    Send<void(NSRange)>(whole.Get(), Sel<"addIndexesInRange:">(), range);
    return NewObject<::id(::id)>(cls, Sel<"initWithIndexSet:">(), whole.Get());
}

// A new set (owned) of the range's indexes, checked first.
::id NewOfRange(Class cls, const NSRange& range, const char* selector) {
    Indexes(range, selector);
    if (ReachesLastIndex(range)) return NewReachingLastIndex(cls, range);
    return NewObject<::id(NSRange)>(cls, Sel<"initWithIndexesInRange:">(), range);
}

}  // namespace

NSIndexSet::NSIndexSet(Class cls) : NSObject(NewObject<::id>(cls, Sel<"init">()), true) {}

NSIndexSet::NSIndexSet(Class cls, const NSRange& range)
    : NSObject(NewOfRange(cls, range, "initWithIndexesInRange:"), true) {}

NSIndexSet::NSIndexSet(Class cls, const Ref<NSIndexSet>& other)
    : NSObject(Optional(other) == nullptr
                   ? NewObject<::id>(cls, Sel<"init">())
                   : NewObject<::id(::id)>(cls, Sel<"initWithIndexSet:">(), other->id()),
               true) {}

NSIndexSet::NSIndexSet(Class cls, uint64_t index)
    : NSObject(index == static_cast<uint64_t>(kNotFound - 1)
                   ? NewReachingLastIndex(cls, NSRange{kNotFound - 1, 1})
                   : NewObject<::id(NSUInteger)>(cls, Sel<"initWithIndex:">(), index),
               true) {}

NSIndexSet::NSIndexSet() : NSIndexSet(CachedClass<"NSIndexSet">()) {}
NSIndexSet::NSIndexSet(const NSRange& range) : NSIndexSet(CachedClass<"NSIndexSet">(), range) {}
NSIndexSet::NSIndexSet(const Ref<NSIndexSet>& other) : NSIndexSet(CachedClass<"NSIndexSet">(), other) {}
NSIndexSet::NSIndexSet(uint32_t index) : NSIndexSet(CachedClass<"NSIndexSet">(), uint64_t{index}) {}

namespace {

// The factories answer a wrapper of the class they are called on.
template <class W, platform::objc::Name N>
struct Factories {
    static Ref<W> Create() { return SendRetained<W, ::id>(CachedClass<N>(), Sel<"indexSet">()); }
    static Ref<W> WithIndex(uint32_t index) {
        return SendRetained<W, ::id(NSUInteger)>(CachedClass<N>(), Sel<"indexSetWithIndex:">(), index);
    }
    static Ref<W> WithRange(const NSRange& range) {
        if (ReachesLastIndex(Indexes(range, "indexSetWithIndexesInRange:"))) {
            return framework::New<W>(NewReachingLastIndex(CachedClass<N>(), range), true);
        }
        return SendRetained<W, ::id(NSRange)>(CachedClass<N>(), Sel<"indexSetWithIndexesInRange:">(), range);
    }
};
using SetFactories = Factories<NSIndexSet, "NSIndexSet">;
using MutableSetFactories = Factories<NSMutableIndexSet, "NSMutableIndexSet">;

}  // namespace

Ref<NSIndexSet> NSIndexSet::Create() { return SetFactories::Create(); }
Ref<NSIndexSet> NSIndexSet::CreateWithIndex(uint32_t index) { return SetFactories::WithIndex(index); }
Ref<NSIndexSet> NSIndexSet::CreateWithRange(const NSRange& range) { return SetFactories::WithRange(range); }

bool NSIndexSet::Contains(const NSRange& range) {
    return Send<BOOL(NSRange)>(id(), Sel<"containsIndexesInRange:">(), Indexes(range, "containsIndexesInRange:")) != NO;
}

bool NSIndexSet::Contains(const Ref<NSIndexSet>& other) {
    const ::id set = Optional(other);
    return set != nullptr && Send<BOOL(::id)>(id(), Sel<"containsIndexes:">(), set) != NO;
}

bool NSIndexSet::Contains(uint32_t index) {
    return Send<BOOL(NSUInteger)>(id(), Sel<"containsIndex:">(), index) != NO;
}

int64_t NSIndexSet::Count(const NSRange& range) {
    return static_cast<int64_t>(
        Send<NSUInteger(NSRange)>(id(), Sel<"countOfIndexesInRange:">(), Indexes(range, "countOfIndexesInRange:")));
}

bool NSIndexSet::intersects(const NSRange& range) {
    return Send<BOOL(NSRange)>(id(), Sel<"intersectsIndexesInRange:">(), Indexes(range, "intersectsIndexesInRange:")) !=
           NO;
}

int64_t NSIndexSet::Operator_Compare(const Ref<NSIndexSet>& other) {
    const ::id set = Optional(other);
    const ::id self = id();
    if (set == nullptr || self == nullptr) return 1;
    return Send<BOOL(::id)>(self, Sel<"isEqualToIndexSet:">(), set) != NO ? 0 : 1;
}

std::vector<int64_t> NSIndexSet::ToArray() {
    const ::id self = id();
    if (self == nullptr) return {};
    // A set of a range holds its indexes without memory; its array needs 8
    // bytes an index, and an array larger than the machine's memory is
    // refused before the allocator is asked.
    const auto count = static_cast<uint64_t>(Count());
    if (count > framework::PhysicalMemory() / sizeof(int64_t)) {
        throw framework::OutOfBoundsException("An index set of " + std::to_string(count) +
                                              " indexes is larger than an array in this machine's memory can hold");
    }
    std::vector<int64_t> indexes(static_cast<size_t>(count));
    if (indexes.empty()) return indexes;
    // A null range asks for the whole set.
    const NSUInteger got = Send<NSUInteger(NSUInteger*, NSUInteger, NSRange*)>(
        self, Sel<"getIndexes:maxCount:inIndexRange:">(), reinterpret_cast<NSUInteger*>(indexes.data()),
        indexes.size(), nullptr);
    indexes.resize(got);
    return indexes;
}

int64_t NSIndexSet::Count() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"count">())); }
int64_t NSIndexSet::FirstIndex() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"firstIndex">())); }
int64_t NSIndexSet::LastIndex() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"lastIndex">())); }

framework::Variant NSIndexSet::VariantValue() { return framework::Variant(ToArray()); }

// --- NSMutableIndexSet ---

NSMutableIndexSet::NSMutableIndexSet() : NSIndexSet(CachedClass<"NSMutableIndexSet">()) {}
NSMutableIndexSet::NSMutableIndexSet(const NSRange& range) : NSIndexSet(CachedClass<"NSMutableIndexSet">(), range) {}
NSMutableIndexSet::NSMutableIndexSet(const Ref<NSIndexSet>& other)
    : NSIndexSet(CachedClass<"NSMutableIndexSet">(), other) {}
NSMutableIndexSet::NSMutableIndexSet(int64_t index)
    : NSIndexSet(CachedClass<"NSMutableIndexSet">(), static_cast<uint64_t>(Index(index, "initWithIndex:"))) {}

Ref<NSMutableIndexSet> NSMutableIndexSet::Create() { return MutableSetFactories::Create(); }
Ref<NSMutableIndexSet> NSMutableIndexSet::CreateWithIndex(uint32_t index) {
    return MutableSetFactories::WithIndex(index);
}
Ref<NSMutableIndexSet> NSMutableIndexSet::CreateWithRange(const NSRange& range) {
    return MutableSetFactories::WithRange(range);
}

void NSMutableIndexSet::Add(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"addIndexesInRange:">(), Indexes(range, "addIndexesInRange:"));
}
void NSMutableIndexSet::Add(int64_t index) {
    Send<void(NSUInteger)>(id(), Sel<"addIndex:">(), Index(index, "addIndex:"));
}
void NSMutableIndexSet::Add(const Ref<NSIndexSet>& other) {
    Send<void(::id)>(id(), Sel<"addIndexes:">(), Present(other));
}
void NSMutableIndexSet::Remove(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"removeIndexesInRange:">(), Indexes(range, "removeIndexesInRange:"));
}
void NSMutableIndexSet::Remove(int64_t index) {
    Send<void(NSUInteger)>(id(), Sel<"removeIndex:">(), Index(index, "removeIndex:"));
}
void NSMutableIndexSet::Remove(const Ref<NSIndexSet>& other) {
    Send<void(::id)>(id(), Sel<"removeIndexes:">(), Present(other));
}
void NSMutableIndexSet::RemoveAll() { Send<void>(id(), Sel<"removeAllIndexes">()); }
void NSMutableIndexSet::Shift(uint32_t start, int64_t distance) {
    // Indexes moved down below 0 leave the set, as GNUstep has it; one moved
    // up past NSNotFound - 1 has no place, and GNUstep dropped it silently.
    if (distance > 0) {
        const int64_t last = LastIndex();
        if (last != kNotFound && last >= int64_t{start} && last > kNotFound - 1 - distance) {
            RaiseOutside("Index " + std::to_string(last) + " moved by " + std::to_string(distance),
                         "shiftIndexesStartingAtIndex:by:");
        }
    }
    Send<void(NSUInteger, NSInteger)>(id(), Sel<"shiftIndexesStartingAtIndex:by:">(), start, distance);
}

namespace {

const bool kNSIndexSetRegistered =
    RegisterWrapper<NSIndexSet>("NSIndexSet") && RegisterWrapper<NSMutableIndexSet>("NSMutableIndexSet");

}  // namespace

}  // namespace Cocoa
