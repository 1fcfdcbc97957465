// The outline of a stroke as a path: cairo strokes only to pixels, so the
// outline is computed here, in user space (where the pen is), to cover what
// cairo's own stroke paints. Curves are flattened as cairo flattens them (at
// the context's tolerance, in device space) and keep their tangents. The
// stroke is cut into simple pieces: for each flattened stretch its body,
// offset along the directions at its two ends (the curve's own tangents
// inside a curve, so that the outline stays smooth there, as cairo's pen
// does), a join where the path has a corner (the miter's triangle, the
// bevel's, or a round join's wedge on the outer side), a cap at each open
// end (half a disc beyond the end for round caps). Clipper unites the
// pieces, neighbours first: the union's polygons, with holes wound the
// other way, fill under the non-zero rule exactly where the stroke paints
// (and so do the pieces side by side, which is what is left where no union
// can be made in reasonable time).
//
// Written here rather than taken from FreeType's stroker (FT_Stroker) or
// Clipper's offsetting, which both exist: neither dashes, FreeType works in
// 26.6 fixed point and closes inner corners through the intersection of the
// offset lines (cairo through the corner itself), and Clipper squares off a
// miter past its limit where cairo bevels it. Where a dash meets a corner,
// or has no length, cairo paints in ways of its own (and a dashed path of
// horizontal and vertical lines goes through a second stroker of cairo's,
// with ways of its own again); the walk below follows both, as measured
// against cairo. Three of cairo's ways are not followed, on purpose: the
// miter limit is judged in user space (cairo judges it in device space when
// it strokes a path without dashes, which differs under skew or uneven
// scale), what the pen sweeps where it is wider than a curve's radius is
// filled (the outline that cairo traces winds back on itself there and
// leaves holes), and a dash of no length with butt caps has no outline
// (cairo paints slivers of its joins across curves). cairo's stroker for
// dashes does the first two as the platform does.
#include <clipper.hpp>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cg/Clipping.h"
#include "platform/cg/Context.h"
#include "platform/cg/Drawing.h"
#include "platform/cg/Paths.h"

namespace platform::cg {

namespace {

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Length(Vec a) { return std::hypot(a.x, a.y); }
// The normal on the left of a direction.
Vec Left(Vec u) { return {-u.y, u.x}; }

bool operator==(Vec a, Vec b) { return a.x == b.x && a.y == b.y; }

// The direction of a vector that is not zero: scaled by its largest
// co-ordinate first, so that one of 5e-324 (whose length's inverse
// overflows) or 1e308 still has one.
Vec Unit(Vec v) {
    const double most = std::max(std::abs(v.x), std::abs(v.y));
    v = v * (1 / most);
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) v = {v.x / most, v.y / most};
    return v * (1 / Length(v));
}
Vec UnitOf(Vec a, Vec b) { return Unit(b - a); }

// A stretch of a subpath between two points of the flattened path, and the
// directions of travel at its ends: the chord's for a line, the curve's
// tangents for a piece of a curve.
struct Edge {
    Vec a, b;
    Vec ta, tb;           // unit vectors
    bool smooth = false;  // a is inside a curve (no corner there)

    Vec Chord() const { return UnitOf(a, b); }
};

// One subpath of the path, flattened.
struct Subpath {
    std::vector<Edge> edges;
    Vec start;
    int elements = 0;  // lines and curves drawn, those of no length included
    bool closed = false;
};

// --- flattening, as cairo flattens ---

// cairo keeps a path in device space, in fixed point of 8 fractional bits,
// and flattens its curves there by halving them until their control points
// lie within the tolerance of the chord. The same halvings in the same
// integers give the same points: a dash shorter than a pixel falls on the
// same side of a flattening point as in cairo's stroke, and its join there
// with it.
struct Fixed {
    int64_t x = 0, y = 0;
};
bool operator==(Fixed a, Fixed b) { return a.x == b.x && a.y == b.y; }
Fixed operator-(Fixed a, Fixed b) { return {a.x - b.x, a.y - b.y}; }
Fixed HalfWay(Fixed a, Fixed b) { return {a.x + ((b.x - a.x) >> 1), a.y + ((b.y - a.y) >> 1)}; }
Vec Pixels(Fixed f) { return {static_cast<double>(f.x) / 256, static_cast<double>(f.y) / 256}; }

class PathSpace {
public:
    PathSpace(const cairo_matrix_t& ctm, const cairo_matrix_t& inverse) : ctm_(ctm), inverse_(inverse) {}

    Fixed ToFixed(Vec user) const {
        double x = user.x, y = user.y;
        cairo_matrix_transform_point(&ctm_, &x, &y);
        // The outline's path lies within a billion pixels; this keeps a
        // rounding past it within what the integers hold.
        constexpr double kMost = 0x1p60;
        return {std::llround(std::clamp(x * 256, -kMost, kMost)), std::llround(std::clamp(y * 256, -kMost, kMost))};
    }
    Vec ToUser(Fixed p) const {
        double x = static_cast<double>(p.x) / 256, y = static_cast<double>(p.y) / 256;
        cairo_matrix_transform_point(&inverse_, &x, &y);
        return {x, y};
    }
    // The direction in user space of a vector in device space.
    Vec Direction(Fixed v) const {
        double x = static_cast<double>(v.x), y = static_cast<double>(v.y);
        cairo_matrix_transform_distance(&inverse_, &x, &y);
        return Unit(Vec{x, y});
    }

private:
    cairo_matrix_t ctm_, inverse_;
};

// The square of the distance by which the control points stray from the
// chord, in device pixels: cairo's measure for splitting a curve.
double ErrorSquared(Fixed a, Fixed b, Fixed c, Fixed d) {
    const Vec chord = Pixels(d - a);
    auto away = [&](Vec p) {
        if (chord.x == 0 && chord.y == 0) return Dot(p, p);
        const double v = Dot(chord, chord), u = Dot(p, chord);
        const Vec q = u <= 0 ? p : u >= v ? p - chord : p - chord * (u / v);
        return Dot(q, q);
    };
    return std::max(away(Pixels(b - a)), away(Pixels(c - a)));
}

// The first of the vectors that is not zero; zero when none is.
Fixed FirstOf(std::initializer_list<Fixed> vectors) {
    for (const Fixed& v : vectors) {
        if (!(v == Fixed{})) return v;
    }
    return {};
}

// A curve needs no more halvings than the bits of its co-ordinates.
constexpr int kMaxDepth = 64;

// What can show of the outline: the surface (in cairo's device pixels) and
// how far the pen reaches from the path. The outline's edges lie that far
// from a piece of a curve; where they lie off the surface, the piece is
// flattened within a tolerance that grows with their distance from it (a
// 1024th of it): an arc of radius 1e9 needs 200,000 pieces at a tenth of a
// pixel, all but a few of them where no pixel shows them, and under a pen
// far wider than the surface no edge comes near it at all.
struct Sight {
    double width = 0, height = 0, reach = 0;
    double Away(Fixed a, Fixed b, Fixed c, Fixed d) const {
        return Away(static_cast<double>(std::min({a.x, b.x, c.x, d.x})) / 256,
                    static_cast<double>(std::min({a.y, b.y, c.y, d.y})) / 256,
                    static_cast<double>(std::max({a.x, b.x, c.x, d.x})) / 256,
                    static_cast<double>(std::max({a.y, b.y, c.y, d.y})) / 256);
    }
    // The same for what lies within a box of device pixels.
    double Away(double x1, double y1, double x2, double y2) const {
        // The nearest and the farthest the box and the surface lie apart.
        const double nearest = std::hypot(std::max({0.0, -x2, x1 - width}), std::max({0.0, -y2, y1 - height}));
        const double farthest = std::hypot(std::max(x2, width) - std::min(x1, 0.0), std::max(y2, height) - std::min(y1, 0.0));
        const double away = std::max({0.0, nearest - reach, reach - farthest});
        // A pen or a box past what doubles hold lies farther than any
        // distance (the largest double stands for it); only where both
        // are is the distance unknown.
        return std::isnan(away) ? 0 : std::min(away, kFarthest);
    }
    static constexpr double kFarthest = std::numeric_limits<double>::max();
};

struct Flattener {
    double toleranceSquared;
    std::vector<Fixed> points;
    std::vector<Fixed> slopes;  // the direction of travel at each point, in device space
    // Halvings left for the whole path: a curve millions of pixels long
    // would need millions of pieces; past the budget they grow coarser.
    size_t* budget;
    const Sight* sight;

