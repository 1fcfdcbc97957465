// A token pass over RTF before GNUstep's reader, which ignores "\ucN" (the
// count of fallback characters after "\uN"), loses characters past U+FFFF,
// loses all text after a font-table entry without a family word, drops
// bold and italic for a family that is not installed, and takes fields of
// one shape alone (others dereference null or drop the rest of the
// document).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::gnustep::gui {

struct MendedRtf {
    std::string rtf;
    // Characters past U+FFFF stand in the text as private-use characters
    // that the document does not use; swap them back after the parse.
    std::vector<std::pair<char16_t, char32_t>> standIns;
};

// The family to name for a font-table family; the text unchanged when it
// needs no change.
using FamilyResolver = std::function<std::string(const std::string&)>;

// Each "\uN" becomes "{\uN}" without its fallback characters (counted by
// the "\ucN" in force, groups included); a surrogate pair becomes one
// stand-in; a font-table entry without a family word gets "\fnil"; plain
// font names pass through `resolve` (none: unchanged); every field group
// is rebuilt in the one shape GNUstep's reader takes: a link
// ("HYPERLINK" with its target and "\l" bookmark) as
// "{\field{\*\fldinst HYPERLINK "target"}{\fldrslt result}}" with the
// target percent-encoded to plain ASCII, any other field as a plain group
// of its result; a field without a result, or not closed, is dropped whole.
MendedRtf MendRtf(std::string_view rtf, const FamilyResolver& resolve);

// RTF as GNUstep writes it glues the text to its "\cocoartfN" header when
// no font attribute comes first ("5 apples" then reads "apples"): a space
// after the header's number keeps the text whole.
std::string MendWrittenRtf(std::string rtf);

}  // namespace platform::gnustep::gui
