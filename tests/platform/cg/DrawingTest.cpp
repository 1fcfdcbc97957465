// Pixels drawn through the context against references drawn with cairo
// directly in the same user space (y up, the flip below everything), at
// most one level per channel apart.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Owned.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

// Draws the same small scenes through a CG bitmap context and with cairo, and compares the two
// buffers byte by byte; further tests check pixels, alpha sums, queries and stroke outlines
// against known numbers or a second CG drawing. A Program pairs the two drawing callbacks, and
// Check runs them on a fresh Bitmap and a fresh Reference and hands both buffers to Compare. That
// works only because both sides share one size, row length and pixel layout, which this constant
// ties together. Check flushes the context, and Reference flushes its surface, before the bytes
// are read.
constexpr int kSide = 64;

// A context over a fresh native bitmap.
struct Bitmap {
    // Must stay declared before the context: members are built in order and destroyed in reverse,
    // so the context gets a live buffer and is gone before the buffer is. The zero fill makes the
    // bitmap start transparent.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSide * kSide * 4);
    Owned<CGContextRef> context{
        CGBitmapContextCreate(bytes.data(), kSide, kSide, 8, kSide * 4, RGB().get(), kARGB)};
};

// A cairo surface of the same size, its user space flipped like the context's.
struct Reference {
    // Declared before cr, because the cairo context is created on this surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    Reference() {
        // With the translation first and the flip second, user y lands on device row 64 - y, so y
        // = 60 is 4 rows below the top. Swapped, the drawing would fall outside the surface.
        cairo_translate(cr, 0, kSide);
        cairo_scale(cr, 1, -1);
    }
    ~Reference() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // A copy would hold the same two handles and destroy them a second time, so copying is ruled
    // out.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    const uint8_t* Bytes() {
        // Cairo requires a flush before the pixels are read directly. The returned pointer belongs
        // to the surface and is valid only while this Reference lives.
        cairo_surface_flush(surface);
        return cairo_image_surface_get_data(surface);
    }
};

// The largest difference of one channel, and where; pixels where `edges`
// (an A8 mask, or nullptr) is neither 0 nor 255 are left out.
struct Difference {
    // Stays 0, with the position at (0, 0), when no compared byte differs.
    int most = 0;
    int x = 0, y = 0;
};
Difference Compare(const uint8_t* a, const uint8_t* b, const std::vector<uint8_t>* edges = nullptr) {
    Difference d;
    for (int i = 0; i < kSide * kSide * 4; ++i) {
        // Four bytes make a pixel and 64 pixels a row. Byte 1030 belongs to pixel 257, which is x
        // = 1, y = 4, counted from the top row.
        const int x = (i / 4) % kSide, y = i / 4 / kSide;
        // Without a mask the coverage reads as 0, so no pixel is skipped.
        const uint8_t coverage = edges ? (*edges)[static_cast<size_t>(y * kSide + x)] : 0;
        if (coverage != 0 && coverage != 255) continue;
        const int diff = std::abs(int{a[i]} - int{b[i]});
        // The strict comparison keeps the first place where the largest difference occurs, and
        // that place is what a failure message reports.
        if (diff > d.most) d = {diff, x, y};
    }
    return d;
}

// Both drawing callbacks must describe the same scene in the same y-up user space. The edge
// callback only adds a path, since Check does the filling; left null, it holds the whole bitmap to
// the strict limit.
struct Program {
    std::string name;
    std::function<void(CGContextRef)> cg;
    std::function<void(cairo_t*)> reference;
    // Where the reference's rasterizer may differ from the context's (a clip
    // against a fill): the shape's coverage, whose edge pixels get a wider
    // margin.
    std::function<void(cairo_t*)> edgeShape = nullptr;
};

// The outline crosses itself, so the middle is wound twice: a winding fill paints it and an
// even-odd fill leaves a hole. That is what tells the two fill programs apart.
void Star(CGContextRef c) {
    CGContextMoveToPoint(c, 32, 60);
    CGContextAddLineToPoint(c, 50, 4);
    CGContextAddLineToPoint(c, 4, 40);
    CGContextAddLineToPoint(c, 60, 40);
    CGContextAddLineToPoint(c, 14, 4);
    CGContextClosePath(c);
}
// Must keep the same points in the same order as the CG overload, or the fill programs compare
// different shapes.
void Star(cairo_t* cr) {
    cairo_move_to(cr, 32, 60);
    cairo_line_to(cr, 50, 4);
    cairo_line_to(cr, 4, 40);
    cairo_line_to(cr, 60, 40);
    cairo_line_to(cr, 14, 4);
    cairo_close_path(cr);
}

// A zig-zag line for strokes.
void Zig(CGContextRef c) {
    // The path stays open and has two sharp corners, so a stroke shows both its caps and its
    // joins.
    CGContextMoveToPoint(c, 8, 8);
    CGContextAddLineToPoint(c, 24, 56);
    CGContextAddLineToPoint(c, 40, 12);
    CGContextAddLineToPoint(c, 56, 50);
}
void Zig(cairo_t* cr) {
    cairo_move_to(cr, 8, 8);
    cairo_line_to(cr, 24, 56);
    cairo_line_to(cr, 40, 12);
    cairo_line_to(cr, 56, 50);
}

