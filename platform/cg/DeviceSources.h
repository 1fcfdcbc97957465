// What cairo's image pipeline can place, and the sources placed here in
// device pixels where it cannot.
//
// cairo hands every source (an image, a pattern's tiles, a gradient) to
// pixman with the map from the target's pixels to the source's space in
// 16.16 fixed point. A map pixman cannot hold (an entry or an offset past
// 32,767) is no drawing error to cairo: it marks the surface itself out of
// memory, for good, and no cairo context made on it again can draw. Such a
// source is sampled here instead, in doubles, at the device pixels that
// drawing can reach, and those pixels are drawn as a source that lies on
// the device pixels (an offset alone, with cairo's matrix the identity, so
// that nothing is composed through a CTM far from the origin).
#pragma once

#include <cairo.h>

#include <optional>

#include "platform/cg/Context.h"
#include "platform/cg/Paths.h"

namespace platform::cg {

// Past this (in source units, either way) pixman's 16.16 fixed point is
// not trusted with a map's entries or with where it takes the target's
// corners: half of what cairo checks for (32,767), for the group offsets
// and the rounding cairo adds.
inline constexpr double kPixmanRange = 1 << 14;

// Whether cairo can take the matrix: its determinant must neither vanish
// nor overflow (cairo_set_matrix's test), and cairo's own inversion must
// give numbers. cairo inverts a CTM, and a source's map from the device to
// bound what it samples, where it asserts (and aborts) that it can.
bool CairoInverts(const cairo_matrix_t& m) noexcept;

// Whether pixman can follow `deviceToSource`, a map from cairo's device
// pixels (rows from the top) on a target of `width` x `height` pixels, and
// cairo invert it.
bool PixmanFollows(const cairo_matrix_t& deviceToSource, double width, double height) noexcept;

// The map from cairo's device pixels to the context's user space, in
// doubles (the base flip, then the CTM's inverse); nullopt when the CTM
// has no inverse doubles hold.
std::optional<CGAffineTransform> DeviceToUser(const ContextState& s) noexcept;

// A box of cairo's device pixels.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// The device pixels that drawing can reach now: the clip's extents on the
// surface; nullopt when there are none.
std::optional<PixelBox> DrawnPixels(ContextState& s);

// Draws `pixels` (ARGB32, the box's size), lying on the device pixels of
// the box, through the context's pipeline (alpha, blend mode, shadow,
// clips): filling the path (device space) or, without one, painting.
void DrawDevicePixels(ContextState& s, const PathState* path, cairo_surface_t* pixels, PixelBox box);

}  // namespace platform::cg
