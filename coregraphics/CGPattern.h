// The wrapper of a CoreGraphics Pattern reference (class identifier
// CGPatternGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGPattern : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGPattern() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGPattern(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
