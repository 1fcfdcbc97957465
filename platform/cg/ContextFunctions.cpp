// The context functions: each checks its reference and its values, then
// works on the cairo context and the state beside it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/cg/Context.h"
#include "platform/cg/Drawing.h"
#include "platform/cg/Images.h"
#include "platform/cg/Paths.h"

using namespace platform::cg;
using Shape = ContextState::Shape;

namespace platform::cg {

// Only looks at the context and replaces nothing: a cairo context that has failed gives nullptr
// here, while Live would try to heal it first. A CTM that cannot be inverted gives nullptr as
// well.
ContextState* Drawable(CGContextRef c) noexcept {
    ContextState* s = As<ContextState>(c);
    return s != nullptr && s->CanDraw() ? s : nullptr;
}

// A state whose cairo context or surface already failed is not wrapped: it is destroyed with the
// unique_ptr as the function returns, and the caller gets nullptr. The CTM is not asked about,
// since it does not bear on whether the context can be used later.
CGContextRef NewContext(std::unique_ptr<ContextState> state) {
    if (!state->Usable()) return nullptr;
    return static_cast<CGContextRef>(NewObject(Kind::Context, std::move(state)));
}

}  // namespace platform::cg

namespace {

// The context of a reference, its cairo context replaced first if it
// failed; nullptr for anything else, or when no cairo context can be made.
ContextState* Live(CGContextRef c) {
    ContextState* s = As<ContextState>(c);
    // The CTM plays no part here, on purpose of the callers: a state with a CTM that cannot be
    // inverted must still accept changes, or a restore could not bring the earlier CTM back.
    return s != nullptr && s->Heal() ? s : nullptr;
}

// Runs `f` on a usable context (state changes); a cairo context that the
// call left failed is replaced before the next.
template <class F>
void With(CGContextRef c, F&& f) {
    ContextState* s = Live(c);
    if (s == nullptr) return;
    // An early return in `f` leaves only the lambda, so the healing below still follows. It has a
    // guard of its own because it is a step apart from `f`, needed most when `f` went wrong.
    GuardedVoid([&] { f(*s); });
    GuardedVoid([&] { s->Heal(); });
}

// Runs `f` on a context that can draw (the CTM invertible): path building,
// through the CTM. An edit that makes a point no double holds adds
// nothing.
template <class F>
void Building(CGContextRef c, F&& f) {
    With(c, [&](ContextState& s) {
        // CanDraw comes first so that Ctm() is not nullptr inside `f`. The inner lambda ignores
        // the path it is handed because `f` reaches the same object as s.path; an `f` that edited
        // some other path would escape the check for finite points.
        if (s.CanDraw()) EditFinite(s.path, [&](PathState&) { f(s); });
    });
}

// Runs a drawing call, then the bitmap copy and the picture's notice; one
// that cannot draw (the CTM cannot be inverted) still uses up the path.
template <class F>
void Drawing(CGContextRef c, F&& f) {
    With(c, [&](ContextState& s) {
        if (s.CanDraw()) {
            f(s);
        } else {
            s.path.Clear();
        }
        // Whatever path the call left in cairo is dropped, so that it cannot join the next shape
        // loaded there. This and Finish also run when `f` returned early or was not called, so the
        // bitmap copy does not depend on which way a drawing call went.
        cairo_new_path(s.cr);
        s.Finish();
    });
}

template <class R, class F>
R Query(CGContextRef c, R failure, F&& f) {
    ContextState* s = Live(c);
    if (s == nullptr) return failure;
    // The answer is taken before healing, since a query may use cairo too and leave it in an error
    // state. R is deduced from `failure`, so the caller's failure value also fixes the type that
    // the lambda's result is converted to.
    const R answer = Guarded<R>(failure, [&] { return f(*s); });
    GuardedVoid([&] { s->Heal(); });
    return answer;
}

// A shape of its own (a rectangle, an ellipse, segments) in device space.
template <class F>
PathState OwnShape(const ContextState& s, F&& add) {
    // Starts empty, and stays empty when the edit gives a point that no double holds. That verdict
    // covers the whole shape, so callers that add several pieces wrap each one in an EditFinite of
    // its own and lose only the bad piece. Call it only when the context can draw; otherwise `add`
    // is handed nullptr for the CTM.
    PathState shape;
    EditFinite(shape, [&](PathState& p) { add(p, s.Ctm()); });
    return shape;
}

RGBA Clamped(double r, double g, double b, double a) {
    // NaN is caught before std::clamp, which would hand it back unchanged because its comparisons
    // are all false. Infinities need no such care. For example, (1.5, -0.2, NaN, 0.5) becomes (1,
    // 0, 0, 0.5), and a NaN alpha becomes fully transparent.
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
    // Both are checked before the context is touched, so a reference that is no colour leaves the
    // current colour and pattern as they were.
    if (colour == nullptr || !rgba) return;
    With(c, [&](ContextState& s) {
        // The model is that of the space the components belong to. A pattern space has none of its
        // own to offer, so its base is looked up instead; with no base, `space` becomes nullptr
        // and the model now in the state is carried over.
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
        // Must come after SetFill or SetStroke, which drop the pattern held so far. That drop is
        // what makes a plain colour end an earlier pattern; setting the pattern first would lose
        // it at once.
        if (colour->pattern) {
            (stroke ? s.gs.strokePattern : s.gs.fillPattern) = colour->pattern;
            (stroke ? s.gs.strokePatternColor : s.gs.fillPatternColor) = *rgba;
        }
    });
}

// Whether pixman (whose transforms are 16.16 fixed point) can follow a
// matrix from device pixels to an image's: scales of an image pixel spread
// over thousands of device pixels or thousands squeezed into one are not
// held (a 2-pixel image over 2e6 pixels showed one colour throughout).
bool PixmanHolds(const cairo_matrix_t& deviceToPixels) {
    // In 16.16 the smallest step is 1/65536, so 1/4096 is just 16 steps and anything smaller is
    // rounded coarsely. The image in the example above, 2 pixels over 2e6, needs a scale of 1e-6,
    // less than one step.
    constexpr double kSmallest = 1.0 / 4096, kLargest = 4096;
    for (const double e : {deviceToPixels.xx, deviceToPixels.yx, deviceToPixels.xy, deviceToPixels.yy}) {
        // Zero passes because an image drawn without rotation has two zero entries. The range test
        // is written negated so that a NaN entry, which fails both comparisons, is refused too;
        // the offsets below refuse NaN in the same way.
        if (e != 0 && !(std::abs(e) >= kSmallest && std::abs(e) <= kLargest)) return false;
    }
    return std::abs(deviceToPixels.x0) <= 16384 && std::abs(deviceToPixels.y0) <= 16384;
}

// The image's samples at the centres of the device pixels of `box` (x, y,
// width, height in cairo's device pixels), nearest or bilinear, the edges
// padded: an image pixman cannot scale, resampled here in doubles at no
// more pixels than the surface has.
cairo_surface_t* Resampled(cairo_surface_t* image, const cairo_matrix_t& deviceToPixels, const int box[4],
                           bool nearest) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box[2], box[3]);
    // cairo reports failure through the surface's status and still returns an object, which is
    // destroyed as usual. On success the caller owns the surface returned.
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // Reading the bytes directly requires that cairo has finished any drawing it still holds back
    // for this surface.
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const bool alphaOnly = cairo_image_surface_get_format(image) == CAIRO_FORMAT_A8;
    const bool opaque = cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
    const uint8_t* data = cairo_image_surface_get_data(image);
    // Gives each format as premultiplied ARGB. A mask byte becomes alpha over black, so 0x80 gives
    // 0x80000000; RGB24 leaves its top byte undefined, so it is set to 255. Clamping the
    // coordinates repeats the edge pixels, which is the padding, and lets callers ask one pixel or
    // more outside the image.
    auto pixel = [&](int x, int y) -> uint32_t {
        x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
        if (alphaOnly) return static_cast<uint32_t>(data[y * stride + x]) << 24;
        const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        return opaque ? p | 0xFF000000u : p;
    };
    uint8_t* to = cairo_image_surface_get_data(out);
    const int outStride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < box[3]; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(to + y * outStride);
        for (int x = 0; x < box[2]; ++x) {
            // The box is only a window on the surface, so its origin is added back before the
            // transform, which expects positions on the whole surface. The 0.5 moves from the
            // pixel's corner to its centre.
            double u = box[0] + x + 0.5, v = box[1] + y + 0.5;
            cairo_matrix_transform_point(&deviceToPixels, &u, &v);
            // Clamping would let NaN through, and converting NaN to int is undefined.
            if (!std::isfinite(u)) u = 0;
            if (!std::isfinite(v)) v = 0;
            if (nearest) {
                // Limited as a double first, because a far position may not fit an int. One pixel
                // beyond either edge is enough, since `pixel` then pads: with w = 2, a u of 1e12
                // becomes 3 and reads column 1.
                row[x] = pixel(static_cast<int>(std::floor(std::clamp(u, -1.0, w + 1.0))),
                               static_cast<int>(std::floor(std::clamp(v, -1.0, h + 1.0))));
                continue;
            }
            // Pixel centres lie at half units, so taking 0.5 off makes the whole part name the
            // left neighbour and the fraction its distance. With w = 2, u = 1 becomes 0.5 and
            // mixes columns 0 and 1 equally; u = 0.25 becomes -0.25, so x0 is -1 with fx 0.75, and
            // both neighbours pad to column 0.
            u = std::clamp(u - 0.5, -1.0, w + 1.0), v = std::clamp(v - 0.5, -1.0, h + 1.0);
            const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            const double fx = u - x0, fy = v - y0;
            uint32_t mixed = 0;
            // Each of the four bytes is mixed by itself. The weights add up to 1, so a rounded
            // result stays within 0 to 255 and cannot spill into the next byte: 0 and 255 mixed
            // equally give 127.5, stored as 128. Working on premultiplied values keeps the colour
            // of transparent pixels from bleeding in.
            for (int shift = 0; shift <= 24; shift += 8) {
                auto at = [&](int px, int py) { return static_cast<double>((pixel(px, py) >> shift) & 255); };
                const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
                const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
                mixed |= static_cast<uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
            }
            row[x] = mixed;
        }
    }
    // The bytes were written behind cairo's back, so it has to be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(out);
    return out;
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
    // Needs no CTM that can be inverted: drawing done earlier is still brought to the surface and
    // passed on. The surface is flushed first so that Finish finds all of it in the pixels.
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
    // The new transform goes first and the old CTM second, so later calls act nearer to the user's
    // coordinates. With a CTM that scales by 2, translating by (10, 0) sends the point (1, 0) to
    // (11, 0) and then to (22, 0), not to (12, 0).
    With(c, [&](ContextState& s) { s.SetCTM(Concat(t, s.gs.ctm)); });
}
// A scale by 0 is finite and so is taken. Path building and drawing then do nothing until a state
// saved earlier is restored, as no further transform can bring back the axis that was flattened.
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) { CGContextConcatCTM(c, {sx, 0, 0, sy, 0, 0}); }
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) { CGContextConcatCTM(c, {1, 0, 0, 1, tx, ty}); }
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
    if (!Finite(angle)) return;
    // With y up, a positive angle turns counterclockwise: a quarter turn sends (1, 0) to (0, 1).
    CGContextConcatCTM(c, {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0});
}
CGAffineTransform CGContextGetCTM(CGContextRef c) {
    return Query(c, CGAffineTransformIdentity, [](ContextState& s) { return s.gs.ctm; });
}
CGRect CGContextConvertRectToDeviceSpace(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return rect;
    // The result is the upright box around the transformed corners, so under a rotation it is
    // larger than the rectangle itself: a unit square turned by 45 degrees gives a box about 1.41
    // on each side. Converting that box back does not return the first rectangle.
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
    // Kept as given: how wide cairo draws it is settled in device pixels
    // when it draws.
    if (!Finite(width) || width < 0) return;
    With(c, [&](ContextState& s) { s.gs.pen.width = width; });
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
    // Indexed by the value of the CGLineCap, so the entries must stay in that enumeration's order,
    // and the range check must come before the lookup. The table of joins below works the same
    // way.
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    if (cap < 0 || cap > 2) return;
    With(c, [&](ContextState& s) { s.gs.pen.cap = kCaps[cap]; });
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    if (join < 0 || join > 2) return;
    With(c, [&](ContextState& s) { s.gs.pen.join = kJoins[join]; });
}
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
    if (!Finite(limit)) return;
    With(c, [&](ContextState& s) { s.gs.pen.miterLimit = limit; });
}
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
    if (!Finite(phase) || count > kMaxElements) return;
    With(c, [&](ContextState& s) {
        Pen& pen = s.gs.pen;
        if (lengths == nullptr || count == 0) {
            pen.dashes.clear();
            pen.dashOffset = 0;
            return;
        }
        // cairo refuses (and stops drawing for good) negative lengths: such
        // a pattern is not taken.
        for (size_t i = 0; i < count; ++i) {
            // Returning here leaves the whole earlier pattern and its phase in force, since the
            // pen is not written until the new lengths have all been looked at.
            if (!Finite(lengths[i]) || lengths[i] < 0) return;
        }
        // The pattern as cairo keeps it (cairo_set_dash): a zero inside it
        // joins its two neighbours into one; a pattern with nothing off
        // (all zeros, which cairo refuses, included) is a solid line.
        std::vector<double> kept;
        double total = 0, on = 0, off = 0;
        for (size_t i = 0; i < count; ++i) {
            // Example: {4, 0, 3, 2} becomes {7, 2}. The zero is skipped and the 3 is added to the
            // 4; two entries turn into none, so those after them keep their on or off role. A zero
            // in first place has nothing to join and is kept, which lets round or square caps draw
            // dots; one in last place is kept as well.
            if (lengths[i] == 0 && i > 0 && i + 1 < count) {
                kept.back() += lengths[++i];
            } else {
                kept.push_back(lengths[i]);
            }
            // `i` may have moved past a zero just now, so this counts the length that was joined;
            // the zero itself would have added nothing. Whether it is on or off follows from its
            // place in the caller's list.
            total += lengths[i];
            (i % 2 == 0 ? on : off) += lengths[i];
        }
        // An odd list swaps on and off each time it repeats, so its true period is two rounds and
        // each length is on once and off once. For {3, 1, 2} the sum is 6 with 5 on; the period
        // becomes 12 with 6 on.
        if (kept.size() % 2 != 0) total *= 2, on += off;
        // total - on is the length of the gaps in one period. The comparison is negated so that a
        // sum that overflowed, where infinity minus infinity is NaN, also ends as a solid line.
        // {4, 0} leaves 0 here and is solid.
        if (!(total - on >= 1.0 / 512) || !Finite(total)) {
            pen.dashes.clear();
            pen.dashOffset = 0;
            return;
        }
        pen.dashes = std::move(kept);
        // The phase within one period, as cairo keeps it (a phase of any
        // size walks no dashes).
        pen.dashOffset = std::fmod(phase, total);
        if (pen.dashOffset < 0) pen.dashOffset += total;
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
    // NaN would pass through the clamp unchanged and stay in the state, so it is refused.
    // Infinities are accepted and end as 0 or 1.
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
    // The braces fix the answer's type as CGInterpolationQuality, which Query deduces from this
    // argument, whatever type the constant itself has.
    return Query(c, CGInterpolationQuality{kCGInterpolationDefault}, [](ContextState& s) { return s.gs.interpolation; });
}

// --- path building ---

void CGContextBeginPath(CGContextRef c) {
    // Uses With rather than Building, so that the path can be emptied even while the CTM cannot be
    // inverted.
    With(c, [](ContextState& s) { s.path.Clear(); });
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Building(c, [&](ContextState& s) { s.path.MoveTo(Apply(s.Ctm(), {x, y})); });
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Building(c, [&](ContextState& s) { s.path.LineTo(Apply(s.Ctm(), {x, y})); });
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
    if (!Finite(cp1x, cp1y, cp2x, cp2y, x, y)) return;
    Building(c, [&](ContextState& s) {
        const CGAffineTransform* m = s.Ctm();
        s.path.CurveTo(Apply(m, {cp1x, cp1y}), Apply(m, {cp2x, cp2y}), Apply(m, {x, y}));
    });
}
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (!Finite(cpx, cpy, x, y)) return;
    Building(c, [&](ContextState& s) { s.path.QuadTo(Apply(s.Ctm(), {cpx, cpy}), Apply(s.Ctm(), {x, y})); });
}
void CGContextClosePath(CGContextRef c) {
    Building(c, [](ContextState& s) { s.path.Close(); });
}
void CGContextAddRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Building(c, [&](ContextState& s) { AddRect(s.path, s.Ctm(), rect); });
}
void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    // Each rectangle goes through its own check and edit, so one that is not finite is left out
    // and the others are still added.
    for (size_t i = 0; i < count; ++i) CGContextAddRect(c, rects[i]);
}
void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count) {
    if (points == nullptr || count == 0 || count > kMaxElements) return;
    // All points are checked before the first is added: one bad point refuses the whole polyline,
    // where leaving it out would join its neighbours by a line nobody asked for. The same holds
    // for a point that overflows under the CTM, as the lines are one edit.
    for (size_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return;
    }
    Building(c, [&](ContextState& s) {
        s.path.MoveTo(Apply(s.Ctm(), points[0]));
        for (size_t i = 1; i < count; ++i) s.path.LineTo(Apply(s.Ctm(), points[i]));
    });
}
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Building(c, [&](ContextState& s) { AddEllipse(s.path, s.Ctm(), rect); });
}
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
    if (!Finite(x, y, radius, startAngle, endAngle) || radius < 0) return;
    Building(c, [&](ContextState& s) {
        AddArc(s.path, s.Ctm(), x, y, radius, startAngle, endAngle, clockwise != 0, s.Arcs());
    });
}
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (!Finite(x1, y1, x2, y2, radius) || radius < 0) return;
    Building(c, [&](ContextState& s) { AddArcToPoint(s.path, s.Ctm(), {x1, y1}, {x2, y2}, radius, s.Arcs()); });
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr) return;
    Building(c, [&](ContextState& s) { AddPath(s.path, s.Ctm(), *p); });
}
void CGContextReplacePathWithStrokedPath(CGContextRef c) {
    Building(c, [](ContextState& s) {
        // Outline reads the old path and returns a new one by value, which only then takes its
        // place. Width, dashes, cap and join are used as they are now; changing the pen afterwards
        // does not alter the result, which is meant to be filled.
        s.path = s.Outline(s.path);
    });
}
bool CGContextIsPathEmpty(CGContextRef c) {
    return Query(c, true, [](ContextState& s) { return !s.path.hasCurrent; });
}
CGPoint CGContextGetPathCurrentPoint(CGContextRef c) {
    return Query(c, CGPointZero, [](ContextState& s) {
        CGAffineTransform inverse;
        if (!s.path.hasCurrent || !s.CanDraw() || !InverseOf(s.gs.ctm, inverse)) return CGPointZero;
        // The path is kept in device space, so the point comes back through the CTM of now, not
        // the one it was added under. A point added at (5, 5) and followed by a scale of 2 is
        // reported as (2.5, 2.5).
        return Apply(&inverse, s.path.current);
    });
}
CGRect CGContextGetPathBoundingBox(CGContextRef c) {
    return Query(c, CGRectNull, [](ContextState& s) {
        CGAffineTransform inverse;
        if (!s.path.hasCurrent || !s.CanDraw() || !InverseOf(s.gs.ctm, inverse)) return CGRectNull;
        return PathBounds(s.path, &inverse);
    });
}
bool CGContextPathContainsPoint(CGContextRef c, CGPoint point, CGPathDrawingMode mode) {
    if (!Finite(point)) return false;
    return Query(c, false, [&](ContextState& s) {
        if (!s.CanDraw()) return false;
        const bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
        // The fill is asked in device space, where the path already is, so the point goes through
        // the CTM; StrokeContains takes it in user space instead. For the combined modes either
        // hit is enough, and the fill comes first since a hit there spares the costlier stroke
        // test. The path is kept.
        if (mode != kCGPathStroke) {
            const bool eo = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
            if (FillContains(s.path, nullptr, Apply(&s.gs.ctm, point), eo)) return true;
        }
        return stroke && s.StrokeContains(s.path, point);
    });
}

