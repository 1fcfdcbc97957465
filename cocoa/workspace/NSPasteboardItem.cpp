/*
 * Turns each member call into one Objective-C message to the wrapped pasteboard item and converts
 * the answer to framework types. Text arguments become platform strings that live for the length
 * of the send, and object arguments must be present. The constructor is the one path that makes a
 * platform object; it starts the GUI layer first.
 */
#include "cocoa/workspace/NSPasteboardItem.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

namespace {

const bool kNSPasteboardItemRegistered = RegisterWrapper<NSPasteboardItem>("NSPasteboardItem");

::id MadePasteboardItem() {
    // The GUI layer is started before the class is looked up and the item is allocated.
    platform::gnustep::gui::EnsureStarted();
    return NewObject<::id()>(NSPasteboardItem::ClassRef(), Sel<"init">());
}

}  // namespace

Class NSPasteboardItem::ClassRef() { return NSClassFromString(String("NSPasteboardItem")); }

// Passing true hands over the reference that "alloc" and "init" produced, so the wrapper does not
// retain it again.
NSPasteboardItem::NSPasteboardItem() : NSObject(MadePasteboardItem(), true) { (void)kNSPasteboardItemRegistered; }

String NSPasteboardItem::AvailableTypeFromArray(const Ref<NSArray>& types) {
    const ::id self = id();
    return SendString<::id(::id)>(self, Sel<"availableTypeFromArray:">(), Required(types));
}
Ref<NSData> NSPasteboardItem::DataForType(const String& type) {
    return SendWrapped<NSData, ::id(::id)>(id(), Sel<"dataForType:">(), Text(type).Get());
}
::id NSPasteboardItem::PropertyList(const String& type) {
    return Send<::id(::id)>(id(), Sel<"propertyListForType:">(), Text(type).Get());
}
framework::Variant NSPasteboardItem::PropertyListForType(const String& type) {
    const ::id self = id();
    // The pool spans both the send and the wrapping, so an autoreleased property list is still
    // alive when the factory takes it.
    return platform::objc::WithPoolIfNone([&] {
        return NSObjectFromNSPtr(Send<::id(::id)>(self, Sel<"propertyListForType:">(), Text(type).Get()), false,
                                 false);
    });
}
bool NSPasteboardItem::SetDataForType(const String& type, const Ref<NSData>& data) {
    // Read in its own statement so that it comes before the check in Required; C++ leaves the
    // evaluation order of arguments open.
    const ::id self = id();
    // The selector wants the content first and the type second, the reverse of this method's
    // parameters.
    return Send<BOOL(::id, ::id)>(self, Sel<"setData:forType:">(), Required(data), Text(type).Get()) != NO;
}
bool NSPasteboardItem::SetPropertyListForType(const String& type, const Ref<NSObject>& plist) {
    const ::id self = id();
    return Send<BOOL(::id, ::id)>(self, Sel<"setPropertyList:forType:">(), Required(plist), Text(type).Get()) != NO;
}
bool NSPasteboardItem::SetStringForType(const String& type, const String& value) {
    return Send<BOOL(::id, ::id)>(id(), Sel<"setString:forType:">(), Text(value).Get(), Text(type).Get()) != NO;
}
String NSPasteboardItem::StringForType(const String& type) {
    return SendString<::id(::id)>(id(), Sel<"stringForType:">(), Text(type).Get());
}
Ref<NSArray> NSPasteboardItem::Types() { return SendWrapped<NSArray, ::id()>(id(), Sel<"types">()); }

}  // namespace Cocoa
