// Path geometry and path drawing for another library (AppKit's bezier paths
// and graphics contexts over GNUstep), which finds these functions by name:
// it includes nothing of this library, so that its paths are measured,
// flattened and drawn by the same code as a CGPath and a CGContext.
#pragma once

#include <cairo.h>

#include "platform/cg/CoreGraphics.h"

CF_EXTERN_C_BEGIN

// A new path (owned by the caller) of the path's subpaths with each curve
// replaced by lines whose points lie on it, no farther from it than
// `flatness` (Wang's bound), a curve's last line ending at its end point.
// A path whose curves would need more than 65,536 lines in all gets
// fewer, each curve its share. NULL for no path; a flatness that is no
// positive number is taken as 0.6 (AppKit's default).
CG_EXPORT CGPathRef hostbind_cg_path_create_flattened(CGPathRef path, CGFloat flatness);

// What the other library's cairo context is about to do with its path.
enum {
    hostbind_cg_shape_fill = 0,
    hostbind_cg_shape_eofill = 1,
    hostbind_cg_shape_stroke = 2,
    hostbind_cg_shape_clip = 3,
    hostbind_cg_shape_eoclip = 4
};

// Makes `path` (in the user space of `cr`, whose matrix stands for the
// flip below an identity CTM) the current path of `cr`, as a CoreGraphics
// context loads its own for that shape: brought within cairo's range, the
// tolerance of `cr` kept between 0.01 and 100 pixels, and for a stroke the
// pen that `cr` holds made one cairo can draw and walk in bounded time
// (width, cap, join, miter limit and dashes as CoreGraphics takes them).
// Answers 1 when a stroke's pen reaches too far for cairo: the path loaded
// is then the stroke's outline, to be filled under the non-zero rule; 0
// otherwise; -1 when nothing could be loaded (the current path of `cr` is
// then empty).
CG_EXPORT int hostbind_cg_cairo_load_path(cairo_t* cr, CGPathRef path, int shape);

CF_EXTERN_C_END
