// Functions and shadings. A function keeps copies of the caller's domain,
// range and callback table; a shading is drawn as a cairo gradient whose
// stops sample the function's evaluate callback.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cg/Colors.h"
#include "platform/cg/Context.h"
#include "platform/cg/Drawing.h"
#include "platform/cg/Shadings.h"

namespace platform::cg {

FunctionState::~FunctionState() {
    // The caller's C code: it must not throw into us.
    if (callbacks.releaseInfo != nullptr) callbacks.releaseInfo(info);
}

std::vector<double> FunctionState::Evaluate(double input, size_t outputs) const {
    std::vector<double> out(std::max(outputs, range.size() / 2), 0.0);
    if (callbacks.evaluate == nullptr) return out;
    if (domain.size() >= 2) input = std::clamp(input, std::min(domain[0], domain[1]), std::max(domain[0], domain[1]));
    // Room for every input the function declares, the first one set.
    std::vector<double> in(std::max<size_t>(1, domain.size() / 2), 0.0);
    in[0] = input;
    callbacks.evaluate(info, in.data(), out.data());
    // The caller's values are not trusted to be numbers.
    for (double& v : out) {
        if (!std::isfinite(v)) v = 0;
    }
    for (size_t i = 0; i + 1 < range.size() && i / 2 < out.size(); i += 2) {
        out[i / 2] = std::clamp(out[i / 2], std::min(range[i], range[i + 1]), std::max(range[i], range[i + 1]));
    }
    return out;
}

}  // namespace platform::cg

using namespace platform::cg;

