// Platform functions that the wrappers look up by name in a framework
// ("CoreFoundation.framework", "Carbon.framework") instead of binding them
// when the program is loaded. A found address is kept; a missing function
// raises FunctionNotFoundException, naming it and the framework, at every
// call.
#pragma once

#include "corefoundation/CFType.h"
#include "platform/gnustep/KeptFunction.h"
#include "platform/objc/Runtime.h"

namespace CoreFoundation::detail {

// A kept address belongs to the registry's look-up generation it was found
// in; tests that hide or substitute functions move the generation.
template <platform::objc::Name Function, platform::objc::Name Framework, class Signature>
Signature* ByName() {
    return platform::gnustep::KeptFunction<Function, Framework, Signature>();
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

// A reference that a Create or Copy function answered, taken over as it is.
inline CFTypeRef Owned(const void* reference) { return CFTypeRef{const_cast<void*>(reference)}; }

}  // namespace CoreFoundation::detail
