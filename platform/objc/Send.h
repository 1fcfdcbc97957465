// Typed message sends. GCC's runtime has no objc_msgSend: a send looks the
// method up with objc_msg_lookup and calls it through the exact C function
// type of the method, so that the C ABI places arguments and results (struct
// results of any size included) where the method expects them.
//
//   Send<id>(array, "lastObject")
//   Send<id(NSUInteger)>(array, Sel<"objectAtIndex:">(), 3)
//   Send<Rect>(value, "rectValue")
//
// The signature follows the method's declaration in GNUstep's headers. It is
// always spelled out: the argument types are never deduced from the call,
// because an `int` literal where the method takes a 64-bit integer, or a
// double where it takes a float, would put the wrong bits in the register.
//
// A nil receiver answers a zero value without a call. A platform exception
// raised by the method leaves the send as PlatformException.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/objc/PlatformException.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::objc {

// The receiver of a send: an object or a class.
struct Receiver {
    id object;
    Receiver(id o) noexcept : object(o) {}
    Receiver(Class c) noexcept : object(AsId(c)) {}
    Receiver(std::nullptr_t) noexcept : object(nullptr) {}
};

// The selector of a send: a selector, or a name registered at the call.
struct SelectorArg {
    SEL selector;
    SelectorArg(SEL s) noexcept : selector(s) {}
    SelectorArg(const char* name) : selector(Selector(name)) {}
};

namespace detail {

template <class T>
inline constexpr bool kPassable =
    std::is_trivially_copyable_v<T> && !std::is_reference_v<T> && !std::is_array_v<T> && !std::is_function_v<T>;

// Results that the x86-64 C ABI returns through a hidden pointer. Calling the
// runtime's forwarding function that way (when the receiver lacks the method)
// would shift every argument by one register and crash, so such sends check
// first that the receiver implements the method.
template <class R>
inline constexpr bool kReturnedInMemory = [] {
    if constexpr (std::is_class_v<R>) {
        return sizeof(R) > 16;
    } else {
        return false;
    }
}();

// The method as a function of its exact type. (The detour through a function
// without parameters keeps the compiler from warning about the cast itself.)
template <class Function>
Function AsFunction(IMP implementation) noexcept {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(implementation));
}

// Sends doesNotRecognizeSelector: so that the platform raises its own
// "unrecognized selector" exception; throws it as PlatformException.
[[noreturn]] void RefuseUnknownSelector(id receiver, SEL selector);

template <class R, class... A>
R Invoke(id receiver, SEL selector, A... args) {
    static_assert(std::is_void_v<R> || kPassable<R>, "results cross the C ABI: trivially copyable types only");
    static_assert((kPassable<A> && ...), "arguments cross the C ABI: trivially copyable types only");
    // Structures are passed as their call types (Runtime.h), which the
    // implementations made here take too.
    using Function = CallType<R> (*)(id, SEL, CallType<A>...);
    if (receiver == nullptr) {
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            return R{};
        }
    }
    if constexpr (kReturnedInMemory<R>) {
        if (!Responds(receiver, selector)) RefuseUnknownSelector(receiver, selector);
    }
    if constexpr (std::is_void_v<R>) {
        auto body = [&] {
            AsFunction<Function>(objc_msg_lookup(receiver, selector))(receiver, selector, ToCallType<A>(args)...);
        };
        RunGuarded(body);
    } else {
        R result{};
        auto body = [&] {
            result = FromCallType<R>(
                AsFunction<Function>(objc_msg_lookup(receiver, selector))(receiver, selector, ToCallType<A>(args)...));
        };
        RunGuarded(body);
        return result;
    }
}

template <class Sig>
struct Signature {
    using Result = Sig;
    static constexpr size_t kArity = 0;
    static constexpr bool kHandsBackObjects = false;
    static Result Call(id receiver, SEL selector) { return Invoke<Result>(receiver, selector); }
};

template <class R, class... A>
struct Signature<R(A...)> {
    using Result = R;
    static constexpr size_t kArity = sizeof...(A);
    // An argument where the method stores an object for the caller (an
    // error, a resource value): what it stores is autoreleased, like an
    // object result.
    static constexpr bool kHandsBackObjects = (std::is_same_v<A, id*> || ...);
    static Result Call(id receiver, SEL selector, A... args) { return Invoke<R, A...>(receiver, selector, args...); }
};

}  // namespace detail

// Sends `selector` to `receiver` with the method signature `Sig`: the result
// type alone for a message without arguments, else `Result(Arguments...)`.
template <class Sig, class... Args>
typename detail::Signature<Sig>::Result Send(Receiver receiver, SelectorArg selector, Args&&... args) {
    static_assert(detail::Signature<Sig>::kArity == sizeof...(Args),
                  "the arguments must match the signature: Send<Result(Arguments...)>");
    return detail::Signature<Sig>::Call(receiver.object, selector.selector, std::forward<Args>(args)...);
}

}  // namespace platform::objc
