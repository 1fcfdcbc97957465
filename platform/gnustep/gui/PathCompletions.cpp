// NSBezierPath's geometry is the CoreGraphics stand-in's (CGPaths.h), which
// keeps a path's doubles: GNUstep's bounds missed a curve's extremes where
// its control points reach 1e154 (its quadratic's discriminant overflowed)
// and where the derivative along an axis is linear, its containment walked
// a flattening that never ended for an arc of radius NaN, its arcs took
// 3.3 GB for an angle of 1e30 degrees, and its flattening recursed until
// the stack overflowed for an arc 3.4e38 away. Here the bounds are the tight
// ones (every end point and each curve's extremes), containment is a
// winding number of the path's own segments, arcs are drawn as CGPathAddArc
// draws them (at most a whole circle, as many curves as cairo's tolerance
// asks for the radius), and a flattened path has its curves as lines within
// the path's flatness, 65,536 lines at most.
// Its edits and attributes take what CoreGraphics takes (PathGuard.h): a
// point that is no number, an edit whose points doubles do not hold, a
// negative width or a cap the platform does not name leaves the path as it
// was (a stroke's cap of -6e18 reached cairo, which asserted).
// Its drawing calls through the current graphics context, and with none
// (a program's setCurrentContext: nil, or a restore of the current state
// with nothing saved) a fill, a stroke, a clip, a drawing helper, a
// default's setter or a transform's concat crashed: without one they draw
// nothing, as on the platform, and a default is still kept.
// Its reversed path loses a corner of each closed subpath (a rectangle
// comes back a triangle): the reversal here keeps every segment, curves
// with their control points swapped, and each subpath's start.
#include <array>
#include <cmath>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/CGPaths.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/PathGuard.h"
#include "platform/objc/Send.h"

// gnustep-gui's shared application: nil until something makes it.
extern "C" id NSApp;

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSInteger;
using objc::Sel;

constexpr int kMoveElement = 0, kCurveElement = 2, kCloseElement = 3;

// The points an element of a bezier path holds.
int PointsOf(int kind) { return kind == kCurveElement ? 3 : kind == kCloseElement ? 0 : 1; }

NSInteger CountOf(id path) { return Msg<NSInteger>(path, Sel<"elementCount">()); }

// Calls each(kind, points) for every element of a bezier path.
template <class F>
void ForEachElement(id path, F&& each) {
    std::array<Point, 3> points{};
    const NSInteger count = CountOf(path);
    for (NSInteger i = 0; i < count; ++i) {
        each(Msg<int, NSInteger, Point*>(path, Sel<"elementAtIndex:associatedPoints:">(), i, points.data()), points);
    }
}

constexpr double kRadiansPerDegree = M_PI / 180;

// --- edits ---

// Each hook is a function of its own (MethodHooks keeps the originals per
// function): the templates below are told apart by `Which`.
template <int Which>
void ToPoint(IMP original, id self, SEL cmd, Point p) {
    if (!IsNumber(p)) return RefusePathCall("NSBezierPath: a point that is no number");
    CallImp<void, Point>(original, self, cmd, p);
}

void CurveTo(IMP original, id self, SEL cmd, Point end, Point c1, Point c2) {
    if (!IsNumber(end) || !IsNumber(c1) || !IsNumber(c2)) {
        return RefusePathCall("NSBezierPath: a point that is no number");
    }
    CallImp<void, Point, Point, Point>(original, self, cmd, end, c1, c2);
}

// Whether offsets from the current point land on points doubles hold (a
// path without one is GNUstep's to answer).
bool LandsOnNumbers(id self, std::initializer_list<Point> offsets) {
    for (const Point& d : offsets) {
        if (!IsNumber(d)) return false;
    }
    if (CountOf(self) == 0) return true;
    const Point from = Msg<Point>(self, Sel<"currentPoint">());
    for (const Point& d : offsets) {
        if (!IsNumber(Point{from.x + d.x, from.y + d.y})) return false;
    }
    return true;
}

