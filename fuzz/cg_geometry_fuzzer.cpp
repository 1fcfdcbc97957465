// Paths, transforms, pens, shadings and text of the CoreGraphics stand-in,
// driven by a small language: each input is a program of up to 64 calls
// (one outline at most) on a bitmap context and a mutable path, their
// numbers drawn from a table of hostile values (far, huge, tiny, the edges
// of cairo's 24.8 fixed point), small co-ordinates, or the input's own
// doubles (NaN and infinities included). Every call must return; a path's
// tight box lies within its control points' box and holds every point the
// path contains; and after the program, with its saved states given back,
// the context draws a fill over the whole surface, and the font (one for
// the process, as a face is shared) and a shading still draw on a context
// of their own.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"
#include "GeometryProgram.h"
#include "platform/cg/CoreGraphics.h"

namespace {

// A shading of a grey ramp with alpha.
void Ramp(void*, const CGFloat* in, CGFloat* out) {
    out[0] = in[0], out[1] = in[0], out[2] = 1 - in[0], out[3] = 1;
}
CGShadingRef NewShading(bool radial, CGPoint a, double ra, CGPoint b, double rb, bool extendStart, bool extendEnd) {
    static const CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
    static const CGFunctionCallbacks callbacks{0, &Ramp, nullptr};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGFunctionRef function = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
    CGShadingRef shading = radial ? CGShadingCreateRadial(space, a, ra, b, rb, function, extendStart, extendEnd)
                                  : CGShadingCreateAxial(space, a, b, function, extendStart, extendEnd);
    CGFunctionRelease(function);
    CGColorSpaceRelease(space);
    return shading;
}

// The process's font: every program draws with it, as every context of a
// program draws with the faces the process shares.
CGFontRef Font() {
    static CGFontRef const font = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        static const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
        CGFontRef made = provider != nullptr ? CGFontCreateWithDataProvider(provider) : nullptr;
        if (provider != nullptr) CGDataProviderRelease(provider);
        return made;
    }();
    return font;
}

// How many pixels of a 64 x 64 ARGB surface are not clear.
int Inked(const std::vector<uint8_t>& pixels) {
    int inked = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) inked += pixels[i] != 0;
    return inked;
}

// The font and an axial shading on a context of their own, at ordinary
// sizes: the font inks "Ag", the shading paints its colour at a pixel.
void CheckFontAndShading(CGColorSpaceRef space) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    CGContextRef c = CGBitmapContextCreate(pixels.data(), 64, 64, 8, 64 * 4, space,
                                           uint32_t{kCGImageAlphaPremultipliedFirst} | uint32_t{kCGBitmapByteOrder32Little});
    if (c == nullptr) return;
    if (Font() != nullptr) {
        CGContextSetFont(c, Font());
        CGContextSetFontSize(c, 24);
        CGContextSetTextPosition(c, 4, 20);
        CGContextShowText(c, "Ag", 2);
        HOSTBIND_FUZZ_CHECK(Inked(pixels) > 40);
    }
    CGShadingRef shading = NewShading(false, CGPoint{0, 0}, 0, CGPoint{64, 0}, 0, false, false);
    CGContextDrawShading(c, shading);
    CGShadingRelease(shading);
    // At x = 32.5 the ramp is about half way: blue (first byte) about 127.
    const uint8_t* p = pixels.data() + (32 * 64 + 32) * 4;
    HOSTBIND_FUZZ_CHECK(p[3] == 255 && p[0] > 110 && p[0] < 145 && p[2] > 110 && p[2] < 145);
    CGContextRelease(c);
}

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
        // Calls 44 to 46 were added later: an op byte of an input found
        // before them was rewritten to its remainder by 44, which keeps
        // its meaning.
        const uint8_t op = p.Byte() % 47;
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
            case 43: CGContextClipToRect(c, p.Rect()); break;
            case 44:
            case 45: {
                // An axial (44) or radial (45) shading, its ends extended
                // as the flags byte says.
                const uint8_t flags = p.Byte();
                const CGPoint a = p.Point(), b = p.Point();
                const double ra = p.Value(), rb = p.Value();
                if (CGShadingRef shading = NewShading(op == 45, a, ra, b, rb, flags & 1, flags & 2)) {
                    CGContextDrawShading(c, shading);
                    CGShadingRelease(shading);
                }
                break;
            }
            default: {
                // Text at a size and through a text matrix of the input's.
                const double size = p.Value();
                const CGAffineTransform matrix = p.Transform();
                const CGPoint at = p.Point();
                CGContextSetFont(c, Font());
                CGContextSetFontSize(c, size);
                CGContextSetTextMatrix(c, matrix);
                CGContextSetTextPosition(c, at.x, at.y);
                CGContextShowText(c, "Ag", 2);
                break;
            }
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
    space = CGColorSpaceCreateDeviceRGB();
    CheckFontAndShading(space);
    CGColorSpaceRelease(space);
}
