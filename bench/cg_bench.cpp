// The CoreGraphics context through the wrappers against cairo used directly
// in the same run: random 12-point paths filled and stroked on a 1024 × 1024
// bitmap, rectangles and ellipses filled, and an image copied from a
// 1000 × 1000 bitmap context. The goal is within 1.2× of cairo: once a
// function is found, a call allocates nothing and looks nothing up.
// The outline of a stroke with fine dashes (800 to 8,000 dashes on one
// line), beside cairo's stroke of it: the goal is well under a second for
// 8,000 dashes, in time that grows with their number times its logarithm.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "coregraphics/CGBitmapContext.h"

namespace {

namespace cg = CoreGraphics;
using framework::New;

constexpr int kSide = 1024;
constexpr int kPaths = 10000;
constexpr int kPoints = 12;
// Premultiplied alpha first, 32-bit little-endian: cairo's ARGB32.
constexpr int64_t kARGB = 2 | (2 << 12);

struct Shapes {
    std::vector<cg::CGPoint> points;  // kPaths × kPoints
    std::vector<cg::CGRect> rects;    // kPaths
    Shapes() {
        std::mt19937 random(1024);
        std::uniform_real_distribution<double> coordinate(0, kSide);
        std::uniform_real_distribution<double> extent(4, 120);
        for (int i = 0; i < kPaths * kPoints; ++i) points.push_back({coordinate(random), coordinate(random)});
        for (int i = 0; i < kPaths; ++i) {
            rects.push_back({{coordinate(random), coordinate(random)}, {extent(random), extent(random)}});
        }
    }
};
const Shapes& TheShapes() {
    static const Shapes shapes;
    return shapes;
}

// cairo on an ARGB32 surface with the same flip as the context.
struct Cairo {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit Cairo(int side) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side)) {
        cr = cairo_create(surface);
        cairo_translate(cr, 0, side);
        cairo_scale(cr, 1, -1);
        cairo_set_line_width(cr, 1);
    }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

framework::Ref<cg::CGBitmapContext> Context(int side) {
    auto context = New<cg::CGBitmapContext>(side, side, cg::CGColorSpace::DeviceRGB(), 0, 8, kARGB);
    context->SetFillColor(framework::Color(0x003366CC), 0.5);
    context->SetStrokeColor(framework::Color(0x00CC3300), 1.0);
    return context;
}

