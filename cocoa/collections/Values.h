// Wrappers of Foundation's value objects: NSValue, NSNumber, NSNull, NSData.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSValue : public NSObject {
public:
    using NSObject::NSObject;
};

class NSNumber : public NSValue {
public:
    using NSValue::NSValue;
    // "numberWithBool:", "numberWithLongLong:", "numberWithDouble:".
    explicit NSNumber(bool value);
    explicit NSNumber(int64_t value);
    explicit NSNumber(double value);

    // The number by its type code: the small integer codes (Booleans
    // included) an Int32, "I" a UInt32, "l" and "q" an Int64, "L" and "Q" a
    // UInt64, "f" a Single, "d" a Double; any other code Int64 0.
    framework::Variant VariantValue() override;
};

class NSNull : public NSObject {
public:
    using NSObject::NSObject;
    // The platform's one null object.
    NSNull();
};

class NSData : public NSObject {
public:
    using NSObject::NSObject;
    // A copy of the block's first `length` bytes; 0 means its whole Size. A
    // Nil block raises NilObjectException; a block without a size, or a
    // length beyond its Size, OutOfBoundsException before anything is sent.
    NSData(const framework::Ref<framework::MemoryBlock>& block, int64_t length);

    // The bytes, as a new MemoryBlock.
    framework::Variant VariantValue() override;
};

}  // namespace Cocoa
