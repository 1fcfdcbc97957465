// Paths: a list of elements in the path's own space, in doubles. Arcs,
// bounds and containment are PathGeometry.cpp's.
#include "platform/cg/Paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::cg {

// The cast is unchecked, so `other` must already be a PathState; CGPathEqualToPath makes sure of
// that with As. Elements are compared in order and exactly, so the same outline begun at another
// corner is not equal. The current point and the subpath's start are not compared.
bool PathState::Equals(const State& other) const {
    const auto& o = static_cast<const PathState&>(other);
    return std::equal(elements.begin(), elements.end(), o.elements.begin(), o.elements.end(),
                      [](const PathElement& a, const PathElement& b) {
                          if (a.type != b.type) return false;
                          // Slots beyond the type's count carry no meaning and must stay out of
                          // the comparison; for a Close the types alone decide.
                          for (int i = 0; i < PointCount(a.type); ++i) {
                              if (!SamePoint(a.points[i], b.points[i])) return false;
                          }
                          return true;
                      });
}

// A move straight after another move does not replace it: both stay in the list and both count in
// the bounding box.
void PathState::MoveTo(CGPoint p) {
    elements.push_back({PathElement::Move, {p}});
    start = current = p;
    hasCurrent = true;
}
void PathState::LineTo(CGPoint p) {
    // With nothing to draw from, the point only starts a subpath: a first LineTo to (5, 5) stores
    // one Move and no Line.
    if (!hasCurrent) return MoveTo(p);
    elements.push_back({PathElement::Line, {p}});
    current = p;
}
void PathState::QuadTo(CGPoint c, CGPoint p) {
    // A curve needs a starting point, so without one it begins at its own first control point.
    // CurveTo does the same with c1.
    if (!hasCurrent) MoveTo(c);
    elements.push_back({PathElement::Quad, {c, p}});
    current = p;
}
void PathState::CurveTo(CGPoint c1, CGPoint c2, CGPoint p) {
    if (!hasCurrent) MoveTo(c1);
    elements.push_back({PathElement::Curve, {c1, c2, p}});
    current = p;
}
void PathState::Close() {
    // hasCurrent is tested first because back() needs a non-empty list; MoveTo sets the flag only
    // after it has pushed an element. A second close in a row adds nothing.
    if (!hasCurrent || elements.back().type == PathElement::Close) return;
    elements.push_back({PathElement::Close, {}});
    // hasCurrent stays true, so drawing may go on without a move: after Move (0, 0), Line (4, 0),
    // Close, a LineTo (0, 3) runs from (0, 0).
    current = start;
}
void PathState::Clear() {
    elements.clear();
    start = current = {0, 0};
    hasCurrent = false;
}

// Only elements added since the mark are looked at, which keeps the cost of an edit to what it
// added and not to the length of the path.
bool PathState::FiniteSince(const Mark& mark) const noexcept {
    for (size_t i = mark.size; i < elements.size(); ++i) {
        for (int k = 0; k < PointCount(elements[i].type); ++k) {
            if (!Finite(elements[i].points[k])) return false;
        }
    }
    return true;
}

// The position fields must go back together with the elements, or the next line or curve would
// start from a point that is no longer in the list. This undoes appending alone: an edit that
// changed or removed earlier elements could not be taken back from a mark.
void PathState::Rollback(const Mark& mark) {
    elements.resize(mark.size);
    start = mark.start;
    current = mark.current;
    hasCurrent = mark.hasCurrent;
}

void AppendPath(cairo_t* cr, const PathState& path) {
    // Elements do not store where they begin, yet a quadratic curve needs that point to become a
    // cubic. The loop therefore follows the current point itself, in the path's own doubles.
    CGPoint start{0, 0}, current{0, 0};
    for (const PathElement& e : path.elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
            case PathElement::Move:
                cairo_move_to(cr, p[0].x, p[0].y);
                start = current = p[0];
                break;
            case PathElement::Line:
                cairo_line_to(cr, p[0].x, p[0].y);
                current = p[0];
                break;
            case PathElement::Quad: {
                CGPoint c[2];
                // Cairo has cubic curves only. From (0, 0) with control point (3, 3) to (6, 0),
                // the cubic's control points come out as (2, 2) and (4, 2).
                QuadAsCubic(current, p[0], p[1], c);
                cairo_curve_to(cr, c[0].x, c[0].y, c[1].x, c[1].y, p[1].x, p[1].y);
                current = p[1];
                break;
            }
            case PathElement::Curve:
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                current = p[2];
                break;
            case PathElement::Close:
                cairo_close_path(cr);
                // A quadratic curve directly after a close starts here; keeping the last drawn
                // point would bend it wrongly.
                current = start;
                break;
        }
    }
}

}  // namespace platform::cg

