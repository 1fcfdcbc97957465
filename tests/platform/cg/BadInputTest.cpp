// Bad input: NULL and references of the wrong kind to every function,
// sizes that overflow, NaN, and a seeded run of random calls. The answer is
// the failure value, never a crash (the suite also runs under ASan/UBSan).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Owned.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every function that takes a reference, called with `ref` in its place.
std::vector<std::pair<const char*, std::function<void(void*)>>> Calls() {
    static CGFloat values[] = {1, 2, 3, 4, 5};
    static CGRect rects[] = {{{0, 0}, {1, 1}}};
    static CGPoint points[] = {{0, 0}, {1, 1}};
    const CGRect r{{1, 1}, {5, 5}};
    using C = CGContextRef;
    return {
        {"CGColorSpaceGetNumberOfComponents", [](void* p) { CGColorSpaceGetNumberOfComponents((CGColorSpaceRef)p); }},
        {"CGColorSpaceGetModel", [](void* p) { CGColorSpaceGetModel((CGColorSpaceRef)p); }},
        {"CGColorSpaceRetain/Release",
         [](void* p) { CGColorSpaceRelease(CGColorSpaceRetain((CGColorSpaceRef)p)); }},
        {"CGColorCreate", [](void* p) { CFRelease(CGColorCreate((CGColorSpaceRef)p, values) ?: CGColorCreateGenericGray(0, 1)); }},
        {"CGColorCreateCopy", [](void* p) { EXPECT_EQ(CGColorCreateCopy((CGColorRef)p), nullptr); }},
        {"CGColorCreateCopyWithAlpha", [](void* p) { EXPECT_EQ(CGColorCreateCopyWithAlpha((CGColorRef)p, 1), nullptr); }},
        {"CGColorEqualToColor", [](void* p) { EXPECT_FALSE(CGColorEqualToColor((CGColorRef)p, (CGColorRef)p)); }},
        {"CGColorGetAlpha", [](void* p) { EXPECT_EQ(CGColorGetAlpha((CGColorRef)p), 0); }},
        {"CGColorGetColorSpace", [](void* p) { EXPECT_EQ(CGColorGetColorSpace((CGColorRef)p), nullptr); }},
        {"CGColorGetComponents", [](void* p) { EXPECT_EQ(CGColorGetComponents((CGColorRef)p), nullptr); }},
        {"CGColorGetNumberOfComponents", [](void* p) { EXPECT_EQ(CGColorGetNumberOfComponents((CGColorRef)p), 0u); }},
        {"CGColorGetPattern", [](void* p) { EXPECT_EQ(CGColorGetPattern((CGColorRef)p), nullptr); }},
        {"CGPathCreateCopy", [](void* p) { EXPECT_EQ(CGPathCreateCopy((CGPathRef)p), nullptr); }},
        {"CGPathCreateMutableCopy", [](void* p) { EXPECT_EQ(CGPathCreateMutableCopy((CGPathRef)p), nullptr); }},
        {"CGPathMoveToPoint", [](void* p) { CGPathMoveToPoint((CGMutablePathRef)p, nullptr, 1, 1); }},
        {"CGPathAddLineToPoint", [](void* p) { CGPathAddLineToPoint((CGMutablePathRef)p, nullptr, 1, 1); }},
        {"CGPathAddQuadCurveToPoint", [](void* p) { CGPathAddQuadCurveToPoint((CGMutablePathRef)p, nullptr, 1, 1, 2, 2); }},
        {"CGPathAddCurveToPoint",
         [](void* p) { CGPathAddCurveToPoint((CGMutablePathRef)p, nullptr, 1, 1, 2, 2, 3, 3); }},
        {"CGPathCloseSubpath", [](void* p) { CGPathCloseSubpath((CGMutablePathRef)p); }},
        {"CGPathAddRect", [r](void* p) { CGPathAddRect((CGMutablePathRef)p, nullptr, r); }},
        {"CGPathAddRects", [](void* p) { CGPathAddRects((CGMutablePathRef)p, nullptr, rects, 1); }},
        {"CGPathAddLines", [](void* p) { CGPathAddLines((CGMutablePathRef)p, nullptr, points, 2); }},
        {"CGPathAddEllipseInRect", [r](void* p) { CGPathAddEllipseInRect((CGMutablePathRef)p, nullptr, r); }},
        {"CGPathAddArc", [](void* p) { CGPathAddArc((CGMutablePathRef)p, nullptr, 1, 1, 1, 0, 1, true); }},
        {"CGPathAddArcToPoint", [](void* p) { CGPathAddArcToPoint((CGMutablePathRef)p, nullptr, 1, 1, 2, 1, 1); }},
        {"CGPathAddPath", [](void* p) { CGPathAddPath((CGMutablePathRef)p, nullptr, (CGPathRef)p); }},
        {"CGPathIsEmpty", [](void* p) { EXPECT_TRUE(CGPathIsEmpty((CGPathRef)p)); }},
        {"CGPathIsRect", [](void* p) { EXPECT_FALSE(CGPathIsRect((CGPathRef)p, nullptr)); }},
        {"CGPathEqualToPath", [](void* p) { EXPECT_FALSE(CGPathEqualToPath((CGPathRef)p, (CGPathRef)p)); }},
        {"CGPathGetCurrentPoint", [](void* p) { EXPECT_EQ(CGPathGetCurrentPoint((CGPathRef)p).x, 0); }},
        {"CGPathGetBoundingBox", [](void* p) { EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox((CGPathRef)p))); }},
        {"CGPathGetPathBoundingBox", [](void* p) { EXPECT_TRUE(CGRectIsNull(CGPathGetPathBoundingBox((CGPathRef)p))); }},
        {"CGPathContainsPoint", [](void* p) { EXPECT_FALSE(CGPathContainsPoint((CGPathRef)p, nullptr, {0, 0}, false)); }},
        {"CGDataProviderCopyData", [](void* p) { EXPECT_EQ(CGDataProviderCopyData((CGDataProviderRef)p), nullptr); }},
        {"CGDataProviderCreateWithCFData",
         [](void* p) { EXPECT_EQ(CGDataProviderCreateWithCFData((CFDataRef)p), nullptr); }},
        {"CGImageCreate (provider)",
         [](void* p) {
             EXPECT_EQ(CGImageCreate(1, 1, 8, 32, 4, RGB().get(), kARGB, (CGDataProviderRef)p, nullptr, false, 0),
                       nullptr);
         }},
        {"CGImageGetWidth", [](void* p) { EXPECT_EQ(CGImageGetWidth((CGImageRef)p), 0u); }},
        {"CGImageGetHeight", [](void* p) { EXPECT_EQ(CGImageGetHeight((CGImageRef)p), 0u); }},
        {"CGImageGetBytesPerRow", [](void* p) { EXPECT_EQ(CGImageGetBytesPerRow((CGImageRef)p), 0u); }},
        {"CGImageGetColorSpace", [](void* p) { EXPECT_EQ(CGImageGetColorSpace((CGImageRef)p), nullptr); }},
        {"CGImageGetDataProvider", [](void* p) { EXPECT_EQ(CGImageGetDataProvider((CGImageRef)p), nullptr); }},
        {"CGImageGetBitmapInfo", [](void* p) { EXPECT_EQ(CGImageGetBitmapInfo((CGImageRef)p), 0u); }},
        {"CGContextSaveGState", [](void* p) { CGContextSaveGState((C)p); }},
        {"CGContextRestoreGState", [](void* p) { CGContextRestoreGState((C)p); }},
        {"CGContextFlush", [](void* p) { CGContextFlush((C)p); }},
        {"CGContextScaleCTM", [](void* p) { CGContextScaleCTM((C)p, 2, 2); }},
        {"CGContextTranslateCTM", [](void* p) { CGContextTranslateCTM((C)p, 2, 2); }},
        {"CGContextRotateCTM", [](void* p) { CGContextRotateCTM((C)p, 2); }},
        {"CGContextConcatCTM", [](void* p) { CGContextConcatCTM((C)p, CGAffineTransformIdentity); }},
        {"CGContextGetCTM", [](void* p) { EXPECT_EQ(CGContextGetCTM((C)p).a, 1); }},
        {"CGContextConvertRectToDeviceSpace",
         [r](void* p) { EXPECT_EQ(CGContextConvertRectToDeviceSpace((C)p, r).origin.x, 1); }},
        {"CGContextConvertRectToUserSpace",
         [r](void* p) { EXPECT_EQ(CGContextConvertRectToUserSpace((C)p, r).origin.x, 1); }},
        {"CGContextSetLineWidth", [](void* p) { CGContextSetLineWidth((C)p, 2); }},
        {"CGContextSetLineCap", [](void* p) { CGContextSetLineCap((C)p, 1); }},
        {"CGContextSetLineJoin", [](void* p) { CGContextSetLineJoin((C)p, 1); }},
        {"CGContextSetMiterLimit", [](void* p) { CGContextSetMiterLimit((C)p, 2); }},
        {"CGContextSetLineDash", [](void* p) { CGContextSetLineDash((C)p, 0, values, 2); }},
        {"CGContextSetFlatness", [](void* p) { CGContextSetFlatness((C)p, 1); }},
        {"CGContextSetAlpha", [](void* p) { CGContextSetAlpha((C)p, 0.5); }},
        {"CGContextSetBlendMode", [](void* p) { CGContextSetBlendMode((C)p, kCGBlendModeMultiply); }},
        {"CGContextSetRenderingIntent", [](void* p) { CGContextSetRenderingIntent((C)p, 1); }},
        {"CGContextSetShouldAntialias", [](void* p) { CGContextSetShouldAntialias((C)p, false); }},
        {"CGContextSetAllowsAntialiasing", [](void* p) { CGContextSetAllowsAntialiasing((C)p, false); }},
        {"CGContextSetShouldSmoothFonts", [](void* p) { CGContextSetShouldSmoothFonts((C)p, false); }},
        {"CGContextSetInterpolationQuality", [](void* p) { CGContextSetInterpolationQuality((C)p, 1); }},
        {"CGContextGetInterpolationQuality", [](void* p) { EXPECT_EQ(CGContextGetInterpolationQuality((C)p), 0); }},
        {"CGContextBeginPath", [](void* p) { CGContextBeginPath((C)p); }},
        {"CGContextMoveToPoint", [](void* p) { CGContextMoveToPoint((C)p, 1, 1); }},
        {"CGContextAddLineToPoint", [](void* p) { CGContextAddLineToPoint((C)p, 1, 1); }},
        {"CGContextAddCurveToPoint", [](void* p) { CGContextAddCurveToPoint((C)p, 1, 1, 2, 2, 3, 3); }},
        {"CGContextAddQuadCurveToPoint", [](void* p) { CGContextAddQuadCurveToPoint((C)p, 1, 1, 2, 2); }},
        {"CGContextClosePath", [](void* p) { CGContextClosePath((C)p); }},
        {"CGContextAddRect", [r](void* p) { CGContextAddRect((C)p, r); }},
        {"CGContextAddRects", [](void* p) { CGContextAddRects((C)p, rects, 1); }},
        {"CGContextAddLines", [](void* p) { CGContextAddLines((C)p, points, 2); }},
        {"CGContextAddEllipseInRect", [r](void* p) { CGContextAddEllipseInRect((C)p, r); }},
        {"CGContextAddArc", [](void* p) { CGContextAddArc((C)p, 1, 1, 1, 0, 1, 0); }},
        {"CGContextAddArcToPoint", [](void* p) { CGContextAddArcToPoint((C)p, 1, 1, 2, 1, 1); }},
        {"CGContextAddPath", [](void* p) { CGContextAddPath((C)p, (CGPathRef)p); }},
        {"CGContextReplacePathWithStrokedPath", [](void* p) { CGContextReplacePathWithStrokedPath((C)p); }},
        {"CGContextIsPathEmpty", [](void* p) { EXPECT_TRUE(CGContextIsPathEmpty((C)p)); }},
        {"CGContextGetPathCurrentPoint", [](void* p) { EXPECT_EQ(CGContextGetPathCurrentPoint((C)p).x, 0); }},
        {"CGContextGetPathBoundingBox", [](void* p) { EXPECT_TRUE(CGRectIsNull(CGContextGetPathBoundingBox((C)p))); }},
        {"CGContextPathContainsPoint", [](void* p) { EXPECT_FALSE(CGContextPathContainsPoint((C)p, {0, 0}, 0)); }},
        {"CGContextDrawPath", [](void* p) { CGContextDrawPath((C)p, kCGPathFillStroke); }},
        {"CGContextFillPath", [](void* p) { CGContextFillPath((C)p); }},
        {"CGContextEOFillPath", [](void* p) { CGContextEOFillPath((C)p); }},
        {"CGContextStrokePath", [](void* p) { CGContextStrokePath((C)p); }},
        {"CGContextFillRect", [r](void* p) { CGContextFillRect((C)p, r); }},
        {"CGContextFillRects", [](void* p) { CGContextFillRects((C)p, rects, 1); }},
        {"CGContextStrokeRect", [r](void* p) { CGContextStrokeRect((C)p, r); }},
        {"CGContextStrokeRectWithWidth", [r](void* p) { CGContextStrokeRectWithWidth((C)p, r, 2); }},
        {"CGContextClearRect", [r](void* p) { CGContextClearRect((C)p, r); }},
        {"CGContextFillEllipseInRect", [r](void* p) { CGContextFillEllipseInRect((C)p, r); }},
        {"CGContextStrokeEllipseInRect", [r](void* p) { CGContextStrokeEllipseInRect((C)p, r); }},
        {"CGContextStrokeLineSegments", [](void* p) { CGContextStrokeLineSegments((C)p, points, 2); }},
        {"CGContextClip", [](void* p) { CGContextClip((C)p); }},
        {"CGContextEOClip", [](void* p) { CGContextEOClip((C)p); }},
        {"CGContextClipToRect", [r](void* p) { CGContextClipToRect((C)p, r); }},
        {"CGContextClipToRects", [](void* p) { CGContextClipToRects((C)p, rects, 1); }},
        {"CGContextGetClipBoundingBox", [](void* p) { EXPECT_TRUE(CGRectIsNull(CGContextGetClipBoundingBox((C)p))); }},
        {"CGContextSetFillColorWithColor", [](void* p) { CGContextSetFillColorWithColor((C)p, (CGColorRef)p); }},
        {"CGContextSetStrokeColorWithColor", [](void* p) { CGContextSetStrokeColorWithColor((C)p, (CGColorRef)p); }},
        {"CGContextSetRGBFillColor", [](void* p) { CGContextSetRGBFillColor((C)p, 1, 0, 0, 1); }},
        {"CGContextSetRGBStrokeColor", [](void* p) { CGContextSetRGBStrokeColor((C)p, 1, 0, 0, 1); }},
        {"CGContextSetShadow", [](void* p) { CGContextSetShadow((C)p, {1, 1}, 1); }},
        {"CGContextSetShadowWithColor", [](void* p) { CGContextSetShadowWithColor((C)p, {1, 1}, 1, (CGColorRef)p); }},
        {"CGContextBeginTransparencyLayer", [](void* p) { CGContextBeginTransparencyLayer((C)p, nullptr); }},
        {"CGContextEndTransparencyLayer", [](void* p) { CGContextEndTransparencyLayer((C)p); }},
        {"CGContextSetFont", [](void* p) { CGContextSetFont((C)p, (CGFontRef)p); }},
        {"CGContextSetFontSize", [](void* p) { CGContextSetFontSize((C)p, 12); }},
        {"CGContextSetTextMatrix", [](void* p) { CGContextSetTextMatrix((C)p, CGAffineTransformIdentity); }},
        {"CGContextGetTextMatrix", [](void* p) { EXPECT_EQ(CGContextGetTextMatrix((C)p).a, 1); }},
        {"CGContextSetTextPosition", [](void* p) { CGContextSetTextPosition((C)p, 1, 1); }},
        {"CGContextGetTextPosition", [](void* p) { EXPECT_EQ(CGContextGetTextPosition((C)p).x, 0); }},
        {"CGContextDrawImage", [r](void* p) { CGContextDrawImage((C)p, r, (CGImageRef)p); }},
        {"CGBitmapContextGetData", [](void* p) { EXPECT_EQ(CGBitmapContextGetData((C)p), nullptr); }},
        {"CGBitmapContextGetWidth", [](void* p) { EXPECT_EQ(CGBitmapContextGetWidth((C)p), 0u); }},
        {"CGBitmapContextGetBytesPerRow", [](void* p) { EXPECT_EQ(CGBitmapContextGetBytesPerRow((C)p), 0u); }},
        {"CGBitmapContextGetColorSpace", [](void* p) { EXPECT_EQ(CGBitmapContextGetColorSpace((C)p), nullptr); }},
        {"CGBitmapContextGetBitmapInfo", [](void* p) { EXPECT_EQ(CGBitmapContextGetBitmapInfo((C)p), 0u); }},
        {"CGBitmapContextCreateImage", [](void* p) { EXPECT_EQ(CGBitmapContextCreateImage((C)p), nullptr); }},
        {"CGBitmapContextCreate (space)",
         [](void* p) { EXPECT_EQ(CGBitmapContextCreate(nullptr, 1, 1, 8, 4, (CGColorSpaceRef)p, kARGB), nullptr); }},
    };
}

