/*
 * Bridges framework text and platform strings: each wrapper holds one platform object, and its
 * methods turn arguments into platform objects, send one message and convert the answer back.
 * Positions and lengths count UTF-16 units, so a character outside plane 0 takes two. Several
 * methods test positions against Length before sending, which turns a bad index into a framework
 * exception. Answers that belong to an autorelease pool are converted or retained before that pool
 * ends. The mutable wrapper inherits the reading methods and changes its object in place, and
 * static initializers at the end register both classes with the object factory.
 */
#include "cocoa/text/NSString.h"

#include <string>

#include "bridge/Convert.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/text/NSCharacterSet.h"
#include "cocoa/text/TextArguments.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;

namespace {

// GNUstep's NSStringEncoding is a 4-byte enumeration.
using PlatformEncoding = unsigned;

// Messages are sent through the signature written at the call, so the encoding must be narrowed to
// the width the platform method really takes.
PlatformEncoding ToPlatform(NSString::NSStringEncoding encoding) { return static_cast<PlatformEncoding>(encoding); }

using platform::objc::NSInteger;
using text::CheckRange;
using text::StringArray;
using text::TextArg;

// AppKit's drawing options are a C enumeration (4 bytes).
using DrawingOptions = int;

// An answer of nil from a conversion that cannot fail silently.
String ConvertedOrRaise(::id answer, const char* message) {
    // Tested before the conversion so that a failed one raises and cannot pass for ordinary text.
    if (answer == nullptr) throw framework::UnsupportedFormatException(message);
    return StringResult(answer);
}

}  // namespace

NSString::NSString() : NSObject(NewObject<::id>(CachedClass<"NSString">(), Sel<"init">()), true) {}

NSString::NSString(const Ref<NSString>& s)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSString">(), Sel<"initWithString:">(), Present(s)), true) {}

NSString::NSString(const String& text) : NSObject(convert::StringObject(text).Detach(), true) {}

// The String serves only as a container of bytes here: its raw bytes and their count are passed
// on, and the encoding argument alone decides how they are read.
NSString::NSString(const String& bytes, NSStringEncoding encoding)
    : NSObject(NewObject<::id(const void*, NSUInteger, PlatformEncoding)>(
                   CachedClass<"NSString">(), Sel<"initWithBytes:length:encoding:">(), bytes.Bytes().data(),
                   bytes.Bytes().size(), ToPlatform(encoding)),
               true) {}

Ref<NSString> NSString::Create() { return SendRetained<NSString, ::id>(CachedClass<"NSString">(), Sel<"string">()); }

Ref<NSString> NSString::CreateWithString(const Ref<NSString>& s) {
    // An absent string gives Nil rather than an empty string, so callers can tell the two apart.
    if (Optional(s) == nullptr) return Ref<NSString>();
    return SendRetained<NSString, ::id(::id)>(CachedClass<"NSString">(), Sel<"stringWithString:">(), s->id());
}

Ref<NSString> NSString::CreateWithString(const String& text) {
    // The temporary platform text lives until the end of the whole statement, which covers the
    // send that reads it.
    return SendRetained<NSString, ::id(::id)>(CachedClass<"NSString">(), Sel<"stringWithString:">(), Text(text).Get());
}

String NSString::StringValue() const { return convert::StringOf(id()); }

framework::Variant NSString::VariantValue() { return framework::Variant(StringValue()); }

void* NSString::PropertyList() { return Send<::id>(id(), Sel<"propertyList">()); }

// Returns one UTF-16 unit, not one character. In a text of "a" and an emoji, Length is 3 and index
// 1 gives just the first half of the surrogate pair.
String NSString::Char(uint32_t index) {
    // The index is unsigned, so the upper bound is the only one to test; an index equal to the
    // length is already refused.
    if (index >= Length()) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    const auto unit = Send<uint16_t(NSUInteger)>(id(), Sel<"characterAtIndex:">(), index);
    return String(std::string(reinterpret_cast<const char*>(&unit), sizeof unit), framework::Encodings::UTF16);
}

