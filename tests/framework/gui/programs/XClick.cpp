/*
 * Gives one left click at a screen position through the XTEST extension, on an X connection of its
 * own. It keeps moving the pointer there until a window with the wanted title lies under it, and
 * only then presses and releases the button, so that the click does not land before the window
 * shows.
 */
#include "XClick.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace sampleprogram {

namespace {

bool Named(Display* display, ::Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// The windows from the root down to the one under the pointer: with a
// window manager the title is its client window's, inside the frame.
bool TitledWindowUnderPointer(Display* display, const char* title) {
    ::Window window = DefaultRootWindow(display);
    // Each round goes one window deeper: a title inside a window manager's frame is found in the
    // second round, an unframed one in the first.
    for (int depth = 0; depth < 8 && window != 0; ++depth) {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
        if (child != 0 && Named(display, child, title)) return true;
        window = child;
    }
    return false;
}

}  // namespace

// True means that the click was sent, not that the program reacted to it. False means no display,
// or no such window in time.
bool ClickOnceOnWindow(int x, int y, const char* title, int seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
        shown = TitledWindowUnderPointer(display, title);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (shown) {
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return shown;
}

}  // namespace sampleprogram
