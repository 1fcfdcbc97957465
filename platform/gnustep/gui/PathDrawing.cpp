// GNUstep's cairo graphics state (CairoGState) hands cairo whatever its path
// and pen hold: a cap number outside cairo's three ended the process in
// cairo's assertion, a flatness of NaN sent cairo's curve flattening into
// recursion until the stack overflowed, co-ordinates past cairo's 24.8
// fixed point wrapped round or crashed its rasteriser, and a dash pattern
// cairo refuses left its cairo context failed for good. Its fills, strokes
// and clips all go through its `_setPath`, after it has set the colour and
// before cairo draws: there the path is loaded by the CoreGraphics
// stand-in's loader instead (CGPaths.h), brought within cairo's range with
// the pen and tolerance cairo can take, as a CGContext loads its own; a
// stroke whose pen reaches too far for cairo is filled as its outline in
// the stroke's colour. Its pen setters take what CoreGraphics's take
// (PathGuard.h), and a cairo context that failed anyway is replaced by a
// new one on the same surface (its clip is lost with it).
// GNUstep's state also hands cairo every dash length times 1.4 (the phase
// as given), so dashes came out longer than asked and out of step with the
// path: cairo gets the lengths as the path gives them, in the same user
// space as the path's own points.
#include <cairo.h>

#include <algorithm>
#include <span>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/CGPaths.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/PathGuard.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::Sel;

template <class T>
T* IvarOf(id object, const char* name) {
    const Ivar ivar = class_getInstanceVariable(object_getClass(object), name);
    return ivar == nullptr ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ivar_getOffset(ivar));
}

// The state's cairo context (`_ct`, NULL while it has none).
cairo_t* CairoOf(id state) {
    cairo_t** slot = IvarOf<cairo_t*>(state, "_ct");
    return slot == nullptr ? nullptr : *slot;
}

// What the state's drawing operator under way does with its path.
thread_local cgpaths::Shape drawing = cgpaths::kFill;

void SetPath(IMP original, id self, SEL cmd) {
    // GNUstep's own set-up (antialiasing) and path first.
    CallImp<void>(original, self, cmd);
    cairo_t* cr = CairoOf(self);
    id* path = IvarOf<id>(self, "path");
    if (cr == nullptr || path == nullptr || *path == nullptr || !cgpaths::Available()) return;
    if (cgpaths::FromBezierPath(*path).LoadInto(cr, drawing) == 1) {
        // The stroke's outline, in the stroke's colour that GNUstep has set;
        // its stroke then finds no path.
        const cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, rule);
    }
}

// A failed cairo context keeps its error for good: every later drawing of
// the state would do nothing. A new one on the same surface with the same
// matrix takes its place.
void Heal(id state) {
    cairo_t** slot = IvarOf<cairo_t*>(state, "_ct");
    if (slot == nullptr || *slot == nullptr || cairo_status(*slot) == CAIRO_STATUS_SUCCESS) return;
    cairo_matrix_t matrix;
    cairo_get_matrix(*slot, &matrix);
    cairo_t* fresh = cairo_create(cairo_get_target(*slot));
    if (cairo_status(fresh) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(fresh);
        return;
    }
    cairo_set_matrix(fresh, &matrix);
    cairo_destroy(*slot);
    *slot = fresh;
}

template <cgpaths::Shape Shape>
void Draw(IMP original, id self, SEL cmd) {
    const cgpaths::Shape outer = drawing;
    drawing = Shape;
    CallImp<void>(original, self, cmd);
    drawing = outer;
    Heal(self);
}

// A pen value GNUstep turns into cairo's (through its CTM): one the
// predicate refuses is not set, and one that cairo would get as no number
// leaves cairo's as it was.
template <double (*Read)(cairo_t*), void (*Write)(cairo_t*, double), bool (*Takes)(double)>
void SetPenValue(IMP original, id self, SEL cmd, double value) {
    if (!Takes(value)) return;
    cairo_t* cr = CairoOf(self);
    const double before = cr != nullptr ? Read(cr) : 0;
    CallImp<void, double>(original, self, cmd, value);
    if (cr != nullptr && CairoOf(self) == cr && !Takes(Read(cr))) Write(cr, before);
}

template <int Which>
void SetPenStyle(IMP original, id self, SEL cmd, int style) {
    if (TakesPenStyle(style)) CallImp<void, int>(original, self, cmd, style);
}

void SetDash(IMP original, id self, SEL cmd, const double* pattern, NSInteger count, double phase) {
    if (!TakesDash(pattern, count, phase)) return;
    const std::span<const double> lengths(pattern, static_cast<size_t>(count));
    // A pattern of zeros alone is a solid line (cairo would refuse it).
    const bool solid = std::all_of(lengths.begin(), lengths.end(), [](double v) { return v == 0; });
    if (solid) return CallImp<void, const double*, NSInteger, double>(original, self, cmd, nullptr, 0, 0);
    CallImp<void, const double*, NSInteger, double>(original, self, cmd, pattern, count, phase);
    cairo_t* const cr = CairoOf(self);
    if (cr != nullptr && count <= 1024) cairo_set_dash(cr, lengths.data(), static_cast<int>(count), phase);
}

}  // namespace

void GraphicsStatePaths() {
    const Class state = CachedClass<"GSGState">();
    if (state == nullptr) return;
    MethodHooks<&SetPath>::Install(state, Sel<"_setPath">(), false);
    MethodHooks<&Draw<cgpaths::kFill>>::Install(state, Sel<"DPSfill">(), false);
    MethodHooks<&Draw<cgpaths::kEOFill>>::Install(state, Sel<"DPSeofill">(), false);
    MethodHooks<&Draw<cgpaths::kStroke>>::Install(state, Sel<"DPSstroke">(), false);
    MethodHooks<&Draw<cgpaths::kClip>>::Install(state, Sel<"DPSclip">(), false);
    MethodHooks<&Draw<cgpaths::kEOClip>>::Install(state, Sel<"DPSeoclip">(), false);
    MethodHooks<&SetPenValue<&cairo_get_line_width, &cairo_set_line_width, &TakesLineWidth>>::Install(
        state, Sel<"DPSsetlinewidth:">(), false);
    MethodHooks<&SetPenValue<&cairo_get_miter_limit, &cairo_set_miter_limit, &TakesMiterLimit>>::Install(
        state, Sel<"DPSsetmiterlimit:">(), false);
    MethodHooks<&SetPenValue<&cairo_get_tolerance, &cairo_set_tolerance, &TakesFlatness>>::Install(
        state, Sel<"DPSsetflat:">(), false);
    MethodHooks<&SetPenStyle<0>>::Install(state, Sel<"DPSsetlinecap:">(), false);
    MethodHooks<&SetPenStyle<1>>::Install(state, Sel<"DPSsetlinejoin:">(), false);
    MethodHooks<&SetDash>::Install(state, Sel<"DPSsetdash:::">(), false);
}

}  // namespace platform::gnustep::gui::completions
