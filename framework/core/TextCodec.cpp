/*
 * Decodes bytes into characters, encodes code points into bytes and converts whole texts between
 * encodings. CharReader and Encoder choose a kind once, from the encoding's code: the Unicode
 * forms are handled by hand, single-byte encodings through shared tables built on first use, and
 * the rest through iconv. A stray byte becomes a unit counted from kRawByte, so it can be told
 * from a character. Convert returns plain ASCII as it is where both encodings allow it, passes
 * encodings with shift states through a CharReader and an Encoder in turn, and leaves the others
 * to one iconv pass.
 */
#include "framework/core/TextCodec.h"

#include <iconv.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"

namespace framework::textcodec {

namespace {

constexpr bool kLittle = std::endian::native == std::endian::little;

inline uint32_t Read16(const unsigned char* p, bool little) noexcept {
    return little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
}

inline uint32_t Read32(const unsigned char* p, bool little) noexcept {
    return little ? (uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24))
                  : ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}

// What AtIconv gives for bytes that only change the shift state.
constexpr uint32_t kShiftOnly = 0xFFFFFFFFu;

inline DecodedChar Raw(unsigned char b) noexcept { return {kRawByte + b, 1, false}; }

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF. A byte that does not start a valid sequence is one raw byte, so
// every byte of broken text survives and ASCII after it is read as ASCII.
inline DecodedChar DecodeUTF8(const unsigned char* p, size_t n) noexcept {
    const uint32_t c = p[0];
    if (c < 0x80) return {c, 1, true};
    // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 and up
    // would pass U+10FFFF.
    if (c < 0xC2 || c > 0xF4) return Raw(p[0]);
    // The length is tested before the byte, so a sequence cut off by the end of the text reads
    // nothing past it.
    auto cont = [&](size_t i, uint32_t lo = 0x80, uint32_t hi = 0xBF) { return i < n && p[i] >= lo && p[i] <= hi; };
    if (c < 0xE0) {
        if (!cont(1)) return Raw(p[0]);
        return {((c & 0x1F) << 6) | (p[1] & 0x3Fu), 2, true};
    }
    if (c < 0xF0) {
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would make a
        // surrogate, as ED A0 80 would be U+D800.
        const uint32_t lo = c == 0xE0 ? 0xA0 : 0x80;
        const uint32_t hi = c == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2)) return Raw(p[0]);
        return {((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu), 3, true};
    }
    // F0 followed by less than 90 would be overlong, and F4 8F BF BF is U+10FFFF, the last code
    // point.
    const uint32_t lo = c == 0xF0 ? 0x90 : 0x80;
    const uint32_t hi = c == 0xF4 ? 0x8F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return Raw(p[0]);
    return {((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu), 4, true};
}

inline DecodedChar DecodeUTF16(const unsigned char* p, size_t n, bool little) noexcept {
    if (n < 2) return Raw(p[0]);
    const uint32_t u = Read16(p, little);
    if (u >= 0xD800 && u <= 0xDBFF && n >= 4) {
        const uint32_t v = Read16(p + 2, little);
        // D83D DE00: 0x10000 + (0x3D << 10) + 0x200 is U+1F600.
        if (v >= 0xDC00 && v <= 0xDFFF) return {0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), 4, true};
    }
    // A lone surrogate is one (invalid) character of its own value.
    return {u, 2, !(u >= 0xD800 && u <= 0xDFFF)};
}

inline DecodedChar DecodeUTF32(const unsigned char* p, size_t n, bool little) noexcept {
    if (n < 4) return Raw(p[0]);
    const uint32_t v = Read32(p, little);
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {0xFFFD, 4, false};
    return {v, 4, true};
}

// iconv's state-changing call with the pointer types it declares.
size_t CallIconv(void* cd, const char** in, size_t* inLeft, char** out, size_t* outLeft) noexcept {
    return ::iconv(static_cast<iconv_t>(cd), const_cast<char**>(in), inLeft, out, outLeft);
}

