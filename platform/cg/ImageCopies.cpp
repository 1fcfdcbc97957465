// Images made from other images (copies, masked images, image masks, the
// transformed appearances), providers over files, clipping to a mask, and
// the pixel exchange with framework pictures and AppKit images.
#include <strings.h>

#include <cstring>
#include <string>

#include "framework/core/SystemCalls.h"
#include "platform/cg/Colors.h"
#include "platform/cg/Context.h"
#include "platform/cg/ImageExchange.h"
#include "platform/cg/Images.h"

using namespace platform::cg;

namespace {

// The two skip variants carry a filler channel without meaning, so they count as opaque. An
// alpha-only image counts as having alpha, which keeps it out of colour masking and out of use as
// a grey mask.
bool HasAlpha(const ImageState& image) noexcept {
    const uint32_t alpha = image.bitmapInfo & kCGBitmapAlphaInfoMask;
    return alpha != kCGImageAlphaNone && alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast;
}

size_t ColorComponents(const ImageState& image) noexcept {
    const auto* space = As<ColorSpaceState>(image.space.Get());
    return space != nullptr ? space->Components() : 0;
}

// The bytes of a regular file, or nullopt when it cannot be read whole.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (framework::ReadFileWhole(path.c_str(), bytes) != 0) return std::nullopt;
    return bytes;
}

// The path of a file URL, or nullopt for another scheme.
std::optional<std::string> FilePath(CFURLRef url) {
    if (url == nullptr || CFGetTypeID(url) != CFURLGetTypeID()) return std::nullopt;
    // From here on the absolute URL and its scheme are ours to release, so later failures fall
    // through to the releases instead of returning.
    CFURLRef absolute = CFURLCopyAbsoluteURL(url);
    if (absolute == nullptr) return std::nullopt;
    std::optional<std::string> path;
    if (CFStringRef scheme = CFURLCopyScheme(absolute)) {
        // Sixteen bytes are enough for the one scheme accepted: a longer one fails to convert and
        // leaves `path` empty, as a different short scheme does. The comparison ignores case.
        char name[16] = {};
        if (CFStringGetCString(scheme, name, sizeof name, kCFStringEncodingUTF8) && strcasecmp(name, "file") == 0) {
            std::vector<char> buffer(4096);
            // Fails when the path does not fit the buffer, which gives nullopt rather than a cut
            // path.
            if (CFURLGetFileSystemRepresentation(absolute, true, reinterpret_cast<UInt8*>(buffer.data()),
                                                 static_cast<CFIndex>(buffer.size()))) {
                path = std::string(buffer.data());
            }
        }
        CFRelease(scheme);
    }
    CFRelease(absolute);
    return path;
}

// The image's pixels as premultiplied native ARGB rows of `stride` bytes.
bool CopyArgb(const ImageState& image, uint8_t* to, size_t stride) {
    // The surface may be built here on first use. It stays the image's own, so it is not destroyed
    // below.
    cairo_surface_t* surface = image.Surface();
    if (surface == nullptr) return false;
    // Wraps the caller's memory, so painting writes straight into `to`. Cairo reports a stride it
    // refuses through the status, not by nullptr, and the error surface is destroyed the same way.
    // Destroying the wrapper leaves the memory itself alone.
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        to, CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height), static_cast<int>(stride));
    const bool ok = cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
    if (ok) PaintSurface(surface, target);
    cairo_surface_destroy(target);
    return ok;
}

constexpr OSStatus kParamErr = -50;

}  // namespace

extern "C" {

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url) {
    return static_cast<CGDataProviderRef>(Guarded<void*>(nullptr, [&]() -> void* {
        const auto path = FilePath(url);
        if (!path) return nullptr;
        // The file is read whole now, so later changes to it do not reach the provider, and an
        // unreadable file gives NULL here instead of failing at drawing.
        auto bytes = ReadFile(*path);
        if (!bytes) return nullptr;
        return Make<DataProviderState>(std::move(*bytes));
    }));
}

CGImageRef CGImageCreateCopy(CGImageRef image) {
    const auto* i = As<ImageState>(image);
    // With no ranges and no mask, Build just takes another reference to the source's surface, so a
    // copy duplicates no pixels.
    return i ? static_cast<CGImageRef>(NewDerivedImage(image, i->space.Get(), {}, nullptr)) : nullptr;
}

CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space) {
    const auto* i = As<ImageState>(image);
    const auto* s = As<ColorSpaceState>(space);
    // Without colour management the samples stay: only a space of as many
    // components can take them.
    if (i == nullptr || s == nullptr || i->isMask || s->Components() != ColorComponents(*i)) return nullptr;
    return static_cast<CGImageRef>(NewDerivedImage(image, space, {}, nullptr));
}

