// The C functions of the CoreFoundation library, called as C code calls
// them. Oracles: GNUstep's own retain counts, the framework's iconv
// conversion, ICU's case mapping rules and Unicode's NormalizationTest.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/String.h"
#include "framework/core/TextCodec.h"
#include "framework/core/TextEncoding.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/cf/TypeRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "Owned.h"
#include "support/EncodingRepertoires.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::objc::Send;
using platform::objc::Sel;

using cftest::Owned;
using cftest::Utf8;

// The size is passed along, so a NUL inside the text does not end it. Bytes that are not valid
// UTF-8 give a null reference, which the caller sees in the returned owner.
Owned<CFStringRef> Str(const std::string& utf8) {
    return Owned<CFStringRef>(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                      static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8,
                                                      false));
}


// The 0 is a capacity hint of "no limit", so the copy may grow under later edits. The immutable
// string it is copied from is released on return; only the copy goes to the caller.
Owned<CFMutableStringRef> Mutable(const std::string& utf8) {
    auto s = Str(utf8);
    return Owned<CFMutableStringRef>(CFStringCreateMutableCopy(nullptr, 0, s.get()));
}

// A CF reference and its Objective-C object are one pointer here, so the cast converts and retains
// nothing. The reference's owner must outlive any use of the result.
id AsId(const void* ref) { return reinterpret_cast<id>(const_cast<void*>(ref)); }

// CFNumberCreate reads the value through the pointer during the call, so the address of a
// parameter is enough. The type asked for is not the type reported later: a small value made here
// reads back as a 32-bit number (see TheTypeFollowsWhatGNUstepStores).
Owned<CFNumberRef> Int(long long v) { return Owned<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberSInt64Type, &v)); }
Owned<CFNumberRef> Dbl(double v) { return Owned<CFNumberRef>(CFNumberCreate(nullptr, kCFNumberFloat64Type, &v)); }

TEST(CFTypes, EveryKindHasItsIdentifierWhateverItsMutability) {
    auto s = Str("a");
    auto ms = Mutable("a");
    // The plain C array only borrows the string; the CFArray made from it takes its own reference
    // through the callbacks.
    const void* one[] = {s.get()};
    Owned<CFArrayRef> array(CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks));
    Owned<CFMutableArrayRef> marray(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    // Null key and value lists are accepted because the count is 0.
    Owned<CFDictionaryRef> dict(CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks));
    Owned<CFMutableDictionaryRef> mdict(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    auto number = Int(5);
    Owned<CFDateRef> date(CFDateCreate(nullptr, 0));
    Owned<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("ab"), 2));
    Owned<CFMutableDataRef> mdata(CFDataCreateMutable(nullptr, 0));
    // Mutable and immutable objects of one kind expect the same identifier, so code that has to
    // know whether an object can be edited cannot learn it from CFGetTypeID.
    const struct {
        CFTypeRef ref;
        CFTypeID expected;
        const char* description;
    } cases[] = {
        {s.get(), CFStringGetTypeID(), "CFString"},       {ms.get(), CFStringGetTypeID(), "CFString"},
        {array.get(), CFArrayGetTypeID(), "CFArray"},     {marray.get(), CFArrayGetTypeID(), "CFArray"},
        {dict.get(), CFDictionaryGetTypeID(), "CFDictionary"},
        {mdict.get(), CFDictionaryGetTypeID(), "CFDictionary"},
        {number.get(), CFNumberGetTypeID(), "CFNumber"},  {kCFBooleanTrue, CFBooleanGetTypeID(), "CFBoolean"},
        {kCFBooleanFalse, CFBooleanGetTypeID(), "CFBoolean"},
        {kCFNull, CFNullGetTypeID(), "CFNull"},           {date.get(), CFDateGetTypeID(), "CFDate"},
        {data.get(), CFDataGetTypeID(), "CFData"},        {mdata.get(), CFDataGetTypeID(), "CFData"},
    };
    for (const auto& c : cases) {
        // A null reference has the identifier 0, so a failed creation is stopped here instead of
        // showing up as a puzzling mismatch below.
        ASSERT_NE(c.ref, nullptr) << c.description;
        EXPECT_EQ(CFGetTypeID(c.ref), c.expected) << c.description;
        // The description comes from a Copy function, so the caller owns it and has to release it;
        // the owner does that on each pass.
        Owned<CFStringRef> text(CFCopyTypeIDDescription(c.expected));
        EXPECT_EQ(Utf8(text.get()), c.description);
    }
    // The boolean constants are NSNumber objects (see the last test), so telling them apart from
    // numbers takes more than asking whether the object is an NSNumber.
    EXPECT_NE(CFBooleanGetTypeID(), CFNumberGetTypeID());
    // Identifier 0 stands for "no type": null maps to it, and it has no description to copy.
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    EXPECT_EQ(CFCopyTypeIDDescription(0), nullptr);
}

TEST(CFTypes, OtherClassesShareOneIdentifierUntilTheirKindRegisters) {
    Class base = platform::objc::CachedClass<"NSObject">();
    // The class is made at run time so that its name is one no kind has been registered for when
    // the test begins.
    platform::objc::ClassBuilder builder(base, "HBCFTestShape");
    Class shape = builder.Register();
    ASSERT_NE(shape, nullptr);
    id object = Send<id>(Send<id>(shape, Sel<"alloc">()), Sel<"init">());
    id plain = Send<id>(Send<id>(base, Sel<"alloc">()), Sel<"init">());
    // Taken before the registration below, while both classes are still unknown; it is the
    // baseline for both objects afterwards.
    const CFTypeID generic = CFGetTypeID(plain);
    EXPECT_EQ(CFGetTypeID(object), generic);
    // Registration goes by class name and acts on objects that already exist: the object made
    // above changes its identifier without being made again, while the plain NSObject keeps the
    // shared one.
    const CFTypeID shapeID = hostbind_cf_register_type("HBCFTestShape", "CGShape");
    EXPECT_NE(shapeID, generic);
    EXPECT_EQ(CFGetTypeID(object), shapeID);
    EXPECT_EQ(CFGetTypeID(plain), generic);
    // The first registration wins. A repeated call for the same class gives the same identifier
    // back, and the new description is dropped, as the text read next shows.
    EXPECT_EQ(hostbind_cf_register_type("HBCFTestShape", "again"), shapeID);
    Owned<CFStringRef> text(CFCopyTypeIDDescription(shapeID));
    EXPECT_EQ(Utf8(text.get()), "CGShape");
    // Both objects came from alloc and init, so the test holds one reference to each and gives it
    // back here; no owner does it for them.
    CFRelease(object);
    CFRelease(plain);
}

