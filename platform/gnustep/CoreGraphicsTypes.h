/* The C types that the CoreGraphics stand-in's functions take and answer:
 * CGFloat, the geometry structures, the references and the elements of a
 * path. Its header (platform/cg/CoreGraphics.h) takes them from here, and so
 * does code of the layers below it that finds its functions by name
 * (FrameworkRegistry.h) and includes nothing of it: such a function is
 * called through a pointer of its own type, parameter for parameter (a call
 * through another function type is undefined, and clang's
 * -fsanitize=function stops it), so both sides must name the same types.
 * Plain C, as the stand-in's header is. */
#ifndef HOSTBIND_PLATFORM_GNUSTEP_COREGRAPHICSTYPES_H
#define HOSTBIND_PLATFORM_GNUSTEP_COREGRAPHICSTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double CGFloat;

typedef struct CGPoint {
    CGFloat x;
    CGFloat y;
} CGPoint;

typedef struct CGSize {
    CGFloat width;
    CGFloat height;
} CGSize;

typedef struct CGRect {
    CGPoint origin;
    CGSize size;
} CGRect;

typedef struct CGAffineTransform {
    CGFloat a, b, c, d;
    CGFloat tx, ty;
} CGAffineTransform;

typedef struct CGContext* CGContextRef;
typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGColor* CGColorRef;
typedef const struct CGPath* CGPathRef;
typedef struct CGPath* CGMutablePathRef;
typedef struct CGImage* CGImageRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGFont* CGFontRef;
typedef struct CGFunction* CGFunctionRef;
typedef struct CGPattern* CGPatternRef;
typedef struct CGShading* CGShadingRef;
typedef struct CGPDFDocument* CGPDFDocumentRef;
typedef struct CGPDFPage* CGPDFPageRef;

typedef int32_t CGPathElementType;
typedef struct CGPathElement {
    CGPathElementType type;
    CGPoint* points;
} CGPathElement;
typedef void (*CGPathApplierFunction)(void* info, const CGPathElement* element);

#ifdef __cplusplus
}
#endif

#endif
