// The call rule, member by member: one table of every member that calls a
// platform function, its function, its mark and the arguments the platform
// receives. Recording functions stand in for the platform's through the
// registry's testing hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGPath.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
namespace hooks = platform::gnustep::testing;
using framework::New;
using framework::Ref;
using platform::objc::Name;

// --- the recording functions ---

struct Call {
    // The name built into the recorder as a template argument, not the one it was registered
    // under, so a row that pairs a function with another function's recorder is caught.
    std::string function;
    // The context as the platform would get it: null for a wrapper of nil.
    const void* receiver;
    // Kept as text so that calls with quite different signatures fit in one list and compare with
    // one string in the table.
    std::string arguments;
};
// Global because the recorders are called as plain C functions and have nowhere else to leave a
// result. They only append, so a test that counts calls has to clear the list first.
std::vector<Call> gCalls;

// Six significant digits drop trailing zeros: 1 gives "1", 0.25 gives "0.25", and 128/255 gives
// "0.501961". The expected strings in the table are written in this form.
std::string Text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}
std::string Text(int32_t v) { return std::to_string(v); }
std::string Text(size_t v) { return std::to_string(v); }
// Without an overload of its own a bool would be taken as a number and printed as 1 or 0.
std::string Text(bool v) { return v ? "true" : "false"; }
// Addresses change from run to run, so only null or not null is recorded.
std::string Text(const void* p) { return p ? "ptr" : "null"; }
std::string Text(void* p) { return Text(static_cast<const void*>(p)); }
std::string Text(cg::CGPoint p) { return "(" + Text(p.x) + " " + Text(p.y) + ")"; }
std::string Text(cg::CGSize s) { return "(" + Text(s.width) + " " + Text(s.height) + ")"; }
std::string Text(cg::CGRect r) {
    return "(" + Text(r.origin.x) + " " + Text(r.origin.y) + " " + Text(r.size.width) + " " + Text(r.size.height) + ")";
}
// Goes through the CGRect form so that both rectangle types are written alike, as in "(1 2 3 4)".
std::string Text(Cocoa::NSRect r) { return Text(cg::CGRect{{r.origin.x, r.origin.y}, {r.size.width, r.size.height}}); }
std::string Text(cg::CGAffineTransform t) {
    return "(" + Text(t.a) + " " + Text(t.b) + " " + Text(t.c) + " " + Text(t.d) + " " + Text(t.tx) + " " +
           Text(t.ty) + ")";
}

// Writes the arguments in order with one space between them: 1 and 2 give "1 2", no arguments give
// an empty string. The fold over the comma operator runs from left to right, which keeps the
// order.
template <class... A>
std::string Joined(A... args) {
    std::string out;
    ((out += (out.empty() ? "" : " ") + Text(args)), ...);
    return out;
}

// Stands in for a platform function that takes the context and then A. Each combination of name
// and types is a function of its own, so the name needs no run-time state. It returns an empty R:
// false, 0 or a rectangle of zeros.
template <Name F, class R, class... A>
R Record(void* receiver, A... args) {
    gCalls.push_back({F.c_str(), receiver, Joined(args...)});
    return R();  // void() too, which void{} is not before C++23
}

// Lengths as the platform reads them: `count` doubles.
template <Name F>
void RecordDash(void* receiver, double phase, const double* lengths, size_t count) {
    // Reads exactly `count` lengths, so a count larger than the array behind it would read past
    // the end. The pointer is not touched when the count is 0, and a null one is noted: phase 3
    // without lengths gives "3 [] 0 null".
    std::string text = Text(phase) + " [";
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + Text(lengths[i]);
    gCalls.push_back({F.c_str(), receiver, text + "] " + Text(count) + (lengths ? "" : " null")});
}
// Pattern components as the platform reads them for a four-component space
// with alpha: five doubles.
template <Name F>
void RecordPattern(void* receiver, void* pattern, const double* components) {
    // Reads five doubles whatever the caller was given, so the member has to hand over at least
    // five. The table expects {0.25, 0.5} to arrive as "[0.25 0.5 0 0 0]" and six values to show
    // their first five.
    std::string text = Text(pattern) + " [";
    for (size_t i = 0; i < 5; ++i) text += (i ? " " : "") + Text(components[i]);
    gCalls.push_back({F.c_str(), receiver, text + "]"});
}
// Writes the bytes in hex, then their count, then "z" if a zero byte follows the text. That check
// reads bytes[count], so the buffer must be one longer than the count. For the two bytes C3 A9 the
// result is "C3A9 2 z".
template <Name F>
void RecordText(void* receiver, const char* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        // Without the cast a byte above 7F could be widened as a negative number and print as
        // FFFFFFC3.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
        text += hex;
    }
    gCalls.push_back({F.c_str(), receiver, text + " " + Text(count) + (bytes[count] == 0 ? " z" : "")});
}
// Arrays: their count and first element.
template <Name F, class T>
void RecordArray(void* receiver, const void* items, size_t count) {
    T first{};
    // The array arrives as an untyped pointer, so the first element is copied out as a T. With a
    // count of 0 the pointer is left alone, since it may be null.
    if (count > 0) std::memcpy(&first, items, sizeof first);
    gCalls.push_back({F.c_str(), receiver, Text(count) + (count ? " " + Text(first) : "")});
}

