// Data providers and images. An image holds its provider and describes its
// bytes; drawing reads them once into a cairo surface that the image keeps.
#include "platform/cg/Images.h"

#include <cstring>

#include "platform/cg/Colors.h"

namespace platform::cg {

DataProviderState::DataProviderState(std::vector<uint8_t> bytes) : own_(std::move(bytes)) {
    bytes_ = own_.data();
    size_ = own_.size();
}

DataProviderState::DataProviderState(void* info, const void* data, size_t size,
                                     CGDataProviderReleaseDataCallback release)
    : info_(info), release_(release), bytes_(static_cast<const uint8_t*>(data)), size_(size) {}

DataProviderState::DataProviderState(Held data) : cfData_(std::move(data)) {
    bytes_ = CFDataGetBytePtr(static_cast<CFDataRef>(cfData_.Get()));
    size_ = static_cast<size_t>(CFDataGetLength(static_cast<CFDataRef>(cfData_.Get())));
}

DataProviderState::~DataProviderState() {
    // A callback must not throw into us; it is the caller's C code.
    if (release_ != nullptr) release_(info_, bytes_, size_);
}

ImageState::~ImageState() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

cairo_surface_t* ImageState::Surface() const {
    std::call_once(made_, [this] {
        const auto* data = As<DataProviderState>(provider.Get());
        if (!layout || data == nullptr) return;
        cairo_surface_t* s = cairo_image_surface_create(layout->alphaOnly ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                                        static_cast<int>(width), static_cast<int>(height));
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return;
        }
        cairo_surface_flush(s);
        ToCairo(*layout, data->Bytes(), bytesPerRow, cairo_image_surface_get_data(s),
                static_cast<size_t>(cairo_image_surface_get_stride(s)), width, height);
        cairo_surface_mark_dirty(s);
        surface_ = s;
    });
    return surface_;
}

std::optional<size_t> Product(size_t a, size_t b) noexcept {
    size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

void* NewImage(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
               const void* space, uint32_t bitmapInfo, const void* provider, const double* decode,
               bool shouldInterpolate, CGColorRenderingIntent intent) {
    const auto* data = As<DataProviderState>(provider);
    const auto* colorSpace = As<ColorSpaceState>(space);
    const bool alphaOnly = (bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaOnly;
    if (data == nullptr || (colorSpace == nullptr && !(alphaOnly && space == nullptr))) return nullptr;
    // cairo's largest side; the platform's images are no larger in practice.
    constexpr size_t kMaxSide = 32767;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const size_t components = colorSpace ? colorSpace->Components() : 0;
    const bool hasAlpha = (bitmapInfo & kCGBitmapAlphaInfoMask) != kCGImageAlphaNone;
    if (bitsPerComponent == 0 || bitsPerComponent > 32 || bitsPerPixel < bitsPerComponent * (components + hasAlpha) ||
        bitsPerPixel > 128) {
        return nullptr;
    }
    const auto rowBits = Product(width, bitsPerPixel);
    if (!rowBits || bytesPerRow < (*rowBits + 7) / 8) return nullptr;
    const auto before = Product(bytesPerRow, height - 1);
    if (!before || *before > data->Size() || data->Size() - *before < (*rowBits + 7) / 8) return nullptr;
    return Guarded<void*>(nullptr, [&] {
        auto image = std::make_unique<ImageState>();
        image->width = width, image->height = height;
        image->bitsPerComponent = bitsPerComponent, image->bitsPerPixel = bitsPerPixel;
        image->bytesPerRow = bytesPerRow;
        image->space = Held(space);
        image->bitmapInfo = bitmapInfo;
        image->provider = Held(provider);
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

template <class R, class F>
R ImageGet(CGImageRef image, R failure, F&& get) {
    const auto* i = As<ImageState>(image);
    return i ? get(*i) : failure;
}

}  // namespace

extern "C" {

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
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
    return ImageGet(image, CGColorSpaceRef{}, [](auto& i) { return static_cast<CGColorSpaceRef>(i.space.Get()); });
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
    return ImageGet(image, CGBitmapInfo{0}, [](auto& i) { return i.bitmapInfo; });
}
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
    return ImageGet(image, CGImageAlphaInfo{0}, [](auto& i) { return i.bitmapInfo & kCGBitmapAlphaInfoMask; });
}
CGDataProviderRef CGImageGetDataProvider(CGImageRef image) {
    return ImageGet(image, CGDataProviderRef{},
                    [](auto& i) { return static_cast<CGDataProviderRef>(i.provider.Get()); });
}
const CGFloat* CGImageGetDecode(CGImageRef image) {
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
