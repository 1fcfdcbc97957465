// The outline that CGContextReplacePathWithStrokedPath leaves, filled,
// against cairo's own stroke of the same path with the same pen: a table of
// geometries, a table of small cases, and a few thousand seeded random
// geometries, each drawn both ways on canvases of the same size. Sheets of
// the rows (stroke, filled outline, their difference) are saved to the test
// pictures for people to look at.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Owned.h"
#include "support/TestOutput.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

constexpr int kCanvas = 200;
constexpr double kPi = 3.14159265358979323846;

// One step of a geometry: a change of the CTM or a path element, replayed
// through CG and through cairo alike (the same user space, y up).
struct Step {
    enum Kind { Move, Line, Quad, Curve, Close, Rect, Arc, ArcNeg, Translate, Scale, Rotate, Concat } kind;
    double v[6] = {};
};
Step Move(double x, double y) { return {Step::Move, {x, y}}; }
Step Line(double x, double y) { return {Step::Line, {x, y}}; }
Step Quad(double cx, double cy, double x, double y) { return {Step::Quad, {cx, cy, x, y}}; }
Step Curve(double x1, double y1, double x2, double y2, double x, double y) {
    return {Step::Curve, {x1, y1, x2, y2, x, y}};
}
Step Close() { return {Step::Close}; }
Step Rect(double x, double y, double w, double h) { return {Step::Rect, {x, y, w, h}}; }
// Counter-clockwise (increasing angles) in the y-up space; ArcNeg clockwise.
Step Arc(double x, double y, double r, double from, double to) { return {Step::Arc, {x, y, r, from, to}}; }
Step ArcNeg(double x, double y, double r, double from, double to) { return {Step::ArcNeg, {x, y, r, from, to}}; }
Step Translate(double x, double y) { return {Step::Translate, {x, y}}; }
Step Scale(double x, double y) { return {Step::Scale, {x, y}}; }
Step Rotate(double angle) { return {Step::Rotate, {angle}}; }
Step Concat(double a, double b, double c, double d, double tx, double ty) { return {Step::Concat, {a, b, c, d, tx, ty}}; }

struct Pen {
    double width = 1;
    CGLineCap cap = kCGLineCapButt;
    CGLineJoin join = kCGLineJoinMiter;
    double miterLimit = 10;
    std::vector<double> dashes;
    double phase = 0;
};

struct Geometry {
    std::string name;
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
            case Step::Quad: CGContextAddQuadCurveToPoint(c, v[0], v[1], v[2], v[3]); break;
            case Step::Curve: CGContextAddCurveToPoint(c, v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case Step::Close: CGContextClosePath(c); break;
            case Step::Rect: CGContextAddRect(c, CGRect{{v[0], v[1]}, {v[2], v[3]}}); break;
            case Step::Arc: CGContextAddArc(c, v[0], v[1], v[2], v[3], v[4], 0); break;
            case Step::ArcNeg: CGContextAddArc(c, v[0], v[1], v[2], v[3], v[4], 1); break;
            case Step::Translate: CGContextTranslateCTM(c, v[0], v[1]); break;
            case Step::Scale: CGContextScaleCTM(c, v[0], v[1]); break;
            case Step::Rotate: CGContextRotateCTM(c, v[0]); break;
            case Step::Concat: CGContextConcatCTM(c, CGAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]}); break;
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
            case Step::Quad: {
                // The cubic with control points 2/3 of the way to the
                // quadratic's control point.
                double x = v[0], y = v[1];
                if (cairo_has_current_point(cr)) {
                    cairo_get_current_point(cr, &x, &y);
                } else {
                    cairo_move_to(cr, x, y);
                }
                cairo_curve_to(cr, x + 2.0 / 3 * (v[0] - x), y + 2.0 / 3 * (v[1] - y), v[2] + 2.0 / 3 * (v[0] - v[2]),
                               v[3] + 2.0 / 3 * (v[1] - v[3]), v[2], v[3]);
                break;
            }
            case Step::Curve: cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]); break;
            case Step::Close: cairo_close_path(cr); break;
            case Step::Rect: cairo_rectangle(cr, v[0], v[1], v[2], v[3]); break;
            case Step::Arc: cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]); break;
            case Step::ArcNeg: cairo_arc_negative(cr, v[0], v[1], v[2], v[3], v[4]); break;
            case Step::Translate: cairo_translate(cr, v[0], v[1]); break;
            case Step::Scale: cairo_scale(cr, v[0], v[1]); break;
            case Step::Rotate: cairo_rotate(cr, v[0]); break;
            case Step::Concat: {
                const cairo_matrix_t m{v[0], v[1], v[2], v[3], v[4], v[5]};
                cairo_transform(cr, &m);
                break;
            }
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

