// Wrappers of Foundation's index sets. An absent set argument is Nil or a
// wrapper of nil; GNUstep crashes when handed nil where a set is expected,
// so these members answer for an absent set themselves. Sets hold the
// indexes 0 to NSNotFound - 1 (2^63 - 2): every index and range argument
// outside them (a negative length or location, an end past NSNotFound), and
// a shift that would carry an index past the last, raises the platform's
// NSRangeException (platform::objc::PlatformException) before anything is
// sent.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSIndexSet : public NSObject {
public:
    NSIndexSet(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // An empty set; the indexes of the range; a copy of `other` (an empty
    // set for an absent one); the one index.
    NSIndexSet();
    explicit NSIndexSet(const NSRange& range);
    explicit NSIndexSet(const framework::Ref<NSIndexSet>& other);
    explicit NSIndexSet(uint32_t index);

    // Class factories; Nil for a nil answer.
    static framework::Ref<NSIndexSet> Create();
    static framework::Ref<NSIndexSet> CreateWithIndex(uint32_t index);
    static framework::Ref<NSIndexSet> CreateWithRange(const NSRange& range);

    virtual bool Contains(const NSRange& range);
    // False for an absent set, without a message.
    virtual bool Contains(const framework::Ref<NSIndexSet>& other);
    virtual bool Contains(uint32_t index);
    virtual int64_t Count(const NSRange& range);
    virtual bool intersects(const NSRange& range);
    // An equality test: 0 when both sets hold the same indexes, else 1; a
    // set compared with an absent one (on either side) is 1.
    virtual int64_t Operator_Compare(const framework::Ref<NSIndexSet>& other);
    using NSObject::Operator_Compare;
    // The indexes in order, each at its full 64-bit width; empty for a
    // wrapper of nil. A set larger than an array in the machine's memory
    // raises OutOfBoundsException.
    virtual std::vector<int64_t> ToArray();

    int64_t Count();
    // The platform's answers, its not-found marker included.
    int64_t FirstIndex();
    int64_t LastIndex();

    // The array of ToArray.
    framework::Variant VariantValue() override;

protected:
    // The constructors of the class `cls` (the most derived wrapper's).
    explicit NSIndexSet(Class cls);
    NSIndexSet(Class cls, const NSRange& range);
    NSIndexSet(Class cls, const framework::Ref<NSIndexSet>& other);
    NSIndexSet(Class cls, uint64_t index);
};

class NSMutableIndexSet : public NSIndexSet {
public:
    NSMutableIndexSet(::id object, bool hasOwnership) : NSIndexSet(object, hasOwnership) {}
    // Every constructor makes a mutable set.
    NSMutableIndexSet();
    explicit NSMutableIndexSet(const NSRange& range);
    explicit NSMutableIndexSet(const framework::Ref<NSIndexSet>& other);
    // One index (a UInt32 index is widened without sign).
    explicit NSMutableIndexSet(int64_t index);

    static framework::Ref<NSMutableIndexSet> Create();
    static framework::Ref<NSMutableIndexSet> CreateWithIndex(uint32_t index);
    static framework::Ref<NSMutableIndexSet> CreateWithRange(const NSRange& range);

    virtual void Add(const NSRange& range);
    virtual void Add(int64_t index);
    // An absent set (Nil or a wrapper of nil) raises NilObjectException.
    virtual void Add(const framework::Ref<NSIndexSet>& other);
    virtual void Remove(const NSRange& range);
    virtual void Remove(int64_t index);
    virtual void Remove(const framework::Ref<NSIndexSet>& other);
    virtual void RemoveAll();
    virtual void Shift(uint32_t start, int64_t distance);
};

}  // namespace Cocoa