TEST(CFTypes, RetainAndReleaseMoveGNUstepsCount) {
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    // Counts are compared with a starting value, not with fixed numbers, because a new object's
    // count is the platform's affair.
    const CFIndex before = CFGetRetainCount(array.get());
    EXPECT_EQ(CFRetain(array.get()), array.get());
    EXPECT_EQ(CFGetRetainCount(array.get()), before + 1);
    // Asking the object itself shows that CFRetain moved the platform's own count and not a second
    // one kept beside it.
    EXPECT_EQ(Send<unsigned long>(AsId(array.get()), Sel<"retainCount">()),
              static_cast<unsigned long>(before + 1));
    CFRelease(array.get());
    EXPECT_EQ(CFGetRetainCount(array.get()), before);
    // An element is retained by the array and given back with it.
    auto s = Str("element");
    // The difference matters again: the owner already holds a reference, so only the array's
    // share, one up on append and one down on removal, is checked.
    const CFIndex elementBefore = CFGetRetainCount(s.get());
    CFArrayAppendValue(array.get(), s.get());
    EXPECT_EQ(CFGetRetainCount(s.get()), elementBefore + 1);
    CFArrayRemoveAllValues(array.get());
    EXPECT_EQ(CFGetRetainCount(s.get()), elementBefore);
    // This library accepts null in all three calls: retain hands it back, release does nothing and
    // the count is 0.
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
}

TEST(CFTypes, EqualityKeepsBooleansApartFromNumbers) {
    auto one = Int(1);
    auto oneDouble = Dbl(1.0);
    auto zero = Int(0);
    // Tried in both orders, because an equality that asks only its left operand could answer
    // differently when a number is asked about a boolean.
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, one.get()));
    EXPECT_FALSE(CFEqual(one.get(), kCFBooleanTrue));
    EXPECT_FALSE(CFEqual(kCFBooleanFalse, zero.get()));
    // Numbers compare by value and not by stored type, so the integer 1 equals the double 1.0.
    EXPECT_TRUE(CFEqual(one.get(), oneDouble.get()));
    EXPECT_TRUE(CFEqual(kCFBooleanTrue, kCFBooleanTrue));
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
    auto a = Str("text");
    auto b = Str("text");
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    // Equal objects must have equal hashes, or a hashed collection would miss a key that is equal
    // but a different object.
    EXPECT_EQ(CFHash(a.get()), CFHash(b.get()));
    EXPECT_FALSE(CFEqual(a.get(), nullptr));
    // Null equals nothing, not even null, so CFEqual cannot serve as a test for two absent values.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
}

TEST(CFStrings, EveryEncodingOfTheTableReadsWhatTheFrameworksIconvWrites) {
    // Each text uses only characters its encoding can hold, so a conversion that stops early is a
    // failure and not a limit of the encoding.
    const struct {
        CFStringEncoding encoding;
        const char* text;
    } cases[] = {
        {kCFStringEncodingUTF8, "Grüße, 日本 😀"},        {kCFStringEncodingUTF16, "Grüße, 日本 😀"},
        {kCFStringEncodingUTF16BE, "Grüße, 日本 😀"},     {kCFStringEncodingUTF16LE, "Grüße, 日本 😀"},
        {kCFStringEncodingUTF32, "Grüße, 日本 😀"},       {kCFStringEncodingUTF32BE, "Grüße, 日本 😀"},
        {kCFStringEncodingUTF32LE, "Grüße, 日本 😀"},     {kCFStringEncodingASCII, "plain text ~"},
        {kCFStringEncodingISOLatin1, "Café crème"},       {0x0202, "Łódź"},
        {kCFStringEncodingMacRoman, "Café ∑"},            {kCFStringEncodingWindowsLatin1, "Café €"},
        {0x0501, "Łódź"},                                 {0x0502, "Привет"},
        {0x0503, "Καλημέρα"},                             {0x0504, "İstanbul ğ"},
        {0x0A02, "Привет"},                               {0x020F, "Café €"},
        {0x0205, "Привет"},                               {0x0207, "Καλημέρα"},
        {0x0920, "日本語"},                               {0x0A01, "日本語"},
        {0x0820, "日本語"},
    };
    for (const auto& c : cases) {
        // The framework's converter writes the bytes and CoreFoundation reads them, so a mistake
        // shared by CF's own reader and writer cannot hide in a round trip.
        const framework::String bytes =
            framework::String(c.text).ConvertEncoding(framework::TextEncoding(c.encoding));
        ASSERT_TRUE(bytes.IsValidEncoding()) << std::hex << c.encoding;
        Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.Data()),
                                                     static_cast<CFIndex>(bytes.LenB()), c.encoding, false));
        ASSERT_NE(s, nullptr) << std::hex << c.encoding;
        EXPECT_EQ(Utf8(s.get()), c.text) << std::hex << c.encoding;
        // And back into the encoding.
        const CFIndex length = CFStringGetLength(s.get());
        // The buffer has the size CF itself promises to be enough for this many units, so the full
        // conversion below also tests that promise. The size is an upper bound; the string is cut
        // to the bytes used afterwards.
        std::string out(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, c.encoding)), '\0');
        CFIndex used = 0;
        // The result counts the UTF-16 units converted, while the last argument receives the bytes
        // written. For "😀" in UTF-8 these are 2 and 4, so the two must not be mixed up.
        EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, length), c.encoding, 0, false,
                                   reinterpret_cast<UInt8*>(out.data()), static_cast<CFIndex>(out.size()), &used),
                  length)
            << std::hex << c.encoding;
        out.resize(static_cast<size_t>(used));
        EXPECT_EQ(out, bytes.Bytes()) << std::hex << c.encoding;
        // Mapping the encoding number to the NSString one and back must return the same number, so
        // no two entries of the table may share an NSString encoding.
        EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(CFStringConvertEncodingToNSStringEncoding(c.encoding)),
                  c.encoding);
    }
}

