// String: numbers to text and back, hexadecimal, single characters.
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "framework/core/Exceptions.h"
#include "framework/core/String.h"
#include "framework/core/TextCodec.h"

namespace framework {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// ValInteger takes integer when integral is set, and Val takes value: a double cannot hold each
// 64-bit number, so 9007199254740993 has the value 9007199254740992 but keeps its exact integer.
// Without integral, integer stays 0 and says nothing.
struct Number {
    double value = 0;
    bool integral = false;  // an integer literal: `integer` holds it exactly
    int64_t integer = 0;
};

// 99 is above each radix in use, so the one test DigitValue(c) < radix refuses both a non-digit
// and a digit too large, such as 8 in octal.
int DigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// strtod in the "C" locale, for the rare texts std::from_chars reports out
// of range (it then leaves its result unset): overflow gives infinity,
// underflow zero or a subnormal.
double StrtodC(const std::string& token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(token.c_str(), nullptr, cLocale);
}

// The number a text starts with, after leading white space: an optional
// sign, digits with an optional fraction and exponent; or "&h", "&o", "&b"
// followed by hexadecimal, octal or binary digits (a 64-bit pattern, read as
// two's complement). Independent of the locale; anything else reads as 0.
Number ParseNumber(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    Number result;
    if (i + 1 < n && s[i] == '&') {
        // Bit 0x20 turns an ASCII capital into its small letter, so "&H" and "&h" are one case. A
        // letter that names no radix goes on to the decimal scan, which finds no digit at the "&"
        // and reads 0.
        const char kind = static_cast<char>(s[i + 1] | 0x20);
        const int radix = kind == 'h' ? 16 : kind == 'o' ? 8 : kind == 'b' ? 2 : 0;
        if (radix != 0) {
            uint64_t v = 0;
            for (i += 2; i < n && DigitValue(s[i]) < radix; ++i) {
                const auto d = static_cast<uint64_t>(DigitValue(s[i]));
                // Tested by division before multiplying, as the product could wrap. Too many
                // digits stick at all ones, which the cast below turns into -1, the same as
                // "&hFFFFFFFFFFFFFFFF".
                v = v > (std::numeric_limits<uint64_t>::max() - d) / static_cast<uint64_t>(radix)
                        ? std::numeric_limits<uint64_t>::max()
                        : v * static_cast<uint64_t>(radix) + d;
            }
            result.integral = true;
            result.integer = static_cast<int64_t>(v);
            result.value = static_cast<double>(result.integer);
            return result;
        }
    }
    const size_t start = i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    while (i < n && IsDigit(s[i])) ++i;
    const size_t intDigits = i - digitsStart;
    size_t fracDigits = 0;
    if (i < n && s[i] == '.') {
        size_t j = i + 1;
        while (j < n && IsDigit(s[j])) ++j;
        fracDigits = j - i - 1;
        // A point counts only with a digit beside it: "5." and ".5" are numbers, "." is not. "5."
        // has no fraction digits and so remains an integer literal.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return result;
    bool exponent = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        // Without a digit the "e" is left as trailing text: "2em" and "2e+" both read as 2.
        if (k < n && IsDigit(s[k])) {
            while (k < n && IsDigit(s[k])) ++k;
            i = k;
            exponent = true;
        }
    }
    // from_chars takes no leading "+".
    const char* first = s.data() + (s[start] == '+' ? start + 1 : start);
    // from_chars gets just the scanned characters, so its own words such as "inf" or "nan" are
    // never read as numbers.
    const char* last = s.data() + i;
    const auto [ptr, ec] = std::from_chars(first, last, result.value);
    if (ec == std::errc::result_out_of_range) {
        result.value = StrtodC(std::string(first, last));
    } else if (ec != std::errc()) {
        result.value = 0;
    }
    if (fracDigits == 0 && !exponent) {
        // An integer literal: exact, saturated to the 64-bit range.
        result.integral = true;
        uint64_t v = 0;
        bool overflow = false;
        for (size_t k = digitsStart; k < digitsStart + intDigits; ++k) {
            const auto d = static_cast<uint64_t>(s[k] - '0');
            if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
            if (!overflow) v = v * 10 + d;
        }
        const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
        if (overflow || v > limit) v = limit;
        // Negated in unsigned arithmetic: 0 - 5 wraps to 2^64 - 5, which casts to -5, and 2^63
        // gives the minimum without signed overflow.
        result.integer = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    }
    (void)ptr;
    return result;
}

// "1.5e+07" -> "1.5e+7": the framework writes exponents without padding.
std::string TrimExponent(std::string text) {
    // to_chars writes a sign and at least two digits after "e", so the digits begin at e + 2. The
    // scan stops before the last one, which stays even if it is 0.
    const size_t e = text.find('e');
    if (e == std::string::npos || e + 2 >= text.size()) return text;
    size_t digits = e + 2;
    size_t firstNonZero = digits;
    while (firstNonZero + 1 < text.size() && text[firstNonZero] == '0') ++firstNonZero;
    text.erase(digits, firstNonZero - digits);
    return text;
}

String DoubleText(double value, bool exact) {
    if (std::isnan(value)) return String("nan");
    if (std::isinf(value)) return String(value < 0 ? "-inf" : "inf");
    // Catches negative zero too, which to_chars would write as "-0".
    if (value == 0) return String("0");
    char buffer[64];
    // The exact form is the shortest text that reads back as the same double; the other rounds to
    // seven significant digits. 0.1 + 0.2 gives 0.30000000000000004 or 0.3, and 12345678 gives
    // 12345678 or 1.234568e+7.
    const auto r = exact ? std::to_chars(buffer, buffer + sizeof buffer, value)
                         : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    return String(TrimExponent(std::string(buffer, r.ptr)));
}

}  // namespace

