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

#include "platform/cg/DeviceSources.h"
#include "platform/cg/Drawing.h"

namespace platform::cg {

namespace {

cairo_matrix_t MatrixOf(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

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
// spreads the shadow by about the blur, as the platform's does. A pass
// costs the same for any radius: the window's sum starts from the pixels
// that lie in it, and a window wider than the line holds the whole line
// (what lies beyond the surface is clear, and counts in the average).
void BlurAlpha(cairo_surface_t* mask, double blur) {
    // Past 2^40 every window spreads a line's total below half a level.
    const int64_t radius = std::llround(std::min(blur / 3, 0x1p40));
    if (radius <= 0) return;
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](uint8_t* start, int count, int step) {
        for (int i = 0; i < count; ++i) line[static_cast<size_t>(i)] = start[i * step];
        const int64_t window = 2 * radius + 1;
        int64_t sum = 0;
        for (int64_t i = 0; i <= radius && i < count; ++i) sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < count; ++i) {
            start[i * step] = static_cast<uint8_t>((sum + window / 2) / window);
            const int64_t out = i - radius, in = i + radius + 1;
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
    // A CTM whose inverse doubles hold builds paths and fills them; cairo
    // holds it only when it can invert it through its determinant (a scale
    // by 1e300 overflows that): else cairo draws in device space, strokes
    // are filled outlines, and what cairo must place in user space (images,
    // shadings, text, PDF pages, mask clips) is not drawn.
    CGAffineTransform inverse;
    singular_ = !InverseOf(ctm, inverse);
    cairoCtm_ = !singular_ && CairoInverts(full);
    cairo_set_matrix(cr, cairoCtm_ ? &full : &base);
}

void ContextState::ApplyFlags() {
    cairo_set_antialias(cr, gs.antialias && gs.allowsAntialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // cairo's tolerance is its flatness, in device pixels.
    cairo_set_tolerance(cr, std::clamp(gs.flatness, 0.01, 100.0));
}

ArcQuality ContextState::Arcs() const { return {MajorAxis(gs.ctm), cairo_get_tolerance(cr)}; }

void ContextState::DrawShape(cairo_t* target, Shape shape, cairo_pattern_t* source) const {
    if (source == nullptr) {
        const RGBA& c = shape == Shape::Stroke || shape == Shape::Outline ? gs.stroke : gs.fill;
        cairo_set_source_rgba(target, c.r, c.g, c.b, c.a * gs.alpha);
        switch (shape) {
            case Shape::Fill:
            case Shape::Outline: cairo_set_fill_rule(target, CAIRO_FILL_RULE_WINDING); cairo_fill_preserve(target); break;
            case Shape::EOFill: cairo_set_fill_rule(target, CAIRO_FILL_RULE_EVEN_ODD); cairo_fill_preserve(target); break;
            case Shape::Stroke: cairo_stroke_preserve(target); break;
            case Shape::Paint: cairo_paint(target); break;
        }
        return;
    }
    cairo_set_source(target, source);
    switch (shape) {
        case Shape::Fill:
        case Shape::Outline:
        case Shape::EOFill:
            cairo_save(target);
            cairo_set_fill_rule(target, shape == Shape::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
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
    // A shadow moved by the target's size or more lies wholly off it.
    if (!(std::abs(gs.shadowOffset.width) < target->width && std::abs(gs.shadowOffset.height) < target->height)) return;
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
        case Shape::Fill:
        case Shape::Outline: cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING); cairo_fill_preserve(cr); break;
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
    ApplyFlags();
}

void ContextState::ApplyClips(const GState& state, size_t& done) {
    for (; done < state.clips.size(); ++done) {
        const ClipStep& step = *state.clips[done];
        cairo_set_matrix(cr, &base);
        cairo_set_antialias(cr, step.antialias);
        cairo_set_tolerance(cr, step.tolerance);
        cairo_set_fill_rule(cr, step.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_new_path(cr);
        AppendPath(cr, step.region);
        cairo_clip(cr);
    }
}

namespace {

const cairo_user_data_key_t kPixelsOwner{};
void DestroySurface(void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); }

}  // namespace

bool ContextState::ReplaceSurface() {
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    if (pixels == nullptr) return false;
    cairo_surface_t* fresh = cairo_image_surface_create_for_data(
        pixels, cairo_image_surface_get_format(surface), cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
    // The failed surface owns the pixels (or holds the caller's): it goes
    // with the new one.
    if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(fresh, &kPixelsOwner, surface, &DestroySurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(fresh);
        return false;
    }
    surface = fresh;
    return true;
}

bool ContextState::Heal() {
    if (Usable()) return true;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS && !ReplaceSurface()) return false;
    cairo_t* fresh = cairo_create(surface);
    if (cairo_status(fresh) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(fresh);
        return false;
    }
    cairo_destroy(cr);
    cr = fresh;
    // The saved states and the layers, in the order they were made: a layer
    // began after as many saves as its depth, and before the next one.
    size_t clipsDone = 0, layer = 0;
    for (size_t level = 0; level <= stack_.size(); ++level) {
        for (; layer < layers_.size() && layers_[layer].depth == level; ++layer) {
            ApplyClips(layers_[layer].saved, clipsDone);
            cairo_push_group(cr);
        }
        if (level < stack_.size()) {
            ApplyClips(stack_[level], clipsDone);
            cairo_save(cr);
        }
    }
    ApplyClips(gs, clipsDone);
    cairo_new_path(cr);
    SetCTM(gs.ctm);
    ApplyFlags();
    return Usable();
}

void ContextState::ClipPath(const PathState& device, bool evenOdd) {
    auto step = std::make_shared<ClipStep>();
    PathState brought;
    step->region = WithinRange(device, kDeviceRange, true, cairo_get_tolerance(cr), brought);
    step->evenOdd = evenOdd;
    step->antialias = cairo_get_antialias(cr);
    step->tolerance = cairo_get_tolerance(cr);
    gs.clips.push_back(step);
    size_t done = gs.clips.size() - 1;
    ApplyClips(gs, done);
    SetCTM(gs.ctm);
    ApplyFlags();
}

void ContextState::ClipToMask(cairo_surface_t* coverage, CGRect rect, size_t width, size_t height) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    std::shared_ptr<cairo_surface_t> mask(made, &cairo_surface_destroy);
    if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) return;
    if (coverage != nullptr && CairoCtm() && rect.size.width > 0 && rect.size.height > 0) {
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
        // The rectangle in device space, brought within cairo's range.
        PathState box, brought;
        EditFinite(box, [&](PathState& p) { AddRect(p, &gs.ctm, rect); });
        cairo_set_matrix(m, &base);
        AppendPath(m, WithinRange(box, kDeviceRange, true, cairo_get_tolerance(cr), brought));
        cairo_set_matrix(m, &matrix);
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
    // which the pop restored; the current path (kept here) survives the
    // layer.
    cairo_new_path(cr);
    Draw(Shape::Paint, layer);
    cairo_pattern_destroy(layer);
}

namespace {

// What a dashed stroke may cost cairo: dashes drawn on the surface, each a
// polygon of its own that cairo's scan converter follows down every row it
// spans (measured: about half a microsecond a row, so a million rows take
// half a second), and dashes walked along the whole path (each a few
// nanoseconds where it lies off the surface).
constexpr double kDrawnRows = 1e6;
constexpr double kWalkedDashes = 2e7;

// The length of a segment that lies within a box (Liang and Barsky).
double LengthWithin(CGPoint a, CGPoint b, double x1, double y1, double x2, double y2) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, a.x - x1) || !edge(dx, x2 - a.x) || !edge(-dy, a.y - y1) || !edge(dy, y2 - a.y)) return 0;
    return t1 > t0 ? (t1 - t0) : 0;
}

// The user-space lengths of a device-space path as cairo's dash walk
// measures them (curves by their control polygons, which are no shorter):
// all of it, and the part within the box. cairo walks the dashes in user
// space along its device path, whose points are in 24.8 fixed point: each
// piece is measured from its rounded ends back through the inverse, so
// under a CTM that nearly flattens the plane a 256th of a pixel across the
// line the path lies on is millions of user units long (a rectangle's side
// of 50 under such a CTM measured 1e188, and cairo walked dashes of 3.9
// along it without end). A line is measured from its ends rounded as
// cairo rounds them; a curve is flattened into pieces whose ends cairo
// rounds again, each counted for the most its rounding can add.
struct Lengths {
    double all = 0, within = 0;
    // The device length of the part within the box.
    double withinDevice = 0;
};
Lengths UserLengths(const PathState& device, const CGAffineTransform& inverse, double tolerance, double x1,
                    double y1, double x2, double y2) {
    Lengths lengths;
    auto rounded = [](CGPoint p) {
        constexpr double kFixedRange = 0x1p23;
        if (std::abs(p.x) < kFixedRange && std::abs(p.y) < kFixedRange) {
            p = {std::nearbyint(p.x * 256) / 256, std::nearbyint(p.y * 256) / 256};
        }
        return p;
    };
    // The most a piece's rounding (a 256th of a pixel either way at each
    // end) adds to its length in user space.
    const double slack = std::sqrt(2.0) / 256 * MajorAxis(inverse);
    CGPoint start{0, 0}, current{0, 0};
    auto segment = [&](CGPoint to, double pieces) {
        const CGPoint a = Apply(&inverse, rounded(current)), b = Apply(&inverse, rounded(to));
        const double user = std::hypot(b.x - a.x, b.y - a.y) + (pieces - 1) * slack;
        const double share = LengthWithin(current, to, x1, y1, x2, y2);
        lengths.all += user;
        lengths.within += user * share;
        lengths.withinDevice += std::hypot(to.x - current.x, to.y - current.y) * share;
        current = to;
    };
    for (const PathElement& e : device.elements) {
        switch (e.type) {
            case PathElement::Move: start = current = e.points[0]; break;
            case PathElement::Close: segment(start, 1); break;
            case PathElement::Line: segment(e.points[0], 1); break;
            default: {
                // cairo halves a curve until it lies within the tolerance
                // of its chords: each halving quarters the distance of the
                // control points from the chord, so the pieces number about
                // the root of that distance over the tolerance.
                const int n = PointCount(e.type);
                const CGPoint from = current, to = e.points[n - 1];
                double bulge = 0;
                for (int i = 0; i + 1 < n; ++i) {
                    bulge = std::max(bulge, std::hypot(e.points[i].x - from.x, e.points[i].y - from.y));
                    bulge = std::max(bulge, std::hypot(e.points[i].x - to.x, e.points[i].y - to.y));
                }
                const double pieces = 2 * std::ceil(std::sqrt(bulge / tolerance)) + 1;
                for (int i = 0; i < n; ++i) segment(e.points[i], i == 0 ? pieces : 1);
                break;
            }
        }
    }
    return lengths;
}

}  // namespace

void ContextState::SetPen(cairo_t* target, const PathState& loaded, CGRect work) const {
    const Pen& pen = gs.pen;
    const double stretch = MajorAxis(gs.ctm);
    // Limits on the pen are judged in device pixels. A pen that reaches
    // farther (a miter's tip lies up to the limit times half the pen from
    // its corner) is drawn as its outline (NeedsOutline); the bounds here
    // keep cairo within its range whatever it is given.
    const double reach = std::min(pen.width / 2 * stretch, kPenReach);
    cairo_set_line_width(target, reach < pen.width / 2 * stretch ? 2 * kPenReach / stretch : pen.width);
    cairo_set_line_cap(target, pen.cap);
    cairo_set_line_join(target, pen.join);
    cairo_set_miter_limit(target, reach > 0 ? std::min(pen.miterLimit, 2 * kPenReach / reach) : pen.miterLimit);
    CGAffineTransform inverse;
    if (pen.dashes.empty() || !InverseOf(gs.ctm, inverse)) {
        cairo_set_dash(target, nullptr, 0, 0);
        return;
    }
    // cairo draws a pattern finer than its tolerance as two dashes with the
    // tolerance's period (its hit test does not: it is given that pattern
    // here, as drawing gets it); past the budgets, a coarser one of the
    // same kind.
    const double tolerance = cairo_get_tolerance(cr);
    double period = DashPeriod(pen);
    double onsPerPeriod = pen.dashes.size() % 2 != 0 ? static_cast<double>(pen.dashes.size())
                                                      : static_cast<double>(pen.dashes.size() / 2);
    const double margin = reach * std::sqrt(2.0) + 1;
    const Lengths lengths = UserLengths(loaded, inverse, tolerance, work.origin.x - margin, work.origin.y - margin,
                                        work.origin.x + work.size.width + margin,
                                        work.origin.y + work.size.height + margin);
    // A length past every double would be walked without end, whatever
    // the dashes: such a path is stroked whole.
    if (!std::isfinite(lengths.all)) {
        cairo_set_dash(target, nullptr, 0, 0);
        return;
    }
    // Finer than the tolerance under the CTM's largest stretch, as cairo
    // judges it, or on average along the part of the path where it draws
    // as its walk measures it: a CTM that shrinks one direction far more
    // than the other, or one whose rounding lengthens the walk (above),
    // puts many dashes in a pixel, and cairo's scan converter pays for
    // every dash in every row they share (200,000 dashes along 200 pixels
    // took 4 s).
    const double walked = lengths.withinDevice > 0 ? lengths.within / lengths.withinDevice : 0;
    const bool fine = period * stretch < tolerance || period < tolerance * walked;
    if (fine) period = std::max(tolerance / stretch, tolerance * walked), onsPerPeriod = 1;
    const double rows = 2 * reach + 2;
    const double coarse = std::max(lengths.within * rows / kDrawnRows, lengths.all / kWalkedDashes);
    if (fine || coarse * onsPerPeriod > period) {
        std::vector<double> dashes;
        double offset = 0;
        ApproximateDashes(pen, std::max(coarse, period), dashes, offset);
        cairo_set_dash(target, dashes.data(), static_cast<int>(dashes.size()), offset);
        return;
    }
    cairo_set_dash(target, pen.dashes.data(), static_cast<int>(pen.dashes.size()), pen.dashOffset);
}

namespace {

// The largest ratio of a miter's length to the pen's width among the
// path's corners that the pen mitres (judged in user space, with the
// directions at the ends of lines and curves); 1 without such a corner.
double SharpestMiter(const PathState& device, const CGAffineTransform& inverse, double limit) {
    double sharpest = 1;
    auto direction = [&](CGPoint from, std::initializer_list<CGPoint> towards) {
        for (const CGPoint& to : towards) {
            const double dx = to.x - from.x, dy = to.y - from.y;
            const double ux = inverse.a * dx + inverse.c * dy, uy = inverse.b * dx + inverse.d * dy;
            const double length = std::hypot(ux, uy);
            if (length > 0 && std::isfinite(length)) return CGPoint{ux / length, uy / length};
        }
        return CGPoint{0, 0};
    };
    auto corner = [&](CGPoint in, CGPoint out) {
        if ((in.x == 0 && in.y == 0) || (out.x == 0 && out.y == 0)) return;
        // The miter's length over the width: 1 / cos(turn / 2).
        const double half = std::sqrt(std::max(0.0, (1 + in.x * out.x + in.y * out.y) / 2));
        if (half > 0 && 1 / half <= limit) sharpest = std::max(sharpest, 1 / half);
    };
    CGPoint start{0, 0}, current{0, 0}, arriving{0, 0}, leaving{0, 0};
    bool first = true;
    auto segment = [&](CGPoint in, CGPoint out) {
        if (in.x == 0 && in.y == 0) return;
        if (first) {
            leaving = in, first = false;
        } else {
            corner(arriving, in);
        }
        arriving = out;
    };
    for (const PathElement& e : device.elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
            case PathElement::Move:
                start = current = p[0];
                first = true;
                break;
            case PathElement::Line:
                segment(direction(current, {p[0]}), direction(current, {p[0]}));
                current = p[0];
                break;
            case PathElement::Quad:
                segment(direction(current, {p[0], p[1]}), direction(p[0], {p[1]}));
                current = p[1];
                break;
            case PathElement::Curve: {
                const CGPoint in = direction(current, {p[0], p[1], p[2]});
                CGPoint out = direction(p[1], {p[2]});
                if (out.x == 0 && out.y == 0) out = direction(p[0], {p[2]});
                if (out.x == 0 && out.y == 0) out = in;
                segment(in, out);
                current = p[2];
                break;
            }
            case PathElement::Close:
                segment(direction(current, {start}), direction(current, {start}));
                if (!first) corner(arriving, leaving);
                current = start;
                first = true;
                break;
        }
    }
    return sharpest;
}

}  // namespace

