// Hostile but finite input: far, huge, tiny and degenerate values to every
// arc, curve and transform call, and to the calls that once aborted, lost
// their answers, took a minute or broke later calls. Each row runs in a
// process of its own (an abort fails that row, not the suite) under a
// generous watchdog, on a context with a CTM, a clip and a fill colour of
// its own. The row must return; afterwards the thread's path questions
// answer right, the context's state is as it was and it draws right; a row
// that draws is compared with cairo drawing the same in the same user space
// (geometry cairo cannot take is given to it as the part that shows).
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Owned.h"
#include "platform/cg/Port.h"
#include "support/HandWrittenPdf.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

constexpr int kSide = 256;
// The context's own state: its user space moved by (8, 8), a clip of
// 232 x 232 there, a red fill.
constexpr double kShift = 8, kClip = 232;

struct Row {
    const char* name;
    // The hostile calls; false when an answer of theirs was wrong (said on
    // standard error).
    std::function<bool(CGContextRef)> call;
    // What the row draws, drawn with cairo in the context's user space
    // (clipped alike), or nothing when the row draws nothing to compare.
    std::function<void(cairo_t*)> oracle = nullptr;
    // Pixels whose coverage may differ by more than half from the oracle's.
    int tolerance = 0;
};

bool Say(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return false;
}

bool Near(double a, double b, double within) { return std::abs(a - b) <= within; }

bool SameRect(CGRect r, double x, double y, double w, double h, double within = 1e-9) {
    return Near(r.origin.x, x, within * std::max(1.0, std::abs(x))) &&
           Near(r.origin.y, y, within * std::max(1.0, std::abs(y))) &&
           Near(r.size.width, w, within * std::max(1.0, std::abs(w))) &&
           Near(r.size.height, h, within * std::max(1.0, std::abs(h)));
}

bool FiniteRect(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// --- what rows draw with ---

void Black(CGContextRef c) {
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
}

// A row's drawing, inside a saved state that the row gives back.
template <class F>
std::function<bool(CGContextRef)> Drawn(F&& draw) {
    return [draw](CGContextRef c) {
        CGContextSaveGState(c);
        Black(c);
        const bool right = draw(c);
        CGContextRestoreGState(c);
        return right;
    };
}

// The path rows ask of a CGPath, with the transform nullptr or given.
template <class F>
std::function<bool(CGContextRef)> OnPath(F&& ask) {
    return [ask](CGContextRef) {
        Owned<CGMutablePathRef> path(CGPathCreateMutable());
        return ask(path.get());
    };
}

const std::vector<uint8_t>& FontBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

CGFontRef NewFont() {
    const std::vector<uint8_t>& bytes = FontBytes();
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
    return CGFontCreateWithDataProvider(provider.get());
}

// A PDF page whose content stream is `content`, on a 100 x 100 media box,
// with Helvetica as its font F1.
std::vector<uint8_t> PdfWith(const std::string& content) {
    const std::string file = testsupport::HandWrittenPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    return std::vector<uint8_t>(file.begin(), file.end());
}

// The pixels a page of the document inks on a surface of its own under a
// scale.
int PdfInk(CGPDFPageRef page, double scale) {
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    Owned<CGContextRef> c(CGBitmapContextCreate(pixels.data(), kSide, kSide, 8, kSide * 4, RGB().get(), kARGB));
    CGContextScaleCTM(c.get(), scale, scale);
    CGContextDrawPDFPage(c.get(), page);
    int inked = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) inked += pixels[i] != 0;
    return inked;
}

bool DrawPdf(CGContextRef c, const std::string& content) {
    const std::vector<uint8_t> bytes = PdfWith(content);
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
    Owned<CGPDFDocumentRef> document(CGPDFDocumentCreateWithProvider(provider.get()));
    CGContextDrawPDFPage(c, CGPDFDocumentGetPage(document.get(), 1));
    return true;
}

void Grey(void*, const CGFloat* in, CGFloat* out) {
    out[0] = in[0], out[1] = in[0], out[2] = in[0], out[3] = 1;
}

CGShadingRef NewShading(bool radial, CGPoint a, double ra, CGPoint b, double rb, bool extendStart, bool extendEnd) {
    static const CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
    static const CGFunctionCallbacks callbacks{0, &Grey, nullptr};
    Owned<CGFunctionRef> function(CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks));
    return radial ? CGShadingCreateRadial(RGB().get(), a, ra, b, rb, function.get(), extendStart, extendEnd)
                  : CGShadingCreateAxial(RGB().get(), a, b, function.get(), extendStart, extendEnd);
}

void Checker(void*, CGContextRef c) {
    CGContextFillRect(c, CGRect{{0, 0}, {4, 4}});
    CGContextFillRect(c, CGRect{{4, 4}, {4, 4}});
}

// The letter l of DejaVu Sans with an em of `em`, its stem's left edge at
// x = 100 and its foot below the clip: with cairo's FreeType face as the
// oracle, and where the context draws it.
constexpr double kStemLeft = 100, kBaseline = -100;
struct LetterL {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_UInt glyph = 0;
    double originX = 0;
    explicit LetterL(double em) {
        FT_Init_FreeType(&library);
        const std::vector<uint8_t>& bytes = FontBytes();
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
        glyph = FT_Get_Char_Index(face, 'l');
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE);
        originX = kStemLeft - static_cast<double>(face->glyph->metrics.horiBearingX) * em / face->units_per_EM;
    }
    ~LetterL() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    LetterL(const LetterL&) = delete;
    LetterL& operator=(const LetterL&) = delete;
};

std::function<bool(CGContextRef)> ShowL(double em) {
    return Drawn([em](CGContextRef c) {
        const LetterL l(em);
        Owned<CGFontRef> font(NewFont());
        CGContextSetFont(c, font.get());
        CGContextSetFontSize(c, em);
        CGContextSetTextPosition(c, l.originX, kBaseline);
        CGContextShowText(c, "l", 1);
        return true;
    });
}

std::function<void(cairo_t*)> CairoL(double em) {
    return [em](cairo_t* cr) {
        const LetterL l(em);
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(l.face, FT_LOAD_NO_HINTING);
        cairo_set_font_face(cr, face);
        // Glyph space is y-down, the user space y-up.
        cairo_matrix_t m;
        cairo_matrix_init(&m, em, 0, 0, -em, 0, 0);
        cairo_set_font_matrix(cr, &m);
        const cairo_glyph_t glyph{l.glyph, l.originX, kBaseline};
        cairo_glyph_path(cr, &glyph, 1);
        cairo_fill(cr);
        cairo_font_face_destroy(face);
    };
}

// The five-entry dash of a few ten-thousandths and the 120-wide stroke of
// a thin rectangle whose outline, stroked again, took a minute.
void FineDashedOutline(CGContextRef c) {
    static const CGFloat dash[] = {0.00056443065409353312, 0.0004003800832797816, 0.00084349773093503463,
                                   0.0009694922131857687, 0.00044027511214530119};
    CGContextSetLineWidth(c, 120);
    CGContextSetLineJoin(c, kCGLineJoinBevel);
    CGContextSetLineDash(c, 1.5525931769548142, dash, 5);
    CGContextAddRect(c, CGRect{{31.180301292378289, 219.34484992016684}, {0.1757563332886356, 128.17993770426102}});
    CGContextReplacePathWithStrokedPath(c);
}

