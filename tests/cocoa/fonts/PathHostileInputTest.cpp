// AppKit's paths, drawing and views under hostile input: far, huge, tiny and
// non-numeric values to the path members, their attributes and defaults,
// the drawing helpers and the context, and a view in no window. Each row
// runs in a process of its own (an abort or a crash fails that row, not the
// suite) under a watchdog, with a bitmap context current. The row must
// return with the answers it checks (a number the platform would refuse is
// refused with hostbindException and changes nothing); a row that draws is
// compared with the CoreGraphics stand-in drawing the same; afterwards the
// context still fills exactly and the thread's path questions answer right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge/LibraryExceptions.h"
#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/windows/NSView.h"
#include "framework/core/MemoryBlock.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAffineTransform;
using Cocoa::NSBezierPath;
using Cocoa::NSGraphicsContext;
using Cocoa::NSPoint;
using Cocoa::NSRect;
using framework::Ref;
using platform::objc::Send;

// The bitmap's width and height in pixels. The rows draw with one user unit to a pixel, so what
// lies outside 0 to 64 is off the canvas unless a row changes the matrix, and the oracle's bitmap
// has to be of the same size for the pixel comparison.
constexpr int kSide = 64;
constexpr double kNaN = NAN;

struct Canvas {
    // Declared before the context because members are initialised in order and the context is made
    // from this bitmap.
    Ref<Cocoa::NSBitmapImageRep> rep = framework::New<Cocoa::NSBitmapImageRep>(
        framework::New<framework::MemoryBlock>(int64_t{40}), kSide, kSide, 8, 4, true, false,
        framework::String("NSDeviceRGBColorSpace"), 0u, 0, 0);
    Ref<NSGraphicsContext> context = NSGraphicsContext::CreateWithBitmapImageRep(rep);
    Canvas() { NSGraphicsContext::CurrentContext(context); }
    // RGBA, the first row on top; the context's pixels reach the bitmap
    // when it stops being current.
    const uint8_t* Pixels() {
        // Taking the context away and putting it back is what brings the drawing into the bitmap,
        // so a caller must ask again after drawing more. The pointer belongs to the bitmap and is
        // of use only while the canvas lives.
        NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
        NSGraphicsContext::CurrentContext(context);
        return Send<uint8_t*>(rep->id(), "bitmapData");
    }
};

// One entry of the table. RunAndExit makes the call first and compares pixels only if there is an
// oracle, so a row without one is judged by its return value and the checks made afterwards.
struct Row {
    const char* name;
    // The hostile calls; false when an answer was wrong (said on stderr).
    std::function<bool(Canvas&)> call;
    // What the row draws, drawn by the CoreGraphics stand-in in the same
    // user space, or nothing.
    std::function<void(CGContextRef)> oracle = nullptr;
};

// Returns false so that a check can report and fail in one statement, as in "return Say(...)" or
// "kept || Say(...)".
bool Say(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return false;
}

// Whether the call is refused with the library's exception.
bool Refused(const std::function<void()>& call) {
    try {
        call();
    } catch (const hostbindException&) {
        // Only the library's own exception counts as a refusal. Another standard exception passes
        // through here and ends the row in RunAndExit, where it is reported as raised.
        return true;
    }
    return false;
}

// The tolerance scales with the expected value b but never falls below the bare factor: with 1e-9,
// an expected 0 allows 1e-9 and an expected 100 allows 1e-7. A NaN in either value makes the
// comparison false, so it counts as a mismatch.
bool Near(double a, double b, double relative) { return std::abs(a - b) <= relative * std::max(1.0, std::abs(b)); }

// Takes the expected corners, not an origin and a size: a rectangle at (1, 2) of size 3 by 4 is
// given as 1, 2, 4, 6. Comparing the far edges also catches an origin and a size whose sum
// overflows.
bool BoundsAre(const Ref<NSBezierPath>& path, double x1, double y1, double x2, double y2, double relative = 1e-9) {
    const NSRect b = path->bounds();
    if (Near(b.origin.x, x1, relative) && Near(b.origin.y, y1, relative) &&
        Near(b.origin.x + b.size.width, x2, relative) && Near(b.origin.y + b.size.height, y2, relative)) {
        return true;
    }
    char text[200];
    std::snprintf(text, sizeof text, "bounds %g %g %g %g, not %g %g %g %g", b.origin.x, b.origin.y,
                  b.origin.x + b.size.width, b.origin.y + b.size.height, x1, y1, x2, y2);
    return Say(text);
}

// The builder gets the path by reference and edits it in place; the same path is then handed back.
Ref<NSBezierPath> PathOf(const std::function<void(NSBezierPath&)>& build) {
    auto path = NSBezierPath::bezierPath();
    build(*path);
    return path;
}

