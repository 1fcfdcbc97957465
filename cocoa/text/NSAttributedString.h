// Wrapper of Foundation's attributed strings, so far as a wrapper around
// its object pointer (what a bundle's context help answers).
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSAttributedString : public NSObject {
public:
    NSAttributedString(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
