/*
 * Builds, measures, flattens and loads CGPaths through function pointers that are looked up by
 * name, and copies elements between a CGPath and a bezier path object. Table finds the functions
 * once and counts as missing unless all were found. A default-made Path holds a CGPath only when
 * the table is there, so the methods test path_ alone before they call through it; a non-null path
 * handed to the adopting constructor needs the table too. FromBezierPath reads a bezier path into
 * a new Path, and AppendTo goes the other way through ForEach, tracking the current point as it
 * goes.
 */
#include "platform/gnustep/gui/CGPaths.h"

#include <array>
#include <utility>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::cgpaths {

namespace {

using objc::NSInteger;
using objc::Sel;

// The stand-in's functions with their own types (CoreGraphics.h's, spelled
// with the types it shares with this layer): they are called through
// pointers of exactly these types.
struct Functions {
    CGMutablePathRef (*create)();
    void (*release)(CGPathRef);
    void (*moveTo)(CGMutablePathRef, const CGAffineTransform*, CGFloat, CGFloat);
    void (*lineTo)(CGMutablePathRef, const CGAffineTransform*, CGFloat, CGFloat);
    void (*curveTo)(CGMutablePathRef, const CGAffineTransform*, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat);
    void (*close)(CGMutablePathRef);
    void (*addArc)(CGMutablePathRef, const CGAffineTransform*, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat, bool);
    void (*addArcToPoint)(CGMutablePathRef, const CGAffineTransform*, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat);
    void (*apply)(CGPathRef, void*, CGPathApplierFunction);
    CGRect (*bounds)(CGPathRef);
    bool (*contains)(CGPathRef, const CGAffineTransform*, CGPoint, bool);
    CGPathRef (*flattened)(CGPathRef, CGFloat);
    int (*load)(cairo_t*, CGPathRef, int);
};

// F is deduced from the slot, so each name is looked up with the type its member declares. Once a
// name is missing `all` stays false, whatever the later lookups find.
template <class F>
void Find(F*& slot, const char* name, bool& all) {
    slot = FunctionIfExported<F>(name, "CoreGraphics.framework");
    all = all && slot != nullptr;
}

// The functions, found once; nullptr when one is missing.
const Functions* Table() {
    // A local static is initialised once, even when several threads arrive first together, and is
    // only read afterwards.
    static const std::pair<Functions, bool> found = [] {
        Functions f{};
        bool all = true;
        Find(f.create, "CGPathCreateMutable", all);
        Find(f.release, "CGPathRelease", all);
        Find(f.moveTo, "CGPathMoveToPoint", all);
        Find(f.lineTo, "CGPathAddLineToPoint", all);
        Find(f.curveTo, "CGPathAddCurveToPoint", all);
        Find(f.close, "CGPathCloseSubpath", all);
        Find(f.addArc, "CGPathAddArc", all);
        Find(f.addArcToPoint, "CGPathAddArcToPoint", all);
        Find(f.apply, "CGPathApply", all);
        Find(f.bounds, "CGPathGetPathBoundingBox", all);
        Find(f.contains, "CGPathContainsPoint", all);
        Find(f.flattened, "hostbind_cg_path_create_flattened", all);
        Find(f.load, "hostbind_cg_cairo_load_path", all);
        return std::pair{f, all};
    }();
    // A table with even one gap is reported as none, so callers need not test single pointers.
    return found.second ? &found.first : nullptr;
}

// These are the numbers of the bezier path's elements, not those of ElementType: 2 is a cubic
// curve here but a quadratic one (kQuad) there, so the two sets must not be mixed.
constexpr int kBezierMove = 0, kBezierLine = 1, kBezierCurve = 2, kBezierClose = 3;

}  // namespace

bool Available() { return Table() != nullptr; }

Path::Path() : path_(Table() != nullptr ? Table()->create() : nullptr) {}

Path::~Path() {
    if (path_ != nullptr) Table()->release(path_);
}

// The source is left with null, so its destructor does not release the path a second time.
Path::Path(Path&& other) noexcept : path_(std::exchange(other.path_, nullptr)) {}

// The path held before goes to `other` and is released when that is destroyed; assigning a path to
// itself changes nothing.
Path& Path::operator=(Path&& other) noexcept {
    std::swap(path_, other.path_);
    return *this;
}

// Const covers only the handle: the CGPath behind it does change. The null transform passes the
// coordinates on as given, and on an empty Path this and the other building methods do nothing.
void Path::MoveTo(Point p) const {
    if (path_ != nullptr) Table()->moveTo(Building(), nullptr, p.x, p.y);
}
void Path::LineTo(Point p) const {
    if (path_ != nullptr) Table()->lineTo(Building(), nullptr, p.x, p.y);
}
void Path::CurveTo(Point c1, Point c2, Point p) const {
    if (path_ != nullptr) Table()->curveTo(Building(), nullptr, c1.x, c1.y, c2.x, c2.y, p.x, p.y);
}
void Path::Close() const {
    if (path_ != nullptr) Table()->close(Building());
}
void Path::AddArc(Point centre, double radius, double start, double end, bool clockwise) const {
    if (path_ != nullptr) Table()->addArc(Building(), nullptr, centre.x, centre.y, radius, start, end, clockwise);
}
void Path::AddArcToPoint(Point p1, Point p2, double radius) const {
    if (path_ != nullptr) Table()->addArcToPoint(Building(), nullptr, p1.x, p1.y, p2.x, p2.y, radius);
}

