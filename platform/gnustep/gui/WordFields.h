// Word's field instructions, shared by the formats that carry them (Word
// 97's field marks, Office Open XML's simple and complex fields).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::gnustep::gui::office {

// The target of a HYPERLINK field's instruction
// (` HYPERLINK "https://example.org/" \l "place" \o "tip" `): its address,
// with "#place" added for a place in the document (alone when the field
// names no address); nothing for any other field, or a link to nowhere.
std::optional<std::string> HyperlinkTarget(std::string_view instruction);

}  // namespace platform::gnustep::gui::office
