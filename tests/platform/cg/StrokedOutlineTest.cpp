// The outline that CGContextReplacePathWithStrokedPath leaves, filled,
// against cairo's own stroke of the same path with the same pen: one table
// of geometries, each drawn both ways on canvases of the same size. A sheet
// of every row (stroke, filled outline, their difference) is saved to the
// test pictures for people to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Owned.h"
#include "support/TestOutput.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

constexpr int kCanvas = 160;

// One step of a geometry: a change of the CTM or a path element, replayed
// through CG and through cairo alike (the same user space, y up).
struct Step {
    enum Kind { Move, Line, Curve, Close, Rect, Arc, Translate, Scale, Rotate } kind;
    double v[6] = {};
};
Step Move(double x, double y) { return {Step::Move, {x, y}}; }
Step Line(double x, double y) { return {Step::Line, {x, y}}; }
Step Curve(double x1, double y1, double x2, double y2, double x, double y) {
    return {Step::Curve, {x1, y1, x2, y2, x, y}};
}
Step Close() { return {Step::Close}; }
Step Rect(double x, double y, double w, double h) { return {Step::Rect, {x, y, w, h}}; }
// Counter-clockwise (increasing angles) in the y-up space.
Step Arc(double x, double y, double r, double from, double to) { return {Step::Arc, {x, y, r, from, to}}; }
Step Translate(double x, double y) { return {Step::Translate, {x, y}}; }
Step Scale(double x, double y) { return {Step::Scale, {x, y}}; }
Step Rotate(double angle) { return {Step::Rotate, {angle}}; }

struct Pen {
    double width = 1;
    CGLineCap cap = kCGLineCapButt;
    CGLineJoin join = kCGLineJoinMiter;
    double miterLimit = 10;
    std::vector<double> dashes;
    double phase = 0;
};

struct Geometry {
    const char* name;
    Pen pen;
    std::vector<Step> steps;  // the CTM first, then the path
};

void Replay(CGContextRef c, const Geometry& g) {
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    for (const Step& s : g.steps) {
        const double* v = s.v;
        switch (s.kind) {
            case Step::Move: CGContextMoveToPoint(c, v[0], v[1]); break;
            case Step::Line: CGContextAddLineToPoint(c, v[0], v[1]); break;
            case Step::Curve: CGContextAddCurveToPoint(c, v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case Step::Close: CGContextClosePath(c); break;
            case Step::Rect: CGContextAddRect(c, CGRect{{v[0], v[1]}, {v[2], v[3]}}); break;
            case Step::Arc: CGContextAddArc(c, v[0], v[1], v[2], v[3], v[4], 0); break;
            case Step::Translate: CGContextTranslateCTM(c, v[0], v[1]); break;
            case Step::Scale: CGContextScaleCTM(c, v[0], v[1]); break;
            case Step::Rotate: CGContextRotateCTM(c, v[0]); break;
        }
    }
    CGContextSetLineWidth(c, g.pen.width);
    CGContextSetLineCap(c, g.pen.cap);
    CGContextSetLineJoin(c, g.pen.join);
    CGContextSetMiterLimit(c, g.pen.miterLimit);
    if (!g.pen.dashes.empty()) CGContextSetLineDash(c, g.pen.phase, g.pen.dashes.data(), g.pen.dashes.size());
}

void Replay(cairo_t* cr, const Geometry& g) {
    cairo_translate(cr, 0, kCanvas);
    cairo_scale(cr, 1, -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (const Step& s : g.steps) {
        const double* v = s.v;
        switch (s.kind) {
            case Step::Move: cairo_move_to(cr, v[0], v[1]); break;
            case Step::Line: cairo_line_to(cr, v[0], v[1]); break;
            case Step::Curve: cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case Step::Close: cairo_close_path(cr); break;
            case Step::Rect: cairo_rectangle(cr, v[0], v[1], v[2], v[3]); break;
            case Step::Arc: cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]); break;
            case Step::Translate: cairo_translate(cr, v[0], v[1]); break;
            case Step::Scale: cairo_scale(cr, v[0], v[1]); break;
            case Step::Rotate: cairo_rotate(cr, v[0]); break;
        }
    }
    cairo_set_line_width(cr, g.pen.width);
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cr, kCaps[g.pen.cap]);
    cairo_set_line_join(cr, kJoins[g.pen.join]);
    cairo_set_miter_limit(cr, g.pen.miterLimit);
    cairo_set_dash(cr, g.pen.dashes.data(), static_cast<int>(g.pen.dashes.size()), g.pen.phase);
}

