// The wrapper of a CoreGraphics Shading reference (class identifier
// CGShadingGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGShading : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGShading() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGShading(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
