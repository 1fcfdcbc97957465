/*
 * Answers questions about an encoding number and turns names into numbers, all from one constant
 * table. The queries look their code up through Find, which gives null for a code without a row,
 * and each then falls back to a neutral answer instead of failing. FromName goes the other way and
 * scans the same table by name. IsUnicode is the exception: it carries its own list of codes, so a
 * new Unicode row must be added there as well.
 */
#include "framework/core/TextEncoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>

namespace framework {

namespace {

// One row ties a platform number to its names and properties. Rows are filled by position, so the
// order of the fields must match the initialisers in kEncodings.
struct EncodingInfo {
    uint32_t code;
    const char* internetName;
    const char* iconvName;
    // Bytes in one code unit, not in one character: Shift_JIS has 1 here although many of its
    // characters take two bytes.
    int unitSize;
    // Set only where a character cannot take more than one byte. UTF-8 has a unit size of 1 but
    // false here.
    bool singleByte;
    // Further names FromName accepts (iconv's and common aliases), or nullptr.
    std::array<const char*, 4> aliases;
};

constexpr bool kNativeLittle = std::endian::native == std::endian::little;

// The platform's encoding numbers with their IANA names and iconv's names.
// UTF16 and UTF32 are the platform's "Unicode" forms: machine byte order,
// no byte-order mark, so iconv gets the explicit-order name.
const std::array kEncodings = {
    EncodingInfo{0x08000100, "UTF-8", "UTF-8", 1, false, {"UTF8"}},
    EncodingInfo{0x0100, "UTF-16", kNativeLittle ? "UTF-16LE" : "UTF-16BE", 2, false, {"UTF16", "UCS-2"}},
    EncodingInfo{0x10000100, "UTF-16BE", "UTF-16BE", 2, false, {"UTF16BE"}},
    EncodingInfo{0x14000100, "UTF-16LE", "UTF-16LE", 2, false, {"UTF16LE"}},
    EncodingInfo{0x0c000100, "UTF-32", kNativeLittle ? "UTF-32LE" : "UTF-32BE", 4, false, {"UTF32", "UCS-4"}},
    EncodingInfo{0x18000100, "UTF-32BE", "UTF-32BE", 4, false, {"UTF32BE"}},
    EncodingInfo{0x1c000100, "UTF-32LE", "UTF-32LE", 4, false, {"UTF32LE"}},
    EncodingInfo{0x04000100, "UTF-7", "UTF-7", 1, false, {"UTF7"}},
    EncodingInfo{0x0600, "US-ASCII", "ASCII", 1, true, {"ASCII", "ANSI_X3.4-1968", "US", "ISO646-US"}},
    EncodingInfo{0x0000, "macintosh", "MACINTOSH", 1, true, {"MAC", "MACROMAN", "X-MAC-ROMAN", "CSMACINTOSH"}},
    EncodingInfo{0x001d, "x-mac-ce", "MAC-CENTRALEUROPE", 1, true, {"MACCENTRALEUROPE", "X-MAC-CENTRALEURROMAN"}},
    EncodingInfo{0x0007, "x-mac-cyrillic", "MAC-CYRILLIC", 1, true, {"MACCYRILLIC"}},
    EncodingInfo{0x0500, "windows-1252", "CP1252", 1, true, {"CP1252", "WINDOWS1252", "MS-ANSI"}},
    EncodingInfo{0x0501, "windows-1250", "CP1250", 1, true, {"CP1250"}},
    EncodingInfo{0x0502, "windows-1251", "CP1251", 1, true, {"CP1251"}},
    EncodingInfo{0x0503, "windows-1253", "CP1253", 1, true, {"CP1253"}},
    EncodingInfo{0x0504, "windows-1254", "CP1254", 1, true, {"CP1254"}},
    EncodingInfo{0x0505, "windows-1255", "CP1255", 1, true, {"CP1255"}},
    EncodingInfo{0x0506, "windows-1256", "CP1256", 1, true, {"CP1256"}},
    EncodingInfo{0x0507, "windows-1257", "CP1257", 1, true, {"CP1257"}},
    EncodingInfo{0x0508, "windows-1258", "CP1258", 1, true, {"CP1258"}},
    EncodingInfo{0x0201, "ISO-8859-1", "ISO-8859-1", 1, true, {"LATIN1", "ISO8859-1", "ISO_8859-1", "L1"}},
    EncodingInfo{0x0202, "ISO-8859-2", "ISO-8859-2", 1, true, {"LATIN2", "ISO8859-2", "ISO_8859-2"}},
    EncodingInfo{0x0203, "ISO-8859-3", "ISO-8859-3", 1, true, {"LATIN3", "ISO8859-3", "ISO_8859-3"}},
    EncodingInfo{0x0204, "ISO-8859-4", "ISO-8859-4", 1, true, {"LATIN4", "ISO8859-4", "ISO_8859-4"}},
    EncodingInfo{0x0205, "ISO-8859-5", "ISO-8859-5", 1, true, {"CYRILLIC", "ISO8859-5", "ISO_8859-5"}},
    EncodingInfo{0x0206, "ISO-8859-6", "ISO-8859-6", 1, true, {"ARABIC", "ISO8859-6", "ISO_8859-6"}},
    EncodingInfo{0x0207, "ISO-8859-7", "ISO-8859-7", 1, true, {"GREEK", "ISO8859-7", "ISO_8859-7"}},
    EncodingInfo{0x0208, "ISO-8859-8", "ISO-8859-8", 1, true, {"HEBREW", "ISO8859-8", "ISO_8859-8"}},
    EncodingInfo{0x0209, "ISO-8859-9", "ISO-8859-9", 1, true, {"LATIN5", "ISO8859-9", "ISO_8859-9"}},
    EncodingInfo{0x020a, "ISO-8859-10", "ISO-8859-10", 1, true, {"LATIN6", "ISO8859-10", "ISO_8859-10"}},
    EncodingInfo{0x020b, "ISO-8859-11", "ISO-8859-11", 1, true, {"ISO8859-11", "TIS-620"}},
    EncodingInfo{0x020d, "ISO-8859-13", "ISO-8859-13", 1, true, {"LATIN7", "ISO8859-13"}},
    EncodingInfo{0x020e, "ISO-8859-14", "ISO-8859-14", 1, true, {"LATIN8", "ISO8859-14"}},
    EncodingInfo{0x020f, "ISO-8859-15", "ISO-8859-15", 1, true, {"LATIN-9", "LATIN9", "ISO8859-15"}},
    EncodingInfo{0x0210, "ISO-8859-16", "ISO-8859-16", 1, true, {"LATIN10", "ISO8859-16"}},
    EncodingInfo{0x0400, "IBM437", "IBM437", 1, true, {"CP437"}},
    EncodingInfo{0x0410, "IBM850", "IBM850", 1, true, {"CP850"}},
    EncodingInfo{0x0413, "IBM866", "IBM866", 1, true, {"CP866"}},
    EncodingInfo{0x0a02, "KOI8-R", "KOI8-R", 1, true, {"KOI8R"}},
    EncodingInfo{0x0a08, "KOI8-U", "KOI8-U", 1, true, {"KOI8U"}},
    EncodingInfo{0x0a01, "Shift_JIS", "SHIFT_JIS", 1, false, {"SHIFT-JIS", "SJIS", "MS_KANJI"}},
    EncodingInfo{0x0420, "windows-31j", "CP932", 1, false, {"CP932"}},
    EncodingInfo{0x0920, "EUC-JP", "EUC-JP", 1, false, {"EUCJP"}},
    EncodingInfo{0x0820, "ISO-2022-JP", "ISO-2022-JP", 1, false, {"ISO2022JP"}},
    EncodingInfo{0x0940, "EUC-KR", "EUC-KR", 1, false, {"EUCKR"}},
    EncodingInfo{0x0422, "CP949", "CP949", 1, false, {"UHC", "KS_C_5601-1987"}},
    EncodingInfo{0x0930, "GB2312", "EUC-CN", 1, false, {"EUC-CN", "EUCCN"}},
    EncodingInfo{0x0631, "GBK", "GBK", 1, false, {"CP936"}},
    EncodingInfo{0x0632, "GB18030", "GB18030", 1, false, {}},
    EncodingInfo{0x0a03, "Big5", "BIG5", 1, false, {"BIG-5", "CN-BIG5"}},
    EncodingInfo{0x0423, "CP950", "CP950", 1, false, {}},
};

// The pointer leads into the constant table. The first row with the code wins, so codes must stay
// unique. Code 0 is a real row (macintosh); "none" is 0xFFFFFFFF, which has no row and so gives
// null.
const EncodingInfo* Find(uint32_t code) noexcept {
    for (const auto& e : kEncodings) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

// Only letter case is ignored, punctuation counts: "utf8" does not match "UTF-8" and is found
// through the alias "UTF8".
bool SameName(std::string_view a, std::string_view b) noexcept {
    // The sizes are tested first because std::equal gets no end for b and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // A char above 127 may be negative, and tolower is undefined for negative values
               // other than EOF, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Differs from IconvName where the byte order is implied: code 0x0100 gives "UTF-16" here but
// "UTF-16LE" there on a little-endian machine.
std::string TextEncoding::InternetName() const {
    const EncodingInfo* e = Find(code_);
    return e && !IsNone() ? e->internetName : "";
}

std::string TextEncoding::IconvName() const {
    const EncodingInfo* e = Find(code_);
    return e && !IsNone() ? e->iconvName : "";
}

int TextEncoding::UnitSize() const noexcept {
    const EncodingInfo* e = Find(code_);
    // An unknown code counts as plain bytes, the same as none.
    return e ? e->unitSize : 1;
}

// False for none and for unknown codes, so a true answer means that the table has a row for the
// code.
bool TextEncoding::IsSingleByte() const noexcept {
    const EncodingInfo* e = Find(code_);
    return e && e->singleByte;
}

bool TextEncoding::IsUnicode() const noexcept {
    switch (code_) {
        // The full codes are compared because UTF-7 (0x04000100) has the same low 16 bits, 0x0100,
        // as these forms and is not one of them.
        case 0x08000100: case 0x0100: case 0x10000100: case 0x14000100:
        case 0x0c000100: case 0x18000100: case 0x1c000100:
            return true;
        default:
            return false;
    }
}

// Two passes over the table, and the first match wins. On a little-endian machine "UTF-16LE" gives
// 0x14000100 in the first pass; a single pass that also tried iconv's names would stop earlier, at
// the row of 0x0100.
TextEncoding TextEncoding::FromName(std::string_view name) {
    // IANA names and aliases first: iconv's name of the machine-order
    // UTF-16 is the IANA name of one of the explicit orders.
    for (const auto& e : kEncodings) {
        if (SameName(name, e.internetName)) return TextEncoding(e.code);
        for (const char* alias : e.aliases) {
            // Unused places in the alias array are null and cannot be made into a string_view.
            if (alias && SameName(name, alias)) return TextEncoding(e.code);
        }
    }
    // Reached by names that only iconv uses, such as "MAC-CYRILLIC", which gives 0x0007.
    for (const auto& e : kEncodings) {
        if (SameName(name, e.iconvName)) return TextEncoding(e.code);
    }
    return TextEncoding();
}

}  // namespace framework
