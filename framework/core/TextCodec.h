// The character machinery under String: reading the characters of bytes in a
// text encoding, writing code points back into an encoding, converting
// between encodings through iconv, and the case-folding rule of the
// case-blind operations. Used by String's implementation; not a public API.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/TextEncoding.h"

namespace framework::textcodec {

// A byte that is not part of a valid character reads as this value plus the
// byte: above every code point, so it never equals or folds to a character.
inline constexpr uint32_t kRawByte = 0x110000;

struct DecodedChar {
    // The code point, or kRawByte + byte for a byte that is no character.
    uint32_t unit;
    // Bytes the character takes (at least 1).
    uint32_t length;
    // False for bytes that are invalid in the encoding (and for the bytes of
    // text without an encoding that are not ASCII).
    bool valid;
};

// A code page with one byte per character, its table read from iconv once.
struct SingleByteTable {
    std::array<uint32_t, 256> toUnit{};
    // Bytes 0 to 127 are ASCII.
    bool asciiIdentity = false;
    // Code point to byte, sorted by code point, for writing.
    std::array<std::pair<uint32_t, uint8_t>, 256> fromCodePoint{};
    size_t fromCount = 0;
    // The byte of a code point; -1 when the code page lacks it.
    int ByteOf(uint32_t codePoint) const noexcept;
};

// The table of a single-byte encoding, or nullptr for any other encoding.
const SingleByteTable* SingleByteTableOf(TextEncoding encoding);

// An iconv conversion descriptor, closed when it goes.
class IconvHandle {
public:
    // Raises UnsupportedFormatException when iconv knows neither name pair.
    IconvHandle(const std::string& to, const std::string& from);
    ~IconvHandle();
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    void* Get() const noexcept { return cd_; }
    // Back to the initial shift state.
    void Reset() noexcept;

private:
    void* cd_;
};

// The name iconv gives UTF-32 in the machine's byte order.
const std::string& NativeUTF32Name();

// Reads the characters of a byte string in an encoding, one at a time, from
// any character boundary. Text without an encoding (and an encoding this
// program does not know) reads one byte per character.
class CharReader {
public:
    CharReader(std::string_view bytes, TextEncoding encoding);
    ~CharReader();
    CharReader(const CharReader&) = delete;
    CharReader& operator=(const CharReader&) = delete;

    std::string_view Bytes() const noexcept { return bytes_; }
    size_t Size() const noexcept { return bytes_.size(); }
    // The character that starts at byte `pos` (pos < Size()).
    DecodedChar At(size_t pos);
    // True when every byte below 128 is the ASCII character of that value
    // standing alone, and every ASCII character is that one byte: the byte
    // fast paths of search and comparison hold for such text.
    bool AsciiCompatible() const noexcept { return asciiCompatible_; }
    // One byte per character.
    bool OneBytePerChar() const noexcept { return kind_ == Kind::Bytes || kind_ == Kind::Table; }
    // 2 or 4 for the UTF-16 and UTF-32 forms (in which an ASCII character is
    // one code unit of its value), else 0.
    int WideUnit() const noexcept {
        return kind_ == Kind::UTF16LE || kind_ == Kind::UTF16BE ? 2 : kind_ == Kind::UTF32LE || kind_ == Kind::UTF32BE ? 4 : 0;
    }
    bool LittleEndian() const noexcept { return kind_ == Kind::UTF16LE || kind_ == Kind::UTF32LE; }
    // The byte offset `count` characters after the boundary `from` (the end
    // of the bytes at most).
    size_t Skip(size_t from, size_t count);
    // The number of characters between two boundaries.
    size_t CountChars(size_t from, size_t to);

private:
    enum class Kind { Bytes, UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, Table, Iconv, IconvStateful };
    DecodedChar AtIconv(size_t pos);
    void Predecode();

    std::string_view bytes_;
    Kind kind_ = Kind::Bytes;
    bool asciiCompatible_ = true;
    const SingleByteTable* table_ = nullptr;
    std::unique_ptr<IconvHandle> iconv_;
    // Encodings with shift states (ISO-2022-JP, UTF-7) cannot be read from
    // the middle: their characters are read once, in order, up front.
    struct Positioned {
        size_t offset;
        DecodedChar c;
    };
    std::vector<Positioned> predecoded_;
};

// The case-folding rule of the case-blind operations: ASCII letters fold to
// lower case; other code points by Unicode simple case folding, except that
// a non-ASCII character never folds onto an ASCII one (KELVIN SIGN and LONG
// S stay themselves), so that ASCII text can be searched byte-wise; raw
// bytes stay themselves.
uint32_t FoldCase(uint32_t unit) noexcept;

inline uint8_t FoldAscii(uint8_t b) noexcept { return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b; }

// True when no byte has its high bit set.
bool IsAscii(std::string_view bytes) noexcept;

// True for encodings in which ASCII text has the same bytes as in ASCII,
// every byte below 128 standing for itself (see CharReader::AsciiCompatible).
bool IsAsciiCompatible(TextEncoding encoding);

// Writes code points in an encoding. Strict mode stops at the first code
// point the encoding lacks, appends nothing and reports failure; otherwise
// such a code point becomes "?".
class Encoder {
public:
    explicit Encoder(TextEncoding encoding);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    bool Append(std::u32string_view codePoints, std::string& out, bool strict);
    // Ends a stateful encoding's shift state (ISO-2022-JP, UTF-7).
    void Finish(std::string& out);

private:
    enum class Kind { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, Table, Iconv };
    Kind kind_;
    const SingleByteTable* table_ = nullptr;
    std::unique_ptr<IconvHandle> iconv_;
};

// The bytes in another encoding. Characters the target lacks and bytes that
// are invalid in the source become "?" (one per invalid byte, or per invalid
// code unit of UTF-16/UTF-32). Equal encodings, or either one none, give the
// bytes unchanged. Raises UnsupportedFormatException for an encoding that
// iconv cannot convert.
std::string Convert(std::string_view bytes, TextEncoding from, TextEncoding to);

// Appends the UTF-8 form of a code point (no check).
void AppendUTF8(std::string& out, uint32_t codePoint);

}  // namespace framework::textcodec
