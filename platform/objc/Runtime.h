// Access to GCC's Objective-C runtime from C++: the runtime's types, class and
// selector look-up by name, and cached look-ups for names known at compile
// time. Every other header of this folder builds on this one.
#pragma once

#include <objc/message.h>
#include <objc/runtime.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// objc.h defines `nil` and `Nil` as macros; in C++ they would rewrite every
// identifier of those names in the code that includes this header (the
// framework speaks of Nil references): C++ goes without them and uses
// nullptr. Objective-C++ keeps them, as they are words of its language: a
// program that imports Foundation after this header (objc.h is not read
// twice) still has them, and the library's headers that name a `Nil` of
// their own set the macro aside while they are read (framework/core/Variant.h).
#ifndef __OBJC__
#undef nil
#undef Nil
#endif

namespace platform::objc {

// GNUstep's integer types (64-bit on this platform).
using NSInteger = long;
using NSUInteger = unsigned long;

// A selector or class name fixed at compile time, usable as a template
// argument: Sel<"description">(), CachedClass<"NSArray">().
template <size_t N>
struct Name {
    char text[N]{};
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr const char* c_str() const { return text; }
};

// The selector registered for `name` (registered again at each call).
SEL Selector(const char* name);
inline SEL Selector(const std::string& name) { return Selector(name.c_str()); }

// The selector for a fixed name, registered once per process (thread-safe).
template <Name N>
SEL Sel() {
    static const SEL sel = sel_registerName(N.c_str());
    return sel;
}

// The loaded class with this name, or nullptr. Nothing is cached.
Class ClassNamed(const char* name);
inline Class ClassNamed(const std::string& name) { return ClassNamed(name.c_str()); }

// The class with a fixed name, looked up once per process. A class that was
// not loaded at the first call stays nullptr for the rest of the run.
template <Name N>
Class CachedClass() {
    static const Class cls = objc_lookUpClass(N.c_str());
    return cls;
}

// A class pointer as a message receiver.
inline id AsId(Class cls) noexcept { return reinterpret_cast<id>(cls); }
inline Class AsClass(id object) noexcept { return reinterpret_cast<Class>(object); }

template <class T>
struct StructEncoding;  // static constexpr const char* value = "{tag=...}";

// NSRange as GNUstep lays it out, for the sends of the layers below the
// wrappers (which carry Cocoa::NSRange).
struct RangeValue {
    NSUInteger location;
    NSUInteger length;
};
template <>
struct StructEncoding<RangeValue> {
    static constexpr const char* value = "{_NSRange=QQ}";
};

// The platform's structures as methods are called with them. Each layer
// has structures of its own for them (Cocoa::NSRect, framework::appkit::Rect,
// the completions' Rect, ...), all of the platform's layout and encoding. A
// function is called through a pointer of its own type only (a call through
// another function type is undefined, and clang's -fsanitize=function stops
// it), and a method implemented here is called by the sends of every layer:
// so sends call methods, and implementations are made, with these types in
// place of every structure (or pointer to one) of the same encoding.
namespace abi {
struct Point {
    double x, y;
};
struct Size {
    double width, height;
};
struct Rect {
    Point origin;
    Size size;
};
}  // namespace abi
template <>
struct StructEncoding<abi::Point> {
    static constexpr const char* value = "{_NSPoint=dd}";
};
template <>
struct StructEncoding<abi::Size> {
    static constexpr const char* value = "{_NSSize=dd}";
};
template <>
struct StructEncoding<abi::Rect> {
    static constexpr const char* value = "{_NSRect={_NSPoint=dd}{_NSSize=dd}}";
};

namespace detail {

constexpr bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// The call type of a structure: the one of its encoding and size above, or
// itself.
template <class T, class First, class... Rest>
struct SameLayoutAs {
    using type = std::conditional_t<SameText(StructEncoding<T>::value, StructEncoding<First>::value) &&
                                        sizeof(T) == sizeof(First),
                                    First, typename SameLayoutAs<T, Rest...>::type>;
};
template <class T, class Last>
struct SameLayoutAs<T, Last> {
    using type = std::conditional_t<SameText(StructEncoding<T>::value, StructEncoding<Last>::value) &&
                                        sizeof(T) == sizeof(Last),
                                    Last, T>;
};

template <class T>
struct CallTypeOf {
    using type = T;
};
template <class T>
    requires requires { StructEncoding<T>::value; }
struct CallTypeOf<T> {
    using type = typename SameLayoutAs<T, abi::Point, abi::Size, abi::Rect, RangeValue>::type;
};
// One-byte integers (bool, BOOL, char) as the runtime's BOOL: GNUstep's
// BOOL is an unsigned char, the wrappers take it as bool, and a method made
// here may be called by either.
template <>
struct CallTypeOf<bool> {
    using type = unsigned char;
};
template <>
struct CallTypeOf<signed char> {
    using type = unsigned char;
};
template <>
struct CallTypeOf<char> {
    using type = unsigned char;
};
template <class T>
struct CallTypeOf<T*> {
    using type = typename CallTypeOf<T>::type*;
};
// A pointer to a structure without const: the layers disagree on it
// (NSBezierPath's points are `const NSPoint*` to one, `NSPoint*` to
// another) and the runtime's encoding does not record it.
template <class T>
struct CallTypeOf<const T*> {
    using type = std::conditional_t<requires { StructEncoding<T>::value; }, typename CallTypeOf<T>::type*,
                                    const typename CallTypeOf<T>::type*>;
};

}  // namespace detail

// The type a value of type T is passed or answered as in a method call.
template <class T>
using CallType = typename detail::CallTypeOf<T>::type;

// A value as its call type, and back.
template <class T>
CallType<T> ToCallType(T value) noexcept {
    if constexpr (std::is_same_v<CallType<T>, T>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<CallType<T>>(const_cast<void*>(static_cast<const void*>(value)));
    } else {
        return std::bit_cast<CallType<T>>(value);
    }
}
template <class T>
T FromCallType(CallType<T> value) noexcept {
    if constexpr (std::is_same_v<CallType<T>, T>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != 0;  // any BOOL but NO is true
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(const_cast<void*>(static_cast<const void*>(value)));
    } else {
        return std::bit_cast<T>(value);
    }
}

// A C function as a method implementation. (The detour through a function
// without parameters keeps the compiler from warning about the cast itself.)
// Sends call it with the call types of its arguments and result: a function
// that takes other types is made an implementation through Imp<&F>()
// (RuntimeClass.h), which converts them.
template <class R, class... A>
IMP AsImp(R (*function)(A...)) noexcept {
    static_assert((std::is_void_v<R> || std::is_same_v<CallType<R>, R>) && (std::is_same_v<CallType<A>, A> && ...),
                  "an implementation with structures or one-byte integers of its own: use Imp<&F>()");
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(function));
}

// The platform's look-ups from platform strings (NSString objects): the class
// or selector named by the string, nullptr for a nil string or an unknown class.
Class ClassFromString(id name);
SEL SelectorFromString(id name);
// The name of a selector ("" for a null selector).
std::string SelectorName(SEL selector);

// The names of an object's class and of all its super classes, most derived
// first; empty for nil. A class given as the object gives its meta classes.
std::vector<std::string> ClassNameChain(id object);
// True when `name` (exactly, byte for byte) is in the object's class-name chain.
bool IsKindOfClassNamed(id object, std::string_view name);

// True when instances of the object's class (or the class itself, for a class
// object) answer the selector without forwarding.
bool Responds(id object, SEL selector);

// The handler that GNUstep calls for a platform exception that nothing
// caught; returns the previous one. Without one, GNUstep shows a modal panel
// in GUI processes, so tests and the application install theirs.
using UncaughtPlatformExceptionHandler = void (*)(id exception);
UncaughtPlatformExceptionHandler SetUncaughtPlatformExceptionHandler(UncaughtPlatformExceptionHandler handler);

}  // namespace platform::objc