// Asks iconv for each of the 256 bytes, then turns the answers round into a list sorted by code
// point for ByteOf. Throws where iconv does not know the encoding.
std::unique_ptr<SingleByteTable> BuildTable(TextEncoding encoding) {
    auto table = std::make_unique<SingleByteTable>();
    IconvHandle cd(NativeUTF32Name(), encoding.IconvName());
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        const char* inPtr = &in;
        size_t inLeft = 1;
        char32_t cp = 0;
        char* outPtr = reinterpret_cast<char*>(&cp);
        size_t outLeft = sizeof cp;
        cd.Reset();
        const size_t r = CallIconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
        // iconv can accept a byte and write nothing, so success also needs the whole char32_t
        // filled.
        const bool ok = r != static_cast<size_t>(-1) && outLeft == 0;
        table->toUnit[b] = ok ? static_cast<uint32_t>(cp) : kRawByte + static_cast<uint32_t>(b);
    }
    table->asciiIdentity = true;
    for (uint32_t b = 0; b < 128; ++b) {
        if (table->toUnit[b] != b) table->asciiIdentity = false;
    }
    for (int b = 0; b < 256; ++b) {
        if (table->toUnit[b] < kRawByte) {
            table->fromCodePoint[table->fromCount++] = {table->toUnit[b], static_cast<uint8_t>(b)};
        }
    }
    // Pairs sort by code point, then byte, so where two bytes mean one character the lower comes
    // first and is the one ByteOf finds.
    std::sort(table->fromCodePoint.begin(), table->fromCodePoint.begin() + static_cast<ptrdiff_t>(table->fromCount));
    return table;
}

}  // namespace

int SingleByteTable::ByteOf(uint32_t codePoint) const noexcept {
    const auto* begin = fromCodePoint.data();
    const auto* end = begin + fromCount;
    // Byte 0 sorts before or level with each pair of the same code point, so the search stops at
    // the first of them.
    const auto* it = std::lower_bound(begin, end, std::pair<uint32_t, uint8_t>{codePoint, 0});
    return it != end && it->first == codePoint ? it->second : -1;
}

// The pointer stays good after the lock is released: entries are never removed, and the map holds
// the tables by pointer, so adding one moves none.
const SingleByteTable* SingleByteTableOf(TextEncoding encoding) {
    if (!encoding.IsSingleByte()) return nullptr;
    // Never destroyed: a thread still converting text at the process's end
    // keeps using them.
    struct Tables {
        std::mutex mutex;
        std::map<uint32_t, std::unique_ptr<SingleByteTable>> byCode;
    };
    static Immortal<Tables> tables;
    const std::lock_guard lock(tables->mutex);
    auto& slot = tables->byCode[encoding.Code()];
    // Built under the lock, so two threads do not build the same table. If BuildTable throws, the
    // slot stays null and the next call tries again.
    if (!slot) slot = BuildTable(encoding);
    return slot.get();
}

IconvHandle::IconvHandle(const std::string& to, const std::string& from) {
    // An empty name is refused here, since glibc would take it as the encoding of the current
    // locale.
    iconv_t cd = to.empty() || from.empty() ? reinterpret_cast<iconv_t>(-1) : iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw UnsupportedFormatException("No text conversion from \"" + from + "\" to \"" + to + "\".");
    }
    cd_ = cd;
}

IconvHandle::~IconvHandle() { iconv_close(static_cast<iconv_t>(cd_)); }

// A call without input puts the descriptor back in its initial shift state; needed after an error
// or before unrelated bytes.
void IconvHandle::Reset() noexcept { ::iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr); }

const std::string& NativeUTF32Name() {
    // The byte order is named because iconv puts a byte order mark before its output for plain
    // "UTF-32", and the order must be that of char32_t in memory.
    static Immortal<const std::string> name(kLittle ? "UTF-32LE" : "UTF-32BE");
    return name.Get();
}

bool IsAscii(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // A byte of ASCII has its top bit clear; the mask tests eight at once. memcpy lets the
        // text start at any address.
        if (w & 0x8080808080808080ull) return false;
        p += 8;
        n -= 8;
    }
    while (n--) {
        if (static_cast<unsigned char>(*p++) & 0x80) return false;
    }
    return true;
}

bool IsAsciiCompatible(TextEncoding encoding) {
    if (encoding.IsNone() || encoding == Encodings::UTF8) return true;
    if (encoding.IsSingleByte()) return SingleByteTableOf(encoding)->asciiIdentity;
    // Unknown encodings read as plain bytes.
    return encoding.IconvName().empty();
}

