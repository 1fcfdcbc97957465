// Strings: NSString objects. Case mapping and normalization are ICU's (the
// root locale): GNUstep lacks the locale forms, and its own upper-casing
// keeps "ß".
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cf/Internal.h"
#include "platform/gnustep/StringEncodings.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace platform::cf {

namespace {

// One row of the table below. `cf` is the key and appears once, while `ns` may repeat: the
// machine-order and the little-endian rows of UTF-16 share one value, as do those of UTF-32. A
// lookup by `ns` therefore has to choose between two rows.
struct EncodingEntry {
    CFStringEncoding cf;
    unsigned ns;
    // The most bytes one UTF-16 unit can take.
    int maxBytesPerUnit;
};

// Each of these two constants stands in two rows of the table, so the machine-order and the
// little-endian form are read by GNUstep in the same way.
constexpr unsigned kNSUTF16LE = 0x94000100u;
constexpr unsigned kNSUTF32LE = 0x9c000100u;

// The CF encodings and the NSStringEncodings GNUstep reads them with. The
// platform's Unicode encodings without a byte order mark are in the
// machine's (little-endian) order.
constexpr EncodingEntry kEncodings[] = {
    {0x08000100, 4, 3},             // UTF-8
    {0x0100, kNSUTF16LE, 2},        // UTF-16, machine order
    {0x10000100, 0x90000100u, 2},   // UTF-16BE
    {0x14000100, kNSUTF16LE, 2},    // UTF-16LE
    {0x0c000100, kNSUTF32LE, 4},    // UTF-32, machine order
    {0x18000100, 0x98000100u, 4},   // UTF-32BE
    {0x1c000100, kNSUTF32LE, 4},    // UTF-32LE
    {0x0600, 1, 1},                 // ASCII
    {0x0201, 5, 1},                 // ISO Latin 1
    {0x0202, 9, 1},                 // ISO Latin 2
    {0x0000, 30, 1},                // Mac Roman
    {0x0500, 12, 1},                // Windows Latin 1
    {0x0501, 15, 1},                // Windows Latin 2
    {0x0502, 11, 1},                // Windows Cyrillic
    {0x0503, 13, 1},                // Windows Greek
    {0x0504, 14, 1},                // Windows Latin 5
    {0x0B01, 2, 1},                 // NeXTSTEP Latin
    {0x0BFF, 7, 6},                 // non-lossy ASCII
    {0x0A02, 50, 1},                // KOI8-R
    {0x020F, 63, 1},                // ISO Latin 9
    {0x0205, 22, 1},                // ISO Latin Cyrillic
    {0x0207, 54, 1},                // ISO Latin Greek
    {0x0920, 3, 3},                 // EUC-JP
    {0x0A01, 8, 2},                 // Shift JIS
    {0x0820, 21, 8},                // ISO-2022-JP
};

// Scans the table from the top and answers a pointer into it, so the caller frees nothing and may
// keep it. Null means the encoding isn't supported, and callers must test for that before they
// read the row.
const EncodingEntry* EntryOf(CFStringEncoding encoding) {
    for (const auto& e : kEncodings) {
        if (e.cf == encoding) return &e;
    }
    return nullptr;
}


// The length counts UTF-16 units, which is also what every CFRange here is measured in: a
// surrogate pair counts as two.
NSUInteger LengthOf(id string) { return Send<NSUInteger>(string, Sel<"length">()); }

// CF's compare options as NSString's: CF compares literally unless told
// to compare non-literally; the localized flag has no counterpart here.
NSUInteger NSCompareOptions(CFStringCompareFlags flags) {
    // The four flags kept here have the same bit values in CF and in NSString, so a mask is enough
    // to carry them over, and other bits are dropped. No flags at all gives 2 (literal),
    // case-insensitive (1) gives 3, and numeric (64) stays 64, without the literal bit.
    NSUInteger options = flags & (kCFCompareCaseInsensitive | kCFCompareBackwards | kCFCompareAnchored |
                                  kCFCompareNumerically);
    // GNUstep compares numbers in text only without NSLiteralSearch.
    if ((flags & (kCFCompareNonliteral | kCFCompareNumerically)) == 0) options |= 2;  // NSLiteralSearch
    return options;
}

// Encodes characters (a surrogate pair is one) in a Unicode encoding, as
// many as fit in `max` bytes (all when `buffer` is null, which only counts).
// Answers the UTF-16 units taken; `used` the bytes. An unpaired surrogate
// becomes U+FFFD.
CFIndex EncodeUnicode(const char16_t* units, size_t count, CFStringEncoding encoding, UInt8* buffer, CFIndex max,
                      CFIndex* used) {
    // `i` counts units and `written` counts bytes. Both move only at the end of a round, after a
    // whole character has been accepted, so they agree wherever the loop stops.
    size_t i = 0;
    CFIndex written = 0;
    // Four bytes is the longest form any branch below writes: a supplementary character in UTF-8
    // or UTF-32, or two UTF-16 units.
    UInt8 one[8];
    while (i < count) {
        uint32_t c = units[i];
        size_t n = 1;
        // The test for `i + 1 < count` comes before the read of the next unit. A lead surrogate at
        // the very end, for instance where the caller's range cuts a pair, stays a single unit and
        // is handled as unpaired.
        if (U16_IS_LEAD(c) && i + 1 < count && U16_IS_TRAIL(units[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, units[i + 1]);
            n = 2;
        }
        int length = 0;
        switch (encoding) {
            case kCFStringEncodingUTF8:
                if (c < 0x80) {
                    one[length++] = static_cast<UInt8>(c);
                } else {
                    // The unsafe append macro checks nothing, so a lone surrogate has to be
                    // replaced before it. U+FFFD takes three bytes, which keeps within the table's
                    // three bytes per unit for UTF-8.
                    if (U16_IS_SURROGATE(c)) c = 0xFFFD;
                    U8_APPEND_UNSAFE(one, length, c);
                }
                break;
            case kCFStringEncodingUTF16BE:
            case kCFStringEncodingUTF16LE:
            case kCFStringEncodingUTF16:
                // The units go out as they stand, one or two of them; U+FFFD is put in only by the
                // UTF-8 and UTF-32 branches.
                for (size_t k = 0; k < n; ++k) {
                    const char16_t u = units[i + k];
                    // Only the explicit big-endian form swaps the order. The machine-order form is
                    // written little-endian, as in the table.
                    const bool big = encoding == kCFStringEncodingUTF16BE;
                    one[length++] = static_cast<UInt8>(big ? u >> 8 : u & 0xFF);
                    one[length++] = static_cast<UInt8>(big ? u & 0xFF : u >> 8);
                }
                break;
            default: {  // UTF-32
                if (U16_IS_SURROGATE(c)) c = 0xFFFD;
                const bool big = encoding == kCFStringEncodingUTF32BE;
                // Big-endian shifts by 24, 16, 8, 0 and little-endian by 0, 8, 16, 24. U+1F600
                // becomes 00 01 F6 00 in the first and 00 F6 01 00 in the second.
                for (int k = 0; k < 4; ++k) one[length++] = static_cast<UInt8>((c >> (big ? 24 - 8 * k : 8 * k)) & 0xFF);
            }
        }
        if (buffer != nullptr) {
            // Stops before a character that would fit only in part. With `max` 3 and the text "éé"
            // in UTF-8, the first takes 2 bytes and the second would reach 4, so the answer is 1
            // unit and 2 bytes. `max` plays no part when there is no buffer.
            if (written + length > max) break;
            std::memcpy(buffer + written, one, static_cast<size_t>(length));
        }
        written += length;
        i += n;
    }
    if (used != nullptr) *used = written;
    return static_cast<CFIndex>(i);
}

// The bytes of the units in another encoding, as GNUstep writes them when
// they read back as the same units (StringEncodings.h: GNUstep wrote
// Shift JIS "~" as a byte that reads back as U+203E); false when a
// character has no such form there, unless `lossByte` stands for each
// character that has none.
bool EncodeOther(std::u16string_view units, unsigned nsEncoding, UInt8 lossByte, std::string& out) {
    // The whole text is tried first, and the slower way, character by character, is taken only
    // when that fails and a loss byte was given.
    if (std::optional<std::string> bytes = gnustep::BytesInEncoding(units, nsEncoding)) {
        out = std::move(*bytes);
        return true;
    }
    // Zero means that no substitute is allowed, so one character without a form makes the whole
    // conversion fail. `out` is left as it was.
    if (lossByte == 0) return false;
    out.clear();
    for (size_t i = 0; i < units.size();) {
        // A pair is passed on as one piece, since neither half can be converted alone. It also
        // means that a pair without a form costs one loss byte, not two: "a", U+1F600, "b" with
        // "?" gives "a?b".
        const size_t n = U16_IS_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1]) ? 2 : 1;
        const std::optional<std::string> one = gnustep::BytesInEncoding(units.substr(i, n), nsEncoding);
        if (one) out += *one;
        else out += static_cast<char>(lossByte);
        i += n;
    }
    return true;
}

