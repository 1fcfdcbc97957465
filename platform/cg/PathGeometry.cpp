// Path geometry in double precision: arcs approximated by cubic curves as
// cairo approximates them (cairo-arc.c, the same number of curves for the
// same radius, stretch and tolerance), but written out here in doubles:
// cairo's arcs land in its 24.8 fixed point, where an arc of radius 0.001
// has no extent and one centred 10 million units away wraps round. Bounds
// and containment are computed from the path's own points for the same
// reason.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/cg/Paths.h"

namespace platform::cg {

namespace {

constexpr double kTurn = 2 * M_PI;

// --- arcs, as cairo-arc.c draws them ---

// The distance of a cubic curve from a unit arc of the angle.
double ArcError(double angle) { return 2.0 / 27.0 * std::pow(std::sin(angle / 4), 6) / std::pow(std::cos(angle / 4), 2); }

// The largest angle one cubic curve can take within the tolerance of a unit
// circle (at least pi / 1000).
double MaxArcAngle(double tolerance) {
    static constexpr struct {
        double angle, error;
    } kTable[] = {
        {M_PI / 1.0, 0.0185185185185185036127},      {M_PI / 2.0, 0.000272567143730179811158},
        {M_PI / 3.0, 2.38647043651461047433e-05},    {M_PI / 4.0, 4.2455377443222443279e-06},
        {M_PI / 5.0, 1.11281001494389081528e-06},    {M_PI / 6.0, 3.72662000942734705475e-07},
        {M_PI / 7.0, 1.47783685574284411325e-07},    {M_PI / 8.0, 6.63240432022601149057e-08},
        {M_PI / 9.0, 3.2715520137536980553e-08},     {M_PI / 10.0, 1.73863223499021216974e-08},
        {M_PI / 11.0, 9.81410988043554039085e-09},
    };
    for (const auto& row : kTable) {
        if (row.error < tolerance) return row.angle;
    }
    constexpr int kMaxSegments = 1000;
    int i = static_cast<int>(std::size(kTable)) + 1;
    double angle = 0, error = 0;
    do {
        angle = M_PI / i++;
        error = ArcError(angle);
    } while (error > tolerance && i < kMaxSegments);
    return angle;
}

template <class Sink>
void ArcSegment(Sink& sink, double xc, double yc, double r, double a, double b) {
    const double sinA = r * std::sin(a), cosA = r * std::cos(a);
    const double sinB = r * std::sin(b), cosB = r * std::cos(b);
    const double h = 4.0 / 3.0 * std::tan((b - a) / 4.0);
    sink.Curve({xc + cosA - h * sinA, yc + sinA + h * cosA}, {xc + cosB + h * sinB, yc + sinB - h * cosB},
               {xc + cosB, yc + sinB});
}

template <class Sink>
void ArcInDirection(Sink& sink, double xc, double yc, double r, double low, double high, bool forward,
                    ArcQuality quality) {
    if (high - low > M_PI) {
        const double middle = low + (high - low) / 2.0;
        if (forward) {
            ArcInDirection(sink, xc, yc, r, low, middle, forward, quality);
            ArcInDirection(sink, xc, yc, r, middle, high, forward, quality);
        } else {
            ArcInDirection(sink, xc, yc, r, middle, high, forward, quality);
            ArcInDirection(sink, xc, yc, r, low, middle, forward, quality);
        }
        return;
    }
    if (high == low) {
        sink.Line({xc + r * std::cos(low), yc + r * std::sin(low)});
        return;
    }
    const double major = r * quality.stretch;
    int segments = static_cast<int>(std::ceil((high - low) / MaxArcAngle(quality.tolerance / major)));
    double step = (high - low) / segments;
    if (!forward) {
        std::swap(low, high);
        step = -step;
    }
    sink.Line({xc + r * std::cos(low), yc + r * std::sin(low)});
    for (int i = 0; i + 1 < segments; ++i, low += step) ArcSegment(sink, xc, yc, r, low, low + step);
    ArcSegment(sink, xc, yc, r, low, high);
}

// Arc pieces appended to a path through a transform, as cairo keeps them:
// a line to the point the path stands at is left out, except right after a
// move when no curve follows (a dot, for a stroke's caps).
struct PathSink {
    PathState& path;
    const CGAffineTransform* m;
    bool dot = false;
    void Line(CGPoint p) {
        const CGPoint q = Apply(m, p);
        if (path.hasCurrent && SamePoint(q, path.current)) {
            dot = dot || path.elements.back().type == PathElement::Move;
            return;
        }
        dot = false;
        path.LineTo(q);
    }
    void Curve(CGPoint c1, CGPoint c2, CGPoint p) {
        dot = false;
        path.CurveTo(Apply(m, c1), Apply(m, c2), Apply(m, p));
    }
    void Finish() {
        if (dot) path.LineTo(path.current);
    }
};

// An angle past a million radians, brought within (-pi, pi] with the same
// sine and cosine; smaller angles are kept as given.
double Reduced(double angle) {
    constexpr double kLarge = 1 << 20;
    return std::abs(angle) <= kLarge ? angle : std::atan2(std::sin(angle), std::cos(angle));
}

// --- bounds and containment ---

struct Point2 {
    double x = 0, y = 0;
};
Point2 Halfway(Point2 a, Point2 b) { return {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; }

// The points of a path through a transform, scaled by a power of two
// (exactly) so that products of co-ordinates neither overflow nor vanish:
// each element's end point and the points it needs, with the subpath's
// start for closes.
class Walk {
public:
    Walk(const PathState& path, const CGAffineTransform* m, double extra) : path_(path), m_(m) {
        double most = std::abs(extra);
        ok_ = std::isfinite(most);
        for (const PathElement& e : path.elements) {
            for (int i = 0; i < PointCount(e.type); ++i) {
                const CGPoint p = Apply(m, e.points[i]);
                ok_ = ok_ && std::isfinite(p.x) && std::isfinite(p.y);
                most = std::max({most, std::abs(p.x), std::abs(p.y)});
            }
        }
        int exponent = 0;
        std::frexp(most, &exponent);
        constexpr int kHighest = 500, kLowest = -500;
        shift_ = exponent > kHighest ? kHighest - exponent : (most > 0 && exponent < kLowest) ? kLowest - exponent : 0;
    }
    bool Ok() const { return ok_; }
    Point2 Scaled(CGPoint p) const { return {std::ldexp(p.x, shift_), std::ldexp(p.y, shift_)}; }
    double Unscaled(double v) const { return std::ldexp(v, -shift_); }

    // Calls sink.Line(a, b) and sink.Curve(a, b, c, d) for every segment
    // (quadratic curves as cubics; every subpath closed when `close`), and
    // sink.Subpath() where one starts.
    template <class Sink>
    void Segments(Sink& sink, bool close) const {
        Point2 start, current;
        bool open = false;
        auto closeSubpath = [&] {
            if (open && close) sink.Line(current, start);
            open = false;
        };
        for (const PathElement& e : path_.elements) {
            auto point = [&](int i) { return Scaled(Apply(m_, e.points[i])); };
            switch (e.type) {
                case PathElement::Move:
                    closeSubpath();
                    start = current = point(0);
                    sink.Subpath(start);
                    break;
                case PathElement::Line: {
                    const Point2 p = point(0);
                    sink.Line(current, p);
                    current = p;
                    open = true;
                    break;
                }
                case PathElement::Quad: {
                    CGPoint c[2];
                    const Point2 p = point(1), q = point(0);
                    QuadAsCubic({current.x, current.y}, {q.x, q.y}, {p.x, p.y}, c);
                    sink.Curve(current, Point2{c[0].x, c[0].y}, Point2{c[1].x, c[1].y}, p);
                    current = p;
                    open = true;
                    break;
                }
                case PathElement::Curve: {
                    const Point2 p = point(2);
                    sink.Curve(current, point(0), point(1), p);
                    current = p;
                    open = true;
                    break;
                }
                case PathElement::Close:
                    if (!close) sink.Line(current, start);
                    closeSubpath();
                    current = start;
                    break;
            }
        }
        closeSubpath();
    }

private:
    const PathState& path_;
    const CGAffineTransform* m_;
    int shift_ = 0;
    bool ok_ = true;
};

// The extremes of one co-ordinate of a cubic curve.
void CubicRange(double p0, double p1, double p2, double p3, double& low, double& high) {
    low = std::min({low, p0, p3});
    high = std::max({high, p0, p3});
    if (p1 >= low && p1 <= high && p2 >= low && p2 <= high) return;
    // Where the derivative, a quadratic in t, vanishes inside the curve.
    const double a = p1 - p0, b = p2 - p1, c = p3 - p2;
    const double qa = a - 2 * b + c, qb = 2 * (b - a), qc = a;
    auto at = [&](double t) {
        if (!(t > 0 && t < 1)) return;
        const double u = 1 - t;
        const double v = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        low = std::min(low, v);
        high = std::max(high, v);
    };
    if (qa == 0) {
        if (qb != 0) at(-qc / qb);
        return;
    }
    const double discriminant = qb * qb - 4 * qa * qc;
    if (discriminant < 0) return;
    const double q = -0.5 * (qb + std::copysign(std::sqrt(discriminant), qb));
    at(q / qa);
    if (q != 0) at(qc / q);
}

struct Bounder {
    double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
    bool any = false;
    void Subpath(Point2 start) { Add(start); }
    void Add(Point2 p) {
        x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
        any = true;
    }
    void Line(Point2 a, Point2 b) {
        Add(a);
        Add(b);
    }
    void Curve(Point2 a, Point2 b, Point2 c, Point2 d) {
        CubicRange(a.x, b.x, c.x, d.x, x1, x2);
        CubicRange(a.y, b.y, c.y, d.y, y1, y2);
        any = true;
    }
};

// The signed crossings of a ray from the point towards +x with the path's
// segments (Sunday's winding number, half-open in y), and whether the
// point lies on a segment. Curves are halved where they might cross near
// the point; elsewhere a curve crosses as its chord does.
struct Winder {
    Point2 p;
    int winding = 0;
    bool onEdge = false;
    // Halvings left for the curve at hand: a curve that folds back over
    // the point would have both halves straddle it at every depth.
    int halvings = 0;

    void Subpath(Point2) {}
    static double Orient(Point2 a, Point2 b, Point2 p) { return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y); }
    void Line(Point2 a, Point2 b) {
        const double side = Orient(a, b, p);
        if (side == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
            p.y <= std::max(a.y, b.y)) {
            onEdge = true;
        }
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0) ++winding;
        } else if (b.y <= p.y && side < 0) {
            --winding;
        }
    }
    void Curve(Point2 a, Point2 b, Point2 c, Point2 d) {
        halvings = 4096;
        Curve(a, b, c, d, 0);
    }
    void Curve(Point2 a, Point2 b, Point2 c, Point2 d, int depth) {
        const double yLow = std::min({a.y, b.y, c.y, d.y}), yHigh = std::max({a.y, b.y, c.y, d.y});
        const double xLow = std::min({a.x, b.x, c.x, d.x}), xHigh = std::max({a.x, b.x, c.x, d.x});
        if (p.y < yLow || p.y > yHigh || p.x > xHigh) return;  // neither crosses nor touches the ray
        constexpr int kDepth = 48;                               // pieces of 2^-48 of the curve
        // The hull lies beside the point, or is as fine as it gets.
        if (p.x < xLow || depth == kDepth || halvings <= 0 || (xLow == xHigh && yLow == yHigh)) return Line(a, d);
        --halvings;
        const Point2 ab = Halfway(a, b), bc = Halfway(b, c), cd = Halfway(c, d);
        const Point2 abc = Halfway(ab, bc), bcd = Halfway(bc, cd), middle = Halfway(abc, bcd);
        Curve(a, ab, abc, middle, depth + 1);
        Curve(middle, bcd, cd, d, depth + 1);
    }
};

}  // namespace