String NSString::Chars(const NSRange& range) {
    // Subtracting from the length avoids the overflow that location + length could have. With 10
    // units, {8, 3} fails because 8 is above 7, {0, 20} fails because 0 is above -10, and {10, 0}
    // passes as an empty piece at the end. The negative tests must come first to keep the
    // subtraction in range.
    if (range.location < 0 || range.length < 0 || range.location > Length() - range.length) {
        throw framework::OutOfBoundsException(framework::OperationName() + ": the range " + std::to_string(range.location) + ", " + std::to_string(range.length) + " is out of bounds");
    }
    // Two bytes for each unit, so a range of 3 units needs a buffer of 6 bytes, which the platform
    // fills directly.
    std::string units(static_cast<size_t>(range.length) * 2, '\0');
    if (range.length > 0) Send<void(void*, NSRange)>(id(), Sel<"getCharacters:range:">(), units.data(), range);
    return String(std::move(units), framework::Encodings::UTF16);
}

// A 32-bit count for callers; the bounds checks in these classes use the 64-bit Length instead.
uint32_t NSString::Len() { return Low32(Send<NSUInteger>(id(), Sel<"length">())); }

int64_t NSString::Length() const { return static_cast<int64_t>(Send<NSUInteger>(id(), Sel<"length">())); }

// The exact number of bytes the text takes in the encoding, without a terminator. The platform
// answers 0 when the text cannot be written in it, so 0 does not prove that the string is empty.
uint32_t NSString::LenB(NSStringEncoding encoding) {
    return Low32(Send<NSUInteger(PlatformEncoding)>(id(), Sel<"lengthOfBytesUsingEncoding:">(), ToPlatform(encoding)));
}

// An upper bound for sizing a buffer, which may be well above what LenB gives for the same text.
uint32_t NSString::MaxLenB(NSStringEncoding encoding) {
    return Low32(
        Send<NSUInteger(PlatformEncoding)>(id(), Sel<"maximumLengthOfBytesUsingEncoding:">(), ToPlatform(encoding)));
}

// Equal texts give equal values, but different texts may share one, so a match still needs
// IsEqual.
uint32_t NSString::Hash() { return Low32(Send<NSUInteger>(id(), Sel<"hash">())); }

bool NSString::BooleanValue() { return Send<BOOL>(id(), Sel<"boolValue">()) != NO; }
// The numeric readers do not raise on bad text: the platform reads a leading number and answers 0
// when there is none, so "0" and "abc" look the same.
double NSString::DoubleValue() { return Send<double>(id(), Sel<"doubleValue">()); }
int64_t NSString::IntegerValue() { return Send<platform::objc::NSInteger>(id(), Sel<"integerValue">()); }
int64_t NSString::Int64Value() { return Send<long long>(id(), Sel<"longLongValue">()); }
// Sent with a float return type because the platform method returns one; reading it as a double
// would misinterpret the register. The widening to double happens afterwards.
double NSString::SingleValue() { return Send<float>(id(), Sel<"floatValue">()); }

std::vector<NSString::NSStringEncoding> NSString::AvailableStringEncodings() {
    // A list ended by 0, with 4-byte entries here.
    const auto* list = Send<const PlatformEncoding*>(CachedClass<"NSString">(), Sel<"availableStringEncodings">());
    std::vector<NSStringEncoding> encodings;
    // The null test comes before the read, so a missing list and a list holding just its end mark
    // both give an empty vector.
    for (; list != nullptr && *list != 0; ++list) encodings.push_back(*list);
    return encodings;
}

String NSString::LocalizedNameOfStringEncoding(NSStringEncoding encoding) {
    return SendString<::id(PlatformEncoding)>(CachedClass<"NSString">(), Sel<"localizedNameOfStringEncoding:">(),
                                              ToPlatform(encoding));
}

