// The shared application object of AppKit.
#pragma once

#include "cocoa/windows/NSResponder.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSApplication : public NSResponder {
public:
    using NSResponder::NSResponder;

    // The one wrapper of the shared application, made on the first call and
    // kept; Nil for the rest of the run when that first call failed.
    static framework::Ref<NSApplication> App();

    // Brings the application to the front.
    void Activate(bool ignoreOtherApps);
};

}  // namespace Cocoa
