// The X pointer, moved and pressed as a user's mouse would: the tests that
// drive GNUstep's tracking (menus, drags, tracking rectangles, the search
// field's button) move the display's one pointer; hold a PointerLock
// meanwhile.
//
// The few Xlib and XTest calls are declared here rather than through
// Xlib.h, whose macros (None, True, Bool, Status...) would reach the other
// test files of a unity build. The declarations match Xlib's own (Display
// is struct _XDisplay, Window an unsigned long, Bool an int).
#pragma once

extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
unsigned long XDefaultRootWindow(_XDisplay* display);
int XWarpPointer(_XDisplay* display, unsigned long source, unsigned long destination, int sourceX, int sourceY,
                 unsigned int sourceWidth, unsigned int sourceHeight, int x, int y);
int XSync(_XDisplay* display, int discard);
int XCloseDisplay(_XDisplay* display);
int XRaiseWindow(_XDisplay* display, unsigned long window);
int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(_XDisplay* display, unsigned int button, int isPress, unsigned long delay);
}

namespace testsupport {

// Moves the pointer to (x, y) of the root window (y down); false without a
// display. Synchronously: GNUstep asks for the pointer on a connection of
// its own, which the server may otherwise serve before this one's move.
inline bool WarpPointer(int x, int y) {
    _XDisplay* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XWarpPointer(display, 0L, XDefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, 0);
    XCloseDisplay(display);
    return true;
}

// Moves the pointer to (x, y) of the root window through the server's test
// extension, then presses (press 1) or releases (press 0) the first button,
// or leaves it (press -1): the server makes the events of a real mouse.
inline bool FakePointer(int x, int y, int press) {
    _XDisplay* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XTestFakeMotionEvent(display, -1, x, y, 0);
    if (press >= 0) XTestFakeButtonEvent(display, 1, press, 0);
    XSync(display, 0);
    XCloseDisplay(display);
    return true;
}

// Puts an X window on top of its siblings, synchronously. The suite's
// display has no window manager and other test processes map windows on
// it: a test that presses or drops at a point raises its window first.
inline bool RaiseWindow(unsigned long window) {
    _XDisplay* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XRaiseWindow(display, window);
    XSync(display, 0);
    XCloseDisplay(display);
    return true;
}

}  // namespace testsupport