namespace {
// Numbers are ASCII: text whose ASCII bytes are its ASCII characters is read
// in place, other text after conversion.
Number ParseText(const String& s) {
    if (textcodec::IsAsciiCompatible(s.Encoding())) return ParseNumber(s.Bytes());
    return ParseNumber(s.ToUTF8());
}
}  // namespace

double String::Val() const { return ParseText(*this).value; }

// An integer literal skips the double and keeps all its digits. Other numbers are cut towards zero
// and held to the 64-bit range: "2.9" gives 2, "-2.9" gives -2, "1e30" the largest int64_t.
int64_t String::ValInteger() const {
    const Number number = ParseText(*this);
    if (number.integral) return number.integer;
    const double v = number.value;
    if (std::isnan(v)) return 0;
    // The limit is 2^63, since the largest int64_t has no exact double. Casting a value outside
    // the range would be undefined.
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

String Str(int64_t value) {
    // The longest int64_t takes 20 characters, so to_chars cannot run out of room and its error
    // code needs no test.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return String(std::string(buffer, r.ptr));
}

String Str(uint64_t value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return String(std::string(buffer, r.ptr));
}

String Str(int value) { return Str(static_cast<int64_t>(value)); }
String Str(unsigned value) { return Str(static_cast<uint64_t>(value)); }
String Str(long long value) { return Str(static_cast<int64_t>(value)); }
String Str(unsigned long long value) { return Str(static_cast<uint64_t>(value)); }
String Str(double value) { return DoubleText(value, false); }
String StrExact(double value) { return DoubleText(value, true); }

String Hex(uint64_t value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    for (char* p = buffer; p != r.ptr; ++p) {
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 32);
    }
    return String(std::string(buffer, r.ptr));
}

String Hex(int64_t value) { return Hex(static_cast<uint64_t>(value)); }
// Widened with its sign first, so Hex(-1) gives sixteen F digits, while an unsigned 4294967295
// gives eight.
String Hex(int value) { return Hex(static_cast<uint64_t>(static_cast<int64_t>(value))); }
String Hex(unsigned value) { return Hex(static_cast<uint64_t>(value)); }
String Hex(long long value) { return Hex(static_cast<uint64_t>(value)); }
String Hex(unsigned long long value) { return Hex(static_cast<uint64_t>(value)); }

// Works on the stored bytes, whatever their encoding, and writes two digits for each, so byte 0x0A
// becomes "0A" where Hex(10) gives "A".
String EncodeHex(const String& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.LenB() * 2);
    for (const char c : bytes.Bytes()) {
        const auto b = static_cast<uint8_t>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return String(std::move(out));
}

// Reads digit pairs into bytes without an encoding. White space may stand between pairs but not
// inside one: "41 42" gives two bytes, "4 1" throws.
String DecodeHex(const String& hex) {
    const std::string text = hex.ToUTF8();
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || DigitValue(c) > 15 || DigitValue(text[i + 1]) > 15) {
            throw UnsupportedFormatException("The text is not hexadecimal: bad digit pair at byte " +
                                             std::to_string(i + 1) + ".");
        }
        out += static_cast<char>(DigitValue(c) * 16 + DigitValue(text[i + 1]));
        i += 2;
    }
    return String(std::move(out), Encodings::None);
}

String Chr(uint32_t codePoint) { return Encodings::UTF8.Chr(codePoint); }

String ChrB(uint8_t byte) { return String(std::string(1, static_cast<char>(byte)), Encodings::None); }

String TextEncoding::Chr(uint32_t codePoint) const {
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // A number beyond Unicode gives an empty string still marked with this encoding, as does a
    // character that the strict Append below cannot write.
    if (IsNone() || codePoint > 0x10FFFF) return String(std::string(), *this);
    const bool utf16 = code_ == Encodings::UTF16.Code() || code_ == Encodings::UTF16BE.Code() ||
                       code_ == Encodings::UTF16LE.Code();
    if (surrogate && !utf16) return String(std::string(), *this);
    std::string out;
    // A lone surrogate is one 16-bit unit: U+D800 is 00 D8 in little-endian order and D8 00 in
    // big-endian order.
    if (surrogate) {
        const bool little = code_ == Encodings::UTF16LE.Code() ||
                            (code_ == Encodings::UTF16.Code() && std::endian::native == std::endian::little);
        const auto lo = static_cast<char>(codePoint & 0xFF), hi = static_cast<char>(codePoint >> 8);
        out += little ? lo : hi;
        out += little ? hi : lo;
        return String(std::move(out), *this);
    }
    textcodec::Encoder encoder(*this);
    const std::u32string one(1, static_cast<char32_t>(codePoint));
    if (!encoder.Append(one, out, true)) return String(std::string(), *this);
    encoder.Finish(out);
    return String(std::move(out), *this);
}

}  // namespace framework