bool NSString::CanBeConverted(NSStringEncoding encoding) {
    return Send<BOOL(PlatformEncoding)>(id(), Sel<"canBeConvertedToEncoding:">(), ToPlatform(encoding)) != NO;
}

NSString::NSStringEncoding NSString::FastestEncoding() {
    return Send<PlatformEncoding>(id(), Sel<"fastestEncoding">());
}

NSString::NSStringEncoding NSString::SmallestEncoding() {
    return Send<PlatformEncoding>(id(), Sel<"smallestEncoding">());
}

bool NSString::IsEqual(const Ref<NSString>& s) {
    const ::id other = Optional(s);
    // Absent never equals anything, not even an empty string, and the short circuit saves the
    // send.
    return other != nullptr && Send<BOOL(::id)>(id(), Sel<"isEqualToString:">(), other) != NO;
}

int64_t NSString::Operator_Compare(const Ref<NSString>& rhs) {
    const ::id other = Optional(rhs);
    // An absent right side is left to the base class's rule; otherwise the answer follows the
    // order of the texts, negative, 0 or positive, and not the identity of the objects.
    if (other == nullptr) return NSObject::Operator_Compare(nullptr);
    return Send<platform::objc::NSInteger(::id)>(id(), Sel<"compare:">(), other);
}

Ref<NSString> NSString::Operator_Add(const Ref<NSString>& rhs) {
    const ::id other = Optional(rhs);
    // With nothing to add, the same wrapper is returned, not a copy. This relies on the object
    // being held by a shared reference, as shared_from_this requires.
    if (other == nullptr) return Ref<NSString>(std::static_pointer_cast<NSString>(shared_from_this()));
    return SendRetained<NSString, ::id(::id)>(id(), Sel<"stringByAppendingString:">(), other);
}

// --- Paths ---

String NSString::AbbreviatedPath() { return SendString<::id>(id(), Sel<"stringByAbbreviatingWithTildeInPath">()); }
bool NSString::AbsolutePath() { return Send<BOOL>(id(), Sel<"isAbsolutePath">()) != NO; }
String NSString::AppendPathComponent(const String& component) {
    return SendString<::id(::id)>(id(), Sel<"stringByAppendingPathComponent:">(), TextArg(component).Get());
}
String NSString::AppendPathExtension(const String& extension) {
    return SendString<::id(::id)>(id(), Sel<"stringByAppendingPathExtension:">(), TextArg(extension).Get());
}
String NSString::ExpandedPath() { return SendString<::id>(id(), Sel<"stringByExpandingTildeInPath">()); }
String NSString::FileSystemRepresentation() {
    // The C string belongs to the platform and may go with the pool, so it is copied into a String
    // inside the scope. A null path becomes "".
    return platform::objc::WithPoolIfNone([&] {
        const char* path = Send<const char*>(id(), Sel<"fileSystemRepresentation">());
        return String(path != nullptr ? path : "");
    });
}
String NSString::LastPathComponent() { return SendString<::id>(id(), Sel<"lastPathComponent">()); }
std::vector<String> NSString::PathComponents() {
    // The array of components is read into Strings before the pool that may own it ends.
    return platform::objc::WithPoolIfNone([&] { return StringArray(Send<::id>(id(), Sel<"pathComponents">())); });
}
Ref<NSString> NSString::pathExtension() { return SendWrapped<NSString, ::id>(id(), Sel<"pathExtension">()); }
String NSString::RemoveExtension() { return SendString<::id>(id(), Sel<"stringByDeletingPathExtension">()); }
String NSString::ResolvePath() { return SendString<::id>(id(), Sel<"stringByResolvingSymlinksInPath">()); }
String NSString::StandardizePath() { return SendString<::id>(id(), Sel<"stringByStandardizingPath">()); }

// --- Comparison ---

