// AppKit's bezier paths drawn into a bitmap graphics context, driven by the
// geometry harnesses' language (GeometryProgram.h), extended to the path's
// members: building (lines, curves, relative moves, arcs of any angle,
// rectangles, ovals, rounded rectangles, point lists, transforms, points
// set again), its attributes, its queries (bounds, containment, flattening,
// reversal), drawing (fill, stroke, clips, the class's helpers) and the
// context's state (saves, restores, transforms, no current context). Every
// call must return; one refused with the library's exception leaves the
// path as it was; a path's bounds lie within its control points' bounds and
// hold every point it contains; a flattened path has lines of numbers only;
// and after the program, its saved states given back, the context fills
// the whole bitmap.
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "GeometryProgram.h"
#include "bridge/LibraryExceptions.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/images/SharedApplication.h"
#include "framework/core/Exceptions.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace {

using Cocoa::NSBezierPath;
using Cocoa::NSPoint;
using Cocoa::NSRect;

// x is drawn in its own statement before y, so the input's bytes map to co-ordinates in a fixed
// order. Past the end of the input both come out as 0, the table's first entry.
NSPoint PointOf(GeometryProgram& p) {
    const double x = p.Value();
    return {x, p.Value()};
}
NSRect RectOf(GeometryProgram& p) {
    const NSPoint origin = PointOf(p);
    const double width = p.Value();
    return {origin, {width, p.Value()}};
}

bool Finite(const NSRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Whether `inner` lies within `outer`, up to rounding at their magnitude.
bool Within(const NSRect& inner, const NSRect& outer) {
    // The 1.0 keeps the slack from shrinking to nothing near the origin: it is at least 1e-9, and
    // with a largest number of 1e6 it becomes 1e-3.
    const double most = std::max({1.0, std::abs(inner.origin.x), std::abs(inner.origin.y), std::abs(inner.size.width),
                                  std::abs(inner.size.height), std::abs(outer.origin.x), std::abs(outer.origin.y),
                                  std::abs(outer.size.width), std::abs(outer.size.height)});
    const double slack = 1e-9 * most;
    // The slack widens outer on all four sides: for an outer of 0 to 100 it is 1e-7, so an inner
    // edge at -5e-8 still passes. A NaN co-ordinate in inner fails its comparison, so such a
    // rectangle is not within.
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

// Checks one path against a probe point drawn from the input. It changes nothing in the path, so
// the program can go on building afterwards.
void CheckPath(NSBezierPath& path, NSPoint probe) {
    if (path.elementCount() == 0) return;
    const NSRect tight = path.bounds(), control = path.controlPointBounds();
    HOSTBIND_FUZZ_CHECK(Finite(tight));
    // The tight bounds must be finite whatever was built, but control points may hold infinities
    // or NaN; there is then nothing to compare against, and the remaining checks are skipped.
    if (!Finite(control)) return;
    HOSTBIND_FUZZ_CHECK(Within(tight, control));
    // The probe is treated as a rectangle of no size, so the same tolerance applies to a point
    // lying just on the edge.
    if (path.containsPoint(probe)) HOSTBIND_FUZZ_CHECK(Within(NSRect{probe, {0, 0}}, tight));
    std::vector<NSPoint> points;
    const auto flat = path.bezierPathByFlatteningPath();
    for (int64_t i = 0; i < flat->elementCount(); ++i) {
        // 2 is AppKit's curve element, which flattening must have replaced with lines. The call
        // also fills points for the check that follows.
        HOSTBIND_FUZZ_CHECK(flat->elementAtIndex(i, points) != 2);
        for (const NSPoint& q : points) HOSTBIND_FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y));
    }
}

// Runs a building call: refused with the library's exception, it leaves
// the path as it was.
template <class F>
void Build(NSBezierPath& path, F&& call) {
    // The element count stands for the path's state: a refused append must not leave some of its
    // elements behind. A call that returns normally may change the count freely. Exceptions of
    // other types are not caught here and end the run.
    const int64_t before = path.elementCount();
    try {
        call();
    } catch (const hostbindException&) {
        HOSTBIND_FUZZ_CHECK(path.elementCount() == before);
    } catch (const framework::RuntimeException&) {
        // the platform's own refusal (a relative move on an empty path)
    }
}

}  // namespace

