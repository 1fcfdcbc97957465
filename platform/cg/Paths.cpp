// Paths: a list of elements in the path's own space. Arcs and ellipses are
// turned into curves by cairo; containment and bounds are asked of cairo in
// a scratch context, whose answers match what the path fills when drawn.
#include "platform/cg/Paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::cg {

namespace {

// A scratch cairo context for path questions (one per thread, reused).
cairo_t* Scratch() {
    thread_local struct Holder {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    } holder;
    cairo_new_path(holder.cr);
    cairo_identity_matrix(holder.cr);
    cairo_set_fill_rule(holder.cr, CAIRO_FILL_RULE_WINDING);
    return holder.cr;
}

bool SamePoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace

bool PathState::Equals(const State& other) const {
    const auto& o = static_cast<const PathState&>(other);
    return std::equal(elements.begin(), elements.end(), o.elements.begin(), o.elements.end(),
                      [](const PathElement& a, const PathElement& b) {
                          if (a.type != b.type) return false;
                          const int n = a.type == PathElement::Curve ? 3 : a.type == PathElement::Quad ? 2
                                        : a.type == PathElement::Close ? 0 : 1;
                          for (int i = 0; i < n; ++i) {
                              if (!SamePoint(a.points[i], b.points[i])) return false;
                          }
                          return true;
                      });
}

void PathState::MoveTo(CGPoint p) {
    elements.push_back({PathElement::Move, {p}});
    start = current = p;
    hasCurrent = true;
}
void PathState::LineTo(CGPoint p) {
    if (!hasCurrent) return MoveTo(p);
    elements.push_back({PathElement::Line, {p}});
    current = p;
}
void PathState::QuadTo(CGPoint c, CGPoint p) {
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
    if (!hasCurrent || elements.back().type == PathElement::Close) return;
    elements.push_back({PathElement::Close, {}});
    current = start;
}

void PathState::AppendCairo(const cairo_path_t* path, const CGAffineTransform* m) {
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        auto point = [&](int k) { return Apply(m, CGPoint{d[k].point.x, d[k].point.y}); };
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO: MoveTo(point(1)); break;
            case CAIRO_PATH_LINE_TO: LineTo(point(1)); break;
            case CAIRO_PATH_CURVE_TO: CurveTo(point(1), point(2), point(3)); break;
            case CAIRO_PATH_CLOSE_PATH: Close(); break;
        }
    }
}

void AppendPath(cairo_t* cr, const PathState& path) {
    double cx = 0, cy = 0;
    for (const PathElement& e : path.elements) {
        const CGPoint* p = e.points;
        switch (e.type) {
            case PathElement::Move: cairo_move_to(cr, p[0].x, p[0].y); break;
            case PathElement::Line: cairo_line_to(cr, p[0].x, p[0].y); break;
            case PathElement::Quad:
                // A quadratic curve is the cubic with control points 2/3 of
                // the way to the quadratic's control point.
                cairo_get_current_point(cr, &cx, &cy);
                cairo_curve_to(cr, cx + 2.0 / 3 * (p[0].x - cx), cy + 2.0 / 3 * (p[0].y - cy),
                               p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x,
                               p[1].y);
                break;
            case PathElement::Curve: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
            case PathElement::Close: cairo_close_path(cr); break;
        }
    }
}

namespace {

// Runs cairo's arc drawing in the scratch context, starting at the path's
// current point (in the path's space, mapped back through the inverse
// transform so that cairo draws in the arc's own space), and appends the
// result.
template <class Draw>
void ThroughCairo(PathState& path, const CGAffineTransform* m, Draw&& draw) {
    cairo_t* cr = Scratch();
    if (path.hasCurrent) {
        CGPoint p = path.current;
        if (m != nullptr) {
            const CGAffineTransform inv = CGAffineTransformInvert(*m);
            p = Apply(&inv, p);
        }
        cairo_move_to(cr, p.x, p.y);
    }
    draw(cr);
    cairo_path_t* made = cairo_copy_path(cr);
    if (made->status == CAIRO_STATUS_SUCCESS) {
        // The first element repeats the current point: skip it.
        const bool skipFirst = path.hasCurrent && made->num_data > 0 && made->data[0].header.type == CAIRO_PATH_MOVE_TO;
        cairo_path_t rest = *made;
        if (skipFirst) {
            rest.data += made->data[0].header.length;
            rest.num_data -= made->data[0].header.length;
        }
        path.AppendCairo(&rest, m);
    }
    cairo_path_destroy(made);
}

}  // namespace