// A row whose calls on a path must all be refused, leaving it as it was.
Row RefusedOnPath(const char* name, std::vector<std::function<void(NSBezierPath&)>> calls) {
    // The calls are captured by value because the row is kept in a static table and runs long
    // after this function's argument is gone.
    return {name, [calls](Canvas&) {
                auto path = NSBezierPath::bezierPathWithRect({{1, 2}, {3, 4}});
                // A width set beforehand shows whether a refused call resets the attributes or
                // leaves them alone.
                path->LineWidth(2);
                // The calls share one path, so a change left behind by a refused call stays there
                // for the check after the loop. The index in the message tells which entry of the
                // list was accepted.
                for (size_t i = 0; i < calls.size(); ++i) {
                    if (!Refused([&] { calls[i](*path); })) return Say("call " + std::to_string(i) + " was taken");
                }
                // A rectangle is five elements: a move, three lines and a close. A point added by
                // a refused call would change the count or the bounds.
                return path->elementCount() == 5 && path->LineWidth() == 2 && path->LineCapStyle() == 0 &&
                       path->Flatness() == NSBezierPath::defaultFlatness() && BoundsAre(path, 1, 2, 4, 6);
            }};
}

// An arc's path: the circle's box and a circle's worth of curves, whatever
// the angles.
bool ArcIsACircle(const Ref<NSBezierPath>& path, NSPoint centre, double radius) {
    // The limit catches a sweep that is written out turn by turn. One circle needs a move and a
    // few curves, while an angle of 1e30 degrees taken literally would need curves without
    // practical end.
    if (path->elementCount() > 12) return Say("an arc of " + std::to_string(path->elementCount()) + " elements");
    return BoundsAre(path, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, 1e-6);
}

// Sets the fill colour of the current context, so it has to be called while one is current. RedCG
// gives an oracle the same colour.
void Red() { Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetFillColor(); }
void RedCG(CGContextRef c) { CGContextSetRGBFillColor(c, 1, 0, 0, 1); }