    // Halves the curve until it is within the tolerance of its chord, and
    // adds the start of each flat piece with the curve's direction there.
    void Split(Fixed a, Fixed b, Fixed c, Fixed d, int depth) {
        const double away = sight != nullptr ? sight->Away(a, b, c, d) / 1024 : 0;
        if (depth >= kMaxDepth || *budget == 0 ||
            ErrorSquared(a, b, c, d) < std::max(toleranceSquared, away * away)) {
            if (!(a == points.back())) {
                points.push_back(a);
                slopes.push_back(FirstOf({b - a, c - a, d - a}));
            }
            return;
        }
        --*budget;
        const Fixed ab = HalfWay(a, b), bc = HalfWay(b, c), cd = HalfWay(c, d);
        const Fixed abbc = HalfWay(ab, bc), bccd = HalfWay(bc, cd), middle = HalfWay(abbc, bccd);
        Split(a, ab, abbc, middle, depth + 1);
        Split(middle, bccd, cd, d, depth + 1);
    }
};

// The subpaths of cairo's path, curves flattened at the tolerance (in
// device pixels).
std::vector<Subpath> Subpaths(const cairo_path_t& path, const PathSpace& device, double tolerance,
                              const Sight* sight) {
    std::vector<Subpath> subpaths;
    size_t budget = size_t{1} << 20;
    Vec current;
    auto line = [&](Vec p) {
        Subpath& s = subpaths.back();
        ++s.elements;
        if (!(p == current)) {
            const Vec u = UnitOf(current, p);
            s.edges.push_back({current, p, u, u});
        }
        current = p;
    };
    for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t* data = &path.data[i];
        auto point = [&](int k) { return Vec{data[k].point.x, data[k].point.y}; };
        if (subpaths.empty() && data->header.type != CAIRO_PATH_MOVE_TO) {
            subpaths.push_back({});
            current = {};
        }
        switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                current = point(1);
                subpaths.push_back({{}, current});
                break;
            case CAIRO_PATH_LINE_TO: line(point(1)); break;
            case CAIRO_PATH_CURVE_TO: {
                const Fixed a = device.ToFixed(current), b = device.ToFixed(point(1)), c = device.ToFixed(point(2)),
                            d = device.ToFixed(point(3));
                if (a == b && c == d) {  // a straight line, as cairo takes it
                    line(point(3));
                    break;
                }
                Flattener f{tolerance * tolerance, {a}, {FirstOf({b - a, c - a, d - a})}, &budget, sight};
                f.Split(a, b, c, d, 0);
                // The end, with the direction arriving there.
                f.points.push_back(d);
                f.slopes.push_back(FirstOf({d - c, d - b, d - a}));
                Subpath& s = subpaths.back();
                ++s.elements;
                Vec from = current;
                bool smooth = false;
                for (size_t k = 1; k < f.points.size(); ++k) {
                    const Vec to = k + 1 == f.points.size() ? point(3) : device.ToUser(f.points[k]);
                    if (from == to) continue;
                    // A piece of no length in fixed point has no direction
                    // of its own: its chord's.
                    auto direction = [&](Fixed slope) {
                        return slope == Fixed{} ? UnitOf(from, to) : device.Direction(slope);
                    };
                    s.edges.push_back({from, to, direction(f.slopes[k - 1]), direction(f.slopes[k]), smooth});
                    smooth = true;
                    from = to;
                }
                current = point(3);
                break;
            }
            case CAIRO_PATH_CLOSE_PATH: {
                Subpath& s = subpaths.back();
                if (!(current == s.start)) line(s.start);
                s.closed = true;
                // cairo moves to the subpath's start after a close.
                current = s.start;
                subpaths.push_back({{}, current});
                break;
            }
        }
    }
    return subpaths;
}

// --- dashes ---

// Where a walk along a subpath stands in the dash pattern, started as cairo
// starts it. A dash whose remainder falls under cairo's fixed-point error
// (1/512) ends there, as cairo ends it: a dash that ends a hair short of a
// corner ends at the corner.
class DashWalk {
public:
    DashWalk(std::vector<double> dashes, double offset) : dashes_(std::move(dashes)) {
        double period = 0;
        for (double d : dashes_) period += d;
        if (dashes_.size() % 2 != 0) period *= 2;  // an odd pattern alternates on two rounds
        double skip = std::fmod(offset, period);
        if (skip < 0) skip += period;
        while (skip > 0 && skip >= dashes_[index_]) {
            skip -= dashes_[index_];
            Next();
        }
        left_ = dashes_[index_] - skip;
        startsOn_ = on_;
    }

    bool On() const { return on_; }
    bool StartsOn() const { return startsOn_; }
    double Left() const { return left_; }

    void Step(double length) {
        left_ -= length;
        if (left_ < 1.0 / 512) {
            Next();
            left_ += dashes_[index_];
        }
    }

private:
    void Next() {
        index_ = (index_ + 1) % dashes_.size();
        on_ = !on_;
    }

    std::vector<double> dashes_;
    size_t index_ = 0;
    bool on_ = true, startsOn_ = true;
    double left_ = 0;
};

// How a dashed stroke turns at a point of the path that a dash runs
// through: the direction arriving there and the one leaving (a curve's
// tangents where a curve ends or starts, the chords' directions otherwise),
// or inside a curve, where the chords meet in a round join whatever the pen.
struct Turn {
    Vec before, after;
    bool smooth = false;
};

