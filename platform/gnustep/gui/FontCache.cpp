// NSFont's table of fonts, safe on several threads.
//
// gnustep-gui keeps every font in one process-wide map by name, matrix,
// screen flag and role: -initWithName:matrix:screenFont:role:, the road of
// every font constructor, looks a font up there and retains the one it
// finds, or makes one and inserts it; -dealloc takes the font out. Nothing
// locks the map, and a font whose last release runs on one thread can still
// be found and retained by another before its dealloc takes it out. Fonts
// made on several threads (documents read and written, attributes set with
// fonts) died within seconds in a freed font, most often while an attributed
// string's cache of attribute dictionaries compared or hashed the dictionary
// holding it; a program of GNUstep's alone does the same (measured, four
// threads: every run). GNUstep's cache of attribute dictionaries has its own
// lock and holds with values of Foundation alone (eight threads, measured).
//
// One lock makes both steps whole: the initialiser holds it, and so does a
// font's release, so that the count reaching zero and the dealloc that takes
// the font out of the map are one step for every look-up. The screen and
// flipped variants that a font makes on first use and keeps in itself (a
// font is shared by every thread that holds it) are made under it too, so
// that two threads do not both make one and keep a single reference. It is
// recursive: the initialiser releases the new font when it answers one it
// found, and a dealloc releases the font's variants.
#include <mutex>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::Sel;

std::recursive_mutex& FontTableLock() {
    static std::recursive_mutex lock;
    return lock;
}

id InitFont(IMP original, id self, SEL cmd, id name, const double* matrix, BOOL screen, int role) {
    const std::lock_guard hold(FontTableLock());
    return CallImp<id>(original, self, cmd, name, matrix, screen, role);
}

// One per selector: each hook keeps the implementations it replaced.
template <int Variant>
id KeptVariant(IMP original, id self, SEL cmd) {
    const std::lock_guard hold(FontTableLock());
    return CallImp<id>(original, self, cmd);
}

id KeptVariantWithMode(IMP original, id self, SEL cmd, unsigned mode) {
    const std::lock_guard hold(FontTableLock());
    return CallImp<id>(original, self, cmd, mode);
}

IMP inheritedRelease = nullptr;

void ReleaseFont(id self, SEL cmd) {
    const std::lock_guard hold(FontTableLock());
    CallImp<void>(inheritedRelease, self, cmd);
}

}  // namespace

void FontTableLocking() {
    const Class font = objc::CachedClass<"NSFont">();
    if (font == nullptr || !FirstToComplete(font, "hostbindFontTableLocking")) return;
    // NSFont has no subclass in GNUstep (measured); one made later inherits
    // the release added here.
    inheritedRelease = ReplaceOrInherit(font, Sel<"release">(), objc::Imp<&ReleaseFont>(),
                                        objc::MethodTypes<decltype(&ReleaseFont)>());
    MethodHooks<&InitFont>::Install(font, Sel<"initWithName:matrix:screenFont:role:">(), false);
    MethodHooks<&KeptVariant<0>>::Install(font, Sel<"screenFont">(), false);
    MethodHooks<&KeptVariant<1>>::Install(font, Sel<"_flippedViewFont">(), false);
    MethodHooks<&KeptVariantWithMode>::Install(font, Sel<"screenFontWithRenderingMode:">(), false);
}

}  // namespace platform::gnustep::gui::completions
