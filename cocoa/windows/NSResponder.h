// Wrappers of AppKit's responder classes that the application reaches.
#pragma once

#include "bridge/NSObject.h"

namespace Cocoa {

class NSResponder : public NSObject {
public:
    using NSObject::NSObject;
};

class NSCell : public NSObject {
public:
    using NSObject::NSObject;
};

class NSActionCell : public NSCell {
public:
    using NSCell::NSCell;
};

}  // namespace Cocoa

// The classes of their own files, whole.
#include "cocoa/windows/NSView.h"
#include "cocoa/windows/NSWindow.h"