using namespace platform::cg;

namespace {

PathState* Mutable(CGMutablePathRef path) { return As<PathState>(path); }

void* NewPath(PathState state) {
    return Guarded<void*>(nullptr, [&] { return Make<PathState>(std::move(state)); });
}

// Runs an edit through the transform; one that makes a point no double
// holds adds nothing.
template <class F>
void Edit(CGMutablePathRef path, const CGAffineTransform* m, F&& edit) {
    PathState* p = Mutable(path);
    // A null transform means none. One that is not finite is refused before the edit runs, so the
    // path is not touched.
    if (p == nullptr || (m != nullptr && !Finite(*m))) return;
    // The edit works on the path itself, and EditFinite checks its result as a whole: one point
    // that is not finite takes back every element the same edit added.
    GuardedVoid([&] { EditFinite(*p, edit); });
}

// Arcs in a path are as fine as a context with the transform as its CTM
// draws them at cairo's default tolerance.
ArcQuality PathArcs(const CGAffineTransform* m) { return {m != nullptr ? MajorAxis(*m) : 1.0, 0.1}; }

// The corners start at plus and minus infinity, so x1 > x2 means that no point was taken in.
// Testing x is enough, as each point updates both axes. A single point gives a rectangle of zero
// size, not the null one.
CGRect RectOf(double x1, double y1, double x2, double y2) {
    if (x1 > x2) return CGRectNull;
    return {{x1, y1}, {x2 - x1, y2 - y1}};
}

}  // namespace

extern "C" {

CGMutablePathRef CGPathCreateMutable(void) { return static_cast<CGMutablePathRef>(NewPath(PathState{})); }

// NewPath takes the state by value, so the copy has its own elements and current point, and later
// edits of one path do not reach the other.
CGPathRef CGPathCreateCopy(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p ? static_cast<CGPathRef>(NewPath(*p)) : nullptr;
}
// Differs from CGPathCreateCopy in the returned type alone; both make the same kind of state.
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p ? static_cast<CGMutablePathRef>(NewPath(*p)) : nullptr;
}
// A rectangle that is not finite gives nullptr, but a transform that is not finite gives an empty
// path, because Edit then adds nothing.
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform) {
    if (!Finite(rect)) return nullptr;
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddRect(path, transform, rect);
    return path;
}
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform) {
    if (!Finite(rect)) return nullptr;
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathAddEllipseInRect(path, transform, rect);
    return path;
}

CGPathRef CGPathRetain(CGPathRef path) { return As<PathState>(path) ? static_cast<CGPathRef>(RetainObject(path)) : nullptr; }
void CGPathRelease(CGPathRef path) {
    if (As<PathState>(path)) ReleaseObject(path);
}

// Finite input can still overflow in the transform: x = 1e300 scaled by 1e10 becomes infinite, and
// Edit then drops the move. Points are transformed before they reach PathState, so the stored
// elements need no transform later.
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Edit(path, m, [&](PathState& p) { p.MoveTo(Apply(m, {x, y})); });
}
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (!Finite(x, y)) return;
    Edit(path, m, [&](PathState& p) { p.LineTo(Apply(m, {x, y})); });
}
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
    if (!Finite(cpx, cpy, x, y)) return;
    Edit(path, m, [&](PathState& p) { p.QuadTo(Apply(m, {cpx, cpy}), Apply(m, {x, y})); });
}
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    if (!Finite(cp1x, cp1y, cp2x, cp2y, x, y)) return;
    Edit(path, m, [&](PathState& p) { p.CurveTo(Apply(m, {cp1x, cp1y}), Apply(m, {cp2x, cp2y}), Apply(m, {x, y})); });
}
void CGPathCloseSubpath(CGMutablePathRef path) {
    // A close carries no points, so there is nothing to transform.
    Edit(path, nullptr, [&](PathState& p) { p.Close(); });
}
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
    if (!Finite(rect)) return;
    Edit(path, m, [&](PathState& p) { AddRect(p, m, rect); });
}
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    // Each rectangle is an edit of its own: one that is not finite is left out and the others are
    // still added.
    for (size_t i = 0; i < count; ++i) CGPathAddRect(path, m, rects[i]);
}
void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count) {
    if (points == nullptr || count == 0 || count > kMaxElements) return;
    // Unlike CGPathAddRects, this is all or nothing: one point that is not finite refuses the
    // whole list before anything is added.
    for (size_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return;
    }
    Edit(path, m, [&](PathState& p) {
        // The first point starts a new subpath even when the path already has a current point. It
        // is read unconditionally, hence the test for a count of 0 above.
        p.MoveTo(Apply(m, points[0]));
        for (size_t i = 1; i < count; ++i) p.LineTo(Apply(m, points[i]));
    });
}
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
    if (!Finite(rect)) return;
    Edit(path, m, [&](PathState& p) { AddEllipse(p, m, rect); });
}
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    // A negative radius is refused, while 0 goes on to AddArc, which has its own result for it.
    if (!Finite(x, y, radius, startAngle, endAngle) || radius < 0) return;
    Edit(path, m, [&](PathState& p) { AddArc(p, m, x, y, radius, startAngle, endAngle, clockwise, PathArcs(m)); });
}
void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
    if (!Finite(x1, y1, x2, y2, radius) || radius < 0) return;
    Edit(path, m, [&](PathState& p) { AddArcToPoint(p, m, {x1, y1}, {x2, y2}, radius, PathArcs(m)); });
}
void CGPathAddPath(CGMutablePathRef path1, const CGAffineTransform* m, CGPathRef path2) {
    const PathState* other = As<PathState>(path2);
    if (other == nullptr) return;
    Edit(path1, m, [&](PathState& p) { AddPath(p, m, *other); });
}

