// A context over a cairo surface that another library owns (a framework
// picture's), which that library finds by name: it includes nothing of
// this library.
#pragma once

#include <cairo.h>

#include "platform/cg/CoreGraphics.h"

CF_EXTERN_C_BEGIN

// A new context (owned by the caller) with its own cairo context on the
// image surface, which it references, and the user space of a bitmap: y up,
// the first row on top. After every drawing call it calls `changed(info)`;
// when it goes, `release(info)`. NULL for a surface that is no image
// surface (then `release` is not called).
CG_EXPORT CGContextRef hostbind_cg_context_create_for_surface(cairo_surface_t* surface, void (*changed)(void*),
                                                              void (*release)(void*), void* info);

CF_EXTERN_C_END
