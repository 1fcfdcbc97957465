// Plain text, written and read here. In the Unicode encodings: GNUstep's
// plain-text reader took every leading U+FEFF of a text for a byte-order
// mark (so a text that began with one lost it), swapped the rest of a text
// that began with U+FFFE, and kept the mark its own UTF-32 writer wrote; its
// UTF-16 writer cut the last unit of a text holding a surrogate pair. A
// file's first bytes hold at most one mark: the writers put one where the
// encoding asks for it (UTF-16 and UTF-32 in the machine's order), or where
// the text begins with U+FEFF (UTF-8), and the readers take that one alone.
// In the others, a text is written only when it reads back as itself
// (StringEncodings.h: GNUstep's Shift JIS writer, for one, wrote "~" as a
// byte that reads back as U+203E, and reported success).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/objc/Runtime.h"

namespace platform::gnustep::gui {

// NSStringEncoding values.
constexpr unsigned kUTF8Encoding = 4;
constexpr unsigned kUnicodeEncoding = 10;             // UTF-16, machine order, with a mark
constexpr unsigned kUTF16BigEndianEncoding = 0x90000100u;
constexpr unsigned kUTF16LittleEndianEncoding = 0x94000100u;
constexpr unsigned kUTF32Encoding = 0x8c000100u;      // machine order, with a mark
constexpr unsigned kUTF32BigEndianEncoding = 0x98000100u;
constexpr unsigned kUTF32LittleEndianEncoding = 0x9c000100u;

// Whether the encoding is one of the above.
bool IsUnicodeEncoding(unsigned encoding);

// The units in the encoding; nothing for units the encoding cannot hold
// (an unpaired surrogate, in UTF-8 and UTF-32; in the other encodings, a
// character it lacks or would read back as another).
std::optional<std::string> EncodePlainText(std::u16string_view units, unsigned encoding);

// The bytes as a new platform string (owned); nil when they are not text of
// the encoding. `encoding` 0 takes it from a leading mark (UTF-32 before
// UTF-16), else UTF-8, and is set to the encoding read (still 0 when the
// bytes have no mark and are no UTF-8). Any other encoding is read as
// NewStringOfBytes reads it.
id DecodePlainText(std::string_view bytes, unsigned& encoding);

}  // namespace platform::gnustep::gui
