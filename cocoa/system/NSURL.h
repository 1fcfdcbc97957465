// Wrapper of Foundation's URLs, as far as the value and string wrappers pass
// them on: its object pointer, and its text.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSURL : public NSObject {
public:
    NSURL(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The absolute address as a String ("" for a wrapper of nil).
    framework::Variant VariantValue() override;
};

}  // namespace Cocoa