// Built once, on first use, and never changed, so references to its rows stay valid. The order is
// fixed, which lets a test name its row by index in the parent and in the process started afresh
// alike.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"BoundsAndContainmentOfCurvesReachingPastAHalfOfDoubles",
         [](Canvas&) {
             // Solving for the curve's extremes involves products of coordinates. The square of
             // 1e154 is 1e308, just inside a double's range of about 1.8e308, and the square of
             // 1e200 is already outside it, so a plain discriminant would overflow though the
             // answer is finite.
             for (double h : {1e154, 1e200, 1e300}) {
                 auto path = PathOf([&](NSBezierPath& p) {
                     p.moveToPoint({0, 0});
                     p.curveToPoint({100, 0}, {0, h}, {100, h / 2});
                 });
                 // The top of the curve, where its derivative vanishes.
                 const double top = 0.11547005383792516 * h * 5;
                 // The height is 3h·t(1-t)(1-t/2), whose derivative vanishes at t = 1 - 1/√3,
                 // about 0.423, giving h/√3 or 0.577h. The bounds must use this and not the
                 // control point's height h.
                 if (!BoundsAre(path, 0, 0, 100, top, 1e-6)) return false;
                 // At x = 50 the curve is at t = 0.5 and 0.5625h high, so a point at y = 10 lies
                 // between it and the closing line along y = 0, and one at y = -10 lies below
                 // both.
                 if (!path->containsPoint({50, 10})) return Say("(50, 10) is inside");
                 if (path->containsPoint({50, -10})) return Say("(50, -10) is outside");
             }
             return true;
         }},
        {"ArcsOfHugeAnglesAreOneCircle",
         [](Canvas&) {
             struct Arc {
                 float from, to;
                 bool clockwise;
             };
             // Past a turn, the whole circle; behind the start, on to the
             // end's angle within a turn: never more than a circle (its
             // curves within cairo's tolerance of 0.1 of it).
             for (const Arc& a : {Arc{0, 1e30f, false}, Arc{-1e30f, 1e30f, true}, Arc{FLT_MAX, -FLT_MAX, false},
                                  Arc{-FLT_MAX, FLT_MAX, true}, Arc{1e30f, -1e30f, true}}) {
                 auto path = NSBezierPath::bezierPath();
                 path->appendBezierPathWithArcWithCenter({45, 10}, 5, a.from, a.to, a.clockwise);
                 const NSRect box = path->bounds();
                 // Only an outer limit is checked, because a sweep brought within a turn may cover
                 // just part of the circle. The exact box is 40 to 50 by 5 to 15, and each side is
                 // given the 0.1 of slack.
                 if (path->elementCount() > 12 || box.origin.x < 39.9 || box.origin.y < 4.9 ||
                     box.origin.x + box.size.width > 50.1 || box.origin.y + box.size.height > 15.1) {
                     return Say("an arc past its circle");
                 }
             }
             auto whole = NSBezierPath::bezierPath();
             // From 0 on to 1e30 counterclockwise is more than a turn, so here the box must be met
             // on all sides and not merely kept within.
             whole->appendBezierPathWithArcWithCenter({45, 10}, 5, 0, 1e30f, false);
             if (!ArcIsACircle(whole, {45, 10}, 5)) return false;
             // Points past what doubles hold add nothing.
             auto far = NSBezierPath::bezierPath();
             far->moveToPoint({1e308, 0});
             // The relative line would end at 2e308 and the arc would reach 2.7e308, both beyond
             // the largest double, although each argument is finite by itself. The count of 1 is
             // the opening move: a refused edit must not leave its first elements behind.
             if (!Refused([&] { far->relativeLinetoPoint({1e308, 0}); }) ||
                 !Refused([&] { far->appendBezierPathWithArcWithCenter({1.7e308, 0}, 1e308, 0, 90); }) ||
                 far->elementCount() != 1) {
                 return Say("an edit past doubles was taken");
             }
             // A sweep within a turn keeps its angles: a quarter.
             auto quarter = NSBezierPath::bezierPath();
             quarter->appendBezierPathWithArcWithCenter({0, 0}, 10, 0, 90);
             // A quarter from 0 to 90 degrees runs from (10, 0) to (0, 10), so its box is 0 to 10
             // both ways, and it is one move and one curve. Widening it to a full circle would
             // fail both checks.
             return BoundsAre(quarter, 0, 0, 10, 10, 1e-9) && quarter->elementCount() == 2;
         }},
        {"FlatteningAnArcFarAway",
         [](Canvas&) {
             auto arc = NSBezierPath::bezierPath();
             arc->appendBezierPathWithArcWithCenter({0, 4}, 35, 30, 200, false);
             auto t = NSAffineTransform::Create();
             // Near 3.4e38 neighbouring doubles are about 3.8e22 apart, so the arc's radius of 35
             // is lost in x while y still varies. A flattening that halves curves until they look
             // straight must still come to an end on such points.
             t->Translate(3.4e38, 0);
             arc->transform(t);
             auto flat = arc->bezierPathByFlatteningPath();
             std::vector<NSPoint> points;
             for (int64_t i = 0; i < flat->elementCount(); ++i) {
                 // Type 2 is a curve, which a flattened path may not hold. The call refills the
                 // same vector for each element, so the first point is read before the next call.
                 if (flat->elementAtIndex(i, points) == 2) return Say("a curve left in a flattened path");
                 if (!std::isfinite(points[0].x) || !std::isfinite(points[0].y)) return Say("a point past doubles");
             }
             // The lower limit rejects a result flattened away to nothing, the upper one a
             // subdivision that went on long after the points stopped differing.
             return flat->elementCount() >= 2 && flat->elementCount() <= 1000;
         }},
        RefusedOnPath("NumbersCoreGraphicsRefusesAreRefused",
                      {[](NSBezierPath& p) { p.appendBezierPathWithArcWithCenter({71, -3}, kNaN, 30, 55930, true); },
                       [](NSBezierPath& p) { p.appendBezierPathWithArcWithCenter({71, -3}, -2, 30, 50); },
                       [](NSBezierPath& p) { p.appendBezierPathWithArcWithCenter({kNaN, 0}, 2, 30, 50); },
                       [](NSBezierPath& p) { p.appendBezierPathWithArcFromPointtoPoint({0, 0}, {5, 5}, -1); },
                       [](NSBezierPath& p) { p.moveToPoint({kNaN, 0}); },
                       [](NSBezierPath& p) { p.linetoPoint({0, INFINITY}); },
                       [](NSBezierPath& p) { p.curveToPoint({1, 1}, {kNaN, 1}, {2, 2}); },
                       [](NSBezierPath& p) { p.relativeLinetoPoint({kNaN, 0}); },
                       [](NSBezierPath& p) { p.relativeCurveToPoint({1, 1}, {INFINITY, 0}, {1, 1}); },
                       [](NSBezierPath& p) { p.appendBezierPathWithRect({{1e308, 0}, {1e308, 1}}); },
                       [](NSBezierPath& p) { p.appendBezierPathWithOvalinRect({{0, kNaN}, {1, 1}}); },
                       [](NSBezierPath& p) { p.appendBezierPathWithRoundedRect({{0, 0}, {5, 5}}, kNaN, 1); },
                       [](NSBezierPath& p) { p.appendBezierPathWithPoints({{0, 0}, {kNaN, 1}, {2, 2}}, 3); },
                       [](NSBezierPath& p) { p.setAssociatedPoints({{kNaN, 0}}, 1); },
                       [](NSBezierPath& p) {
                           // The factor is finite, but the corner's y of 2 becomes 2e308, which a
                           // double can't hold, while its x of 1 becomes a finite 1e308. The
                           // refusal must therefore come before some of the points have been
                           // moved.
                           auto t = NSAffineTransform::Create();
                           t->Scale(1e308, 1e308);
                           p.transform(t);
                       },
                       [](NSBezierPath& p) { p.LineWidth(-1); },
                       [](NSBezierPath& p) { p.LineWidth(INFINITY); },
                       [](NSBezierPath& p) { p.Flatness(kNaN); },
                       [](NSBezierPath& p) { p.Flatness(0); },
                       [](NSBezierPath& p) { p.MiterLimit(kNaN); },
                       [](NSBezierPath& p) { p.LineCapStyle(-6363958946745680022); },
                       [](NSBezierPath& p) { p.LineCapStyle(3); },
                       [](NSBezierPath& p) { p.LineJoinStyle(-1); },
                       [](NSBezierPath& p) { p.WindingRule(2); },
                       [](NSBezierPath& p) { p.setLineDash({2, -1}, 2, 0); },
                       [](NSBezierPath& p) { p.setLineDash({2, kNaN}, 2, 0); },
                       [](NSBezierPath& p) { p.setLineDash({2, 1}, 2, kNaN); }}),
        {"DefaultsRefuseAndStayAsTheyWere",
         [](Canvas&) {
             // The defaults are read first and compared with themselves later, so the row doesn't
             // depend on what the platform's initial values are.
             const float width = NSBezierPath::defaultLineWidth();
             const int64_t cap = NSBezierPath::defaultLineCapStyle();
             // The last value, 1 shifted by 40, has its low 32 bits all zero. Narrowed to an int
             // before the check it would pass as rule 0, so the range has to be tested on the full
             // 64 bits.
             const bool refused = Refused([] { NSBezierPath::defaultLineWidth(kNaN); }) &&
                                  Refused([] { NSBezierPath::defaultFlatness(-1); }) &&
                                  Refused([] { NSBezierPath::defaultLineCapStyle(99); }) &&
                                  Refused([] { NSBezierPath::defaultWindingRule(int64_t{1} << 40); });
             return refused && NSBezierPath::defaultLineWidth() == width && NSBezierPath::defaultLineCapStyle() == cap;
         }},
        {"GNUstepTakesWhatCoreGraphicsTakesFromAnyCaller",
         [](Canvas& canvas) {
             // Straight to the platform, past the wrapper: left as it was.
             auto path = NSBezierPath::bezierPathWithRect({{1, 2}, {3, 4}});
             // These messages go to the object itself, so no exception is expected: the platform's
             // own setters have to ignore the value. The signature given to Send must fit the
             // method, as it decides how the arguments are passed.
             Send<void(int)>(path->id(), "setLineCapStyle:", 7);
             Send<void(double)>(path->id(), "setFlatness:", kNaN);
             Send<void(double)>(path->id(), "setLineWidth:", -INFINITY);
             Send<void(NSPoint)>(path->id(), "lineToPoint:", NSPoint{kNaN, 1});
             // The width is tested as not (width >= 0) because a NaN fails every comparison;
             // testing width < 0 would let it through.
             if (path->LineCapStyle() != 0 || path->elementCount() != 5 || !(path->LineWidth() >= 0)) {
                 return Say("GNUstep's path took a refused value");
             }
             // The same is asked of the context's operators. Nothing is read back here: the stroke
             // has to return with whatever settings are in force, and the checks after the row
             // show whether the context still works.
             const ::id context = canvas.context->id();
             Send<void(int)>(context, "DPSsetlinecap:", 7);
             Send<void(int)>(context, "DPSsetlinejoin:", -3);
             Send<void(double)>(context, "DPSsetflat:", kNaN);
             Send<void(double)>(context, "DPSsetlinewidth:", kNaN);
             const double dashes[] = {-1, 2};
             Send<void(const double*, long, double)>(context, "DPSsetdash:::", dashes, 2L, 0.0);
             Red();
             Send<void(double, double)>(context, "DPSmoveto::", 5.0, 5.0);
             Send<void(double, double)>(context, "DPSlineto::", 60.0, 60.0);
             Send<void>(context, "DPSstroke");
             return true;
         }},
        {"ADashedLineWithAHugeFlatnessStrokes",
         [](Canvas&) {
             auto path = PathOf([](NSBezierPath& p) {
                 p.moveToPoint({5, 5});
                 p.linetoPoint({60, 40});
             });
             path->LineWidth(3);
             path->Flatness(1.3597e23f);
             // The pattern is 73.78 long, so a phase of -59.92 starts 13.87 into it. The 65.2 long
             // line thus begins with the last 6.55 of a dash, then has the gap of 53.37, and ends
             // within the next dash.
             path->setLineDash({20.4171f, 53.3674f}, 2, -59.9172f);
             // The refused cap has to leave the butt cap in place; the oracle sets no cap and so
             // strokes with that one.
             if (!Refused([&] { path->LineCapStyle(-6363958946745680022); })) return Say("the cap was taken");
             Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetStrokeColor();
             path->stroke();
             return true;
         },
         [](CGContextRef c) {
             CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
             CGContextSetLineWidth(c, 3);
             CGContextSetFlatness(c, 1.3597e23f);
             // The float literals widen to CGFloat, which keeps the oracle's dash lengths equal to
             // the rounded values the path was given.
             const CGFloat dashes[] = {20.4171f, 53.3674f};
             CGContextSetLineDash(c, -59.9172f, dashes, 2);
             CGContextMoveToPoint(c, 5, 5);
             CGContextAddLineToPoint(c, 60, 40);
             CGContextStrokePath(c);
         }},
        {"AFillThroughAFarArcToAfterARefusedFlatness",
         [](Canvas&) {
             auto path = NSBezierPath::bezierPath();
             if (!Refused([&] { path->Flatness(kNaN); })) return Say("a flatness of NaN was taken");
             // This rectangle spans x from -50.1 to -43.18, left of the canvas, so the pixels
             // compared come from the arc's corner at (8, 74.5). It still matters, as it leaves
             // the current point from which the arc's first tangent is drawn.
             path->appendBezierPathWithRect({{-50.1, 24.4}, {6.92, 42.0}});
             path->appendBezierPathWithArcFromPointtoPoint({8.0, 74.5}, {61.75, -1e200}, 48.67f);
             Red();
             path->fill();
             return true;
         },
         [](CGContextRef c) {
             RedCG(c);
             CGContextAddRect(c, {{-50.1, 24.4}, {6.92, 42.0}});
             CGContextAddArcToPoint(c, 8.0, 74.5, 61.75, -1e200, 48.67f);
             CGContextFillPath(c);
         }},
        {"FinitePathAndTransformsThatOnceCrashedCairo",
         [](Canvas& canvas) {
             // A fuzzer's eleven calls: a far curve and a wide arc clipped,
             // a matrix of 1e31, then a fill.
             auto path = NSBezierPath::bezierPath();
             // The width is so small that adding it to x changes nothing, which makes the
             // rectangle's two upright sides coincide.
             path->appendBezierPathWithRect({{36.915767097691443, 45.18407134196066}, {-4.72e-47, 52.561319987513158}});
             path->curveToPoint({3.6474459477442461e-29, -98843.021045057714}, {4.8392307943183034e+27, 45.0016381583},
                                {76.453038311745942, 56.3116642411252});
             path->appendBezierPathWithArcWithCenter({60.539087643316265, -67.848397919566168}, 8.38861e+06f, -0.0f,
                                                     6.80363f, true);
             // The clips and the matrix below last until the state is restored. Without this pair
             // the blue fill in ContextDrawsRight would be clipped and transformed too.
             canvas.context->SaveState();
             path->addClip();
             auto matrix = NSAffineTransform::Create();
             matrix->Matrix({-5.626437340869761e+31, -26.767960228862396, 75.138778896320133, 1, 20, 30});
             auto moved = matrix->Transform(path);
             // The transform may give back no path, and then the untransformed one is used for the
             // rest of the calls.
             if (!moved.IsNil()) path = moved;
             auto scale = NSAffineTransform::Create();
             scale->Scale(69.046227025538954, -3.2719967952860165e-30);
             // This changes the context's matrix and not the path's points, so the clip and the
             // fill that follow run under a y scale of about -3e-30.
             scale->Concat();
             path->appendBezierPathWithPoints({{1, 2}, {3, 4}, {50, 7}}, 3);
             path->appendBezierPathWithRect({{-9.8e-203, 51.023616898865015}, {-3.6e-131, 23.639552528671317}});
             path->linetoPoint({25.168800367026641, -1.5388217014385287e-24});
             // A second clip narrows the first instead of replacing it, so two extreme outlines
             // have to be intersected before the fill.
             path->addClip();
             path->fill();
             canvas.context->RestoreState();
             return true;
         }},
        {"FarFillsWideAndFinePensAsCoreGraphicsDraws",
         [](Canvas&) {
             Red();
             Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetStrokeColor();
             // The rectangle runs from -1e300 to 0 in x and up to about 1e289 in y. It spans the
             // canvas in height but stops at its left edge, so a fill that loses precision shows
             // up as red pixels.
             NSBezierPath::fillRect({{-1e300, -1e300}, {1e300, 1.00000000001e300}});
             auto wide = PathOf([](NSBezierPath& p) {
                 // The line climbs 4 over 2e9, so across the canvas it is level at y = 50 to
                 // within 1.3e-7, and the pen of 8 paints the band from 46 to 54. Clipping the far
                 // ends carelessly would shift or tilt that band.
                 p.moveToPoint({-1e9, 48});
                 p.linetoPoint({1e9, 52});
             });
             wide->LineWidth(8);
             wide->stroke();
             auto fine = PathOf([](NSBezierPath& p) {
                 p.moveToPoint({0, 20});
                 p.linetoPoint({1e7, 20});
             });
             fine->LineWidth(4);
             // A dash and its gap take 2e-6, which makes 5e12 dashes on this line and half a
             // million within one pixel. Walking them one by one would outlast the alarm.
             fine->setLineDash({1e-6f, 1e-6f}, 2, 0);
             fine->stroke();
             NSBezierPath::strokeLine({-1e300, 10}, {1e300, 10});
             return true;
         },
         [](CGContextRef c) {
             RedCG(c);
             CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
             CGContextFillRect(c, {{-1e300, -1e300}, {1e300, 1.00000000001e300}});
             CGContextSetLineWidth(c, 8);
             CGContextMoveToPoint(c, -1e9, 48);
             CGContextAddLineToPoint(c, 1e9, 52);
             CGContextStrokePath(c);
             CGContextSetLineWidth(c, 4);
             const CGFloat dashes[] = {1e-6f, 1e-6f};
             CGContextSetLineDash(c, 0, dashes, 2);
             CGContextMoveToPoint(c, 0, 20);
             CGContextAddLineToPoint(c, 1e7, 20);
             CGContextStrokePath(c);
             // In CoreGraphics the dash and the width belong to the context and stay for later
             // strokes. They are put back here because strokeLine draws with the default
             // attributes and not with those of the path before it.
             CGContextSetLineDash(c, 0, nullptr, 0);
             CGContextSetLineWidth(c, 1);
             CGContextMoveToPoint(c, -1e300, 10);
             CGContextAddLineToPoint(c, 1e300, 10);
             CGContextStrokePath(c);
         }},
        {"APenWiderThanCairoReachesIsFilledAsItsOutline",
         [](Canvas&) {
             Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetStrokeColor();
             auto path = PathOf([](NSBezierPath& p) {
                 p.moveToPoint({32, -1e12});
                 p.linetoPoint({32, 1e12});
             });
             // Half the pen reaches 5e6 to each side of x = 32 and the line goes far beyond the
             // top and bottom, so the whole canvas has to come out covered.
             path->LineWidth(1e7);
             path->stroke();
             return true;
         },
         [](CGContextRef c) {
             CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
             CGContextSetLineWidth(c, 1e7);
             CGContextMoveToPoint(c, 32, -1e12);
             CGContextAddLineToPoint(c, 32, 1e12);
             CGContextStrokePath(c);
         }},
        {"DashedRectanglesUnderNearlyFlatTransformsReturn",
         [](Canvas& canvas) {
             // The CoreGraphics table's nearly flat CTMs, under which cairo
             // once walked a dashed stroke's dashes without end.
             using Matrix = NSAffineTransform::TransformMatrix;
             // The third and fourth entries are tiny but not zero, so the plane collapses almost
             // onto a line while the determinant stays nonzero. A test for an exactly singular
             // matrix doesn't catch these.
             for (const Matrix& m : {Matrix{1514.5104017346544, 686.95916487608338, 7.186851910168585e-195,
                                            -2.4219611330334924e-191, 20.941056063469247, 39.280045724782362},
                                     Matrix{0.32932413836571217, -0.044659627346667494, 6.6648408790044107e-58,
                                            1.9629839419272434e-58, 100, 100}}) {
                 // Each matrix gets its own saved state, as concatenating the second onto the
                 // first would make a different transform.
                 canvas.context->SaveState();
                 auto matrix = NSAffineTransform::Create();
                 matrix->Matrix(m);
                 matrix->Concat();
                 Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetStrokeColor();
                 // The sides are 997419.5 long and the first pattern repeats every 3.917, which is
                 // about 250,000 dashes a side before the transform flattens them.
                 auto path = NSBezierPath::bezierPathWithRect({{39.584104039256673, 0}, {50.329981387449891, 997419.5}});
                 path->LineWidth(37.868825461478266);
                 path->setLineDash({3.8998027f, 0.017587589f}, 2, 0);
                 path->stroke();
                 // With a single length the dash and the gap are both 3.9, and the round cap set
                 // next adds an end shape to each dash.
                 path->setLineDash({3.8998027f}, 1, 0);
                 path->LineCapStyle(1);
                 path->stroke();
                 canvas.context->RestoreState();
             }
             return true;
         }},
        {"DrawingWithoutACurrentContextDrawsNothing",
         [](Canvas& canvas) {
             // From here on nothing is current, and the calls below must return without a context
             // to draw in, clip or transform.
             NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
             auto path = NSBezierPath::bezierPathWithRect({{0, 0}, {5, 5}});
             path->fill();
             path->stroke();
             path->addClip();
             path->setClip();
             NSBezierPath::fillRect({{0, 0}, {5, 5}});
             NSBezierPath::strokeRect({{0, 0}, {5, 5}});
             NSBezierPath::clipRect({{0, 0}, {5, 5}});
             NSBezierPath::strokeLine({0, 0}, {5, 5});
             NSAffineTransform::Create()->Concat();
             NSAffineTransform::Create()->Set();
             // A default is kept all the same.
             const float width = NSBezierPath::defaultLineWidth();
             NSBezierPath::defaultLineWidth(2.5f);
             const bool kept = NSBezierPath::defaultLineWidth() == 2.5f;
             // The old width is put back so that later strokes with the default width aren't
             // affected by this row.
             NSBezierPath::defaultLineWidth(width);
             // A restore with nothing saved leaves no current context.
             NSGraphicsContext::CurrentContext(canvas.context);
             // No state was saved for these restores, so afterwards the fill again meets no
             // current context. The canvas's context is then made current by hand for the checks
             // that follow the row.
             NSGraphicsContext::RestoreCurrentState();
             NSGraphicsContext::RestoreCurrentState();
             NSBezierPath::fillRect({{0, 0}, {5, 5}});
             NSGraphicsContext::CurrentContext(canvas.context);
             return kept || Say("the default line width was not kept");
         }},
        {"ContextSettingsOfHostileNumbers",
         [](Canvas& canvas) {
             // The first of the three restores below undoes the settings made here, so later
             // drawing isn't composited with them. The other two have no matching save and must do
             // no harm.
             canvas.context->SaveState();
             canvas.context->CompositingOperation(1000000000);
             canvas.context->CompositingOperation(-5);
             canvas.context->ImageInterpolation(-1);
             canvas.context->PatternPhase({kNaN, 1e308});
             canvas.context->ColorRenderingIntent(-77);
             Red();
             NSBezierPath::fillRect({{0, 0}, {10, 10}});
             canvas.context->RestoreState();
             canvas.context->RestoreState();
             canvas.context->RestoreState();
             return true;
         }},
        {"AViewInNoWindowNeedsToDrawNothing",
         [](Canvas&) {
             auto view = framework::New<Cocoa::NSView>(NSRect{{0, 0}, {10, 10}});
             for (const NSRect& r : {NSRect{{1, 1}, {2, 2}}, NSRect{{kNaN, 0}, {5, 5}}, NSRect{{0, 0}, {1e300, 1e300}},
                                     NSRect{{-1e308, 0}, {INFINITY, 5}}}) {
                 if (view->NeedsToDrawRect(r)) return Say("a view in no window needs to draw");
             }
             const NSRect* rects = nullptr;
             // Starts at a value that isn't the answer, so that the 0 checked below proves the
             // call wrote the count.
             long count = 7;
             Send<void(const NSRect**, long*)>(view->id(), "getRectsBeingDrawn:count:", &rects, &count);
             return count == 0 && view->Frame().size.width == 10;
         }},
    };
    return rows;
}