// Every encoding of the table but the Unicode forms, against iconv: the
// characters iconv writes in it and reads back as themselves, as one text,
// are written in iconv's bytes; characters on the encodings' edges, alone,
// come back as themselves or are not converted (the loss byte stands for
// them when one is given). GNUstep's Shift JIS writer wrote "~" as a byte
// that reads back as U+203E, and the conversion reported success.
TEST(CFStrings, EveryEncodingWritesWhatReadsBackOrConvertsNothing) {
    const CFStringEncoding encodings[] = {0x0600, 0x0201, 0x0202, 0x0000, 0x0500, 0x0501, 0x0502, 0x0503,
                                          0x0504, 0x0B01, 0x0BFF, 0x0A02, 0x020F, 0x0205, 0x0207, 0x0920,
                                          0x0A01, 0x0820};
    // The text goes in as UTF-16 units, which keeps byte decoding out of the setup: a failure
    // below belongs to the encoding under test.
    const auto units = [](const std::u32string& text) {
        const std::u16string out = testsupport::Utf16Of(text);
        return Owned<CFStringRef>(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(out.data()),
                                                               static_cast<CFIndex>(out.size())));
    };
    // Converted whole, or nothing.
    const auto bytesOf = [](CFStringRef s, CFStringEncoding encoding, UInt8 lossByte) -> std::optional<std::string> {
        // The length is in UTF-16 units, so a character past U+FFFF counts as two.
        const CFIndex length = CFStringGetLength(s);
        std::string out(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, encoding)) + 8, '\0');
        CFIndex used = 0;
        // With a loss byte of 0 the conversion stops at the first character the encoding lacks and
        // returns fewer units than asked for. That is reported as no value, so that a partial
        // result is never compared as if it were whole.
        if (CFStringGetBytes(s, CFRangeMake(0, length), encoding, lossByte, false, reinterpret_cast<UInt8*>(out.data()),
                             static_cast<CFIndex>(out.size()), &used) != length) {
            return std::nullopt;
        }
        out.resize(static_cast<size_t>(used));
        return out;
    };
    const auto read = [](const std::string& bytes, CFStringEncoding encoding) {
        Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                     static_cast<CFIndex>(bytes.size()), encoding, false));
        // A text that no expected value contains, so bytes that CF cannot read fail the comparison
        // with a readable message instead of passing a null string on.
        return s ? Utf8(s.get()) : std::string("(not read)");
    };
    const auto utf8 = [](const std::u32string& text) {
        std::string out;
        for (const char32_t c : text) framework::textcodec::AppendUTF8(out, c);
        return out;
    };
    // Built once, outside the loop; only the encoding 0x0820 hands it on, when its own repertoire
    // is made.
    const std::u32string eucJp = testsupport::IconvRepertoire("EUC-JP", true);
    std::u32string edges;
    // Starts at 1, leaving NUL out, and takes in the control characters as well as printable ASCII
    // up to U+007F.
    for (char32_t c = 1; c < 0x80; ++c) edges += c;
    edges += U"\u00A0\u00A5\u00E9\u0E50\u2116\u203E\u20A9\u20AC\u3042\uFEFF\uFFE0\uFFE1\uFFE2\U0001F600";
    for (const CFStringEncoding encoding : encodings) {
        SCOPED_TRACE(std::to_string(encoding));
        // One pool per encoding, so the temporary objects of a pass are released before the next
        // begins.
        const platform::objc::AutoreleasePool pool;
        const std::string name = framework::TextEncoding(encoding).IconvName();
        // An encoding without an iconv name has no reference to be compared with, so it skips the
        // repertoire and is checked with the edge characters alone.
        if (!name.empty()) {
            const bool pairs = encoding == 0x0920 || encoding == 0x0A01;
            const std::u32string repertoire = encoding == 0x0820 ? testsupport::IconvRepertoire(name.c_str(), false, eucJp)
                                                                 : testsupport::IconvRepertoire(name.c_str(), pairs);
            // Guards against an empty pass: with an empty or tiny repertoire the comparisons below
            // would agree while testing next to nothing.
            ASSERT_GT(repertoire.size(), 100u);
            // CF stops at a NUL in its C strings only: the text goes whole.
            const Owned<CFStringRef> s = units(repertoire);
            const std::optional<std::string> bytes = bytesOf(s.get(), encoding, 0);
            // Must stop the test here, since the value is dereferenced two lines further down.
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes, testsupport::IconvEncode(repertoire, name.c_str()));
            EXPECT_EQ(read(*bytes, encoding), utf8(repertoire));
        }
        // Each character goes alone, so one that the encoding lacks cannot hide the result for its
        // neighbours. Refusing is allowed; writing bytes that read back as a different character
        // is not.
        for (const char32_t c : edges) {
            const Owned<CFStringRef> s = units(std::u32string(1, c));
            const std::optional<std::string> bytes = bytesOf(s.get(), encoding, 0);
            if (bytes) {
                EXPECT_EQ(read(*bytes, encoding), utf8(std::u32string(1, c))) << std::hex << static_cast<unsigned>(c);
            } else {
                // One character gives one loss byte. U+1F600 shows the difference: it is two units
                // in the string, yet the expected output is a single "?".
                EXPECT_EQ(bytesOf(s.get(), encoding, '?'), "?") << std::hex << static_cast<unsigned>(c);
            }
        }
    }
}

TEST(CFStrings, BytesStopAtTheBufferAndAtCharactersTheEncodingLacks) {
    // In UTF-8 the three characters take 1, 2 and 3 bytes, 6 in all. A limit of 4 therefore leaves
    // one byte over after "é", which is not filled with the start of the next character.
    auto s = Str("aé日");
    UInt8 buffer[8] = {};
    CFIndex used = 0;
    // Three bytes hold "a" and "é" but not half of "日".
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingUTF8, 0, false, buffer, 4, &used), 2);
    EXPECT_EQ(used, 3);
    // Here the buffer has room and the encoding is the limit: Latin-1 has no "日" and no loss byte
    // is given, so the conversion ends after two units of one byte each.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(0, 3), kCFStringEncodingISOLatin1, 0, false, buffer, 8, &used), 2);
    EXPECT_EQ(used, 2);
    // The range ends at 2 + 2 = 4, past the length of 3. It is refused as a whole and not clipped
    // to the one unit that exists.
    EXPECT_EQ(CFStringGetBytes(s.get(), CFRangeMake(2, 2), kCFStringEncodingUTF8, 0, false, buffer, 8, &used), 0);
    // The text needs 6 bytes and a terminator. On failure the buffer is left as an empty C string,
    // so a caller that ignores the result finds no cut-off text.
    char small[3];
    EXPECT_FALSE(CFStringGetCString(s.get(), small, sizeof small, kCFStringEncodingUTF8));
    EXPECT_EQ(small[0], '\0');
    char big[16];
    EXPECT_TRUE(CFStringGetCString(s.get(), big, sizeof big, kCFStringEncodingUTF8));
    EXPECT_STREQ(big, "aé日");
    // Three bytes per unit is the worst case in UTF-8, hence 4 * 3 = 12. A surrogate pair needs 4
    // bytes for its two units, which is below that.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF8), 12);
    // Tripling this length would overflow CFIndex, so the answer is kCFNotFound, as it is for an
    // unknown encoding. That value is negative: check it before using the result as a buffer size.
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(LONG_MAX / 2, kCFStringEncodingUTF8), kCFNotFound);
    EXPECT_EQ(CFStringGetMaximumSizeForEncoding(1, 0x7777), kCFNotFound);
}

TEST(CFStrings, TextThatIsNotValidInItsEncodingMakesNoString) {
    // The byte 0xFF never occurs in UTF-8, so this text is invalid whatever stands around it.
    const UInt8 bad[] = {'a', 0xFF, 'b'};
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bad, 3, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bad, 3, 0x7777, false), nullptr);
    // A null pointer with a count above zero and a negative count are both refused before any byte
    // is read.
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, nullptr, 3, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, bad, -1, kCFStringEncodingUTF8, false), nullptr);
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    // NUL is an ordinary character when the length is given; it neither ends the string nor makes
    // it invalid.
    const UInt8 withNul[] = {'a', 0, 'b'};
    Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, withNul, 3, kCFStringEncodingUTF8, false));
    EXPECT_EQ(CFStringGetLength(s.get()), 3);
    // The expected string needs its length as well: built from the literal alone it would end at
    // the NUL and hold only "a".
    EXPECT_EQ(Utf8(s.get()), std::string("a\0b", 3));
}