void Paths_CG(benchmark::State& state) {
    const auto context = Context(kSide);
    const auto& points = TheShapes().points;
    int path = 0;
    for (auto _ : state) {
        const cg::CGPoint* p = &points[static_cast<size_t>(path) * kPoints];
        for (int k = 0; k < 2; ++k) {
            context->MoveToPoint(p[0].x, p[0].y);
            for (int i = 1; i < kPoints; ++i) context->AddLineToPoint(p[i].x, p[i].y);
            context->ClosePath();
            if (k == 0) context->FillPath(); else context->StrokePath();
        }
        path = (path + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Paths_CG);

void Paths_Cairo(benchmark::State& state) {
    Cairo c(kSide);
    const auto& points = TheShapes().points;
    int path = 0;
    for (auto _ : state) {
        const cg::CGPoint* p = &points[static_cast<size_t>(path) * kPoints];
        for (int k = 0; k < 2; ++k) {
            cairo_move_to(c.cr, p[0].x, p[0].y);
            for (int i = 1; i < kPoints; ++i) cairo_line_to(c.cr, p[i].x, p[i].y);
            cairo_close_path(c.cr);
            if (k == 0) {
                cairo_set_source_rgba(c.cr, 0.2, 0.4, 0.8, 0.5);
                cairo_fill(c.cr);
            } else {
                cairo_set_source_rgba(c.cr, 0.8, 0.2, 0, 1);
                cairo_stroke(c.cr);
            }
        }
        path = (path + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Paths_Cairo);

void Rects_CG(benchmark::State& state) {
    const auto context = Context(kSide);
    const auto& rects = TheShapes().rects;
    int i = 0;
    for (auto _ : state) {
        context->FillRect(rects[static_cast<size_t>(i)]);
        i = (i + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rects_CG);

void Rects_Cairo(benchmark::State& state) {
    Cairo c(kSide);
    const auto& rects = TheShapes().rects;
    int i = 0;
    for (auto _ : state) {
        const cg::CGRect& r = rects[static_cast<size_t>(i)];
        cairo_set_source_rgba(c.cr, 0.2, 0.4, 0.8, 0.5);
        cairo_rectangle(c.cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_fill(c.cr);
        i = (i + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rects_Cairo);

void Ellipses_CG(benchmark::State& state) {
    const auto context = Context(kSide);
    const auto& rects = TheShapes().rects;
    int i = 0;
    for (auto _ : state) {
        context->FillEllipseInRect(rects[static_cast<size_t>(i)]);
        i = (i + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ellipses_CG);

// cairo's own ellipse: a unit circle scaled into the rectangle.
void Ellipses_Cairo(benchmark::State& state) {
    Cairo c(kSide);
    const auto& rects = TheShapes().rects;
    int i = 0;
    for (auto _ : state) {
        const cg::CGRect& r = rects[static_cast<size_t>(i)];
        cairo_set_source_rgba(c.cr, 0.2, 0.4, 0.8, 0.5);
        cairo_save(c.cr);
        cairo_translate(c.cr, r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        cairo_scale(c.cr, r.size.width / 2, r.size.height / 2);
        cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(c.cr);
        cairo_fill(c.cr);
        i = (i + 1) % kPaths;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Ellipses_Cairo);

void CopyImage_CG(benchmark::State& state) {
    const auto context = Context(1000);
    context->FillRect(cg::CGRectMake(0, 0, 1000, 1000));
    for (auto _ : state) benchmark::DoNotOptimize(context->CopyImage());
    state.SetBytesProcessed(state.iterations() * 1000 * 1000 * 4);
}
BENCHMARK(CopyImage_CG);

// The same snapshot in cairo: a new image surface with the pixels copied.
void CopyImage_Cairo(benchmark::State& state) {
    Cairo c(1000);
    cairo_paint(c.cr);
    for (auto _ : state) {
        cairo_surface_t* copy = cairo_surface_create_similar_image(c.surface, CAIRO_FORMAT_ARGB32, 1000, 1000);
        cairo_t* cr = cairo_create(copy);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, c.surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(copy);
        cairo_surface_destroy(copy);
    }
    state.SetBytesProcessed(state.iterations() * 1000 * 1000 * 4);
}
BENCHMARK(CopyImage_Cairo);

// A line 160 long, 20 wide, cut into `dashes` dashes (each as long as the
// gap after it); level (cairo's stroker for axis-aligned paths) or slanted
// by 30 degrees (its general one); square caps (the dashes overlap) or butt
// caps (they lie apart).
constexpr double kDashedLine = 160;
double DashLength(const benchmark::State& state) { return kDashedLine / (2.0 * static_cast<double>(state.range(0))); }
cg::CGPoint DashedLineEnd(const benchmark::State& state) {
    return state.range(1) ? cg::CGPoint{20 + kDashedLine * std::cos(M_PI / 6), 60 + kDashedLine * std::sin(M_PI / 6)}
                          : cg::CGPoint{20 + kDashedLine, 100};
}
cg::CGPoint DashedLineStart(const benchmark::State& state) {
    return state.range(1) ? cg::CGPoint{20, 60} : cg::CGPoint{20, 100};
}

void FineDashesOutline_CG(benchmark::State& state) {
    const auto context = Context(200);
    context->SetLineWidth(20);
    context->SetLineCap(static_cast<cg::CGLineCap>(state.range(2)));
    context->SetLineDash(0, {DashLength(state)}, 1);
    for (auto _ : state) {
        context->MoveToPoint(DashedLineStart(state).x, DashedLineStart(state).y);
        context->AddLineToPoint(DashedLineEnd(state).x, DashedLineEnd(state).y);
        context->ReplacePathWithStrokedPath();
        benchmark::DoNotOptimize(context->PathBoundingBox());
        context->BeginPath();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FineDashesOutline_CG)
    ->ArgsProduct({{800, 2667, 8000}, {0, 1}, {2, 0}})
    ->ArgNames({"dashes", "slanted", "cap"})
    ->Unit(benchmark::kMillisecond);

void FineDashesStroke_Cairo(benchmark::State& state) {
    Cairo c(200);
    cairo_set_line_width(c.cr, 20);
    cairo_set_line_cap(c.cr, state.range(2) == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    const double dash = DashLength(state);
    cairo_set_dash(c.cr, &dash, 1, 0);
    for (auto _ : state) {
        cairo_move_to(c.cr, DashedLineStart(state).x, DashedLineStart(state).y);
        cairo_line_to(c.cr, DashedLineEnd(state).x, DashedLineEnd(state).y);
        cairo_stroke(c.cr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FineDashesStroke_Cairo)
    ->ArgsProduct({{800, 2667, 8000}, {0, 1}, {2, 0}})
    ->ArgNames({"dashes", "slanted", "cap"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
