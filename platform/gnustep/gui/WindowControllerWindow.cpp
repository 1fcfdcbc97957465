// -[NSWindowController window] on a controller that has neither a window
// nor a nib to load one from: GNUstep tries to load a nib of no name and
// raises; the answer callers expect is nil.
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using platform::gnustep::Msg;
using platform::objc::Sel;

IMP originalWindow = nullptr;
IMP ownLoadWindow = nullptr;

id Window(id self, SEL cmd) {
    // A subclass that makes its window in its own loadWindow needs no nib.
    const bool nothingToLoad = Msg<BOOL>(self, Sel<"isWindowLoaded">()) == NO &&
                               Msg<id>(self, Sel<"windowNibName">()) == nullptr &&
                               Msg<id>(self, Sel<"windowNibPath">()) == nullptr &&
                               objc_msg_lookup(self, Sel<"loadWindow">()) == ownLoadWindow;
    if (nothingToLoad) return nullptr;
    return Original<id (*)(id, SEL)>(originalWindow)(self, cmd);
}

}  // namespace

void WindowControllerWindow() {
    using namespace platform::objc;
    Class controller = CachedClass<"NSWindowController">();
    if (controller == nullptr || !FirstToComplete(controller, "hostbindWindowControllerWindowCompleted")) return;
    ownLoadWindow = class_getMethodImplementation(controller, Sel<"loadWindow">());
    originalWindow = ReplaceUnguarded<&Window>(controller, Sel<"window">());
}

}  // namespace platform::gnustep::gui::completions
