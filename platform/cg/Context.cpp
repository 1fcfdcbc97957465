// The drawing pipeline of a context: shadow, blend mode and alpha around
// one cairo fill, stroke or paint.
//
// cairo has no shadows: the shape's coverage is drawn into an alpha mask,
// blurred, and painted offset in base space in the shadow colour, before
// the shape. Blend modes map to cairo operators; cairo's IN, OUT, DEST_IN
// and DEST_ATOP also clear what lies outside the shape, where the
// platform's modes leave it alone, so those (and plus-darker, which cairo
// lacks) compute the blended result over the area and then put it in place
// through the shape with SOURCE, which cairo bounds by the shape.
#include "platform/cg/Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::cg {

namespace {

cairo_matrix_t MatrixOf(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

bool Invertible(const cairo_matrix_t& m) {
    const double det = m.xx * m.yy - m.xy * m.yx;
    return det != 0 && std::isfinite(det);
}

// Copies what a stroke or fill depends on, beside the path and source.
void CopyStyle(cairo_t* from, cairo_t* to) {
    cairo_set_line_width(to, cairo_get_line_width(from));
    cairo_set_line_cap(to, cairo_get_line_cap(from));
    cairo_set_line_join(to, cairo_get_line_join(from));
    cairo_set_miter_limit(to, cairo_get_miter_limit(from));
    cairo_set_tolerance(to, cairo_get_tolerance(from));
    cairo_set_antialias(to, cairo_get_antialias(from));
    cairo_set_fill_rule(to, cairo_get_fill_rule(from));
    const int n = cairo_get_dash_count(from);
    std::vector<double> dashes(static_cast<size_t>(n));
    double offset = 0;
    if (n > 0) cairo_get_dash(from, dashes.data(), &offset);
    cairo_set_dash(to, dashes.data(), n, offset);
}

// Three box blurs, close to a Gaussian, on an A8 surface (rows and
// columns): each spreads by its radius, so a radius of a third of the blur
// spreads the shadow by about the blur, as the platform's does.
void BlurAlpha(cairo_surface_t* mask, double blur) {
    const int radius = static_cast<int>(std::lround(blur / 3));
    if (radius <= 0) return;
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](uint8_t* start, int count, int step) {
        for (int i = 0; i < count; ++i) line[static_cast<size_t>(i)] = start[i * step];
        const int window = 2 * radius + 1;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < count) ? line[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < count; ++i) {
            start[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= line[static_cast<size_t>(out)];
            if (in < count) sum += line[static_cast<size_t>(in)];
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) pass(data + y * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(data + x, h, stride);
    }
    cairo_surface_mark_dirty(mask);
}

// An image surface and the device offset of the surface cairo draws on now
// (a transparency layer's group, or the context's own surface).
struct Target {
    cairo_surface_t* surface;
    double ox, oy;
    int width, height;
};

// The matrix that maps cr's user space to the pixels of a surface of the
// target's size without a device offset.
cairo_matrix_t PixelMatrix(cairo_t* cr, const Target& target) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    matrix.x0 += target.ox;
    matrix.y0 += target.oy;
    return matrix;
}

std::optional<Target> CurrentTarget(cairo_t* cr) {
    cairo_surface_t* t = cairo_get_group_target(cr);
    if (cairo_surface_get_type(t) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    Target target{t, 0, 0, cairo_image_surface_get_width(t), cairo_image_surface_get_height(t)};
    cairo_surface_get_device_offset(t, &target.ox, &target.oy);
    return target;
}

// The plus-darker result of source over destination, premultiplied:
// alpha = min(1, Sa + Da), colour = max(0, alpha - ((Sa - S) + (Da - D))).
void PlusDarker(const uint8_t* source, uint8_t* destination, size_t count) {
    const auto* s = reinterpret_cast<const uint32_t*>(source);
    auto* d = reinterpret_cast<uint32_t*>(destination);
    for (size_t i = 0; i < count; ++i) {
        const int sa = static_cast<int>(s[i] >> 24), da = static_cast<int>(d[i] >> 24);
        const int a = std::min(255, sa + da);
        uint32_t out = static_cast<uint32_t>(a) << 24;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int sc = static_cast<int>((s[i] >> shift) & 255), dc = static_cast<int>((d[i] >> shift) & 255);
            const int c = std::clamp(a - ((sa - sc) + (da - dc)), 0, a);
            out |= static_cast<uint32_t>(c) << shift;
        }
        d[i] = out;
    }
}

}  // namespace

