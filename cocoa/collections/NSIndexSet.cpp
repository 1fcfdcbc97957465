#include "cocoa/collections/NSIndexSet.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

NSIndexSet::NSIndexSet(Class cls) : NSObject(NewObject<::id>(cls, Sel<"init">()), true) {}

NSIndexSet::NSIndexSet(Class cls, const NSRange& range)
    : NSObject(NewObject<::id(NSRange)>(cls, Sel<"initWithIndexesInRange:">(), range), true) {}

NSIndexSet::NSIndexSet(Class cls, const Ref<NSIndexSet>& other)
    : NSObject(Optional(other) == nullptr
                   ? NewObject<::id>(cls, Sel<"init">())
                   : NewObject<::id(::id)>(cls, Sel<"initWithIndexSet:">(), other->id()),
               true) {}

NSIndexSet::NSIndexSet(Class cls, uint64_t index)
    : NSObject(NewObject<::id(NSUInteger)>(cls, Sel<"initWithIndex:">(), index), true) {}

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
    return Send<BOOL(NSRange)>(id(), Sel<"containsIndexesInRange:">(), range) != NO;
}

bool NSIndexSet::Contains(const Ref<NSIndexSet>& other) {
    const ::id set = Optional(other);
    return set != nullptr && Send<BOOL(::id)>(id(), Sel<"containsIndexes:">(), set) != NO;
}

bool NSIndexSet::Contains(uint32_t index) {
    return Send<BOOL(NSUInteger)>(id(), Sel<"containsIndex:">(), index) != NO;
}

int64_t NSIndexSet::Count(const NSRange& range) {
    return static_cast<int64_t>(Send<NSUInteger(NSRange)>(id(), Sel<"countOfIndexesInRange:">(), range));
}

bool NSIndexSet::intersects(const NSRange& range) {
    return Send<BOOL(NSRange)>(id(), Sel<"intersectsIndexesInRange:">(), range) != NO;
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
    std::vector<int64_t> indexes(static_cast<size_t>(Count()));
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
    : NSIndexSet(CachedClass<"NSMutableIndexSet">(), static_cast<uint64_t>(index)) {}

Ref<NSMutableIndexSet> NSMutableIndexSet::Create() { return MutableSetFactories::Create(); }
Ref<NSMutableIndexSet> NSMutableIndexSet::CreateWithIndex(uint32_t index) {
    return MutableSetFactories::WithIndex(index);
}
Ref<NSMutableIndexSet> NSMutableIndexSet::CreateWithRange(const NSRange& range) {
    return MutableSetFactories::WithRange(range);
}

void NSMutableIndexSet::Add(const NSRange& range) { Send<void(NSRange)>(id(), Sel<"addIndexesInRange:">(), range); }
void NSMutableIndexSet::Add(int64_t index) { Send<void(NSUInteger)>(id(), Sel<"addIndex:">(), index); }
void NSMutableIndexSet::Add(const Ref<NSIndexSet>& other) {
    Send<void(::id)>(id(), Sel<"addIndexes:">(), Present(other));
}
void NSMutableIndexSet::Remove(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"removeIndexesInRange:">(), range);
}
void NSMutableIndexSet::Remove(int64_t index) { Send<void(NSUInteger)>(id(), Sel<"removeIndex:">(), index); }
void NSMutableIndexSet::Remove(const Ref<NSIndexSet>& other) {
    Send<void(::id)>(id(), Sel<"removeIndexes:">(), Present(other));
}
void NSMutableIndexSet::RemoveAll() { Send<void>(id(), Sel<"removeAllIndexes">()); }
void NSMutableIndexSet::Shift(uint32_t start, int64_t distance) {
    Send<void(NSUInteger, NSInteger)>(id(), Sel<"shiftIndexesStartingAtIndex:by:">(), start, distance);
}

namespace {

const bool kNSIndexSetRegistered =
    RegisterWrapper<NSIndexSet>("NSIndexSet") && RegisterWrapper<NSMutableIndexSet>("NSMutableIndexSet");

}  // namespace

}  // namespace Cocoa
