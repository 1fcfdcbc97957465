// Paths, transforms and pens of the CoreGraphics stand-in, driven by a small
// language: each input is a program of up to 64 calls (one outline at
// most) on a bitmap context
// and a mutable path, their numbers drawn from a table of hostile values
// (far, huge, tiny, the edges of cairo's 24.8 fixed point), small
// co-ordinates, or the input's own doubles (NaN and infinities included).
// Every call must return; a path's tight box lies within its control
// points' box and holds every point the path contains; and after the
// program, with its saved states given back, the context draws a fill over
// the whole surface.
#include <algorithm>
#include <cmath>
#include <vector>

#include "FuzzTarget.h"
#include "GeometryProgram.h"
#include "platform/cg/CoreGraphics.h"

namespace {

bool Finite(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Whether `inner` lies within `outer`, up to rounding at their magnitude (a
// rectangle's far side is its origin plus its size: of a box from -1e63 to
// 262, the 262 is lost to rounding).
bool Within(CGRect inner, CGRect outer) {
    const double most = std::max({1.0, std::abs(inner.origin.x), std::abs(inner.origin.y), std::abs(inner.size.width),
                                  std::abs(inner.size.height), std::abs(outer.origin.x), std::abs(outer.origin.y),
                                  std::abs(outer.size.width), std::abs(outer.size.height)});
    const double slack = 1e-9 * most;
    const double x1 = inner.origin.x, y1 = inner.origin.y;
    const double x2 = x1 + inner.size.width, y2 = y1 + inner.size.height;
    const double X1 = outer.origin.x, Y1 = outer.origin.y;
    const double X2 = X1 + outer.size.width, Y2 = Y1 + outer.size.height;
    return x1 >= X1 - slack && y1 >= Y1 - slack && x2 <= X2 + slack && y2 <= Y2 + slack;
}

// The path's answers agree with one another.
void CheckPath(CGPathRef path, CGPoint probe, bool evenOdd) {
    const CGRect tight = CGPathGetPathBoundingBox(path), control = CGPathGetBoundingBox(path);
    HOSTBIND_FUZZ_CHECK(CGRectIsNull(tight) || Finite(tight));
    if (CGRectIsNull(tight) || CGRectIsNull(control) || !Finite(control)) return;
    HOSTBIND_FUZZ_CHECK(Within(tight, control));
    if (CGPathContainsPoint(path, nullptr, probe, evenOdd)) {
        HOSTBIND_FUZZ_CHECK(Within(CGRect{probe, {0, 0}}, tight));
    }
}

}  // namespace

HOSTBIND_FUZZ_TARGET(cg_geometry) {
    constexpr int kSide = 64;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels.data(), kSide, kSide, 8, kSide * 4, space,
                                           uint32_t{kCGImageAlphaPremultipliedFirst} | uint32_t{kCGBitmapByteOrder32Little});
    CGColorSpaceRelease(space);
    if (c == nullptr) return;
    CGMutablePathRef path = CGPathCreateMutable();
    CGContextSaveGState(c);
    // The program's saved states, in each transparency layer it began (a
    // layer's end gives back the states saved in it; a restore goes no
    // further back than the layer's start).
    std::vector<int> saved{0};
    int outlines = 0;
    GeometryProgram p(data, size);
    for (int step = 0; step < 64 && !p.Done(); ++step) {
        const uint8_t op = p.Byte() % 44;
        // The CGPath calls (10 to 19) take no transform, the identity or the
        // input's, as the byte after the call says.
        CGAffineTransform m{};
        const CGAffineTransform* transform = nullptr;
        if (op >= 10 && op <= 19) {
            const uint8_t kind = p.Byte() % 3;
            if (kind != 0) {
                m = kind == 1 ? CGAffineTransformIdentity : p.Transform();
                transform = &m;
            }
        }
        switch (op) {
            // A call's numbers are read first, in order: the order in which
            // a call's arguments are worked out is the compiler's (gcc's
            // replay read (x, y) as clang's fuzzing read (y, x)).
            case 0: {
                const CGPoint to = p.Point();
                CGContextMoveToPoint(c, to.x, to.y);
                break;
            }
            case 1: {
                const CGPoint to = p.Point();
                CGContextAddLineToPoint(c, to.x, to.y);
                break;
            }
            case 2: {
                const CGPoint a = p.Point(), b = p.Point(), e = p.Point();
                CGContextAddCurveToPoint(c, a.x, a.y, b.x, b.y, e.x, e.y);
                break;
            }
            case 3: {
                const CGPoint a = p.Point(), e = p.Point();
                CGContextAddQuadCurveToPoint(c, a.x, a.y, e.x, e.y);
                break;
            }
            case 4: {
                const CGPoint a = p.Point(), b = p.Point();
                CGContextAddArcToPoint(c, a.x, a.y, b.x, b.y, p.Value());
                break;
            }
            case 5: {
                const CGPoint centre = p.Point();
                const double r = p.Value(), from = p.Value(), to = p.Value();
                CGContextAddArc(c, centre.x, centre.y, r, from, to, p.Byte() & 1);
                break;
            }
            case 6: CGContextAddRect(c, p.Rect()); break;
            case 7: CGContextAddEllipseInRect(c, p.Rect()); break;
            case 8: CGContextClosePath(c); break;
            case 9: CGContextAddPath(c, path); break;
            case 10: {
                const CGPoint to = p.Point();
                CGPathMoveToPoint(path, transform, to.x, to.y);
                break;
            }
            case 11: {
                const CGPoint to = p.Point();
                CGPathAddLineToPoint(path, transform, to.x, to.y);
                break;
            }
            case 12: {
                const CGPoint a = p.Point(), b = p.Point(), e = p.Point();
                CGPathAddCurveToPoint(path, transform, a.x, a.y, b.x, b.y, e.x, e.y);
                break;
            }
            case 13: {
                const CGPoint a = p.Point(), e = p.Point();
                CGPathAddQuadCurveToPoint(path, transform, a.x, a.y, e.x, e.y);
                break;
            }
            case 14: {
                const CGPoint a = p.Point(), b = p.Point();
                CGPathAddArcToPoint(path, transform, a.x, a.y, b.x, b.y, p.Value());
                break;
            }
            case 15: {
                const CGPoint centre = p.Point();
                const double r = p.Value(), from = p.Value(), to = p.Value();
                CGPathAddArc(path, transform, centre.x, centre.y, r, from, to, p.Byte() & 1);
                break;
            }
            case 16: CGPathAddRect(path, transform, p.Rect()); break;
            case 17: CGPathAddEllipseInRect(path, transform, p.Rect()); break;
            case 18: CGPathCloseSubpath(path); break;
            case 19: {
                const CGPoint probe = p.Point();
                (void)CGPathContainsPoint(path, transform, probe, p.Byte() & 1);
                CheckPath(path, probe, p.Byte() & 1);
                break;
            }
            case 20: {
                const CGPoint by = p.Point();
                CGContextScaleCTM(c, by.x, by.y);
                break;
            }
            case 21: {
                const CGPoint by = p.Point();
                CGContextTranslateCTM(c, by.x, by.y);
                break;
            }
            case 22: CGContextRotateCTM(c, p.Value()); break;
            case 23: CGContextConcatCTM(c, p.Transform()); break;
            case 24:
                CGContextSaveGState(c);
                ++saved.back();
                break;
            case 25:
                // The harness's own saved state is not the program's.
                if (saved.back() > 0) {
                    CGContextRestoreGState(c);
                    --saved.back();
                }
                break;
            case 26: CGContextSetLineWidth(c, p.Value()); break;
            case 27: CGContextSetLineCap(c, p.Byte() % 4); break;
            case 28: CGContextSetLineJoin(c, p.Byte() % 4); break;
            case 29: CGContextSetMiterLimit(c, p.Value()); break;
            case 30: {
                CGFloat lengths[6];
                const size_t count = p.Byte() % 7;
                for (size_t i = 0; i < count; ++i) lengths[i] = p.Value();
                CGContextSetLineDash(c, p.Value(), lengths, count);
                break;
            }
            case 31: CGContextSetFlatness(c, p.Value()); break;
            case 32: CGContextDrawPath(c, p.Byte() % 6); break;
            case 33: CGContextClip(c); break;
            case 34: CGContextEOClip(c); break;
            case 35:
                // An outline has several points for each of its path's: an
                // outline of an outline of ... grows the path geometrically,
                // and each costs what its path's size asks (up to about half
                // a second, several under the sanitizers): one a program.
                if (outlines++ < 1) CGContextReplacePathWithStrokedPath(c);
                break;
            case 36: CGContextFillRect(c, p.Rect()); break;
            case 37: {
                const CGRect rect = p.Rect();
                CGContextStrokeRectWithWidth(c, rect, p.Value());
                break;
            }
            case 38: {
                const CGPoint probe = p.Point();
                (void)CGContextPathContainsPoint(c, probe, p.Byte() % 6);
                const CGRect box = CGContextGetPathBoundingBox(c);
                HOSTBIND_FUZZ_CHECK(CGRectIsNull(box) || Finite(box));
                (void)CGContextGetPathCurrentPoint(c);
                break;
            }
            case 39: {
                const CGPoint offset = p.Point();
                CGContextSetShadow(c, CGSize{offset.x, offset.y}, p.Value());
                break;
            }
            case 40:
                CGContextBeginTransparencyLayer(c, nullptr);
                saved.push_back(0);
                break;
            case 41:
                if (saved.size() > 1) {
                    CGContextEndTransparencyLayer(c);
                    saved.pop_back();
                }
                break;
            case 42: {
                const CGPoint a = p.Point(), b = p.Point();
                const CGPoint segment[2] = {a, b};
                CGContextStrokeLineSegments(c, segment, 2);
                break;
            }
            default: CGContextClipToRect(c, p.Rect()); break;
        }
    }
    for (; saved.size() > 1; saved.pop_back()) CGContextEndTransparencyLayer(c);
    for (; saved.back() > 0; --saved.back()) CGContextRestoreGState(c);
    CGContextRestoreGState(c);
    // The context's first state is back whatever happened: it draws.
    const CGAffineTransform ctm = CGContextGetCTM(c);
    HOSTBIND_FUZZ_CHECK(ctm.a == 1 && ctm.b == 0 && ctm.c == 0 && ctm.d == 1 && ctm.tx == 0 && ctm.ty == 0);
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    CGContextFillRect(c, CGRect{{-1e9, -1e9}, {2e9, 2e9}});
    for (size_t i = 0; i < pixels.size(); i += 4) {
        HOSTBIND_FUZZ_CHECK(pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0 && pixels[i + 3] == 255);
    }
    CGPathRelease(path);
    CGContextRelease(c);
}
