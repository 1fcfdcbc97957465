// The string and character-set completions, through raw sends, against ICU.
#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gnustep/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/PlatformException.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;

namespace {

// Passed and returned by value where the platform uses NSRange, so the order and types of the
// fields must match it.
struct Range {
    NSUInteger location;
    NSUInteger length;
};
// Foundation's NSNotFound, the largest signed integer; a failed search gives it as the location,
// with length 0.
constexpr NSUInteger kNotFound = static_cast<NSUInteger>(std::numeric_limits<NSInteger>::max());
// Foundation's option bits, which may be combined. Diacritic and width folding are what the
// completions add; the case bit is left to GNUstep when the expected answers are worked out.
constexpr NSUInteger kCaseInsensitive = 1;
constexpr NSUInteger kDiacritics = 128;
constexpr NSUInteger kWidth = 256;

// The strings S makes are held in strings_ until the test object is destroyed, and are released
// before pool_ drains.
class StringCompletionsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::EnsureStarted(); }
    // A platform string kept for the test.
    id S(const std::u16string& text) {
        // The reference from alloc and init passes to the StrongId, and the id returned is
        // borrowed. Growing the vector moves the holders, not the string objects, so earlier ids
        // stay valid.
        strings_.push_back(StrongId::Adopt(Send<id(const char16_t*, NSUInteger)>(
            Send<id>(CachedClass<"NSString">(), "alloc"), "initWithCharacters:length:", text.data(), text.size())));
        return strings_.back().Get();
    }
    // Copies the raw UTF-16 units without any conversion, so that marks such as U+FEFF and
    // characters outside plane zero can be compared unit by unit.
    static std::u16string UnitsOf(id string) {
        std::u16string units(Send<NSUInteger>(string, "length"), u'\0');
        Send<void(char16_t*, Range)>(string, "getCharacters:range:", units.data(), Range{0, units.size()});
        return units;
    }
    AutoreleasePool pool_;
    std::vector<StrongId> strings_;
};

// ICU's own folding, written differently from the completion's: a
// transliterator chain.
std::u16string IcuFold(const std::u16string& text, bool diacritics, bool width) {
    // The rules run in the order they are joined: width first, then diacritics. Callers pass at
    // least one of the two flags.
    std::string rules;
    // The first step narrows everything that has a narrow form, katakana included; the filtered
    // second step widens the half-width katakana and hangul again. So U+FF21 becomes "A", while
    // U+FF76 ends as the ordinary U+30AB.
    if (width) rules += "Fullwidth-Halfwidth; [\\uFF61-\\uFFDC] Halfwidth-Fullwidth;";
    // NFD splits an accented letter, U+00E9 into "e" and U+0301, and the filter then removes the
    // nonspacing mark.
    if (diacritics) rules += "NFD; [:Mn:] Remove;";
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, error));
    EXPECT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
    t->transliterate(s);
    // Copied by explicit length because ICU's buffer belongs to s and need not end in a zero.
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// The expected order is not written down but computed: both texts are folded by ICU, then compared
// by GNUstep with just the case bit left. For U+FF23 "af" U+00E9 against "cafe", the folded texts
// are "Cafe" and "cafe", which compare equal when case is ignored.
TEST_F(StringCompletionsTest, FoldedComparisonsAnswerAsGNUstepDoesForTheFoldedTexts) {
    struct Case {
        std::u16string a, b;
        NSUInteger options;
    };
    // The rows cover equal and unequal results. U+00E9 against "f" shows that folding yields an
    // order and not merely equality: "e" sorts before "f".
    const std::vector<Case> cases = {
        {u"\uFF21", u"A", kWidth},
        {u"\uFF21\uFF42c", u"Abc", kWidth},
        {u"\u00E9", u"e", kDiacritics},
        {u"cafe\u0301", u"cafe", kDiacritics},
        {u"Caf\u00E9", u"cafe", kDiacritics | kCaseInsensitive},
        {u"\uFF23af\u00E9", u"cafe", kDiacritics | kWidth | kCaseInsensitive},
        {u"\u00E9", u"f", kDiacritics},
        {u"\uFF76", u"\u30AB", kWidth},  // half-width katakana KA
        {u"b\u00E9", u"a", kDiacritics},
        {u"\U0001F600\u00E9", u"\U0001F600e", kDiacritics},
        {u"abc", u"abd", kDiacritics | kWidth},
    };
    for (const Case& c : cases) {
        const id a = S(c.a);
        const id b = S(c.b);
        const std::u16string fa = IcuFold(c.a, c.options & kDiacritics, c.options & kWidth);
        const std::u16string fb = IcuFold(c.b, c.options & kDiacritics, c.options & kWidth);
        const NSInteger expected =
            Send<NSInteger(id, NSUInteger)>(S(fa), "compare:options:", S(fb), c.options & kCaseInsensitive);
        // The index of the row, found from its address in the vector.
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases.data()));
        EXPECT_EQ((Send<NSInteger(id, NSUInteger)>(a, "compare:options:", b, c.options)), expected);
        // The range spans the whole receiver, so this longer form and the one with a null locale
        // must agree with the plain comparison.
        EXPECT_EQ((Send<NSInteger(id, NSUInteger, Range)>(a, "compare:options:range:", b, c.options,
                                                           Range{0, c.a.size()})),
                  expected);
        EXPECT_EQ((Send<NSInteger(id, NSUInteger, Range, id)>(a, "compare:options:range:locale:", b, c.options,
                                                               Range{0, c.a.size()}, nullptr)),
                  expected);
    }
    // The width option alone was ignored before, with a locale too.
    id locale = Send<id(id)>(CachedClass<"NSLocale">(), "localeWithLocaleIdentifier:", S(u"en_US"));
    EXPECT_EQ((Send<NSInteger(id, NSUInteger, Range, id)>(S(u"\uFF21"), "compare:options:range:locale:", S(u"A"),
                                                           kWidth, Range{0, 1}, locale)),
              0);
    // A range of the receiver only.
    EXPECT_EQ((Send<NSInteger(id, NSUInteger, Range)>(S(u"xx\u00E9yy"), "compare:options:range:", S(u"e"),
                                                       kDiacritics, Range{2, 1})),
              0);
}