// Sets a mutable string's text; nothing for an immutable one (GNUstep
// raises, and the guard stops it).
void SetUnits(id string, const std::u16string& units) {
    // This function owns the new string and must release it on both ways out. The catch block
    // exists only for that, and rethrows so that the caller's guard still deals with the
    // exception.
    id text = NewStringFromUnits(reinterpret_cast<const UniChar*>(units.data()), units.size());
    try {
        Send<void(id)>(string, Sel<"setString:">(), text);
    } catch (...) {
        Send<void>(text, Sel<"release">());
        throw;
    }
    Send<void>(text, Sel<"release">());
}

// The caller must have checked with IsString first, as this sends a message to the object. The
// editing functions ask here before they change anything, so that a call on an immutable string
// does nothing. The class is looked up once and kept.
bool IsMutableString(id string) {
    static const Class mutableClass = objc::CachedClass<"NSMutableString">();
    return Send<signed char(Class)>(string, Sel<"isKindOfClass:">(), mutableClass) != 0;
}

// The common frame of the case and normalization functions: it copies the units out, lets `map`
// write into a buffer, and stores the result. `map` gets the buffer, the input and the ICU status,
// and answers the number of units written. It may enlarge the buffer, which is why that is passed
// by reference.
template <class Map>
void MapCase(CFMutableStringRef theString, Map map) {
    if (!IsString(theString) || !IsMutableString(Obj(theString))) return;
    const std::u16string units = UnitsOf(Obj(theString));
    if (units.empty()) return;
    // Text can grow when its case changes, by up to three units for one. For "ß" the buffer has 1
    // * 3 + 8 = 11 units, upper-casing writes "SS" and answers 2, and the buffer is then cut to 2.
    // Normalization can grow further and enlarges the buffer itself.
    std::u16string out(units.size() * 3 + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = map(out, units, status);
    // On failure the string keeps its old text, as nothing has been stored yet. ICU's warnings,
    // such as the one for a result without a terminator, don't count as failures.
    if (U_FAILURE(status) || n < 0) return;
    out.resize(static_cast<size_t>(n));
    SetUnits(Obj(theString), out);
}

}  // namespace

