// Geometry and pixel helpers that the image completions share.
#pragma once

#include <cstdint>

#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep::gui {

// AppKit's point, size and rectangle, laid out as GNUstep's.
struct Point {
    double x = 0;
    double y = 0;
};
struct Size {
    double width = 0;
    double height = 0;
};
struct Rect {
    Point origin;
    Size size;
};

Rect Intersection(const Rect& a, const Rect& b);

// The image's bitmap representation with the most pixels; nil for none.
id BestBitmapOf(id image);

// PNG bytes (an autoreleased NSData) of a bitmap representation, or of an
// image through its TIFF form; nil when GNUstep makes none.
id PNGOfBitmap(id bitmap);
id PNGOf(id image);

// Whether a pixel of the bitmap under `hit` has an alpha above 0, the bitmap
// drawn over `destination` (flipped: its first row at the top).
bool AnyPixelVisible(id bitmap, const Rect& hit, const Rect& destination, bool flipped);

}  // namespace platform::gnustep::gui

template <>
struct platform::objc::StructEncoding<platform::gnustep::gui::Point> {
    static constexpr const char* value = "{_NSPoint=dd}";
};
template <>
struct platform::objc::StructEncoding<platform::gnustep::gui::Size> {
    static constexpr const char* value = "{_NSSize=dd}";
};
template <>
struct platform::objc::StructEncoding<platform::gnustep::gui::Rect> {
    static constexpr const char* value = "{_NSRect={_NSPoint=dd}{_NSSize=dd}}";
};
