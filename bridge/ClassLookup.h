// Class look-up for the wrappers: classes by name, the class-name chain of an
// object, and the once-per-process class cache of a wrapper class.
#pragma once

#include <vector>

#include "framework/core/String.h"
#include "platform/gnustep/Startup.h"
#include "platform/objc/Runtime.h"

namespace Cocoa {

// The platform's NSClassFromString: the loaded class named by the platform
// string, nullptr for nil or an unknown name. Nothing is cached.
Class NSClassFromString(::id name);
// The same for a framework String (a platform string is made for the call).
Class NSClassFromString(const framework::String& name);

// The names of the object's class and of all its super classes, most derived
// first (possibly a private class of the platform), the root class last;
// empty for nil.
std::vector<framework::String> ClassNameTreeForObjectPointer(::id object);

// True when `className` is one of the names of the object's class-name chain,
// compared without regard to letter case; false for nil.
bool InheritsFromClass(::id object, const framework::String& className);

// The class pointer of a wrapper class, looked up at the first call and kept
// (thread-safe). A class that was not loaded then stays nullptr for the run.
// GNUstep's completions are in place before the class is first messaged.
template <platform::objc::Name N>
Class ClassRef() {
    platform::gnustep::EnsureStarted();
    return platform::objc::CachedClass<N>();
}

}  // namespace Cocoa
