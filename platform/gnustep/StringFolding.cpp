/*
 * Folds text one code point at a time with ICU's decomposition data, replacing a width form first
 * and then stripping marks from the result. FoldText copies the leading ASCII run as it stands and
 * passes later non-ASCII characters through FoldCharacter, filling the units and their two
 * position arrays in step. One flag gathers whether any output differed from its source and
 * decides at the end whether the arrays are kept.
 */
#include "platform/gnustep/StringFolding.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

namespace platform::gnustep {

namespace {

// ICU's normalizer instances are owned by ICU and live for the process.
const UNormalizer2* Instance(bool compatibility) {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* n = compatibility ? unorm2_getNFKCInstance(&error) : unorm2_getNFCInstance(&error);
    return U_SUCCESS(error) ? n : nullptr;
}

bool IsWidthForm(UChar32 c) {
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

// Appends the folded form of one character to `out` (code units).
void FoldCharacter(UChar32 c, bool diacritics, bool width, std::u16string& out) {
    static const UNormalizer2* const compatibility = Instance(true);
    static const UNormalizer2* const canonical = Instance(false);
    UChar buffer[32];
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    if (width && compatibility != nullptr && IsWidthForm(c)) {
        // The raw mapping goes one step only: U+FF21 gives "A", while U+FFE3 gives U+00AF and not
        // that character's own compatibility form, a space and a mark.
        length = unorm2_getRawDecomposition(compatibility, c, buffer, 32, &error);
    }
    // Also taken when width folding is off or does not apply, as length is still 0: the character
    // then stands for itself.
    if (length <= 0 || U_FAILURE(error)) {
        length = 0;
        U16_APPEND_UNSAFE(buffer, length, c);
    }
    if (!diacritics || canonical == nullptr) {
        out.append(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length));
        return;
    }
    // The canonical decomposition (full: "ǖ" gives u and two marks), without
    // its non-spacing marks; on the stack, as this runs for each character.
    for (int32_t i = 0; i < length;) {
        UChar32 part;
        U16_NEXT(buffer, i, length, part);
        UChar parts[32];
        error = U_ZERO_ERROR;
        int32_t n = unorm2_getDecomposition(canonical, part, parts, 32, &error);
        // A negative length means the character has no decomposition, so it is kept whole.
        if (n < 0 || U_FAILURE(error)) {
            n = 0;
            U16_APPEND_UNSAFE(parts, n, part);
        }
        for (int32_t k = 0; k < n;) {
            const int32_t start = k;
            UChar32 piece;
            U16_NEXT(parts, k, n, piece);
            // Spacing and enclosing marks stay. A character that is itself a non-spacing mark
            // appends nothing, which FoldText handles as an empty fold.
            if (u_charType(piece) != U_NON_SPACING_MARK) {
                out.append(reinterpret_cast<const char16_t*>(parts + start), static_cast<size_t>(k - start));
            }
        }
    }
}

}  // namespace

bool FoldText(const char16_t* text, size_t length, bool diacritics, bool width, FoldedText& out) {
    out.units.clear();
    out.from.clear();
    out.to.clear();
    if (!diacritics && !width) return false;
    // ASCII folds to itself: find the first unit that may change.
    size_t first = 0;
    while (first < length && text[first] < 0x80) ++first;
    if (first == length) return false;
    out.units.reserve(length);
    out.from.reserve(length);
    out.to.reserve(length);
    for (size_t i = 0; i < first; ++i) {
        out.units.push_back(text[i]);
        out.from.push_back(static_cast<uint32_t>(i));
        out.to.push_back(static_cast<uint32_t>(i + 1));
    }
    bool changed = false;
    std::u16string folded;
    for (size_t i = first; i < length;) {
        const size_t start = i;
        UChar32 c;
        U16_NEXT(text, i, length, c);
        folded.clear();
        if (c < 0x80) {
            folded.push_back(static_cast<char16_t>(c));
        } else {
            FoldCharacter(c, diacritics, width, folded);
        }
        if (folded.size() != i - start || folded.compare(0, folded.size(), text + start, i - start) != 0) {
            changed = true;
        }
        if (folded.empty()) {
            // A dropped mark belongs to the character before it.
            if (!out.to.empty()) {
                const uint32_t previousFrom = out.from.back();
                // Units of one source character share its start, so all of them are extended: for
                // "e" and U+0301, to[0] goes from 1 to 2. A mark that opens the text has no unit
                // to join.
                for (size_t k = out.to.size(); k > 0 && out.from[k - 1] == previousFrom; --k) {
                    out.to[k - 1] = static_cast<uint32_t>(i);
                }
            }
            continue;
        }
        // U+AC00 at index 0 decomposes into two units, both with the range 0 to 1, so a match on
        // either maps back to the whole character.
        for (const char16_t unit : folded) {
            out.units.push_back(unit);
            out.from.push_back(static_cast<uint32_t>(start));
            out.to.push_back(static_cast<uint32_t>(i));
        }
    }
    if (!changed) {
        out.units.clear();
        out.from.clear();
        out.to.clear();
    }
    return changed;
}

}  // namespace platform::gnustep
