// The keyboard follows the key window under a window manager.
//
// GNUstep's X back end gives its windows the "globally active" focus model
// (no input hint, WM_TAKE_FOCUS): the window manager sends WM_TAKE_FOCUS
// and the program sets the X focus itself, on the window that it has made
// key. Measured under openbox on a loaded machine, three races in GNUstep's
// handling of the focus took the keyboard away from the key window:
//
// - The time of a focus request. The X server ignores, without an error,
//   an XSetInputFocus whose time is earlier than the focus's last change
//   (ICCCM), and GNUstep gives each request the time of the last X event
//   it read, when that was read less than half a second ago (else
//   CurrentTime). A window manager's message read late (the WM_TAKE_FOCUS
//   for a window shown a moment before, under load) thus gave the next
//   request a time earlier than the focus change that GNUstep itself had
//   made meanwhile with CurrentTime: a view's full-screen window, made key
//   just then, never got the X focus, which stayed, with openbox's
//   _NET_ACTIVE_WINDOW, on the window the view had left. And a request made
//   with CurrentTime wrote 0 into the window's _NET_WM_USER_TIME, which
//   tells the window manager not to focus the window when it maps it.
//   Each request now carries the time of its cause, never earlier than the
//   program's previous request, which it supersedes: a window made key by
//   the program outside any event carries the server's current time (asked
//   for), an answer to a WM_TAKE_FOCUS the message's time, anything else
//   GNUstep's time of the last event, or the current time without one.
//   GNUstep writes the same time into _NET_WM_USER_TIME.
// - A window made key before the window manager has mapped it asks for the
//   focus too early (the X server refuses it: the window is not viewable);
//   GNUstep keeps the request and asks again when the window is mapped.
//   But every WM_TAKE_FOCUS it handles first erases that request, even one
//   it then ignores (it ignores the first one after each ordering in of a
//   window, which the window manager sends to a window it has just mapped).
//   So after a WM_TAKE_FOCUS that GNUstep answered with no focus event of
//   its own, the key window asks for the X focus again when it lacks it
//   (GNUstep asks once more when the window is mapped, should it not be
//   yet).
// - A WM_TAKE_FOCUS for a window other than the key window becomes a focus
//   event in GNUstep's queue, which makes its window key when it is
//   dispatched, however long ago the window manager offered it. Such an
//   event now gives way to the program's later choice: it is dropped when
//   the offer is older than the program's latest focus request (its time
//   says so) and would take the key window from another window, or when,
//   made while the application had no key window, a window became key
//   since, outside the dispatch of an event. (A window made key while an
//   event is dispatched does not count there: those events were read
//   before the waiting one, so its order stays GNUstep's.) The key window
//   then asks for the X focus again should it lack it.
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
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
IMP serverSetInputFocus = nullptr;
IMP serverLastTime = nullptr;
IMP displaySetCurrentServer = nullptr;

// X server times are milliseconds in 32 bits that wrap around; ICCCM
// compares them within half the range.
bool Later(Time a, Time b) { return static_cast<int32_t>(static_cast<uint32_t>(a - b)) > 0; }

