// The CoreGraphics stand-in's paths, found by name (this library links no
// CoreGraphics): AppKit's bezier paths are measured, flattened and drawn by
// the code that measures, flattens and draws a CGPath in a CGContext.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/gui/ImageSupport.h"

namespace platform::gnustep::gui::cgpaths {

// The kinds of the stand-in's path elements (CGPathElementType): move,
// line, quadratic curve, cubic curve, close.
enum ElementType : int32_t { kMove = 0, kLine = 1, kQuad = 2, kCurve = 3, kClose = 4 };

// What the other library's cairo context does with a path loaded for it
// (hostbind_cg_cairo_load_path).
enum Shape : int { kFill = 0, kEOFill = 1, kStroke = 2, kClip = 3, kEOClip = 4 };

// A path of the stand-in (a CGPath), released when it goes; empty when the
// stand-in is missing.
class Path {
public:
    Path();
    explicit Path(CGPathRef adopted) noexcept : path_(adopted) {}
    ~Path();
    Path(Path&& other) noexcept;
    Path& operator=(Path&& other) noexcept;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    explicit operator bool() const noexcept { return path_ != nullptr; }

    void MoveTo(Point p) const;
    void LineTo(Point p) const;
    void CurveTo(Point c1, Point c2, Point p) const;
    void Close() const;
    // An arc (radians, clockwise in a y-up space) and a tangent arc.
    void AddArc(Point centre, double radius, double start, double end, bool clockwise) const;
    void AddArcToPoint(Point p1, Point p2, double radius) const;

    // Calls each(type, points) for every element, with the element's points
    // (none for a close, up to three for a cubic curve).
    template <class F>
    void ForEach(F&& each) const {
        Apply(&Visit<F>, &each);
    }
    size_t Count() const;
    // The smallest rectangle that holds every point of the path, curves by
    // their extremes; nothing (false) for an empty path.
    bool Bounds(Rect& bounds) const;
    bool Contains(Point p, bool evenOdd) const;
    // The path with its curves as lines within the flatness.
    Path Flattened(double flatness) const;
    // Loads the path into cr for the shape (hostbind_cg_cairo_load_path):
    // 1 when a stroke's outline was loaded instead, to be filled; -1 when
    // nothing was loaded.
    int LoadInto(cairo_t* cr, Shape shape) const;

private:
    // A CGPathApplierFunction: the stand-in calls it through that type.
    template <class F>
    static void Visit(void* info, const CGPathElement* element) {
        std::array<Point, 3> points{};
        const size_t count = element->type == kClose ? 0 : element->type == kCurve ? 3 : element->type == kQuad ? 2 : 1;
        for (size_t i = 0; i < std::min(count, points.size()); ++i) points[i] = {element->points[i].x, element->points[i].y};
        (*static_cast<F*>(info))(element->type, points.data());
    }
    void Apply(CGPathApplierFunction visit, void* info) const;
    // The path to build on: only a path made here (CGPathCreateMutable) is.
    CGMutablePathRef Building() const noexcept { return const_cast<CGMutablePathRef>(path_); }

    CGPathRef path_ = nullptr;
};

// Whether the stand-in's path functions were found.
bool Available();

// A bezier path's elements as a CGPath (what CoreGraphics refuses, points
// that are no numbers, left out as it leaves them out).
Path FromBezierPath(id bezierPath);

// Appends the path's elements to a bezier path, from its `skip`-th on.
void AppendTo(id bezierPath, const Path& path, size_t skip);

}  // namespace platform::gnustep::gui::cgpaths
