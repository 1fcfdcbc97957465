#include "platform/gnustep/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

// Each member is given the value: GNUstep's sets answer valueForKey: for
// their members but send setValue:forKey: to the set itself, which has no
// such key.
void SetValueForKey(id self, SEL, id value, id key) {
    using namespace platform::objc;
    const id members = Send<id>(self, Sel<"allObjects">());
    const auto count = Send<NSUInteger>(members, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        Send<void(id, id)>(Send<id(NSUInteger)>(members, Sel<"objectAtIndex:">(), i), Sel<"setValue:forKey:">(), value,
                           key);
    }
}

}  // namespace

void SetKeyValueCoding() {
    using namespace platform::objc;
    ReplaceMethod(CachedClass<"NSSet">(), Sel<"setValue:forKey:">(), Implementation<&SetValueForKey>(),
                  MethodTypes<decltype(&SetValueForKey)>());
}

}  // namespace platform::gnustep::completions