// A variable set for a scope, and given its value back after it.
template <class T>
class ScopedSetting {
public:
    ScopedSetting(T& variable, T value) : variable_(variable), saved_(variable) { variable_ = value; }
    ~ScopedSetting() { variable_ = saved_; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    T& variable_;
    T saved_;
};

// Main thread only, as GNUstep's events and windows are.
// Windows made key by the program, outside the dispatch of an event.
uint64_t programKeyChoices = 0;
// How deep the application is in dispatching events.
int dispatching = 0;
// The time of the program's latest X focus request; 0 before the first.
Time latestRequest = 0;
// What the focus request about to be made stands on: the time of the
// WM_TAKE_FOCUS that it answers (0: none), or the program's own choice.
Time offerAnswered = 0;
bool ownChoice = false;
// The time of the request that setinputfocus: makes, once GNUstep asked
// for it (it asks twice: for _NET_WM_USER_TIME and for the request).
std::optional<Time> requestTime;
bool requesting = false;

// Focus events that GNUstep made from the window manager's offers, with
// what decides at their dispatch whether they still count. Few wait at
// once; a bound keeps events that were never dispatched (a discarded queue)
// from piling up.
struct WaitingFocusEvent {
    StrongId event;
    uint64_t choices = 0;  // the program's choices when it was made
    Time offered = 0;      // the WM_TAKE_FOCUS's time
    bool hadKeyWindow = false;
};
constexpr size_t kWaitingFocusEvents = 16;
std::vector<WaitingFocusEvent>& WaitingFocusEvents() {
    // Never destroyed: platform objects are not released at exit. Its room
    // is taken once, so that the hooks allocate nothing inside GNUstep.
    static auto* waiting = [] {
        auto* made = new std::vector<WaitingFocusEvent>();
        made->reserve(kWaitingFocusEvents);
        return made;
    }();
    return *waiting;
}

id SharedApplication() {
    return Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
}

id KeyWindowOf(id app) { return app == nullptr ? nullptr : Msg<id>(app, Sel<"keyWindow">()); }

// The time for the focus request being made (see the top of the file).
Time FocusRequestTime(id server) {
    Time time = offerAnswered;
    if (time == 0 && !ownChoice && serverLastTime != nullptr) {
        time = Original<Time (*)(id, SEL)>(serverLastTime)(server, Sel<"lastTime">());
    }
    if (time == 0) time = wmhints::ServerTime();
    if (time != 0 && latestRequest != 0 && Later(latestRequest, time)) time = latestRequest;
    return time;
}

// -[XGServer lastTime], which setinputfocus: asks for the time of its
// request (and of _NET_WM_USER_TIME); its other callers (pointer grabs)
// get GNUstep's answer.
Time LastTime(id self, SEL cmd) {
    if (!requesting) return Original<Time (*)(id, SEL)>(serverLastTime)(self, cmd);
    if (!requestTime) {
        requestTime = FocusRequestTime(self);
        if (*requestTime != 0) latestRequest = *requestTime;
    }
    return *requestTime;
}

// -[XGServer setinputfocus:].
void SetInputFocus(id self, SEL cmd, int window) {
    const ScopedSetting<bool> request(requesting, true);
    const ScopedSetting<std::optional<Time>> time(requestTime, std::nullopt);
    Original<void (*)(id, SEL, int)>(serverSetInputFocus)(self, cmd, window);
}

// The key window asks for the X focus when it lacks it (GNUstep asks once
// more when the window is mapped, should it not be yet).
void AskFocusForKeyWindow(id server) {
    const id app = SharedApplication();
    if (server == nullptr || app == nullptr || Msg<BOOL>(app, Sel<"isHidden">()) != NO) return;
    const id key = KeyWindowOf(app);
    if (key == nullptr) return;
    const NSInteger number = Msg<NSInteger>(key, Sel<"windowNumber">());
    const unsigned long xWindow = wmhints::XWindowOfNumber(number);
    if (xWindow == 0 || wmhints::FocusedWindow() == xWindow) return;
    Msg<void, int>(server, Sel<"setinputfocus:">(), static_cast<int>(number));
}

// -[XGServer _handleTakeFocusAtom:forContext:], which answers the focus
// event to queue, or nil. The X event comes by value, as GNUstep declares it.
id TakeFocus(id self, SEL cmd, XEvent event, id context) {
    using Handle = id (*)(id, SEL, XEvent, id);
    // Xlib hands the message's 32-bit items over sign-extended.
    const Time offered = static_cast<Time>(event.xclient.data.l[1]) & 0xFFFFFFFFUL;
    const ScopedSetting<Time> answering(offerAnswered, offered);
    const id app = SharedApplication();
    const bool hadKeyWindow = KeyWindowOf(app) != nullptr;
    const id made = Original<Handle>(serverTakeFocus)(self, cmd, event, context);
    if (app == nullptr) return made;
    if (made != nullptr) {
        auto& waiting = WaitingFocusEvents();
        if (waiting.size() >= kWaitingFocusEvents) waiting.erase(waiting.begin());
        waiting.push_back({StrongId::Retain(made), programKeyChoices, offered, hadKeyWindow});
        return made;
    }
    AskFocusForKeyWindow(self);
    return made;
}

// Whether the event is a waiting focus event that the program's later
// choice has overtaken; either way it waits no longer. `offered`: the time
// of the offer it stands for, when it waits.
bool Overtaken(id event, Time& offered) {
    auto& waiting = WaitingFocusEvents();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (it->event.Get() != event) continue;
        const WaitingFocusEvent entry = std::move(*it);
        waiting.erase(it);
        offered = entry.offered;
        if (!entry.hadKeyWindow && programKeyChoices != entry.choices) return true;
        if (offered == 0 || latestRequest == 0 || !Later(latestRequest, offered)) return false;
        const id key = KeyWindowOf(SharedApplication());
        return key != nullptr &&
               Msg<NSInteger>(key, Sel<"windowNumber">()) != Msg<NSInteger>(event, Sel<"windowNumber">());
    }
    return false;
}

void SendEvent(IMP original, id self, SEL cmd, id event) {
    Time offered = 0;
    if (event != nullptr && !WaitingFocusEvents().empty() && Overtaken(event, offered)) {
        const ScopedSetting<Time> answering(offerAnswered, offered);
        AskFocusForKeyWindow(GSCurrentServer());
        return;
    }
    const ScopedSetting<Time> answering(offerAnswered, offered);
    const ScopedSetting<int> depth(dispatching, dispatching + 1);
    CallImp<void, id>(original, self, cmd, event);
}

void BecomeKeyWindow(IMP original, id self, SEL cmd) {
    const bool own = dispatching == 0 && offerAnswered == 0;
    if (own) ++programKeyChoices;
    const ScopedSetting<bool> choice(ownChoice, own);
    CallImp<void>(original, self, cmd);
}

// Replaces one of the server's methods; answers the implementation that
// it had (inherited or its own), nil when it has none.
IMP ReplaceOnServer(Class server, SEL selector, IMP hook) {
    const Method method = class_getInstanceMethod(server, selector);
    if (method == nullptr) return nullptr;
    const IMP had = method_getImplementation(method);
    const IMP replaced = objc::ReplaceMethod(server, selector, hook, method_getTypeEncoding(method));
    return replaced != nullptr ? replaced : had;
}

void InstallOnServer(Class server) {
    if (server == nullptr || !FirstToComplete(server, "hostbindKeyWindowFocusOnServer")) return;
    serverTakeFocus = ReplaceOnServer(server, Sel<"_handleTakeFocusAtom:forContext:">(), objc::Imp<&TakeFocus>());
    // The time hook first: the request's hook sets what it reads.
    serverLastTime = ReplaceOnServer(server, Sel<"lastTime">(), objc::Imp<&LastTime>());
    if (serverLastTime != nullptr) {
        serverSetInputFocus = ReplaceOnServer(server, Sel<"setinputfocus:">(), objc::Imp<&SetInputFocus>());
    }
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
