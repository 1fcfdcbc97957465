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

// The context's cairo context (not referenced; it lives until a call on the
// context finds it failed and replaces it), whose target another library
// may draw on with a cairo context of its own; its matrix is the context's
// user space. NULL for anything else.
CG_EXPORT cairo_t* hostbind_cg_context_get_cairo(CGContextRef c);
// After such drawing: a bitmap context copies it into its memory, a
// context over a picture tells the picture.
CG_EXPORT void hostbind_cg_context_drawn(CGContextRef c);

CF_EXTERN_C_END
