// Text encodings, identified by the platform's string-encoding numbers so that
// they pass unchanged to the CoreFoundation layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace framework {

class String;

class TextEncoding {
public:
    static constexpr uint32_t kNoneCode = 0xFFFFFFFFu;

    constexpr TextEncoding() noexcept = default;
    constexpr explicit TextEncoding(uint32_t code) noexcept : code_(code) {}

    // The platform's encoding number (base and variant), as CFStringEncoding.
    constexpr uint32_t Code() const noexcept { return code_; }
    // "No encoding": the bytes of a string are just bytes.
    constexpr bool IsNone() const noexcept { return code_ == kNoneCode; }

    // The IANA name ("UTF-8", "UTF-16LE", "macintosh"); "" for none or unknown.
    std::string InternetName() const;
    // The name iconv knows it by; "" for none or an encoding iconv lacks.
    std::string IconvName() const;
    // Bytes per code unit: 1, 2 or 4 (1 for none).
    int UnitSize() const noexcept;
    // True when every character is one byte (ASCII, the Latin and Mac code pages).
    bool IsSingleByte() const noexcept;
    // True for the UTF-8, UTF-16 and UTF-32 forms, which hold every character.
    bool IsUnicode() const noexcept;

    // The character with the code point as a string in this encoding; "" when
    // the encoding cannot hold it or the code point is invalid. The UTF-16
    // forms also give a lone surrogate code unit as that unit.
    String Chr(uint32_t codePoint) const;

    // The encoding with the given IANA or iconv name, compared without regard
    // to case; none when the name is unknown.
    static TextEncoding FromName(std::string_view name);

    friend constexpr bool operator==(TextEncoding a, TextEncoding b) noexcept { return a.code_ == b.code_; }

private:
    uint32_t code_ = kNoneCode;
};

// The encodings the program names. UTF16 is the platform's Unicode encoding:
// UTF-16 in the machine's byte order.
namespace Encodings {
inline constexpr TextEncoding None{};
inline constexpr TextEncoding MacRoman{0x0000};
inline constexpr TextEncoding WindowsLatin1{0x0500};
inline constexpr TextEncoding ISOLatin1{0x0201};
inline constexpr TextEncoding ASCII{0x0600};
inline constexpr TextEncoding UTF16{0x0100};
inline constexpr TextEncoding UTF8{0x08000100};
inline constexpr TextEncoding UTF16BE{0x10000100};
inline constexpr TextEncoding UTF16LE{0x14000100};
inline constexpr TextEncoding UTF32{0x0c000100};
inline constexpr TextEncoding UTF32BE{0x18000100};
inline constexpr TextEncoding UTF32LE{0x1c000100};
}  // namespace Encodings

}  // namespace framework