TEST(CGBadInput, NullAndWrongKindReferences) {
    Owned<CFStringRef> string(CFStringCreateWithCString(nullptr, "not a CG object", kCFStringEncodingUTF8));
    // A data provider is a CG object of a kind no function above but the
    // provider's own takes.
    static const uint8_t byte = 0;
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, &byte, 1, nullptr));
    for (void* ref : {static_cast<void*>(nullptr), const_cast<void*>(static_cast<const void*>(string.get())),
                      static_cast<void*>(provider.get())}) {
        for (const auto& [name, call] : Calls()) {
            if (ref == provider.get() && std::string(name).rfind("CGDataProvider", 0) == 0) continue;
            SCOPED_TRACE(name);
            call(ref);
        }
    }
}

TEST(CGBadInput, SizesThatOverflowOrMakeNoSense) {
    const auto space = RGB();
    const size_t huge = std::numeric_limits<size_t>::max();
    struct Bitmap {
        size_t width, height, bpc, row;
        uint32_t info;
    } bitmaps[] = {
        {huge, 1, 8, 0, kARGB},          {1, huge, 8, 0, kARGB},  {40000, 40000, 8, 0, kARGB},
        {0, 10, 8, 0, kARGB},            {10, 0, 8, 0, kARGB},    {16, 16, 8, 63, kARGB},
        {16, 16, 8, huge, kARGB},        {16, 16, 0, 0, kARGB},   {16, 16, 8, 0, 0x1F},
        {16, static_cast<size_t>(-5), 8, 0, kARGB},
    };
    for (const Bitmap& b : bitmaps) {
        EXPECT_EQ(CGBitmapContextCreate(nullptr, b.width, b.height, b.bpc, b.row, space.get(), b.info), nullptr)
            << b.width << "x" << b.height << " row " << b.row;
    }
    EXPECT_EQ(CGDataProviderCreateWithData(nullptr, nullptr, 10, nullptr), nullptr);
    std::vector<uint8_t> bytes(16);
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(CGImageCreate(huge, huge, 8, 32, huge, space.get(), kARGB, provider.get(), nullptr, false, 0), nullptr);
    EXPECT_EQ(CGImageCreate(2, 2, 8, huge, 8, space.get(), kARGB, provider.get(), nullptr, false, 0), nullptr);
    // Array counts beyond any memory are refused before anything is read.
    Owned<CGMutablePathRef> path(CGPathCreateMutable());
    const CGPoint point{0, 0};
    CGPathAddLines(path.get(), nullptr, &point, huge);
    EXPECT_TRUE(CGPathIsEmpty(path.get()));
    Owned<CGContextRef> context(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, space.get(), kARGB));
    CGContextAddLines(context.get(), &point, huge);
    CGContextFillRects(context.get(), nullptr, 3);
    CGContextSetLineDash(context.get(), 0, nullptr, huge);
    EXPECT_TRUE(CGContextIsPathEmpty(context.get()));
}