// --- shadings under CTMs pixman cannot follow ---

void Ramp(void*, const CGFloat* in, CGFloat* out) {
    out[0] = in[0], out[1] = 1 - in[0], out[2] = 0.5, out[3] = 1;
}

// The shadings of every kind (axial and radial, each with no end, the
// start, the end and both extended) on a 256 x 256 surface, their points
// and radii given through `toUser` (a map that doubles hold exactly: powers
// of two) from where they lie on the surface.
std::vector<Owned<CGShadingRef>> ShadingsOfEveryKind(const CGAffineTransform& toUser, double scale) {
    static const CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
    static const CGFunctionCallbacks callbacks{0, &Ramp, nullptr};
    Owned<CGFunctionRef> function(CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks));
    auto at = [&](double x, double y) { return CGPointApplyAffineTransform(CGPoint{x, y}, toUser); };
    std::vector<Owned<CGShadingRef>> shadings;
    for (int ends = 0; ends < 4; ++ends) {
        const bool start = ends & 1, end = ends & 2;
        shadings.emplace_back(CGShadingCreateAxial(RGB().get(), at(60, 80), at(190, 170), function.get(), start, end));
        shadings.emplace_back(CGShadingCreateRadial(RGB().get(), at(100, 120), 10 * scale, at(150, 130), 80 * scale,
                                                    function.get(), start, end));
    }
    return shadings;
}

// Each shading drawn under the CTM (its geometry brought back through the
// CTM's inverse) against the same shading drawn plainly: alike but for a
// few levels along the edges that a one-sided shading's clip cuts and a
// few samples where a band without extension ends. The shadings are drawn
// on the row's context too (its state kept).
std::function<bool(CGContextRef)> ShadingsUnder(CGAffineTransform ctm, double scale) {
    return [ctm, scale](CGContextRef c) {
        const auto plain = ShadingsOfEveryKind(CGAffineTransformIdentity, 1);
        const auto hostile = ShadingsOfEveryKind(CGAffineTransformInvert(ctm), 1 / scale);
        bool right = true;
        for (size_t i = 0; i < plain.size(); ++i) {
            std::vector<uint8_t> a(kSide * kSide * 4), b(kSide * kSide * 4);
            Owned<CGContextRef> under(CGBitmapContextCreate(a.data(), kSide, kSide, 8, kSide * 4, RGB().get(), kARGB));
            Owned<CGContextRef> alone(CGBitmapContextCreate(b.data(), kSide, kSide, 8, kSide * 4, RGB().get(), kARGB));
            CGContextConcatCTM(under.get(), ctm);
            CGContextDrawShading(under.get(), hostile[i].get());
            CGContextDrawShading(alone.get(), plain[i].get());
            // The clip's edges are antialiased alike within a few levels.
            int off = 0;
            for (size_t k = 0; k < a.size(); ++k) off += std::abs(int{a[k]} - int{b[k]}) > 16;
            if (off > 96) {
                std::fprintf(stderr, "shading %zu: %d samples differ from the plain drawing's\n", i, off);
                right = false;
            }
            CGContextSaveGState(c);
            CGContextConcatCTM(c, ctm);
            CGContextDrawShading(c, hostile[i].get());
            CGContextRestoreGState(c);
        }
        return right;
    };
}

// A nearly flat CTM (finite, invertible): a rectangle's sides a million
// long map to a few 256ths of a pixel, its other sides to a line.
const CGAffineTransform kNearlyFlat{1514.5104017346544, 686.95916487608338, 7.186851910168585e-195,
                                    -2.4219611330334924e-191, 20.941056063469247, 39.280045724782362};
const CGAffineTransform kNearlyFlatOnTheSurface{0.32932413836571217, -0.044659627346667494, 6.6648408790044107e-58,
                                                1.9629839419272434e-58, 100, 100};

// A triangle to fill, one to clip with and a line to stroke, each with an
// edge across the surface on a slant, its ends `far` pixels away.
struct SlantedShapes {
    static constexpr CGRect kClipped{{-10, -10}, {100, 300}};
    static constexpr double kPen = 10;
    explicit SlantedShapes(double far)
        : filled{{120 - far, 100 - far}, {120 + far, 100 + far}, {120 + far, 100 - far}},
          clip{{40 - far, 200 + far}, {40 + far, 200 - far}, {40 - far, 200 - far}},
          stroked{{200 - far, 20 - far * 0.9}, {200 + far, 20 + far * 0.9}} {}
    std::vector<CGPoint> filled, clip, stroked;
};

// cairo's stroke of a line with a pen, in the oracle's user space.
std::function<void(cairo_t*)> CairoLine(double x1, double y1, double x2, double y2, double width) {
    return [=](cairo_t* cr) {
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    };
}
std::function<void(cairo_t*)> CairoRect(double x, double y, double w, double h) {
    return [=](cairo_t* cr) {
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    };
}

