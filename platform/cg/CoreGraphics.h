/* The CoreGraphics API of this system: C declarations of the functions and
 * data symbols that libhostbind_platform_cg.so exports, with the platform's
 * published C types (CGFloat is double), so that C code written for the
 * platform compiles and links against the library unchanged. Drawing is
 * done by cairo; references are objects of classes made at run time, so
 * CFRetain, CFRelease, CFGetTypeID and CFEqual work on them.
 *
 * Differences that callers can see:
 * - Every function answers its failure value (NULL, 0, false, nothing
 *   drawn) for a NULL reference, a reference of the wrong kind, a size that
 *   overflows or a NaN, instead of stopping the program.
 * - Bitmap contexts take 8 bits per component in these formats: RGB in 32
 *   bits with premultiplied or skipped alpha first or last (any 32-bit byte
 *   order), grey in 8 bits without alpha, and alpha alone in 8 bits. Other
 *   formats answer NULL.
 * - Colour spaces are device RGB, device grey and device CMYK; the generic
 *   names give the matching device space. Colour management does not happen.
 */
#ifndef HOSTBIND_PLATFORM_CG_COREGRAPHICS_H
#define HOSTBIND_PLATFORM_CG_COREGRAPHICS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/cf/CoreFoundation.h"
/* CGFloat, the geometry structures, the references, the path elements. */
#include "platform/gnustep/CoreGraphicsTypes.h"

#define CG_EXPORT extern __attribute__((visibility("default")))

/* The library sets its string constants when it is loaded; inside it they
 * are not const. */
#ifdef HOSTBIND_CG_BUILDING
#define CG_DATA_CONST
#else
#define CG_DATA_CONST const
#endif

CF_EXTERN_C_BEGIN

typedef int32_t CGPathDrawingMode;
enum {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4
};

typedef int32_t CGLineCap;
enum { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };

typedef int32_t CGLineJoin;
enum { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };

typedef int32_t CGBlendMode;
enum {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter
};

typedef int32_t CGColorRenderingIntent;
enum {
    kCGRenderingIntentDefault = 0,
    kCGRenderingIntentAbsoluteColorimetric,
    kCGRenderingIntentRelativeColorimetric,
    kCGRenderingIntentPerceptual,
    kCGRenderingIntentSaturation
};

typedef int32_t CGInterpolationQuality;
enum {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationMedium = 4,
    kCGInterpolationHigh = 3
};

typedef int32_t CGColorSpaceModel;
enum {
    kCGColorSpaceModelUnknown = -1,
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
    kCGColorSpaceModelCMYK = 2,
    kCGColorSpaceModelLab = 3,
    kCGColorSpaceModelDeviceN = 4,
    kCGColorSpaceModelIndexed = 5,
    kCGColorSpaceModelPattern = 6
};

typedef uint32_t CGImageAlphaInfo;
enum {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7
};

typedef uint32_t CGBitmapInfo;
enum {
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapFloatComponents = 1u << 8,
    kCGBitmapByteOrderMask = 0x7000,
    kCGBitmapByteOrderDefault = 0u << 12,
    kCGBitmapByteOrder16Little = 1u << 12,
    kCGBitmapByteOrder32Little = 2u << 12,
    kCGBitmapByteOrder16Big = 3u << 12,
    kCGBitmapByteOrder32Big = 4u << 12
};

/* --- geometry --- */

CG_EXPORT const CGAffineTransform CGAffineTransformIdentity;
CG_EXPORT const CGRect CGRectNull;
CG_EXPORT const CGRect CGRectZero;
CG_EXPORT const CGPoint CGPointZero;
CG_EXPORT const CGSize CGSizeZero;

CG_EXPORT bool CGRectIsNull(CGRect rect);
CG_EXPORT bool CGRectIsEmpty(CGRect rect);
CG_EXPORT CGRect CGRectStandardize(CGRect rect);
CG_EXPORT CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
CG_EXPORT CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
CG_EXPORT CGAffineTransform CGAffineTransformInvert(CGAffineTransform t);
CG_EXPORT CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t);
CG_EXPORT CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t);

/* --- type identifiers --- */