uint32_t FoldCase(uint32_t unit) noexcept {
    if (unit < 0x80) return FoldAscii(static_cast<uint8_t>(unit));
    if (unit >= kRawByte) return unit;
    const auto folded = static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(unit), U_FOLD_CASE_DEFAULT));
    // U+212A, the Kelvin sign, folds to "k", and U+017F to "s"; such characters are left as they
    // are, so text beyond ASCII never folds onto an ASCII letter.
    return folded < 0x80 ? unit : folded;
}

// Writes c unchecked, so keeping to valid code points is the caller's part: a surrogate would come
// out as three bytes that DecodeUTF8 refuses. U+20AC gives E2 82 AC.
void AppendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// --- CharReader ---

CharReader::CharReader(std::string_view bytes, TextEncoding encoding) : bytes_(bytes) {
    // A case that returns leaves asciiCompatible_ as it is or as the table says; one that breaks
    // goes to the end, where it is cleared. bytes_ is only a view, so the text must outlive the
    // reader.
    switch (encoding.Code()) {
        case Encodings::UTF8.Code(): kind_ = Kind::UTF8; return;
        case Encodings::UTF16.Code(): kind_ = kLittle ? Kind::UTF16LE : Kind::UTF16BE; break;
        case Encodings::UTF16LE.Code(): kind_ = Kind::UTF16LE; break;
        case Encodings::UTF16BE.Code(): kind_ = Kind::UTF16BE; break;
        case Encodings::UTF32.Code(): kind_ = kLittle ? Kind::UTF32LE : Kind::UTF32BE; break;
        case Encodings::UTF32LE.Code(): kind_ = Kind::UTF32LE; break;
        case Encodings::UTF32BE.Code(): kind_ = Kind::UTF32BE; break;
        default:
            if (encoding.IsNone() || encoding.IconvName().empty()) {
                kind_ = Kind::Bytes;
                return;
            }
            if ((table_ = SingleByteTableOf(encoding))) {
                kind_ = Kind::Table;
                asciiCompatible_ = table_->asciiIdentity;
                return;
            }
            iconv_ = std::make_unique<IconvHandle>(NativeUTF32Name(), encoding.IconvName());
            kind_ = Kind::Iconv;
            if (encoding.Code() == 0x0820 || encoding.Code() == 0x04000100) {  // ISO-2022-JP, UTF-7
                // In these encodings a byte's meaning depends on what came before, so At cannot
                // start in the middle. The whole text is decoded once from its start, and At looks
                // positions up.
                Predecode();
                kind_ = Kind::IconvStateful;
            }
            break;
    }
    asciiCompatible_ = false;
}

CharReader::~CharReader() = default;

DecodedChar CharReader::At(size_t pos) {
    // pos must lie inside the text, as the first byte is read without a test.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos;
    const size_t n = bytes_.size() - pos;
    switch (kind_) {
        case Kind::Bytes: return p[0] < 0x80 ? DecodedChar{p[0], 1, true} : Raw(p[0]);
        case Kind::UTF8: return DecodeUTF8(p, n);
        case Kind::UTF16LE: return DecodeUTF16(p, n, true);
        case Kind::UTF16BE: return DecodeUTF16(p, n, false);
        case Kind::UTF32LE: return DecodeUTF32(p, n, true);
        case Kind::UTF32BE: return DecodeUTF32(p, n, false);
        case Kind::Table: {
            const uint32_t u = table_->toUnit[p[0]];
            return {u, 1, u < kRawByte};
        }
        case Kind::Iconv: {
            DecodedChar c = AtIconv(pos);
            // Shift bytes without a character count as one raw unit, with the length of the whole
            // sequence.
            if (c.unit == kShiftOnly) c.unit = kRawByte + p[0];
            return c;
        }
        case Kind::IconvStateful: break;
    }
    const auto it = std::lower_bound(predecoded_.begin(), predecoded_.end(), pos,
                                     [](const Positioned& p, size_t offset) { return p.offset < offset; });
    if (it != predecoded_.end() && it->offset == pos) return it->c;
    return Raw(p[0]);  // not a boundary: only reachable through a B form's offset
}