const std::vector<Row>& Rows() {
    static const double kNear = 8388607.9;
    static const std::vector<Row> rows = {
        // --- arc-to ---
        {"ArcToFarTangentPointOnAPath", OnPath([](CGMutablePathRef p) {
             CGPathMoveToPoint(p, nullptr, 100, 100);
             CGPathAddArcToPoint(p, nullptr, 46.69, 1e10, 17.3, 41, 12.95);
             const CGRect box = CGPathGetPathBoundingBox(p);
             // The tangent points lie about 3.2e9 below the far point.
             return FiniteRect(box) && box.size.height > 1e9 ? true : Say("arc-to lost its tangent points");
         })},
        {"ArcToFarTangentPointOnAContext", Drawn([](CGContextRef c) {
             CGContextMoveToPoint(c, 30, 5);
             CGContextAddArcToPoint(c, 10, 1e12, 2, 35, 12.95);
             CGContextStrokePath(c);
             return true;
         }),
         // Visible: the line from the start towards the first tangent point.
         CairoLine(30, 5, 30 - 20 * 1e-9, 5 + 1e3, 1), 2},
        {"ArcToDegenerateInputs", OnPath([](CGMutablePathRef p) {
             const double huge = 1.7e308;
             CGPathMoveToPoint(p, nullptr, 10, 10);
             CGPathAddArcToPoint(p, nullptr, 10, 10, 20, 20, 5);              // the tangent point repeats the start
             CGPathAddArcToPoint(p, nullptr, 20, 10, 20, 10, 5);              // and the end repeats it
             CGPathAddArcToPoint(p, nullptr, 30, 10, 40, 10, 5);              // no turn
             CGPathAddArcToPoint(p, nullptr, 50, 10, 40, 10, 5);              // a turn back
             CGPathAddArcToPoint(p, nullptr, 60, 20, 70, 10, 1e300);          // a radius past everything
             CGPathAddArcToPoint(p, nullptr, 80, 20, 90, 10, 1e-300);         // and one of nothing
             CGPathAddArcToPoint(p, nullptr, huge, huge, -huge, huge, 1e300); // lengths that overflow
             CGPathAddArcToPoint(p, nullptr, huge, 0, huge, -1, 3);           // a turn a hair from parallel
             const CGPoint at = CGPathGetCurrentPoint(p);
             return std::isfinite(at.x) && std::isfinite(at.y) && FiniteRect(CGPathGetBoundingBox(p))
                        ? true
                        : Say("an arc-to left a point that is no number");
         })},
        // --- arcs ---
        {"ArcAnglesOfOppositeSignsNearTheLargestDouble", Drawn([](CGContextRef c) {
             CGContextAddArc(c, 50, 50, 20, 1.7e308, -1.7e308, 0);
             CGContextAddArc(c, 50, 50, 20, -1.7e308, 1.7e308, 1);
             CGContextStrokePath(c);
             Owned<CGMutablePathRef> p(CGPathCreateMutable());
             CGPathAddArc(p.get(), nullptr, 50, 50, 20, 1.7e308, -1.7e308, false);
             CGPathAddArc(p.get(), nullptr, 50, 50, 20, -1.7e308, 1.7e308, true);
             return FiniteRect(CGPathGetPathBoundingBox(p.get())) ? true : Say("the arc's box is no number");
         })},
        {"ArcAnglesPastAMillionTurns", OnPath([](CGMutablePathRef p) {
             // 1e17 and 1e17 + 16 (the next double): the arc sweeps 16
             // radians, which is two and a half turns: a whole circle.
             CGPathAddArc(p, nullptr, 0, 0, 100, 1e17, 1e17 + 16, false);
             const CGRect box = CGPathGetPathBoundingBox(p);
             return SameRect(box, -100, -100, 200, 200, 1e-3) ? true : Say("a whole circle was not drawn");
         })},
        {"ArcOfHugeRadius", Drawn([](CGContextRef c) {
             CGContextMoveToPoint(c, 20, 20);
             CGContextAddArc(c, 20, 20, 1e300, 0, 1, 0);
             CGContextAddArc(c, 1e300, 20, 1e300, 3, 4, 1);
             CGContextFillPath(c);
             return true;
         })},
        {"ArcOfTinyRadius", OnPath([](CGMutablePathRef p) {
             CGPathAddArc(p, nullptr, 5, 5, 1e-300, 0, M_PI, false);
             CGPathAddArc(p, nullptr, 5, 5, 0.001, 0, M_PI, false);
             const CGRect box = CGPathGetPathBoundingBox(p);
             // The half circle of radius 0.001 keeps its doubles.
             return SameRect(box, 5 - 0.001, 5, 0.002, 0.001, 1e-6) ? true : Say("a tiny arc lost its shape");
         })},
        {"CircleCentredFarAwayPassingThroughTheSurface", Drawn([](CGContextRef c) {
             // Its right-most point is at x = 20: what shows is the half-plane
             // left of it.
             CGContextAddArc(c, -1e7, 100, 1e7 + 20, 0, 2 * M_PI, 0);
             CGContextFillPath(c);
             return true;
         }),
         CairoRect(-10, -10, 30, 260), 260},
        // --- curves and lines ---
        {"CurveWithControlPointsNearTheLargestDouble", Drawn([](CGContextRef c) {
             CGContextMoveToPoint(c, 5, 5);
             CGContextAddCurveToPoint(c, 1.7e308, 5, -1.7e308, 35, 5, 35);
             CGContextAddQuadCurveToPoint(c, 1e300, 1e300, 5, 5);
             CGContextStrokePath(c);
             CGContextMoveToPoint(c, 5, 5);
             CGContextAddCurveToPoint(c, 1e300, 5, -1e300, 35, 5, 35);
             CGContextFillPath(c);
             return true;
         })},
        {"CurveThatOverflowsThroughItsTransform", OnPath([](CGMutablePathRef p) {
             const CGAffineTransform huge{1e300, 0, 0, 1e300, 0, 0};
             CGPathMoveToPoint(p, nullptr, 1, 1);
             CGPathAddCurveToPoint(p, &huge, 1e10, 1, 1, 1, 2, 2);
             CGPathAddQuadCurveToPoint(p, &huge, 1e10, 1, 2, 2);
             CGPathAddArc(p, &huge, 1e10, 0, 1e10, 0, 1, false);
             // Nothing of them is added: the path is the move alone.
             return CGPathGetCurrentPoint(p).x == 1 && SameRect(CGPathGetBoundingBox(p), 1, 1, 0, 0)
                        ? true
                        : Say("an overflowing edit left points behind");
         })},
        {"CurveEndingJustInsideCairosRange", Drawn([](CGContextRef c) {
             CGContextSetLineWidth(c, 9.3351899935636631);
             CGContextMoveToPoint(c, 24.53473511919519, 172.22339275719824);
             CGContextAddCurveToPoint(c, 124, 13.58535402295373, 263.00261561824368, 252.76736146370899, kNear,
                                      45.884722078669313);
             CGContextStrokePath(c);
             return true;
         }),
         // The curve's first half, which holds all that shows (its second
         // half lies past x = 1e6).
         [](cairo_t* cr) {
             const double x[] = {24.53473511919519, 124, 263.00261561824368, kNear};
             const double y[] = {172.22339275719824, 13.58535402295373, 252.76736146370899, 45.884722078669313};
             auto mid = [](double a, double b) { return (a + b) / 2; };
             const double x01 = mid(x[0], x[1]), x12 = mid(x[1], x[2]), x23 = mid(x[2], x[3]);
             const double y01 = mid(y[0], y[1]), y12 = mid(y[1], y[2]), y23 = mid(y[2], y[3]);
             const double xa = mid(x01, x12), xb = mid(x12, x23), ya = mid(y01, y12), yb = mid(y12, y23);
             cairo_set_line_width(cr, 9.3351899935636631);
             cairo_move_to(cr, x[0], y[0]);
             cairo_curve_to(cr, x01, y01, xa, ya, mid(xa, xb), mid(ya, yb));
             cairo_stroke(cr);
         },
         40},
        {"LinesAndRectanglesPastCairosRange", Drawn([](CGContextRef c) {
             CGContextFillRect(c, CGRect{{0, 0}, {1e9, 20}});
             CGContextSetLineWidth(c, 10);
             CGContextMoveToPoint(c, 10, 100);
             CGContextAddLineToPoint(c, 1e9, 100);
             CGContextMoveToPoint(c, 100, -1e300);
             CGContextAddLineToPoint(c, 100, 1e300);
             CGContextStrokePath(c);
             return true;
         }),
         [](cairo_t* cr) {
             CairoRect(0, 0, 300, 20)(cr);
             CairoLine(10, 100, 300, 100, 10)(cr);
             CairoLine(100, -50, 100, 300, 10)(cr);
         },
         2},
        {"SlantedEdgesFarPastTheSurface", Drawn([](CGContextRef c) {
             // cairo fills an edge wrongly once its extents multiply past
             // 3.67e10 (a half-plane left empty, or the whole surface
             // filled): ends a million pixels away either way.
             const SlantedShapes shapes(1e6);
             auto add = [&](const std::vector<CGPoint>& points) {
                 CGContextMoveToPoint(c, points[0].x, points[0].y);
                 for (size_t i = 1; i < points.size(); ++i) CGContextAddLineToPoint(c, points[i].x, points[i].y);
             };
             add(shapes.filled);
             CGContextClosePath(c);
             CGContextFillPath(c);
             CGContextSaveGState(c);
             add(shapes.clip);
             CGContextClosePath(c);
             CGContextClip(c);
             CGContextFillRect(c, SlantedShapes::kClipped);
             CGContextRestoreGState(c);
             CGContextSetLineWidth(c, SlantedShapes::kPen);
             add(shapes.stroked);
             CGContextStrokePath(c);
             return true;
         }),
         // The same within a few thousand pixels.
         [](cairo_t* cr) {
             const SlantedShapes shapes(4000);
             auto add = [&](const std::vector<CGPoint>& points) {
                 for (const CGPoint& p : points) cairo_line_to(cr, p.x, p.y);
             };
             add(shapes.filled);
             cairo_close_path(cr);
             cairo_fill(cr);
             cairo_save(cr);
             add(shapes.clip);
             cairo_close_path(cr);
             cairo_clip(cr);
             const CGRect r = SlantedShapes::kClipped;
             CairoRect(r.origin.x, r.origin.y, r.size.width, r.size.height)(cr);
             cairo_restore(cr);
             cairo_set_line_width(cr, SlantedShapes::kPen);
             add(shapes.stroked);
             cairo_stroke(cr);
         },
         4},
        {"PathBoundsPastCairosRange", OnPath([](CGMutablePathRef p) {
             CGPathAddRect(p, nullptr, CGRect{{0, 0}, {1e7, 100}});
             return SameRect(CGPathGetPathBoundingBox(p), 0, 0, 1e7, 100) &&
                            CGPathContainsPoint(p, nullptr, CGPoint{5e6, 50}, false)
                        ? true
                        : Say("a path 1e7 wide lost its box or its inside");
         })},
        {"ContextPathBoundsPastCairosRange", Drawn([](CGContextRef c) {
             CGContextAddRect(c, CGRect{{0, 0}, {1e7, 100}});
             const bool right = SameRect(CGContextGetPathBoundingBox(c), 0, 0, 1e7, 100) &&
                                CGContextPathContainsPoint(c, CGPoint{5e6, 50}, kCGPathFill);
             CGContextBeginPath(c);
             return right ? true : Say("the context's path 1e7 wide lost its box or its inside");
         })},
        // --- containment through transforms ---
        {"ContainsPointThroughASingularTransform", OnPath([](CGMutablePathRef p) {
             const CGAffineTransform flat{1, 1, 1, 1, 0, 0};
             CGPathAddRect(p, nullptr, CGRect{{0, 0}, {100, 100}});
             return !CGPathContainsPoint(p, &flat, CGPoint{50, 50}, false) ? true : Say("a flat path held a point");
         })},
        {"ContainsPointThroughAHugeTransform", OnPath([](CGMutablePathRef p) {
             const CGAffineTransform huge{1e300, 0, 0, 1e300, 0, 0};
             CGPathAddRect(p, nullptr, CGRect{{0, 0}, {100, 100}});
             return CGPathContainsPoint(p, &huge, CGPoint{50, 50}, false) &&
                            CGPathContainsPoint(p, &huge, CGPoint{1e301, 1e301}, true) &&
                            !CGPathContainsPoint(p, &huge, CGPoint{-1, 50}, false)
                        ? true
                        : Say("a path scaled by 1e300 answered wrong");
         })},
        {"ContainsPointThroughATinyTransform", OnPath([](CGMutablePathRef p) {
             const CGAffineTransform tiny{1e-200, 0, 0, 1e-200, 0, 0};
             CGPathAddRect(p, nullptr, CGRect{{0, 0}, {100, 100}});
             return !CGPathContainsPoint(p, &tiny, CGPoint{50, 50}, false) &&
                            CGPathContainsPoint(p, &tiny, CGPoint{5e-199, 5e-199}, false)
                        ? true
                        : Say("a path scaled by 1e-200 answered wrong");
         })},
        // --- transforms of the context ---
        {"ScaleWhoseInverseOverflows", Drawn([](CGContextRef c) {
             CGContextScaleCTM(c, 1e-160, 1e-160);
             CGContextSetLineWidth(c, 1e161);
             CGContextMoveToPoint(c, 1e161, 1e161);
             CGContextAddLineToPoint(c, 2e162, 2e162);
             CGContextStrokePath(c);
             CGContextFillRect(c, CGRect{{0, 0}, {1e162, 1e162}});
             return true;
         })},
        {"ScaleByNearlyTheLargestDouble", Drawn([](CGContextRef c) {
             CGContextScaleCTM(c, 1e300, 1e300);
             CGContextFillRect(c, CGRect{{0, 0}, {1, 1}});
             CGContextScaleCTM(c, 1e300, 1e300);  // past the largest double
             CGContextFillRect(c, CGRect{{-1, -1}, {1, 1}});
             return true;
         }),
         CairoRect(0, 0, 300, 300)},
        {"SingularTransform", Drawn([](CGContextRef c) {
             CGContextConcatCTM(c, CGAffineTransform{1, 1, 1, 1, 0, 0});
             CGContextFillRect(c, CGRect{{0, 0}, {100, 100}});
             CGContextAddArc(c, 10, 10, 10, 0, 3, 0);
             return CGContextIsPathEmpty(c) ? true : Say("a path was built through a singular CTM");
         })},
        {"RotationByAHugeAngle", Drawn([](CGContextRef c) {
             CGContextRotateCTM(c, 1e300);
             CGContextFillEllipseInRect(c, CGRect{{-60, -60}, {120, 120}});
             return true;
         }),
         [](cairo_t* cr) {
             cairo_arc(cr, 0, 0, 60, 0, 2 * M_PI);
             cairo_fill(cr);
         },
         12},
        {"TranslationFarAndBack", Drawn([](CGContextRef c) {
             CGContextTranslateCTM(c, 1e9, 0);
             CGContextFillRect(c, CGRect{{-1e9, 10}, {30, 20}});
             CGContextTranslateCTM(c, 1e300, 0);
             CGContextFillRect(c, CGRect{{0, 0}, {10, 10}});
             return true;
         }),
         CairoRect(0, 10, 30, 20)},
        {"TransformInversesOfTinyAndHugeScales", OnPath([](CGMutablePathRef) {
             const CGAffineTransform tiny = CGAffineTransformInvert({1e-170, 0, 0, 1e-170, 0, 0});
             const CGAffineTransform huge = CGAffineTransformInvert({1e300, 0, 0, 1e300, 5, 5});
             return Near(tiny.a, 1e170, 1e157) && Near(huge.a, 1e-300, 1e-313) && Near(huge.tx, -5e-300, 1e-312)
                        ? true
                        : Say("an invertible scale did not invert");
         })},
        // --- the pen ---
        {"LineWidthUnderAScaleOfOneMillionth", Drawn([](CGContextRef c) {
             CGContextScaleCTM(c, 1e-6, 1e-6);
             CGContextSetLineWidth(c, 4e7);  // 40 device pixels
             CGContextMoveToPoint(c, 20e6, 128e6);
             CGContextAddLineToPoint(c, 200e6, 128e6);
             CGContextStrokePath(c);
             return true;
         }),
         CairoLine(20, 128, 200, 128, 40)},
        {"LineWidthPastCairosRange", Drawn([](CGContextRef c) {
             CGContextSetLineWidth(c, 1e300);
             CGContextSetLineCap(c, kCGLineCapRound);
             CGContextMoveToPoint(c, 50, 50);
             CGContextAddLineToPoint(c, 60, 50);
             CGContextStrokePath(c);
             CGContextStrokeRectWithWidth(c, CGRect{{0, 0}, {10, 10}}, 1e300);
             return true;
         }),
         CairoRect(-10, -10, 300, 300)},
        {"MiterLimitOf1e300AtATurnBack", Drawn([](CGContextRef c) {
             // The first segment alone covers the clip.
             CGContextSetLineWidth(c, 70000);
             CGContextSetMiterLimit(c, 1e300);
             CGContextMoveToPoint(c, 0, 0);
             CGContextAddLineToPoint(c, 8e6, 0);
             CGContextAddLineToPoint(c, 0, 1.0 / 256);
             CGContextReplacePathWithStrokedPath(c);
             const bool right = !CGContextIsPathEmpty(c) ? true : Say("the outline is empty");
             CGContextFillPath(c);
             CGContextMoveToPoint(c, 0, 0);
             CGContextAddLineToPoint(c, 8e6, 0);
             CGContextAddLineToPoint(c, 0, 1.0 / 256);
             CGContextStrokePath(c);
             return right;
         }),
         CairoRect(-10, -10, 300, 300)},
        {"MiterTipPastCairosRangeOnTheSurface", Drawn([](CGContextRef c) {
             // A turn back by 1e-7 at (150, 100), a million pixels long each
             // way (the turn holds in cairo's fixed point): the miter's tip
             // runs right from the corner, 10 wide there, for 1e8 pixels.
             CGContextSetLineWidth(c, 10);
             CGContextSetMiterLimit(c, 1e300);
             CGContextMoveToPoint(c, 20, 100);
             CGContextAddLineToPoint(c, 150, 100);
             CGContextAddLineToPoint(c, 150 - 1e6, 100.1);
             CGContextStrokePath(c);
             return true;
         }),
         CairoRect(-10, 95, 300, 10), 8},
        {"PenWiderThanDoublesHoldInDevicePixels", Drawn([](CGContextRef c) {
             // A path on the surface, then a CTM stretching by 1.8e308: the
             // pen's 70,000 units are past every double in device pixels.
             for (const CGLineCap cap : {kCGLineCapButt, kCGLineCapRound}) {
                 CGContextSaveGState(c);
                 CGContextSetLineCap(c, cap);
                 CGContextSetLineJoin(c, cap == kCGLineCapRound ? kCGLineJoinRound : kCGLineJoinMiter);
                 CGContextMoveToPoint(c, 10, 10);
                 CGContextAddLineToPoint(c, 100, 100);
                 CGContextAddCurveToPoint(c, 0, 1e7, 3.3e9, 1e7, 0, -45);
                 CGContextConcatCTM(c, CGAffineTransform{DBL_MAX, 0, 1.7e308, -1.7e308, 0, 0});
                 CGContextSetLineWidth(c, 70000);
                 CGContextReplacePathWithStrokedPath(c);
                 const CGRect box = CGContextGetPathBoundingBox(c);
                 const bool numbers = CGContextIsPathEmpty(c) || FiniteRect(box);
                 CGContextBeginPath(c);
                 CGContextMoveToPoint(c, 10, 10);
                 CGContextAddCurveToPoint(c, 0, 1e7, 3.3e9, 1e7, 0, -45);
                 CGContextStrokePath(c);
                 CGContextRestoreGState(c);
                 if (!numbers) return Say("the outline kept points that are no numbers");
             }
             return true;
         })},
        // --- dashes ---
        {"StrokeHitTestOnAFinelyDashedOutline", [](CGContextRef c) {
             CGContextSaveGState(c);
             FineDashedOutline(c);
             for (int i = 0; i < 8; ++i) {
                 (void)CGContextPathContainsPoint(c, CGPoint{(i * 37) % 256 * 1.0, (i * 91) % 256 * 1.0}, i % 5);
             }
             // The answers are the drawing's: a point on the outline's
             // edge, under the 120-wide pen, is in its stroke.
             const bool right = CGContextPathContainsPoint(c, CGPoint{31.18, 240}, kCGPathStroke);
             CGContextBeginPath(c);
             CGContextRestoreGState(c);
             return right ? true : Say("the stroke's hit test answered wrong");
         }},
        {"DrawingAFinelyDashedOutlineDashedAgain", Drawn([](CGContextRef c) {
             FineDashedOutline(c);
             CGContextStrokePath(c);
             return true;
         })},
        {"DashPhaseNearTheLargestDouble", Drawn([](CGContextRef c) {
             const CGFloat dash[] = {3, 5};
             CGContextSetLineWidth(c, 4);
             CGContextSetLineDash(c, 1e300, dash, 2);
             CGContextMoveToPoint(c, 10, 50);
             CGContextAddLineToPoint(c, 200, 50);
             CGContextStrokePath(c);
             return true;
         }),
         [](cairo_t* cr) {
             const double dash[] = {3, 5};
             cairo_set_dash(cr, dash, 2, 1e300);
             CairoLine(10, 50, 200, 50, 4)(cr);
         }},
        {"DashesOfTinyLength", Drawn([](CGContextRef c) {
             const CGFloat dash[] = {1e-300, 1e-300};
             CGContextSetLineWidth(c, 4);
             CGContextSetLineDash(c, 0, dash, 2);
             CGContextMoveToPoint(c, 10, 50);
             CGContextAddLineToPoint(c, 200, 50);
             CGContextStrokePath(c);
             return true;
         })},
        {"FineDashesAlongALineFarPastTheSurface", Drawn([](CGContextRef c) {
             const CGFloat dash[] = {0.5, 0.5};
             CGContextSetLineDash(c, 0, dash, 2);
             CGContextMoveToPoint(c, -4e6, 50);
             CGContextAddLineToPoint(c, 4e6, 50);
             const bool hit = CGContextPathContainsPoint(c, CGPoint{-3e6 + 0.25, 50}, kCGPathStroke);
             CGContextStrokePath(c);
             return hit ? true : Say("a dash far along the line was not hit");
         })},
        // --- shadows ---
        {"ShadowBlurOfBillionsAndMore", Drawn([](CGContextRef c) {
             for (const double blur : {3e7, 3.3e9, 1e300}) {
                 CGContextSetShadow(c, CGSize{5, -5}, blur);
                 CGContextFillRect(c, CGRect{{100, 100}, {50, 50}});
             }
             return true;
         }),
         // Spread that thin, the shadow leaves no trace.
         CairoRect(100, 100, 50, 50)},
        {"ShadowMovedFarAway", Drawn([](CGContextRef c) {
             CGContextSetShadow(c, CGSize{1e300, -1e300}, 4);
             CGContextFillRect(c, CGRect{{100, 100}, {50, 50}});
             return true;
         }),
         CairoRect(100, 100, 50, 50)},
        // --- text ---
        {"TextOfHugeTinyAndFlatSizes", Drawn([](CGContextRef c) {
             Owned<CGFontRef> font(NewFont());
             CGContextSetFont(c, font.get());
             for (const double size : {1e300, 1e7, 1e-300, 1e-7}) {
                 CGContextSetFontSize(c, size);
                 CGContextSetTextPosition(c, 10, 10);
                 CGContextShowText(c, "Ag", 2);
             }
             CGContextSetFontSize(c, 12);
             CGContextSetTextMatrix(c, CGAffineTransform{1, 1, 1, 1, 0, 0});
             CGContextShowText(c, "Ag", 2);
             CGContextSetTextMatrix(c, CGAffineTransform{1e300, 0, 0, 1e300, 0, 0});
             CGContextShowText(c, "Ag", 2);
             const CGPoint at = CGContextGetTextPosition(c);
             return std::isfinite(at.x) && std::isfinite(at.y) ? true : Say("the text position is no number");
         })},
        // An em past what FreeType scales (16,384 pixels) is drawn from
        // the outline in font units: against cairo at an em it scales, and
        // at one it does not.
        {"TextWhoseEmIsPastFreeTypesSizes", ShowL(20000), CairoL(20000), 40},
        {"TextOfAnEmOfMillionsOfPixels", ShowL(1e7), CairoRect(kStemLeft, -10, 300, 300), 250},
        {"TextFarAway", Drawn([](CGContextRef c) {
             Owned<CGFontRef> font(NewFont());
             CGContextSetFont(c, font.get());
             CGContextSetFontSize(c, 12);
             CGContextSetTextPosition(c, 1e300, -1e300);
             CGContextShowText(c, "Ag", 2);
             CGContextSetTextPosition(c, 1e7, 10);
             CGContextShowText(c, "Ag", 2);
             return true;
         })},
        // --- images, masks, shadings, patterns, PDF ---
        {"ImagesInRectanglesOfExtremeSizes", Drawn([](CGContextRef c) {
             Owned<CGImageRef> image(CGBitmapContextCreateImage(c));
             for (const CGRect r : {CGRect{{0, 0}, {1e-300, 1e-300}}, CGRect{{-1e9, -1e9}, {2e9, 2e9}},
                                    CGRect{{1e300, 0}, {10, 10}}, CGRect{{0, 0}, {1e300, 1e300}},
                                    CGRect{{0, 0}, {1e-9, 200}}}) {
                 CGContextDrawImage(c, r, image.get());
             }
             return true;
         })},
        {"ImageMagnifiedPastPixmansFixedPoint", Drawn([](CGContextRef c) {
             // Two pixels, red and blue, over two billion: the edge between
             // them stays where it is, at user x = 100 (device column 108).
             std::vector<uint8_t> two = {0, 0, 255, 255, 255, 0, 0, 255};  // native ARGB: red, blue
             Owned<CGContextRef> source(CGBitmapContextCreate(two.data(), 2, 1, 8, 8, RGB().get(), kARGB));
             Owned<CGImageRef> image(CGBitmapContextCreateImage(source.get()));
             CGContextSetInterpolationQuality(c, kCGInterpolationNone);
             CGContextDrawImage(c, CGRect{{100 - 1e9, 100 - 1e9}, {2e9, 2e9}}, image.get());
             const auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
             const uint8_t* left = bytes + (kSide - 108) * kSide * 4 + 104 * 4;
             const uint8_t* right = bytes + (kSide - 108) * kSide * 4 + 112 * 4;
             return left[2] == 255 && left[0] == 0 && right[0] == 255 && right[2] == 0
                        ? true
                        : Say("the magnified image lost its edge");
         }),
         CairoRect(-10, -10, 300, 300)},
        {"MaskClipsOfExtremeSizes", Drawn([](CGContextRef c) {
             Owned<CGImageRef> image(CGBitmapContextCreateImage(c));
             for (const CGRect r : {CGRect{{0, 0}, {1e-300, 1e-300}}, CGRect{{-1e9, -1e9}, {2e9, 2e9}},
                                    CGRect{{0, 0}, {1e300, 1e300}}}) {
                 CGContextSaveGState(c);
                 CGContextClipToMask(c, r, image.get());
                 CGContextFillRect(c, CGRect{{0, 0}, {50, 50}});
                 CGContextRestoreGState(c);
             }
             return true;
         })},
        {"ShadingsWithFarPointsAndHugeRadii", Drawn([](CGContextRef c) {
             const CGShadingRef shadings[] = {
                 NewShading(false, {-1e300, 0}, 0, {1e300, 0}, 0, true, false),
                 NewShading(false, {0, 0}, 0, {1e-300, 0}, 0, false, true),
                 NewShading(true, {50, 50}, 0, {50, 50}, 1e300, false, false),
                 NewShading(true, {1e300, 50}, 1e300, {50, 50}, 10, true, false),
                 NewShading(true, {50, 50}, 1e-300, {50, 50}, 1e-300, true, true),
             };
             for (CGShadingRef s : shadings) {
                 CGContextDrawShading(c, s);
                 CGShadingRelease(s);
             }
             return true;
         })},
        {"PatternPhaseAndStepsOfExtremeSizes", Drawn([](CGContextRef c) {
             static const CGPatternCallbacks callbacks{0, &Checker, nullptr};
             for (const CGAffineTransform m : {CGAffineTransform{1, 0, 0, 1, 1e300, 0},
                                               CGAffineTransform{1e300, 0, 0, 1e300, 0, 0},
                                               CGAffineTransform{1e-300, 0, 0, 1e-300, 0, 0}}) {
                 Owned<CGPatternRef> pattern(
                     CGPatternCreate(nullptr, CGRect{{0, 0}, {8, 8}}, m, 8, 8, 0, true, &callbacks));
                 const CGFloat alpha = 1;
                 CGContextSetFillPattern(c, pattern.get(), &alpha);
                 CGContextSetPatternPhase(c, CGSize{1e300, -1e300});
                 CGContextFillRect(c, CGRect{{0, 0}, {100, 100}});
             }
             return true;
         })},
        {"PdfPagesWithSingularAndHugeMatrices", Drawn([](CGContextRef c) {
             DrawPdf(c, "0 0 0 0 0 0 cm 0 0 m 50 50 l S");
             DrawPdf(c, "1000000000000000000000000000000000000000 0 0 1000000000000000000000000000000000000000 0 0 cm "
                        "0 0 10 10 re f");
             DrawPdf(c, "0.000000000000000000000000000001 0 0 0.000000000000000000000000000001 0 0 cm "
                        "0 0 m 1000000 0 l 1000000 1000000 l f");
             return true;
         })},
        {"PdfTextPastFreeTypesSizes", [](CGContextRef c) {
             // poppler's cairo faces are the process's, one a font file: a
             // page drawn where its text's em is past FreeType's sizes left
             // that font undrawn in every document after.
             const std::vector<uint8_t> bytes = PdfWith("BT /F1 40 Tf 5 30 Td (Ag) Tj ET");
             Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
             Owned<CGPDFDocumentRef> document(CGPDFDocumentCreateWithProvider(provider.get()));
             CGPDFPageRef page = CGPDFDocumentGetPage(document.get(), 1);
             const int before = PdfInk(page, 1);
             for (const double scale : {2000.0, 1e4, 1e300}) {
                 CGContextSaveGState(c);
                 CGContextScaleCTM(c, scale, scale);
                 CGContextTranslateCTM(c, -4, -28);
                 CGContextDrawPDFPage(c, page);
                 CGContextRestoreGState(c);
             }
             Owned<CGPDFDocumentRef> again(CGPDFDocumentCreateWithProvider(provider.get()));
             const int after = PdfInk(page, 1), anew = PdfInk(CGPDFDocumentGetPage(again.get(), 1), 1);
             if (before > 0 && after == before && anew == before) return true;
             std::fprintf(stderr, "the page inked %d pixels, then %d, and %d from a new document\n", before, after, anew);
             return false;
         }},
        // --- shadings where pixman cannot follow the CTM: sampled here ---
        {"ShadingsUnderATinyCTM", ShadingsUnder({0x1p-40, 0, 0, 0x1p-40, 0, 0}, 0x1p-40)},
        {"ShadingsUnderAHugeCTM", ShadingsUnder({0x1p40, 0, 0, 0x1p40, 0, 0}, 0x1p40)},
        {"ShadingsUnderACTMCairoCannotHold", ShadingsUnder({0x1p600, 0, 0, -0x1p600, 0, 256}, 0x1p600)},
        {"ShadingsUnderAFarCTM", ShadingsUnder({1, 0, 0, 1, 0x1p40, -0x1p41}, 1)},
        {"ShadingsOfTheFuzzFindings", Drawn([](CGContextRef c) {
             struct Finding {
                 CGAffineTransform ctm;
                 bool radial;
                 CGPoint a;
                 double ra;
                 CGPoint b;
                 double rb;
                 bool start, end;
             };
             const Finding findings[] = {
                 {{1e-15, 0, 0, 1e-15, 64.87, -22.66}, false, {56.885113881530728, -255164.15318454566}, 0,
                  {0, 585954.02508927591}, 0, false, true},
                 {{1e-10, 0, 0, 1e-10, 0, 0}, false, {0, 0}, 0, {1, 1}, 0, false, false},
                 {{1, 0, 0, 1, 0.5, -4194304}, false, {59.38, 4194304}, 0, {1e9, 1.525}, 0, true, true},
                 {{1, 0, 0, 1, 36866017026057.781, -5.5607839164836805e+256}, true, {77.06, 81.72},
                  5.6349412240297036e+215, {277485.06, -5.1962773286192589e+254}, 0.5, false, true},
                 // The gradient's own space under this CTM is a map no double
                 // inverts, and cairo asserts that it can invert it.
                 {{1e-10, 0, 0, 3.1782013505674506e+293, 0, 0}, false, {0, 0}, 0, {1e300, 1e300}, 0, true, true},
             };
             for (const Finding& f : findings) {
                 Owned<CGShadingRef> shading(NewShading(f.radial, f.a, f.ra, f.b, f.rb, f.start, f.end));
                 CGContextSaveGState(c);
                 CGContextConcatCTM(c, f.ctm);
                 CGContextDrawShading(c, shading.get());
                 CGContextRestoreGState(c);
             }
             return true;
         })},
        // --- dashes under a nearly flat CTM ---
        {"DashedStrokesUnderNearlyFlatCTMs", Drawn([](CGContextRef c) {
             // cairo walks dashes in user space along its device path: a
             // 256th of a pixel across the line is 1e188 units long there.
             for (const CGAffineTransform& ctm : {kNearlyFlat, kNearlyFlatOnTheSurface}) {
                 CGContextSaveGState(c);
                 CGContextConcatCTM(c, ctm);
                 const CGFloat dash[] = {3.8998027630123993, 0.0175875886794155};
                 CGContextSetLineDash(c, 0, dash, 1);
                 CGContextStrokeRectWithWidth(c, CGRect{{39.584104039256673, 0}, {50.329981387449891, -997419.5}},
                                              37.868825461478266);
                 CGContextSetLineDash(c, 0, dash, 2);
                 CGContextSetShadow(c, CGSize{2, 2}, 3);
                 CGContextStrokeRectWithWidth(c, CGRect{{-84.78, -18.42}, {612.72, -276558.36}}, 9.63);
                 CGContextSetLineCap(c, kCGLineCapRound);
                 CGContextSetLineWidth(c, 5);
                 CGContextAddEllipseInRect(c, CGRect{{-50, -5e5}, {300, 1e6}});
                 CGContextMoveToPoint(c, 0, 0);
                 CGContextAddCurveToPoint(c, 1e5, 1e6, -1e3, 1e7, 400, -3e5);
                 (void)CGContextPathContainsPoint(c, CGPoint{20, 0}, kCGPathStroke);
                 CGContextStrokePath(c);
                 CGContextAddRect(c, CGRect{{0, 0}, {200, -8e5}});
                 CGContextReplacePathWithStrokedPath(c);
                 CGContextFillPath(c);
                 CGContextRestoreGState(c);
             }
             return true;
         })},
        // --- fonts at sizes and matrices cairo cannot scale, then an ordinary one ---
        {"TextAtAbsurdSizesThenAnOrdinarySize",
         [](CGContextRef c) {
             // The font object (and the cairo face it keeps) is shared with
             // a context of its own, where the absurd sizes are asked.
             Owned<CGFontRef> font(NewFont());
             std::vector<uint8_t> pixels(kSide * kSide * 4);
             Owned<CGContextRef> other(CGBitmapContextCreate(pixels.data(), kSide, kSide, 8, kSide * 4, RGB().get(),
                                                             kARGB));
             CGContextSetFont(other.get(), font.get());
             for (const double size : {65536.0, 1e5, 0x1p31, -1e5, 1e9, -1e300}) {
                 CGContextSetFontSize(other.get(), size);
                 CGContextSetTextPosition(other.get(), 10, 10);
                 CGContextShowText(other.get(), "Ag", 2);
             }
             CGContextSetFontSize(other.get(), 12);
             for (const CGAffineTransform m : {CGAffineTransform{1, 1, 1, 1, 0, 0}, CGAffineTransform{1e5, 0, 0, 1e5, 0, 0},
                                               CGAffineTransform{1, 0, 1e6, 1, 0, 0}, CGAffineTransform{1e200, 0, 0, 1e-200, 0, 0},
                                               CGAffineTransform{0, 0, 0, 0, 0, 0}}) {
                 CGContextSetTextMatrix(other.get(), m);
                 CGContextShowText(other.get(), "Ag", 2);
             }
             CGContextScaleCTM(other.get(), 1e4, 1e4);
             CGContextSetTextMatrix(other.get(), CGAffineTransformIdentity);
             CGContextShowText(other.get(), "Ag", 2);
             // Then the same font at an ordinary size, on the row's context.
             CGContextSaveGState(c);
             Black(c);
             const LetterL l(20);
             CGContextSetFont(c, font.get());
             CGContextSetFontSize(c, 20);
             CGContextSetTextPosition(c, l.originX, kBaseline);
             CGContextShowText(c, "l", 1);
             CGContextRestoreGState(c);
             return true;
         },
         CairoL(20), 40},
        // --- a cairo context that fails ---
        {"FailedCairoContextIsReplacedWithItsState", [](CGContextRef c) {
             // Saved states, a clip of their own and a transparency layer
             // around the failure: each is built again.
             CGContextSaveGState(c);
             CGContextClipToRect(c, CGRect{{0, 0}, {100, 100}});
             CGContextSaveGState(c);
             CGContextBeginTransparencyLayer(c, nullptr);
             CGContextTranslateCTM(c, 3, 3);
             const double negative[] = {-1, 1};
             cairo_set_dash(hostbind_cg_context_get_cairo(c), negative, 2, 0);  // cairo's error, for good
             const CGAffineTransform moved = CGContextGetCTM(c);
             CGContextFillRect(c, CGRect{{0, 0}, {10, 10}});
             CGContextEndTransparencyLayer(c);
             CGContextRestoreGState(c);
             // The clip of the outer saved state holds.
             Black(c);
             CGContextFillRect(c, CGRect{{0, 0}, {300, 300}});
             CGContextRestoreGState(c);
             return moved.tx == kShift + 3 ? true : Say("the CTM was lost with the cairo context");
         },
         CairoRect(0, 0, 100, 100)},
        {"SurfaceThatCairoPutOutOfMemoryIsReplaced", [](CGContextRef c) {
             // cairo marks the surface itself failed when pixman cannot follow
             // a source's matrix: every cairo context made on it fails.
             cairo_t* other = cairo_create(cairo_get_target(hostbind_cg_context_get_cairo(c)));
             cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 1, 1);
             cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
             cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
             cairo_matrix_t far;
             cairo_matrix_init_scale(&far, 1e10, 1e10);
             cairo_pattern_set_matrix(gradient, &far);
             cairo_set_source(other, gradient);
             cairo_paint(other);
             const bool failed = cairo_surface_status(cairo_get_target(other)) != CAIRO_STATUS_SUCCESS;
             cairo_pattern_destroy(gradient);
             cairo_destroy(other);
             return failed ? true : Say("the surface did not fail: the row tests nothing");
         }},
    };
    return rows;
}