// Folding can change a text's length, so a match found in folded text has to be translated back to
// units of the original. The needle "cafe" has four units, but in "a cafe" U+0301 " b" the match
// is location 2, length 5, because the mark belongs to the last letter.
TEST_F(StringCompletionsTest, FoldedSearchesMapTheirRangesBack) {
    struct Case {
        std::u16string text, needle;
        NSUInteger options;
        Range expected;
    };
    // Locations count UTF-16 units: the emoji takes two and the space one, so "naïve" after them
    // starts at 3. A needle that is nothing but a mark folds away entirely and must be reported as
    // not found. In the backwards row the first word and the space take seven units, so the last
    // match starts at 7.
    const std::vector<Case> cases = {
        {u"caf\u00E9", u"cafe", kDiacritics, {0, 4}},
        {u"a cafe\u0301 b", u"cafe", kDiacritics, {2, 5}},  // the mark goes with its letter
        {u"a cafe\u0301 b", u"caf\u00E9", kDiacritics, {2, 5}},
        {u"xx\uFF21\uFF22yy", u"AB", kWidth, {2, 2}},
        {u"xxABy", u"\uFF21\uFF22", kWidth, {2, 2}},
        {u"\U0001F600 na\u00EFve", u"naive", kDiacritics, {3, 5}},
        {u"NA\u00CFVE", u"naive", kDiacritics | kCaseInsensitive, {0, 5}},
        {u"cafe", u"caf\u00E9", kDiacritics, {0, 4}},
        {u"caf\u00E9", u"cafe", 0, {kNotFound, 0}},
        {u"abc", u"\u0301", kDiacritics, {kNotFound, 0}},
        {u"r\u00E9sum\u00E9 r\u00E9sum\u00E9", u"resume", kDiacritics | 4, {7, 6}},  // backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases.data()));
        const id text = S(c.text);
        const Range all{0, c.text.size()};
        // The three selectors are sent for the same search, over the whole text and with a null
        // locale, and must give one answer.
        for (const Range found :
             {Send<Range(id, NSUInteger)>(text, "rangeOfString:options:", S(c.needle), c.options),
              Send<Range(id, NSUInteger, Range)>(text, "rangeOfString:options:range:", S(c.needle), c.options, all),
              Send<Range(id, NSUInteger, Range, id)>(text, "rangeOfString:options:range:locale:", S(c.needle),
                                                     c.options, all, nullptr)}) {
            EXPECT_EQ(found.location, c.expected.location);
            EXPECT_EQ(found.length, c.expected.length);
            // There is no covered text to check, and substr would throw for a start that far past
            // the end.
            if (found.location == kNotFound) continue;
            // What the range covers folds to what the needle folds to.
            const std::u16string covered = c.text.substr(found.location, found.length);
            const bool d = c.options & kDiacritics;
            const bool w = c.options & kWidth;
            // Case is folded on both sides whatever the row's options. That can only make this
            // check more lenient; the exact ranges were already compared above.
            EXPECT_EQ(icu::UnicodeString(IcuFold(covered, d, w).c_str()).foldCase(),
                      icu::UnicodeString(IcuFold(c.needle, d, w).c_str()).foldCase());
        }
    }
    // Inside a range: found after its start, reported in the whole text.
    const Range inside = Send<Range(id, NSUInteger, Range)>(S(u"\u00E9 e \u00E9"), "rangeOfString:options:range:",
                                                            S(u"e"), kDiacritics, Range{1, 4});
    // The search range starts at unit 1, past the first accented letter. The "e" is the second
    // unit of that range, but its location is counted from the start of the text, hence 2 and not
    // 1.
    EXPECT_EQ(inside.location, 2u);
    EXPECT_EQ(inside.length, 1u);
}

