/*
 * Converts between UTF-16 text and a file's bytes, handling the Unicode encodings here and passing
 * the others to BytesInEncoding and NewStringOfBytes. Writing and reading both take unit width,
 * byte order and mark from LayoutOf, and move 2- and 4-byte units through Put and Get, so a text
 * comes back in the order it was written. Writing UTF-8 or UTF-32 joins surrogate pairs and
 * refuses lone halves, while UTF-16 units pass unchecked both ways.
 */
#include "platform/gnustep/gui/PlainTextDocuments.h"

#include <bit>
#include <cstdint>

#include "framework/core/TextCodec.h"
#include "platform/gnustep/StringEncodings.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui {

namespace {

constexpr bool kHostIsLittle = std::endian::native == std::endian::little;

// The width in bytes of a unit of the encoding, and its byte order.
struct Layout {
    int width;  // 1 (UTF-8), 2 or 4
    bool little;
    bool marked;  // the encoding's bytes begin with a mark
};

Layout LayoutOf(unsigned encoding) {
    switch (encoding) {
        case kUnicodeEncoding: return {2, kHostIsLittle, true};
        case kUTF16BigEndianEncoding: return {2, false, false};
        case kUTF16LittleEndianEncoding: return {2, true, false};
        case kUTF32Encoding: return {4, kHostIsLittle, true};
        case kUTF32BigEndianEncoding: return {4, false, false};
        case kUTF32LittleEndianEncoding: return {4, true, false};
        // Callers check IsUnicodeEncoding first, so only UTF-8 lands here; with one byte a unit
        // the order has no effect.
        default: return {1, true, false};
    }
}

// Appends the low `width` bytes of the value: 0xFEFF in two bytes gives FF FE little-endian and FE
// FF big-endian.
void Put(std::string& out, uint32_t value, const Layout& layout) {
    for (int i = 0; i < layout.width; ++i) {
        const int shift = 8 * (layout.little ? i : layout.width - 1 - i);
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The caller must make sure that `width` bytes exist from `at`; nothing is checked here.
uint32_t Get(std::string_view bytes, size_t at, const Layout& layout) {
    uint32_t value = 0;
    for (int i = 0; i < layout.width; ++i) {
        const int shift = 8 * (layout.little ? i : layout.width - 1 - i);
        // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and set
        // the higher bits of the value.
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)])) << shift;
    }
    return value;
}

}  // namespace

// Keep in step with LayoutOf: an encoding added only here would be written and read as UTF-8.
bool IsUnicodeEncoding(unsigned encoding) {
    switch (encoding) {
        case kUTF8Encoding:
        case kUnicodeEncoding:
        case kUTF16BigEndianEncoding:
        case kUTF16LittleEndianEncoding:
        case kUTF32Encoding:
        case kUTF32BigEndianEncoding:
        case kUTF32LittleEndianEncoding: return true;
        default: return false;
    }
}

std::optional<std::string> EncodePlainText(std::u16string_view units, unsigned encoding) {
    if (!IsUnicodeEncoding(encoding)) return BytesInEncoding(units, encoding);
    Layout layout = LayoutOf(encoding);
    // A little-endian mark before U+0000 reads as UTF-32's mark (FF FE 00
    // 00): such a text is written in the other order, which its mark says.
    if (encoding == kUnicodeEncoding && !units.empty() && units[0] == 0) layout.little = false;
    std::string out;
    out.reserve(units.size() * static_cast<size_t>(layout.width) + 4);
    // A reader takes a mark at the start for the file's, and only there: a
    // UTF-8 text that begins with U+FEFF gets one before it.
    if (layout.marked || (layout.width == 1 && !units.empty() && units[0] == 0xFEFF)) {
        if (layout.width == 1) out += "\xEF\xBB\xBF";
        else Put(out, 0xFEFF, layout);
    }
    // Units are copied as they are, so a lone surrogate survives in UTF-16 and this branch cannot
    // fail.
    if (layout.width == 2) {
        for (const char16_t unit : units) Put(out, unit, layout);
        return out;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the `++i` consumes the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (layout.width == 1) framework::textcodec::AppendUTF8(out, c);
        else Put(out, c, layout);
    }
    return out;
}

id DecodePlainText(std::string_view bytes, unsigned& encoding) {
    const Class string = objc::CachedClass<"NSString">();
    if (encoding == 0) {
        // UTF-32 is tested first because FF FE 00 00 also begins with UTF-16's FF FE. The explicit
        // length of 4 is needed because a plain literal would end at its first NUL.
        if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
            encoding = kUTF32Encoding;
        } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
            encoding = kUnicodeEncoding;
        } else {
            const id text = objc::NewStringOfUTF8(string, bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
            if (text != nullptr) encoding = kUTF8Encoding;
            return text;
        }
    }
    if (!IsUnicodeEncoding(encoding)) return NewStringOfBytes(bytes, encoding);
    Layout layout = LayoutOf(encoding);
    if (layout.width == 1) return objc::NewStringOfUTF8(string, bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
    const auto width = static_cast<size_t>(layout.width);
    // The one mark of the file, when the encoding has one, gives the order.
    if (layout.marked && bytes.size() >= width) {
        // Read in the wrong order the mark is not 0xFEFF, so at most one candidate fits. With no
        // mark the machine's order stays and no bytes are removed.
        for (const bool little : {true, false}) {
            const Layout candidate{layout.width, little, true};
            if (Get(bytes, 0, candidate) == 0xFEFF) {
                layout = candidate;
                bytes.remove_prefix(width);
                break;
            }
        }
    }
    // A cut last unit refuses the whole text, and the loop below relies on this to stay within the
    // bytes.
    if (bytes.size() % width != 0) return nullptr;
    std::u16string units;
    units.reserve(bytes.size() / width);
    for (size_t at = 0; at < bytes.size(); at += width) {
        const uint32_t c = Get(bytes, at, layout);
        if (layout.width == 2) {
            units += static_cast<char16_t>(c);
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return nullptr;
        } else if (c >= 0x10000) {
            // The reverse of the writer's joining: 0x1F600 less 0x10000 is 0xF600, which splits
            // into D83D and DE00.
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return objc::NewStringOfUnits(string, units.data(), units.size());
}

}  // namespace platform::gnustep::gui
