// Functions and shadings. A function keeps copies of the caller's domain,
// range and callback table; a shading is drawn as a cairo gradient whose
// stops sample the function's evaluate callback.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/cg/Colors.h"
#include "platform/cg/Context.h"
#include "platform/cg/DeviceSources.h"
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

// The shading's colours at kSamples evenly spaced points of its domain,
// device RGB with alpha (not premultiplied).
std::vector<RGBA> Stops(const ShadingState& shading) {
    const auto* function = As<FunctionState>(shading.function.Get());
    const auto* space = As<ColorSpaceState>(shading.space.Get());
    const size_t components = space->Components() + 1;
    double t0 = 0, t1 = 1;
    if (function->domain.size() >= 2) t0 = function->domain[0], t1 = function->domain[1];
    std::vector<RGBA> stops;
    for (int i = 0; i < kSamples; ++i) {
        const double offset = static_cast<double>(i) / (kSamples - 1);
        std::vector<double> values = function->Evaluate(t0 + offset * (t1 - t0), components);
        // A function without alpha in its range paints opaque.
        if (function->range.size() / 2 < components) values[components - 1] = 1;
        values.resize(components);
        stops.push_back(ColorState(shading.space, std::move(values)).AsRGBA());
    }
    return stops;
}

// The space cairo gets a shading's gradient in: the user space moved to the
// gradient's start and scaled so that the gradient spans about 1,024 units.
// pixman follows the gradient in 16.16 fixed point from the device pixels:
// given in user space under a CTM that scales by 2^40, a step of a pixel
// (2^-40 units) was 0 to it and the whole surface one colour; a gradient
// of about a thousand units keeps every step that changes its colour.
struct GradientSpace {
    CGPoint origin{0, 0};
    double scale = 1;
    // The map from the device pixels to this space.
    CGAffineTransform FromDevice(const CGAffineTransform& deviceToUser) const {
        const CGAffineTransform& m = deviceToUser;
        return {scale * m.a, scale * m.b, scale * m.c, scale * m.d, scale * (m.tx - origin.x),
                scale * (m.ty - origin.y)};
    }
};
GradientSpace SpaceOf(const ShadingState::Geometry& g) {
    double size = std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
    if (g.radial) size = std::max({size, g.startRadius, g.endRadius});
    const double scale = 1024 / size;
    return {g.start, size > 0 && std::isfinite(scale) && scale > 0 ? scale : 1};
}