// The encoding to hand to GNUstep for reading or writing bytes, where UTF-16 and UTF-32 have their
// byte order spelled out. Zero marks an unsupported encoding; no row uses it as a value.
unsigned NSEncodingOf(CFStringEncoding encoding) {
    const EncodingEntry* e = EntryOf(encoding);
    return e ? e->ns : 0;
}

}  // namespace platform::cf

extern "C" {

CFTypeID CFStringGetTypeID(void) { return Kinds::String; }

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) { return EntryOf(encoding) != nullptr; }

// Differs from NSEncodingOf in the two machine-order forms alone: for UTF-16 this answers 10,
// where NSEncodingOf answers the little-endian constant.
UInt32 CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding) {
    const EncodingEntry* e = EntryOf(encoding);
    if (e == nullptr) return 0;
    // The machine-order forms are GNUstep's own encodings.
    if (encoding == kCFStringEncodingUTF16) return 10;
    if (encoding == kCFStringEncodingUTF32) return 0x8c000100u;
    return e->ns;
}

// The reverse of the function above. The two machine-order values aren't in the table, so they are
// tested before the search.
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(UInt32 encoding) {
    if (encoding == 10) return kCFStringEncodingUTF16;
    if (encoding == 0x8c000100u) return kCFStringEncodingUTF32;
    for (const auto& e : kEncodings) {
        // The machine-order rows stand earlier in the table and share their `ns` with the
        // little-endian ones. Without skipping them, 0x94000100 would come back as 0x0100 (UTF-16)
        // and not as 0x14000100 (UTF-16LE).
        if (e.ns == encoding && e.cf != kCFStringEncodingUTF16 && e.cf != kCFStringEncodingUTF32) return e.cf;
    }
    return kCFStringEncodingInvalidId;
}

