// Bitmap contexts. Formats that cairo draws natively (32-bit premultiplied
// or skipped alpha first, little-endian; alpha alone in 8 bits) are drawn
// straight into the caller's memory when its rows and address suit cairo;
// the others (8-bit grey, the other 32-bit orders) are drawn into a surface
// of ours and copied into the caller's memory after every drawing call.
#include <cstring>

#include "platform/cg/Context.h"
#include "platform/cg/Images.h"

using namespace platform::cg;

namespace {

// cairo's largest side.
constexpr size_t kMaxSide = 32767;

// Both public creators end here. Bad arguments are refused before anything is allocated; then a
// Bitmap is filled in, a cairo surface is chosen for it, and both are handed to a new context.
// Memory passed in data is used in place, so it has to stay valid while the context draws.
CGContextRef CreateBitmap(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                          CGColorSpaceRef space, uint32_t bitmapInfo, CGBitmapContextReleaseDataCallback release,
                          void* releaseInfo) {
    const auto* colorSpace = As<ColorSpaceState>(space);
    // An object that is not a colour space is refused instead of being taken for no space, which
    // has a meaning of its own: alpha alone.
    if (space != nullptr && colorSpace == nullptr) return nullptr;
    // The upper bound also keeps the casts of width and height to int exact further down.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const size_t components = colorSpace ? colorSpace->Components() : 0;
    const uint32_t alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    // Grey has no room for alpha beside it: 8 bits per component make 8 bits per pixel. Colour
    // takes four equal parts, so 8 bits per component make 32.
    const size_t bitsPerPixel = components == 0 ? bitsPerComponent
                                : components == 1 ? bitsPerComponent
                                                  : 4 * bitsPerComponent;
    const auto layout = LayoutOf(components, bitmapInfo, bitsPerComponent, bitsPerPixel, false);
    // No components means no space or a pattern space without a base. The first is accepted for
    // alpha alone, the second not at all.
    if (!layout || (components == 0 && space != nullptr) || (components == 0 && alpha != kCGImageAlphaOnly)) {
        return nullptr;
    }
    const size_t minimumRow = width * layout->bytes;
    // Zero lets us choose the row length, rounded up to a multiple of 4 so that it can pass the
    // alignment test below: 5 one-byte pixels give (5 + 3) & ~3 = 8, and 8 stay 8.
    if (bytesPerRow == 0) bytesPerRow = (minimumRow + 3) & ~size_t{3};
    // Longer rows are fine, their ends being padding; shorter ones would run into each other.
    if (bytesPerRow < minimumRow) return nullptr;
    // The caller's bytesPerRow has no upper limit so far, so the multiplication is checked before
    // its result sizes a buffer.
    const auto total = Product(bytesPerRow, height);
    if (!total) return nullptr;
    return Guarded<CGContextRef>(nullptr, [&]() -> CGContextRef {
        Bitmap bitmap;
        if (data == nullptr) {
            bitmap.own.assign(*total, 0);
            bitmap.data = bitmap.own.data();
        } else {
            bitmap.data = static_cast<uint8_t*>(data);
        }
        bitmap.width = width, bitmap.height = height;
        bitmap.bitsPerComponent = bitsPerComponent, bitmap.bitsPerPixel = bitsPerPixel;
        bitmap.bytesPerRow = bytesPerRow;
        bitmap.space = Held(space);
        bitmap.info = bitmapInfo;
        bitmap.layout = *layout;
        const uint32_t order = bitmapInfo & kCGBitmapByteOrderMask;
        // cairo wants rows in multiples of 4 bytes. Alpha rows 5 wide with bytesPerRow 5 are valid
        // here but fail this test, so they are drawn in a surface of cairo's own.
        const bool aligned = bytesPerRow % 4 == 0 && reinterpret_cast<uintptr_t>(bitmap.data) % 4 == 0;
        cairo_format_t format = CAIRO_FORMAT_ARGB32;
        // One byte per pixel has no byte order, so alignment alone decides.
        if (layout->alphaOnly) {
            format = CAIRO_FORMAT_A8;
            bitmap.native = aligned;
        } else if (layout->grey || alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast) {
            format = CAIRO_FORMAT_RGB24;
            bitmap.native = aligned && alpha == kCGImageAlphaNoneSkipFirst && order == kCGBitmapByteOrder32Little;
        } else {
            // cairo's ARGB32 is a machine word with premultiplied alpha in its top byte, which on
            // a little-endian machine is exactly this combination of flags.
            bitmap.native = aligned && alpha == kCGImageAlphaPremultipliedFirst && order == kCGBitmapByteOrder32Little;
        }
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        cairo_surface_t* surface =
            bitmap.native ? cairo_image_surface_create_for_data(bitmap.data, format, w, h, static_cast<int>(bytesPerRow))
                          : cairo_image_surface_create(format, w, h);
        // cairo reports failure through an error surface and not through a null pointer, so the
        // status has to be asked.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        if (!bitmap.native) {
            // What the caller's memory holds is the picture drawing starts on.
            cairo_surface_flush(surface);
            // The two row lengths differ and are passed separately: grey 5 pixels wide may take 8
            // bytes a row in the caller's memory, but takes 20 in the RGB24 surface.
            ToCairo(*layout, bitmap.data, bytesPerRow, cairo_image_surface_get_data(surface),
                    static_cast<size_t>(cairo_image_surface_get_stride(surface)), width, height);
            // The pixels were written without cairo's knowledge; this makes it drop whatever it
            // had cached of them.
            cairo_surface_mark_dirty(surface);
        }
        auto state = std::make_unique<ContextState>(surface, static_cast<double>(height));
        // Gives up the reference made above. The context goes on drawing on the surface, so the
        // state has to hold a reference of its own by now.
        cairo_surface_destroy(surface);
        state->bitmap = std::move(bitmap);
        // Points data at the buffer in its final place. A native surface was built on the address
        // from before the move, so the move must hand the buffer over and not copy it.
        if (data == nullptr) state->bitmap->data = state->bitmap->own.data();
        CGContextRef made = NewContext(std::move(state));
        // The callback is the context's only once the context exists: a
        // failed creation leaves the memory with the caller.
        if (made != nullptr) {
            As<ContextState>(made)->bitmap->release = release;
            As<ContextState>(made)->bitmap->releaseInfo = releaseInfo;
        }
        return made;
    });
}

