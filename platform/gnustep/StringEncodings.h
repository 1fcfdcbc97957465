// Text in the platform's string encodings (NSStringEncoding), both ways, so
// that what is written reads back as itself or is not written at all.
// GNUstep's converters disagree with each other for a few characters: its
// Shift JIS writer writes "~" and "\" as 0x7E and 0x5C, which its reader
// (iconv's table) reads as U+203E and U+00A5, and EUC-JP, Korean EUC,
// ISO-2022-JP and GSM 03.38 do the like for a character or two; its
// ISO-8859-11 (Thai) reader reads 0xF0 as U+2116, where the encoding (and
// GNUstep's writer) has U+0E50, and its unassigned bytes as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/objc/Runtime.h"

namespace platform::gnustep {

// A new platform string (owned) of the bytes in the encoding, every
// character kept: GNUstep's reader, but for Thai, whose bytes are read by
// iconv's table. Nil when the bytes are not text of the encoding.
id NewStringOfBytes(std::string_view bytes, unsigned encoding);

// The units in the encoding, GNUstep's writer's bytes (non-lossy ASCII's
// written here in its form: its writer wrote past its buffer), when those
// bytes read back (NewStringOfBytes) as the units themselves; nothing when
// the encoding cannot hold them (or holds them only as other characters).
std::optional<std::string> BytesInEncoding(std::u16string_view units, unsigned encoding);

// The encoding a character set's name (IANA's, iconv's, or a common alias)
// names; 0 for a name no encoding of the platform's has.
unsigned EncodingOfName(std::string_view name);

}  // namespace platform::gnustep
