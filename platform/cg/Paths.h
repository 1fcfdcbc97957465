// The state of paths, and the path element list that contexts share.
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
    // Appends a path that cairo made (after the transform).
    void AppendCairo(const cairo_path_t* path, const CGAffineTransform* m);

    std::vector<PathElement> elements;
    // Start of the current subpath, and the current point.
    CGPoint start{0, 0};
    CGPoint current{0, 0};
    bool hasCurrent = false;
};

// Appends the path's elements to cairo's current path in cairo's user space.
void AppendPath(cairo_t* cr, const PathState& path);

// Replaces cairo's current path with the outline of its stroke in the
// context's pen (width, caps, joins, miter limit, dashes), in user space,
// for filling under the non-zero rule; StrokedPaths.cpp.
void ReplacePathWithStroke(cairo_t* cr);

// The elements of an arc, a tangent arc or an ellipse, drawn by cairo in a
// scratch context: appended to the path through the transform (nullptr for
// none). Arc angles in radians; clockwise in a y-up space.
void AddArc(PathState& path, const CGAffineTransform* m, double x, double y, double r, double start, double end,
            bool clockwise);
void AddEllipse(PathState& path, const CGAffineTransform* m, CGRect rect);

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
// The tangent arc from the current point towards (x1, y1), then (x2, y2).
void AddArcToPoint(PathState& path, const CGAffineTransform* m, CGPoint p1, CGPoint p2, double r);

// The end angle of an arc, brought within one turn of its start in its
// direction: a sweep of more than a turn draws the whole circle once (cairo
// would split a sweep of many turns into as many circles).
double ArcEnd(double start, double end, bool clockwise);

// True for an arc too large for cairo: a radius, through the transform's
// largest stretch, beyond its coordinate range (24.8 fixed point, about 8
// million pixels). cairo would look for curve segments fine enough for it
// without end; such arcs are left out.
bool ArcTooLarge(double radius, double xx, double yx, double xy, double yy);

inline CGPoint Apply(const CGAffineTransform* m, CGPoint p) {
    if (m == nullptr) return p;
    return {m->a * p.x + m->c * p.y + m->tx, m->b * p.x + m->d * p.y + m->ty};
}

}  // namespace platform::cg
