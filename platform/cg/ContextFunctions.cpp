// The context functions: each checks its reference and its values, then
// works on the cairo context and the state beside it.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Images.h"
#include "platform/cg/Paths.h"

using namespace platform::cg;
using Shape = ContextState::Shape;

namespace platform::cg {

ContextState* Drawable(CGContextRef c) noexcept {
    ContextState* s = As<ContextState>(c);
    return s != nullptr && s->CanDraw() ? s : nullptr;
}

CGContextRef NewContext(std::unique_ptr<ContextState> state) {
    if (!state->Usable()) return nullptr;
    return static_cast<CGContextRef>(NewObject(Kind::Context, std::move(state)));
}

}  // namespace platform::cg

namespace {

// Runs `f` on a usable context (state changes).
template <class F>
void With(CGContextRef c, F&& f) {
    ContextState* s = As<ContextState>(c);
    if (s == nullptr || !s->Usable()) return;
    GuardedVoid([&] { f(*s); });
}

// Runs `f` on a context that can draw (the CTM invertible): path building.
template <class F>
void Building(CGContextRef c, F&& f) {
    ContextState* s = Drawable(c);
    if (s == nullptr) return;
    GuardedVoid([&] { f(*s); });
}

// Runs a drawing call, then the bitmap copy and the picture's notice.
template <class F>
void Drawing(CGContextRef c, F&& f) {
    ContextState* s = As<ContextState>(c);
    if (s == nullptr || !s->Usable()) return;
    GuardedVoid([&] {
        if (s->CanDraw()) {
            f(*s);
        } else {
            cairo_new_path(s->cr);
        }
        s->Finish();
    });
}

template <class R, class F>
R Query(CGContextRef c, R failure, F&& f) {
    ContextState* s = As<ContextState>(c);
    if (s == nullptr || !s->Usable()) return failure;
    return Guarded<R>(failure, [&] { return f(*s); });
}

void AddRectTo(cairo_t* cr, CGRect r) { cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height); }

void AddEllipseTo(cairo_t* cr, CGRect rect) {
    struct Sink {
        cairo_t* cr;
        void Move(CGPoint p) { cairo_move_to(cr, p.x, p.y); }
        void Curve(CGPoint c1, CGPoint c2, CGPoint p) { cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, p.x, p.y); }
        void Close() { cairo_close_path(cr); }
    };
    EllipseCurves(rect, Sink{cr});
}

RGBA Clamped(double r, double g, double b, double a) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return {unit(r), unit(g), unit(b), unit(a)};
}

// A colour reference as device RGB; nullopt for anything else.
std::optional<RGBA> ColorOf(CGColorRef color) {
    const auto* c = As<ColorState>(color);
    if (c == nullptr) return std::nullopt;
    const RGBA rgba = c->AsRGBA();
    return Clamped(rgba.r, rgba.g, rgba.b, rgba.a);
}

// Fill or stroke in a colour reference. A pattern colour paints its
// pattern, its cells (when uncoloured) in the colour of its components; the
// model that a later uncoloured pattern reads is its base space's, or stays.
void SetColorWithColor(CGContextRef c, CGColorRef color, bool stroke) {
    const auto* colour = As<ColorState>(color);
    const auto rgba = ColorOf(color);
    if (colour == nullptr || !rgba) return;
    With(c, [&](ContextState& s) {
        const auto* space = As<ColorSpaceState>(colour->space.Get());
        if (space != nullptr && space->model == kCGColorSpaceModelPattern) {
            space = As<ColorSpaceState>(space->base.Get());
        }
        const CGColorSpaceModel model =
            space != nullptr ? space->model : (stroke ? s.gs.strokeModel : s.gs.fillModel);
        if (stroke) {
            s.gs.SetStroke(*rgba, model);
        } else {
            s.gs.SetFill(*rgba, model);
        }
        if (colour->pattern) {
            (stroke ? s.gs.strokePattern : s.gs.fillPattern) = colour->pattern;
            (stroke ? s.gs.strokePatternColor : s.gs.fillPatternColor) = *rgba;
        }
    });
}