// Covers both the method that returns a new string and the one that edits in place, each with text
// that matches only after folding.
TEST_F(StringCompletionsTest, ReplacementsUseTheFoldedSearch) {
    const id replaced =
        Send<id(id, id, NSUInteger, Range)>(S(u"caf\u00E9 CAFE\u0301 cafe"),
                                            "stringByReplacingOccurrencesOfString:withString:options:range:",
                                            S(u"cafe"), S(u"tea"), kDiacritics | kCaseInsensitive, Range{0, 15});
    // The three words take 4, 5 and 4 units and the two spaces 2, which makes the range of 15. The
    // decomposed accent must go with its word, or a stray mark would follow the second "tea".
    EXPECT_EQ(UnitsOf(replaced), u"tea tea tea");
    const id mutableString = Send<id(id)>(CachedClass<"NSMutableString">(), "stringWithString:", S(u"\uFF21x\uFF21"));
    // The answer is the number of replacements. Both full-width letters match "A", and the "x"
    // between them stays.
    EXPECT_EQ((Send<NSUInteger(id, id, NSUInteger, Range)>(mutableString,
                                                           "replaceOccurrencesOfString:withString:options:range:",
                                                           S(u"A"), S(u"b"), kWidth, Range{0, 3})),
              2u);
    EXPECT_EQ(UnitsOf(mutableString), u"bxb");
}

// Takes ICU's collator for the default locale as the reference and expects the platform method to
// give the same sign for each pair.
TEST_F(StringCompletionsTest, LocalizedStandardCompareIsICUsNumericCollation) {
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open(uloc_getDefault(), &error);
    ASSERT_TRUE(U_SUCCESS(error));
    // Runs of digits compare by value, so "file2" comes before "file10"; character by character
    // the "1" would come first.
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    // The strictest level: texts that tie on the weaker ones are finally ordered by their code
    // points, so just canonically equivalent texts compare equal.
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_IDENTICAL, &error);
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
        {u"file2", u"file10"}, {u"file10", u"file2"}, {u"File2", u"file2"}, {u"a", u"B"},
        {u"\u00E9", u"e"},     {u"\uFF21", u"A"},     {u"abc", u"abc"},     {u"", u"a"},
        {u"x09", u"x9"},       {u"r\u00E9sum\u00E9", u"resume"},
    };
    for (const auto& [a, b] : pairs) {
        const UCollationResult r =
            ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                         reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
        // ICU's less, equal and greater are -1, 0 and 1, the same numbers as Foundation's
        // ordering, so a cast is enough.
        EXPECT_EQ(Send<NSInteger(id)>(S(a), "localizedStandardCompare:", S(b)), static_cast<NSInteger>(r))
            << (&a - &pairs.front().first);
    }
    // The collator is a plain C handle that nothing else frees. The checks in the loop are
    // EXPECTs, which do not leave the test early.
    ucol_close(collator);
    EXPECT_EQ(Send<NSInteger(id)>(S(u"file2"), "localizedStandardCompare:", S(u"file10")), -1);
    EXPECT_NE(Send<NSInteger(id)>(S(u"A"), "localizedStandardCompare:", S(u"a")), 0);
    // A null argument must raise a platform exception, which Send turns into a C++ one, and not
    // yield some order.
    EXPECT_THROW(Send<NSInteger(id)>(S(u"a"), "localizedStandardCompare:", nullptr), PlatformException);
}

