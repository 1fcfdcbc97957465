// Platform error objects (what platform functions hand back through their
// error arguments: the NSError itself) and their conversion to MacOSError.
#pragma once

#include <cstdint>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFType.h"

namespace CoreFoundation {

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
    explicit operator MacOSError() const { return Operator_Convert(); }
    // Adopts the error and raises its MacOSError (ErrorNumber 0 and no
    // message for nullptr).
    [[noreturn]] static void RaiseExceptionAndRelease(void* errorRef);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