// A stretch of a dashed stroke: its points and the direction of each
// segment between them (the chords'). A segment may have no length and
// keep a direction all the same (a dash of no length, or where a dash
// starts right at a corner): its caps and joins follow that direction, as
// in cairo's stroker. A dash that starts where its subpath starts, or ends
// where it ends, is capped along the path's own direction there (a curve's
// tangent).
struct Piece {
    std::vector<Vec> points;
    std::vector<Vec> units;  // units[k] leads from points[k] on; the last back to points[0] when closed
    std::vector<Turn> turns;  // turns[k] at points[k + 1]; when closed, the last at points[0]
    Vec startCap, endCap;     // the directions of travel at the two ends
    bool closed = false;

    void Start(Vec p) {
        points = {p};
        units.clear();
        turns.clear();
    }
    void To(Vec p, Vec unit) {
        points.push_back(p);
        units.push_back(unit);
    }
};

// A stretch that a dash covers on one segment of the path, from a to b
// along the segment's direction; atCorner when it reaches the segment's end.
struct DashRun {
    Vec a, b, unit;
    bool atCorner = false;
};

// At most about this many dashes in all: each takes half a kilobyte and
// about ten microseconds from its walk to its place in the outline, and
// as much again when the outline is filled (200,000 wide ones took 1.6 s,
// 50,000 with round caps 0.7 s, and ten times that under the sanitizers).
constexpr size_t kMaxDashRuns = 20000;

// A pattern that would cut the path into more than kMaxDashRuns dashes (a
// fine pattern along a long path) is stroked as a coarser pattern of two
// dashes that covers the same share of the path, as cairo draws a pattern
// finer than its tolerance. The whole path is stroked in bounded time and
// memory; the dashes past the budget were left out, and the path's end
// went bare.

Turn TurnBetween(const Edge& in, const Edge& out) { return {in.tb, out.ta, out.smooth}; }

// A subpath with length cut by the dash pattern as cairo's strokers cut it:
// `pieces` gets the stretches that its general stroker joins and caps,
// `runs` the dashes segment by segment, for its stroker of axis-aligned
// paths. A dash that starts exactly at a corner starts with no length
// along the segment before it (joined there, capped along it); one that
// starts exactly where an open path ends is a dash of no length; a closed
// subpath that starts and ends on a dash joins the two there.
void Dash(const Subpath& path, DashWalk walk, size_t& runBudget, std::vector<Piece>& pieces,
          std::vector<DashRun>& runs) {
    const std::vector<Edge>& edges = path.edges;
    Piece current;
    bool hasCurrent = false;  // a piece that goes on into the next segment when the dash does
    bool currentIsFirst = false;
    std::optional<size_t> first;  // the piece that starts the subpath on a dash, once ended
    auto finish = [&] {
        if (currentIsFirst) first = pieces.size();
        currentIsFirst = false;
        current.endCap = current.units.back();
        pieces.push_back(std::move(current));
        current = {};
        hasCurrent = false;
    };
    for (size_t k = 0; k < edges.size(); ++k) {
        const Edge& edge = edges[k];
        const Vec a = edge.a, b = edge.b;
        const double length = Length(b - a);
        const Vec unit = edge.Chord();
        double remain = length;
        Vec from = a;
        while (remain > 0) {
            const double step = std::min(walk.Left(), remain);
            remain -= step;
            const Vec to = remain > 0 ? a + unit * (length - remain) : b;
            if (walk.On()) {
                if (runBudget == 0) return;
                --runBudget;
                runs.push_back({from, to, unit, !(remain > 0)});
                if (!hasCurrent) {
                    current.Start(from);
                    currentIsFirst = walk.StartsOn() && k == 0 && from == a;
                    current.startCap = currentIsFirst ? edge.ta : unit;
                } else {
                    current.turns.push_back(TurnBetween(edges[k - 1], edge));
                }
                current.To(to, unit);
                if (remain > 0) {
                    finish();
                } else {
                    hasCurrent = true;
                }
            } else if (hasCurrent) {
                finish();
            }
            walk.Step(step);
            from = to;
        }
        if (walk.On() && !hasCurrent) {
            // The dash turns on right at the segment's end.
            if (runBudget == 0) return;
            --runBudget;
            runs.push_back({b, b, unit, true});
            current.Start(b);
            current.startCap = unit;
            current.To(b, unit);
            hasCurrent = true;
        }
    }
    if (!hasCurrent) return;
    if (path.closed && currentIsFirst) {
        // On the whole way round: the closed subpath itself.
        current.points.pop_back();
        current.turns.push_back(TurnBetween(edges.back(), edges.front()));
        current.closed = true;
        pieces.push_back(std::move(current));
    } else if (path.closed && first) {
        // On across the start: one piece, joined there.
        Piece& start = pieces[*first];
        current.turns.push_back(TurnBetween(edges.back(), edges.front()));
        current.points.insert(current.points.end(), start.points.begin() + 1, start.points.end());
        current.units.insert(current.units.end(), start.units.begin(), start.units.end());
        current.turns.insert(current.turns.end(), start.turns.begin(), start.turns.end());
        current.endCap = start.endCap;
        start = std::move(current);
    } else {
        finish();
        // Up to where an open subpath ends: capped along its last direction.
        if (!path.closed) pieces.back().endCap = edges.back().tb;
    }
}

// --- the pieces and their union ---

class Outline {
public:
    // `sight` and `device` (user space to cairo's device pixels) set where
    // round pieces may be coarse: where their edge lies off the surface.
    Outline(double halfWidth, double scale, double tolerance, cairo_line_cap_t cap, cairo_line_join_t join,
            double miterLimit, const Sight& sight, const cairo_matrix_t& device)
        : half_(halfWidth), scale_(scale), cap_(cap), join_(join), miterLimit_(miterLimit), tolerance_(tolerance),
          sight_(sight), device_(device), stretch_(MajorAxis(device.xx, device.yx, device.xy, device.yy)) {
        // Points of a round piece no farther apart than keeps the arc
        // within the tolerance of the circle: half the angle between them
        // has the cosine 1 - tolerance / radius.
        step_ = tolerance < half_ ? 2 * std::acos(1 - tolerance / half_) : M_PI / 2;
        step_ = std::clamp(step_, M_PI / 256, M_PI / 2);
        // Inside a curve, a turn between two points after which the chord
        // between the offset points strays farther than that from the
        // circle gets a round piece too, as in cairo's stroker.
        cuspCosine_ = std::cos(step_);
    }

    double Half() const { return half_; }
    bool ButtCaps() const { return cap_ == CAIRO_LINE_CAP_BUTT; }

    ClipperLib::IntPoint At(Vec p) const {
        return {static_cast<ClipperLib::cInt>(std::llround(p.x * scale_)),
                static_cast<ClipperLib::cInt>(std::llround(p.y * scale_))};
    }

