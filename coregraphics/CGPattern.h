// The wrapper of a CoreGraphics Pattern reference (class identifier
// CGPatternGetTypeID): a cell drawn by the caller's callback, tiled.
#pragma once

#include <cstdint>

#include "coregraphics/Geometry.h"
#include "corefoundation/CFType.h"

namespace CoreGraphics {

struct CGPatternCallbacks {
    int64_t version = 0;
    void* drawPattern = nullptr;  // void (*)(void* info, CGContextRef c)
    void* releaseInfo = nullptr;  // void (*)(void* info); may be nil
};
static_assert(sizeof(CGPatternCallbacks) == 24);

class CGPattern : public CoreFoundation::CFType {
public:
    // The tilings, with the platform's numbers.
    static constexpr CGPatternTiling kCGPatternTilingNoDistortion = 0,
                                     kCGPatternTilingConstantSpacingMinimalDistortion = 1,
                                     kCGPatternTilingConstantSpacing = 2;
    // A wrapper holding no reference.
    CGPattern() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGPattern(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // `info` goes to the callbacks as it is (the caller keeps it valid);
    // the platform copies the table; tiling and the colour flag pass on
    // unchanged.
    CGPattern(void* info, const CGRect& bounds, const CGAffineTransform& matrix, double xStep, double yStep,
              CGPatternTiling tiling, bool isColored, CGPatternCallbacks callbacks);

    static uint64_t ClassID();

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
