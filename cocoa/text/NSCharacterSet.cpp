/*
 * Builds and queries Foundation character sets by sending messages to the platform's
 * NSCharacterSet and NSMutableCharacterSet classes and wrapping the objects that come back. The
 * static makers send to the class, while queries and mutators send to the object the wrapper
 * holds, so the set itself lives on the platform side and no copy of its members is kept here.
 * AllowedCharacters is the exception to plain forwarding: it fetches the bitmap through
 * BitmapRepresentation and decodes it in C++. The mutators change the held object in place,
 * whereas InvertedSet and MakeMutableCopy answer a new wrapper. Both wrapper types are registered
 * during static initialization, at the end.
 */
#include "cocoa/text/NSCharacterSet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/text/NSString.h"
#include "cocoa/text/TextArguments.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// The bytes of plane 0 in a bitmap representation.
constexpr size_t kPlaneBytes = 8192;

// Selector and class are compile-time names, so each pair gets its own instantiation. W and
// ClassName must agree: the message goes to ClassName, and its answer is wrapped as W without a
// check here.
template <class W, platform::objc::Name Selector, platform::objc::Name ClassName>
Ref<W> Standard() {
    return SendRetained<W, ::id>(CachedClass<ClassName>(), Sel<Selector>());
}

}  // namespace

#define HOSTBIND_STANDARD_SET(Member, selector)                                                             \
    Ref<NSCharacterSet> NSCharacterSet::Member() {                                                          \
        return Standard<NSCharacterSet, selector, "NSCharacterSet">();                                      \
    }
#define HOSTBIND_STANDARD_MUTABLE_SET(Member, selector)                                                     \
    Ref<NSMutableCharacterSet> NSMutableCharacterSet::Member() {                                            \
        return Standard<NSMutableCharacterSet, selector, "NSMutableCharacterSet">();                        \
    }
// Each row defines a member in both classes, because the list is expanded twice below. A new row
// therefore needs a declaration in NSCharacterSet and in NSMutableCharacterSet.
#define HOSTBIND_STANDARD_SETS(X)                                          \
    X(AlphanumericCharacterSet, "alphanumericCharacterSet")                \
    X(CapitalizedLetterCharacterSet, "capitalizedLetterCharacterSet")      \
    X(DecimalDigitCharacterSet, "decimalDigitCharacterSet")                \
    X(DecomposableCharacterSet, "decomposableCharacterSet")                \
    X(IllegalCharacterSet, "illegalCharacterSet")                          \
    X(LetterCharacterSet, "letterCharacterSet")                            \
    X(LowercaseLetterCharacterSet, "lowercaseLetterCharacterSet")          \
    X(NewlineCharacterSet, "newlineCharacterSet")                          \
    X(NonBaseCharacterSet, "nonBaseCharacterSet")                          \
    X(PunctuationCharacterSet, "punctuationCharacterSet")                  \
    X(SymbolCharacterSet, "symbolCharacterSet")                            \
    X(UppercaseLetterCharacterSet, "uppercaseLetterCharacterSet")          \
    X(WhitespaceAndNewlineCharacterSet, "whitespaceAndNewlineCharacterSet") \
    X(WhitespaceCharacterSet, "whitespaceCharacterSet")

// ControlCharacterSet stays out of the shared list because the mutable class defines its own
// further down; a row for it would define that member twice.
HOSTBIND_STANDARD_SETS(HOSTBIND_STANDARD_SET)
HOSTBIND_STANDARD_SETS(HOSTBIND_STANDARD_MUTABLE_SET)
HOSTBIND_STANDARD_SET(ControlCharacterSet, "controlCharacterSet")

#undef HOSTBIND_STANDARD_SETS
#undef HOSTBIND_STANDARD_MUTABLE_SET
#undef HOSTBIND_STANDARD_SET

// --- NSCharacterSet ---

Ref<NSCharacterSet> NSCharacterSet::CharacterSetWithBitmapRepresentation(const Ref<NSData>& data) {
    return SendRetained<NSCharacterSet, ::id(::id)>(CachedClass<"NSCharacterSet">(),
                                                    Sel<"characterSetWithBitmapRepresentation:">(), Optional(data));
}

// The range is a first code point and a count: location 48 with length 10 gives the digits "0" to
// "9".
Ref<NSCharacterSet> NSCharacterSet::CharacterSetWithRange(const NSRange& range) {
    return SendRetained<NSCharacterSet, ::id(NSRange)>(CachedClass<"NSCharacterSet">(),
                                                       Sel<"characterSetWithRange:">(), range);
}

