// The keyboard follows the key window under a window manager.
//
// GNUstep's X back end gives its windows the "globally active" focus model
// (no input hint, WM_TAKE_FOCUS): the window manager sends WM_TAKE_FOCUS
// and the program sets the X focus itself, on the window that it has made
// key. Measured under openbox on a loaded machine, two races in GNUstep's
// handling of that message took the keyboard away from the key window:
//
// - A window made key before the window manager has mapped it asks for the
//   focus too early (the X server refuses it: the window is not viewable);
//   GNUstep keeps the request and asks again when the window is mapped.
//   But every WM_TAKE_FOCUS it handles first erases that request, even one
//   it then ignores (it ignores the first one after each ordering in of a
//   window, which the window manager sends to a window it has just mapped).
//   A window shown and, before its WM_TAKE_FOCUS came, followed by another
//   made key (a view going to full screen right after its window appeared)
//   left the X focus, and openbox's _NET_ACTIVE_WINDOW, on the first one
//   while the second was key: keys went to a window that was not key.
//   So after a WM_TAKE_FOCUS that GNUstep answered with no focus event of
//   its own, the key window asks for the X focus again when it lacks it
//   (GNUstep asks once more when the window is mapped, should it not be
//   yet).
// - A WM_TAKE_FOCUS that arrives while the application has no key window
//   becomes a focus event in GNUstep's queue, which makes its window key
//   when it is dispatched. When the program has made a window key itself
//   meanwhile (shown a window, then made another key before the events
//   were dispatched), the late event took the key window back to the
//   window that the window manager had focused on mapping it. Such an
//   event now gives way to the program's later choice: it is dropped when
//   a window became key, outside the dispatch of an event, after it was
//   made. A window made key while an event is dispatched (a click, a key,
//   another focus event) does not count: those events were read before the
//   waiting one, so its order stays GNUstep's.
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

extern "C" id GSCurrentServer(void);

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSInteger;
using objc::Sel;
using objc::StrongId;

IMP serverTakeFocus = nullptr;
IMP displaySetCurrentServer = nullptr;

// Main thread only, as GNUstep's events and windows are.
// Windows made key by the program, outside the dispatch of an event.
uint64_t programKeyChoices = 0;
// How deep the application is in dispatching events.
int dispatching = 0;
// Focus events that GNUstep made while the application had no key window,
// each with the count of the program's choices when it was made. Few wait
// at once; a bound keeps events that were never dispatched (a discarded
// queue) from piling up.
constexpr size_t kWaitingFocusEvents = 16;
std::vector<std::pair<StrongId, uint64_t>>& WaitingFocusEvents() {
    // Never destroyed: platform objects are not released at exit. Its room
    // is taken once, so that the hooks allocate nothing inside GNUstep.
    static auto* waiting = [] {
        auto* made = new std::vector<std::pair<StrongId, uint64_t>>();
        made->reserve(kWaitingFocusEvents);
        return made;
    }();
    return *waiting;
}

id SharedApplication() {
    return Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
}

id KeyWindowOf(id app) { return app == nullptr ? nullptr : Msg<id>(app, Sel<"keyWindow">()); }

// -[XGServer _handleTakeFocusAtom:forContext:], which answers the focus
// event to queue, or nil. The X event comes by value, as GNUstep declares it.
id TakeFocus(id self, SEL cmd, XEvent event, id context) {
    using Handle = id (*)(id, SEL, XEvent, id);
    const id app = SharedApplication();
    const bool hadKeyWindow = KeyWindowOf(app) != nullptr;
    const id made = Original<Handle>(serverTakeFocus)(self, cmd, event, context);
    if (app == nullptr) return made;
    if (made != nullptr) {
        if (!hadKeyWindow) {
            auto& waiting = WaitingFocusEvents();
            if (waiting.size() >= kWaitingFocusEvents) waiting.erase(waiting.begin());
            waiting.emplace_back(StrongId::Retain(made), programKeyChoices);
        }
        return made;
    }
    if (Msg<BOOL>(app, Sel<"isHidden">()) != NO) return made;
    const id key = KeyWindowOf(app);
    if (key == nullptr) return made;
    const NSInteger number = Msg<NSInteger>(key, Sel<"windowNumber">());
    const unsigned long xWindow = wmhints::XWindowOfNumber(number);
    if (xWindow == 0) return made;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(event.xany.display, &focus, &revert);
    if (focus != xWindow) Msg<void, int>(self, Sel<"setinputfocus:">(), static_cast<int>(number));
    return made;
}

// Whether the event is a waiting focus event that a later choice of the
// program has overtaken; either way it waits no longer.
bool Overtaken(id event) {
    auto& waiting = WaitingFocusEvents();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->first.Get() != event) continue;
        const bool overtaken = programKeyChoices != it->second;
        waiting.erase(it);
        return overtaken;
    }
    return false;
}

void SendEvent(IMP original, id self, SEL cmd, id event) {
    if (event != nullptr && !WaitingFocusEvents().empty() && Overtaken(event)) return;
    struct Depth {
        Depth() { ++dispatching; }
        ~Depth() { --dispatching; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth;
    CallImp<void, id>(original, self, cmd, event);
}

void BecomeKeyWindow(IMP original, id self, SEL cmd) {
    if (dispatching == 0) ++programKeyChoices;
    CallImp<void>(original, self, cmd);
}

void InstallOnServer(Class server) {
    if (server == nullptr || !FirstToComplete(server, "hostbindKeyWindowFocusOnServer")) return;
    const SEL selector = Sel<"_handleTakeFocusAtom:forContext:">();
    const Method method = class_getInstanceMethod(server, selector);
    if (method == nullptr) return;
    serverTakeFocus = objc::ReplaceMethod(server, selector, objc::AsImp(&TakeFocus), method_getTypeEncoding(method));
}

// +[GSDisplayServer setCurrentServer:]: the X back end's class is loaded
// with its bundle, when the shared application makes its server.
void SetCurrentServer(id self, SEL cmd, id server) {
    CallImp<void, id>(displaySetCurrentServer, self, cmd, server);
    if (server != nullptr) InstallOnServer(object_getClass(server));
}

}  // namespace

void KeyWindowFocus() {
    const Class display = objc::CachedClass<"GSDisplayServer">();
    const Class application = objc::CachedClass<"NSApplication">();
    const Class window = objc::CachedClass<"NSWindow">();
    if (display == nullptr || application == nullptr || window == nullptr ||
        !FirstToComplete(display, "hostbindKeyWindowFocus")) {
        return;
    }
    if (const id current = GSCurrentServer()) InstallOnServer(object_getClass(current));
    displaySetCurrentServer =
        ReplaceUnguarded<&SetCurrentServer>(object_getClass(objc::AsId(display)), Sel<"setCurrentServer:">());
    MethodHooks<&SendEvent>::Install(application, Sel<"sendEvent:">(), false);
    MethodHooks<&BecomeKeyWindow>::Install(window, Sel<"becomeKeyWindow">(), false);
}

}  // namespace platform::gnustep::gui::completions

