/*
 * Moves the value structures to and from raw byte Strings in a chosen byte order, and asks the
 * platform for a time in seconds. Each structure is described by a list of field widths, and the
 * shared helpers use that list to reverse bytes field by field. The lists must therefore follow
 * the declared field order and add up to the structure's size.
 */
#include "bridge/ValueStructures.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>

#include "framework/core/Exceptions.h"
#include "platform/gnustep/CoreMediaTypes.h"
#include "platform/gnustep/KeptFunction.h"

namespace Cocoa {

namespace {

using Widths = std::initializer_list<size_t>;

// Reverses each field in its own place, so the fields keep their order: a 4-byte field 01 02 03 04
// becomes 04 03 02 01. Nothing checks the widths against the size of data.
void SwapFields(void* data, Widths widths) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (const size_t width : widths) {
        std::reverse(bytes, bytes + width);
        bytes += width;
    }
}

// On a little-endian host, asking for little-endian needs no swap and asking for big-endian does.
constexpr bool NeedsSwap(bool littleEndian) { return littleEndian != (std::endian::native == std::endian::little); }

template <class T>
framework::String BytesOf(const T& value, bool littleEndian, Widths widths) {
    // The swap works on a copy, so reading the bytes leaves the structure as it was.
    T copy = value;
    if (NeedsSwap(littleEndian)) SwapFields(&copy, widths);
    return framework::String::FromBytes(std::string_view(reinterpret_cast<const char*>(&copy), sizeof copy));
}

template <class T>
void AssignBytes(T& value, bool littleEndian, const framework::String& bytes, Widths widths, const char* name) {
    if (bytes.LenB() != sizeof(T)) {
        // A shorter or longer String would leave fields stale or drop bytes.
        throw framework::InvalidArgumentException(std::string(name) + " takes exactly " + std::to_string(sizeof(T)) +
                                                  " bytes, not " + std::to_string(bytes.LenB()));
    }
    // The bytes are copied with memcpy because the String's buffer need not be aligned for T. The
    // target is assigned only after the swap, so it never holds fields in the wrong order.
    T copy;
    std::memcpy(&copy, bytes.Data(), sizeof copy);
    if (NeedsSwap(littleEndian)) SwapFields(&copy, widths);
    value = copy;
}

// Only the widths matter, so NSRange uses this list too although its fields are integers.
constexpr Widths kTwoDoubles = {8, 8};
constexpr Widths kRect = {8, 8, 8, 8};
// value, timescale, flags and epoch, 24 bytes in all. The two middle fields need separate entries:
// a single 8 would also exchange timescale with flags.
constexpr Widths kTime = {8, 4, 4, 8};

}  // namespace

framework::String NSPoint::StringValue(bool littleEndian) const { return BytesOf(*this, littleEndian, kTwoDoubles); }
void NSPoint::SetStringValue(bool littleEndian, const framework::String& bytes) {
    AssignBytes(*this, littleEndian, bytes, kTwoDoubles, "NSPoint");
}
// Swapping twice restores the original. Between the two calls the fields hold reversed bytes and
// are no usable numbers.
void NSPoint::EndianSwap() { SwapFields(this, kTwoDoubles); }

framework::String NSSize::StringValue(bool littleEndian) const { return BytesOf(*this, littleEndian, kTwoDoubles); }
void NSSize::SetStringValue(bool littleEndian, const framework::String& bytes) {
    AssignBytes(*this, littleEndian, bytes, kTwoDoubles, "NSSize");
}
void NSSize::EndianSwap() { SwapFields(this, kTwoDoubles); }

framework::String NSRect::StringValue(bool littleEndian) const { return BytesOf(*this, littleEndian, kRect); }
void NSRect::SetStringValue(bool littleEndian, const framework::String& bytes) {
    AssignBytes(*this, littleEndian, bytes, kRect, "NSRect");
}
void NSRect::EndianSwap() { SwapFields(this, kRect); }

framework::String NSRange::StringValue(bool littleEndian) const { return BytesOf(*this, littleEndian, kTwoDoubles); }
void NSRange::SetStringValue(bool littleEndian, const framework::String& bytes) {
    AssignBytes(*this, littleEndian, bytes, kTwoDoubles, "NSRange");
}
void NSRange::EndianSwap() { SwapFields(this, kTwoDoubles); }

framework::String CMTime::StringValue(bool littleEndian) const { return BytesOf(*this, littleEndian, kTime); }
void CMTime::EndianSwap() { SwapFields(this, kTime); }

NSRange NSMakeRange(int64_t location, int64_t length) { return NSRange{location, length}; }

double CMTimeGetSeconds(const CMTime& time) {
    // Called with the stand-in's own structure, through the function's own type.
    const ::CMTime platformTime{time.value, time.timescale, time.flags, time.epoch};
    return platform::gnustep::KeptFunction<"CMTimeGetSeconds", "CoreMedia.framework", double(::CMTime)>()(
        platformTime);
}

}  // namespace Cocoa
