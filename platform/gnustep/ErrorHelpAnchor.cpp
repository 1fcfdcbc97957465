#include "platform/gnustep/Completions.h"
#include "platform/gnustep/UnexportedConstants.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

// The help anchor is the user info's entry under NSHelpAnchorErrorKey
// (which GNUstep does not export: the table of such constants has it).
id HelpAnchorOf(id self, SEL) {
    using namespace platform::objc;
    static const id key = *static_cast<id*>(UnexportedConstant("NSHelpAnchorErrorKey"));
    const id info = Send<id>(self, Sel<"userInfo">());
    return Send<id(id)>(info, Sel<"objectForKey:">(), key);
}

}  // namespace

void ErrorHelpAnchor() {
    using namespace platform::objc;
    // Added, not replaced: should GNUstep answer it one day, its answer stands.
    AddMethod<&HelpAnchorOf>(CachedClass<"NSError">(), Sel<"helpAnchor">());
}

}  // namespace platform::gnustep::completions
