#include "platform/gnustep/StringEncodings.h"

#include <utility>

#include "framework/core/TextCodec.h"
#include "framework/core/TextEncoding.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"
#include "platform/objc/TypeEncoding.h"

namespace platform::gnustep {

namespace {

using objc::NSUInteger;
using objc::Sel;

// GNUstep's encodings other than the Unicode forms, with the numbers of the
// framework's table (CFStringEncoding's) for the same character sets: the
// names' look-up. (GNUstep's own knows few names: not "Shift_JIS", "EUC-JP"
// or "macintosh".) NeXTSTEP, GSM 03.38 and non-lossy ASCII have none.
constexpr std::pair<unsigned, uint32_t> kNamedEncodings[] = {
    {1, 0x0600},  {3, 0x0920},  {5, 0x0201},  {8, 0x0a01},  {9, 0x0202},  {11, 0x0502}, {12, 0x0500},
    {13, 0x0503}, {14, 0x0504}, {15, 0x0501}, {21, 0x0820}, {22, 0x0205}, {30, 0x0000}, {50, 0x0a02},
    {51, 0x0203}, {52, 0x0204}, {53, 0x0206}, {54, 0x0207}, {55, 0x0208}, {56, 0x0930}, {57, 0x0209},
    {58, 0x020a}, {59, 0x020b}, {61, 0x020d}, {62, 0x020e}, {63, 0x020f}, {64, 0x04000100}, {66, 0x0a03},
    {67, 0x0940}};

// GNUstep's NSISOThaiStringEncoding and the same encoding's number in the
// framework's table. A sweep of every encoding GNUstep offers against iconv
// (each byte and each pair of bytes read, each character of the basic and
// first two supplementary planes written) found its reader wrong in this
// one alone.
constexpr unsigned kThaiEncoding = 59;
constexpr uint32_t kThaiTable = 0x020b;

// GNUstep's NSNonLossyASCIIStringEncoding. Its writer ends each "\u"
// escape with sprintf's NUL, a byte past its buffer when the text ends
// where the buffer does (2,000 characters of kana wrote a byte past 10,570),
// so the text is written here, in the same form, which its reader reads.
constexpr unsigned kNonLossyAsciiEncoding = 7;

// The units as GNUstep writes them in non-lossy ASCII: printable ASCII, the
// tab, the line feed and the return as themselves, a backslash doubled,
// the other units below U+0100 as "\" and three octal digits, the rest as
// "\u" and four lower-case hexadecimal ones.
std::string NonLossyAscii(std::u16string_view units) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(units.size());
    for (const char16_t unit : units) {
        if (unit == u'\\') {
            out += "\\\\";
        } else if ((unit >= 0x20 && unit < 0x7F) || unit == u'\t' || unit == u'\n' || unit == u'\r') {
            out += static_cast<char>(unit);
        } else if (unit < 0x100) {
            out += {'\\', static_cast<char>('0' + (unit >> 6)), static_cast<char>('0' + ((unit >> 3) & 7)),
                    static_cast<char>('0' + (unit & 7))};
        } else {
            out += {'\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
        }
    }
    return out;
}

std::u16string UnitsOf(id string) {
    const auto length = Msg<NSUInteger>(string, Sel<"length">());
    std::u16string units(length, u'\0');
    if (length > 0) {
        Msg<void, char16_t*, objc::RangeValue>(string, Sel<"getCharacters:range:">(), units.data(),
                                               objc::RangeValue{0, length});
    }
    return units;
}

}  // namespace

id NewStringOfBytes(std::string_view bytes, unsigned encoding) {
    const Class string = objc::CachedClass<"NSString">();
    if (encoding == kThaiEncoding) {
        const framework::textcodec::SingleByteTable* table =
            framework::textcodec::SingleByteTableOf(framework::TextEncoding(kThaiTable));
        if (table == nullptr) return nullptr;
        std::u16string units;
        units.reserve(bytes.size());
        for (const char byte : bytes) {
            const uint32_t unit = table->toUnit[static_cast<unsigned char>(byte)];
            // Unassigned bytes are no text (GNUstep read them as U+FFFD).
            if (unit > 0xFFFF) return nullptr;
            units += static_cast<char16_t>(unit);
        }
        return objc::NewStringOfUnits(string, units.data(), units.size());
    }
    return Msg<id, const void*, NSUInteger, unsigned>(Msg<id>(objc::AsId(string), Sel<"alloc">()),
                                                      Sel<"initWithBytes:length:encoding:">(),
                                                      bytes.empty() ? "" : bytes.data(), bytes.size(), encoding);
}

std::optional<std::string> BytesInEncoding(std::u16string_view units, unsigned encoding) {
    const objc::AutoreleasePool pool;
    const objc::StrongId text = objc::MakeString(units);
    if (!text) return std::nullopt;  // an unpaired surrogate: no text of any encoding
    std::string bytes;
    if (encoding == kNonLossyAsciiEncoding) {
        bytes = NonLossyAscii(units);
    } else {
        const id data = Msg<id, unsigned, BOOL>(text.Get(), Sel<"dataUsingEncoding:allowLossyConversion:">(), encoding, NO);
        if (data == nullptr) return std::nullopt;
        const auto length = Msg<NSUInteger>(data, Sel<"length">());
        bytes.assign(length > 0 ? static_cast<const char*>(Msg<const void*>(data, Sel<"bytes">())) : "", length);
    }
    const objc::StrongId back = objc::StrongId::Adopt(NewStringOfBytes(bytes, encoding));
    if (!back || UnitsOf(back.Get()) != units) return std::nullopt;
    return bytes;
}

unsigned EncodingOfName(std::string_view name) {
    const framework::TextEncoding named = framework::TextEncoding::FromName(name);
    if (named.IsNone()) return 0;
    // The Unicode forms: GNUstep's numbers are CFStringEncoding's with the
    // top bit set, but for its own UTF-8 and machine-order forms.
    switch (named.Code()) {
        case 0x08000100: return 4;            // UTF-8
        case 0x0100: return 10;               // UTF-16, marked
        case 0x0c000100: return 0x8c000100u;  // UTF-32, marked
        default: break;
    }
    if (named.IsUnicode()) return 0x80000000u | named.Code();
    for (const auto& [encoding, code] : kNamedEncodings) {
        if (code == named.Code()) return encoding;
    }
    return 0;
}

}  // namespace platform::gnustep
