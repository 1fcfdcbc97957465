// Colourising a bitmap by its grey levels, which gnustep-gui declares and
// leaves empty: grey levels below the mid point map linearly between the
// shadow colour (at black) and the mid-point colour (at the mid point), those
// above it between the mid-point colour and the light colour (at white).
// Bitmaps of 8-bit meshed samples, as the platform's own does: an RGB bitmap
// maps each colour sample by the colours' same component (a grey pixel, whose
// samples are equal, by its grey level), a grey bitmap by the colours' grey
// levels; alpha stays, and premultiplied samples are mapped unpremultiplied.
// Written here: no library at hand maps levels through three colours.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::CachedClass;
using objc::Sel;

// A colour's components in the bitmap's model (1 grey or 3 RGB), 0 to 1;
// nothing for nil or a colour without such components (a pattern).
std::optional<std::array<double, 3>> ColorComponents(id color, int colors) {
    if (color == nullptr) return std::nullopt;
    const char* space = colors == 1 ? "NSCalibratedWhiteColorSpace" : "NSCalibratedRGBColorSpace";
    const id converted = Msg<id, id>(color, Sel<"colorUsingColorSpaceName:">(), objc::MakeString(space).Get());
    if (converted == nullptr) return std::nullopt;
    if (colors == 1) return std::array<double, 3>{Msg<double>(converted, Sel<"whiteComponent">()), 0, 0};
    return std::array<double, 3>{Msg<double>(converted, Sel<"redComponent">()),
                                 Msg<double>(converted, Sel<"greenComponent">()),
                                 Msg<double>(converted, Sel<"blueComponent">())};
}

// The 256 mapped levels of one colour component.
std::array<uint8_t, 256> LevelTable(double midPoint, double shadow, double mid, double light) {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double level = v / 255.0;
        double mapped = mid;
        if (level < midPoint) {
            mapped = shadow + (mid - shadow) * (level / midPoint);
        } else if (level > midPoint) {
            mapped = mid + (light - mid) * ((level - midPoint) / (1.0 - midPoint));
        }
        table[v] = static_cast<uint8_t>(std::lround(std::clamp(mapped, 0.0, 1.0) * 255));
    }
    return table;
}

void ColorizeByMappingGray(id self, SEL, double midPoint, id midColor, id shadowColor, id lightColor) {
    std::optional<PixelRows> rows = DirectRows(self);
    const bool premultiplied = !rows;
    if (!rows) rows = PremultipliedRows(self);
    auto* data = Msg<uint8_t*>(self, Sel<"bitmapData">());
    if (!rows || data == nullptr || !std::isfinite(midPoint)) return;
    midPoint = std::clamp(midPoint, 0.0, 1.0);
    const int colors = rows->colors;
    const auto mid = ColorComponents(midColor, colors);
    const auto shadow = ColorComponents(shadowColor, colors);
    const auto light = ColorComponents(lightColor, colors);
    if (!mid || !shadow || !light) return;
    std::array<std::array<uint8_t, 256>, 3> tables{};
    for (int c = 0; c < colors; ++c) tables[c] = LevelTable(midPoint, (*shadow)[c], (*mid)[c], (*light)[c]);
    const int channels = rows->Channels();
    for (int64_t y = 0; y < rows->height; ++y) {
        uint8_t* pixel = data + static_cast<size_t>(y) * rows->rowBytes;
        for (int64_t x = 0; x < rows->width; ++x, pixel += channels) {
            const unsigned a = rows->alpha ? pixel[colors] : 255;
            for (int c = 0; c < colors; ++c) {
                const unsigned level = premultiplied ? Unpremultiplied(pixel[c], a) : pixel[c];
                const unsigned mapped = tables[c][level];
                pixel[c] = static_cast<uint8_t>(premultiplied ? (mapped * a + 127) / 255 : mapped);
            }
        }
    }
}

}  // namespace

void BitmapColorize() {
    const Class bitmap = CachedClass<"NSBitmapImageRep">();
    if (bitmap == nullptr || !FirstToComplete(bitmap, "hostbindBitmapColorize")) return;
    ReplaceUnguarded<&ColorizeByMappingGray>(bitmap, Sel<"colorizeByMappingGray:toColor:blackMapping:whiteMapping:">());
}

}  // namespace platform::gnustep::gui::completions
