/*
 * Drives a Foundation run loop: finds the current or main loop, adds and removes its inputs,
 * queues and cancels selector requests, and runs it. Modes travel as text, so the members that
 * take one first go through a small per-thread cache that yields the platform string or array.
 * Those caches are shared by all wrappers used on a thread and hand out borrowed pointers, meant
 * for immediate use in a send. Nil dates, ports, timers, targets and arguments are passed on as
 * nil.
 */
#include "cocoa/system/NSRunLoop.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/system/NSDate.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/FrameworkLoading.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// The platform array of the mode names, made again only when the list
// changes: callers pass the same modes request after request, and the array
// would otherwise be most of a request's cost.
class ModesArray {
public:
    ::id For(const std::vector<String>& modes) {
        // A miss replaces the cached array, so a pointer handed out earlier may be used only until
        // the next call with a different list.
        if (!Same(modes)) {
            CoreFoundation::CFArray array(modes);
            // The CFArray wrapper ends with this block, so the cache takes a reference of its own.
            // The array is built before either member changes; if building it throws, the old list
            // and the old array still match.
            array_ = platform::objc::StrongId::Retain(static_cast<::id>(array.Handle().p));
            modes_ = modes;
        }
        return array_.Get();
    }

private:
    bool Same(const std::vector<String>& modes) const {
        // The null test matters for an empty list at the start: both sizes are 0, and without it
        // the lists would count as equal with no array behind them.
        if (array_.Get() == nullptr || modes.size() != modes_.size()) return false;
        for (size_t i = 0; i < modes.size(); ++i) {
            // Order counts: after {A, B}, a request with {B, A} builds a new array.
            if (!modes[i].EqualsB(modes_[i])) return false;
        }
        return true;
    }

    // Describes the contents of array_; the two must change together, or Same would approve an
    // array of other modes.
    std::vector<String> modes_;
    platform::objc::StrongId array_;
};

// The platform string of a mode name, made again only when the name
// changes: a loop is run, and its timers added, in one mode over and over,
// and an idle pass costs little more than the conversion.
::id ModeString(const String& mode) {
    // Per-thread storage needs no lock. One name is remembered, so the sequence A, A, B, A
    // converts three times: at the first A, at B and at the last A.
    thread_local String last;
    thread_local platform::objc::StrongId string;
    // The null test covers a thread's first call, when the default text in "last" could equal the
    // mode although no string has been made.
    if (string.Get() == nullptr || !mode.EqualsB(last)) {
        // The conversion comes first: if it throws, "last" still names the string that is held. In
        // the other order, the next call would return the old mode's string under the new name.
        string = Text(mode);
        last = mode;
    }
    return string.Get();
}

SEL SelectorNamed(const String& name) { return platform::objc::Selector(name.ToUTF8()); }

}  // namespace

Class NSRunLoop::ClassRef() { return CachedClass<"NSRunLoop">(); }

// SendWrapped gives a wrapper even for a nil answer, whereas LimitDate uses SendRetained and can
// give Nil.
Ref<NSRunLoop> NSRunLoop::Current() { return SendWrapped<NSRunLoop, ::id>(ClassRef(), Sel<"currentRunLoop">()); }
Ref<NSRunLoop> NSRunLoop::Main() { return SendWrapped<NSRunLoop, ::id>(ClassRef(), Sel<"mainRunLoop">()); }
String NSRunLoop::NSDefaultRunLoopMode() { return StringConstant("NSDefaultRunLoopMode"); }
String NSRunLoop::NSRunLoopCommonModes() { return StringConstant("NSRunLoopCommonModes"); }

void NSRunLoop::AcceptInput(const String& mode, const Ref<NSDate>& limitDate) {
    Send<void(::id, ::id)>(id(), Sel<"acceptInputForMode:beforeDate:">(), ModeString(mode), Optional(limitDate));
}
void NSRunLoop::AddPort(const Ref<NSPort>& port, const String& mode) {
    Send<void(::id, ::id)>(id(), Sel<"addPort:forMode:">(), Optional(port), ModeString(mode));
}
void NSRunLoop::AddTimer(const Ref<NSTimer>& timer, const String& mode) {
    Send<void(::id, ::id)>(id(), Sel<"addTimer:forMode:">(), Optional(timer), ModeString(mode));
}
void NSRunLoop::CancelPerformSelector(const String& selectorName, const Ref<NSObject>& target,
                                      const Ref<NSObject>& argument) {
    // Foundation matches a queued request by selector, target and argument together, so all three
    // must be those given to PerformSelector.
    Send<void(SEL, ::id, ::id)>(id(), Sel<"cancelPerformSelector:target:argument:">(), SelectorNamed(selectorName),
                                Optional(target), Optional(argument));
}
void NSRunLoop::CancelPerformSelectors(const Ref<NSObject>& target) {
    Send<void(::id)>(id(), Sel<"cancelPerformSelectorsWithTarget:">(), Optional(target));
}
Ref<CoreFoundation::CFRunLoop> NSRunLoop::CFRunLoop() {
    const ::id loop = Send<::id>(id(), Sel<"getCFRunLoop">());
    // The false says that no ownership comes with the pointer: the loop belongs to the platform,
    // and this call must not consume a reference.
    return framework::New<CoreFoundation::CFRunLoop>(CoreFoundation::CFTypeRef{loop}, false);
}
String NSRunLoop::CurrentMode() { return SendString<::id>(id(), Sel<"currentMode">()); }
Ref<NSDate> NSRunLoop::LimitDate(const String& mode) {
    // More than a query: Foundation fires the timers that are due in this mode while it works out
    // the date.
    return SendRetained<NSDate, ::id(::id)>(id(), Sel<"limitDateForMode:">(), ModeString(mode));
}

void NSRunLoop::PerformSelector(const String& selectorName, const Ref<NSObject>& target,
                                const Ref<NSObject>& argument, uint32_t order, const std::vector<String>& modes) {
    thread_local ModesArray lastModes;
    // An empty list skips the cache, so the array of the last real list stays ready for the next
    // request.
    const ::id modesArray = modes.empty() ? nullptr : lastModes.For(modes);
    const ::id loop = id();
    Send<void(SEL, ::id, ::id, NSUInteger, ::id)>(loop, Sel<"performSelector:target:argument:order:modes:">(),
                                                  SelectorNamed(selectorName), Optional(target), Optional(argument),
                                                  NSUInteger{order}, modesArray);
}

void NSRunLoop::RemovePort(const Ref<NSPort>& port, const String& mode) {
    Send<void(::id, ::id)>(id(), Sel<"removePort:forMode:">(), Optional(port), ModeString(mode));
}
void NSRunLoop::Run() { Send<void>(id(), Sel<"run">()); }
void NSRunLoop::Run(const Ref<NSDate>& limitDate) {
    Send<void(::id)>(id(), Sel<"runUntilDate:">(), Optional(limitDate));
}
bool NSRunLoop::Run(const String& mode, const Ref<NSDate>& limitDate) {
    // Unlike the other two forms, this makes a single pass in one mode; false means that the loop
    // could not be started in it.
    return Send<BOOL(::id, ::id)>(id(), Sel<"runMode:beforeDate:">(), ModeString(mode), Optional(limitDate)) != NO;
}

namespace {
const bool kNSRunLoopRegistered = RegisterWrapper<NSRunLoop>("NSRunLoop");
}  // namespace

}  // namespace Cocoa
