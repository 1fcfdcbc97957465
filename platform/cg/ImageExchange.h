// Pixels between CoreGraphics images and the libraries that hold their own
// (framework pictures, AppKit bitmaps), which find these functions by name
// and include nothing of this library.
#pragma once

#include "platform/cg/CoreGraphics.h"

CF_EXTERN_C_BEGIN

// A new image (owned by the caller) of a copy of `height` rows of 32-bit
// premultiplied ARGB in native (little-endian) order: device RGB, alpha
// premultiplied first, 4 × width bytes a row. NULL for no pixels or a side
// of 0 or above 32767.
CG_EXPORT CGImageRef hostbind_cg_image_create_argb32(const void* pixels, size_t bytesPerRow, size_t width,
                                                     size_t height);

// A new image (owned by the caller) of a copy of `height` rows of 8-bit grey
// samples (0 black): device grey without alpha, width bytes a row. NULL for
// no samples or a side of 0 or above 32767.
CG_EXPORT CGImageRef hostbind_cg_image_create_grey8(const void* samples, size_t bytesPerRow, size_t width,
                                                    size_t height);

// Writes the image's pixels, width × height, as premultiplied native ARGB
// rows of `bytesPerRow` bytes (at least 4 × width); an image mask gives
// black through its coverage. False for no image or an image that cannot be
// drawn.
CG_EXPORT bool hostbind_cg_image_copy_argb32(CGImageRef image, void* pixels, size_t bytesPerRow);

CF_EXTERN_C_END
