/*
 * Turns the samples of an NSBitmapImageRep into plain 8-bit rows with colour first, alpha last and
 * not premultiplied, and builds new bitmaps from such rows. LayoutOf asks the bitmap for its
 * format and refuses what the readers cannot handle. DirectRows and PremultipliedRows then lend
 * the bitmap's own memory when its layout already fits, while ReadPixels converts the other
 * accepted layouts into a copy. In the other direction NewBitmap allocates and checks the memory,
 * and MakeBitmap fills it, premultiplying on the way. ZeroRowPadding stands apart and works on raw
 * bits whatever the colour space.
 */
#include "platform/gnustep/gui/BitmapPixels.h"

#include <algorithm>
#include <cstdint>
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

}  // namespace

namespace {

// What a bitmap says of its layout.
struct Layout {
    NSInteger wide = 0;
    NSInteger high = 0;
    NSInteger bits = 0;
    NSInteger spp = 0;
    bool hasAlpha = false;
    bool premultiplied = false;
    bool alphaFirst = false;
    // Set for the black colour spaces, where a larger sample is darker; ReadPixels flips these so
    // that 0 is black.
    bool inverted = false;
    // Colour samples without alpha, so spp is this plus one when hasAlpha is set.
    int colors = 3;
    NSInteger bytesPerRow = 0;
    bool planar = false;
    const uint8_t* data = nullptr;

    // 8-bit meshed samples, each pixel's in a row.
    bool Meshed() const { return bits == 8 && !planar && data != nullptr && bytesPerRow >= wide * spp; }
};

// Nothing for the bitmaps ReadPixels cannot read.
std::optional<Layout> LayoutOf(id bitmap) {
    if (bitmap == nullptr) return std::nullopt;
    Layout layout;
    layout.wide = Msg<NSInteger>(bitmap, Sel<"pixelsWide">());
    layout.high = Msg<NSInteger>(bitmap, Sel<"pixelsHigh">());
    layout.bits = Msg<NSInteger>(bitmap, Sel<"bitsPerSample">());
    layout.spp = Msg<NSInteger>(bitmap, Sel<"samplesPerPixel">());
    layout.hasAlpha = Msg<bool>(bitmap, Sel<"hasAlpha">());
    const uint32_t format = Msg<uint32_t>(bitmap, Sel<"bitmapFormat">());
    const std::string space = objc::StringToUTF8(Msg<id>(bitmap, Sel<"colorSpaceName">()));
    // The range of bits keeps the shift and the division by the maximum in ReadPixels valid: 0
    // bits would give a maximum of 0. Floating point samples are refused because they are not
    // integer fractions of such a maximum.
    if (layout.wide <= 0 || layout.high <= 0 || layout.bits <= 0 || layout.bits > 16 ||
        (format & kFloatingPoint) != 0) {
        return std::nullopt;
    }
    if (space == "NSCalibratedWhiteColorSpace" || space == "NSDeviceWhiteColorSpace") {
        layout.colors = 1;
    } else if (space == "NSCalibratedBlackColorSpace" || space == "NSDeviceBlackColorSpace") {
        layout.colors = 1;
        layout.inverted = true;
    } else if (space == "NSCalibratedRGBColorSpace" || space == "NSDeviceRGBColorSpace") {
        layout.colors = 3;
    } else {
        return std::nullopt;
    }
    // This holds spp to 4 at most, within the eight-entry buffers of ReadPixels, and makes spp - 1
    // the index of a trailing alpha.
    if (layout.spp != layout.colors + (layout.hasAlpha ? 1 : 0)) return std::nullopt;
    // The format flag marks the exception: alpha without it means premultiplied. Without alpha
    // both flags stay false, so no reader divides by or skips a sample that is not there.
    layout.premultiplied = layout.hasAlpha && (format & kNonpremultiplied) == 0;
    layout.alphaFirst = layout.hasAlpha && (format & kAlphaFirst) != 0;
    layout.bytesPerRow = Msg<NSInteger>(bitmap, Sel<"bytesPerRow">());
    layout.planar = Msg<bool>(bitmap, Sel<"isPlanar">());
    layout.data = Msg<const uint8_t*>(bitmap, Sel<"bitmapData">());
    return layout;
}

}  // namespace

