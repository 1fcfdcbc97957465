// Platform dates and data.
//
// A CFDate holds seconds since 2001-01-01 00:00:00 GMT; a framework Date
// converts through the interval from 1904 to 2001, which the platform
// exports (3,061,152,000 s, also used when the export cannot be read).
// Byte ranges are 64-bit here; negative or outside ranges raise
// OutOfBoundsException.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "framework/core/Date.h"
#include "framework/core/MemoryBlock.h"

namespace CoreFoundation {

class CFDate : public CFType {
public:
    CFDate(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // Now.
    CFDate();
    // Nil stands for now.
    explicit CFDate(const framework::Ref<framework::Date>& d);
    explicit CFDate(double absoluteTime);

    static uint64_t ClassID();
    static double CurrentAbsoluteTime();

    double AbsoluteTime() const;
    // Nil for an empty wrapper; else the instant in the local zone.
    framework::Ref<framework::Date> DateValue() const;
    // A new Date, in the local zone, for an absolute time.
    static framework::Ref<framework::Date> DateOf(double absoluteTime);
    // The absolute time of a Date (Nil: now).
    static double AbsoluteTimeOf(const framework::Ref<framework::Date>& d);
    int64_t Operator_Compare(const framework::Ref<CFDate>& other) const;
    // Seconds from `other` to this date.
    double Operator_Subtract(const framework::Ref<CFDate>& other) const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return DateValue(); }
    static double AbsoluteTimeIntervalSince1904();
};

class CFData : public CFType {
public:
    CFData(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // Nil: an empty wrapper. A block without a size (a view over a raw
    // pointer) raises TypeMismatchException.
    explicit CFData(const framework::Ref<framework::MemoryBlock>& data);
    CFData() = default;

    static uint64_t ClassID();
    int64_t Length() const;
    // A copy of the bytes; never Nil.
    framework::Ref<framework::MemoryBlock> Data() const { return BytesOf(Handle().p); }
    // The same for a platform data reference (nil: an empty block).
    static framework::Ref<framework::MemoryBlock> BytesOf(void* reference);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return Data(); }
    // OutOfBoundsException for a negative range or one past the end.
    void CheckRange(int64_t offset, int64_t length) const;
};

class CFMutableData : public CFData {
public:
    CFMutableData(CFTypeRef reference, bool hasOwnership) : CFData(reference, hasOwnership) {}
    CFMutableData();
    // A mutable copy; Nil gives a new empty buffer.
    explicit CFMutableData(const framework::Ref<CFData>& d);

    void Append(const void* bytes, int64_t length);
    // The String's stored bytes, without conversion or a terminating zero.
    void Append(const framework::String& s);
    void Delete(int64_t offset, int64_t length);
    // A null `bytes` deletes.
    void Replace(int64_t offset, int64_t length, const void* bytes, int64_t newLength);
};

}  // namespace CoreFoundation
