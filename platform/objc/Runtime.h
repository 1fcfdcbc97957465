// Access to GCC's Objective-C runtime from C++: the runtime's types, class and
// selector look-up by name, and cached look-ups for names known at compile
// time. Every other header of this folder builds on this one.
#pragma once

#include <objc/message.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// objc.h defines `nil` and `Nil` as macros; they would rewrite every C++
// identifier of those names in the code that includes this header (the
// framework speaks of Nil references). Use nullptr instead.
#undef nil
#undef Nil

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

// A C function as a method implementation. (The detour through a function
// without parameters keeps the compiler from warning about the cast itself.)
template <class R, class... A>
IMP AsImp(R (*function)(A...)) noexcept {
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
