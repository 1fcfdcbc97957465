/*
 * Turns Strings, ranges and platform arrays into what the text wrappers send or return. TextArg
 * tries the plain conversion first and goes through Utf16Units only when that gives nil.
 * CheckRange and StringArray work on their own, and no state is kept between calls.
 */
#include "cocoa/text/TextArguments.h"

#include <cstring>

#include "bridge/Members.h"
#include "cocoa/collections/NSArray.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/Send.h"

namespace Cocoa::text {

using framework::String;

std::u16string Utf16Units(const String& text) {
    const String source = text.Encoding().IsNone() ? text.DefineEncoding(framework::Encodings::UTF8) : text;
    const String converted =
        source.Encoding() == framework::Encodings::UTF16 ? source : source.ConvertEncoding(framework::Encodings::UTF16);
    // LenB counts bytes and a unit takes two: a letter followed by a character above U+FFFF is 6
    // bytes, so 3 units.
    std::u16string units(converted.LenB() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), converted.Data(), units.size() * 2);
    return units;
}

platform::objc::StrongId TextArg(const String& text) {
    platform::objc::StrongId made = Text(text);
    if (made.Get() != nullptr) return made;
    const std::u16string units = Utf16Units(text);
    return platform::objc::StrongId::Adopt(NewObject<::id(const char16_t*, platform::objc::NSUInteger)>(
        CachedClass<"NSString">(), Sel<"initWithCharacters:length:">(), units.empty() ? u"" : units.data(),
        static_cast<platform::objc::NSUInteger>(units.size())));
}

void CheckRange(const NSRange& range, int64_t length) {
    if (!RangeInside(range, length)) {
        throw framework::OutOfBoundsException("The range " + std::to_string(range.location) + ", " + std::to_string(range.length) + " is out of bounds of a text of " + std::to_string(length) + " characters");
    }
}

std::vector<String> StringArray(::id array) {
    if (array == nullptr) return {};
    // The false leaves ownership of the array with the caller; the wrapper serves only for this
    // one conversion.
    return framework::New<NSArray>(array, false)->StringValues();
}

}  // namespace Cocoa::text