// The coverage (alpha) of each pixel of a native ARGB canvas, row by row.
using Coverage = std::vector<uint8_t>;
Coverage AlphaOf(const uint8_t* bytes, int stride) {
    Coverage alpha(kCanvas * kCanvas);
    for (int y = 0; y < kCanvas; ++y) {
        for (int x = 0; x < kCanvas; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, bytes + y * stride + 4 * x, 4);
            alpha[static_cast<size_t>(y * kCanvas + x)] = static_cast<uint8_t>(pixel >> 24);
        }
    }
    return alpha;
}

Coverage CairoStroke(const Geometry& g) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCanvas, kCanvas);
    cairo_t* cr = cairo_create(surface);
    Replay(cr, g);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Coverage alpha = AlphaOf(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_destroy(surface);
    return alpha;
}

Coverage FilledOutline(const Geometry& g) {
    std::vector<uint8_t> bytes(kCanvas * kCanvas * 4);
    const Owned<CGContextRef> c{
        CGBitmapContextCreate(bytes.data(), kCanvas, kCanvas, 8, kCanvas * 4, RGB().get(), kARGB)};
    if (!c) return {};
    Replay(c.get(), g);
    CGContextReplacePathWithStrokedPath(c.get());
    CGContextFillPath(c.get());
    return AlphaOf(bytes.data(), kCanvas * 4);
}

// How a filled outline stands against the stroke. Pixels whose whole
// neighbourhood the stroke covers must be covered, those with none of it
// in their neighbourhood must stay clear; the rest lie at the stroke's edges.
struct Agreement {
    int strokePainted = 0, outlinePainted = 0;  // pixels of any coverage
    int holes = 0, spills = 0;                  // inside left bare, outside painted
    int firstX = -1, firstY = -1;               // the first such pixel, y up
    long strokeMass = 0, outlineMass = 0;
};
Agreement Compare(const Coverage& stroke, const Coverage& outline) {
    Agreement a;
    auto at = [](const Coverage& c, int x, int y) {
        return c[static_cast<size_t>(std::clamp(y, 0, kCanvas - 1) * kCanvas + std::clamp(x, 0, kCanvas - 1))];
    };
    for (int y = 0; y < kCanvas; ++y) {
        for (int x = 0; x < kCanvas; ++x) {
            int lowest = 255, highest = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    lowest = std::min<int>(lowest, at(stroke, x + dx, y + dy));
                    highest = std::max<int>(highest, at(stroke, x + dx, y + dy));
                }
            }
            const int s = at(stroke, x, y), o = at(outline, x, y);
            a.strokePainted += s > 0;
            a.outlinePainted += o > 0;
            a.strokeMass += s;
            a.outlineMass += o;
            const bool hole = lowest == 255 && o < 250, spill = highest == 0 && o > 5;
            if ((hole || spill) && a.firstX < 0) {
                a.firstX = x;
                a.firstY = kCanvas - 1 - y;
            }
            a.holes += hole;
            a.spills += spill;
        }
    }
    return a;
}