std::vector<Program> Programs() {
    std::vector<Program> programs = {
        {"winding fill",
         [](CGContextRef c) {
             CGContextSetRGBFillColor(c, 0.2, 0.4, 0.8, 1);
             Star(c);
             CGContextFillPath(c);
         },
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
             Star(cr);
             cairo_fill(cr);
         }},
        {"even-odd fill",
         [](CGContextRef c) {
             CGContextSetRGBFillColor(c, 0.9, 0.1, 0.1, 1);
             Star(c);
             CGContextEOFillPath(c);
         },
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 0.9, 0.1, 0.1, 1);
             Star(cr);
             // Cairo reads the fill rule when it fills, so setting it after the path is built
             // still takes effect.
             cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
             cairo_fill(cr);
         }},
        {"clip to an ellipse, then a rectangle",
         [](CGContextRef c) {
             // The rectangle gives a centre of (32, 32) and radii of 24 and 16, the numbers used
             // for the scaled circle in the reference.
             CGContextAddEllipseInRect(c, CGRect{{8, 16}, {48, 32}});
             CGContextClip(c);
             CGContextSetRGBFillColor(c, 0, 0.5, 0, 1);
             CGContextFillRect(c, CGRect{{0, 0}, {40, 64}});
         },
         [](cairo_t* cr) {
             // Cairo's path is not part of the saved state. Restoring undoes the scale but keeps
             // the ellipse, so the rectangle added later is not stretched.
             cairo_save(cr);
             cairo_translate(cr, 32, 32);
             cairo_scale(cr, 24, 16);
             cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(cr);
             cairo_clip(cr);
             cairo_set_source_rgba(cr, 0, 0.5, 0, 1);
             cairo_rectangle(cr, 0, 0, 40, 64);
             cairo_fill(cr);
         }},
        {"clip to rectangles",
         [](CGContextRef c) {
             const CGRect rects[] = {{{0, 0}, {10, 10}}, {{30, 30}, {20, 5}}};
             // The clip is the union of both rectangles, so a fill of the whole bitmap leaves just
             // those two patches.
             CGContextClipToRects(c, rects, 2);
             CGContextSetRGBFillColor(c, 1, 1, 0, 1);
             CGContextFillRect(c, CGRect{{0, 0}, {64, 64}});
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 0, 0, 10, 10);
             cairo_rectangle(cr, 30, 30, 20, 5);
             cairo_clip(cr);
             cairo_set_source_rgba(cr, 1, 1, 0, 1);
             cairo_paint(cr);
         }},
        {"transform changes",
         [](CGContextRef c) {
             // Each call works inside the space set up by the ones before it, so a point is
             // sheared first and translated last. Another order would give another shape.
             CGContextTranslateCTM(c, 32, 32);
             CGContextRotateCTM(c, 0.5);
             CGContextScaleCTM(c, 2, 1);
             CGContextConcatCTM(c, CGAffineTransform{1, 0, 0.3, 1, 0, 0});
             CGContextSetRGBFillColor(c, 0.3, 0.3, 0.9, 1);
             CGContextFillRect(c, CGRect{{-8, -8}, {16, 16}});
         },
         [](cairo_t* cr) {
             cairo_translate(cr, 32, 32);
             cairo_rotate(cr, 0.5);
             cairo_scale(cr, 2, 1);
             // Both matrix types list their six numbers in the same order. Here x becomes x + 0.3
             // * y, so the edge at y = 8 moves by 2.4.
             const cairo_matrix_t shear{1, 0, 0.3, 1, 0, 0};
             cairo_transform(cr, &shear);
             cairo_set_source_rgba(cr, 0.3, 0.3, 0.9, 1);
             cairo_rectangle(cr, -8, -8, 16, 16);
             cairo_fill(cr);
         }},
        {"saved and restored state",
         [](CGContextRef c) {
             // The translation, the red colour and the clip set after this are all undone by the
             // restore. Any one that leaked through would show in the single fill that follows.
             CGContextSaveGState(c);
             CGContextTranslateCTM(c, 20, 0);
             CGContextSetRGBFillColor(c, 1, 0, 0, 1);
             CGContextClipToRect(c, CGRect{{0, 0}, {10, 64}});
             CGContextRestoreGState(c);
             CGContextFillRect(c, CGRect{{0, 0}, {30, 30}});  // black, unclipped, untranslated
         },
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 0, 0, 0, 1);
             cairo_rectangle(cr, 0, 0, 30, 30);
             cairo_fill(cr);
         }},
        {"alpha of the context and of the colour",
         [](CGContextRef c) {
             // The two alphas multiply, 0.5 * 0.6 = 0.3, which is the one alpha the reference
             // uses.
             CGContextSetAlpha(c, 0.5);
             CGContextSetRGBFillColor(c, 0, 0, 1, 0.6);
             CGContextFillRect(c, CGRect{{4, 4}, {40, 40}});
             // The shapes are composited one after the other, so where they overlap the alpha
             // grows to 0.3 + 0.7 * 0.3 = 0.51.
             CGContextFillEllipseInRect(c, CGRect{{20, 20}, {40, 40}});
         },
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 0, 0, 1, 0.3);
             cairo_rectangle(cr, 4, 4, 40, 40);
             cairo_fill(cr);
             cairo_save(cr);
             cairo_translate(cr, 40, 40);
             cairo_scale(cr, 20, 20);
             cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(cr);
             cairo_fill(cr);
         }},
        {"clear",
         [](CGContextRef c) {
             // No colour is set on either side, so this also checks that the default fill is
             // opaque black, like cairo's default source.
             CGContextFillRect(c, CGRect{{0, 0}, {64, 64}});
             CGContextClearRect(c, CGRect{{10, 10}, {20, 20}});
         },
         [](cairo_t* cr) {
             cairo_paint(cr);
             cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
             cairo_rectangle(cr, 10, 10, 20, 20);
             cairo_fill(cr);
         }},
        {"transparency layer composited at half alpha",
         [](CGContextRef c) {
             // Set before the layer begins, this alpha applies once to the finished layer and not
             // to the fills inside it. Where the squares overlap, from 24 to 38, only blue at half
             // alpha shows, with no red through it.
             CGContextSetAlpha(c, 0.5);
             CGContextBeginTransparencyLayer(c, nullptr);
             CGContextSetRGBFillColor(c, 1, 0, 0, 1);
             CGContextFillRect(c, CGRect{{8, 8}, {30, 30}});
             CGContextSetRGBFillColor(c, 0, 0, 1, 1);
             CGContextFillRect(c, CGRect{{24, 24}, {30, 30}});
             CGContextEndTransparencyLayer(c);
         },
         [](cairo_t* cr) {
             cairo_push_group(cr);
             cairo_set_source_rgba(cr, 1, 0, 0, 1);
             cairo_rectangle(cr, 8, 8, 30, 30);
             cairo_fill(cr);
             cairo_set_source_rgba(cr, 0, 0, 1, 1);
             cairo_rectangle(cr, 24, 24, 30, 30);
             cairo_fill(cr);
             cairo_pop_group_to_source(cr);
             cairo_paint_with_alpha(cr, 0.5);
         }},
        {"layer inside a clip",
         [](CGContextRef c) {
             // The clip set outside still bounds what the layer paints, so the full-size fill ends
             // up as the 30 by 40 rectangle.
             CGContextClipToRect(c, CGRect{{10, 10}, {30, 40}});
             CGContextBeginTransparencyLayer(c, nullptr);
             CGContextSetRGBFillColor(c, 0, 1, 0, 1);
             CGContextFillRect(c, CGRect{{0, 0}, {64, 64}});
             CGContextEndTransparencyLayer(c);
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 10, 10, 30, 40);
             cairo_clip(cr);
             cairo_set_source_rgba(cr, 0, 1, 0, 1);
             cairo_paint(cr);
         }},
        {"shadow at blur 0, offset in base space",
         [](CGContextRef c) {
             const auto space = RGB();
             const CGFloat red[] = {1, 0, 0, 0.5};
             Owned<CGColorRef> color(CGColorCreate(space.get(), red));
             CGContextTranslateCTM(c, 10, 10);
             CGContextScaleCTM(c, 2, 2);  // the offset does not follow the CTM
             CGContextSetShadowWithColor(c, CGSize{6, -4}, 0, color.get());
             CGContextSetRGBFillColor(c, 0, 0, 1, 1);
             CGContextFillRect(c, CGRect{{4, 4}, {10, 10}});
         },
         [](cairo_t* cr) {
             cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
             // The square lands at 10 + 2 * 4 = 18 with a side of 2 * 10 = 20. An offset that
             // followed the scale would be 12 and -8. The shadow is painted first so that the
             // square covers it.
             cairo_rectangle(cr, 18 + 6, 18 - 4, 20, 20);
             cairo_fill(cr);
             cairo_set_source_rgba(cr, 0, 0, 1, 1);
             cairo_rectangle(cr, 18, 18, 20, 20);
             cairo_fill(cr);
         }},
        {"default shadow: black at a third",
         [](CGContextRef c) {
             CGContextSetShadow(c, CGSize{5, 5}, 0);
             CGContextSetRGBStrokeColor(c, 0, 0.6, 0, 1);
             CGContextSetLineWidth(c, 4);
             CGContextStrokeRect(c, CGRect{{10, 10}, {30, 30}});
         },
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 4);
             cairo_set_source_rgba(cr, 0, 0, 0, 1.0 / 3);
             // The shadow is the stroked frame moved by the offset, 10 + 5 = 15, and it is painted
             // before the frame itself.
             cairo_rectangle(cr, 15, 15, 30, 30);
             cairo_stroke(cr);
             cairo_set_source_rgba(cr, 0, 0.6, 0, 1);
             cairo_rectangle(cr, 10, 10, 30, 30);
             cairo_stroke(cr);
         }},
        {"dashes",
         [](CGContextRef c) {
             const CGFloat lengths[] = {6, 3, 2, 3};
             // The phase comes first here but last in the cairo call. A phase of 2 starts inside
             // the 6-unit dash, so the first visible piece is 4 long.
             CGContextSetLineDash(c, 2, lengths, 4);
             CGContextSetLineWidth(c, 2);
             Zig(c);
             CGContextStrokePath(c);
         },
         [](cairo_t* cr) {
             const double lengths[] = {6, 3, 2, 3};
             cairo_set_dash(cr, lengths, 4, 2);
             cairo_set_line_width(cr, 2);
             Zig(cr);
             cairo_stroke(cr);
         }},
        {"line segments",
         [](CGContextRef c) {
             const CGPoint points[] = {{2, 2}, {60, 10}, {5, 50}, {50, 60}, {1, 1}};
             CGContextSetLineWidth(c, 3);
             CGContextStrokeLineSegments(c, points, 5);  // the odd point is left out
         },
         [](cairo_t* cr) {
             cairo_set_line_width(cr, 3);
             cairo_move_to(cr, 2, 2);
             cairo_line_to(cr, 60, 10);
             cairo_move_to(cr, 5, 50);
             cairo_line_to(cr, 50, 60);
             cairo_stroke(cr);
         }},
        {"arcs and curves",
         [](CGContextRef c) {
             CGContextMoveToPoint(c, 4, 4);
             // The final 1 asks for decreasing angles, hence cairo_arc_negative in the reference.
             // Both first draw a line from (4, 4) to the arc's start at (52, 32).
             CGContextAddArc(c, 32, 32, 20, 0, 2.5, 1);
             CGContextAddQuadCurveToPoint(c, 60, 60, 60, 4);
             CGContextAddCurveToPoint(c, 40, 20, 20, 0, 4, 30);
             CGContextSetLineWidth(c, 2);
             CGContextStrokePath(c);
         },
         [](cairo_t* cr) {
             cairo_move_to(cr, 4, 4);
             cairo_arc_negative(cr, 32, 32, 20, 0, 2.5);
             double x, y;
             // The quadratic curve starts where the arc ended, and the conversion to a cubic needs
             // that point.
             cairo_get_current_point(cr, &x, &y);
             // Cairo has no quadratic curve, so each cubic control point sits two thirds of the
             // way from an end point to the control point (60, 60). For the end (60, 4) that gives
             // y = 4 + 2 / 3 * 56, about 41.3.
             cairo_curve_to(cr, x + 2.0 / 3 * (60 - x), y + 2.0 / 3 * (60 - y), 60 + 2.0 / 3 * (60 - 60),
                            4 + 2.0 / 3 * (60 - 4), 60, 4);
             cairo_curve_to(cr, 40, 20, 20, 0, 4, 30);
             cairo_set_line_width(cr, 2);
             cairo_stroke(cr);
         }},
    };
    // Caps and joins.
    const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    // The loop passes i straight to CG as the cap and the join, so both arrays must keep the order
    // of CG's values 0, 1 and 2.
    const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    for (int i = 0; i < 3; ++i) {
        programs.push_back({"cap and join " + std::to_string(i),
                            [i](CGContextRef c) {
                                CGContextSetLineWidth(c, 7);
                                CGContextSetLineCap(c, i);
                                CGContextSetLineJoin(c, i);
                                // The corners of Zig need a miter ratio of about 3, so at a limit
                                // of 20 the miter joins stay pointed.
                                CGContextSetMiterLimit(c, 20);
                                CGContextSetRGBStrokeColor(c, 0.5, 0, 0.5, 1);
                                Zig(c);
                                CGContextStrokePath(c);
                            },
                            [i, cap = caps[i], join = joins[i]](cairo_t* cr) {
                                (void)i;
                                cairo_set_line_width(cr, 7);
                                cairo_set_line_cap(cr, cap);
                                cairo_set_line_join(cr, join);
                                cairo_set_miter_limit(cr, 20);
                                cairo_set_source_rgba(cr, 0.5, 0, 0.5, 1);
                                Zig(cr);
                                cairo_stroke(cr);
                            }});
    }
    return programs;
}

