// Replacing GNUstep's methods while keeping their implementations to hand
// on to: the completions that test arguments or finish an answer.
#pragma once

#include <string>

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
    return objc::ReplaceMethod(cls, selector, objc::Imp<F>(), objc::MethodTypes<decltype(F)>());
}

// Replaces a method with a function behind the callback guard; answers the
// replaced implementation.
template <auto F>
IMP ReplaceGuarded(Class cls, SEL selector) {
    return objc::ReplaceMethod(cls, selector, objc::Implementation<F>(), objc::MethodTypes<decltype(F)>());
}

// Sets the class's own implementation of the selector (adding one where
// the class inherits it); answers the implementation to hand on to: the
// one replaced, or the inherited one.
inline IMP ReplaceOrInherit(Class cls, SEL selector, IMP implementation, const std::string& types) {
    const IMP replaced = objc::ReplaceMethod(cls, selector, implementation, types);
    return replaced != nullptr ? replaced : objc::SuperImplementation(cls, selector);
}

namespace detail {
inline id NoAnswer(id, SEL) { return nullptr; }
}  // namespace detail

// True for the first copy of this library in the process to ask: it adds
// the marker method to the class. A process may hold several copies (the
// program's and those of the shared stand-ins it loads), and a second run of
// a completion would take the first copy's replacements for GNUstep's
// originals.
inline bool FirstToComplete(Class cls, const char* marker) {
    return objc::AddMethod<&detail::NoAnswer>(cls, objc::Selector(marker));
}

}  // namespace platform::gnustep