TEST(CFStrings, CompareIsLiteralUnlessToldOtherwise) {
    auto a = Str("a");
    auto upperB = Str("B");
    auto composed = Str("é");
    auto decomposed = Str("e\u0301");
    // A literal comparison goes by code unit: "a" is 0x61 and "B" is 0x42, so the small letter
    // sorts last. Ignoring case turns the order round.
    EXPECT_EQ(CFStringCompare(a.get(), upperB.get(), 0), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare(a.get(), upperB.get(), kCFCompareCaseInsensitive), kCFCompareLessThan);
    // One side is the single unit U+00E9, the other "e" followed by U+0301. They look alike, but
    // only the nonliteral comparison takes them for equal.
    EXPECT_NE(CFStringCompare(composed.get(), decomposed.get(), 0), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare(composed.get(), decomposed.get(), kCFCompareNonliteral), kCFCompareEqualTo);
    auto abc = Str("abc");
    auto upper = Str("ABC");
    EXPECT_EQ(CFStringCompare(abc.get(), upper.get(), kCFCompareCaseInsensitive), kCFCompareEqualTo);
    auto ten = Str("file10");
    auto nine = Str("file9");
    // Digits are read as whole numbers, 10 against 9. Character by character, "1" would sort
    // before "9" and give the opposite answer.
    EXPECT_EQ(CFStringCompare(ten.get(), nine.get(), kCFCompareNumerically), kCFCompareGreaterThan);
    // A null operand also yields "equal", so a caller for whom null is possible has to test for it
    // separately.
    EXPECT_EQ(CFStringCompare(nullptr, abc.get(), 0), kCFCompareEqualTo);
}

TEST(CFStrings, FindReportsTheRangeInsideTheSearchedRange) {
    auto hello = Str("hello hello");
    auto lo = Str("lo");
    // Starts with values no match can give, so the checks below prove that the call filled it in.
    CFRange found{-1, -1};
    EXPECT_TRUE(CFStringFindWithOptions(hello.get(), lo.get(), CFRangeMake(0, 11), 0, &found));
    EXPECT_EQ(found.location, 3);
    EXPECT_EQ(found.length, 2);
    // The search begins at 5, yet the location is counted from the start of the string: the second
    // "lo" is at 9, not at 4.
    EXPECT_TRUE(CFStringFindWithOptions(hello.get(), lo.get(), CFRangeMake(5, 6), 0, &found));
    EXPECT_EQ(found.location, 9);
    // The range ends at 5 + 7 = 12 in a string of 11 units. The search is refused although a match
    // lies within the valid part.
    EXPECT_FALSE(CFStringFindWithOptions(hello.get(), lo.get(), CFRangeMake(5, 7), 0, &found));
    EXPECT_FALSE(CFStringFindWithOptions(hello.get(), lo.get(), CFRangeMake(-1, 2), 0, &found));
    auto empty = Str("");
    // An empty search text is never found, so a loop that steps forward by the length of the match
    // cannot be given a match of length 0.
    EXPECT_FALSE(CFStringFindWithOptions(hello.get(), empty.get(), CFRangeMake(0, 11), 0, &found));
    Owned<CFArrayRef> all(CFStringCreateArrayWithFindResults(nullptr, hello.get(), lo.get(), CFRangeMake(0, 11), 0));
    EXPECT_EQ(CFArrayGetCount(all.get()), 2);
    auto none = Str("xyz");
    // No match gives null and not an empty array; callers have to check before they count.
    EXPECT_EQ(CFStringCreateArrayWithFindResults(nullptr, hello.get(), none.get(), CFRangeMake(0, 11), 0), nullptr);
}

TEST(CFStrings, CaseMappingIsUnicodesFullMappingInTheRootLocale) {
    // The cases need more than a letter-by-letter table: "ß" becomes two letters, so the string
    // grows; a capital sigma at the end of a word becomes "ς" and elsewhere "σ"; and "i" and "I"
    // map to each other without Turkish dots.
    const struct {
        const char* text;
        bool upper;
        const char* expected;
    } cases[] = {
        {"straße", true, "STRASSE"},  {"ΟΔΟΣ", false, "οδος"},  {"ΣΑΣ ΣΑΣ", false, "σας σας"},
        {"IstanbuL", false, "istanbul"}, {"izmir", true, "IZMIR"}, {"ǆ", true, "Ǆ"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        auto s = Mutable(c.text);
        // One branch passes the system locale and the other null, and both are expected to follow
        // the same locale-independent rules.
        if (c.upper) {
            CFStringUppercase(s.get(), CFLocaleGetSystem());
        } else {
            CFStringLowercase(s.get(), nullptr);
        }
        EXPECT_EQ(Utf8(s.get()), c.expected) << c.text;
    }
    // An immutable string is left alone.
    auto fixed = Str("abc");
    // The cast only gets past the compiler; the object is still immutable, and the call has to
    // notice that at run time and leave it alone.
    CFStringUppercase(reinterpret_cast<CFMutableStringRef>(const_cast<__CFString*>(fixed.get())), nullptr);
    EXPECT_EQ(Utf8(fixed.get()), "abc");
}

// Unicode's test file: columns c1..c5 and what each form makes of them.
TEST(CFStrings, NormalizationPassesUnicodesTestFile) {
    // popen succeeds as soon as a shell starts, even when the file or bzip2 is absent. Such a run
    // reads no lines and is caught by the line count at the end.
    FILE* file = popen("bzip2 -dc /usr/share/unicode/NormalizationTest.txt.bz2", "r");
    ASSERT_NE(file, nullptr);
    auto normalize = [](const std::u16string& text, CFStringNormalizationForm form) {
        Owned<CFStringRef> s(CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                                          static_cast<CFIndex>(text.size())));
        Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, s.get()));
        CFStringNormalize(m.get(), form);
        // The length is read after normalizing, because composing shortens a string and
        // decomposing lengthens it.
        std::u16string out(static_cast<size_t>(CFStringGetLength(m.get())), u'\0');
        CFStringGetCharacters(m.get(), CFRangeMake(0, static_cast<CFIndex>(out.size())),
                              reinterpret_cast<UniChar*>(out.data()));
        return out;
    };
    // Turns a column of hexadecimal code points separated by spaces into UTF-16. For "0044 0307"
    // the first number ends after 4 characters, the space is skipped, and reading goes on at
    // position 5.
    auto column = [](const std::string& field) {
        std::u16string out;
        size_t pos = 0;
        while (pos < field.size()) {
            size_t end = 0;
            // The end position is relative to the substring that was parsed, which is why it is
            // added to the current position below and not assigned to it.
            const unsigned long c = std::stoul(field.substr(pos), &end, 16);
            // Code points past U+FFFF become a surrogate pair. For 0x1F600 the offset is 0xF600:
            // its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
            if (c >= 0x10000) {
                out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(c));
            }
            pos += end;
            while (pos < field.size() && field[pos] == ' ') ++pos;
        }
        return out;
    };
    char line[4096];
    int lines = 0;
    int failures = 0;
    // Ten failing lines are enough to show a pattern; stopping there keeps a broken normalizer
    // from flooding the log with thousands of messages.
    while (std::fgets(line, sizeof line, file) != nullptr && failures < 10) {
        // Comment lines, the "@Part" headings and blank lines hold no test data, and parsing them
        // as numbers would throw.
        if (line[0] == '#' || line[0] == '@' || line[0] == '\n') continue;
        std::vector<std::u16string> c;
        std::string text(line);
        size_t start = 0;
        // Only the first five fields are data. Whatever follows the fifth semicolon is a remark
        // and is not read.
        for (int i = 0; i < 5; ++i) {
            const size_t semicolon = text.find(';', start);
            c.push_back(column(text.substr(start, semicolon - start)));
            start = semicolon + 1;
        }
        ++lines;
        // The columns are the source, then its forms C, D, KC and KD in that order. Canonical
        // forms must agree for the source and its canonical variants (c[0] to c[2]), and stay
        // within the compatibility pair when they start from c[3] or c[4]. The compatibility forms
        // are checked from the canonical columns.
        const bool ok = normalize(c[0], kCFStringNormalizationFormC) == c[1] &&
                        normalize(c[2], kCFStringNormalizationFormC) == c[1] &&
                        normalize(c[4], kCFStringNormalizationFormC) == c[3] &&
                        normalize(c[0], kCFStringNormalizationFormD) == c[2] &&
                        normalize(c[1], kCFStringNormalizationFormD) == c[2] &&
                        normalize(c[3], kCFStringNormalizationFormD) == c[4] &&
                        normalize(c[0], kCFStringNormalizationFormKC) == c[3] &&
                        normalize(c[2], kCFStringNormalizationFormKC) == c[3] &&
                        normalize(c[0], kCFStringNormalizationFormKD) == c[4] &&
                        normalize(c[1], kCFStringNormalizationFormKD) == c[4];
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "NormalizationTest.txt: " << line;
        }
    }
    // Closes the pipe and waits for the child process. After an early stop, bzip2 may still be
    // writing and ends once its reader has gone.
    pclose(file);
    // Without this floor a missing or cut-off data file would pass, since a loop over no lines
    // finds no failures.
    EXPECT_GT(lines, 10000);
}

