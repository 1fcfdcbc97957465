// The value structures that cross the platform boundary by value, with the
// layout of the platform structures of the same names, and their helpers.
//
// Each has `StringValue(littleEndian)`: its raw bytes as a String without an
// encoding, every field in the byte order asked for; all but CMTime also take
// their bytes back from such a String with `SetStringValue`. `EndianSwap`
// reverses the bytes of each field in place, at the field's own width.
#pragma once

#include <cstdint>

#include "framework/core/String.h"
#include "platform/objc/TypeEncoding.h"

namespace Cocoa {

struct NSPoint {
    double x = 0;
    double y = 0;

    framework::String StringValue(bool littleEndian) const;
    // The String must hold exactly 16 bytes (InvalidArgumentException otherwise).
    void SetStringValue(bool littleEndian, const framework::String& bytes);
    void EndianSwap();
};

struct NSSize {
    double width = 0;
    double height = 0;

    framework::String StringValue(bool littleEndian) const;
    void SetStringValue(bool littleEndian, const framework::String& bytes);
    void EndianSwap();
};

struct NSRect {
    NSPoint origin;
    NSSize size;

    framework::String StringValue(bool littleEndian) const;
    // Exactly 32 bytes.
    void SetStringValue(bool littleEndian, const framework::String& bytes);
    void EndianSwap();
};

struct NSRange {
    int64_t location = 0;
    int64_t length = 0;

    framework::String StringValue(bool littleEndian) const;
    void SetStringValue(bool littleEndian, const framework::String& bytes);
    void EndianSwap();
};

// A media time: `value` / `timescale` seconds.
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    framework::String StringValue(bool littleEndian) const;
    void EndianSwap();
};

static_assert(sizeof(NSPoint) == 16 && sizeof(NSSize) == 16 && sizeof(NSRange) == 16);
static_assert(sizeof(NSRect) == 32 && sizeof(CMTime) == 24);

// A range with the two values exactly as given, negative ones included.
NSRange NSMakeRange(int64_t location, int64_t length);

// True when the range lies inside [0, count): neither value negative, and
// its end not past count (tested without computing an end that overflows).
constexpr bool RangeInside(const NSRange& range, int64_t count) noexcept {
    return range.location >= 0 && range.length >= 0 && range.location <= count &&
           range.length <= count - range.location;
}

// The platform's CMTimeGetSeconds for the time, looked up by name in
// "CoreMedia.framework" (the address is kept until the registry's testing
// hooks change); FunctionNotFoundException (and no call) when that framework
// lacks it.
double CMTimeGetSeconds(const CMTime& time);

}  // namespace Cocoa

template <>
struct platform::objc::StructEncoding<Cocoa::NSPoint> {
    static constexpr const char* value = "{_NSPoint=dd}";
};
template <>
struct platform::objc::StructEncoding<Cocoa::NSSize> {
    static constexpr const char* value = "{_NSSize=dd}";
};
template <>
struct platform::objc::StructEncoding<Cocoa::NSRect> {
    static constexpr const char* value = "{_NSRect={_NSPoint=dd}{_NSSize=dd}}";
};
template <>
struct platform::objc::StructEncoding<Cocoa::NSRange> {
    static constexpr const char* value = "{_NSRange=QQ}";
};
template <>
struct platform::objc::StructEncoding<Cocoa::CMTime> {
    static constexpr const char* value = "{CMTime=qiIq}";
};
