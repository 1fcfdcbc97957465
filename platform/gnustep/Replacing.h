// Replacing GNUstep's methods while keeping their implementations to hand
// on to: the completions that test arguments or finish an answer.
#pragma once

#include "platform/objc/RuntimeClass.h"

namespace platform::gnustep {

// An implementation saved from a replaced method, as the function it is.
template <class F>
F Original(IMP imp) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(imp));
}

// Replaces a method with a function that throws no C++ exception, so that
// only the platform's own raises (GNUstep's, or one raised on purpose)
// leave it; answers the replaced implementation.
template <auto F>
IMP ReplaceUnguarded(Class cls, SEL selector) {
    return objc::ReplaceMethod(cls, selector, objc::AsImp(F), objc::MethodTypes<decltype(F)>());
}

// Replaces a method with a function behind the callback guard; answers the
// replaced implementation.
template <auto F>
IMP ReplaceGuarded(Class cls, SEL selector) {
    return objc::ReplaceMethod(cls, selector, objc::Implementation<F>(), objc::MethodTypes<decltype(F)>());
}

}  // namespace platform::gnustep