// Runs get on the context's Bitmap. Something that is not a context and a context that has no
// bitmap both give failure, so the getters below need no checks of their own.
template <class R, class F>
R BitmapGet(CGContextRef c, R failure, F&& get) {
    const auto* s = As<ContextState>(c);
    return s != nullptr && s->bitmap ? get(*s->bitmap) : failure;
}

}  // namespace

extern "C" {

// Without a callback the context has no way to tell the caller that it is done with data; freeing
// that memory stays the caller's business.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo) {
    return CreateBitmap(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, nullptr, nullptr);
}

CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback, void* releaseInfo) {
    return CreateBitmap(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, releaseCallback,
                        releaseInfo);
}

// The pointer is borrowed. If the context was created with null data, it points into memory the
// context owns and dies with it.
void* CGBitmapContextGetData(CGContextRef c) {
    return BitmapGet(c, static_cast<void*>(nullptr), [](const Bitmap& b) { return static_cast<void*>(b.data); });
}
size_t CGBitmapContextGetWidth(CGContextRef c) { return BitmapGet(c, size_t{0}, [](const Bitmap& b) { return b.width; }); }
size_t CGBitmapContextGetHeight(CGContextRef c) {
    return BitmapGet(c, size_t{0}, [](const Bitmap& b) { return b.height; });
}
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) {
    return BitmapGet(c, size_t{0}, [](const Bitmap& b) { return b.bitsPerComponent; });
}
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) {
    return BitmapGet(c, size_t{0}, [](const Bitmap& b) { return b.bitsPerPixel; });
}
// The row length in use, which is the computed one if the caller passed 0.
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) {
    return BitmapGet(c, size_t{0}, [](const Bitmap& b) { return b.bytesPerRow; });
}
// Borrowed, not retained for the caller; null for a bitmap of alpha alone.
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) {
    return BitmapGet(c, CGColorSpaceRef{}, [](const Bitmap& b) { return static_cast<CGColorSpaceRef>(b.space.Get()); });
}
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
    return BitmapGet(c, CGImageAlphaInfo{0}, [](const Bitmap& b) { return b.info & kCGBitmapAlphaInfoMask; });
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) {
    return BitmapGet(c, CGBitmapInfo{0}, [](const Bitmap& b) { return b.info; });
}

// A snapshot: the image holds a copy of the bytes as they are now.
CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
    auto* s = As<ContextState>(c);
    if (s == nullptr || !s->bitmap) return nullptr;
    return Guarded<CGImageRef>(nullptr, [&]() -> CGImageRef {
        const Bitmap& b = *s->bitmap;
        // cairo may still hold back drawing; for a native bitmap the flush brings it into the
        // memory copied next.
        cairo_surface_flush(s->surface);
        // Whole rows are copied, padding included, so the image can keep the same bytesPerRow. The
        // product was checked for overflow at creation.
        std::vector<uint8_t> bytes(b.data, b.data + b.bytesPerRow * b.height);
        const Held provider = Held::Adopt(Make<DataProviderState>(std::move(bytes)));
        if (!provider) return nullptr;
        // The image takes over the bitmap's format unchanged, so the bytes need no conversion.
        return static_cast<CGImageRef>(NewImage(b.width, b.height, b.bitsPerComponent, b.bitsPerPixel, b.bytesPerRow,
                                                b.space.Get(), b.info, provider.Get(), nullptr, true,
                                                kCGRenderingIntentDefault));
    });
}

}  // extern "C"
