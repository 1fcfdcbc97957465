// Wrapper of AppKit's pasteboards, so far as the object factory makes it
// from an object pointer.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSPasteboard : public NSObject {
public:
    NSPasteboard(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
