// Paths for another library (PathExchange.h): their elements (CGPathApply),
// a flattened copy, and a path loaded into that library's cairo context by
// a context of this library made for the call, so that the pen and the
// tolerance go through the same setters and the path through the same
// range, pen and dash limits as a CGContext's own drawing.
#include "platform/cg/PathExchange.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Drawing.h"
#include "platform/cg/Paths.h"

namespace platform::cg {

namespace {

// The most lines a flattened path's curves get in all (each a message to
// the AppKit path that asked: a million took a second).
constexpr double kFlatLines = 1 << 16;

struct Cubic {
    CGPoint a, b, c, d;
};

CGPoint Lerp(CGPoint p, CGPoint q, double t) { return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}; }

// The path's curves as cubics, scaled by 2^-exponent (exactly) so that every
// co-ordinate lies within 1: differences and second differences of far
// points neither overflow nor lose the curve.
std::vector<Cubic> ScaledCurves(const PathState& path, int exponent) {
    std::vector<Cubic> curves;
    auto scaled = [&](CGPoint p) { return CGPoint{std::ldexp(p.x, -exponent), std::ldexp(p.y, -exponent)}; };
    CGPoint start{0, 0}, current{0, 0};
    for (const PathElement& e : path.elements) {
        switch (e.type) {
            case PathElement::Move:
                start = current = scaled(e.points[0]);
                break;
            case PathElement::Line:
                current = scaled(e.points[0]);
                break;
            case PathElement::Quad: {
                CGPoint c[2];
                const CGPoint end = scaled(e.points[1]);
                QuadAsCubic(current, scaled(e.points[0]), end, c);
                curves.push_back({current, c[0], c[1], end});
                current = end;
                break;
            }
            case PathElement::Curve: {
                const CGPoint end = scaled(e.points[2]);
                curves.push_back({current, scaled(e.points[0]), scaled(e.points[1]), end});
                current = end;
                break;
            }
            case PathElement::Close:
                current = start;
                break;
        }
    }
    return curves;
}

// The lines each curve gets: Wang's bound, ceil(sqrt(3/4 L / tolerance))
// with L the largest second difference of the control points, within the
// path's budget.
std::vector<double> LinesPerCurve(const std::vector<Cubic>& curves, int exponent, double tolerance) {
    std::vector<double> lines;
    double total = 0;
    for (const Cubic& q : curves) {
        const double l = std::max(std::hypot(q.a.x - 2 * q.b.x + q.c.x, q.a.y - 2 * q.b.y + q.c.y),
                                  std::hypot(q.b.x - 2 * q.c.x + q.d.x, q.b.y - 2 * q.c.y + q.d.y));
        const double wanted = std::sqrt(0.75 * l / tolerance) * std::exp2(exponent * 0.5);
        const double n = std::isfinite(wanted) ? std::clamp(std::ceil(wanted), 1.0, kFlatLines) : kFlatLines;
        lines.push_back(n);
        total += n;
    }
    if (total > kFlatLines) {
        for (double& n : lines)
            n = std::max(1.0, std::floor(n * kFlatLines / total));
    }
    return lines;
}

PathState Flattened(const PathState& path, double tolerance) {
    double most = 0;
    for (const PathElement& e : path.elements) {
        for (int i = 0; i < PointCount(e.type); ++i)
            most = std::max({most, std::abs(e.points[i].x), std::abs(e.points[i].y)});
    }
    int exponent = 0;
    std::frexp(most, &exponent);
    const std::vector<Cubic> curves = ScaledCurves(path, exponent);
    const std::vector<double> lines = LinesPerCurve(curves, exponent, tolerance);
    PathState flat;
    size_t curve = 0;
    for (const PathElement& e : path.elements) {
        switch (e.type) {
            case PathElement::Move:
                flat.MoveTo(e.points[0]);
                break;
            case PathElement::Line:
                flat.LineTo(e.points[0]);
                break;
            case PathElement::Close:
                flat.Close();
                break;
            case PathElement::Quad:
            case PathElement::Curve: {
                const Cubic& q = curves[curve];
                const auto n = static_cast<int>(lines[curve]);
                ++curve;
                for (int i = 1; i < n; ++i) {
                    const double t = static_cast<double>(i) / n;
                    const CGPoint ab = Lerp(q.a, q.b, t), bc = Lerp(q.b, q.c, t), cd = Lerp(q.c, q.d, t);
                    const CGPoint p = Lerp(Lerp(ab, bc, t), Lerp(bc, cd, t), t);
                    flat.LineTo({std::ldexp(p.x, exponent), std::ldexp(p.y, exponent)});
                }
                flat.LineTo(e.points[e.type == PathElement::Curve ? 2 : 1]);
                break;
            }
        }
    }
    return flat;
}

// The size of the device under a foreign cairo context: its image's, else
// as far as its clip reaches.
CGSize DeviceSize(cairo_t* cr) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        return {static_cast<double>(cairo_image_surface_get_width(target)),
                static_cast<double>(cairo_image_surface_get_height(target))};
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_user_to_device(cr, &x1, &y1);
    cairo_user_to_device(cr, &x2, &y2);
    constexpr double kLargest = 32767;
    return {std::clamp(std::max(x1, x2), 1.0, kLargest), std::clamp(std::max(y1, y2), 1.0, kLargest)};
}

}  // namespace