double ArcEnd(double start, double end, bool clockwise) {
    constexpr double kTurn = 2 * M_PI;
    if (clockwise ? start - end > kTurn : end - start > kTurn) return clockwise ? start - kTurn : start + kTurn;
    return end;
}

bool ArcTooLarge(double radius, double xx, double yx, double xy, double yy) {
    constexpr double kLimit = 8e6;
    const double stretch = std::max(std::abs(xx) + std::abs(xy), std::abs(yx) + std::abs(yy));
    return !(radius * stretch <= kLimit);
}

void AddArc(PathState& path, const CGAffineTransform* m, double x, double y, double r, double start, double end,
            bool clockwise) {
    if (m != nullptr ? ArcTooLarge(r, m->a, m->b, m->c, m->d) : ArcTooLarge(r, 1, 0, 0, 1)) return;
    end = ArcEnd(start, end, clockwise);
    ThroughCairo(path, m, [&](cairo_t* cr) {
        // cairo draws increasing angles counter-clockwise in a y-up space.
        if (clockwise) {
            cairo_arc_negative(cr, x, y, r, start, end);
        } else {
            cairo_arc(cr, x, y, r, start, end);
        }
    });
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

void AddArcToPoint(PathState& path, const CGAffineTransform* m, CGPoint p1, CGPoint p2, double r) {
    CGPoint p0 = path.hasCurrent ? path.current : p1;
    if (m != nullptr && path.hasCurrent) {
        const CGAffineTransform inv = CGAffineTransformInvert(*m);
        p0 = Apply(&inv, p0);
    }
    if (!path.hasCurrent) path.MoveTo(Apply(m, p1));
    // The circle of radius r tangent to the lines p0-p1 and p1-p2.
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, bx = p2.x - p1.x, by = p2.y - p1.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cross = ax * by - ay * bx;
    if (r <= 0 || la == 0 || lb == 0 || cross == 0) {
        path.LineTo(Apply(m, p1));
        return;
    }
    const double cosTheta = (ax * bx + ay * by) / (la * lb);
    const double half = std::acos(std::clamp(cosTheta, -1.0, 1.0)) / 2;
    const double dist = r / std::tan(half);
    const CGPoint t0{p1.x + ax / la * dist, p1.y + ay / la * dist};
    const CGPoint t1{p1.x + bx / lb * dist, p1.y + by / lb * dist};
    // The centre lies along the bisector, r / sin(half) from p1.
    const double ux = ax / la + bx / lb, uy = ay / la + by / lb;
    const double lu = std::hypot(ux, uy);
    const double cd = r / std::sin(half);
    const CGPoint c{p1.x + ux / lu * cd, p1.y + uy / lu * cd};
    const double a0 = std::atan2(t0.y - c.y, t0.x - c.x);
    const double a1 = std::atan2(t1.y - c.y, t1.x - c.x);
    path.LineTo(Apply(m, t0));
    AddArc(path, m, c.x, c.y, r, a0, a1, cross > 0);
}

}  // namespace platform::cg

using namespace platform::cg;

namespace {

PathState* Mutable(CGMutablePathRef path) { return As<PathState>(path); }

void* NewPath(PathState state) {
    return Guarded<void*>(nullptr, [&] { return Make<PathState>(std::move(state)); });
}

template <class F>
void Edit(CGMutablePathRef path, const CGAffineTransform* m, F&& edit) {
    PathState* p = Mutable(path);
    if (p == nullptr || (m != nullptr && !Finite(*m))) return;
    GuardedVoid([&] { edit(*p); });
}

CGRect RectOf(double x1, double y1, double x2, double y2) {
    if (x1 > x2) return CGRectNull;
    return {{x1, y1}, {x2 - x1, y2 - y1}};
}

}  // namespace