// The alpha of each pixel the stand-in draws for the oracle.
std::vector<uint8_t> OracleAlpha(const std::function<void(CGContextRef)>& draw) {
    // The vector starts out as zeros, which is a fully transparent bitmap. The context draws
    // straight into it, so it has to outlive the context.
    std::vector<uint8_t> bytes(kSide * kSide * 4);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(bytes.data(), kSide, kSide, 8, kSide * 4, space,
                                           kCGImageAlphaPremultipliedLast);
    // The context keeps its own reference to the colour space, so this one can be given up before
    // drawing.
    CGColorSpaceRelease(space);
    draw(c);
    CGContextRelease(c);
    std::vector<uint8_t> alpha(kSide * kSide);
    // A row is exactly kSide * 4 bytes with no padding, so pixel i starts at byte 4 * i and its
    // alpha is the fourth byte there.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = bytes[4 * i + 3];
    return alpha;
}

// Asks about new paths only, so a wrong answer points to state the row left behind on the thread.
// The point (50, 71) is one unit above a circle that ends at y = 70, close enough to notice bounds
// or curves that have grown.
bool ThreadAnswersRight() {
    auto rect = NSBezierPath::bezierPathWithRect({{0, 0}, {100, 100}});
    auto arc = NSBezierPath::bezierPath();
    arc->appendBezierPathWithArcWithCenter({50, 50}, 20, 0, 360);
    return rect->containsPoint({50, 50}) && !rect->containsPoint({150, 50}) && BoundsAre(rect, 0, 0, 100, 100) &&
           ArcIsACircle(arc, {50, 50}, 20) && arc->containsPoint({50, 50}) && !arc->containsPoint({50, 71});
}