// A failed assertion leaves only this function, so the caller's loop goes on to the next program,
// and the trace names the program in each failure.
void Check(const Program& p) {
    SCOPED_TRACE(p.name);
    Bitmap bitmap;
    ASSERT_NE(bitmap.context, nullptr);
    p.cg(bitmap.context.get());
    CGContextFlush(bitmap.context.get());
    Reference reference;
    p.reference(reference.cr);
    const Difference d = Compare(bitmap.bytes.data(), reference.Bytes());
    // Without an edge shape each channel of each pixel must agree within one level, which leaves
    // room for rounding only.
    if (!p.edgeShape) {
        EXPECT_LE(d.most, 1) << "at (" << d.x << ", " << d.y << ")";
        return;
    }
    // Edge pixels within a margin, the others within one level.
    EXPECT_LE(d.most, 12) << "at (" << d.x << ", " << d.y << ")";
    Reference shape;
    p.edgeShape(shape.cr);
    cairo_fill(shape.cr);
    std::vector<uint8_t> coverage(kSide * kSide);
    // The shape is filled with cairo's default opaque black, so its alpha byte is the coverage.
    // That byte is at offset 3 of a pixel on a little-endian machine.
    for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = shape.Bytes()[i * 4 + 3];
    // The second comparison leaves out the partly covered pixels, so the inside and the outside
    // are still held to one level after the wider limit above.
    const Difference inside = Compare(bitmap.bytes.data(), reference.Bytes(), &coverage);
    EXPECT_LE(inside.most, 1) << "at (" << inside.x << ", " << inside.y << ")";
}