namespace {

// Stops per gradient: a step of 1/255 of the domain keeps the sampled
// gradient within a level of the function's own values.
constexpr int kSamples = 256;

void* NewShading(CGColorSpaceRef space, CGFunctionRef function, ShadingState::Geometry geometry, bool extendStart,
                 bool extendEnd) {
    if (As<ColorSpaceState>(space) == nullptr || As<FunctionState>(function) == nullptr) return nullptr;
    return Guarded<void*>(nullptr, [&] {
        return Make<ShadingState>(Held(space), Held(function), geometry, extendStart, extendEnd);
    });
}

cairo_pattern_t* Gradient(const ShadingState& shading) {
    const auto& g = shading.geometry;
    cairo_pattern_t* pattern = g.radial ? cairo_pattern_create_radial(g.start.x, g.start.y, g.startRadius, g.end.x,
                                                                      g.end.y, g.endRadius)
                                        : cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    const auto* function = As<FunctionState>(shading.function.Get());
    const auto* space = As<ColorSpaceState>(shading.space.Get());
    const size_t components = space->Components() + 1;
    double t0 = 0, t1 = 1;
    if (function->domain.size() >= 2) t0 = function->domain[0], t1 = function->domain[1];
    for (int i = 0; i < kSamples; ++i) {
        const double offset = static_cast<double>(i) / (kSamples - 1);
        std::vector<double> values = function->Evaluate(t0 + offset * (t1 - t0), components);
        // A function without alpha in its range paints opaque.
        if (function->range.size() / 2 < components) values[components - 1] = 1;
        values.resize(components);
        const RGBA c = ColorState(shading.space, std::move(values)).AsRGBA();
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
    }
    cairo_pattern_set_extend(pattern, shading.extendStart || shading.extendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    return pattern;
}

// With one side extended only, cairo's padding is cut back on the other
// side: for an axial shading the half-plane beyond that end, for a radial
// one the outside of the end circle (or the inside of the start circle).
// The clip is made in device space and brought within cairo's range, like
// any path the context draws (the shading's points may lie anywhere).
void ClipOneSide(ContextState& state, const ShadingState& shading) {
    const auto& g = shading.geometry;
    if (shading.extendStart == shading.extendEnd) return;
    const CGAffineTransform* ctm = state.Ctm();
    PathState region;
    bool evenOdd = false;
    if (g.radial) {
        const bool end = !shading.extendEnd;
        const CGPoint centre = end ? g.end : g.start;
        const double radius = end ? g.endRadius : g.startRadius;
        if (!end) {
            // Everything but the inside of the start circle.
            evenOdd = true;
            AddRect(region, nullptr, CGRect{{-kDeviceRange, -kDeviceRange}, {2 * kDeviceRange, 2 * kDeviceRange}});
        }
        EditFinite(region, [&](PathState& p) {
            AddArc(p, ctm, centre.x, centre.y, radius, 0, 2 * M_PI, false, state.Arcs());
            p.Close();
        });
    } else {
        const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
        const double length = std::hypot(dx, dy);
        if (!(length > 0) || !Finite(length)) return;
        // The kept side of the line through the end that is not extended,
        // as far as the clip reaches.
        const CGPoint edge = shading.extendEnd ? g.start : g.end;
        const double sign = shading.extendEnd ? 1 : -1;
        const double ux = sign * dx / length, uy = sign * dy / length;
        double x1, y1, x2, y2;
        cairo_clip_extents(state.cr, &x1, &y1, &x2, &y2);
        const double far = std::hypot(x2 - x1, y2 - y1) + std::hypot(edge.x - x1, edge.y - y1) + 1;
        EditFinite(region, [&](PathState& p) {
            p.MoveTo(Apply(ctm, {edge.x - uy * far, edge.y + ux * far}));
            p.LineTo(Apply(ctm, {edge.x + ux * far - uy * far, edge.y + uy * far + ux * far}));
            p.LineTo(Apply(ctm, {edge.x + ux * far + uy * far, edge.y + uy * far - ux * far}));
            p.LineTo(Apply(ctm, {edge.x + uy * far, edge.y - ux * far}));
            p.Close();
        });
    }
    state.LoadPath(region, ContextState::Shape::Fill);
    cairo_set_fill_rule(state.cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(state.cr);
}

}  // namespace

extern "C" {

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks) {
    if (callbacks == nullptr || (domain == nullptr && domainDimension > 0) ||
        (range == nullptr && rangeDimension > 0) || domainDimension > kMaxElements || rangeDimension > kMaxElements) {
        return nullptr;
    }
    return static_cast<CGFunctionRef>(Guarded<void*>(nullptr, [&] {
        auto state = std::make_unique<FunctionState>();
        state->info = info;
        if (domain != nullptr) state->domain.assign(domain, domain + 2 * domainDimension);
        if (range != nullptr) state->range.assign(range, range + 2 * rangeDimension);
        state->callbacks = *callbacks;
        return NewObject(Kind::Function, std::move(state));
    }));
}

CGFunctionRef CGFunctionRetain(CGFunctionRef function) {
    return As<FunctionState>(function) ? static_cast<CGFunctionRef>(RetainObject(function)) : nullptr;
}
void CGFunctionRelease(CGFunctionRef function) {
    if (As<FunctionState>(function)) ReleaseObject(function);
}

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
    if (!Finite(start) || !Finite(end)) return nullptr;
    return static_cast<CGShadingRef>(NewShading(space, function, {false, start, 0, end, 0}, extendStart, extendEnd));
}

CGShadingRef CGShadingCreateRadial(CGColorSpaceRef space, CGPoint start, CGFloat startRadius, CGPoint end,
                                   CGFloat endRadius, CGFunctionRef function, bool extendStart, bool extendEnd) {
    if (!Finite(start) || !Finite(end) || !Finite(startRadius, endRadius) || startRadius < 0 || endRadius < 0) {
        return nullptr;
    }
    return static_cast<CGShadingRef>(
        NewShading(space, function, {true, start, startRadius, end, endRadius}, extendStart, extendEnd));
}

CGShadingRef CGShadingRetain(CGShadingRef shading) {
    return As<ShadingState>(shading) ? static_cast<CGShadingRef>(RetainObject(shading)) : nullptr;
}
void CGShadingRelease(CGShadingRef shading) {
    if (As<ShadingState>(shading)) ReleaseObject(shading);
}

void CGContextDrawShading(CGContextRef c, CGShadingRef shading) {
    const auto* s = As<ShadingState>(shading);
    if (s == nullptr) return;
    ContextState* state = As<ContextState>(c);
    if (state == nullptr || !state->Heal()) return;
    // Drawing a shading leaves the current path (the context's) alone.
    GuardedVoid([&] {
        if (!state->CairoCtm()) return;
        cairo_pattern_t* pattern = Gradient(*s);
        cairo_save(state->cr);
        ClipOneSide(*state, *s);
        cairo_new_path(state->cr);
        state->Draw(ContextState::Shape::Paint, pattern);
        cairo_restore(state->cr);
        cairo_new_path(state->cr);
        cairo_pattern_destroy(pattern);
        state->Finish();
    });
    GuardedVoid([&] { state->Heal(); });
}

}  // extern "C"