std::optional<cairo_operator_t> OperatorOf(CGBlendMode mode) noexcept {
    static constexpr cairo_operator_t kOperators[] = {
        CAIRO_OPERATOR_OVER,        CAIRO_OPERATOR_MULTIPLY,       CAIRO_OPERATOR_SCREEN,
        CAIRO_OPERATOR_OVERLAY,     CAIRO_OPERATOR_DARKEN,         CAIRO_OPERATOR_LIGHTEN,
        CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,     CAIRO_OPERATOR_SOFT_LIGHT,
        CAIRO_OPERATOR_HARD_LIGHT,  CAIRO_OPERATOR_DIFFERENCE,     CAIRO_OPERATOR_EXCLUSION,
        CAIRO_OPERATOR_HSL_HUE,     CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
        CAIRO_OPERATOR_HSL_LUMINOSITY, CAIRO_OPERATOR_CLEAR,       CAIRO_OPERATOR_SOURCE,
        CAIRO_OPERATOR_IN,          CAIRO_OPERATOR_OUT,            CAIRO_OPERATOR_ATOP,
        CAIRO_OPERATOR_DEST_OVER,   CAIRO_OPERATOR_DEST_IN,        CAIRO_OPERATOR_DEST_OUT,
        CAIRO_OPERATOR_DEST_ATOP,   CAIRO_OPERATOR_XOR,
    };
    if (mode == kCGBlendModePlusLighter) return CAIRO_OPERATOR_ADD;
    if (mode < 0 || static_cast<size_t>(mode) >= std::size(kOperators)) return std::nullopt;
    return kOperators[mode];
}

ContextState::ContextState(cairo_surface_t* s, double height) : surface(cairo_surface_reference(s)) {
    cr = cairo_create(surface);
    cairo_matrix_init(&base, 1, 0, 0, -1, 0, height);
    SetCTM(gs.ctm);
    cairo_set_line_width(cr, 1);
    cairo_set_miter_limit(cr, 10);
    ApplyFlags();
}

ContextState::~ContextState() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (bitmap && bitmap->release != nullptr) bitmap->release(bitmap->releaseInfo, bitmap->data);
    if (port.release != nullptr) port.release(port.info);
}

void ContextState::SetCTM(const CGAffineTransform& ctm) {
    gs.ctm = ctm;
    cairo_matrix_t full;
    const cairo_matrix_t user = MatrixOf(ctm);
    cairo_matrix_multiply(&full, &user, &base);
    singular_ = !Invertible(full) || !Finite(ctm);
    if (!singular_) cairo_set_matrix(cr, &full);
}

