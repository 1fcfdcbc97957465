// Platform bundles: the system frameworks' bundles (found by identifier)
// and the constants they export.
#pragma once

#include <cstdint>

#include "corefoundation/CFString.h"
#include "corefoundation/CFType.h"

namespace CoreFoundation {

class CFBundle : public CFType {
public:
    CFBundle(CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();
    // The bundle with this identifier, retained by the wrapper; Nil when the
    // platform knows none. Nothing is cached.
    static framework::Ref<CFBundle> NewCFBundleFromID(const framework::String& bundleID);

    // The address of an exported data symbol (nil when absent); nothing is
    // read there.
    void* DataPointerNotRetained(const framework::String& symbolName) const;
    void* FunctionPointerForName(const framework::String& functionName) const;
    // The platform string an exported symbol holds, retained for the
    // caller; the empty string when the symbol is absent or holds no string
    // (a symbol of another kind is never read as one).
    CFStringRef StringPointerRetained(const framework::String& symbolName) const;
    framework::String Identifier() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreFoundation

namespace Carbon {

// The bundle "com.apple.Carbon", made anew at every call; Nil when absent.
framework::Ref<CoreFoundation::CFBundle> Bundle();

}  // namespace Carbon