CGImageRef CGImageCreateWithMaskingColors(CGImageRef image, const CGFloat* components) {
    const auto* i = As<ImageState>(image);
    if (i == nullptr || components == nullptr || i->isMask || HasAlpha(*i) || !i->layout) return nullptr;
    const size_t n = ColorComponents(*i);
    if (n == 0) return nullptr;
    // Reads a minimum and a maximum for each component, 6 numbers for RGB and 2 for grey; the
    // caller's array must hold that many. They are copied because the pixels are tested later,
    // when the image is first drawn.
    std::vector<double> ranges(components, components + 2 * n);
    for (double v : ranges) {
        // A NaN bound would fail its comparison for every pixel, and the masking would silently do
        // nothing.
        if (!Finite(v)) return nullptr;
    }
    return static_cast<CGImageRef>(NewDerivedImage(image, i->space.Get(), std::move(ranges), nullptr));
}

CGImageRef CGImageCreateWithMask(CGImageRef image, CGImageRef mask) {
    const auto* i = As<ImageState>(image);
    const auto* m = As<ImageState>(mask);
    if (i == nullptr || m == nullptr || i->isMask) return nullptr;
    // A mask is an image mask or a grey image without alpha.
    if (!m->isMask && (ColorComponents(*m) != 1 || HasAlpha(*m))) return nullptr;
    // The mask may differ in size from the image: Build scales its coverage to fit.
    return static_cast<CGImageRef>(NewDerivedImage(image, i->space.Get(), {}, mask));
}

CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate) {
    const auto* data = As<DataProviderState>(provider);
    // A mask has one sample per pixel, so both bit counts must agree. The accepted widths divide a
    // byte, which SampleAt needs to find a sample within a single byte.
    if (data == nullptr || bitsPerPixel != bitsPerComponent ||
        (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8)) {
        return nullptr;
    }
    constexpr size_t kMaxSide = 32767;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const size_t rowBytes = (width * bitsPerComponent + 7) / 8;
    const auto before = Product(bytesPerRow, height - 1);
    // The last row needs just its samples, not the full stride: 10 × 3 samples of 1 bit at 4 bytes
    // a row need 2 × 4 + 2 = 10 bytes. Comparing the product with the size first keeps the
    // unsigned subtraction from wrapping. MaskCoverage reads without bounds checks and depends on
    // this test.
    if (bytesPerRow < rowBytes || !before || *before > data->Size() || data->Size() - *before < rowBytes) {
        return nullptr;
    }
    if (decode != nullptr && !Finite(decode[0], decode[1])) return nullptr;
    return static_cast<CGImageRef>(Guarded<void*>(nullptr, [&] {
        // Space, bitmapInfo and layout keep their defaults: isMask alone sends Build to
        // MaskCoverage, which reads the samples at first drawing.
        auto image = std::make_unique<ImageState>();
        image->width = width, image->height = height;
        image->bitsPerComponent = bitsPerComponent, image->bitsPerPixel = bitsPerPixel;
        image->bytesPerRow = bytesPerRow;
        image->provider = Held(provider);
        if (decode != nullptr) image->decode.assign(decode, decode + 2);
        image->shouldInterpolate = shouldInterpolate;
        image->isMask = true;
        return NewObject(Kind::Image, std::move(image));
    }));
}

bool CGImageIsMask(CGImageRef image) {
    const auto* i = As<ImageState>(image);
    return i != nullptr && i->isMask;
}

OSStatus HICreateTransformedCGImage(CGImageRef image, OptionBits transform, CGImageRef* outImage) {
    if (outImage == nullptr) return kParamErr;
    *outImage = nullptr;
    const auto* i = As<ImageState>(image);
    // Transform 0 leaves the pixels as drawn; the other two change them below. The output is
    // already cleared, so a failure leaves the caller NULL and no stale pointer.
    if (i == nullptr || (transform != 0 && transform != 1 && transform != 0x4000)) return kParamErr;
    return Guarded<OSStatus>(kParamErr, [&]() -> OSStatus {
        const size_t stride = i->width * 4;
        std::vector<uint8_t> pixels(stride * i->height);
        if (!CopyArgb(*i, pixels.data(), stride)) return kParamErr;
        auto* words = reinterpret_cast<uint32_t*>(pixels.data());
        for (size_t k = 0; k < i->width * i->height; ++k) {
            const uint32_t p = words[k];
            if (transform == 1) {
                // Disabled: half opacity, every premultiplied channel halved.
                uint32_t out = 0;
                // Rounds up: 255 becomes 128 and 1 stays 1. Treating alpha and colours alike keeps
                // a colour from exceeding its alpha, as premultiplied pixels require.
                for (int shift = 0; shift <= 24; shift += 8) out |= (((p >> shift) & 255) + 1) / 2 << shift;
                words[k] = out;
            } else if (transform == 0x4000) {
                // Selected: colour darkened to two thirds, alpha kept.
                uint32_t out = p & 0xFF000000u;
                // Takes 255 to 170 and 100 to 67. The result is never above the input, so with
                // alpha unchanged the pixel stays premultiplied.
                for (int shift = 0; shift <= 16; shift += 8) out |= (2 * ((p >> shift) & 255) + 1) / 3 << shift;
                words[k] = out;
            }
        }
        *outImage = hostbind_cg_image_create_argb32(pixels.data(), stride, i->width, i->height);
        return *outImage != nullptr ? 0 : kParamErr;
    });
}