// --- the row's process ---

// The context's state for every row: a 256 x 256 native bitmap.
struct Canvas {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSide * kSide * 4);
    Owned<CGContextRef> context{CGBitmapContextCreate(bytes.data(), kSide, kSide, 8, kSide * 4, RGB().get(), kARGB)};
    Canvas() {
        CGContextTranslateCTM(context.get(), kShift, kShift);
        CGContextClipToRect(context.get(), CGRect{{0, 0}, {kClip, kClip}});
        CGContextSetRGBFillColor(context.get(), 1, 0, 0, 1);
    }
};

// The oracle's drawing in the same user space (y up, moved, clipped).
std::vector<uint8_t> OracleCoverage(const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 0, kSide);
    cairo_scale(cr, 1, -1);
    cairo_translate(cr, kShift, kShift);
    cairo_rectangle(cr, 0, 0, kClip, kClip);
    cairo_clip(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> coverage(kSide * kSide);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) coverage[y * kSide + x] = cairo_image_surface_get_data(surface)[y * stride + x];
    }
    cairo_surface_destroy(surface);
    return coverage;
}

bool ThreadAnswersRight() {
    Owned<CGPathRef> rect(CGPathCreateWithRect(CGRect{{0, 0}, {100, 100}}, nullptr));
    Owned<CGMutablePathRef> arc(CGPathCreateMutable());
    CGPathAddArc(arc.get(), nullptr, 50, 50, 20, 0, 3, false);
    return CGPathContainsPoint(rect.get(), nullptr, CGPoint{50, 50}, false) &&
           !CGPathContainsPoint(rect.get(), nullptr, CGPoint{150, 50}, false) &&
           SameRect(CGPathGetPathBoundingBox(rect.get()), 0, 0, 100, 100) && !CGPathIsEmpty(arc.get());
}