TEST(CGBadInput, NaNAndInfinityLeaveTheContextWorking) {
    std::vector<uint8_t> bytes(8 * 8 * 4);
    Owned<CGContextRef> owned(CGBitmapContextCreate(bytes.data(), 8, 8, 8, 32, RGB().get(), kARGB));
    CGContextRef c = owned.get();
    CGContextTranslateCTM(c, kNaN, 1);
    CGContextScaleCTM(c, kInf, 1);
    CGContextRotateCTM(c, kNaN);
    CGContextConcatCTM(c, CGAffineTransform{kNaN, 0, 0, 1, 0, 0});
    EXPECT_EQ(CGContextGetCTM(c).a, 1);
    CGContextSetLineWidth(c, kNaN);
    CGContextSetMiterLimit(c, kNaN);
    const CGFloat dashes[] = {kNaN, 1};
    CGContextSetLineDash(c, 0, dashes, 2);
    const CGFloat negative[] = {-1, 1};
    CGContextSetLineDash(c, 0, negative, 2);
    const CGFloat zeros[] = {0, 0};
    CGContextSetLineDash(c, 0, zeros, 2);
    CGContextSetAlpha(c, kNaN);
    CGContextSetShadow(c, CGSize{kNaN, 0}, 1);
    CGContextSetShadow(c, CGSize{0, 0}, -1);
    CGContextMoveToPoint(c, kNaN, 0);
    CGContextAddArc(c, 0, 0, -1, 0, 1, 0);
    CGContextFillRect(c, CGRect{{kNaN, 0}, {8, 8}});
    CGContextFillRect(c, CGRect{{0, 0}, {kInf, 8}});
    CGContextStrokeRectWithWidth(c, CGRect{{0, 0}, {8, 8}}, kNaN);
    CGContextSetRGBFillColor(c, kNaN, 0, 0, 1);  // NaN counts as 0
    EXPECT_EQ(bytes[0], 0);
    CGContextFillRect(c, CGRect{{0, 0}, {8, 8}});
    EXPECT_EQ(bytes[3], 255);  // still draws, opaque black
    const CGFloat nan[] = {kNaN, 0, 0, 1};
    EXPECT_EQ(CGColorCreate(RGB().get(), nan), nullptr);
    Owned<CGMutablePathRef> path(CGPathCreateMutable());
    CGPathMoveToPoint(path.get(), nullptr, kNaN, 0);
    CGPathAddRect(path.get(), nullptr, CGRect{{0, 0}, {kInf, 1}});
    EXPECT_TRUE(CGPathIsEmpty(path.get()));
    EXPECT_FALSE(CGPathContainsPoint(path.get(), nullptr, CGPoint{kNaN, 0}, false));
}