TEST(CGDrawing, ProgramsMatchCairoReferences) {
    for (const Program& p : Programs()) Check(p);
}

// Adds the path of the ellipse in the rectangle at (16, 8) sized 40 by 48, so its centre is (36,
// 32) and its radii 20 and 24. It paints nothing, which lets it serve both as the clip and as the
// edge shape.
void Ellipse(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, 36, 32);
    cairo_scale(cr, 20, 24);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Every blend mode over a half-transparent background, bounded to the
// shape: outside it the background stays, also for the operators that cairo
// leaves unbounded.
TEST(CGDrawing, EveryBlendModeMatchesItsOperatorInsideTheShape) {
    // Indexed directly by the blend mode number, so the order must follow the CG constants from
    // kCGBlendModeNormal on. The two plus modes lie beyond these 26 entries and must not be looked
    // up here.
    const cairo_operator_t operators[] = {
        CAIRO_OPERATOR_OVER,       CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,      CAIRO_OPERATOR_OVERLAY,
        CAIRO_OPERATOR_DARKEN,     CAIRO_OPERATOR_LIGHTEN,     CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,
        CAIRO_OPERATOR_SOFT_LIGHT, CAIRO_OPERATOR_HARD_LIGHT,  CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,
        CAIRO_OPERATOR_HSL_HUE,    CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY,
        CAIRO_OPERATOR_CLEAR,      CAIRO_OPERATOR_SOURCE,      CAIRO_OPERATOR_IN,          CAIRO_OPERATOR_OUT,
        CAIRO_OPERATOR_ATOP,       CAIRO_OPERATOR_DEST_OVER,   CAIRO_OPERATOR_DEST_IN,     CAIRO_OPERATOR_DEST_OUT,
        CAIRO_OPERATOR_DEST_ATOP,  CAIRO_OPERATOR_XOR,
    };
    // Takes the fill as a parameter so that both sides are sure to paint the same background
    // colour.
    auto background = [](auto fill) { fill(0.8, 0.3, 0.1, 0.7); };
    for (int mode = kCGBlendModeNormal; mode <= kCGBlendModePlusLighter; ++mode) {
        // This mode has no cairo operator to compare with, so a separate test checks it by
        // arithmetic.
        if (mode == kCGBlendModePlusDarker) continue;
        const cairo_operator_t op = mode == kCGBlendModePlusLighter ? CAIRO_OPERATOR_ADD : operators[mode];
        // The lambdas capture loop variables by reference, which holds because Check runs them
        // before the iteration ends. They must not be stored for later.
        Check({"blend mode " + std::to_string(mode),
             [&](CGContextRef c) {
                 background([&](double r, double g, double b, double a) {
                     CGContextSetRGBFillColor(c, r, g, b, a);
                     // The background ends at x = 40 while the ellipse spans 16 to 56, so each
                     // mode is tried both over colour and over empty pixels.
                     CGContextFillRect(c, CGRect{{0, 0}, {40, 64}});
                 });
                 // Set only after the background is painted, which would otherwise be blended with
                 // the mode under test as well.
                 CGContextSetBlendMode(c, mode);
                 CGContextSetRGBFillColor(c, 0.2, 0.5, 0.9, 0.6);
                 CGContextFillEllipseInRect(c, CGRect{{16, 8}, {40, 48}});
             },
             [&](cairo_t* cr) {
                 background([&](double r, double g, double b, double a) {
                     cairo_set_source_rgba(cr, r, g, b, a);
                     cairo_rectangle(cr, 0, 0, 40, 64);
                     cairo_fill(cr);
                 });
                 Ellipse(cr);
                 // Through a clip, every operator is bounded by the shape.
                 cairo_clip(cr);
                 cairo_set_operator(cr, op);
                 cairo_set_source_rgba(cr, 0.2, 0.5, 0.9, 0.6);
                 cairo_paint(cr);
             },
             Ellipse});
    }
}

