// The outline of a stroke as a path: cairo strokes only to pixels, so the
// outline is computed here, in user space (where the pen is), from cairo's
// flattened path at the context's tolerance, to cover what cairo's own
// stroke paints. The dash pattern cuts the polylines into pieces; each
// piece gives a rectangle per segment, a join per inner vertex and a cap per
// open end, and Clipper unites them (its offsetting makes the round joins
// and caps, at an arc tolerance derived from the context's): the union's
// polygons, with holes wound the other way, fill under the non-zero rule
// exactly where the stroke paints. Where a dash meets a corner, or has no
// length, cairo paints in ways of its own (and a dashed path of horizontal
// and vertical lines goes through a second stroker of cairo's, with ways of
// its own again); the walk below follows both, as measured against cairo.
#include <clipper.hpp>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cg/Context.h"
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
double Length(Vec a) { return std::hypot(a.x, a.y); }

bool operator==(Vec a, Vec b) { return a.x == b.x && a.y == b.y; }

// One subpath of the flattened path.
struct Polyline {
    std::vector<Vec> points;
    bool closed = false;
};

// The subpaths of cairo's flattened path.
std::vector<Polyline> Subpaths(const cairo_path_t& path) {
    std::vector<Polyline> lines;
    for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t* data = &path.data[i];
        switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                lines.push_back(Polyline{{Vec{data[1].point.x, data[1].point.y}}, false});
                break;
            case CAIRO_PATH_LINE_TO:
                if (lines.empty()) lines.push_back({});
                lines.back().points.push_back(Vec{data[1].point.x, data[1].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                if (!lines.empty()) {
                    lines.back().closed = true;
                    // cairo moves to the subpath's start after a close.
                    const Vec start = lines.back().points.front();
                    lines.push_back(Polyline{{start}, false});
                }
                break;
            case CAIRO_PATH_CURVE_TO:  // none in a flattened path
                break;
        }
    }
    return lines;
}

// The corners of a subpath: its points without repeats (segments of no
// length have no direction to stroke along), nor a closed one's last point
// where it repeats the first.
Polyline Corners(const Polyline& line) {
    Polyline q{{}, line.closed};
    for (const Vec& p : line.points) {
        if (q.points.empty() || !(p == q.points.back())) q.points.push_back(p);
    }
    if (q.closed && q.points.size() > 1 && q.points.back() == q.points.front()) q.points.pop_back();
    return q;
}

// A stretch of the stroke: its corners and the direction of each segment
// between them. A segment may have no length and keep a direction all the
// same (a dash of no length, or where a dash starts right at a corner): its
// caps and joins follow that direction, as in cairo's stroker.
struct Piece {
    std::vector<Vec> points;
    std::vector<Vec> units;  // units[k] leads from points[k] on; the last back to points[0] when closed
    bool closed = false;

    void Start(Vec p) {
        points = {p};
        units.clear();
    }
    void To(Vec p, Vec unit) {
        points.push_back(p);
        units.push_back(unit);
    }
};

Vec UnitOf(Vec a, Vec b) { return (b - a) * (1 / Length(b - a)); }

// A subpath of two corners or more, undashed.
Piece PieceOf(const Polyline& corners) {
    Piece piece;
    piece.Start(corners.points.front());
    for (size_t k = 1; k < corners.points.size(); ++k) {
        piece.To(corners.points[k], UnitOf(corners.points[k - 1], corners.points[k]));
    }
    if (corners.closed) {
        piece.units.push_back(UnitOf(corners.points.back(), corners.points.front()));
        piece.closed = true;
    }
    return piece;
}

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

// A stretch that a dash covers on one segment of the path, from a to b
// along the segment's direction; atCorner when it reaches the segment's end.
struct DashRun {
    Vec a, b, unit;
    bool atCorner = false;
};

// At most this many dash runs in all: a pattern far finer than the path
// stops there instead of taking the memory and time of millions of pieces.
constexpr size_t kMaxDashRuns = 200000;

