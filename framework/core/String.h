// The framework's String: a byte string that carries its text encoding
// (possibly none). Ordinary comparison, search, replacement, splitting and
// dictionary keys ignore letter case; the "B" forms work on bytes exactly.
// Positions are 1-based; 0 means "not found". The ordinary forms count
// characters of the string's encoding, the B forms count bytes.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/TextEncoding.h"

namespace framework {

class String {
public:
    // The empty string, in UTF-8.
    String() noexcept : enc_(Encodings::UTF8) {}
    // Text in UTF-8 (as C++ literals are written).
    String(const char* utf8) : bytes_(utf8 ? utf8 : ""), enc_(Encodings::UTF8) {}
    String(std::string_view utf8) : bytes_(utf8), enc_(Encodings::UTF8) {}
    String(const std::string& utf8) : bytes_(utf8), enc_(Encodings::UTF8) {}
    String(std::string&& utf8) noexcept : bytes_(std::move(utf8)), enc_(Encodings::UTF8) {}
    // Bytes in the given encoding (none: plain bytes).
    String(std::string bytes, TextEncoding encoding) noexcept : bytes_(std::move(bytes)), enc_(encoding) {}

    static String FromBytes(std::string_view bytes, TextEncoding encoding = Encodings::None) {
        return String(std::string(bytes), encoding);
    }

    // --- bytes and encoding ---
    const std::string& Bytes() const& noexcept { return bytes_; }
    // The bytes of a string that is going away, without a copy.
    std::string Bytes() && noexcept { return std::move(bytes_); }
    const char* Data() const noexcept { return bytes_.data(); }
    size_t LenB() const noexcept { return bytes_.size(); }
    bool IsEmpty() const noexcept { return bytes_.empty(); }
    TextEncoding Encoding() const noexcept { return enc_; }
    // The same bytes, labelled with another encoding.
    String DefineEncoding(TextEncoding encoding) const { return String(bytes_, encoding); }
    // The same text in another encoding. Characters the target cannot hold,
    // and bytes that are invalid in this string's encoding, become "?"; a
    // string without an encoding (or a target of none) is only relabelled.
    // An encoding that iconv cannot convert raises UnsupportedFormatException.
    String ConvertEncoding(TextEncoding encoding) const;
    // The text as UTF-8 bytes (converted when needed; plain bytes as they are).
    std::string ToUTF8() const;
    // True when the bytes are valid in the string's encoding.
    bool IsValidEncoding() const;

    // --- characters ---
    size_t Len() const;
    String Left(size_t count) const;
    String Right(size_t count) const;
    // From the character at `start` (1-based; below 1 counts as 1) to the end.
    String Mid(size_t start) const;
    String Mid(size_t start, size_t length) const;
    String LeftB(size_t count) const;
    String RightB(size_t count) const;
    String MidB(size_t start) const;
    String MidB(size_t start, size_t length) const;
    // The code point of the first character (0 for the empty string).
    uint32_t Asc() const;
    // The first byte (0 for the empty string).
    uint8_t AscB() const;

