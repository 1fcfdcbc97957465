// The shape of a wrapper member: one typed send, with the selector and the
// class cached, inside these helpers, which convert arguments and results
// the same way in every wrapper.
//
//   Ref<NSData> NSData::Subdata(const NSRange& r) {
//       return SendRetained<NSData, ::id(NSRange)>(id(), Sel<"subdataWithRange:">(), r);
//   }
//
// Arguments
//   - a wrapper: `Optional(w)` (nil for Nil or a wrapper of nil),
//     `Required(w, "message")` (NilObjectException for Nil), `Present(w)`
//     (NilObjectException for Nil and for a wrapper of nil, where the platform
//     crashes on nil);
//   - a String: `Text(s).Get()`, a platform string that lives for the send;
//   - a FolderItem: `PathOf(f).Get()`, its POSIX path as a platform string;
//   - a UInt32 is widened by the signature's NSUInteger; a UInt32 result is
//     cut with `Low32`.
// Results
//   - an object the caller does not own: `SendRetained<W, Sig>` (Nil for
//     nil) or `SendWrapped<W, Sig>` (a wrapper of nil for nil);
//   - a platform string: `SendString<Sig>`;
//   - an owned object (alloc and init, "copy", "mutableCopy"): the wrapper
//     adopts it (`NewObject`, then the base constructor with true);
//   - a constructor computes its object before the base is built and hands
//     the base an owned reference: `NewObject`, or `SendRetainedObject` for
//     a class factory's answer. No wrapper inherits its base's constructors
//     (each would make the base's class); a base whose constructors serve
//     subclasses takes the most derived class in a protected form;
//   - a raw pointer (As Ptr): plain `Send`, neither wrapped nor retained, so
//     it stays in the caller's pool;
//   - an object handed back through an `id*` argument (a ByRef error): the
//     send and the wrapping of what it stored, inside one `WithPoolIfNone`
//     (the send itself then adds no pool of its own, see `Send`).
// Autorelease pools: a send whose answer the caller does not own runs, with
// the retaining wrap, through `platform::objc::WithPoolIfNone`, and so does
// every `Send` below that answers no object: on a thread that holds none of
// the project's pools, what the send autoreleases is released when it
// returns (the thread's standing pool, emptied after each send, costs a
// scalar getter next to nothing); on a bare thread nothing leaks or warns,
// and inside the framework's threads, its event loop or a caller's pool the
// caller's pool takes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/ClassLookup.h"
#include "bridge/NSObject.h"
#include "bridge/Wrapping.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

using platform::objc::Sel;

// The class with a fixed name, looked up once per process, with GNUstep's
// completions in place before it is first messaged: a class member (a
// factory, a type list) works as a program's first call.
template <platform::objc::Name N>
Class CachedClass() {
    return ClassRef<N>();
}

// The members' send. One that answers no object (a setter, a count, a flag,
// a structure) runs through `WithPoolIfNone` when the thread holds no pool:
// GNUstep autoreleases on the way of many of them (a formatter's setters, a
// copied name, an enumerator), which on a bare thread would leak and print
// "autorelease called without pool". One that answers an object or a raw
// pointer does not, nor one that hands an object back through an `id*`
// argument (an error, a resource value: the flag it answers says only
// whether it did): the object waits in the caller's pool (a member wraps
// the send and its reading of the object inside `WithPoolIfNone`, as the
// result helpers below do).
// (The receiver is a template parameter so that a call with a
// platform::objc::Receiver, which also finds that namespace's Send, picks
// that one: the result helpers below hold their pool already.)
template <class Sig, class R, class... A>
decltype(auto) Send(R&& receiver, platform::objc::SelectorArg selector, A&&... args) {
    using Signature = platform::objc::detail::Signature<Sig>;
    using Result = typename Signature::Result;
    if constexpr (std::is_pointer_v<Result> || Signature::kHandsBackObjects) {
        return platform::objc::Send<Sig>(std::forward<R>(receiver), selector, std::forward<A>(args)...);
    } else {
        return platform::objc::WithPoolIfNone([&]() -> Result {
            return platform::objc::Send<Sig>(std::forward<R>(receiver), selector, std::forward<A>(args)...);
        });
    }
}