// Rows of three panels: the stroke, the filled outline and their difference
// (red: the stroke alone, blue: the outline alone, grey: both).
void SaveSheet(const std::vector<std::pair<Coverage, Coverage>>& rows, const std::string& file) {
    const int rowCount = static_cast<int>(rows.size());
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * kCanvas + 8, rowCount * (kCanvas + 4));
    cairo_surface_flush(sheet);
    uint8_t* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    std::fill(data, data + static_cast<size_t>(stride) * static_cast<size_t>(rowCount * (kCanvas + 4)), uint8_t{0x80});
    for (int r = 0; r < rowCount; ++r) {
        const Coverage& stroke = rows[static_cast<size_t>(r)].first;
        const Coverage& outline = rows[static_cast<size_t>(r)].second;
        for (int y = 0; y < kCanvas; ++y) {
            for (int x = 0; x < kCanvas; ++x) {
                const int s = stroke[static_cast<size_t>(y * kCanvas + x)];
                const int o = outline.empty() ? 0 : outline[static_cast<size_t>(y * kCanvas + x)];
                const int common = std::min(s, o) / 2;
                auto channel = [&](int less) { return static_cast<uint32_t>(std::max(255 - common - less, 0)); };
                const uint32_t panels[] = {
                    0x010101u * static_cast<uint32_t>(255 - s),
                    0x010101u * static_cast<uint32_t>(255 - o),
                    channel(std::max(o - s, 0)) << 16 | channel(std::abs(s - o)) << 8 | channel(std::max(s - o, 0)),
                };
                for (int p = 0; p < 3; ++p) {
                    const int px = p * (kCanvas + 4) + x, py = r * (kCanvas + 4) + y;
                    std::memcpy(data + py * stride + 4 * px, &panels[p], 4);
                }
            }
        }
    }
    cairo_surface_mark_dirty(sheet);
    cairo_surface_write_to_png(sheet, file.c_str());
    cairo_surface_destroy(sheet);
}

Pen Width(double width, CGLineCap cap = kCGLineCapButt, CGLineJoin join = kCGLineJoinMiter, double miterLimit = 10) {
    Pen pen;
    pen.width = width;
    pen.cap = cap;
    pen.join = join;
    pen.miterLimit = miterLimit;
    return pen;
}
Pen Dashed(Pen pen, std::vector<double> dashes, double phase = 0) {
    pen.dashes = std::move(dashes);
    pen.phase = phase;
    return pen;
}

std::vector<Step> Zigzag() {
    return {Move(16, 20), Line(48, 140), Line(80, 28), Line(112, 136), Line(144, 40)};
}
std::vector<Step> Horizontal() { return {Move(20, 80), Line(140, 80)}; }