// A subpath of two corners or more cut by the dash pattern as cairo's
// strokers cut it: `pieces` gets the stretches that its general stroker
// joins and caps, `runs` the dashes segment by segment, for its stroker of
// axis-aligned paths. A dash that starts exactly at a corner starts with no
// length along the segment before it (joined there, capped along it); one
// that starts exactly where an open path ends is a dash of no length; a
// closed subpath that starts and ends on a dash joins the two there.
void Dash(const Polyline& corners, DashWalk walk, size_t& runBudget, std::vector<Piece>& pieces,
          std::vector<DashRun>& runs) {
    std::vector<Vec> points = corners.points;
    if (corners.closed) points.push_back(points.front());
    Piece current;
    bool hasCurrent = false;  // a piece that goes on into the next segment when the dash does
    bool currentIsFirst = false;
    std::optional<size_t> first;  // the piece that starts the subpath on a dash, once ended
    auto finish = [&] {
        if (currentIsFirst) first = pieces.size();
        currentIsFirst = false;
        pieces.push_back(std::move(current));
        current = {};
        hasCurrent = false;
    };
    for (size_t k = 1; k < points.size(); ++k) {
        const Vec a = points[k - 1], b = points[k];
        const double length = Length(b - a);
        const Vec unit = (b - a) * (1 / length);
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
                    currentIsFirst = walk.StartsOn() && k == 1 && from == a;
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
            current.To(b, unit);
            hasCurrent = true;
        }
    }
    if (!hasCurrent) return;
    if (corners.closed && currentIsFirst) {
        // On the whole way round: the closed subpath itself.
        current.points.pop_back();
        current.closed = true;
        pieces.push_back(std::move(current));
    } else if (corners.closed && first) {
        // On across the start: one piece, joined there.
        Piece& start = pieces[*first];
        current.points.insert(current.points.end(), start.points.begin() + 1, start.points.end());
        current.units.insert(current.units.end(), start.units.begin(), start.units.end());
        start = std::move(current);
    } else {
        finish();
    }
}

class Outline {
public:
    Outline(double halfWidth, double scale, double arcTolerance)
        : half_(halfWidth), scale_(scale), arcTolerance_(arcTolerance) {}

    ClipperLib::IntPoint At(Vec p) const {
        return {static_cast<ClipperLib::cInt>(std::llround(p.x * scale_)),
                static_cast<ClipperLib::cInt>(std::llround(p.y * scale_))};
    }

    void Polygon(std::initializer_list<Vec> points) {
        ClipperLib::Path path;
        for (const Vec& p : points) path.push_back(At(p));
        // Every piece counts once under the non-zero rule: one orientation.
        if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
        pieces_.push_back(std::move(path));
    }

    // A disc of the pen's radius around the point: Clipper's offsetting of
    // the point with round ends.
    void Disc(Vec p) {
        ClipperLib::ClipperOffset offset(2.0, arcTolerance_ * scale_);
        offset.AddPath(ClipperLib::Path{At(p)}, ClipperLib::jtRound, ClipperLib::etOpenRound);
        ClipperLib::Paths disc;
        offset.Execute(disc, half_ * scale_);
        for (auto& path : disc) {
            if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
            pieces_.push_back(std::move(path));
        }
    }

    void Segment(Vec a, Vec b) {
        const double length = Length(b - a);
        if (length <= 0) return;
        const Vec n = Vec{a.y - b.y, b.x - a.x} * (half_ / length);
        Polygon({a + n, b + n, b - n, a - n});
    }

    // The join at `v` between the segment coming in along `in` and the one
    // going out along `out` (unit vectors).
    void Join(Vec v, Vec in, Vec out, cairo_line_join_t join, double miterLimit) {
        const double turn = Cross(in, out);
        if (std::abs(turn) < 1e-12 && in.x * out.x + in.y * out.y > 0) return;  // straight on
        if (join == CAIRO_LINE_JOIN_ROUND) {
            Disc(v);
            return;
        }
        // The outer side: right of a left turn, left of a right turn.
        const double side = turn > 0 ? -1 : 1;
        const Vec o1 = Vec{-in.y, in.x} * side, o2 = Vec{-out.y, out.x} * side;
        const Vec p1 = v + o1 * half_, p2 = v + o2 * half_;
        const Vec sum = o1 + o2;
        const double sumLength = Length(sum);
        // The miter's length over the width is 1 / sin(angle / 2) = 2 / |o1 + o2|.
        if (join == CAIRO_LINE_JOIN_MITER && sumLength > 0 && 2 / sumLength <= miterLimit) {
            const Vec tip = v + sum * (2 * half_ / (sumLength * sumLength));
            Polygon({v, p1, tip, p2});
        } else {
            Polygon({v, p1, p2});
        }
    }

    // The cap at the end `p` of a piece that leaves along `direction`.
    void Cap(Vec p, Vec direction, cairo_line_cap_t cap) {
        if (cap == CAIRO_LINE_CAP_ROUND) {
            Disc(p);
        } else if (cap == CAIRO_LINE_CAP_SQUARE) {
            const Vec d = direction * half_, n = Vec{-direction.y, direction.x} * half_;
            Polygon({p + n, p + n + d, p - n + d, p - n});
        }
    }

    ClipperLib::Paths United() {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(pieces_, ClipperLib::ptSubject, true);
        ClipperLib::Paths united;
        clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        return united;
    }

    double Half() const { return half_; }

private:
    double half_, scale_, arcTolerance_;
    ClipperLib::Paths pieces_;
};