CG_EXPORT CFTypeID CGContextGetTypeID(void);
CG_EXPORT CFTypeID CGColorSpaceGetTypeID(void);
CG_EXPORT CFTypeID CGColorGetTypeID(void);
CG_EXPORT CFTypeID CGPathGetTypeID(void);
CG_EXPORT CFTypeID CGImageGetTypeID(void);
CG_EXPORT CFTypeID CGFontGetTypeID(void);
CG_EXPORT CFTypeID CGDataProviderGetTypeID(void);
CG_EXPORT CFTypeID CGFunctionGetTypeID(void);
CG_EXPORT CFTypeID CGPatternGetTypeID(void);
CG_EXPORT CFTypeID CGShadingGetTypeID(void);
CG_EXPORT CFTypeID CGPDFDocumentGetTypeID(void);
CG_EXPORT CFTypeID CGPDFPageGetTypeID(void);

/* --- colour spaces and colours --- */

CG_EXPORT CG_DATA_CONST CFStringRef kCGColorSpaceGenericGray;
CG_EXPORT CG_DATA_CONST CFStringRef kCGColorSpaceGenericRGB;
CG_EXPORT CG_DATA_CONST CFStringRef kCGColorSpaceGenericCMYK;
CG_EXPORT CG_DATA_CONST CFStringRef kCGColorSpaceSRGB;
CG_EXPORT CG_DATA_CONST CFStringRef kCGColorSpaceGenericRGBLinear;

CG_EXPORT CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void);
CG_EXPORT CGColorSpaceRef CGColorSpaceCreateDeviceGray(void);
CG_EXPORT CGColorSpaceRef CGColorSpaceCreateDeviceCMYK(void);
CG_EXPORT CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
/* NULL for coloured patterns, else the space (not a pattern space) that
 * uncoloured cells are painted in; a pattern space has that space's number
 * of components (0 without one). */
CG_EXPORT CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef baseSpace);
CG_EXPORT CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
CG_EXPORT void CGColorSpaceRelease(CGColorSpaceRef space);
CG_EXPORT size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
CG_EXPORT CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);

CG_EXPORT CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components);
/* In a pattern space: the base space's components, then alpha (alpha alone
 * for coloured patterns). Filling or stroking with it tiles the pattern. */
CG_EXPORT CGColorRef CGColorCreateWithPattern(CGColorSpaceRef space, CGPatternRef pattern,
                                              const CGFloat* components);
CG_EXPORT CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CG_EXPORT CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha);
CG_EXPORT CGColorRef CGColorCreateCopy(CGColorRef color);
CG_EXPORT CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha);
CG_EXPORT CGColorRef CGColorRetain(CGColorRef color);
CG_EXPORT void CGColorRelease(CGColorRef color);
CG_EXPORT bool CGColorEqualToColor(CGColorRef color1, CGColorRef color2);
CG_EXPORT CGFloat CGColorGetAlpha(CGColorRef color);
CG_EXPORT CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);
CG_EXPORT const CGFloat* CGColorGetComponents(CGColorRef color);
CG_EXPORT size_t CGColorGetNumberOfComponents(CGColorRef color);
CG_EXPORT CGPatternRef CGColorGetPattern(CGColorRef color);

/* --- paths --- */

CG_EXPORT CGMutablePathRef CGPathCreateMutable(void);
CG_EXPORT CGPathRef CGPathCreateCopy(CGPathRef path);
CG_EXPORT CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
CG_EXPORT CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
CG_EXPORT CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);
CG_EXPORT CGPathRef CGPathRetain(CGPathRef path);
CG_EXPORT void CGPathRelease(CGPathRef path);
CG_EXPORT void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
CG_EXPORT void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
CG_EXPORT void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                                         CGFloat x, CGFloat y);
CG_EXPORT void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                                     CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
CG_EXPORT void CGPathCloseSubpath(CGMutablePathRef path);
CG_EXPORT void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
CG_EXPORT void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count);
CG_EXPORT void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count);
CG_EXPORT void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
CG_EXPORT void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                            CGFloat startAngle, CGFloat endAngle, bool clockwise);
CG_EXPORT void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1,
                                   CGFloat x2, CGFloat y2, CGFloat radius);
CG_EXPORT void CGPathAddPath(CGMutablePathRef path1, const CGAffineTransform* m, CGPathRef path2);
CG_EXPORT bool CGPathIsEmpty(CGPathRef path);
CG_EXPORT bool CGPathIsRect(CGPathRef path, CGRect* rect);
CG_EXPORT bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2);
CG_EXPORT CGPoint CGPathGetCurrentPoint(CGPathRef path);
CG_EXPORT CGRect CGPathGetBoundingBox(CGPathRef path);
CG_EXPORT CGRect CGPathGetPathBoundingBox(CGPathRef path);
CG_EXPORT bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill);