std::vector<Geometry> Geometries() {
    constexpr double kPi = 3.14159265358979323846;
    return {
        // Dashes against the corners of a path. cairo strokes dashed paths of
        // horizontal and vertical lines with mitred joins and butt or square
        // caps through a stroker of its own, other paths and pens through its
        // general one: rows of both kinds.
        {"dashes starting at a square's corners", Dashed(Width(6), {25, 25}), {Rect(30, 30, 100, 100)}},
        {"dashes ending at a square's corners", Dashed(Width(6), {25, 25}, 25), {Rect(30, 30, 100, 100)}},
        {"square-capped dashes starting at a square's corners", Dashed(Width(6, kCGLineCapSquare), {25, 25}),
         {Rect(30, 30, 100, 100)}},
        {"round dashes ending at a square's corners", Dashed(Width(6, kCGLineCapRound), {25, 25}, 25),
         {Rect(30, 30, 100, 100)}},
        {"square-capped dashes ending at a square's corners", Dashed(Width(6, kCGLineCapSquare), {25, 25}, 25),
         {Rect(30, 30, 100, 100)}},
        {"square-capped dashes starting at a slanted corner", Dashed(Width(8, kCGLineCapSquare), {30, 30}),
         {Move(20, 20), Line(140, 20), Line(20, 110)}},
        {"square-capped dashes ending at a slanted corner", Dashed(Width(8, kCGLineCapSquare), {30, 30}, 30),
         {Move(20, 20), Line(140, 20), Line(20, 110)}},
        {"square zero-length dashes at a square's corners", Dashed(Width(8, kCGLineCapSquare), {0, 25}),
         {Rect(30, 30, 100, 100)}},
        {"a round dash turning on where a closed path ends", Dashed(Width(8, kCGLineCapRound), {20, 10}, 25),
         {Rect(30, 30, 100, 82.5)}},
        {"a square dash turning on where a closed path ends", Dashed(Width(8, kCGLineCapSquare), {20, 10}, 25),
         {Rect(30, 30, 100, 82.5)}},
        {"butt zero-length dashes at a square's corners", Dashed(Width(8), {0, 25}), {Rect(30, 30, 100, 100)}},
        {"butt dashes ending before a corner that is off", Dashed(Width(8), {40, 40}),
         {Move(20, 140), Line(60, 140), Line(60, 100), Line(100, 100), Line(100, 60), Line(140, 60)}},
        {"bevelled dashes starting at a square's corners", Dashed(Width(6, kCGLineCapButt, kCGLineJoinBevel), {25, 25}),
         {Rect(30, 30, 100, 100)}},
        {"bevelled dashes ending at a square's corners",
         Dashed(Width(6, kCGLineCapButt, kCGLineJoinBevel), {25, 25}, 25), {Rect(30, 30, 100, 100)}},
        {"dashes ending at a square's corners, miter limit 1.2",
         Dashed(Width(6, kCGLineCapButt, kCGLineJoinMiter, 1.2), {25, 25}, 25), {Rect(30, 30, 100, 100)}},
        {"butt dashes starting at a slanted corner", Dashed(Width(8), {30, 30}),
         {Move(20, 20), Line(140, 20), Line(20, 110)}},
        {"butt dashes ending at a slanted corner", Dashed(Width(8), {30, 30}, 30),
         {Move(20, 20), Line(140, 20), Line(20, 110)}},
        {"dashes starting a hair past a square's corners", Dashed(Width(8), {25, 25}, 49.999),
         {Rect(30, 30, 100, 100)}},
        {"dashes ending at the corners of a scaled square", Dashed(Width(6), {20, 20}, 20),
         {Scale(1.5, 0.75), Rect(15, 30, 80, 120)}},
        {"dashes doubling back", Dashed(Width(8), {30, 30}), {Move(20, 80), Line(140, 80), Line(50, 80)}},
        {"square-capped dashes doubling back", Dashed(Width(8, kCGLineCapSquare), {30, 30}, 15),
         {Move(20, 80), Line(140, 80), Line(50, 80)}},
        {"a line doubling back, square caps", Width(8, kCGLineCapSquare), {Move(20, 80), Line(140, 80), Line(50, 80)}},
        {"a dash starting at an open corner", Dashed(Width(8), {20, 10}),
         {Move(20, 20), Line(80, 20), Line(80, 140), Line(140, 140)}},
        {"dashes running through corners", Dashed(Width(6, kCGLineCapButt, kCGLineJoinRound), {50, 20}, 10),
         Zigzag()},
        // The last dash of an open line, and dashes of no length.
        {"round dashes ending where a new one starts", Dashed(Width(6, kCGLineCapRound), {20, 10}), Horizontal()},
        {"square dashes ending where a new one starts", Dashed(Width(6, kCGLineCapSquare), {20, 10}), Horizontal()},
        {"round dots of zero-length dashes", Dashed(Width(8, kCGLineCapRound), {0, 10}), Horizontal()},
        {"square dots of zero-length dashes", Dashed(Width(8, kCGLineCapSquare), {0, 10}), Horizontal()},
        {"butt zero-length dashes", Dashed(Width(8), {0, 10}), Horizontal()},
        {"zero-length dashes round a square", Dashed(Width(8, kCGLineCapRound), {0, 20}, 5),
         {Rect(30, 30, 100, 100)}},
        // Subpaths of no length.
        {"a move and a close, round caps", Width(16, kCGLineCapRound), {Move(80, 80), Close()}},
        {"a move and a close, square caps", Width(16, kCGLineCapSquare), {Move(80, 80), Close()}},
        {"a zero-length segment, round caps", Width(16, kCGLineCapRound), {Move(80, 80), Line(80, 80)}},
        {"a zero-length segment, square caps", Width(16, kCGLineCapSquare), {Move(80, 80), Line(80, 80)}},
        {"a zero-length segment, butt caps", Width(16), {Move(80, 80), Line(80, 80)}},
        {"a closed path of one repeated point", Width(16, kCGLineCapRound),
         {Move(80, 80), Line(80, 80), Line(80, 80), Close()}},
        {"a dashed zero-length segment, round caps", Dashed(Width(16, kCGLineCapRound), {5, 5}),
         {Move(80, 80), Line(80, 80)}},
        {"a dashed zero-length segment, square caps", Dashed(Width(16, kCGLineCapSquare), {5, 5}),
         {Move(80, 80), Line(80, 80)}},
        {"a dashed zero-length segment off at its start, round caps", Dashed(Width(16, kCGLineCapRound), {5, 5}, 5),
         {Move(80, 80), Line(80, 80)}},
        {"a dashed move and close, round caps", Dashed(Width(16, kCGLineCapRound), {5, 5}), {Move(80, 80), Close()}},
        {"a zero-length segment then a line, square caps", Width(16, kCGLineCapSquare),
         {Move(40, 80), Line(40, 80), Line(120, 80)}},
        {"a lone move", Width(16, kCGLineCapRound), {Move(80, 80)}},
        {"an empty path", Width(16, kCGLineCapRound), {}},
        // Caps, joins, miter limits, holes, crossings, curves, arcs, phased
        // dashes and transformed pens.
        {"butt caps, miter joins", Width(10), Zigzag()},
        {"round caps and joins", Width(12, kCGLineCapRound, kCGLineJoinRound), Zigzag()},
        {"square caps, bevel joins", Width(11, kCGLineCapSquare, kCGLineJoinBevel), Zigzag()},
        {"miters within their limit", Width(10, kCGLineCapButt, kCGLineJoinMiter, 3.7), Zigzag()},
        {"miters past their limit", Width(10, kCGLineCapButt, kCGLineJoinMiter, 3.5), Zigzag()},
        {"a ring with a hole", Width(24), {Rect(40, 40, 80, 80)}},
        {"a figure eight", Width(9, kCGLineCapButt, kCGLineJoinRound),
         {Move(30, 30), Line(130, 130), Line(130, 30), Line(30, 130), Close()}},
        {"curves", Width(8, kCGLineCapRound),
         {Move(12, 70), Curve(20, 180, 100, -40, 148, 100), Curve(120, 150, 40, 160, 20, 140)}},
        {"an arc", Width(10, kCGLineCapSquare), {Arc(80, 80, 50, 0.3, 1.6 * kPi)}},
        {"phased dashes round a circle", Dashed(Width(7), {12, 6, 3, 6}, 7), {Arc(80, 80, 55, 0, 2 * kPi), Close()}},
        {"a scaled pen", Width(4, kCGLineCapRound), {Scale(2.5, 1.5), Move(8, 10), Line(30, 90), Line(56, 20)}},
        {"a rotated, dashed pen", Dashed(Width(6, kCGLineCapSquare, kCGLineJoinBevel), {14, 8}, 3),
         {Translate(80, 80), Rotate(0.6), Move(-60, -30), Line(50, -30), Line(0, 55), Close()}},
    };
}

