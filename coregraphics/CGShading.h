// The wrapper of a CoreGraphics Shading reference (class identifier
// CGShadingGetTypeID): axial and radial shadings of a function in a colour
// space. A shading keeps its function wrapper (and its blocks) while it
// lives.
#pragma once

#include <cstdint>

#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGFunction.h"
#include "coregraphics/Geometry.h"
#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGShading : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGShading() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGShading(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // A space or function that is Nil or holds nil: a shading of nil,
    // nothing called.
    CGShading(const framework::Ref<CGColorSpace>& colorSpace, const CGPoint& start, const CGPoint& end,
              const framework::Ref<CGFunction>& function, bool extendStart, bool extendEnd);
    CGShading(const framework::Ref<CGColorSpace>& colorSpace, const CGPoint& start, double startRadius,
              const CGPoint& end, double endRadius, const framework::Ref<CGFunction>& function, bool extendStart,
              bool extendEnd);

    static uint64_t ClassID();

    const framework::Ref<CGFunction>& ShadingFunction() const noexcept { return shadingFunction_; }

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }

private:
    framework::Ref<CGFunction> shadingFunction_;
};

}  // namespace CoreGraphics