template <int Which>
void ByOffset(IMP original, id self, SEL cmd, Point d) {
    if (!LandsOnNumbers(self, {d})) return RefusePathCall("NSBezierPath: a point that is no number");
    CallImp<void, Point>(original, self, cmd, d);
}

void RelativeCurveTo(IMP original, id self, SEL cmd, Point end, Point c1, Point c2) {
    if (!LandsOnNumbers(self, {end, c1, c2})) return RefusePathCall("NSBezierPath: a point that is no number");
    CallImp<void, Point, Point, Point>(original, self, cmd, end, c1, c2);
}

// Rectangles, ovals and rounded rectangles: every point they make lies
// within the rectangle's corners.
template <int Which>
void InRect(IMP original, id self, SEL cmd, Rect rect) {
    if (!IsNumber(rect)) return RefusePathCall("NSBezierPath: a rectangle that is no number");
    CallImp<void, Rect>(original, self, cmd, rect);
}

void AppendRoundedRect(IMP original, id self, SEL cmd, Rect rect, double xRadius, double yRadius) {
    if (!IsNumber(rect) || !TakesRadius(xRadius) || !TakesRadius(yRadius)) {
        return RefusePathCall(
            "NSBezierPath: a rectangle or radius that is no "
            "number, or a negative radius");
    }
    CallImp<void, Rect, double, double>(original, self, cmd, rect, xRadius, yRadius);
}

void AppendPoints(IMP original, id self, SEL cmd, Point* points, NSInteger count) {
    if (count > 0 && points == nullptr) return RefusePathCall("NSBezierPath: no points for a count above 0");
    for (NSInteger i = 0; i < count; ++i) {
        if (!IsNumber(points[i])) return RefusePathCall("NSBezierPath: a point that is no number");
    }
    CallImp<void, Point*, NSInteger>(original, self, cmd, points, count);
}

// The stand-in's arc (or tangent arc) from the path's current point,
// appended: what `add` adds to a path that starts at that point.
template <class Add>
void AppendArc(id self, Add&& add) {
    const cgpaths::Path scratch;
    const bool current = CountOf(self) > 0;
    if (current) scratch.MoveTo(Msg<Point>(self, Sel<"currentPoint">()));
    add(scratch);
    const size_t skip = current ? 1 : 0;
    if (scratch.Count() <= skip) return RefusePathCall("NSBezierPath: an arc whose points doubles do not hold");
    cgpaths::AppendTo(self, scratch, skip);
}

void ArcWithCenterAndDirection(IMP original, id self, SEL cmd, Point centre, double radius, double start, double end,
                               BOOL clockwise) {
    if (!IsNumber(centre) || !TakesRadius(radius) || !IsNumber(start) || !IsNumber(end)) {
        return RefusePathCall(
            "NSBezierPath: an arc's centre, radius or angle is "
            "no number, or its radius negative");
    }
    if (!cgpaths::Available()) {
        return CallImp<void, Point, double, double, double, BOOL>(original, self, cmd, centre, radius, start, end,
                                                                  clockwise);
    }
    AppendArc(self, [&](const cgpaths::Path& path) {
        path.AddArc(centre, radius, start * kRadiansPerDegree, end * kRadiansPerDegree, clockwise != NO);
    });
}

void ArcWithCenter(IMP original, id self, SEL cmd, Point centre, double radius, double start, double end) {
    if (!cgpaths::Available())
        return CallImp<void, Point, double, double, double>(original, self, cmd, centre, radius, start, end);
    ArcWithCenterAndDirection(nullptr, self, cmd, centre, radius, start, end, NO);
}

