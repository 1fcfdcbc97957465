#include <time.h>

#include <atomic>

#include "platform/gnustep/Completions.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::completions {

namespace {

// GNUstep answers whole seconds as an integer; callers expect a fraction.
// CLOCK_BOOTTIME keeps counting through suspend, as /proc/uptime does.
double SystemUptime(id, SEL) {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Nothing on Linux ends a process on its own, so automatic termination is
// state that callers set and read back, and nothing more.
std::atomic<bool> supportEnabled{false};
std::atomic<long> disabledCount{0};

BOOL SupportEnabled(id, SEL) { return supportEnabled.load() ? YES : NO; }
void SetSupportEnabled(id, SEL, BOOL enabled) { supportEnabled.store(enabled != NO); }
void DisableAutomatic(id, SEL, id) { disabledCount.fetch_add(1); }
void EnableAutomatic(id, SEL, id) { disabledCount.fetch_sub(1); }

}  // namespace

void ProcessInfoState() {
    using namespace platform::objc;
    Class processInfo = CachedClass<"NSProcessInfo">();
    // Initialised by a send before its methods change (see HostLookup).
    Send<id>(AsId(processInfo), Sel<"class">());
    ReplaceMethod(processInfo, Sel<"systemUptime">(), Implementation<&SystemUptime>(),
                  MethodTypes<decltype(&SystemUptime)>());
    // Added, not replaced: a platform that answers these keeps its answer.
    AddMethod<&SupportEnabled>(processInfo, Sel<"automaticTerminationSupportEnabled">());
    AddMethod<&SetSupportEnabled>(processInfo, Sel<"setAutomaticTerminationSupportEnabled:">());
    AddMethod<&DisableAutomatic>(processInfo, Sel<"disableAutomaticTermination:">());
    AddMethod<&EnableAutomatic>(processInfo, Sel<"enableAutomaticTermination:">());
}

}  // namespace platform::gnustep::completions