// --- painting ---

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
    if (mode < kCGPathFill || mode > kCGPathEOFillStroke) return;
    Drawing(c, [&](ContextState& s) {
        // Moved out so that the path is used up before anything is drawn, while fill and stroke
        // still share one copy. A moved-from object holds no promised content, hence the Clear.
        // The fill goes first so that the inner half of the stroke lies on top of it.
        const PathState path = std::move(s.path);
        s.path.Clear();
        if (mode != kCGPathStroke) {
            s.DrawPath(mode == kCGPathEOFill || mode == kCGPathEOFillStroke ? Shape::EOFill : Shape::Fill, path);
        }
        if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) {
            s.DrawPath(Shape::Stroke, path);
        }
    });
}
void CGContextFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathFill); }
void CGContextEOFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathEOFill); }
void CGContextStrokePath(CGContextRef c) { CGContextDrawPath(c, kCGPathStroke); }

// The shape calls draw a path of their own and leave the current path
// empty, as drawing it would.
void CGContextFillRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    CGContextFillRects(c, &rect, 1);
}
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        // The rectangles form one path and are painted in one call, so that a translucent colour
        // is laid down once where they overlap. At alpha 0.5, painting them one after another
        // would give 0.75 there.
        s.DrawPath(Shape::Fill, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) {
            for (size_t i = 0; i < count; ++i) {
                if (Finite(rects[i])) EditFinite(p, [&](PathState& q) { AddRect(q, m, rects[i]); });
            }
        }));
    });
}
void CGContextStrokeRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        s.DrawPath(Shape::Stroke, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) { AddRect(p, m, rect); }));
    });
}
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width) {
    if (!Finite(rect) || !Finite(width) || width < 0) return;
    Drawing(c, [&](ContextState& s) {
        // DrawPath takes the pen from the state, so the width is exchanged for this one stroke and
        // then put back; the dashes, cap and join in force still apply.
        const double saved = s.gs.pen.width;
        s.gs.pen.width = width;
        s.path.Clear();
        s.DrawPath(Shape::Stroke, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) { AddRect(p, m, rect); }));
        s.gs.pen.width = saved;
    });
}
void CGContextClearRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        // Goes to cairo directly instead of through DrawPath, because erasing to transparent must
        // not be subject to the colour, alpha, blend mode or shadow. The save and restore keep the
        // operator, the fill rule and any matrix that LoadPath sets from reaching later drawing;
        // cairo's clip still bounds the erased area.
        cairo_save(s.cr);
        s.LoadPath(OwnShape(s, [&](PathState& p, const CGAffineTransform* m) { AddRect(p, m, rect); }), Shape::Fill);
        cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_operator(s.cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(s.cr);
        cairo_restore(s.cr);
    });
}
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        s.DrawPath(Shape::Fill, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) { AddEllipse(p, m, rect); }));
    });
}
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
    if (!Finite(rect)) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        s.DrawPath(Shape::Stroke, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) { AddEllipse(p, m, rect); }));
    });
}
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count) {
    if (points == nullptr || count > kMaxElements) return;
    Drawing(c, [&](ContextState& s) {
        s.path.Clear();
        s.DrawPath(Shape::Stroke, OwnShape(s, [&](PathState& p, const CGAffineTransform* m) {
            // Points are taken in pairs, each a line of its own. Testing i + 1 avoids the
            // wraparound that count - 1 would have at 0, and leaves an odd last point out: three
            // points give one segment.
            for (size_t i = 0; i + 1 < count; i += 2) {
                if (!Finite(points[i]) || !Finite(points[i + 1])) continue;
                EditFinite(p, [&](PathState& q) {
                    q.MoveTo(Apply(m, points[i]));
                    q.LineTo(Apply(m, points[i + 1]));
                });
            }
        }));
    });
}

