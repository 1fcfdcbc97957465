// Platform UUIDs and errors.
#pragma once

#include <array>
#include <cstdint>

#include "bridge/LibraryExceptions.h"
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
class CFError : public CFType {
public:
    CFError(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    CFError() = default;
    static uint64_t ClassID();

    // 0, "" and "" for an empty wrapper.
    int64_t Code() const;
    framework::String Description() const;
    framework::String Domain() const;

    // MacOSError(Code, message): the trimmed domain and description joined
    // with ": ", leaving out either when empty. Answered, not raised.
    MacOSError Operator_Convert() const;
    // Adopts the error and raises its MacOSError (ErrorNumber 0 and no
    // message for nullptr).
    [[noreturn]] static void RaiseExceptionAndRelease(void* errorRef);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
