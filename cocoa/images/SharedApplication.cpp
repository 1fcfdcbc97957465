#include "cocoa/images/SharedApplication.h"

#include "cocoa/windows/NSApplication.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"

namespace Cocoa {

void RequireSharedApplication() {
    if (NSApplication::App().IsNil() || NSApplication::App()->id() == nullptr) {
        // An earlier attempt failed (and raised): say again why.
        throw framework::DisplayUnavailableException(framework::appkit::DisplayUnavailableMessage());
    }
}

}  // namespace Cocoa