// Plane zero has 65536 code points at one bit each, which is 8192 bytes. A set with few members,
// or none, must still give that many, so that readers can index by code point without checking the
// length.
TEST_F(StringCompletionsTest, BitmapsHoldPlaneZeroWhole) {
    // Code points 65 to 90, the letters A to Z.
    const id az = Send<id(Range)>(CachedClass<"NSCharacterSet">(), "characterSetWithRange:", Range{65, 26});
    const id empty = Send<id(id)>(CachedClass<"NSCharacterSet">(), "characterSetWithCharactersInString:", S(u""));
    // The length 2 is given explicitly because the first character is a zero, which would
    // otherwise end the text. The set holds the lowest and the highest code point of the plane.
    const id ends = Send<id(id)>(CachedClass<"NSCharacterSet">(), "characterSetWithCharactersInString:",
                                 S(std::u16string(u"\0\uFFFF", 2)));
    const id mutableSet = Send<id>(CachedClass<"NSMutableCharacterSet">(), "alphanumericCharacterSet");
    for (const id set : {az, empty, ends, mutableSet}) {
        const id data = Send<id>(set, "bitmapRepresentation");
        // A lower bound, since data for higher planes may follow. Being an ASSERT, it also keeps
        // the indexing below within the data.
        ASSERT_GE(Send<NSUInteger>(data, "length"), 8192u);
    }
    const auto* bytes = Send<const unsigned char*>(Send<id>(az, "bitmapRepresentation"), "bytes");
    // Code point n is bit n % 8 of byte n / 8. A is 65, so byte 8, bit 1: bit 0 stays clear for 64
    // and the rest are set, giving 0xFE. Z is 90, so byte 11 holds 88, 89 and 90 in its low three
    // bits, 0x07.
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[9], 0xFF);
    EXPECT_EQ(bytes[10], 0xFF);
    EXPECT_EQ(bytes[11], 0x07);
    EXPECT_EQ(bytes[12], 0x00);
    bytes = Send<const unsigned char*>(Send<id>(ends, "bitmapRepresentation"), "bytes");
    // Code point 0 is the lowest bit of the first byte; 0xFFFF is bit 7 of byte 8191, the last of
    // the plane.
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[8191], 0x80);
    // The padded bitmap reads back as the same set.
    const id back = Send<id(id)>(CachedClass<"NSCharacterSet">(), "characterSetWithBitmapRepresentation:",
                                 Send<id>(az, "bitmapRepresentation"));
    EXPECT_EQ(Send<BOOL(id)>(back, "isEqual:", az), YES);
}

// Nil is the answer for a missing file and for a folder. An empty file is different: it can be
// read, and gives a set without members.
TEST_F(StringCompletionsTest, BitmapFilesThatCannotBeReadGiveNil) {
    const testsupport::TempFolder folder;
    const std::string good = folder / "az.bitmap";
    const id az = Send<id(Range)>(CachedClass<"NSCharacterSet">(), "characterSetWithRange:", Range{65, 26});
    // An ASSERT, since the reading checks below mean nothing unless this file was written.
    ASSERT_EQ(Send<BOOL(id, BOOL)>(Send<id>(az, "bitmapRepresentation"), "writeToFile:atomically:",
                                   MakeString(good).Get(), YES),
              YES);
    // Named like a bitmap file, so that what must be noticed is its being a folder and not its
    // extension.
    const std::string folderBitmap = folder / "dir.bitmap";
    ASSERT_EQ(::mkdir(folderBitmap.c_str(), 0700), 0);
    const std::string emptyFile = folder / "empty.bitmap";
    ::close(::open(emptyFile.c_str(), O_CREAT | O_WRONLY, 0600));
    auto fromFile = [&](const std::string& path) {
        return Send<id(id)>(CachedClass<"NSCharacterSet">(), "characterSetWithContentsOfFile:",
                            MakeString(path).Get());
    };
    // Shows that a file written from the set reads back as an equal set, so the nils below are not
    // the answer for every path.
    EXPECT_EQ(Send<BOOL(id)>(fromFile(good), "isEqual:", az), YES);
    EXPECT_EQ(fromFile(folder / "missing.bitmap"), nullptr);
    EXPECT_EQ(fromFile(folderBitmap), nullptr);
    EXPECT_EQ(fromFile(folder / "az.bin"), nullptr);
    const id none = fromFile(emptyFile);
    // Has to stop the test on nil, because a message to nil would answer NO and let the next check
    // pass.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Send<BOOL(uint8_t)>(none, "hasMemberInPlane:", 0), NO);
}

