// Platform UUIDs (and, through CFError.h, errors).
#pragma once

#include <array>
#include <cstdint>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFError.h"
#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFUUID : public CFType {
public:
    // The platform's sixteen UUID bytes, byte 0 first.
    struct CFUUIDBytes {
        std::array<uint8_t, 16> bytes{};
        bool operator==(const CFUUIDBytes&) const = default;
    };

    CFUUID(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // A new random UUID (RFC 4122 version 4).
    CFUUID();
    explicit CFUUID(const CFUUIDBytes& bytes);
    // The UUID written in the text; an empty wrapper when the text names
    // none (the 36-character form only, either letter case).
    explicit CFUUID(const framework::String& text);
    static uint64_t ClassID();

    // Sixteen zero bytes for an empty wrapper.
    CFUUIDBytes GetBytes() const;
    // 36 characters, upper-case hexadecimal digits in groups of 8, 4, 4, 4
    // and 12 joined by "-"; "" for an empty wrapper.
    framework::String StringValue() const;
    operator framework::String() const { return StringValue(); }

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    framework::Variant Event_VariantValue() override { return framework::Variant(StringValue()); }
};

// A platform error object (an NSError).

}  // namespace CoreFoundation
