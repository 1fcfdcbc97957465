/*
 * Tests whether cairo and pixman can take a matrix, and handles drawing done directly in device
 * pixels. The matrix tests build on one another: the pixman test first requires that cairo can
 * invert the map, then bounds its entries and its reach. For direct drawing, the clip yields a box
 * of pixels, a separate map leads from device pixels to user space, and a surface the size of such
 * a box is drawn back at the box's place. Functions that change cairo's matrix put it back before
 * they return.
 */
#include "platform/cg/DeviceSources.h"

#include <algorithm>
#include <cmath>

namespace platform::cg {

bool CairoInverts(const cairo_matrix_t& m) noexcept {
    const double det = m.xx * m.yy - m.xy * m.yx;
    cairo_matrix_t inverse = m;
    return det != 0 && std::isfinite(det) && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS &&
           Finite(inverse.xx, inverse.yx, inverse.xy, inverse.yy, inverse.x0, inverse.y0);
}

bool PixmanFollows(const cairo_matrix_t& m, double width, double height) noexcept {
    // cairo composes the map again from its own inverse of the CTM: a
    // determinant near the end of the doubles could part from this one.
    if (!CairoInverts(m) || !(std::abs(m.xx * m.yy - m.xy * m.yx) >= 0x1p-64)) return false;
    // The negated comparisons here and below also refuse NaN, which fails every ordering test.
    for (const double e : {m.xx, m.yx, m.xy, m.yy}) {
        if (!(std::abs(e) <= kPixmanRange)) return false;
    }
    // An affine map reaches its extremes over a rectangle at the corners, so four points bound the
    // whole target. A scale of 10 passes the entry test, yet on a target 2000 wide it reaches
    // 20000, past 16384, and is refused.
    for (const double x : {0.0, width}) {
        for (const double y : {0.0, height}) {
            double u = x, v = y;
            cairo_matrix_transform_point(&m, &u, &v);
            if (!(std::abs(u) <= kPixmanRange && std::abs(v) <= kPixmanRange)) return false;
        }
    }
    return true;
}

std::optional<CGAffineTransform> DeviceToUser(const ContextState& s) noexcept {
    const CGAffineTransform base{s.base.xx, s.base.yx, s.base.xy, s.base.yy, s.base.x0, s.base.y0};
    CGAffineTransform fromBase, fromCtm;
    if (!InverseOf(base, fromBase) || !InverseOf(s.gs.ctm, fromCtm)) return std::nullopt;
    const CGAffineTransform map = CGAffineTransformConcat(fromBase, fromCtm);
    // Two finite inverses can still overflow when multiplied together.
    if (!Finite(map)) return std::nullopt;
    return map;
}

std::optional<PixelBox> DrawnPixels(ContextState& s) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_matrix_t saved;
    cairo_get_matrix(s.cr, &saved);
    // cairo reports clip extents in user space, so the identity makes them device pixels.
    cairo_identity_matrix(s.cr);
    cairo_clip_extents(s.cr, &x1, &y1, &x2, &y2);
    cairo_set_matrix(s.cr, &saved);
    const double w = cairo_image_surface_get_width(s.surface), h = cairo_image_surface_get_height(s.surface);
    // Rounding outward keeps partly covered pixels: a clip from 2.3 to 5.1 gives 2 to 6, a width
    // of 4. Clamping to the surface comes before the casts to int.
    x1 = std::max(0.0, std::floor(x1)), y1 = std::max(0.0, std::floor(y1));
    x2 = std::min(w, std::ceil(x2)), y2 = std::min(h, std::ceil(y2));
    if (!(x2 > x1 && y2 > y1)) return std::nullopt;
    return PixelBox{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

void DrawDevicePixels(ContextState& s, const PathState* path, cairo_surface_t* pixels, PixelBox box) {
    if (path != nullptr) {
        s.LoadPath(*path, ContextState::Shape::Fill);
    } else {
        cairo_new_path(s.cr);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels);
    cairo_matrix_t offset;
    // A pattern's matrix leads from user space to the pattern, hence the minus signs: with the box
    // at (10, 20), device pixel (10, 20) reads source pixel (0, 0).
    cairo_matrix_init_translate(&offset, -box.x, -box.y);
    cairo_pattern_set_matrix(pattern, &offset);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // The pixels lie on the device's: cairo's user space is the device's
    // while they are drawn (the path, loaded, is in device space already).
    cairo_matrix_t saved;
    cairo_get_matrix(s.cr, &saved);
    cairo_identity_matrix(s.cr);
    s.Draw(path != nullptr ? ContextState::Shape::Fill : ContextState::Shape::Paint, pattern);
    cairo_set_matrix(s.cr, &saved);
    // Drops only the pattern and its own reference to the surface; the caller still owns its
    // reference to `pixels`.
    cairo_pattern_destroy(pattern);
}

}  // namespace platform::cg
