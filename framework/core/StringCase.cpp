// String: case-blind comparison and hashing, case mapping, trimming.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>

#include "framework/core/String.h"
#include "framework/core/TextCodec.h"

namespace framework {

using textcodec::CharReader;
using textcodec::DecodedChar;
using textcodec::FoldAscii;
using textcodec::FoldCase;
using textcodec::kRawByte;

namespace {

// Walks the folded characters of two strings side by side; stops at the
// first difference. Both readers start at `posA`/`posB`.
struct FoldedWalk {
    CharReader& a;
    CharReader& b;
    size_t posA = 0;
    size_t posB = 0;
    int result = 0;  // sign of the first difference

    // Compares until a difference or the end of either text.
    void Run() {
        if (a.AsciiCompatible() && b.AsciiCompatible()) {
            const auto* pa = reinterpret_cast<const uint8_t*>(a.Bytes().data());
            const auto* pb = reinterpret_cast<const uint8_t*>(b.Bytes().data());
            while (posA < a.Size() && posB < b.Size()) {
                const uint8_t ca = pa[posA], cb = pb[posB];
                if ((ca | cb) & 0x80) break;
                if (ca != cb) {
                    const uint8_t fa = FoldAscii(ca), fb = FoldAscii(cb);
                    if (fa != fb) {
                        result = fa < fb ? -1 : 1;
                        return;
                    }
                }
                ++posA;
                ++posB;
            }
        }
        while (posA < a.Size() && posB < b.Size()) {
            const DecodedChar ca = a.At(posA);
            const DecodedChar cb = b.At(posB);
            const uint32_t fa = FoldCase(ca.unit), fb = FoldCase(cb.unit);
            if (fa != fb) {
                result = fa < fb ? -1 : 1;
                return;
            }
            posA += ca.length;
            posB += cb.length;
        }
    }
};

bool IsSpace(uint32_t unit) noexcept {
    if (unit < 0x80) return unit == ' ' || (unit >= '\t' && unit <= '\r');
    return unit < kRawByte && u_isUWhiteSpace(static_cast<UChar32>(unit));
}

enum class CaseOp { Upper, Lower, Title };

bool AsciiLetter(uint8_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Text without an encoding has only ASCII letters. Title case capitalises a
// letter that follows anything but a letter, digit or apostrophe.
std::string AsciiMap(std::string bytes, CaseOp op) {
    bool inWord = false;
    for (char& ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        bool upper = op == CaseOp::Upper;
        if (op == CaseOp::Title) upper = !inWord;
        if (AsciiLetter(c)) ch = static_cast<char>(upper ? (c & ~0x20) : (c | 0x20));
        inWord = AsciiLetter(c) || (c >= '0' && c <= '9') || c == '\'';
    }
    return bytes;
}

// ICU's full case mapping of a run of text in the root locale (so "ß"
// becomes "SS" and a final sigma is recognised).
std::u16string MapRun(const std::u16string& in, CaseOp op) {
    std::u16string out(in.size() + 16, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        const auto cap = static_cast<int32_t>(out.size());
        const auto len = static_cast<int32_t>(in.size());
        int32_t n = 0;
        switch (op) {
            case CaseOp::Upper: n = u_strToUpper(out.data(), cap, in.data(), len, "", &err); break;
            case CaseOp::Lower: n = u_strToLower(out.data(), cap, in.data(), len, "", &err); break;
            case CaseOp::Title: n = u_strToTitle(out.data(), cap, in.data(), len, nullptr, "", &err); break;
        }
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), u'\0');
            continue;
        }
        if (U_FAILURE(err)) return in;
        out.resize(static_cast<size_t>(n));
        return out;
    }
    return in;
}

std::u32string ToCodePoints(const std::u16string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        }
        out += static_cast<char32_t>(c);
    }
    return out;
}

void AppendUTF16(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// Maps the case of encoded text run by run: valid characters through ICU,
// invalid bytes copied as they are. In an encoding that cannot hold every
// character, a run whose mapping does not fit falls back to mapping
// character by character, keeping a character whose mapping the encoding
// lacks.
String MapCase(const String& s, CaseOp op) {
    const TextEncoding enc = s.Encoding();
    const std::string& bytes = s.Bytes();
    if (enc.IsNone() || enc.IconvName().empty()) return String(AsciiMap(bytes, op), enc);
    if (op != CaseOp::Title && textcodec::IsAsciiCompatible(enc) && textcodec::IsAscii(bytes)) {
        return String(AsciiMap(bytes, op), enc);
    }
    CharReader reader(bytes, enc);
    textcodec::Encoder encoder(enc);
    const bool strict = !enc.IsUnicode();
    std::string out;
    out.reserve(bytes.size());
    std::u16string run;
    std::u32string original;
    std::string piece;
    auto flush = [&] {
        if (original.empty()) return;
        piece.clear();
        if (!encoder.Append(ToCodePoints(MapRun(run, op)), piece, strict)) {
            piece.clear();
            bool inWord = false;
            for (const char32_t c32 : original) {
                const auto c = static_cast<UChar32>(c32);
                std::u16string one;
                AppendUTF16(one, static_cast<uint32_t>(c));
                const CaseOp charOp = op == CaseOp::Title && inWord ? CaseOp::Lower : op;
                inWord = u_isalnum(c) || c == '\'';
                if (!encoder.Append(ToCodePoints(MapRun(one, charOp)), piece, true)) {
                    encoder.Append(std::u32string(1, c32), piece, false);
                }
            }
        }
        out += piece;
        run.clear();
        original.clear();
    };
    constexpr size_t kLongRun = size_t{1} << 20;
    for (size_t pos = 0; pos < bytes.size();) {
        const DecodedChar c = reader.At(pos);
        if (!c.valid) {
            flush();
            out.append(bytes, pos, c.length);
        } else {
            // Long runs are mapped piecewise, cut at white space so that
            // words keep their context.
            if (run.size() >= kLongRun && (IsSpace(c.unit) || run.size() >= 64 * kLongRun)) flush();
            AppendUTF16(run, c.unit);
            original += static_cast<char32_t>(c.unit);
        }
        pos += c.length;
    }
    flush();
    encoder.Finish(out);
    return String(std::move(out), enc);
}

}  // namespace

