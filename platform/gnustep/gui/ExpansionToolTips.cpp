// gnustep-gui has no expansion tool tips (the tip that shows a truncated
// text whole). Callers still set and read the flag per control, so it is
// state kept beside each control and forgotten when the control goes.
#include <mutex>
#include <unordered_set>

#include "framework/core/Immortal.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {

namespace {

// The controls whose flag is set; a control not listed answers NO.
std::mutex allowedLock;
std::unordered_set<id>& Allowed() {
    static framework::Immortal<std::unordered_set<id>> allowed;
    return allowed.Get();
}

IMP originalDealloc = nullptr;

BOOL AllowsExpansionToolTips(id self, SEL) {
    const std::lock_guard lock(allowedLock);
    return Allowed().contains(self) ? YES : NO;
}

void SetAllowsExpansionToolTips(id self, SEL, BOOL allows) {
    const std::lock_guard lock(allowedLock);
    if (allows != NO) {
        Allowed().insert(self);
    } else {
        Allowed().erase(self);
    }
}

// A control that goes takes its flag with it, so that a later control at
// the same address starts without one.
void Dealloc(id self, SEL cmd) {
    {
        const std::lock_guard lock(allowedLock);
        Allowed().erase(self);
    }
    Original<void (*)(id, SEL)>(originalDealloc)(self, cmd);
}

}  // namespace

void ExpansionToolTips() {
    using namespace platform::objc;
    Class control = CachedClass<"NSControl">();
    if (control == nullptr || !FirstToComplete(control, "hostbindExpansionToolTipsCompleted")) return;
    // Added, not replaced: a platform that has them keeps its own.
    if (!AddMethod<&AllowsExpansionToolTips>(control, Sel<"allowsExpansionToolTips">())) return;
    AddMethod<&SetAllowsExpansionToolTips>(control, Sel<"setAllowsExpansionToolTips:">());
    originalDealloc = ReplaceUnguarded<&Dealloc>(control, Sel<"dealloc">());
    // Added rather than replaced when the class inherits its dealloc.
    if (originalDealloc == nullptr) originalDealloc = SuperImplementation(control, Sel<"dealloc">());
}

size_t ControlsWithExpansionToolTips() {
    const std::lock_guard lock(allowedLock);
    return Allowed().size();
}

}  // namespace platform::gnustep::gui::completions