// Every road by which GNUstep makes a string from another's units keeps a
// leading U+FEFF or U+FFFE: its initialisers from units took them for a
// byte-order mark (one dropped, the other swapped the units after it), and
// its copies, substrings and joins go through them.
TEST_F(StringCompletionsTest, StringsMadeFromUnitsKeepEveryUnit) {
    using Make = std::function<id(const std::u16string&)>;
    // Makers of this kind return a string the caller owns, as the loop at the end adopts it. The
    // inner function copies the two pointers, so it stays usable after the outer call has
    // returned.
    const auto fromUnits = [](const char* cls, const char* init) {
        return [cls, init](const std::u16string& units) {
            return Send<id(const char16_t*, NSUInteger)>(Send<id>(ClassNamed(cls), "alloc"), init, units.data(),
                                                         units.size());
        };
    };
    // The string frees the copy it is given.
    const auto noCopy = [](const char* cls) {
        return [cls](const std::u16string& units) {
            // Comes from malloc because the string is told to free it. The two spare bytes keep
            // the size above zero even for an empty text.
            auto* copy = static_cast<char16_t*>(std::malloc(units.size() * 2 + 2));
            std::memcpy(copy, units.data(), units.size() * 2);
            return Send<id(char16_t*, NSUInteger, BOOL)>(Send<id>(ClassNamed(cls), "alloc"),
                                                         "initWithCharactersNoCopy:length:freeWhenDone:", copy,
                                                         units.size(), YES);
        };
    };
    // Made first as GNUstep's UTF-16 reader keeps them, then through a road.
    const auto through = [](const std::function<id(id)>& road) {
        // Starts from a string known to hold the units exactly, so a lost or swapped unit can be
        // blamed on the road. Naming the host's byte order in the encoding leaves the reader no
        // mark to look for.
        return [road](const std::u16string& units) {
            const id made = Send<id(const void*, NSUInteger, unsigned)>(
                Send<id>(CachedClass<"NSString">(), "alloc"), "initWithBytes:length:encoding:", units.data(),
                units.size() * 2, Utf16HostStringEncoding());
            // Left to the pool and not released at once, because a road may hand back the very
            // same object or one that depends on it.
            Send<id>(made, "autorelease");
            // Roads give objects they do not own, so a reference is taken here to match the makers
            // above.
            return Send<id>(road(made), "retain");
        };
    };
    // Each row must reproduce its input exactly. That is why the roads with other ingredients use
    // neutral ones: an empty string, a separator that is not needed, or a character that gets
    // replaced.
    const std::vector<std::pair<const char*, Make>> roads = {
        {"initWithCharacters:length:", fromUnits("NSString", "initWithCharacters:length:")},
        {"mutable initWithCharacters:length:", fromUnits("NSMutableString", "initWithCharacters:length:")},
        {"initWithCharactersNoCopy:length:freeWhenDone:", noCopy("NSString")},
        {"mutable initWithCharactersNoCopy:length:freeWhenDone:", noCopy("NSMutableString")},
        {"stringWithCharacters:length:",
         [](const std::u16string& units) {
             // The class method gives an autoreleased string, hence the retain to meet the same
             // rule of ownership.
             return Send<id>(Send<id(const char16_t*, NSUInteger)>(CachedClass<"NSString">(),
                                                                   "stringWithCharacters:length:", units.data(),
                                                                   units.size()),
                             "retain");
         }},
        {"copy", through([](id s) { return Send<id>(Send<id>(s, "copy"), "autorelease"); })},
        {"mutableCopy", through([](id s) { return Send<id>(Send<id>(s, "mutableCopy"), "autorelease"); })},
        {"copy of a mutable copy",
         through([](id s) {
             return Send<id>(Send<id>(Send<id>(Send<id>(s, "mutableCopy"), "autorelease"), "copy"), "autorelease");
         })},
        {"stringWithString:", through([](id s) { return Send<id(id)>(CachedClass<"NSString">(), "stringWithString:", s); })},
        {"appended to an empty string",
         through([](id s) { return Send<id(id)>(Send<id>(CachedClass<"NSString">(), "string"), "stringByAppendingString:", s); })},
        {"appended to an empty mutable string",
         through([](id s) {
             const id m = Send<id>(CachedClass<"NSMutableString">(), "string");
             Send<void(id)>(m, "appendString:", s);
             return m;
         })},
        {"set as a mutable string's text",
         through([](id s) {
             const id m = Send<id>(CachedClass<"NSMutableString">(), "string");
             Send<void(id)>(m, "setString:", s);
             return m;
         })},
        {"appended with an empty string",
         through([](id s) { return Send<id(id)>(s, "stringByAppendingString:", Send<id>(CachedClass<"NSString">(), "string")); })},
        {"formatted", through([](id s) {
             return Send<id(id, id)>(CachedClass<"NSString">(), "stringWithFormat:", MakeString("%@").Get(), s);
         })},
        {"joined", through([](id s) {
             // An array of one object has nothing to separate, so the comma does not appear in the
             // result.
             return Send<id(id)>(Send<id(id)>(CachedClass<"NSArray">(), "arrayWithObject:", s), "componentsJoinedByString:",
                                 MakeString(",").Get());
         })},
        {"lower case", through([](id s) { return Send<id>(s, "lowercaseString"); })},
        {"composed", through([](id s) { return Send<id>(s, "precomposedStringWithCanonicalMapping"); })},
        {"decomposed", through([](id s) { return Send<id>(s, "decomposedStringWithCanonicalMapping"); })},
        {"trimmed of nothing", through([](id s) {
             // None of the texts holds a "#", so nothing is trimmed and the result must equal the
             // input.
             return Send<id(id)>(s, "stringByTrimmingCharactersInSet:",
                                 Send<id(id)>(CachedClass<"NSCharacterSet">(), "characterSetWithCharactersInString:",
                                              MakeString("#").Get()));
         })},
        {"a mutable string's replaced characters", through([](id s) {
             const id m = Send<id(id)>(CachedClass<"NSMutableString">(), "stringWithString:", MakeString("#").Get());
             // Replaces the whole one-character text, so what remains is s alone, its first unit
             // at the very start.
             Send<void(Range, id)>(m, "replaceCharactersInRange:withString:", Range{0, 1}, s);
             return m;
         })},
        {"a mutable string's inserted characters", through([](id s) {
             const id m = Send<id>(CachedClass<"NSMutableString">(), "string");
             Send<void(id, NSUInteger)>(m, "insertString:atIndex:", s, 0);
             return m;
         })},
        {"substring of a mutable copy",
         through([](id s) {
             const id m = Send<id>(Send<id>(s, "mutableCopy"), "autorelease");
             return Send<id(Range)>(m, "substringWithRange:", Range{0, Send<NSUInteger>(m, "length")});
         })},
    };
    // A mark before text, a mark alone, the swapped form, two marks, of which losing one would
    // show, a mark at the end, and a text without any as a control.
    const std::vector<std::u16string> texts = {u"\uFEFFx", u"\uFEFF", u"\uFFFEx", u"\uFEFF\uFEFFab", u"x\uFEFF", u"plain"};
    for (const auto& [what, make] : roads) {
        for (const std::u16string& text : texts) {
            // Prints the units as numbers, since U+FEFF is invisible in a failure message.
            SCOPED_TRACE(std::string(what) + ": " + testing::PrintToString(std::vector<int>(text.begin(), text.end())));
            const StrongId made = StrongId::Adopt(make(text));
            // Reading the units of a nil string would tell little, so the test stops here and
            // names the road.
            ASSERT_TRUE(made);
            EXPECT_EQ(UnitsOf(made.Get()), text);
        }
    }
    // Kept out of the table because the letters change. Both marks must survive in place, the
    // second one in the middle of the text.
    EXPECT_EQ(UnitsOf(Send<id>(S(u"\uFEFFx\uFFFEy"), "uppercaseString")), u"\uFEFFX\uFFFEY");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