void ArcFromPointToPoint(IMP original, id self, SEL cmd, Point p1, Point p2, double radius) {
    if (!IsNumber(p1) || !IsNumber(p2) || !TakesRadius(radius)) {
        return RefusePathCall(
            "NSBezierPath: an arc's point or radius is no "
            "number, or its radius negative");
    }
    if (!cgpaths::Available()) return CallImp<void, Point, Point, double>(original, self, cmd, p1, p2, radius);
    AppendArc(self, [&](const cgpaths::Path& path) { path.AddArcToPoint(p1, p2, radius); });
}

void SetAssociatedPoints(IMP original, id self, SEL cmd, Point* points, NSInteger index) {
    if (index >= 0 && index < CountOf(self)) {
        const int n = PointsOf(Msg<int, NSInteger>(self, Sel<"elementAtIndex:">(), index));
        if (n > 0 && points == nullptr) return RefusePathCall("NSBezierPath: no points for an element");
        for (int i = 0; i < n; ++i) {
            if (!IsNumber(points[i])) return RefusePathCall("NSBezierPath: a point that is no number");
        }
    }
    CallImp<void, Point*, NSInteger>(original, self, cmd, points, index);
}

// GNUstep's transform matrix (NSAffineTransformStruct).
struct Matrix {
    double m11, m12, m21, m22, tX, tY;
};

void TransformUsing(IMP original, id self, SEL cmd, id transform) {
    if (transform != nullptr) {
        const auto m = Msg<Matrix>(transform, Sel<"transformStruct">());
        bool numbers = IsNumber(m.m11) && IsNumber(m.m12) && IsNumber(m.m21) && IsNumber(m.m22) && IsNumber(m.tX) &&
                       IsNumber(m.tY);
        ForEachElement(self, [&](int kind, const std::array<Point, 3>& p) {
            for (int i = 0; i < PointsOf(kind) && numbers; ++i) {
                numbers =
                    IsNumber(Point{m.m11 * p[i].x + m.m21 * p[i].y + m.tX, m.m12 * p[i].x + m.m22 * p[i].y + m.tY});
            }
        });
        if (!numbers) return RefusePathCall("NSBezierPath: a transform that takes points past what doubles hold");
    }
    CallImp<void, id>(original, self, cmd, transform);
}

// --- drawing ---

id ContextClass() { return objc::AsId(objc::CachedClass<"NSGraphicsContext">()); }
bool HasCurrentContext() { return Msg<id>(ContextClass(), Sel<"currentContext">()) != nullptr; }

// Fills, strokes, clips and a transform's concat and set act on the
// current context: without one, nothing.
template <int Which>
void InCurrentContext(IMP original, id self, SEL cmd) {
    if (HasCurrentContext()) CallImp<void>(original, self, cmd);
}

template <int Which>
void RectInCurrentContext(IMP original, id self, SEL cmd, Rect rect) {
    if (!IsNumber(rect)) return RefusePathCall("NSBezierPath: a rectangle that is no number");
    if (HasCurrentContext()) CallImp<void, Rect>(original, self, cmd, rect);
}

void LineInCurrentContext(IMP original, id self, SEL cmd, Point from, Point to) {
    if (!IsNumber(from) || !IsNumber(to)) return RefusePathCall("NSBezierPath: a point that is no number");
    if (HasCurrentContext()) CallImp<void, Point, Point>(original, self, cmd, from, to);
}

// A default's setter also sets the current context's state: with none, a
// context made for the call takes it (one needs the shared application).
template <class F>
void WithSomeContext(F&& set) {
    if (HasCurrentContext()) return set();
    if (NSApp == nullptr) return;
    const id made = Msg<id, id>(ContextClass(), Sel<"graphicsContextWithAttributes:">(), nullptr);
    if (made == nullptr) return;
    Msg<void, id>(ContextClass(), Sel<"setCurrentContext:">(), made);
    set();
    Msg<void, id>(ContextClass(), Sel<"setCurrentContext:">(), nullptr);
}

// --- attributes ---

