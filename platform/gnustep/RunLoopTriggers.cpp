// A run loop that serves a triggered watcher has had input.
//
// Mended: a watcher can tell the run loop not to block because it holds
// input already read (GNUstep's X back end does, while Xlib's queue holds
// events that some earlier X call read off the socket): the loop then polls
// without waiting and triggers the watcher, which handles that input. But
// gnustep-base's -[GSRunLoopCtxt pollUntil:within:] answers NO whenever the
// poll itself found no descriptor ready, so -acceptInputForMode:beforeDate:
// takes the round for an idle one and polls again, now blocking, since the
// watcher has nothing left: the input the trigger delivered waits until
// something else wakes the loop, and runMode:beforeDate: does not return
// meanwhile. Measured: a button's release that Xlib read while the button
// drew its press reached the application's queue through the trigger, and
// the button's tracking, waiting in runMode:, sat there until the next X
// event (2 to 5 % of quick clicks under load; none of 300 with this mend).
// So a poll round in which watchers were triggered answers YES: the loop
// returns to its caller, which looks at what arrived.
#include "platform/gnustep/Completions.h"
#include "platform/gnustep/Replacing.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

// gnustep-base's GSIArray (GNUstepBase/GSIArray.h), as far as its count.
struct TriggerArray {
    void* items;
    unsigned count;
};

IMP pollUntil = nullptr;
ptrdiff_t triggerOffset = -1;

// -[GSRunLoopCtxt pollUntil:within:]. The context empties its list of
// triggered watchers as a round begins and fills it with the watchers it
// triggers in that round, so the list's length after the round tells.
BOOL PollUntil(id self, SEL cmd, int milliseconds, id contexts) {
    using Poll = BOOL (*)(id, SEL, int, id);
    const BOOL handled = Original<Poll>(pollUntil)(self, cmd, milliseconds, contexts);
    if (handled) return handled;
    const auto* triggered =
        *reinterpret_cast<const TriggerArray* const*>(reinterpret_cast<const char*>(self) + triggerOffset);
    return triggered != nullptr && triggered->count > 0 ? YES : NO;
}

}  // namespace

void RunLoopTriggeredInput() {
    const Class context = objc::CachedClass<"GSRunLoopCtxt">();
    if (context == nullptr || !FirstToComplete(context, "hostbindRunLoopTriggeredInput")) return;
    triggerOffset = objc::InstanceVariableOffset(context, "_trigger");
    if (triggerOffset < 0) return;
    pollUntil = ReplaceUnguarded<&PollUntil>(context, objc::Sel<"pollUntil:within:">());
}

}  // namespace platform::gnustep::completions
