// The platform string that an exported string constant holds. Look-ups by
// name also find symbols that are no string constant (functions, libc's
// "stdout" or "environ"): reading those as strings would crash, so a symbol
// counts only when it is a pointer-sized data object whose pointer leads to
// an instance of NSString or a subclass. The check sends no message and
// reads memory only through the kernel, which refuses unmapped addresses.
#pragma once

#include <string>

#include "platform/objc/Runtime.h"

namespace platform::gnustep {

// The string held at the address of the data symbol `name`, or nil.
id StringHeldBySymbol(void* symbolAddress, const std::string& name);

}  // namespace platform::gnustep
