// The state of paths, and the path geometry that paths and contexts share.
// A path keeps the caller's doubles: its arcs, bounds and containment are
// computed here in double precision, never through cairo (which keeps a
// path in 24.8 fixed point, about 8 million units either way at 1/256).
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/cg/Internal.h"

namespace platform::cg {

struct PathElement {
    enum Type { Move, Line, Quad, Curve, Close } type;
    CGPoint points[3];
};

class PathState : public State {
public:
    static constexpr Kind kKind = Kind::Path;
    bool Equals(const State& other) const override;

    void MoveTo(CGPoint p);
    void LineTo(CGPoint p);
    void QuadTo(CGPoint c, CGPoint p);
    void CurveTo(CGPoint c1, CGPoint c2, CGPoint p);
    void Close();
    void Clear();
    bool Empty() const noexcept { return elements.empty(); }

    // Where the path stands, to take back an edit that made points no
    // double holds (a transform or an arc that overflows).
    struct Mark {
        size_t size;
        CGPoint start, current;
        bool hasCurrent;
    };
    Mark Marked() const noexcept { return {elements.size(), start, current, hasCurrent}; }
    bool FiniteSince(const Mark& mark) const noexcept;
    void Rollback(const Mark& mark);

    std::vector<PathElement> elements;
    // Start of the current subpath, and the current point.
    CGPoint start{0, 0};
    CGPoint current{0, 0};
    bool hasCurrent = false;
};

// Runs an edit of the path; when it made a point that is not finite, the
// path is left as it was (the edit adds nothing).
template <class F>
void EditFinite(PathState& path, F&& edit) {
    const PathState::Mark mark = path.Marked();
    edit(path);
    if (!path.FiniteSince(mark)) path.Rollback(mark);
}

inline bool SamePoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

// The number of points an element carries (a quadratic curve 2, a cubic 3).
inline int PointCount(PathElement::Type type) {
    return type == PathElement::Curve ? 3 : type == PathElement::Quad ? 2 : type == PathElement::Close ? 0 : 1;
}

// The control points of the cubic curve that a quadratic curve from `from`
// is: 2/3 of the way to the quadratic's control point.
inline void QuadAsCubic(CGPoint from, CGPoint c, CGPoint to, CGPoint out[2]) {
    out[0] = {from.x + 2.0 / 3 * (c.x - from.x), from.y + 2.0 / 3 * (c.y - from.y)};
    out[1] = {to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y)};
}

inline CGPoint Apply(const CGAffineTransform* m, CGPoint p) {
    if (m == nullptr) return p;
    return {m->a * p.x + m->c * p.y + m->tx, m->b * p.x + m->d * p.y + m->ty};
}

// The inverse of a transform when it has one that doubles hold (its
// determinant neither 0 nor so small that the inverse overflows).
bool InverseOf(const CGAffineTransform& t, CGAffineTransform& inverse) noexcept;

// The largest stretch of a transform's linear part: the half major axis of
// the image of a unit circle (cairo's measure for arcs, pens and dashes).
double MajorAxis(double xx, double yx, double xy, double yy) noexcept;
inline double MajorAxis(const CGAffineTransform& t) noexcept { return MajorAxis(t.a, t.b, t.c, t.d); }

// How finely arcs are approximated: by as many cubic curves as cairo uses
// for the radius through the stretch at the tolerance (in the space the
// path is drawn in).
struct ArcQuality {
    double stretch = 1;
    double tolerance = 0.1;
};

// The sweep of an arc from `start` to `end` in its direction (negative for
// clockwise in a y-up space), as cairo takes it: at most a whole turn, an
// end behind the start counted on to the end's angle within one turn. Any
// finite angles give a finite sweep.
double ArcSweep(double start, double end, bool clockwise) noexcept;

// Appends an arc (angles in radians, clockwise in a y-up space; a line to
// the centre for a radius of 0), an ellipse, or the tangent arc from the
// current point towards p1, then p2, to the path through the transform
// (nullptr for none). The arc-to adds the line to p1 where the two lines do
// not turn (parallel, a point repeated, a radius of 0) or where its tangent
// points lie beyond what doubles hold.
void AddArc(PathState& path, const CGAffineTransform* m, double x, double y, double r, double start, double end,
            bool clockwise, ArcQuality quality);
void AddEllipse(PathState& path, const CGAffineTransform* m, CGRect rect);
void AddArcToPoint(PathState& path, const CGAffineTransform* m, CGPoint p1, CGPoint p2, double r,
                   ArcQuality quality);
void AddRect(PathState& path, const CGAffineTransform* m, CGRect rect);
// The elements of `from` appended to `to` through the transform.
void AddPath(PathState& to, const CGAffineTransform* m, const PathState& from);

// The four quarter curves of the ellipse in the rectangle, starting at its
// right end: sink.Move(p), sink.Curve(c1, c2, p) four times, sink.Close().
// Nothing for an empty rectangle.
template <class Sink>
void EllipseCurves(CGRect rect, Sink&& sink) {
    const CGRect r = CGRectStandardize(rect);
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    if (!(rx > 0 && ry > 0)) return;
    const double cx = r.origin.x + rx, cy = r.origin.y + ry;
    constexpr double k = 0.5522847498307936;
    sink.Move({cx + rx, cy});
    sink.Curve({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    sink.Curve({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    sink.Curve({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    sink.Curve({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    sink.Close();
}

// The smallest rectangle that holds every point of the path through the
// transform (its moves included, curves by their extremes, not their
// control points: the platform's box encloses "all points in the path");
// CGRectNull for an empty path or points no double holds.
CGRect PathBounds(const PathState& path, const CGAffineTransform* m);

// Whether the point lies inside the path through the transform, filled
// under the non-zero or the even-odd rule (every subpath closed; a point on
// the outline counts as inside, as cairo counts it). False where the
// transform leaves the path no area or points no double holds.
bool FillContains(const PathState& path, const CGAffineTransform* m, CGPoint point, bool evenOdd);

// Appends the path's elements to cairo's current path in cairo's user space.
void AppendPath(cairo_t* cr, const PathState& path);

}  // namespace platform::cg