// --- Arguments ---

// The wrapped pointer of an optional argument: nil for Nil or a wrapper of nil.
template <class W>
::id Optional(const framework::Ref<W>& wrapper) noexcept {
    return wrapper.IsNil() ? nullptr : wrapper->id();
}

// The message of a Nil argument: `message`, or one that names the member
// (from the caller's source location) and the cause.
std::string NilArgumentMessage(std::string_view message, const framework::SourceLocation& where);

// The wrapped pointer of a required argument: Nil raises NilObjectException
// with `message` before anything is sent; a wrapper of nil passes nil.
template <class W>
::id Required(const framework::Ref<W>& wrapper, std::string_view message = {},
              const framework::SourceLocation& where = framework::SourceLocation::current()) {
    if (wrapper.IsNil()) throw framework::NilObjectException(NilArgumentMessage(message, where));
    return wrapper->id();
}

// The pointer of an argument that the platform cannot take as nil: Nil and a
// wrapper of nil both raise NilObjectException.
template <class W>
::id Present(const framework::Ref<W>& wrapper, std::string_view message = {},
             const framework::SourceLocation& where = framework::SourceLocation::current()) {
    const ::id object = Optional(wrapper);
    if (object == nullptr) throw framework::NilObjectException(NilArgumentMessage(message, where));
    return object;
}

// A String as a platform string for one send (the bytes of a String without
// an encoding are read as UTF-8).
platform::objc::StrongId Text(const framework::String& text);

// A FolderItem as its POSIX path in a platform string; Nil raises
// NilObjectException.
platform::objc::StrongId PathOf(const framework::Ref<framework::FolderItem>& item);

// The low 32 bits of a 64-bit platform answer.
constexpr uint32_t Low32(uint64_t value) noexcept { return static_cast<uint32_t>(value); }

// --- Results ---

// Sends and wraps the object answered, retained; Nil for nil.
template <class W, class Sig, class... A>
framework::Ref<W> SendRetained(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    return platform::objc::WithPoolIfNone(
        [&] { return WrapRetained<W>(Send<Sig>(receiver, selector, std::forward<A>(args)...)); });
}

// Sends and wraps the object answered, retained; a wrapper of nil for nil.
template <class W, class Sig, class... A>
framework::Ref<W> SendWrapped(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    return platform::objc::WithPoolIfNone(
        [&] { return NewWrapper<W>(Send<Sig>(receiver, selector, std::forward<A>(args)...), false); });
}

// Sends and answers an owned reference to the object answered (retained),
// for a constructor to adopt: the object is safe from the pool before the
// wrapper exists.
template <class Sig, class... A>
::id SendRetainedObject(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    return platform::objc::WithPoolIfNone([&] {
        return Send<::id>(Send<Sig>(receiver, selector, std::forward<A>(args)...), Sel<"retain">());
    });
}

// "alloc" to the class, then the init message: the owned object, or nil.
// GNUstep's initialisers may autorelease objects of their own (a number made
// from bytes is a retained, autoreleased copy), so the pool rule holds here
// too.
template <class Sig, class... A>
::id NewObject(Class cls, SEL init, A&&... args) {
    return platform::objc::WithPoolIfNone(
        [&] { return Send<Sig>(NSObject::Allocate(cls), init, std::forward<A>(args)...); });
}

// The String of a platform string answered by a send: the String
// converter's, so that every member reads strings the same way.
framework::String StringResult(::id string);

// Sends and answers the platform string answered as a String ("" for nil).
template <class Sig, class... A>
framework::String SendString(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    return platform::objc::WithPoolIfNone(
        [&] { return StringResult(Send<Sig>(receiver, selector, std::forward<A>(args)...)); });
}

// Sends a message without a result inside a pool when the thread holds
// none: GNUstep autoreleases on the way of many setters (a name is copied,
// an enumerator made).
template <class Sig, class... A>
void SendInPool(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    platform::objc::WithPoolIfNone([&] { Send<Sig>(receiver, selector, std::forward<A>(args)...); });
}

}  // namespace Cocoa