// The allocator and the last flag are ignored. A null `bytes` is accepted only with a count of
// zero, which asks for an empty string.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
    if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
    const unsigned ns = NSEncodingOf(encoding);
    if (ns == 0) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&] {
        const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes));
        return reinterpret_cast<CFStringRef>(platform::gnustep::NewStringOfBytes(text, ns));
    });
}

// The length comes from strlen, so the text must be in an encoding whose characters contain no
// zero bytes. "A" in UTF-16LE is 41 00 and would be read as one byte.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding) {
    if (cStr == nullptr) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr), static_cast<CFIndex>(std::strlen(cStr)),
                                   encoding, false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
    return Guarded<CFStringRef>(nullptr, [&] {
        return reinterpret_cast<CFStringRef>(NewStringFromUnits(chars, static_cast<size_t>(numChars)));
    });
}

// Sends `copy`, so a mutable string yields an immutable one that later edits don't reach. The
// caller owns the result and must release it.
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    if (!IsString(theString)) return nullptr;
    return Guarded<CFStringRef>(nullptr,
                                [&] { return reinterpret_cast<CFStringRef>(Send<id>(Obj(theString), Sel<"copy">())); });
}

CFIndex CFStringGetLength(CFStringRef theString) {
    if (!IsString(theString)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(LengthOf(Obj(theString))); });
}

// An index outside the string answers 0 where `characterAtIndex:` would raise. A string may itself
// hold a zero unit, so 0 alone doesn't prove that the index was bad.
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    if (!IsString(theString) || idx < 0) return 0;
    return Guarded<UniChar>(0, [&]() -> UniChar {
        if (static_cast<NSUInteger>(idx) >= LengthOf(Obj(theString))) return 0;
        return Send<UniChar(NSUInteger)>(Obj(theString), Sel<"characterAtIndex:">(), static_cast<NSUInteger>(idx));
    });
}

// Copies all of the range or nothing: a range that isn't inside the string leaves the buffer
// untouched. The buffer must have room for `range.length` units, and no terminator is added.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    if (!IsString(theString) || buffer == nullptr) return;
    GuardedVoid([&] {
        if (!InsideRange(range, LengthOf(Obj(theString))) || range.length == 0) return;
        Send<void(UniChar*, NSRange)>(Obj(theString), Sel<"getCharacters:range:">(), buffer,
                                      NSRange{static_cast<NSUInteger>(range.location),
                                              static_cast<NSUInteger>(range.length)});
    });
}

// An upper bound for sizing a buffer, found without looking at any text. Ten units in UTF-8 give
// 30: a unit of its own takes at most 3 bytes, and a pair takes 4 for two units.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    const EncodingEntry* e = EntryOf(encoding);
    if (e == nullptr || length < 0) return kCFNotFound;
    // Divides before multiplying, so that a huge length is answered with kCFNotFound and the
    // product below can't overflow.
    if (length > LONG_MAX / e->maxBytesPerUnit) return kCFNotFound;
    return length * e->maxBytesPerUnit;
}