cairo_pattern_t* Gradient(const ShadingState& shading, const std::vector<RGBA>& stops) {
    const auto& g = shading.geometry;
    const GradientSpace space = SpaceOf(g);
    const double ex = (g.end.x - g.start.x) * space.scale, ey = (g.end.y - g.start.y) * space.scale;
    cairo_pattern_t* pattern =
        g.radial ? cairo_pattern_create_radial(0, 0, g.startRadius * space.scale, ex, ey, g.endRadius * space.scale)
                 : cairo_pattern_create_linear(0, 0, ex, ey);
    cairo_matrix_t toPattern;
    cairo_matrix_init_scale(&toPattern, space.scale, space.scale);
    cairo_matrix_translate(&toPattern, -space.origin.x, -space.origin.y);
    cairo_pattern_set_matrix(pattern, &toPattern);
    for (size_t i = 0; i < stops.size(); ++i) {
        const RGBA& c = stops[i];
        cairo_pattern_add_color_stop_rgba(pattern, static_cast<double>(i) / (stops.size() - 1), c.r, c.g, c.b, c.a);
    }
    cairo_pattern_set_extend(pattern, shading.extendStart || shading.extendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    return pattern;
}

// Whether pixman can follow the gradient cairo gets of the shading (in its
// GradientSpace) from the device pixels. A CTM that scales by 1e-10 (ten
// billion units a pixel: the whole gradient inside a pixel) or one that
// lies billions of pixels from the gradient cannot be held: drawn by cairo,
// such a shading put the surface out of memory for good.
bool PixmanFollowsGradient(const ShadingState& shading, const CGAffineTransform& deviceToUser, double width,
                           double height) {
    const auto& g = shading.geometry;
    const GradientSpace space = SpaceOf(g);
    const double k = space.scale;
    if (!Finite((g.end.x - g.start.x) * k, (g.end.y - g.start.y) * k, g.startRadius * k, g.endRadius * k)) {
        return false;
    }
    const CGAffineTransform m = space.FromDevice(deviceToUser);
    return PixmanFollows(cairo_matrix_t{m.a, m.b, m.c, m.d, m.tx, m.ty}, width, height);
}

// Where a point lies along the gradient that cairo gets
// (Gradient), as pixman takes it: an axial shading's projection onto its
// axis; a radial one's largest t whose circle (centres and radii
// interpolated) passes through the point, its radius not negative. With
// neither end extended, a t within the ends; with either, any t (padded:
// ClipOneSide cuts back the side not extended). nullopt where the
// gradient paints nothing. The geometry and the point are in the
// gradient's space (GradientSpace), where squares neither vanish nor
// overflow (under a CTM that scales by 2^600 a user-space length squared
// was 0).
std::optional<double> ShadingAt(const ShadingState::Geometry& g, bool pad, CGPoint p) {
    auto take = [&](double t, double radius) { return std::isfinite(t) && radius >= 0 && (pad || (t >= 0 && t <= 1)); };
    const double cdx = g.end.x - g.start.x, cdy = g.end.y - g.start.y;
    const double pdx = p.x - g.start.x, pdy = p.y - g.start.y;
    if (!g.radial) {
        const double length = cdx * cdx + cdy * cdy;
        const double t = (pdx * cdx + pdy * cdy) / length;
        return length > 0 && take(t, 0) ? std::optional<double>(t) : std::nullopt;
    }
    const double dr = g.endRadius - g.startRadius;
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    const double b = pdx * cdx + pdy * cdy + g.startRadius * dr;
    const double c = pdx * pdx + pdy * pdy - g.startRadius * g.startRadius;
    auto radius = [&](double t) { return g.startRadius + t * dr; };
    if (a == 0) {
        const double t = c / (2 * b);
        return b != 0 && take(t, radius(t)) ? std::optional<double>(t) : std::nullopt;
    }
    const double discriminant = b * b - a * c;
    if (!(discriminant >= 0)) return std::nullopt;
    const double root = std::sqrt(discriminant);
    double larger = (b + root) / a, smaller = (b - root) / a;
    if (larger < smaller) std::swap(larger, smaller);
    if (take(larger, radius(larger))) return larger;
    if (take(smaller, radius(smaller))) return smaller;
    return std::nullopt;
}

// The shading sampled here at the centres of the box's device pixels
// (premultiplied ARGB32), its colour interpolated between the stops as
// pixman interpolates them.
cairo_surface_t* SampledShading(const ShadingState& shading, const std::vector<RGBA>& stops,
                                const CGAffineTransform& deviceToUser, PixelBox box) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(out);
    uint8_t* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    const double last = static_cast<double>(stops.size() - 1);
    // The gradient and the device pixels in its space.
    const auto& g = shading.geometry;
    const GradientSpace space = SpaceOf(g);
    const double k = space.scale;
    const ShadingState::Geometry gradient{g.radial, {0, 0}, g.startRadius * k,
                                          {(g.end.x - g.start.x) * k, (g.end.y - g.start.y) * k}, g.endRadius * k};
    const CGAffineTransform toGradient = space.FromDevice(deviceToUser);
    const bool pad = shading.extendStart || shading.extendEnd;
    for (int y = 0; y < box.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < box.width; ++x) {
            const auto t = ShadingAt(gradient, pad, Apply(&toGradient, {box.x + x + 0.5, box.y + y + 0.5}));
            if (!t) {
                row[x] = 0;
                continue;
            }
            const double at = std::clamp(*t, 0.0, 1.0) * last;
            const size_t i = std::min(static_cast<size_t>(at), stops.size() - 2);
            const double f = at - static_cast<double>(i);
            const RGBA& l = stops[i];
            const RGBA& r = stops[i + 1];
            const double alpha = l.a + (r.a - l.a) * f;
            auto level = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            row[x] = level(alpha) << 24 | level((l.r + (r.r - l.r) * f) * alpha) << 16 |
                     level((l.g + (r.g - l.g) * f) * alpha) << 8 | level((l.b + (r.b - l.b) * f) * alpha);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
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
        // The drawn pixels' corners in user space.
        const auto box = DrawnPixels(state);
        const auto deviceToUser = DeviceToUser(state);
        if (!box || !deviceToUser) return;
        double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
        for (const int x : {box->x, box->x + box->width}) {
            for (const int y : {box->y, box->y + box->height}) {
                const CGPoint corner = Apply(&*deviceToUser, {static_cast<double>(x), static_cast<double>(y)});
                x1 = std::min(x1, corner.x), y1 = std::min(y1, corner.y);
                x2 = std::max(x2, corner.x), y2 = std::max(y2, corner.y);
            }
        }
        // As far again as the pixels reach from the edge, in user units
        // (which may be 2^-600 of a pixel or 2^600 pixels).
        const double far = 2 * (std::hypot(x2 - x1, y2 - y1) + std::hypot(edge.x - x1, edge.y - y1));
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
        const auto deviceToUser = state->CanDraw() ? DeviceToUser(*state) : std::nullopt;
        if (!deviceToUser) return;
        const std::vector<RGBA> stops = Stops(*s);
        const double width = cairo_image_surface_get_width(state->surface);
        const double height = cairo_image_surface_get_height(state->surface);
        if (state->CairoCtm() && PixmanFollowsGradient(*s, *deviceToUser, width, height)) {
            cairo_pattern_t* pattern = Gradient(*s, stops);
            cairo_save(state->cr);
            ClipOneSide(*state, *s);
            cairo_new_path(state->cr);
            state->Draw(ContextState::Shape::Paint, pattern);
            cairo_restore(state->cr);
            cairo_pattern_destroy(pattern);
        } else if (const auto box = DrawnPixels(*state)) {
            // Sampled here, cut back as cairo's gradient is.
            if (cairo_surface_t* pixels = SampledShading(*s, stops, *deviceToUser, *box)) {
                cairo_save(state->cr);
                ClipOneSide(*state, *s);
                DrawDevicePixels(*state, nullptr, pixels, *box);
                cairo_restore(state->cr);
                cairo_surface_destroy(pixels);
            }
        }
        cairo_new_path(state->cr);
        state->Finish();
    });
    GuardedVoid([&] { state->Heal(); });
}

}  // extern "C"
