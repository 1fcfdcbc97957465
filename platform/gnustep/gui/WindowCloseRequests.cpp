// A window manager's close request (WM_DELETE_WINDOW) to the windows that
// GNUstep gives no close button, and the end of modal sessions that nobody
// is there to answer.
//
// GNUstep answers the request with performClose:, which only beeps for a
// window without a close button: a message box, its print panel, a view's
// full-screen window, the application's icon, the menus. Here such a
// window does what the platform does: a view's full-screen window leaves
// full screen; the window of the modal session under way is answered as its
// cancel button (the button whose key is Escape, else the one titled
// Cancel: GNUstep's print panel gives its own no key), or its only button,
// or else as the Escape key answers it (the session stops with the abort
// code); any other window ignores it.
// Every window lists the request in its WM_PROTOCOLS from the moment it is
// made (the X back end's lists are given it before the back end makes its
// first window, WindowManagerHints.cpp): a window manager cuts the whole
// program's connection for a window that does not.
//
// Ending modal sessions: while it is asked for, each modal session (the one
// under way and each that begins) gets that close request for its window
// once, at its next pass; a window that closed without ending its session
// (GNUstep's modal loop goes on for a window that is gone) stops it with
// the abort code.
#include <algorithm>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/gnustep/gui/WindowWithdrawals.h"
#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kClosingClosableStyle = 2;    // NSClosableWindowMask
constexpr NSUInteger kClosingAppKitDefined = 13;   // NSAppKitDefined
constexpr short kClosingWindowCloseSubtype = 3;    // GSAppKitWindowClose
constexpr unsigned short kClosingEscapeKey = 0x1B;

id ClosingApplication() {
    return Msg<id>(objc::AsId(CachedClass<"NSApplication">()), Sel<"sharedApplication">());
}

bool ClosingIsKind(id object, Class cls) {
    return object != nullptr && cls != nullptr &&
           Msg<BOOL, id>(object, Sel<"isKindOfClass:">(), objc::AsId(cls)) != NO;
}

bool ClosingIsRequest(id event) {
    return event != nullptr && Msg<NSUInteger>(event, Sel<"type">()) == kClosingAppKitDefined &&
           Msg<short>(event, Sel<"subtype">()) == kClosingWindowCloseSubtype;
}

// The push buttons a click could press, in the view tree: enabled, shown,
// with an action (an image button without one is a picture, a pop-up button
// a choice).
void ClosingCollectButtons(id view, std::vector<id>& buttons) {
    if (view == nullptr || Msg<BOOL>(view, Sel<"isHidden">()) != NO) return;
    if (ClosingIsKind(view, CachedClass<"NSButton">()) && !ClosingIsKind(view, CachedClass<"NSPopUpButton">()) &&
        Msg<BOOL>(view, Sel<"isEnabled">()) != NO && Msg<SEL>(view, Sel<"action">()) != nullptr) {
        buttons.push_back(view);
    }
    const id subviews = Msg<id>(view, Sel<"subviews">());
    const NSUInteger count = subviews != nullptr ? Msg<NSUInteger>(subviews, Sel<"count">()) : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        ClosingCollectButtons(Msg<id, NSUInteger>(subviews, Sel<"objectAtIndex:">(), i), buttons);
    }
}

bool ClosingHasEscapeKey(id button) {
    const id key = Msg<id>(button, Sel<"keyEquivalent">());
    return key != nullptr && Msg<NSUInteger>(key, Sel<"length">()) == 1 &&
           Msg<unsigned short, NSUInteger>(key, Sel<"characterAtIndex:">(), 0) == kClosingEscapeKey;
}

