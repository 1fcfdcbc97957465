// The geometry structures of the CoreGraphics layer, laid out exactly as the
// platform's (doubles, no gaps), so that they pass to and from its functions
// unchanged and an array of them is a plain concatenation.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"

namespace CoreGraphics {

struct CGPoint {
    double x = 0;
    double y = 0;
};

struct CGSize {
    double width = 0;
    double height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

struct CGAffineTransform {
    double a = 0, b = 0, c = 0, d = 0;
    double tx = 0, ty = 0;
};

static_assert(sizeof(CGPoint) == 16 && sizeof(CGSize) == 16 && sizeof(CGRect) == 32 &&
              sizeof(CGAffineTransform) == 48);

// The platform's enumerations, passed to and from it unchanged.
using CGPathDrawingMode = int64_t;
using CGBlendMode = int64_t;
using CGLineCap = int64_t;
using CGLineJoin = int64_t;
using CGColorRenderingIntent = int64_t;
using CGInterpolationQuality = int64_t;
using CGFontPostScriptFormat = int64_t;
using CGPatternTiling = int64_t;
using CGPDFBox = int64_t;

inline CGPoint CGPointMake(double x, double y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(double width, double height) { return CGSize{width, height}; }
// Nothing is normalised: a negative width or height stays negative.
inline CGRect CGRectMake(double x, double y, double width, double height) {
    return CGRect{CGPointMake(x, y), CGSizeMake(width, height)};
}

// The structures one after another in a new block (16 bytes a point, 32 a
// rectangle), for a platform function that takes a flat array and a count.
framework::Ref<framework::MemoryBlock> CArray(const std::vector<CGPoint>& points);
framework::Ref<framework::MemoryBlock> CArray(const std::vector<CGRect>& rects);

// The platform's constants, read through the Carbon bundle at each call;
// all zeros (not the identity, not the null rectangle) when the bundle or
// the symbol is missing.
CGAffineTransform CGAffineTransformIdentity();
CGRect CGRectNull();

}  // namespace CoreGraphics
