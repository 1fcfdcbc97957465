// String: bytes and encoding, characters, search, replacement and fields.
// Case and comparison are in StringCase.cpp, numbers in StringNumbers.cpp.
#include "framework/core/String.h"

#include <array>
#include <cstring>
#include <string.h>  // memmem

#include "framework/core/Immortal.h"
#include "framework/core/TextCodec.h"

namespace framework {

using textcodec::CharReader;
using textcodec::DecodedChar;
using textcodec::FoldAscii;
using textcodec::FoldCase;

namespace {

constexpr size_t kNone = std::string_view::npos;

struct Match {
    size_t pos = kNone;  // byte offset of the match, kNone when there is none
    size_t length = 0;   // its length in bytes
};

// Finds a needle in a haystack, ignoring case (the ordinary forms) or byte
// for byte (the B forms), from any character boundary on. Every search,
// replacement and field operation goes through it, so that all of them share
// one matching rule and each stays one pass over the text.
class Finder {
public:
    Finder(const String& haystack, const String& needle, bool caseBlind)
        : hay_(haystack.Bytes()), reader_(haystack.Bytes(), haystack.Encoding()) {
        const std::string& n = needle.Bytes();
        if (n.empty()) {
            mode_ = Mode::Nothing;
        } else if (!caseBlind) {
            mode_ = Mode::Bytes;
            bytes_ = n;
        } else if (reader_.AsciiCompatible() && textcodec::IsAsciiCompatible(needle.Encoding()) &&
                   textcodec::IsAscii(n)) {
            // ASCII needle in text where ASCII bytes are always whole ASCII
            // characters: matching bytes ignoring ASCII case is exactly
            // matching characters by the folding rule (no other character
            // folds onto ASCII).
            bytes_ = n;
            bool letters = false;
            for (char& c : bytes_) {
                const auto u = static_cast<uint8_t>(c);
                letters |= FoldAscii(u) != u || (u >= 'a' && u <= 'z');
                c = static_cast<char>(FoldAscii(u));
            }
            mode_ = letters ? Mode::AsciiBlind : Mode::Bytes;
            if (letters) PrepareShifts();
        } else if (reader_.WideUnit() != 0 && textcodec::IsAsciiCompatible(needle.Encoding()) &&
                   textcodec::IsAscii(n)) {
            // ASCII needle in UTF-16 or UTF-32: compared unit by unit at unit
            // boundaries (an ASCII unit is never part of a surrogate pair).
            mode_ = Mode::AsciiUnits;
            for (const char c : n) units_.push_back(FoldAscii(static_cast<uint8_t>(c)));
        } else {
            mode_ = Mode::Chars;
            CharReader r(n, needle.Encoding());
            for (size_t pos = 0; pos < n.size();) {
                const DecodedChar c = r.At(pos);
                units_.push_back(FoldCase(c.unit));
                pos += c.length;
            }
        }
    }

    CharReader& Reader() noexcept { return reader_; }
    bool Empty() const noexcept { return mode_ == Mode::Nothing; }
    // The length of every match when all have the needle's byte length, else 0.
    size_t FixedMatchLength() const noexcept {
        return mode_ == Mode::Bytes || mode_ == Mode::AsciiBlind ? bytes_.size() : 0;
    }

    // The first match at or after the boundary `from`.
    Match Next(size_t from) {
        if (from > hay_.size()) return {};
        switch (mode_) {
            case Mode::Nothing: return {};
            case Mode::Bytes: return NextBytes(from);
            case Mode::AsciiBlind: return NextAsciiBlind(from);
            case Mode::AsciiUnits: return NextAsciiUnits(from);
            case Mode::Chars: return NextChars(from);
        }
        return {};
    }

private:
    enum class Mode { Nothing, Bytes, AsciiBlind, AsciiUnits, Chars };

    Match NextAsciiUnits(size_t from) const {
        const size_t unit = static_cast<size_t>(reader_.WideUnit());
        const bool little = reader_.LittleEndian();
        const auto* h = reinterpret_cast<const uint8_t*>(hay_.data());
        auto at = [&](size_t pos) -> uint32_t {
            uint32_t v = 0;
            for (size_t i = 0; i < unit; ++i) v |= uint32_t{h[pos + i]} << (8 * (little ? i : unit - 1 - i));
            return v;
        };
        auto matches = [&](uint32_t u, uint32_t want) { return u < 0x80 && FoldAscii(static_cast<uint8_t>(u)) == want; };
        const size_t length = units_.size() * unit;
        for (size_t pos = from; pos + length <= hay_.size(); pos += unit) {
            if (!matches(at(pos), units_[0])) continue;
            size_t k = 1;
            while (k < units_.size() && matches(at(pos + k * unit), units_[k])) ++k;
            if (k == units_.size()) return {pos, length};
        }
        return {};
    }

