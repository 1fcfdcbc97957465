// A picture's platform handles and its constructor with a depth.
#include <cairo.h>

#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"
#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace framework {

namespace {

int64_t WidthAtDepth(int64_t width, int64_t depth) {
    if (depth != 32) throw InvalidArgumentException("Picture: the only depth is 32, not " + std::to_string(depth));
    return width;
}

// hostbind_cg_image_create_argb32's own type (ImageExchange.h).
using CreateArgb = CGImageRef(const void*, size_t, size_t, size_t);

}  // namespace

Picture::Picture(int64_t width, int64_t height, int64_t depth) : Picture(WidthAtDepth(width, depth), height) {}

void* Picture::CopyOSHandle(int64_t kind) const {
    if (kind != kHandleCGImage) return nullptr;
    // Found by name: this library links no CoreGraphics stand-in.
    auto* create =
        platform::gnustep::FunctionIfExported<CreateArgb>("hostbind_cg_image_create_argb32", "CoreGraphics.framework");
    if (create == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return create(cairo_image_surface_get_data(surface_), static_cast<size_t>(cairo_image_surface_get_stride(surface_)),
                  static_cast<size_t>(width_), static_cast<size_t>(height_));
}

}  // namespace framework
