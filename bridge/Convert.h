// One converter per kind of framework value, each to and from its platform
// object: String and NSString, numbers and Booleans and NSNumber, Date and
// NSDate, MemoryBlock and NSData, Nil and NSNull. The wrappers' members, the
// object factory's conversion of framework values and the collections all
// cross through these, so a kind crosses the same way wherever it goes.
//
// The `...Object` functions answer an owned reference (StrongId): no
// autorelease pool is involved, and the caller keeps or wraps it.
#pragma once

#include <cstdint>

#include "framework/core/Date.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "platform/objc/StrongId.h"

namespace Cocoa::convert {

// --- String ---
// A platform string of the text; a String without an encoding raises
// UnsupportedFormatException "Unable to convert string with nil encoding."
platform::objc::StrongId StringObject(const framework::String& text);
// The text of a platform string as UTF-8 (embedded NULs kept); "" for nil.
framework::String StringOf(::id string);

// --- Numbers and Booleans ---
platform::objc::StrongId BooleanObject(bool value);
platform::objc::StrongId Int64Object(int64_t value);
platform::objc::StrongId UInt64Object(uint64_t value);
platform::objc::StrongId DoubleObject(double value);
// The number as a framework value of the kind its type code names: "c",
// "C", "s", "S", "i" and "B" an Int32 of the signed or unsigned value (a
// Boolean 0 or 1), "I" a UInt32, "l" and "q" an Int64, "L" and "Q" a UInt64,
// "f" the single-precision value as a Double, "d" a Double; any other code
// (nil included) an Int64 0. Codes are compared with their letter case.
framework::Variant NumberValue(::id number);

// --- Date ---
// Seconds since 1970-01-01 00:00:00 UTC of the Date's moment (its wall-clock
// reading less its offset). A Nil Date raises NilObjectException.
double SecondsSince1970(const framework::Ref<framework::Date>& date);
// The Date of that moment, shown in the local offset in force then.
framework::Ref<framework::Date> DateFromSeconds1970(double seconds);
platform::objc::StrongId DateObject(const framework::Ref<framework::Date>& date);
// The Date of a platform date; nil answers the moment 0 (1970).
framework::Ref<framework::Date> DateOf(::id date);

// --- MemoryBlock ---
// The byte count for a block and a requested length: 0 means the whole
// 64-bit Size. A view without a size passes any non-zero length and cannot
// give one of 0 (OutOfBoundsException); a length above a sized block's Size,
// or negative, raises OutOfBoundsException.
int64_t ResolveLength(bool hasSize, int64_t size, int64_t length);
// A data object with a copy of the block's first `length` bytes (see
// ResolveLength); a Nil block raises NilObjectException.
platform::objc::StrongId DataObject(const framework::Ref<framework::MemoryBlock>& block, int64_t length);
// A new block with a copy of the data's bytes (size 0 for nil).
framework::Ref<framework::MemoryBlock> BlockOf(::id data);

// --- Nil ---
// The platform's one null object.
platform::objc::StrongId NullObject();

}  // namespace Cocoa::convert