    Match NextBytes(size_t from) const {
        const void* p = memmem(hay_.data() + from, hay_.size() - from, bytes_.data(), bytes_.size());
        if (!p) return {};
        return {static_cast<size_t>(static_cast<const char*>(p) - hay_.data()), bytes_.size()};
    }

    // Horspool's search over case-folded bytes. Written here because the
    // standard searcher keeps its shift table in a hash map as soon as the
    // comparison is not plain equality, which costs a lookup per step.
    void PrepareShifts() {
        const size_t m = bytes_.size();
        shift_.fill(m);
        for (size_t i = 0; i + 1 < m; ++i) {
            const auto c = static_cast<uint8_t>(bytes_[i]);
            shift_[c] = m - 1 - i;
            if (c >= 'a' && c <= 'z') shift_[c - 32] = m - 1 - i;
        }
    }

    Match NextAsciiBlind(size_t from) const {
        const size_t m = bytes_.size();
        const auto* h = reinterpret_cast<const uint8_t*>(hay_.data());
        const auto* nd = reinterpret_cast<const uint8_t*>(bytes_.data());
        const uint8_t last = nd[m - 1];
        for (size_t i = from; i + m <= hay_.size();) {
            const uint8_t c = h[i + m - 1];
            if (FoldAscii(c) == last) {
                size_t k = 0;
                while (k + 1 < m && FoldAscii(h[i + k]) == nd[k]) ++k;
                if (k + 1 == m) return {i, m};
            }
            i += shift_[c];
        }
        return {};
    }

    Match NextChars(size_t from) {
        const size_t n = hay_.size();
        const auto* h = reinterpret_cast<const uint8_t*>(hay_.data());
        const bool asciiBytes = reader_.AsciiCompatible();
        for (size_t pos = from; pos < n;) {
            // In text whose ASCII bytes are whole characters, an ASCII byte
            // that is not the needle's first character is passed at once.
            if (asciiBytes && h[pos] < 0x80 && FoldAscii(h[pos]) != units_[0]) {
                ++pos;
                continue;
            }
            const DecodedChar c = reader_.At(pos);
            if (FoldCase(c.unit) == units_[0]) {
                size_t q = pos + c.length;
                size_t k = 1;
                while (k < units_.size() && q < n) {
                    const DecodedChar d = reader_.At(q);
                    if (FoldCase(d.unit) != units_[k]) break;
                    q += d.length;
                    ++k;
                }
                if (k == units_.size()) return {pos, q - pos};
            }
            pos += c.length;
        }
        return {};
    }

