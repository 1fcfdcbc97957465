// How a CoreGraphics wrapper member reaches its platform function.
//
// Most functions are looked up by name in "Carbon.framework"
// (detail::Carbon: a found address is kept, a missing one raises
// FunctionNotFoundException naming it at every call), each with the type
// of its declaration (decltype(::CGContextFillRect)). A guarded member of a
// wrapper holding nil answers its neutral value without a look-up; an
// unguarded one looks its function up and passes the nil reference on.
#pragma once

#include <bit>
#include <type_traits>
#include <utility>

#include "corefoundation/CFType.h"
#include "corefoundation/Functions.h"
#include "coregraphics/Geometry.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "platform/cg/CoreGraphics.h"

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

// This layer's geometry structures for the platform's (CoreGraphics.h):
// one layout, other types.
template <class Platform>
struct OwnStructure {
    using type = void;
};
template <>
struct OwnStructure<::CGPoint> {
    using type = CGPoint;
};
template <>
struct OwnStructure<::CGSize> {
    using type = CGSize;
};
template <>
struct OwnStructure<::CGRect> {
    using type = CGRect;
};
template <>
struct OwnStructure<::CGAffineTransform> {
    using type = CGAffineTransform;
};
template <class T>
constexpr bool kHasOwnStructure = !std::is_void_v<typename OwnStructure<T>::type>;

// An argument as the platform function's parameter of type To: a reference
// or buffer (a pointer) as the function's pointer type, one of this layer's
// structures as the platform's, a number converted.
template <class To, class From>
To Parameter(From&& value) {
    using F = std::remove_cvref_t<From>;
    if constexpr (std::is_pointer_v<To> && std::is_pointer_v<F>) {
        return static_cast<To>(const_cast<void*>(static_cast<const void*>(value)));
    } else if constexpr (kHasOwnStructure<To> && std::is_same_v<F, typename OwnStructure<To>::type>) {
        return std::bit_cast<To>(value);
    } else {
        return static_cast<To>(std::forward<From>(value));
    }
}

// A platform function's result as this layer takes it: a reference as a
// plain pointer, one of the platform's structures as this layer's.
template <class R>
auto OwnResult(R value) {
    if constexpr (std::is_pointer_v<R> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<R>>>) {
        return const_cast<void*>(static_cast<const void*>(value));
    } else if constexpr (kHasOwnStructure<R>) {
        return std::bit_cast<typename OwnStructure<R>::type>(value);
    } else {
        return value;
    }
}

// A platform function's type, as CoreGraphics.h declares it: the wrappers
// call each one through a pointer of exactly that type (decltype of the
// declaration), whatever they hold its arguments in.
template <class Sig>
struct Signature;
template <class R, class Reference, class... P>
struct Signature<R(Reference, P...)> {
    using Result = decltype(OwnResult(std::declval<R>()));

    template <class... A>
    static Result Call(R (*function)(Reference, P...), void* reference, A&&... args) {
        static_assert(sizeof...(A) == sizeof...(P), "the platform function takes other arguments");
        return OwnResult(function(Parameter<Reference>(reference), Parameter<P>(std::forward<A>(args))...));
    }
};
template <class Reference, class... P>
struct Signature<void(Reference, P...)> {
    using Result = void;

    template <class... A>
    static void Call(void (*function)(Reference, P...), void* reference, A&&... args) {
        static_assert(sizeof...(A) == sizeof...(P), "the platform function takes other arguments");
        function(Parameter<Reference>(reference), Parameter<P>(std::forward<A>(args))...);
    }
};

// Guarded: nothing (the neutral value) for a wrapper holding nil, else
// the function by name with the reference first.
template <Name F, class Sig, class... A>
typename Signature<Sig>::Result Guarded(const CoreFoundation::CFType& self,
                                        typename Signature<Sig>::Result neutral, A&&... args) {
    if (self.IsEmpty()) return neutral;
    return Signature<Sig>::Call(Carbon<F, Sig>(), self.Reference(), std::forward<A>(args)...);
}
template <Name F, class Sig, class... A>
void GuardedVoid(const CoreFoundation::CFType& self, A&&... args) {
    if (self.IsEmpty()) return;
    Signature<Sig>::Call(Carbon<F, Sig>(), self.Reference(), std::forward<A>(args)...);
}

// The function by name, called with `reference` (nil or not) first.
template <Name F, class Sig, class... A>
typename Signature<Sig>::Result Call(void* reference, A&&... args) {
    return Signature<Sig>::Call(Carbon<F, Sig>(), reference, std::forward<A>(args)...);
}

// Unguarded: the function by name first, then the reference, nil or not.
template <Name F, class Sig, class... A>
typename Signature<Sig>::Result Raising(const CoreFoundation::CFType& self, A&&... args) {
    auto* function = Carbon<F, Sig>();
    return Signature<Sig>::Call(function, self.Reference(), std::forward<A>(args)...);
}

// A reference a constructor made: TypeMismatchException (the reference
// released) when it is of another kind than `expectedID`.
CoreFoundation::CFTypeRef Verified(CoreFoundation::CFTypeRef made, uint64_t expectedID);

}  // namespace CoreGraphics::detail
