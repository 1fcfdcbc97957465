// GNUstep's cairo back end keeps one cairo font face per face of the font
// list (CairoFaceInfo) and makes every font's scaled font from it. cairo
// keeps a font face's error for good once a scaled font made from it
// fails: a size FreeType refuses (an em of 65,536 pixels or more), a
// matrix with no determinant doubles hold, or a matrix of rank one. One
// absurd size (fontWithName:size: with 1e5) left every later size of that
// face nil, and the fonts made before it could no longer be drawn at any
// other scale (cairo makes a scaled font from the face for each one).
//
// So such a matrix never reaches cairo: a font of it is not made (nil, as
// GNUstep answers for a size cairo refuses), and glyphs whose font matrix
// times the cairo context's matrix is such a matrix are not drawn (nothing
// of them could be). And a face found in an error state all the same is
// replaced by a new one before it is used.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::Sel;

// FreeType refuses an em of 65,536 pixels or more (cairo rounds the scale
// it hands it); measured: 65,535 is made, 65,536 fails.
constexpr double kLargestEm = 65535;

// Whether cairo can make a scaled font of a face for the matrix (a font
// matrix times a CTM, linear part): numbers, a determinant doubles hold,
// not of rank one (cairo inverts it; only the zero matrix, a size of 0,
// is let through), and an em under FreeType's largest along every
// direction.
bool CairoScales(double xx, double yx, double xy, double yy) {
    if (!std::isfinite(xx) || !std::isfinite(yx) || !std::isfinite(xy) || !std::isfinite(yy)) return false;
    const double det = xx * yy - xy * yx;
    if (!std::isfinite(det)) return false;
    if (det == 0) return xx == 0 && yx == 0 && xy == 0 && yy == 0;
    const double i = xx * xx + yx * yx, j = xy * xy + yy * yy;
    const double f = 0.5 * (i + j), g = 0.5 * (i - j), h = xx * xy + yx * yy;
    const double major = std::sqrt(f + std::hypot(g, h));
    return major < kLargestEm;
}

template <class T>
T* IvarSlot(id object, const char* name) {
    const Ivar ivar = class_getInstanceVariable(object_getClass(object), name);
    return ivar == nullptr ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ivar_getOffset(ivar));
}

// -[CairoFaceInfo fontFace]: a face in an error state is let go first, so
// that the original makes a new one.
void* FaceOfFaceInfo(IMP original, id self, SEL cmd) {
    if (auto** slot = IvarSlot<cairo_font_face_t*>(self, "_fontFace")) {
        if (*slot != nullptr && cairo_font_face_status(*slot) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(*slot);
            *slot = nullptr;
        }
    }
    return CallImp<void*>(original, self, cmd);
}

// -[CairoFontInfo drawGlyphs:length:on:]: glyphs cairo cannot scale under
// the context's matrix are not drawn (cairo would make a scaled font of the
// face for the font matrix times that matrix).
void DrawGlyphs(IMP original, id self, SEL cmd, const unsigned* glyphs, int length, cairo_t* cr) {
    auto** scaled = IvarSlot<cairo_scaled_font_t*>(self, "_scaled");
    if (cr != nullptr && scaled != nullptr && *scaled != nullptr) {
        cairo_matrix_t font, ctm, both;
        cairo_scaled_font_get_font_matrix(*scaled, &font);
        cairo_get_matrix(cr, &ctm);
        cairo_matrix_multiply(&both, &font, &ctm);
        if (!CairoScales(both.xx, both.yx, both.xy, both.yy)) return;
    }
    CallImp<void, const unsigned*, int, cairo_t*>(original, self, cmd, glyphs, length, cr);
}

// GNUstep's NSAffineTransformStruct.
struct TransformStruct {
    double m11, m12, m21, m22, tX, tY;
};

// Whether the graphics state's font can be drawn under its CTM: the text
// calls of the cairo state (show, charpath) hand cairo the font matrix
// under the current transform themselves.
bool StateTextScales(id state) {
    id* font = IvarSlot<id>(state, "font");
    id* ctm = IvarSlot<id>(state, "ctm");
    if (font == nullptr || *font == nullptr) return true;
    const auto* m = Msg<const double*>(*font, Sel<"matrix">());
    if (m == nullptr) return true;
    TransformStruct t{1, 0, 0, 1, 0, 0};
    if (ctm != nullptr && *ctm != nullptr) t = Msg<TransformStruct>(*ctm, Sel<"transformStruct">());
    // The font matrix, then the CTM (row vectors, as cairo multiplies).
    return CairoScales(m[0] * t.m11 + m[1] * t.m21, m[0] * t.m12 + m[1] * t.m22, m[2] * t.m11 + m[3] * t.m21,
                       m[2] * t.m12 + m[3] * t.m22);
}

void ShowText(IMP original, id self, SEL cmd, const char* text, size_t length) {
    if (StateTextScales(self)) CallImp<void, const char*, size_t>(original, self, cmd, text, length);
}
void Show(IMP original, id self, SEL cmd, const char* text) {
    if (StateTextScales(self)) CallImp<void, const char*>(original, self, cmd, text);
}
void CharPath(IMP original, id self, SEL cmd, const char* text, int stroke) {
    if (StateTextScales(self)) CallImp<void, const char*, int>(original, self, cmd, text, stroke);
}

// The back end's classes load with it, after the completions ran: they are
// taken over when the first font is made, once.
void HookBackEndFonts() {
    static const bool hooked = [] {
        if (const Class face = objc_getClass("CairoFaceInfo")) {
            MethodHooks<&FaceOfFaceInfo>::Install(face, Sel<"fontFace">(), false);
        }
        if (const Class font = objc_getClass("CairoFontInfo")) {
            MethodHooks<&DrawGlyphs>::Install(font, Sel<"drawGlyphs:length:on:">(), false);
        }
        if (const Class state = objc_getClass("CairoGState")) {
            MethodHooks<&ShowText>::Install(state, Sel<"GSShowText::">(), false);
            MethodHooks<&Show>::Install(state, Sel<"DPSshow:">(), false);
            MethodHooks<&CharPath>::Install(state, Sel<"DPScharpath::">(), false);
        }
        return true;
    }();
    (void)hooked;
}

// +[GSFontInfo fontInfoForFontName:matrix:screenFont:], where every font
// GNUstep makes starts: a matrix cairo cannot scale makes no font.
id FontInfoFor(IMP original, id self, SEL cmd, id name, const double* matrix, signed char screen) {
    HookBackEndFonts();
    if (matrix == nullptr || !CairoScales(matrix[0], matrix[1], matrix[2], matrix[3])) return nullptr;
    return CallImp<id, id, const double*, signed char>(original, self, cmd, name, matrix, screen);
}

}  // namespace

void FontFaceGuards() {
    const Class info = objc::CachedClass<"GSFontInfo">();
    if (info == nullptr || !FirstToComplete(info, "hostbindFontFaceGuards")) return;
    MethodHooks<&FontInfoFor>::Install(info, Sel<"fontInfoForFontName:matrix:screenFont:">(), true);
}

}  // namespace platform::gnustep::gui::completions
