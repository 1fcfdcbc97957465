/*
 * Works out where each component of an 8-bit pixel lies and converts rows of such pixels to and
 * from cairo's premultiplied ARGB. LayoutOf settles the format once, as byte offsets and flags;
 * ToCairo and FromCairo then walk the rows and pass each pixel with that layout to ReadPixel or
 * WritePixel. Rows of alpha alone are copied whole instead. No state is kept between calls, and
 * the conversions check no sizes, so buffers and strides must fit the width and height given.
 */
#include "platform/cg/Pixels.h"

#include <cstring>

#include "platform/cg/CoreGraphics.h"

namespace platform::cg {

std::optional<Layout> LayoutOf(size_t components, uint32_t bitmapInfo, size_t bitsPerComponent,
                               size_t bitsPerPixel, bool forImage) {
    if (bitsPerComponent != 8 || (bitmapInfo & kCGBitmapFloatComponents) != 0) return std::nullopt;
    const uint32_t alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    const uint32_t order = bitmapInfo & kCGBitmapByteOrderMask;
    if (alpha > kCGImageAlphaOnly) return std::nullopt;
    Layout l;
    if (components == 0) {
        if (alpha != kCGImageAlphaOnly || bitsPerPixel != 8) return std::nullopt;
        l.bytes = 1;
        l.a = 0;
        l.alphaOnly = true;
        return l;
    }
    if (components == 1) {
        l.grey = true;
        if (alpha == kCGImageAlphaNone && bitsPerPixel == 8) {
            l.bytes = 1;
            return l;
        }
        // Grey with a second byte is for images only; a context's grey must be the plain 8-bit
        // form above.
        if (!forImage || bitsPerPixel != 16) return std::nullopt;
        l.bytes = 2;
        const bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                           alpha == kCGImageAlphaNoneSkipFirst;
        const bool skip = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
        if (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaOnly) return std::nullopt;
        l.r = l.g = l.b = first ? 1 : 0;
        (skip ? l.skip : l.a) = first ? 0 : 1;
        l.premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
        return l;
    }
    if (components != 3) return std::nullopt;
    if (alpha == kCGImageAlphaNone) {
        if (!forImage || bitsPerPixel != 24 || order != kCGBitmapByteOrderDefault) return std::nullopt;
        l.bytes = 3;
        l.r = 0, l.g = 1, l.b = 2;
        return l;
    }
    if (bitsPerPixel != 32 || alpha == kCGImageAlphaOnly) return std::nullopt;
    if (!forImage && (alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaLast)) return std::nullopt;
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little) {
        return std::nullopt;
    }
    l.bytes = 4;
    const bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                       alpha == kCGImageAlphaNoneSkipFirst;
    const bool skip = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
    // Skipped alpha counts as premultiplied here, so WritePixel stores the colour as it stands and
    // does not divide by an alpha the bitmap cannot keep.
    l.premultiplied = alpha != kCGImageAlphaFirst && alpha != kCGImageAlphaLast;
    // Offsets in the big-endian order the names give; a little-endian word
    // reverses them.
    int ao = first ? 0 : 3, ro = first ? 1 : 0, go = first ? 2 : 1, bo = first ? 3 : 2;
    // With premultiplied alpha first, the offsets of A, R, G, B go from 0, 1, 2, 3 to 3, 2, 1, 0:
    // bytes in the order B, G, R, A.
    if (order == kCGBitmapByteOrder32Little) ao = 3 - ao, ro = 3 - ro, go = 3 - go, bo = 3 - bo;
    l.r = ro, l.g = go, l.b = bo;
    (skip ? l.skip : l.a) = ao;
    return l;
}

uint32_t ReadPixel(const Layout& l, const uint8_t* p) noexcept {
    if (l.alphaOnly) return uint32_t{p[0]} << 24;
    // A layout without alpha reads as opaque, which also skips the multiplication below.
    const uint32_t a = l.a >= 0 ? p[l.a] : 255;
    uint32_t r = p[l.r], g = p[l.g], b = p[l.b];
    // A red of 200 at alpha 128 becomes 100.
    if (!l.premultiplied && a != 255) r = Mul255(r, a), g = Mul255(g, a), b = Mul255(b, a);
    // Premultiplied values above alpha are not valid: keep them within it.
    if (r > a) r = a;
    if (g > a) g = a;
    if (b > a) b = a;
    return a << 24 | r << 16 | g << 8 | b;
}

void WritePixel(const Layout& l, uint32_t argb, uint8_t* p) noexcept {
    const uint32_t a = argb >> 24;
    if (l.alphaOnly) {
        p[0] = static_cast<uint8_t>(a);
        return;
    }
    uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    // Alpha 0 would divide by zero, and 255 would change nothing. Adding a / 2 rounds to nearest,
    // but 8 bits lose some precision: the 100 at alpha 128 that ReadPixel makes of 200 comes back
    // as 199.
    if (!l.premultiplied && a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
    }
    // The weights add up to exactly 65536, so white stays 255; the 32768 rounds to nearest.
    if (l.grey) {
        // Rec. 709 luma, in fixed point (weights out of 65536).
        p[l.r] = static_cast<uint8_t>((13933 * r + 46871 * g + 4732 * b + 32768) >> 16);
    } else {
        p[l.r] = static_cast<uint8_t>(r);
        p[l.g] = static_cast<uint8_t>(g);
        p[l.b] = static_cast<uint8_t>(b);
    }
    if (l.a >= 0) p[l.a] = static_cast<uint8_t>(a);
    // The skipped byte gets a fixed 255, so it reads as opaque if taken for alpha.
    if (l.skip >= 0) p[l.skip] = 255;
}

void ToCairo(const Layout& l, const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, size_t width,
             size_t height) noexcept {
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* src = from + y * fromStride;
        uint8_t* dst = to + y * toStride;
        if (l.alphaOnly) {
            // Both sides hold one byte a pixel here. Only `width` bytes are copied, so padding up
            // to the stride is left alone.
            std::memcpy(dst, src, width);
            continue;
        }
        // Cairo's pixels are whole 32-bit words in native order, so each destination row must
        // start on a 4-byte boundary.
        auto* row = reinterpret_cast<uint32_t*>(dst);
        for (size_t x = 0; x < width; ++x) row[x] = ReadPixel(l, src + x * l.bytes);
    }
}

// The mirror of ToCairo: here the source is the side read as 32-bit words, and the bitmap is
// written byte by byte at the layout's offsets.
void FromCairo(const Layout& l, const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, size_t width,
               size_t height) noexcept {
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* src = from + y * fromStride;
        uint8_t* dst = to + y * toStride;
        if (l.alphaOnly) {
            std::memcpy(dst, src, width);
            continue;
        }
        const auto* row = reinterpret_cast<const uint32_t*>(src);
        for (size_t x = 0; x < width; ++x) WritePixel(l, row[x], dst + x * l.bytes);
    }
}

}  // namespace platform::cg
