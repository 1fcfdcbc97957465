// The wrapper of a CoreGraphics DataProvider reference (class identifier
// CGDataProviderGetTypeID).
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGDataProvider : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGDataProvider() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGDataProvider(CoreFoundation::CFTypeRef reference, bool hasOwnership)
        : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