bool CGPathIsEmpty(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    // Anything that is not a path counts as empty; a path with a lone move does not.
    return p == nullptr || p->elements.empty();
}

bool CGPathIsRect(CGPathRef path, CGRect* rect) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr) return false;
    const auto& e = p->elements;
    // A move and three lines (a fourth back to the start allowed), closed
    // or not, along the axes.
    size_t n = e.size();
    // The two trims must run in this order: a move, three lines, a line back and a close go from 6
    // elements to 5, then to 4.
    if (n > 0 && e[n - 1].type == PathElement::Close) --n;
    if (n == 5 && e[4].type == PathElement::Line && SamePoint(e[4].points[0], e[0].points[0])) --n;
    if (n != 4 || e[0].type != PathElement::Move) return false;
    CGPoint q[4];
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0 && e[i].type != PathElement::Line) return false;
        q[i] = e[i].points[0];
    }
    // Sides must alternate between the axes, the last one running from q[3] back to q[0]. For (0,
    // 0), (4, 0), (4, 3), (0, 3) horizontalFirst holds. The comparison is exact, so a corner off
    // by a rounding error fails it.
    const bool horizontalFirst = q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y && q[3].x == q[0].x;
    const bool verticalFirst = q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[3].x && q[3].y == q[0].y;
    if (!horizontalFirst && !verticalFirst) return false;
    // q[0] and q[2] are opposite corners, in whichever direction the path runs: from (4, 3) to (0,
    // 0) the size is (-4, -3), which standardizing turns into (0, 0, 4, 3). The caller's rectangle
    // is not written when the answer is false.
    if (rect != nullptr) {
        *rect = CGRectStandardize({q[0], {q[2].x - q[0].x, q[2].y - q[0].y}});
    }
    return true;
}

bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2) {
    const PathState* a = As<PathState>(path1);
    const PathState* b = As<PathState>(path2);
    // Two null paths are not equal to each other.
    if (a == nullptr || b == nullptr) return false;
    return a == b || a->Equals(*b);
}

// CGPointZero also stands for "no current point", so the result alone does not tell that from a
// path standing at the origin.
CGPoint CGPathGetCurrentPoint(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p && p->hasCurrent ? p->current : CGPointZero;
}

// Control points can make this box larger than the curve: a quadratic from (0, 0) by (3, 3) to (6,
// 0) gives a height of 3, though the curve rises only to 1.5. CGPathGetPathBoundingBox gives the
// tighter box.
CGRect CGPathGetBoundingBox(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || p->elements.empty()) return CGRectNull;
    // Every point, control points included.
    double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
    for (const PathElement& e : p->elements) {
        for (int i = 0; i < PointCount(e.type); ++i) {
            x1 = std::min(x1, e.points[i].x);
            y1 = std::min(y1, e.points[i].y);
            x2 = std::max(x2, e.points[i].x);
            y2 = std::max(y2, e.points[i].y);
        }
    }
    return RectOf(x1, y1, x2, y2);
}

CGRect CGPathGetPathBoundingBox(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || p->elements.empty()) return CGRectNull;
    return Guarded<CGRect>(CGRectNull, [&] { return PathBounds(*p, nullptr); });
}

// False also covers a refused argument, so it does not by itself mean that the point lies outside.
bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || !Finite(point) || (m != nullptr && !Finite(*m))) return false;
    // The transform applies to the path, not to the point.
    return Guarded<bool>(false, [&] { return FillContains(*p, m, point, eoFill); });
}

}  // extern "C"