CGAffineTransform Concat(const CGAffineTransform& first, const CGAffineTransform& then) {
    return CGAffineTransformConcat(first, then);
}

}  // namespace

extern "C" {

CGContextRef CGContextRetain(CGContextRef c) {
    return As<ContextState>(c) ? static_cast<CGContextRef>(RetainObject(c)) : nullptr;
}
void CGContextRelease(CGContextRef c) {
    if (As<ContextState>(c)) ReleaseObject(c);
}
void CGContextFlush(CGContextRef c) {
    With(c, [](ContextState& s) {
        cairo_surface_flush(s.surface);
        s.Finish();
    });
}
void CGContextSynchronize(CGContextRef c) { CGContextFlush(c); }
void CGContextSaveGState(CGContextRef c) {
    With(c, [](ContextState& s) { s.Save(); });
}
void CGContextRestoreGState(CGContextRef c) {
    With(c, [](ContextState& s) { s.Restore(); });
}

// --- transforms ---

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
    if (!Finite(t)) return;
    With(c, [&](ContextState& s) { s.SetCTM(Concat(t, s.gs.ctm)); });
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) { CGContextConcatCTM(c, {sx, 0, 0, sy, 0, 0}); }
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) { CGContextConcatCTM(c, {1, 0, 0, 1, tx, ty}); }
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
    if (!Finite(angle)) return;
    CGContextConcatCTM(c, {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0});
}
CGAffineTransform CGContextGetCTM(CGContextRef c) {
    return Query(c, CGAffineTransformIdentity, [](ContextState& s) { return s.gs.ctm; });
}
CGRect CGContextConvertRectToDeviceSpace(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return rect;
    return Query(c, rect, [&](ContextState& s) { return CGRectApplyAffineTransform(rect, s.gs.ctm); });
}
CGRect CGContextConvertRectToUserSpace(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return rect;
    return Query(c, rect,
                 [&](ContextState& s) { return CGRectApplyAffineTransform(rect, CGAffineTransformInvert(s.gs.ctm)); });
}
CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint point) {
    return Query(c, point, [&](ContextState& s) { return CGPointApplyAffineTransform(point, s.gs.ctm); });
}
CGPoint CGContextConvertPointToUserSpace(CGContextRef c, CGPoint point) {
    return Query(c, point,
                 [&](ContextState& s) { return CGPointApplyAffineTransform(point, CGAffineTransformInvert(s.gs.ctm)); });
}

// --- line style and flags ---

