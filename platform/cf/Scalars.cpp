// Numbers, booleans, null, dates and data: NSNumber (GNUstep's two boolean
// singletons for booleans), NSNull, NSDate and NSData objects.
#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/core/LargeMemory.h"
#include "platform/cf/Internal.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// Implements C functions for numbers, booleans, dates and byte data by sending messages to GNUstep
// objects, so a CF reference here is the Objective-C object itself. A number is created by copying
// the caller's raw value into a typed init message; on the way back Read turns the object into a
// NumberValue, which StoreInteger or StoreFloating converts to the C type asked for and reports as
// exact or not. Arguments are checked before the guarded block that sends the messages, and a bad
// one yields null, zero, false or "equal", or leaves the data as it was. Functions that change
// data also test for NSMutableData, because the kind test alone admits immutable data. The code
// keeps no state of its own between calls.
bool IsNumber(const void* ref) { return IsKind(ref, Kinds::Number); }
bool IsData(const void* ref) { return IsKind(ref, Kinds::Data); }
bool IsDate(const void* ref) { return IsKind(ref, Kinds::Date); }

// A number's value as GNUstep stores it: an integer (signed or not) or a
// floating-point value.
struct NumberValue {
    // Tells which of s, u and d holds the value; the other two stay at zero, so test it before
    // reading one of them.
    enum Kind { Signed, Unsigned, Floating } kind = Signed;
    long long s = 0;
    unsigned long long u = 0;
    double d = 0;
    // The first letter of the Objective-C type encoding. It is kept beside the kind because
    // CFNumberGetType needs the width, which the kind alone loses.
    char code = 'i';
};

// Asks the object for its encoding first and then fetches the value through the accessor of that
// family, so nothing is rounded or wrapped on the way. A missing encoding counts as 'i', and every
// letter not listed is read as a signed integer.
NumberValue Read(id number) {
    NumberValue v;
    const char* type = Send<const char*>(number, Sel<"objCType">());
    v.code = type != nullptr ? type[0] : 'i';
    switch (v.code) {
        case 'f':
        case 'd':
            v.kind = NumberValue::Floating;
            v.d = Send<double>(number, Sel<"doubleValue">());
            break;
        // The unsigned encodings have their own accessor: 18446744073709551615 read through
        // longLongValue would come back as -1.
        case 'Q':
        case 'L':
        case 'I':
        case 'S':
        case 'C':
            v.kind = NumberValue::Unsigned;
            v.u = Send<unsigned long long>(number, Sel<"unsignedLongLongValue">());
            break;
        default:
            v.kind = NumberValue::Signed;
            v.s = Send<long long>(number, Sel<"longLongValue">());
    }
    return v;
}

// Converts to a signed integer type and returns whether the value survived unchanged. The result
// is written even when it did not. An integer that is too large keeps its low bits (300 as signed
// char gives 44), while a floating-point value is clamped (300.0 gives 127); both return false.
// The bounds test for floating values relies on T being signed.
template <class T>
bool StoreInteger(const NumberValue& v, void* out) {
    using L = std::numeric_limits<T>;
    T result{};
    bool exact = true;
    switch (v.kind) {
        case NumberValue::Signed:
            exact = v.s >= static_cast<long long>(L::min()) && v.s <= static_cast<long long>(L::max());
            result = static_cast<T>(v.s);
            break;
        case NumberValue::Unsigned:
            exact = v.u <= static_cast<unsigned long long>(L::max());
            result = static_cast<T>(v.u);
            break;
        case NumberValue::Floating:
            // NaN fails every ordered comparison, so without this branch it would reach the cast
            // below, which is undefined for it.
            if (std::isnan(v.d)) {
                exact = false;
                result = 0;
            } else if (v.d < static_cast<double>(L::min())) {
                exact = false;
                result = L::min();
            } else if (v.d >= -static_cast<double>(L::min())) {
                // The bound is minus the minimum, not the maximum, because a power of two is exact
                // in a double. For long long the maximum 2^63-1 would round up to 2^63, so a test
                // with > would let 2^63 through to an undefined cast.
                exact = false;
                result = L::max();
            } else {
                // The cast drops the fraction towards zero, and comparing back finds the loss:
                // 2.75 stores 2 and returns false, 2.0 stores 2 and returns true.
                result = static_cast<T>(v.d);
                exact = static_cast<double>(result) == v.d;
            }
    }
    // Copying bytes puts no alignment demand on the caller's buffer, which must hold sizeof(T)
    // bytes.
    std::memcpy(out, &result, sizeof result);
    return exact;
}

