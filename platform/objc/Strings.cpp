#include "platform/objc/Strings.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "platform/objc/Send.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::objc {

namespace {

constexpr unsigned kUTF8StringEncoding = 4;  // NSStringEncoding is a 4-byte enum

using Range = RangeValue;

void AppendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

unsigned Utf16HostStringEncoding() {
    // NSUTF16LittleEndianStringEncoding, NSUTF16BigEndianStringEncoding.
    return std::endian::native == std::endian::little ? 0x94000100u : 0x90000100u;
}

id NewStringOfUnits(Class cls, const char16_t* units, size_t count) {
    static constexpr char16_t kNone = 0;
    const id string = Send<id>(cls, Sel<"alloc">());
    // The initialiser releases the new object and answers nil for units
    // that are no text. The common case keeps initWithCharacters:length:,
    // which copies the units (the reader converts them, a few times slower).
    if (LeadsWithByteOrderMark(units, count)) {
        return Send<id(const void*, NSUInteger, unsigned)>(string, Sel<"initWithBytes:length:encoding:">(), units,
                                                           count * sizeof(char16_t), Utf16HostStringEncoding());
    }
    return Send<id(const char16_t*, NSUInteger)>(string, Sel<"initWithCharacters:length:">(),
                                                 count > 0 ? units : &kNone, count);
}

StrongId MakeString(std::u16string_view units) {
    return StrongId::Adopt(NewStringOfUnits(CachedClass<"NSString">(), units.data(), units.size()));
}

StrongId WithMarkForUnitReaders(id text) {
    const NSUInteger length = text != nullptr ? Send<NSUInteger>(text, Sel<"length">()) : 0;
    std::u16string units(length + 1, u'\uFEFF');
    if (length > 0) {
        Send<void(char16_t*, Range)>(text, Sel<"getCharacters:range:">(), units.data() + 1, Range{0, length});
    }
    if (!LeadsWithByteOrderMark(units.data() + 1, length)) return StrongId::Retain(text);
    return MakeString(std::u16string_view(units));
}

id NewStringOfUTF8(Class cls, std::string_view utf8) {
    // GNUstep's UTF-8 reader drops a leading byte-order mark, as it should
    // where a file's bytes are decoded; here the bytes are text, so such a
    // text goes as units: the marks, then the rest as GNUstep reads it.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    size_t marks = 0;
    while (utf8.substr(marks * kMark.size(), kMark.size()) == kMark) ++marks;
    if (marks > 0) {
        const StrongId rest = MakeString(utf8.substr(marks * kMark.size()));
        if (!rest) return nullptr;
        const NSUInteger length = Send<NSUInteger>(rest.Get(), Sel<"length">());
        std::u16string units(marks, u'\uFEFF');
        units.resize(marks + length);
        if (length > 0) {
            Send<void(char16_t*, Range)>(rest.Get(), Sel<"getCharacters:range:">(), units.data() + marks,
                                         Range{0, length});
        }
        return NewStringOfUnits(cls, units.data(), units.size());
    }
    // The initialiser releases the new object and answers nil for bytes that
    // are not UTF-8.
    return Send<id(const void*, NSUInteger, unsigned)>(Send<id>(cls, Sel<"alloc">()),
                                                       Sel<"initWithBytes:length:encoding:">(),
                                                       utf8.empty() ? "" : utf8.data(), utf8.size(),
                                                       kUTF8StringEncoding);
}

StrongId MakeString(std::string_view utf8) {
    return StrongId::Adopt(NewStringOfUTF8(CachedClass<"NSString">(), utf8));
}

// The characters are read as UTF-16 and encoded here: UTF8String would stop
// at an embedded NUL, and dataUsingEncoding: needs an autorelease pool.
std::string StringToUTF8(id string) {
    if (string == nullptr) return {};
    const NSUInteger length = Send<NSUInteger>(string, Sel<"length">());
    if (length == 0) return {};
    // Short texts (names, URLs, components) are read on the stack: no
    // allocation but the answer's.
    constexpr NSUInteger kOnStack = 256;
    char16_t stack[kOnStack];
    std::u16string heap;
    char16_t* read = stack;
    if (length > kOnStack) {
        heap.assign(length, u'\0');
        read = heap.data();
    }
    Send<void(char16_t*, Range)>(string, Sel<"getCharacters:range:">(), read, Range{0, length});
    const std::u16string_view units(read, length);
    std::string out;
    // ASCII text, the common case, is one byte a unit.
    bool ascii = true;
    for (const char16_t unit : units) ascii &= unit < 0x80;
    if (ascii) {
        out.resize(length);
        for (size_t i = 0; i < units.size(); ++i) out[i] = static_cast<char>(units[i]);
        return out;
    }
    out.reserve(length);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return out;
}

}  // namespace platform::objc