// The context after the row: a fill of its own paints exactly where asked.
bool ContextDrawsRight(Canvas& canvas) {
    // A row may end with another context current, or none, so the canvas's is set again before the
    // test fill.
    NSGraphicsContext::CurrentContext(canvas.context);
    canvas.context->SaveState();
    Cocoa::NSColor::ColorWithRGB(0, 0, 1, 1)->SetFillColor();
    NSBezierPath::fillRect({{8, 8}, {16, 16}});
    canvas.context->RestoreState();
    const uint8_t* pixels = canvas.Pixels();
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x) {
            // User space counts y upwards but the bitmap stores its top row first: y = 8 is row 55
            // and y = 23 is row 40. Blue is checked exactly, so red left over from a row is caught
            // as well.
            const uint8_t* p = pixels + ((kSide - 1 - y) * kSide + x) * 4;
            if (p[0] != 0 || p[1] != 0 || p[2] != 255 || p[3] != 255) {
                return Say("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is not blue after the fill");
            }
        }
    }
    return true;
}

// Leaves without running destructors, static ones included, so teardown after a hostile row can't
// change the result. The exit code alone decides; stderr is flushed first to keep the message that
// explains it.
[[noreturn]] void End(int code) {
    std::fflush(stderr);
    _exit(code);
}