// The floating-point counterpart of StoreInteger: the nearest value is stored in any case, and the
// return tells whether it equals the original.
template <class T>
bool StoreFloating(const NumberValue& v, void* out) {
    T result{};
    bool exact = true;
    switch (v.kind) {
        case NumberValue::Signed:
            result = static_cast<T>(v.s);
            // Comparing in long double, where it is wider than double, keeps the rounding visible.
            // 9007199254740993 becomes 9007199254740992 as a double; compared as doubles both
            // sides would round alike and look equal.
            exact = static_cast<long double>(result) == static_cast<long double>(v.s);
            break;
        case NumberValue::Unsigned:
            result = static_cast<T>(v.u);
            exact = static_cast<long double>(result) == static_cast<long double>(v.u);
            break;
        case NumberValue::Floating:
            result = static_cast<T>(v.d);
            // NaN never equals itself, so it is named as exact here; otherwise copying a NaN would
            // count as a loss.
            exact = std::isnan(v.d) || static_cast<double>(result) == v.d;
    }
    std::memcpy(out, &result, sizeof result);
    return exact;
}

// A new number of the C type T read from the caller's value.
template <class T>
id NewNumberOf(const void* valuePtr, const char* selector) {
    // The selector must take exactly a T, since the message is sent with that signature. The bytes
    // are copied, so valuePtr may be unaligned but must cover sizeof(T).
    T value;
    std::memcpy(&value, valuePtr, sizeof value);
    return Send<id(T)>(Alloc(objc::CachedClass<"NSNumber">()), objc::Selector(selector), value);
}

// Sends without checking the object: callers test IsData first and call this inside a guarded
// block. The same holds for IsMutableData.
NSUInteger DataLength(const void* data) { return Send<NSUInteger>(Obj(data), Sel<"length">()); }

bool IsMutableData(const void* data) {
    return Send<signed char(Class)>(Obj(data), Sel<"isKindOfClass:">(), objc::CachedClass<"NSMutableData">()) != 0;
}

}  // namespace

extern "C" {

// --- numbers ---

CFTypeID CFNumberGetTypeID(void) { return Kinds::Number; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    if (valuePtr == nullptr) return nullptr;
    return Pooled<CFNumberRef>(nullptr, [&]() -> CFNumberRef {
        switch (theType) {
            case kCFNumberSInt8Type:
            case kCFNumberCharType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<char>(valuePtr, "initWithChar:"));
            case kCFNumberSInt16Type:
            case kCFNumberShortType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<short>(valuePtr, "initWithShort:"));
            case kCFNumberSInt32Type:
            case kCFNumberIntType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<int>(valuePtr, "initWithInt:"));
            // These types are all read as eight bytes, so the caller's long, CFIndex and NSInteger
            // must be 64 bits wide.
            case kCFNumberSInt64Type:
            case kCFNumberLongType:
            case kCFNumberLongLongType:
            case kCFNumberCFIndexType:
            case kCFNumberNSIntegerType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<long long>(valuePtr, "initWithLongLong:"));
            case kCFNumberFloat32Type:
            case kCFNumberFloatType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<float>(valuePtr, "initWithFloat:"));
            case kCFNumberFloat64Type:
            case kCFNumberDoubleType:
            case kCFNumberCGFloatType:
                return reinterpret_cast<CFNumberRef>(NewNumberOf<double>(valuePtr, "initWithDouble:"));
            case kCFNumberSInt128Type: {
                // The 64-bit integers of either sign; nothing wider.
                CFSInt128Struct wide;
                std::memcpy(&wide, valuePtr, sizeof wide);
                // A zero high half means the low half is the whole value, so everything up to
                // 2^64-1 fits an unsigned number.
                if (wide.high == 0) {
                    return reinterpret_cast<CFNumberRef>(
                        NewNumberOf<unsigned long long>(&wide.low, "initWithUnsignedLongLong:"));
                }
                // With a high half of -1 the value is low minus 2^64, which fits a long long only
                // if the top bit of low is set. So -1 (low all ones) passes and its low half is
                // reread as signed, while -1 with low 5 lies below -2^63 and gives null.
                if (wide.high == -1 && wide.low > static_cast<uint64_t>(std::numeric_limits<long long>::max())) {
                    return reinterpret_cast<CFNumberRef>(NewNumberOf<long long>(&wide.low, "initWithLongLong:"));
                }
                return nullptr;
            }
            default:
                return nullptr;
        }
    });
}