// The geometry in a notation that can be pasted back into a table row.
std::string Describe(const Geometry& g) {
    std::ostringstream out;
    out.precision(17);
    static const char* const kNames[] = {"Move", "Line", "Quad", "Curve", "Close", "Rect",
                                         "Arc", "ArcNeg", "Translate", "Scale", "Rotate", "Concat"};
    static constexpr int kCounts[] = {2, 2, 4, 6, 0, 4, 5, 5, 2, 2, 1, 6};
    out << "{";
    for (size_t i = 0; i < g.steps.size(); ++i) {
        const Step& s = g.steps[i];
        out << (i ? ", " : "") << kNames[s.kind] << "(";
        for (int k = 0; k < kCounts[s.kind]; ++k) out << (k ? ", " : "") << s.v[k];
        out << ")";
    }
    out << "} width " << g.pen.width << " cap " << g.pen.cap << " join " << g.pen.join << " miter "
        << g.pen.miterLimit;
    if (!g.pen.dashes.empty()) {
        out << " dashes {";
        for (size_t i = 0; i < g.pen.dashes.size(); ++i) out << (i ? ", " : "") << g.pen.dashes[i];
        out << "} phase " << g.pen.phase;
    }
    return out.str();
}

// The coverage (alpha) of each pixel of a canvas, row by row: of a native
// ARGB canvas (4 bytes a pixel, alpha the highest) or an A8 one.
using Coverage = std::vector<uint8_t>;
Coverage AlphaOf(const uint8_t* bytes, int stride, int bytesPerPixel) {
    Coverage alpha(kCanvas * kCanvas);
    uint8_t* out = alpha.data();
    const int offset = bytesPerPixel == 4 ? 3 : 0;  // little-endian
    for (int y = 0; y < kCanvas; ++y) {
        const uint8_t* row = bytes + y * stride + offset;
        for (int x = 0; x < kCanvas; ++x) *out++ = row[x * bytesPerPixel];
    }
    return alpha;
}

// cairo's stroke, on an A8 canvas (the coverage of an ARGB one).
Coverage CairoStroke(const Geometry& g) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kCanvas, kCanvas);
    cairo_t* cr = cairo_create(surface);
    Replay(cr, g);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Coverage alpha = AlphaOf(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), 1);
    cairo_surface_destroy(surface);
    return alpha;
}

Coverage FilledOutline(const Geometry& g) {
    // One canvas for the thread, cleared for each geometry.
    thread_local std::vector<uint8_t> bytes(kCanvas * kCanvas * 4);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    const Owned<CGContextRef> c{
        CGBitmapContextCreate(bytes.data(), kCanvas, kCanvas, 8, kCanvas * 4, RGB().get(), kARGB)};
    if (!c) return {};
    Replay(c.get(), g);
    CGContextReplacePathWithStrokedPath(c.get());
    CGContextFillPath(c.get());
    return AlphaOf(bytes.data(), kCanvas * 4, 4);
}