// The byte at (x, y), y from the top row.
uint32_t PixelAt(const Bitmap& b, int x, int y) {
    uint32_t v;
    // Pixel (20, 10) starts at byte (10 * 64 + 20) * 4 = 2640. In the native 32-bit value the
    // alpha is the top byte, which is why callers shift by 24.
    std::memcpy(&v, b.bytes.data() + (y * kSide + x) * 4, 4);
    return v;
}

TEST(CGDrawing, PlusDarkerAddsAndTakesOneAway) {
    Bitmap b;
    CGContextSetRGBFillColor(b.context.get(), 0.6, 0.6, 0.6, 1);
    CGContextFillRect(b.context.get(), CGRect{{0, 0}, {32, 64}});
    CGContextSetBlendMode(b.context.get(), kCGBlendModePlusDarker);
    CGContextSetRGBFillColor(b.context.get(), 0.8, 0.2, 1.0, 1);
    // The second rectangle spans x from 16 to 48 and the first 0 to 32. The samples at 20, 40, 60
    // and 4 thus hit the overlap, the source alone, nothing and the background alone.
    CGContextFillRect(b.context.get(), CGRect{{16, 0}, {32, 64}});
    const uint32_t both = PixelAt(b, 20, 10), alone = PixelAt(b, 40, 10), untouched = PixelAt(b, 60, 10);
    EXPECT_EQ(both >> 24, 255u);
    EXPECT_NEAR((both >> 16) & 255, 102, 1);  // 0.6 + 0.8 - 1
    EXPECT_NEAR((both >> 8) & 255, 0, 1);     // 0.6 + 0.2 - 1, at least 0
    EXPECT_NEAR(both & 255, 153, 1);          // 0.6 + 1.0 - 1
    EXPECT_EQ(alone, 0xFFCC33FFu);            // over nothing: the source
    EXPECT_EQ(untouched, 0u);
    EXPECT_EQ(PixelAt(b, 4, 10), 0xFF999999u);  // outside the shape: the background
}

