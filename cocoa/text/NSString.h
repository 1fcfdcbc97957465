// Wrappers of Foundation's strings: the bridge between platform strings and
// the framework's String. Positions and lengths count UTF-16 code units.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSString : public NSObject {
public:
    // The platform's encoding numbers (GNUstep keeps them in 32 bits).
    using NSStringEncoding = int64_t;

    NSString(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // An empty string.
    NSString();
    // A copy of another platform string; an absent one raises
    // NilObjectException (the platform cannot copy nil).
    explicit NSString(const framework::Ref<NSString>& s);
    // A platform string of the text. A String without an encoding raises
    // UnsupportedFormatException "Unable to convert string with nil encoding."
    explicit NSString(const framework::String& text);
    // The String's bytes read in `encoding` (its own encoding is ignored); a
    // wrapper of nil when they are not valid there.
    NSString(const framework::String& bytes, NSStringEncoding encoding);

    static framework::Ref<NSString> Create();
    // Nil for an absent `s`.
    static framework::Ref<NSString> CreateWithString(const framework::Ref<NSString>& s);
    static framework::Ref<NSString> CreateWithString(const framework::String& text);

    // The text ("" for a wrapper of nil).
    framework::String StringValue() const;
    // The text, as a String.
    framework::Variant VariantValue() override;
    // "propertyList": the object parsed from the text, neither wrapped nor
    // retained.
    virtual void* PropertyList();

    // The UTF-16 code unit at `index` / the units of `range`, as UTF-16
    // Strings. An index or range outside the text raises
    // OutOfBoundsException before anything is sent.
    virtual framework::String Char(uint32_t index);
    virtual framework::String Chars(const NSRange& range);
    virtual uint32_t Len();
    int64_t Length() const;
    virtual uint32_t LenB(NSStringEncoding encoding);
    virtual uint32_t MaxLenB(NSStringEncoding encoding);
    virtual uint32_t Hash();

    virtual bool BooleanValue();
    double DoubleValue();
    int64_t IntegerValue();
    int64_t Int64Value();
    double SingleValue();

    // The platform's encodings, in its order.
    static std::vector<NSStringEncoding> AvailableStringEncodings();
    static framework::String LocalizedNameOfStringEncoding(NSStringEncoding encoding);
    virtual bool CanBeConverted(NSStringEncoding encoding);
    virtual NSStringEncoding FastestEncoding();
    virtual NSStringEncoding SmallestEncoding();

    // "isEqualToString:"; false for an absent `s`.
    virtual bool IsEqual(const framework::Ref<NSString>& s);
    // "compare:" (-1, 0, 1); with an absent `rhs`, the identity comparison
    // with Nil (0 only for a wrapper of nil).
    virtual int64_t Operator_Compare(const framework::Ref<NSString>& rhs);
    using NSObject::Operator_Compare;
    // The two texts joined; this wrapper itself for an absent `rhs`.
    virtual framework::Ref<NSString> Operator_Add(const framework::Ref<NSString>& rhs);
};

// The mutable subclass; it takes no constructor of NSString's, each of which
// makes an immutable string.
class NSMutableString : public NSString {
public:
    NSMutableString(::id object, bool hasOwnership) : NSString(object, hasOwnership) {}
};

}  // namespace Cocoa