void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
    // Wider than cairo's coordinate range, a pen's round parts would need
    // more vertices than cairo can count.
    if (!Finite(width) || width < 0 || width > 8e6) return;
    With(c, [&](ContextState& s) { cairo_set_line_width(s.cr, width); });
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    if (cap < 0 || cap > 2) return;
    With(c, [&](ContextState& s) { cairo_set_line_cap(s.cr, kCaps[cap]); });
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    if (join < 0 || join > 2) return;
    With(c, [&](ContextState& s) { cairo_set_line_join(s.cr, kJoins[join]); });
}
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
    if (!Finite(limit)) return;
    With(c, [&](ContextState& s) { cairo_set_miter_limit(s.cr, limit); });
}
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
    if (!Finite(phase) || count > kMaxElements) return;
    With(c, [&](ContextState& s) {
        if (lengths == nullptr || count == 0) {
            cairo_set_dash(s.cr, nullptr, 0, 0);
            return;
        }
        // cairo refuses (and stops drawing for good) negative lengths or all
        // zeros: those are left out, as a solid line.
        double total = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!Finite(lengths[i]) || lengths[i] < 0) return;
            total += lengths[i];
        }
        if (total <= 0) {
            cairo_set_dash(s.cr, nullptr, 0, 0);
            return;
        }
        cairo_set_dash(s.cr, lengths, static_cast<int>(count), phase);
    });
}
void CGContextSetFlatness(CGContextRef c, CGFloat flatness) {
    if (!Finite(flatness) || flatness <= 0) return;
    With(c, [&](ContextState& s) {
        s.gs.flatness = flatness;
        s.ApplyFlags();
    });
}
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
    if (std::isnan(alpha)) return;
    With(c, [&](ContextState& s) { s.gs.alpha = std::clamp(alpha, 0.0, 1.0); });
}
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
    if (mode < kCGBlendModeNormal || mode > kCGBlendModePlusLighter) return;
    With(c, [&](ContextState& s) { s.gs.blend = mode; });
}
void CGContextSetRenderingIntent(CGContextRef c, CGColorRenderingIntent intent) {
    if (intent < kCGRenderingIntentDefault || intent > kCGRenderingIntentSaturation) return;
    With(c, [&](ContextState& s) { s.gs.intent = intent; });
}
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias) {
    With(c, [&](ContextState& s) {
        s.gs.antialias = shouldAntialias;
        s.ApplyFlags();
    });
}
void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing) {
    With(c, [&](ContextState& s) {
        s.gs.allowsAntialiasing = allowsAntialiasing;
        s.ApplyFlags();
    });
}
void CGContextSetShouldSmoothFonts(CGContextRef c, bool shouldSmoothFonts) {
    With(c, [&](ContextState& s) { s.gs.smoothFonts = shouldSmoothFonts; });
}
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
    if (quality < kCGInterpolationDefault || quality > kCGInterpolationMedium) return;
    With(c, [&](ContextState& s) { s.gs.interpolation = quality; });
}
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
    return Query(c, CGInterpolationQuality{kCGInterpolationDefault}, [](ContextState& s) { return s.gs.interpolation; });
}

// --- path building ---

