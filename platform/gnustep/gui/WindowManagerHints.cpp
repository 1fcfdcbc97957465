// EWMH through Xlib on the display GNUstep's X11 back end opened: requests
// go on the connection that made the windows, from the main thread that
// owns it. Called from inside GNUstep's methods, so messages go through
// the implementations directly (Msg), not the typed send.
#include "platform/gnustep/gui/WindowManagerHints.h"

#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/Runtime.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

extern "C" id GSCurrentServer(void);

namespace platform::gnustep::gui::wmhints {

namespace {

using platform::objc::Sel;

Display* HintsDisplay() {
    const id server = GSCurrentServer();
    if (server == nullptr) return nullptr;
    return static_cast<Display*>(platform::gnustep::Msg<void*>(server, Sel<"serverDevice">()));
}

Atom HintsAtom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The first 32-bit item of a property (a window or a cardinal).
std::optional<unsigned long> HintsFirstItem(Display* display, ::Window window, const char* property, Atom type) {
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, HintsAtom(display, property), 0, 1, False, type,
                                          &actualType, &actualFormat, &count, &after, &data);
    std::optional<unsigned long> item;
    if (status == Success && data != nullptr && actualFormat == 32 && count > 0) {
        item = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) XFree(data);
    return item;
}

}  // namespace

unsigned long XWindowOfNumber(long windowNumber) {
    const id server = GSCurrentServer();
    if (server == nullptr || windowNumber <= 0) return 0;
    // The X11 back end answers the window's X id as its device.
    return reinterpret_cast<unsigned long>(
        platform::gnustep::Msg<void*, int>(server, Sel<"windowDevice:">(), static_cast<int>(windowNumber)));
}

void SyncWithServer() {
    if (Display* display = HintsDisplay()) XSync(display, False);
}

bool WindowManagerRuns() {
    Display* display = HintsDisplay();
    if (display == nullptr) return false;
    const auto check = HintsFirstItem(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || *check == 0) return false;
    // A window manager that died leaves the root's property naming a window
    // that is gone or no longer names itself.
    const auto own = HintsFirstItem(display, *check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return own && *own == *check;
}

void RequestFullScreenToggle(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = HintsAtom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    constexpr long kToggle = 2, kNormalApplication = 1;
    event.xclient.data.l[0] = kToggle;
    event.xclient.data.l[1] = static_cast<long>(HintsAtom(display, "_NET_WM_STATE_FULLSCREEN"));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = kNormalApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool IsFullScreen(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return false;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, HintsAtom(display, "_NET_WM_STATE"), 0, 64, False,
                                          XA_ATOM, &actualType, &actualFormat, &count, &after, &data);
    bool full = false;
    if (status == Success && data != nullptr && actualFormat == 32) {
        const Atom wanted = HintsAtom(display, "_NET_WM_STATE_FULLSCREEN");
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) full = full || atoms[i] == wanted;
    }
    if (data != nullptr) XFree(data);
    return full;
}

std::optional<unsigned long> WindowDesktop(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return std::nullopt;
    return HintsFirstItem(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
}

std::optional<unsigned long> CurrentDesktop() {
    Display* display = HintsDisplay();
    if (display == nullptr) return std::nullopt;
    return HintsFirstItem(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
}

std::vector<unsigned long> StackingBottomToTop() {
    std::vector<unsigned long> windows;
    Display* display = HintsDisplay();
    if (display == nullptr) return windows;
    const ::Window root = DefaultRootWindow(display);
    if (WindowManagerRuns()) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, HintsAtom(display, "_NET_CLIENT_LIST_STACKING"), 0, 4096, False,
                               XA_WINDOW, &actualType, &actualFormat, &count, &after, &data) == Success &&
            data != nullptr && actualFormat == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            windows.assign(items, items + count);
        }
        if (data != nullptr) XFree(data);
        if (!windows.empty()) return windows;
    }
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
        windows.assign(children, children + count);
    }
    if (children != nullptr) XFree(children);
    return windows;
}

}  // namespace platform::gnustep::gui::wmhints

// Xlib's macros stop here, should a unity build put another file after this.
#undef None
#undef True
#undef False
#undef Bool
#undef Status
#undef Success
#undef Always