TEST(CFStrings, TrimRemovesWholeOccurrencesAndWhiteSpaceAtBothEnds) {
    // Only whole copies of the trim text go. "abcxxxabcabc" loses one "abc" in front and two
    // behind. "aabxaab" does not start with "ab", so it loses only its last two letters. In
    // "ababa" the first "aba" goes from the front, and the "ba" left over is no full copy. An
    // empty trim text changes nothing and must not loop.
    const struct {
        const char* text;
        const char* trim;
        const char* expected;
    } cases[] = {
        {"abcxxxabcabc", "abc", "xxx"}, {"abab", "ab", ""},  {"aabxaab", "ab", "aabxa"},
        {"xyz", "", "xyz"},             {"", "ab", ""},      {"ababa", "aba", "ba"},
    };
    for (const auto& c : cases) {
        auto s = Mutable(c.text);
        auto t = Str(c.trim);
        CFStringTrim(s.get(), t.get());
        EXPECT_EQ(Utf8(s.get()), c.expected) << c.text << " less " << c.trim;
    }
    // White space here goes beyond ASCII: the no-break space U+00A0 and the em space U+2003 are
    // trimmed too, while the space between the letters stays.
    auto s = Mutable(" \t\u00a0x y\n\u2003");
    CFStringTrimWhitespace(s.get());
    EXPECT_EQ(Utf8(s.get()), "x y");
}

TEST(CFStrings, EditingChecksIndexesAndKinds) {
    auto s = Mutable("ac");
    auto b = Str("b");
    CFStringInsert(s.get(), 1, b.get());
    EXPECT_EQ(Utf8(s.get()), "abc");
    // The string has 3 units, so 4 and -1 both lie outside it. These inserts, like the null and
    // the number appended next, must leave the text untouched and raise nothing.
    CFStringInsert(s.get(), 4, b.get());
    CFStringInsert(s.get(), -1, b.get());
    CFStringAppend(s.get(), nullptr);
    auto number = Int(3);
    // The cast gives a number the static type of a string. Only a check of the object's real kind
    // inside the call can tell the difference.
    CFStringAppend(s.get(), reinterpret_cast<CFStringRef>(number.get()));
    EXPECT_EQ(Utf8(s.get()), "abc");
    CFStringAppend(s.get(), b.get());
    EXPECT_EQ(Utf8(s.get()), "abcb");
    // Index 4 equals the length and is one past the last unit. The answer is 0, which a string may
    // also contain, so it does not prove by itself that the index was bad.
    EXPECT_EQ(CFStringGetCharacterAtIndex(s.get(), 4), 0);
    EXPECT_EQ(CFStringGetCharacterAtIndex(s.get(), 3), u'b');
    EXPECT_EQ(CFStringGetLength(reinterpret_cast<CFStringRef>(number.get())), 0);
}

// A string keeps every unit it is given, a leading U+FEFF or U+FFFE
// included (GNUstep took them for byte-order marks): in copies, edits and
// bytes of a stated order too.
TEST(CFStrings, EveryUnitIsKeptEvenALeadingByteOrderMark) {
    // Reads the units as they are stored, with no text conversion between, since a converter could
    // drop the very mark the test looks for.
    const auto units = [](CFStringRef s) {
        std::u16string out(static_cast<size_t>(CFStringGetLength(s)), u'\0');
        CFStringGetCharacters(s, CFRangeMake(0, static_cast<CFIndex>(out.size())), reinterpret_cast<UniChar*>(out.data()));
        return out;
    };
    const auto chars = [](const std::u16string& text) {
        return Owned<CFStringRef>(
            CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()), static_cast<CFIndex>(text.size())));
    };
    for (const std::u16string text : {u"\uFEFFx", u"\uFEFF", u"\uFFFEx", u"\uFEFF\uFEFFab", u"a\uFEFF"}) {
        // The units are printed as numbers, because a byte-order mark would be invisible in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
        const auto s = chars(text);
        ASSERT_NE(s.get(), nullptr);
        EXPECT_EQ(CFStringGetLength(s.get()), static_cast<CFIndex>(text.size()));
        EXPECT_EQ(units(s.get()), text);
        // The temporary owner lives until the end of the full expression, so the reference taken
        // from it is still valid while its units are read.
        EXPECT_EQ(units(Owned<CFStringRef>(CFStringCreateCopy(nullptr, s.get())).get()), text);
        const Owned<CFMutableStringRef> m(CFStringCreateMutableCopy(nullptr, 0, s.get()));
        EXPECT_EQ(units(m.get()), text);
        const Owned<CFMutableStringRef> appended(CFStringCreateMutable(nullptr, 0));
        CFStringAppend(appended.get(), s.get());
        EXPECT_EQ(units(appended.get()), text);
        CFStringInsert(appended.get(), 0, s.get());
        EXPECT_EQ(units(appended.get()), text + text);
        // None of these characters has a composed or decomposed form, so normalizing must give the
        // text back unchanged. The uppercase check below relies on that, as it goes on with the
        // same string.
        CFStringNormalize(m.get(), kCFStringNormalizationFormC);
        EXPECT_EQ(units(m.get()), text);
        CFStringUppercase(m.get(), nullptr);
        std::u16string upper = text;
        // The expected text is worked out by hand for the ASCII letters only, which lie 32 below
        // their small forms; the marks have no case and stay.
        for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
        EXPECT_EQ(units(m.get()), upper);
        // Bytes in a stated order are units too.
        std::string le;
        // Low byte first: U+FEFF becomes FF FE. Those are the bytes of a byte-order mark, and
        // naming the little-endian encoding is what makes them count as text.
        for (const char16_t c : text) le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        const Owned<CFStringRef> fromLE(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(le.data()),
                                                                static_cast<CFIndex>(le.size()), kCFStringEncodingUTF16LE, false));
        EXPECT_EQ(units(fromLE.get()), text);
        CFIndex used = 0;
        std::string back(le.size(), '\0');
        // The buffer has exactly the expected size, so an extra mark written in front would push
        // out the last unit and show in the comparison.
        CFStringGetBytes(s.get(), CFRangeMake(0, CFStringGetLength(s.get())), kCFStringEncodingUTF16LE, 0, false,
                         reinterpret_cast<UInt8*>(back.data()), static_cast<CFIndex>(back.size()), &used);
        EXPECT_EQ(back, le);
    }
}

