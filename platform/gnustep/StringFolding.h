// The folding behind the width- and diacritic-insensitive comparisons and
// searches of platform strings: each character of a UTF-16 text becomes its
// folded form, and each folded unit remembers the units of the text it
// came from, so that a range found in the folded text maps back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gnustep {

// The platform's comparison options that the folding takes over.
inline constexpr unsigned long kDiacriticInsensitive = 128;
inline constexpr unsigned long kWidthInsensitive = 256;

struct FoldedText {
    std::u16string units;
    // For folded unit i: the first unit of its source character, and the
    // end of that character together with any marks dropped after it.
    std::vector<uint32_t> from;
    std::vector<uint32_t> to;
};

// Folds `text`: with `diacritics`, each character is decomposed canonically
// and its non-spacing marks dropped; with `width`, a full- or half-width
// form becomes its ordinary form. Lone surrogates pass unchanged. Answers
// false when nothing changed (the result is then left empty).
bool FoldText(const char16_t* text, size_t length, bool diacritics, bool width, FoldedText& out);

}  // namespace platform::gnustep
