#include "bridge/ClassLookup.h"

#include <algorithm>

#include "bridge/PlatformStrings.h"
#include "framework/system/Thread.h"

namespace Cocoa {

// GNUstep's completions are in place before a class found here is first
// messaged, so a class member works as a program's first call too.
Class NSClassFromString(::id name) {
    platform::gnustep::EnsureStarted();
    return platform::objc::ClassFromString(name);
}

Class NSClassFromString(const framework::String& name) {
    platform::gnustep::EnsureStarted();
    const platform::objc::StrongId string = MakePlatformString(name);
    return NSClassFromString(string.Get());
}

std::vector<framework::String> ClassNameTreeForObjectPointer(::id object) {
    std::vector<framework::String> names;
    for (Class cls = object_getClass(object); cls != nullptr; cls = class_getSuperclass(cls)) {
        if (const char* name = class_getName(cls)) names.emplace_back(std::string(name));
        framework::YieldToNextThread();
    }
    return names;
}

bool InheritsFromClass(::id object, const framework::String& className) {
    const auto names = ClassNameTreeForObjectPointer(object);
    return std::find(names.begin(), names.end(), className) != names.end();
}

}  // namespace Cocoa
