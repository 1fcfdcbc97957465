// Strings made from UTF-16 units keep every unit. GNUstep's
// initWithCharacters:length: and initWithCharactersNoCopy:length:freeWhenDone:
// take a leading U+FEFF for a byte-order mark and drop it, and a leading
// U+FFFE for a swapped one (swapping the bytes of every unit after it). A
// byte-order mark belongs to bytes being decoded, never to units: GNUstep's
// own copies go through these initialisers (a mutable copy, a substring, the
// text of an attributed string, the characters its RTF reader adds one at a
// time), so a text that began with U+FEFF lost it in every copy, and its
// mutable copies drop it on a road of their own. Units that lead so go to
// GNUstep's UTF-16 reader in the machine's order, which keeps them; every
// other text takes GNUstep's own way, which is faster.
#include <string>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Strings.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;

id InitWithCharacters(IMP original, id self, SEL cmd, const char16_t* units, NSUInteger count) {
    if (units == nullptr || !objc::LeadsWithByteOrderMark(units, count)) {
        return CallImp<id, const char16_t*, NSUInteger>(original, self, cmd, units, count);
    }
    return Msg<id, const void*, NSUInteger, unsigned>(self, Sel<"initWithBytes:length:encoding:">(), units,
                                                      count * sizeof(char16_t), objc::Utf16HostStringEncoding());
}

id InitWithCharactersNoCopy(IMP original, id self, SEL cmd, char16_t* units, NSUInteger count, BOOL freeWhenDone) {
    if (units == nullptr || !objc::LeadsWithByteOrderMark(units, count)) {
        return CallImp<id, char16_t*, NSUInteger, BOOL>(original, self, cmd, units, count, freeWhenDone);
    }
    // The reader takes the buffer over as these initialisers do (freed
    // when the string no longer needs it, if asked to).
    return Msg<id, void*, NSUInteger, unsigned, BOOL>(self, Sel<"initWithBytesNoCopy:length:encoding:freeWhenDone:">(),
                                                      units, count * sizeof(char16_t),
                                                      objc::Utf16HostStringEncoding(), freeWhenDone);
}

// A mutable copy of a text that leads with such a unit, as units; null for
// any other text, which GNUstep copies its own way.
id MutableCopyOfMarked(id self, void* zone) {
    const auto length = Msg<NSUInteger>(self, Sel<"length">());
    if (length == 0) return nullptr;
    const auto first = Msg<char16_t, NSUInteger>(self, Sel<"characterAtIndex:">(), 0);
    if (!objc::LeadsWithByteOrderMark(&first, 1)) return nullptr;
    std::u16string units(length, u'\0');
    Msg<void, char16_t*, objc::RangeValue>(self, Sel<"getCharacters:range:">(), units.data(),
                                           objc::RangeValue{0, length});
    return Msg<id, const void*, NSUInteger, unsigned>(
        Msg<id, void*>(objc::AsId(objc::CachedClass<"NSMutableString">()), Sel<"allocWithZone:">(), zone),
        Sel<"initWithBytes:length:encoding:">(), units.data(), length * sizeof(char16_t),
        objc::Utf16HostStringEncoding());
}

// GNUstep's mutable copies take a road of their own, which drops a leading
// mark too.
id MutableCopyWithZone(IMP original, id self, SEL cmd, void* zone) {
    if (const id copy = MutableCopyOfMarked(self, zone)) return copy;
    return CallImp<id, void*>(original, self, cmd, zone);
}

id MutableCopy(IMP original, id self, SEL cmd) {
    if (const id copy = MutableCopyOfMarked(self, nullptr)) return copy;
    return CallImp<id>(original, self, cmd);
}

}  // namespace

void StringCharacters() {
    const Class string = objc::CachedClass<"NSString">();
    if (!FirstToComplete(string, "hostbindStringCharacters")) return;
    MethodHooks<&InitWithCharacters>::Install(string, Sel<"initWithCharacters:length:">(), false);
    MethodHooks<&InitWithCharactersNoCopy>::Install(string, Sel<"initWithCharactersNoCopy:length:freeWhenDone:">(),
                                                    false);
    MethodHooks<&MutableCopyWithZone>::Install(string, Sel<"mutableCopyWithZone:">(), false);
    MethodHooks<&MutableCopy>::Install(string, Sel<"mutableCopy">(), false);
}

}  // namespace platform::gnustep::completions