bool InverseOf(const CGAffineTransform& t, CGAffineTransform& inverse) noexcept {
    if (!Finite(t)) return false;
    // The linear part scaled by a power of two (exactly) to about 1, so
    // that its determinant neither overflows nor vanishes where the inverse
    // itself is a number doubles hold (a scale by 1e-170 inverts to 1e170).
    int exponent = 0;
    std::frexp(std::max({std::abs(t.a), std::abs(t.b), std::abs(t.c), std::abs(t.d)}), &exponent);
    const double a = std::ldexp(t.a, -exponent), b = std::ldexp(t.b, -exponent);
    const double c = std::ldexp(t.c, -exponent), d = std::ldexp(t.d, -exponent);
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    // The inverse of s·M is M's inverse over s.
    auto unscale = [&](double v) { return std::ldexp(v / det, -exponent); };
    inverse.a = unscale(d), inverse.b = unscale(-b), inverse.c = unscale(-c), inverse.d = unscale(a);
    inverse.tx = -(inverse.a * t.tx + inverse.c * t.ty);
    inverse.ty = -(inverse.b * t.tx + inverse.d * t.ty);
    return Finite(inverse);
}

double MajorAxis(double xx, double yx, double xy, double yy) noexcept {
    const double i = xx * xx + yx * yx, j = xy * xy + yy * yy;
    const double f = 0.5 * (i + j), g = 0.5 * (i - j), h = xx * xy + yx * yy;
    return std::sqrt(f + std::hypot(g, h));
}