/* The kinds of CGPathElement (CGPathElementType). */
enum {
    kCGPathElementMoveToPoint = 0,
    kCGPathElementAddLineToPoint = 1,
    kCGPathElementAddQuadCurveToPoint = 2,
    kCGPathElementAddCurveToPoint = 3,
    kCGPathElementCloseSubpath = 4
};
CG_EXPORT void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function);

/* --- data providers and images --- */

typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

CG_EXPORT CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                                         CGDataProviderReleaseDataCallback releaseData);
CG_EXPORT CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
CG_EXPORT CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);
CG_EXPORT CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
CG_EXPORT void CGDataProviderRelease(CGDataProviderRef provider);

CG_EXPORT CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                   CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                                   CGColorRenderingIntent intent);
CG_EXPORT CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
CG_EXPORT CGImageRef CGImageCreateCopy(CGImageRef image);
CG_EXPORT CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space);
/* Two values (minimum, maximum) per colour component of the image's space,
 * in the image's sample range (0 to 255 for 8-bit samples); the image may
 * have no alpha. */
CG_EXPORT CGImageRef CGImageCreateWithMaskingColors(CGImageRef image, const CGFloat* components);
CG_EXPORT CGImageRef CGImageCreateWithMask(CGImageRef image, CGImageRef mask);
/* Image masks of 1, 2, 4 or 8 bits a sample. */
CG_EXPORT CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                                       size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                                       bool shouldInterpolate);
CG_EXPORT bool CGImageIsMask(CGImageRef image);

/* Carbon's image appearances: 0 none, 1 disabled, 0x4000 selected; any
 * other kind answers -50 (paramErr). */
typedef SInt32 OSStatus;
typedef UInt32 OptionBits;
CG_EXPORT OSStatus HICreateTransformedCGImage(CGImageRef image, OptionBits transform, CGImageRef* outImage);

CG_EXPORT CGImageRef CGImageRetain(CGImageRef image);
CG_EXPORT void CGImageRelease(CGImageRef image);
CG_EXPORT size_t CGImageGetWidth(CGImageRef image);
CG_EXPORT size_t CGImageGetHeight(CGImageRef image);
CG_EXPORT size_t CGImageGetBitsPerComponent(CGImageRef image);
CG_EXPORT size_t CGImageGetBitsPerPixel(CGImageRef image);
CG_EXPORT size_t CGImageGetBytesPerRow(CGImageRef image);
CG_EXPORT CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
CG_EXPORT CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CG_EXPORT CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CG_EXPORT CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
CG_EXPORT const CGFloat* CGImageGetDecode(CGImageRef image);
CG_EXPORT bool CGImageGetShouldInterpolate(CGImageRef image);
CG_EXPORT CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image);

/* --- functions and shadings --- */

typedef void (*CGFunctionEvaluateCallback)(void* info, const CGFloat* in, CGFloat* out);
typedef void (*CGFunctionReleaseInfoCallback)(void* info);
typedef struct CGFunctionCallbacks {
    unsigned int version;
    CGFunctionEvaluateCallback evaluate;
    CGFunctionReleaseInfoCallback releaseInfo;
} CGFunctionCallbacks;

/* The domain, range and callback table are copied. */
CG_EXPORT CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain,
                                         size_t rangeDimension, const CGFloat* range,
                                         const CGFunctionCallbacks* callbacks);
CG_EXPORT CGFunctionRef CGFunctionRetain(CGFunctionRef function);
CG_EXPORT void CGFunctionRelease(CGFunctionRef function);

CG_EXPORT CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end,
                                            CGFunctionRef function, bool extendStart, bool extendEnd);
CG_EXPORT CGShadingRef CGShadingCreateRadial(CGColorSpaceRef space, CGPoint start, CGFloat startRadius, CGPoint end,
                                             CGFloat endRadius, CGFunctionRef function, bool extendStart,
                                             bool extendEnd);
CG_EXPORT CGShadingRef CGShadingRetain(CGShadingRef shading);
CG_EXPORT void CGShadingRelease(CGShadingRef shading);

/* --- patterns --- */