    // A convex or simple polygon; every piece counts once under the non-zero
    // rule: one orientation. What reaches past the integers' range (the tip
    // of a miter with a limit far beyond the pen) is cut off there.
    void Polygon(std::initializer_list<Vec> points) { Polygon(points.begin(), points.end()); }
    template <class It>
    void Polygon(It begin, It end) {
        const double range = kRange / scale_;
        // A point no double holds has no place: the piece is left out.
        if (!std::all_of(begin, end, [](Vec p) { return std::isfinite(p.x) && std::isfinite(p.y); })) return;
        if (!std::all_of(begin, end, [&](Vec p) { return std::abs(p.x) <= range && std::abs(p.y) <= range; })) {
            const std::vector<Vec> clipped = ClipToSquare(std::vector<Vec>(begin, end), range, true);
            return AddPiece(clipped.begin(), clipped.end());
        }
        AddPiece(begin, end);
    }
    template <class It>
    void AddPiece(It begin, It end) {
        ClipperLib::Path path;
        for (It p = begin; p != end; ++p) {
            const ClipperLib::IntPoint q = At(*p);
            if (path.empty() || !(q == path.back())) path.push_back(q);
        }
        while (path.size() > 1 && path.back() == path.front()) path.pop_back();
        if (path.size() < 3) return;
        const double area = ClipperLib::Area(path);
        if (area == 0) return;
        if (area < 0) ClipperLib::ReversePath(path);
        vertices_ += path.size();
        pieces_.push_back(std::move(path));
    }

    // The pen's sector round v from the outer normal of the direction `in`
    // to that of `out` (the normals on the side away from the turn; a turn
    // back sweeps through `in` itself).
    void Wedge(Vec v, Vec in, Vec out) {
        const double turn = Cross(in, out), along = Dot(in, out);
        // No turn, or directions that are no numbers (a CTM stretching by
        // 1.8e308 leaves some): no wedge.
        if ((turn == 0 && along > 0) || !std::isfinite(turn) || !std::isfinite(along)) return;
        // A turn to the left has its outer side on the right, whose normal
        // turns counter-clockwise with the direction.
        const bool left = turn >= 0;
        const Vec o1 = left ? Left(in) * -1 : Left(in);
        const double sweep = std::atan2(std::abs(turn), along) * (left ? 1 : -1);
        // Past a million points, round pieces are drawn coarsely (an eighth
        // of a turn a side): a pattern of a hundred thousand dashes with a
        // pen thousands of tolerances wide would take hundreds of millions.
        constexpr size_t kFinePoints = 1000000;
        double step = vertices_ < kFinePoints ? step_ : std::max(step_, M_PI / 4);
        // Off the surface, within a tolerance that grows with the distance
        // (as curves are flattened there).
        double x = v.x, y = v.y;
        cairo_matrix_transform_point(&device_, &x, &y);
        // In user units; edges farther than any distance take the coarsest
        // step (under a stretch no double holds, the division would bring
        // them back to the finest).
        const double device = sight_.Away(x, y, x, y);
        const double away = device == Sight::kFarthest ? half_ : device / 1024 / stretch_;
        if (away > tolerance_) {
            step = std::max(step, away < half_ ? 2 * std::acos(1 - away / half_) : M_PI / 2);
            step = std::min(step, M_PI / 2);
        }
        const int count = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / step)));
        const double start = std::atan2(o1.y, o1.x);
        scratch_.assign(1, v);
        for (int i = 0; i <= count; ++i) {
            const double angle = start + sweep * i / count;
            scratch_.push_back(v + Vec{std::cos(angle), std::sin(angle)} * half_);
        }
        Polygon(scratch_.begin(), scratch_.end());
    }

    // The body of a stretch between the offsets along the directions at its
    // two ends; each side between the path and its offset, cut in two
    // triangles where the offsets cross (the pen wider than the curve's
    // radius there).
    void Body(const Edge& e) {
        if (e.ta == e.tb) {
            const Vec n = Left(e.ta) * half_;
            Polygon({e.a + n, e.b + n, e.b - n, e.a - n});
            return;
        }
        for (const double side : {half_, -half_}) {
            const Vec pa = e.a + Left(e.ta) * side, pb = e.b + Left(e.tb) * side;
            if (Crossing(e.a, pa, e.b, pb) || Crossing(pa, pb, e.b, e.a)) {
                // The offset folds back: the pen is wider than the curve's
                // radius here.
                Polygon({e.a, pa, pb});
                Polygon({e.a, pb, e.b});
            } else {
                Polygon({e.a, pa, pb, e.b});
            }
        }
        if (Dot(e.ta, e.tb) < cuspCosine_) Wedge(e.a, e.ta, e.tb);
    }

    // The join at v between the direction `in` and the direction `out`.
    void Join(Vec v, Vec in, Vec out, cairo_line_join_t join) {
        const double turn = Cross(in, out);
        if (std::abs(turn) < 1e-12 && Dot(in, out) > 0) return;  // straight on
        if (join == CAIRO_LINE_JOIN_ROUND) return Wedge(v, in, out);
        // The outer side: right of a left turn, left of a right turn.
        const double side = turn > 0 ? -1 : 1;
        const Vec o1 = Left(in) * side, o2 = Left(out) * side;
        const Vec p1 = v + o1 * half_, p2 = v + o2 * half_;
        const Vec sum = o1 + o2;
        const double sumLength = Length(sum);
        // The miter's length over the width is 1 / sin(angle / 2) = 2 / |o1 + o2|.
        if (join == CAIRO_LINE_JOIN_MITER && sumLength > 0 && 2 / sumLength <= miterLimit_) {
            const double reach = 2 * half_ / sumLength;
            const double far = 2 * kRange / scale_;
            if (reach <= far) {
                Polygon({v, p1, sum * (reach / sumLength) + v, p2});
            } else {
                // A tip past the range: its sides, from each offset point
                // towards the tip, followed to twice the range.
                const Vec u = sum * (1 / sumLength);
                const Vec d1 = u - o1 * (half_ / reach), d2 = u - o2 * (half_ / reach);
                Polygon({v, p1, p1 + d1 * (far / Length(d1)), p2 + d2 * (far / Length(d2)), p2});
            }
        } else {
            Polygon({v, p1, p2});
        }
    }
    void Join(Vec v, Vec in, Vec out) { Join(v, in, out, join_); }

    // The cap at the end p of a stretch that leaves along `direction`.
    void Cap(Vec p, Vec direction) {
        if (cap_ == CAIRO_LINE_CAP_ROUND) {
            Wedge(p, direction, direction * -1);
        } else if (cap_ == CAIRO_LINE_CAP_SQUARE) {
            const Vec d = direction * half_, n = Left(direction) * half_;
            Polygon({p + n, p + n + d, p - n + d, p - n});
        }
    }

    // A disc of the pen's radius round p.
    void Disc(Vec p) {
        Wedge(p, {1, 0}, {-1, 0});
        Wedge(p, {-1, 0}, {1, 0});
    }

    // The union, in time that grows with the number of pieces times its
    // logarithm where the pieces lie along the path: one sweep of Clipper's
    // over thousands of pieces that overlap (fine dashes) or share a line
    // takes time of their number cubed (800 pieces half a second, 1,600
    // four seconds), so neighbours are united in small groups first and the
    // groups' unions then two by two, each without the points that lie on
    // a straight edge of it (within Clipper's unit), which keeps the union
    // of pieces along a line as small as its outline. The pieces are given
    // up to it.
    ClipperLib::Paths Union() { return Unite(0, pieces_.size()).paths; }