bool ContextState::NeedsOutline(const PathState& device) const {
    if (!cairoCtm_) return true;
    const double reach = gs.pen.width / 2 * MajorAxis(gs.ctm);
    if (!(reach <= kPenReach)) return true;
    CGAffineTransform inverse;
    if (gs.pen.join != CAIRO_LINE_JOIN_MITER || !(reach * gs.pen.miterLimit > 2 * kPenReach) ||
        !InverseOf(gs.ctm, inverse)) {
        return false;
    }
    return reach * SharpestMiter(device, inverse, gs.pen.miterLimit) > 2 * kPenReach;
}

void ContextState::LoadInto(cairo_t* target, const PathState& device, Shape shape, double range,
                            const CGRect* work) const {
    PathState brought;
    const PathState& within = WithinRange(device, range, shape != Shape::Stroke, cairo_get_tolerance(cr), brought);
    cairo_new_path(target);
    cairo_set_matrix(target, &base);
    AppendPath(target, within);
    if (cairoCtm_) {
        cairo_matrix_t full;
        const cairo_matrix_t user = MatrixOf(gs.ctm);
        cairo_matrix_multiply(&full, &user, &base);
        cairo_set_matrix(target, &full);
    }
    if (shape == Shape::Stroke) {
        SetPen(target, within,
               work != nullptr ? *work
                               : CGRect{{0, 0},
                                        {static_cast<double>(cairo_image_surface_get_width(surface)),
                                         static_cast<double>(cairo_image_surface_get_height(surface))}});
    }
}

