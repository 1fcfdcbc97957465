// Whether a platform function can be called: code written for newer systems
// asks before it calls a function that an older system may lack.
#pragma once

#include "framework/core/String.h"

namespace framework {

// True when the framework ("Carbon.framework", "CoreFoundation", ...)
// exports a function or data symbol of that name.
bool IsFunctionAvailable(const String& name, const String& frameworkName);

}  // namespace framework