void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask) {
    const auto* m = As<ImageState>(mask);
    ContextState* s = As<ContextState>(c);
    if (m == nullptr || s == nullptr || !s->Heal() || !Finite(rect)) return;
    GuardedVoid([&] {
        // CoverageOf hands over a reference even when it shares the mask's own surface, so one is
        // given back after the clip.
        cairo_surface_t* coverage = CoverageOf(*m);
        s->ClipToMask(coverage, CGRectStandardize(rect), m->width, m->height);
        if (coverage != nullptr) cairo_surface_destroy(coverage);
    });
}

CGImageRef hostbind_cg_image_create_argb32(const void* pixels, size_t bytesPerRow, size_t width, size_t height) {
    if (pixels == nullptr || width == 0 || height == 0 || width > 32767 || height > 32767 || bytesPerRow < 4 * width) {
        return nullptr;
    }
    return static_cast<CGImageRef>(Guarded<void*>(nullptr, [&]() -> void* {
        // Rows packed to 4 × width bytes: the layout callers expect of a
        // 32-bit image of their own.
        const size_t stride = 4 * width;
        std::vector<uint8_t> bytes(stride * height);
        for (size_t y = 0; y < height; ++y) {
            // Padding beyond the pixels is not read, so the source's last row may lack it.
            std::memcpy(bytes.data() + y * stride, static_cast<const uint8_t*>(pixels) + y * bytesPerRow, stride);
        }
        Held provider = Held::Adopt(Make<DataProviderState>(std::move(bytes)));
        Held space = Held::Adopt(DeviceSpace(kCGColorSpaceModelRGB));
        if (!provider || !space) return nullptr;
        return NewImage(width, height, 8, 32, stride, space.Get(),
                        uint32_t{kCGImageAlphaPremultipliedFirst} | kCGBitmapByteOrder32Little, provider.Get(), nullptr, true,
                        kCGRenderingIntentDefault);
    }));
}

CGImageRef hostbind_cg_image_create_grey8(const void* samples, size_t bytesPerRow, size_t width, size_t height) {
    if (samples == nullptr || width == 0 || height == 0 || width > 32767 || height > 32767 || bytesPerRow < width) {
        return nullptr;
    }
    return static_cast<CGImageRef>(Guarded<void*>(nullptr, [&]() -> void* {
        // Both sides are at most 32767, so the product stays below 2^30 and cannot overflow.
        std::vector<uint8_t> bytes(width * height);
        for (size_t y = 0; y < height; ++y) {
            std::memcpy(bytes.data() + y * width, static_cast<const uint8_t*>(samples) + y * bytesPerRow, width);
        }
        Held provider = Held::Adopt(Make<DataProviderState>(std::move(bytes)));
        Held space = Held::Adopt(DeviceSpace(kCGColorSpaceModelMonochrome));
        if (!provider || !space) return nullptr;
        // Grey without alpha is the form CGImageCreateWithMask accepts besides image masks, so the
        // result can serve there as a mask.
        return NewImage(width, height, 8, 8, width, space.Get(), uint32_t{kCGImageAlphaNone}, provider.Get(), nullptr,
                        true, kCGRenderingIntentDefault);
    }));
}

bool hostbind_cg_image_copy_argb32(CGImageRef image, void* pixels, size_t bytesPerRow) {
    const auto* i = As<ImageState>(image);
    if (i == nullptr || pixels == nullptr || bytesPerRow < 4 * i->width) return false;
    // Here bytesPerRow becomes cairo's stride, so one that cairo refuses gives false even when it
    // is large enough.
    return Guarded<bool>(false, [&] { return CopyArgb(*i, static_cast<uint8_t*>(pixels), bytesPerRow); });
}

}  // extern "C"