using Ctx = void*;

// --- the table ---

enum class Mark { Guarded, Raises, Linked };

struct Row {
    // Only a label for failure messages. Rows that try one member with several inputs tell them
    // apart in brackets.
    const char* member;
    // The symbol the registry hooks work with. Several rows may share one, such as the three for
    // SetLineDash, so tests set up hooks and counts anew for each row.
    const char* function;
    // Guarded members return before any look-up when the wrapper holds nil. Raises members look
    // the function up and call it even then, with a null context. Both raise when the function is
    // hidden. Linked members do not go through the registry, so hiding or counting has no effect
    // on them.
    Mark mark;
    // The cast to void* drops the signature, so the compiler cannot check it. The recorder's types
    // must be those the member calls the function with, or the arguments arrive garbled.
    void* recorder;  // nullptr for linked functions (nothing to substitute)
    // Takes the base class, so the same row runs on an empty CGContext and on the bitmap context
    // of the fixture.
    std::function<void(cg::CGContext&)> call;
    const char* arguments;  // what the platform receives after the context
};

// Names the result type and the arguments after the context; Record adds the context itself.
// Functions that receive arrays, patterns, dashes or text have recorders of their own, because
// here a pointer would show up only as "ptr" or "null".
template <Name F, class R, class... A>
void* Hook() {
    return reinterpret_cast<void*>(&Record<F, R, A...>);
}

// A colour that holds a real object, so the rows using it expect "ptr". A wrapper of nil would be
// skipped by SetFillColor and SetStrokeColor.
Ref<cg::CGColor> Colour() {
    return New<cg::CGColor>(cg::CGColorSpace::DeviceRGB(), std::vector<double>{1, 0, 0, 1});
}
Ref<cg::CGPath> APath() { return New<cg::CGPath>(); }  // holds nil: not passed

using D = double;
using I = int32_t;
using cg::CGRectMake;

