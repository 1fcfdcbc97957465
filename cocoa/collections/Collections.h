// Wrappers of Foundation's arrays and dictionaries, with the conversions
// between them and the framework's arrays and Dictionary. A collection that
// contains itself is refused (InvalidArgumentException) instead of being
// followed for ever.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/Variant.h"

namespace Cocoa {

class NSArray : public NSObject {
public:
    using NSObject::NSObject;

    // An immutable array of the elements of a Variant array, each converted
    // by NSObjectFromVariant (Nil elements become NSNull). An element that
    // converts to nothing raises TypeMismatchException.
    static framework::Ref<NSArray> CreateFromObjectsArray(const framework::Variant& array);

    // A Variant array of the VariantValue of each element's wrapper.
    framework::Variant VariantValue() override;
};

class NSMutableArray : public NSArray {
public:
    using NSArray::NSArray;
};

class NSDictionary : public NSObject {
public:
    using NSObject::NSObject;

    // An immutable dictionary of the framework Dictionary's entries, keys and
    // values converted by NSObjectFromVariant; Nil for a Nil dictionary. A key
    // or value that converts to nothing raises TypeMismatchException.
    static framework::Ref<NSDictionary> CreateFromDictionary(const framework::Ref<framework::Dictionary>& dictionary);

    // A NativeSubclass::DictionaryCaseSensitive of the VariantValue of each
    // key's and value's wrapper.
    framework::Variant VariantValue() override;
};

class NSMutableDictionary : public NSDictionary {
public:
    using NSDictionary::NSDictionary;
};

}  // namespace Cocoa
