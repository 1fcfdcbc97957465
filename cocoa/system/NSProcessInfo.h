// Wrapper of Foundation's process information.
#pragma once

#include "bridge/NSObject.h"
#include "bridge/VersionGates.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSProcessInfo : public NSObject {
public:
    using NSObject::NSObject;
    using OSVersion = Cocoa::OSVersion;

    // The one wrapper of the process's information object, made at the first call.
    static framework::Ref<NSProcessInfo> ProcessInfo();

    // "operatingSystemVersion" when the object answers it, else all zero.
    OSVersion OperatingSystemVersion() const;
};

}  // namespace Cocoa
