/*
 * Finds running applications through the platform's class and forwards queries and commands to the
 * wrapped one. Look-ups yield Nil when nothing is found, and most need the GUI layer, which is
 * started before the class is fetched. Commands and properties are single sends whose BOOL and
 * integer answers are converted to C++ types. The dictionary conversion is the exception: it
 * combines the localized name with a counted reference to this wrapper.
 */
#include "cocoa/workspace/NSRunningApplication.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

const bool kNSRunningApplicationRegistered = RegisterWrapper<NSRunningApplication>("NSRunningApplication");

// Starts the GUI layer and looks the class up once, on the first call; the order matters because
// the class is fetched after the start.
Class RunningApplicationClass() {
    static const Class cls = [] {
        platform::gnustep::gui::EnsureStarted();
        return CachedClass<"NSRunningApplication">();
    }();
    return cls;
}

}  // namespace

Ref<NSRunningApplication> NSRunningApplication::CurrentApplication() {
    (void)kNSRunningApplicationRegistered;
    // This path starts the layer and resolves the class by name on every call, without the stored
    // class that the other look-ups use.
    platform::gnustep::gui::EnsureStarted();
    return SendRetained<NSRunningApplication, ::id()>(platform::objc::ClassNamed("NSRunningApplication"),
                                                      Sel<"currentApplication">());
}

Ref<NSRunningApplication> NSRunningApplication::RunningApplication(int64_t processIdentifier) {
    // The platform takes the process identifier as an int, so the argument must fit in one.
    return SendRetained<NSRunningApplication, ::id(int)>(RunningApplicationClass(),
                                                         Sel<"runningApplicationWithProcessIdentifier:">(),
                                                         static_cast<int>(processIdentifier));
}

Ref<NSRunningApplication> NSRunningApplication::RunningApplication(const String& bundleIdentifier) {
    const Class cls = RunningApplicationClass();
    // The pool covers the list and the element taken from it; the wrapper retains the element
    // before the pool ends, so the result outlives the list.
    return platform::objc::WithPoolIfNone([&]() -> Ref<NSRunningApplication> {
        const ::id list = Send<::id(::id)>(cls, Sel<"runningApplicationsWithBundleIdentifier:">(),
                                           Text(bundleIdentifier).Get());
        // The count is checked before index 0 is read, since "objectAtIndex:" raises on an empty
        // array.
        if (list == nullptr || Send<NSUInteger>(list, Sel<"count">()) == 0) return nullptr;
        return WrapRetained<NSRunningApplication>(Send<::id(NSUInteger)>(list, Sel<"objectAtIndex:">(), 0));
    });
}

void NSRunningApplication::TerminateAutomaticallyTerminableApplications() {
    SendInPool<void()>(RunningApplicationClass(), Sel<"terminateAutomaticallyTerminableApplications">());
}

bool NSRunningApplication::Activate() {
    return Send<BOOL(NSUInteger)>(id(), Sel<"activateWithOptions:">(), NSUInteger{0}) != NO;
}

bool NSRunningApplication::ForceTerminate() { return Send<BOOL>(id(), Sel<"forceTerminate">()) != NO; }

// The platform reports success as a BOOL; the answer is dropped, so a caller who needs to know
// must ask Hidden() afterwards.
void NSRunningApplication::Hide() { (void)Send<BOOL>(id(), Sel<"hide">()); }

bool NSRunningApplication::Terminate() { return Send<BOOL>(id(), Sel<"terminate">()) != NO; }

void NSRunningApplication::Unhide() { (void)Send<BOOL>(id(), Sel<"unhide">()); }

NSRunningApplication::operator Ref<framework::Dictionary>() {
    auto dictionary = framework::New<framework::Dictionary>();
    dictionary->Value("Localized Name", LocalizedName());
    // shared_from_this needs this wrapper to be held by a Ref already; otherwise it throws
    // std::bad_weak_ptr. The dictionary then shares ownership and keeps the wrapper alive.
    dictionary->Value("NSRunningApplication object",
                      Ref<NSRunningApplication>(std::static_pointer_cast<NSRunningApplication>(shared_from_this())));
    return dictionary;
}

NSRunningApplication::NSApplicationActivationPolicy NSRunningApplication::ActivationPolicy() const {
    return static_cast<NSApplicationActivationPolicy>(Send<NSInteger>(id(), Sel<"activationPolicy">()));
}

bool NSRunningApplication::Active() const { return Send<BOOL>(id(), Sel<"isActive">()) != NO; }

String NSRunningApplication::BundleIdentifier() const { return SendString<::id()>(id(), Sel<"bundleIdentifier">()); }

// SendWrapped returns a wrapper even for a nil answer, so callers must test the object inside.
// ExecutableURL uses SendRetained and gives Nil instead.
Ref<NSURL> NSRunningApplication::BundleURL() const { return SendWrapped<NSURL, ::id()>(id(), Sel<"bundleURL">()); }

int64_t NSRunningApplication::ExecutableArchitecture() const {
    return Send<NSInteger>(id(), Sel<"executableArchitecture">());
}

Ref<NSURL> NSRunningApplication::ExecutableURL() const {
    return SendRetained<NSURL, ::id()>(id(), Sel<"executableURL">());
}

bool NSRunningApplication::FinishedLaunching() const {
    return Send<BOOL>(id(), Sel<"isFinishedLaunching">()) != NO;
}

bool NSRunningApplication::Hidden() const { return Send<BOOL>(id(), Sel<"isHidden">()) != NO; }

Ref<NSImage> NSRunningApplication::Icon() const { return SendRetained<NSImage, ::id()>(id(), Sel<"icon">()); }

Ref<NSDate> NSRunningApplication::LaunchDate() const { return SendRetained<NSDate, ::id()>(id(), Sel<"launchDate">()); }

String NSRunningApplication::LocalizedName() const { return SendString<::id()>(id(), Sel<"localizedName">()); }

bool NSRunningApplication::OwnsMenuBar() const { return Send<BOOL>(id(), Sel<"ownsMenuBar">()) != NO; }

// Read as int, the platform's type for process identifiers, then widened without loss.
int64_t NSRunningApplication::ProcessIdentifier() const { return Send<int>(id(), Sel<"processIdentifier">()); }

bool NSRunningApplication::Terminated() const { return Send<BOOL>(id(), Sel<"isTerminated">()) != NO; }

}  // namespace Cocoa