void CGContextBeginPath(CGContextRef c) {
    With(c, [](ContextState& s) { cairo_new_path(s.cr); });
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Building(c, [&](ContextState& s) { cairo_move_to(s.cr, x, y); });
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Building(c, [&](ContextState& s) { cairo_line_to(s.cr, x, y); });
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
    if (!Finite(cp1x, cp1y, cp2x, cp2y, x, y)) return;
    Building(c, [&](ContextState& s) { cairo_curve_to(s.cr, cp1x, cp1y, cp2x, cp2y, x, y); });
}
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (!Finite(cpx, cpy, x, y)) return;
    Building(c, [&](ContextState& s) {
        PathState quad;
        double cx = cpx, cy = cpy;
        if (cairo_has_current_point(s.cr)) cairo_get_current_point(s.cr, &cx, &cy);
        quad.MoveTo({cx, cy});
        quad.QuadTo({cpx, cpy}, {x, y});
        quad.elements.erase(quad.elements.begin());
        if (!cairo_has_current_point(s.cr)) cairo_move_to(s.cr, cx, cy);
        AppendPath(s.cr, quad);
    });
}
void CGContextClosePath(CGContextRef c) {
    Building(c, [](ContextState& s) { cairo_close_path(s.cr); });
}
void CGContextAddRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Building(c, [&](ContextState& s) { AddRectTo(s.cr, rect); });
}
void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    Building(c, [&](ContextState& s) {
        for (size_t i = 0; i < count; ++i) {
            if (Finite(rects[i])) AddRectTo(s.cr, rects[i]);
        }
    });
}
void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count) {
    if (points == nullptr || count == 0 || count > kMaxElements) return;
    for (size_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return;
    }
    Building(c, [&](ContextState& s) {
        cairo_move_to(s.cr, points[0].x, points[0].y);
        for (size_t i = 1; i < count; ++i) cairo_line_to(s.cr, points[i].x, points[i].y);
    });
}
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Building(c, [&](ContextState& s) { AddEllipseTo(s.cr, rect); });
}
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
    if (!Finite(x, y, radius, startAngle, endAngle) || radius < 0) return;
    const double end = ArcEnd(startAngle, endAngle, clockwise != 0);
    Building(c, [&](ContextState& s) {
        cairo_matrix_t m;
        cairo_get_matrix(s.cr, &m);
        if (ArcTooLarge(radius, m.xx, m.yx, m.xy, m.yy)) return;
        if (clockwise) {
            cairo_arc_negative(s.cr, x, y, radius, startAngle, end);
        } else {
            cairo_arc(s.cr, x, y, radius, startAngle, end);
        }
    });
}
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (!Finite(x1, y1, x2, y2, radius) || radius < 0) return;
    Building(c, [&](ContextState& s) {
        PathState arc;
        if (cairo_has_current_point(s.cr)) {
            double cx, cy;
            cairo_get_current_point(s.cr, &cx, &cy);
            arc.MoveTo({cx, cy});
        }
        const bool had = arc.hasCurrent;
        AddArcToPoint(arc, nullptr, {x1, y1}, {x2, y2}, radius);
        if (had) arc.elements.erase(arc.elements.begin());
        AppendPath(s.cr, arc);
    });
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr) return;
    Building(c, [&](ContextState& s) { AppendPath(s.cr, *p); });
}
void CGContextReplacePathWithStrokedPath(CGContextRef c) {
    Building(c, [](ContextState& s) { ReplacePathWithStroke(s.cr); });
}
bool CGContextIsPathEmpty(CGContextRef c) {
    return Query(c, true, [](ContextState& s) { return !cairo_has_current_point(s.cr); });
}
CGPoint CGContextGetPathCurrentPoint(CGContextRef c) {
    return Query(c, CGPointZero, [](ContextState& s) {
        CGPoint p{0, 0};
        if (s.CanDraw() && cairo_has_current_point(s.cr)) cairo_get_current_point(s.cr, &p.x, &p.y);
        return p;
    });
}
CGRect CGContextGetPathBoundingBox(CGContextRef c) {
    return Query(c, CGRectNull, [](ContextState& s) {
        if (!s.CanDraw() || !cairo_has_current_point(s.cr)) return CGRectNull;
        double x1, y1, x2, y2;
        cairo_path_extents(s.cr, &x1, &y1, &x2, &y2);
        return CGRect{{x1, y1}, {x2 - x1, y2 - y1}};
    });
}
bool CGContextPathContainsPoint(CGContextRef c, CGPoint point, CGPathDrawingMode mode) {
    if (!Finite(point)) return false;
    return Query(c, false, [&](ContextState& s) {
        if (!s.CanDraw()) return false;
        const cairo_fill_rule_t rule = cairo_get_fill_rule(s.cr);
        bool inside = false;
        if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) {
            inside = cairo_in_stroke(s.cr, point.x, point.y);
        }
        if (!inside && mode != kCGPathStroke) {
            const bool eo = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
            cairo_set_fill_rule(s.cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            inside = cairo_in_fill(s.cr, point.x, point.y);
        }
        cairo_set_fill_rule(s.cr, rule);
        return inside;
    });
}

// --- painting ---

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
    if (mode < kCGPathFill || mode > kCGPathEOFillStroke) return;
    Drawing(c, [&](ContextState& s) {
        if (mode == kCGPathStroke) return s.Draw(Shape::Stroke);
        const Shape fill = (mode == kCGPathEOFill || mode == kCGPathEOFillStroke) ? Shape::EOFill : Shape::Fill;
        if (mode == kCGPathFill || mode == kCGPathEOFill) return s.Draw(fill);
        cairo_path_t* path = cairo_copy_path(s.cr);
        s.Draw(fill);
        cairo_append_path(s.cr, path);
        cairo_path_destroy(path);
        s.Draw(Shape::Stroke);
    });
}
void CGContextFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathFill); }
void CGContextEOFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathEOFill); }
void CGContextStrokePath(CGContextRef c) { CGContextDrawPath(c, kCGPathStroke); }

void CGContextFillRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        AddRectTo(s.cr, rect);
        s.Draw(Shape::Fill);
    });
}
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        for (size_t i = 0; i < count; ++i) {
            if (Finite(rects[i])) AddRectTo(s.cr, rects[i]);
        }
        s.Draw(Shape::Fill);
    });
}
void CGContextStrokeRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        AddRectTo(s.cr, rect);
        s.Draw(Shape::Stroke);
    });
}
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width) {
    if (!Finite(rect) || !Finite(width) || width < 0 || width > 8e6) return;
    Drawing(c, [&](ContextState& s) {
        const double saved = cairo_get_line_width(s.cr);
        cairo_set_line_width(s.cr, width);
        cairo_new_path(s.cr);
        AddRectTo(s.cr, rect);
        s.Draw(Shape::Stroke);
        cairo_set_line_width(s.cr, saved);
    });
}
void CGContextClearRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        cairo_save(s.cr);
        cairo_new_path(s.cr);
        AddRectTo(s.cr, rect);
        cairo_set_operator(s.cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(s.cr);
        cairo_restore(s.cr);
    });
}
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        AddEllipseTo(s.cr, rect);
        s.Draw(Shape::Fill);
    });
}
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        AddEllipseTo(s.cr, rect);
        s.Draw(Shape::Stroke);
    });
}
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count) {
    if (points == nullptr || count > kMaxElements) return;
    Drawing(c, [&](ContextState& s) {
        cairo_new_path(s.cr);
        for (size_t i = 0; i + 1 < count; i += 2) {
            if (!Finite(points[i]) || !Finite(points[i + 1])) continue;
            cairo_move_to(s.cr, points[i].x, points[i].y);
            cairo_line_to(s.cr, points[i + 1].x, points[i + 1].y);
        }
        s.Draw(Shape::Stroke);
    });
}

// --- clipping ---

void CGContextClip(CGContextRef c) {
    With(c, [](ContextState& s) {
        if (!s.CanDraw()) return cairo_new_path(s.cr);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(s.cr);
    });
}
void CGContextEOClip(CGContextRef c) {
    With(c, [](ContextState& s) {
        if (!s.CanDraw()) return cairo_new_path(s.cr);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(s.cr);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
    });
}
void CGContextClipToRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    Building(c, [&](ContextState& s) {
        // The current path is kept.
        cairo_path_t* path = cairo_copy_path(s.cr);
        cairo_new_path(s.cr);
        for (size_t i = 0; i < count; ++i) {
            if (Finite(rects[i])) AddRectTo(s.cr, rects[i]);
        }
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(s.cr);
        cairo_append_path(s.cr, path);
        cairo_path_destroy(path);
    });
}
void CGContextClipToRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    CGContextClipToRects(c, &rect, 1);
}
CGRect CGContextGetClipBoundingBox(CGContextRef c) {
    return Query(c, CGRectNull, [](ContextState& s) {
        if (!s.CanDraw()) return CGRectNull;
        double x1, y1, x2, y2;
        cairo_clip_extents(s.cr, &x1, &y1, &x2, &y2);
        return CGRect{{x1, y1}, {x2 - x1, y2 - y1}};
    });
}

// --- colours ---

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) { SetColorWithColor(c, color, false); }
void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) { SetColorWithColor(c, color, true); }
void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    With(c, [&](ContextState& s) { s.gs.SetFill(Clamped(red, green, blue, alpha), kCGColorSpaceModelRGB); });
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    With(c, [&](ContextState& s) { s.gs.SetStroke(Clamped(red, green, blue, alpha), kCGColorSpaceModelRGB); });
}
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
    With(c, [&](ContextState& s) { s.gs.SetFill(Clamped(gray, gray, gray, alpha), kCGColorSpaceModelMonochrome); });
}
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
    With(c, [&](ContextState& s) { s.gs.SetStroke(Clamped(gray, gray, gray, alpha), kCGColorSpaceModelMonochrome); });
}

