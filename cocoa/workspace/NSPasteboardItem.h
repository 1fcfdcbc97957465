// Wrapper of AppKit's pasteboard items: one entry of a board, holding the
// same content in several types.
//
// Every member raises NilObjectException on a Nil wrapper before anything is
// sent, and on a Nil object argument; a wrapper of nil sends nil. The
// setters take the type first, then the content.
#pragma once

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"

namespace Cocoa {

class NSArray;
class NSData;

class NSPasteboardItem : public NSObject {
public:
    using NSObject::NSObject;
    // A new, empty item ("alloc", "init"), adopted.
    NSPasteboardItem();

    static Class ClassRef();

    // The first of the types that the item holds; "" for none.
    virtual framework::String AvailableTypeFromArray(const framework::Ref<NSArray>& types);
    // A wrapper, of nil when the item holds no data of the type.
    virtual framework::Ref<NSData> DataForType(const framework::String& type);
    // The property list as it comes, neither wrapped nor retained.
    virtual ::id PropertyList(const framework::String& type);
    // The property list wrapped by the object factory (its nearest class);
    // a Nil Variant for none.
    virtual framework::Variant PropertyListForType(const framework::String& type);
    virtual bool SetDataForType(const framework::String& type, const framework::Ref<NSData>& data);
    virtual bool SetPropertyListForType(const framework::String& type, const framework::Ref<NSObject>& plist);
    virtual bool SetStringForType(const framework::String& type, const framework::String& value);
    virtual framework::String StringForType(const framework::String& type);
    // The item's types in the order they were set; a wrapper of nil for nil.
    virtual framework::Ref<NSArray> Types();
};

}  // namespace Cocoa
