// Wrapper of AppKit's graphics contexts, so far as the image wrappers take
// one as an argument.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSGraphicsContext : public NSObject {
public:
    NSGraphicsContext(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
