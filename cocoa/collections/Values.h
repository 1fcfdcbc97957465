// Wrappers of Foundation's value objects: NSValue (boxed structures,
// pointers and bytes of a type encoding), NSNumber, NSNull; NSData is in
// NSData.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/collections/NSData.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSLocale;

// The byte size of a value of the platform type encoding, computed here:
// the platform's own sizing aborts the process on "", "v", "{" or "b3".
// Basic codes, pointers, arrays, structures and unions (with the platform's
// alignment) are sized; an empty, unknown or malformed encoding, void and
// bit fields raise UnsupportedFormatException.
int64_t ObjCTypeSize(std::string_view encoding);

// Whether a block can take `size` bytes: a block without a size (a view of
// memory the platform owns) always can; a smaller one raises
// OutOfBoundsException. Nil raises NilObjectException with `nilMessage`.
void CheckBlockHolds(const framework::Ref<framework::MemoryBlock>& block, int64_t size, std::string_view nilMessage);

class NSValue : public NSObject {
public:
    NSValue(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A value of the bytes at `bytes`, as many as the encoding describes
    // ("valueWithBytes:objCType:"). An encoding that cannot be sized raises
    // UnsupportedFormatException and nothing is sent.
    NSValue(const void* bytes, const framework::String& objCType);

    // Nil for a Nil block, without a message; a block smaller than the
    // encoding's size raises OutOfBoundsException; otherwise the platform's
    // answer, wrapped even when nil.
    static framework::Ref<NSValue> CreateWithBytes(const framework::Ref<framework::MemoryBlock>& block,
                                                   const framework::String& objCType);
    static framework::Ref<NSValue> CreateWithPoint(const NSPoint& point);
    static framework::Ref<NSValue> CreateWithRange(const NSRange& range);
    static framework::Ref<NSValue> CreateWithRect(const NSRect& rect);
    static framework::Ref<NSValue> CreateWithSize(const NSSize& size);

    // Copies the value's bytes into the buffer. Nil raises NilObjectException
    // "Argument 'buffer' cannot be nil."; a buffer smaller than the value
    // OutOfBoundsException; nothing is copied then.
    virtual void CopyInto(const framework::Ref<framework::MemoryBlock>& buffer);
    // "isEqualToValue:". A Nil `other` is equal to a wrapper of nil and
    // raises NilObjectException on any other.
    virtual bool Equals(const framework::Ref<NSValue>& other);
    virtual NSPoint NSPointValue();
    virtual NSRange NSRangeValue();
    virtual NSRect NSRectValue();
    virtual NSSize NSSizeValue();
    // The pointer the value holds ("pointerValue"), as it is.
    virtual void* PtrValue();
    // The value's type encoding.
    framework::String objCType();

protected:
    // For NSNumber: the number object made from bytes.
    struct Made {
        ::id object;
    };
    explicit NSValue(Made made) : NSObject(made.object, true) {}
};

class NSNumber : public NSValue {
public:
    NSNumber(::id object, bool hasOwnership) : NSValue(object, hasOwnership) {}
    explicit NSNumber(bool value);
    explicit NSNumber(double value);
    explicit NSNumber(int16_t value);
    explicit NSNumber(int32_t value);
    explicit NSNumber(int64_t value);
    explicit NSNumber(int8_t value);
    explicit NSNumber(uint16_t value);
    explicit NSNumber(uint32_t value);
    explicit NSNumber(uint64_t value);
    explicit NSNumber(uint8_t value);
    // A number of the bytes of the block, read as the encoding says
    // ("initWithBytes:objCType:" to a new NSNumber; "B" through
    // "numberWithBool:"). Nil raises NilObjectException; a block smaller than
    // the encoding's size OutOfBoundsException; an encoding that cannot be
    // sized UnsupportedFormatException.
    NSNumber(const framework::Ref<framework::MemoryBlock>& block, const framework::String& objCType);
    // The same from raw bytes, which must hold the encoding's size.
    NSNumber(const void* bytes, const framework::String& objCType);

    static framework::Ref<NSNumber> CreateWithBoolean(bool value);
    static framework::Ref<NSNumber> CreateWithDouble(double value);
    static framework::Ref<NSNumber> CreateWithInt16(int16_t value);
    static framework::Ref<NSNumber> CreateWithInt32(int32_t value);
    static framework::Ref<NSNumber> CreateWithInt64(int64_t value);
    static framework::Ref<NSNumber> CreateWithInt8(int8_t value);
    static framework::Ref<NSNumber> CreateWithInteger(int64_t value);
    static framework::Ref<NSNumber> CreateWithUInt16(uint16_t value);
    static framework::Ref<NSNumber> CreateWithUInt32(uint32_t value);
    static framework::Ref<NSNumber> CreateWithUInt64(uint64_t value);
    static framework::Ref<NSNumber> CreateWithUInt8(uint8_t value);
    // Nil for a Nil block, without a message; otherwise as the constructor
    // from bytes, its answer wrapped even when nil.
    static framework::Ref<NSNumber> CreateWithBytes(const framework::Ref<framework::MemoryBlock>& block,
                                                    const framework::String& objCType);

    // "compare:": -1, 0 or 1 as the platform answers. GNUstep cannot compare
    // with nil: an absent number raises NilObjectException.
    virtual int64_t Compare(const framework::Ref<NSNumber>& other);
    // "descriptionWithLocale:"; nil for an absent locale.
    virtual framework::String Description1(const framework::Ref<NSLocale>& locale);
    virtual int64_t Operator_Compare(const framework::Ref<NSNumber>& other) { return Compare(other); }
    using NSObject::Operator_Compare;

    bool BooleanValue();
    double DoubleValue();
    int16_t Int16Value();
    int32_t Int32Value();
    int64_t Int64Value();
    int8_t Int8Value();
    int64_t IntegerValue();
    double SingleValue();
    framework::String StringValue();
    uint16_t UInt16Value();
    uint32_t UInt32Value();
    uint64_t UInt64Value();
    uint8_t UInt8Value();

    // The number as a framework value of the kind its type code names
    // (convert::NumberValue).
    framework::Variant VariantValue() override;
};

class NSNull : public NSObject {
public:
    NSNull(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The platform's one null object.
    NSNull();
};

}  // namespace Cocoa