// Answers the number of UTF-16 units converted and puts the number of bytes in `usedBufLen`. A
// null buffer only counts the bytes. Unicode encodings go through EncodeUnicode in one pass; the
// others go through EncodeOther, with a search for the longest prefix when the whole range fails.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean,
                         UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
    // Cleared before any check, so that each early return leaves a defined count of zero.
    if (usedBufLen != nullptr) *usedBufLen = 0;
    if (!IsString(theString) || maxBufLen < 0) return 0;
    const EncodingEntry* entry = EntryOf(encoding);
    if (entry == nullptr) return 0;
    return Guarded<CFIndex>(0, [&]() -> CFIndex {
        if (!InsideRange(range, LengthOf(Obj(theString)))) return 0;
        // Short texts (most) are read into the stack.
        char16_t local[256];
        std::u16string heap;
        // Points at `local` for up to 256 units and at `heap` beyond that. Both have to outlive
        // the encoding below, so they are declared at this level and not inside the `if`.
        char16_t* unitsData = local;
        if (range.length > static_cast<CFIndex>(std::size(local))) {
            heap.resize(static_cast<size_t>(range.length));
            unitsData = heap.data();
        }
        if (range.length > 0) {
            Send<void(char16_t*, NSRange)>(Obj(theString), Sel<"getCharacters:range:">(), unitsData,
                                           NSRange{static_cast<NSUInteger>(range.location),
                                                   static_cast<NSUInteger>(range.length)});
        }
        // `lossByte` isn't used for these, since every character has a Unicode form and a lone
        // surrogate never makes the conversion fail.
        switch (encoding) {
            case kCFStringEncodingUTF8:
            case kCFStringEncodingUTF16:
            case kCFStringEncodingUTF16BE:
            case kCFStringEncodingUTF16LE:
            case kCFStringEncodingUTF32:
            case kCFStringEncodingUTF32BE:
            case kCFStringEncodingUTF32LE:
                return EncodeUnicode(unitsData, static_cast<size_t>(range.length), encoding, buffer, maxBufLen,
                                     usedBufLen);
            default:
                break;
        }
        const std::u16string units(unitsData, static_cast<size_t>(range.length));
        // Other encodings: the whole range at once, else the longest prefix
        // of whole characters that converts and fits.
        auto fits = [&](size_t count, std::string& out) {
            // A prefix that would end between the halves of a pair is encoded without the lead
            // surrogate. For "a" followed by a pair (3 units), a count of 2 encodes just the "a".
            // The full range is exempt, as no unit follows it here.
            size_t n = count;
            if (n > 0 && n < units.size() && U16_IS_LEAD(units[n - 1]) && U16_IS_TRAIL(units[n])) --n;
            if (!EncodeOther(std::u16string_view(units).substr(0, n), entry->ns, lossByte, out)) return false;
            // With no buffer there is no size limit, so only a character without a form can make
            // the test fail.
            return buffer == nullptr || static_cast<CFIndex>(out.size()) <= maxBufLen;
        };
        std::string out;
        size_t taken = units.size();
        // Bisects for the largest count that passes, which needs each shorter prefix of a passing
        // one to pass too. For "ab€d" in ISO Latin 1 without a loss byte: 2 passes, 3 fails on
        // "€", and the search ends at 2.
        if (!fits(taken, out)) {
            size_t lo = 0;
            size_t hi = units.size();
            while (lo < hi) {
                // Rounds up on purpose. With `lo` 0 and `hi` 1 it tries 1; rounding down would try
                // 0, set `lo` to 0 again and never end.
                const size_t mid = (lo + hi + 1) / 2;
                std::string probe;
                if (fits(mid, probe)) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            taken = lo;
            // Encodes once more, because the probes wrote to strings of their own and `out` still
            // holds what the failed first attempt left there.
            if (!fits(taken, out)) return 0;
        }
        if (buffer != nullptr && !out.empty()) std::memcpy(buffer, out.data(), out.size());
        if (usedBufLen != nullptr) *usedBufLen = static_cast<CFIndex>(out.size());
        return static_cast<CFIndex>(taken);
    });
}

Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (buffer == nullptr || bufferSize < 1 || !IsString(theString)) return false;
    const CFIndex length = CFStringGetLength(theString);
    CFIndex used = 0;
    // One byte is held back for the terminator, and a loss byte of 0 makes a character without a
    // form count as a failure.
    const CFIndex converted = CFStringGetBytes(theString, CFRangeMake(0, length), encoding, 0, false,
                                              reinterpret_cast<UInt8*>(buffer), bufferSize - 1, &used);
    // All or nothing: a text that was cut short is thrown away. "abc" needs a `bufferSize` of 4;
    // with 3, only 2 of the 3 units are converted, and the caller gets false and an empty string.
    if (converted != length) {
        buffer[0] = '\0';
        return false;
    }
    buffer[used] = '\0';
    return true;
}