// The context after the row: its CTM as set, and a fill far wider than the
// surface paints the clip red and nothing else.
bool ContextDrawsRight(Canvas& canvas) {
    CGContextRef c = canvas.context.get();
    const CGAffineTransform ctm = CGContextGetCTM(c);
    if (ctm.a != 1 || ctm.b != 0 || ctm.c != 0 || ctm.d != 1 || ctm.tx != kShift || ctm.ty != kShift) {
        return Say("the CTM changed");
    }
    CGContextFillRect(c, CGRect{{-1e6, -1e6}, {2e6, 2e6}});
    const int top = kSide - static_cast<int>(kShift + kClip), bottom = kSide - static_cast<int>(kShift);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint8_t* p = &canvas.bytes[(y * kSide + x) * 4];
            const bool inside = x >= kShift && x < kShift + kClip && y >= top && y < bottom;
            const bool red = p[0] == 0 && p[1] == 0 && p[2] == 255 && p[3] == 255;
            if (inside ? !red : p[3] != 0) {
                std::fprintf(stderr, "pixel (%d, %d) is %d %d %d %d after the fill\n", x, y, p[2], p[1], p[0], p[3]);
                return false;
            }
        }
    }
    return true;
}

// Ends the row's process with its answer. _exit: the leak check that a
// sanitizer build runs at exit takes seconds a process (the library's leaks
// are the other suites' and the fuzz target's to find).
[[noreturn]] void End(int code) {
    std::fflush(stderr);
    _exit(code);
}

