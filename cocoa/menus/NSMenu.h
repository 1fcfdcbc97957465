// Wrapper of AppKit's menus, so far as the application's menus are read and
// set through it.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSMenu : public NSObject {
public:
    NSMenu(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

}  // namespace Cocoa