Ref<NSCharacterSet> NSCharacterSet::CreateFromFile(const Ref<framework::FolderItem>& file) {
    // Tested first, so an absent file gives Nil before a path is taken or a message sent.
    if (file.IsNil()) return Ref<NSCharacterSet>();
    return SendRetained<NSCharacterSet, ::id(::id)>(CachedClass<"NSCharacterSet">(),
                                                    Sel<"characterSetWithContentsOfFile:">(), PathOf(file).Get());
}

Ref<NSCharacterSet> NSCharacterSet::CreateFromString(const String& text) {
    // The temporary that supplies the platform string lives until the end of the full expression,
    // which covers the send. Keeping just the result of Get() in a local would let the pointer
    // outlast its holder.
    return SendWrapped<NSCharacterSet, ::id(::id)>(CachedClass<"NSCharacterSet">(),
                                                   Sel<"characterSetWithCharactersInString:">(),
                                                   text::TextArg(text).Get());
}

// Lists the set's members from plane 0 in ascending order, as UTF-16 text. Members beyond U+FFFF
// are left out.
String NSCharacterSet::AllowedCharacters() {
    const Ref<NSData> bitmap = BitmapRepresentation();
    if (bitmap.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"bitmap\" is Nil");
    // The byte pointer below points into storage owned by this data object, so `bitmap` has to
    // stay in scope until the loop is done.
    const ::id data = bitmap->id();
    const auto* bytes = Send<const unsigned char*>(data, Sel<"bytes">());
    // A bitmap can carry further planes after the first 8192 bytes. The cap keeps them out and
    // keeps each value within char16_t: the last bit gives 8191 * 8 + 7 = 65535, while byte 8192
    // would wrap round to 0. A shorter bitmap is read to its own end.
    const size_t length = std::min<size_t>(Send<NSUInteger>(data, Sel<"length">()), kPlaneBytes);
    // One buffer for the whole plane: appending 65,536 characters one by one
    // to a String would copy it each time.
    std::u16string members;
    for (size_t i = 0; i < length; ++i) {
        const unsigned byte = bytes[i];
        if (byte == 0) continue;
        for (unsigned bit = 0; bit < 8; ++bit) {
            // Bits count from the lowest: byte 8 holding 0x06 has bits 1 and 2 set, giving 65 and
            // 66, "A" and "B".
            if ((byte & (1u << bit)) != 0) members.push_back(static_cast<char16_t>(i * 8 + bit));
        }
    }
    // Two bytes per unit, copied in the machine's own byte order. An empty set skips the copy and
    // gives an empty String.
    std::string units(members.size() * 2, '\0');
    if (!members.empty()) std::memcpy(units.data(), members.data(), units.size());
    return String(std::move(units), framework::Encodings::UTF16);
}

Ref<NSData> NSCharacterSet::BitmapRepresentation() {
    return SendRetained<NSData, ::id>(id(), Sel<"bitmapRepresentation">());
}

// Tests just the first UTF-16 unit, so "abc" asks about "a". A character beyond U+FFFF is asked
// about by its high surrogate alone (U+1F600 as 0xD83D); LongCharacterIsMember takes the whole
// code point. Empty text answers false without asking the platform.
bool NSCharacterSet::CharacterIsMember(const String& text) {
    const ::id set = id();
    const std::u16string units = text::Utf16Units(text);
    if (units.empty()) return false;
    return Send<BOOL(uint16_t)>(set, Sel<"characterIsMember:">(), static_cast<uint16_t>(units[0])) != NO;
}

// A plane is the code point divided by 65,536: U+1F600 lies in plane 1.
bool NSCharacterSet::HasMemberInPlane(uint8_t plane) {
    return Send<BOOL(uint8_t)>(id(), Sel<"hasMemberInPlane:">(), plane) != NO;
}

// Leaves this set as it is; NSMutableCharacterSet::Invert changes its own object instead.
Ref<NSCharacterSet> NSCharacterSet::InvertedSet() {
    return SendRetained<NSCharacterSet, ::id>(id(), Sel<"invertedSet">());
}

bool NSCharacterSet::IsSupersetOfSet(const Ref<NSCharacterSet>& other) {
    return Send<BOOL(::id)>(id(), Sel<"isSupersetOfSet:">(), Optional(other)) != NO;
}

bool NSCharacterSet::LongCharacterIsMember(uint32_t codePoint) {
    return Send<BOOL(uint32_t)>(id(), Sel<"longCharacterIsMember:">(), codePoint) != NO;
}

// GNUstep copies through an autoreleased bitmap: a pool when the thread has none.
Ref<NSMutableCharacterSet> NSCharacterSet::MakeMutableCopy() {
    // The copy comes back owned, so it outlives a pool drained around the call; `true` hands that
    // ownership to the wrapper, which must not retain it again.
    return framework::New<NSMutableCharacterSet>(platform::objc::WithPoolIfNone([&] { return MutableCopy(); }), true);
}

