// The order of a mouse button's press and release in GNUstep's event queue.
//
// Mended: when the X server delivers a press and its release close
// together (a quick click, as xdotool's "click" makes one), GNUstep's X back
// end can queue the release before the press (measured: the release came
// out of the display server's queue first, with the later timestamp, and
// the press after it). The release then reached a window that was tracking
// nothing, and the press started a button's tracking that waited for a
// release already gone: the first click on a window just shown did nothing,
// and the program sat in the button's tracking until the next click. So a
// release handed out while the press it ends (same button, not later) still
// waits behind it in the queue gives way to that press: the press comes
// out, the release goes back to the front of the queue, and the tracking
// that the press starts takes it next.
#include <cstddef>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::NSUInteger;
using objc::Sel;

IMP serverGetEvent = nullptr;
ptrdiff_t serverQueueOffset = -1;

// The press that a release of the same button follows (left, right,
// other), 0 for any other event.
NSUInteger PressOfRelease(NSUInteger type) {
    switch (type) {
        case 2: return 1;
        case 4: return 3;
        case 26: return 25;
        default: return 0;
    }
}

// -[GSDisplayServer getEventMatchingMask:beforeDate:inMode:dequeue:],
// which the X back end's own calls after reading what X sent.
id GetEventInOrder(id self, SEL cmd, NSUInteger mask, id limit, id mode, BOOL dequeue) {
    using Get = id (*)(id, SEL, NSUInteger, id, id, BOOL);
    const id event = Original<Get>(serverGetEvent)(self, cmd, mask, limit, mode, dequeue);
    if (event == nullptr || serverQueueOffset < 0) return event;
    const NSUInteger type = Msg<NSUInteger>(event, Sel<"type">());
    const NSUInteger press = PressOfRelease(type);
    if (press == 0 || (mask & (NSUInteger{1} << press)) == 0) return event;
    const id queue = *reinterpret_cast<id*>(reinterpret_cast<char*>(self) + serverQueueOffset);
    if (queue == nullptr) return event;
    const double releasedAt = Msg<double>(event, Sel<"timestamp">());
    const NSUInteger count = Msg<NSUInteger>(queue, Sel<"count">());
    // The first queued press of that button; a release handed out
    // (dequeued) sits no longer in the queue, one only looked at does.
    for (NSUInteger i = 0; i < count; ++i) {
        const id queued = Msg<id, NSUInteger>(queue, Sel<"objectAtIndex:">(), i);
        if (queued == event || Msg<NSUInteger>(queued, Sel<"type">()) != press) continue;
        const double pressedAt = Msg<double>(queued, Sel<"timestamp">());
        if (pressedAt > releasedAt) return event;  // a later click's
        // At the same time (X counts milliseconds), a press followed by a
        // release of its own is the next click's.
        if (pressedAt == releasedAt) {
            for (NSUInteger k = i + 1; k < count; ++k) {
                if (Msg<NSUInteger>(Msg<id, NSUInteger>(queue, Sel<"objectAtIndex:">(), k), Sel<"type">()) == type) {
                    return event;
                }
            }
        }
        if (dequeue == NO) return queued;
        Msg<id>(Msg<id>(queued, Sel<"retain">()), Sel<"autorelease">());
        Msg<void, NSUInteger>(queue, Sel<"removeObjectAtIndex:">(), i);
        Msg<void, id, NSUInteger>(queue, Sel<"insertObject:atIndex:">(), event, NSUInteger{0});
        return queued;
    }
    return event;
}

}  // namespace

void ButtonEventOrder() {
    const Class server = objc::CachedClass<"GSDisplayServer">();
    if (server == nullptr || !FirstToComplete(server, "hostbindButtonEventOrder")) return;
    serverQueueOffset = objc::InstanceVariableOffset(server, "event_queue");
    if (serverQueueOffset < 0) return;
    serverGetEvent =
        ReplaceUnguarded<&GetEventInOrder>(server, Sel<"getEventMatchingMask:beforeDate:inMode:dequeue:">());
}

}  // namespace platform::gnustep::gui::completions