void ZeroRowPadding(id bitmap) {
    if (bitmap == nullptr) return;
    const NSInteger wide = Msg<NSInteger>(bitmap, Sel<"pixelsWide">());
    const NSInteger high = Msg<NSInteger>(bitmap, Sel<"pixelsHigh">());
    const NSInteger rowBytes = Msg<NSInteger>(bitmap, Sel<"bytesPerRow">());
    const bool planar = Msg<bool>(bitmap, Sel<"isPlanar">());
    // A row of a plane holds one sample for each pixel, a meshed row the whole pixel, so the used
    // width is counted in different units.
    const NSInteger bits = planar ? Msg<NSInteger>(bitmap, Sel<"bitsPerSample">())
                                  : Msg<NSInteger>(bitmap, Sel<"bitsPerPixel">());
    // Rows too short for their pixels are left alone; this also keeps the memset length below from
    // wrapping under zero.
    if (wide <= 0 || high <= 0 || bits <= 0 || bits > 128 || wide > INT32_MAX || rowBytes <= 0 ||
        rowBytes * 8 < wide * bits) {
        return;
    }
    const auto used = static_cast<size_t>(wide * bits);
    const size_t whole = used / 8;
    const auto rest = static_cast<unsigned>(used % 8);
    unsigned char* planes[5] = {};
    Msg<void, unsigned char**>(bitmap, Sel<"getBitmapDataPlanes:">(), planes);
    // The clamp keeps the loop inside the five-entry array; a meshed bitmap has its samples in the
    // first plane.
    const NSInteger count = planar ? std::clamp<NSInteger>(Msg<NSInteger>(bitmap, Sel<"numberOfPlanes">()), 1, 5) : 1;
    for (NSInteger p = 0; p < count; ++p) {
        if (planes[p] == nullptr) continue;
        for (NSInteger y = 0; y < high; ++y) {
            unsigned char* row = planes[p] + y * rowBytes;
            size_t from = whole;
            // Keeps the pixels' bits in a byte they share with padding. With 13 pixels of 1 bit,
            // whole is 1 and rest is 5: 0xFF00 >> 5 is 0x07F8, cut to 0xF8, which keeps the top
            // five bits of the second byte.
            if (rest != 0) row[from++] &= static_cast<unsigned char>(0xFF00u >> rest);  // samples from the top bit
            std::memset(row + from, 0, static_cast<size_t>(rowBytes) - from);
        }
    }
}

// A view without a copy: it dangles once the samples are resized or the Pixels destroyed.
PixelRows RowsOf(const Pixels& pixels) {
    return PixelRows{pixels.width, pixels.height, pixels.colors, pixels.alpha, pixels.samples.data(),
                     pixels.RowBytes()};
}

std::optional<PixelRows> DirectRows(id bitmap) {
    const std::optional<Layout> layout = LayoutOf(bitmap);
    // Each condition names a step ReadPixels would have to do: unpacking, flipping, moving alpha
    // or dividing by it. Row padding is no obstacle, since rowBytes carries it.
    if (!layout || !layout->Meshed() || layout->inverted || layout->alphaFirst ||
        (layout->hasAlpha && layout->premultiplied)) {
        return std::nullopt;
    }
    return PixelRows{layout->wide,     layout->high, layout->colors, layout->hasAlpha,
                     layout->data,     static_cast<size_t>(layout->bytesPerRow)};
}

std::optional<PixelRows> PremultipliedRows(id bitmap) {
    const std::optional<Layout> layout = LayoutOf(bitmap);
    // Requires alpha, so no bitmap satisfies both this and DirectRows; one without alpha belongs
    // there.
    if (!layout || !layout->Meshed() || layout->inverted || layout->alphaFirst || !layout->hasAlpha ||
        !layout->premultiplied) {
        return std::nullopt;
    }
    return PixelRows{layout->wide,     layout->high, layout->colors, layout->hasAlpha,
                     layout->data,     static_cast<size_t>(layout->bytesPerRow)};
}

