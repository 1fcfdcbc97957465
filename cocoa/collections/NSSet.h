// Wrappers of Foundation's immutable sets and of predicates (which sets are
// filtered with). The object factory has no row for either: a set met inside
// a collection is a plain NSObject.
//
// Absent arguments: an object argument that is Nil or a wrapper of nil is
// sent as nil, except where the platform refuses nil (SetByAddingObject,
// CreateWithObject, the elements of a list): there NilObjectException is
// raised before anything is sent.
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "cocoa/collections/NSArray.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSLocale;

class NSPredicate : public NSObject {
public:
    NSPredicate(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
};

class NSSet : public NSObject {
public:
    NSSet(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // The constructors adopt "alloc" and an init message.
    explicit NSSet(const framework::Ref<NSArray>& array);
    // The objects of the list; an empty list makes no set (a wrapper of nil)
    // and sends nothing; an absent element raises NilObjectException.
    explicit NSSet(const std::vector<framework::Ref<NSObject>>& objects);
    explicit NSSet(const framework::Ref<NSSet>& set);
    NSSet(const framework::Ref<NSSet>& set, bool copyItems);

    // Factories; Nil for a nil answer.
    static framework::Ref<NSSet> Create();
    static framework::Ref<NSSet> CreateWithArray(const framework::Ref<NSArray>& array);
    static framework::Ref<NSSet> CreateWithObject(const framework::Ref<NSObject>& object);
    // Nil for an empty list, nothing sent.
    static framework::Ref<NSSet> CreateWithObjects(const std::vector<framework::Ref<NSObject>>& objects);
    static framework::Ref<NSSet> CreateWithSet(const framework::Ref<NSSet>& set);

    virtual framework::Ref<NSArray> AllObjects();
    // A plain NSObject wrapper; Nil for an empty set.
    virtual framework::Ref<NSObject> AnyObject();
    virtual bool ContainsObject(const framework::Ref<NSObject>& object);
    // The count cut to 32 bits.
    virtual uint32_t Count();
    // "descriptionWithLocale:"; nil for an absent locale.
    virtual framework::String Description(const framework::Ref<NSLocale>& locale);
    using NSObject::Description;
    virtual framework::Ref<NSEnumerator> Enumerator();
    virtual framework::Ref<NSSet> FilteredSet(const framework::Ref<NSPredicate>& predicate);
    virtual bool Intersects(const framework::Ref<NSSet>& set);
    virtual bool IsEqual(const framework::Ref<NSSet>& set);
    virtual bool IsSubsetOf(const framework::Ref<NSSet>& set);
    // The complete selector name (colons included); an empty name raises
    // InvalidArgumentException. An element that does not answer the selector
    // raises the platform's exception.
    virtual void MakeObjectsPerformSelector(const framework::String& selectorName);
    virtual void MakeObjectsPerformSelector(const framework::String& selectorName,
                                            const framework::Ref<NSObject>& object);
    virtual framework::Ref<NSSet> SetByAddingObject(const framework::Ref<NSObject>& object);
    virtual framework::Ref<NSSet> SetByAddingObjectsFromArray(const framework::Ref<NSArray>& array);
    virtual framework::Ref<NSSet> SetByAddingObjectsFromSet(const framework::Ref<NSSet>& set);
    virtual framework::Ref<NSArray> SortedArray(const framework::Ref<NSArray>& sortDescriptors);
    // Key-value coding: a plain NSObject wrapper of "valueForKey:" (Nil for
    // nil), and "setValue:forKey:".
    virtual framework::Ref<NSObject> Value(const framework::String& key);
    virtual void Value(const framework::String& key, const framework::Ref<NSObject>& value);
};

}  // namespace Cocoa