NSComparisonResult NSString::Compare(const Ref<NSString>& s) {
    // Like its siblings below, this gives the platform's three-way result: -1 when this string
    // sorts first, 0 when they are equal, 1 when it sorts last.
    return Send<NSInteger(::id)>(id(), Sel<"compare:">(), Present(s));
}
NSComparisonResult NSString::Compare(const Ref<NSString>& s, uint32_t options) {
    return Send<NSInteger(::id, NSUInteger)>(id(), Sel<"compare:options:">(), Present(s), options);
}
NSComparisonResult NSString::Compare(const Ref<NSString>& s, uint32_t options, const NSRange& range,
                                     const Ref<NSLocale>& locale) {
    // The range selects a part of this string only; the other one is compared in full, so the
    // check uses this string's Length. The other string is unwrapped before the range is looked
    // at, and an absent locale is passed as nil.
    const ::id other = Present(s);
    CheckRange(range, Length());
    return Send<NSInteger(::id, NSUInteger, NSRange, ::id)>(id(), Sel<"compare:options:range:locale:">(), other,
                                                             options, range, Optional(locale));
}
NSComparisonResult NSString::CompareCaseInsensitive(const Ref<NSString>& s) {
    return Send<NSInteger(::id)>(id(), Sel<"caseInsensitiveCompare:">(), Present(s));
}
NSComparisonResult NSString::CompareLocalized(const Ref<NSString>& s) {
    return Send<NSInteger(::id)>(id(), Sel<"localizedCompare:">(), Present(s));
}
NSComparisonResult NSString::CompareLocalizedCaseInsensitive(const Ref<NSString>& s) {
    return Send<NSInteger(::id)>(id(), Sel<"localizedCaseInsensitiveCompare:">(), Present(s));
}
NSComparisonResult NSString::CompareLocalizedStandard(const Ref<NSString>& s) {
    return Send<NSInteger(::id)>(id(), Sel<"localizedStandardCompare:">(), Present(s));
}
bool NSString::HasPrefix(const Ref<NSString>& s) { return Send<BOOL(::id)>(id(), Sel<"hasPrefix:">(), Present(s)) != NO; }
bool NSString::HasSuffix(const Ref<NSString>& s) { return Send<BOOL(::id)>(id(), Sel<"hasSuffix:">(), Present(s)) != NO; }

// --- Search and pieces ---