typedef int32_t CGPatternTiling;
enum {
    kCGPatternTilingNoDistortion = 0,
    kCGPatternTilingConstantSpacingMinimalDistortion = 1,
    kCGPatternTilingConstantSpacing = 2
};
typedef void (*CGPatternDrawPatternCallback)(void* info, CGContextRef c);
typedef void (*CGPatternReleaseInfoCallback)(void* info);
typedef struct CGPatternCallbacks {
    unsigned int version;
    CGPatternDrawPatternCallback drawPattern;
    CGPatternReleaseInfoCallback releaseInfo;
} CGPatternCallbacks;

/* The callback table is copied. Cells are tiled from the default user
 * space, every tiling kind at the steps given. */
CG_EXPORT CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep,
                                       CGFloat yStep, CGPatternTiling tiling, bool isColored,
                                       const CGPatternCallbacks* callbacks);
CG_EXPORT CGPatternRef CGPatternRetain(CGPatternRef pattern);
CG_EXPORT void CGPatternRelease(CGPatternRef pattern);

/* --- contexts --- */

CG_EXPORT CGContextRef CGContextRetain(CGContextRef c);
CG_EXPORT void CGContextRelease(CGContextRef c);
CG_EXPORT void CGContextFlush(CGContextRef c);
CG_EXPORT void CGContextSynchronize(CGContextRef c);
CG_EXPORT void CGContextSaveGState(CGContextRef c);
CG_EXPORT void CGContextRestoreGState(CGContextRef c);

CG_EXPORT void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
CG_EXPORT void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
CG_EXPORT void CGContextRotateCTM(CGContextRef c, CGFloat angle);
CG_EXPORT void CGContextConcatCTM(CGContextRef c, CGAffineTransform transform);
CG_EXPORT CGAffineTransform CGContextGetCTM(CGContextRef c);
CG_EXPORT CGRect CGContextConvertRectToDeviceSpace(CGContextRef c, CGRect rect);
CG_EXPORT CGRect CGContextConvertRectToUserSpace(CGContextRef c, CGRect rect);
CG_EXPORT CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint point);
CG_EXPORT CGPoint CGContextConvertPointToUserSpace(CGContextRef c, CGPoint point);

CG_EXPORT void CGContextSetLineWidth(CGContextRef c, CGFloat width);
CG_EXPORT void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
CG_EXPORT void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
CG_EXPORT void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
CG_EXPORT void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count);
CG_EXPORT void CGContextSetFlatness(CGContextRef c, CGFloat flatness);
CG_EXPORT void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
CG_EXPORT void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode);
CG_EXPORT void CGContextSetRenderingIntent(CGContextRef c, CGColorRenderingIntent intent);
CG_EXPORT void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);
CG_EXPORT void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing);
CG_EXPORT void CGContextSetShouldSmoothFonts(CGContextRef c, bool shouldSmoothFonts);
CG_EXPORT void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
CG_EXPORT CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);

CG_EXPORT void CGContextBeginPath(CGContextRef c);
CG_EXPORT void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
CG_EXPORT void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
CG_EXPORT void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                                        CGFloat x, CGFloat y);
CG_EXPORT void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
CG_EXPORT void CGContextClosePath(CGContextRef c);
CG_EXPORT void CGContextAddRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count);
CG_EXPORT void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count);
CG_EXPORT void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                               CGFloat endAngle, int clockwise);
CG_EXPORT void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2,
                                      CGFloat radius);
CG_EXPORT void CGContextAddPath(CGContextRef c, CGPathRef path);
CG_EXPORT void CGContextReplacePathWithStrokedPath(CGContextRef c);
CG_EXPORT bool CGContextIsPathEmpty(CGContextRef c);
CG_EXPORT CGPoint CGContextGetPathCurrentPoint(CGContextRef c);
CG_EXPORT CGRect CGContextGetPathBoundingBox(CGContextRef c);
CG_EXPORT bool CGContextPathContainsPoint(CGContextRef c, CGPoint point, CGPathDrawingMode mode);

CG_EXPORT void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
CG_EXPORT void CGContextFillPath(CGContextRef c);
CG_EXPORT void CGContextEOFillPath(CGContextRef c);
CG_EXPORT void CGContextStrokePath(CGContextRef c);
CG_EXPORT void CGContextFillRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count);
CG_EXPORT void CGContextStrokeRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width);
CG_EXPORT void CGContextClearRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count);