// --- shadows and layers ---

void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color) {
    if (!Finite(offset.width, offset.height, blur) || blur < 0) return;
    const auto rgba = color != nullptr ? ColorOf(color) : std::nullopt;
    if (color != nullptr && !rgba) return;
    With(c, [&](ContextState& s) {
        s.gs.shadow = color != nullptr;
        s.gs.shadowOffset = offset;
        s.gs.shadowBlur = blur;
        if (rgba) s.gs.shadowColor = *rgba;
    });
}
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur) {
    if (!Finite(offset.width, offset.height, blur) || blur < 0) return;
    With(c, [&](ContextState& s) {
        s.gs.shadow = true;
        s.gs.shadowOffset = offset;
        s.gs.shadowBlur = blur;
        s.gs.shadowColor = {0, 0, 0, 1.0 / 3};
    });
}

void CGContextBeginTransparencyLayer(CGContextRef c, CFDictionaryRef) {
    With(c, [](ContextState& s) { s.BeginLayer(); });
}
void CGContextEndTransparencyLayer(CGContextRef c) {
    Drawing(c, [](ContextState& s) { s.EndLayer(); });
}

// --- text state ---

void CGContextSetFont(CGContextRef c, CGFontRef font) {
    if (font != nullptr && StateOf(font, Kind::Font) == nullptr) return;
    With(c, [&](ContextState& s) { s.gs.font = Held(font); });
}
void CGContextSetFontSize(CGContextRef c, CGFloat size) {
    if (!Finite(size)) return;
    With(c, [&](ContextState& s) { s.gs.fontSize = size; });
}
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
    if (!Finite(t)) return;
    With(c, [&](ContextState& s) { s.textMatrix = t; });
}
CGAffineTransform CGContextGetTextMatrix(CGContextRef c) {
    return Query(c, CGAffineTransformIdentity, [](ContextState& s) { return s.textMatrix; });
}
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    With(c, [&](ContextState& s) { s.textPosition = {x, y}; });
}
CGPoint CGContextGetTextPosition(CGContextRef c) {
    return Query(c, CGPointZero, [](ContextState& s) { return s.textPosition; });
}

// --- images ---

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
    const auto* img = As<ImageState>(image);
    if (img == nullptr || !Finite(rect)) return;
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width == 0 || r.size.height == 0) return;
    Drawing(c, [&](ContextState& s) {
        cairo_surface_t* surface = img->Surface();
        if (surface == nullptr) return;
        cairo_surface_t* painted = nullptr;
        if (img->isMask) {
            // An image mask paints the fill colour where it covers.
            painted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(img->width),
                                                 static_cast<int>(img->height));
            cairo_t* p = cairo_create(painted);
            cairo_set_source_rgba(p, s.gs.fill.r, s.gs.fill.g, s.gs.fill.b, s.gs.fill.a);
            cairo_mask_surface(p, surface, 0, 0);
            cairo_destroy(p);
            surface = painted;
        }
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        // Pattern space is the image's pixels, first row on top: the rect's
        // top-left corner is pixel (0, 0).
        cairo_matrix_t m;
        cairo_matrix_init(&m, r.size.width / static_cast<double>(img->width), 0, 0,
                          -r.size.height / static_cast<double>(img->height), r.origin.x,
                          r.origin.y + r.size.height);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, s.ImageFilter());
        cairo_new_path(s.cr);
        AddRectTo(s.cr, r);
        s.Draw(Shape::Fill, pattern);
        cairo_pattern_destroy(pattern);
        if (painted != nullptr) cairo_surface_destroy(painted);
    });
}

}  // extern "C"