NSRange NSString::Instr(const Ref<NSCharacterSet>& set) {
    // The platform's range is returned as it comes: a miss has the location NSNotFound and length
    // 0, so test for that before using the location.
    return Send<NSRange(::id)>(id(), Sel<"rangeOfCharacterFromSet:">(), Present(set));
}
NSRange NSString::Instr(const Ref<NSCharacterSet>& set, uint32_t options) {
    return Send<NSRange(::id, NSUInteger)>(id(), Sel<"rangeOfCharacterFromSet:options:">(), Present(set), options);
}
uint32_t NSString::Instr(const String& s) {
    // The position counts from 0, so 0 means a match at the start and not a miss. A miss is
    // NSNotFound, 0x7FFFFFFFFFFFFFFF on 64-bit platforms, whose low 32 bits are 0xFFFFFFFF.
    return Low32(Send<NSRange(::id)>(id(), Sel<"rangeOfString:">(), TextArg(s).Get()).location);
}
uint32_t NSString::Instr(const String& s, uint32_t options) {
    return Low32(Send<NSRange(::id, NSUInteger)>(id(), Sel<"rangeOfString:options:">(), TextArg(s).Get(), options)
                     .location);
}
Ref<NSString> NSString::Left(uint32_t count) {
    // A count equal to the length is allowed and gives the whole text.
    if (count > Length()) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (count > Length())");
    return SendRetained<NSString, ::id(NSUInteger)>(id(), Sel<"substringToIndex:">(), count);
}
Ref<NSString> NSString::Mid(const NSRange& range) {
    CheckRange(range, Length());
    return SendRetained<NSString, ::id(NSRange)>(id(), Sel<"substringWithRange:">(), range);
}
Ref<NSString> NSString::Mid(uint32_t start) {
    // A start equal to the length is allowed and gives an empty string. With 5 units, a start of 2
    // gives units 2 to 4 and a start of 6 raises.
    if (start > Length()) throw framework::OutOfBoundsException(framework::OperationName() + ": out of range (start > Length())");
    return SendRetained<NSString, ::id(NSUInteger)>(id(), Sel<"substringFromIndex:">(), start);
}
String NSString::ReplaceAll(const String& target, const String& replacement) {
    return SendString<::id(::id, ::id)>(id(), Sel<"stringByReplacingOccurrencesOfString:withString:">(),
                                        TextArg(target).Get(), TextArg(replacement).Get());
}
String NSString::ReplaceAll(const String& target, const String& replacement, uint32_t options, const NSRange& range) {
    // The range limits where matches are replaced, but the whole text comes back. Replacing "X" by
    // "-" in "aXbX" over {0, 2} gives "a-bX".
    CheckRange(range, Length());
    return SendString<::id(::id, ::id, NSUInteger, NSRange)>(
        id(), Sel<"stringByReplacingOccurrencesOfString:withString:options:range:">(), TextArg(target).Get(),
        TextArg(replacement).Get(), options, range);
}
std::vector<String> NSString::Split(const Ref<NSCharacterSet>& set) {
    const ::id separators = Optional(set);
    // With no set the result has no pieces at all, not even the whole text. With a set,
    // neighbouring separators leave empty pieces: "a,,b" split at the comma gives "a", "" and "b".
    if (separators == nullptr) return {};
    return platform::objc::WithPoolIfNone([&] {
        return StringArray(Send<::id(::id)>(id(), Sel<"componentsSeparatedByCharactersInSet:">(), separators));
    });
}
std::vector<String> NSString::Split(const String& separator) {
    return platform::objc::WithPoolIfNone([&] {
        return StringArray(Send<::id(::id)>(id(), Sel<"componentsSeparatedByString:">(), TextArg(separator).Get()));
    });
}
// Takes the set's characters off both ends and leaves those inside the text alone. Without a set
// the answer is Nil, not the untrimmed string.
Ref<NSString> NSString::Trim(const Ref<NSCharacterSet>& set) {
    const ::id characters = Optional(set);
    if (characters == nullptr) return Ref<NSString>();
    return SendRetained<NSString, ::id(::id)>(id(), Sel<"stringByTrimmingCharactersInSet:">(), characters);
}

// --- URL escaping ---

String NSString::EscapedURL(NSStringEncoding encoding) {
    // The result is tested and converted inside the pool scope, since the platform's string may
    // not outlive it.
    return platform::objc::WithPoolIfNone([&] {
        return ConvertedOrRaise(Send<::id(PlatformEncoding)>(id(), Sel<"stringByAddingPercentEscapesUsingEncoding:">(),
                                                             ToPlatform(encoding)),
                                "The text cannot be written in this encoding.");
    });
}
String NSString::UnescapedURL(NSStringEncoding encoding) {
    return platform::objc::WithPoolIfNone([&] {
        // Escapes can be well formed and still fail: "%FF" is no valid UTF-8 sequence, so decoding
        // it in that encoding raises.
        return ConvertedOrRaise(
            Send<::id(PlatformEncoding)>(id(), Sel<"stringByReplacingPercentEscapesUsingEncoding:">(),
                                         ToPlatform(encoding)),
            "The percent escapes do not decode in this encoding.");
    });
}

// --- Unicode normal forms ---

Ref<NSString> NSString::decomposedStringWithCanonicalMapping() {
    // Splits characters into base and combining marks, so the length can grow: a single "é" unit
    // becomes "e" followed by U+0301. Ranges measured on the source do not fit the result.
    return SendWrapped<NSString, ::id>(id(), Sel<"decomposedStringWithCanonicalMapping">());
}
Ref<NSString> NSString::decomposedStringWithCompatibilityMapping() {
    // Also replaces compatibility characters by plain ones, for example the ligature U+FB01 by "f"
    // and "i". The distinction is lost, and composing again does not bring it back.
    return SendWrapped<NSString, ::id>(id(), Sel<"decomposedStringWithCompatibilityMapping">());
}
Ref<NSString> NSString::precomposedStringWithCanonicalMapping() {
    return SendWrapped<NSString, ::id>(id(), Sel<"precomposedStringWithCanonicalMapping">());
}
Ref<NSString> NSString::precomposedStringWithCompatibilityMapping() {
    return SendWrapped<NSString, ::id>(id(), Sel<"precomposedStringWithCompatibilityMapping">());
}