// Pixels whose coverage differs by more than half.
int PixelsOff(const Coverage& stroke, const Coverage& outline) {
    int off = 0;
    const uint8_t *s = stroke.data(), *o = outline.data();
    for (size_t i = 0; i < stroke.size(); ++i) off += std::abs(int{s[i]} - int{o[i]}) > 127;
    return off;
}
// An outline agrees with the stroke when at most this many pixels are off:
// the two cut the same edges within a pixel.
constexpr int kAgreeing = 3;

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
    const int rowCount = std::max(static_cast<int>(rows.size()), 1);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * kCanvas + 8, rowCount * (kCanvas + 4));
    cairo_surface_flush(sheet);
    uint8_t* data = cairo_image_surface_get_data(sheet);
    const int stride = cairo_image_surface_get_stride(sheet);
    std::fill(data, data + static_cast<size_t>(stride) * static_cast<size_t>(rowCount * (kCanvas + 4)), uint8_t{0x80});
    for (size_t r = 0; r < rows.size(); ++r) {
        const Coverage& stroke = rows[r].first;
        const Coverage& outline = rows[r].second;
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
                    const int px = p * (kCanvas + 4) + x, py = static_cast<int>(r) * (kCanvas + 4) + y;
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


// --- the cases minimised from random geometries ---

// A geometry in the notation of the minimised cases: the CTM, then the path.
Geometry G(std::string name, std::vector<Step> path, double width, int cap, int join, double miterLimit = 10,
           std::vector<double> dashes = {}, double phase = 0,
           std::vector<double> ctm = {1, 0, 0, 1, 0, 0}) {
    Geometry g{std::move(name), Dashed(Width(width, static_cast<CGLineCap>(cap), static_cast<CGLineJoin>(join),
                                             miterLimit),
                                       std::move(dashes), phase),
               {Concat(ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5])}};
    g.steps.insert(g.steps.end(), path.begin(), path.end());
    return g;
}

// cairo strokes a path through one of two strokers: a path without dashes
// through one that traces the stroke's outline, which judges the miter
// limit in device space and leaves a hole where the pen is wider than a
// curve's radius (the outline winds back on itself there), a dashed path
// through one that unites the pen's pieces. The outline follows the
// platform on both: the limit judged in user space, the disc that the pen
// sweeps filled; so does cairo's stroker for dashes, used with one dash
// longer than the path.
Geometry ThroughDashStroker(Geometry g) {
    g.pen.dashes = {1e6, 1};
    g.pen.phase = 0;
    return g;
}

// Whether cairo dashes with the pen's pattern: one whose gaps add up to
// nothing draws a solid line.
bool CairoDashes(const Pen& pen) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_dash(cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()), pen.phase);
    const bool dashes = cairo_get_dash_count(cr) > 0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return dashes;
}

enum class Expect {
    Agrees,       // within kAgreeing pixels of cairo's stroke
    PenSweeps,    // of cairo's stroke through its stroker for dashes (the platform's miter limit and pen)
    NoSlivers,    // zero-length butt dashes: cairo paints slivers across curves, the outline nothing
    Covers,       // a fan of thousands of strips too fine to match pixel for pixel: no pixel inside cairo's
                  // stroke left bare, none away from it painted
};

struct SmallCase {
    Geometry geometry;
    Expect expect = Expect::Agrees;
};

// A line far past the canvas, then one across it.
std::vector<Step> ManyDashesThenALine() {
    return {Move(20, 50), Line(10030, 50), Move(20, 150), Line(180, 150)};
}

