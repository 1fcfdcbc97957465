// What the units of the CoreFoundation library share: the kinds of
// reference, the guard that keeps every failure inside the exported
// function, and short forms of the sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cf/CoreFoundation.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace platform::cf {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Send;
using objc::Sel;

struct NSRange {
    NSUInteger location;
    NSUInteger length;
};

// True when the range lies inside an object of `count` elements.
inline bool InsideRange(CFRange range, NSUInteger count) {
    return range.location >= 0 && range.length >= 0 && static_cast<NSUInteger>(range.location) <= count &&
           static_cast<NSUInteger>(range.length) <= count - static_cast<NSUInteger>(range.location);
}

// The type identifiers of the kinds this library knows. Classes that later
// libraries register get identifiers from kFirstRegistered on.
namespace Kinds {
inline constexpr CFTypeID Generic = 1;
inline constexpr CFTypeID Allocator = 2;
inline constexpr CFTypeID String = 7;
inline constexpr CFTypeID Null = 16;
inline constexpr CFTypeID Dictionary = 18;
inline constexpr CFTypeID Array = 19;
inline constexpr CFTypeID Data = 20;
inline constexpr CFTypeID Boolean = 21;
inline constexpr CFTypeID Number = 22;
inline constexpr CFTypeID URL = 29;
inline constexpr CFTypeID Bundle = 31;
inline constexpr CFTypeID UUID = 34;
inline constexpr CFTypeID Date = 42;
inline constexpr CFTypeID Locale = 43;
inline constexpr CFTypeID AttributedString = 62;
inline constexpr CFTypeID Error = 66;
inline constexpr CFTypeID ReadStream = 38;
inline constexpr CFTypeID WriteStream = 39;
inline constexpr CFTypeID RunLoop = 44;
inline constexpr CFTypeID RunLoopSource = 45;
inline constexpr CFTypeID kFirstRegistered = 100;
}  // namespace Kinds

// The object behind a reference.
inline id Obj(const void* ref) noexcept { return reinterpret_cast<id>(const_cast<void*>(ref)); }

// The type identifier of an object: from its class chain, cached per class.
CFTypeID TypeOf(id object);
inline bool IsKind(const void* ref, CFTypeID kind) { return ref != nullptr && TypeOf(Obj(ref)) == kind; }
inline bool IsString(const void* ref) { return IsKind(ref, Kinds::String); }
inline bool IsURL(const void* ref) { return IsKind(ref, Kinds::URL); }

// Runs the body of an exported function: nothing (neither a platform nor a
// C++ exception) leaves it; a failure answers `failure`.
template <class R, class F>
R Guarded(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}
template <class F>
void GuardedVoid(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// As Guarded, inside an autorelease pool, for bodies whose sends may
// autorelease (the caller may be a C program without a pool).
template <class R, class F>
R Pooled(R failure, F&& body) noexcept {
    try {
        objc::AutoreleasePool pool;
        return body();
    } catch (...) {
        return failure;
    }
}
template <class F>
void PooledVoid(F&& body) noexcept {
    try {
        objc::AutoreleasePool pool;
        body();
    } catch (...) {
    }
}

// "alloc" to a class.
id Alloc(Class cls);

// The NSStringEncoding of a CF encoding; 0 when the table lacks it.
unsigned NSEncodingOf(CFStringEncoding encoding);

// A new NSString with the UTF-16 text (owned by the caller).
id NewStringFromUnits(const UniChar* units, size_t count);
// The UTF-16 units of a string.
std::u16string UnitsOf(id string);

// The boolean and null singletons, and the library's start: the data
// symbols set, GNUstep running. Called by the load-time initialiser and
// again (cheaply) by functions that need the singletons.
void EnsureLoaded();
id TrueObject();
id FalseObject();

// A new file URL (owned by the caller); nil when the path is no text.
id NewFileURL(id path, bool isDirectory);
id NewFileURL(const std::string& path, bool isDirectory);

// GNUstep's own constant of that name (a user-info key its NSError reads),
// else the text `fallback`.
objc::StrongId FoundationKey(const char* name, const char* fallback);

// Sets the kCFURL…Key symbols (GNUstep's NSURL…Key objects).
void SetResourceKeySymbols();

// A symbol of a bundle whose executable CFBundleLoadExecutableAndReturnError
// loaded; nullptr otherwise.
void* SymbolOfLoadedBundle(id bundle, const std::string& name);

}  // namespace platform::cf