private:
    static bool Crossing(Vec a, Vec b, Vec c, Vec d) {
        const double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
        const double d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
        return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
    }

    // Clipper sweeps a scan line along y, and its time grows with the
    // number of edges under the line times the number of lines: pieces side
    // by side across it (a row of dashes along a level line, 8,000 of them:
    // a second and more, growing with their number squared) are all under
    // it at once. So the pieces are first turned so that they spread along
    // y: by the integer matrix (a -b; b a), a turn and an enlargement by
    // |(a, b)|, which takes the grid's points onto the grid and back
    // exactly (only the crossings that Clipper makes are rounded on the way
    // back, within a unit). The union is made only when its time is within
    // what is left of the budget.
    std::optional<ClipperLib::Paths> ClipperUnion(ClipperLib::Paths paths) {
        // The direction in which the pieces lie spread most: the principal
        // axis of their centres (of the vertices, for one piece alone).
        std::vector<Vec> points;
        for (const ClipperLib::Path& path : paths) {
            Vec centre;
            for (const ClipperLib::IntPoint& p : path) {
                const Vec q{static_cast<double>(p.X), static_cast<double>(p.Y)};
                if (paths.size() == 1) points.push_back(q);
                centre = centre + q * (1.0 / static_cast<double>(path.size()));
            }
            if (paths.size() > 1) points.push_back(centre);
        }
        Vec mean;
        for (const Vec& p : points) mean = mean + p * (1.0 / static_cast<double>(points.size()));
        double xx = 0, xy = 0, yy = 0;
        for (const Vec& p : points) {
            const Vec d = p - mean;
            xx += d.x * d.x, xy += d.x * d.y, yy += d.y * d.y;
        }
        const double turn = M_PI / 2 - 0.5 * std::atan2(2 * xy, xx - yy);
        constexpr double kTurnScale = 64;  // turns within a degree
        const ClipperLib::cInt a = std::llround(kTurnScale * std::cos(turn)),
                               b = std::llround(kTurnScale * std::sin(turn));
        // The edges' spans across the scan line, as they start and end.
        std::vector<std::pair<ClipperLib::cInt, int>> spans;
        for (ClipperLib::Path& path : paths) {
            for (ClipperLib::IntPoint& p : path) p = {a * p.X - b * p.Y, b * p.X + a * p.Y};
            for (size_t k = 0; k < path.size(); ++k) {
                const ClipperLib::cInt y1 = path[k].Y, y2 = path[(k + 1) % path.size()].Y;
                spans.push_back({std::min(y1, y2), 1});
                spans.push_back({std::max(y1, y2), -1});
            }
        }
        std::sort(spans.begin(), spans.end());
        int across = 0, most = 0;
        for (const auto& span : spans) most = std::max(most, across += span.second);
        // Its time: the edges times the most under the scan line, and times
        // the polygons (each polygon that it joins to another it walks
        // round, to find their lowest point), and the edges' own, which
        // counts as 64.
        const double edges = static_cast<double>(spans.size() / 2);
        double work = edges * (most + static_cast<double>(paths.size()) + 64);
        work += MeetingWork(paths, most, budget_ - work);
        if (work > budget_) {
            budget_ = 0;  // no more unions are tried
            return std::nullopt;
        }
        budget_ -= work;

        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths united;
        clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        // Back, rounded to the nearest point of the grid.
        const __int128 norm = static_cast<__int128>(a) * a + static_cast<__int128>(b) * b;
        auto back = [&](__int128 v) {
            return static_cast<ClipperLib::cInt>(v >= 0 ? (v + norm / 2) / norm : -((-v + norm / 2) / norm));
        };
        for (ClipperLib::Path& path : united) {
            for (ClipperLib::IntPoint& p : path) {
                const __int128 x = p.X, y = p.Y;
                p = {back(a * x + b * y), back(a * y - b * x)};
            }
        }
        ClipperLib::CleanPolygons(united);
        united.erase(std::remove_if(united.begin(), united.end(), [](const ClipperLib::Path& path) { return path.size() < 3; }),
                     united.end());
        return united;
    }

    // The time of the pairs of polygons whose boxes meet: each crossing of
    // two of them can start a polygon of the union, for which Clipper walks
    // the `across` edges under its scan line (a row of 600 dashes across
    // another, at the corner of a square, leaves a lattice of 359,401
    // holes: 5.6 s for one union whose edges alone counted for a sixth of
    // a second). A pair looked at counts one; past `limit`, the count
    // stops and answers infinity.
    static double MeetingWork(const ClipperLib::Paths& paths, int across, double limit) {
        std::vector<Box> boxes;
        boxes.reserve(paths.size());
        for (const ClipperLib::Path& path : paths) {
            if (path.empty()) continue;
            boxes.emplace_back().Add(path);
        }
        std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.bottom < b.bottom; });
        double work = 0;
        std::vector<Box> open;  // those the scan line is still within
        for (const Box& e : boxes) {
            std::erase_if(open, [&](const Box& o) { return o.top < e.bottom; });
            for (const Box& o : open) {
                if (o.Meets(e)) work += across;
            }
            work += static_cast<double>(open.size()) + 1;
            if (work > limit) return std::numeric_limits<double>::infinity();
            open.push_back(e);
        }
        return work;
    }

    // The union of a set of pieces, or when it cannot be made in time, the
    // pieces side by side (which fill under the non-zero rule just as their
    // union does).
    struct United {
        ClipperLib::Paths paths;
        bool whole = true;  // one union; false when side by side
    };
    static size_t Vertices(const ClipperLib::Paths& paths) {
        size_t vertices = 0;
        for (const ClipperLib::Path& path : paths) vertices += path.size();
        return vertices;
    }
    // Pieces wider than the path's curves by thousands of times, or long
    // dashes across a path that curves, cross one another everywhere: the
    // union of such a tangle has as many pieces as crossings (cairo paints
    // them only within its surface) and takes time of their number squared.
    // A union that comes out larger than its pieces went in marks a tangle,
    // after which no more unions are tried.
    United UniteOrLeave(ClipperLib::Paths paths) {
        if (paths.size() < 2) return {std::move(paths), true};  // a piece is its own union
        if (tangled_ || budget_ <= 0) return {std::move(paths), false};
        const size_t in = Vertices(paths);
        std::optional<ClipperLib::Paths> united = ClipperUnion(paths);
        if (!united) return {std::move(paths), false};
        if (Vertices(*united) > in + in / 2 + 64) {
            tangled_ = true;
            return {std::move(paths), false};
        }
        return {std::move(*united), true};
    }

    struct Box {
        ClipperLib::cInt left = 0, bottom = 0, right = -1, top = -1;  // empty
        void Add(const ClipperLib::Path& path) {
            for (const ClipperLib::IntPoint& p : path) {
                if (right < left) {
                    left = right = p.X, bottom = top = p.Y;
                    continue;
                }
                left = std::min(left, p.X), right = std::max(right, p.X);
                bottom = std::min(bottom, p.Y), top = std::max(top, p.Y);
            }
        }
        bool Meets(const Box& o) const {
            return left <= o.right && o.left <= right && bottom <= o.top && o.bottom <= top;
        }
    };

    // Neighbours along the path first, sixteen at a time, then the unions
    // two by two. Of two unions, only the polygons that reach into the
    // other's bounds can meet one of its polygons: the rest go past Clipper
    // (along a line of dashes, all but those where the two halves meet). A
    // hole may go past while the polygon round it does not: it lies within
    // that polygon, wound the other way, and takes its place back in a later
    // union with it (a hole reaches into no bounds that its polygon does
    // not).
    United Unite(size_t begin, size_t end) {
        constexpr size_t kGroup = 16;
        if (end - begin <= kGroup) {
            return UniteOrLeave(ClipperLib::Paths(std::make_move_iterator(pieces_.begin() + static_cast<std::ptrdiff_t>(begin)),
                                                  std::make_move_iterator(pieces_.begin() + static_cast<std::ptrdiff_t>(end))));
        }
        const size_t middle = begin + (end - begin) / 2;
        United halves[2] = {Unite(begin, middle), Unite(middle, end)};
        ClipperLib::Paths apart;
        if (!halves[0].whole || !halves[1].whole) {
            for (United& half : halves) {
                apart.insert(apart.end(), std::make_move_iterator(half.paths.begin()),
                             std::make_move_iterator(half.paths.end()));
            }
            return {std::move(apart), false};
        }
        Box bounds[2];
        for (int k = 0; k < 2; ++k) {
            for (const ClipperLib::Path& path : halves[k].paths) bounds[k].Add(path);
        }
        ClipperLib::Paths meeting;
        for (int k = 0; k < 2; ++k) {
            for (ClipperLib::Path& path : halves[k].paths) {
                Box box;
                box.Add(path);
                (box.Meets(bounds[1 - k]) ? meeting : apart).push_back(std::move(path));
            }
        }
        United united = UniteOrLeave(std::move(meeting));
        united.paths.insert(united.paths.end(), std::make_move_iterator(apart.begin()),
                            std::make_move_iterator(apart.end()));
        return united;
    }

    // The integer co-ordinates a piece may have: twice those of the path and
    // pen (the scale keeps them within 2^43), turned for the union by up to
    // 91 times, still well within Clipper's 2^62.
    static constexpr double kRange = 0x1p44;

    double half_, scale_;
    cairo_line_cap_t cap_;
    cairo_line_join_t join_;
    double miterLimit_;
    double tolerance_;
    Sight sight_;
    cairo_matrix_t device_;
    double stretch_;
    double step_ = 0, cuspCosine_ = 1;
    size_t vertices_ = 0;
    // Clipper's time for all the unions, counted as edges times the most
    // under its scan line (measured: 1e8 is about a second, several under
    // the sanitizers; this is about a third); a union that would take more
    // than is left is not made, nor any after it.
    double budget_ = 3e7;
    bool tangled_ = false;
    std::vector<Vec> scratch_;
    ClipperLib::Paths pieces_;
};