// --- Measuring and drawing ---

NSRect NSString::BoundingRect(const NSSize& size, int64_t options, const Ref<NSDictionary>& attributes) {
    // The options are cut to the 4 bytes the platform takes, so higher bits of the argument are
    // dropped. Absent attributes go as nil, which leaves the platform's default text attributes in
    // force.
    return Send<NSRect(NSSize, DrawingOptions, ::id)>(id(), Sel<"boundingRectWithSize:options:attributes:">(), size,
                                                      static_cast<DrawingOptions>(options), Optional(attributes));
}
NSSize NSString::BoundingSize(const Ref<NSDictionary>& attributes) {
    return Send<NSSize(::id)>(id(), Sel<"sizeWithAttributes:">(), Optional(attributes));
}
void NSString::Draw(const NSPoint& at, const Ref<NSDictionary>& attributes) {
    // Draws into the current graphics context, so one must be set before this or the other Draw
    // forms are called.
    Send<void(NSPoint, ::id)>(id(), Sel<"drawAtPoint:withAttributes:">(), at, Optional(attributes));
}
void NSString::Draw(const NSRect& rect, int64_t options, const Ref<NSDictionary>& attributes) {
    Send<void(NSRect, DrawingOptions, ::id)>(id(), Sel<"drawWithRect:options:attributes:">(), rect,
                                             static_cast<DrawingOptions>(options), Optional(attributes));
}
void NSString::Draw(const NSRect& rect, const Ref<NSDictionary>& attributes) {
    Send<void(NSRect, ::id)>(id(), Sel<"drawInRect:withAttributes:">(), rect, Optional(attributes));
}

// --- NSMutableString ---

namespace {

// "initWithCharacters:length:" or "stringWithCharacters:length:" with the
// text's UTF-16 units.
template <class Send_>
::id WithUnits(const String& text, Send_&& send) {
    // The units live only until this function returns, so the callable must finish its send within
    // the call. Passing a count lets texts with embedded zero units through whole, and an empty
    // text still gets a valid pointer.
    const std::u16string units = text::Utf16Units(text);
    return send(units.empty() ? u"" : units.data(), static_cast<NSUInteger>(units.size()));
}

}  // namespace

NSMutableString::NSMutableString()
    : NSString(NewObject<::id>(CachedClass<"NSMutableString">(), Sel<"init">()), true) {}

NSMutableString::NSMutableString(const Ref<NSString>& s)
    : NSString(NewObject<::id(::id)>(CachedClass<"NSMutableString">(), Sel<"initWithString:">(), Present(s)), true) {}

NSMutableString::NSMutableString(const String& text)
    : NSString(WithUnits(text,
                         [](const char16_t* units, NSUInteger count) {
                             // The object made here is already owned and goes straight to the
                             // base; CreateWithString below shares WithUnits but gets an object it
                             // must retain.
                             return NewObject<::id(const char16_t*, NSUInteger)>(
                                 CachedClass<"NSMutableString">(), Sel<"initWithCharacters:length:">(), units, count);
                         }),
               true) {}

NSMutableString::NSMutableString(const String& bytes, NSStringEncoding encoding)
    : NSString(NewObject<::id(const void*, NSUInteger, PlatformEncoding)>(
                   CachedClass<"NSMutableString">(), Sel<"initWithBytes:length:encoding:">(), bytes.Bytes().data(),
                   bytes.Bytes().size(), ToPlatform(encoding)),
               true) {}