std::optional<Pixels> ReadPixels(id bitmap) {
    const std::optional<Layout> layout = LayoutOf(bitmap);
    if (!layout) return std::nullopt;
    // The names bind by position, so they must follow the order of Layout's fields; swapping two
    // fields of one type would still compile and mix up their values.
    const auto [wide, high, bits, spp, hasAlpha, premultiplied, alphaFirst, inverted, colors, bytesPerRow, planar,
                data] = *layout;
    Pixels pixels;
    pixels.colors = colors;
    pixels.width = wide;
    pixels.height = high;
    pixels.alpha = hasAlpha;
    pixels.samples.resize(pixels.RowBytes() * static_cast<size_t>(high));
    const bool direct = layout->Meshed();
    const unsigned maximum = (1u << bits) - 1;
    NSUInteger sample[8] = {};
    uint8_t in[8] = {};
    for (NSInteger y = 0; y < high; ++y) {
        uint8_t* out = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        for (NSInteger x = 0; x < wide; ++x) {
            if (direct) {
                std::memcpy(in, data + y * bytesPerRow + x * spp, static_cast<size_t>(spp));
            } else {
                // The slower path, one send for each pixel, leaves the bitmap to unpack planar or
                // other depths. Samples are taken in the same order as in the copied row, so the
                // code below serves both.
                Msg<void, NSUInteger*, NSInteger, NSInteger>(bitmap, Sel<"getPixel:atX:y:">(), sample, x, y);
                for (NSInteger s = 0; s < spp; ++s) {
                    // Scales to 0..255, rounding to the nearest: the 16-bit sample 32768 gives
                    // (8355840 + 32767) / 65535 = 128, where plain truncation would give 127.
                    in[s] = static_cast<uint8_t>((sample[s] * 255 + maximum / 2) / maximum);
                }
            }
            const int first = alphaFirst ? 1 : 0;
            const unsigned a = hasAlpha ? in[alphaFirst ? 0 : spp - 1] : 255;
            for (int c = 0; c < pixels.colors; ++c) {
                unsigned v = in[first + c];
                // Division comes before the flip because the stored ink value is what was
                // multiplied. A black sample of 64 with alpha 128 becomes 128, then 127; flipped
                // first, 191 would clamp to 255.
                if (premultiplied) v = Unpremultiplied(v, a);
                if (inverted) v = 255 - v;
                *out++ = static_cast<uint8_t>(v);
            }
            if (hasAlpha) *out++ = static_cast<uint8_t>(a);
        }
    }
    return pixels;
}

id NewBitmap(int64_t width, int64_t height, int colors, bool alpha, const char* colorSpaceName) {
    const int channels = colors + (alpha ? 1 : 0);
    // Detach leaves this function owning the string, so it is released below, after the
    // initializer has read it.
    const id name = objc::MakeString(colorSpaceName).Detach();
    // BOOL, not bool: the implementation behind the send takes the
    // runtime's type (Runtime.h's call types).
    using Init = id (*)(id, SEL, unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, BOOL, BOOL, id,
                        NSInteger, NSInteger);
    const SEL init = Sel<"initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:"
                         "isPlanar:colorSpaceName:bytesPerRow:bitsPerPixel:">();
    const id allocated = Msg<id>(objc::AsId(CachedClass<"NSBitmapImageRep">()), Sel<"alloc">());
    const id bitmap = objc::detail::AsFunction<Init>(objc_msg_lookup(allocated, init))(
        allocated, init, nullptr, width, height, 8, channels, alpha ? YES : NO, NO, name, width * channels, 8 * channels);
    Msg<void>(name, Sel<"release">());
    if (bitmap == nullptr) return nullptr;
    // Callers write width * channels bytes into each row, so a bitmap without memory or with
    // shorter rows is released here. Longer rows are accepted, which is why MakeBitmap steps by
    // the bitmap's own bytesPerRow.
    if (Msg<uint8_t*>(bitmap, Sel<"bitmapData">()) == nullptr ||
        Msg<NSInteger>(bitmap, Sel<"bytesPerRow">()) < width * channels) {
        Msg<void>(bitmap, Sel<"release">());
        return nullptr;
    }
    return bitmap;
}

// Samples are stored with 0 as black and are not flipped, so the colour space name must be a white
// or RGB one that matches pixels.colors.
id MakeBitmap(const Pixels& pixels, const char* colorSpaceName) {
    const int channels = pixels.Channels();
    const id bitmap = NewBitmap(pixels.width, pixels.height, pixels.colors, pixels.alpha, colorSpaceName);
    if (bitmap == nullptr) return nullptr;
    auto* data = Msg<uint8_t*>(bitmap, Sel<"bitmapData">());
    const NSInteger bytesPerRow = Msg<NSInteger>(bitmap, Sel<"bytesPerRow">());
    for (int64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* in = pixels.samples.data() + static_cast<size_t>(y) * pixels.RowBytes();
        uint8_t* out = data + y * bytesPerRow;
        if (!pixels.alpha) {
            // Nothing to premultiply: the row as it is.
            std::memcpy(out, in, pixels.RowBytes());
            continue;
        }
        for (int64_t x = 0; x < pixels.width; ++x) {
            const unsigned a = pixels.alpha ? in[pixels.colors] : 255;
            // Rounds to the nearest, yet loses precision at low alpha: 200 with alpha 128 is
            // stored as 100, which Unpremultiplied reads back as 199. With alpha 0 the colour is
            // lost.
            for (int c = 0; c < pixels.colors; ++c) *out++ = static_cast<uint8_t>((in[c] * a + 127) / 255);
            if (pixels.alpha) *out++ = static_cast<uint8_t>(a);
            in += channels;
        }
    }
    return bitmap;
}

}  // namespace platform::gnustep::gui