double ArcSweep(double start, double end, bool clockwise) noexcept {
    const bool forward = !clockwise;
    double sweep = end - start;
    // More than a turn draws the whole circle once (cairo would split a
    // sweep of many turns into as many circles).
    if (forward ? sweep > kTurn : sweep < -kTurn) return forward ? kTurn : -kTurn;
    if (forward ? sweep >= 0 : sweep <= 0) return sweep;
    // Behind the start: on to the end's angle, within one turn. Past a
    // million radians the difference of the angles is taken from their
    // sines and cosines.
    if (!(std::abs(sweep) <= 1 << 20)) sweep = Reduced(end) - Reduced(start);
    sweep = std::fmod(sweep, kTurn);
    if (forward && sweep < 0) sweep += kTurn;
    if (!forward && sweep > 0) sweep -= kTurn;
    return sweep;
}

void AddArc(PathState& path, const CGAffineTransform* m, double x, double y, double r, double start, double end,
            bool clockwise, ArcQuality quality) {
    PathSink sink{path, m};
    if (!(r > 0)) {
        sink.Line({x, y});
        sink.Finish();
        return;
    }
    const double from = Reduced(start), to = from + ArcSweep(start, end, clockwise);
    // cairo draws increasing angles counter-clockwise in a y-up space.
    sink.Line({x + r * std::cos(from), y + r * std::sin(from)});
    if (clockwise) {
        ArcInDirection(sink, x, y, r, to, from, false, quality);
    } else {
        ArcInDirection(sink, x, y, r, from, to, true, quality);
    }
    sink.Finish();
}