// The capacity is a hint for reserving storage, not a limit: the string starts empty and may grow
// past it.
NSMutableString::NSMutableString(uint32_t capacity)
    : NSString(NewObject<::id(NSUInteger)>(CachedClass<"NSMutableString">(), Sel<"initWithCapacity:">(), capacity),
               true) {}

Ref<NSMutableString> NSMutableString::Create() {
    return SendRetained<NSMutableString, ::id>(CachedClass<"NSMutableString">(), Sel<"string">());
}
Ref<NSMutableString> NSMutableString::CreateWithCapacity(uint32_t capacity) {
    return SendRetained<NSMutableString, ::id(NSUInteger)>(CachedClass<"NSMutableString">(),
                                                           Sel<"stringWithCapacity:">(), capacity);
}
Ref<NSMutableString> NSMutableString::CreateWithString(const Ref<NSString>& s) {
    return SendRetained<NSMutableString, ::id(::id)>(CachedClass<"NSMutableString">(), Sel<"stringWithString:">(),
                                                     Present(s));
}
Ref<NSMutableString> NSMutableString::CreateWithString(const String& text) {
    return platform::objc::WithPoolIfNone([&] {
        // The class method's answer is not owned by the caller, so it is wrapped and retained
        // before the pool scope closes.
        return WrapRetained<NSMutableString>(WithUnits(text, [](const char16_t* units, NSUInteger count) {
            return Send<::id(const char16_t*, NSUInteger)>(CachedClass<"NSMutableString">(),
                                                           Sel<"stringWithCharacters:length:">(), units, count);
        }));
    });
}

void NSMutableString::Append(const Ref<NSString>& s) {
    const ::id other = Optional(s);
    // An absent string leaves the text as it is.
    if (other != nullptr) Send<void(::id)>(id(), Sel<"appendString:">(), other);
}
void NSMutableString::Append(const String& s) { Send<void(::id)>(id(), Sel<"appendString:">(), TextArg(s).Get()); }
void NSMutableString::Insert(const String& s, uint32_t index) {
    // An index equal to the length is allowed and appends.
    if (index > Length()) throw framework::OutOfBoundsException(framework::OperationName() + ": index " + std::to_string(index) + " is out of range");
    Send<void(::id, NSUInteger)>(id(), Sel<"insertString:atIndex:">(), TextArg(s).Get(), index);
}
void NSMutableString::Delete(const NSRange& range) {
    CheckRange(range, Length());
    Send<void(NSRange)>(id(), Sel<"deleteCharactersInRange:">(), range);
}
void NSMutableString::Replace(const NSRange& range, const String& s) {
    // A range of length 0 inserts at its location, and an empty replacement deletes the range.
    CheckRange(range, Length());
    Send<void(NSRange, ::id)>(id(), Sel<"replaceCharactersInRange:withString:">(), range, TextArg(s).Get());
}
// Unlike the base operator, this changes the left operand and returns that same wrapper: after c =
// a + b, c and a are one object holding the joined text.
Ref<NSString> NSMutableString::Operator_Add(const Ref<NSString>& rhs) {
    Append(rhs);
    return Ref<NSString>(std::static_pointer_cast<NSString>(shared_from_this()));
}

namespace {

// Runs during static initialization. The second class is registered only if the first registration
// answers true.
const bool kNSStringRegistered =
    RegisterWrapper<NSString>("NSString") && RegisterWrapper<NSMutableString>("NSMutableString");

Ref<NSObject> FromString(const framework::Variant& v) {
    // Detach gives up the reference without releasing it and the true hands it to the new wrapper,
    // so exactly one owner remains.
    return framework::New<NSString>(convert::StringObject(v.StringValue()).Detach(), true);
}

// The comma expression discards the call's own result and yields true; the constant exists to make
// the registration run at start-up.
const bool kNSStringConversions = (RegisterVariantConversion(VariantKind::String, &FromString), true);

}  // namespace

}  // namespace Cocoa
