// How a CoreGraphics wrapper member reaches its platform function.
//
// Most functions are looked up by name in "Carbon.framework"
// (detail::Carbon: a found address is kept, a missing one raises
// FunctionNotFoundException naming it at every call). A guarded member of a
// wrapper holding nil answers its neutral value without a look-up; an
// unguarded one looks its function up and passes the nil reference on.
#pragma once

#include <utility>

#include "corefoundation/CFType.h"
#include "corefoundation/Functions.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"

namespace CoreGraphics::detail {

using CoreFoundation::detail::Carbon;
using platform::objc::Name;

// True for Nil and for a wrapper that holds no reference.
inline bool IsNil(const CoreFoundation::CFType* wrapper) noexcept {
    return wrapper == nullptr || wrapper->IsEmpty();
}
template <class W>
bool IsNil(const framework::Ref<W>& wrapper) noexcept {
    return IsNil(static_cast<const CoreFoundation::CFType*>(wrapper.Get()));
}

// The reference of a wrapper argument: NilObjectException for Nil, the nil
// reference for a wrapper that holds none.
template <class W>
void* RefOf(const framework::Ref<W>& wrapper) {
    if (wrapper.IsNil()) throw framework::NilObjectException("CoreGraphics: an object argument is Nil");
    return wrapper->Reference();
}

template <class Sig>
struct Signature;
template <class R, class... P>
struct Signature<R(P...)> {
    using Result = R;
};

// Guarded: nothing (the neutral value) for a wrapper holding nil, else
// the function by name with the reference first.
template <Name F, class Sig, class... A>
typename Signature<Sig>::Result Guarded(const CoreFoundation::CFType& self,
                                        typename Signature<Sig>::Result neutral, A&&... args) {
    if (self.IsEmpty()) return neutral;
    return Carbon<F, Sig>()(self.Reference(), std::forward<A>(args)...);
}
template <Name F, class Sig, class... A>
void GuardedVoid(const CoreFoundation::CFType& self, A&&... args) {
    if (self.IsEmpty()) return;
    Carbon<F, Sig>()(self.Reference(), std::forward<A>(args)...);
}

// Unguarded: the function by name first, then the reference, nil or not.
template <Name F, class Sig, class... A>
typename Signature<Sig>::Result Raising(const CoreFoundation::CFType& self, A&&... args) {
    auto* function = Carbon<F, Sig>();
    return function(self.Reference(), std::forward<A>(args)...);
}

// A reference a constructor made: TypeMismatchException (the reference
// released) when it is of another kind than `expectedID`.
CoreFoundation::CFTypeRef Verified(CoreFoundation::CFTypeRef made, uint64_t expectedID);

}  // namespace CoreGraphics::detail
