// Geometry brought within cairo's range before cairo sees it (cairo wraps
// device co-ordinates past its 24.8 fixed point round to the other side,
// and halves a far curve for as long as its pieces are longer than its
// tolerance).
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/cg/Clipping.h"
#include "platform/cg/Drawing.h"

namespace platform::cg {

namespace {

// A point of a subpath: where an element ends, and the control points of
// the curve that ends there, if one does.
struct Node {
    double x = 0, y = 0;
    bool curve = false;
    CGPoint c1{}, c2{};
};

bool Inside(CGPoint p, double range) { return std::abs(p.x) <= range && std::abs(p.y) <= range; }

CGPoint Mid(CGPoint a, CGPoint b) { return {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; }

// The distance of a point from the line through a and b, squared (from a
// itself when they are one point).
double AwaySquared(CGPoint p, CGPoint a, CGPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const double length = dx * dx + dy * dy;
    if (!(length > 0)) return px * px + py * py;
    const double cross = dx * py - dy * px;
    return cross / length * cross;
}

// Halves a curve where it crosses the square's sides: pieces inside stay
// curves, pieces outside (their control points all on the far side of one
// side) become their chords, and pieces that are flat within the tolerance,
// or past the halvings allowed, become lines.
class CurveSplitter {
public:
    CurveSplitter(double range, double tolerance) : range_(range), toleranceSquared_(tolerance * tolerance) {}

    void Split(CGPoint a, CGPoint b, CGPoint c, CGPoint d, std::vector<Node>& out) {
        struct Piece {
            CGPoint a, b, c, d;
            int depth;
        };
        std::vector<Piece> stack{{a, b, c, d, 0}};
        while (!stack.empty()) {
            const Piece p = stack.back();
            stack.pop_back();
            if (Inside(p.a, range_) && Inside(p.b, range_) && Inside(p.c, range_) && Inside(p.d, range_)) {
                out.push_back({p.d.x, p.d.y, true, p.b, p.c});
                continue;
            }
            // Enough halvings to bring the largest doubles to a pixel, and
            // a budget for the whole path.
            constexpr int kMaxDepth = 1100;
            const bool outside = Beyond(p, 0) || Beyond(p, 1) || Beyond(p, 2) || Beyond(p, 3);
            if (outside || p.depth >= kMaxDepth || budget_ <= 0 ||
                (AwaySquared(p.b, p.a, p.d) <= toleranceSquared_ && AwaySquared(p.c, p.a, p.d) <= toleranceSquared_)) {
                out.push_back({p.d.x, p.d.y});
                continue;
            }
            --budget_;
            const CGPoint ab = Mid(p.a, p.b), bc = Mid(p.b, p.c), cd = Mid(p.c, p.d);
            const CGPoint abc = Mid(ab, bc), bcd = Mid(bc, cd), middle = Mid(abc, bcd);
            // The first half is taken first.
            stack.push_back({middle, bcd, cd, p.d, p.depth + 1});
            stack.push_back({p.a, ab, abc, middle, p.depth + 1});
        }
    }

private:
    // Whether the piece lies wholly beyond one side of the square.
    bool Beyond(const auto& p, int side) const {
        auto out = [&](CGPoint q) {
            switch (side) {
                case 0: return q.x > range_;
                case 1: return q.x < -range_;
                case 2: return q.y > range_;
                default: return q.y < -range_;
            }
        };
        return out(p.a) && out(p.b) && out(p.c) && out(p.d);
    }

    double range_, toleranceSquared_;
    long budget_ = 1 << 16;
};

}  // namespace

const PathState& WithinRange(const PathState& device, double range, bool fill, double tolerance,
                             PathState& storage) {
    const bool within = std::all_of(device.elements.begin(), device.elements.end(), [&](const PathElement& e) {
        for (int i = 0; i < PointCount(e.type); ++i) {
            if (!Inside(e.points[i], range)) return false;
        }
        return true;
    });
    if (within) return device;
    PathState& out = storage;
    out.Clear();
    CurveSplitter splitter(range, std::max(tolerance, 0.01));
    std::vector<Node> nodes;
    bool closed = false;
    auto flush = [&] {
        if (nodes.empty()) return;
        const std::vector<Node> kept = ClipToSquare(nodes, range, closed || fill);
        for (size_t i = 0; i < kept.size(); ++i) {
            const Node& n = kept[i];
            if (i == 0) {
                out.MoveTo({n.x, n.y});
            } else if (n.curve) {
                out.CurveTo(n.c1, n.c2, {n.x, n.y});
            } else {
                out.LineTo({n.x, n.y});
            }
        }
        if (closed && !kept.empty()) out.Close();
        nodes.clear();
        closed = false;
    };
    CGPoint current{0, 0}, start{0, 0};
    for (const PathElement& e : device.elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
            case PathElement::Move:
                // A point alone (a move that nothing followed, or where a
                // close left the pen) draws nothing.
                if (nodes.size() == 1) nodes.clear();
                flush();
                start = current = p[0];
                nodes.push_back({p[0].x, p[0].y});
                break;
            case PathElement::Line:
                nodes.push_back({p[0].x, p[0].y});
                current = p[0];
                break;
            case PathElement::Quad: {
                CGPoint c[2];
                QuadAsCubic(current, p[0], p[1], c);
                splitter.Split(current, c[0], c[1], p[1], nodes);
                current = p[1];
                break;
            }
            case PathElement::Curve:
                splitter.Split(current, p[0], p[1], p[2], nodes);
                current = p[2];
                break;
            case PathElement::Close:
                closed = true;
                flush();
                // A close leaves the pen at the subpath's start, where the
                // next subpath starts unless it moves.
                current = start;
                nodes.push_back({start.x, start.y});
                break;
        }
    }
    if (nodes.size() == 1) nodes.clear();
    flush();
    return storage;
}

}  // namespace platform::cg