// The library takes info before the function, the reverse of this method's order. ForEach passes
// the address of its own argument as info, so it must not be used after the call.
void Path::Apply(CGPathApplierFunction visit, void* info) const {
    if (path_ != nullptr) Table()->apply(path_, info, visit);
}

size_t Path::Count() const {
    size_t count = 0;
    ForEach([&](int32_t, const Point*) { ++count; });
    return count;
}

// `bounds` is untouched when there is no CGPath, but is overwritten with the null rectangle when
// the path has no elements; its value counts only when true is returned.
bool Path::Bounds(Rect& bounds) const {
    if (path_ == nullptr) return false;
    const CGRect found = Table()->bounds(path_);
    bounds = Rect{{found.origin.x, found.origin.y}, {found.size.width, found.size.height}};
    // The stand-in's null rectangle: an infinite origin.
    return std::isfinite(bounds.origin.x) && std::isfinite(bounds.origin.y);
}

bool Path::Contains(Point p, bool evenOdd) const {
    return path_ != nullptr && Table()->contains(path_, nullptr, CGPoint{p.x, p.y}, evenOdd);
}

// The returned Path adopts the new CGPath and releases it. It is meant for reading, since only a
// path from CGPathCreateMutable may be built on.
Path Path::Flattened(double flatness) const {
    return Path(path_ != nullptr ? Table()->flattened(path_, flatness) : nullptr);
}

int Path::LoadInto(cairo_t* cr, Shape shape) const {
    if (path_ == nullptr) {
        // Clears what cr held, so that a caller who paints regardless does not paint an earlier
        // path.
        cairo_new_path(cr);
        return -1;
    }
    return Table()->load(cr, path_, shape);
}

// Copies element by element; the result is an empty Path when the functions are missing. The
// points buffer is reused, so each case reads only the points its own kind has: one for a move or
// line, three for a curve.
Path FromBezierPath(id bezierPath) {
    Path path;
    if (!path) return path;
    const auto count = Msg<NSInteger>(bezierPath, Sel<"elementCount">());
    std::array<Point, 3> points{};
    for (NSInteger i = 0; i < count; ++i) {
        switch (Msg<int, NSInteger, Point*>(bezierPath, Sel<"elementAtIndex:associatedPoints:">(), i, points.data())) {
            case kBezierMove:
                path.MoveTo(points[0]);
                break;
            case kBezierLine:
                path.LineTo(points[0]);
                break;
            case kBezierCurve:
                // A bezier curve element lists both control points and then the end point, which
                // is CurveTo's order as well.
                path.CurveTo(points[0], points[1], points[2]);
                break;
            case kBezierClose:
                path.Close();
                break;
            default:
                break;
        }
    }
    return path;
}

// `skip` counts the elements of `path`, not those already in the bezier path. Skipped elements are
// still followed, because a quadratic curve after them needs the point where they ended.
void AppendTo(id bezierPath, const Path& path, size_t skip) {
    size_t index = 0;
    Point start{}, current{};
    // The end point is the last of an element's points: index 2 for a cubic, 1 for a quadratic, 0
    // for a move or line. A close has none and returns to the subpath's start: after move (1,1)
    // and line (9,1), it sets current to (1,1).
    auto advance = [&](int32_t type, const Point* p) {
        if (type == kMove) start = p[0];
        current = type == kClose ? start : p[type == kCurve ? 2 : type == kQuad ? 1 : 0];
    };
    path.ForEach([&](int32_t type, const Point* p) {
        // With skip 2, elements 0 and 1 only move the current point and element 2 is the first one
        // sent.
        if (index++ < skip) return advance(type, p);
        switch (type) {
            case kMove:
                Msg<void, Point>(bezierPath, Sel<"moveToPoint:">(), p[0]);
                break;
            case kLine:
                Msg<void, Point>(bezierPath, Sel<"lineToPoint:">(), p[0]);
                break;
            case kQuad: {
                // As a cubic: its control points 2/3 of the way to the quadratic's.
                const Point c1{current.x + 2.0 / 3 * (p[0].x - current.x), current.y + 2.0 / 3 * (p[0].y - current.y)};
                // For example, from (0,0) with control (3,3) and end (6,0), c1 is (2,2) and c2 is
                // (4,2), which trace the same curve.
                const Point c2{p[1].x + 2.0 / 3 * (p[0].x - p[1].x), p[1].y + 2.0 / 3 * (p[0].y - p[1].y)};
                Msg<void, Point, Point, Point>(bezierPath, Sel<"curveToPoint:controlPoint1:controlPoint2:">(), p[1], c1,
                                               c2);
                break;
            }
            case kCurve:
                // The message takes the end point first, while the element has it last, hence p[2]
                // before p[0] and p[1].
                Msg<void, Point, Point, Point>(bezierPath, Sel<"curveToPoint:controlPoint1:controlPoint2:">(), p[2],
                                               p[0], p[1]);
                break;
            case kClose:
                Msg<void>(bezierPath, Sel<"closePath">());
                break;
            default:
                break;
        }
        // Must follow the switch: the quadratic case needs the point where the previous element
        // ended, not its own end.
        advance(type, p);
    });
}

}  // namespace platform::gnustep::gui::cgpaths
