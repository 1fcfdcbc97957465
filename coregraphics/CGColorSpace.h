// Colour spaces: by name, the device RGB space, the generic grey and RGB
// spaces; their number of components.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"
#include "framework/core/String.h"

namespace CoreGraphics {

class CGColorSpace : public CoreFoundation::CFType {
public:
    CGColorSpace() = default;
    CGColorSpace(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    static uint64_t ClassID();
    // The space of that name ("kCGColorSpaceGenericRGB" and the like); Nil
    // when the platform knows none.
    static framework::Ref<CGColorSpace> CreateWithName(const framework::String& name);
    // Never Nil (a wrapper holding nil when the platform makes none).
    static framework::Ref<CGColorSpace> DeviceRGB();
    static framework::Ref<CGColorSpace> GenericGray();
    static framework::Ref<CGColorSpace> GenericRGB();

    int64_t ComponentCount() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }
};

}  // namespace CoreGraphics