TEST(CFArrays, IndexesAndRangesOutsideTheArrayAreRefused) {
    auto a = Str("a");
    auto b = Str("b");
    const void* values[] = {a.get(), b.get()};
    Owned<CFArrayRef> array(CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks));
    EXPECT_EQ(CFArrayGetCount(array.get()), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 1), b.get());
    // Besides -1 and the index just past the end, 2^31 is tried: it does not fit a signed 32-bit
    // integer, so an index narrowed on its way to the check would turn into another one.
    for (CFIndex bad : {CFIndex{-1}, CFIndex{2}, CFIndex{1} << 31}) {
        EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), bad), nullptr) << bad;
    }
    const void* out[3] = {nullptr, nullptr, nullptr};
    // The range asks for elements 1 and 2 of an array that ends at 1. Nothing is written, not even
    // the element that exists.
    CFArrayGetValues(array.get(), CFRangeMake(1, 2), out);
    EXPECT_EQ(out[0], nullptr);
    CFArrayGetValues(array.get(), CFRangeMake(0, 2), out);
    EXPECT_EQ(out[1], b.get());
    // An array cannot hold null, so one null among the values makes the whole creation fail
    // instead of leaving a gap.
    const void* withNull[] = {a.get(), nullptr};
    EXPECT_EQ(CFArrayCreate(nullptr, withNull, 2, &kCFTypeArrayCallBacks), nullptr);
    // Callbacks other than the standard set are refused. These would keep elements without
    // retaining them, and arrays here retain what they hold.
    CFArrayCallBacks other = {0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(CFArrayCreate(nullptr, values, 2, &other), nullptr);
    // The immutable array stays as it was.
    CFArrayAppendValue(reinterpret_cast<CFMutableArrayRef>(const_cast<__CFArray*>(array.get())), a.get());
    EXPECT_EQ(CFArrayGetCount(array.get()), 2);
}

TEST(CFArrays, MutableArraysEditInPlace) {
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    auto a = Str("a");
    auto b = Str("b");
    CFArrayAppendValue(array.get(), a.get());
    // Traced: after "a", the null is ignored; "b" goes in front, giving b, a; setting index 2,
    // which equals the count, is ignored as well. Two elements remain.
    CFArrayAppendValue(array.get(), nullptr);
    CFArrayInsertValueAtIndex(array.get(), 0, b.get());
    CFArraySetValueAtIndex(array.get(), 2, a.get());
    EXPECT_EQ(CFArrayGetCount(array.get()), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(array.get(), 0), b.get());
    EXPECT_TRUE(CFArrayContainsValue(array.get(), CFRangeMake(0, 2), a.get()));
    // The copy is a snapshot: the removal that follows shortens the original to 1 while the copy
    // stays at 2.
    Owned<CFArrayRef> copy(CFArrayCreateCopy(nullptr, array.get()));
    CFArrayRemoveValueAtIndex(array.get(), 0);
    EXPECT_EQ(CFArrayGetCount(array.get()), 1);
    EXPECT_EQ(CFArrayGetCount(copy.get()), 2);
}

TEST(CFDictionaries, StringKeysKeepTheirCase) {
    auto upper = Str("Key");
    auto lower = Str("key");
    auto one = Int(1);
    auto two = Int(2);
    const void* keys[] = {upper.get(), lower.get()};
    const void* values[] = {one.get(), two.get()};
    Owned<CFDictionaryRef> dict(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                                   &kCFTypeDictionaryValueCallBacks));
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 2);
    // Compared by pointer: the dictionary returns the very object that was put in, not an equal
    // one. The caller gets no reference of its own and releases nothing.
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), lower.get()), two.get());
    const void* found = nullptr;
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dict.get(), upper.get(), &found));
    EXPECT_EQ(found, one.get());
    auto other = Str("KEY");
    EXPECT_FALSE(CFDictionaryContainsKey(dict.get(), other.get()));
    EXPECT_TRUE(CFDictionaryContainsValue(dict.get(), two.get()));
    const void* gotKeys[2] = {};
    const void* gotValues[2] = {};
    CFDictionaryGetKeysAndValues(dict.get(), gotKeys, gotValues);
    // A dictionary promises no order, so the test checks that keys and values line up with each
    // other and not which pair comes first.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CFDictionaryGetValue(dict.get(), gotKeys[i]), gotValues[i]);
    // Like an array, a dictionary is not made at all when one of its keys is null.
    const void* withNull[] = {upper.get(), nullptr};
    EXPECT_EQ(CFDictionaryCreate(nullptr, withNull, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                 &kCFTypeDictionaryValueCallBacks),
              nullptr);
}

// GNUstep's equality makes the number 1, the number 1.0 and true one key:
// a dictionary keeps one of them.
TEST(CFDictionaries, EqualNumbersAndTrueAreOneKey) {
    Owned<CFMutableDictionaryRef> dict(
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    auto one = Int(1);
    auto oneDouble = Dbl(1.0);
    // The three keys are equal to the dictionary although CFEqual keeps true apart from 1, so
    // whoever mixes booleans and numbers as keys will have entries fall together.
    CFDictionarySetValue(dict.get(), one.get(), kCFNull);
    CFDictionarySetValue(dict.get(), oneDouble.get(), kCFNull);
    CFDictionarySetValue(dict.get(), kCFBooleanTrue, kCFNull);
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 1);
    // Adding only fills a free key. The key 1 is taken, so the old value stays;
    // CFDictionarySetValue is the call that replaces.
    CFDictionaryAddValue(dict.get(), one.get(), kCFBooleanFalse);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), one.get()), kCFNull);
    // Setting null is ignored: it neither stores null nor removes the entry.
    CFDictionarySetValue(dict.get(), one.get(), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(dict.get(), one.get()), kCFNull);
    // Removal follows the same equality, so the double 1.0 takes out the entry that was first
    // stored under the integer 1.
    CFDictionaryRemoveValue(dict.get(), oneDouble.get());
    EXPECT_EQ(CFDictionaryGetCount(dict.get()), 0);
}