// Total alpha of a bitmap, and of its left and right halves about x = 32.
struct Mass {
    double total = 0, left = 0, right = 0;
    // The starting values lie outside the bitmap on either side, so they remain 64 and -1 when no
    // pixel has any alpha.
    int minX = kSide, maxX = -1;
};
Mass MassOf(const Bitmap& b) {
    Mass m;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double a = PixelAt(b, x, y) >> 24;
            m.total += a;
            (x < 32 ? m.left : m.right) += a;
            if (a > 0) m.minX = std::min(m.minX, x), m.maxX = std::max(m.maxX, x);
        }
    }
    return m;
}

TEST(CGDrawing, BlurredShadowKeepsItsMassSymmetryAndExtent) {
    const auto space = RGB();
    const CGFloat black[] = {0, 0, 0, 1};
    Owned<CGColorRef> color(CGColorCreate(space.get(), black));
    auto shadowOnly = [&](double blur) {
        auto b = std::make_unique<Bitmap>();
        // The shape itself is drawn clear, so only the shadow remains.
        CGContextSetShadowWithColor(b->context.get(), CGSize{0, 0}, blur, color.get());
        CGContextSetRGBFillColor(b->context.get(), 0, 0, 0, 1);
        CGContextFillRect(b->context.get(), CGRect{{22, 22}, {20, 20}});
        // A null colour turns the shadow off, so the clear that follows only erases the square and
        // casts nothing of its own.
        CGContextSetShadowWithColor(b->context.get(), CGSize{0, 0}, 0, nullptr);
        CGContextClearRect(b->context.get(), CGRect{{22, 22}, {20, 20}});
        return b;
    };
    const Mass sharp = MassOf(*shadowOnly(0));
    EXPECT_EQ(sharp.total, 0);  // at blur 0 the shadow lies under the shape
    auto blurredBitmap = shadowOnly(8);
    const Mass blurred = MassOf(*blurredBitmap);
    // The blur spreads the square's alpha (400 pixels) outside it; the part
    // left inside was cleared with the shape, so the mass outside is a
    // fraction of the whole, and it is shared evenly between the sides.
    EXPECT_GT(blurred.total, 0.1 * 400 * 255);
    EXPECT_LT(blurred.total, 0.6 * 400 * 255);
    // The square spans 22 to 42 and so is centred on x = 32, the line that splits the two halves.
    EXPECT_NEAR(blurred.left / blurred.right, 1.0, 0.02);
    // Together with the next check this puts the first touched column between 13 and 20: the blur
    // reaches at most 8 pixels plus one for rounding, but spreads at least 2.
    EXPECT_GE(blurred.minX, 22 - 8 - 1);
    EXPECT_LE(blurred.minX, 22 - 2);
    EXPECT_LE(blurred.maxX, 41 + 8 + 1);
}

