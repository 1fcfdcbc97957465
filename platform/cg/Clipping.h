// Clipping a polygon or a polyline to a square about the origin
// (Sutherland and Hodgman, one side at a time), for points of any type with
// x and y. What lies outside is replaced by a run along the square's sides:
// a closed polygon keeps the winding number of every point inside the
// square, and an open polyline keeps every point inside it, its parts
// outside drawn along the sides.
#pragma once

#include <cmath>
#include <vector>

namespace platform::cg {

template <class P>
std::vector<P> ClipToSquare(const std::vector<P>& points, double half, bool closed) {
    std::vector<P> in = points, out;
    for (int side = 0; side < 4; ++side) {
        // Inside this side: axis (x for sides 0 and 1) times sign below half.
        const bool xAxis = side < 2;
        const double sign = side % 2 == 0 ? 1 : -1;
        auto along = [&](const P& p) { return sign * (xAxis ? p.x : p.y); };
        auto inside = [&](const P& p) { return along(p) <= half; };
        // A point made on a side is a plain point (P's other fields as a
        // value-initialised P has them).
        auto crossing = [&](const P& a, const P& b) {
            const double t = (half - along(a)) / (along(b) - along(a));
            P p{};
            if (xAxis) {
                p.x = sign * half;
                p.y = a.y + (b.y - a.y) * t;
            } else {
                p.x = a.x + (b.x - a.x) * t;
                p.y = sign * half;
            }
            return p;
        };
        out.clear();
        const size_t n = in.size();
        if (n == 0) break;
        if (!closed && inside(in[0])) out.push_back(in[0]);
        for (size_t i = closed ? 0 : 1; i < n; ++i) {
            const P& a = in[(i + n - 1) % n];
            const P& b = in[i];
            if (inside(b)) {
                if (!inside(a)) out.push_back(crossing(a, b));
                out.push_back(b);
            } else if (inside(a)) {
                out.push_back(crossing(a, b));
            }
        }
        in.swap(out);
    }
    return in;
}

}  // namespace platform::cg
