/*
 * Makes attributed strings from text and documents, answers queries on them, writes them out as
 * document data and hands out AppKit's attribute keys, by sending Objective-C messages to the
 * wrapped object. Init messages run through NewObject or ReadDocument, whose owned results go to a
 * constructor or through Adopted. Queries that take an index check it first against the current
 * length, and a failed check raises before the message is sent. Out ranges, dictionaries and
 * errors are the caller's own variables, written in place. Keys come by two routes: AttributeKey
 * yields texts, ResolveSymbol yields addresses.
 */
#include "cocoa/text/NSAttributedString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "cocoa/text/NSString.h"
#include "cocoa/text/TextArguments.h"
#include "corefoundation/CFBundle.h"
#include "corefoundation/CFString.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"
#include "platform/objc/TypeEncoding.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// AppKit's string-drawing options are a C enumeration (4 bytes).
using DrawingOptions = int;

// Given to the init helpers by the constructors and Create functions, which therefore allocate the
// immutable class; a maker for another class calls the NewWith functions with its own.
Class PlainClass() { return CachedClass<"NSAttributedString">(); }

// Completions of ours written in C++ over the platform's range type are sent
// with their very signature: a call through a pointer of another function
// type is undefined, even for a twin layout.
platform::objc::RangeValue PlatformRange(const NSRange& range) {
    // The fields are signed in NSRange and unsigned here, and the casts keep the bit pattern: with
    // 64-bit integers a location of -1 becomes 18446744073709551615, and the cast back in GetURL
    // gives -1 again.
    return {static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length)};
}

// For the result of an init message, which is already owned: the wrapper is made with ownership
// true, so that one reference passes to it. A nil answer becomes Nil instead of a wrapper of nil,
// which is how a failed read shows in the Create functions.
Ref<NSAttributedString> Adopted(::id object) {
    return object == nullptr ? Ref<NSAttributedString>() : framework::New<NSAttributedString>(object, true);
}

// An init message sent to a new object of `cls`, whose last arguments are
// the document-attributes location (when `attributes` is given; else nil)
// and, with `kErrorSlot`, the error location (nil without `error`). The
// attributes location starts with the caller's dictionary, the error
// location nil; what the platform leaves there reaches the caller's
// variables, attributes first. Answers the owned object, or nil.
template <bool kErrorSlot, class... A>
::id ReadDocument(Class cls, SEL init, Ref<NSDictionary>* attributes, Ref<NSError>* error, A... args) {
    // The attributes and the error that the platform hands back are autoreleased, so they have to
    // be wrapped inside this block, before the pool drains. The answer of an init message is owned
    // and outlives the pool, so it can leave as a bare pointer for Adopted or a constructor to
    // take over.
    return platform::objc::WithPoolIfNone([&] {
        ::id attributesSlot = attributes != nullptr ? Optional(*attributes) : nullptr;
        ::id failure = nullptr;
        ::id* const attributesLocation = attributes != nullptr ? &attributesSlot : nullptr;
        ::id answer = nullptr;
        // Chosen at compile time because the two forms differ in the message's signature:
        // kErrorSlot must be true exactly when the selector ends in "error:", or the call would
        // pass one pointer too many or too few.
        if constexpr (kErrorSlot) {
            answer = Send<::id(A..., ::id*, ::id*)>(NSObject::Allocate(cls), init, args..., attributesLocation,
                                                    error != nullptr ? &failure : nullptr);
        } else {
            answer = Send<::id(A..., ::id*)>(NSObject::Allocate(cls), init, args..., attributesLocation);
        }
        // A nil slot leaves the caller's dictionary as it was, so an earlier value can outlast a
        // failed read. A slot the platform did not touch still holds the incoming object, which
        // then gets a new wrapper.
        if (attributes != nullptr && attributesSlot != nullptr) {
            *attributes = framework::New<NSDictionary>(attributesSlot, false);
        }
        // No test of `error` is needed here: the address of `failure` is sent only when `error` is
        // given, so without it `failure` stays nil.
        if (failure != nullptr) *error = framework::New<NSError>(failure, false);
        return answer;
    });
}

// A send whose last argument is an error location that starts nil; an error
// handed back replaces the caller's, none leaves it as it was.
template <class W, class... A>
Ref<W> SendRetainedWithError(Ref<NSError>& error, ::id receiver, SEL selector, A... args) {
    // Both the error and the answer are wrapped inside the pool, since either may be autoreleased
    // and would be gone once it drains.
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        // The signature follows the deduced types of `args`, which is why Data and FileWrapper
        // convert their NSRange with PlatformRange first: the message then carries the platform's
        // own range type.
        const ::id answer = Send<::id(A..., ::id*)>(receiver, selector, args..., &failure);
        if (failure != nullptr) error = framework::New<NSError>(failure, false);
        return WrapRetained<W>(answer);
    });
}

