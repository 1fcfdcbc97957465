/*
 * Wraps Foundation's immutable set, turning wrapper arguments into platform pointers and answers
 * back into wrappers. Constructors own the object they initialise, while the class factories
 * retain what the platform's convenience methods answer. Absent arguments take one of two paths:
 * Optional passes them on as nil, and Present refuses them where a single element is required.
 * Members that add elements answer another set and leave the receiver as it was. Calls that run
 * selectors or key-value coding on the elements are made under an autorelease pool.
 */
#include "cocoa/collections/NSSet.h"

#include "bridge/Members.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/system/NSLocale.h"
#include "framework/system/Thread.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

::id NewSet(const std::vector<Ref<NSObject>>& objects) {
    // An empty list makes no platform set, so the constructor taking a vector yields a wrapper of
    // nil, not an empty set. CreateWithObjects differs: it answers Nil, with no wrapper at all.
    if (objects.empty()) return nullptr;
    // The pointer array is a named local because the initialiser reads it through data() and needs
    // it until the send returns.
    const std::vector<::id> pointers = elements::PointersOf(objects);
    return NewObject<::id(const ::id*, NSUInteger)>(CachedClass<"NSSet">(), Sel<"initWithObjects:count:">(),
                                                   pointers.data(), pointers.size());
}

::id NewSet(SEL init, ::id argument) { return NewObject<::id(::id)>(CachedClass<"NSSet">(), init, argument); }

// A selector named by its complete name, through Foundation's reading of
// the name.
SEL NamedSelector(const String& name) {
    // The name is tested before Foundation sees it. Both MakeObjectsPerformSelector overloads
    // resolve the name as an argument of their send, so an empty one throws before any element
    // receives a message.
    if (name.Bytes().empty()) throw framework::InvalidArgumentException("A selector needs a name");
    return platform::objc::SelectorFromString(Text(name).Get());
}

// Elements can be of any class, so they are wrapped as NSObject. Wrapping takes a reference, which
// lets the result outlive a pool that is drained afterwards.
Ref<NSObject> Plain(::id object) { return WrapRetained<NSObject>(object); }

}  // namespace

NSSet::NSSet(const Ref<NSArray>& array) : NSObject(NewSet(Sel<"initWithArray:">(), Optional(array)), true) {}

NSSet::NSSet(const std::vector<Ref<NSObject>>& objects) : NSObject(NewSet(objects), true) {}

NSSet::NSSet(const Ref<NSSet>& set) : NSObject(NewSet(Sel<"initWithSet:">(), Optional(set)), true) {}

// With copyItems true the new set holds copies made through copyWithZone:, so the elements must
// support NSCopying. With false it shares the elements with the source set.
NSSet::NSSet(const Ref<NSSet>& set, bool copyItems)
    : NSObject(NewObject<::id(::id, BOOL)>(CachedClass<"NSSet">(), Sel<"initWithSet:copyItems:">(), Optional(set),
                                           copyItems ? YES : NO),
               true) {}

Ref<NSSet> NSSet::Create() { return SendRetained<NSSet, ::id>(CachedClass<"NSSet">(), Sel<"set">()); }

Ref<NSSet> NSSet::CreateWithArray(const Ref<NSArray>& array) {
    return SendRetained<NSSet, ::id(::id)>(CachedClass<"NSSet">(), Sel<"setWithArray:">(), Optional(array));
}

Ref<NSSet> NSSet::CreateWithObject(const Ref<NSObject>& object) {
    // A set cannot hold nil, so an absent object raises an exception here and is not sent.
    return SendRetained<NSSet, ::id(::id)>(CachedClass<"NSSet">(), Sel<"setWithObject:">(), Present(object));
}

Ref<NSSet> NSSet::CreateWithObjects(const std::vector<Ref<NSObject>>& objects) {
    if (objects.empty()) return Ref<NSSet>();
    const std::vector<::id> pointers = elements::PointersOf(objects);
    return SendRetained<NSSet, ::id(const ::id*, NSUInteger)>(CachedClass<"NSSet">(), Sel<"setWithObjects:count:">(),
                                                              pointers.data(), pointers.size());
}

Ref<NSSet> NSSet::CreateWithSet(const Ref<NSSet>& set) {
    return SendRetained<NSSet, ::id(::id)>(CachedClass<"NSSet">(), Sel<"setWithSet:">(), Optional(set));
}

Ref<NSArray> NSSet::AllObjects() { return SendRetained<NSArray, ::id>(id(), Sel<"allObjects">()); }

Ref<NSObject> NSSet::AnyObject() { return Plain(Send<::id>(id(), Sel<"anyObject">())); }

