/*
 * Matches the selector against codes that FourCharCode packs at compile time, which lets them
 * serve as case labels, and answers each match with one part of kEmulatedMacOSVersion instead of
 * asking the host system.
 */
#include "platform/gnustep/Gestalt.h"

#include "platform/gnustep/EmulatedVersion.h"

namespace platform::gnustep {

OSErr Gestalt(OSType selector, int32_t& response) {
    switch (selector) {
        case FourCharCode("sys1"):
            response = static_cast<int32_t>(kEmulatedMacOSVersion.majorVersion);
            return kNoErr;
        case FourCharCode("sys2"):
            response = static_cast<int32_t>(kEmulatedMacOSVersion.minorVersion);
            return kNoErr;
        case FourCharCode("sys3"):
            response = static_cast<int32_t>(kEmulatedMacOSVersion.patchVersion);
            return kNoErr;
        default:
            return kGestaltUndefSelectorErr;
    }
}

}  // namespace platform::gnustep
