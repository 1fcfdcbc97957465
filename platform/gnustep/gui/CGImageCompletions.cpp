// What gnustep-gui lacks between AppKit images and CoreGraphics images:
// -[NSImage initWithCGImage:size:] and -[NSBitmapImageRep CGImage]. The
// CoreGraphics stand-in's functions are found by name: this library links
// no CoreGraphics.
#include <string_view>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::Sel;

template <class F>
F* CoreGraphicsFunction(std::string_view name) {
    return reinterpret_cast<F*>(FindSymbol(name, "CoreGraphics.framework"));
}

// The image's pixels, not premultiplied, with alpha; nothing for no image.
std::optional<Pixels> PixelsOf(void* image) {
    auto* width = CoreGraphicsFunction<size_t(void*)>("CGImageGetWidth");
    auto* height = CoreGraphicsFunction<size_t(void*)>("CGImageGetHeight");
    auto* copy = CoreGraphicsFunction<bool(void*, void*, size_t)>("hostbind_cg_image_copy_argb32");
    if (image == nullptr || width == nullptr || height == nullptr || copy == nullptr) return std::nullopt;
    Pixels pixels;
    pixels.width = static_cast<int64_t>(width(image));
    pixels.height = static_cast<int64_t>(height(image));
    pixels.alpha = true;
    if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
    std::vector<uint32_t> argb(static_cast<size_t>(pixels.width * pixels.height));
    if (!copy(image, argb.data(), static_cast<size_t>(pixels.width) * 4)) return std::nullopt;
    pixels.samples.resize(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t p = argb[i], a = p >> 24;
        uint8_t* out = pixels.samples.data() + 4 * i;
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = (p >> (16 - 8 * c)) & 255;
            out[c] = static_cast<uint8_t>(a == 0 ? 0 : (v * 255 + a / 2) / a);
        }
        out[3] = static_cast<uint8_t>(a);
    }
    return pixels;
}

// An image of one bitmap of the CG image's pixels; `size` (0, 0) takes the
// pixel size. A missing image gives nil (the receiver released).
id InitWithCGImage(id self, SEL, void* image, Size size) {
    const auto pixels = PixelsOf(image);
    const id bitmap = pixels ? MakeBitmap(*pixels, "NSCalibratedRGBColorSpace") : nullptr;
    if (bitmap == nullptr) {
        Msg<void>(self, Sel<"release">());
        return nullptr;
    }
    if (size.width == 0 && size.height == 0) {
        size = {static_cast<double>(pixels->width), static_cast<double>(pixels->height)};
    }
    const id made = Msg<id, Size>(self, Sel<"initWithSize:">(), size);
    if (made != nullptr) Msg<void, id>(made, Sel<"addRepresentation:">(), bitmap);
    Msg<void>(bitmap, Sel<"release">());
    return made;
}

// A new CG image of the bitmap's pixels, in the caller's pool (the rep
// answers an image it does not hand over).
id BitmapCGImage(id self, SEL) {
    auto* create = CoreGraphicsFunction<id(const void*, size_t, size_t, size_t)>("hostbind_cg_image_create_argb32");
    const auto pixels = ReadPixels(self);
    if (create == nullptr || !pixels) return nullptr;
    const int channels = pixels->Channels();
    std::vector<uint32_t> argb(static_cast<size_t>(pixels->width * pixels->height));
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint8_t* in = pixels->samples.data() + i * static_cast<size_t>(channels);
        const uint32_t a = pixels->alpha ? in[pixels->colors] : 255;
        uint32_t p = a << 24;
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = in[pixels->colors == 1 ? 0 : c];
            p |= ((v * a + 127) / 255) << (16 - 8 * c);
        }
        argb[i] = p;
    }
    const id image = create(argb.data(), static_cast<size_t>(pixels->width) * 4, static_cast<size_t>(pixels->width),
                            static_cast<size_t>(pixels->height));
    return image == nullptr ? nullptr : Msg<id>(image, Sel<"autorelease">());
}

}  // namespace

void CGImageMembers() {
    const Class image = CachedClass<"NSImage">();
    if (image == nullptr || !FirstToComplete(image, "hostbindCGImageCompletions")) return;
    objc::AddMethod<&InitWithCGImage>(image, Sel<"initWithCGImage:size:">());
    objc::AddMethod<&BitmapCGImage>(CachedClass<"NSBitmapImageRep">(), Sel<"CGImage">());
}

}  // namespace platform::gnustep::gui::completions