// AppKit's character attribute names: a name of this list, in any letter
// case, reads under the platform's constant of that exact spelling.
constexpr std::array<const char*, 27> kCharacterAttributeNames = {
    "NSAttachmentAttributeName",          "NSBackgroundColorAttributeName",
    "NSBaselineOffsetAttributeName",      "NSCharacterShapeAttributeName",
    "NSCursorAttributeName",              "NSExpansionAttributeName",
    "NSFontAttributeName",                "NSForegroundColorAttributeName",
    "NSGlyphInfoAttributeName",           "NSKernAttributeName",
    "NSLigatureAttributeName",            "NSLinkAttributeName",
    "NSMarkedClauseSegmentAttributeName", "NSObliquenessAttributeName",
    "NSParagraphStyleAttributeName",      "NSShadowAttributeName",
    "NSSpellingStateAttributeName",       "NSStrikethroughColorAttributeName",
    "NSStrikethroughStyleAttributeName",  "NSStrokeColorAttributeName",
    "NSStrokeWidthAttributeName",         "NSSuperscriptAttributeName",
    "NSToolTipAttributeName",             "NSUnderlineColorAttributeName",
    "NSUnderlineStyleAttributeName",      "NSVerticalGlyphFormAttributeName",
    "NSWritingDirectionAttributeName",
};

// Both sides of the comparison in AttributeKey pass through here: "NSFontAttributeName" and
// "nsFontAttributeNAME" both become "nsfontattributename". The lambda takes an unsigned char
// because tolower is undefined for negative values other than EOF, which a UTF-8 byte above 127
// would be in a signed char.
std::string Folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The folded names with the platform's texts, "" for a name that no loaded
// framework exports; looked up once per process.
const std::vector<std::pair<std::string, String>>& CharacterAttributeKeys() {
    // A function-local static is initialised once even when several threads arrive together. A
    // name whose framework is not loaded at that first call keeps its empty text from then on, so
    // the frameworks should be loaded before the first key is asked for.
    static const framework::Immortal<std::vector<std::pair<std::string, String>>> keys([] {
        std::vector<std::pair<std::string, String>> resolved;
        for (const char* name : kCharacterAttributeNames) resolved.emplace_back(Folded(name), StringConstant(name));
        return resolved;
    }());
    return keys.Get();
}

}  // namespace

// --- Making ---

::id NSAttributedString::NewWithAttributedString(Class cls, const Ref<NSAttributedString>& other) {
    // The class is a parameter so that the same init message can serve a class other than
    // PlainClass(), which the constructors below pass. A Nil `other` goes out as nil.
    return NewObject<::id(::id)>(cls, Sel<"initWithAttributedString:">(), Optional(other));
}

::id NSAttributedString::NewWithData(Class cls, const Ref<NSData>& data, const Ref<NSDictionary>& options,
                                     Ref<NSDictionary>& documentAttributes, Ref<NSError>& error) {
    // The true selects the form with an error location, in which this selector ends. Both
    // locations lead to the caller's variables, so they are already filled when the new object
    // comes back. Nil data or options are sent as nil.
    return ReadDocument<true>(cls, Sel<"initWithData:options:documentAttributes:error:">(), &documentAttributes, &error,
                              Optional(data), Optional(options));
}

::id NSAttributedString::NewWithString(Class cls, const String& text) {
    // The TextArg temporary lives to the end of the full expression, so the platform string it
    // holds stays valid throughout the send.
    return NewObject<::id(::id)>(cls, Sel<"initWithString:">(), text::TextArg(text).Get());
}

::id NSAttributedString::NewWithString(Class cls, const String& text, const Ref<NSDictionary>& attributes) {
    // Taken before NewObject runs, so Nil attributes raise NilObjectException before an object has
    // been allocated.
    const ::id dictionary = Required(attributes);
    return NewObject<::id(::id, ::id)>(cls, Sel<"initWithString:attributes:">(), text::TextArg(text).Get(),
                                       dictionary);
}

namespace {

::id RetainedReference(const Ref<CoreFoundation::CFAttributedString>& cfString) {
    // Has to precede the use of the reference, and runs inside the base initialiser, so a Nil
    // argument raises before there is a wrapper. CFAttributedString and NSAttributedString are
    // toll-free bridged, which is why the CoreFoundation pointer can serve as the object itself.
    if (cfString.IsNil()) throw framework::NilObjectException("NSAttributedString: the CoreFoundation attributed string is Nil");
    return static_cast<::id>(cfString->Reference());
}

}  // namespace

// Wraps the same object, not a copy. Ownership is false because the reference still belongs to
// `cfString`, whereas the constructors below take over a new object.
NSAttributedString::NSAttributedString(const Ref<CoreFoundation::CFAttributedString>& cfString)
    : NSObject(RetainedReference(cfString), false) {}

NSAttributedString::NSAttributedString(const Ref<NSAttributedString>& other)
    : NSObject(NewWithAttributedString(PlainClass(), other), true) {}

