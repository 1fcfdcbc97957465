/*
 * Forwards paragraph style, text list and text attachment calls to the platform objects behind the
 * wrappers. The list and attachment constructors create their platform object and own it; the
 * other members each send one message to the object that id() gives. Values are held by the
 * platform object, not cached here, so a getter asks again on every call.
 */
#include "cocoa/textsystem/NSParagraphStyle.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/system/NSFileWrapper.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {
// Both registrations run as these constants are initialised, with the program's other statics; the
// bool results are only discarded in Default.
const bool kParagraphStyleRegistered = RegisterWrapper<NSParagraphStyle>("NSParagraphStyle");
const bool kMutableParagraphStyleRegistered = RegisterWrapper<NSMutableParagraphStyle>("NSMutableParagraphStyle");
}  // namespace

Ref<NSParagraphStyle> NSParagraphStyle::Default() {
    (void)kParagraphStyleRegistered;
    (void)kMutableParagraphStyleRegistered;
    // The message goes to the class itself, since no instance exists yet; the answer comes back in
    // a retained wrapper.
    return SendRetained<NSParagraphStyle, ::id>(NSClassFromString(String("NSParagraphStyle")),
                                                 Sel<"defaultParagraphStyle">());
}

int64_t NSParagraphStyle::LineBreakMode() { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"lineBreakMode">())); }

void NSMutableParagraphStyle::LineBreakMode(int64_t value) {
    // The types given to Send have to match the platform method's own, because the call is made
    // with exactly that signature; hence the cast to unsigned here and back to signed in the
    // getter.
    Send<void(NSUInteger)>(id(), Sel<"setLineBreakMode:">(), static_cast<NSUInteger>(value));
}

// --- Text lists ---

NSTextList::NSTextList(const String& format, uint32_t options)
    : NSObject(NewObject<::id(::id, unsigned)>(CachedClass<"NSTextList">(), Sel<"initWithMarkerFormat:options:">(),
                                                 Text(format).Get(), options),
               true) {}

String NSTextList::Marker(int64_t itemNumber) {
    // GNUstep takes the item number as an int.
    return SendString<::id(int)>(id(), Sel<"markerForItemNumber:">(), static_cast<int>(itemNumber));
}

uint32_t NSTextList::ListOptions() { return Send<unsigned>(id(), Sel<"listOptions">()); }

String NSTextList::MarkerFormat() { return SendString<::id>(id(), Sel<"markerFormat">()); }

int64_t NSTextList::StartingItemNumber() { return Send<NSInteger>(id(), Sel<"startingItemNumber">()); }

void NSTextList::StartingItemNumber(int64_t value) {
    Send<void(NSInteger)>(id(), Sel<"setStartingItemNumber:">(), value);
}

// --- Attachments ---

NSTextAttachment::NSTextAttachment(const Ref<NSFileWrapper>& fileWrapper)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSTextAttachment">(), Sel<"initWithFileWrapper:">(),
                                     Required(fileWrapper)),
               true) {}

// Uses plain Send, so the cell comes back as a bare pointer, neither wrapped nor retained, unlike
// the file wrapper below. A caller that keeps it must retain it.
void* NSTextAttachment::AttachmentCell() { return Send<::id>(id(), Sel<"attachmentCell">()); }

void NSTextAttachment::AttachmentCell(void* cell) {
    // The cast is unchecked: `cell` must point to an Objective-C object or be null.
    Send<void(::id)>(id(), Sel<"setAttachmentCell:">(), static_cast<::id>(cell));
}

Ref<NSFileWrapper> NSTextAttachment::FileWrapper() {
    return SendRetained<NSFileWrapper, ::id>(id(), Sel<"fileWrapper">());
}

void NSTextAttachment::FileWrapper(const Ref<NSFileWrapper>& wrapper) {
    Send<void(::id)>(id(), Sel<"setFileWrapper:">(), Optional(wrapper));
}

}  // namespace Cocoa
