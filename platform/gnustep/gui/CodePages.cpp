/*
 * Decodes bytes of code pages and named character sets to UTF-16 with ICU converters, and turns
 * UTF-16 into UTF-8. ForCodePage and ForName get their converter from Open, which installs Replace
 * for bad input. Feed runs Convert without flushing, so the converter itself keeps an unfinished
 * character between pieces; Pending and Completes inspect that state, and Finish flushes and
 * clears it. A decoder reused for another text therefore needs Finish in between.
 */
#include "platform/gnustep/gui/CodePages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace platform::gnustep::gui {

namespace {

// A byte or sequence of no character reads U+FFFD (ICU's own substitute is
// U+001A for the single-byte pages), and `context`, when given, records
// that one was met.
void Replace(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
             UConverterCallbackReason reason, UErrorCode* error) {
    // This must come before `context` is touched: Completes' clone is closed after the flag it
    // points to has gone out of scope, and ICU calls back on that close too.
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    if (context != nullptr) *static_cast<bool*>(const_cast<void*>(context)) = true;
    *error = U_ZERO_ERROR;
    static const UChar kReplacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// Returns null when ICU cannot open the name; otherwise the caller owns the converter and must
// close it.
UConverter* Open(const std::string& name, const void* context = nullptr) {
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &error);
    if (converter == nullptr || U_FAILURE(error)) {
        if (converter != nullptr) ucnv_close(converter);
        return nullptr;
    }
    ucnv_setToUCallBack(converter, &Replace, context, nullptr, nullptr, &error);
    return converter;
}

// Text in an ASCII syntax (RTF's, HTML's) names bytes of one-byte units
// only: a page of wider units (UTF-16, UTF-32) is none for it.
bool ByteUnits(UConverter* converter) { return ucnv_getMinCharSize(converter) == 1; }

// Converts through a fixed buffer, going round again while ICU reports it full: 1200 ASCII bytes
// come out as 512, 512 and 176 units. ICU advances `source` itself, and `error` starts afresh on
// each pass because ICU calls do nothing when handed a failure.
void Convert(UConverter* converter, std::string_view bytes, bool flush, std::u16string& out) {
    static const char kNone = 0;
    // An empty view may carry a null pointer, as Finish's does; this gives ICU an empty range at a
    // real address.
    const char* source = bytes.empty() ? &kNone : bytes.data();
    const char* const limit = source + bytes.size();
    UChar buffer[512];
    while (true) {
        UErrorCode error = U_ZERO_ERROR;
        UChar* target = buffer;
        ucnv_toUnicode(converter, &target, buffer + std::size(buffer), &source, limit, nullptr, flush, &error);
        out.append(buffer, static_cast<size_t>(target - buffer));
        if (error != U_BUFFER_OVERFLOW_ERROR) return;
    }
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values, which a plain char above 0x7F may have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

// Measures the UTF-16 length without a buffer: the overflow error then only means there was no
// room for well-formed text, while malformed bytes give a different error. Input too long for
// ICU's 32-bit length reads as not UTF-8.
bool IsUtf8(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (bytes.size() > INT32_MAX) return false;
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    return error == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(error);
}

// Runs twice, first for the length and then into a string of exactly that size; U+20AC alone
// measures 3 bytes.
std::string Utf8(std::u16string_view text) {
    std::string utf8;
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &error);
    if (length == 0) return utf8;
    // The measuring call leaves an overflow error, with which the second call would return without
    // writing.
    error = U_ZERO_ERROR;
    utf8.resize(static_cast<size_t>(length));
    u_strToUTF8WithSub(utf8.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &error);
    return utf8;
}

void ByteDecoder::Close::operator()(UConverter* converter) const noexcept { ucnv_close(converter); }

ByteDecoder::ByteDecoder(std::unique_ptr<UConverter, Close> converter) : converter_(std::move(converter)) {}
ByteDecoder::ByteDecoder(ByteDecoder&&) noexcept = default;
ByteDecoder& ByteDecoder::operator=(ByteDecoder&&) noexcept = default;
ByteDecoder::~ByteDecoder() = default;

// The first name that opens and has one-byte units wins. A page of wider units is passed over like
// an unknown one, and zero or negative numbers go straight to windows-1252.
ByteDecoder ByteDecoder::ForCodePage(int codePage) {
    // ICU names most Windows pages "windows-N" (the ISO pages 28592 to
    // 28605 among them, the Mac pages 10000 and up, UTF-8's 65001) and the
    // IBM ones "ibm-N"; Latin-1's 28591 and 20127 go by their own names.
    std::vector<std::string> names = {"windows-" + std::to_string(codePage), "ibm-" + std::to_string(codePage)};
    // Put in front so that the page's own name is tried before the numbered ones.
    if (codePage == 28591) names.insert(names.begin(), "ISO-8859-1");
    if (codePage == 20127) names.insert(names.begin(), "US-ASCII");
    if (codePage > 0) {
        for (const std::string& name : names) {
            std::unique_ptr<UConverter, Close> converter(Open(name));
            if (converter && ByteUnits(converter.get())) return ByteDecoder(std::move(converter));
        }
    }
    return ByteDecoder(std::unique_ptr<UConverter, Close>(Open("windows-1252")));
}

// Matches without regard to case and passes names outside the table to ICU in lower case. Unlike
// ForCodePage it does not check the unit width, and it returns none instead of falling back.
std::optional<ByteDecoder> ByteDecoder::ForName(std::string_view label) {
    // The legacy names that documents use for the pages extending them, as
    // browsers read them (the Encoding Standard's labels): a page labelled
    // Latin-1 holds Windows-1252's quotes and dashes.
    struct Alias {
        std::string_view label;
        const char* page;
    };
    // The labels here must be in lower case, as they are compared with the lowered input.
    static constexpr Alias kAliases[] = {
        {"iso-8859-1", "windows-1252"},  {"iso8859-1", "windows-1252"},     {"iso_8859-1", "windows-1252"},
        {"latin1", "windows-1252"},      {"l1", "windows-1252"},            {"ascii", "windows-1252"},
        {"us-ascii", "windows-1252"},    {"cp819", "windows-1252"},         {"ibm819", "windows-1252"},
        {"x-cp1252", "windows-1252"},    {"iso-8859-9", "windows-1254"},    {"iso8859-9", "windows-1254"},
        {"latin5", "windows-1254"},      {"tis-620", "windows-874"},        {"iso-8859-11", "windows-874"},
        {"dos-874", "windows-874"},      {"gb2312", "gb18030"},             {"gbk", "gb18030"},
        {"x-gbk", "gb18030"},            {"gb_2312-80", "gb18030"},         {"chinese", "gb18030"},
        {"euc-kr", "windows-949"},       {"ks_c_5601-1987", "windows-949"}, {"korean", "windows-949"},
        {"shift_jis", "windows-932"},    {"shift-jis", "windows-932"},      {"sjis", "windows-932"},
        {"ms_kanji", "windows-932"},     {"x-sjis", "windows-932"},         {"windows-31j", "windows-932"},
        {"big5", "Big5-HKSCS"},          {"cn-big5", "Big5-HKSCS"},         {"x-x-big5", "Big5-HKSCS"},
        {"mac", "macintosh"},            {"x-mac-roman", "macintosh"},
    };
    const std::string lower = Lower(label);
    if (lower.empty()) return std::nullopt;
    std::string name = lower;
    for (const Alias& alias : kAliases) {
        // The comparison is with `lower`, not `name`, so a replaced name is not mapped again:
        // "GB2312" becomes "gb2312" and then "gb18030".
        if (alias.label == lower) name = alias.page;
    }
    std::unique_ptr<UConverter, Close> converter(Open(name));
    if (!converter) return std::nullopt;
    return ByteDecoder(std::move(converter));
}

void ByteDecoder::Feed(std::string_view bytes, std::u16string& out) { Convert(converter_.get(), bytes, false, out); }

// In page 932 the byte 0x83 alone is held, so this is true until a further byte settles it.
bool ByteDecoder::Pending() const {
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_toUCountPending(converter_.get(), &error) > 0;
}

// Tries the byte on a clone, so this decoder's held bytes stay as they are. With 0x83 held in page
// 932, 0x41 gives U+30A2 and the answer is true.
bool ByteDecoder::Completes(char byte) const {
    if (!Pending()) return false;
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, Close> trial(ucnv_clone(converter_.get(), &error));
    if (!trial || U_FAILURE(error)) return false;
    bool replaced = false;
    // The clone's callback gets `replaced` as its context; without the flag, the U+FFFD that
    // Replace writes would pass for a decoded character.
    ucnv_setToUCallBack(trial.get(), &Replace, &replaced, nullptr, nullptr, &error);
    std::u16string out;
    Convert(trial.get(), std::string_view(&byte, 1), false, out);
    // A user-defined character (private use) is no evidence of a pair.
    const bool privateUse = !out.empty() && out[0] >= 0xE000 && out[0] <= 0xF8FF;
    // Nothing may remain pending either: a byte that only extends a longer sequence does not
    // complete it.
    return !replaced && !out.empty() && !privateUse && ucnv_toUCountPending(trial.get(), &error) == 0;
}

// Flushing with no new bytes makes ICU treat held ones as cut off, which brings Replace's U+FFFD;
// the reset then clears the state for the next text.
void ByteDecoder::Finish(std::u16string& out) {
    Convert(converter_.get(), {}, true, out);
    ucnv_resetToUnicode(converter_.get());
}

std::string ByteDecoder::Name() const {
    UErrorCode error = U_ZERO_ERROR;
    const char* name = ucnv_getName(converter_.get(), &error);
    return U_SUCCESS(error) && name != nullptr ? name : "";
}

std::string DecodeCodePage(std::string_view bytes, int codePage) {
    ByteDecoder decoder = ByteDecoder::ForCodePage(codePage);
    std::u16string text;
    decoder.Feed(bytes, text);
    // Without this, a lead byte at the very end would vanish: in page 932, 0x41 0x83 reads "A" and
    // U+FFFD.
    decoder.Finish(text);
    return Utf8(text);
}

}  // namespace platform::gnustep::gui