// GNUstep's own panels (its print panel) give their Cancel button no key:
// the word, as GNUstep's resources translate it, names it.
bool ClosingIsTitledCancel(id button) {
    static const id words = [] {
        const id english = Msg<id, const char*>(objc::AsId(CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                                "Cancel");
        const id bundle = Msg<id, Class>(objc::AsId(CachedClass<"NSBundle">()), Sel<"bundleForClass:">(),
                                         CachedClass<"NSApplication">());
        const id translated =
            bundle == nullptr
                ? english
                : Msg<id, id, id, id>(bundle, Sel<"localizedStringForKey:value:table:">(), english, english, nullptr);
        const id both = Msg<id, id>(objc::AsId(CachedClass<"NSMutableSet">()), Sel<"setWithObject:">(), english);
        if (translated != nullptr) Msg<void, id>(both, Sel<"addObject:">(), translated);
        return Msg<id>(both, Sel<"retain">());  // kept for the process's life
    }();
    const id title = Msg<id>(button, Sel<"title">());
    return title != nullptr && Msg<BOOL, id>(words, Sel<"containsObject:">(), title) != NO;
}

// The modal window answered as its cancel button would answer it: the
// button's action is sent as its click sends it (without the click's
// highlight, which runs the run loop for a tenth of a second).
void ClosingAnswerAsCancel(id window) {
    std::vector<id> buttons;
    ClosingCollectButtons(Msg<id>(window, Sel<"contentView">()), buttons);
    id chosen = nullptr;
    auto cancel = std::find_if(buttons.begin(), buttons.end(), ClosingHasEscapeKey);
    if (cancel == buttons.end()) cancel = std::find_if(buttons.begin(), buttons.end(), ClosingIsTitledCancel);
    if (cancel != buttons.end()) {
        chosen = *cancel;
    } else if (buttons.size() == 1) {
        chosen = buttons.front();
    }
    if (chosen != nullptr) {
        Msg<BOOL, SEL, id>(chosen, Sel<"sendAction:to:">(), Msg<SEL>(chosen, Sel<"action">()),
                           Msg<id>(chosen, Sel<"target">()));
        return;
    }
    // As the Escape key answers a modal window (the application completion
    // stops the session with the abort code).
    Msg<void>(ClosingApplication(), Sel<"abortModal">());
}

void ClosingAnswerRequest(id window) {
    const id content = Msg<id>(window, Sel<"contentView">());
    if (content != nullptr && objc::Responds(content, Sel<"isInFullScreenMode">()) &&
        Msg<BOOL>(content, Sel<"isInFullScreenMode">()) != NO) {
        Msg<void, id>(content, Sel<"exitFullScreenModeWithOptions:">(), nullptr);
        return;
    }
    if (Msg<id>(ClosingApplication(), Sel<"modalWindow">()) == window) ClosingAnswerAsCancel(window);
    // Any other window without a close button (the application's icon, a
    // menu, a borderless window) stays: nothing of the user's closes it.
}

void ClosingSendEvent(IMP original, id self, SEL cmd, id event) {
    if (ClosingIsRequest(event) && (Msg<NSUInteger>(self, Sel<"styleMask">()) & kClosingClosableStyle) == 0) {
        ClosingAnswerRequest(self);
        return;
    }
    CallImp<void, id>(original, self, cmd, event);
}

// Main thread only, as modal sessions are.
struct ClosingModalState {
    bool ending = false;
    std::vector<void*> asked;  // sessions whose window was asked to close
};

ClosingModalState& ClosingModal() {
    static framework::Immortal<ClosingModalState> state;  // used by modal loops up to the process's end
    return state.Get();
}

IMP closingRunModalSession = nullptr;
IMP closingEndModalSession = nullptr;

NSInteger ClosingRunModalSession(id self, SEL cmd, void* session) {
    ClosingModalState& state = ClosingModal();
    if (state.ending && session != nullptr &&
        std::find(state.asked.begin(), state.asked.end(), session) == state.asked.end()) {
        state.asked.push_back(session);
        const id window = Msg<id>(self, Sel<"modalWindow">());
        if (window != nullptr) {
            RequestWindowClose(window);
            if (Msg<id>(self, Sel<"modalWindow">()) == window && Msg<BOOL>(window, Sel<"isVisible">()) == NO) {
                Msg<void>(self, Sel<"abortModal">());
            }
        }
    }
    return CallImp<NSInteger, void*>(closingRunModalSession, self, cmd, session);
}

void ClosingEndModalSession(id self, SEL cmd, void* session) {
    std::erase(ClosingModal().asked, session);
    CallImp<void, void*>(closingEndModalSession, self, cmd, session);
}

IMP closingServerWithAttributes = nullptr;

// The X back end's calls that the completions lead: its lists of protocols
// (WindowManagerHints.cpp) and its maps after a withdrawal
// (WindowWithdrawals.cpp). True once both are in place.
bool LeadBackEndCalls() {
    const bool protocols = wmhints::ListCloseRequestsInBackEnd();
    const bool maps = wmhints::HoldMapsWhileWithdrawing();
    return protocols && maps;
}

// +[GSDisplayServer serverWithAttributes:]: the back end is loaded by now,
// and its server about to make its first windows (those it measures the
// window manager's frames with).
id ClosingServerWithAttributes(id self, SEL cmd, id attributes) {
    LeadBackEndCalls();
    return CallImp<id, id>(closingServerWithAttributes, self, cmd, attributes);
}

}  // namespace

void RequestWindowClose(id window) {
    if (window == nullptr) return;
    const id event = Msg<id, NSUInteger, Point, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger>(
        objc::AsId(CachedClass<"NSEvent">()),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kClosingAppKitDefined, Point{}, NSUInteger{0}, 0.0, Msg<NSInteger>(window, Sel<"windowNumber">()), nullptr,
        kClosingWindowCloseSubtype, NSInteger{0}, NSInteger{0});
    Msg<void, id>(window, Sel<"sendEvent:">(), event);
}

void SetModalSessionsEnding(bool ending) {
    ClosingModalState& state = ClosingModal();
    state.ending = ending;
    if (!ending) state.asked.clear();
}

bool ModalSessionsEnding() { return ClosingModal().ending; }

void WindowCloseRequests() {
    const Class window = CachedClass<"NSWindow">();
    const Class app = CachedClass<"NSApplication">();
    if (window == nullptr || app == nullptr || !FirstToComplete(window, "hostbindWindowCloseRequests")) return;
    MethodHooks<&ClosingSendEvent>::Install(window, Sel<"sendEvent:">(), false);
    if (const Class display = CachedClass<"GSDisplayServer">()) {
        if (!LeadBackEndCalls()) {
            closingServerWithAttributes = ReplaceUnguarded<&ClosingServerWithAttributes>(
                object_getClass(objc::AsId(display)), Sel<"serverWithAttributes:">());
        }
    }
    closingRunModalSession = ReplaceUnguarded<&ClosingRunModalSession>(app, Sel<"runModalSession:">());
    closingEndModalSession = ReplaceUnguarded<&ClosingEndModalSession>(app, Sel<"endModalSession:">());
}

}  // namespace platform::gnustep::gui::completions
