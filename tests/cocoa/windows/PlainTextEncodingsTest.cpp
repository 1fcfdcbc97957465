// Plain text in every encoding the platform offers besides the Unicode
// forms (their own test is beside the document tests), against iconv: a
// text of the encoding's repertoire (the characters iconv writes in it and
// reads back as themselves) is written in iconv's bytes and read back
// whole, and iconv's bytes read as iconv reads them; characters outside it
// or on its edges, each alone, come back as themselves or are refused with
// error 517. GNUstep's Shift JIS writer wrote "~" and "\" as bytes that
// read back as U+203E and U+00A5, and its ISO-8859-11 reader read 0xF0 as
// U+2116, both after a write that reported success.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/gnustep/gui/FontBackend.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/EncodingRepertoires.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSAttributedString;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSRange;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

::id Key(void* (*accessor)()) { return *static_cast<::id*>(accessor()); }

// GNUstep's encodings but the Unicode forms, with iconv's name for each
// (null where iconv has none) and how to find its repertoire.
struct Encoding {
    unsigned number;
    const char* iconv;
    enum Repertoire { kBytes, kPairs, kLikeEucJp, kSample } repertoire = kBytes;
};
const Encoding kEncodings[] = {
    {1, "ASCII"},          {2, nullptr},          {3, "EUC-JP", Encoding::kPairs},
    {5, "ISO-8859-1"},     {7, nullptr},          {8, "SHIFT_JIS", Encoding::kPairs},
    {9, "ISO-8859-2"},     {11, "CP1251"},        {12, "CP1252"},
    {13, "CP1253"},        {14, "CP1254"},        {15, "CP1250"},
    {21, "ISO-2022-JP", Encoding::kLikeEucJp},    {22, "ISO-8859-5"},
    {30, "MACINTOSH"},     {50, "KOI8-R"},        {51, "ISO-8859-3"},
    {52, "ISO-8859-4"},    {53, "ISO-8859-6"},    {54, "ISO-8859-7"},
    {55, "ISO-8859-8"},    {56, "EUC-CN", Encoding::kPairs},
    {57, "ISO-8859-9"},    {58, "ISO-8859-10"},   {59, "ISO-8859-11"},
    {61, "ISO-8859-13"},   {62, "ISO-8859-14"},   {63, "ISO-8859-15"},
    {64, "UTF-7", Encoding::kSample},             {65, nullptr},
    {66, "BIG5", Encoding::kPairs},               {67, "EUC-KR", Encoding::kPairs},
};
// The Unicode forms GNUstep offers (UTF-8, UTF-16).
constexpr unsigned kUnicodeForms[] = {4, 10};

std::string Shown(const std::u32string& text) {
    std::ostringstream out;
    for (const char32_t c : text.substr(0, 40)) out << "U+" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << static_cast<unsigned>(c) << " ";
    return out.str() + (text.size() > 40 ? "..." : "");
}

// The first place two texts differ, shown.
std::string Difference(const std::u32string& expected, const std::u32string& got) {
    size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
    const size_t from = at > 2 ? at - 2 : 0;
    return "at " + std::to_string(at) + ": expected " + Shown(expected.substr(from, 6)) + ", read " + Shown(got.substr(from, 6));
}

Ref<NSDictionary> Typed(void* (*key)(), void* (*encodingKey)(), unsigned encoding) {
    const ::id dictionary = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
    Send<void(::id, ::id)>(dictionary, "setObject:forKey:", Key(&NSAttributedString::NSPlainTextDocumentType), Key(key));
    Send<void(::id, ::id)>(dictionary, "setObject:forKey:",
                           Send<::id(unsigned)>(CachedClass<"NSNumber">(), "numberWithUnsignedInt:", encoding),
                           Key(encodingKey));
    return New<NSDictionary>(dictionary, false);
}

struct Written {
    std::optional<std::string> bytes;  // nothing: refused
    int64_t error = 0;
};

Written Write(const std::u32string& text, unsigned encoding) {
    const std::u16string units = testsupport::Utf16Of(text);
    const Ref<NSAttributedString> s = New<NSAttributedString>(
        Send<::id(::id)>(Send<::id>(CachedClass<"NSAttributedString">(), "alloc"), "initWithString:",
                         platform::objc::MakeString(std::u16string_view(units)).Get()),
        true);
    Ref<NSError> error;
    const Ref<NSData> data = s->Data(
        NSRange{0, s->Length()},
        Typed(&NSAttributedString::NSDocumentTypeDocumentAttribute, &NSAttributedString::NSCharacterEncodingDocumentAttribute, encoding),
        error);
    Written written;
    if (!error.IsNil()) written.error = error->Code();
    if (!data.IsNil()) {
        written.bytes = std::string(static_cast<const char*>(Send<const void*>(data->id(), "bytes")),
                                    Send<NSUInteger>(data->id(), "length"));
    }
    return written;
}

