// Wrapper of AppKit's running applications: the current one, one by process
// or bundle identifier, their properties, activation, hiding and ending.
// Every member but the dictionary conversion is one message.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Dictionary.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSDate;
class NSImage;
class NSURL;

class NSRunningApplication : public NSObject {
public:
    // The platform's activation policy, carried unchanged.
    enum class NSApplicationActivationPolicy : int64_t { Regular = 0, Accessory = 1, Prohibited = 2 };

    NSRunningApplication(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    static framework::Ref<NSRunningApplication> CurrentApplication();
    // Nil when no application has the identifier.
    static framework::Ref<NSRunningApplication> RunningApplication(int64_t processIdentifier);
    // The first of the platform's list (the earliest launched); Nil for none.
    static framework::Ref<NSRunningApplication> RunningApplication(const framework::String& bundleIdentifier);
    static void TerminateAutomaticallyTerminableApplications();

    // Activates with no option set.
    virtual bool Activate();
    virtual bool ForceTerminate();
    virtual void Hide();
    virtual bool Terminate();
    virtual void Unhide();
    // "Localized Name" and "NSRunningApplication object" (this very wrapper).
    virtual explicit operator framework::Ref<framework::Dictionary>();

    NSApplicationActivationPolicy ActivationPolicy() const;
    bool Active() const;
    framework::String BundleIdentifier() const;
    // Never Nil: a wrapper of nil without a bundle.
    framework::Ref<NSURL> BundleURL() const;
    // The platform's architecture value, unchanged.
    int64_t ExecutableArchitecture() const;
    framework::Ref<NSURL> ExecutableURL() const;
    bool FinishedLaunching() const;
    bool Hidden() const;
    framework::Ref<NSImage> Icon() const;
    framework::Ref<NSDate> LaunchDate() const;
    framework::String LocalizedName() const;
    bool OwnsMenuBar() const;
    int64_t ProcessIdentifier() const;
    bool Terminated() const;
};

}  // namespace Cocoa