// The type follows the stored kind: GNUstep narrows small integers to "i",
// so a small 64-bit number answers the 32-bit type.
CFNumberType CFNumberGetType(CFNumberRef number) {
    // Zero is no number type; CFNumberGetByteSize turns it into a size of 0 and
    // CFNumberIsFloatType into false.
    if (!IsNumber(number)) return 0;
    return Guarded<CFNumberType>(0, [&]() -> CFNumberType {
        const NumberValue v = Read(Obj(number));
        switch (v.code) {
            case 'c':
            case 'C':
            case 's':
            case 'S':
            case 'i':
                return kCFNumberSInt32Type;
            case 'f':
                return kCFNumberFloat32Type;
            case 'd':
                return kCFNumberFloat64Type;
            case 'Q':
                // Beyond the 64-bit signed range: the platform's private
                // 128-bit type.
                return v.u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                           ? CFNumberType{kCFNumberSInt128Type}
                           : CFNumberType{kCFNumberSInt64Type};
            // Unsigned 32-bit values ('I') land here too: 4294967295 does not fit the signed
            // 32-bit type, so the 64-bit one is answered.
            default:
                return kCFNumberSInt64Type;
        }
    });
}

// Gives the bytes CFNumberGetValue writes when asked for the type CFNumberGetType answers, not the
// width the number was created with: one made from a char answers 4.
CFIndex CFNumberGetByteSize(CFNumberRef number) {
    switch (CFNumberGetType(number)) {
        case kCFNumberSInt32Type:
        case kCFNumberFloat32Type:
            return 4;
        case kCFNumberSInt128Type:
            return 16;
        case 0:
            return 0;
        default:
            return 8;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    const CFNumberType type = CFNumberGetType(number);
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type;
}

// False has two meanings. For a null pointer, a wrong kind or an unknown type the buffer is
// untouched; for an inexact conversion it holds the converted value. Booleans are accepted as well
// as numbers.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    if (valuePtr == nullptr || !(IsNumber(number) || IsKind(number, Kinds::Boolean))) return false;
    return Guarded<Boolean>(false, [&]() -> Boolean {
        const NumberValue v = Read(Obj(number));
        switch (theType) {
            case kCFNumberSInt8Type:
            case kCFNumberCharType:
                return StoreInteger<signed char>(v, valuePtr);
            case kCFNumberSInt16Type:
            case kCFNumberShortType:
                return StoreInteger<short>(v, valuePtr);
            case kCFNumberSInt32Type:
            case kCFNumberIntType:
                return StoreInteger<int>(v, valuePtr);
            case kCFNumberSInt64Type:
            case kCFNumberLongType:
            case kCFNumberLongLongType:
            case kCFNumberCFIndexType:
            case kCFNumberNSIntegerType:
                return StoreInteger<long long>(v, valuePtr);
            case kCFNumberFloat32Type:
            case kCFNumberFloatType:
                return StoreFloating<float>(v, valuePtr);
            case kCFNumberFloat64Type:
            case kCFNumberDoubleType:
            case kCFNumberCGFloatType:
                return StoreFloating<double>(v, valuePtr);
            case kCFNumberSInt128Type: {
                CFSInt128Struct wide{};
                long long low = 0;
                // An unsigned value is always exact here. Others pass through a long long, so a
                // floating value loses its fraction or is clamped to the 64-bit range, and the
                // result says so.
                const bool exact = v.kind == NumberValue::Unsigned ? true : StoreInteger<long long>(v, &low);
                wide.low = v.kind == NumberValue::Unsigned ? v.u : static_cast<uint64_t>(low);
                // Extends the sign into the high half: -5 becomes low 2^64-5 with high -1. An
                // unsigned value with its top bit set must keep a high half of 0, or it would read
                // as negative.
                wide.high = v.kind != NumberValue::Unsigned && low < 0 ? -1 : 0;
                std::memcpy(valuePtr, &wide, sizeof wide);
                return exact;
            }
            default:
                return false;
        }
    });
}

CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*) {
    if (!IsNumber(number) || !IsNumber(otherNumber)) return kCFCompareEqualTo;
    return Guarded<CFComparisonResult>(kCFCompareEqualTo, [&] {
        // The cast is enough because NSComparisonResult and CFComparisonResult both use -1, 0 and
        // 1.
        return static_cast<CFComparisonResult>(
            Send<NSInteger(id)>(Obj(number), Sel<"compare:">(), Obj(otherNumber)));
    });
}

CFTypeID CFBooleanGetTypeID(void) { return Kinds::Boolean; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    if (boolean == nullptr) return false;
    // Compares identity with the true singleton and sends no message, so a plain number holding 1
    // is not true here.
    return Obj(boolean) == TrueObject();
}

CFTypeID CFNullGetTypeID(void) { return Kinds::Null; }

// --- dates ---

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The epoch shift of 978307200 seconds is taken off before the fraction is added, so the
    // smaller sum keeps more of its digits. A clock at 978307201 s and 500000000 ns gives 1.5.
    // This is wall-clock time and may jump when the clock is set.
    return static_cast<double>(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970 + now.tv_nsec / 1e9;
}

CFTypeID CFDateGetTypeID(void) { return Kinds::Date; }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
    // GNUstep refuses a NaN by raising (an exception object left to a pool
    // that a C caller does not have); no date is made, as before.
    if (std::isnan(at)) return nullptr;
    return Guarded<CFDateRef>(nullptr, [&] {
        return reinterpret_cast<CFDateRef>(Send<id(double)>(Alloc(objc::CachedClass<"NSDate">()),
                                                            Sel<"initWithTimeIntervalSinceReferenceDate:">(), at));
    });
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    if (!IsDate(theDate)) return 0;
    return Guarded<CFAbsoluteTime>(0, [&] { return Send<double>(Obj(theDate), Sel<"timeIntervalSinceReferenceDate">()); });
}

CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate) {
    // Both dates are tested here because CFDateGetAbsoluteTime answers 0 for a non-date, which is
    // also a real moment: a date at 100 against null would otherwise give 100 instead of 0.
    if (!IsDate(theDate) || !IsDate(otherDate)) return 0;
    return CFDateGetAbsoluteTime(theDate) - CFDateGetAbsoluteTime(otherDate);
}

CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void*) {
    if (!IsDate(theDate) || !IsDate(otherDate)) return kCFCompareEqualTo;
    const double a = CFDateGetAbsoluteTime(theDate);
    const double b = CFDateGetAbsoluteTime(otherDate);
    // The comparison is exact, without tolerance: dates a fraction of a microsecond apart are
    // ordered, not equal.
    return a < b ? kCFCompareLessThan : (a > b ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

// --- data ---

CFTypeID CFDataGetTypeID(void) { return Kinds::Data; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // A null pointer is accepted only with length 0, which makes empty data.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return Guarded<CFDataRef>(nullptr, [&] {
        return reinterpret_cast<CFDataRef>(Send<id(const void*, NSUInteger)>(
            Alloc(objc::CachedClass<"NSData">()), Sel<"initWithBytes:length:">(), length ? bytes : nullptr,
            static_cast<NSUInteger>(length)));
    });
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity) {
    // The capacity is only checked for its sign. The object starts from a capacity of 0 and grows
    // as needed, so the argument neither reserves memory nor limits the length.
    if (capacity < 0) return nullptr;
    return Guarded<CFMutableDataRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableDataRef>(Send<id(NSUInteger)>(
            Alloc(objc::CachedClass<"NSMutableData">()), Sel<"initWithCapacity:">(), NSUInteger{0}));
    });
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef theData) {
    // The source may be immutable or mutable. As in CFDataCreateMutable the capacity sets no
    // limit, so one smaller than the source's length is not refused.
    if (capacity < 0 || !IsData(theData)) return nullptr;
    return Guarded<CFMutableDataRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableDataRef>(Send<id(id)>(Alloc(objc::CachedClass<"NSMutableData">()),
                                                               Sel<"initWithData:">(), Obj(theData)));
    });
}

