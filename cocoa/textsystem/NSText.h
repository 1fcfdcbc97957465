// Wrapper of AppKit's text objects (the field editor among them).
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSText : public NSObject {
public:
    using NSObject::NSObject;
};

}  // namespace Cocoa