bool NSSet::ContainsObject(const Ref<NSObject>& object) {
    return Send<BOOL(::id)>(id(), Sel<"containsObject:">(), Optional(object)) != NO;
}

// The platform counts in NSUInteger, and the result is narrowed to 32 bits, so it is exact only up
// to 4294967295.
uint32_t NSSet::Count() { return Low32(Send<NSUInteger>(id(), Sel<"count">())); }

String NSSet::Description(const Ref<NSLocale>& locale) {
    return SendString<::id(::id)>(id(), Sel<"descriptionWithLocale:">(), Optional(locale));
}

Ref<NSEnumerator> NSSet::Enumerator() { return SendRetained<NSEnumerator, ::id>(id(), Sel<"objectEnumerator">()); }

Ref<NSSet> NSSet::FilteredSet(const Ref<NSPredicate>& predicate) {
    return SendRetained<NSSet, ::id(::id)>(id(), Sel<"filteredSetUsingPredicate:">(), Optional(predicate));
}

bool NSSet::Intersects(const Ref<NSSet>& set) {
    return Send<BOOL(::id)>(id(), Sel<"intersectsSet:">(), Optional(set)) != NO;
}

bool NSSet::IsEqual(const Ref<NSSet>& set) {
    return Send<BOOL(::id)>(id(), Sel<"isEqualToSet:">(), Optional(set)) != NO;
}

bool NSSet::IsSubsetOf(const Ref<NSSet>& set) {
    return Send<BOOL(::id)>(id(), Sel<"isSubsetOfSet:">(), Optional(set)) != NO;
}

// The selector must take no arguments, as in "close"; the other overload passes one object and
// needs a name with one colon, as in "setOwner:". What the elements return is not collected.
void NSSet::MakeObjectsPerformSelector(const String& selectorName) {
    const ::id self = id();
    platform::objc::WithPoolIfNone(
        [&] { Send<void(SEL)>(self, Sel<"makeObjectsPerformSelector:">(), NamedSelector(selectorName)); });
}

void NSSet::MakeObjectsPerformSelector(const String& selectorName, const Ref<NSObject>& object) {
    // An absent object goes to the elements as a nil argument, unlike an absent element in
    // CreateWithObject, which is refused.
    const ::id argument = Optional(object);
    const ::id self = id();
    platform::objc::WithPoolIfNone([&] {
        Send<void(SEL, ::id)>(self, Sel<"makeObjectsPerformSelector:withObject:">(), NamedSelector(selectorName),
                              argument);
    });
}

Ref<NSSet> NSSet::SetByAddingObject(const Ref<NSObject>& object) {
    // Present guards the single new element, since nil cannot be a member. The array and set
    // variants below use Optional, so an absent collection reaches the platform as nil.
    return SendRetained<NSSet, ::id(::id)>(id(), Sel<"setByAddingObject:">(), Present(object));
}

Ref<NSSet> NSSet::SetByAddingObjectsFromArray(const Ref<NSArray>& array) {
    return SendRetained<NSSet, ::id(::id)>(id(), Sel<"setByAddingObjectsFromArray:">(), Optional(array));
}

Ref<NSSet> NSSet::SetByAddingObjectsFromSet(const Ref<NSSet>& set) {
    return SendRetained<NSSet, ::id(::id)>(id(), Sel<"setByAddingObjectsFromSet:">(), Optional(set));
}

Ref<NSArray> NSSet::SortedArray(const Ref<NSArray>& sortDescriptors) {
    return SendRetained<NSArray, ::id(::id)>(id(), Sel<"sortedArrayUsingDescriptors:">(), Optional(sortDescriptors));
}

// Foundation asks the elements for the key and gathers the answers in a new set, so equal values
// appear once: three elements answering 1, 1 and 2 give a set of two.
Ref<NSObject> NSSet::Value(const String& key) {
    const ::id self = id();
    // Plain runs inside the lambda so that the answer is retained before a pool opened for this
    // call is drained.
    return platform::objc::WithPoolIfNone(
        [&] { return Plain(Send<::id(::id)>(self, Sel<"valueForKey:">(), Text(key).Get())); });
}

// Foundation sets the value on the set's elements, not on the set itself. An absent value is sent
// as nil.
void NSSet::Value(const String& key, const Ref<NSObject>& value) {
    const ::id argument = Optional(value);
    const ::id self = id();
    // The platform takes the value first and the key second, the reverse of this method's
    // parameters. Both are object pointers, so the compiler would not notice a swap.
    platform::objc::WithPoolIfNone(
        [&] { Send<void(::id, ::id)>(self, Sel<"setValue:forKey:">(), argument, Text(key).Get()); });
}

}  // namespace Cocoa