// --- NSMutableCharacterSet ---

NSMutableCharacterSet::NSMutableCharacterSet()
    : NSCharacterSet(NewObject<::id>(CachedClass<"NSMutableCharacterSet">(), Sel<"init">()), true) {}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::ControlCharacterSet() {
    return SendWrapped<NSMutableCharacterSet, ::id>(CachedClass<"NSMutableCharacterSet">(),
                                                    Sel<"controlCharacterSet">());
}

// Hides the base class's maker of the same name, so a call through NSMutableCharacterSet sends to
// the mutable class and gives the mutable wrapper.
Ref<NSMutableCharacterSet> NSMutableCharacterSet::CharacterSetWithBitmapRepresentation(const Ref<NSData>& data) {
    return SendRetained<NSMutableCharacterSet, ::id(::id)>(
        CachedClass<"NSMutableCharacterSet">(), Sel<"characterSetWithBitmapRepresentation:">(), Optional(data));
}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::CharacterSetWithCharactersInString(const String& text) {
    return SendRetained<NSMutableCharacterSet, ::id(::id)>(CachedClass<"NSMutableCharacterSet">(),
                                                           Sel<"characterSetWithCharactersInString:">(),
                                                           text::TextArg(text).Get());
}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::CharacterSetWithContentsOfFile(
    const Ref<framework::FolderItem>& file) {
    if (file.IsNil()) return Ref<NSMutableCharacterSet>();
    return SendRetained<NSMutableCharacterSet, ::id(::id)>(
        CachedClass<"NSMutableCharacterSet">(), Sel<"characterSetWithContentsOfFile:">(), PathOf(file).Get());
}

Ref<NSMutableCharacterSet> NSMutableCharacterSet::CharacterSetWithRange(const NSRange& range) {
    return SendRetained<NSMutableCharacterSet, ::id(NSRange)>(CachedClass<"NSMutableCharacterSet">(),
                                                              Sel<"characterSetWithRange:">(), range);
}

void NSMutableCharacterSet::AddCharacters(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"addCharactersInRange:">(), range);
}
void NSMutableCharacterSet::AddCharacters(const String& text) {
    Send<void(::id)>(id(), Sel<"addCharactersInString:">(), text::TextArg(text).Get());
}
// Takes a bare platform string and passes it on unchanged, nil included.
void NSMutableCharacterSet::AddCharactersInString(::id string) {
    Send<void(::id)>(id(), Sel<"addCharactersInString:">(), string);
}
void NSMutableCharacterSet::RemoveCharacters(const NSRange& range) {
    Send<void(NSRange)>(id(), Sel<"removeCharactersInRange:">(), range);
}
void NSMutableCharacterSet::RemoveCharacters(const String& text) {
    Send<void(::id)>(id(), Sel<"removeCharactersInString:">(), text::TextArg(text).Get());
}
void NSMutableCharacterSet::RemoveCharactersInString(const Ref<NSString>& s) {
    const ::id set = id();
    // An absent string removes nothing: the message is skipped, not sent with nil.
    if (const ::id string = Optional(s)) Send<void(::id)>(set, Sel<"removeCharactersInString:">(), string);
}
// Sends the same message as Union; the two differ in how the argument is unwrapped, Required here
// and Optional there. FormIntersectionWithCharacterSet and Intersect form the same kind of pair,
// so merging either pair would change what an absent set does.
void NSMutableCharacterSet::FormUnionWithCharacterSet(const Ref<NSCharacterSet>& other) {
    Send<void(::id)>(id(), Sel<"formUnionWithCharacterSet:">(), Required(other));
}
void NSMutableCharacterSet::FormIntersectionWithCharacterSet(const Ref<NSCharacterSet>& other) {
    Send<void(::id)>(id(), Sel<"formIntersectionWithCharacterSet:">(), Required(other));
}
void NSMutableCharacterSet::Union(const Ref<NSCharacterSet>& other) {
    Send<void(::id)>(id(), Sel<"formUnionWithCharacterSet:">(), Optional(other));
}
void NSMutableCharacterSet::Intersect(const Ref<NSCharacterSet>& other) {
    Send<void(::id)>(id(), Sel<"formIntersectionWithCharacterSet:">(), Optional(other));
}
void NSMutableCharacterSet::Invert() { Send<void>(id(), Sel<"invert">()); }

namespace {

// The constant exists for the side effect of its initializer, which ties each platform class name
// to its wrapper type. Because of the &&, the mutable class is registered only after the first
// registration returns true.
const bool kNSCharacterSetRegistered = RegisterWrapper<NSCharacterSet>("NSCharacterSet") &&
                         RegisterWrapper<NSMutableCharacterSet>("NSMutableCharacterSet");

}  // namespace

}  // namespace Cocoa
