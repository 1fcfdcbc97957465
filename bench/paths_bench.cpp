// Bezier paths built, stroked and filled through the wrappers in a bitmap
// context, beside raw cairo doing the same on an image surface: a random
// walk of 1,000,000 segments (fixed seed) in a 4096 × 4096 RGBA bitmap, as
// lines (a point list, or one line at a time) and as curves; stroked at
// width 1.5 with round joins, and filled under both winding rules.
// Building is timed with the drawing; building alone, one line at a time,
// is also timed beside the runtime's own sends. Needs a display:
//   xvfb-run -a build/bench/paths_bench
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImageRep.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"

namespace {

using Cocoa::NSBezierPath;
using Cocoa::NSGraphicsContext;
using Cocoa::NSPoint;
using framework::Ref;

constexpr int kSide = 4096;
constexpr size_t kSegments = 1'000'000;

enum Geometry { kPointList, kLineTo, kCurves };
enum Operation { kStroke, kFillNonZero, kFillEvenOdd };

// The walk's points: for curves, three per segment (two controls, the end).
const std::vector<NSPoint>& Walk(bool curves) {
    static const auto make = [](bool c) {
        std::mt19937 random(20261213);
        std::uniform_real_distribution<double> step(-12, 12);
        std::vector<NSPoint> points;
        NSPoint at{kSide / 2.0, kSide / 2.0};
        points.push_back(at);
        auto next = [&] {
            at.x = std::clamp(at.x + step(random), 0.0, double{kSide});
            at.y = std::clamp(at.y + step(random), 0.0, double{kSide});
            return at;
        };
        for (size_t i = 0; i < kSegments; ++i) {
            if (c) {
                const NSPoint from = at;
                points.push_back({from.x + step(random), from.y + step(random)});
                const NSPoint to = next();
                points.push_back({to.x + step(random), to.y + step(random)});
                points.push_back(to);
            } else {
                points.push_back(next());
            }
        }
        return points;
    };
    static const std::vector<NSPoint> lines = make(false), curved = make(true);
    return curves ? curved : lines;
}

void WrapperPaths(benchmark::State& state) {
    const auto geometry = static_cast<Geometry>(state.range(0));
    const auto operation = static_cast<Operation>(state.range(1));
    const auto& points = Walk(geometry == kCurves);
    platform::objc::AutoreleasePool pool;
    auto planes = framework::New<framework::MemoryBlock>(int64_t{40});
    auto rep = framework::New<Cocoa::NSBitmapImageRep>(planes, kSide, kSide, 8, 4, true, false,
                                                       framework::String("NSDeviceRGBColorSpace"), 0, 0);
    auto context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
    if (context.IsNil()) {
        state.SkipWithError("no bitmap context");
        return;
    }
    NSGraphicsContext::CurrentContext(context);
    Cocoa::NSColor::ColorWithRGB(0.2, 0.4, 0.8, 1)->SetColor();
    for (auto _ : state) {
        platform::objc::AutoreleasePool inner;
        auto path = NSBezierPath::bezierPath();
        if (geometry == kPointList) {
            path->appendBezierPathWithPoints(points, static_cast<int64_t>(points.size()));
        } else {
            path->moveToPoint(points[0]);
            if (geometry == kLineTo) {
                for (size_t i = 1; i < points.size(); ++i) path->linetoPoint(points[i]);
            } else {
                for (size_t i = 1; i + 2 < points.size(); i += 3) {
                    path->curveToPoint(points[i + 2], points[i], points[i + 1]);
                }
            }
        }
        if (operation == kStroke) {
            path->LineWidth(1.5f);
            path->LineJoinStyle(1);
            path->stroke();
        } else {
            path->WindingRule(operation == kFillNonZero ? 0 : 1);
            path->fill();
        }
        context->Flush();
    }
    NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
}

void CairoPaths(benchmark::State& state) {
    const auto geometry = static_cast<Geometry>(state.range(0));
    const auto operation = static_cast<Operation>(state.range(1));
    const auto& points = Walk(geometry == kCurves);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 0, kSide);
    cairo_scale(cr, 1, -1);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
    // The same flattening: GNUstep's cairo back end draws at a tolerance of
    // half the path's flatness (0.6 by default).
    cairo_set_tolerance(cr, 0.3);
    for (auto _ : state) {
        cairo_move_to(cr, points[0].x, points[0].y);
        if (geometry == kCurves) {
            for (size_t i = 1; i + 2 < points.size(); i += 3) {
                cairo_curve_to(cr, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                               points[i + 2].y);
            }
        } else {
            for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
        }
        if (operation == kStroke) {
            cairo_set_line_width(cr, 1.5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, operation == kFillNonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Building alone, one line at a time: through the wrapper, and with the
// runtime's own look-up and call of "lineToPoint:" on the same kind of path
// (what the wrapper adds to each of the million sends).
void WrapperLineBuilding(benchmark::State& state) {
    const auto& points = Walk(false);
    platform::objc::AutoreleasePool pool;
    for (auto _ : state) {
        platform::objc::AutoreleasePool inner;
        auto path = NSBezierPath::bezierPath();
        path->moveToPoint(points[0]);
        for (size_t i = 1; i < points.size(); ++i) path->linetoPoint(points[i]);
        benchmark::DoNotOptimize(path->elementCount());
    }
}

void RuntimeLineBuilding(benchmark::State& state) {
    const auto& points = Walk(false);
    platform::objc::AutoreleasePool pool;
    const SEL line = sel_registerName("lineToPoint:");
    const SEL move = sel_registerName("moveToPoint:");
    using PointImp = void (*)(id, SEL, NSPoint);
    const auto call = [](id object, SEL selector, const NSPoint& point) {
        reinterpret_cast<PointImp>(reinterpret_cast<void (*)()>(objc_msg_lookup(object, selector)))(object, selector,
                                                                                                   point);
    };
    for (auto _ : state) {
        platform::objc::AutoreleasePool inner;
        auto path = NSBezierPath::bezierPath();
        const id object = path->id();
        call(object, move, points[0]);
        for (size_t i = 1; i < points.size(); ++i) call(object, line, points[i]);
        benchmark::DoNotOptimize(path->elementCount());
    }
}

void PathArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"geometry", "operation"});
    for (int g : {kPointList, kLineTo, kCurves}) {
        for (int o : {kStroke, kFillNonZero, kFillEvenOdd}) {
            // cairo builds a point list and single lines the same way.
            b->Args({g, o});
        }
    }
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(WrapperPaths)->Apply(PathArguments);
BENCHMARK(CairoPaths)->Apply(PathArguments);
BENCHMARK(WrapperLineBuilding)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RuntimeLineBuilding)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