void AddEllipse(PathState& path, const CGAffineTransform* m, CGRect rect) {
    struct Sink {
        PathState& path;
        const CGAffineTransform* m;
        void Move(CGPoint p) { path.MoveTo(Apply(m, p)); }
        void Curve(CGPoint c1, CGPoint c2, CGPoint p) { path.CurveTo(Apply(m, c1), Apply(m, c2), Apply(m, p)); }
        void Close() { path.Close(); }
    };
    EllipseCurves(rect, Sink{path, m});
}

void AddRect(PathState& path, const CGAffineTransform* m, CGRect rect) {
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    path.MoveTo(Apply(m, {x, y}));
    path.LineTo(Apply(m, {x + w, y}));
    path.LineTo(Apply(m, {x + w, y + h}));
    path.LineTo(Apply(m, {x, y + h}));
    path.Close();
}

void AddPath(PathState& to, const CGAffineTransform* m, const PathState& from) {
    const std::vector<PathElement> elements = from.elements;  // `from` may be `to`
    for (const PathElement& e : elements) {
        switch (e.type) {
            case PathElement::Move: to.MoveTo(Apply(m, e.points[0])); break;
            case PathElement::Line: to.LineTo(Apply(m, e.points[0])); break;
            case PathElement::Quad: to.QuadTo(Apply(m, e.points[0]), Apply(m, e.points[1])); break;
            case PathElement::Curve: to.CurveTo(Apply(m, e.points[0]), Apply(m, e.points[1]), Apply(m, e.points[2])); break;
            case PathElement::Close: to.Close(); break;
        }
    }
}

