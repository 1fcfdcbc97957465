#include "cocoa/images/SharedApplication.h"

#include "cocoa/windows/NSApplication.h"
#include "framework/core/Exceptions.h"

namespace Cocoa {

void RequireSharedApplication() {
    if (NSApplication::App().IsNil() || NSApplication::App()->id() == nullptr) {
        throw framework::UnsupportedOperationException(
            "drawing needs the shared application, which could not be made (is there a display?)");
    }
}

}  // namespace Cocoa