void ContextState::LoadPath(const PathState& device, Shape shape) { LoadInto(cr, device, shape, kDeviceRange); }

PathState ContextState::Outline(const PathState& device) const {
    return StrokeOutline(device, gs.pen, gs.ctm, base, cairo_get_tolerance(cr),
                         CGSize{static_cast<double>(cairo_image_surface_get_width(surface)),
                                static_cast<double>(cairo_image_surface_get_height(surface))});
}

void ContextState::DrawPath(Shape shape, const PathState& device, cairo_pattern_t* source) {
    if (!CanDraw()) return;
    if (shape == Shape::Stroke && NeedsOutline(device)) {
        return DrawPath(Shape::Outline, Outline(device), source);
    }
    LoadInto(cr, device, shape, kDeviceRange);
    Draw(shape, source);
}

bool ContextState::StrokeContains(const PathState& device, CGPoint point) {
    if (!CanDraw() || !(gs.pen.width > 0)) return false;
    if (NeedsOutline(device)) {
        return FillContains(Outline(device), nullptr,
                            Apply(&gs.ctm, point), false);
    }
    // One cairo context per thread; one that failed is made again.
    thread_local struct Scratch {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = nullptr;
        ~Scratch() { Drop(); }
        void Drop() {
            if (cr != nullptr) cairo_destroy(cr);
            if (surface != nullptr) cairo_surface_destroy(surface);
            cr = nullptr, surface = nullptr;
        }
        cairo_t* Get() {
            if (cr != nullptr && cairo_status(cr) != CAIRO_STATUS_SUCCESS) Drop();
            if (cr == nullptr) {
                surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
                cr = cairo_create(surface);
            }
            return cr;
        }
    } scratch;
    cairo_t* s = scratch.Get();
    cairo_set_tolerance(s, cairo_get_tolerance(cr));
    // cairo works in full only near the point (its stroke of a hit test is
    // limited to the point's pixel), so the dashes are budgeted there.
    const CGPoint at = Apply(&gs.ctm, point);
    const CGRect work{{at.x - 1, at.y - 1}, {2, 2}};
    LoadInto(s, device, Shape::Stroke, kHitRange, &work);
    const bool inside = cairo_in_stroke(s, point.x, point.y);
    const bool failed = cairo_status(s) != CAIRO_STATUS_SUCCESS;
    cairo_new_path(s);
    if (failed) scratch.Drop();
    return inside && !failed;
}

}  // namespace platform::cg
