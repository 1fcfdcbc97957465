// Wrapper of AppKit's input events.
//
// The members send to the wrapped event without testing it: a wrapper of nil
// answers 0, False, "" or the zero point.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/windows/NSResponder.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {
class Control;
}

namespace Cocoa {

class NSControl;

class NSEvent : public NSObject {
public:
    // The platform's event type, carried unchanged.
    enum class EventType : int64_t { KeyDown = 10, KeyUp = 11 };

    using NSObject::NSObject;

    // The interval, in seconds, within which two clicks make a double click.
    static double DoubleClickInterval();
    // The mouse in screen coordinates.
    static NSPoint MouseLocation();

    virtual NSPoint LocationInWindow() const;
    // The location in the hosted control's coordinates, its vertical axis
    // turned top-down (the control's height minus y) when `flip` is true. A
    // Nil control raises NilObjectException.
    virtual NSPoint LocationLocalToNSView(const framework::Ref<NSControl>& control, bool flip) const;
    // The location in the view's coordinates (the zero point for nil),
    // turned top-down against `control`'s height unless `control` is Nil.
    virtual NSPoint LocationLocalToNSView(::id view, const framework::Ref<framework::Control>& control) const;

    EventType Type() const;
    // Key events only: "" for every other event, which is not asked.
    framework::String Characters() const;
    framework::String CharactersIgnoringModifiers() const;
    // The UTF-8 bytes of CharactersIgnoringModifiers as upper-case hexadecimal
    // pairs.
    framework::String CharactersHex() const;
    // GNUstep raises for an event that is not a key event: PlatformException.
    bool IsARepeat() const;
    uint64_t KeyCode() const;
    uint64_t ModifierFlags() const;
    // A wrapper of nil for an event without a window.
    framework::Ref<NSWindow> Window() const;
    int64_t WindowNumber() const;
};

}  // namespace Cocoa