TEST(CFNumbers, TheTypeFollowsWhatGNUstepStores) {
    // The reported type depends on the value and not on the type named at creation. Small types
    // come back as 32-bit, and so does a 5 created as 64-bit; only a value such as 2^40, which
    // needs more room, reports 64 bits.
    const struct {
        CFNumberType created;
        long long value;
        CFNumberType expected;
    } integers[] = {
        {kCFNumberSInt8Type, -5, kCFNumberSInt32Type},  {kCFNumberSInt16Type, 300, kCFNumberSInt32Type},
        {kCFNumberSInt32Type, 70000, kCFNumberSInt32Type}, {kCFNumberSInt64Type, 5, kCFNumberSInt32Type},
        {kCFNumberSInt64Type, 1LL << 40, kCFNumberSInt64Type}, {kCFNumberLongType, -(1LL << 40), kCFNumberSInt64Type},
    };
    for (const auto& c : integers) {
        const long long buffer = c.value;
        // Little-endian: the narrower types read the low bytes.
        Owned<CFNumberRef> n(CFNumberCreate(nullptr, c.created, &buffer));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(CFNumberGetType(n.get()), c.expected) << c.value;
        // Reading back at full width shows that the sign survived too: -5 was created from a
        // single byte and must not return as 251.
        long long back = 0;
        EXPECT_TRUE(CFNumberGetValue(n.get(), kCFNumberSInt64Type, &back));
        EXPECT_EQ(back, c.value);
        EXPECT_FALSE(CFNumberIsFloatType(n.get()));
    }
    const float f = 2.5f;
    Owned<CFNumberRef> single(CFNumberCreate(nullptr, kCFNumberFloat32Type, &f));
    EXPECT_EQ(CFNumberGetType(single.get()), kCFNumberFloat32Type);
    auto d = Dbl(3.5);
    EXPECT_EQ(CFNumberGetType(d.get()), kCFNumberFloat64Type);
    EXPECT_TRUE(CFNumberIsFloatType(d.get()));
    platform::objc::AutoreleasePool pool;  // GNUstep's initialiser autoreleases
    // The largest unsigned 64-bit value does not fit a signed one, so none of the integer types in
    // the table above can describe it.
    const unsigned long long big = ~0ULL;
    id huge = Send<id(unsigned long long)>(Send<id>(platform::objc::CachedClass<"NSNumber">(), Sel<"alloc">()),
                                           Sel<"initWithUnsignedLongLong:">(), big);
    EXPECT_EQ(CFNumberGetType(reinterpret_cast<CFNumberRef>(huge)), 17);
    // Balances the alloc above; the pool releases only what was autoreleased, not this reference.
    CFRelease(huge);
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &f), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
}

TEST(CFNumbers, GetValueReportsInexactConversions) {
    auto d = Dbl(3.5);
    int i = 0;
    // A false result does not mean that nothing was written: 3.5 is cut to 3 and stored, and the
    // return value only says that something was lost.
    EXPECT_FALSE(CFNumberGetValue(d.get(), kCFNumberIntType, &i));
    EXPECT_EQ(i, 3);
    auto large = Int(1LL << 40);
    EXPECT_FALSE(CFNumberGetValue(large.get(), kCFNumberSInt32Type, &i));
    double back = 0;
    EXPECT_TRUE(CFNumberGetValue(large.get(), kCFNumberDoubleType, &back));
    // This is 2^40, which a double holds exactly, so the conversion counts as exact although the
    // type changes.
    EXPECT_EQ(back, 1099511627776.0);
    // Not-a-number has no integer form, so this conversion is inexact; the next call reads the
    // same constant as a double and succeeds.
    EXPECT_FALSE(CFNumberGetValue(kCFNumberNaN, kCFNumberSInt64Type, &back));
    EXPECT_TRUE(CFNumberGetValue(kCFNumberNaN, kCFNumberDoubleType, &back));
    EXPECT_TRUE(std::isnan(back));
    EXPECT_TRUE(CFNumberGetValue(kCFNumberPositiveInfinity, kCFNumberDoubleType, &back));
    EXPECT_EQ(back, HUGE_VAL);
    EXPECT_TRUE(CFNumberGetValue(kCFNumberNegativeInfinity, kCFNumberDoubleType, &back));
    EXPECT_EQ(back, -HUGE_VAL);
    auto one = Int(1);
    auto oneDouble = Dbl(1.0);
    EXPECT_EQ(CFNumberCompare(one.get(), oneDouble.get(), nullptr), kCFCompareEqualTo);
    // The comparison works across stored types: the integer 1 is set against the double 3.5.
    EXPECT_EQ(CFNumberCompare(one.get(), d.get(), nullptr), kCFCompareLessThan);
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberIntType, &i));
}

