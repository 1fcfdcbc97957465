// The wrapper of a CoreGraphics Image reference (class identifier
// CGImageGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGImage : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGImage() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGImage(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