const std::vector<Row>& Rows() {
    // Built once, at the first use, and shared by the tests and TearDown. The lambda run on the
    // spot keeps `r` and the half-built table local.
    static const std::vector<Row> rows = [] {
        // Rows capture this by value because their closures outlive the lambda; a reference would
        // dangle.
        const cg::CGRect r = CGRectMake(1, 2, 3, 4);
        // The bracketed rows hold the edge cases. Color 0x00FF8000 arrives as FF/FF = 1, 80/FF =
        // 0.501961 and 0; with C3 in the top byte the result is the same, so that byte is ignored,
        // and an alpha of 2 passes unclamped. A dash count of 9 for two lengths is cut to 2. A NaN
        // width is passed on, unlike the zero and negative widths in
        // SkippedArgumentsAndEmptyArraysCallNothing.
        std::vector<Row> t = {
            {"AddArc", "CGContextAddArc", Mark::Guarded, Hook<"CGContextAddArc", void, D, D, D, D, D, I>(),
             [](auto& c) { c.AddArc(1, 2, 3, 0.5, 1.5, 1); }, "1 2 3 0.5 1.5 1"},
            {"AddArcToPoint", "CGContextAddArcToPoint", Mark::Guarded,
             Hook<"CGContextAddArcToPoint", void, D, D, D, D, D>(), [](auto& c) { c.AddArcToPoint(1, 2, 3, 4, 5); },
             "1 2 3 4 5"},
            {"AddCurveToPoint", "CGContextAddCurveToPoint", Mark::Guarded,
             Hook<"CGContextAddCurveToPoint", void, D, D, D, D, D, D>(),
             [](auto& c) { c.AddCurveToPoint(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6"},
            {"AddEllipseInRect", "CGContextAddEllipseInRect", Mark::Guarded,
             Hook<"CGContextAddEllipseInRect", void, cg::CGRect>(), [r](auto& c) { c.AddEllipseInRect(r); },
             "(1 2 3 4)"},
            {"AddLines", "CGContextAddLines", Mark::Guarded,
             reinterpret_cast<void*>(&RecordArray<"CGContextAddLines", cg::CGPoint>),
             [](auto& c) { c.AddLines({cg::CGPointMake(7, 8), cg::CGPointMake(9, 10)}); }, "2 (7 8)"},
            {"AddLineToPoint", "CGContextAddLineToPoint", Mark::Guarded, Hook<"CGContextAddLineToPoint", void, D, D>(),
             [](auto& c) { c.AddLineToPoint(1, 2); }, "1 2"},
            {"AddQuadCurveToPoint", "CGContextAddQuadCurveToPoint", Mark::Guarded,
             Hook<"CGContextAddQuadCurveToPoint", void, D, D, D, D>(),
             [](auto& c) { c.AddQuadCurveToPoint(1, 2, 3, 4); }, "1 2 3 4"},
            {"AddRect", "CGContextAddRect", Mark::Guarded, Hook<"CGContextAddRect", void, cg::CGRect>(),
             [r](auto& c) { c.AddRect(r); }, "(1 2 3 4)"},
            {"AddRects", "CGContextAddRects", Mark::Guarded,
             reinterpret_cast<void*>(&RecordArray<"CGContextAddRects", cg::CGRect>),
             [r](auto& c) { c.AddRects({r, r, r}); }, "3 (1 2 3 4)"},
            {"BeginPath", "CGContextBeginPath", Mark::Guarded, Hook<"CGContextBeginPath", void>(),
             [](auto& c) { c.BeginPath(); }, ""},
            {"BeginTransparencyLayer", "CGContextBeginTransparencyLayer", Mark::Guarded,
             Hook<"CGContextBeginTransparencyLayer", void, const void*>(),
             [](auto& c) { c.BeginTransparencyLayer(); }, "null"},
            {"Clear", "CGContextClearRect", Mark::Guarded, Hook<"CGContextClearRect", void, cg::CGRect>(),
             [r](auto& c) { c.Clear(r); }, "(1 2 3 4)"},
            {"Clip", "CGContextClip", Mark::Guarded, Hook<"CGContextClip", void>(), [](auto& c) { c.Clip(); }, ""},
            {"ClipBoundingBox", "CGContextGetClipBoundingBox", Mark::Guarded,
             Hook<"CGContextGetClipBoundingBox", cg::CGRect>(), [](auto& c) { c.ClipBoundingBox(); }, ""},
            {"ClipToRect", "CGContextClipToRect", Mark::Guarded, Hook<"CGContextClipToRect", void, cg::CGRect>(),
             [r](auto& c) { c.ClipToRect(r); }, "(1 2 3 4)"},
            {"ClipToRects", "CGContextClipToRects", Mark::Guarded,
             reinterpret_cast<void*>(&RecordArray<"CGContextClipToRects", cg::CGRect>),
             [r](auto& c) { c.ClipToRects({r}); }, "1 (1 2 3 4)"},
            {"ClosePath", "CGContextClosePath", Mark::Guarded, Hook<"CGContextClosePath", void>(),
             [](auto& c) { c.ClosePath(); }, ""},
            {"ConcatCTM", "CGContextConcatCTM", Mark::Guarded,
             Hook<"CGContextConcatCTM", void, cg::CGAffineTransform>(),
             [](auto& c) { c.ConcatCTM({1, 2, 3, 4, 5, 6}); }, "(1 2 3 4 5 6)"},
            {"ConvertToDeviceSpace", "CGContextConvertRectToDeviceSpace", Mark::Guarded,
             Hook<"CGContextConvertRectToDeviceSpace", Cocoa::NSRect, Cocoa::NSRect>(),
             [](auto& c) { c.ConvertToDeviceSpace(Cocoa::NSRect{{1, 2}, {3, 4}}); }, "(1 2 3 4)"},
            {"ConvertToUserSpace", "CGContextConvertRectToUserSpace", Mark::Guarded,
             Hook<"CGContextConvertRectToUserSpace", Cocoa::NSRect, Cocoa::NSRect>(),
             [](auto& c) { c.ConvertToUserSpace(Cocoa::NSRect{{1, 2}, {3, 4}}); }, "(1 2 3 4)"},
            {"CTM", "CGContextGetCTM", Mark::Guarded, Hook<"CGContextGetCTM", cg::CGAffineTransform>(),
             [](auto& c) { c.CTM(); }, ""},
            {"DrawPath", "CGContextDrawPath", Mark::Guarded, Hook<"CGContextDrawPath", void, I>(),
             [](auto& c) { c.DrawPath(3); }, "3"},
            {"EndTransparencyLayer", "CGContextEndTransparencyLayer", Mark::Guarded,
             Hook<"CGContextEndTransparencyLayer", void>(), [](auto& c) { c.EndTransparencyLayer(); }, ""},
            {"EOClip", "CGContextEOClip", Mark::Guarded, Hook<"CGContextEOClip", void>(), [](auto& c) { c.EOClip(); },
             ""},
            {"EOFillPath", "CGContextEOFillPath", Mark::Guarded, Hook<"CGContextEOFillPath", void>(),
             [](auto& c) { c.EOFillPath(); }, ""},
            {"FillEllipseInRect", "CGContextFillEllipseInRect", Mark::Guarded,
             Hook<"CGContextFillEllipseInRect", void, cg::CGRect>(), [r](auto& c) { c.FillEllipseInRect(r); },
             "(1 2 3 4)"},
            {"FillPath", "CGContextFillPath", Mark::Guarded, Hook<"CGContextFillPath", void>(),
             [](auto& c) { c.FillPath(); }, ""},
            {"FillRect", "CGContextFillRect", Mark::Guarded, Hook<"CGContextFillRect", void, cg::CGRect>(),
             [r](auto& c) { c.FillRect(r); }, "(1 2 3 4)"},
            {"FillRects (empty)", "CGContextFillRects", Mark::Guarded,
             reinterpret_cast<void*>(&RecordArray<"CGContextFillRects", cg::CGRect>),
             [](auto& c) { c.FillRects({}); }, "0"},
            {"Flush", "CGContextFlush", Mark::Guarded, Hook<"CGContextFlush", void>(), [](auto& c) { c.Flush(); }, ""},
            {"IsPathEmpty", "CGContextIsPathEmpty", Mark::Guarded, Hook<"CGContextIsPathEmpty", bool>(),
             [](auto& c) { c.IsPathEmpty(); }, ""},
            {"MoveToPoint", "CGContextMoveToPoint", Mark::Guarded, Hook<"CGContextMoveToPoint", void, D, D>(),
             [](auto& c) { c.MoveToPoint(1, 2); }, "1 2"},
            {"PathBoundingBox", "CGContextGetPathBoundingBox", Mark::Guarded,
             Hook<"CGContextGetPathBoundingBox", cg::CGRect>(), [](auto& c) { c.PathBoundingBox(); }, ""},
            {"PathContainsPoint", "CGContextPathContainsPoint", Mark::Guarded,
             Hook<"CGContextPathContainsPoint", bool, cg::CGPoint, I>(),
             [](auto& c) { c.PathContainsPoint(cg::CGPointMake(1, 2), 1); }, "(1 2) 1"},
            {"PathCurrentPoint", "CGContextGetPathCurrentPoint", Mark::Guarded,
             Hook<"CGContextGetPathCurrentPoint", cg::CGPoint>(), [](auto& c) { c.PathCurrentPoint(); }, ""},
            {"ReplacePathWithStrokedPath", "CGContextReplacePathWithStrokedPath", Mark::Guarded,
             Hook<"CGContextReplacePathWithStrokedPath", void>(), [](auto& c) { c.ReplacePathWithStrokedPath(); }, ""},
            {"RestoreGState", "CGContextRestoreGState", Mark::Guarded, Hook<"CGContextRestoreGState", void>(),
             [](auto& c) { c.RestoreGState(); }, ""},
            {"RotateCTM", "CGContextRotateCTM", Mark::Guarded, Hook<"CGContextRotateCTM", void, D>(),
             [](auto& c) { c.RotateCTM(0.25); }, "0.25"},
            {"SaveGState", "CGContextSaveGState", Mark::Guarded, Hook<"CGContextSaveGState", void>(),
             [](auto& c) { c.SaveGState(); }, ""},
            {"ScaleCTM", "CGContextScaleCTM", Mark::Guarded, Hook<"CGContextScaleCTM", void, D, D>(),
             [](auto& c) { c.ScaleCTM(2, 3); }, "2 3"},
            {"SetAlpha", "CGContextSetAlpha", Mark::Guarded, Hook<"CGContextSetAlpha", void, D>(),
             [](auto& c) { c.SetAlpha(0.5); }, "0.5"},
            {"SetBlendMode", "CGContextSetBlendMode", Mark::Raises, Hook<"CGContextSetBlendMode", void, I>(),
             [](auto& c) { c.SetBlendMode(26); }, "26"},
            {"SetFillColor (object)", "CGContextSetFillColorWithColor", Mark::Guarded,
             Hook<"CGContextSetFillColorWithColor", void, void*>(), [](auto& c) { c.SetFillColor(Colour()); }, "ptr"},
            {"SetFillColor (Color)", "CGContextSetRGBFillColor", Mark::Raises,
             Hook<"CGContextSetRGBFillColor", void, D, D, D, D>(),
             [](auto& c) { c.SetFillColor(framework::Color(0x00FF8000), 0.5); }, "1 0.501961 0 0.5"},
            {"SetFillColor (top byte, alpha 2)", "CGContextSetRGBFillColor", Mark::Raises,
             Hook<"CGContextSetRGBFillColor", void, D, D, D, D>(),
             [](auto& c) { c.SetFillColor(framework::Color(0xC3FF8000), 2.0); }, "1 0.501961 0 2"},
            {"SetFillPattern", "CGContextSetFillPattern", Mark::Raises,
             reinterpret_cast<void*>(&RecordPattern<"CGContextSetFillPattern">),
             [](auto& c) { c.SetFillPattern(New<cg::CGPattern>(), {0.25, 0.5}); }, "null [0.25 0.5 0 0 0]"},
            {"SetFlatness", "CGContextSetFlatness", Mark::Guarded, Hook<"CGContextSetFlatness", void, D>(),
             [](auto& c) { c.SetFlatness(0.7); }, "0.7"},
            {"SetFont", "CGContextSetFont", Mark::Raises, Hook<"CGContextSetFont", void, void*>(),
             [](auto& c) { c.SetFont(New<cg::CGFont>()); }, "null"},
            {"SetFontSize", "CGContextSetFontSize", Mark::Raises, Hook<"CGContextSetFontSize", void, D>(),
             [](auto& c) { c.SetFontSize(12); }, "12"},
            {"SetLineCap", "CGContextSetLineCap", Mark::Raises, Hook<"CGContextSetLineCap", void, I>(),
             [](auto& c) { c.SetLineCap(2); }, "2"},
            {"SetLineDash (count 2 of 3)", "CGContextSetLineDash", Mark::Raises,
             reinterpret_cast<void*>(&RecordDash<"CGContextSetLineDash">),
             [](auto& c) { c.SetLineDash(1, {4, 5, 6}, 2); }, "1 [4 5] 2"},
            {"SetLineDash (count above the lengths)", "CGContextSetLineDash", Mark::Raises,
             reinterpret_cast<void*>(&RecordDash<"CGContextSetLineDash">),
             [](auto& c) { c.SetLineDash(0, {4, 5}, 9); }, "0 [4 5] 2"},
            {"SetLineDash (empty)", "CGContextSetLineDash", Mark::Raises,
             reinterpret_cast<void*>(&RecordDash<"CGContextSetLineDash">),
             [](auto& c) { c.SetLineDash(3, {}, 4); }, "3 [] 0 null"},
            {"SetLineJoin", "CGContextSetLineJoin", Mark::Raises, Hook<"CGContextSetLineJoin", void, I>(),
             [](auto& c) { c.SetLineJoin(1); }, "1"},
            {"SetLineWidth", "CGContextSetLineWidth", Mark::Raises, Hook<"CGContextSetLineWidth", void, D>(),
             [](auto& c) { c.SetLineWidth(3); }, "3"},
            {"SetMiterLimit", "CGContextSetMiterLimit", Mark::Raises, Hook<"CGContextSetMiterLimit", void, D>(),
             [](auto& c) { c.SetMiterLimit(4); }, "4"},
            {"SetPatternPhase", "CGContextSetPatternPhase", Mark::Raises,
             Hook<"CGContextSetPatternPhase", void, cg::CGSize>(),
             [](auto& c) { c.SetPatternPhase(cg::CGSizeMake(1, 2)); }, "(1 2)"},
            {"SetRenderingIntent", "CGContextSetRenderingIntent", Mark::Raises,
             Hook<"CGContextSetRenderingIntent", void, I>(), [](auto& c) { c.SetRenderingIntent(3); }, "3"},
            {"SetSAllowsAntialiasing", "CGContextSetAllowsAntialiasing", Mark::Raises,
             Hook<"CGContextSetAllowsAntialiasing", void, bool>(), [](auto& c) { c.SetSAllowsAntialiasing(false); },
             "false"},
            {"SetShadow", "CGContextSetShadow", Mark::Guarded, Hook<"CGContextSetShadow", void, cg::CGSize, D>(),
             [](auto& c) { c.SetShadow(cg::CGSizeMake(1, -2), 3); }, "(1 -2) 3"},
            {"SetShadow (Nil colour)", "CGContextSetShadowWithColor", Mark::Guarded,
             Hook<"CGContextSetShadowWithColor", void, cg::CGSize, D, void*>(),
             [](auto& c) { c.SetShadow(cg::CGSizeMake(1, 2), 3, nullptr); }, "(1 2) 3 null"},
            {"SetShadow (colour)", "CGContextSetShadowWithColor", Mark::Guarded,
             Hook<"CGContextSetShadowWithColor", void, cg::CGSize, D, void*>(),
             [](auto& c) { c.SetShadow(cg::CGSizeMake(1, 2), 3, Colour()); }, "(1 2) 3 ptr"},
            {"SetShouldAntialias", "CGContextSetShouldAntialias", Mark::Raises,
             Hook<"CGContextSetShouldAntialias", void, bool>(), [](auto& c) { c.SetShouldAntialias(true); }, "true"},
            {"SetShouldSmoothFonts", "CGContextSetShouldSmoothFonts", Mark::Raises,
             Hook<"CGContextSetShouldSmoothFonts", void, bool>(), [](auto& c) { c.SetShouldSmoothFonts(false); },
             "false"},
            {"SetStrokeColor (object)", "CGContextSetStrokeColorWithColor", Mark::Guarded,
             Hook<"CGContextSetStrokeColorWithColor", void, void*>(), [](auto& c) { c.SetStrokeColor(Colour()); },
             "ptr"},
            {"SetStrokeColor (Color)", "CGContextSetRGBStrokeColor", Mark::Raises,
             Hook<"CGContextSetRGBStrokeColor", void, D, D, D, D>(),
             [](auto& c) { c.SetStrokeColor(framework::Color(0x000000FF), 1); }, "0 0 1 1"},
            {"SetStrokePattern", "CGContextSetStrokePattern", Mark::Raises,
             reinterpret_cast<void*>(&RecordPattern<"CGContextSetStrokePattern">),
             [](auto& c) { c.SetStrokePattern(New<cg::CGPattern>(), {1, 2, 3, 4, 5, 6}); }, "null [1 2 3 4 5]"},
            {"SetTextMatrix", "CGContextSetTextMatrix", Mark::Linked, nullptr,
             [](auto& c) { c.SetTextMatrix({1, 0, 0, 1, 0, 0}); }, ""},
            {"SetTextPosition", "CGContextSetTextPosition", Mark::Linked, nullptr,
             [](auto& c) { c.SetTextPosition(1, 2); }, ""},
            {"ShowText", "CGContextShowText", Mark::Raises, reinterpret_cast<void*>(&RecordText<"CGContextShowText">),
             [](auto& c) { c.ShowText("\xC3\xA9"); }, "C3A9 2 z"},
            {"StrokeEllipseInRect", "CGContextStrokeEllipseInRect", Mark::Guarded,
             Hook<"CGContextStrokeEllipseInRect", void, cg::CGRect>(), [r](auto& c) { c.StrokeEllipseInRect(r); },
             "(1 2 3 4)"},
            {"StrokeLineSegments", "CGContextStrokeLineSegments", Mark::Guarded,
             reinterpret_cast<void*>(&RecordArray<"CGContextStrokeLineSegments", cg::CGPoint>),
             [](auto& c) { c.StrokeLineSegments({cg::CGPointMake(1, 2), cg::CGPointMake(3, 4)}); }, "2 (1 2)"},
            {"StrokePath", "CGContextStrokePath", Mark::Guarded, Hook<"CGContextStrokePath", void>(),
             [](auto& c) { c.StrokePath(); }, ""},
            {"StrokeRect", "CGContextStrokeRect", Mark::Guarded, Hook<"CGContextStrokeRect", void, cg::CGRect>(),
             [r](auto& c) { c.StrokeRect(r); }, "(1 2 3 4)"},
            {"StrokeRect (width)", "CGContextStrokeRectWithWidth", Mark::Guarded,
             Hook<"CGContextStrokeRectWithWidth", void, cg::CGRect, D>(), [r](auto& c) { c.StrokeRect(r, 2); },
             "(1 2 3 4) 2"},
            {"StrokeRect (NaN width)", "CGContextStrokeRectWithWidth", Mark::Guarded,
             Hook<"CGContextStrokeRectWithWidth", void, cg::CGRect, D>(), [r](auto& c) { c.StrokeRect(r, NAN); },
             "(1 2 3 4) nan"},
            {"TranslateCTM", "CGContextTranslateCTM", Mark::Guarded, Hook<"CGContextTranslateCTM", void, D, D>(),
             [](auto& c) { c.TranslateCTM(1, 2); }, "1 2"},
            {"InterpolationQuality", "CGContextGetInterpolationQuality", Mark::Raises,
             Hook<"CGContextGetInterpolationQuality", I>(), [](auto& c) { c.InterpolationQuality(); }, ""},
            {"SetInterpolationQuality", "CGContextSetInterpolationQuality", Mark::Raises,
             Hook<"CGContextSetInterpolationQuality", void, I>(), [](auto& c) { c.SetInterpolationQuality(3); }, "3"},
            {"DrawImage", "CGContextDrawImage", Mark::Raises, Hook<"CGContextDrawImage", void, cg::CGRect, void*>(),
             [r](auto& c) { c.DrawImage(New<cg::CGImage>(), r); }, "(1 2 3 4) null"},
        };
        return t;
    }();
    return rows;
}

class CGCallRule : public ::testing::Test {
protected:
    // The hooks outlast a test, so each one is undone here. This also runs after an ASSERT has
    // ended a test halfway, which keeps a hidden or replaced function from reaching the next test.
    void TearDown() override {
        for (const Row& row : Rows()) {
            hooks::SubstituteSymbol(row.function, nullptr);
            hooks::HideSymbol(row.function, false);
        }
        gCalls.clear();
    }

    // A real context to call on.
    Ref<cg::CGContext> Context() { return New<cg::CGBitmapContext>(4, 4, cg::CGColorSpace::DeviceRGB(), 0, 8, 8194); }
};

// Runs each row on a context that holds nil and tells the marks apart by their look-ups: none for
// Guarded and Linked, exactly one for Raises, followed by a call with a null receiver.
TEST_F(CGCallRule, WrapperOfNilLooksNothingUpUnlessUnguarded) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.member);
        // With a recorder in place the null context of a Raises row never reaches the real
        // function. Linked rows have no recorder; their real function is called and only has to
        // return without an exception.
        if (row.recorder != nullptr) hooks::SubstituteSymbol(row.function, row.recorder);
        gCalls.clear();
        // Comes after the substitution so that only look-ups made by the row's own call are
        // counted. Substituting also drops an address kept from an earlier row; otherwise the
        // second SetLineDash row would find it and count 0 instead of 1.
        hooks::ResetLookupCounts();
        cg::CGContext empty;
        EXPECT_NO_THROW(row.call(empty));
        switch (row.mark) {
            case Mark::Guarded:
                EXPECT_EQ(hooks::LookupCount(row.function), 0u);
                EXPECT_TRUE(gCalls.empty());
                break;
            case Mark::Raises:
                EXPECT_EQ(hooks::LookupCount(row.function), 1u);
                // Has to be an ASSERT, since the next line indexes the list.
                ASSERT_EQ(gCalls.size(), 1u);
                EXPECT_EQ(gCalls[0].receiver, nullptr);
                break;
            case Mark::Linked: EXPECT_EQ(hooks::LookupCount(row.function), 0u); break;
        }
    }
}

