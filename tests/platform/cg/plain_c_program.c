/* A C program written for the platform: it links only the CoreGraphics
 * library (and what it brings) and does no set-up of its own. */
#include <stdio.h>
#include <string.h>

#include "platform/cg/CoreGraphics.h"

int main(void) {
    unsigned char pixels[8 * 8 * 4];
    memset(pixels, 0, sizeof pixels);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels, 8, 8, 8, 32, space,
                                           kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, (CGRect){{0, 0}, {8, 4}});
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddRect(path, NULL, (CGRect){{0, 0}, {2, 2}});
    CGRect r;
    int ok = c != NULL && CFGetTypeID(c) == CGContextGetTypeID() && pixels[7 * 32] == 255 && pixels[7 * 32 + 3] == 255 &&
             pixels[0] == 0 && CGPathIsRect(path, &r) && r.size.width == 2 && CGRectIsNull(CGRectNull) &&
             CGAffineTransformIdentity.a == 1;
    CGPathRelease(path);
    CGContextRelease(c);
    CGColorSpaceRelease(space);
    puts(ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