CG_EXPORT void CGContextClip(CGContextRef c);
CG_EXPORT void CGContextEOClip(CGContextRef c);
CG_EXPORT void CGContextClipToRect(CGContextRef c, CGRect rect);
CG_EXPORT void CGContextClipToRects(CGContextRef c, const CGRect* rects, size_t count);
CG_EXPORT CGRect CGContextGetClipBoundingBox(CGContextRef c);

CG_EXPORT void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color);
CG_EXPORT void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color);
CG_EXPORT void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CG_EXPORT void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CG_EXPORT void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha);
CG_EXPORT void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha);

CG_EXPORT void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur);
CG_EXPORT void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color);

CG_EXPORT void CGContextBeginTransparencyLayer(CGContextRef c, CFDictionaryRef auxiliaryInfo);
CG_EXPORT void CGContextEndTransparencyLayer(CGContextRef c);

CG_EXPORT void CGContextSetFont(CGContextRef c, CGFontRef font);
CG_EXPORT void CGContextSetFontSize(CGContextRef c, CGFloat size);
CG_EXPORT void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t);
CG_EXPORT CGAffineTransform CGContextGetTextMatrix(CGContextRef c);
CG_EXPORT void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CG_EXPORT CGPoint CGContextGetTextPosition(CGContextRef c);

/* --- fonts ---
 * A font is a FreeType face: of the file an ATS font reference names (the
 * platform font is the address of an ATSFontRef), or of a provider's bytes.
 * Variation axes are FreeType's (name, minimum, maximum, default under the
 * keys below); variations are keyed by axis name, and a copy holds each
 * value within its axis. A PostScript subset can be made as Type 42 from
 * TrueType outlines, as Type 1 from CFF and Type 1 fonts, as Type 3 from any
 * scalable font. Text maps each byte as a Latin-1 code through the font's
 * Unicode table and fills the glyph outlines. */
typedef int32_t CGFontPostScriptFormat;
enum {
    kCGFontPostScriptFormatType1 = 1,
    kCGFontPostScriptFormatType3 = 3,
    kCGFontPostScriptFormatType42 = 42
};

CG_EXPORT CG_DATA_CONST CFStringRef kCGFontVariationAxisName;
CG_EXPORT CG_DATA_CONST CFStringRef kCGFontVariationAxisMinValue;
CG_EXPORT CG_DATA_CONST CFStringRef kCGFontVariationAxisMaxValue;
CG_EXPORT CG_DATA_CONST CFStringRef kCGFontVariationAxisDefaultValue;

CG_EXPORT CGFontRef CGFontCreateWithPlatformFont(void* platformFontReference);
CG_EXPORT CGFontRef CGFontCreateWithDataProvider(CGDataProviderRef provider);
CG_EXPORT CGFontRef CGFontCreateCopyWithVariations(CGFontRef font, CFDictionaryRef variations);
CG_EXPORT CGFontRef CGFontRetain(CGFontRef font);
CG_EXPORT void CGFontRelease(CGFontRef font);
CG_EXPORT CFStringRef CGFontCopyPostScriptName(CGFontRef font);
CG_EXPORT CFArrayRef CGFontCopyVariationAxes(CGFontRef font);
CG_EXPORT CFDictionaryRef CGFontCopyVariations(CGFontRef font);
CG_EXPORT bool CGFontCanCreatePostScriptSubset(CGFontRef font, CGFontPostScriptFormat format);

CG_EXPORT void CGContextShowText(CGContextRef c, const char* string, size_t length);

/* --- PDF documents and pages ---
 * Documents are poppler's, read from a file URL or a provider's bytes (a
 * copy is kept). An encrypted document opens locked unless its user
 * password is empty; while locked it has no pages, catalog, info or ID and
 * allows nothing. Dictionary and array references are markers owned by the
 * document (NULL where it has no such object); nothing reads them yet. Page
 * boxes follow the PDF rules: crop defaults to media; bleed, trim and art
 * to crop; all within the media box. */
typedef struct CGPDFDictionary* CGPDFDictionaryRef;
typedef struct CGPDFArray* CGPDFArrayRef;

typedef int32_t CGPDFBox;
enum {
    kCGPDFMediaBox = 0,
    kCGPDFCropBox = 1,
    kCGPDFBleedBox = 2,
    kCGPDFTrimBox = 3,
    kCGPDFArtBox = 4
};

