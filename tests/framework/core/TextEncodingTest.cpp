/*
 * Exercises text encodings at three levels: looking them up by name, converting strings between
 * them, and folding letter case. Names lead to a TextEncoding, which a String then carries along
 * with its bytes, so length, search, validity and conversion depend on the encoding attached. The
 * cases also fix what happens outside the known set: a failed lookup gives None, while a
 * conversion to or from an unknown code throws. The tests share no state and can run in any order.
 */
#include "framework/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/Exceptions.h"
#include "framework/core/String.h"
#include "framework/core/TextCodec.h"

namespace HOSTBIND_TEST_UNIT {

using framework::String;
using framework::TextEncoding;
namespace Encodings = framework::Encodings;

namespace {

struct NameCase {
    const char* name;
    TextEncoding expected;
};

class FromNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FromNameTest, FindsTheEncodingWithoutRegardToCase) {
    // Codes are compared instead of the objects, so a failure prints two numbers, with the
    // looked-up name added.
    EXPECT_EQ(TextEncoding::FromName(GetParam().name).Code(), GetParam().expected.Code()) << GetParam().name;
}

// Several encodings appear under two spellings that must meet at one code, such as "CP1252" and
// "windows-1252". The last two rows fix the result of a failed lookup: an unknown or empty name
// gives None and does not throw.
INSTANTIATE_TEST_SUITE_P(
    Table, FromNameTest,
    ::testing::Values(NameCase{"UTF-8", Encodings::UTF8}, NameCase{"utf8", Encodings::UTF8},
                      NameCase{"UTF-16", Encodings::UTF16}, NameCase{"utf-16be", Encodings::UTF16BE},
                      NameCase{"UTF-16LE", Encodings::UTF16LE}, NameCase{"UTF-32", Encodings::UTF32},
                      NameCase{"macintosh", Encodings::MacRoman}, NameCase{"MACINTOSH", Encodings::MacRoman},
                      NameCase{"windows-1252", Encodings::WindowsLatin1}, NameCase{"CP1252", Encodings::WindowsLatin1},
                      NameCase{"ISO-8859-1", Encodings::ISOLatin1}, NameCase{"latin1", Encodings::ISOLatin1},
                      NameCase{"us-ascii", Encodings::ASCII}, NameCase{"ASCII", Encodings::ASCII},
                      NameCase{"Shift_JIS", TextEncoding(0x0a01)}, NameCase{"sjis", TextEncoding(0x0a01)},
                      NameCase{"KOI8-R", TextEncoding(0x0a02)}, NameCase{"GB18030", TextEncoding(0x0632)},
                      NameCase{"no such encoding", Encodings::None}, NameCase{"", Encodings::None}));

TEST(TextEncodingTest, NamedEncodingsHaveNamesAndConvert) {
    const TextEncoding all[] = {Encodings::MacRoman, Encodings::WindowsLatin1, Encodings::ISOLatin1,
                                Encodings::ASCII,    Encodings::UTF16,         Encodings::UTF8,
                                Encodings::UTF16BE,  Encodings::UTF16LE,       Encodings::UTF32,
                                Encodings::UTF32BE,  Encodings::UTF32LE};
    for (const TextEncoding enc : all) {
        EXPECT_FALSE(enc.InternetName().empty()) << enc.Code();
        // The name an encoding reports must lead back to it, so InternetName and FromName have to
        // change together.
        EXPECT_EQ(TextEncoding::FromName(enc.InternetName()), enc) << enc.InternetName();
        // Both characters take one unit in these encodings, so UTF-8 gives 2 bytes, UTF-16 gives 4
        // and UTF-32 gives 8. A byte order mark added by the conversion would break the count.
        EXPECT_EQ(String("Ab").ConvertEncoding(enc).LenB(), 2u * static_cast<size_t>(enc.UnitSize()));
        EXPECT_EQ(String("Ab").ConvertEncoding(enc).ToUTF8(), "Ab");
    }
    EXPECT_EQ(Encodings::UTF16.UnitSize(), 2);
    EXPECT_EQ(Encodings::UTF32LE.UnitSize(), 4);
    EXPECT_TRUE(Encodings::MacRoman.IsSingleByte());
    EXPECT_FALSE(Encodings::UTF8.IsSingleByte());
    EXPECT_TRUE(Encodings::UTF16BE.IsUnicode());
    EXPECT_FALSE(Encodings::WindowsLatin1.IsUnicode());
    EXPECT_EQ(Encodings::UTF8.Code(), 0x08000100u);  // passes unchanged to CoreFoundation
    EXPECT_EQ(Encodings::None.InternetName(), "");
    EXPECT_EQ(Encodings::None.IconvName(), "");
    EXPECT_TRUE(Encodings::None.IsNone());
}

// Every character of a code page survives the way to Unicode and back.
TEST(TextEncodingTest, SingleByteCodePagesRoundTripEveryCharacter) {
    for (const char* name : {"macintosh", "windows-1252", "ISO-8859-1", "ISO-8859-7", "KOI8-R", "IBM437",
                             "windows-1251", "x-mac-ce"}) {
        const TextEncoding enc = TextEncoding::FromName(name);
        // Asserted, because the rest of the loop counts one byte as one character.
        ASSERT_TRUE(enc.IsSingleByte()) << name;
        std::string bytes;
        for (int b = 0; b < 256; ++b) {
            // Bytes the code page leaves undefined form an invalid string and are left out, since
            // they have no Unicode character to come back from.
            const String one(std::string(1, static_cast<char>(b)), enc);
            if (one.IsValidEncoding()) bytes += static_cast<char>(b);
        }
        // Leaves room for at most six undefined bytes; without this limit a page that rejected
        // nearly everything would still pass the round trip.
        EXPECT_GE(bytes.size(), 250u) << name;
        const String text(bytes, enc);
        EXPECT_EQ(text.Len(), bytes.size());
        const String utf8 = text.ConvertEncoding(Encodings::UTF8);
        EXPECT_TRUE(utf8.IsValidEncoding());
        // Compared as bytes because String equality ignores letter case and would miss a letter
        // that came back in the wrong case.
        EXPECT_EQ(utf8.ConvertEncoding(enc).Bytes(), bytes) << name;
        // The two strings hold different bytes for characters outside ASCII, so equality has to
        // compare characters across encodings.
        EXPECT_EQ(utf8, text) << name;
    }
}

TEST(TextEncodingTest, AnUnknownEncodingHoldsPlainBytes) {
    const TextEncoding unknown(0x7777);
    EXPECT_EQ(unknown.InternetName(), "");
    EXPECT_EQ(unknown.IconvName(), "");
    // C3 A4 is one character in UTF-8, but here it counts as two, which gives the length of 4.
    // Search still ignores ASCII case and counts from 1, so "B" is found at 2.
    const String text("ab\xC3\xA4", unknown);
    EXPECT_EQ(text.Len(), 4u);
    EXPECT_EQ(text.InStr("B"), 2u);
    EXPECT_TRUE(text.IsValidEncoding());
    EXPECT_THROW(text.ConvertEncoding(Encodings::UTF16), framework::UnsupportedFormatException);
    // Even plain ASCII text is refused, as the target has no known converter.
    EXPECT_THROW(String("a").ConvertEncoding(unknown), framework::UnsupportedFormatException);
    // Joining and replacing take its bytes as they are.
    EXPECT_EQ((text + String("ö")).Bytes(), "ab\xC3\xA4ö");
    EXPECT_EQ(text.ReplaceAll("b", "ö").Bytes(), "aö\xC3\xA4");
    EXPECT_EQ((String("x") + text).Bytes(), "xab\xC3\xA4");
}

// The folding rule that equality, search and the hash share: folding folded
// text changes nothing, and no character outside ASCII folds onto ASCII (the
// byte-wise fast paths for ASCII needles rely on it).
TEST(TextEncodingTest, CaseFoldingIsIdempotentAndKeepsAsciiApart) {
    using framework::textcodec::FoldCase;
    // The range includes the surrogates D800 to DFFF, so FoldCase must accept values that are not
    // characters on their own.
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        const uint32_t f = FoldCase(c);
        // ASSERT stops at the first bad code point; EXPECT could report over a million failures.
        ASSERT_EQ(FoldCase(f), f) << std::hex << c;
        if (c >= 0x80) {
            ASSERT_GE(f, 0x80u) << std::hex << c;
        }
    }
    EXPECT_EQ(FoldCase('A'), uint32_t{'a'});
    EXPECT_EQ(FoldCase(0xC4), 0xE4u);      // Ä
    // Folds to one character and not to "ss", so folding leaves the number of characters
    // unchanged.
    EXPECT_EQ(FoldCase(0x1E9E), 0xDFu);    // capital sharp s
    EXPECT_EQ(FoldCase(0x3C2), 0x3C3u);    // final sigma
    // Standard Unicode folding maps this sign to ASCII "k", which would break the rule checked in
    // the loop above.
    EXPECT_EQ(FoldCase(0x212A), 0x212Au);  // KELVIN SIGN stays
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
