// The state of data providers and images, for the units that draw them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/cg/Internal.h"
#include "platform/cg/Pixels.h"

namespace platform::cg {

// Bytes from one of three sources: a copy of our own, the caller's block
// (given back through its callback), or a CF data object (retained).
class DataProviderState : public State {
public:
    static constexpr Kind kKind = Kind::DataProvider;
    explicit DataProviderState(std::vector<uint8_t> bytes);
    DataProviderState(void* info, const void* data, size_t size, CGDataProviderReleaseDataCallback release);
    explicit DataProviderState(Held data);
    ~DataProviderState() override;
    DataProviderState(const DataProviderState&) = delete;
    DataProviderState& operator=(const DataProviderState&) = delete;

    const uint8_t* Bytes() const noexcept { return bytes_; }
    size_t Size() const noexcept { return size_; }

private:
    std::vector<uint8_t> own_;
    Held cfData_;
    void* info_ = nullptr;
    CGDataProviderReleaseDataCallback release_ = nullptr;
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

class ImageState : public State {
public:
    static constexpr Kind kKind = Kind::Image;
    ~ImageState() override;

    size_t width = 0, height = 0, bitsPerComponent = 0, bitsPerPixel = 0, bytesPerRow = 0;
    Held space;  // nullptr for alpha alone
    uint32_t bitmapInfo = 0;
    Held provider;
    std::vector<double> decode;
    bool shouldInterpolate = false;
    CGColorRenderingIntent intent = kCGRenderingIntentDefault;
    // The pixel layout, when this library can draw the image.
    std::optional<Layout> layout;
    // An image mask (CGImageMaskCreate): samples of bitsPerComponent bits,
    // 0 painted and 1 masked out (before `decode`).
    bool isMask = false;
    // A derived image: the pixels of `base`, less the pixels whose every
    // colour sample lies in `ranges` (minimum, maximum per component), then
    // through `mask` (an image mask as inverse alpha, or grey samples as alpha).
    Held base;
    std::vector<double> ranges;
    Held mask;

    // The image as a cairo surface (ARGB32, or A8 for alpha alone), made on
    // first use and kept; nullptr when the image cannot be drawn. Owned by
    // the image.
    cairo_surface_t* Surface() const;

private:
    cairo_surface_t* Build() const;

    mutable std::once_flag made_;
    mutable cairo_surface_t* surface_ = nullptr;
};

// A new image (owned) with the geometry of `source` over its pixels, for
// the copies and the masked images; nullptr for a source that is no image.
void* NewDerivedImage(const void* source, const void* space, std::vector<double> ranges, const void* mask);

// The coverage an image gives as a mask, as alpha of its own size (A8,
// owned by the caller): an image mask (inverse alpha) paints where its
// samples are 0, a grey image (alpha, both to mask an image and to clip)
// where its samples are 1; any other image by its alpha. nullptr when the
// image cannot be drawn.
cairo_surface_t* CoverageOf(const ImageState& image);

// Replaces the pixels of `to` with those of `from` (from its top-left).
void PaintSurface(cairo_surface_t* from, cairo_surface_t* to);

// A new image (owned) over a copy of the bytes, or nullptr when the
// arguments do not describe an image this library takes.
void* NewImage(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
               const void* space, uint32_t bitmapInfo, const void* provider, const double* decode,
               bool shouldInterpolate, CGColorRenderingIntent intent);

// a × b, or nullopt when it overflows.
std::optional<size_t> Product(size_t a, size_t b) noexcept;

}  // namespace platform::cg