void CharReader::Predecode() {
    for (size_t pos = 0; pos < bytes_.size();) {
        DecodedChar c = AtIconv(pos);
        if (c.unit == kShiftOnly && !predecoded_.empty()) {
            // A shift sequence at the end belongs to the last character.
            predecoded_.back().c.length += c.length;
        } else {
            if (c.unit == kShiftOnly) c.unit = kRawByte + static_cast<unsigned char>(bytes_[pos]);
            predecoded_.push_back({pos, c});
        }
        pos += c.length;
    }
}

namespace {
inline bool AsciiWord(const char* p) noexcept {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ull) == 0;
}
}  // namespace

// Gives the offset count characters after from, or the end of the text if that comes first. from
// must be the start of a character.
size_t CharReader::Skip(size_t from, size_t count) {
    const size_t n = bytes_.size();
    if (from >= n) return n;
    if (OneBytePerChar()) return from + std::min(count, n - from);
    size_t pos = from;
    if (kind_ == Kind::UTF8) {
        // Eight ASCII bytes are eight characters, passed in one step. The same test follows each
        // decoded character, so one accent does not slow the rest.
        while (count >= 8 && n - pos >= 8 && AsciiWord(bytes_.data() + pos)) {
            pos += 8;
            count -= 8;
        }
    }
    while (count > 0 && pos < n) {
        pos += At(pos).length;
        --count;
        if (kind_ == Kind::UTF8) {
            while (count >= 8 && n - pos >= 8 && AsciiWord(bytes_.data() + pos)) {
                pos += 8;
                count -= 8;
            }
        }
    }
    return pos;
}

size_t CharReader::CountChars(size_t from, size_t to) {
    to = std::min(to, bytes_.size());
    if (from >= to) return 0;
    if (OneBytePerChar()) return to - from;
    size_t count = 0;
    size_t pos = from;
    while (pos < to) {
        // The word must end by to, or characters past the range would be counted.
        if (kind_ == Kind::UTF8 && to - pos >= 8 && AsciiWord(bytes_.data() + pos)) {
            pos += 8;
            count += 8;
            continue;
        }
        // A character that starts before to counts whole, even where its bytes run past it.
        pos += At(pos).length;
        ++count;
    }
    return count;
}

// Other multi-byte encodings (Shift_JIS, EUC, GB18030, ...): iconv converts
// exactly one character when its output has room for one.
DecodedChar CharReader::AtIconv(size_t pos) {
    const char* start = bytes_.data() + pos;
    const char* in = start;
    size_t inLeft = bytes_.size() - pos;
    char32_t cp = 0;
    char* out = reinterpret_cast<char*>(&cp);
    size_t outLeft = sizeof cp;
    // After one character the four bytes are full and iconv stops with E2BIG if more follows, so
    // -1 here is no failure when outLeft is 0.
    const size_t r = CallIconv(iconv_->Get(), &in, &inLeft, &out, &outLeft);
    const auto used = static_cast<uint32_t>(in - start);
    if (outLeft == 0) return {static_cast<uint32_t>(cp), used, true};
    if (used > 0 && (r != static_cast<size_t>(-1) || inLeft == 0)) {
        // A trailing shift sequence: bytes that are no character.
        return {kShiftOnly, used, false};
    }
    // A failed call can leave the descriptor in a changed state, which would spoil the next
    // character.
    iconv_->Reset();
    return Raw(static_cast<unsigned char>(start[0]));
}

// --- Encoder ---