// `documentAttributes` and `error` are filled while the base initialiser runs. A nil answer goes
// to the NSObject constructor as it is, with no Adopted to turn it into Nil, so `error` is the
// place to look for a failed read.
NSAttributedString::NSAttributedString(const Ref<NSData>& data, const Ref<NSDictionary>& options,
                                       Ref<NSDictionary>& documentAttributes, Ref<NSError>& error)
    : NSObject(NewWithData(PlainClass(), data, options, documentAttributes, error), true) {}

NSAttributedString::NSAttributedString(const String& text) : NSObject(NewWithString(PlainClass(), text), true) {}

NSAttributedString::NSAttributedString(const String& text, const Ref<NSDictionary>& attributes)
    : NSObject(NewWithString(PlainClass(), text, attributes), true) {}

// --- Readers ---

Ref<NSAttributedString> NSAttributedString::CreateFromAttachment(const Ref<NSObject>& attachment) {
    // A class method of this kind answers an autoreleased object, so the result goes through
    // SendRetained. Adopted would take over a reference that is not ours and lead to one release
    // too many.
    return SendRetained<NSAttributedString, ::id(::id)>(PlainClass(), Sel<"attributedStringWithAttachment:">(),
                                                        Optional(attachment));
}

Ref<NSAttributedString> NSAttributedString::CreateFromDocFormat(const Ref<NSData>& data,
                                                                Ref<NSDictionary>& documentAttributes) {
    // This init message has no error location, hence the false and the null error: the one sign of
    // a failure is the Nil that Adopted makes of a nil answer.
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithDocFormat:documentAttributes:">(),
                                       &documentAttributes, nullptr, Optional(data)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromFile(const Ref<framework::FolderItem>& file,
                                                           Ref<NSDictionary>& documentAttributes) {
    // A Nil file ends here, before a message is sent, and `documentAttributes` keeps its value.
    if (file.IsNil()) return Ref<NSAttributedString>();
    // Held in a named StrongId so that the path string stays alive until ReadDocument has
    // returned.
    const platform::objc::StrongId path = PathOf(file);
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithPath:documentAttributes:">(), &documentAttributes,
                                       nullptr, path.Get()));
}

Ref<NSAttributedString> NSAttributedString::CreateFromHTML(const Ref<NSData>& data,
                                                           Ref<NSDictionary>& documentAttributes) {
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithHTML:documentAttributes:">(), &documentAttributes,
                                       nullptr, Optional(data)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromHTML(const Ref<NSData>& data, const Ref<NSDictionary>& options,
                                                           Ref<NSDictionary>& documentAttributes) {
    // The values follow the selector's order, data and then options; ReadDocument appends the
    // attributes location after them, which fits because "documentAttributes:" comes last.
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithHTML:options:documentAttributes:">(),
                                       &documentAttributes, nullptr, Optional(data), Optional(options)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromHTML(const Ref<NSData>& data, const Ref<NSURL>& baseURL) {
    // Without an out dictionary, Nil data raises NilObjectException; the HTML overloads with
    // `documentAttributes` send nil instead. The NSData forms of CreateFromRTF and CreateFromRTFD
    // are split the same way.
    const ::id bytes = Required(data);
    const ::id base = Optional(baseURL);
    // A missing base, be it Nil or a wrapper of nil, selects the shorter message, so this overload
    // never sends a nil base URL.
    if (base == nullptr) {
        return Adopted(
            ReadDocument<false>(PlainClass(), Sel<"initWithHTML:documentAttributes:">(), nullptr, nullptr, bytes));
    }
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithHTML:baseURL:documentAttributes:">(), nullptr,
                                       nullptr, bytes, base));
}

