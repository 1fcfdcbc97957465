// What the context tells cairo, settled first: geometry brought within
// cairo's range, a pen cairo can draw in bounded time, dashes it can walk
// in bounded time, and the outline of a stroke computed here.
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Paths.h"

namespace platform::cg {

// cairo keeps device co-ordinates in 24.8 fixed point, up to 8,388,607
// pixels either way (past that they wrap round), but fills an edge whose
// extents across and along (in pixels) multiply to 3.67e10 or more wrongly
// (measured, cairo 1.16: an edge from (-1.4e5, -1.4e5) to (1.4e5, 1.4e5)
// left a half-plane empty or filled the whole surface; so did its clip and
// a line's stroke). The geometry it is given lies within this many pixels
// of the origin (an edge's extents within twice that), which holds every
// surface (at most 32,767 pixels a side) with room for pens and joins.
inline constexpr double kDeviceRange = 1 << 16;
// A hit test (cairo_in_stroke) fills nothing: its path is brought within
// cairo's fixed point, with room for pens and joins within a million
// pixels (measured right with edges millions of pixels long).
inline constexpr double kHitRange = 1 << 22;
// The farthest a pen may reach from its path, in device pixels, for cairo
// to draw it (joins and all within the extents above, a miter's tip within
// twice the reach): a stroke with a wider pen is drawn as its outline.
inline constexpr double kPenReach = 1 << 12;

// The path with what lies beyond `range` (either way, in device pixels)
// brought within it: pieces of curves outside become their chords, and
// every subpath (closed for a fill, as a fill closes it) is clipped to the
// square, its parts outside run along the square's sides. A fill keeps the
// winding number of every point inside the square; a stroke keeps what
// its pen paints within `range` less its reach, except that dashes after a
// part brought within may shift. Curves are halved no further than cost
// allows. The answer is `device` itself when it lies within, else
// `storage`, which holds the path brought within.
const PathState& WithinRange(const PathState& device, double range, bool fill, double tolerance,
                             PathState& storage);

// The length of one period of a dash pattern (an odd pattern counts twice,
// on and then off).
double DashPeriod(const Pen& pen);
// cairo's stand-in for a dash pattern too fine to draw: two dashes with the
// given period that cover the same share of the path, a cap's share counted
// as cairo counts it (cairo-stroke-style.c).
void ApproximateDashes(const Pen& pen, double period, std::vector<double>& dashes, double& offset);

// The outline of a stroke of the path (device space, the CTM and the base
// flip given) with the pen: a path in device space to fill under the
// non-zero rule, curves flattened at the tolerance where they may show on
// a surface of the size given; StrokedPaths.cpp.
PathState StrokeOutline(const PathState& device, const Pen& pen, const CGAffineTransform& ctm,
                        const cairo_matrix_t& base, double tolerance, CGSize surface);

}  // namespace platform::cg