// --- clipping ---

void CGContextClip(CGContextRef c) {
    With(c, [](ContextState& s) {
        // With a CTM that cannot be inverted the clip stays as it is, but the path is used up all
        // the same.
        if (s.CanDraw()) s.ClipPath(s.path, false);
        s.path.Clear();
    });
}
void CGContextEOClip(CGContextRef c) {
    With(c, [](ContextState& s) {
        if (s.CanDraw()) s.ClipPath(s.path, true);
        s.path.Clear();
    });
}
void CGContextClipToRects(CGContextRef c, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    // The current path is kept.
    With(c, [&](ContextState& s) {
        if (!s.CanDraw()) return;
        // All rectangles go into one region, so the clip becomes its overlap with their union.
        // Clipping to them one by one would leave only what they all share.
        s.ClipPath(OwnShape(s, [&](PathState& p, const CGAffineTransform* m) {
            for (size_t i = 0; i < count; ++i) {
                if (Finite(rects[i])) EditFinite(p, [&](PathState& q) { AddRect(q, m, rects[i]); });
            }
        }), false);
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
        const CGRect box{{x1, y1}, {x2 - x1, y2 - y1}};
        // cairo gives the extents as two corners in its own user space. When it holds the CTM,
        // that is also the context's user space and the box is already the answer.
        if (s.CairoCtm()) return box;
        // cairo draws in device space here: the box back through the CTM.
        CGAffineTransform inverse;
        return InverseOf(s.gs.ctm, inverse) ? CGRectApplyAffineTransform(box, inverse) : CGRectNull;
    });
}

