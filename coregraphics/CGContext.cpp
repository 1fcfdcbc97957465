// Each member is one platform call through the call rule.
#include "coregraphics/CGContext.h"

#include <algorithm>
#include <bit>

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
    // Each from 0.0 to 1.0.
    double r, g, b;
};
// The top byte is shifted or masked away, so a colour's own alpha has no effect and callers pass
// alpha separately. 0xFF8000 gives red 255/255 = 1, green 128/255, about 0.502, and blue 0.
Rgb Fractions(framework::Color c) {
    const uint32_t v = c.Value();
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// Pattern components: at least four components and alpha, the most any
// colour space here takes, so the platform never reads past the block.
std::vector<double> PatternComponents(const std::vector<double>& components) {
    std::vector<double> padded(components);
    // The size test matters: resize alone would cut a longer list to five. {0.5} becomes {0.5, 0,
    // 0, 0, 0}, while six values stay six.
    if (padded.size() < 5) padded.resize(5, 0.0);
    return padded;
}

// CGContextSetFillPattern and CGContextSetStrokePattern.
template <platform::objc::Name F>
void SetPattern(const CGContext& self, const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    // This comes before the pattern is looked at, so empty components with a Nil pattern return
    // quietly instead of raising.
    if (components.empty()) return;
    // A named local keeps the padded block alive until the platform call below has returned.
    const std::vector<double> values = PatternComponents(components);
    void* patternRef = detail::RefOf(pattern);
    // The fill function's type serves both functions, as the stroke function takes the same
    // arguments. Any other F passed to this template must match it too.
    detail::Call<F, decltype(::CGContextSetFillPattern)>(self.Reference(), patternRef, values.data());
}

}  // namespace

// --- path building ---
void CGContext::AddArc(D x, D y, D radius, D startAngle, D endAngle, int64_t clockwise) {
    // The direction is narrowed to the platform's int, so only the low 32 bits of the argument
    // count. Angles are in radians.
    GuardedVoid<"CGContextAddArc", decltype(::CGContextAddArc)>(*this, x, y, radius, startAngle, endAngle,
                                                                  static_cast<int>(clockwise));
}
void CGContext::AddArcToPoint(D x1, D y1, D x2, D y2, D radius) {
    GuardedVoid<"CGContextAddArcToPoint", decltype(::CGContextAddArcToPoint)>(*this, x1, y1, x2, y2, radius);
}
void CGContext::AddCurveToPoint(D cp1x, D cp1y, D cp2x, D cp2y, D x, D y) {
    GuardedVoid<"CGContextAddCurveToPoint", decltype(::CGContextAddCurveToPoint)>(*this, cp1x, cp1y, cp2x, cp2y, x, y);
}
void CGContext::AddEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextAddEllipseInRect", decltype(::CGContextAddEllipseInRect)>(*this, rect);
}
void CGContext::AddLines(const std::vector<CGPoint>& points) {
    // Tested here as well as in GuardedVoid, because the arguments are evaluated before that guard
    // runs: without this line CArray would build its block even for a wrapper holding nil.
    if (IsNil(this) || points.empty()) return;
    // The block from CArray is a temporary that lives until the end of this statement, which
    // covers the platform call.
    GuardedVoid<"CGContextAddLines", decltype(::CGContextAddLines)>(*this, CArray(points)->Data(), points.size());
}
void CGContext::AddLineToPoint(D x, D y) { GuardedVoid<"CGContextAddLineToPoint", decltype(::CGContextAddLineToPoint)>(*this, x, y); }
void CGContext::AddPath(const Ref<CGPath>& path) {
    // IsNil covers both a Nil Ref and a wrapper holding nil. It has to run before
    // path->Reference() is evaluated as an argument, since the guard inside GuardedVoid only looks
    // at the context.
    if (IsNil(this) || IsNil(path)) return;
    GuardedVoid<"CGContextAddPath", decltype(::CGContextAddPath)>(*this, path->Reference());
}
void CGContext::AddQuadCurveToPoint(D cpx, D cpy, D x, D y) {
    GuardedVoid<"CGContextAddQuadCurveToPoint", decltype(::CGContextAddQuadCurveToPoint)>(*this, cpx, cpy, x, y);
}
void CGContext::AddRect(const CGRect& rect) { GuardedVoid<"CGContextAddRect", decltype(::CGContextAddRect)>(*this, rect); }
void CGContext::AddRects(const std::vector<CGRect>& rects) {
    if (IsNil(this) || rects.empty()) return;
    GuardedVoid<"CGContextAddRects", decltype(::CGContextAddRects)>(*this, CArray(rects)->Data(), rects.size());
}
void CGContext::BeginPath() { GuardedVoid<"CGContextBeginPath", decltype(::CGContextBeginPath)>(*this); }
void CGContext::BeginTransparencyLayer() {
    // The null is the optional dictionary of extra settings. Each layer begun needs a matching
    // EndTransparencyLayer; nothing here counts them.
    GuardedVoid<"CGContextBeginTransparencyLayer", decltype(::CGContextBeginTransparencyLayer)>(*this, nullptr);
}
void CGContext::Clear(const CGRect& rect) { GuardedVoid<"CGContextClearRect", decltype(::CGContextClearRect)>(*this, rect); }
// Clipping uses up the current path. The clip can only shrink; to widen it again, bracket the work
// with SaveGState and RestoreGState.
void CGContext::Clip() { GuardedVoid<"CGContextClip", decltype(::CGContextClip)>(*this); }
CGRect CGContext::ClipBoundingBox() const {
    // The null rectangle, not a zero one: it means no rectangle at all, where zeros would read as
    // an empty area at the origin.
    if (IsNil(this)) return CGRectNull();
    return Carbon<"CGContextGetClipBoundingBox", CGRect(Ctx)>()(Reference());
}
void CGContext::ClipToMask(const CGRect& rect, const Ref<CGImage>& mask) {
    if (IsNil(this) || IsNil(mask)) return;
    GuardedVoid<"CGContextClipToMask", decltype(::CGContextClipToMask)>(*this, rect, mask->Reference());
}
void CGContext::ClipToRect(const CGRect& rect) { GuardedVoid<"CGContextClipToRect", decltype(::CGContextClipToRect)>(*this, rect); }
void CGContext::ClipToRects(const std::vector<CGRect>& rects) {
    // With no rectangles the clip stays as it was; the platform is not asked to clip to an empty
    // list.
    if (IsNil(this) || rects.empty()) return;
    GuardedVoid<"CGContextClipToRects", decltype(::CGContextClipToRects)>(*this, CArray(rects)->Data(), rects.size());
}
void CGContext::ClosePath() { GuardedVoid<"CGContextClosePath", decltype(::CGContextClosePath)>(*this); }
void CGContext::ConcatCTM(const CGAffineTransform& transform) {
    GuardedVoid<"CGContextConcatCTM", decltype(::CGContextConcatCTM)>(*this, transform);
}
Cocoa::NSRect CGContext::ConvertToDeviceSpace(const Cocoa::NSRect& rect) const {
    // Cocoa's rectangle has CoreGraphics' layout.
    return std::bit_cast<Cocoa::NSRect>(
        detail::Guarded<"CGContextConvertRectToDeviceSpace", decltype(::CGContextConvertRectToDeviceSpace)>(
            *this, CGRect{}, std::bit_cast<CGRect>(rect)));
}
// The reverse of ConvertToDeviceSpace. bit_cast compiles only while both rectangle types have the
// same size and are trivially copyable, so a change to either size stops the build instead of
// garbling values.
Cocoa::NSRect CGContext::ConvertToUserSpace(const Cocoa::NSRect& rect) const {
    return std::bit_cast<Cocoa::NSRect>(
        detail::Guarded<"CGContextConvertRectToUserSpace", decltype(::CGContextConvertRectToUserSpace)>(
            *this, CGRect{}, std::bit_cast<CGRect>(rect)));
}
CGAffineTransform CGContext::CTM() const {
    // Identity is the neutral answer for a matrix: a point (3, 4) mapped through it stays (3, 4),
    // where an all-zero matrix would send it to (0, 0).
    if (IsNil(this)) return CGAffineTransformIdentity();
    return Carbon<"CGContextGetCTM", CGAffineTransform(Ctx)>()(Reference());
}
void CGContext::DrawImage(const Ref<CGImage>& image, const CGRect& rect) {
    // Only a Nil Ref stops here. A wrapper holding nil, as image or as context, still goes through
    // the look-up and on to the platform. Note that the platform takes the rectangle before the
    // image.
    if (image.IsNil()) return;
    Raising<"CGContextDrawImage", decltype(::CGContextDrawImage)>(*this, rect, image->Reference());
}
void CGContext::DrawPath(CGPathDrawingMode mode) {
    GuardedVoid<"CGContextDrawPath", decltype(::CGContextDrawPath)>(*this, static_cast<int32_t>(mode));
}
void CGContext::DrawPDFPage(const Ref<CGPDFPage>& page) {
    if (IsNil(this) || IsNil(page)) return;
    GuardedVoid<"CGContextDrawPDFPage", decltype(::CGContextDrawPDFPage)>(*this, page->Reference());
}
void CGContext::DrawShading(const Ref<CGShading>& shading) {
    if (IsNil(this) || IsNil(shading)) return;
    GuardedVoid<"CGContextDrawShading", decltype(::CGContextDrawShading)>(*this, shading->Reference());
}
void CGContext::EndTransparencyLayer() { GuardedVoid<"CGContextEndTransparencyLayer", decltype(::CGContextEndTransparencyLayer)>(*this); }
// The even-odd counterpart of Clip, as EOFillPath is of FillPath: overlapping parts of a path can
// count as outside.
void CGContext::EOClip() { GuardedVoid<"CGContextEOClip", decltype(::CGContextEOClip)>(*this); }
void CGContext::EOFillPath() { GuardedVoid<"CGContextEOFillPath", decltype(::CGContextEOFillPath)>(*this); }
void CGContext::FillEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextFillEllipseInRect", decltype(::CGContextFillEllipseInRect)>(*this, rect);
}
// Painting empties the current path, so a StrokePath straight after it has nothing to draw. To
// fill and stroke one path, call DrawPath with kCGPathFillStroke.
void CGContext::FillPath() { GuardedVoid<"CGContextFillPath", decltype(::CGContextFillPath)>(*this); }
void CGContext::FillRect(const CGRect& rect) { GuardedVoid<"CGContextFillRect", decltype(::CGContextFillRect)>(*this, rect); }
void CGContext::FillRects(const std::vector<CGRect>& rects) {
    // Unlike AddRects, an empty list is not stopped here: the function is still looked up, and a
    // missing one raises, before the platform gets a count of 0.
    if (IsNil(this)) return;
    auto* function = Carbon<"CGContextFillRects", void(Ctx, const void*, size_t)>();
    function(Reference(), CArray(rects)->Data(), rects.size());
}
void CGContext::Flush() { GuardedVoid<"CGContextFlush", decltype(::CGContextFlush)>(*this); }
// False for a wrapper holding nil, so false alone does not prove that there is a path.
bool CGContext::IsPathEmpty() const { return detail::Guarded<"CGContextIsPathEmpty", decltype(::CGContextIsPathEmpty)>(*this, false); }
void CGContext::MoveToPoint(D x, D y) { GuardedVoid<"CGContextMoveToPoint", decltype(::CGContextMoveToPoint)>(*this, x, y); }
CGRect CGContext::PathBoundingBox() const {
    // The same null rectangle as in ClipBoundingBox, for the same reason.
    if (IsNil(this)) return CGRectNull();
    return Carbon<"CGContextGetPathBoundingBox", CGRect(Ctx)>()(Reference());
}
// The mode decides what counts as inside: the fill rule, the stroked outline or both.
bool CGContext::PathContainsPoint(const CGPoint& point, CGPathDrawingMode mode) const {
    return detail::Guarded<"CGContextPathContainsPoint", decltype(::CGContextPathContainsPoint)>(*this, false, point,
                                                                                      static_cast<int32_t>(mode));
}
// (0, 0) is also a possible real position, so it does not show whether the wrapper holds nil.
CGPoint CGContext::PathCurrentPoint() const {
    return detail::Guarded<"CGContextGetPathCurrentPoint", decltype(::CGContextGetPathCurrentPoint)>(*this, CGPointMake(0, 0));
}
void CGContext::ReplacePathWithStrokedPath() {
    GuardedVoid<"CGContextReplacePathWithStrokedPath", decltype(::CGContextReplacePathWithStrokedPath)>(*this);
}
// Takes back the state stored by the latest SaveGState, including the clip and transformation
// matrix. Calls must be paired by the caller; no depth is kept here.
void CGContext::RestoreGState() { GuardedVoid<"CGContextRestoreGState", decltype(::CGContextRestoreGState)>(*this); }
// In radians. It applies to what is drawn later and builds on the current matrix, so rotating and
// then translating differs from the reverse order.
void CGContext::RotateCTM(D angle) { GuardedVoid<"CGContextRotateCTM", decltype(::CGContextRotateCTM)>(*this, angle); }
void CGContext::SaveGState() { GuardedVoid<"CGContextSaveGState", decltype(::CGContextSaveGState)>(*this); }
void CGContext::ScaleCTM(D sx, D sy) { GuardedVoid<"CGContextScaleCTM", decltype(::CGContextScaleCTM)>(*this, sx, sy); }
void CGContext::SetAlpha(D alpha) { GuardedVoid<"CGContextSetAlpha", decltype(::CGContextSetAlpha)>(*this, alpha); }
void CGContext::SetBlendMode(CGBlendMode mode) {
    // Raising looks the function up even when the wrapper holds nil, so a missing function is
    // reported there, where a guarded member such as SetAlpha would return without noticing.
    Raising<"CGContextSetBlendMode", decltype(::CGContextSetBlendMode)>(*this, static_cast<int32_t>(mode));
}
void CGContext::SetFillColor(const Ref<CGColor>& color) {
    // A missing colour leaves the current fill colour in place.
    if (IsNil(this) || IsNil(color)) return;
    GuardedVoid<"CGContextSetFillColorWithColor", decltype(::CGContextSetFillColorWithColor)>(*this, color->Reference());
}
void CGContext::SetFillColor(framework::Color color, D alpha) {
    // This overload sets components directly and needs no CGColor. It is unguarded, unlike the one
    // above, so the two differ on a wrapper holding nil.
    const Rgb c = Fractions(color);
    Raising<"CGContextSetRGBFillColor", decltype(::CGContextSetRGBFillColor)>(*this, c.r, c.g, c.b, alpha);
}
void CGContext::SetFillPattern(const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    SetPattern<"CGContextSetFillPattern">(*this, pattern, components);
}
void CGContext::SetFlatness(D flatness) { GuardedVoid<"CGContextSetFlatness", decltype(::CGContextSetFlatness)>(*this, flatness); }
void CGContext::SetFont(const Ref<CGFont>& font) {
    // Tests the Ref alone, as DrawImage does: a font wrapper holding nil is passed on.
    if (font.IsNil()) return;
    Raising<"CGContextSetFont", decltype(::CGContextSetFont)>(*this, font->Reference());
}
void CGContext::SetFontSize(D size) { Raising<"CGContextSetFontSize", decltype(::CGContextSetFontSize)>(*this, size); }
void CGContext::SetLineCap(CGLineCap cap) {
    Raising<"CGContextSetLineCap", decltype(::CGContextSetLineCap)>(*this, static_cast<int32_t>(cap));
}
// A count of 5 with two lengths sends 2, and a count of 1 with three lengths sends 1.
void CGContext::SetLineDash(D phase, const std::vector<double>& lengths, uint32_t count) {
    // Never more lengths than the array holds: the platform would read past it.
    const size_t sent = std::min<size_t>(count, lengths.size());
    // Empty lengths go as a null pointer with a count of 0, which is the platform's way to return
    // to a solid line.
    Raising<"CGContextSetLineDash", decltype(::CGContextSetLineDash)>(
        *this, phase, lengths.empty() ? nullptr : lengths.data(), sent);
}
void CGContext::SetLineJoin(CGLineJoin join) {
    Raising<"CGContextSetLineJoin", decltype(::CGContextSetLineJoin)>(*this, static_cast<int32_t>(join));
}
void CGContext::SetLineWidth(D width) { Raising<"CGContextSetLineWidth", decltype(::CGContextSetLineWidth)>(*this, width); }
void CGContext::SetMiterLimit(D limit) { Raising<"CGContextSetMiterLimit", decltype(::CGContextSetMiterLimit)>(*this, limit); }
void CGContext::SetPatternPhase(const CGSize& phase) {
    Raising<"CGContextSetPatternPhase", decltype(::CGContextSetPatternPhase)>(*this, phase);
}
void CGContext::SetRenderingIntent(CGColorRenderingIntent intent) {
    Raising<"CGContextSetRenderingIntent", decltype(::CGContextSetRenderingIntent)>(*this, static_cast<int32_t>(intent));
}
// Permission for the context as a whole; the platform smooths edges only if SetShouldAntialias is
// on too.
void CGContext::SetSAllowsAntialiasing(bool allows) {
    Raising<"CGContextSetAllowsAntialiasing", decltype(::CGContextSetAllowsAntialiasing)>(*this, allows);
}
void CGContext::SetShadow(const CGSize& offset, D blur) {
    GuardedVoid<"CGContextSetShadow", decltype(::CGContextSetShadow)>(*this, offset, blur);
}
void CGContext::SetShadow(const CGSize& offset, D blur, const Ref<CGColor>& color) {
    // The colour is tested inside the argument, not by an early return as in SetFillColor: the
    // call must still reach the platform without a colour, and a Nil Ref must not be dereferenced.
    GuardedVoid<"CGContextSetShadowWithColor", decltype(::CGContextSetShadowWithColor)>(
        *this, offset, blur, IsNil(color) ? nullptr : color->Reference());
}
void CGContext::SetShouldAntialias(bool should) {
    Raising<"CGContextSetShouldAntialias", decltype(::CGContextSetShouldAntialias)>(*this, should);
}
void CGContext::SetShouldSmoothFonts(bool should) {
    Raising<"CGContextSetShouldSmoothFonts", decltype(::CGContextSetShouldSmoothFonts)>(*this, should);
}
void CGContext::SetStrokeColor(const Ref<CGColor>& color) {
    // Needed before color->Reference() is evaluated; a missing colour leaves the stroke colour
    // unchanged.
    if (IsNil(this) || IsNil(color)) return;
    GuardedVoid<"CGContextSetStrokeColorWithColor", decltype(::CGContextSetStrokeColorWithColor)>(*this, color->Reference());
}
void CGContext::SetStrokeColor(framework::Color color, D alpha) {
    // The same conversion as for the fill colour, so one Color gives equal components in both.
    const Rgb c = Fractions(color);
    Raising<"CGContextSetRGBStrokeColor", decltype(::CGContextSetRGBStrokeColor)>(*this, c.r, c.g, c.b, alpha);
}
void CGContext::SetStrokePattern(const Ref<CGPattern>& pattern, const std::vector<double>& components) {
    SetPattern<"CGContextSetStrokePattern">(*this, pattern, components);
}
// Bound at load, so there is no look-up by name and no nil test: the reference goes on as it is.
// The six fields are copied one by one into the platform's own type.
void CGContext::SetTextMatrix(const CGAffineTransform& transform) {
    ::CGContextSetTextMatrix(static_cast<::CGContextRef>(Reference()),
                             ::CGAffineTransform{transform.a, transform.b, transform.c, transform.d, transform.tx,
                                                 transform.ty});
}
// The platform keeps the text position in the translation part of the text matrix, so a later
// SetTextMatrix replaces what is set here. Set the matrix first.
void CGContext::SetTextPosition(D x, D y) {
    ::CGContextSetTextPosition(static_cast<::CGContextRef>(Reference()), x, y);
}
void CGContext::ShowText(const framework::String& text) {
    // The bytes as stored, followed by a zero byte, and their number.
    const std::string bytes = text.Bytes();
    // The named string keeps c_str() valid during the call. The size leaves out the closing zero
    // byte, so "Hi" sends 2, and a zero byte inside the text does not cut it short.
    Raising<"CGContextShowText", decltype(::CGContextShowText)>(*this, bytes.c_str(), bytes.size());
}
void CGContext::StrokeEllipseInRect(const CGRect& rect) {
    GuardedVoid<"CGContextStrokeEllipseInRect", decltype(::CGContextStrokeEllipseInRect)>(*this, rect);
}
// Points are taken in pairs: four points give two separate segments, first to second and third to
// fourth, where AddLines would join them all. The count passed is that of points, not segments. An
// empty list still reaches the platform.
void CGContext::StrokeLineSegments(const std::vector<CGPoint>& points) {
    if (IsNil(this)) return;
    auto* function = Carbon<"CGContextStrokeLineSegments", void(Ctx, const void*, size_t)>();
    function(Reference(), CArray(points)->Data(), points.size());
}
void CGContext::StrokePath() { GuardedVoid<"CGContextStrokePath", decltype(::CGContextStrokePath)>(*this); }
void CGContext::StrokeRect(const CGRect& rect) { GuardedVoid<"CGContextStrokeRect", decltype(::CGContextStrokeRect)>(*this, rect); }
void CGContext::StrokeRect(const CGRect& rect, D width) {
    // The overload without a width uses the context's line width instead, so it is not affected by
    // this test.
    if (IsNil(this) || width <= 0) return;
    GuardedVoid<"CGContextStrokeRectWithWidth", decltype(::CGContextStrokeRectWithWidth)>(*this, rect, width);
}
void CGContext::TranslateCTM(D tx, D ty) { GuardedVoid<"CGContextTranslateCTM", decltype(::CGContextTranslateCTM)>(*this, tx, ty); }

CGInterpolationQuality CGContext::InterpolationQuality() const {
    return Raising<"CGContextGetInterpolationQuality", decltype(::CGContextGetInterpolationQuality)>(*this);
}
// The numbers are not in order of quality: kCGInterpolationMedium is 4 and kCGInterpolationHigh is
// 3, so compare them for equality only.
void CGContext::SetInterpolationQuality(CGInterpolationQuality quality) {
    Raising<"CGContextSetInterpolationQuality", decltype(::CGContextSetInterpolationQuality)>(*this, static_cast<int32_t>(quality));
}

}  // namespace CoreGraphics