TEST(CFDates, AbsoluteTimeCountsFrom2001) {
    Owned<CFDateRef> epoch(CFDateCreate(nullptr, 0));
    Owned<CFDateRef> later(CFDateCreate(nullptr, 1.5));
    EXPECT_EQ(CFDateGetAbsoluteTime(epoch.get()), 0.0);
    const double seconds1970 = Send<double>(AsId(epoch.get()), Sel<"timeIntervalSince1970">());
    // From 1970 to 2001 there are 31 years with 8 leap days: 31 * 365 + 8 = 11323 days, times
    // 86400 seconds gives 978307200.
    EXPECT_EQ(seconds1970, 978307200.0);
    EXPECT_EQ(CFDateCompare(epoch.get(), later.get(), nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFDateCompare(later.get(), epoch.get(), nullptr), kCFCompareGreaterThan);
    EXPECT_EQ(CFDateGetTimeIntervalSinceDate(later.get(), epoch.get()), 1.5);
    const double now = CFAbsoluteTimeGetCurrent();
    const double platformNow = Send<double>(platform::objc::CachedClass<"NSDate">(),
                                            Sel<"timeIntervalSinceReferenceDate">());
    // The two clocks are read one after the other, so they may differ a little; a second of
    // tolerance absorbs that but still exposes a wrong epoch.
    EXPECT_NEAR(now, platformNow, 1.0);
    // The same sum from 1904: 97 years with 25 leap days are 35430 days, or 3061152000 seconds.
    EXPECT_EQ(kCFAbsoluteTimeIntervalSince1904, 3061152000.0);
}

TEST(CFData, BytesRangesAndEdits) {
    const UInt8 bytes[] = {1, 2, 3, 4, 5};
    Owned<CFDataRef> data(CFDataCreate(nullptr, bytes, 5));
    EXPECT_EQ(CFDataGetLength(data.get()), 5);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(data.get()), bytes, 5), 0);
    UInt8 out[5] = {9, 9, 9, 9, 9};
    // The range ends at 6 in data of 5 bytes, so nothing is copied and the 9s stay. The next call
    // ends exactly at 5 and succeeds.
    CFDataGetBytes(data.get(), CFRangeMake(3, 3), out);
    EXPECT_EQ(out[0], 9);
    CFDataGetBytes(data.get(), CFRangeMake(3, 2), out);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 2), nullptr);
    // A null pointer is fine when the length is 0, and the result is an empty object, not null.
    Owned<CFDataRef> empty(CFDataCreate(nullptr, nullptr, 0));
    EXPECT_EQ(CFDataGetLength(empty.get()), 0);

    // Traced: 1 2 3 4 5 grows by 1 2; replacing the first two bytes by three gives x y z 3 4 5 1
    // 2; deleting one byte at 5 removes the 5. The last delete reaches past the end and is
    // ignored, which leaves 7 bytes.
    Owned<CFMutableDataRef> m(CFDataCreateMutableCopy(nullptr, 0, data.get()));
    CFDataAppendBytes(m.get(), bytes, 2);
    CFDataReplaceBytes(m.get(), CFRangeMake(0, 2), reinterpret_cast<const UInt8*>("xyz"), 3);
    CFDataDeleteBytes(m.get(), CFRangeMake(5, 1));
    CFDataDeleteBytes(m.get(), CFRangeMake(5, 10));
    const UInt8 expected[] = {'x', 'y', 'z', 3, 4, 1, 2};
    ASSERT_EQ(CFDataGetLength(m.get()), 8 - 1);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(m.get()), expected, 5), 0);
    // The immutable data stays as it was.
    CFDataAppendBytes(reinterpret_cast<CFMutableDataRef>(const_cast<__CFData*>(data.get())), bytes, 2);
    EXPECT_EQ(CFDataGetLength(data.get()), 5);
    // Immutable data hands out no writable pointer, so callers must expect null here before they
    // write.
    EXPECT_EQ(CFDataGetMutableBytePtr(reinterpret_cast<CFMutableDataRef>(const_cast<__CFData*>(data.get()))),
              nullptr);
}

TEST(CFBundles, EachRegistryFrameworkHasOneBundle) {
    auto coreFoundation = Str("com.apple.CoreFoundation");
    auto carbon = Str("com.apple.Carbon");
    CFBundleRef cf = CFBundleGetBundleWithIdentifier(coreFoundation.get());
    ASSERT_NE(cf, nullptr);
    // The same pointer comes back on each request. It follows the Get rule: the caller does not
    // own the bundle and must not release it.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(coreFoundation.get()), cf);
    EXPECT_EQ(CFGetTypeID(cf), CFBundleGetTypeID());
    EXPECT_EQ(Utf8(CFBundleGetIdentifier(cf)), "com.apple.CoreFoundation");
    CFBundleRef carbonBundle = CFBundleGetBundleWithIdentifier(carbon.get());
    ASSERT_NE(carbonBundle, nullptr);
    EXPECT_NE(carbonBundle, cf);
    auto booleanTrue = Str("kCFBooleanTrue");
    auto null = Str("kCFNull");
    auto missing = Str("kNoSuchConstant");
    auto function = Str("CFArrayCreate");
    // The result is the address of the constant's variable, not the object in it, so a caller has
    // to dereference it once to reach the object.
    EXPECT_EQ(CFBundleGetDataPointerForName(cf, booleanTrue.get()), &kCFBooleanTrue);
    // Carbon includes CoreFoundation.
    EXPECT_EQ(CFBundleGetDataPointerForName(carbonBundle, null.get()), &kCFNull);
    EXPECT_EQ(CFBundleGetDataPointerForName(cf, missing.get()), nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(cf, function.get()), reinterpret_cast<void*>(&CFArrayCreate));
    // Near misses of a valid identifier: an unknown name, nothing after the prefix, something
    // after a known name, and a known name without the prefix. The whole identifier has to match.
    for (const char* unknown : {"com.apple.NoSuchKit", "com.apple.", "com.apple.Carbon.x", "Carbon"}) {
        auto name = Str(unknown);
        EXPECT_EQ(CFBundleGetBundleWithIdentifier(name.get()), nullptr) << unknown;
    }
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(nullptr), nullptr);
    EXPECT_EQ(CFBundleGetDataPointerForName(nullptr, null.get()), nullptr);
}

TEST(CFErrors, DomainCodeAndUserInfo) {
    auto domain = Str("NSCocoaErrorDomain");
    // User information is optional. Left out, it reads back as an empty dictionary, so callers of
    // CFErrorCopyUserInfo need no special case for it.
    Owned<CFErrorRef> error(CFErrorCreate(nullptr, domain.get(), 3584, nullptr));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(CFGetTypeID(error.get()), CFErrorGetTypeID());
    EXPECT_EQ(CFErrorGetCode(error.get()), 3584);
    // The domain comes from a Get function and is borrowed from the error, unlike the copied user
    // information and description, which have owners.
    EXPECT_EQ(Utf8(CFErrorGetDomain(error.get())), "NSCocoaErrorDomain");
    Owned<CFDictionaryRef> info(CFErrorCopyUserInfo(error.get()));
    EXPECT_EQ(CFDictionaryGetCount(info.get()), 0);
    Owned<CFStringRef> description(CFErrorCopyDescription(error.get()));
    // Only that there is some text is checked, since the wording is made up by the platform when
    // the error carries no description.
    EXPECT_FALSE(Utf8(description.get()).empty());
    // The domain is required, because a code has no meaning without one.
    EXPECT_EQ(CFErrorCreate(nullptr, nullptr, 1, nullptr), nullptr);
}

TEST(CFNull, TheNullAndBooleanConstantsAreSingletons) {
    EXPECT_NE(kCFNull, nullptr);
    // Identity and not equality is checked, because code compares pointers with these constants to
    // recognise null and booleans.
    EXPECT_EQ(AsId(kCFNull),
              Send<id>(platform::objc::CachedClass<"NSNull">(), Sel<"null">()));
    // A boolean made by Objective-C code must be the very same object as the CF constant, or
    // pointer comparisons would fail for values that cross between the two.
    id yes = Send<id(signed char)>(platform::objc::CachedClass<"NSNumber">(), Sel<"numberWithBool:">(), 1);
    EXPECT_EQ(reinterpret_cast<CFBooleanRef>(yes), kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_NE(kCFAllocatorNull, nullptr);
    // The default allocator is the null pointer, so the nullptr passed first to the Create calls
    // in these tests asks for it. kCFAllocatorNull, in spite of its name, is a real object.
    EXPECT_EQ(kCFAllocatorDefault, nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
