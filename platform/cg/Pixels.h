// Pixel layouts of 8-bit-per-component bitmaps, and their conversion to and
// from cairo's 32-bit premultiplied ARGB in native byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::cg {

struct Layout {
    size_t bytes = 0;       // per pixel
    int r = 0, g = 0, b = 0;  // byte offsets of the colour (all one for grey)
    int a = -1;             // byte offset of alpha, -1 for none (skipped or absent)
    int skip = -1;          // byte offset of a skipped byte
    bool premultiplied = true;
    bool alphaOnly = false;
    bool grey = false;
};

// The layout of a bitmap of `components` colour components (0 for alpha
// alone) with the bitmap information; nullopt for a format not taken here.
// `forImage`: images also take alpha that is not premultiplied, 24-bit RGB
// and grey with alpha.
std::optional<Layout> LayoutOf(size_t components, uint32_t bitmapInfo, size_t bitsPerComponent,
                               size_t bitsPerPixel, bool forImage);

// One pixel to and from premultiplied native ARGB.
uint32_t ReadPixel(const Layout& layout, const uint8_t* pixel) noexcept;
void WritePixel(const Layout& layout, uint32_t argb, uint8_t* pixel) noexcept;

// Rows of pixels between a bitmap and a cairo ARGB32 (or RGB24, or A8 for
// alpha alone) surface's memory.
void ToCairo(const Layout& layout, const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride,
             size_t width, size_t height) noexcept;
void FromCairo(const Layout& layout, const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride,
               size_t width, size_t height) noexcept;

// a × b / 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b) noexcept {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace platform::cg