extern "C" {

CGMutablePathRef CGPathCreateMutable(void) { return static_cast<CGMutablePathRef>(NewPath(PathState{})); }

CGPathRef CGPathCreateCopy(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p ? static_cast<CGPathRef>(NewPath(*p)) : nullptr;
}
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p ? static_cast<CGMutablePathRef>(NewPath(*p)) : nullptr;
}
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
    Edit(path, nullptr, [&](PathState& p) { p.Close(); });
}
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
    if (!Finite(rect)) return;
    Edit(path, m, [&](PathState& p) {
        const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
        p.MoveTo(Apply(m, {x, y}));
        p.LineTo(Apply(m, {x + w, y}));
        p.LineTo(Apply(m, {x + w, y + h}));
        p.LineTo(Apply(m, {x, y + h}));
        p.Close();
    });
}
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
    if (rects == nullptr || count > kMaxElements) return;
    for (size_t i = 0; i < count; ++i) CGPathAddRect(path, m, rects[i]);
}
void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count) {
    if (points == nullptr || count == 0 || count > kMaxElements) return;
    for (size_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) return;
    }
    Edit(path, m, [&](PathState& p) {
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
    if (!Finite(x, y, radius, startAngle, endAngle) || radius < 0) return;
    Edit(path, m, [&](PathState& p) { AddArc(p, m, x, y, radius, startAngle, endAngle, clockwise); });
}
void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
    if (!Finite(x1, y1, x2, y2, radius) || radius < 0) return;
    Edit(path, m, [&](PathState& p) { AddArcToPoint(p, m, {x1, y1}, {x2, y2}, radius); });
}
void CGPathAddPath(CGMutablePathRef path1, const CGAffineTransform* m, CGPathRef path2) {
    const PathState* other = As<PathState>(path2);
    if (other == nullptr) return;
    const std::vector<PathElement> elements = other->elements;  // path2 may be path1
    Edit(path1, m, [&](PathState& p) {
        for (const PathElement& e : elements) {
            switch (e.type) {
                case PathElement::Move: p.MoveTo(Apply(m, e.points[0])); break;
                case PathElement::Line: p.LineTo(Apply(m, e.points[0])); break;
                case PathElement::Quad: p.QuadTo(Apply(m, e.points[0]), Apply(m, e.points[1])); break;
                case PathElement::Curve:
                    p.CurveTo(Apply(m, e.points[0]), Apply(m, e.points[1]), Apply(m, e.points[2]));
                    break;
                case PathElement::Close: p.Close(); break;
            }
        }
    });
}

bool CGPathIsEmpty(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p == nullptr || p->elements.empty();
}

bool CGPathIsRect(CGPathRef path, CGRect* rect) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr) return false;
    const auto& e = p->elements;
    // A move and three lines (a fourth back to the start allowed), closed
    // or not, along the axes.
    size_t n = e.size();
    if (n > 0 && e[n - 1].type == PathElement::Close) --n;
    if (n == 5 && e[4].type == PathElement::Line && SamePoint(e[4].points[0], e[0].points[0])) --n;
    if (n != 4 || e[0].type != PathElement::Move) return false;
    CGPoint q[4];
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0 && e[i].type != PathElement::Line) return false;
        q[i] = e[i].points[0];
    }
    const bool horizontalFirst = q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y && q[3].x == q[0].x;
    const bool verticalFirst = q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[3].x && q[3].y == q[0].y;
    if (!horizontalFirst && !verticalFirst) return false;
    if (rect != nullptr) {
        *rect = CGRectStandardize({q[0], {q[2].x - q[0].x, q[2].y - q[0].y}});
    }
    return true;
}

bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2) {
    const PathState* a = As<PathState>(path1);
    const PathState* b = As<PathState>(path2);
    if (a == nullptr || b == nullptr) return false;
    return a == b || a->Equals(*b);
}

CGPoint CGPathGetCurrentPoint(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    return p && p->hasCurrent ? p->current : CGPointZero;
}

CGRect CGPathGetBoundingBox(CGPathRef path) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || p->elements.empty()) return CGRectNull;
    // Every point, control points included.
    double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
    for (const PathElement& e : p->elements) {
        const int n = e.type == PathElement::Curve ? 3 : e.type == PathElement::Quad ? 2
                      : e.type == PathElement::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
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
    return Guarded<CGRect>(CGRectNull, [&] {
        cairo_t* cr = Scratch();
        AppendPath(cr, *p);
        double x1, y1, x2, y2;
        cairo_path_extents(cr, &x1, &y1, &x2, &y2);
        return RectOf(x1, y1, x2, y2);
    });
}

bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
    const PathState* p = As<PathState>(path);
    if (p == nullptr || !Finite(point) || (m != nullptr && !Finite(*m))) return false;
    return Guarded<bool>(false, [&] {
        cairo_t* cr = Scratch();
        if (m != nullptr) {
            const cairo_matrix_t matrix{m->a, m->b, m->c, m->d, m->tx, m->ty};
            cairo_set_matrix(cr, &matrix);
        }
        // The transform applies to the path, not to the point.
        AppendPath(cr, *p);
        cairo_identity_matrix(cr);
        cairo_set_fill_rule(cr, eoFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        return static_cast<bool>(cairo_in_fill(cr, point.x, point.y));
    });
}

}  // extern "C"
