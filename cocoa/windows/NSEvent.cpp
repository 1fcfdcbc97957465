/*
 * Reads the properties of a wrapped AppKit event and converts its mouse position into a view's
 * coordinates. Both conversions start from the location in the window, let the view translate it
 * and may then turn the y axis over. The text members look at the event's type first and answer an
 * empty string for anything but a key press or release.
 */
#include "cocoa/windows/NSEvent.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/windows/NSControl.h"
#include "framework/gui/Control.h"

namespace Cocoa {

using framework::Ref;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

double NSEvent::DoubleClickInterval() {
    return Send<double>(Cocoa::ClassRef<"NSEvent">(), Sel<"doubleClickInterval">());
}

NSPoint NSEvent::MouseLocation() { return Send<NSPoint>(Cocoa::ClassRef<"NSEvent">(), Sel<"mouseLocation">()); }

NSPoint NSEvent::LocationInWindow() const { return Send<NSPoint>(id(), Sel<"locationInWindow">()); }

namespace {

// A window location in the view's coordinates: from the window's base
// coordinates, as a nil view means.
NSPoint EventInView(::id view, const NSPoint& location) {
    return Send<NSPoint(NSPoint, ::id)>(view, Sel<"convertPoint:fromView:">(), location, nullptr);
}

}  // namespace

NSPoint NSEvent::LocationLocalToNSView(const Ref<NSControl>& control, bool flip) const {
    const NSPoint location = LocationInWindow();
    if (control.IsNil()) throw framework::NilObjectException("LocationLocalToNSView: the control is Nil");
    NSPoint local = EventInView(control->id(), location);
    // Turns a distance from the bottom into one from the top: with a height of 100, y 30 becomes
    // 70. The height is the canvas's, not the native object's.
    if (flip) local.y = static_cast<double>(control->Height()) - local.y;
    return local;
}

NSPoint NSEvent::LocationLocalToNSView(::id view, const Ref<framework::Control>& control) const {
    const NSPoint location = LocationInWindow();
    NSPoint local = EventInView(view, location);
    // Here the control supplies only the height for the flip; Nil leaves y as the view gave it.
    if (!control.IsNil()) local.y = static_cast<double>(control->Height()) - local.y;
    return local;
}

NSEvent::EventType NSEvent::Type() const { return EventType{Send<NSInteger>(id(), Sel<"type">())}; }

namespace {

bool IsKeyEvent(NSEvent::EventType type) {
    return type == NSEvent::EventType::KeyDown || type == NSEvent::EventType::KeyUp;
}

}  // namespace

framework::String NSEvent::Characters() const {
    // AppKit raises an exception when an event of another type is asked for its characters, so the
    // type is tested before the send.
    if (!IsKeyEvent(Type())) return {};
    return SendString<::id>(id(), Sel<"characters">());
}

framework::String NSEvent::CharactersIgnoringModifiers() const {
    if (!IsKeyEvent(Type())) return {};
    return SendString<::id>(id(), Sel<"charactersIgnoringModifiers">());
}

framework::String NSEvent::CharactersHex() const { return framework::EncodeHex(CharactersIgnoringModifiers()); }

bool NSEvent::IsARepeat() const { return Send<BOOL>(id(), Sel<"isARepeat">()) != NO; }

// The platform answers an unsigned short, and the send must name that type; the widened result
// stays within 0 to 65535.
uint64_t NSEvent::KeyCode() const { return Send<unsigned short>(id(), Sel<"keyCode">()); }

uint64_t NSEvent::ModifierFlags() const { return Send<NSUInteger>(id(), Sel<"modifierFlags">()); }

Ref<NSWindow> NSEvent::Window() const { return SendWrapped<NSWindow, ::id>(id(), Sel<"window">()); }

int64_t NSEvent::WindowNumber() const { return Send<NSInteger>(id(), Sel<"windowNumber">()); }

}  // namespace Cocoa
