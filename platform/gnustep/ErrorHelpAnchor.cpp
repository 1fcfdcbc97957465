#include "platform/gnustep/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::completions {

namespace {

// The help anchor is the user info's entry under NSHelpAnchorErrorKey,
// whose text is "NSHelpAnchor" (GNUstep exports no such constant).
id HelpAnchorOf(id self, SEL) {
    using namespace platform::objc;
    static const StrongId key = MakeString("NSHelpAnchor");
    const id info = Send<id>(self, Sel<"userInfo">());
    return Send<id(id)>(info, Sel<"objectForKey:">(), key.Get());
}

}  // namespace

void ErrorHelpAnchor() {
    using namespace platform::objc;
    // Added, not replaced: should GNUstep answer it one day, its answer stands.
    AddMethod<&HelpAnchorOf>(CachedClass<"NSError">(), Sel<"helpAnchor">());
}

}  // namespace platform::gnustep::completions
