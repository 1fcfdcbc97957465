/*
 * Connects a framework TextArea to the AppKit text view inside it and turns each member into an
 * Objective-C message to that view. The constructor finds the view through TextViewOf and hands it
 * to the NSText base, whose id() the members then send to. Setters unwrap their arguments first,
 * so a Nil that is not allowed throws before anything reaches the view.
 */
#include "cocoa/textsystem/NSTextView.h"

#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/textsystem/NSTextLayout.h"
#include "framework/gui/TextArea.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// The document view of the area's scroll view (its Handle), or nil.
::id TextViewOf(const Ref<framework::TextArea>& area) {
    // Checked before the dereference below; this runs while the base class is being initialised,
    // so a throw here means that no wrapper comes into being.
    if (area.IsNil()) throw framework::NilObjectException("NSTextView: the TextArea is Nil");
    const ::id scrollView = area->Handle();
    // An area without a scroll view is not an error: the constructor then wraps nil.
    if (scrollView == nullptr) return nullptr;
    return platform::objc::WithPoolIfNone([&] { return Send<::id>(scrollView, Sel<"documentView">()); });
}

}  // namespace

// The false says that no ownership is handed over, since the view belongs to its scroll view.
NSTextView::NSTextView(const Ref<framework::TextArea>& area) : NSText(TextViewOf(area), false) {}

void NSTextView::BreakUndoCoalescing() { SendInPool<void>(id(), Sel<"breakUndoCoalescing">()); }
void NSTextView::Complete() { SendInPool<void(::id)>(id(), Sel<"complete:">(), nullptr); }
void NSTextView::StartSpeaking() { SendInPool<void(::id)>(id(), Sel<"startSpeaking:">(), nullptr); }
void NSTextView::StopSpeaking() { SendInPool<void(::id)>(id(), Sel<"stopSpeaking:">(), nullptr); }

Ref<NSColor> NSTextView::BacgroundColor() { return BackgroundColor(); }
void NSTextView::BacgroundColor(const Ref<NSColor>& color) {
    // Unwrapped on a line of its own, so that Nil throws before the message is sent.
    const ::id colour = Required(color);
    SendInPool<void(::id)>(id(), Sel<"setBackgroundColor:">(), colour);
}

Ref<NSArray> NSTextView::SelectedRanges() { return SendRetained<NSArray, ::id>(id(), Sel<"selectedRanges">()); }
void NSTextView::SelectedRanges(const Ref<NSArray>& ranges) {
    const ::id array = Required(ranges);
    SendInPool<void(::id)>(id(), Sel<"setSelectedRanges:">(), array);
}

NSTextView::NSSelectionGranularity NSTextView::SelectionGranularity() {
    // A cast, because braces would reject the narrowing from unsigned to the signed enumeration.
    return static_cast<NSSelectionGranularity>(Send<NSUInteger>(id(), Sel<"selectionGranularity">()));
}
void NSTextView::SelectionGranularity(NSSelectionGranularity granularity) {
    Send<void(NSUInteger)>(id(), Sel<"setSelectionGranularity:">(), static_cast<NSUInteger>(granularity));
}

// The qualified name reaches the base version; an unqualified call would recurse without end.
String NSTextView::StringValue() { return NSText::StringValue(); }

Ref<NSTextContainer> NSTextView::TextContainer() {
    return SendRetained<NSTextContainer, ::id>(id(), Sel<"textContainer">());
}
void NSTextView::TextContainer(const Ref<NSTextContainer>& container) {
    SendInPool<void(::id)>(id(), Sel<"setTextContainer:">(), Optional(container));
}

Ref<NSTextStorage> NSTextView::TextStorage() { return SendRetained<NSTextStorage, ::id>(id(), Sel<"textStorage">()); }

Ref<NSDictionary> NSTextView::TypingAttributes() {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"typingAttributes">());
}
void NSTextView::TypingAttributes(const Ref<NSDictionary>& attributes) {
    const ::id dictionary = Required(attributes);
    SendInPool<void(::id)>(id(), Sel<"setTypingAttributes:">(), dictionary);
}

}  // namespace Cocoa
