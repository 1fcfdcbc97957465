// Type encodings of C++ types as GCC's Objective-C compiler writes them
// (@encode): method types of classes made at run time are derived from the
// C++ signature of their implementation instead of being written by hand.
// Structures get theirs by specialising StructEncoding, with the tag that
// GNUstep uses ("{_NSRange=QQ}"; a tag GNUstep does not know aborts its
// method-signature parser).
#pragma once

#include <string>
#include <type_traits>

#include "platform/objc/Runtime.h"

namespace platform::objc {

template <class T>
std::string EncodeType() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_void_v<U>) return "v";
    else if constexpr (std::is_same_v<U, id>) return "@";
    else if constexpr (std::is_same_v<U, Class>) return "#";
    else if constexpr (std::is_same_v<U, SEL>) return ":";
    else if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>) return "*";
    else if constexpr (std::is_same_v<U, bool>) return "B";
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>) return "c";
    else if constexpr (std::is_same_v<U, unsigned char>) return "C";  // BOOL
    else if constexpr (std::is_same_v<U, short>) return "s";
    else if constexpr (std::is_same_v<U, unsigned short>) return "S";
    else if constexpr (std::is_same_v<U, int>) return "i";
    else if constexpr (std::is_same_v<U, unsigned int>) return "I";
    // GCC encodes the 64-bit long as 'q', like long long (NSInteger is a long).
    else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>) return "q";
    else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>) return "Q";
    else if constexpr (std::is_same_v<U, float>) return "f";
    else if constexpr (std::is_same_v<U, double>) return "d";
    else if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_class_v<P> && !requires { StructEncoding<P>::value; }) return "^v";
        else if constexpr (std::is_void_v<P> || std::is_function_v<P>) return "^v";
        else return "^" + EncodeType<P>();
    } else if constexpr (std::is_enum_v<U>) return EncodeType<std::underlying_type_t<U>>();
    else {
        static_assert(requires { StructEncoding<U>::value; }, "specialise StructEncoding for this structure");
        return StructEncoding<U>::value;
    }
}

// The method types of an implementation `R (*)(id self, SEL _cmd, A...)`.
template <class F>
struct MethodTypesOf;
template <class R, class... A>
struct MethodTypesOf<R (*)(id, SEL, A...)> {
    static std::string Get() { return EncodeType<R>() + "@:" + (std::string() + ... + EncodeType<A>()); }
};
template <class F>
std::string MethodTypes() {
    return MethodTypesOf<F>::Get();
}

}  // namespace platform::objc
