// The element conversions that the array, dictionary and set wrappers share:
// a framework value to its platform object and back, through the value
// converters of bridge/Convert.h rather than a wrapper per element, and the
// bulk reads of a platform array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/DictionaryCaseSensitive.h"
#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/StrongId.h"

namespace Cocoa::elements {

// The platform object for a framework value, as NSObjectFromVariant makes
// it: Nil is NSNull, a wrapper its own object; a value that converts to
// nothing raises TypeMismatchException, a wrapper of nil
// NilObjectException.
platform::objc::StrongId PlatformValue(const framework::Variant& value);

// The natural framework value of a platform object: a string's text, a
// number's typed value, a date's Date, data's bytes, an array's or a
// dictionary's conversion, and for anything else its wrapper's VariantValue
// (the wrapper itself where its class defines none).
framework::Variant NaturalValue(::id object);

// A platform dictionary of the framework dictionary's entries (keys and
// values through PlatformValue; a later equal key wins).
platform::objc::StrongId DictionaryObject(const framework::Ref<framework::Dictionary>& dictionary);
// A Variant array of the natural values of the array's elements.
framework::Variant ArrayValue(::id array);
// A case-sensitive dictionary of the natural values of `keys[i]` and
// `values[i]`, the dictionary's "allKeys" and "allValues".
framework::Ref<NativeSubclass::DictionaryCaseSensitive> DictionaryValue(::id dictionary, ::id keys, ::id values);

// Whether the object is a platform string (its class chain holds NSString).
bool IsString(::id object);

// The element pointers of `range` of the array, in one "getObjects:range:";
// the range must lie inside the array.
std::vector<::id> ObjectsOf(::id array, const NSRange& range);
// All the element pointers of the array (none for nil).
std::vector<::id> AllObjectsOf(::id array);

// The object pointers of a list of wrappers, for one "…WithObjects:count:"
// message; an absent element (Nil or a wrapper of nil) raises
// NilObjectException.
std::vector<::id> PointersOf(const std::vector<framework::Ref<NSObject>>& objects);

// The texts of platform strings; an element that is not a string raises
// TypeMismatchException.
std::vector<framework::String> StringsOf(const std::vector<::id>& objects);

// Owned platform objects for one "…WithObjects:count:" message: the
// references are given back when it goes.
class OwnedObjects {
public:
    OwnedObjects() = default;
    ~OwnedObjects();
    OwnedObjects(const OwnedObjects&) = delete;
    OwnedObjects& operator=(const OwnedObjects&) = delete;

    void Reserve(size_t n) { objects_.reserve(n); }
    void Add(platform::objc::StrongId object) { objects_.push_back(object.Detach()); }
    ::id* Data() noexcept { return objects_.data(); }
    size_t Count() const noexcept { return objects_.size(); }

private:
    std::vector<::id> objects_;
};

// The platform objects of a framework array's elements (see
// NSArray::CreateFromObjectsArray).
void AddElements(const framework::VariantArray& array, OwnedObjects& into);

// An autorelease pool that a long loop drains every `every` passes, so that
// what each element autoreleases does not pile up.
class DrainingPool {
public:
    explicit DrainingPool(size_t every = 4096) : every_(every) { pool_.emplace(); }
    void Pass() {
        if (++passes_ % every_ == 0) {
            pool_.reset();
            pool_.emplace();
        }
    }

private:
    size_t every_;
    size_t passes_ = 0;
    std::optional<platform::objc::AutoreleasePool> pool_;
};

}  // namespace Cocoa::elements
