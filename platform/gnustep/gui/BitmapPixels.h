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

// The pixels of a grey or RGB bitmap representation of any depth and
// layout; nothing for other colour spaces or an empty bitmap.
std::optional<Pixels> ReadPixels(id bitmap);

// A new (owned) bitmap representation holding the pixels, 8 bits a sample,
// meshed, premultiplied as GNUstep's own; nil when it cannot be made.
id MakeBitmap(const Pixels& pixels, const char* colorSpaceName);

}  // namespace platform::gnustep::gui