void ContextState::ApplyFlags() {
    cairo_set_antialias(cr, gs.antialias && gs.allowsAntialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // cairo's tolerance is its flatness, in device pixels.
    cairo_set_tolerance(cr, std::clamp(gs.flatness, 0.01, 100.0));
}

void ContextState::DrawShape(cairo_t* target, Shape shape, cairo_pattern_t* source) const {
    if (source == nullptr) {
        const RGBA& c = shape == Shape::Stroke ? gs.stroke : gs.fill;
        cairo_set_source_rgba(target, c.r, c.g, c.b, c.a * gs.alpha);
        switch (shape) {
            case Shape::Fill: cairo_set_fill_rule(target, CAIRO_FILL_RULE_WINDING); cairo_fill_preserve(target); break;
            case Shape::EOFill: cairo_set_fill_rule(target, CAIRO_FILL_RULE_EVEN_ODD); cairo_fill_preserve(target); break;
            case Shape::Stroke: cairo_stroke_preserve(target); break;
            case Shape::Paint: cairo_paint(target); break;
        }
        return;
    }
    cairo_set_source(target, source);
    switch (shape) {
        case Shape::Fill:
        case Shape::EOFill:
            cairo_save(target);
            cairo_set_fill_rule(target, shape == Shape::Fill ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip_preserve(target);
            cairo_paint_with_alpha(target, gs.alpha);
            cairo_restore(target);
            break;
        case Shape::Stroke:
            if (gs.alpha >= 1) {
                cairo_stroke_preserve(target);
            } else {
                cairo_push_group(target);
                cairo_set_source(target, source);
                cairo_stroke_preserve(target);
                cairo_pop_group_to_source(target);
                cairo_paint_with_alpha(target, gs.alpha);
            }
            break;
        case Shape::Paint: cairo_paint_with_alpha(target, gs.alpha); break;
    }
}

void ContextState::Draw(Shape shape, cairo_pattern_t* source) {
    if (!CanDraw()) {
        cairo_new_path(cr);
        return;
    }
    if (source == nullptr) {
        if (cairo_pattern_t* tiles = PatternSource(shape)) {
            Draw(shape, tiles);
            cairo_pattern_destroy(tiles);
            return;
        }
    }
    const auto target = gs.clipMask ? CurrentTarget(cr) : std::nullopt;
    if (!target) {
        DrawUnmasked(shape, source);
        return;
    }
    // Through the mask clip: draw as usual, then bring back what was there
    // in the proportion the mask hides.
    cairo_surface_flush(target->surface);
    const int stride = cairo_image_surface_get_stride(target->surface);
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(target->height);
    const std::vector<uint8_t> before(cairo_image_surface_get_data(target->surface),
                                      cairo_image_surface_get_data(target->surface) + size);
    DrawUnmasked(shape, source);
    cairo_surface_flush(target->surface);
    uint8_t* after = cairo_image_surface_get_data(target->surface);
    const int bytes = cairo_image_surface_get_format(target->surface) == CAIRO_FORMAT_A8 ? 1 : 4;
    cairo_surface_t* mask = gs.clipMask.get();
    const uint8_t* coverage = cairo_image_surface_get_data(mask);
    const int maskStride = cairo_image_surface_get_stride(mask);
    const int maskWidth = cairo_image_surface_get_width(mask), maskHeight = cairo_image_surface_get_height(mask);
    for (int y = 0; y < target->height; ++y) {
        // Target pixel p lies at device pixel p - offset.
        const int dy = y - static_cast<int>(target->oy);
        for (int x = 0; x < target->width; ++x) {
            const int dx = x - static_cast<int>(target->ox);
            const uint32_t m =
                dx >= 0 && dy >= 0 && dx < maskWidth && dy < maskHeight ? coverage[dy * maskStride + dx] : 0;
            if (m == 255) continue;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x * bytes);
            for (int k = 0; k < bytes; ++k) {
                after[at + k] = static_cast<uint8_t>(Mul255(after[at + k], m) + Mul255(before[at + k], 255 - m));
            }
        }
    }
    cairo_surface_mark_dirty(target->surface);
}

void ContextState::DrawUnmasked(Shape shape, cairo_pattern_t* source) {
    const auto op = OperatorOf(gs.blend);
    const bool plusDarker = gs.blend == kCGBlendModePlusDarker;
    const bool shadow = gs.shadow && gs.shadowColor.a > 0;
    const bool bounded = op && *op != CAIRO_OPERATOR_IN && *op != CAIRO_OPERATOR_OUT &&
                         *op != CAIRO_OPERATOR_DEST_IN && *op != CAIRO_OPERATOR_DEST_ATOP;
    if (!shadow && bounded) {
        // The common case: one cairo call.
        cairo_set_operator(cr, *op);
        DrawShape(cr, shape, source);
        cairo_new_path(cr);
        return;
    }
    cairo_path_t* path = cairo_copy_path(cr);
    if (shadow) DrawShadow(shape, source, path);
    if (bounded) {
        cairo_set_operator(cr, *op);
        DrawShape(cr, shape, source);
    } else if (op || plusDarker) {
        DrawBounded(shape, source, plusDarker);
    }
    cairo_path_destroy(path);
    cairo_new_path(cr);
}

void ContextState::DrawShadow(Shape shape, cairo_pattern_t* source, const cairo_path_t* path) {
    const auto target = CurrentTarget(cr);
    if (!target) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, target->width, target->height);
    cairo_t* m = cairo_create(mask);
    const cairo_matrix_t matrix = PixelMatrix(cr, *target);
    cairo_set_matrix(m, &matrix);
    CopyStyle(cr, m);
    cairo_append_path(m, path);
    DrawShape(m, shape, source);
    cairo_destroy(m);
    BlurAlpha(mask, gs.shadowBlur);
    // The offset is in base space: y up.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    const auto op = OperatorOf(gs.blend);
    cairo_set_operator(cr, op ? *op : CAIRO_OPERATOR_OVER);
    const RGBA& c = gs.shadowColor;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_mask_surface(cr, mask, gs.shadowOffset.width - target->ox, -gs.shadowOffset.height - target->oy);
    cairo_restore(cr);
    cairo_append_path(cr, path);
    cairo_surface_destroy(mask);
}