// A subpath undashed: the body of each stretch, joins at its corners only,
// caps at the ends of an open one.
void StrokeSubpath(Outline& outline, const Subpath& path) {
    const std::vector<Edge>& e = path.edges;
    for (size_t k = 0; k < e.size(); ++k) {
        outline.Body(e[k]);
        if (k > 0 && !e[k].smooth) outline.Join(e[k].a, e[k - 1].tb, e[k].ta);
    }
    if (path.closed) {
        outline.Join(e.front().a, e.back().tb, e.front().ta);
    } else {
        outline.Cap(e.front().a, e.front().ta * -1);
        outline.Cap(e.back().b, e.back().tb);
    }
}

// A stretch of a dashed stroke, as cairo's stroker for dashes draws it: a
// rectangle along each chord, round joins between the chords of a curve,
// and where the path has a corner the pen's join between the directions
// arriving and leaving, with round joins between those and the chords.
void StrokePiece(Outline& outline, const Piece& piece) {
    const std::vector<Vec>& p = piece.points;
    const std::vector<Vec>& u = piece.units;
    if (u.empty()) return;
    // A dash of no length with butt caps has no area, wherever it lies
    // (cairo paints slivers of its joins across curves).
    if (outline.ButtCaps() && std::all_of(p.begin(), p.end(), [&](Vec q) { return q == p.front(); })) return;
    for (size_t k = 0; k < u.size(); ++k) {
        const Vec a = p[k], b = p[(k + 1) % p.size()];
        outline.Body(Edge{a, b, u[k], u[k]});
    }
    auto turn = [&](Vec v, Vec in, const Turn& t, Vec out) {
        if (t.smooth) return outline.Join(v, in, out, CAIRO_LINE_JOIN_ROUND);
        outline.Join(v, in, t.before, CAIRO_LINE_JOIN_ROUND);
        outline.Join(v, t.before, t.after);
        outline.Join(v, t.after, out, CAIRO_LINE_JOIN_ROUND);
    };
    for (size_t k = 1; k < u.size(); ++k) turn(p[k], u[k - 1], piece.turns[k - 1], u[k]);
    if (piece.closed) {
        turn(p.front(), u.back(), piece.turns.back(), u.front());
        return;
    }
    // A cap along a curve's tangent meets the chord in a round join.
    outline.Join(p.front(), piece.startCap, u.front(), CAIRO_LINE_JOIN_ROUND);
    outline.Join(p.back(), u.back(), piece.endCap, CAIRO_LINE_JOIN_ROUND);
    outline.Cap(p.front(), piece.startCap * -1);
    outline.Cap(p.back(), piece.endCap);
}

