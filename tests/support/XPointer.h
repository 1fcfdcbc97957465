// The X pointer, moved and pressed as a user's mouse would: the tests that
// drive GNUstep's tracking (menus, drags, tracking rectangles, the search
// field's button) move the display's one pointer; hold a PointerLock
// meanwhile. And a key typed as on the keyboard, to the window that has the
// X focus.
//
// The few Xlib and XTest calls are declared here rather than through
// Xlib.h, whose macros (None, True, Bool, Status...) would reach the other
// test files of a unity build. The declarations match Xlib's own (Display
// is struct _XDisplay, Window an unsigned long, Bool an int).
#pragma once

#include <string>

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
int XTestFakeKeyEvent(_XDisplay* display, unsigned int keycode, int isPress, unsigned long delay);
unsigned long XStringToKeysym(const char* name);
unsigned char XKeysymToKeycode(_XDisplay* display, unsigned long keysym);
int XQueryPointer(_XDisplay* display, unsigned long window, unsigned long* root, unsigned long* child, int* rootX,
                  int* rootY, int* windowX, int* windowY, unsigned int* mask);
unsigned long XInternAtom(_XDisplay* display, const char* name, int onlyIfExists);
int XGetWindowProperty(_XDisplay* display, unsigned long window, unsigned long property, long offset, long length,
                       int remove, unsigned long type, unsigned long* actualType, int* actualFormat,
                       unsigned long* items, unsigned long* bytesAfter, unsigned char** value);
int XFree(void* data);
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

// Presses and releases the key of a keysym ("a") through the server's test
// extension, as a user would type it; false without a display or such a
// key.
inline bool FakeKey(const char* keysym) {
    _XDisplay* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const unsigned char code = XKeysymToKeycode(display, XStringToKeysym(keysym));
    if (code != 0) {
        XTestFakeKeyEvent(display, code, 1, 0);
        XTestFakeKeyEvent(display, code, 0, 0);
        XSync(display, 0);
    }
    XCloseDisplay(display);
    return code != 0;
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

// The name (WM_NAME) of the top-level window that a press at (x, y) of the
// root window would reach, "" for none: the pointer goes there first. On a
// display that other tests share, another client's window may lie above
// the one a test means to press.
inline std::string TopWindowNameAt(int x, int y) {
    _XDisplay* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "";
    const unsigned long root = XDefaultRootWindow(display);
    XWarpPointer(display, 0L, root, 0, 0, 0, 0, x, y);
    XSync(display, 0);
    unsigned long rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    std::string found;
    if (XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask) != 0 && child != 0) {
        // The title as UTF-8 (_NET_WM_NAME), else as WM_NAME.
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
            unsigned long type = 0, items = 0, after = 0;
            int format = 0;
            unsigned char* value = nullptr;
            const unsigned long atom = XInternAtom(display, property, 1);
            if (atom != 0 && XGetWindowProperty(display, child, atom, 0, 1024, 0, 0, &type, &format, &items, &after,
                                                &value) == 0 && value != nullptr) {
                if (format == 8) found.assign(reinterpret_cast<const char*>(value), items);
                XFree(value);
            }
            if (!found.empty()) break;
        }
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace testsupport