// A value an attribute's setter takes: the instance's own, or the class's
// default (Which 1), set in some context.
template <int Which, class V>
void SetTaken(IMP original, id self, SEL cmd, V value) {
    if constexpr (Which == 1) {
        WithSomeContext([&] { CallImp<void, V>(original, self, cmd, value); });
    } else {
        CallImp<void, V>(original, self, cmd, value);
    }
}

template <int Which>
void SetLineWidth(IMP original, id self, SEL cmd, double width) {
    if (!TakesLineWidth(width)) return RefusePathCall("NSBezierPath: a line width that is no number or negative");
    SetTaken<Which>(original, self, cmd, width);
}

template <int Which>
void SetFlatness(IMP original, id self, SEL cmd, double flatness) {
    if (!TakesFlatness(flatness)) return RefusePathCall("NSBezierPath: a flatness that is no number above 0");
    SetTaken<Which>(original, self, cmd, flatness);
}

template <int Which>
void SetMiterLimit(IMP original, id self, SEL cmd, double limit) {
    if (!TakesMiterLimit(limit)) return RefusePathCall("NSBezierPath: a miter limit that is no number");
    SetTaken<Which>(original, self, cmd, limit);
}

template <int Which>
void SetCapStyle(IMP original, id self, SEL cmd, int style) {
    if (!TakesPenStyle(style)) return RefusePathCall("NSBezierPath: a line cap style outside 0 to 2");
    SetTaken<Which>(original, self, cmd, style);
}

template <int Which>
void SetJoinStyle(IMP original, id self, SEL cmd, int style) {
    if (!TakesPenStyle(style)) return RefusePathCall("NSBezierPath: a line join style outside 0 to 2");
    SetTaken<Which>(original, self, cmd, style);
}

template <int Which>
void SetWindingRule(IMP original, id self, SEL cmd, int rule) {
    if (!TakesWindingRule(rule)) return RefusePathCall("NSBezierPath: a winding rule outside 0 and 1");
    SetTaken<Which>(original, self, cmd, rule);
}

void SetLineDash(IMP original, id self, SEL cmd, const double* pattern, NSInteger count, double phase) {
    if (!TakesDash(pattern, count, phase)) {
        return RefusePathCall(
            "NSBezierPath: a dash pattern with a length or phase "
            "that is no number, or negative");
    }
    CallImp<void, const double*, NSInteger, double>(original, self, cmd, pattern, count, phase);
}

// --- geometry ---

Rect TightBounds(IMP original, id self, SEL cmd) {
    if (!cgpaths::Available()) return CallImp<Rect>(original, self, cmd);
    Rect bounds{};
    return cgpaths::FromBezierPath(self).Bounds(bounds) ? bounds : Rect{};
}

BOOL ContainsPoint(IMP original, id self, SEL cmd, Point point) {
    if (!cgpaths::Available()) return CallImp<BOOL, Point>(original, self, cmd, point);
    const bool evenOdd = Msg<int>(self, Sel<"windingRule">()) == 1;
    return cgpaths::FromBezierPath(self).Contains(point, evenOdd) ? YES : NO;
}

// A copy keeps the class and the drawing attributes.
id EmptyCopy(id path) {
    const id copy = Msg<id>(Msg<id>(path, Sel<"copy">()), Sel<"autorelease">());
    Msg<void>(copy, Sel<"removeAllPoints">());
    return copy;
}

id FlattenedPath(IMP original, id self, SEL cmd) {
    if (!cgpaths::Available()) return CallImp<id>(original, self, cmd);
    const cgpaths::Path flat = cgpaths::FromBezierPath(self).Flattened(Msg<double>(self, Sel<"flatness">()));
    const id flattened = EmptyCopy(self);
    cgpaths::AppendTo(flattened, flat, 0);
    return flattened;
}

struct Segment {
    int kind;  // line or curve
    Point control1, control2, end;
};

struct Subpath {
    Point start;
    std::vector<Segment> segments;
    bool closed = false;
};