bool ContextState::LoadForeign(cairo_t* target, const PathState& device, Shape shape, CGSize size) const {
    const CGRect work{{0, 0}, size};
    if (shape == Shape::Stroke && NeedsOutline(device)) {
        const PathState outline = StrokeOutline(device, gs.pen, gs.ctm, base, cairo_get_tolerance(cr), size);
        LoadInto(target, outline, Shape::Fill, kDeviceRange, &work);
        return true;
    }
    LoadInto(target, device, shape, kDeviceRange, &work);
    return false;
}

}  // namespace platform::cg

using namespace platform::cg;

extern "C" {

void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || function == nullptr) return;
    // A copy: the function may edit the path it is handed.
    const std::vector<PathElement> elements = p->elements;
    for (const PathElement& e : elements) {
        CGPoint points[3] = {e.points[0], e.points[1], e.points[2]};
        static constexpr CGPathElementType kTypes[] = {kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                                       kCGPathElementAddQuadCurveToPoint, kCGPathElementAddCurveToPoint,
                                                       kCGPathElementCloseSubpath};
        const CGPathElement element{kTypes[e.type], points};
        function(info, &element);
    }
}

CGPathRef hostbind_cg_path_create_flattened(CGPathRef path, CGFloat flatness) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr) return nullptr;
    const double tolerance = flatness > 0 && std::isfinite(flatness) ? flatness : 0.6;
    return Guarded<CGPathRef>(nullptr,
                              [&] { return static_cast<CGPathRef>(Make<PathState>(Flattened(*p, tolerance))); });
}

int hostbind_cg_cairo_load_path(cairo_t* cr, CGPathRef path, int shape) {
    if (cr == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return -1;
    cairo_new_path(cr);
    const PathState* p = As<PathState>(path);
    if (p == nullptr || shape < hostbind_cg_shape_fill || shape > hostbind_cg_shape_eoclip) return -1;
    return Guarded<int>(-1, [&] {
        auto made = std::make_unique<ContextState>(cairo_get_target(cr), 0);
        cairo_get_matrix(cr, &made->base);
        made->SetCTM(CGAffineTransformIdentity);
        const Held context = Held::Adopt(NewContext(std::move(made)));
        const auto c = static_cast<CGContextRef>(context.Get());
        ContextState* state = As<ContextState>(c);
        if (state == nullptr) return -1;
        // The pen and tolerance the foreign context holds, through the
        // setters: a number they refuse leaves CoreGraphics's default.
        CGContextSetLineWidth(c, cairo_get_line_width(cr));
        CGContextSetLineCap(c, static_cast<CGLineCap>(cairo_get_line_cap(cr)));
        CGContextSetLineJoin(c, static_cast<CGLineJoin>(cairo_get_line_join(cr)));
        CGContextSetMiterLimit(c, cairo_get_miter_limit(cr));
        const int dashes = cairo_get_dash_count(cr);
        if (dashes > 0) {
            std::vector<double> lengths(static_cast<size_t>(dashes));
            double offset = 0;
            cairo_get_dash(cr, lengths.data(), &offset);
            CGContextSetLineDash(c, offset, lengths.data(), lengths.size());
        }
        CGContextSetFlatness(c, cairo_get_tolerance(cr));
        cairo_set_tolerance(cr, cairo_get_tolerance(state->cr));
        using Shape = ContextState::Shape;
        static constexpr Shape kShapes[] = {Shape::Fill, Shape::EOFill, Shape::Stroke, Shape::Fill, Shape::EOFill};
        return state->LoadForeign(cr, *p, kShapes[shape], DeviceSize(cr)) ? 1 : 0;
    });
}

}  // extern "C"
