// The object factory: the wrapper of a platform object chosen by its class
// at run time, and the platform object for a framework value.
//
// It grows by registration: the bridge knows no wrapper but NSObject. Each
// wrapper's .cpp registers its platform class name and its maker in one
// line, at start-up:
//
//   const bool kRegistered = Cocoa::RegisterWrapper<NSMenu>("NSMenu");
//
// and a library that converts a kind of framework value registers that kind
// (RegisterVariantConversion). A library that registers must be linked
// whole ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>), or the linker drops the
// registering objects that nothing names. A name or kind registered twice
// is refused (InvalidArgumentException, which ends a program at start-up).
#pragma once

#include <string_view>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/Variant.h"

// objc.h's `Nil` macro (an Objective-C++ program may import Foundation before
// this header) would rewrite the `Nil` names below: it is set aside while
// this header is read and is back as it was at its end.
#pragma push_macro("Nil")
#undef Nil

namespace Cocoa {

// Makes a wrapper of `object` with the given ownership (see NSObject).
using WrapperMaker = framework::Ref<NSObject> (*)(::id object, bool hasOwnership);

template <class W>
framework::Ref<NSObject> MakeWrapper(::id object, bool hasOwnership) {
    return framework::New<W>(object, hasOwnership);
}

// Registers the maker of the wrapper of the platform class `className`
// (names compare without regard to letter case). Thread-safe.
void RegisterWrapperClass(std::string_view className, WrapperMaker make);
template <class W>
bool RegisterWrapper(std::string_view className) {
    RegisterWrapperClass(className, &MakeWrapper<W>);
    return true;
}
// True when a wrapper is registered for the platform class name.
bool IsWrapperRegistered(std::string_view className);

// A new wrapper of `object` of the nearest class of its class chain (its own
// class first) that has a wrapper; a class named "NSObject" gives a plain
// NSObject, or Nil when `nilIfUnknown`. Nil for nil, and for a chain without
// a registered name (an object whose root class is not NSObject). A Nil
// answer leaves the object's reference count untouched. The answer for each
// class is kept (thread-safe) until the next registration.
framework::Variant NSObjectFromNSPtr(::id object, bool hasOwnership, bool nilIfUnknown);

// The kinds of framework value that NSObjectFromVariant converts, tested in
// this order. An array of any element type; Boolean; an integer of any
// width; String; Double; a framework Dictionary; a MemoryBlock; Date; Nil;
// Color.
enum class VariantKind { Array, Boolean, Integer, String, Double, Dictionary, MemoryBlock, Date, Nil, Color };
using VariantConversion = framework::Ref<NSObject> (*)(const framework::Variant& value);
void RegisterVariantConversion(VariantKind kind, VariantConversion convert);

// The Foundation wrapper for a framework value: the registered conversion of
// its kind. A wrapper gives itself; any other framework object (or a
// Dictionary or MemoryBlock without a registered conversion) gives Nil; a
// value of any other kind, or of a kind that no linked library converts,
// raises TypeMismatchException without a message.
framework::Variant NSObjectFromVariant(const framework::Variant& value);

// Marks a collection (a framework object or a platform object) as being
// converted on this thread for the life of the guard. A collection that is
// already being converted contains itself: InvalidArgumentException "A
// collection that contains itself cannot be converted."
class CollectionConversion {
public:
    explicit CollectionConversion(const void* collection);
    ~CollectionConversion();
    CollectionConversion(const CollectionConversion&) = delete;
    CollectionConversion& operator=(const CollectionConversion&) = delete;
};

}  // namespace Cocoa

#pragma pop_macro("Nil")