std::vector<Subpath> Subpaths(id path) {
    std::vector<Subpath> subpaths;
    bool open = false;
    Point current{};
    ForEachElement(path, [&](int kind, const std::array<Point, 3>& points) {
        if (kind == kMoveElement) {
            subpaths.push_back({points[0], {}, false});
            open = true;
            current = points[0];
            return;
        }
        if (kind == kCloseElement) {
            if (open) subpaths.back().closed = true;
            if (!subpaths.empty()) current = subpaths.back().start;
            open = false;
            return;
        }
        if (!open) {
            // A segment after a close starts where the close ended.
            subpaths.push_back({current, {}, false});
            open = true;
        }
        const Segment segment =
            kind == kCurveElement ? Segment{kind, points[0], points[1], points[2]} : Segment{kind, {}, {}, points[0]};
        subpaths.back().segments.push_back(segment);
        current = segment.end;
    });
    return subpaths;
}

id ReversedPath(IMP, id self, SEL) {
    const std::vector<Subpath> subpaths = Subpaths(self);
    const id reversed = EmptyCopy(self);
    for (const Subpath& sub : subpaths) {
        const Point last = sub.segments.empty() ? sub.start : sub.segments.back().end;
        if (sub.closed) {
            // Same start, the closing line first, then back along the rest.
            Msg<void, Point>(reversed, Sel<"moveToPoint:">(), sub.start);
            if (last.x != sub.start.x || last.y != sub.start.y) Msg<void, Point>(reversed, Sel<"lineToPoint:">(), last);
        } else {
            Msg<void, Point>(reversed, Sel<"moveToPoint:">(), last);
        }
        for (size_t k = sub.segments.size(); k-- > 0;) {
            const Segment& segment = sub.segments[k];
            const Point to = k == 0 ? sub.start : sub.segments[k - 1].end;
            if (segment.kind == kCurveElement) {
                Msg<void, Point, Point, Point>(reversed, Sel<"curveToPoint:controlPoint1:controlPoint2:">(), to,
                                               segment.control2, segment.control1);
            } else {
                Msg<void, Point>(reversed, Sel<"lineToPoint:">(), to);
            }
        }
        if (sub.closed) Msg<void>(reversed, Sel<"closePath">());
    }
    return reversed;
}

}  // namespace