std::vector<SmallCase> SmallCases() {
    const double pi = kPi;
    auto M = Move;
    auto L = Line;
    auto C = Curve;
    auto A = Arc;
    auto Z = Close;
    return {
        // Round joins are wedges on the outer side, round caps half discs.
        {G("dashed arc, round joins, butt caps", {A(100, 100, 60, 0, pi)}, 16, 0, 1, 10, {10, 10})},
        {G("dashed cubic, round joins, square caps", {M(30, 40), C(60, 200, 140, 200, 170, 40)}, 12, 2, 1, 10,
           {6, 14})},
        {G("short first segment, round join, butt caps", {M(60, 100), L(70, 100), L(160, 40)}, 40, 0, 1)},
        {G("first segment 30 long, round join, butt caps", {M(40, 100), L(70, 100), L(160, 40)}, 40, 0, 1)},
        {G("tight cubic, round joins, butt caps", {M(63, 131), C(94, 47, 172, 92, 158, 131)}, 23, 0, 1)},
        // Inside a curve the outline stays smooth whatever the join.
        {G("tight cubic, bevel joins", {M(69, 84), C(96, 190, 37, 31, 168, 41)}, 32, 0, 2)},
        {G("tight cubic, miter joins limit 10", {M(69, 84), C(96, 190, 37, 31, 168, 41)}, 32, 0, 0, 10)},
        {G("tight cubic, round joins", {M(69, 84), C(96, 190, 37, 31, 168, 41)}, 32, 0, 1)},
        {G("arc radius 3, pen 34, miter joins", {A(94, 109, 3, -0.393, 5.89)}, 34, 0, 0, 30), Expect::PenSweeps},
        {G("miter limit 1.2, skewed rectangle",
           {Rect(-12.804677193203499, -53.833820459827578, 6.7869637033025869, -16.39664174628864)},
           24.299853606484568, 0, 0, 1.2, {}, 0,
           {2.1990338573010373, 0, -1.2971354557271642, 0.75604947810394774, 100, 100}),
         Expect::PenSweeps},
        {G("miter limit 2, non-uniform scale",
           {M(-3.4356388105623616, -18.027903660590251), L(1.831840650481575, 1.8129125732938662),
            L(24.640114213205088, -17.727823679463363)},
           7.6300921691530466, 0, 0, 2, {}, 0, {3.1939885111676833, 0, 0, 3.6796537100557547, 100, 100}),
         Expect::PenSweeps},
        {G("tiny first segment, bevel join, round caps, skew",
           {M(0.87941628859923959, 13.449948729673292), L(0.87506867690520707, 13.453396365787029),
            L(66.533488800262049, -73.999610981312088)},
           20.897792892438414, 1, 2, 4, {}, 0,
           {2.419593958512515, 0, 2.4913646379249137, 1.0930198565599576, 100, 100})},
        {G("tiny first segment, bevel join, round caps", {M(100, 100), L(99.99, 100.01), L(160, 30)}, 24, 1, 2, 4)},
        {G("zero-length butt dashes on an arc, skew",
           {A(-31.173375107239373, 45.602797114976909, 8.2525026256859562, 0.64198838206979225,
              2.4773727479893184)},
           23.677293915287041, 0, 2, 30, {0, 6.6006698771075687, 0, 6.9026392746776342, 0, 2.4382914869393795}, 0,
           {0.93567944533109759, 0.35810406939097211, 0.50842364118731143, 1.1879596430873014, 100, 100}),
         Expect::NoSlivers},
        {G("zero-length butt dashes on an arc", {A(100, 100, 40, 0.3, 2.8)}, 24, 0, 2, 30, {0, 3}),
         Expect::NoSlivers},
        {G("zero-length butt dashes on a polyline", {M(30, 40), L(100, 170), L(170, 40)}, 24, 0, 2, 30, {0, 3})},
        // The join beside a curve takes the curve's tangent.
        {G("line then cubic whose end turns back, miter 30",
           {M(148.231075366056636, 67.518186751225855), L(79.591835976479789, 75.792122248611236),
            C(118.822474891316386, 68.097102057309154, 163.060345319071153, 105.4950037586635467,
              81.707111639688943, 75.443405448439623)},
           5, 1, 0, 30)},
        {G("arc then cubic, miter 30",
           {ArcNeg(83.928835629536394, 79.447187869842224, 30.965671355587073, 0.20519830650522897,
                   -5.5330892891489505),
            C(29.934910755449948, 168.560420276276346, 172.468637768514412, 38.586467497400669, 38.616819879449253,
              124.71981326987725)},
           21.132282576589482, 1, 0, 30)},
        {G("dashed line doubling back, round caps", {M(172, 119), L(53, 119), Z()}, 39, 1, 0, 30, {26.88})},
        {G("dashed line doubling back, butt caps, round join", {M(157, 127), L(24, 111), Z()}, 30, 0, 1, 10,
           {1.5168, 0.332, 0.980})},
        // Thousands of fine dashes: wider than the circle's radius, they
        // overlap one another all round; three times as wide as the arc's
        // radius, with butt caps, they cross one another everywhere (too
        // many crossings to unite: the pieces side by side fill the same).
        {G("fine dashes round a small circle, square caps", {A(100, 100, 12, 0, 2 * pi)}, 50, 2, 0, 10, {0.01})},
        {G("fine dashes, a pen three times the arc's radius", {A(100, 100, 20, 0, 3)}, 60, 0, 1, 10, {0.02, 0.02}),
         Expect::Covers},
        // Past the budget of dashes (a pattern of half a pixel along a
        // line 10,010 long, 20,020 dashes) the pattern gets coarser with
        // the same coverage; the line after it is stroked (it was left out).
        {G("past the dashes' budget, butt caps", ManyDashesThenALine(), 10, 0, 0, 10, {0.25})},
        {G("past the dashes' budget, square caps", ManyDashesThenALine(), 4, 2, 2, 10, {0.1, 0.4}, 0.3)},
        {G("past the dashes' budget, an odd pattern", ManyDashesThenALine(), 8, 0, 0, 10, {0.1, 0.3, 0.1}, 0.45)},
    };
}

