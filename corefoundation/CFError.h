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
    framework::String Domain() const;
    framework::String Description() const;

    // MacOSError with the code as error number and the trimmed domain and
    // description (each only when not empty) joined with ": ". Returned, not
    // raised.
    explicit operator MacOSError() const;
    // Adopts the reference and raises its MacOSError (error number 0 and ""
    // for nil).
    [[noreturn]] static void RaiseExceptionAndRelease(void* errorRef);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation
