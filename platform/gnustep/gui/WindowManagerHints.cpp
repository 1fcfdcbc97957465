// EWMH through Xlib on the display GNUstep's X11 back end opened: requests
// go on the connection that made the windows, from the main thread that
// owns it. Called from inside GNUstep's methods, so messages go through
// the implementations directly (Msg), not the typed send.
#include "platform/gnustep/gui/WindowManagerHints.h"

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/gui/ImportRedirect.h"
#include "platform/gnustep/gui/SideConnectionErrors.h"
#include "platform/objc/Runtime.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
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
        // Xlib hands 32-bit items over as longs, sign-extended: 0xFFFFFFFF
        // (all desktops) came back as 0xFFFFFFFFFFFFFFFF and matched nothing.
        item = reinterpret_cast<unsigned long*>(data)[0] & 0xFFFFFFFFUL;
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
    // that is gone or no longer names itself. GNUstep's connection logged
    // the error of the read at each question (each focus the window
    // manager offered) until another window manager came.
    DropErrorsAboutGoneWindow(*check);
    const auto own = HintsFirstItem(display, *check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return own && *own == *check;
}

namespace {

// A client message about a window, sent to the root window as EWMH asks of
// applications.
void HintsMessage(Display* display, unsigned long window, const char* type, const std::array<long, 5>& data) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = HintsAtom(display, type);
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

constexpr long kHintsNormalApplication = 1;  // the source indication of an application's request

// The atoms of a window's property of atoms.
std::vector<Atom> HintsAtoms(Display* display, unsigned long window, const char* property) {
    std::vector<Atom> atoms;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, HintsAtom(display, property), 0, 64, False, XA_ATOM, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data != nullptr && actualFormat == 32) {
        const auto* items = reinterpret_cast<const Atom*>(data);
        atoms.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return atoms;
}

}  // namespace

void RequestFullScreenToggle(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    constexpr long kToggle = 2;
    HintsMessage(display, window, "_NET_WM_STATE",
                 {kToggle, static_cast<long>(HintsAtom(display, "_NET_WM_STATE_FULLSCREEN")), 0,
                  kHintsNormalApplication, 0});
}

void RequestState(unsigned long window, const char* state, bool on) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    constexpr long kRemove = 0, kAdd = 1;
    HintsMessage(display, window, "_NET_WM_STATE",
                 {on ? kAdd : kRemove, static_cast<long>(HintsAtom(display, state)), 0, kHintsNormalApplication, 0});
}

void SetWithdrawnState(unsigned long window, const char* state, bool on) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    const Atom atom = HintsAtom(display, state);
    std::vector<Atom> atoms = HintsAtoms(display, window, "_NET_WM_STATE");
    const bool listed = std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    if (on == listed) return;
    if (on) {
        atoms.push_back(atom);
    } else {
        std::erase(atoms, atom);
    }
    XChangeProperty(display, window, HintsAtom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

void RequestDesktop(unsigned long window, unsigned long desktop) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    HintsMessage(display, window, "_NET_WM_DESKTOP", {static_cast<long>(desktop), kHintsNormalApplication, 0, 0, 0});
}

void SetWithdrawnDesktop(unsigned long window, unsigned long desktop) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    const unsigned long item = desktop;
    XChangeProperty(display, window, HintsAtom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&item), 1);
}



bool ListsAtom(unsigned long window, const char* property, const char* atom) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return false;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, HintsAtom(display, property), 0, 64, False, XA_ATOM,
                                          &actualType, &actualFormat, &count, &after, &data);
    bool listed = false;
    if (status == Success && data != nullptr && actualFormat == 32) {
        const Atom wanted = HintsAtom(display, atom);
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) listed = listed || atoms[i] == wanted;
    }
    if (data != nullptr) XFree(data);
    return listed;
}

void SetWindowType(unsigned long window, const char* type) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    const Atom atom = HintsAtom(display, type);
    XChangeProperty(display, window, HintsAtom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atom), 1);
    XFlush(display);
}

void SetWindowName(unsigned long window, const char* utf8Name) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0 || utf8Name == nullptr) return;
    const Atom utf8 = HintsAtom(display, "UTF8_STRING");
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Name);
    const int length = static_cast<int>(std::strlen(utf8Name));
    for (const char* property : {"WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"}) {
        XChangeProperty(display, window, HintsAtom(display, property), utf8, 8, PropModeReplace, bytes, length);
    }
    XFlush(display);
}

void SetTransientFor(unsigned long window, unsigned long owner) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0 || owner == 0) return;
    XSetTransientForHint(display, window, owner);
    XFlush(display);
}

void RequestActivation(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    // The time of the request: the server's current time (0), as GNUstep
    // keeps the time of the last X event to itself.
    HintsMessage(display, window, "_NET_ACTIVE_WINDOW", {kHintsNormalApplication, 0, 0, 0, 0});
}

