// The Strings of a platform array of strings, for the list members of the
// locale and time-zone wrappers.
#pragma once

#include <vector>

#include "framework/core/String.h"
#include "platform/objc/Runtime.h"

namespace Cocoa::lists {

// One String per element, in order (NSArray's conversion); empty for nil.
// An element that is not a platform string raises TypeMismatchException.
std::vector<framework::String> StringsOf(::id array);

}  // namespace Cocoa::lists