void ContextState::DrawBounded(Shape shape, cairo_pattern_t* source, bool plusDarker) {
    const auto target = CurrentTarget(cr);
    if (!target) return;
    cairo_surface_flush(target->surface);
    // The blended result over the whole area, in a copy of the target.
    cairo_surface_t* result = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, target->width, target->height);
    cairo_t* r = cairo_create(result);
    cairo_set_source_surface(r, target->surface, 0, 0);
    cairo_set_operator(r, CAIRO_OPERATOR_SOURCE);
    cairo_paint(r);
    const cairo_matrix_t matrix = PixelMatrix(cr, *target);
    cairo_set_matrix(r, &matrix);
    CopyStyle(cr, r);
    if (plusDarker) {
        cairo_surface_t* painted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, target->width, target->height);
        cairo_t* p = cairo_create(painted);
        cairo_set_matrix(p, &matrix);
        DrawShape(p, Shape::Paint, source);
        cairo_destroy(p);
        cairo_surface_flush(painted);
        cairo_surface_flush(result);
        const int stride = cairo_image_surface_get_stride(result);
        for (int y = 0; y < target->height; ++y) {
            PlusDarker(cairo_image_surface_get_data(painted) + y * stride,
                       cairo_image_surface_get_data(result) + y * stride, static_cast<size_t>(target->width));
        }
        cairo_surface_mark_dirty(result);
        cairo_surface_destroy(painted);
    } else {
        cairo_set_operator(r, *OperatorOf(gs.blend));
        DrawShape(r, Shape::Paint, source);
    }
    cairo_destroy(r);
    // Put in place through the shape: SOURCE is bounded by it.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_pattern_t* placed = cairo_pattern_create_for_surface(result);
    // Pattern space is the copy's pixels.
    cairo_pattern_set_matrix(placed, &matrix);
    cairo_set_source(cr, placed);
    switch (shape) {
        case Shape::Fill: cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING); cairo_fill_preserve(cr); break;
        case Shape::EOFill: cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD); cairo_fill_preserve(cr); break;
        case Shape::Stroke: cairo_stroke_preserve(cr); break;
        case Shape::Paint: cairo_paint(cr); break;
    }
    cairo_restore(cr);
    cairo_pattern_destroy(placed);
    cairo_surface_destroy(result);
}