// The text of the bytes read as the encoding (by its number, or by its name
// when one is given); nothing when unreadable.
std::optional<std::u32string> Read(const std::string& bytes, unsigned encoding, const char* name = nullptr) {
    Ref<NSDictionary> options = Typed(&NSAttributedString::NSDocumentTypeDocumentOption, &NSAttributedString::NSCharacterEncodingDocumentOption, encoding);
    if (name != nullptr) {
        const ::id named = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
        Send<void(::id, ::id)>(named, "setObject:forKey:", Key(&NSAttributedString::NSPlainTextDocumentType),
                               Key(&NSAttributedString::NSDocumentTypeDocumentOption));
        Send<void(::id, ::id)>(named, "setObject:forKey:", platform::objc::MakeString(std::string_view(name)).Get(),
                               Key(&NSAttributedString::NSTextEncodingNameDocumentOption));
        options = New<NSDictionary>(named, false);
    }
    Ref<NSDictionary> attributes;
    Ref<NSError> error;
    const Ref<NSAttributedString> back = New<NSAttributedString>(New<NSData>(String::FromBytes(bytes)), options, attributes, error);
    if (back->id() == nullptr) return std::nullopt;
    const NSUInteger length = Send<NSUInteger>(back->id(), "length");
    std::u16string units(length, u'\0');
    if (length > 0) {
        Send<void(char16_t*, NSRange)>(Send<::id>(back->id(), "string"), "getCharacters:range:", units.data(),
                                       NSRange{0, static_cast<int64_t>(length)});
    }
    return testsupport::CodePointsOf(units);
}

// Characters on the edges of encodings: ASCII's, signs that some encodings
// hold as other characters (the yen and the overline in JIS's ASCII, the
// full-width signs, the won), a Thai digit, the no-break space, marks and
// characters past the basic plane.
std::u32string EdgeCharacters() {
    std::u32string edges;
    for (char32_t c = 0; c < 0x80; ++c) edges += c;
    edges += U"\u00A0\u00A5\u00A6\u00E9\u0E50\u2116\u203E\u20A9\u20AC\u2014\u3042\uFEFF\uFFE0\uFFE1\uFFE2\uFFE3\uFFE5\uFFFD\U0001F600";
    return edges;
}

class PlainTextEncodingsWithoutDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { platform::gnustep::gui::EnsureFontBackend(); }
};

