// The macOS version that this platform answers to version queries. GNUstep
// reports the Linux kernel's version; code written for macOS gates features
// on the macOS version, and every gate up to 10.10 is meant to be open here.
#pragma once

#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep {

// NSOperatingSystemVersion's layout.
struct OperatingSystemVersion {
    objc::NSInteger majorVersion;
    objc::NSInteger minorVersion;
    objc::NSInteger patchVersion;
};

inline constexpr OperatingSystemVersion kEmulatedMacOSVersion{10, 10, 0};

}  // namespace platform::gnustep

template <>
struct platform::objc::StructEncoding<platform::gnustep::OperatingSystemVersion> {
    static constexpr const char* value = "{_NSOperatingSystemVersion=qqq}";
};