TEST(CGDrawing, TransformQueriesLeaveTheFlipOut) {
    Bitmap b;
    CGContextRef c = b.context.get();
    const CGAffineTransform identity = CGContextGetCTM(c);
    // The bitmap's own flip would show up here as d = -1 and ty = 64, so these values prove that
    // the query hides it.
    EXPECT_EQ(identity.d, 1);
    EXPECT_EQ(identity.ty, 0);
    CGContextTranslateCTM(c, 10, 20);
    CGContextScaleCTM(c, 2, 2);
    const CGAffineTransform t = CGContextGetCTM(c);
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.d, 2);
    EXPECT_EQ(t.tx, 10);
    EXPECT_EQ(t.ty, 20);
    const CGRect device = CGContextConvertRectToDeviceSpace(c, CGRect{{1, 1}, {2, 2}});
    // The scale comes before the translation for a point: 10 + 2 * 1 = 12, and for y 20 + 2 * 1 =
    // 22. The conversion back to user space must return the original rectangle.
    EXPECT_EQ(device.origin.x, 12);
    EXPECT_EQ(device.origin.y, 22);
    EXPECT_EQ(device.size.width, 4);
    const CGRect user = CGContextConvertRectToUserSpace(c, device);
    EXPECT_EQ(user.origin.x, 1);
    EXPECT_EQ(user.size.height, 2);
    // A scale by zero draws nothing and breaks nothing.
    CGContextScaleCTM(c, 0, 0);
    CGContextFillRect(c, CGRect{{0, 0}, {64, 64}});
    EXPECT_EQ(PixelAt(b, 32, 32), 0u);
}

TEST(CGDrawing, PathQueries) {
    Bitmap b;
    CGContextRef c = b.context.get();
    EXPECT_TRUE(CGContextIsPathEmpty(c));
    CGContextAddRect(c, CGRect{{10, 10}, {20, 10}});
    EXPECT_FALSE(CGContextIsPathEmpty(c));
    const CGRect box = CGContextGetPathBoundingBox(c);
    EXPECT_EQ(box.origin.x, 10);
    EXPECT_EQ(box.size.width, 20);
    EXPECT_TRUE(CGContextPathContainsPoint(c, CGPoint{15, 15}, kCGPathFill));
    EXPECT_FALSE(CGContextPathContainsPoint(c, CGPoint{5, 15}, kCGPathFill));
    // The point lies on the left edge of the rectangle, where a line of the default width 1 covers
    // x from 9.5 to 10.5.
    EXPECT_TRUE(CGContextPathContainsPoint(c, CGPoint{10, 15}, kCGPathStroke));
    // A rectangle is a closed subpath, so the current point is back at its starting corner.
    EXPECT_EQ(CGContextGetPathCurrentPoint(c).x, 10);
    // Painting uses up the path. That is why the path is empty afterwards and its bounding box is
    // the null rectangle.
    CGContextFillPath(c);
    EXPECT_TRUE(CGContextIsPathEmpty(c));
    const CGRect clip = CGContextGetClipBoundingBox(c);
    EXPECT_EQ(clip.size.width, kSide);
    EXPECT_TRUE(CGRectIsNull(CGContextGetPathBoundingBox(c)));
}

// The coverage of what was drawn in black on the cleared bitmap (native
// ARGB: the alpha byte is the largest).
std::vector<int> CoverageOf(const Bitmap& b) {
    std::vector<int> coverage(kSide * kSide);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Black has zero colour bytes, so the largest of the four is the alpha wherever it sits in
        // the pixel. With another drawing colour this would no longer be the coverage.
        coverage[i] = *std::max_element(b.bytes.begin() + static_cast<std::ptrdiff_t>(4 * i),
                                        b.bytes.begin() + static_cast<std::ptrdiff_t>(4 * i + 4));
    }
    return coverage;
}

