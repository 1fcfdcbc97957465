// iconv as the oracle of text encodings: the characters an encoding holds
// (its repertoire, each one iconv writes and reads back as itself), and
// whole texts in and out of it.
#pragma once

#include <iconv.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A text in iconv's encoding `to` from `from`; nothing when iconv lacks the
// pair or the text does not convert whole.
inline std::optional<std::string> Iconv(const std::string& bytes, const char* from, const char* to) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 8 + 32, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* at = out.data();
    size_t outLeft = out.size();
    bool whole = iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    // The shift state back to its start (ISO-2022-JP, UTF-7).
    whole = whole && iconv(cd, nullptr, nullptr, &at, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!whole) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Code points as UTF-16 units.
inline std::u16string Utf16Of(const std::u32string& text) {
    std::u16string units;
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

// UTF-16 units as code points (a surrogate pair one).
inline std::u32string CodePointsOf(const std::u16string& units) {
    std::u32string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        text += c;
    }
    return text;
}

inline std::string Utf32(const std::u32string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t));
}

// The text in the encoding iconv names (`encoding`), from UTF-32 code points.
inline std::optional<std::string> IconvEncode(const std::u32string& text, const char* encoding) {
    return Iconv(Utf32(text), "UTF-32LE", encoding);
}

// The code points of bytes in the encoding.
inline std::optional<std::u32string> IconvDecode(const std::string& bytes, const char* encoding) {
    const std::optional<std::string> utf32 = Iconv(bytes, encoding, "UTF-32LE");
    if (!utf32) return std::nullopt;
    return std::u32string(reinterpret_cast<const char32_t*>(utf32->data()), utf32->size() / sizeof(char32_t));
}

// The characters iconv writes in the encoding and reads back as
// themselves, in code point order: those of its single bytes and of its
// pairs of bytes (the lead past ASCII) that read as one character whose
// bytes are those again, or, given `candidates`, those of them that come
// back through the encoding (a stateful encoding's, whose characters are
// no fixed bytes).
inline std::u32string IconvRepertoire(const char* encoding, bool pairs,
                                      const std::u32string& candidates = std::u32string()) {
    std::set<char32_t> found;
    const auto keep = [&](char32_t c) {
        const std::optional<std::string> bytes = IconvEncode(std::u32string(1, c), encoding);
        if (!bytes) return;
        const std::optional<std::u32string> back = IconvDecode(*bytes, encoding);
        if (back && *back == std::u32string(1, c)) found.insert(c);
    };
    if (!candidates.empty()) {
        for (const char32_t c : candidates) keep(c);
        return std::u32string(found.begin(), found.end());
    }
    std::vector<std::string> sequences;
    for (int b = 0; b < 256; ++b) sequences.emplace_back(1, static_cast<char>(b));
    if (pairs) {
        for (int lead = 0x80; lead < 256; ++lead) {
            for (int trail = 0x21; trail < 256; ++trail) sequences.push_back({static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    for (const std::string& sequence : sequences) {
        const std::optional<std::u32string> read = IconvDecode(sequence, encoding);
        if (!read || read->size() != 1) continue;
        const std::optional<std::string> bytes = IconvEncode(*read, encoding);
        if (bytes && *bytes == sequence) found.insert((*read)[0]);
    }
    return std::u32string(found.begin(), found.end());
}

}  // namespace testsupport