// The range applies to the first string only; the second is compared as a whole. Bad arguments
// answer "equal", so a caller who must tell the two apart has to check them first.
CFComparisonResult CFStringCompareWithOptions(CFStringRef theString1, CFStringRef theString2, CFRange rangeToCompare,
                                              CFStringCompareFlags compareOptions) {
    if (!IsString(theString1) || !IsString(theString2)) return kCFCompareEqualTo;
    return Pooled<CFComparisonResult>(kCFCompareEqualTo, [&]() -> CFComparisonResult {
        if (!InsideRange(rangeToCompare, LengthOf(Obj(theString1)))) return kCFCompareEqualTo;
        return Send<NSInteger(id, NSUInteger, NSRange)>(
            Obj(theString1), Sel<"compare:options:range:">(), Obj(theString2), NSCompareOptions(compareOptions),
            NSRange{static_cast<NSUInteger>(rangeToCompare.location),
                    static_cast<NSUInteger>(rangeToCompare.length)});
    });
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                   CFStringCompareFlags compareOptions) {
    // A `theString1` that isn't a string gives a length of 0 here and is then turned away by the
    // check in the function called.
    return CFStringCompareWithOptions(theString1, theString2, CFRangeMake(0, CFStringGetLength(theString1)),
                                      compareOptions);
}

// `result` is written only when the answer is true, so it must not be read after false. The
// location found counts from the start of the string, not from the start of the range.
Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange rangeToSearch,
                                CFStringCompareFlags searchOptions, CFRange* result) {
    if (!IsString(theString) || !IsString(stringToFind)) return false;
    return Pooled<Boolean>(false, [&]() -> Boolean {
        // An empty search text is never found. CFStringCreateArrayWithFindResults depends on
        // matches having a length, as that is what moves its loop forward.
        if (!InsideRange(rangeToSearch, LengthOf(Obj(theString))) || LengthOf(Obj(stringToFind)) == 0) return false;
        const NSRange found = Send<NSRange(id, NSUInteger, NSRange)>(
            Obj(theString), Sel<"rangeOfString:options:range:">(), Obj(stringToFind), NSCompareOptions(searchOptions),
            NSRange{static_cast<NSUInteger>(rangeToSearch.location), static_cast<NSUInteger>(rangeToSearch.length)});
        // A failed search comes back with a length of 0, so the location, which is then
        // NSNotFound, needs no test.
        if (found.length == 0) return false;
        if (result != nullptr) {
            *result = CFRangeMake(static_cast<CFIndex>(found.location), static_cast<CFIndex>(found.length));
        }
        return true;
    });
}

CFArrayRef CFStringCreateArrayWithFindResults(CFAllocatorRef, CFStringRef theString, CFStringRef stringToFind,
                                              CFRange rangeToSearch, CFStringCompareFlags compareOptions) {
    if (!IsString(theString) || !IsString(stringToFind)) return nullptr;
    return Pooled<CFArrayRef>(nullptr, [&]() -> CFArrayRef {
        if (!InsideRange(rangeToSearch, LengthOf(Obj(theString)))) return nullptr;
        id results = Send<id>(Alloc(objc::CachedClass<"NSMutableArray">()), Sel<"init">());
        // The part still to be searched. Its start moves past each match while its end stays
        // fixed, so matches don't overlap. "aa" in "aaaa" is found at 0 and at 2, after which
        // `rest` is empty. The backwards flag is removed because the loop relies on getting the
        // first match each time.
        CFRange rest = rangeToSearch;
        CFRange found;
        while (rest.length > 0 &&
               CFStringFindWithOptions(theString, stringToFind, rest, compareOptions & ~kCFCompareBackwards, &found)) {
            id value = Send<id(NSRange)>(objc::CachedClass<"NSValue">(), Sel<"valueWithRange:">(),
                                         NSRange{static_cast<NSUInteger>(found.location),
                                                 static_cast<NSUInteger>(found.length)});
            Send<void(id)>(results, Sel<"addObject:">(), value);
            const CFIndex end = found.location + found.length;
            rest = CFRangeMake(end, rangeToSearch.location + rangeToSearch.length - end);
        }
        // No match is answered with null, not with an empty array.
        if (Send<NSUInteger>(results, Sel<"count">()) == 0) {
            Send<void>(results, Sel<"release">());
            return nullptr;
        }
        // The caller gets an immutable copy that it owns, and the working array is released here.
        id array = Send<id(id)>(Alloc(objc::CachedClass<"NSArray">()), Sel<"initWithArray:">(), results);
        Send<void>(results, Sel<"release">());
        return reinterpret_cast<CFArrayRef>(array);
    });
}

