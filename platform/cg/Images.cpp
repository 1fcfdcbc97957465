// Data providers and images. An image holds its provider and describes its
// bytes; drawing reads them once into a cairo surface that the image keeps.
#include "platform/cg/Images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cg/Colors.h"

namespace platform::cg {

// The pointer is taken after the move, from the vector this object now owns. In a copied object it
// would point into the other's vector, which the deleted copy operations rule out.
DataProviderState::DataProviderState(std::vector<uint8_t> bytes) : own_(std::move(bytes)) {
    bytes_ = own_.data();
    size_ = own_.size();
}

// The block is not copied: it must stay valid and in place until the destructor hands it back. A
// null `release` is allowed, and then nothing is called.
DataProviderState::DataProviderState(void* info, const void* data, size_t size,
                                     CGDataProviderReleaseDataCallback release)
    : info_(info), release_(release), bytes_(static_cast<const uint8_t*>(data)), size_(size) {}

// Pointer and length are read once; cfData_ keeps the object behind them alive.
DataProviderState::DataProviderState(Held data) : cfData_(std::move(data)) {
    bytes_ = CFDataGetBytePtr(static_cast<CFDataRef>(cfData_.Get()));
    size_ = static_cast<size_t>(CFDataGetLength(static_cast<CFDataRef>(cfData_.Get())));
}

// Images hold their provider, so the callback can come long after the caller released the
// provider, once the last image over it is gone.
DataProviderState::~DataProviderState() {
    // A callback must not throw into us; it is the caller's C code.
    if (release_ != nullptr) release_(info_, bytes_, size_);
}

// Drops this image's reference only: a surface shared with plain copies lives until the last of
// them goes. An image not yet drawn, or one that could not be, has nothing to drop.
ImageState::~ImageState() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

namespace {

// A new image surface, or nullptr when cairo refuses it.
cairo_surface_t* NewSurface(cairo_format_t format, size_t width, size_t height) {
    // On failure cairo returns an error object, not nullptr, so the status is the test and that
    // object is destroyed too.
    cairo_surface_t* s = cairo_image_surface_create(format, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_destroy(s);
    return nullptr;
}

// Sample x of a row of `bits`-bit samples (1, 2, 4 or 8), scaled to 0..255.
uint8_t SampleAt(const uint8_t* row, size_t x, size_t bits) noexcept {
    if (bits == 8) return row[x];
    // Samples are packed from the high bits down. For 2 bits and x = 5, `at` is 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4.
    const size_t at = x * bits;
    const unsigned max = (1u << bits) - 1;
    const unsigned v = (row[at / 8] >> (8 - bits - at % 8)) & max;
    // Adding max / 2 rounds to nearest, and the largest sample reaches exactly 255. A 2-bit 2
    // gives (510 + 1) / 3 = 170.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// The coverage of an image mask's samples: 1 - decoded sample.
cairo_surface_t* MaskCoverage(const ImageState& image, const DataProviderState& data) {
    cairo_surface_t* s = NewSurface(CAIRO_FORMAT_A8, image.width, image.height);
    if (s == nullptr) return nullptr;
    // Without a decode pair, sample 0 paints fully and the largest sample not at all; a decode of
    // 1 to 0 swaps them.
    const double d0 = image.decode.size() == 2 ? image.decode[0] : 0.0;
    const double d1 = image.decode.size() == 2 ? image.decode[1] : 1.0;
    uint8_t table[256];
    // One entry per scaled sample value turns the pixel loop into a lookup. The clamp keeps decode
    // ranges beyond 0 to 1 within a byte: with 0 to 2, v = 64 gives 127, while v = 191 decodes to
    // about 1.5 and gives 0.
    for (int v = 0; v < 256; ++v) {
        const double decoded = d0 + (v / 255.0) * (d1 - d0);
        table[v] = static_cast<uint8_t>(std::lround(std::clamp(1.0 - decoded, 0.0, 1.0) * 255));
    }
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // otherwise later drawing may use stale contents. Its stride can exceed the width, so rows are
    // stepped by the stride.
    cairo_surface_flush(s);
    uint8_t* to = cairo_image_surface_get_data(s);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    for (size_t y = 0; y < image.height; ++y) {
        const uint8_t* row = data.Bytes() + y * image.bytesPerRow;
        for (size_t x = 0; x < image.width; ++x) to[y * stride + x] = table[SampleAt(row, x, image.bitsPerComponent)];
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// A copy of a surface as ARGB32 (alpha alone becomes black with that alpha).
cairo_surface_t* ArgbCopy(cairo_surface_t* from) {
    // Build edits the result in place, so it needs a surface apart from the source's, which the
    // source and its plain copies go on using.
    cairo_surface_t* s = NewSurface(CAIRO_FORMAT_ARGB32, static_cast<size_t>(cairo_image_surface_get_width(from)),
                                    static_cast<size_t>(cairo_image_surface_get_height(from)));
    if (s == nullptr) return nullptr;
    PaintSurface(from, s);
    return s;
}

// The coverage scaled to width × height (smoothly, as an image is drawn).
cairo_surface_t* Resized(cairo_surface_t* coverage, size_t width, size_t height) {
    const int w = cairo_image_surface_get_width(coverage), h = cairo_image_surface_get_height(coverage);
    // Takes over the caller's reference: the same surface comes back when the size fits, otherwise
    // it is destroyed before returning, even when the new one could not be made. Callers must go
    // on with the result alone.
    if (static_cast<size_t>(w) == width && static_cast<size_t>(h) == height) return coverage;
    cairo_surface_t* s = NewSurface(CAIRO_FORMAT_A8, width, height);
    if (s != nullptr) {
        cairo_t* cr = cairo_create(s);
        // The factor is target over source: a mask 50 wide for an image 100 wide is scaled by 2.
        cairo_scale(cr, static_cast<double>(width) / w, static_cast<double>(height) / h);
        cairo_set_source_surface(cr, coverage, 0, 0);
        // Repeats the edge pixels outward. Without it the filter would mix in the transparent
        // surroundings, and the mask would fade at its borders.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
    }
    cairo_surface_destroy(coverage);
    return s;
}

}  // namespace

void PaintSurface(cairo_surface_t* from, cairo_surface_t* to) {
    cairo_t* cr = cairo_create(to);
    // The default operator would blend with what `to` holds; SOURCE replaces it, alpha included,
    // and clears what `from` does not reach.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(to);
}

cairo_surface_t* CoverageOf(const ImageState& image) {
    cairo_surface_t* pixels = image.Surface();
    if (pixels == nullptr) return nullptr;
    // An image mask's surface already is coverage, so it is shared under one more reference. The
    // caller destroys its result in the same way in both cases.
    if (image.isMask) return cairo_surface_reference(pixels);
    cairo_surface_t* s = NewSurface(CAIRO_FORMAT_A8, image.width, image.height);
    if (s == nullptr) return nullptr;
    const auto* space = As<ColorSpaceState>(image.space.Get());
    // In a grey image without alpha the level does the masking; grey with alpha goes by its alpha,
    // as other images do.
    const bool grey = space != nullptr && space->Components() == 1 &&
                      (image.bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone;
    cairo_surface_flush(pixels);
    const bool argb = cairo_image_surface_get_format(pixels) == CAIRO_FORMAT_ARGB32;
    const uint8_t* from = cairo_image_surface_get_data(pixels);
    const auto fromStride = static_cast<size_t>(cairo_image_surface_get_stride(pixels));
    uint8_t* to = cairo_image_surface_get_data(s);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    for (size_t y = 0; y < image.height; ++y) {
        for (size_t x = 0; x < image.width; ++x) {
            uint8_t a = 0;
            if (!argb) {
                a = from[y * fromStride + x];
            } else {
                const uint32_t p = reinterpret_cast<const uint32_t*>(from + y * fromStride)[x];
                // Alpha is the top byte of the word and blue the lowest, which serves as the grey
                // level. A pixel 0xFF404040 gives 64 by level but 255 by alpha.
                const auto level = static_cast<uint8_t>(p & 255);
                a = grey ? level : static_cast<uint8_t>(p >> 24);
            }
            to[y * stride + x] = a;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* ImageState::Surface() const {
    // Concurrent first draws wait for one Build. A nullptr result is kept as well, so an image
    // that could not be built is not tried again. Build calls Surface on `base` and `mask`, which
    // are other images with flags of their own.
    std::call_once(made_, [this] { surface_ = Build(); });
    return surface_;
}

cairo_surface_t* ImageState::Build() const {
    // This case must come first: a derived image also carries its source's provider, isMask and
    // layout, and going by those would rebuild the plain pixels without ranges or mask.
    if (base) {
        const auto* from = As<ImageState>(base.Get());
        cairo_surface_t* source = from != nullptr ? from->Surface() : nullptr;
        if (source == nullptr) return nullptr;
        // The extra reference is the one the destructor drops. Since the surface is now shared,
        // its pixels must not be written.
        if (ranges.empty() && !mask) return cairo_surface_reference(source);
        cairo_surface_t* s = ArgbCopy(source);
        if (s == nullptr) return nullptr;
        uint8_t* data = cairo_image_surface_get_data(s);
        const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
        cairo_surface_t* coverage = nullptr;
        if (const auto* m = As<ImageState>(mask.Get())) {
            coverage = CoverageOf(*m);
            if (coverage != nullptr) coverage = Resized(coverage, width, height);
            // A mask without coverage fails the whole image instead of drawing it unmasked.
            // Nothing else holds `s` yet, so it is destroyed here.
            if (coverage == nullptr) {
                cairo_surface_destroy(s);
                return nullptr;
            }
            cairo_surface_flush(coverage);
        }
        for (size_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (size_t x = 0; x < width; ++x) {
                uint32_t p = row[x];
                if (!ranges.empty()) {
                    // Masking colours apply to images without alpha: the
                    // pixels are the samples.
                    const double samples[3] = {static_cast<double>((p >> 16) & 255),
                                               static_cast<double>((p >> 8) & 255), static_cast<double>(p & 255)};
                    bool inside = true;
                    for (size_t i = 0; i < ranges.size() / 2 && inside; ++i) {
                        // A single range is tested against the blue channel, which holds the grey
                        // level; otherwise ranges go to red, green and blue in turn. Bounds are
                        // inclusive and all must hold: with 250 to 255, 250 to 255 and 0 to 10,
                        // pixel (252, 255, 5) is dropped while (252, 255, 11) stays.
                        const double v = samples[ranges.size() == 2 ? 2 : i];
                        inside = ranges[2 * i] <= v && v <= ranges[2 * i + 1];
                    }
                    if (inside) p = 0;
                }
                if (coverage != nullptr) {
                    const uint32_t c = cairo_image_surface_get_data(coverage)[
                        y * static_cast<size_t>(cairo_image_surface_get_stride(coverage)) + x];
                    // The pixel is premultiplied, so colour is scaled along with alpha; scaling
                    // alpha alone would leave colours above it.
                    p = Mul255(p >> 24, c) << 24 | Mul255((p >> 16) & 255, c) << 16 |
                        Mul255((p >> 8) & 255, c) << 8 | Mul255(p & 255, c);
                }
                row[x] = p;
            }
        }
        if (coverage != nullptr) cairo_surface_destroy(coverage);
        cairo_surface_mark_dirty(s);
        return s;
    }
    const auto* data = As<DataProviderState>(provider.Get());
    if (data == nullptr) return nullptr;
    // Tested before the layout, because CGImageMaskCreate sets none.
    if (isMask) return MaskCoverage(*this, *data);
    // NewImage accepts a format without a layout, so such an image exists and answers the getters,
    // but ends here when drawn.
    if (!layout) return nullptr;
    cairo_surface_t* s = NewSurface(layout->alphaOnly ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, width, height);
    if (s == nullptr) return nullptr;
    cairo_surface_flush(s);
    // No bounds are passed: the size tests in NewImage are what guarantee that the provider holds
    // the rows read here.
    ToCairo(*layout, data->Bytes(), bytesPerRow, cairo_image_surface_get_data(s),
            static_cast<size_t>(cairo_image_surface_get_stride(s)), width, height);
    cairo_surface_mark_dirty(s);
    return s;
}

void* NewDerivedImage(const void* source, const void* space, std::vector<double> ranges, const void* mask) {
    const auto* from = As<ImageState>(source);
    if (from == nullptr) return nullptr;
    return Guarded<void*>(nullptr, [&] {
        // Copies the description and composes nothing; masking waits for Build. The space comes
        // from the caller, which is how a copy gets another colour space over the same samples.
        auto image = std::make_unique<ImageState>();
        image->width = from->width, image->height = from->height;
        image->bitsPerComponent = from->bitsPerComponent, image->bitsPerPixel = from->bitsPerPixel;
        image->bytesPerRow = from->bytesPerRow;
        image->space = Held(space);
        image->bitmapInfo = from->bitmapInfo;
        image->provider = from->provider;
        image->decode = from->decode;
        image->shouldInterpolate = from->shouldInterpolate;
        image->intent = from->intent;
        image->layout = from->layout;
        image->isMask = from->isMask;
        // Keeps the source's pixels available after the caller releases it. A copy of a copy forms
        // a chain that Build follows down to the image over the provider.
        image->base = Held(source);
        image->ranges = std::move(ranges);
        image->mask = Held(mask);
        return NewObject(Kind::Image, std::move(image));
    });
}

std::optional<size_t> Product(size_t a, size_t b) noexcept {
    size_t r = 0;
    // Reports overflow instead of wrapping, so a huge stride cannot pass the size tests as a small
    // product.
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

void* NewImage(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
               const void* space, uint32_t bitmapInfo, const void* provider, const double* decode,
               bool shouldInterpolate, CGColorRenderingIntent intent) {
    const auto* data = As<DataProviderState>(provider);
    const auto* colorSpace = As<ColorSpaceState>(space);
    const bool alphaOnly = (bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaOnly;
    // An alpha-only image may come with a null space, but a non-null pointer that is no colour
    // space is refused even then.
    if (data == nullptr || (colorSpace == nullptr && !(alphaOnly && space == nullptr))) return nullptr;
    // cairo's largest side; the platform's images are no larger in practice.
    constexpr size_t kMaxSide = 32767;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const size_t components = colorSpace ? colorSpace->Components() : 0;
    // Skipped alpha counts too, since its filler takes room in the pixel: RGB at 8 bits needs 24
    // bits without it and 32 with it.
    const bool hasAlpha = (bitmapInfo & kCGBitmapAlphaInfoMask) != kCGImageAlphaNone;
    if (bitsPerComponent == 0 || bitsPerComponent > 32 || bitsPerPixel < bitsPerComponent * (components + hasAlpha) ||
        bitsPerPixel > 128) {
        return nullptr;
    }
    const auto rowBits = Product(width, bitsPerPixel);
    if (!rowBits || bytesPerRow < (*rowBits + 7) / 8) return nullptr;
    const auto before = Product(bytesPerRow, height - 1);
    // The last row may lack its padding: 100 × 50 pixels of 32 bits at 512 bytes a row need 49 ×
    // 512 + 400 = 25488 bytes.
    if (!before || *before > data->Size() || data->Size() - *before < (*rowBits + 7) / 8) return nullptr;
    return Guarded<void*>(nullptr, [&] {
        auto image = std::make_unique<ImageState>();
        image->width = width, image->height = height;
        image->bitsPerComponent = bitsPerComponent, image->bitsPerPixel = bitsPerPixel;
        image->bytesPerRow = bytesPerRow;
        image->space = Held(space);
        image->bitmapInfo = bitmapInfo;
        image->provider = Held(provider);
        // The pointer carries no length, so the caller must supply a pair for each component, 6
        // numbers for RGB, and one more pair for alpha-only.
        if (decode != nullptr) image->decode.assign(decode, decode + 2 * (components + (alphaOnly ? 1 : 0)));
        image->shouldInterpolate = shouldInterpolate;
        image->intent = intent;
        image->layout = LayoutOf(components, bitmapInfo, bitsPerComponent, bitsPerPixel, true);
        return NewObject(Kind::Image, std::move(image));
    });
}

}  // namespace platform::cg

using namespace platform::cg;

namespace {

// A pointer that is no image gives `failure` instead of being read. R is deduced from that
// argument, so it must have the getter's return type.
template <class R, class F>
R ImageGet(CGImageRef image, R failure, F&& get) {
    const auto* i = As<ImageState>(image);
    return i ? get(*i) : failure;
}

}  // namespace

extern "C" {

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
    // An empty block may be null. On this refusal the callback is not called, so the block stays
    // the caller's.
    if (data == nullptr && size > 0) return nullptr;
    auto* made = static_cast<CGDataProviderRef>(
        Guarded<void*>(nullptr, [&] { return Make<DataProviderState>(info, data, size, releaseData); }));
    return made;
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return nullptr;
    return static_cast<CGDataProviderRef>(
        Guarded<void*>(nullptr, [&] { return Make<DataProviderState>(Held(data)); }));
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
    const auto* p = As<DataProviderState>(provider);
    // CFIndex is signed: a larger size would turn negative in the cast below.
    if (p == nullptr || p->Size() > static_cast<size_t>(INTPTR_MAX)) return nullptr;
    return CFDataCreate(nullptr, p->Bytes(), static_cast<CFIndex>(p->Size()));
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) {
    return As<DataProviderState>(provider) ? static_cast<CGDataProviderRef>(RetainObject(provider)) : nullptr;
}
void CGDataProviderRelease(CGDataProviderRef provider) {
    if (As<DataProviderState>(provider)) ReleaseObject(provider);
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
    return static_cast<CGImageRef>(NewImage(width, height, bitsPerComponent, bitsPerPixel, bytesPerRow, space,
                                            bitmapInfo, provider, decode, shouldInterpolate, intent));
}

CGImageRef CGImageRetain(CGImageRef image) {
    return As<ImageState>(image) ? static_cast<CGImageRef>(RetainObject(image)) : nullptr;
}
void CGImageRelease(CGImageRef image) {
    if (As<ImageState>(image)) ReleaseObject(image);
}

size_t CGImageGetWidth(CGImageRef image) { return ImageGet(image, size_t{0}, [](auto& i) { return i.width; }); }
size_t CGImageGetHeight(CGImageRef image) { return ImageGet(image, size_t{0}, [](auto& i) { return i.height; }); }
size_t CGImageGetBitsPerComponent(CGImageRef image) {
    return ImageGet(image, size_t{0}, [](auto& i) { return i.bitsPerComponent; });
}
size_t CGImageGetBitsPerPixel(CGImageRef image) {
    return ImageGet(image, size_t{0}, [](auto& i) { return i.bitsPerPixel; });
}
size_t CGImageGetBytesPerRow(CGImageRef image) {
    return ImageGet(image, size_t{0}, [](auto& i) { return i.bytesPerRow; });
}
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image) {
    // Lends the image's own reference; a caller that keeps the space longer than the image must
    // retain it.
    return ImageGet(image, CGColorSpaceRef{}, [](auto& i) { return static_cast<CGColorSpaceRef>(i.space.Get()); });
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
    return ImageGet(image, CGBitmapInfo{0}, [](auto& i) { return i.bitmapInfo; });
}
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
    return ImageGet(image, CGImageAlphaInfo{0}, [](auto& i) { return i.bitmapInfo & kCGBitmapAlphaInfoMask; });
}
CGDataProviderRef CGImageGetDataProvider(CGImageRef image) {
    // For a derived image this is the source's provider, so its bytes show neither ranges nor
    // mask.
    return ImageGet(image, CGDataProviderRef{},
                    [](auto& i) { return static_cast<CGDataProviderRef>(i.provider.Get()); });
}
const CGFloat* CGImageGetDecode(CGImageRef image) {
    // Points into the image's own vector, so it is valid only while the image lives.
    return ImageGet(image, static_cast<const CGFloat*>(nullptr),
                    [](auto& i) { return i.decode.empty() ? nullptr : i.decode.data(); });
}
bool CGImageGetShouldInterpolate(CGImageRef image) {
    return ImageGet(image, false, [](auto& i) { return i.shouldInterpolate; });
}
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image) {
    return ImageGet(image, CGColorRenderingIntent{0}, [](auto& i) { return i.intent; });
}

}  // extern "C"
