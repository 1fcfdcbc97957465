#include "cocoa/windows/NSApplication.h"

#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/ObjectFactory.h"
#include "platform/objc/Send.h"

namespace Cocoa {

using platform::objc::Send;

framework::Ref<NSApplication> NSApplication::App() {
    // The attempt is marked before it is made: when it fails, its exception
    // reaches the first caller and every later call answers Nil.
    static std::mutex mutex;
    static bool attempted = false;
    static framework::Ref<NSApplication> shared;
    const std::lock_guard lock(mutex);
    if (!attempted) {
        attempted = true;
        const ::id app = Send<::id>(NSClassFromString(framework::String("NSApplication")), "sharedApplication");
        shared = framework::New<NSApplication>(app, false);
    }
    return shared;
}

void NSApplication::Activate(bool ignoreOtherApps) {
    Send<void(BOOL)>(id(), "activateIgnoringOtherApps:", ignoreOtherApps ? YES : NO);
}

namespace {
const bool kRegistered = RegisterWrapper<NSApplication>("NSApplication");
}  // namespace

}  // namespace Cocoa