Encoder::Encoder(TextEncoding encoding) {
    switch (encoding.Code()) {
        case Encodings::UTF8.Code(): kind_ = Kind::UTF8; return;
        case Encodings::UTF16.Code(): kind_ = kLittle ? Kind::UTF16LE : Kind::UTF16BE; return;
        case Encodings::UTF16LE.Code(): kind_ = Kind::UTF16LE; return;
        case Encodings::UTF16BE.Code(): kind_ = Kind::UTF16BE; return;
        case Encodings::UTF32.Code(): kind_ = kLittle ? Kind::UTF32LE : Kind::UTF32BE; return;
        case Encodings::UTF32LE.Code(): kind_ = Kind::UTF32LE; return;
        case Encodings::UTF32BE.Code(): kind_ = Kind::UTF32BE; return;
        default: break;
    }
    if (encoding.IconvName().empty()) {
        throw UnsupportedFormatException("No text conversion into the encoding " + std::to_string(encoding.Code()) + ".");
    }
    if ((table_ = SingleByteTableOf(encoding))) {
        kind_ = Kind::Table;
        return;
    }
    kind_ = Kind::Iconv;
    iconv_ = std::make_unique<IconvHandle>(encoding.IconvName(), NativeUTF32Name());
}

Encoder::~Encoder() = default;

// Adds cps to out. Where the target lacks a character, strict cuts out back to its old length and
// returns false; otherwise "?" takes its place and the result is true.
bool Encoder::Append(std::u32string_view cps, std::string& out, bool strict) {
    const size_t before = out.size();
    auto put16 = [&out](uint32_t u, bool little) {
        const char a = static_cast<char>(u & 0xFF), b = static_cast<char>(u >> 8);
        out += little ? a : b;
        out += little ? b : a;
    };
    auto put32 = [&out](uint32_t v, bool little) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (little ? 8 * i : 24 - 8 * i)) & 0xFF);
    };
    switch (kind_) {
        case Kind::UTF8:
            for (char32_t c : cps) AppendUTF8(out, static_cast<uint32_t>(c));
            return true;
        case Kind::UTF16LE:
        case Kind::UTF16BE: {
            const bool little = kind_ == Kind::UTF16LE;
            for (char32_t c32 : cps) {
                const auto c = static_cast<uint32_t>(c32);
                if (c >= 0x10000) {
                    // For U+1F600, 0xF600 >> 10 is 0x3D and 0xF600 & 0x3FF is 0x200, which gives
                    // D83D and DE00.
                    put16(0xD800 + ((c - 0x10000) >> 10), little);
                    put16(0xDC00 + ((c - 0x10000) & 0x3FF), little);
                } else {
                    put16(c, little);
                }
            }
            return true;
        }
        case Kind::UTF32LE:
        case Kind::UTF32BE:
            for (char32_t c : cps) put32(static_cast<uint32_t>(c), kind_ == Kind::UTF32LE);
            return true;
        case Kind::Table:
            for (char32_t c : cps) {
                const int b = table_->ByteOf(static_cast<uint32_t>(c));
                if (b < 0 && strict) {
                    out.resize(before);
                    return false;
                }
                out += b < 0 ? '?' : static_cast<char>(b);
            }
            return true;
        case Kind::Iconv: break;
    }
    const char* in = reinterpret_cast<const char*>(cps.data());
    size_t inLeft = cps.size() * sizeof(char32_t);
    while (inLeft > 0) {
        char buffer[4096];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = CallIconv(iconv_->Get(), &in, &inLeft, &outPtr, &outLeft);
        // Saved at once, since the append may allocate and change errno.
        const int err = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
        // The target lacks this character (iconv stops before it).
        if (strict) {
            out.resize(before);
            // The characters cut away may have changed the shift state; the next text starts from
            // the initial one.
            iconv_->Reset();
            return false;
        }
        static constexpr char32_t kQuestion[] = {U'?'};
        const char* q = reinterpret_cast<const char*>(kQuestion);
        size_t qLeft = sizeof kQuestion;
        char qBuffer[16];
        char* qOut = qBuffer;
        size_t qOutLeft = sizeof qBuffer;
        // Sent through the same descriptor, so "?" follows in the shift state the output is in.
        CallIconv(iconv_->Get(), &q, &qLeft, &qOut, &qOutLeft);
        out.append(qBuffer, static_cast<size_t>(qOut - qBuffer));
        in += sizeof(char32_t);
        inLeft -= std::min(inLeft, sizeof(char32_t));
    }
    return true;
}