// --- colours ---

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) { SetColorWithColor(c, color, false); }
void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) { SetColorWithColor(c, color, true); }
void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    // Besides the colour, the model is recorded for an uncoloured pattern set later, and SetFill
    // drops a pattern now in use. The gray setters below do the same with the monochrome model.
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
    // Tells two cases apart: a null colour is valid and turns the shadow off, while a reference
    // that is no colour changes nothing at all.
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
    // Layers open under any CTM, just as they close under any, so that each begin keeps its
    // matching end. The dictionary is not read.
    With(c, [](ContextState& s) { s.BeginLayer(); });
}
// The layer ends whatever the CTM is now (it is composited under the state
// it began in): a layer left open would keep every state saved before it.
void CGContextEndTransparencyLayer(CGContextRef c) {
    // Uses With and not Drawing, which would use up the current path when the CTM cannot be
    // inverted. Finish is called by hand because compositing the layer changes pixels.
    With(c, [](ContextState& s) {
        s.EndLayer();
        s.Finish();
    });
}

// --- text state ---

void CGContextSetFont(CGContextRef c, CGFontRef font) {
    // nullptr is accepted and leaves the state without a font; an object of another kind leaves
    // the font as it was.
    if (font != nullptr && StateOf(font, Kind::Font) == nullptr) return;
    With(c, [&](ContextState& s) { s.gs.font = Held(font); });
}
void CGContextSetFontSize(CGContextRef c, CGFloat size) {
    if (!Finite(size)) return;
    With(c, [&](ContextState& s) { s.gs.fontSize = size; });
}
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
    if (!Finite(t)) return;
    // The text matrix and text position are kept beside the graphics state, not in it, so they are
    // no part of what a saved GState holds.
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
    // Negative sizes are turned positive and the origin moved to match: (10, 10) with size (-4,
    // -6) becomes (6, 4) with size (4, 6). The image is therefore not mirrored, and the lines
    // below may count on a positive width and height.
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width == 0 || r.size.height == 0) return;
    Drawing(c, [&](ContextState& s) {
        // The image is placed by a pattern matrix in user space, which is only right while cairo's
        // user space is the context's.
        if (!s.CairoCtm()) return;
        cairo_surface_t* surface = img->Surface();
        if (surface == nullptr) return;
        // Owned here, while `surface` is only borrowed from the image until it is pointed at
        // `painted`. A return added below has to destroy `painted`, and `resampled` once that is
        // made.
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
        // Pattern space is the image's pixels, first row on top: the rect's
        // top-left corner is pixel (0, 0). A rectangle whose pixels doubles
        // cannot map back draws nothing.
        const CGAffineTransform pixelsToUser{r.size.width / static_cast<double>(img->width), 0, 0,
                                             -r.size.height / static_cast<double>(img->height), r.origin.x,
                                             r.origin.y + r.size.height};
        // cairo's pattern matrices run from user space to the pattern, so the inverse is what it
        // needs. For a 2 by 2 image in a rectangle at (10, 20) of size 40 by 40, pixel (0, 0) lies
        // at (10, 60) and pixels are 20 wide; the inverse has scales 0.05 and -0.05 and offsets
        // -0.5 and 3, which sends (10, 60) back to (0, 0).
        CGAffineTransform userToPixels;
        if (InverseOf(pixelsToUser, userToPixels)) {
            cairo_matrix_t m{userToPixels.a, userToPixels.b, userToPixels.c,
                             userToPixels.d, userToPixels.tx, userToPixels.ty};
            // Device pixels to the image's, through the user space.
            cairo_matrix_t deviceToUser, deviceToPixels;
            cairo_get_matrix(s.cr, &deviceToUser);
            cairo_matrix_invert(&deviceToUser);
            // cairo applies the first factor first: device pixels to user space, then user space
            // to the image.
            cairo_matrix_multiply(&deviceToPixels, &deviceToUser, &m);
            cairo_surface_t* resampled = nullptr;
            // Hides the parameter of the same name: from here on `rect` is a path in device space,
            // y up, used for the bounds and for the fill.
            const PathState rect = OwnShape(s, [&](PathState& p, const CGAffineTransform* t) { AddRect(p, t, r); });
            if (!PixmanHolds(deviceToPixels)) {
                // What of the rectangle lies on the surface, in cairo's
                // device pixels (rows from the top).
                const CGRect bounds = PathBounds(rect, nullptr);
                const double height = cairo_image_surface_get_height(s.surface);
                const double x1 = std::max(0.0, std::floor(bounds.origin.x));
                const double x2 = std::min<double>(cairo_image_surface_get_width(s.surface),
                                                   std::ceil(bounds.origin.x + bounds.size.width));
                // Device space counts up from the bottom and rows count down from the top, so the
                // edges change places: on a surface 100 high, y from 20 to 60 covers rows 40 to
                // 80. Rounding outwards keeps the pixels that are partly covered.
                const double y1 = std::max(0.0, std::floor(height - (bounds.origin.y + bounds.size.height)));
                const double y2 = std::min(height, std::ceil(height - bounds.origin.y));
                // Nothing of the rectangle lies on the surface. The negated test also catches NaN,
                // so the conversions to int below see only finite values within the surface's
                // size.
                if (!(x2 > x1 && y2 > y1)) {
                    if (painted != nullptr) cairo_surface_destroy(painted);
                    return;
                }
                const int box[4] = {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                                    static_cast<int>(y2 - y1)};
                resampled = Resampled(surface, deviceToPixels, box, s.ImageFilter() == CAIRO_FILTER_NEAREST);
                if (resampled == nullptr) {
                    if (painted != nullptr) cairo_surface_destroy(painted);
                    return;
                }
                // The pattern's pixels are the box's device pixels.
                cairo_get_matrix(s.cr, &m);
                // The matrix now runs from user space to device pixels, and taking the box's
                // corner off its offsets, which are applied last, makes that corner pixel (0, 0)
                // of the resampled surface.
                m.x0 -= box[0], m.y0 -= box[1];
            }
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(resampled != nullptr ? resampled : surface);
            cairo_pattern_set_matrix(pattern, &m);
            // Without padding, filtering at the border would mix in transparent pixels and fade
            // the edges. The pattern then has no end, and the filled rectangle alone limits what
            // is painted.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            // The resampled surface already has one pixel for each device pixel, with the
            // filtering done, so filtering again would only blur it.
            cairo_pattern_set_filter(pattern, resampled != nullptr ? CAIRO_FILTER_NEAREST : s.ImageFilter());
            s.path.Clear();
            // Drawn as a fill with its own source, so that alpha, blend mode, shadow and clip act
            // on an image as they do on a shape.
            s.DrawPath(Shape::Fill, rect, pattern);
            cairo_pattern_destroy(pattern);
            if (resampled != nullptr) cairo_surface_destroy(resampled);
        }
        if (painted != nullptr) cairo_surface_destroy(painted);
    });
}

}  // extern "C"