// --- comparison ---

int String::Compare(const String& other) const {
    CharReader a(bytes_, enc_);
    CharReader b(other.bytes_, other.enc_);
    FoldedWalk walk{a, b};
    walk.Run();
    if (walk.result != 0) return walk.result;
    const bool aLeft = walk.posA < bytes_.size();
    const bool bLeft = walk.posB < other.bytes_.size();
    return aLeft == bLeft ? 0 : (aLeft ? 1 : -1);
}

int String::CompareB(const String& other) const noexcept {
    const size_t n = std::min(bytes_.size(), other.bytes_.size());
    const int c = n ? std::memcmp(bytes_.data(), other.bytes_.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return bytes_.size() == other.bytes_.size() ? 0 : (bytes_.size() < other.bytes_.size() ? -1 : 1);
}

// FNV-1a over the folded characters: an ASCII character as its one folded
// byte, any other unit as a marker and three bytes. Equal strings under
// Compare fold to the same units, so they hash alike whatever their encoding.
size_t String::CaseBlindHash() const {
    uint64_t h = 14695981039346656037ull;
    auto feed = [&h](uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    CharReader r(bytes_, enc_);
    const bool ascii = r.AsciiCompatible();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes_.data());
    for (size_t pos = 0; pos < bytes_.size();) {
        if (ascii && p[pos] < 0x80) {
            feed(FoldAscii(p[pos]));
            ++pos;
            continue;
        }
        const DecodedChar c = r.At(pos);
        const uint32_t u = FoldCase(c.unit);
        if (u < 0x80) {
            feed(static_cast<uint8_t>(u));
        } else {
            feed(0xFF);
            feed(static_cast<uint8_t>(u >> 16));
            feed(static_cast<uint8_t>(u >> 8));
            feed(static_cast<uint8_t>(u));
        }
        pos += c.length;
    }
    return static_cast<size_t>(h);
}

bool String::BeginsWith(const String& prefix) const {
    if (prefix.bytes_.empty()) return true;
    CharReader a(bytes_, enc_);
    CharReader b(prefix.bytes_, prefix.enc_);
    FoldedWalk walk{a, b};
    walk.Run();
    return walk.result == 0 && walk.posB >= prefix.bytes_.size();
}

bool String::EndsWith(const String& suffix) const {
    if (suffix.bytes_.empty()) return true;
    CharReader a(bytes_, enc_);
    CharReader b(suffix.bytes_, suffix.enc_);
    const size_t m = b.CountChars(0, suffix.bytes_.size());
    const size_t n = a.CountChars(0, bytes_.size());
    if (m > n) return false;
    FoldedWalk walk{a, b, a.Skip(0, n - m), 0};
    walk.Run();
    return walk.result == 0 && walk.posA >= bytes_.size() && walk.posB >= suffix.bytes_.size();
}

// --- case and white space ---

String String::Uppercase() const { return MapCase(*this, CaseOp::Upper); }
String String::Lowercase() const { return MapCase(*this, CaseOp::Lower); }
String String::Titlecase() const { return MapCase(*this, CaseOp::Title); }

String String::LTrim() const {
    CharReader r(bytes_, enc_);
    size_t pos = 0;
    while (pos < bytes_.size()) {
        const DecodedChar c = r.At(pos);
        if (!IsSpace(c.unit)) break;
        pos += c.length;
    }
    return String(bytes_.substr(pos), enc_);
}

String String::RTrim() const {
    CharReader r(bytes_, enc_);
    size_t end = bytes_.size();
    if (r.OneBytePerChar()) {
        while (end > 0 && IsSpace(r.At(end - 1).unit)) --end;
        return String(bytes_.substr(0, end), enc_);
    }
    if (r.AsciiCompatible()) {
        // Trailing ASCII white space can be found from the end; only a
        // non-ASCII character before it needs the forward walk.
        while (end > 0 && static_cast<uint8_t>(bytes_[end - 1]) < 0x80 && IsSpace(static_cast<uint8_t>(bytes_[end - 1]))) --end;
        if (end == 0 || static_cast<uint8_t>(bytes_[end - 1]) < 0x80) return String(bytes_.substr(0, end), enc_);
    }
    size_t lastEnd = 0;
    for (size_t pos = 0; pos < bytes_.size();) {
        const DecodedChar c = r.At(pos);
        pos += c.length;
        if (!IsSpace(c.unit)) lastEnd = pos;
    }
    return String(bytes_.substr(0, lastEnd), enc_);
}

String String::Trim() const { return LTrim().RTrim(); }

}  // namespace framework
