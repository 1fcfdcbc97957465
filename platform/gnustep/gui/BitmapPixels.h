// A bitmap representation's pixels as plain 8-bit samples, and bitmaps made
// from them: what the encoders, the BMP reader and the colour conversions
// work on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

struct Pixels {
    int64_t width = 0;
    int64_t height = 0;
    int colors = 3;      // 1 (grey, 0 black) or 3 (red, green, blue)
    bool alpha = false;  // a last sample of coverage, not premultiplied
    std::vector<uint8_t> samples;  // rows from the top, colors + alpha per pixel

    int Channels() const noexcept { return colors + (alpha ? 1 : 0); }
    size_t RowBytes() const noexcept { return static_cast<size_t>(width) * static_cast<size_t>(Channels()); }
};

// Rows of 8-bit samples where they lie: a bitmap's own memory, or Pixels'.
struct PixelRows {
    int64_t width = 0;
    int64_t height = 0;
    int colors = 3;
    bool alpha = false;
    const uint8_t* data = nullptr;
    size_t rowBytes = 0;

    int Channels() const noexcept { return colors + (alpha ? 1 : 0); }
    const uint8_t* Row(int64_t y) const noexcept { return data + static_cast<size_t>(y) * rowBytes; }
};

PixelRows RowsOf(const Pixels& pixels);

// A colour sample of a premultiplied pixel with its coverage taken out,
// rounded to the nearest (0 where nothing covers it).
inline uint8_t Unpremultiplied(unsigned value, unsigned alpha) noexcept {
    if (alpha == 0) return 0;
    const unsigned v = (value * 255 + alpha / 2) / alpha;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// The pixels of a grey or RGB bitmap representation of any depth and
// layout; nothing for other colour spaces or an empty bitmap.
std::optional<Pixels> ReadPixels(id bitmap);

// The bitmap's own memory, when it already holds what ReadPixels would make
// (8-bit meshed grey or RGB, without alpha or with it last and not
// premultiplied): encoders read it in place, without a copy of the picture
// (a fresh copy of a large one costs more than the encoding). Nothing for
// other bitmaps; valid while the bitmap lives unchanged.
std::optional<PixelRows> DirectRows(id bitmap);

// The bitmap's own memory when it holds 8-bit meshed grey or RGB samples
// premultiplied by a last alpha sample (GNUstep's own layout): the exchange
// with premultiplied CoreGraphics pixels copies them as they are, exactly.
// Nothing for other bitmaps; valid while the bitmap lives unchanged.
std::optional<PixelRows> PremultipliedRows(id bitmap);

// A new (owned) bitmap representation holding the pixels, 8 bits a sample,
// meshed, premultiplied as GNUstep's own; nil when it cannot be made.
id MakeBitmap(const Pixels& pixels, const char* colorSpaceName);

// Sets to zero the bits of each row of the bitmap's memory past its last
// pixel, for a reader that leaves them as the fresh memory held (libpng
// fills rows of samples narrower than a byte bit by bit).
void ZeroRowPadding(id bitmap);

// A new (owned) bitmap representation of that size, 8 bits a sample,
// meshed, its samples not set; nil when it cannot be made.
id NewBitmap(int64_t width, int64_t height, int colors, bool alpha, const char* colorSpaceName);

}  // namespace platform::gnustep::gui