Ref<NSAttributedString> NSAttributedString::CreateFromHTML(const Ref<NSData>& data, const Ref<NSURL>& baseURL,
                                                           Ref<NSDictionary>& documentAttributes) {
    // In contrast to the overload above, the "baseURL:" message is used here even without a base:
    // a Nil `baseURL` travels as nil.
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithHTML:baseURL:documentAttributes:">(),
                                       &documentAttributes, nullptr, Optional(data), Optional(baseURL)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromRTF(const Ref<NSData>& data) {
    const ::id bytes = Required(data);
    // The null attributes argument makes ReadDocument send nil as the location, which tells the
    // platform that no document attributes are wanted.
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithRTF:documentAttributes:">(), nullptr, nullptr, bytes));
}

Ref<NSAttributedString> NSAttributedString::CreateFromRTF(const Ref<NSData>& data,
                                                          Ref<NSDictionary>& documentAttributes) {
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithRTF:documentAttributes:">(), &documentAttributes,
                                       nullptr, Optional(data)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromRTFD(const Ref<NSData>& data) {
    const ::id bytes = Required(data);
    return Adopted(
        ReadDocument<false>(PlainClass(), Sel<"initWithRTFD:documentAttributes:">(), nullptr, nullptr, bytes));
}

Ref<NSAttributedString> NSAttributedString::CreateFromRTFD(const Ref<NSData>& data,
                                                           Ref<NSDictionary>& documentAttributes) {
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithRTFD:documentAttributes:">(), &documentAttributes,
                                       nullptr, Optional(data)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromRTFD(const Ref<NSFileWrapper>& wrapper,
                                                           Ref<NSDictionary>& documentAttributes) {
    // A file wrapper stands for an RTFD directory with its attachments, whereas the NSData
    // overloads take the same content flattened into one block of bytes.
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithRTFDFileWrapper:documentAttributes:">(),
                                       &documentAttributes, nullptr, Optional(wrapper)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromString_NoAttributes(const String& text) {
    // Goes through the public constructor, so here no Adopted turns a nil answer into Nil.
    return framework::New<NSAttributedString>(text);
}

Ref<NSAttributedString> NSAttributedString::CreateFromString_WithAttributes(const String& text,
                                                                            const Ref<NSDictionary>& attributes) {
    // Nil attributes raise NilObjectException from NewWithString; text without attributes is made
    // by the _NoAttributes form.
    return framework::New<NSAttributedString>(text, attributes);
}

Ref<NSAttributedString> NSAttributedString::CreateFromURL(const Ref<NSURL>& url,
                                                          Ref<NSDictionary>& documentAttributes) {
    return Adopted(ReadDocument<false>(PlainClass(), Sel<"initWithURL:documentAttributes:">(), &documentAttributes,
                                       nullptr, Optional(url)));
}

Ref<NSAttributedString> NSAttributedString::CreateFromURL(const Ref<NSURL>& url, const Ref<NSDictionary>& options,
                                                          Ref<NSDictionary>& documentAttributes) {
    // The selector ends in "error:", so the error form must be used although this function reports
    // none: the null error makes ReadDocument send nil there, and a failed read comes back just as
    // Nil.
    return Adopted(ReadDocument<true>(PlainClass(), Sel<"initWithURL:options:documentAttributes:error:">(),
                                      &documentAttributes, nullptr, Optional(url), Optional(options)));
}

// --- The key rule and the checks ---

String NSAttributedString::AttributeKey(const String& name) {
    // `name` may be a known constant's name in any letter case, or a key's own text.
    // "nsfontattributename" matches a folded entry and gives the text of the platform's constant,
    // "NSFont"; "MyKey" matches no entry and comes back unchanged, case included.
    const std::string folded = Folded(name.ToUTF8());
    for (const auto& [candidate, key] : CharacterAttributeKeys()) {
        // An empty text marks a constant that no loaded framework exports; the caller's spelling
        // is then kept, so the marker itself is never used as a key.
        if (candidate == folded) return key.IsEmpty() ? name : key;
    }
    return name;
}

void NSAttributedString::CheckIndex(int64_t index, bool position) const {
    // The count is compared as int64_t, so a negative index fails the test instead of turning into
    // a huge unsigned one. For a text of length 5 a character index may be 0 to 4 and a position 0
    // to 5, the end included; in an empty text no character index passes, but position 0 does.
    const auto length = static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">()));
    if (index < 0 || index > length || (!position && index == length)) {
        throw framework::OutOfBoundsException("The index " + std::to_string(index) + " is outside the text of length " +
                                              std::to_string(length));
    }
}

void NSAttributedString::CheckRange(const NSRange& range) const {
    // The length is read anew at each check, because a mutable string behind this wrapper may have
    // changed since the last one.
    text::CheckRange(range, static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">())));
}

// --- Queries ---

framework::Variant NSAttributedString::AttributeAtIndex(const String& name, int64_t index, NSRange& effectiveRange) {
    // Has to precede the cast to NSUInteger below: -1 would arrive as a huge index, which the
    // platform meets with an Objective-C exception in place of OutOfBoundsException.
    CheckIndex(index, false);
    // The name goes through AttributeKey here, so "nsfontattributename" finds the font; both
    // StringAttribute forms send the name as given. The StrongId keeps the key alive over the
    // send.
    const platform::objc::StrongId key = text::TextArg(AttributeKey(name));
    return platform::objc::WithPoolIfNone([&] {
        const ::id value = Send<::id(::id, NSUInteger, NSRange*)>(id(), Sel<"attribute:atIndex:effectiveRange:">(),
                                                                  key.Get(), static_cast<NSUInteger>(index),
                                                                  &effectiveRange);
        // The conversion happens inside the pool, while the value is still certain to be alive.
        return NSObjectFromNSPtr(value, false, false);
    });
}

Ref<NSAttributedString> NSAttributedString::AttributedSubstringFromRange(const NSRange& range) {
    // Raises for a bad range whatever the system, in contrast to Substring, which tests the system
    // version first.
    CheckRange(range);
    return SendWrapped<NSAttributedString, ::id(NSRange)>(id(), Sel<"attributedSubstringFromRange:">(), range);
}

Ref<NSDictionary> NSAttributedString::AttributesAtIndex_LongestEffectiveRange(int64_t index,
                                                                               NSRange& longestEffectiveRange,
                                                                               const NSRange& rangeLimit) {
    // Both checks come before the platform can write to `longestEffectiveRange`, so when one
    // raises the caller's range is untouched.
    CheckIndex(index, false);
    CheckRange(rangeLimit);
    return SendWrapped<NSDictionary, ::id(NSUInteger, NSRange*, NSRange)>(
        id(), Sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), static_cast<NSUInteger>(index),
        &longestEffectiveRange, rangeLimit);
}

NSRange NSAttributedString::BlockRange(const Ref<NSObject>& block, uint32_t index) {
    // CheckIndex takes an int64_t, which holds every uint32_t, so the index is compared at its
    // true value.
    CheckIndex(index, false);
    // The braces allow the index only to widen to NSUInteger; a narrowing conversion would not
    // compile.
    return Send<NSRange(::id, NSUInteger)>(id(), Sel<"rangeOfTextBlock:atIndex:">(), Optional(block), NSUInteger{index});
}

NSRange NSAttributedString::TableRange(const Ref<NSObject>& table, uint32_t index) {
    CheckIndex(index, false);
    return Send<NSRange(::id, NSUInteger)>(id(), Sel<"rangeOfTextTable:atIndex:">(), Optional(table), NSUInteger{index});
}

NSRect NSAttributedString::BoundingRect(const NSSize& size, int64_t options) {
    return platform::objc::WithPoolIfNone([&] {
        // Just the low 32 bits of `options` reach the platform, since DrawingOptions is an int:
        // 0x100000001 arrives as 1. The Draw overload with options narrows them alike.
        return Send<NSRect(NSSize, DrawingOptions)>(id(), Sel<"boundingRectWithSize:options:">(), size,
                                                    static_cast<DrawingOptions>(options));
    });
}

// BOOL can be a signed char, so the answer is compared with NO to get a C++ bool: any nonzero
// value counts as yes.
bool NSAttributedString::ContainsAttachments() { return Send<BOOL>(id(), Sel<"containsAttachments">()) != NO; }

NSRange NSAttributedString::DoubleClickRange(uint32_t index) {
    // The click falls on a character, so the end of the text is refused: with a length of 5, index
    // 4 passes and 5 raises.
    CheckIndex(index, false);
    return platform::objc::WithPoolIfNone(
        [&] { return Send<NSRange(NSUInteger)>(id(), Sel<"doubleClickAtIndex:">(), NSUInteger{index}); });
}

// Drawing goes to the current graphics context, so the caller must have one set up. The pool takes
// the autoreleased temporaries that text layout leaves behind; the overloads below work the same
// way.
void NSAttributedString::Draw(const NSPoint& point) { SendInPool<void(NSPoint)>(id(), Sel<"drawAtPoint:">(), point); }

void NSAttributedString::Draw(const NSRect& rect) { SendInPool<void(NSRect)>(id(), Sel<"drawInRect:">(), rect); }

void NSAttributedString::Draw(const NSRect& rect, int64_t options) {
    SendInPool<void(NSRect, DrawingOptions)>(id(), Sel<"drawWithRect:options:">(), rect,
                                             static_cast<DrawingOptions>(options));
}

Ref<NSURL> NSAttributedString::GetURL(uint32_t index, NSRange& effectiveRange) {
    CheckIndex(index, false);
    // The platform writes to a local of its own range type, which this message has in its
    // signature. The local starts with the caller's values, so if the platform writes nothing, the
    // copy back below restores the same range.
    platform::objc::RangeValue range = PlatformRange(effectiveRange);
    Ref<NSURL> url = SendRetained<NSURL, ::id(NSUInteger, platform::objc::RangeValue*)>(
        id(), Sel<"URLAtIndex:effectiveRange:">(), NSUInteger{index}, &range);
    // Must follow the send, and runs whether or not a URL was found.
    effectiveRange = NSRange{static_cast<int64_t>(range.location), static_cast<int64_t>(range.length)};
    return url;
}

bool NSAttributedString::IsEqual(const Ref<NSAttributedString>& other) {
    return Send<BOOL(::id)>(id(), Sel<"isEqualToAttributedString:">(), Optional(other)) != NO;
}

int64_t NSAttributedString::ListIndex(const Ref<NSObject>& list, uint32_t index) {
    CheckIndex(index, false);
    return platform::objc::WithPoolIfNone([&] {
        // The result is read as the signed NSInteger, so a negative answer keeps its sign on the
        // way to int64_t.
        return Send<NSInteger(::id, NSUInteger)>(id(), Sel<"itemNumberInTextList:atIndex:">(), Optional(list),
                                                 NSUInteger{index});
    });
}

uint32_t NSAttributedString::NextWord(uint32_t index, bool forward) {
    // A position is accepted here, so `index` may equal the length: a search backward from the end
    // of a text of length 5 starts at 5.
    CheckIndex(index, true);
    return platform::objc::WithPoolIfNone([&] {
        // NSUInteger is wider than the result on 64-bit systems, hence Low32; `forward` becomes
        // YES or NO to match the BOOL in the signature.
        return Low32(Send<NSUInteger(NSUInteger, BOOL)>(id(), Sel<"nextWordFromIndex:forward:">(), NSUInteger{index},
                                                        forward ? YES : NO));
    });
}

Ref<NSAttributedString> NSAttributedString::Operator_Add(const Ref<NSAttributedString>& rhs) {
    // A message to nil does nothing in Objective-C, so there would be no copy to build the sum on;
    // raising here names the operator as the place.
    if (id() == nullptr) throw framework::NilObjectException("Operator_Add: the attributed string wraps nil");
    return platform::objc::WithPoolIfNone([&] {
        // The sum is built on a mutable copy, so neither operand changes. A mutable copy is handed
        // over owned, hence ownership true.
        const Ref<NSMutableAttributedString> joined = framework::New<NSMutableAttributedString>(MutableCopy(), true);
        // BeginEditing and EndEditing bracket the changes so that a string which batches edits can
        // treat them as one; the two calls must stay paired.
        joined->BeginEditing();
        joined->AppendAttributedString(rhs);
        // Fixing concerns AppKit's attributes (fonts, attachments, paragraph
        // styles): without AppKit there is nothing to fix, and no such message.
        if (joined->RespondsToSelector(String("fixAttributesInRange:"))) joined->FixAttributes(NSRange{0, 0});
        joined->EndEditing();
        // Only the type of the Ref changes: the object behind the result is still the mutable
        // copy.
        return Ref<NSAttributedString>(joined);
    });
}

uint32_t NSAttributedString::PreviousHyphenation(uint32_t index, const NSRange& range) {
    // `index` is the position before which a break is sought, so the end of the text is allowed;
    // the same holds in PreviousLineBreak.
    CheckIndex(index, true);
    CheckRange(range);
    return platform::objc::WithPoolIfNone([&] {
        return Low32(Send<NSUInteger(NSUInteger, NSRange)>(id(), Sel<"lineBreakByHyphenatingBeforeIndex:withinRange:">(),
                                                           NSUInteger{index}, range));
    });
}

uint32_t NSAttributedString::PreviousLineBreak(uint32_t index, const NSRange& range) {
    CheckIndex(index, true);
    CheckRange(range);
    return platform::objc::WithPoolIfNone([&] {
        return Low32(Send<NSUInteger(NSUInteger, NSRange)>(id(), Sel<"lineBreakBeforeIndex:withinRange:">(),
                                                           NSUInteger{index}, range));
    });
}

NSSize NSAttributedString::Size() {
    // Measuring lays the text out, which leaves autoreleased objects for the pool to take.
    return platform::objc::WithPoolIfNone([&] { return Send<NSSize>(id(), Sel<"size">()); });
}

void* NSAttributedString::StringAttribute(const String& name, uint32_t index, NSRange& effectiveRange) {
    CheckIndex(index, false);
    // The pointer is handed out bare: nothing is retained for the caller, who must retain the
    // value to keep it beyond a change to the text or its end. No pool is opened here, as one that
    // drained on return could take the value with it.
    return Send<::id(::id, NSUInteger, NSRange*)>(id(), Sel<"attribute:atIndex:effectiveRange:">(),
                                                  text::TextArg(name).Get(), NSUInteger{index}, &effectiveRange);
}

void* NSAttributedString::StringAttribute(const String& name, uint32_t index, NSRange& longestEffectiveRange,
                                          const NSRange& rangeLimit) {
    CheckIndex(index, false);
    CheckRange(rangeLimit);
    // Where the shorter form may stop at the end of one attribute run, this message joins
    // neighbouring runs with an equal value, but not beyond `rangeLimit`.
    return Send<::id(::id, NSUInteger, NSRange*, NSRange)>(
        id(), Sel<"attribute:atIndex:longestEffectiveRange:inRange:">(), text::TextArg(name).Get(),
        NSUInteger{index}, &longestEffectiveRange, rangeLimit);
}

Ref<NSDictionary> NSAttributedString::StringAttributes(uint32_t index, NSRange& effectiveRange) {
    CheckIndex(index, false);
    // The platform writes straight through the caller's range, so there is no local and no copy
    // back as in GetURL.
    return SendRetained<NSDictionary, ::id(NSUInteger, NSRange*)>(id(), Sel<"attributesAtIndex:effectiveRange:">(),
                                                                  NSUInteger{index}, &effectiveRange);
}

Ref<NSDictionary> NSAttributedString::StringAttributes(uint32_t index, NSRange& longestEffectiveRange,
                                                       const NSRange& rangeLimit) {
    CheckIndex(index, false);
    CheckRange(rangeLimit);
    // The same message as in AttributesAtIndex_LongestEffectiveRange; the two differ in the helper
    // that wraps the answer.
    return SendRetained<NSDictionary, ::id(NSUInteger, NSRange*, NSRange)>(
        id(), Sel<"attributesAtIndex:longestEffectiveRange:inRange:">(), NSUInteger{index}, &longestEffectiveRange,
        rangeLimit);
}

Ref<NSAttributedString> NSAttributedString::Substring(const NSRange& range) {
    // Stands before the range check, so where Carbon::IsLeopard() is false even a bad range gives
    // Nil and not an exception.
    if (!Carbon::IsLeopard()) return Ref<NSAttributedString>();
    CheckRange(range);
    return SendRetained<NSAttributedString, ::id(NSRange)>(id(), Sel<"attributedSubstringFromRange:">(), range);
}

// Counts UTF-16 code units, as the indexes and ranges do: a single emoji outside the basic plane
// has length 2. CheckIndex asks the platform itself, so its test uses the count before Low32
// narrows it.
uint32_t NSAttributedString::Length() const { return Low32(Send<NSUInteger>(id(), Sel<"length">())); }

String NSAttributedString::StringValue() const {
    // StringResult converts the platform's string while the pool still holds it.
    return platform::objc::WithPoolIfNone([&] { return StringResult(Send<::id>(id(), Sel<"string">())); });
}

// --- Documents ---

Ref<NSData> NSAttributedString::Data(const NSRange& range, const Ref<NSDictionary>& documentAttributes,
                                     Ref<NSError>& error) {
    // `error` changes only when the platform hands one back, so a caller who reuses the variable
    // must clear it first to tell an old failure from a new one.
    return SendRetainedWithError<NSData>(error, id(), Sel<"dataFromRange:documentAttributes:error:">(),
                                         PlatformRange(range), Optional(documentAttributes));
}

Ref<NSData> NSAttributedString::DocFormat(const NSRange& range, const Ref<NSDictionary>& documentAttributes) {
    // This message has no error location, so a failure can show only in the answer. RTF, RTFD and
    // RTFDFileWrapper below work the same way.
    return SendRetained<NSData, ::id(NSRange, ::id)>(id(), Sel<"docFormatFromRange:documentAttributes:">(), range,
                                                     Optional(documentAttributes));
}

Ref<NSFileWrapper> NSAttributedString::FileWrapper(const NSRange& range, const Ref<NSDictionary>& documentAttributes,
                                                   Ref<NSError>& error) {
    // Runs like Data, but answers a file wrapper, since a document type such as RTFD can consist
    // of several files.
    return SendRetainedWithError<NSFileWrapper>(error, id(), Sel<"fileWrapperFromRange:documentAttributes:error:">(),
                                                PlatformRange(range), Optional(documentAttributes));
}

Ref<NSDictionary> NSAttributedString::FontAttributes(const NSRange& range) {
    // The range goes out as NSRange, without PlatformRange: the signature is spelled out for
    // SendRetained, so nothing is deduced from the argument.
    return SendRetained<NSDictionary, ::id(NSRange)>(id(), Sel<"fontAttributesInRange:">(), range);
}

Ref<NSData> NSAttributedString::RTF(const NSRange& range, const Ref<NSDictionary>& documentAttributes) {
    return SendRetained<NSData, ::id(NSRange, ::id)>(id(), Sel<"RTFFromRange:documentAttributes:">(), range,
                                                     Optional(documentAttributes));
}

Ref<NSData> NSAttributedString::RTFD(const NSRange& range, const Ref<NSDictionary>& documentAttributes) {
    return SendRetained<NSData, ::id(NSRange, ::id)>(id(), Sel<"RTFDFromRange:documentAttributes:">(), range,
                                                     Optional(documentAttributes));
}

Ref<NSFileWrapper> NSAttributedString::RTFDFileWrapper(const NSRange& range,
                                                       const Ref<NSDictionary>& documentAttributes) {
    return SendRetained<NSFileWrapper, ::id(NSRange, ::id)>(id(), Sel<"RTFDFileWrapperFromRange:documentAttributes:">(),
                                                            range, Optional(documentAttributes));
}

Ref<NSDictionary> NSAttributedString::RulerAttributes(const NSRange& range) {
    return SendRetained<NSDictionary, ::id(NSRange)>(id(), Sel<"rulerAttributesInRange:">(), range);
}

std::vector<String> NSAttributedString::TextTypes() {
    // Asks the class and not an instance, so the lambda captures nothing and the answer does not
    // depend on the wrapped text. The array is turned into Strings inside the pool.
    return platform::objc::WithPoolIfNone(
        [] { return text::StringArray(Send<::id>(PlainClass(), Sel<"textTypes">())); });
}

std::vector<String> NSAttributedString::TextUnfilteredTypes() {
    return platform::objc::WithPoolIfNone(
        [] { return text::StringArray(Send<::id>(PlainClass(), Sel<"textUnfilteredTypes">())); });
}

// --- The attribute-key catalogue ---

void* NSAttributedString::ResolveSymbol(const framework::String& name) {
    // Looked up anew, by identifier, at each call; nothing is cached here, unlike the texts behind
    // AttributeKey.
    const framework::Ref<CoreFoundation::CFBundle> cocoa = CoreFoundation::CFBundle::NewCFBundleFromID("com.apple.Cocoa");
    if (cocoa.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"cocoa\" is Nil");
    // Answers the address of the exported variable, not the string in it: for a string constant
    // the caller still has to read an ::id from that address, as StringAt does.
    return cocoa->DataPointerNotRetained(name);
}

// One argument gives both the method's name and, through #, the symbol looked up, so an entry must
// be spelled exactly as the framework exports it.
#define HOSTBIND_ATTRIBUTE_KEY(Name) \
    void* NSAttributedString::Name() { return ResolveSymbol(#Name); }

// An entry defines a member function, so a new one also needs its declaration in the class or it
// will not compile. The first 27 repeat kCharacterAttributeNames in the same order; that array
// feeds AttributeKey separately, so a name added in one place is not known in the other.
HOSTBIND_ATTRIBUTE_KEY(NSAttachmentAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSBackgroundColorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSBaselineOffsetAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSCharacterShapeAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSCursorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSExpansionAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSFontAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSForegroundColorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSGlyphInfoAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSKernAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSLigatureAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSLinkAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSMarkedClauseSegmentAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSObliquenessAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSParagraphStyleAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSShadowAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSSpellingStateAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSStrikethroughColorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSStrikethroughStyleAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSStrokeColorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSStrokeWidthAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSSuperscriptAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSToolTipAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineColorAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineStyleAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSVerticalGlyphFormAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSWritingDirectionAttributeName)
HOSTBIND_ATTRIBUTE_KEY(NSAuthorDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSBackgroundColorDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSBottomMarginDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCategoryDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCharacterEncodingDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCocoaVersionDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCommentDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCompanyDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSConvertedDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCopyrightDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSCreationTimeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSDefaultTabIntervalDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSDocumentTypeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSEditorDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSExcludedElementsDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSFileTypeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSHyphenationFactorDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSKeywordsDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSLeftMarginDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSManagerDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSModificationTimeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSPaperSizeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSPrefixSpacesDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSReadOnlyDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSRightMarginDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSSubjectDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSTextEncodingNameDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSTitleDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSTopMarginDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSViewModeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSViewSizeDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSViewZoomDocumentAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSDocFormatTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSHTMLTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSMacSimpleTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSOfficeOpenXMLTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSOpenDocumentTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSPlainTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSRTFDTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSRTFTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSWebArchiveTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSWordMLTextDocumentType)
HOSTBIND_ATTRIBUTE_KEY(NSBaseURLDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSCharacterEncodingDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSDefaultAttributesDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSDocumentTypeDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSFileTypeDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSTextEncodingNameDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSTextSizeMultiplierDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSTimeoutDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSWebPreferencesDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSWebResourceLoadDelegateDocumentOption)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlinePatternDash)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlinePatternDashDot)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlinePatternDashDotDot)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlinePatternDot)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlinePatternSolid)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineStyleDouble)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineStyleNone)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineStyleSingle)
HOSTBIND_ATTRIBUTE_KEY(NSUnderlineStyleThick)
HOSTBIND_ATTRIBUTE_KEY(NSTextLayoutSectionsAttribute)
HOSTBIND_ATTRIBUTE_KEY(NSTextLayoutSectionOrientation)
HOSTBIND_ATTRIBUTE_KEY(NSTextLayoutSectionRange)

