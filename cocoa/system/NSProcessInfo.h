// Wrapper of Foundation's process information: arguments, environment,
// names, the machine's figures, the system's version, and termination.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/VersionGates.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSArray;
class NSDictionary;

class NSProcessInfo : public NSObject {
public:
    using NSObject::NSObject;
    using OSVersion = Cocoa::OSVersion;

    // The one wrapper of the process's information object, made at the
    // first call (thread-safe); a first call that raised leaves it Nil.
    static framework::Ref<NSProcessInfo> ProcessInfo();

    virtual void DisableAutomaticTermination(const framework::String& reason);
    virtual void DisableSuddenTermination();
    virtual void EnableAutomaticTermination(const framework::String& reason);
    virtual void EnableSuddenTermination();

    uint32_t ActiveProcessorCount() const;
    // Nil when the platform answers nil.
    framework::Ref<NSArray> Arguments() const;
    bool AutomaticTerminationSupportEnabled() const;
    void AutomaticTerminationSupportEnabled(bool enabled);
    framework::Ref<NSDictionary> Environment() const;
    framework::String GloballyUniqueString() const;
    framework::String HostName() const;
    uint32_t OperatingSystem() const;
    framework::String OperatingSystemName() const;
    // "operatingSystemVersion" when the object answers it, else all zero.
    OSVersion OperatingSystemVersion() const;
    framework::String OperatingSystemVersionString() const;
    uint64_t PhysicalMemory() const;
    int64_t ProcessIdentifier() const;
    framework::String ProcessName() const;
    void ProcessName(const framework::String& name);
    uint32_t ProcessorCount() const;
    // Seconds since the machine started, with their fraction.
    double SystemUptime() const;
};

}  // namespace Cocoa
