// A menu's tracking looks where each press and release happened.
//
// Mended: gnustep-gui's menu tracking (-[NSMenuView trackWithEvent:])
// follows the pointer only at its periodic events (one each 10 ms, once
// 0.1 s passed): there it asks the window for the pointer, highlights the
// item under it, in the bar or in a menu shown below it, and a release
// chooses the item highlighted then, wherever the release happened.
// A press and release that reach the tracking before the next periodic
// event are taken where it last looked: the user opened a menu with a
// click (the tracking goes on, waiting for the next click), moved onto an
// item and clicked quickly, and the release chose the bar's title (its
// submenu item, which does nothing) and closed the menu. Measured: of quick
// clicks (press and release back to back) on the application menu's first
// item, 10 to 25 % chose nothing, with and without a window manager; with
// the press held 0.1 s (periodic events in between) none did, and none of
// 400 quick ones with this mend. So while a menu's tracking loop takes events, each press or
// release it is about to take comes after a periodic event of its own, and
// during that periodic event the pointer is where the press or release
// happened: the tracking highlights the item under the click before it
// takes the click.
#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kPeriodic = 16;

IMP nextEvent = nullptr;
IMP mouseLocation = nullptr;
IMP performAction = nullptr;

// The menu tracking's depth at which the innermost item action under way
// started: its own event loops (a modal panel, a button's tracking) are the
// action's, not the menu's.
thread_local int actingAtDepth = 0;
// The press or release that a periodic event was handed out for (retained):
// it comes out next, as it is.
thread_local id preceded = nullptr;
// While the tracking handles that periodic event: the pointer is there.
thread_local id lookingAt = nullptr;

bool IsButtonEvent(NSUInteger type) {
    switch (type) {
        case 1:   // left press
        case 2:   // left release
        case 3:   // right press
        case 4:   // right release
        case 25:  // other press
        case 26:  // other release
            return true;
        default:
            return false;
    }
}

id SharedApplication() {
    return Msg<id>(objc::AsId(objc::CachedClass<"NSApplication">()), Sel<"sharedApplication">());
}

bool IsTrackingMode(id mode) {
    static const framework::Immortal<objc::StrongId> tracking(objc::MakeString("NSEventTrackingRunLoopMode"));
    return mode != nullptr &&
           (mode == tracking->Get() || Msg<BOOL, id>(mode, Sel<"isEqualToString:">(), tracking->Get()) != NO);
}

void Keep(id& slot, id event) {
    if (event != nullptr) Msg<id>(event, Sel<"retain">());
    if (slot != nullptr) Msg<void>(slot, Sel<"release">());
    slot = event;
}

// -[NSApplication nextEventMatchingMask:untilDate:inMode:dequeue:].
id NextEvent(id self, SEL cmd, NSUInteger mask, id limit, id mode, BOOL dequeue) {
    using Next = id (*)(id, SEL, NSUInteger, id, id, BOOL);
    Keep(lookingAt, nullptr);
    const id event = Original<Next>(nextEvent)(self, cmd, mask, limit, mode, dequeue);
    if (event == nullptr) return event;
    if (event == preceded && dequeue != NO) {
        Keep(preceded, nullptr);
        return event;
    }
    // Only the menu's loop: it takes periodic events, in the tracking mode.
    if (dequeue == NO || MenuTrackingDepth() <= actingAtDepth || (mask & (NSUInteger{1} << kPeriodic)) == 0 ||
        !IsTrackingMode(mode) || !IsButtonEvent(Msg<NSUInteger>(event, Sel<"type">()))) {
        return event;
    }
    // Both go back to the front of the queue, the periodic event first; taken
    // through the application, it becomes the current event, as GNUstep's
    // own do.
    Keep(preceded, event);
    const double now =
        Msg<double>(objc::AsId(objc::CachedClass<"NSDate">()), Sel<"timeIntervalSinceReferenceDate">());
    const id periodic = Msg<id, NSUInteger, Point, NSUInteger, double, NSInteger, id, short, NSInteger, NSInteger>(
        objc::AsId(objc::CachedClass<"NSEvent">()),
        Sel<"otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:">(),
        kPeriodic, Point{0, 0}, NSUInteger{0}, now, NSInteger{0}, nullptr, short{0}, NSInteger{0}, NSInteger{0});
    Msg<void, id, BOOL>(self, Sel<"postEvent:atStart:">(), event, YES);
    Msg<void, id, BOOL>(self, Sel<"postEvent:atStart:">(), periodic, YES);
    const id first = Original<Next>(nextEvent)(self, cmd, mask, limit, mode, dequeue);
    if (first == periodic) Keep(lookingAt, event);
    return first;
}

// -[NSWindow mouseLocationOutsideOfEventStream]: while the tracking looks
// before a press or release, where that happened, in this window's base
// coordinates.
Point MouseLocation(id self, SEL cmd) {
    if (lookingAt == nullptr) return Original<Point (*)(id, SEL)>(mouseLocation)(self, cmd);
    Point at = Msg<Point>(lookingAt, Sel<"locationInWindow">());
    const id window = Msg<id, NSInteger>(SharedApplication(), Sel<"windowWithWindowNumber:">(),
                                         Msg<NSInteger>(lookingAt, Sel<"windowNumber">()));
    if (window != nullptr) at = Msg<Point, Point>(window, Sel<"convertBaseToScreen:">(), at);
    return Msg<Point, Point>(self, Sel<"convertScreenToBase:">(), at);
}

// -[NSMenu performActionForItemAtIndex:], which the tracking sends for the
// chosen item before it returns.
void PerformAction(id self, SEL cmd, NSInteger index) {
    struct Acting {
        int before = actingAtDepth;
        Acting() { actingAtDepth = MenuTrackingDepth(); }
        ~Acting() { actingAtDepth = before; }
    } acting;
    Original<void (*)(id, SEL, NSInteger)>(performAction)(self, cmd, index);
}

}  // namespace

void MenuClicksWherePressed() {
    const Class application = objc::CachedClass<"NSApplication">();
    const Class window = objc::CachedClass<"NSWindow">();
    const Class menu = objc::CachedClass<"NSMenu">();
    if (application == nullptr || window == nullptr || menu == nullptr ||
        !FirstToComplete(application, "hostbindMenuClicksWherePressed")) {
        return;
    }
    // Each class defines its method itself; one it only inherited would
    // hand on to its superclass's.
    const auto keep = [](IMP replaced, Class cls, SEL selector) {
        return replaced != nullptr ? replaced : objc::SuperImplementation(cls, selector);
    };
    const SEL next = Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">();
    nextEvent = keep(ReplaceUnguarded<&NextEvent>(application, next), application, next);
    const SEL location = Sel<"mouseLocationOutsideOfEventStream">();
    mouseLocation = keep(objc::ReplaceMethod(window, location, objc::Imp<&MouseLocation>(), "{_NSPoint=dd}@:"),
                         window, location);
    const SEL perform = Sel<"performActionForItemAtIndex:">();
    performAction = keep(ReplaceUnguarded<&PerformAction>(menu, perform), menu, perform);
}

}  // namespace platform::gnustep::gui::completions
