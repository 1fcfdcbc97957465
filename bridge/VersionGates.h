// The running OS version and the gates that wrapper members check before
// they use a newer platform feature. Here the platform answers the emulated
// macOS version (10.10.0), so every gate is open; tests close them through
// the hook below.
#pragma once

#include <cstdint>

#include "framework/core/String.h"
#include "platform/objc/Runtime.h"

namespace Cocoa {

// NSOperatingSystemVersion: major, minor and patch.
struct OSVersion {
    int64_t MajorVersion = 0;
    int64_t MinorVersion = 0;
    int64_t PatchVersion = 0;
};

// What a process-information object answers to "operatingSystemVersion";
// all zero when it does not answer that message (or is nil).
OSVersion OperatingSystemVersionOf(::id processInfo);
// The same for the process's own information object.
OSVersion ProcessInfoOperatingSystemVersion();

}  // namespace Cocoa

namespace Carbon {

// The running version as major * 10000 + minor * 100 + patch (10.10.0 is
// 101000): from the process-information object, else (major 0) from the
// Gestalt selectors 'sys1', 'sys2', 'sys3'. Kept once it is not 0 (computed
// again while it is 0). Thread-safe.
int64_t SystemVersionAsInt();

bool IsLeopard();        // at least 10.5
bool IsSnowLeopard();    // at least 10.6
bool IsLion();           // at least 10.7
bool IsMountainLion();   // at least 10.8
bool IsYosemite();       // at least 10.10

// A dotted version text in the same encoding: "10.10.3" 101003, "10.9"
// 100900, "10.x.2" 100002, "" 0; pieces after the third are ignored. Each
// piece is read with Val; results beyond the 64-bit range saturate.
int64_t VersionAsInteger(const framework::String& version);

namespace testing {

// Until cleared, the process-information object is taken to answer
// `processInfo` (all zero: a system before 10.10, which lacks the message)
// and Gestalt to answer `gestalt`. The kept version is forgotten unless
// `forgetKept` is false (ClearSystemVersion always forgets it).
void SetSystemVersion(Cocoa::OSVersion processInfo, Cocoa::OSVersion gestalt, bool forgetKept = true);
void ClearSystemVersion();

}  // namespace testing

}  // namespace Carbon

namespace AssertionModule {

// Raises BadSystemException when the running version is below `minimum` or
// above `maximum` (a bound of 0 or less is no bound; both bounds pass). The
// message is `message`, or when that is empty "The application has called a
// 'hostbind' method which is not compatible with your OS version."
void AssertOSVersion(int64_t minimum, int64_t maximum, const framework::String& message);

}  // namespace AssertionModule
