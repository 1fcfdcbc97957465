// Wrapper of AppKit's running applications, so far as the application's
// activation policy names its enumeration.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"

namespace Cocoa {

class NSRunningApplication : public NSObject {
public:
    // The platform's activation policy, carried unchanged.
    enum class NSApplicationActivationPolicy : int64_t { Regular = 0, Accessory = 1, Prohibited = 2 };

    NSRunningApplication(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