void PathMembers() {
    const Class path = objc::CachedClass<"NSBezierPath">();
    if (path == nullptr || !FirstToComplete(path, "hostbindPathCompletions")) return;
    MethodHooks<&ToPoint<0>>::Install(path, Sel<"moveToPoint:">(), false);
    MethodHooks<&ToPoint<1>>::Install(path, Sel<"lineToPoint:">(), false);
    MethodHooks<&CurveTo>::Install(path, Sel<"curveToPoint:controlPoint1:controlPoint2:">(), false);
    MethodHooks<&ByOffset<0>>::Install(path, Sel<"relativeMoveToPoint:">(), false);
    MethodHooks<&ByOffset<1>>::Install(path, Sel<"relativeLineToPoint:">(), false);
    MethodHooks<&RelativeCurveTo>::Install(path, Sel<"relativeCurveToPoint:controlPoint1:controlPoint2:">(), false);
    MethodHooks<&InRect<0>>::Install(path, Sel<"appendBezierPathWithRect:">(), false);
    MethodHooks<&InRect<1>>::Install(path, Sel<"appendBezierPathWithOvalInRect:">(), false);
    MethodHooks<&AppendRoundedRect>::Install(path, Sel<"appendBezierPathWithRoundedRect:xRadius:yRadius:">(), false);
    MethodHooks<&AppendPoints>::Install(path, Sel<"appendBezierPathWithPoints:count:">(), false);
    MethodHooks<&ArcWithCenterAndDirection>::Install(path,
                                                     Sel<"appendBezierPathWithArcWithCenter:radius:startAngle:endAngle:"
                                                         "clockwise:">(),
                                                     false);
    MethodHooks<&ArcWithCenter>::Install(path, Sel<"appendBezierPathWithArcWithCenter:radius:startAngle:endAngle:">(),
                                         false);
    MethodHooks<&ArcFromPointToPoint>::Install(path, Sel<"appendBezierPathWithArcFromPoint:toPoint:radius:">(), false);
    MethodHooks<&SetAssociatedPoints>::Install(path, Sel<"setAssociatedPoints:atIndex:">(), false);
    MethodHooks<&TransformUsing>::Install(path, Sel<"transformUsingAffineTransform:">(), false);
    MethodHooks<&SetLineWidth<0>>::Install(path, Sel<"setLineWidth:">(), false);
    MethodHooks<&SetFlatness<0>>::Install(path, Sel<"setFlatness:">(), false);
    MethodHooks<&SetMiterLimit<0>>::Install(path, Sel<"setMiterLimit:">(), false);
    MethodHooks<&SetCapStyle<0>>::Install(path, Sel<"setLineCapStyle:">(), false);
    MethodHooks<&SetJoinStyle<0>>::Install(path, Sel<"setLineJoinStyle:">(), false);
    MethodHooks<&SetWindingRule<0>>::Install(path, Sel<"setWindingRule:">(), false);
    MethodHooks<&SetLineDash>::Install(path, Sel<"setLineDash:count:phase:">(), false);
    // The class's defaults take what its paths take.
    MethodHooks<&SetLineWidth<1>>::Install(path, Sel<"setDefaultLineWidth:">(), true);
    MethodHooks<&SetFlatness<1>>::Install(path, Sel<"setDefaultFlatness:">(), true);
    MethodHooks<&SetMiterLimit<1>>::Install(path, Sel<"setDefaultMiterLimit:">(), true);
    MethodHooks<&SetCapStyle<1>>::Install(path, Sel<"setDefaultLineCapStyle:">(), true);
    MethodHooks<&SetJoinStyle<1>>::Install(path, Sel<"setDefaultLineJoinStyle:">(), true);
    MethodHooks<&SetWindingRule<1>>::Install(path, Sel<"setDefaultWindingRule:">(), true);
    MethodHooks<&InCurrentContext<0>>::Install(path, Sel<"fill">(), false);
    MethodHooks<&InCurrentContext<1>>::Install(path, Sel<"stroke">(), false);
    MethodHooks<&InCurrentContext<2>>::Install(path, Sel<"addClip">(), false);
    MethodHooks<&InCurrentContext<3>>::Install(path, Sel<"setClip">(), false);
    MethodHooks<&RectInCurrentContext<0>>::Install(path, Sel<"fillRect:">(), true);
    MethodHooks<&RectInCurrentContext<1>>::Install(path, Sel<"strokeRect:">(), true);
    MethodHooks<&RectInCurrentContext<2>>::Install(path, Sel<"clipRect:">(), true);
    MethodHooks<&LineInCurrentContext>::Install(path, Sel<"strokeLineFromPoint:toPoint:">(), true);
    if (const Class transform = objc::CachedClass<"NSAffineTransform">()) {
        MethodHooks<&InCurrentContext<4>>::Install(transform, Sel<"concat">(), false);
        MethodHooks<&InCurrentContext<5>>::Install(transform, Sel<"set">(), false);
    }
    MethodHooks<&TightBounds>::Install(path, Sel<"bounds">(), false);
    MethodHooks<&ContainsPoint>::Install(path, Sel<"containsPoint:">(), false);
    MethodHooks<&FlattenedPath>::Install(path, Sel<"bezierPathByFlatteningPath">(), false);
    MethodHooks<&ReversedPath>::Install(path, Sel<"bezierPathByReversingPath">(), false);
}

}  // namespace platform::gnustep::gui::completions
