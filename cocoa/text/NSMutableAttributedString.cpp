/*
 * Edits platform attributed strings through a wrapper that holds one mutable platform object. The
 * constructors make that object and hand it to the base class. The editing members follow one
 * pattern: the arguments are unwrapped and the range or index is checked, and then a single
 * message changes the string in place. The bold and italic pseudo names leave that pattern, since
 * they read the current font, have it converted and write it back. The flag isEditing_ ties
 * BeginEditing, EndEditing, FixAttributes and Script together, so that a nested step joins an open
 * bracket instead of opening another.
 */
#include "cocoa/text/NSMutableAttributedString.h"

#include "framework/core/Immortal.h"
#include "platform/objc/Runtime.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/text/NSString.h"
#include "cocoa/text/TextArguments.h"
#include "framework/core/Exceptions.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

Class MutableClass() { return CachedClass<"NSMutableAttributedString">(); }

// AppKit's font trait masks (a 4-byte type there).
using FontTraitMask = unsigned;
constexpr FontTraitMask kItalicTrait = 1;
constexpr FontTraitMask kBoldTrait = 2;

// A fresh mutable string with the CoreFoundation string's content: the CF
// object itself may be immutable.
::id MutableOf(const Ref<CoreFoundation::CFAttributedString>& cfString) {
    // The wrapper is held in a local so that its platform object stays alive while the new string
    // copies from it.
    const Ref<NSAttributedString> plain = framework::New<NSAttributedString>(cfString);
    return NewObject<::id(::id)>(MutableClass(), Sel<"initWithAttributedString:">(), plain->id());
}

// The platform object for an attribute value: a wrapper is itself, any
// other value goes through the object factory's conversion (which raises
// TypeMismatchException for a kind it does not know); nil when the value
// has no platform object. The reference is the caller's: a converted
// value's wrapper goes when this returns.
platform::objc::StrongId AttributeValue(const framework::Variant& value) {
    // Two steps, because an object value need not be a platform wrapper: one of another class
    // leaves the cast Nil and falls through to the factory, just as numbers and text do.
    Ref<NSObject> wrapper;
    if (value.Type() == framework::VariantTypes::Object) wrapper = value.ObjectValue().As<NSObject>();
    if (wrapper.IsNil()) wrapper = NSObjectFromVariant(value).ObjectValue<NSObject>();
    // Retained here because a wrapper made by the factory dies with this scope; without the extra
    // reference the caller would get a dangling object.
    return platform::objc::StrongId::Retain(wrapper.IsNil() ? nullptr : wrapper->id());
}

}  // namespace

// The true passed to the base says that the reference from the fresh init belongs to the wrapper.
// The other constructors below hand over their new objects in the same way.
NSMutableAttributedString::NSMutableAttributedString()
    : NSAttributedString(NewObject<::id>(MutableClass(), Sel<"init">()), true) {}

NSMutableAttributedString::NSMutableAttributedString(const Ref<CoreFoundation::CFAttributedString>& cfString)
    : NSAttributedString(MutableOf(cfString), true) {}

NSMutableAttributedString::NSMutableAttributedString(const Ref<NSAttributedString>& other)
    : NSAttributedString(NewWithAttributedString(MutableClass(), other), true) {}

NSMutableAttributedString::NSMutableAttributedString(const Ref<NSData>& data, const Ref<NSDictionary>& options,
                                                     Ref<NSDictionary>& documentAttributes, Ref<NSError>& error)
    : NSAttributedString(NewWithData(MutableClass(), data, options, documentAttributes, error), true) {}

NSMutableAttributedString::NSMutableAttributedString(const String& text)
    : NSAttributedString(NewWithString(MutableClass(), text), true) {}

NSMutableAttributedString::NSMutableAttributedString(const String& text, const Ref<NSDictionary>& attributes)
    : NSAttributedString(NewWithString(MutableClass(), text, attributes), true) {}

NSRange NSMutableAttributedString::WholeIfEmpty(const NSRange& range) const {
    // One length send for both the whole range and the check: edits run in
    // loops of thousands.
    const auto length = static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">()));
    // The location of an empty range is dropped, not checked. In a string of 12 units {5, 0}
    // becomes {0, 12}, while {5, 3} stays as it is. In an empty string the result is still {0, 0},
    // so callers must cope with a range that covers nothing.
    const NSRange whole = range.length == 0 ? NSRange{0, length} : range;
    text::CheckRange(whole, length);
    return whole;
}