// Random calls on one context with values drawn from a set of bad and good
// ones; the seed makes a failure repeatable.
TEST(CGBadInput, SeededRandomCalls) {
    std::mt19937_64 random(20261213);
    const double values[] = {0, 1, -1, 0.5, 64, -1e9, 1e300, kNaN, kInf, -kInf, 3.25};
    auto value = [&] { return values[random() % std::size(values)]; };
    std::vector<uint8_t> bytes(32 * 32 * 4);
    Owned<CGContextRef> owned(CGBitmapContextCreate(bytes.data(), 32, 32, 8, 128, RGB().get(), kARGB));
    CGContextRef c = owned.get();
    const CGFloat red[] = {1, 0, 0, 1};
    Owned<CGColorRef> color(CGColorCreate(RGB().get(), red));
    Owned<CGMutablePathRef> path(CGPathCreateMutable());
    std::vector<std::function<void()>> operations = {
        [&] { CGContextMoveToPoint(c, value(), value()); },
        [&] { CGContextAddLineToPoint(c, value(), value()); },
        [&] { CGContextAddCurveToPoint(c, value(), value(), value(), value(), value(), value()); },
        [&] { CGContextAddArc(c, value(), value(), value(), value(), value(), random() % 2); },
        [&] { CGContextAddArcToPoint(c, value(), value(), value(), value(), value()); },
        [&] { CGContextAddRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] { CGContextAddEllipseInRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] { CGContextAddPath(c, path.get()); },
        [&] { CGPathAddArc(path.get(), nullptr, value(), value(), value(), value(), value(), random() % 2); },
        [&] { CGPathAddQuadCurveToPoint(path.get(), nullptr, value(), value(), value(), value()); },
        [&] { CGContextClosePath(c); },
        [&] { CGContextDrawPath(c, static_cast<CGPathDrawingMode>(random() % 7) - 1); },
        [&] { CGContextClip(c); },
        [&] { CGContextSaveGState(c); },
        [&] { CGContextRestoreGState(c); },
        [&] { CGContextBeginTransparencyLayer(c, nullptr); },
        [&] { CGContextEndTransparencyLayer(c); },
        [&] { CGContextScaleCTM(c, value(), value()); },
        [&] { CGContextTranslateCTM(c, value(), value()); },
        [&] { CGContextRotateCTM(c, value()); },
        [&] { CGContextSetLineWidth(c, value()); },
        [&] {
            const CGFloat lengths[] = {value(), value(), value()};
            CGContextSetLineDash(c, value(), lengths, random() % 4);
        },
        [&] { CGContextSetBlendMode(c, static_cast<CGBlendMode>(random() % 32) - 2); },
        [&] { CGContextSetAlpha(c, value()); },
        [&] { CGContextSetShadowWithColor(c, CGSize{value(), value()}, value(), random() % 2 ? color.get() : nullptr); },
        [&] { CGContextSetRGBFillColor(c, value(), value(), value(), value()); },
        [&] { CGContextFillRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] { CGContextStrokeEllipseInRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] { CGContextClearRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] { CGContextClipToRect(c, CGRect{{value(), value()}, {value(), value()}}); },
        [&] {
            Owned<CGImageRef> image(CGBitmapContextCreateImage(c));
            CGContextDrawImage(c, CGRect{{value(), value()}, {value(), value()}}, image.get());
        },
        [&] { CGContextPathContainsPoint(c, CGPoint{value(), value()}, random() % 6); },
        [&] { CGContextGetPathBoundingBox(c); },
        [&] { CGContextGetClipBoundingBox(c); },
        [&] { CGContextConvertRectToUserSpace(c, CGRect{{value(), value()}, {value(), value()}}); },
    };
    for (int i = 0; i < 3000; ++i) operations[random() % operations.size()]();
    // However it ended, a new context on the same memory draws.
    owned.reset();
    Owned<CGContextRef> fresh(CGBitmapContextCreate(bytes.data(), 32, 32, 8, 128, RGB().get(), kARGB));
    CGContextSetRGBFillColor(fresh.get(), 0, 0, 1, 1);
    CGContextFillRect(fresh.get(), CGRect{{0, 0}, {32, 32}});
    EXPECT_EQ(bytes[0], 255);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