// `maxLength` is only checked for being negative. It sets no limit on how far the string may grow.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
    if (maxLength < 0) return nullptr;
    return Guarded<CFMutableStringRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableStringRef>(Send<id(NSUInteger)>(
            Alloc(objc::CachedClass<"NSMutableString">()), Sel<"initWithCapacity:">(), NSUInteger{0}));
    });
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength, CFStringRef theString) {
    if (maxLength < 0 || !IsString(theString)) return nullptr;
    return Guarded<CFMutableStringRef>(nullptr, [&] {
        return reinterpret_cast<CFMutableStringRef>(Send<id>(Obj(theString), Sel<"mutableCopy">()));
    });
}

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    if (!IsString(theString) || !IsString(appendedString)) return;
    GuardedVoid([&] {
        if (!IsMutableString(Obj(theString))) return;
        Send<void(id)>(Obj(theString), Sel<"appendString:">(), Obj(appendedString));
    });
}

void CFStringInsert(CFMutableStringRef str, CFIndex idx, CFStringRef insertedStr) {
    if (!IsString(str) || !IsString(insertedStr) || idx < 0) return;
    GuardedVoid([&] {
        // An index equal to the length is allowed and inserts at the end; anything beyond would
        // make `insertString:atIndex:` raise.
        if (!IsMutableString(Obj(str)) || static_cast<NSUInteger>(idx) > LengthOf(Obj(str))) return;
        Send<void(id, NSUInteger)>(Obj(str), Sel<"insertString:atIndex:">(), Obj(insertedStr),
                                   static_cast<NSUInteger>(idx));
    });
}

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm) {
    // The `switch` below treats whatever it doesn't name as form KC, so values outside the four
    // forms must be turned away first.
    if (theForm < kCFStringNormalizationFormD || theForm > kCFStringNormalizationFormKC) return;
    GuardedVoid([&] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* normalizer = nullptr;
        // These normalizers are shared instances that belong to ICU and must not be closed.
        switch (theForm) {
            case kCFStringNormalizationFormD: normalizer = unorm2_getNFDInstance(&status); break;
            case kCFStringNormalizationFormKD: normalizer = unorm2_getNFKDInstance(&status); break;
            case kCFStringNormalizationFormC: normalizer = unorm2_getNFCInstance(&status); break;
            default: normalizer = unorm2_getNFKCInstance(&status); break;
        }
        if (U_FAILURE(status)) return;
        MapCase(theString, [&](std::u16string& out, const std::u16string& in, UErrorCode& s) {
            int32_t n = unorm2_normalize(normalizer, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                         static_cast<int32_t>(out.size()), &s);
            // Compatibility forms can outgrow the buffer from MapCase: U+FDFA alone becomes 18
            // units, and the buffer for one unit has 11. ICU then answers the length needed, and
            // the second call uses exactly that. The status has to be reset first, because ICU
            // functions do nothing when handed a failed one.
            if (s == U_BUFFER_OVERFLOW_ERROR) {
                s = U_ZERO_ERROR;
                out.resize(static_cast<size_t>(n));
                n = unorm2_normalize(normalizer, in.data(), static_cast<int32_t>(in.size()), out.data(), n, &s);
            }
            return n;
        });
    });
}

// The locale argument is ignored, so "I" becomes "i" for Turkish too. The text is mapped as a
// whole because some letters depend on their neighbours: a Greek capital sigma at the end of a
// word gets its final form.
void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef) {
    GuardedVoid([&] {
        MapCase(theString, [](std::u16string& out, const std::u16string& in, UErrorCode& s) {
            return u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()),
                                "", &s);
        });
    });
}

// Ignores the locale argument as well. The result may be longer than the text, since "ß" becomes
// "SS", so lengths and indexes taken earlier no longer hold.
void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef) {
    GuardedVoid([&] {
        MapCase(theString, [](std::u16string& out, const std::u16string& in, UErrorCode& s) {
            return u_strToUpper(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()),
                                "", &s);
        });
    });
}

