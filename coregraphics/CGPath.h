// Immutable paths: copies and questions about one.
#pragma once

#include <cstdint>

#include "coregraphics/Geometry.h"
#include "corefoundation/CFType.h"

namespace CoreGraphics {

class CGPath : public CoreFoundation::CFType {
public:
    CGPath() = default;
    CGPath(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}
    // A copy; holds nil for a Nil argument (an argument holding nil is
    // passed on to the platform).
    explicit CGPath(const framework::Ref<CGPath>& path);

    static uint64_t ClassID();

    // CGRectNull for a path holding nil.
    CGRect BoundingBox() const;
    bool ContainsPoint(CGPoint point, bool evenOdd) const;
    bool ContainsPoint(CGPoint point, const CGAffineTransform& transform, bool evenOdd) const;
    CGPoint CurrentPoint() const;
    // Two paths holding nil are equal; one holding nil equals no other.
    bool Equals(const framework::Ref<CGPath>& other) const;
    using CFType::Equals;
    // Fills `rect` when true; leaves it alone otherwise.
    bool IsRect(CGRect& rect) const;
    // False for a path holding nil.
    bool IsEmpty() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