// Resolves the range, converts the value, then branches on the name: the two pseudo names go to
// AddFontTrait and use only the name, other names set the converted value under their key.
bool NSMutableAttributedString::AddAttribute(const String& name, const framework::Variant& value,
                                             const NSRange& range) {
    const NSRange whole = WholeIfEmpty(range);
    // Converted first, whatever the name: a value the factory refuses raises
    // for the pseudo names too.
    const platform::objc::StrongId object = AttributeValue(value);
    static const framework::Immortal<String> bold("hostbind_Bold");
    static const framework::Immortal<String> italic("hostbind_Italic");
    if (name == bold.Get()) return AddFontTrait(whole, kBoldTrait);
    if (name == italic.Get()) return AddFontTrait(whole, kItalicTrait);
    // Tested after the pseudo names, so these accept a value that converts to nothing; for a real
    // attribute nil must not reach the platform, which refuses it.
    if (object.Get() == nullptr) throw framework::NilObjectException("AddAttribute: the value has no platform object");
    const platform::objc::StrongId key = text::TextArg(AttributeKey(name));
    SendInPool<void(::id, ::id, NSRange)>(id(), Sel<"addAttribute:value:range:">(), key.Get(), object.Get(), whole);
    return true;
}

// Expects a range that has been through WholeIfEmpty. The work is one read at the first character,
// one conversion and one write, all on the raw platform objects.
bool NSMutableAttributedString::AddFontTrait(const NSRange& range, uint64_t trait) {
    // A checked range with characters in it starts before the end, so this catches the empty
    // string, where there is no character to read a font from.
    if (range.location >= static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">()))) return false;
    // The font key's platform text, made once: the pseudo names run in loops
    // of thousands, and the font is read raw (no wrapper of it is needed).
    static const ::id fontKey = text::TextArg(AttributeKey("NSFontAttributeName")).Detach();
    // Both fonts come back without a reference for the caller, so the read, the conversion and the
    // write share one pool scope.
    return platform::objc::WithPoolIfNone([&] {
        const ::id font = Send<::id(::id, NSUInteger, NSRange*)>(id(), Sel<"attribute:atIndex:effectiveRange:">(),
                                                                 fontKey, static_cast<NSUInteger>(range.location),
                                                                 nullptr);
        if (font == nullptr) return false;
        // Fonts are AppKit's: a value is one when AppKit is in the program
        // and the value is of its font class.
        const Class fontClass = objc_getClass("NSFont");
        // The class is looked up by name at run time, and the test guards the conversion below:
        // any object can be stored under the font key, but the font manager expects a font.
        if (fontClass == nullptr || Send<BOOL(Class)>(font, Sel<"isKindOfClass:">(), fontClass) == NO) {
            throw framework::IllegalCastException("The font attribute at the location is not an NSFont");
        }
        const ::id manager = Send<::id>(objc_getClass("NSFontManager"), Sel<"sharedFontManager">());
        if (manager == nullptr) throw framework::NilObjectException("There is no shared font manager");
        const ::id converted = Send<::id(::id, FontTraitMask)>(manager, Sel<"convertFont:toHaveTrait:">(), font,
                                                               static_cast<FontTraitMask>(trait));
        if (converted == nullptr) return false;
        // The one converted font covers the whole range. If units 0 to 4 use one family and 5 to 9
        // another, asking for bold over {0, 10} leaves all ten in the bold face of the first.
        Send<void(::id, ::id, NSRange)>(id(), Sel<"addAttribute:value:range:">(), fontKey, converted, range);
        return true;
    });
}

void NSMutableAttributedString::AppendAttributedString(const Ref<NSAttributedString>& other) {
    const ::id appended = Required(other);
    SendInPool<void(::id)>(id(), Sel<"appendAttributedString:">(), appended);
}

void NSMutableAttributedString::BeginEditing() {
    // Repeated calls do not nest: two in a row send one beginEditing and are closed by a single
    // EndEditing.
    if (isEditing_) return;
    SendInPool<void>(id(), Sel<"beginEditing">());
    isEditing_ = true;
}

void NSMutableAttributedString::DeleteCharactersInRange(const NSRange& range) {
    CheckRange(range);
    SendInPool<void(NSRange)>(id(), Sel<"deleteCharactersInRange:">(), range);
}

void NSMutableAttributedString::EndEditing() {
    SendInPool<void>(id(), Sel<"endEditing">());
    isEditing_ = false;
}

void NSMutableAttributedString::FixAttributes(const NSRange& range) {
    const NSRange whole = WholeIfEmpty(range);
    // Inside a bracket that is already open, the fix is sent alone, so the caller decides when the
    // edit ends; otherwise the call is wrapped in a bracket of its own.
    if (isEditing_) {
        SendInPool<void(NSRange)>(id(), Sel<"fixAttributesInRange:">(), whole);
        return;
    }
    BeginEditing();
    SendInPool<void(NSRange)>(id(), Sel<"fixAttributesInRange:">(), whole);
    EndEditing();
}

void NSMutableAttributedString::InsertAttributedString(const Ref<NSAttributedString>& other, int64_t index) {
    const ::id inserted = Required(other);
    CheckIndex(index, true);
    SendInPool<void(::id, NSUInteger)>(id(), Sel<"insertAttributedString:atIndex:">(), inserted,
                                       static_cast<NSUInteger>(index));
}

// The pseudo names get no special treatment here, so they do not take a bold or italic trait back.
// The answer is true even when the attribute was not set in the range.
bool NSMutableAttributedString::RemoveAttribute(const String& name, const NSRange& range) {
    const NSRange whole = WholeIfEmpty(range);
    const platform::objc::StrongId key = text::TextArg(AttributeKey(name));
    SendInPool<void(::id, NSRange)>(id(), Sel<"removeAttribute:range:">(), key.Get(), whole);
    return true;
}

// An empty range is not widened to the whole string here: {4, 0} replaces nothing and inserts the
// text before unit 4.
void NSMutableAttributedString::ReplaceCharactersInRange(const NSRange& range, const Ref<NSAttributedString>& other) {
    const ::id replacement = Required(other);
    CheckRange(range);
    SendInPool<void(NSRange, ::id)>(id(), Sel<"replaceCharactersInRange:withAttributedString:">(), range, replacement);
}

void NSMutableAttributedString::ReplaceCharactersInRange(const NSRange& range, const Ref<NSString>& text) {
    const ::id replacement = Required(text);
    CheckRange(range);
    SendInPool<void(NSRange, ::id)>(id(), Sel<"replaceCharactersInRange:withString:">(), range, replacement);
}

void NSMutableAttributedString::SetAttributedString(const Ref<NSAttributedString>& other) {
    const ::id replacement = Required(other);
    SendInPool<void(::id)>(id(), Sel<"setAttributedString:">(), replacement);
}

// Unlike AddAttribute, this drops the attributes the range had and puts the dictionary's in their
// place. An empty range is taken literally and touches no characters.
void NSMutableAttributedString::SetAttributes(const Ref<NSDictionary>& attributes, const NSRange& range) {
    const ::id dictionary = Required(attributes);
    CheckRange(range);
    SendInPool<void(::id, NSRange)>(id(), Sel<"setAttributes:range:">(), dictionary, range);
}

void NSMutableAttributedString::Script(SEL message, const NSRange& range) {
    const NSRange whole = WholeIfEmpty(range);
    // Remembers whether this call opened the bracket, so that a bracket opened by the caller is
    // still open on return.
    const bool opened = !isEditing_;
    if (opened) BeginEditing();
    SendInPool<void(NSRange)>(id(), message, whole);
    // Must come while the bracket is open: FixAttributes then sees isEditing_ set and adds no
    // second one. Passing the resolved range is harmless, since a range with a length goes through
    // WholeIfEmpty unchanged.
    FixAttributes(whole);
    if (opened) EndEditing();
}

void NSMutableAttributedString::Subscript(const NSRange& range) { Script(Sel<"subscriptRange:">(), range); }
void NSMutableAttributedString::Superscript(const NSRange& range) { Script(Sel<"superscriptRange:">(), range); }
void NSMutableAttributedString::Unscript(const NSRange& range) { Script(Sel<"unscriptRange:">(), range); }

Ref<NSMutableString> NSMutableAttributedString::MutableString() {
    return SendRetained<NSMutableString, ::id>(id(), Sel<"mutableString">());
}

}  // namespace Cocoa