// What cairo's stroker for dashed paths of horizontal and vertical lines
// (mitred joins, butt or square caps, no rotation or shear) paints: a
// rectangle per run. Square caps lengthen each run by half the width at both
// ends, a run of no length included. With butt caps, a run that reaches a
// corner gets a quarter square past its end, on the side away from where the
// next run heads in device space (the corner's outer side when the dash goes
// on round it); the subpath's last run gets one only when the subpath is
// closed and starts on a dash.
void StrokeRuns(Outline& outline, const std::vector<DashRun>& runs, bool closed, bool startsOn,
                cairo_line_cap_t cap, const cairo_matrix_t& device) {
    const double half = outline.Half();
    for (size_t i = 0; i < runs.size(); ++i) {
        const DashRun& run = runs[i];
        const Vec across = Left(run.unit);
        if (cap == CAIRO_LINE_CAP_SQUARE) {
            const Vec a = run.a - run.unit * half, b = run.b + run.unit * half;
            outline.Polygon({a + across * half, b + across * half, b - across * half, a - across * half});
            continue;
        }
        outline.Body(Edge{run.a, run.b, run.unit, run.unit});
        if (!run.atCorner || (i + 1 == runs.size() && !(closed && startsOn))) continue;
        const DashRun& next = runs[(i + 1) % runs.size()];
        double dx = next.b.x - next.a.x, dy = next.b.y - next.a.y;
        cairo_matrix_transform_distance(&device, &dx, &dy);
        // The device axis across the run, and which way along it the corner
        // square lies, in user space.
        const bool horizontal = run.unit.y == 0;
        const double towards = (horizontal ? dy : dx) > 0 ? -1 : 1;
        const Vec side = horizontal ? Vec{0, device.yy < 0 ? -towards : towards}
                                    : Vec{device.xx < 0 ? -towards : towards, 0};
        const Vec end = run.b + run.unit * half;
        outline.Polygon({run.b, end, end + side * half, run.b + side * half});
    }
}

// Whether cairo strokes the path with its stroker for axis-aligned paths:
// the pen (mitred joins whose limit keeps right angles, butt or square
// caps), a CTM without rotation or shear, and a path of horizontal and
// vertical lines only, its closing lines included.
bool AxisAligned(const Pen& pen, const cairo_matrix_t& m, const cairo_path_t& path) {
    if (pen.join != CAIRO_LINE_JOIN_MITER || pen.miterLimit < std::sqrt(2.0) || pen.cap == CAIRO_LINE_CAP_ROUND ||
        m.xy != 0 || m.yx != 0) {
        return false;
    }
    bool aligned = true;
    Vec current, start;
    for (int i = 0; aligned && i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t* data = &path.data[i];
        switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                current = start = {data[1].point.x, data[1].point.y};
                break;
            case CAIRO_PATH_LINE_TO: {
                const Vec p{data[1].point.x, data[1].point.y};
                aligned = p.x == current.x || p.y == current.y;
                current = p;
                break;
            }
            case CAIRO_PATH_CLOSE_PATH:
                aligned = start.x == current.x || start.y == current.y;
                current = start;
                break;
            case CAIRO_PATH_CURVE_TO:
                aligned = false;
                break;
        }
    }
    return aligned;
}

// The path in user space as cairo would hand it out after taking it in:
// its points at cairo's device pixels in 24.8 fixed point (which sets the
// directions of short segments and where curves flatten, as in cairo's
// stroke), quadratic curves as cubics, a move after every close.
struct UserPath {
    std::vector<cairo_path_data_t> data;
    cairo_path_t path{CAIRO_STATUS_SUCCESS, nullptr, 0};
    // False when a point overflows in user space (a CTM scaling by 2e-307).
    bool finite = true;

    // `device` is in the context's device space (the base flip left out);
    // `base` maps it to cairo's, `toUser` cairo's to user space.
    UserPath(const PathState& device, const cairo_matrix_t& base, const cairo_matrix_t& toUser) {
        auto user = [&](CGPoint p) {
            double x = p.x, y = p.y;
            cairo_matrix_transform_point(&base, &x, &y);
            // Rounded as cairo rounds to its fixed point (to the nearest,
            // ties to even), within its range.
            constexpr double kFixedRange = 0x1p23;
            if (std::abs(x) < kFixedRange && std::abs(y) < kFixedRange) {
                x = std::nearbyint(x * 256) / 256, y = std::nearbyint(y * 256) / 256;
            }
            cairo_matrix_transform_point(&toUser, &x, &y);
            finite = finite && std::isfinite(x) && std::isfinite(y);
            return CGPoint{x, y};
        };
        // Where the path stands, in the device space given.
        CGPoint start{0, 0}, current{0, 0};
        auto add = [&](cairo_path_data_type_t type, std::initializer_list<CGPoint> points) {
            cairo_path_data_t header;
            header.header.type = type;
            header.header.length = static_cast<int>(points.size()) + 1;
            data.push_back(header);
            for (const CGPoint& p : points) {
                cairo_path_data_t point;
                point.point.x = p.x, point.point.y = p.y;
                data.push_back(point);
            }
        };
        for (const PathElement& e : device.elements) {
            const CGPoint* p = e.points;
            switch (e.type) {
                case PathElement::Move:
                    start = current = p[0];
                    add(CAIRO_PATH_MOVE_TO, {user(p[0])});
                    break;
                case PathElement::Line:
                    current = p[0];
                    add(CAIRO_PATH_LINE_TO, {user(p[0])});
                    break;
                case PathElement::Quad: {
                    // The cubic's control points from the quadratic's, before
                    // rounding, as the context hands them to cairo.
                    CGPoint c[2];
                    QuadAsCubic(current, p[0], p[1], c);
                    current = p[1];
                    add(CAIRO_PATH_CURVE_TO, {user(c[0]), user(c[1]), user(p[1])});
                    break;
                }
                case PathElement::Curve:
                    current = p[2];
                    add(CAIRO_PATH_CURVE_TO, {user(p[0]), user(p[1]), user(p[2])});
                    break;
                case PathElement::Close:
                    add(CAIRO_PATH_CLOSE_PATH, {});
                    add(CAIRO_PATH_MOVE_TO, {user(start)});
                    current = start;
                    break;
            }
        }
        path.data = data.data();
        path.num_data = static_cast<int>(data.size());
    }
};

}  // namespace

double DashPeriod(const Pen& pen) {
    double period = 0;
    for (double d : pen.dashes) period += d;
    return pen.dashes.size() % 2 != 0 ? 2 * period : period;
}

