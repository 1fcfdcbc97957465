// Platform strings (NSString objects) from and to UTF-8 text and UTF-16
// units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/objc/Runtime.h"
#include "platform/objc/StrongId.h"

namespace platform::objc {

// GNUstep's UTF-16 reader in the machine's byte order (NSStringEncoding).
// Unlike initWithCharacters:length: and its UTF-16 reader of either order,
// it takes a leading U+FEFF or U+FFFE for a character, not a byte-order mark.
unsigned Utf16HostStringEncoding();

// Whether GNUstep's initWithCharacters:length: would take the first unit
// for a byte-order mark: it drops a leading U+FEFF, and for U+FFFE swaps the
// bytes of every unit after it.
inline bool LeadsWithByteOrderMark(const char16_t* units, size_t count) {
    return count > 0 && (units[0] == 0xFEFF || units[0] == 0xFFFE);
}

// A new platform string (owned) of `cls`, NSString, NSMutableString or a
// subclass, with the units, every one kept; nil for units that are no
// UTF-16 text (an unpaired surrogate), as the platform's initialiser answers.
id NewStringOfUnits(Class cls, const char16_t* units, size_t count);

// A new platform string with the units (NewStringOfUnits).
StrongId MakeString(std::u16string_view units);

// The text with U+FEFF before it when it begins with U+FEFF or U+FFFE
// (a new string), else the text itself (retained): for a text that travels
// as UTF-16 bytes whose reader takes a leading mark off (GNUstep's
// serialized strings), so that the reader takes the added one and the text
// keeps its own.
StrongId WithMarkForUnitReaders(id text);

// A new platform string (owned) of `cls` with the text, every character
// kept (a leading U+FEFF, which GNUstep's UTF-8 reader drops as a
// byte-order mark, and NUL). Text that is not valid UTF-8 gives nil, as the
// platform's initialiser answers.
id NewStringOfUTF8(Class cls, std::string_view utf8);

// A new platform string with the text (NewStringOfUTF8): an empty (nil)
// reference for text that is not valid UTF-8.
StrongId MakeString(std::string_view utf8);

// The text of a platform string as UTF-8, embedded NUL characters included;
// "" for nil. An unpaired UTF-16 surrogate becomes U+FFFD.
std::string StringToUTF8(id string);

}  // namespace platform::objc