HOSTBIND_FUZZ_TARGET(appkit_paths) {
    Cocoa::RequireSharedApplication();
    // Declared before the other locals, so it drains after their references are gone, and one
    // input's autoreleased objects do not pile up into the next.
    const platform::objc::AutoreleasePool pool;
    constexpr int kSide = 64;
    // 64 by 64 pixels of four 8-bit samples in a single plane, alpha included: 4 bytes a pixel,
    // 16384 in all, which the loop at the end walks.
    auto rep = framework::New<Cocoa::NSBitmapImageRep>(framework::New<framework::MemoryBlock>(int64_t{40}), kSide,
                                                       kSide, 8, 4, true, false,
                                                       framework::String("NSDeviceRGBColorSpace"), 0u, 0, 0);
    auto context = Cocoa::NSGraphicsContext::CreateWithBitmapImageRep(rep);
    if (context.IsNil()) return;
    using Cocoa::NSGraphicsContext;
    NSGraphicsContext::CurrentContext(context);
    // This outermost state is not counted in saved. It holds the untouched clip and transform that
    // the final fill depends on.
    context->SaveState();
    auto path = NSBezierPath::bezierPath();
    int saved = 0;
    GeometryProgram p(data, size);
    // At most 64 calls run, fewer when the bytes run out. A call that starts on the last byte
    // reads zeros for its numbers: the one-byte input 0 moves to (0, 0).
    for (int step = 0; step < 64 && !p.Done(); ++step) {
        // Bound anew at each step, because case 36 can put another object in path.
        NSBezierPath& b = *path;
        // A call's numbers are read first, in order (see cg_geometry).
        switch (p.Byte() % 40) {
            // The byte is reduced modulo 40, so 0, 40 and 80 all land here, and a remainder of 39
            // goes to the default case.
            case 0: {
                const NSPoint to = PointOf(p);
                Build(b, [&] { b.moveToPoint(to); });
                break;
            }
            case 1: {
                const NSPoint to = PointOf(p);
                Build(b, [&] { b.linetoPoint(to); });
                break;
            }
            case 2: {
                // The control points are drawn first and the end point last, though the call takes
                // the end point first.
                const NSPoint c1 = PointOf(p), c2 = PointOf(p), to = PointOf(p);
                Build(b, [&] { b.curveToPoint(to, c1, c2); });
                break;
            }
            case 3: {
                const NSPoint by = PointOf(p);
                Build(b, [&] { b.relativeMoveToPoint(by); });
                break;
            }
            case 4: {
                const NSPoint by = PointOf(p);
                Build(b, [&] { b.relativeLinetoPoint(by); });
                break;
            }
            case 5: {
                const NSPoint c1 = PointOf(p), c2 = PointOf(p), to = PointOf(p);
                Build(b, [&] { b.relativeCurveToPoint(to, c1, c2); });
                break;
            }
            case 6: {
                const NSPoint centre = PointOf(p);
                const auto r = static_cast<float>(p.Value()), from = static_cast<float>(p.Value()),
                           to = static_cast<float>(p.Value());
                // The lowest bit picks the direction: an odd byte means clockwise.
                const bool clockwise = p.Byte() & 1;
                Build(b, [&] { b.appendBezierPathWithArcWithCenter(centre, r, from, to, clockwise); });
                break;
            }
            case 7: {
                const NSPoint a = PointOf(p), c = PointOf(p);
                const auto r = static_cast<float>(p.Value());
                Build(b, [&] { b.appendBezierPathWithArcFromPointtoPoint(a, c, r); });
                break;
            }
            case 8: {
                const NSRect r = RectOf(p);
                Build(b, [&] { b.appendBezierPathWithRect(r); });
                break;
            }
            case 9: {
                const NSRect r = RectOf(p);
                Build(b, [&] { b.appendBezierPathWithOvalinRect(r); });
                break;
            }
            case 10: {
                const NSRect r = RectOf(p);
                const auto rx = static_cast<float>(p.Value()), ry = static_cast<float>(p.Value());
                Build(b, [&] { b.appendBezierPathWithRoundedRect(r, rx, ry); });
                break;
            }
            case 11: {
                // Between 0 and 6 points, so an empty list is tried too; a byte of 9 gives 2. The
                // count passed below is the vector's own size.
                std::vector<NSPoint> points(p.Byte() % 7);
                for (NSPoint& q : points) q = PointOf(p);
                Build(b, [&] { b.appendBezierPathWithPoints(points, static_cast<int64_t>(points.size())); });
                break;
            }
            // Called outside Build, like the other bare calls below: an exception from one of them
            // would leave the harness.
            case 12: b.closePath(); break;
            case 13: b.removeAllPoints(); break;
            case 14: {
                // The path after itself: its elements once more. Doubling
                // stops at a few thousand elements, where a run of these
                // bytes would else build a path of 2^n elements.
                if (b.elementCount() > 2048) break;
                // Appending from a separate copy keeps the source fixed while b grows. A path of
                // 2048 elements may still double to 4096; the next attempt is then skipped.
                const auto copy = NSBezierPath::bezierPath();
                copy->appendBezierPath(path);
                Build(b, [&] { b.appendBezierPath(copy); });
                break;
            }
            case 15: {
                // A braced list is evaluated left to right, so the six numbers follow the input's
                // order.
                const Cocoa::NSAffineTransform::TransformMatrix m{p.Value(), p.Value(), p.Value(),
                                                                  p.Value(), p.Value(), p.Value()};
                auto t = Cocoa::NSAffineTransform::Create();
                t->Matrix(m);
                Build(b, [&] { b.transform(t); });
                break;
            }
            case 16: {
                const int64_t index = p.Byte() % 8;
                // Three points are enough for a curve, the element with the most. They are read
                // even when the index turns out to lie past the end, so the bytes consumed do not
                // depend on the path.
                std::vector<NSPoint> points(3);
                for (NSPoint& q : points) q = PointOf(p);
                if (index < b.elementCount()) Build(b, [&] { b.setAssociatedPoints(points, index); });
                break;
            }
            case 17: {
                const auto v = static_cast<float>(p.Value());
                Build(b, [&] { b.LineWidth(v); });
                break;
            }
            case 18: {
                const auto v = static_cast<float>(p.Value());
                Build(b, [&] { b.Flatness(v); });
                break;
            }
            case 19: {
                const auto v = static_cast<float>(p.Value());
                Build(b, [&] { b.MiterLimit(v); });
                break;
            }
            case 20: {
                // Shifts the range to -2 through 253, so negative and far too large styles are
                // tried beside the valid ones; a byte of 2 gives style 0.
                const auto v = static_cast<int64_t>(p.Byte()) - 2;
                Build(b, [&] { b.LineCapStyle(v); });
                break;
            }
            case 21: {
                const auto v = static_cast<int64_t>(p.Byte()) - 2;
                Build(b, [&] { b.LineJoinStyle(v); });
                break;
            }
            case 22: {
                // Gives 0 to 3, while AppKit defines just 0 and 1, so half of the choices are out
                // of range.
                const auto v = static_cast<int64_t>(p.Byte() % 4);
                Build(b, [&] { b.WindingRule(v); });
                break;
            }
            case 23: {
                // Zero to six lengths; the empty pattern asks for a solid line. The phase is read
                // after them.
                std::vector<float> lengths(p.Byte() % 7);
                for (float& v : lengths) v = static_cast<float>(p.Value());
                const auto phase = static_cast<float>(p.Value());
                Build(b, [&] { b.setLineDash(lengths, static_cast<int64_t>(lengths.size()), phase); });
                break;
            }
            case 24: b.fill(); break;
            case 25: b.stroke(); break;
            case 26: b.addClip(); break;
            case 27: b.setClip(); break;
            case 28: {
                const NSRect r = RectOf(p);
                // The class helpers do not build on b; Build serves here to catch a refusal.
                Build(b, [&] { NSBezierPath::fillRect(r); });
                break;
            }
            case 29: {
                const NSRect r = RectOf(p);
                Build(b, [&] { NSBezierPath::strokeRect(r); });
                break;
            }
            case 30: {
                const NSRect r = RectOf(p);
                Build(b, [&] { NSBezierPath::clipRect(r); });
                break;
            }
            case 31: {
                const NSPoint from = PointOf(p), to = PointOf(p);
                Build(b, [&] { NSBezierPath::strokeLine(from, to); });
                break;
            }
            case 32:
                // Acts on the harness's context directly, even while case 38 has left no context
                // current.
                context->SaveState();
                ++saved;
                break;
            case 33:
                // The harness's own saved state is not the program's.
                if (saved > 0) {
                    context->RestoreState();
                    --saved;
                }
                break;
            case 34: {
                const Cocoa::NSAffineTransform::TransformMatrix m{p.Value(), p.Value(), p.Value(),
                                                                  p.Value(), p.Value(), p.Value()};
                auto t = Cocoa::NSAffineTransform::Create();
                t->Matrix(m);
                // The program's transforms add up here until a restore undoes them; the restores
                // after the loop remove what is left.
                t->Concat();
                break;
            }
            case 35: CheckPath(b, PointOf(p)); break;
            case 36: {
                // The extra byte is read when a reversed path came back, and an odd one makes it
                // the working path. b still refers to the old object then, so it must not be used
                // before the next step.
                auto reversed = b.bezierPathByReversingPath();
                if (!reversed.IsNil() && (p.Byte() & 1)) path = reversed;
                break;
            }
            case 37: {
                // Components may lie far outside 0 to 1 or be NaN. If no colour comes back, the
                // previous one stays in force.
                const double r = p.Value(), g = p.Value(), blue = p.Value();
                auto colour = Cocoa::NSColor::ColorWithRGB(r, g, blue, 1);
                if (!colour.IsNil()) {
                    colour->SetFillColor();
                    colour->SetStrokeColor();
                }
                break;
            }
            case 38:
                // No current context for the calls up to the next 38.
                NSGraphicsContext::CurrentContext(NSGraphicsContext::CurrentContext().IsNil()
                                                      ? context
                                                      : framework::Ref<NSGraphicsContext>());
                break;
            default: {
                // The answer is ignored: this call just has to return for any point, whereas case
                // 35 checks the answer too.
                const double x = p.Value();
                (void)b.containsPoint({x, p.Value()});
                break;
            }
        }
    }
    // The program may have stopped with no current context, and the final fill needs one to draw
    // into.
    NSGraphicsContext::CurrentContext(context);
    // The program's states come off first, then the harness's own. Two saves and one restore in
    // the program leave saved at 1, so two restores run here.
    for (; saved > 0; --saved) context->RestoreState();
    context->RestoreState();
    // The context's first state is back whatever happened: it fills.
    Cocoa::NSColor::ColorWithRGB(0, 1, 0, 1)->SetFillColor();
    // The rectangle reaches from -1e9 to 1e9 on both axes and so covers the whole bitmap. A clip
    // left over from the program would keep some pixels from turning green.
    NSBezierPath::fillRect({{-1e9, -1e9}, {2e9, 2e9}});
    // The current context outlives this call, so it is cleared to keep the next input from
    // starting with this one's.
    NSGraphicsContext::CurrentContext(framework::Ref<NSGraphicsContext>());
    // The pixels belong to rep, which has to stay alive until the loop is done.
    const auto* pixels = platform::objc::Send<uint8_t*>(rep->id(), "bitmapData");
    for (int i = 0; i < kSide * kSide * 4; i += 4) {
        // Opaque green is exactly 0, 255, 0, 255 in red, green, blue, alpha order. No tolerance is
        // needed, as components of 0 and 1 land on the ends of the byte range.
        HOSTBIND_FUZZ_CHECK(pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0 && pixels[i + 3] == 255);
    }
}