TEST_F(PlainTextEncodingsWithoutDisplayTest, EveryEncodingGivesBackWhatItWroteOrRefuses) {
    // Every encoding offered is in the table (or a Unicode form).
    const auto* offered = Send<const unsigned*>(CachedClass<"NSString">(), "availableStringEncodings");
    for (; offered != nullptr && *offered != 0; ++offered) {
        const bool known = std::any_of(std::begin(kEncodings), std::end(kEncodings), [&](const Encoding& e) { return e.number == *offered; }) ||
                           std::find(std::begin(kUnicodeForms), std::end(kUnicodeForms), *offered) != std::end(kUnicodeForms);
        EXPECT_TRUE(known) << "an encoding this test does not know: " << *offered;
    }
    const std::u32string eucJp = testsupport::IconvRepertoire("EUC-JP", true);
    for (const Encoding& encoding : kEncodings) {
        SCOPED_TRACE("encoding " + std::to_string(encoding.number) + " (" + (encoding.iconv ? encoding.iconv : "no iconv") + ")");
        const platform::objc::AutoreleasePool pool;
        std::u32string repertoire;
        if (encoding.iconv == nullptr) {
            // No oracle: the characters it takes alone, of the first planes'
            // scripts, signs and ligatures.
            for (char32_t c = 0; c < 0x2400; ++c) {
                if (c < 0x500 || c >= 0x2000) {
                    const platform::objc::AutoreleasePool inner;
                    if (const std::optional<std::string> bytes = Write(std::u32string(1, c), encoding.number).bytes) {
                        EXPECT_EQ(Read(*bytes, encoding.number), std::u32string(1, c)) << Shown(std::u32string(1, c));
                        repertoire += c;
                    }
                }
            }
        } else if (encoding.repertoire == Encoding::kSample) {
            std::u32string sample;
            for (char32_t c = 0; c < 0x110000; c += c < 0x3000 ? 1 : 251) {
                if (c < 0xD800 || c > 0xDFFF) sample += c;
            }
            repertoire = testsupport::IconvRepertoire(encoding.iconv, false, sample);
        } else {
            repertoire = encoding.repertoire == Encoding::kLikeEucJp
                             ? testsupport::IconvRepertoire(encoding.iconv, false, eucJp)
                             : testsupport::IconvRepertoire(encoding.iconv, encoding.repertoire == Encoding::kPairs);
        }
        ASSERT_GT(repertoire.size(), 100u);
        // The repertoire as one text: written, in iconv's bytes, and read back.
        const Written written = Write(repertoire, encoding.number);
        ASSERT_TRUE(written.bytes.has_value()) << "refused, error " << written.error;
        const std::optional<std::u32string> back = Read(*written.bytes, encoding.number);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, repertoire) << Difference(repertoire, *back);
        if (encoding.iconv != nullptr) {
            EXPECT_EQ(testsupport::IconvDecode(*written.bytes, encoding.iconv), repertoire) << "iconv reads what was written otherwise";
            // iconv's own bytes of it read as iconv reads them.
            const std::optional<std::string> iconvBytes = testsupport::IconvEncode(repertoire, encoding.iconv);
            ASSERT_TRUE(iconvBytes.has_value());
            const std::optional<std::u32string> iconvRead = Read(*iconvBytes, encoding.number);
            ASSERT_TRUE(iconvRead.has_value());
            EXPECT_EQ(*iconvRead, repertoire) << Difference(repertoire, *iconvRead);
        }
        // The edges, each alone: itself, or refused with the platform's error.
        for (const char32_t c : EdgeCharacters()) {
            const platform::objc::AutoreleasePool inner;
            const Written one = Write(std::u32string(1, c), encoding.number);
            if (!one.bytes) {
                EXPECT_EQ(one.error, 517) << Shown(std::u32string(1, c));
                continue;
            }
            EXPECT_EQ(Read(*one.bytes, encoding.number), std::u32string(1, c)) << Shown(std::u32string(1, c)) << " written and read back otherwise";
        }
    }
}

// Non-lossy ASCII is written in GNUstep's form, which its reader and files
// written before read, and a long text ending in an escape is written
// within its buffer (GNUstep's writer wrote a byte past it, which the
// sanitizers' build reports).
TEST_F(PlainTextEncodingsWithoutDisplayTest, NonLossyAsciiIsWrittenInItsFormWithinItsBuffer) {
    std::u32string kana;
    for (int i = 0; i < 2000; ++i) kana += i % 7 == 0 ? U'a' : U'\u3042';
    const struct {
        const char* what;
        std::u32string text;
        std::string bytes;  // empty: not compared
    } cases[] = {
        {"each form", U"a\\\t\n\r\u0001\u007F\u00E9\u3042\U0001F600~", "a\\\\\t\n\r\\001\\177\\351\\u3042\\ud83d\\ude00~"},
        {"2,000 characters of kana", kana, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const Written written = Write(c.text, 7);
        ASSERT_TRUE(written.bytes.has_value()) << written.error;
        if (!c.bytes.empty()) {
            EXPECT_EQ(*written.bytes, c.bytes);
        }
        EXPECT_EQ(Read(*written.bytes, 7), c.text);
    }
}

// The encoding named by its name reads as the encoding (GNUstep's reader
// read every name as UTF-8, and took the file's leading U+FEFFs for marks);
// a name no encoding has reads as no name.
TEST_F(PlainTextEncodingsWithoutDisplayTest, AnEncodingsNameReadsAsTheEncoding) {
    const struct {
        const char* name;
        std::string bytes;
        std::u32string text;
    } cases[] = {
        {"ISO-8859-11", "a\xF0" "b", U"a\u0E50b"},
        {"TIS-620", "a\xF0" "b", U"a\u0E50b"},
        {"Shift_JIS", "~\\\x82\xA0", U"\u203E\u00A5\u3042"},
        {"macintosh", "\xDB", U"\u20AC"},
        {"utf-8", "\xEF\xBB\xBF\xEF\xBB\xBF" "ab", U"\uFEFFab"},
        {"UTF-16LE", std::string("a\0\xFE\xFF", 4), U"a\uFFFE"},
        {"no such name", "ab", U"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::objc::AutoreleasePool pool;
        EXPECT_EQ(Read(c.bytes, 0, c.name), c.text);
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
