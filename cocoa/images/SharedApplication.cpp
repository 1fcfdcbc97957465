#include "cocoa/images/SharedApplication.h"

#include "cocoa/windows/NSApplication.h"
#include "framework/gui/AppKitSupport.h"

namespace Cocoa {

void RequireSharedApplication() {
    if (NSApplication::App().IsNil() || NSApplication::App()->id() == nullptr) {
        // An earlier attempt failed (and raised): say again why.
        framework::appkit::RaiseStartFailure();
    }
}

}  // namespace Cocoa