void ContextState::Finish() {
    if (bitmap && !bitmap->native) {
        cairo_surface_flush(surface);
        FromCairo(bitmap->layout, cairo_image_surface_get_data(surface),
                  static_cast<size_t>(cairo_image_surface_get_stride(surface)), bitmap->data, bitmap->bytesPerRow,
                  bitmap->width, bitmap->height);
    }
    // A native bitmap needs nothing: cairo draws into image memory at once
    // (CGContextFlush and the image snapshot still flush).
    if (port.changed != nullptr) port.changed(port.info);
}

void ContextState::Save() {
    if (!Usable()) return;
    stack_.push_back(gs);
    cairo_save(cr);
}

void ContextState::Restore() {
    const size_t floor = layers_.empty() ? 0 : layers_.back().depth;
    if (!Usable() || stack_.size() <= floor) return;
    cairo_restore(cr);
    gs = std::move(stack_.back());
    stack_.pop_back();
    SetCTM(gs.ctm);
}

void ContextState::ClipToMask(cairo_surface_t* coverage, CGRect rect, size_t width, size_t height) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    std::shared_ptr<cairo_surface_t> mask(made, &cairo_surface_destroy);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) return;
    if (coverage != nullptr && CanDraw() && rect.size.width > 0 && rect.size.height > 0) {
        cairo_t* m = cairo_create(made);
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        cairo_set_matrix(m, &matrix);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(coverage);
        // As an image is drawn: the rect's top-left corner is pixel (0, 0).
        cairo_matrix_t p;
        cairo_matrix_init(&p, rect.size.width / static_cast<double>(width), 0, 0,
                          -rect.size.height / static_cast<double>(height), rect.origin.x,
                          rect.origin.y + rect.size.height);
        cairo_matrix_invert(&p);
        cairo_pattern_set_matrix(pattern, &p);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, ImageFilter());
        cairo_rectangle(m, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(m);
        cairo_set_source(m, pattern);
        cairo_paint(m);
        cairo_pattern_destroy(pattern);
        cairo_destroy(m);
    }
    cairo_surface_flush(made);
    if (gs.clipMask) {
        // Clips intersect: the coverages multiply.
        uint8_t* to = cairo_image_surface_get_data(made);
        const uint8_t* old = cairo_image_surface_get_data(gs.clipMask.get());
        const int stride = cairo_image_surface_get_stride(made);
        for (int i = 0; i < stride * h; ++i) to[i] = static_cast<uint8_t>(Mul255(to[i], old[i]));
    }
    cairo_surface_mark_dirty(made);
    gs.clipMask = std::move(mask);
}

cairo_filter_t ContextState::ImageFilter() const noexcept {
    switch (gs.interpolation) {
        case kCGInterpolationNone: return CAIRO_FILTER_NEAREST;
        case kCGInterpolationLow: return CAIRO_FILTER_FAST;
        case kCGInterpolationHigh: return CAIRO_FILTER_BEST;
        default: return CAIRO_FILTER_GOOD;
    }
}

void ContextState::BeginLayer() {
    if (!Usable()) return;
    layers_.push_back({gs, stack_.size()});
    cairo_push_group(cr);
    // Inside a layer, drawing starts plain: alpha, blend mode, shadow and
    // the mask clip apply when the layer is composited.
    gs.clipMask.reset();
    gs.alpha = 1;
    gs.blend = kCGBlendModeNormal;
    gs.shadow = false;
}

void ContextState::EndLayer() {
    if (!Usable() || layers_.empty()) return;
    while (stack_.size() > layers_.back().depth) {
        cairo_restore(cr);
        stack_.pop_back();
    }
    cairo_pattern_t* layer = cairo_pop_group(cr);
    gs = std::move(layers_.back().saved);
    layers_.pop_back();
    SetCTM(gs.ctm);
    ApplyFlags();
    // cairo matches the group's pattern to the matrix it was pushed under,
    // which the pop restored; the current path survives the layer.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    Draw(Shape::Paint, layer);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_pattern_destroy(layer);
}

}  // namespace platform::cg
