// NSBezierPath's bounds: GNUstep's misses a curve's inner extreme where the
// derivative along an axis is linear (its quadratic coefficient is 0), so a
// curve bulging to y = 7.5 from a flat line answers a height of 0. The
// bounds here are the tight ones: every end point and each curve's
// extremes, found where its derivative vanishes.
// Its reversed path loses a corner of each closed subpath (a rectangle
// comes back a triangle): the reversal here keeps every segment, curves
// with their control points swapped, and each subpath's start.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSInteger;
using objc::Sel;

constexpr int kCurveElement = 2;

struct Extent {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void Add(double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

double CubicAt(double p0, double p1, double p2, double p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The parameters in (0, 1) where one co-ordinate of the cubic turns.
template <class Visit>
void Turns(double p0, double p1, double p2, double p3, Visit visit) {
    // B'(t) / 3 = a t^2 + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto inside = [&](double t) {
        if (t > 0 && t < 1) visit(t);
    };
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (scale == 0) return;
    if (std::fabs(a) <= scale * 1e-12) {
        if (b != 0) inside(-c / b);
        return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return;
    const double root = std::sqrt(discriminant);
    inside((-b + root) / (2 * a));
    inside((-b - root) / (2 * a));
}

Rect TightBounds(IMP original, id self, SEL cmd) {
    const NSInteger count = Msg<NSInteger>(self, Sel<"elementCount">());
    if (count <= 0) return CallImp<Rect>(original, self, cmd);
    Extent extent;
    Point last{};
    std::array<Point, 3> points{};
    for (NSInteger i = 0; i < count; ++i) {
        const int kind = Msg<int, NSInteger, Point*>(self, Sel<"elementAtIndex:associatedPoints:">(), i, points.data());
        if (kind == kCurveElement) {
            const Point& c1 = points[0];
            const Point& c2 = points[1];
            const Point& end = points[2];
            Turns(last.x, c1.x, c2.x, end.x, [&](double t) { extent.Add(CubicAt(last.x, c1.x, c2.x, end.x, t), end.y); });
            Turns(last.y, c1.y, c2.y, end.y, [&](double t) { extent.Add(end.x, CubicAt(last.y, c1.y, c2.y, end.y, t)); });
            extent.Add(end.x, end.y);
            last = end;
        } else if (kind == 3) {
            // A close adds no point of its own: the path returns to one it has.
            continue;
        } else {
            extent.Add(points[0].x, points[0].y);
            last = points[0];
        }
    }
    return Rect{{extent.minX, extent.minY}, {extent.maxX - extent.minX, extent.maxY - extent.minY}};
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
    std::array<Point, 3> points{};
    const NSInteger count = Msg<NSInteger>(path, Sel<"elementCount">());
    for (NSInteger i = 0; i < count; ++i) {
        const int kind = Msg<int, NSInteger, Point*>(path, Sel<"elementAtIndex:associatedPoints:">(), i, points.data());
        if (kind == 0) {
            subpaths.push_back({points[0], {}, false});
            open = true;
            current = points[0];
            continue;
        }
        if (kind == 3) {
            if (open) subpaths.back().closed = true;
            if (!subpaths.empty()) current = subpaths.back().start;
            open = false;
            continue;
        }
        if (!open) {
            // A segment after a close starts where the close ended.
            subpaths.push_back({current, {}, false});
            open = true;
        }
        const Segment segment = kind == kCurveElement ? Segment{kind, points[0], points[1], points[2]}
                                                      : Segment{kind, {}, {}, points[0]};
        subpaths.back().segments.push_back(segment);
        current = segment.end;
    }
    return subpaths;
}

id ReversedPath(IMP, id self, SEL) {
    const std::vector<Subpath> subpaths = Subpaths(self);
    // A copy keeps the class and the drawing attributes.
    const id reversed = Msg<id>(Msg<id>(self, Sel<"copy">()), Sel<"autorelease">());
    Msg<void>(reversed, Sel<"removeAllPoints">());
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
    MethodHooks<&TightBounds>::Install(path, Sel<"bounds">(), false);
    MethodHooks<&ReversedPath>::Install(path, Sel<"bezierPathByReversingPath">(), false);
}

}  // namespace platform::gnustep::gui::completions