// Call once after the last Append: an encoding with shift states may need closing bytes to return
// to its initial state. Other kinds hold nothing back.
void Encoder::Finish(std::string& out) {
    if (kind_ != Kind::Iconv) return;
    char buffer[64];
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    ::iconv(static_cast<iconv_t>(iconv_->Get()), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
}

// --- Convert ---

namespace {

// The same two codes for which CharReader decodes ahead; the tests must stay alike.
bool HasShiftStates(TextEncoding e) noexcept { return e.Code() == 0x0820 || e.Code() == 0x04000100; }

// One iconv pass. Where iconv stops (a byte invalid in the source, a
// character the target lacks, a sequence cut off at the end), CharReader
// tells how long the character there is; it becomes "?" and the pass goes on
// after it. Only for encodings without shift states, which a reset between
// characters cannot confuse.
std::string ConvertDirect(std::string_view bytes, TextEncoding from, TextEncoding to) {
    IconvHandle cd(to.IconvName(), from.IconvName());
    std::string question;
    // The "?" in the target's own bytes, such as 3F 00 in UTF-16LE. It needs no Finish, as no
    // shift state is open.
    Encoder(to).Append(U"?", question, false);
    std::unique_ptr<CharReader> reader;  // made at the first stop
    // A first guess that each unit becomes one unit: 1000 bytes with unit sizes 1 and 2 give room
    // for 2016. E2BIG below doubles it.
    std::string out(bytes.size() * static_cast<size_t>(to.UnitSize()) / static_cast<size_t>(from.UnitSize()) + 16, '\0');
    size_t used = 0;
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t r = CallIconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        used = static_cast<size_t>(outPtr - out.data());
        if (r != static_cast<size_t>(-1)) break;
        if (err == E2BIG) {
            // The buffer may move, so outPtr and outLeft are worked out anew each turn; in and
            // inLeft keep their place.
            out.resize(out.size() * 2);
            continue;
        }
        if (!reader) reader = std::make_unique<CharReader>(bytes, from);
        const size_t pos = static_cast<size_t>(in - bytes.data());
        const size_t length = std::min<size_t>(reader->At(pos).length, inLeft);
        if (out.size() - used < question.size()) out.resize(out.size() * 2 + question.size());
        std::memcpy(out.data() + used, question.data(), question.size());
        used += question.size();
        in += length;
        inLeft -= length;
        cd.Reset();
    }
    out.resize(used);
    return out;
}

// Through code points: read with CharReader, written with Encoder, in
// chunks so that a long text never needs four bytes per character at once.
std::string ConvertThroughCodePoints(std::string_view bytes, TextEncoding from, TextEncoding to) {
    Encoder encoder(to);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::u32string chunk;
    constexpr size_t kChunk = 16384;
    chunk.reserve(kChunk);
    CharReader reader(bytes, from);
    for (size_t pos = 0; pos < bytes.size();) {
        const DecodedChar c = reader.At(pos);
        // An invalid character or raw byte becomes one "?" here, before the encoder sees it.
        chunk += c.valid ? static_cast<char32_t>(c.unit) : U'?';
        pos += c.length;
        if (chunk.size() == kChunk) {
            // One encoder serves all chunks, so the shift state carries over from one to the next.
            encoder.Append(chunk, out, false);
            chunk.clear();
        }
    }
    encoder.Append(chunk, out, false);
    encoder.Finish(out);
    return out;
}

}  // namespace

std::string Convert(std::string_view bytes, TextEncoding from, TextEncoding to) {
    // These bytes are returned as they are, without a check that they are valid.
    if (from == to || from.IsNone() || to.IsNone()) return std::string(bytes);
    if (from.IconvName().empty()) {
        throw UnsupportedFormatException("No text conversion from the encoding " + std::to_string(from.Code()) + ".");
    }
    if (to.IconvName().empty()) {
        throw UnsupportedFormatException("No text conversion into the encoding " + std::to_string(to.Code()) + ".");
    }
    // Comes after the name tests, so an encoding without a name throws even for empty text. ASCII
    // bytes are the same in both encodings here and need no iconv.
    if (bytes.empty() || (IsAsciiCompatible(from) && IsAsciiCompatible(to) && IsAscii(bytes))) {
        return std::string(bytes);
    }
    if (HasShiftStates(from) || HasShiftStates(to)) return ConvertThroughCodePoints(bytes, from, to);
    return ConvertDirect(bytes, from, to);
}

}  // namespace framework::textcodec
