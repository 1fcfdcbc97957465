/*
 * Answers NSProcessInfo's two version questions from the one constant kEmulatedMacOSVersion, so
 * the version reported and the at-least check cannot disagree once ProcessInfoVersion has
 * installed both methods.
 */
#include "platform/gnustep/Completions.h"
#include "platform/gnustep/EmulatedVersion.h"
#include "platform/objc/RuntimeClass.h"

namespace platform::gnustep::completions {

namespace {

OperatingSystemVersion OperatingSystemVersionOf(id, SEL) { return kEmulatedMacOSVersion; }

BOOL IsAtLeast(id, SEL, OperatingSystemVersion v) {
    const auto& e = kEmulatedMacOSVersion;
    // The first part that differs decides, and later parts are not looked at: were the constant
    // 14.2.0, a query for 13.5.0 gives YES here although 2 is below 5.
    if (e.majorVersion != v.majorVersion) return e.majorVersion > v.majorVersion ? YES : NO;
    if (e.minorVersion != v.minorVersion) return e.minorVersion > v.minorVersion ? YES : NO;
    // Reached only with major and minor equal; an identical version counts as at least, hence >=.
    return e.patchVersion >= v.patchVersion ? YES : NO;
}

}  // namespace

void ProcessInfoVersion() {
    using namespace platform::objc;
    Class processInfo = CachedClass<"NSProcessInfo">();
    // Replaced rather than added: should GNUstep answer these one day, it
    // would answer the kernel's version.
    ReplaceMethod(processInfo, Sel<"operatingSystemVersion">(), Implementation<&OperatingSystemVersionOf>(),
                  MethodTypes<decltype(&OperatingSystemVersionOf)>());
    ReplaceMethod(processInfo, Sel<"isOperatingSystemAtLeastVersion:">(), Implementation<&IsAtLeast>(),
                  MethodTypes<decltype(&IsAtLeast)>());
}

}  // namespace platform::gnustep::completions