TEST(CGStrokedOutline, SmallCasesAgreeWithCairo) {
    std::vector<std::pair<Coverage, Coverage>> sheet;
    const std::string picture = testsupport::PictureFile("stroked-outline-small-cases.png");
    const std::vector<SmallCase> cases = SmallCases();
    for (size_t row = 0; row < cases.size(); ++row) {
        const SmallCase& c = cases[row];
        SCOPED_TRACE(c.geometry.name + " (row " + std::to_string(row + 1) + " of " + picture + ")");
        Coverage stroke = CairoStroke(c.expect == Expect::PenSweeps ? ThroughDashStroker(c.geometry) : c.geometry);
        Coverage outline = FilledOutline(c.geometry);
        ASSERT_EQ(outline.size(), stroke.size());
        const Agreement a = Compare(stroke, outline);
        if (c.expect == Expect::NoSlivers) {
            EXPECT_EQ(a.outlinePainted, 0);
            EXPECT_LT(a.strokeMass, 255 * 10);
        } else if (c.expect == Expect::Covers) {
            EXPECT_EQ(a.holes, 0);
            EXPECT_EQ(a.spills, 0);
        } else {
            EXPECT_LE(PixelsOff(stroke, outline), kAgreeing)
                << "coverage: stroke " << a.strokeMass / 255 << " pixels, outline " << a.outlineMass / 255;
        }
        sheet.emplace_back(std::move(stroke), std::move(outline));
    }
    SaveSheet(sheet, picture);
}

// --- seeded random geometries ---

class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    // Uniform in [low, high), the same on every platform.
    double Uniform(double low, double high) {
        return low + (high - low) * static_cast<double>(engine_() >> 11) * 0x1p-53;
    }
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint64_t>(n)); }
    bool Chance(double p) { return Uniform(0, 1) < p; }

private:
    std::mt19937_64 engine_;
};

