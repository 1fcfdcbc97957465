// Bytes in a code page or a named character set as Unicode, by ICU's
// converters (they know the Windows, ISO, Mac and DOS pages and the
// double-byte pages of East Asia: 932, 936, 949, 950).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace platform::gnustep::gui {

// A decoder fed in pieces: a character whose bytes arrive in two pieces
// reads whole; a byte or sequence of no character reads U+FFFD, and the
// bytes after it read as themselves.
class ByteDecoder {
public:
    // By Windows code page number (1252, 1251, 874, 932, 28595, 10000,
    // 437, 65001...); a number ICU knows no page for reads as 1252.
    static ByteDecoder ForCodePage(int codePage);
    // By the name a document labels its bytes with, as browsers take
    // labels (the legacy names read as the pages that extend them:
    // "iso-8859-1" as windows-1252, "gb2312" as GBK, "euc-kr" as
    // windows-949); none for a name no converter has.
    static std::optional<ByteDecoder> ForName(std::string_view name);

    ByteDecoder(ByteDecoder&&) noexcept;
    ByteDecoder& operator=(ByteDecoder&&) noexcept;
    ~ByteDecoder();

    // Decodes the bytes onto `out` (UTF-16); bytes of a character not yet
    // complete are held for the next piece.
    void Feed(std::string_view bytes, std::u16string& out);
    // Whether bytes of an unfinished character are held.
    bool Pending() const;
    // Whether the byte completes the unfinished character held (a trail
    // byte of that lead byte) as a character of the page's own (not one of
    // its user-defined, private-use ones), without feeding it.
    bool Completes(char byte) const;
    // Ends the text: an unfinished character reads U+FFFD; the decoder is
    // ready for a new text.
    void Finish(std::u16string& out);
    // The name the decoder's character set goes by (ICU's canonical name).
    std::string Name() const;

private:
    struct Close {
        void operator()(UConverter* converter) const noexcept;
    };
    explicit ByteDecoder(std::unique_ptr<UConverter, Close> converter);

    std::unique_ptr<UConverter, Close> converter_;
};

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// UTF-16 as UTF-8, a lone surrogate as U+FFFD.
std::string Utf8(std::u16string_view text);

// The bytes of a Windows code page as UTF-8 (ByteDecoder::ForCodePage).
std::string DecodeCodePage(std::string_view bytes, int codePage);

}  // namespace platform::gnustep::gui
