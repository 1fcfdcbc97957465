/*
 * Works out overlaps between rectangles, chooses and encodes an image's bitmaps, and samples their
 * alpha for hit testing. A hit test first narrows the tested rectangle to the drawn one, then
 * picks a bitmap, and last scans the pixels beneath the overlap. The functions keep no state
 * between calls and hand back representations without retaining them. Nil images and bitmaps
 * mostly flow through as nil or zero answers.
 */
#include "platform/gnustep/gui/ImageSupport.h"

#include <algorithm>
#include <cmath>

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// Rectangles that only touch count as apart. With x spans 0 to 10 and 6 to 14 the overlap starts
// at 6 and is 4 wide.
Rect Intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.origin.x, b.origin.x);
    const double bottom = std::max(a.origin.y, b.origin.y);
    const double right = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double top = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    // The negated comparisons also give the empty rectangle when an edge is NaN.
    if (!(right > left) || !(top > bottom)) return Rect{};
    return Rect{{left, bottom}, {right - left, top - bottom}};
}

id BestBitmapOf(id image) {
    const Class bitmapClass = CachedClass<"NSBitmapImageRep">();
    const id reps = Msg<id>(image, Sel<"representations">());
    const NSUInteger count = reps == nullptr ? 0 : Msg<NSUInteger>(reps, Sel<"count">());
    id best = nullptr;
    NSInteger bestPixels = 0;
    for (NSUInteger i = 0; i < count; ++i) {
        const id rep = Msg<id, NSUInteger>(reps, Sel<"objectAtIndex:">(), i);
        if (!Msg<bool, Class>(rep, Sel<"isKindOfClass:">(), bitmapClass)) continue;
        const NSInteger pixels = Msg<NSInteger>(rep, Sel<"pixelsWide">()) * Msg<NSInteger>(rep, Sel<"pixelsHigh">());
        // The first bitmap is taken even with zero pixels, and of equal ones the earlier stays.
        if (best == nullptr || pixels > bestPixels) {
            best = rep;
            bestPixels = pixels;
        }
    }
    return best;
}

id PNGOfBitmap(id bitmap) {
    if (bitmap == nullptr) return nullptr;
    const id noProperties = Msg<id>(objc::AsId(CachedClass<"NSDictionary">()), Sel<"dictionary">());
    constexpr NSUInteger kPNG = 4;  // NSPNGFileType
    return Msg<id, NSUInteger, id>(bitmap, Sel<"representationUsingType:properties:">(), kPNG, noProperties);
}

id PNGOf(id image) {
    const id tiff = Msg<id>(image, Sel<"TIFFRepresentation">());
    if (tiff == nullptr) return nullptr;
    return PNGOfBitmap(Msg<id, id>(objc::AsId(CachedClass<"NSBitmapImageRep">()), Sel<"imageRepWithData:">(), tiff));
}

bool AnyPixelVisible(id bitmap, const Rect& hit, const Rect& destination, bool flipped) {
    const NSInteger wide = Msg<NSInteger>(bitmap, Sel<"pixelsWide">());
    const NSInteger high = Msg<NSInteger>(bitmap, Sel<"pixelsHigh">());
    if (wide <= 0 || high <= 0 || destination.size.width <= 0 || destination.size.height <= 0) return false;
    // Without an alpha channel each pixel is opaque, so no scan is needed.
    if (!Msg<bool>(bitmap, Sel<"hasAlpha">())) return true;
    const double sx = static_cast<double>(wide) / destination.size.width;
    const double sy = static_cast<double>(high) / destination.size.height;
    // Clamping needs an upper bound of at least 0, which the size check above ensures.
    auto clampX = [&](double v) { return std::clamp<NSInteger>(static_cast<NSInteger>(std::floor(v)), 0, wide - 1); };
    auto clampY = [&](double v) { return std::clamp<NSInteger>(static_cast<NSInteger>(std::floor(v)), 0, high - 1); };
    const NSInteger x0 = clampX((hit.origin.x - destination.origin.x) * sx);
    // The right edge is exclusive: 10 pixels drawn 20 wide and hit from 0 to 8 end at 4 less a
    // hair, so columns 0 to 3 are read.
    const NSInteger x1 = clampX((hit.origin.x + hit.size.width - destination.origin.x) * sx - 1e-9);
    // Rows of a bitmap run from the top; unflipped co-ordinates from the bottom.
    const double low = (hit.origin.y - destination.origin.y) * sy;
    const double up = (hit.origin.y + hit.size.height - destination.origin.y) * sy - 1e-9;
    // With 10 rows drawn 20 high and a hit from 1 to 5, low is 0.5 and up just under 2.5: rows 0
    // to 2 when flipped, 7 to 9 when not.
    const NSInteger y0 = flipped ? clampY(low) : clampY(static_cast<double>(high) - up - 1e-9);
    const NSInteger y1 = flipped ? clampY(up) : clampY(static_cast<double>(high) - low - 1e-9);
    const NSInteger samples = Msg<NSInteger>(bitmap, Sel<"samplesPerPixel">());
    const uint32_t format = Msg<uint32_t>(bitmap, Sel<"bitmapFormat">());
    // Four samples put alpha at index 3, or at 0 when the format flag says it comes first.
    const NSInteger alphaIndex = (format & 1u) != 0 ? 0 : samples - 1;  // NSAlphaFirstBitmapFormat
    NSUInteger pixel[8] = {};
    for (NSInteger y = y0; y <= y1; ++y) {
        for (NSInteger x = x0; x <= x1; ++x) {
            Msg<void, NSUInteger*, NSInteger, NSInteger>(bitmap, Sel<"getPixel:atX:y:">(), pixel, x, y);
            if (pixel[alphaIndex] > 0) return true;
        }
    }
    return false;
}

}  // namespace platform::gnustep::gui
