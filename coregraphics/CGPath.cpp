/*
 * Asks the platform about an immutable path and copies one, with each platform function found by
 * name at the call. Members whose nil answer is a ready constant go through detail::Guarded, while
 * BoundingBox and Equals test for nil themselves and then use detail::Call.
 */
#include "coregraphics/CGPath.h"

#include "coregraphics/CallRule.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;

namespace {

CFTypeRef PathCopy(const framework::Ref<CGPath>& path) {
    if (path.IsNil()) return CFTypeRef{};
    return CFTypeRef{detail::Call<"CGPathCreateCopy", decltype(::CGPathCreateCopy)>(path->Reference())};
}

}  // namespace

// CGPathCreateCopy hands over a reference the caller must release, so the base takes it as owned;
// a further retain would leak the copy.
CGPath::CGPath(const framework::Ref<CGPath>& path) : CFType(PathCopy(path), true, ClassID()) {}

CGRect CGPath::BoundingBox() const {
    // Tested here rather than through Guarded, whose neutral argument would be evaluated, bundle
    // look-up included, even for a path that holds a reference.
    if (detail::IsNil(this)) return CGRectNull();
    return detail::Call<"CGPathGetBoundingBox", decltype(::CGPathGetBoundingBox)>(Reference());
}

bool CGPath::ContainsPoint(CGPoint point, bool evenOdd) const {
    // The null pointer stands for no transform: the point is tested in the path's own coordinates.
    return detail::Guarded<"CGPathContainsPoint", decltype(::CGPathContainsPoint)>(
        *this, false, nullptr, point, evenOdd);
}

bool CGPath::ContainsPoint(CGPoint point, const CGAffineTransform& transform, bool evenOdd) const {
    const CGAffineTransform copy = transform;
    return detail::Guarded<"CGPathContainsPoint", decltype(::CGPathContainsPoint)>(
        *this, false, &copy, point, evenOdd);
}

CGPoint CGPath::CurrentPoint() const {
    return detail::Guarded<"CGPathGetCurrentPoint", decltype(::CGPathGetCurrentPoint)>(*this, CGPointMake(0, 0));
}

bool CGPath::Equals(const framework::Ref<CGPath>& other) const {
    if (detail::IsNil(this)) return detail::IsNil(other);
    if (detail::IsNil(other)) return false;
    return detail::Call<"CGPathEqualToPath", decltype(::CGPathEqualToPath)>(Reference(), other->Reference());
}

bool CGPath::IsRect(CGRect& rect) const {
    return detail::Guarded<"CGPathIsRect", decltype(::CGPathIsRect)>(*this, false, &rect);
}

bool CGPath::IsEmpty() const { return detail::Guarded<"CGPathIsEmpty", decltype(::CGPathIsEmpty)>(*this, false); }

}  // namespace CoreGraphics