CFIndex CFDataGetLength(CFDataRef theData) {
    if (!IsData(theData)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(DataLength(theData)); });
}

// The pointer leads into the object's own storage: the caller must not free it, nor use it after
// the data is released or, for mutable data, changed in length.
const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    if (!IsData(theData)) return nullptr;
    return Guarded<const UInt8*>(nullptr, [&] { return Send<const UInt8*>(Obj(theData), Sel<"bytes">()); });
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
    if (!IsData(theData)) return nullptr;
    return Guarded<UInt8*>(nullptr, [&]() -> UInt8* {
        // Immutable data gets null, so callers must check the result before writing through it.
        if (!IsMutableData(theData)) return nullptr;
        return Send<UInt8*>(Obj(theData), Sel<"mutableBytes">());
    });
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
    if (!IsData(theData) || buffer == nullptr) return;
    GuardedVoid([&] {
        // The range is checked while its fields are still signed; a location of -1 cast first
        // would become a huge unsigned number. A refused range copies nothing, not even the part
        // that would fit, and the caller is not told.
        if (!InsideRange(range, DataLength(theData)) || range.length == 0) return;
        Send<void(void*, NSRange)>(Obj(theData), Sel<"getBytes:range:">(), buffer,
                                   NSRange{static_cast<NSUInteger>(range.location),
                                           static_cast<NSUInteger>(range.length)});
    });
}

// Cuts the data or extends it with zero bytes. A refusal is silent, so a caller that depends on
// the new size has to ask CFDataGetLength.
void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
    // A length beyond the machine's memory cannot be held: GNUstep would ask
    // the allocator and zero what it got (gigabytes before the refusal, or
    // the machine's memory under overcommit).
    if (!IsData(theData) || length < 0 || static_cast<uint64_t>(length) > framework::PhysicalMemory()) return;
    PooledVoid([&] {
        if (!IsMutableData(theData)) return;
        Send<void(NSUInteger)>(Obj(theData), Sel<"setLength:">(), static_cast<NSUInteger>(length));
    });
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
    if (!IsData(theData) || bytes == nullptr || length <= 0) return;
    GuardedVoid([&] {
        if (!IsMutableData(theData)) return;
        Send<void(const void*, NSUInteger)>(Obj(theData), Sel<"appendBytes:length:">(), bytes,
                                            static_cast<NSUInteger>(length));
    });
}

// Puts newLength bytes in place of the range and moves the tail, so the lengths may differ: in 10
// bytes, replacing {2, 3} with 5 bytes leaves 12. A range of length 0 inserts before its location.
// Immutable data or a range outside the data changes nothing.
void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes, CFIndex newLength) {
    if (!IsData(theData) || newLength < 0 || (newBytes == nullptr && newLength > 0)) return;
    GuardedVoid([&] {
        if (!IsMutableData(theData) || !InsideRange(range, DataLength(theData))) return;
        Send<void(NSRange, const void*, NSUInteger)>(
            Obj(theData), Sel<"replaceBytesInRange:withBytes:length:">(),
            NSRange{static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)},
            newLength ? static_cast<const void*>(newBytes) : nullptr, static_cast<NSUInteger>(newLength));
    });
}

// Deletion is replacement by no bytes, so the same checks apply: {2, 3} taken from 10 bytes leaves
// 7.
void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) { CFDataReplaceBytes(theData, range, nullptr, 0); }

}  // extern "C"
