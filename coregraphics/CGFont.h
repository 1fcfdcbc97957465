// The wrapper of a CoreGraphics Font reference (class identifier
// CGFontGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGFont : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGFont() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGFont(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