void StrokePiece(Outline& outline, const Piece& piece, cairo_line_cap_t cap, cairo_line_join_t join,
                 double miterLimit) {
    const std::vector<Vec>& p = piece.points;
    const std::vector<Vec>& u = piece.units;
    if (u.empty()) return;
    for (size_t k = 0; k < u.size(); ++k) outline.Segment(p[k], p[(k + 1) % p.size()]);
    for (size_t k = 1; k < u.size(); ++k) outline.Join(p[k], u[k - 1], u[k], join, miterLimit);
    if (piece.closed) {
        outline.Join(p.front(), u.back(), u.front(), join, miterLimit);
        return;
    }
    outline.Cap(p.front(), u.front() * -1, cap);
    outline.Cap(p.back(), u.back(), cap);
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
        const Vec across{-run.unit.y, run.unit.x};
        if (cap == CAIRO_LINE_CAP_SQUARE) {
            const Vec a = run.a - run.unit * half, b = run.b + run.unit * half;
            outline.Polygon({a + across * half, b + across * half, b - across * half, a - across * half});
            continue;
        }
        outline.Segment(run.a, run.b);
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
bool AxisAligned(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (cairo_get_line_join(cr) != CAIRO_LINE_JOIN_MITER || cairo_get_miter_limit(cr) < std::sqrt(2.0) ||
        cairo_get_line_cap(cr) == CAIRO_LINE_CAP_ROUND || m.xy != 0 || m.yx != 0) {
        return false;
    }
    cairo_path_t* path = cairo_copy_path(cr);
    bool aligned = path != nullptr && path->status == CAIRO_STATUS_SUCCESS;
    Vec current, start;
    for (int i = 0; aligned && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* data = &path->data[i];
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
    cairo_path_destroy(path);
    return aligned;
}

}  // namespace

void ReplacePathWithStroke(cairo_t* cr) {
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    if (flat == nullptr) return;
    struct Free {
        cairo_path_t* path;
        ~Free() { cairo_path_destroy(path); }
    } free{flat};
    if (flat->status != CAIRO_STATUS_SUCCESS) return;
    const double width = cairo_get_line_width(cr);
    const std::vector<Polyline> lines = Subpaths(*flat);
    // Dashes, as cairo keeps them (negative and all-zero patterns are never
    // set).
    std::optional<DashWalk> dashes;
    if (const int dashCount = cairo_get_dash_count(cr); dashCount > 0) {
        std::vector<double> lengths(static_cast<size_t>(dashCount));
        double offset = 0;
        cairo_get_dash(cr, lengths.data(), &offset);
        dashes.emplace(std::move(lengths), offset);
    }
    const bool axisAligned = dashes && AxisAligned(cr);
    cairo_new_path(cr);
    if (!(width > 0)) return;

    // Integer co-ordinates for Clipper: a 1/1024 of a device pixel at the
    // CTM's largest stretch, and an arc tolerance of the context's.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double stretch = std::max({std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy), 1e-9});
    const double tolerance = cairo_get_tolerance(cr) / stretch;
    double extent = width;
    for (const Polyline& line : lines) {
        for (const Vec& p : line.points) extent = std::max({extent, std::abs(p.x), std::abs(p.y)});
    }
    // Clipper's range is 2^62; beyond 2^52 doubles lose their units.
    const double scale = std::min(1024.0 * stretch, std::ldexp(1.0, 50) / (extent + width));
    if (!(scale > 0) || !std::isfinite(scale)) return;
    Outline outline(width / 2, scale, std::max(tolerance, 1e-6));
    const cairo_line_cap_t cap = cairo_get_line_cap(cr);
    const cairo_line_join_t join = cairo_get_line_join(cr);
    const double miterLimit = cairo_get_miter_limit(cr);
    size_t runBudget = kMaxDashRuns;
    for (const Polyline& line : lines) {
        const Polyline corners = Corners(line);
        if (corners.points.size() == 1) {
            // A subpath of no length: a round cap's dot, when a dash is on
            // where it starts; nothing for other caps, which have no
            // direction to square along.
            if ((line.points.size() > 1 || line.closed) && cap == CAIRO_LINE_CAP_ROUND &&
                (!dashes || dashes->StartsOn())) {
                outline.Disc(corners.points.front());
            }
            continue;
        }
        if (corners.points.empty()) continue;
        if (!dashes) {
            StrokePiece(outline, PieceOf(corners), cap, join, miterLimit);
            continue;
        }
        std::vector<Piece> pieces;
        std::vector<DashRun> runs;
        Dash(corners, *dashes, runBudget, pieces, runs);
        if (axisAligned) {
            StrokeRuns(outline, runs, corners.closed, dashes->StartsOn(), cap, m);
        } else {
            for (const Piece& piece : pieces) StrokePiece(outline, piece, cap, join, miterLimit);
        }
    }

    for (const ClipperLib::Path& polygon : outline.United()) {
        if (polygon.size() < 3) continue;
        for (size_t k = 0; k < polygon.size(); ++k) {
            const double x = static_cast<double>(polygon[k].X) / scale, y = static_cast<double>(polygon[k].Y) / scale;
            if (k == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_close_path(cr);
    }
}

}  // namespace platform::cg