void ApproximateDashes(const Pen& pen, double period, std::vector<double>& dashes, double& offset) {
    // A cap's share of the path: a round cap as 9/32 pi of the pen (the
    // linear fit cairo uses), a square one as the pen.
    constexpr double kRound = 9 * M_PI / 32;
    const double capShare = pen.cap == CAIRO_LINE_CAP_BUTT ? 0 : pen.cap == CAIRO_LINE_CAP_ROUND ? kRound : 1;
    const std::vector<double>& d = pen.dashes;
    double stroked = 0;
    if (d.size() % 2 != 0) {
        for (double length : d) stroked += length + capShare * std::min(length, pen.width);
    } else {
        for (size_t i = 0; i + 1 < d.size(); i += 2) stroked += d[i] + capShare * std::min(d[i + 1], pen.width);
    }
    const double coverage = std::min(stroked / DashPeriod(pen), 1.0);
    double on = period * coverage;
    if (pen.cap == CAIRO_LINE_CAP_ROUND) {
        on = std::max(period * (coverage - kRound) / (1 - kRound), period * coverage - kRound * pen.width);
    } else if (pen.cap == CAIRO_LINE_CAP_SQUARE) {
        on = period * coverage - pen.width;
    }
    // cairo's formula can give a length below 0 (its stroker then draws no
    // dash), which cairo_set_dash refuses.
    on = std::clamp(on, 0.0, period);
    dashes = {on, period - on};
    // Where the offset falls: on a dash, the coarse pattern starts on.
    offset = DashWalk(d, pen.dashOffset).StartsOn() ? 0 : on;
}

PathState StrokeOutline(const PathState& path, const Pen& pen, const CGAffineTransform& ctm,
                        const cairo_matrix_t& base, double tolerance, CGSize surface) {
    PathState result;
    CGAffineTransform inverse;
    if (!InverseOf(ctm, inverse)) return result;
    // Past a billion pixels the integers of the union would lose the
    // pixels nearer the surface: the path is brought within.
    constexpr double kOutlineRange = 0x1p30;
    const double width = pen.width;
    cairo_matrix_t m;
    const cairo_matrix_t userToDevice{ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty};
    cairo_matrix_multiply(&m, &userToDevice, &base);
    // The inverse through doubles: a CTM such as a scale by 1e300 has one,
    // though its determinant overflows.
    CGAffineTransform back;
    if (!InverseOf({m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}, back)) return result;
    const cairo_matrix_t inverseMatrix{back.a, back.b, back.c, back.d, back.tx, back.ty};
    PathState brought;
    const UserPath user(WithinRange(path, kOutlineRange, false, tolerance, brought), base, inverseMatrix);
    // A path whose user space doubles do not hold has no outline to work
    // out there.
    if (!user.finite) return result;
    const cairo_path_t* copied = &user.path;
    const Sight sight{surface.width, surface.height, pen.width / 2 * MajorAxis(ctm) * std::sqrt(2.0) + 1};
    const std::vector<Subpath> subpaths = Subpaths(*copied, PathSpace(m, inverseMatrix), tolerance, &sight);
    std::optional<DashWalk> dashes;
    if (!pen.dashes.empty()) {
        std::vector<double> lengths = pen.dashes;
        double offset = pen.dashOffset;
        double pathLength = 0;
        for (const Subpath& s : subpaths) {
            for (const Edge& e : s.edges) pathLength += Length(e.b - e.a);
        }
        // cairo draws a pattern finer than its tolerance as two dashes with
        // the tolerance's period, and so does the outline.
        const double stretch = MajorAxis(ctm);
        double period = DashPeriod(pen);
        double onsPerPeriod = lengths.size() % 2 != 0 ? static_cast<double>(lengths.size())
                                                      : static_cast<double>(lengths.size() / 2);
        if (period * stretch < tolerance) {
            period = tolerance / stretch, onsPerPeriod = 1;
            ApproximateDashes(pen, period, lengths, offset);
        }
        if (pathLength / period * onsPerPeriod > static_cast<double>(kMaxDashRuns)) {
            ApproximateDashes(pen, pathLength / (static_cast<double>(kMaxDashRuns) / 2), lengths, offset);
        }
        dashes.emplace(std::move(lengths), offset);
    }
    const bool axisAligned = dashes && AxisAligned(pen, m, *copied);
    if (!(width > 0)) return result;

    // Integer co-ordinates for Clipper: a 1/1024 of a device pixel at the
    // CTM's largest stretch; round pieces within the context's tolerance.
    const double stretch = std::max({std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy), 1e-9});
    const double userTolerance = tolerance / stretch;
    double extent = width;
    for (const Subpath& s : subpaths) {
        extent = std::max({extent, std::abs(s.start.x), std::abs(s.start.y)});
        for (const Edge& e : s.edges) extent = std::max({extent, std::abs(e.b.x), std::abs(e.b.y)});
    }
    // Clipper takes co-ordinates up to 2^62 but follows its edges in doubles,
    // which lose their units beyond 2^52; turned for the union, the pieces
    // grow by up to 91 times.
    const double scale = std::min(1024.0 * stretch, std::ldexp(1.0, 43) / (extent + width));
    if (!(scale > 0) || !std::isfinite(scale)) return result;
    const cairo_line_cap_t cap = pen.cap;
    Outline outline(width / 2, scale, std::max(userTolerance, 1e-6), cap, pen.join, pen.miterLimit, sight, m);
    // Past the coarse pattern's dashes, a run where a dash crosses a corner
    // and one where a dash starts at a corner: a bound never reached, kept
    // against rounding.
    size_t edgeCount = 0;
    for (const Subpath& path : subpaths) edgeCount += path.edges.size();
    size_t runBudget = kMaxDashRuns + 2 * edgeCount + subpaths.size();
    for (const Subpath& path : subpaths) {
        if (path.edges.empty()) {
            // A subpath of no length: a round cap's dot, when a dash is on
            // where it starts; nothing for other caps, which have no
            // direction to square along.
            if ((path.elements > 0 || path.closed) && cap == CAIRO_LINE_CAP_ROUND &&
                (!dashes || dashes->StartsOn())) {
                outline.Disc(path.start);
            }
            continue;
        }
        if (!dashes) {
            StrokeSubpath(outline, path);
            continue;
        }
        std::vector<Piece> pieces;
        std::vector<DashRun> runs;
        Dash(path, *dashes, runBudget, pieces, runs);
        if (axisAligned) {
            StrokeRuns(outline, runs, path.closed, dashes->StartsOn(), cap, m);
        } else {
            for (const Piece& piece : pieces) StrokePiece(outline, piece);
        }
    }

    const ClipperLib::Paths polygons = outline.Union();
    size_t points = 0;
    for (const ClipperLib::Path& polygon : polygons) points += polygon.size() + 1;
    result.elements.reserve(points);
    for (const ClipperLib::Path& polygon : polygons) {
        if (polygon.size() < 3) continue;
        // A polygon whose corners no double holds in device space (a pen
        // 70,000 units wide under a stretch of 1.8e308) is left out: its
        // corners would be infinities and NaNs for every later question.
        EditFinite(result, [&](PathState& out) {
            for (size_t k = 0; k < polygon.size(); ++k) {
                const CGPoint p = Apply(&ctm, {static_cast<double>(polygon[k].X) / scale,
                                               static_cast<double>(polygon[k].Y) / scale});
                if (k == 0) {
                    out.MoveTo(p);
                } else {
                    out.LineTo(p);
                }
            }
            out.Close();
        });
    }
    return result;
}

}  // namespace platform::cg