    std::string_view hay_;
    CharReader reader_;
    Mode mode_ = Mode::Nothing;
    std::string bytes_;
    std::array<size_t, 256> shift_{};
    std::vector<uint32_t> units_;
};

// The bytes of `s` ready to stand in text of `encoding`: converted, except
// that text without an encoding, or in one that iconv does not know, takes
// and gives bytes as they are.
std::string BytesIn(const String& s, TextEncoding encoding) {
    if (s.Encoding() == encoding || s.Encoding().IconvName().empty() || encoding.IconvName().empty()) return s.Bytes();
    return textcodec::Convert(s.Bytes(), s.Encoding(), encoding);
}

String ReplaceImpl(const String& s, const String& find, const String& with, bool caseBlind, bool all) {
    Finder finder(s, find, caseBlind);
    Match m = finder.Next(0);
    if (m.pos == kNone) return s;
    const std::string& bytes = s.Bytes();
    const std::string replacement = caseBlind ? BytesIn(with, s.Encoding()) : with.Bytes();
    std::string out;
    out.reserve(bytes.size());
    size_t from = 0;
    while (m.pos != kNone) {
        out.append(bytes, from, m.pos - from);
        out += replacement;
        from = m.pos + m.length;
        if (!all) break;
        m = finder.Next(from);
    }
    out.append(bytes, from, std::string::npos);
    return String(std::move(out), s.Encoding());
}

// Fields: an empty text has none; otherwise one more than the separators
// found left to right without overlap. An empty separator makes every
// character a field.
template <class Visit>
void ForEachField(const String& s, const String& separator, bool caseBlind, Visit&& visit) {
    const std::string& bytes = s.Bytes();
    if (bytes.empty()) return;
    Finder finder(s, separator, caseBlind);
    if (finder.Empty()) {
        CharReader& r = finder.Reader();
        for (size_t pos = 0; pos < bytes.size();) {
            const size_t next = caseBlind ? r.Skip(pos, 1) : pos + 1;
            if (!visit(pos, next)) return;
            pos = next;
        }
        return;
    }
    size_t from = 0;
    for (;;) {
        const Match m = finder.Next(from);
        const size_t end = m.pos == kNone ? bytes.size() : m.pos;
        if (!visit(from, end) || m.pos == kNone) return;
        from = m.pos + m.length;
    }
}

String NthFieldImpl(const String& s, const String& separator, size_t n, bool caseBlind) {
    String result(std::string(), s.Encoding());
    if (n == 0) return result;
    size_t index = 0;
    ForEachField(s, separator, caseBlind, [&](size_t from, size_t to) {
        if (++index < n) return true;
        result = String(s.Bytes().substr(from, to - from), s.Encoding());
        return false;
    });
    return result;
}

size_t CountFieldsImpl(const String& s, const String& separator, bool caseBlind) {
    size_t count = 0;
    ForEachField(s, separator, caseBlind, [&](size_t, size_t) {
        ++count;
        return true;
    });
    return count;
}

std::vector<String> SplitImpl(const String& s, const String& separator, bool caseBlind) {
    std::vector<String> parts;
    // Counting first is one cheap search pass; it spares moving every part
    // on each growth of the vector.
    parts.reserve(CountFieldsImpl(s, separator, caseBlind));
    ForEachField(s, separator, caseBlind, [&](size_t from, size_t to) {
        parts.emplace_back(s.Bytes().substr(from, to - from), s.Encoding());
        return true;
    });
    return parts;
}

}  // namespace

// --- bytes and encoding ---

String String::ConvertEncoding(TextEncoding encoding) const {
    return String(textcodec::Convert(bytes_, enc_, encoding), encoding);
}

std::string String::ToUTF8() const {
    if (enc_.IsNone() || enc_ == Encodings::UTF8) return bytes_;
    return textcodec::Convert(bytes_, enc_, Encodings::UTF8);
}

bool String::IsValidEncoding() const {
    if (enc_.IsNone() || enc_.IconvName().empty()) return true;
    if (textcodec::IsAsciiCompatible(enc_) && textcodec::IsAscii(bytes_)) return true;
    CharReader r(bytes_, enc_);
    for (size_t pos = 0; pos < bytes_.size();) {
        const DecodedChar c = r.At(pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

// --- characters ---

size_t String::Len() const {
    CharReader r(bytes_, enc_);
    return r.CountChars(0, bytes_.size());
}

String String::Left(size_t count) const {
    CharReader r(bytes_, enc_);
    return String(bytes_.substr(0, r.Skip(0, count)), enc_);
}

String String::Right(size_t count) const {
    CharReader r(bytes_, enc_);
    const size_t n = r.CountChars(0, bytes_.size());
    if (count >= n) return *this;
    return String(bytes_.substr(r.Skip(0, n - count)), enc_);
}

String String::Mid(size_t start) const {
    CharReader r(bytes_, enc_);
    const size_t from = r.Skip(0, start > 0 ? start - 1 : 0);
    return String(bytes_.substr(from), enc_);
}

String String::Mid(size_t start, size_t length) const {
    CharReader r(bytes_, enc_);
    const size_t from = r.Skip(0, start > 0 ? start - 1 : 0);
    const size_t to = r.Skip(from, length);
    return String(bytes_.substr(from, to - from), enc_);
}

String String::LeftB(size_t count) const { return String(bytes_.substr(0, count), enc_); }

String String::RightB(size_t count) const {
    return count >= bytes_.size() ? *this : String(bytes_.substr(bytes_.size() - count), enc_);
}

String String::MidB(size_t start) const {
    const size_t from = start > 0 ? start - 1 : 0;
    return String(from < bytes_.size() ? bytes_.substr(from) : std::string(), enc_);
}

String String::MidB(size_t start, size_t length) const {
    const size_t from = start > 0 ? start - 1 : 0;
    return String(from < bytes_.size() ? bytes_.substr(from, length) : std::string(), enc_);
}

uint32_t String::Asc() const {
    if (bytes_.empty()) return 0;
    CharReader r(bytes_, enc_);
    const uint32_t unit = r.At(0).unit;
    return unit >= textcodec::kRawByte ? unit - textcodec::kRawByte : unit;
}

uint8_t String::AscB() const { return bytes_.empty() ? 0 : static_cast<uint8_t>(bytes_[0]); }

// --- search ---

size_t String::InStr(size_t start, const String& find) const {
    Finder finder(*this, find, true);
    if (finder.Empty()) return 0;
    const size_t skip = start > 0 ? start - 1 : 0;
    CharReader& r = finder.Reader();
    const size_t from = r.Skip(0, skip);
    if (from >= bytes_.size()) return 0;
    const Match m = finder.Next(from);
    if (m.pos == kNone) return 0;
    return skip + r.CountChars(from, m.pos) + 1;
}

size_t String::InStrB(size_t start, const String& find) const {
    if (find.IsEmpty()) return 0;
    const size_t from = start > 0 ? start - 1 : 0;
    if (from >= bytes_.size()) return 0;
    Finder finder(*this, find, false);
    const Match m = finder.Next(from);
    return m.pos == kNone ? 0 : m.pos + 1;
}

// --- replacement ---

String String::Replace(const String& find, const String& with) const { return ReplaceImpl(*this, find, with, true, false); }
String String::ReplaceAll(const String& find, const String& with) const& { return ReplaceImpl(*this, find, with, true, true); }
String String::ReplaceB(const String& find, const String& with) const { return ReplaceImpl(*this, find, with, false, false); }
String String::ReplaceAllB(const String& find, const String& with) const& { return ReplaceImpl(*this, find, with, false, true); }
String String::ReplaceAll(const String& find, const String& with) && { return ReplaceAllInPlace(find, with, true); }
String String::ReplaceAllB(const String& find, const String& with) && { return ReplaceAllInPlace(find, with, false); }

// A long text passes through several ReplaceAll passes in a row; each new
// buffer of its size costs as much in fresh pages as the pass itself. When
// no replacement is longer than its match, the text is compacted in its own
// buffer: the write position never passes the read position.
String String::ReplaceAllInPlace(const String& find, const String& with, bool caseBlind) {
    const std::string replacement = caseBlind ? BytesIn(with, enc_) : with.Bytes();
    Finder finder(*this, find, caseBlind);
    const size_t matchLength = finder.FixedMatchLength();
    if (matchLength == 0 || replacement.size() > matchLength) return ReplaceImpl(*this, find, with, caseBlind, true);
    Match m = finder.Next(0);
    if (m.pos == kNone) return std::move(*this);
    char* d = bytes_.data();
    size_t write = 0;
    size_t from = 0;
    while (m.pos != kNone) {
        std::memmove(d + write, d + from, m.pos - from);
        write += m.pos - from;
        if (!replacement.empty()) std::memcpy(d + write, replacement.data(), replacement.size());
        write += replacement.size();
        from = m.pos + m.length;
        m = finder.Next(from);
    }
    std::memmove(d + write, d + from, bytes_.size() - from);
    write += bytes_.size() - from;
    bytes_.resize(write);
    return std::move(*this);
}

String String::ReplaceLineEndings(const String& eol) const {
    const std::string eolBytes = BytesIn(eol, enc_);
    std::string out;
    out.reserve(bytes_.size());
    CharReader r(bytes_, enc_);
    if (r.AsciiCompatible()) {
        size_t from = 0;
        for (size_t i = 0; i < bytes_.size(); ++i) {
            const char c = bytes_[i];
            if (c != '\r' && c != '\n') continue;
            out.append(bytes_, from, i - from);
            out += eolBytes;
            if (c == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n') ++i;
            from = i + 1;
        }
        out.append(bytes_, from, std::string::npos);
        return String(std::move(out), enc_);
    }
    for (size_t pos = 0; pos < bytes_.size();) {
        const DecodedChar c = r.At(pos);
        if (c.unit != '\r' && c.unit != '\n') {
            out.append(bytes_, pos, c.length);
            pos += c.length;
            continue;
        }
        out += eolBytes;
        pos += c.length;
        if (c.unit == '\r' && pos < bytes_.size()) {
            const DecodedChar d = r.At(pos);
            if (d.unit == '\n') pos += d.length;
        }
    }
    return String(std::move(out), enc_);
}

// --- fields ---

String String::NthField(const String& separator, size_t n) const { return NthFieldImpl(*this, separator, n, true); }
size_t String::CountFields(const String& separator) const { return CountFieldsImpl(*this, separator, true); }
std::vector<String> String::Split(const String& separator) const { return SplitImpl(*this, separator, true); }
String String::NthFieldB(const String& separator, size_t n) const { return NthFieldImpl(*this, separator, n, false); }
size_t String::CountFieldsB(const String& separator) const { return CountFieldsImpl(*this, separator, false); }
std::vector<String> String::SplitB(const String& separator) const { return SplitImpl(*this, separator, false); }

String String::Join(const std::vector<String>& parts, const String& separator) {
    if (parts.empty()) return String();
    String result = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        result += separator;
        result += parts[i];
    }
    return result;
}

// --- concatenation ---

String& String::operator+=(const String& other) {
    if (other.bytes_.empty()) return *this;
    if (enc_ == other.enc_ || enc_.IsNone() || other.enc_.IsNone()) {
        bytes_ += other.bytes_;
    } else {
        bytes_ += BytesIn(other, enc_);
    }
    return *this;
}

const String& EndOfLine() {
    static Immortal<const String> eol("\n");
    return eol.Get();
}

}  // namespace framework