[[noreturn]] void RunAndExit(const Row& row) {
    // A row that hangs ends its process (the parent sees the signal).
    alarm(120);
    Canvas canvas;
    CGContextRef c = canvas.context.get();
    if (!row.call(c)) End(1);
    if (row.oracle) {
        const std::vector<uint8_t> expected = OracleCoverage(row.oracle);
        int off = 0;
        for (size_t i = 0; i < expected.size(); ++i) off += std::abs(int{canvas.bytes[4 * i + 3]} - int{expected[i]}) > 127;
        if (off > row.tolerance) {
            std::fprintf(stderr, "%d pixels differ from cairo's by more than half (%d allowed)\n", off, row.tolerance);
            End(2);
        }
    }
    // What the row drew is painted over; the clip keeps everything else.
    if (!ContextDrawsRight(canvas)) End(3);
    if (!ThreadAnswersRight()) {
        std::fprintf(stderr, "path questions on the thread answer wrong\n");
        End(4);
    }
    End(0);
}

class CGHostileInputDeathTest : public ::testing::TestWithParam<size_t> {};

TEST_P(CGHostileInputDeathTest, ReturnsAndLeavesContextAndThreadWorking) {
    // A fork: a row needs no fresh process, only one of its own to end.
    GTEST_FLAG_SET(death_test_style, "fast");
    const Row& row = Rows()[GetParam()];
    EXPECT_EXIT(RunAndExit(row), ::testing::ExitedWithCode(0), "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, CGHostileInputDeathTest, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Rows()[info.param].name);
                         });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
