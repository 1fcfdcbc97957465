// Wrapper of AppKit's bezier paths: building (lines, curves, arcs, ovals,
// rectangles, point lists), geometry queries, transforms, drawing in the
// current context, and the drawing attributes of a path and their
// class-wide defaults. Widths, radii, angles, flatness, limits and dash
// lengths are floats here and doubles on the platform: widened when sent,
// narrowed when read.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSAffineTransform;

class NSBezierPath : public NSObject {
public:
    // The platform's numbers, passed unchanged.
    using NSBezierPathElement = int64_t;
    using NSLineCapStyle = int64_t;
    using NSLineJoinStyle = int64_t;
    using NSWindingRule = int64_t;

    NSBezierPath(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    // New paths; a wrapper of nil when the platform answers nil.
    static framework::Ref<NSBezierPath> bezierPath();
    static framework::Ref<NSBezierPath> bezierPathWithOvalInRect(const NSRect& rect);
    static framework::Ref<NSBezierPath> bezierPathWithRect(const NSRect& rect);
    static framework::Ref<NSBezierPath> bezierPathWithRoundedRect(const NSRect& rect, float xRadius, float yRadius);

    // Drawing in the current context.
    static void clipRect(const NSRect& rect);
    static void fillRect(const NSRect& rect);
    static void strokeLine(const NSPoint& from, const NSPoint& to);
    static void strokeRect(const NSRect& rect);

    // The attributes new paths get. Setting them makes the shared
    // application first: GNUstep's setters reach the display's graphics
    // state and crash without it.
    static float defaultFlatness();
    static void defaultFlatness(float value);
    static NSLineCapStyle defaultLineCapStyle();
    static void defaultLineCapStyle(NSLineCapStyle value);
    static NSLineJoinStyle defaultLineJoinStyle();
    static void defaultLineJoinStyle(NSLineJoinStyle value);
    static float defaultLineWidth();
    static void defaultLineWidth(float value);
    static float defaultMiterLimit();
    static void defaultMiterLimit(float value);
    static NSWindingRule defaultWindingRule();
    static void defaultWindingRule(NSWindingRule value);

    virtual void addClip();
    // Nil raises NilObjectException; a wrapper of nil is sent as nil.
    virtual void appendBezierPath(const framework::Ref<NSBezierPath>& other);
    virtual void appendBezierPathWithArcFromPointtoPoint(const NSPoint& point1, const NSPoint& point2, float radius);
    virtual void appendBezierPathWithArcWithCenter(const NSPoint& center, float radius, float startAngle,
                                                   float endAngle);
    virtual void appendBezierPathWithArcWithCenter(const NSPoint& center, float radius, float startAngle,
                                                   float endAngle, bool clockwise);
    virtual void appendBezierPathWithOvalinRect(const NSRect& rect);
    // The glyph members are not implemented: they send nothing.
    virtual void appendBezierPathWithPackedGlyphs(const NSRect& rect);
    // Sends the whole array's count when `count` is below 1 or above it.
    virtual void appendBezierPathWithPoints(const std::vector<NSPoint>& points, int64_t count);
    virtual void appendBezierPathWithRect(const NSRect& rect);
    virtual void appendBezierPathWithRoundedRect(const NSRect& rect, float xRadius, float yRadius);
    virtual void appendBezierWithGlyph(const framework::Ref<NSBezierPath>& path);
    virtual void appendBezierWithGlyphinFont(const framework::Ref<NSBezierPath>& path);
    virtual void appendBezierWithGlyphs(const framework::Ref<NSBezierPath>& path);
    virtual void appendBezierWithGlyphsinFont(const framework::Ref<NSBezierPath>& path);
    virtual void appendBezierWithPackedGlyphs(const framework::Ref<NSBezierPath>& path);
    virtual framework::Ref<NSBezierPath> bezierPathByFlatteningPath();
    virtual framework::Ref<NSBezierPath> bezierPathByReversingPath();
    // The tight bounds of the drawn outline (curves' inner extremes
    // included), without the line width.
    virtual NSRect bounds();
    virtual void closePath();
    virtual bool containsPoint(const NSPoint& point);
    virtual NSRect controlPointBounds();
    virtual NSPoint currentPoint();
    virtual void curveToPoint(const NSPoint& end, const NSPoint& control1, const NSPoint& control2);
    // An index outside 0 to elementCount() - 1 raises OutOfBoundsException
    // and sends nothing.
    virtual NSBezierPathElement elementAtIndex(int64_t index);
    // The kind, and the element's points in `points` (three for a curve,
    // one otherwise, none for a close).
    virtual NSBezierPathElement elementAtIndex(int64_t index, std::vector<NSPoint>& points);
    virtual int64_t elementCount();
    virtual void fill();
    // The path's dash lengths, their count and the phase; no dash gives an
    // empty pattern, 0 and 0.
    virtual void getLineDash(std::vector<float>& pattern, int64_t& count, float& phase);
    virtual bool isEmpty();
    virtual void linetoPoint(const NSPoint& point);
    virtual void moveToPoint(const NSPoint& point);
    virtual void relativeCurveToPoint(const NSPoint& end, const NSPoint& control1, const NSPoint& control2);
    virtual void relativeLinetoPoint(const NSPoint& point);
    virtual void relativeMoveToPoint(const NSPoint& point);
    virtual void removeAllPoints();
    // An index outside the path, or fewer points than the element takes
    // (three for a curve, one otherwise), raises OutOfBoundsException and
    // sends nothing.
    virtual void setAssociatedPoints(const std::vector<NSPoint>& points, int64_t index);
    virtual void setClip();
    // The whole pattern goes; the count is cut to its length (a negative
    // one sends 0).
    virtual void setLineDash(const std::vector<float>& pattern, int64_t count, float phase);
    virtual void stroke();
    // Nil raises NilObjectException; a wrapper of nil is sent as nil.
    virtual void transform(const framework::Ref<NSAffineTransform>& transform);

    float Flatness();
    void Flatness(float value);
    NSLineCapStyle LineCapStyle();
    void LineCapStyle(NSLineCapStyle value);
    NSLineJoinStyle LineJoinStyle();
    void LineJoinStyle(NSLineJoinStyle value);
    float LineWidth();
    void LineWidth(float value);
    float MiterLimit();
    void MiterLimit(float value);
    NSWindingRule WindingRule();
    void WindingRule(NSWindingRule value);
};

}  // namespace Cocoa
