// Wrapper of AppKit's toolbars, as a window hands them out: made around the
// platform's toolbar, it carries no delegate of its own.
#pragma once

#include "bridge/NSObject.h"

namespace CocoaToolbar {

class NSToolbar : public Cocoa::NSObject {
public:
    using Cocoa::NSObject::NSObject;
};

}  // namespace CocoaToolbar
