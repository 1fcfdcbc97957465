// JPEG pictures for Picture: libjpeg (libjpeg-turbo) decodes them into
// cairo's pixel layout, row by row as the data yields them; the surface is
// made once every row is there.
#pragma once

#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace framework::detail {

// True when the bytes start as a JPEG file does (a start-of-image marker
// followed by another marker).
bool LooksLikeJpeg(std::string_view bytes) noexcept;

// A new opaque ARGB32 surface with the picture. A damaged or cut picture,
// one of a colour model other than grey, RGB or YCbCr, or one larger than
// Picture::kMaxSide raises UnsupportedFormatException.
cairo_surface_t* DecodeJpeg(std::string_view bytes);

}  // namespace framework::detail
