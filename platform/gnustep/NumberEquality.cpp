// NSNumber: a number that is not a number (NaN) equals another NaN. GNUstep
// compares floating-point values with ==, so a NaN equalled nothing, not
// even itself, while its compare: answered "same" and its hash was that of
// every NaN. As a dictionary key it was lost: set twice under one object it
// made two entries, the same object then found neither, and a copy of the
// dictionary (which looks each key up again) dropped them all. Equal under
// isEqual:, NaNs are one key, as compare: and hash already had them.
#include <cmath>

#include "platform/gnustep/Completions.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

using objc::Sel;

bool IsNaNNumber(id object) {
    static const Class number = objc::CachedClass<"NSNumber">();
    if (object == nullptr) return false;
    bool isNumber = false;
    for (Class c = object_getClass(object); c != nullptr && !isNumber; c = class_getSuperclass(c)) isNumber = c == number;
    if (!isNumber) return false;
    const char* type = Msg<const char*>(object, Sel<"objCType">());
    if (type == nullptr || (type[0] != 'd' && type[0] != 'f')) return false;
    return std::isnan(Msg<double>(object, Sel<"doubleValue">()));
}

// isEqual:, isEqualToNumber: and isEqualToValue: of every class that defines them; the
// original answers first, so only a NaN's unequal answer costs more.
template <int Tag>
BOOL NaNEqualsNaN(IMP original, id self, SEL cmd, id other) {
    if (CallImp<BOOL, id>(original, self, cmd, other) != NO) return YES;
    return IsNaNNumber(self) && IsNaNNumber(other) ? YES : NO;
}

}  // namespace

void NumberEquality() {
    const Class number = objc::CachedClass<"NSNumber">();
    if (number == nullptr || !FirstToComplete(number, "hostbindNumberEquality")) return;
    MethodHooks<&NaNEqualsNaN<0>>::Install(number, Sel<"isEqual:">(), false);
    MethodHooks<&NaNEqualsNaN<1>>::Install(number, Sel<"isEqualToNumber:">(), false);
    MethodHooks<&NaNEqualsNaN<2>>::Install(number, Sel<"isEqualToValue:">(), false);
}

}  // namespace platform::gnustep::completions