unsigned long FocusedWindow() {
    Display* display = HintsDisplay();
    if (display == nullptr) return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

unsigned long ServerTime() {
    Display* display = HintsDisplay();
    if (display == nullptr) return 0;
    // ICCCM's way to learn the time: a change of a property (an empty
    // append) of a window of our own, unmapped and unknown to GNUstep, whose
    // PropertyNotify carries the time; the event is taken from the queue
    // here, the others stay for GNUstep. Main thread only, as the
    // connection's other users.
    static Display* madeOn = nullptr;
    static ::Window clock = 0;
    if (madeOn != display) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        attributes.override_redirect = True;
        clock = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWEventMask | CWOverrideRedirect, &attributes);
        madeOn = display;
    }
    XChangeProperty(display, clock, HintsAtom(display, "HOSTBIND_SERVER_TIME"), XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    XWindowEvent(display, clock, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool KeyboardWithAnotherProgram(const std::vector<unsigned long>& own) {
    Display* display = HintsDisplay();
    if (display == nullptr) return false;
    const ::Window root = DefaultRootWindow(display);
    unsigned long holder = 0;
    if (WindowManagerRuns()) {
        holder = HintsFirstItem(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW).value_or(0);
    } else {
        holder = FocusedWindow();
    }
    if (holder == 0 || holder == root || std::find(own.begin(), own.end(), holder) != own.end()) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, holder, &attributes) != 0 && attributes.map_state == IsViewable;
}

namespace {

bool backEndListsCloseRequests = false;

// GNUstep's X back end writes a window's protocols when it makes the window
// and again each time it maps it, and lists WM_DELETE_WINDOW for a window
// with a close button only. A window manager reads the list at the map (a
// later change may come too late: fluxbox missed one that came right after
// the map), and one that finds no WM_DELETE_WINDOW there closes the window
// by cutting the whole program's connection. So every list the back end
// writes names it, and a list that the window has already is not written
// again: a window manager cannot tell a rewrite that keeps an atom from one
// that drops it. Main thread only, as the back end's X calls are.
Status BackEndSetProtocols(Display* display, ::Window window, Atom* protocols, int count) {
    const Atom deleteWindow = HintsAtom(display, "WM_DELETE_WINDOW");
    // GNUstep writes a handful; a longer list passes as it is.
    std::array<Atom, 32> list{};
    if (count < 0 || static_cast<size_t>(count) >= list.size()) {
        return XSetWMProtocols(display, window, protocols, count);
    }
    std::copy(protocols, protocols + count, list.begin());
    size_t size = static_cast<size_t>(count);
    if (std::find(list.begin(), list.begin() + count, deleteWindow) == list.begin() + count) list[size++] = deleteWindow;

    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long had = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool same = XGetWindowProperty(display, window, HintsAtom(display, "WM_PROTOCOLS"), 0, 64, False,
                                         XA_ATOM, &actualType, &actualFormat, &had, &after, &data) == Success &&
                      data != nullptr && actualType == XA_ATOM && actualFormat == 32 && after == 0 &&
                      had == size && std::equal(list.begin(), list.begin() + size, reinterpret_cast<Atom*>(data));
    if (data != nullptr) XFree(data);
    if (same) return 1;
    return XSetWMProtocols(display, window, list.data(), static_cast<int>(size));
}

}  // namespace

bool ListCloseRequestsInBackEnd() {
    if (backEndListsCloseRequests) return true;
    // The back end's server class lies in its bundle, whose calls of Xlib
    // are the ones to change.
    const Class server = platform::objc::ClassNamed("XGServer");
    if (server == nullptr) return false;
    backEndListsCloseRequests = platform::gnustep::gui::RedirectImport(
                                    server, "XSetWMProtocols", reinterpret_cast<void*>(&BackEndSetProtocols)) > 0;
    return backEndListsCloseRequests;
}

bool BackEndListsCloseRequests() { return backEndListsCloseRequests; }

void AcceptCloseRequests(unsigned long window) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return;
    const Atom deleteWindow = HintsAtom(display, "WM_DELETE_WINDOW");
    std::vector<Atom> protocols = HintsAtoms(display, window, "WM_PROTOCOLS");
    if (std::find(protocols.begin(), protocols.end(), deleteWindow) != protocols.end()) return;
    protocols.push_back(deleteWindow);
    XSetWMProtocols(display, window, protocols.data(), static_cast<int>(protocols.size()));
    XFlush(display);
}

bool HintsAllowSize(unsigned long window, int width, int height) {
    Display* display = HintsDisplay();
    if (display == nullptr || window == 0) return true;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) == 0) return true;
    if ((hints.flags & PMinSize) != 0 && (width < hints.min_width || height < hints.min_height)) return false;
    if ((hints.flags & PMaxSize) != 0 && hints.max_width > 0 && hints.max_height > 0 &&
        (width > hints.max_width || height > hints.max_height)) {
        return false;
    }
    return true;
}

bool IsFullScreen(unsigned long window) {
    return ListsAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN");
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
