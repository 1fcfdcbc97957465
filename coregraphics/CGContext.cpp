// Each member is one platform call through the call rule.
#include "coregraphics/CGContext.h"

#include <algorithm>

#include "coregraphics/CallRule.h"
#include "platform/cg/CoreGraphics.h"

namespace CoreGraphics {

using detail::Carbon;
using detail::GuardedVoid;
using detail::IsNil;
using detail::Raising;
using framework::Ref;

namespace {

using D = double;
using Ctx = void*;

// A Color's red, green and blue as the platform's fractions.
struct Rgb {
    double r, g, b;
};
Rgb Fractions(framework::Color c) {
    const uint32_t v = c.Value();
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// Pattern components: at least four components and alpha, the most any
// colour space here takes, so the platform never reads past the block.
std::vector<double> PatternComponents(const std::vector<double>& components) {
    std::vector<double> padded(components);
    if (padded.size() < 5) padded.resize(5, 0.0);
    return padded;
}

template <platform::objc::Name F>
void SetPattern(const CGContext& self, const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    if (components.empty()) return;
    const std::vector<double> values = PatternComponents(components);
    auto* function = Carbon<F, void(Ctx, void*, const double*)>();
    void* patternRef = detail::RefOf(pattern);
    function(self.Reference(), patternRef, values.data());
}

}  // namespace

// --- path building ---
void CGContext::AddArc(D x, D y, D radius, D startAngle, D endAngle, int64_t clockwise) {
    GuardedVoid<"CGContextAddArc", void(Ctx, D, D, D, D, D, int)>(*this, x, y, radius, startAngle, endAngle,
                                                                  static_cast<int>(clockwise));
}
void CGContext::AddArcToPoint(D x1, D y1, D x2, D y2, D radius) {
    GuardedVoid<"CGContextAddArcToPoint", void(Ctx, D, D, D, D, D)>(*this, x1, y1, x2, y2, radius);
}
void CGContext::AddCurveToPoint(D cp1x, D cp1y, D cp2x, D cp2y, D x, D y) {
    GuardedVoid<"CGContextAddCurveToPoint", void(Ctx, D, D, D, D, D, D)>(*this, cp1x, cp1y, cp2x, cp2y, x, y);
}
void CGContext::AddEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextAddEllipseInRect", void(Ctx, CGRect)>(*this, rect);
}
void CGContext::AddLines(const std::vector<CGPoint>& points) {
    if (IsNil(this) || points.empty()) return;
    GuardedVoid<"CGContextAddLines", void(Ctx, const void*, size_t)>(*this, CArray(points)->Data(), points.size());
}
void CGContext::AddLineToPoint(D x, D y) { GuardedVoid<"CGContextAddLineToPoint", void(Ctx, D, D)>(*this, x, y); }
void CGContext::AddPath(const Ref<CGPath>& path) {
    if (IsNil(this) || IsNil(path)) return;
    GuardedVoid<"CGContextAddPath", void(Ctx, void*)>(*this, path->Reference());
}
void CGContext::AddQuadCurveToPoint(D cpx, D cpy, D x, D y) {
    GuardedVoid<"CGContextAddQuadCurveToPoint", void(Ctx, D, D, D, D)>(*this, cpx, cpy, x, y);
}
void CGContext::AddRect(const CGRect& rect) { GuardedVoid<"CGContextAddRect", void(Ctx, CGRect)>(*this, rect); }
void CGContext::AddRects(const std::vector<CGRect>& rects) {
    if (IsNil(this) || rects.empty()) return;
    GuardedVoid<"CGContextAddRects", void(Ctx, const void*, size_t)>(*this, CArray(rects)->Data(), rects.size());
}
void CGContext::BeginPath() { GuardedVoid<"CGContextBeginPath", void(Ctx)>(*this); }
void CGContext::BeginTransparencyLayer() {
    GuardedVoid<"CGContextBeginTransparencyLayer", void(Ctx, const void*)>(*this, nullptr);
}
void CGContext::Clear(const CGRect& rect) { GuardedVoid<"CGContextClearRect", void(Ctx, CGRect)>(*this, rect); }
void CGContext::Clip() { GuardedVoid<"CGContextClip", void(Ctx)>(*this); }
CGRect CGContext::ClipBoundingBox() const {
    if (IsNil(this)) return CGRectNull();
    return Carbon<"CGContextGetClipBoundingBox", CGRect(Ctx)>()(Reference());
}
void CGContext::ClipToMask(const CGRect& rect, const Ref<CGImage>& mask) {
    if (IsNil(this) || IsNil(mask)) return;
    GuardedVoid<"CGContextClipToMask", void(Ctx, CGRect, void*)>(*this, rect, mask->Reference());
}
void CGContext::ClipToRect(const CGRect& rect) { GuardedVoid<"CGContextClipToRect", void(Ctx, CGRect)>(*this, rect); }
void CGContext::ClipToRects(const std::vector<CGRect>& rects) {
    if (IsNil(this) || rects.empty()) return;
    GuardedVoid<"CGContextClipToRects", void(Ctx, const void*, size_t)>(*this, CArray(rects)->Data(), rects.size());
}
void CGContext::ClosePath() { GuardedVoid<"CGContextClosePath", void(Ctx)>(*this); }
void CGContext::ConcatCTM(const CGAffineTransform& transform) {
    GuardedVoid<"CGContextConcatCTM", void(Ctx, CGAffineTransform)>(*this, transform);
}
Cocoa::NSRect CGContext::ConvertToDeviceSpace(const Cocoa::NSRect& rect) const {
    return detail::Guarded<"CGContextConvertRectToDeviceSpace", Cocoa::NSRect(Ctx, Cocoa::NSRect)>(
        *this, Cocoa::NSRect{}, rect);
}
Cocoa::NSRect CGContext::ConvertToUserSpace(const Cocoa::NSRect& rect) const {
    return detail::Guarded<"CGContextConvertRectToUserSpace", Cocoa::NSRect(Ctx, Cocoa::NSRect)>(
        *this, Cocoa::NSRect{}, rect);
}
CGAffineTransform CGContext::CTM() const {
    if (IsNil(this)) return CGAffineTransformIdentity();
    return Carbon<"CGContextGetCTM", CGAffineTransform(Ctx)>()(Reference());
}
void CGContext::DrawImage(const Ref<CGImage>& image, const CGRect& rect) {
    if (image.IsNil()) return;
    Raising<"CGContextDrawImage", void(Ctx, CGRect, void*)>(*this, rect, image->Reference());
}
void CGContext::DrawPath(CGPathDrawingMode mode) {
    GuardedVoid<"CGContextDrawPath", void(Ctx, int32_t)>(*this, static_cast<int32_t>(mode));
}
void CGContext::DrawPDFPage(const Ref<CGPDFPage>& page) {
    if (IsNil(this) || IsNil(page)) return;
    GuardedVoid<"CGContextDrawPDFPage", void(Ctx, void*)>(*this, page->Reference());
}
void CGContext::DrawShading(const Ref<CGShading>& shading) {
    if (IsNil(this) || IsNil(shading)) return;
    GuardedVoid<"CGContextDrawShading", void(Ctx, void*)>(*this, shading->Reference());
}
void CGContext::EndTransparencyLayer() { GuardedVoid<"CGContextEndTransparencyLayer", void(Ctx)>(*this); }
void CGContext::EOClip() { GuardedVoid<"CGContextEOClip", void(Ctx)>(*this); }
void CGContext::EOFillPath() { GuardedVoid<"CGContextEOFillPath", void(Ctx)>(*this); }
void CGContext::FillEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextFillEllipseInRect", void(Ctx, CGRect)>(*this, rect);
}
void CGContext::FillPath() { GuardedVoid<"CGContextFillPath", void(Ctx)>(*this); }
void CGContext::FillRect(const CGRect& rect) { GuardedVoid<"CGContextFillRect", void(Ctx, CGRect)>(*this, rect); }
void CGContext::FillRects(const std::vector<CGRect>& rects) {
    if (IsNil(this)) return;
    auto* function = Carbon<"CGContextFillRects", void(Ctx, const void*, size_t)>();
    function(Reference(), CArray(rects)->Data(), rects.size());
}
void CGContext::Flush() { GuardedVoid<"CGContextFlush", void(Ctx)>(*this); }
bool CGContext::IsPathEmpty() const { return detail::Guarded<"CGContextIsPathEmpty", bool(Ctx)>(*this, false); }
void CGContext::MoveToPoint(D x, D y) { GuardedVoid<"CGContextMoveToPoint", void(Ctx, D, D)>(*this, x, y); }
CGRect CGContext::PathBoundingBox() const {
    if (IsNil(this)) return CGRectNull();
    return Carbon<"CGContextGetPathBoundingBox", CGRect(Ctx)>()(Reference());
}
bool CGContext::PathContainsPoint(const CGPoint& point, CGPathDrawingMode mode) const {
    return detail::Guarded<"CGContextPathContainsPoint", bool(Ctx, CGPoint, int32_t)>(*this, false, point,
                                                                                      static_cast<int32_t>(mode));
}
CGPoint CGContext::PathCurrentPoint() const {
    return detail::Guarded<"CGContextGetPathCurrentPoint", CGPoint(Ctx)>(*this, CGPointMake(0, 0));
}
void CGContext::ReplacePathWithStrokedPath() {
    GuardedVoid<"CGContextReplacePathWithStrokedPath", void(Ctx)>(*this);
}
void CGContext::RestoreGState() { GuardedVoid<"CGContextRestoreGState", void(Ctx)>(*this); }
void CGContext::RotateCTM(D angle) { GuardedVoid<"CGContextRotateCTM", void(Ctx, D)>(*this, angle); }
void CGContext::SaveGState() { GuardedVoid<"CGContextSaveGState", void(Ctx)>(*this); }
void CGContext::ScaleCTM(D sx, D sy) { GuardedVoid<"CGContextScaleCTM", void(Ctx, D, D)>(*this, sx, sy); }
void CGContext::SetAlpha(D alpha) { GuardedVoid<"CGContextSetAlpha", void(Ctx, D)>(*this, alpha); }
void CGContext::SetBlendMode(CGBlendMode mode) {
    Raising<"CGContextSetBlendMode", void(Ctx, int32_t)>(*this, static_cast<int32_t>(mode));
}
void CGContext::SetFillColor(const Ref<CGColor>& color) {
    if (IsNil(this) || IsNil(color)) return;
    GuardedVoid<"CGContextSetFillColorWithColor", void(Ctx, void*)>(*this, color->Reference());
}
void CGContext::SetFillColor(framework::Color color, D alpha) {
    const Rgb c = Fractions(color);
    Raising<"CGContextSetRGBFillColor", void(Ctx, D, D, D, D)>(*this, c.r, c.g, c.b, alpha);
}
void CGContext::SetFillPattern(const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    SetPattern<"CGContextSetFillPattern">(*this, pattern, components);
}
void CGContext::SetFlatness(D flatness) { GuardedVoid<"CGContextSetFlatness", void(Ctx, D)>(*this, flatness); }
void CGContext::SetFont(const Ref<CGFont>& font) {
    if (font.IsNil()) return;
    Raising<"CGContextSetFont", void(Ctx, void*)>(*this, font->Reference());
}
void CGContext::SetFontSize(D size) { Raising<"CGContextSetFontSize", void(Ctx, D)>(*this, size); }
void CGContext::SetLineCap(CGLineCap cap) {
    Raising<"CGContextSetLineCap", void(Ctx, int32_t)>(*this, static_cast<int32_t>(cap));
}
void CGContext::SetLineDash(D phase, const std::vector<double>& lengths, uint32_t count) {
    // Never more lengths than the array holds: the platform would read past it.
    const size_t sent = std::min<size_t>(count, lengths.size());
    Raising<"CGContextSetLineDash", void(Ctx, D, const double*, size_t)>(
        *this, phase, lengths.empty() ? nullptr : lengths.data(), sent);
}
void CGContext::SetLineJoin(CGLineJoin join) {
    Raising<"CGContextSetLineJoin", void(Ctx, int32_t)>(*this, static_cast<int32_t>(join));
}
void CGContext::SetLineWidth(D width) { Raising<"CGContextSetLineWidth", void(Ctx, D)>(*this, width); }
void CGContext::SetMiterLimit(D limit) { Raising<"CGContextSetMiterLimit", void(Ctx, D)>(*this, limit); }
void CGContext::SetPatternPhase(const CGSize& phase) {
    Raising<"CGContextSetPatternPhase", void(Ctx, CGSize)>(*this, phase);
}
void CGContext::SetRenderingIntent(CGColorRenderingIntent intent) {
    Raising<"CGContextSetRenderingIntent", void(Ctx, int32_t)>(*this, static_cast<int32_t>(intent));
}
void CGContext::SetSAllowsAntialiasing(bool allows) {
    Raising<"CGContextSetAllowsAntialiasing", void(Ctx, bool)>(*this, allows);
}
void CGContext::SetShadow(const CGSize& offset, D blur) {
    GuardedVoid<"CGContextSetShadow", void(Ctx, CGSize, D)>(*this, offset, blur);
}
void CGContext::SetShadow(const CGSize& offset, D blur, const Ref<CGColor>& color) {
    GuardedVoid<"CGContextSetShadowWithColor", void(Ctx, CGSize, D, void*)>(
        *this, offset, blur, IsNil(color) ? nullptr : color->Reference());
}
void CGContext::SetShouldAntialias(bool should) {
    Raising<"CGContextSetShouldAntialias", void(Ctx, bool)>(*this, should);
}
void CGContext::SetShouldSmoothFonts(bool should) {
    Raising<"CGContextSetShouldSmoothFonts", void(Ctx, bool)>(*this, should);
}
void CGContext::SetStrokeColor(const Ref<CGColor>& color) {
    if (IsNil(this) || IsNil(color)) return;
    GuardedVoid<"CGContextSetStrokeColorWithColor", void(Ctx, void*)>(*this, color->Reference());
}
void CGContext::SetStrokeColor(framework::Color color, D alpha) {
    const Rgb c = Fractions(color);
    Raising<"CGContextSetRGBStrokeColor", void(Ctx, D, D, D, D)>(*this, c.r, c.g, c.b, alpha);
}
void CGContext::SetStrokePattern(const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    SetPattern<"CGContextSetStrokePattern">(*this, pattern, components);
}
void CGContext::SetTextMatrix(const CGAffineTransform& transform) {
    ::CGContextSetTextMatrix(static_cast<::CGContextRef>(Reference()),
                             ::CGAffineTransform{transform.a, transform.b, transform.c, transform.d, transform.tx,
                                                 transform.ty});
}
void CGContext::SetTextPosition(D x, D y) {
    ::CGContextSetTextPosition(static_cast<::CGContextRef>(Reference()), x, y);
}
void CGContext::ShowText(const framework::String& text) {
    // The bytes as stored, followed by a zero byte, and their number.
    const std::string bytes = text.Bytes();
    Raising<"CGContextShowText", void(Ctx, const char*, size_t)>(*this, bytes.c_str(), bytes.size());
}
void CGContext::StrokeEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextStrokeEllipseInRect", void(Ctx, CGRect)>(*this, rect);
}
void CGContext::StrokeLineSegments(const std::vector<CGPoint>& points) {
    if (IsNil(this)) return;
    auto* function = Carbon<"CGContextStrokeLineSegments", void(Ctx, const void*, size_t)>();
    function(Reference(), CArray(points)->Data(), points.size());
}
void CGContext::StrokePath() { GuardedVoid<"CGContextStrokePath", void(Ctx)>(*this); }
void CGContext::StrokeRect(const CGRect& rect) { GuardedVoid<"CGContextStrokeRect", void(Ctx, CGRect)>(*this, rect); }
void CGContext::StrokeRect(const CGRect& rect, D width) {
    if (IsNil(this) || width <= 0) return;
    GuardedVoid<"CGContextStrokeRectWithWidth", void(Ctx, CGRect, D)>(*this, rect, width);
}
void CGContext::TranslateCTM(D tx, D ty) { GuardedVoid<"CGContextTranslateCTM", void(Ctx, D, D)>(*this, tx, ty); }

CGInterpolationQuality CGContext::InterpolationQuality() const {
    return Raising<"CGContextGetInterpolationQuality", int32_t(Ctx)>(*this);
}
void CGContext::SetInterpolationQuality(CGInterpolationQuality quality) {
    Raising<"CGContextSetInterpolationQuality", void(Ctx, int32_t)>(*this, static_cast<int32_t>(quality));
}

}  // namespace CoreGraphics
