// Platform strings (NSString objects) from and to UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/objc/StrongId.h"

namespace platform::objc {

// A new platform string with the text. Text that is not valid UTF-8 gives an
// empty (nil) reference, as the platform's initialiser does.
StrongId MakeString(std::string_view utf8);

// The text of a platform string as UTF-8, embedded NUL characters included;
// "" for nil. An unpaired UTF-16 surrogate becomes U+FFFD.
std::string StringToUTF8(id string);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUTF8(std::string& out, uint32_t c);

}  // namespace platform::objc
