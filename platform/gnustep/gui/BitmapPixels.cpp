#include "platform/gnustep/gui/BitmapPixels.h"

#include <cstring>
#include <string>

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

namespace {

constexpr uint32_t kAlphaFirst = 1;        // NSAlphaFirstBitmapFormat
constexpr uint32_t kNonpremultiplied = 2;  // NSAlphaNonpremultipliedBitmapFormat
constexpr uint32_t kFloatingPoint = 4;     // NSFloatingPointSamplesBitmapFormat

uint8_t Unpremultiply(unsigned value, unsigned alpha) {
    if (alpha == 0) return 0;
    const unsigned v = (value * 255 + alpha / 2) / alpha;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

std::optional<Pixels> ReadPixels(id bitmap) {
    if (bitmap == nullptr) return std::nullopt;
    const NSInteger wide = Msg<NSInteger>(bitmap, Sel<"pixelsWide">());
    const NSInteger high = Msg<NSInteger>(bitmap, Sel<"pixelsHigh">());
    const NSInteger bits = Msg<NSInteger>(bitmap, Sel<"bitsPerSample">());
    const NSInteger spp = Msg<NSInteger>(bitmap, Sel<"samplesPerPixel">());
    const bool hasAlpha = Msg<bool>(bitmap, Sel<"hasAlpha">());
    const uint32_t format = Msg<uint32_t>(bitmap, Sel<"bitmapFormat">());
    const std::string space = objc::StringToUTF8(Msg<id>(bitmap, Sel<"colorSpaceName">()));
    if (wide <= 0 || high <= 0 || bits <= 0 || bits > 16 || (format & kFloatingPoint) != 0) return std::nullopt;
    Pixels pixels;
    bool inverted = false;
    if (space == "NSCalibratedWhiteColorSpace" || space == "NSDeviceWhiteColorSpace") {
        pixels.colors = 1;
    } else if (space == "NSCalibratedBlackColorSpace" || space == "NSDeviceBlackColorSpace") {
        pixels.colors = 1;
        inverted = true;
    } else if (space == "NSCalibratedRGBColorSpace" || space == "NSDeviceRGBColorSpace") {
        pixels.colors = 3;
    } else {
        return std::nullopt;
    }
    if (spp != pixels.colors + (hasAlpha ? 1 : 0)) return std::nullopt;
    pixels.width = wide;
    pixels.height = high;
    pixels.alpha = hasAlpha;
    pixels.samples.resize(pixels.RowBytes() * static_cast<size_t>(high));
    const bool premultiplied = hasAlpha && (format & kNonpremultiplied) == 0;
    const bool alphaFirst = hasAlpha && (format & kAlphaFirst) != 0;
    const NSInteger bytesPerRow = Msg<NSInteger>(bitmap, Sel<"bytesPerRow">());
    const bool planar = Msg<bool>(bitmap, Sel<"isPlanar">());
    const auto* data = Msg<const uint8_t*>(bitmap, Sel<"bitmapData">());
    const bool direct = bits == 8 && !planar && data != nullptr && bytesPerRow >= wide * spp;
    const unsigned maximum = (1u << bits) - 1;
    NSUInteger sample[8] = {};
    uint8_t in[8] = {};
    for (NSInteger y = 0; y < high; ++y) {
        uint8_t* out = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        for (NSInteger x = 0; x < wide; ++x) {
            if (direct) {
                std::memcpy(in, data + y * bytesPerRow + x * spp, static_cast<size_t>(spp));
            } else {
                Msg<void, NSUInteger*, NSInteger, NSInteger>(bitmap, Sel<"getPixel:atX:y:">(), sample, x, y);
                for (NSInteger s = 0; s < spp; ++s) {
                    in[s] = static_cast<uint8_t>((sample[s] * 255 + maximum / 2) / maximum);
                }
            }
            const int first = alphaFirst ? 1 : 0;
            const unsigned a = hasAlpha ? in[alphaFirst ? 0 : spp - 1] : 255;
            for (int c = 0; c < pixels.colors; ++c) {
                unsigned v = in[first + c];
                if (premultiplied) v = Unpremultiply(v, a);
                if (inverted) v = 255 - v;
                *out++ = static_cast<uint8_t>(v);
            }
            if (hasAlpha) *out++ = static_cast<uint8_t>(a);
        }
    }
    return pixels;
}

id MakeBitmap(const Pixels& pixels, const char* colorSpaceName) {
    const int channels = pixels.Channels();
    const id name = objc::MakeString(colorSpaceName).Detach();
    using Init = id (*)(id, SEL, unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, bool, bool, id,
                        NSInteger, NSInteger);
    const SEL init = Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:"
                         "isPlanar:colorSpaceName:bytesPerRow:bitsPerPixel:">();
    const id allocated = Msg<id>(objc::AsId(CachedClass<"NSBitmapImageRep">()), Sel<"alloc">());
    const id bitmap = objc::detail::AsFunction<Init>(objc_msg_lookup(allocated, init))(
        allocated, init, nullptr, pixels.width, pixels.height, 8, channels, pixels.alpha, false, name,
        pixels.width * channels, 8 * channels);
    Msg<void>(name, Sel<"release">());
    if (bitmap == nullptr) return nullptr;
    auto* data = Msg<uint8_t*>(bitmap, Sel<"bitmapData">());
    const NSInteger bytesPerRow = Msg<NSInteger>(bitmap, Sel<"bytesPerRow">());
    if (data == nullptr || bytesPerRow < static_cast<NSInteger>(pixels.RowBytes())) {
        Msg<void>(bitmap, Sel<"release">());
        return nullptr;
    }
    for (int64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* in = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        uint8_t* out = data + y * bytesPerRow;
        for (int64_t x = 0; x < pixels.width; ++x) {
            const unsigned a = pixels.alpha ? in[pixels.colors] : 255;
            for (int c = 0; c < pixels.colors; ++c) *out++ = static_cast<uint8_t>((in[c] * a + 127) / 255);
            if (pixels.alpha) *out++ = static_cast<uint8_t>(a);
            in += channels;
        }
    }
    return bitmap;
}

}  // namespace platform::gnustep::gui
