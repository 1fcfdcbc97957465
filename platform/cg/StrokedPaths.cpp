// The outline of a stroke as a path: cairo strokes only to pixels, so the
// outline is computed here, in user space (where the pen is), from cairo's
// flattened path at the context's tolerance. The dash pattern cuts the
// polylines into pieces; each piece gives a rectangle per segment, a join per
// inner vertex and a cap per open end, and Clipper unites them (its
// offsetting makes the round joins and caps, at an arc tolerance derived from
// the context's): the union's polygons, with holes wound the other way, fill
// under the non-zero rule exactly where the stroke paints.
#include <clipper.hpp>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// One polyline to stroke: closed ones join at their start and have no caps.
// `direction` is that of the last segment walked, for the caps of a dash
// whose points all coincide.
struct Polyline {
    std::vector<Vec> points;
    bool closed = false;
    Vec direction{1, 0};
};

// The subpaths of cairo's flattened path.
std::vector<Polyline> Subpaths(const cairo_path_t& path) {
    std::vector<Polyline> lines;
    for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
        const cairo_path_data_t* data = &path.data[i];
        switch (data->header.type) {
            case CAIRO_PATH_MOVE_TO:
                lines.push_back(Polyline{{Vec{data[1].point.x, data[1].point.y}}, false, Vec{1, 0}});
                break;
            case CAIRO_PATH_LINE_TO: {
                if (lines.empty()) lines.push_back({});
                const Vec p{data[1].point.x, data[1].point.y};
                auto& points = lines.back().points;
                points.push_back(p);
                break;
            }
            case CAIRO_PATH_CLOSE_PATH:
                if (!lines.empty()) {
                    lines.back().closed = true;
                    // cairo moves to the subpath's start after a close.
                    const Vec start = lines.back().points.front();
                    lines.push_back(Polyline{{start}, false, Vec{1, 0}});
                }
                break;
            case CAIRO_PATH_CURVE_TO:  // none in a flattened path
                break;
        }
    }
    return lines;
}

// At most this many dash pieces in all: a pattern far finer than the path
// stops there instead of taking the memory and time of millions of pieces.
constexpr size_t kMaxDashPieces = 200000;

// The pieces of the polyline that the dash pattern leaves on.
void Dash(const Polyline& line, const std::vector<double>& dashes, double offset, std::vector<Polyline>& out) {
    std::vector<Vec> points = line.points;
    if (line.closed && points.size() > 1) points.push_back(points.front());
    double total = 0;
    for (double d : dashes) total += d;
    size_t index = 0;
    bool on = true;
    double left = dashes[0];
    // The offset walks into the pattern (two rounds for an odd count).
    double skip = std::fmod(offset, 2 * total);
    if (skip < 0) skip += 2 * total;
    while (skip > 0) {
        if (skip < left) {
            left -= skip;
            break;
        }
        skip -= left;
        index = (index + 1) % dashes.size();
        on = !on;
        left = dashes[index];
    }
    const size_t firstIndex = out.size();
    const bool startedOn = on;
    Polyline piece;
    if (on) piece.points.push_back(points.front());
    auto finish = [&](Vec direction) {
        if (!piece.points.empty()) {
            piece.direction = direction;
            out.push_back(piece);
        }
        piece = {};
    };
    for (size_t k = 1; k < points.size(); ++k) {
        const Vec a = points[k - 1], b = points[k];
        const double length = Length(b - a);
        const Vec unit = length > 0 ? (b - a) * (1 / length) : Vec{1, 0};
        double at = 0;
        while (length - at > left) {
            if (out.size() >= kMaxDashPieces) return;
            at += left;
            const Vec p = a + unit * at;
            if (on) {
                piece.points.push_back(p);
                finish(unit);
            } else {
                piece.points.push_back(p);
            }
            index = (index + 1) % dashes.size();
            on = !on;
            left = dashes[index];
        }
        left -= length - at;
        if (on) {
            piece.points.push_back(b);
            piece.direction = unit;
        }
    }
    if (!on) return;
    if (line.closed && startedOn && out.size() > firstIndex) {
        // On across the start of a closed path: one piece, joined there.
        Polyline& first = out[firstIndex];
        piece.points.insert(piece.points.end(), first.points.begin() + 1, first.points.end());
        piece.direction = first.direction;
        first = piece;
        return;
    }
    if (line.closed && startedOn) {
        // Never off: the closed path itself.
        piece.points.pop_back();
        piece.closed = true;
    }
    finish(piece.direction);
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

    double Scale() const { return scale_; }

private:
    double half_, scale_, arcTolerance_;
    ClipperLib::Paths pieces_;
};

void StrokePiece(Outline& outline, const Polyline& line, cairo_line_cap_t cap, cairo_line_join_t join,
                 double miterLimit) {
    // The corners, segments of length 0 left out.
    std::vector<Vec> q;
    for (const Vec& p : line.points) {
        if (q.empty() || Length(p - q.back()) > 0) q.push_back(p);
    }
    if (q.empty()) return;
    if (q.size() == 1) {
        // All its points coincide: the caps alone, when it has a segment.
        if (line.points.size() > 1 && !line.closed) {
            outline.Cap(q.front(), line.direction * -1, cap);
            outline.Cap(q.front(), line.direction, cap);
        }
        return;
    }
    std::vector<Vec> units;
    for (size_t k = 1; k < q.size(); ++k) {
        units.push_back((q[k] - q[k - 1]) * (1 / Length(q[k] - q[k - 1])));
        outline.Segment(q[k - 1], q[k]);
    }
    for (size_t k = 1; k + 1 < q.size(); ++k) outline.Join(q[k], units[k - 1], units[k], join, miterLimit);
    if (line.closed) {
        const Vec first = q.front(), last = q.back();
        const double closing = Length(first - last);
        if (closing > 0) {
            const Vec closingUnit = (first - last) * (1 / closing);
            outline.Segment(last, first);
            outline.Join(last, units.back(), closingUnit, join, miterLimit);
            outline.Join(first, closingUnit, units.front(), join, miterLimit);
        } else {
            outline.Join(first, units.back(), units.front(), join, miterLimit);
        }
        return;
    }
    outline.Cap(q.front(), units.front() * -1, cap);
    outline.Cap(q.back(), units.back(), cap);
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
    std::vector<Polyline> lines = Subpaths(*flat);
    cairo_new_path(cr);
    if (!(width > 0)) return;

    // Dashes, as cairo keeps them (negative and all-zero patterns are never
    // set): a pattern cuts every subpath into open pieces.
    const int dashCount = cairo_get_dash_count(cr);
    if (dashCount > 0) {
        std::vector<double> dashes(static_cast<size_t>(dashCount));
        double offset = 0;
        cairo_get_dash(cr, dashes.data(), &offset);
        std::vector<Polyline> pieces;
        for (const Polyline& line : lines) {
            if (line.points.size() > 1) Dash(line, dashes, offset, pieces);
        }
        lines = std::move(pieces);
    }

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
    for (const Polyline& line : lines) StrokePiece(outline, line, cap, join, miterLimit);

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
