// What the text-system completions share: ranges, paragraphs and the
// paragraph-style key, sent raw (they run inside GNUstep's calls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/Send.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep::gui::completions::text {

using Range = platform::objc::RangeValue;

using gui::Point;
using gui::Rect;
using gui::Size;

inline constexpr platform::objc::NSUInteger kNotFound = 0x7fffffffffffffffULL;

// The platform's paragraph-style attribute key.
id ParagraphStyleKey();
// The range of the paragraph around a character index of a platform string.
Range ParagraphRange(id string, platform::objc::NSUInteger index);

// The range of the run of adjacent paragraphs around the index whose
// paragraph styles hold a block for which `holds(block)` is true;
// {kNotFound, 0} when the index's paragraph holds none.
Range RunOfParagraphs(id string, platform::objc::NSUInteger index, bool (*holds)(id block, id wanted), id wanted);

// Raises the platform's NSInvalidArgumentException with the reason.
[[noreturn]] void RaiseInvalidArgument(const char* reason);

// The marker of a list item for a marker format such as "({lower-roman})":
// the keyword replaced, the text around it kept; a format without a known
// keyword is its own marker.
std::string ListMarker(std::string_view format, int64_t item);

}  // namespace platform::gnustep::gui::completions::text
