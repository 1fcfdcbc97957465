// The geometry constants and the few structure functions the library uses
// itself.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/cg/Internal.h"
#include "platform/cg/Paths.h"

extern "C" {

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};
// The infinite origin is what marks this rectangle as null; the zero size alone would not, since
// CGRectZero has it too.
const CGRect CGRectNull = {{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
                           {0, 0}};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};

// One infinite coordinate of either sign is enough; a NaN origin does not count as null.
bool CGRectIsNull(CGRect rect) { return std::isinf(rect.origin.x) || std::isinf(rect.origin.y); }

// A negative width or height is not empty here, since standardizing gives it a real extent.
bool CGRectIsEmpty(CGRect rect) {
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0 || std::isnan(rect.size.width) ||
           std::isnan(rect.size.height);
}

CGRect CGRectStandardize(CGRect r) {
    // Kept as it is, because an infinite origin plus an infinite negative size would be NaN and no
    // longer test as null.
    if (CGRectIsNull(r)) return r;
    if (r.size.width < 0) {
        // The origin moves before the sign flips: x 10 with width -4 becomes x 6 with width 4.
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
    return {a, b, c, d, tx, ty};
}

// t1, then t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
    // Order matters: a move by 10 in x and then a doubling gives tx 20, the reverse gives 10.
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// A transform that cannot be inverted (or whose inverse no double holds)
// comes back unchanged, as the platform's does.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
    // Left unset, and read only when InverseOf answers true.
    CGAffineTransform inverse;
    return platform::cg::InverseOf(t, inverse) ? inverse : t;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The smallest rectangle that holds the four transformed corners.
CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t) {
    // Even the identity would turn the infinite origin into NaN (0 times infinity), losing the
    // null mark.
    if (CGRectIsNull(rect)) return rect;
    const CGRect r = CGRectStandardize(rect);
    // A turn or skew can make any corner the extreme one: a quarter turn (0, 1, -1, 0) takes a 2
    // by 1 rectangle at the origin to x -1..0, y 0..2.
    const CGPoint corners[4] = {
        CGPointApplyAffineTransform(r.origin, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
        CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
        CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t),
    };
    // Seeded from a corner, not zero, so the box is not stretched to the origin.
    double x1 = corners[0].x, x2 = x1, y1 = corners[0].y, y2 = y1;
    for (const CGPoint& c : corners) {
        x1 = std::min(x1, c.x);
        x2 = std::max(x2, c.x);
        y1 = std::min(y1, c.y);
        y2 = std::max(y2, c.y);
    }
    return {{x1, y1}, {x2 - x1, y2 - y1}};
}

}  // extern "C"
