/*
 * Connects the parts of AppKit's text layout: a text storage holds the attributed characters, its
 * layout managers arrange them, and each manager fills its text containers in order. Callers join
 * the parts with AddLayoutManager and AddTextContainer, and can follow the links back through
 * LayoutManager and TextStorage. Container indexes are tested here against the native count before
 * an insertion or removal, whereas sizes, points and ranges go to the platform untested. New text
 * storages are built by the attributed string's creation helpers, which receive the storage class
 * to instantiate.
 */
#include "cocoa/textsystem/NSTextLayout.h"

#include <string>

#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/textsystem/NSTextView.h"
#include "framework/core/Exceptions.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

// --- Containers ---

NSTextContainer::NSTextContainer(const NSSize& size)
    : NSObject(NewObject<::id(NSSize)>(CachedClass<"NSTextContainer">(), Sel<"initWithContainerSize:">(), size),
               true) {}

bool NSTextContainer::ContainsPoint(const NSPoint& point) {
    return Send<BOOL(NSPoint)>(id(), Sel<"containsPoint:">(), point) != NO;
}

bool NSTextContainer::IsSimpleRectangularTextContainer() {
    return Send<BOOL>(id(), Sel<"isSimpleRectangularTextContainer">()) != NO;
}

// Asks for the part of the proposed rectangle that a line may use. The last argument is an output:
// the platform writes what is left of the line into the caller's rectangle through its address.
NSRect NSTextContainer::LineFragmentRect(const NSRect& proposed, NSLineSweepDirection sweep,
                                         NSLineMovementDirection movement, NSRect& remaining) {
    // The enumerations go through uint32_t because the braces reject a narrowing conversion, and
    // 32 unsigned bits always fit in NSUInteger.
    return Send<NSRect(NSRect, NSUInteger, NSUInteger, NSRect*)>(
        id(), Sel<"lineFragmentRectForProposedRect:sweepDirection:movementDirection:remainingRect:">(), proposed,
        NSUInteger{static_cast<uint32_t>(sweep)}, NSUInteger{static_cast<uint32_t>(movement)}, &remaining);
}

// Swaps the manager while the platform keeps the surrounding text objects connected. The
// LayoutManager setter changes only the container's own link, which the platform normally does
// itself when a container is added.
void NSTextContainer::ReplaceLayoutManager(const Ref<NSLayoutManager>& manager) {
    SendInPool<void(::id)>(id(), Sel<"replaceLayoutManager:">(), Optional(manager));
}

NSSize NSTextContainer::ContainerSize() { return Send<NSSize>(id(), Sel<"containerSize">()); }
void NSTextContainer::ContainerSize(const NSSize& size) {
    SendInPool<void(NSSize)>(id(), Sel<"setContainerSize:">(), size);
}
bool NSTextContainer::HeightTracksTextView() { return Send<BOOL>(id(), Sel<"heightTracksTextView">()) != NO; }
// While this is on, the container's height follows the text view's, so a height given to
// ContainerSize lasts only until the view is next resized.
void NSTextContainer::HeightTracksTextView(bool value) {
    Send<void(BOOL)>(id(), Sel<"setHeightTracksTextView:">(), value ? YES : NO);
}
Ref<NSLayoutManager> NSTextContainer::LayoutManager() {
    return SendRetained<NSLayoutManager, ::id>(id(), Sel<"layoutManager">());
}
void NSTextContainer::LayoutManager(const Ref<NSLayoutManager>& manager) {
    SendInPool<void(::id)>(id(), Sel<"setLayoutManager:">(), Optional(manager));
}
double NSTextContainer::LineFragmentPadding() { return Send<double>(id(), Sel<"lineFragmentPadding">()); }
void NSTextContainer::LineFragmentPadding(double points) {
    SendInPool<void(double)>(id(), Sel<"setLineFragmentPadding:">(), points);
}
Ref<NSTextView> NSTextContainer::TextView() { return SendRetained<NSTextView, ::id>(id(), Sel<"textView">()); }
void NSTextContainer::TextView(const Ref<NSTextView>& view) {
    // Resolved before the send and through Required, whereas the layout manager setter uses
    // Optional.
    const ::id textView = Required(view);
    SendInPool<void(::id)>(id(), Sel<"setTextView:">(), textView);
}
bool NSTextContainer::WidthTracksTextView() { return Send<BOOL>(id(), Sel<"widthTracksTextView">()) != NO; }
void NSTextContainer::WidthTracksTextView(bool value) {
    Send<void(BOOL)>(id(), Sel<"setWidthTracksTextView:">(), value ? YES : NO);
}

// --- Layout managers ---

NSLayoutManager::NSLayoutManager() : NSObject(NewObject<::id>(CachedClass<"NSLayoutManager">(), Sel<"init">()), true) {}

// Counts inside the pool block, so that the array is still alive when it is asked. A nil array
// counts as 0.
int64_t NSLayoutManager::ContainerCount() {
    return platform::objc::WithPoolIfNone([&] {
        const ::id containers = Send<::id>(id(), Sel<"textContainers">());
        return static_cast<int64_t>(containers == nullptr ? 0 : Send<NSUInteger>(containers, Sel<"count">()));
    });
}

namespace {
// Accepts 0 to last, with last included, so callers choose the upper bound that suits their
// operation. The method name in what opens the exception's message.
void CheckContainerIndex(int64_t index, int64_t last, const char* what) {
    if (index < 0 || index > last) {
        throw framework::OutOfBoundsException(std::string(what) + ": the container index " + std::to_string(index) +
                                              " is outside 0..." + std::to_string(last));
    }
}
}  // namespace