// Removes whole occurrences of trimString at both ends.
void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString) {
    if (!IsString(theString) || !IsString(trimString)) return;
    GuardedVoid([&] {
        if (!IsMutableString(Obj(theString))) return;
        const std::u16string trim = UnitsOf(Obj(trimString));
        // An empty `trim` would match at every position without moving `begin`, and the loop below
        // would never end.
        if (trim.empty()) return;
        std::u16string text = UnitsOf(Obj(theString));
        size_t begin = 0;
        while (text.size() - begin >= trim.size() && text.compare(begin, trim.size(), trim) == 0) begin += trim.size();
        // The end is trimmed after the start and never past `begin`, so no unit is removed twice.
        // Trimming "aba" from "ababa" takes the first three units and leaves "ba". Units are
        // compared exactly, without regard to case or equivalent forms.
        size_t end = text.size();
        while (end - begin >= trim.size() && text.compare(end - trim.size(), trim.size(), trim) == 0) {
            end -= trim.size();
        }
        // With nothing to remove the string isn't written to at all.
        if (begin == 0 && end == text.size()) return;
        SetUnits(Obj(theString), text.substr(begin, end - begin));
    });
}

void CFStringTrimWhitespace(CFMutableStringRef theString) {
    if (!IsString(theString)) return;
    GuardedVoid([&] {
        if (!IsMutableString(Obj(theString))) return;
        const std::u16string text = UnitsOf(Obj(theString));
        const auto* units = text.data();
        const int32_t length = static_cast<int32_t>(text.size());
        int32_t begin = 0;
        // Goes by whole code points, not units. U16_NEXT moves `next` past the character read, and
        // `begin` follows only if that was white space. ICU's White_Space property decides, which
        // covers line breaks, U+00A0 and U+3000 too.
        while (begin < length) {
            int32_t next = begin;
            UChar32 c;
            U16_NEXT(units, next, length, c);
            if (!u_isUWhiteSpace(c)) break;
            begin = next;
        }
        int32_t end = length;
        // `begin` is the lower limit here and for U16_PREV, so the scan never reads back into what
        // was trimmed. If the text is all white space, `begin` already equals `length`, this loop
        // is skipped and the string becomes empty.
        while (end > begin) {
            int32_t previous = end;
            UChar32 c;
            U16_PREV(units, begin, previous, c);
            if (!u_isUWhiteSpace(c)) break;
            end = previous;
        }
        if (begin == 0 && end == length) return;
        SetUnits(Obj(theString), text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
    });
}

CFLocaleRef CFLocaleGetSystem(void) {
    // Created on the first call and shared by all later ones. The extra `retain` keeps it for the
    // life of the process, so callers must not release it.
    static const CFLocaleRef locale = Pooled<CFLocaleRef>(nullptr, [] {
        id system = Send<id>(objc::CachedClass<"NSLocale">(), Sel<"systemLocale">());
        return reinterpret_cast<CFLocaleRef>(Send<id>(system, Sel<"retain">()));
    });
    return locale;
}

CFTypeID CFAttributedStringGetTypeID(void) { return Kinds::AttributedString; }

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef str, CFDictionaryRef attributes) {
    if (!IsString(str)) return nullptr;
    // Null attributes are allowed and are passed on as nil, but an object of another kind is
    // refused before Foundation sees it.
    if (attributes != nullptr && !IsKind(attributes, Kinds::Dictionary)) return nullptr;
    return Pooled<CFAttributedStringRef>(nullptr, [&] {
        return reinterpret_cast<CFAttributedStringRef>(
            Send<id(id, id)>(Alloc(objc::CachedClass<"NSAttributedString">()), Sel<"initWithString:attributes:">(),
                             Obj(str), Obj(attributes)));
    });
}

// The string is handed out without a retain: the caller doesn't own it and must retain it to keep
// it beyond the attributed string.
CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr) {
    if (!IsKind(aStr, Kinds::AttributedString)) return nullptr;
    return Guarded<CFStringRef>(nullptr,
                                [&] { return reinterpret_cast<CFStringRef>(Send<id>(Obj(aStr), Sel<"string">())); });
}

CFIndex CFAttributedStringGetLength(CFAttributedStringRef aStr) {
    if (!IsKind(aStr, Kinds::AttributedString)) return 0;
    return Guarded<CFIndex>(0, [&] { return static_cast<CFIndex>(Send<NSUInteger>(Obj(aStr), Sel<"length">())); });
}

}  // extern "C"