void AddArcToPoint(PathState& path, const CGAffineTransform* m, CGPoint p1, CGPoint p2, double r,
                   ArcQuality quality) {
    CGPoint p0 = p1;
    if (path.hasCurrent) {
        p0 = path.current;
        CGAffineTransform inverse{};
        if (m != nullptr) {
            // Through a transform that flattens the plane, the lines have
            // no angle to round.
            if (!InverseOf(*m, inverse)) return path.LineTo(Apply(m, p1));
            p0 = Apply(&inverse, p0);
        }
    } else {
        path.MoveTo(Apply(m, p1));
    }
    // The circle of radius r tangent to the lines p0-p1 and p1-p2.
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
    if (!(r > 0) || !(la > 0) || !(lb > 0) || cross == 0 || !Finite(la, lb, cross, dot)) {
        path.LineTo(Apply(m, p1));
        return;
    }
    // Half the angle between the lines, from its sine and cosine both: a
    // cosine alone rounds to 1 for lines a hair from parallel.
    const double half = std::atan2(std::abs(cross), dot) / 2;
    const double dist = r / std::tan(half);
    const double uax = ax / la, uay = ay / la, ubx = bx / lb, uby = by / lb;
    const CGPoint t0{p1.x + uax * dist, p1.y + uay * dist};
    const CGPoint t1{p1.x + ubx * dist, p1.y + uby * dist};
    // The centre lies r from each tangent point, across the line from p2's
    // side; the angles are those of the normals themselves, not of
    // differences of far points.
    const double side = cross > 0 ? 1 : -1;
    const CGPoint c{t0.x - uay * r * side, t0.y + uax * r * side};
    const double a0 = std::atan2(-uax * side, uay * side);
    const double a1 = std::atan2(ubx * side, -uby * side);
    if (!Finite(t0) || !Finite(t1) || !Finite(c)) {
        path.LineTo(Apply(m, p1));
        return;
    }
    path.LineTo(Apply(m, t0));
    AddArc(path, m, c.x, c.y, r, a0, a1, cross > 0, quality);
}

CGRect PathBounds(const PathState& path, const CGAffineTransform* m) {
    if (path.elements.empty()) return CGRectNull;
    const Walk walk(path, m, 0);
    if (!walk.Ok()) return CGRectNull;
    Bounder bounds;
    walk.Segments(bounds, false);
    if (!bounds.any) return CGRectNull;
    const double x1 = walk.Unscaled(bounds.x1), y1 = walk.Unscaled(bounds.y1);
    const double x2 = walk.Unscaled(bounds.x2), y2 = walk.Unscaled(bounds.y2);
    const CGRect rect{{x1, y1}, {x2 - x1, y2 - y1}};
    return Finite(rect) ? rect : CGRectNull;
}

bool FillContains(const PathState& path, const CGAffineTransform* m, CGPoint point, bool evenOdd) {
    CGAffineTransform inverse;
    if (path.elements.empty() || !Finite(point) || (m != nullptr && !InverseOf(*m, inverse))) return false;
    const Walk walk(path, m, std::max(std::abs(point.x), std::abs(point.y)));
    if (!walk.Ok()) return false;
    Winder winder{walk.Scaled(point)};
    walk.Segments(winder, true);
    if (winder.onEdge) return true;
    return evenOdd ? (winder.winding % 2) != 0 : winder.winding != 0;
}

}  // namespace platform::cg
