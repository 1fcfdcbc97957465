// The back end's maps held while the window manager withdraws a window
// (WindowWithdrawals.h). Everything here runs on the main thread, inside the
// back end's own X calls, as GNUstep's connection is used from there only.
#include "platform/gnustep/gui/WindowWithdrawals.h"

#include "framework/core/Immortal.h"
#include "platform/gnustep/gui/ImportRedirect.h"
#include "platform/gnustep/gui/SideConnectionErrors.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/Runtime.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace platform::gnustep::gui::wmhints {

namespace {

struct Withdrawals {
    std::vector<::Window> withdrawn;  // withdrawn by the back end and not mapped since
    std::vector<::Window> held;       // of those, the ones whose map waits
    void (*beforeHeldMap)(unsigned long) noexcept = nullptr;
    bool inPlace = false;
};

// The back end reads events up to the process's end (GNUstep's exit work
// included): the lists are never destroyed.
Withdrawals& State() {
    static framework::Immortal<Withdrawals> withdrawals;
    return withdrawals.Get();
}

bool Lists(const std::vector<::Window>& windows, ::Window window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void Forget(::Window window) {
    Withdrawals& state = State();
    std::erase(state.withdrawn, window);
    std::erase(state.held, window);
}

Atom WmStateAtom(Display* display) { return XInternAtom(display, "WM_STATE", False); }

// Whether the window manager has not ended the window's withdrawal: the
// window still lies in its frame, or WM_STATE still says normal or iconic
// (the last thing openbox does as it lets a window go is to delete it; a
// window manager that does not reparent only changes it). Without a window
// manager (one that ended put its windows back on the root and left their
// states) nothing is awaited. Two round trips, three with a window manager
// to ask about.
bool StillWithTheWindowManager(Display* display, ::Window window) {
    ::Window root = 0;
    ::Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;  // gone
    if (children != nullptr) XFree(children);
    bool withManager = parent != root;
    if (!withManager) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom wmState = WmStateAtom(display);
        if (XGetWindowProperty(display, window, wmState, 0, 1, False, wmState, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 32 && items > 0) {
            withManager = (reinterpret_cast<const unsigned long*>(data)[0] & 0xFFFFFFFFUL) != WithdrawnState;
        }
        if (data != nullptr) XFree(data);
    }
    return withManager && WindowManagerRuns();
}

int BackEndMapWindow(Display* display, ::Window window) {
    Withdrawals& state = State();
    if (Lists(state.withdrawn, window)) {
        if (StillWithTheWindowManager(display, window)) {
            if (!Lists(state.held, window)) state.held.push_back(window);
            return 1;
        }
        Forget(window);
    }
    return XMapWindow(display, window);
}

Status BackEndWithdrawWindow(Display* display, ::Window window, int screen) {
    Withdrawals& state = State();
    std::erase(state.held, window);  // ordered out again before its map went out
    if (!Lists(state.withdrawn, window)) state.withdrawn.push_back(window);
    return XWithdrawWindow(display, window, screen);
}

// An event about a window whose map waits: the window manager may have
// ended the withdrawal (it puts the window back on the root, then deletes
// WM_STATE). The window may have gone meanwhile (the program released it):
// the error of the question about it is dropped.
void MaybeEnded(Display* display, ::Window window) {
    Withdrawals& state = State();
    if (!Lists(state.held, window)) return;
    DropErrorsAboutGoneWindow(window);
    if (StillWithTheWindowManager(display, window)) return;
    Forget(window);
    if (state.beforeHeldMap != nullptr) state.beforeHeldMap(window);
    XMapWindow(display, window);
    XFlush(display);
}

// An event the back end has taken from the queue. GNUstep selects the
// structure and property changes of its windows: the reparenting and
// WM_STATE's deletion that end a withdrawal reach it.
void Taken(Display* display, const XEvent& event) {
    if (State().withdrawn.empty()) return;
    switch (event.type) {
        case DestroyNotify:
            Forget(event.xdestroywindow.window);
            break;
        case ReparentNotify:
            MaybeEnded(display, event.xreparent.window);
            break;
        case PropertyNotify:
            if (event.xproperty.atom == WmStateAtom(display)) MaybeEnded(display, event.xproperty.window);
            break;
        default:
            break;
    }
}

// The back end's reads of events: its event loop takes every event through
// XNextEvent, and a few places pick single events out of the queue (the
// exposures and moves it folds together, a drag's replies); an event that
// ends a withdrawal may come through any of them.
int BackEndNextEvent(Display* display, XEvent* event) {
    const int result = XNextEvent(display, event);
    Taken(display, *event);
    return result;
}

Bool BackEndCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                         XPointer argument) {
    const Bool found = XCheckIfEvent(display, event, predicate, argument);
    if (found) Taken(display, *event);
    return found;
}

Bool BackEndCheckTypedEvent(Display* display, int type, XEvent* event) {
    const Bool found = XCheckTypedEvent(display, type, event);
    if (found) Taken(display, *event);
    return found;
}

Bool BackEndCheckTypedWindowEvent(Display* display, ::Window window, int type, XEvent* event) {
    const Bool found = XCheckTypedWindowEvent(display, window, type, event);
    if (found) Taken(display, *event);
    return found;
}

Bool BackEndCheckWindowEvent(Display* display, ::Window window, long mask, XEvent* event) {
    const Bool found = XCheckWindowEvent(display, window, mask, event);
    if (found) Taken(display, *event);
    return found;
}

}  // namespace

bool HoldMapsWhileWithdrawing() {
    Withdrawals& state = State();
    if (state.inPlace) return true;
    // The back end's server class lies in its bundle, whose calls of Xlib
    // are the ones to change. The events first: a map held with nothing to
    // release it would lose the window for good.
    const Class server = platform::objc::ClassNamed("XGServer");
    if (server == nullptr || RedirectImport(server, "XNextEvent", reinterpret_cast<void*>(&BackEndNextEvent)) == 0) {
        return false;
    }
    // The back end may not pick single events at all: these are optional.
    RedirectImport(server, "XCheckIfEvent", reinterpret_cast<void*>(&BackEndCheckIfEvent));
    RedirectImport(server, "XCheckTypedEvent", reinterpret_cast<void*>(&BackEndCheckTypedEvent));
    RedirectImport(server, "XCheckTypedWindowEvent", reinterpret_cast<void*>(&BackEndCheckTypedWindowEvent));
    RedirectImport(server, "XCheckWindowEvent", reinterpret_cast<void*>(&BackEndCheckWindowEvent));
    if (RedirectImport(server, "XWithdrawWindow", reinterpret_cast<void*>(&BackEndWithdrawWindow)) == 0) return false;
    state.inPlace = RedirectImport(server, "XMapWindow", reinterpret_cast<void*>(&BackEndMapWindow)) > 0;
    return state.inPlace;
}

bool MapHeld(unsigned long window) { return Lists(State().held, window); }

void SetBeforeHeldMap(void (*write)(unsigned long window) noexcept) { State().beforeHeldMap = write; }

}  // namespace platform::gnustep::gui::wmhints

