// Colours: from a colour space and component values, or copies of another
// colour; their space, components, alpha and pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGPattern.h"
#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGColor : public CoreFoundation::CFType {
public:
    CGColor() = default;
    CGColor(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // A copy; holds nil when `color` is Nil or holds nil.
    explicit CGColor(const framework::Ref<CGColor>& color);
    // A copy with another alpha; holds nil when `color` is Nil or holds nil.
    CGColor(const framework::Ref<CGColor>& color, double alpha);
    // The space's components, then alpha. Nil space raises NilObjectException.
    // Fewer values than the space's components plus alpha: holds nil.
    CGColor(const framework::Ref<CGColorSpace>& space, const std::vector<double>& components);

    static uint64_t ClassID();

    framework::Ref<CGColorSpace> ColorSpace() const;
    // Exactly ComponentCount values, in the platform's order.
    std::vector<double> Components() const;
    // The platform's equality; Nil gives false.
    bool Equals(const framework::Ref<CGColor>& other) const;
    using CFType::Equals;
    // Never Nil: a pattern holding nil for a colour without one.
    framework::Ref<CGPattern> Pattern() const;
    double Alpha() const;
    int64_t ComponentCount() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