// Uses a real context, because on one of nil the Guarded members would return before looking for
// the function. Nothing is substituted: the exception must come before the platform is reached.
TEST_F(CGCallRule, HiddenFunctionRaisesNamingItAtEveryCall) {
    const auto context = Context();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.member);
        hooks::HideSymbol(row.function, true);
        // The second attempt shows that a failed look-up is not kept as an answer that later calls
        // would use: the member must raise again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (row.mark == Mark::Linked) {
                EXPECT_NO_THROW(row.call(*context));
                continue;
            }
            try {
                row.call(*context);
                ADD_FAILURE() << "no exception";
            } catch (const framework::FunctionNotFoundException& e) {
                // The message has to name both the missing function and the framework it was
                // sought in.
                EXPECT_NE(e.Message().find(row.function), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find("Carbon.framework"), std::string::npos) << e.Message();
            }
        }
        // Shown again at once, so that the next row runs with only its own function hidden.
        hooks::HideSymbol(row.function, false);
    }
}

// Checks that one call of a member makes exactly one platform call, with the wrapper's own
// reference as receiver and the arguments in the form of the table.
TEST_F(CGCallRule, PlatformReceivesTheContextAndTheArguments) {
    const auto context = Context();
    for (const Row& row : Rows()) {
        // Linked rows have no recorder to catch the call, so nothing could be compared.
        if (row.recorder == nullptr) continue;
        SCOPED_TRACE(row.member);
        // The recorders do no drawing, so rows that would disturb the real context, such as
        // RestoreGState without a matching save, leave it as it was for those that follow.
        hooks::SubstituteSymbol(row.function, row.recorder);
        gCalls.clear();
        row.call(*context);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].function, row.function);
        EXPECT_EQ(gCalls[0].receiver, context->Reference());
        EXPECT_EQ(gCalls[0].arguments, row.arguments);
    }
}