void NSLayoutManager::AddTextContainer(const Ref<NSTextContainer>& container) {
    const ::id textContainer = Required(container);
    SendInPool<void(::id)>(id(), Sel<"addTextContainer:">(), textContainer);
}

void NSLayoutManager::InsertTextContainer(const Ref<NSTextContainer>& container, int64_t index) {
    const ::id textContainer = Required(container);
    // The bound is the count itself, since inserting behind the last container is allowed: with
    // two containers, 0, 1 and 2 pass. This must precede the cast to unsigned, which would turn -1
    // into a huge index.
    CheckContainerIndex(index, ContainerCount(), "NSLayoutManager.InsertTextContainer");
    // GNUstep takes the index as an unsigned int.
    SendInPool<void(::id, unsigned)>(id(), Sel<"insertTextContainer:atIndex:">(), textContainer,
                                     static_cast<unsigned>(index));
}

void NSLayoutManager::RemoveTextContainer(int64_t index) {
    // Only existing containers can go, so the bound is one less than for insertion: with two, 0
    // and 1 pass. With none, last is -1 and every index is refused.
    CheckContainerIndex(index, ContainerCount() - 1, "NSLayoutManager.RemoveTextContainer");
    SendInPool<void(unsigned)>(id(), Sel<"removeTextContainerAtIndex:">(), static_cast<unsigned>(index));
}

// Moves the manager to another storage by the platform's own message, which also takes the other
// managers of the old storage along.
void NSLayoutManager::ReplaceTextStorage(const Ref<NSTextStorage>& storage) {
    const ::id textStorage = Required(storage);
    SendInPool<void(::id)>(id(), Sel<"replaceTextStorage:">(), textStorage);
}

bool NSLayoutManager::ShowsControlCharacters() { return Send<BOOL>(id(), Sel<"showsControlCharacters">()) != NO; }
void NSLayoutManager::ShowsControlCharacters(bool value) {
    Send<void(BOOL)>(id(), Sel<"setShowsControlCharacters:">(), value ? YES : NO);
}
bool NSLayoutManager::ShowsInvisibleCharacters() {
    return Send<BOOL>(id(), Sel<"showsInvisibleCharacters">()) != NO;
}
void NSLayoutManager::ShowsInvisibleCharacters(bool value) {
    Send<void(BOOL)>(id(), Sel<"setShowsInvisibleCharacters:">(), value ? YES : NO);
}
Ref<NSArray> NSLayoutManager::TextContainers() { return SendRetained<NSArray, ::id>(id(), Sel<"textContainers">()); }
Ref<NSTextStorage> NSLayoutManager::TextStorage() {
    return SendRetained<NSTextStorage, ::id>(id(), Sel<"textStorage">());
}

// --- Text storage ---

namespace {
// Passed to each creation helper below, so that the native object is a text storage and not a
// plain attributed string.
Class StorageClass() { return CachedClass<"NSTextStorage">(); }
}  // namespace

NSTextStorage::NSTextStorage() : NSMutableAttributedString(NewObject<::id>(StorageClass(), Sel<"init">()), true) {}

// The Core Foundation string is first wrapped as an NSAttributedString, then handled as in the
// next constructor. The temporary wrapper lives until the base is constructed.
NSTextStorage::NSTextStorage(const Ref<CoreFoundation::CFAttributedString>& cfString)
    : NSMutableAttributedString(NewWithAttributedString(StorageClass(), framework::New<NSAttributedString>(cfString)),
                                true) {}

NSTextStorage::NSTextStorage(const Ref<NSAttributedString>& other)
    : NSMutableAttributedString(NewWithAttributedString(StorageClass(), other), true) {}

// The last two parameters are non-const references handed straight on, so the helper can set the
// caller's document attributes and error.
NSTextStorage::NSTextStorage(const Ref<NSData>& data, const Ref<NSDictionary>& options,
                             Ref<NSDictionary>& documentAttributes, Ref<NSError>& error)
    : NSMutableAttributedString(NewWithData(StorageClass(), data, options, documentAttributes, error), true) {}

NSTextStorage::NSTextStorage(const String& text)
    : NSMutableAttributedString(NewWithString(StorageClass(), text), true) {}

NSTextStorage::NSTextStorage(const String& text, const Ref<NSDictionary>& attributes)
    : NSMutableAttributedString(NewWithString(StorageClass(), text, attributes), true) {}

void NSTextStorage::AddLayoutManager(const Ref<NSLayoutManager>& manager) {
    const ::id layoutManager = Required(manager);
    SendInPool<void(::id)>(id(), Sel<"addLayoutManager:">(), layoutManager);
}

// Matters when FixesAttributesLazily is true: the platform then postpones repairs such as font
// substitution until a range is needed.
void NSTextStorage::EnsureAttributesAreFixedInRange(const NSRange& range) {
    SendInPool<void(NSRange)>(id(), Sel<"ensureAttributesAreFixedInRange:">(), range);
}

// Detaches the manager from this storage; the characters and their attributes are not affected.
void NSTextStorage::RemoveLayoutManager(const Ref<NSLayoutManager>& manager) {
    const ::id layoutManager = Required(manager);
    SendInPool<void(::id)>(id(), Sel<"removeLayoutManager:">(), layoutManager);
}

NSRange NSTextStorage::EditedRange() { return Send<NSRange>(id(), Sel<"editedRange">()); }
bool NSTextStorage::FixesAttributesLazily() { return Send<BOOL>(id(), Sel<"fixesAttributesLazily">()) != NO; }
Ref<NSArray> NSTextStorage::LayoutManagers() { return SendRetained<NSArray, ::id>(id(), Sel<"layoutManagers">()); }

}  // namespace Cocoa