    // --- comparison ---
    // Case-blind ordering and equality (see docs/architecture.md for the folding rule).
    int Compare(const String& other) const;
    // Byte-wise ordering: -1, 0 or 1.
    int CompareB(const String& other) const noexcept;
    bool EqualsB(const String& other) const noexcept { return bytes_ == other.bytes_; }
    friend bool operator==(const String& a, const String& b) { return a.Compare(b) == 0; }
    friend std::weak_ordering operator<=>(const String& a, const String& b) {
        const int c = a.Compare(b);
        return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    // A hash that agrees with case-blind equality.
    size_t CaseBlindHash() const;
    bool BeginsWith(const String& prefix) const;
    bool EndsWith(const String& suffix) const;

    // --- search ---
    // Character position of `find` at or after character `start`, 0 if absent
    // (an empty `find` is never found).
    size_t InStr(const String& find) const { return InStr(1, find); }
    size_t InStr(size_t start, const String& find) const;
    size_t InStrB(const String& find) const { return InStrB(1, find); }
    size_t InStrB(size_t start, const String& find) const;

    // --- replacement ---
    String Replace(const String& find, const String& with) const;
    String ReplaceB(const String& find, const String& with) const;
    // Every occurrence, left to right without overlap, in one pass; what a
    // replacement produces is not looked at again. On a temporary (a chain
    // of passes, or std::move) whose matches are no shorter than the
    // replacement, the work is done in place, without a new buffer.
    String ReplaceAll(const String& find, const String& with) const&;
    String ReplaceAll(const String& find, const String& with) &&;
    String ReplaceAllB(const String& find, const String& with) const&;
    String ReplaceAllB(const String& find, const String& with) &&;
    // Every CR LF, CR and LF becomes `eol`.
    String ReplaceLineEndings(const String& eol) const;

    // --- fields: numbered from 1; a missing field (0, or past the last) is "".
    // An empty text has no fields; otherwise there is one more field than
    // separators, found left to right without overlap. An empty separator
    // makes each character a field (each byte for the B forms). ---
    String NthField(const String& separator, size_t n) const;
    size_t CountFields(const String& separator) const;
    std::vector<String> Split(const String& separator) const;
    String NthFieldB(const String& separator, size_t n) const;
    size_t CountFieldsB(const String& separator) const;
    std::vector<String> SplitB(const String& separator) const;
    // The parts with the separator between them (the first part's encoding).
    static String Join(const std::vector<String>& parts, const String& separator);

    // --- case and white space ---
    String Uppercase() const;
    String Lowercase() const;
    String Titlecase() const;
    // Removes leading and trailing white space (blanks, tabs, line ends, and
    // the Unicode spaces in encoded text).
    String Trim() const;
    String LTrim() const;
    String RTrim() const;

    // --- numbers ---
    // The number that the text starts with, after leading white space, read
    // the same in every locale: "4.9" 4.9, "-2" -2, "" 0, "12abc" 12, ".5"
    // 0.5, "&hFF" 255 (also "&o", "&b"; 64-bit patterns), "1e3" 1000, "abc" 0.
    // Never fails.
    double Val() const;
    // The integer part of Val, saturated to the 64-bit range (exact for
    // integer texts beyond a double's precision).
    int64_t ValInteger() const;

    // --- concatenation: the result keeps the left side's encoding; the right
    // side is converted to it first when both have different encodings (text
    // without an encoding, or in one iconv lacks, joins byte for byte) ---
    String& operator+=(const String& other);
    friend String operator+(String a, const String& b) {
        a += b;
        return a;
    }

private:
    String ReplaceAllInPlace(const String& find, const String& with, bool caseBlind);

    std::string bytes_;
    TextEncoding enc_;
};

// Number to text: integers in decimal; doubles with up to 7 significant
// digits as the framework writes them ("4.9", "-2", "1.234568e+9").
String Str(int64_t value);
String Str(uint64_t value);
String Str(int value);
String Str(unsigned value);
String Str(long long value);
String Str(unsigned long long value);
String Str(double value);
// Doubles written with up to 17 significant digits, round-tripping exactly.
String StrExact(double value);
// Upper-case hexadecimal without leading zeros ("FF"); negatives as two's complement.
String Hex(int64_t value);
String Hex(uint64_t value);
String Hex(int value);
String Hex(unsigned value);
String Hex(long long value);
String Hex(unsigned long long value);
// Each byte as two upper-case hexadecimal digits.
String EncodeHex(const String& bytes);
// The bytes of a hexadecimal text (case-blind, blanks between pairs allowed);
// a malformed text raises UnsupportedFormatException.
String DecodeHex(const String& hex);
// The character with the code point, in UTF-8 (none for an invalid one: "").
String Chr(uint32_t codePoint);
// One byte, without an encoding.
String ChrB(uint8_t byte);
// The platform's end-of-line sequence: LF.
const String& EndOfLine();

}  // namespace framework

template <>
struct std::hash<framework::String> {
    size_t operator()(const framework::String& s) const { return s.CaseBlindHash(); }
};