// A path of the families lines, quadratic and cubic curves, arcs,
// rectangles, zero-length and very short segments, or a mixture, with
// co-ordinates within `reach` of the origin; a pen of every cap and join,
// widths 0.5 to 40, miter limits 1 to 30, dashes with phases; a CTM that is
// the identity, scaled, rotated, scaled unevenly or skewed, centred on the
// canvas.
Geometry RandomGeometry(Random& r, int index) {
    Geometry g;
    g.name = "random " + std::to_string(index);
    double a = 1, b = 0, c = 0, d = 1;
    switch (r.Below(5)) {
        case 0: break;
        case 1: a = d = r.Uniform(0.4, 2.5); break;
        case 2: {
            const double angle = r.Uniform(0, 2 * kPi), k = r.Uniform(0.5, 2);
            a = k * std::cos(angle), b = k * std::sin(angle), c = -b, d = a;
            break;
        }
        case 3:
            a = r.Uniform(0.3, 3.5) * (r.Chance(0.2) ? -1 : 1);
            d = r.Uniform(0.3, 3.5);
            break;
        default:
            a = r.Uniform(0.4, 2.5), b = r.Uniform(-1, 1), c = r.Uniform(-1.5, 1.5), d = r.Uniform(0.4, 2.5);
            break;
    }
    g.steps.push_back(Concat(a, b, c, d, 100, 100));
    const double stretch = std::max(std::hypot(a, b), std::hypot(c, d)) + std::min(std::abs(b), std::abs(c));
    const double reach = 75 / stretch;
    auto coordinate = [&] { return r.Uniform(-reach, reach); };
    auto near = [&](double v, double by) { return v + r.Uniform(-by, by); };
    double x = coordinate(), y = coordinate();
    auto move = [&] {
        x = coordinate(), y = coordinate();
        g.steps.push_back(Move(x, y));
    };
    auto line = [&] {
        x = coordinate(), y = coordinate();
        g.steps.push_back(Line(x, y));
    };
    auto quad = [&] {
        const double cx = coordinate(), cy = coordinate();
        x = coordinate(), y = coordinate();
        g.steps.push_back(Quad(cx, cy, x, y));
    };
    auto curve = [&] {
        const double x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
        x = coordinate(), y = coordinate();
        g.steps.push_back(Curve(x1, y1, x2, y2, x, y));
    };
    auto arc = [&] {
        const double radius = r.Uniform(1, reach / 2), cx = r.Uniform(-reach / 2, reach / 2),
                     cy = r.Uniform(-reach / 2, reach / 2), from = r.Uniform(-kPi, kPi);
        const double sweep = r.Uniform(0.05, 2 * kPi - 0.05);
        const bool clockwise = r.Chance(0.5);
        const double to = clockwise ? from - sweep : from + sweep;
        g.steps.push_back(clockwise ? ArcNeg(cx, cy, radius, from, to) : Arc(cx, cy, radius, from, to));
        x = cx + radius * std::cos(to), y = cy + radius * std::sin(to);
    };
    auto shortStep = [&] {
        // Nothing, a hair, or a pixel's length along a random direction.
        const double length = r.Chance(0.3) ? 0 : std::exp(r.Uniform(std::log(1e-3), std::log(2.0)));
        const double angle = r.Uniform(0, 2 * kPi);
        x += length * std::cos(angle), y += length * std::sin(angle);
        g.steps.push_back(Line(x, y));
    };
    const int family = r.Below(7);
    switch (family) {
        case 0:  // lines
            move();
            for (int k = 1 + r.Below(4); k > 0; --k) line();
            break;
        case 1:  // quadratic curves
            move();
            quad();
            if (r.Chance(0.5)) r.Chance(0.5) ? line() : quad();
            break;
        case 2:  // cubic curves, cusps and loops included
            move();
            curve();
            if (r.Chance(0.4)) r.Chance(0.5) ? line() : curve();
            break;
        case 3:  // arcs, alone or after a line
            if (r.Chance(0.5)) move();
            arc();
            if (r.Chance(0.3)) line();
            break;
        case 4:  // rectangles
            g.steps.push_back(Rect(coordinate(), coordinate(), r.Uniform(-reach, reach), r.Uniform(-reach, reach)));
            if (r.Chance(0.3)) g.steps.push_back(Rect(coordinate(), coordinate(), r.Uniform(-reach, reach) / 2,
                                                      r.Uniform(-reach, reach) / 2));
            break;
        case 5:  // zero-length and very short segments beside longer ones
            move();
            for (int k = 1 + r.Below(3); k > 0; --k) {
                switch (r.Below(4)) {
                    case 0: line(); break;
                    case 1: curve(); break;
                    default: shortStep(); break;
                }
            }
            if (r.Chance(0.3)) {
                const double x1 = near(x, 1), y1 = near(y, 1);
                const double x2 = near(x, 1), y2 = near(y, 1);
                const double ex = near(x, 1.5), ey = near(y, 1.5);
                g.steps.push_back(Curve(x1, y1, x2, y2, ex, ey));
                x = ex, y = ey;
            }
            break;
        default:  // a mixture
            move();
            for (int k = 2 + r.Below(3); k > 0; --k) {
                switch (r.Below(4)) {
                    case 0: line(); break;
                    case 1: quad(); break;
                    case 2: curve(); break;
                    default: arc(); break;
                }
            }
            break;
    }
    if (family != 4 && r.Chance(0.3)) g.steps.push_back(Close());

    Pen& pen = g.pen;
    pen.width = std::exp(r.Uniform(std::log(0.5), std::log(40.0)));
    pen.cap = static_cast<CGLineCap>(r.Below(3));
    pen.join = static_cast<CGLineJoin>(r.Below(3));
    pen.miterLimit = r.Chance(0.3) ? r.Uniform(1, 2.5) : r.Uniform(1, 30);
    if (r.Chance(0.35)) {
        for (int k = 1 + r.Below(4); k > 0; --k) pen.dashes.push_back(r.Chance(0.15) ? 0 : r.Uniform(0.3, 25));
        pen.dashes.front() = std::max(pen.dashes.front(), 0.3);
        pen.phase = r.Chance(0.5) ? 0 : r.Uniform(0, 40);
    }
    return g;
}

