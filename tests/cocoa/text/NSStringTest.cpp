// NSString's bridge, GNUstep as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/text/NSString.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSMutableString;
using Cocoa::NSRange;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Drives the string wrapper from both ends: framework text goes in through constructors and
// factories, then comes back through the wrapper's getters or through raw messages to the wrapped
// object. The tests keep three cases apart, an empty string, an absent Ref and a wrapper whose
// platform object is nil, because the calls answer them differently. Lengths and indexes count
// UTF-16 code units, not bytes or visible characters. Tests share no state beyond the encoding
// constants and the helper that turns UTF-16 text into numbers.
constexpr NSString::NSStringEncoding kASCII = 1;
constexpr NSString::NSStringEncoding kUTF8 = 4;
constexpr NSString::NSStringEncoding kLatin1 = 5;

// A String's code units as numbers, for UTF-16 results.
std::vector<uint16_t> Units(const String& s) {
    // Two bytes make one unit, so an odd last byte would be dropped. The copy keeps the machine's
    // byte order, which is what lets callers compare with plain literals.
    std::vector<uint16_t> units(s.Bytes().size() / 2);
    std::memcpy(units.data(), s.Bytes().data(), units.size() * 2);
    return units;
}

TEST(NSStringTest, TextsInEveryEncodingRoundTrip) {
    struct Case {
        const char* what;
        String text;
        const char* utf8;  // what comes back
        int64_t length;    // in UTF-16 code units
    };
    // U+1F600 lies above U+FFFF and needs a surrogate pair, so its length is 2 although it is one
    // character and four UTF-8 bytes. The Latin-1 and UTF-16 rows show that the source encoding
    // does not change the text that comes back.
    const std::vector<Case> cases = {
        {"empty", String(""), "", 0},
        {"ASCII", String("abc"), "abc", 3},
        {"A with diaeresis", String("Ä"), "Ä", 1},
        {"U+1F600", String("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80", 2},
        {"embedded NUL", String(std::string("a\0b", 3)), "a\0b", 3},
        {"Latin-1", String("Äx").ConvertEncoding(framework::Encodings::ISOLatin1), "Äx", 2},
        {"UTF-16", String("Äy").ConvertEncoding(framework::Encodings::UTF16), "Äy", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // strlen would stop at the NUL and give 1 for "a\0b", so that case states its length of 3.
        // Wrapping the literal in std::string makes the comparison one of contents rather than of
        // pointers.
        const std::string expected(c.utf8, c.what == std::string("embedded NUL") ? 3 : std::strlen(c.utf8));
        const Ref<NSString> made = New<NSString>(c.text);
        const Ref<NSString> created = NSString::CreateWithString(c.text);
        for (const Ref<NSString>& s : {made, created}) {
            EXPECT_EQ(s->StringValue().ToUTF8(), expected);
            EXPECT_EQ(s->Length(), c.length);
            EXPECT_EQ(s->Len(), static_cast<uint32_t>(c.length));
            EXPECT_EQ(s->VariantValue().StringValue().ToUTF8(), expected);
        }
    }
    try {
        // Bytes without an encoding cannot be turned into text, so the constructor has to throw
        // instead of guessing one.
        New<NSString>(String::FromBytes("raw"));
        ADD_FAILURE() << "no exception";
    } catch (const framework::UnsupportedFormatException& e) {
        EXPECT_STREQ(e.what(), "Unable to convert string with nil encoding.");
    }
}

TEST(NSStringTest, CharactersAreUTF16Units) {
    const Ref<NSString> smile = New<NSString>(String("\xF0\x9F\x98\x80"));
    // The pair is worked out from 0x1F600 - 0x10000 = 0xF600: the upper ten bits, 0x3D, give
    // 0xD83D and the lower ten, 0x200, give 0xDE00.
    EXPECT_EQ(Units(smile->Char(0)), std::vector<uint16_t>{0xD83D});
    EXPECT_EQ(Units(smile->Char(1)), std::vector<uint16_t>{0xDE00});
    EXPECT_EQ(smile->Char(0).Encoding(), framework::Encodings::UTF16);
    EXPECT_EQ(Units(smile->Chars({0, 2})), (std::vector<uint16_t>{0xD83D, 0xDE00}));
    EXPECT_EQ(New<NSString>(String("abcd"))->Chars({1, 2}).ToUTF8(), "bc");
    // An empty range starting exactly at the end is still inside the text. {3, 0} below is refused
    // because the two-unit text ends at 2.
    EXPECT_EQ(New<NSString>(String("abcd"))->Chars({4, 0}).ToUTF8(), "");
    // Outside the text: refused before anything is sent.
    EXPECT_THROW(smile->Char(2), framework::OutOfBoundsException);
    for (const NSRange range : {NSRange{1, 2}, NSRange{3, 0}, NSRange{-1, 1}, NSRange{0, -1}}) {
        EXPECT_THROW(smile->Chars(range), framework::OutOfBoundsException);
    }
    // A wrapper of nil has length 0, so even index 0 is out of bounds.
    EXPECT_THROW(New<NSString>(nullptr, false)->Char(0), framework::OutOfBoundsException);
}

TEST(NSStringTest, BytesInANamedEncoding) {
    EXPECT_EQ(New<NSString>(String::FromBytes("\xC4"), kLatin1)->StringValue().ToUTF8(), "Ä");
    // Bytes that are no UTF-8 leave a wrapper of nil, whose text is "".
    const Ref<NSString> broken = New<NSString>(String::FromBytes("\xC4"), kUTF8);
    // 0xC4 opens a two-byte UTF-8 sequence and nothing follows it, whereas in Latin-1 it is a
    // complete character.
    EXPECT_EQ(broken->id(), nullptr);
    EXPECT_EQ(broken->StringValue().ToUTF8(), "");
    EXPECT_EQ(broken->Length(), 0);
}

TEST(NSStringTest, EveryConstructorAndFactoryHoldsOneReference) {
    const Ref<NSString> source = New<NSString>(String("source text"));
    struct Case {
        const char* what;
        std::function<Ref<NSString>()> make;
    };
    const std::vector<Case> cases = {
        {"String", [] { return New<NSString>(String("a string of its own")); }},
        {"NSString", [&] { return New<NSString>(source); }},
        {"bytes", [] { return New<NSString>(String::FromBytes("latin \xE9"), kLatin1); }},
        {"CreateWithString(String)", [] { return NSString::CreateWithString(String("another one")); }},
        {"CreateWithString(NSString)", [&] { return NSString::CreateWithString(New<NSString>(String("xyz!"))); }},
        {"joined", [&] { return source->Operator_Add(New<NSString>(String("!"))); }},
    };
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
    EXPECT_EQ(New<NSString>()->Length(), 0);
    EXPECT_EQ(NSString::Create()->Length(), 0);
    // An absent source is an error for the constructor, but the factory answers it with an absent
    // result.
    EXPECT_THROW(New<NSString>(Ref<NSString>()), framework::NilObjectException);
    EXPECT_TRUE(NSString::CreateWithString(Ref<NSString>()).IsNil());
}

TEST(NSStringTest, Encodings) {
    const std::vector<NSString::NSStringEncoding> encodings = NSString::AvailableStringEncodings();
    ASSERT_FALSE(encodings.empty());
    for (const NSString::NSStringEncoding e : encodings) {
        EXPECT_GT(e, 0);
        EXPECT_LT(e, int64_t{1} << 32);
        EXPECT_FALSE(NSString::LocalizedNameOfStringEncoding(e).IsEmpty()) << e;
    }
    EXPECT_NE(std::find(encodings.begin(), encodings.end(), kUTF8), encodings.end());
    const Ref<NSString> umlaut = New<NSString>(String("Ä"));
    EXPECT_FALSE(umlaut->CanBeConverted(kASCII));
    EXPECT_TRUE(umlaut->CanBeConverted(kUTF8));
    // U+00C4 takes the two bytes C3 84 in UTF-8 and one byte in Latin-1. The maximum length is an
    // upper bound, so it is checked with "at least".
    EXPECT_EQ(umlaut->LenB(kUTF8), 2u);
    EXPECT_EQ(umlaut->LenB(kLatin1), 1u);
    EXPECT_GE(umlaut->MaxLenB(kUTF8), 2u);
    EXPECT_NE(umlaut->FastestEncoding(), 0);
    EXPECT_NE(umlaut->SmallestEncoding(), 0);
    // The platform's hash may be wider than 32 bits; the wrapper keeps its low 32 bits.
    EXPECT_EQ(umlaut->Hash(), static_cast<uint32_t>(Send<NSUInteger>(umlaut->id(), "hash")));
}

TEST(NSStringTest, ValuesComparisonAndJoining) {
    EXPECT_EQ(New<NSString>(String("1.5"))->SingleValue(), 1.5);
    EXPECT_EQ(New<NSString>(String("-2.25"))->DoubleValue(), -2.25);
    // The number exceeds 2^32 = 4294967296, so a conversion that passed through 32 bits would fail
    // here.
    EXPECT_EQ(New<NSString>(String("12345678901"))->Int64Value(), 12345678901);
    EXPECT_EQ(New<NSString>(String("-42"))->IntegerValue(), -42);
    EXPECT_TRUE(New<NSString>(String("YES"))->BooleanValue());
    EXPECT_FALSE(New<NSString>(String("no"))->BooleanValue());

    const Ref<NSString> a = New<NSString>(String("a"));
    const Ref<NSString> b = New<NSString>(String("b"));
    EXPECT_EQ(a->Operator_Compare(b), -1);
    EXPECT_EQ(b->Operator_Compare(a), 1);
    EXPECT_EQ(a->Operator_Compare(New<NSString>(String("a"))), 0);
    // An absent right side compares by identity with Nil: an empty string
    // is not Nil, a wrapper of nil is.
    EXPECT_NE(New<NSString>(String(""))->Operator_Compare(Ref<NSString>()), 0);
    EXPECT_EQ(New<NSString>(nullptr, false)->Operator_Compare(Ref<NSString>()), 0);
    EXPECT_TRUE(a->IsEqual(New<NSString>(String("a"))));
    EXPECT_FALSE(a->IsEqual(New<NSString>(String("A"))));
    EXPECT_FALSE(a->IsEqual(Ref<NSString>()));
    EXPECT_EQ(a->Operator_Add(b)->StringValue().ToUTF8(), "ab");
    // Joining with nothing returns the left wrapper itself, which is why pointers are compared and
    // not texts.
    EXPECT_EQ(a->Operator_Add(Ref<NSString>()).Get(), a.Get());
    EXPECT_EQ(a->Operator_Add(New<NSString>(nullptr, false)).Get(), a.Get());
}

TEST(NSStringTest, PropertyListIsARawPointer) {
    const Ref<NSString> text = New<NSString>(String("{ a = 1; }"));
    void* list = text->PropertyList();
    // The result arrives untyped, so the test casts it to id before asking the object for its
    // class.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(Send<BOOL(Class)>(static_cast<id>(list), "isKindOfClass:", CachedClass<"NSDictionary">()));
}

TEST(NSStringTest, TheFactoryKnowsMutableStrings) {
    const id mutableString = Send<id>(CachedClass<"NSMutableString">(), "string");
    const Ref<Cocoa::NSObject> wrapper =
        Cocoa::NSObjectFromNSPtr(mutableString, false, false).ObjectValue<Cocoa::NSObject>();
    // The Ref is typed as the base class, so this shows that the factory picked the wrapper from
    // the object's runtime class.
    EXPECT_TRUE(wrapper.IsA<NSMutableString>());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