TEST(CGDrawing, StrokedPathFillsWhereTheStrokePaints) {
    struct Case {
        const char* name;
        // Has to run before the path callback, because points are transformed by the CTM in force
        // when they are added.
        std::function<void(CGContextRef)> pen;   // the pen and the CTM
        std::function<void(CGContextRef)> path;  // the path, in user space
    };
    auto zigzag = [](CGContextRef c) {
        CGContextMoveToPoint(c, 8, 10);
        CGContextAddLineToPoint(c, 20, 50);
        CGContextAddLineToPoint(c, 32, 14);
        CGContextAddLineToPoint(c, 44, 52);
        CGContextAddLineToPoint(c, 56, 20);
    };
    auto pen = [](double width, CGLineCap cap, CGLineJoin join) {
        // Captures by value, since the returned function is called long after the parameters of
        // pen are gone.
        return [=](CGContextRef c) {
            CGContextSetLineWidth(c, width);
            CGContextSetLineCap(c, cap);
            CGContextSetLineJoin(c, join);
        };
    };
    const Case cases[] = {
        {"butt caps, miter joins", pen(6, kCGLineCapButt, kCGLineJoinMiter), zigzag},
        {"round caps and joins", pen(8, kCGLineCapRound, kCGLineJoinRound), zigzag},
        {"square caps, bevel joins", pen(7, kCGLineCapSquare, kCGLineJoinBevel), zigzag},
        {"miters past their limit bevel",
         [](CGContextRef c) {
             CGContextSetLineWidth(c, 6);
             // The corners of the zigzag need a ratio above 3, so with this limit all of them fall
             // back to bevels.
             CGContextSetMiterLimit(c, 1.5);
         },
         zigzag},
        {"a closed triangle's miters",
         pen(5, kCGLineCapButt, kCGLineJoinMiter),
         [](CGContextRef c) {
             CGContextMoveToPoint(c, 12, 12);
             CGContextAddLineToPoint(c, 52, 16);
             CGContextAddLineToPoint(c, 28, 52);
             CGContextClosePath(c);
         }},
        {"dashes with a phase around a rectangle",
         [](CGContextRef c) {
             CGContextSetLineWidth(c, 4);
             const CGFloat dashes[] = {7, 4, 2, 4};
             CGContextSetLineDash(c, 3, dashes, 4);
         },
         [](CGContextRef c) { CGContextAddRect(c, CGRect{{10, 10}, {44, 40}}); }},
        {"round dashes of an odd pattern",
         [](CGContextRef c) {
             CGContextSetLineWidth(c, 5);
             CGContextSetLineCap(c, kCGLineCapRound);
             // An odd list is run through twice to alternate: 9 on, 6 off, 0 on, 9 off, 6 on, 0
             // off. With round caps the dash of length 0 still paints a dot.
             const CGFloat dashes[] = {9, 6, 0};
             CGContextSetLineDash(c, 0, dashes, 3);
         },
         zigzag},
        {"curves",
         pen(5, kCGLineCapRound, kCGLineJoinMiter),
         [](CGContextRef c) {
             CGContextMoveToPoint(c, 6, 30);
             CGContextAddCurveToPoint(c, 10, 70, 40, -10, 58, 40);
             CGContextAddQuadCurveToPoint(c, 30, 60, 10, 56);
         }},
        {"a scaled CTM and an ellipse",
         [](CGContextRef c) {
             // The pen is scaled too: a width of 3 covers 6 pixels across but only 3.75 up, so the
             // outline must follow a stretched pen.
             CGContextScaleCTM(c, 2, 1.25);
             CGContextSetLineWidth(c, 3);
         },
         [](CGContextRef c) {
             CGContextAddEllipseInRect(c, CGRect{{4, 6}, {22, 36}});
             // Starts a second subpath, so one call has to outline a closed shape and an open line
             // together.
             CGContextMoveToPoint(c, 3, 3);
             CGContextAddLineToPoint(c, 28, 30);
             CGContextAddLineToPoint(c, 6, 44);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap stroked, filled;
        ASSERT_NE(stroked.context, nullptr);
        // Both bitmaps get the same colours, pen and path, so any difference comes from the final
        // painting calls alone.
        for (Bitmap* b : {&stroked, &filled}) {
            CGContextSetRGBFillColor(b->context.get(), 0, 0, 0, 1);
            CGContextSetRGBStrokeColor(b->context.get(), 0, 0, 0, 1);
            c.pen(b->context.get());
            c.path(b->context.get());
        }
        CGContextStrokePath(stroked.context.get());
        // Swaps the path for the outline of its stroke, so that an ordinary fill should paint what
        // the stroke painted on the other bitmap.
        CGContextReplacePathWithStrokedPath(filled.context.get());
        EXPECT_FALSE(CGContextIsPathEmpty(filled.context.get()));
        CGContextFillPath(filled.context.get());
        const std::vector<int> want = CoverageOf(stroked), got = CoverageOf(filled);
        // Inside the stroke (the pixel and its neighbours fully covered) the
        // fill covers fully, outside it (none covered) not at all; pixels at
        // the stroke's edges may differ.
        int edgeMass = 0, wantMass = 0, gotMass = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Each starts at the opposite extreme, so that the first neighbour read replaces
                // it unless it equals that extreme.
                int lowest = 255, highest = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Holds the neighbours inside the bitmap. At the border the outermost
                        // pixel is read again instead of an index out of range.
                        const int nx = std::clamp(x + dx, 0, kSide - 1), ny = std::clamp(y + dy, 0, kSide - 1);
                        lowest = std::min(lowest, want[static_cast<size_t>(ny * kSide + nx)]);
                        highest = std::max(highest, want[static_cast<size_t>(ny * kSide + nx)]);
                    }
                }
                const int w = want[static_cast<size_t>(y * kSide + x)], g = got[static_cast<size_t>(y * kSide + x)];
                wantMass += w;
                gotMass += g;
                if (lowest == 255) {
                    // Five levels of slack allow for rounding where outline pieces meet, and the
                    // outside check allows as much.
                    ASSERT_GE(g, 250) << "inside at (" << x << ", " << y << ")";
                }
                if (highest == 0) {
                    ASSERT_LE(g, 5) << "outside at (" << x << ", " << y << ")";
                }
                // Absolute differences are summed per pixel, so too much cover in one place cannot
                // make up for too little in another.
                if (lowest != 255 && highest != 0) edgeMass += std::abs(w - g);
            }
        }
        // Demands the equivalent of at least 100 full pixels, since two empty bitmaps would
        // otherwise agree on every pixel.
        EXPECT_GT(wantMass, 255 * 100);
        // At the edges the coverages differ by much less than a pixel's row.
        EXPECT_LT(std::abs(wantMass - gotMass), wantMass / 50);
        EXPECT_LT(edgeMass, wantMass / 10);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