constexpr int kRandomGeometries = 2400;
// The outline agrees with cairo's stroke on at least this share of them.
constexpr double kAgreementWanted = 0.99;

TEST(CGStrokedOutline, RandomGeometriesAgreeWithCairo) {
    Random random(0x5eed0084);
    struct Failure {
        int index;
        int pixels;
        int sweptPixels;  // against cairo's stroker for dashes; -1 for dashed geometries
        std::string geometry;
    };
    std::vector<Failure> failures;
    int agreeing = 0, sweeping = 0;
    std::vector<std::pair<Coverage, Coverage>> sheet;
    const std::string picture = testsupport::PictureFile("stroked-outline-random-failures.png");
    for (int i = 0; i < kRandomGeometries; ++i) {
        const Geometry g = RandomGeometry(random, i);
        Coverage stroke = CairoStroke(g), outline = FilledOutline(g);
        ASSERT_EQ(outline.size(), stroke.size()) << Describe(g);
        const int off = PixelsOff(stroke, outline);
        if (off <= kAgreeing) {
            ++agreeing;
            continue;
        }
        // Where cairo's two strokers part, the outline follows the platform
        // with the one for dashes.
        const int swept = CairoDashes(g.pen) ? -1 : PixelsOff(CairoStroke(ThroughDashStroker(g)), outline);
        if (swept >= 0 && swept <= kAgreeing) ++sweeping;
        failures.push_back({i, off, swept, Describe(g)});
        // The sheet shows the first failures, in the order of the table.
        if (sheet.size() < 60) sheet.emplace_back(std::move(stroke), std::move(outline));
    }
    SaveSheet(sheet, picture);
    std::ostringstream table;
    table << "pixels>50%: against cairo's stroke, against its stroker for dashes; geometry (rows of " << picture
          << ")\n";
    for (const Failure& f : failures) {
        char pixels[32];
        std::snprintf(pixels, sizeof pixels, "%8d %8d", f.pixels, f.sweptPixels);
        table << pixels << "  #" << f.index << " " << f.geometry << "\n";
    }
    const auto percent = [](int n) { return 100.0 * n / kRandomGeometries; };
    std::printf("%d of %d random geometries agree with cairo's stroke (%.2f %%); %d more (%.2f %%) with cairo's "
                "stroker for dashes alone (the platform's miter limit and pen)\n%s",
                agreeing, kRandomGeometries, percent(agreeing), sweeping, percent(sweeping), table.str().c_str());
    EXPECT_GE(agreeing + sweeping, kAgreementWanted * kRandomGeometries) << "see the table above";
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
