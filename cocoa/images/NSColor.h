// Wrappers of AppKit's colours and colour spaces.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Color.h"

namespace Cocoa {

class NSColor : public NSObject {
public:
    using NSObject::NSObject;
    // A calibrated RGB colour of the Color's bytes; the framework's alpha
    // byte counts transparency (0 opaque), so the platform's alpha is
    // (255 - alpha) / 255. The second argument is not used.
    NSColor(framework::Color color, double unused);

    // The colour as a framework Color (the platform's RGB components, each
    // rounded to a byte; transparency from its alpha).
    framework::Variant VariantValue() override;
    ::id Operator_Convert() const override { return NSObject::Operator_Convert(); }
};

// The platform class is NSColorSpace; the wrapper's name has a small s.
class NSColorspace : public NSObject {
public:
    using NSObject::NSObject;
    ::id Operator_Convert() const override { return NSObject::Operator_Convert(); }
};

}  // namespace Cocoa