CG_EXPORT CGPDFDocumentRef CGPDFDocumentCreateWithURL(CFURLRef url);
CG_EXPORT CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider);
CG_EXPORT CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document);
CG_EXPORT void CGPDFDocumentRelease(CGPDFDocumentRef document);
CG_EXPORT size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document);
CG_EXPORT CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber);
CG_EXPORT void CGPDFDocumentGetVersion(CGPDFDocumentRef document, int* majorVersion, int* minorVersion);
CG_EXPORT bool CGPDFDocumentIsEncrypted(CGPDFDocumentRef document);
CG_EXPORT bool CGPDFDocumentIsUnlocked(CGPDFDocumentRef document);
CG_EXPORT bool CGPDFDocumentUnlockWithPassword(CGPDFDocumentRef document, const char* password);
CG_EXPORT bool CGPDFDocumentAllowsPrinting(CGPDFDocumentRef document);
CG_EXPORT bool CGPDFDocumentAllowsCopying(CGPDFDocumentRef document);
CG_EXPORT CGPDFDictionaryRef CGPDFDocumentGetCatalog(CGPDFDocumentRef document);
CG_EXPORT CGPDFDictionaryRef CGPDFDocumentGetInfo(CGPDFDocumentRef document);
CG_EXPORT CGPDFArrayRef CGPDFDocumentGetID(CGPDFDocumentRef document);

CG_EXPORT CGPDFPageRef CGPDFPageRetain(CGPDFPageRef page);
CG_EXPORT void CGPDFPageRelease(CGPDFPageRef page);
CG_EXPORT CGPDFDocumentRef CGPDFPageGetDocument(CGPDFPageRef page);
CG_EXPORT size_t CGPDFPageGetPageNumber(CGPDFPageRef page);
CG_EXPORT int CGPDFPageGetRotationAngle(CGPDFPageRef page);
CG_EXPORT CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox box);
CG_EXPORT CGPDFDictionaryRef CGPDFPageGetDictionary(CGPDFPageRef page);
/* The box turned clockwise by rotate + the page's rotation (degrees, a
 * multiple of 90), scaled down to fit the rectangle (never up) and centred. */
CG_EXPORT CGAffineTransform CGPDFPageGetDrawingTransform(CGPDFPageRef page, CGPDFBox box, CGRect rect, int rotate,
                                                         bool preserveAspectRatio);
CG_EXPORT void CGContextDrawPDFPage(CGContextRef c, CGPDFPageRef page);

CG_EXPORT void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);
/* Without a pattern colour space: a coloured pattern reads alpha alone,
 * an uncoloured one the components of the colour space last set for fill
 * (stroke), then alpha. A colour set afterwards replaces the pattern. */
CG_EXPORT void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components);
CG_EXPORT void CGContextSetStrokePattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components);
CG_EXPORT void CGContextSetPatternPhase(CGContextRef c, CGSize phase);
/* Paints the shading over the clip; the current path stays. */
CG_EXPORT void CGContextDrawShading(CGContextRef c, CGShadingRef shading);
/* Kept in the graphics state: an image mask paints where its samples are
 * 0, a grey image where they are light, other images by their alpha. */
CG_EXPORT void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask);

/* --- bitmap contexts --- */

typedef void (*CGBitmapContextReleaseDataCallback)(void* releaseInfo, void* data);

CG_EXPORT CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                             size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo);
CG_EXPORT CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height,
                                                     size_t bitsPerComponent, size_t bytesPerRow,
                                                     CGColorSpaceRef space, uint32_t bitmapInfo,
                                                     CGBitmapContextReleaseDataCallback releaseCallback,
                                                     void* releaseInfo);
CG_EXPORT void* CGBitmapContextGetData(CGContextRef c);
CG_EXPORT size_t CGBitmapContextGetWidth(CGContextRef c);
CG_EXPORT size_t CGBitmapContextGetHeight(CGContextRef c);
CG_EXPORT size_t CGBitmapContextGetBitsPerComponent(CGContextRef c);
CG_EXPORT size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);
CG_EXPORT size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
CG_EXPORT CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c);
CG_EXPORT CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c);
CG_EXPORT CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c);
CG_EXPORT CGImageRef CGBitmapContextCreateImage(CGContextRef c);

CF_EXTERN_C_END

#endif