TEST(CGStrokedOutline, FillsWhereCairoStrokes) {
    const std::vector<Geometry> geometries = Geometries();
    std::vector<std::pair<Coverage, Coverage>> sheet;
    const std::string picture = testsupport::PictureFile("stroked-path-outlines.png");
    for (size_t row = 0; row < geometries.size(); ++row) {
        const Geometry& g = geometries[row];
        SCOPED_TRACE(std::string(g.name) + " (row " + std::to_string(row + 1) + " of " + picture + ")");
        Coverage stroke = CairoStroke(g), outline = FilledOutline(g);
        ASSERT_EQ(outline.size(), stroke.size());
        const Agreement a = Compare(stroke, outline);
        EXPECT_EQ(a.holes, 0) << "the outline leaves bare a pixel inside the stroke at (" << a.firstX << ", "
                              << a.firstY << "); painted pixels: stroke " << a.strokePainted << ", outline "
                              << a.outlinePainted;
        EXPECT_EQ(a.spills, 0) << "the outline paints a pixel away from the stroke at (" << a.firstX << ", "
                               << a.firstY << "); painted pixels: stroke " << a.strokePainted << ", outline "
                               << a.outlinePainted;
        // At the edges the two differ by well under a pixel's width along them.
        EXPECT_LE(std::abs(a.strokeMass - a.outlineMass), 255 * 8 + a.strokeMass / 50)
            << "coverage: stroke " << a.strokeMass / 255 << " pixels, outline " << a.outlineMass / 255;
        sheet.emplace_back(std::move(stroke), std::move(outline));
    }
    SaveSheet(sheet, picture);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