#undef HOSTBIND_ATTRIBUTE_KEY

namespace {

// The constant exists for the side effect of its initialiser, which runs during static
// initialisation. && stops at the first false, so the mutable wrapper is registered only if the
// plain one was.
const bool kNSAttributedStringRegistered = RegisterWrapper<NSAttributedString>("NSAttributedString") &&
                         RegisterWrapper<NSMutableAttributedString>("NSMutableAttributedString");

}  // namespace


// `address` is that of a pointer variable, as ResolveSymbol answers it, so there are two levels to
// test: the address itself and the object pointer stored there. Null at either level gives Nil.
Ref<NSString> NSAttributedString::StringAt(void* address) {
    if (address == nullptr) return Ref<NSString>();
    ::id object = *static_cast<::id*>(address);
    if (object == nullptr) return Ref<NSString>();
    // Ownership is false because the constant belongs to its framework, and the wrapper must not
    // take over that reference.
    return framework::New<NSString>(object, false);
}

// For an entry N the macro joins N and "String" into a method name; that method calls N() for the
// address and reads the string there. An entry therefore needs an address method of the same name,
// such as the catalogue above defines.
#define HOSTBIND_DOCUMENT_STRING(N) \
    Ref<NSString> NSAttributedString::N##String() { return StringAt(N()); }
#include "cocoa/text/DocumentStrings.inc"
#undef HOSTBIND_DOCUMENT_STRING

}  // namespace Cocoa
