// Platform functions that the wrappers look up by name in a framework
// ("CoreFoundation.framework", "Carbon.framework") instead of binding them
// when the program is loaded. A found address is kept; a missing function
// raises FunctionNotFoundException, naming it and the framework, at every
// call.
#pragma once

#include <atomic>

#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/Runtime.h"

namespace CoreFoundation::detail {

template <platform::objc::Name Function, platform::objc::Name Framework, class Signature>
Signature* ByName() {
    static std::atomic<void*> found{nullptr};
    void* address = found.load(std::memory_order_acquire);
    if (address == nullptr) {
        address = platform::gnustep::FindFunction(Function.c_str(), Framework.c_str());
        found.store(address, std::memory_order_release);
    }
    return reinterpret_cast<Signature*>(address);
}

// A Carbon or CoreFoundation function by name, with its C type.
template <platform::objc::Name Function, class Signature>
Signature* Carbon() {
    return ByName<Function, "Carbon.framework", Signature>();
}
template <platform::objc::Name Function, class Signature>
Signature* Core() {
    return ByName<Function, "CoreFoundation.framework", Signature>();
}

}  // namespace CoreFoundation::detail