// Runs only in the child process. Code 1 means a wrong answer or an exception, 2 a drawing unlike
// the oracle's, 3 a context that no longer fills right, 4 wrong path answers, and 0 success.
[[noreturn]] void RunAndExit(const Row& row) {
    // A row that hangs ends its process (the parent sees the signal).
    alarm(120);
    const platform::objc::AutoreleasePool pool;
    Canvas canvas;
    try {
        if (!row.call(canvas)) End(1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the row raised %s\n", e.what());
        End(1);
    }
    // The comparison comes before ContextDrawsRight, whose blue square would otherwise be counted
    // as part of the row's drawing.
    if (row.oracle) {
        const std::vector<uint8_t> expected = OracleAlpha(row.oracle);
        const uint8_t* pixels = canvas.Pixels();
        int off = 0;
        // Only alpha is compared. A pixel counts as off when it differs by 128 or more, so 255
        // against 128 passes and 255 against 127 doesn't. This leaves room for differences in
        // antialiasing, and up to two such pixels are still accepted.
        for (int i = 0; i < kSide * kSide; ++i) off += std::abs(int{pixels[4 * i + 3]} - int{expected[i]}) > 127;
        if (off > 2) {
            std::fprintf(stderr, "%d pixels differ from the stand-in's by more than half\n", off);
            End(2);
        }
    }
    if (!ContextDrawsRight(canvas)) End(3);
    if (!ThreadAnswersRight()) {
        std::fprintf(stderr, "path questions on the thread answer wrong\n");
        End(4);
    }
    End(0);
}

// The parameter is an index into Rows(). A suite name ending in DeathTest makes GoogleTest run it
// ahead of the ordinary suites, before they have started threads.
class PathHostileInputDeathTest : public ::testing::TestWithParam<size_t> {};

TEST_P(PathHostileInputDeathTest, ReturnsAndLeavesPathContextAndViewWorking) {
    // A process started afresh, as the other AppKit tables run theirs: a
    // plain fork of this process (its display connection and GNUstep's
    // threads shared) once hung the first row under the sanitizers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Row& row = Rows()[GetParam()];
    // The statement runs in the child, and the parent only judges how it ended. A signal, from a
    // crash or from the alarm, isn't an exit with code 0 and fails this row alone.
    EXPECT_EXIT(RunAndExit(row), ::testing::ExitedWithCode(0), "") << row.name;
}

// The end of the range is exclusive, so the indices run from 0 to the last row and a row added to
// the table becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Rows, PathHostileInputDeathTest, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // requires the names to be unique, which binds the names in the
                             // table.
                             return std::string(Rows()[info.param].name);
                         });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
