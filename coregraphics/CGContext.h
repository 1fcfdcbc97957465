// Arrays are vectors: where the platform's arrays could be Nil, a vector
// is at worst empty.
//
// A CoreGraphics drawing context: each member is one platform call, reached
// by the layer's call rule (coregraphics/CallRule.h). Members not marked
// otherwise are guarded: on a wrapper holding nil they do nothing and answer
// the neutral value without a look-up. Marked "unguarded", a member looks
// its function up first and passes a nil reference on; marked "linked", its
// function is bound at load.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/ValueStructures.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGFont.h"
#include "coregraphics/CGImage.h"
#include "coregraphics/CGPDFPage.h"
#include "coregraphics/CGPath.h"
#include "coregraphics/CGPattern.h"
#include "coregraphics/CGShading.h"
#include "coregraphics/Geometry.h"
#include "corefoundation/CFType.h"
#include "framework/core/Color.h"
#include "framework/core/String.h"

namespace CoreGraphics {

class CGContext : public CoreFoundation::CFType {
public:
    CGContext() = default;
    CGContext(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();

    // The platform's enumerations that the members take, with its numbers.
    static constexpr CGPathDrawingMode kCGPathFill = 0, kCGPathEOFill = 1, kCGPathStroke = 2, kCGPathFillStroke = 3,
                                       kCGPathEOFillStroke = 4;
    static constexpr CGLineCap kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2;
    static constexpr CGLineJoin kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2;
    static constexpr CGBlendMode kCGBlendModeNormal = 0, kCGBlendModeMultiply = 1, kCGBlendModeScreen = 2,
                                 kCGBlendModeOverlay = 3, kCGBlendModeDarken = 4, kCGBlendModeLighten = 5,
                                 kCGBlendModeColorDodge = 6, kCGBlendModeColorBurn = 7, kCGBlendModeSoftLight = 8,
                                 kCGBlendModeHardLight = 9, kCGBlendModeDifference = 10, kCGBlendModeExclusion = 11,
                                 kCGBlendModeHue = 12, kCGBlendModeSaturation = 13, kCGBlendModeColor = 14,
                                 kCGBlendModeLuminosity = 15, kCGBlendModeClear = 16, kCGBlendModeCopy = 17,
                                 kCGBlendModeSourceIn = 18, kCGBlendModeSourceOut = 19, kCGBlendModeSourceAtop = 20,
                                 kCGBlendModeDestinationOver = 21, kCGBlendModeDestinationIn = 22,
                                 kCGBlendModeDestinationOut = 23, kCGBlendModeDestinationAtop = 24,
                                 kCGBlendModeXOR = 25, kCGBlendModePlusDarker = 26, kCGBlendModePlusLighter = 27;
    static constexpr CGColorRenderingIntent kCGRenderingIntentDefault = 0, kCGRenderingIntentAbsoluteColorimetric = 1,
                                            kCGRenderingIntentRelativeColorimetric = 2,
                                            kCGRenderingIntentPerceptual = 3, kCGRenderingIntentSaturation = 4;
    static constexpr CGInterpolationQuality kCGInterpolationDefault = 0, kCGInterpolationNone = 1,
                                            kCGInterpolationLow = 2, kCGInterpolationMedium = 4,
                                            kCGInterpolationHigh = 3;

    // --- path building ---
    void AddArc(double x, double y, double radius, double startAngle, double endAngle, int64_t clockwise);
    void AddArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void AddCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void AddEllipseInRect(const CGRect& rect);
    // An empty array: nothing.
    void AddLines(const std::vector<CGPoint>& points);
    void AddLineToPoint(double x, double y);
    // Nothing for a path that is Nil or holds nil.
    void AddPath(const framework::Ref<CGPath>& path);
    void AddQuadCurveToPoint(double cpx, double cpy, double x, double y);
    void AddRect(const CGRect& rect);
    void AddRects(const std::vector<CGRect>& rects);
    void BeginPath();
    void BeginTransparencyLayer();
    void Clear(const CGRect& rect);
    void Clip();
    CGRect ClipBoundingBox() const;
    // Nothing for a mask that is Nil or holds nil.
    void ClipToMask(const CGRect& rect, const framework::Ref<CGImage>& mask);
    void ClipToRect(const CGRect& rect);
    void ClipToRects(const std::vector<CGRect>& rects);
    void ClosePath();
    void ConcatCTM(const CGAffineTransform& transform);
    // (0, 0, 0, 0) for a wrapper holding nil.
    Cocoa::NSRect ConvertToDeviceSpace(const Cocoa::NSRect& rect) const;
    Cocoa::NSRect ConvertToUserSpace(const Cocoa::NSRect& rect) const;
    // CGAffineTransformIdentity() for a wrapper holding nil.
    CGAffineTransform CTM() const;
    // Unguarded; nothing for a Nil image (before the look-up).
    void DrawImage(const framework::Ref<CGImage>& image, const CGRect& rect);
    void DrawPath(CGPathDrawingMode mode);
    void DrawPDFPage(const framework::Ref<CGPDFPage>& page);
    void DrawShading(const framework::Ref<CGShading>& shading);
    void EndTransparencyLayer();
    void EOClip();
    void EOFillPath();
    void FillEllipseInRect(const CGRect& rect);
    void FillPath();
    void FillRect(const CGRect& rect);
    // An empty array: the platform gets a count of 0.
    void FillRects(const std::vector<CGRect>& rects);
    void Flush();
    bool IsPathEmpty() const;
    void MoveToPoint(double x, double y);
    CGRect PathBoundingBox() const;
    bool PathContainsPoint(const CGPoint& point, CGPathDrawingMode mode) const;
    CGPoint PathCurrentPoint() const;
    void ReplacePathWithStrokedPath();
    void RestoreGState();
    void RotateCTM(double angle);
    void SaveGState();
    void ScaleCTM(double sx, double sy);
    void SetAlpha(double alpha);
    // Unguarded.
    void SetBlendMode(CGBlendMode mode);
    void SetFillColor(const framework::Ref<CGColor>& color);
    // Unguarded: red, green and blue from the colour's bytes (its top byte
    // unread), alpha unchanged.
    void SetFillColor(framework::Color color, double alpha);
    // Unguarded. Empty components: nothing; Nil pattern: NilObjectException.
    // The platform gets at least five values (zeros after the caller's).
    void SetFillPattern(const framework::Ref<CGPattern>& pattern, const std::vector<double>& components);
    void SetFlatness(double flatness);
    // Unguarded; nothing for a Nil font (before the look-up).
    void SetFont(const framework::Ref<CGFont>& font);
    void SetFontSize(double size);
    void SetLineCap(CGLineCap cap);
    // Unguarded. The platform gets min(count, number of lengths) lengths.
    void SetLineDash(double phase, const std::vector<double>& lengths, uint32_t count);
    void SetLineJoin(CGLineJoin join);
    void SetLineWidth(double width);
    void SetMiterLimit(double limit);
    void SetPatternPhase(const CGSize& phase);
    void SetRenderingIntent(CGColorRenderingIntent intent);
    void SetSAllowsAntialiasing(bool allows);
    void SetShadow(const CGSize& offset, double blur);
    // A colour that is Nil or holds nil sets a shadow without colour.
    void SetShadow(const CGSize& offset, double blur, const framework::Ref<CGColor>& color);
    void SetShouldAntialias(bool should);
    void SetShouldSmoothFonts(bool should);
    void SetStrokeColor(const framework::Ref<CGColor>& color);
    void SetStrokeColor(framework::Color color, double alpha);
    void SetStrokePattern(const framework::Ref<CGPattern>& pattern, const std::vector<double>& components);
    // Linked.
    void SetTextMatrix(const CGAffineTransform& transform);
    void SetTextPosition(double x, double y);
    // Unguarded: the text's bytes as stored and their number.
    void ShowText(const framework::String& text);
    void StrokeEllipseInRect(const CGRect& rect);
    void StrokeLineSegments(const std::vector<CGPoint>& points);
    void StrokePath();
    void StrokeRect(const CGRect& rect);
    // Nothing for a width of 0 or less.
    void StrokeRect(const CGRect& rect, double width);
    void TranslateCTM(double tx, double ty);

    // Unguarded.
    CGInterpolationQuality InterpolationQuality() const;
    void SetInterpolationQuality(CGInterpolationQuality quality);

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
    // A subclass's constructor that checks against the context identifier.
    CGContext(CoreFoundation::CFTypeRef reference, bool hasOwnership, uint64_t expectedID)
        : CFType(reference, hasOwnership, expectedID) {}
};

}  // namespace CoreGraphics
