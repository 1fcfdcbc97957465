// Setting a method of one platform class only (internal to framework/).
//
// GCC's runtime answers class_replaceMethod for a method that the class
// only inherits by changing the method of the superclass that defines it,
// so every other subclass of that superclass would get the new
// implementation too. SetOwnMethod gives the class a method of its own
// instead, and replaces only a method the class defines itself.
#pragma once

#include "platform/objc/Runtime.h"

namespace framework::methodhooks {

// The class's own implementation that was replaced, or nullptr when the
// class had none (the method was added; the inherited one stays as it is).
IMP SetOwnMethod(Class cls, SEL selector, IMP implementation, const char* types);

}  // namespace framework::methodhooks