TEST_F(CGCallRule, SkippedArgumentsAndEmptyArraysCallNothing) {
    const auto context = Context();
    // Each entry names the function that must not even be looked up. The line between skipping and
    // passing null differs by member: SetFont and DrawImage skip Nil but, in the table, pass null
    // for a wrapper of nil; SetFillColor skips a wrapper of nil as well. Empty arrays are skipped
    // by AddLines, AddRects and ClipToRects, while FillRects calls the platform with a count of 0.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"CGContextAddPath", [&] { context->AddPath(APath()); }},
        {"CGContextAddPath", [&] { context->AddPath(nullptr); }},
        {"CGContextClipToMask", [&] { context->ClipToMask(CGRectMake(0, 0, 1, 1), New<cg::CGImage>()); }},
        {"CGContextDrawPDFPage", [&] { context->DrawPDFPage(New<cg::CGPDFPage>()); }},
        {"CGContextDrawShading", [&] { context->DrawShading(nullptr); }},
        {"CGContextSetFillColorWithColor", [&] { context->SetFillColor(New<cg::CGColor>()); }},
        {"CGContextSetStrokeColorWithColor", [&] { context->SetStrokeColor(Ref<cg::CGColor>()); }},
        {"CGContextDrawImage", [&] { context->DrawImage(nullptr, CGRectMake(0, 0, 1, 1)); }},
        {"CGContextSetFont", [&] { context->SetFont(nullptr); }},
        {"CGContextAddLines", [&] { context->AddLines({}); }},
        {"CGContextAddRects", [&] { context->AddRects({}); }},
        {"CGContextClipToRects", [&] { context->ClipToRects({}); }},
        {"CGContextSetFillPattern", [&] { context->SetFillPattern(nullptr, {}); }},
        {"CGContextStrokeRectWithWidth", [&] { context->StrokeRect(CGRectMake(0, 0, 1, 1), 0); }},
        {"CGContextStrokeRectWithWidth", [&] { context->StrokeRect(CGRectMake(0, 0, 1, 1), -1); }},
    };
    for (const auto& [function, call] : cases) {
        SCOPED_TRACE(function);
        hooks::ResetLookupCounts();
        EXPECT_NO_THROW(call());
        // Counting look-ups is enough here and needs no recorder, since a function that was never
        // looked up cannot have been called through the registry.
        EXPECT_EQ(hooks::LookupCount(function), 0u);
    }
    // A pattern argument that is Nil raises once there are components (after
    // the look-up).
    hooks::SubstituteSymbol("CGContextSetFillPattern", reinterpret_cast<void*>(&RecordPattern<"CGContextSetFillPattern">));
    // The same Nil pattern with no components is skipped in the list above. With one component the
    // member goes on to the pattern and raises.
    EXPECT_THROW(context->SetFillPattern(nullptr, {1.0}), framework::NilObjectException);
    // The exception comes before the platform call, so the recorder put in place above has seen
    // nothing.
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(CGCallRule, NeutralValuesOfAWrapperOfNil) {
    cg::CGContext empty;
    // The bounding boxes answer with the null rectangle, whose origin is infinite, and not with a
    // rectangle of zeros, which would look like a real, empty area at the origin.
    const cg::CGRect null = empty.PathBoundingBox();
    EXPECT_TRUE(std::isinf(null.origin.x));
    EXPECT_TRUE(std::isinf(empty.ClipBoundingBox().origin.y));
    // The matrix is the identity, so code that multiplies by it changes nothing.
    EXPECT_EQ(empty.CTM().a, 1);
    EXPECT_EQ(empty.CTM().d, 1);
    // The input is not handed back: a rectangle of 3 by 4 comes out as zeros.
    const Cocoa::NSRect zero = empty.ConvertToDeviceSpace(Cocoa::NSRect{{1, 2}, {3, 4}});
    EXPECT_EQ(zero.size.width, 0);
    EXPECT_EQ(zero.origin.x, 0);
    EXPECT_EQ(empty.PathCurrentPoint().x, 0);
    // The neutral answer is false even though there is no path, so false here does not mean that a
    // path exists.
    EXPECT_FALSE(empty.IsPathEmpty());
    EXPECT_FALSE(empty.PathContainsPoint(cg::CGPointMake(0, 0), 0));
    // A bitmap wrapper built around a null reference. Its sizes are 0 and its objects Nil, with no
    // exception.
    cg::CGBitmapContext bitmap(CoreFoundation::CFTypeRef{}, false);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.BytesPerRow(), 0);
    EXPECT_TRUE(bitmap.CopyImage().IsNil());
    EXPECT_TRUE(bitmap.ColorSpace().IsNil());
}

// Members keep the address they found, and changing a hook must make them forget it; otherwise the
// substitutions in the other tests would have no effect after a first call.
TEST_F(CGCallRule, KeptAddressIsLookedUpOnceAndDroppedWhenHooksChange) {
    const auto context = Context();
    hooks::SubstituteSymbol("CGContextFillRect", Hook<"CGContextFillRect", void, cg::CGRect>());
    // Resetting after the substitution leaves only the look-ups of the loop: three calls, three
    // records, one look-up.
    hooks::ResetLookupCounts();
    for (int i = 0; i < 3; ++i) context->FillRect(CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(hooks::LookupCount("CGContextFillRect"), 1u);
    EXPECT_EQ(gCalls.size(), 3u);
    // A null replacement brings the real function back. Had the member held on to the recorder's
    // address, the next FillRect would still add to gCalls.
    hooks::SubstituteSymbol("CGContextFillRect", nullptr);
    gCalls.clear();
    context->FillRect(CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(gCalls.empty());  // the real function again
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
