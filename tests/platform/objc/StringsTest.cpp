#include <string>
#include <vector>

#include "ObjcTestSupport.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

using namespace platform::objc;
using namespace objctest;

namespace {

using PlatformStrings = ObjcTest;

TEST_F(PlatformStrings, TextRoundTripsThroughThePlatform) {
    const std::vector<std::string> texts = {
        "",
        "plain",
        "caf\xC3\xA9 \xE2\x82\xAC",
        "beyond the basic plane: \xF0\x9F\x98\x80",
        std::string("embedded\0nul", 12),
        // GNUstep's UTF-8 reader takes a leading U+FEFF for a byte-order
        // mark; in text it is a character like any other.
        "\xEF\xBB\xBF" "x",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "x\xEF\xBB\xBF",
        "\xEF\xBB\xBF",
        "\xEF\xBF\xBE" "x",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const StrongId string = platform::objc::MakeString(text);
        ASSERT_TRUE(string);
        EXPECT_EQ(StringToUTF8(string.Get()), text);
    }
    EXPECT_EQ(Send<NSUInteger>(platform::objc::MakeString("\xF0\x9F\x98\x80").Get(), "length"), 2u);  // two UTF-16 units
}

// Units make a string of exactly those units: a leading U+FEFF or U+FFFE,
// which GNUstep's initWithCharacters:length: drops or takes for a swapped
// byte-order mark (it swapped every unit after it), included; in a mutable
// string too.
TEST_F(PlatformStrings, UnitsMakeAStringOfExactlyThoseUnits) {
    const std::vector<std::u16string> texts = {
        u"", u"x", u"\uFEFF", u"\uFEFFx", u"\uFEFF\uFEFFx\uFEFF", u"\uFFFEx", u"\uFFFE", u"a\uFEFFb", u"\U0001F600",
        std::u16string(u"\uFEFF\0x", 3),
    };
    for (const auto& text : texts) {
        for (const Class cls : {CachedClass<"NSString">(), CachedClass<"NSMutableString">()}) {
            SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
            const StrongId string = StrongId::Adopt(NewStringOfUnits(cls, text.data(), text.size()));
            ASSERT_TRUE(string);
            EXPECT_EQ(Send<BOOL(Class)>(string.Get(), "isKindOfClass:", cls), YES);
            const NSUInteger length = Send<NSUInteger>(string.Get(), "length");
            std::u16string units(length, u'\0');
            for (NSUInteger i = 0; i < length; ++i) units[i] = Send<char16_t(NSUInteger)>(string.Get(), "characterAtIndex:", i);
            EXPECT_EQ(units, text);
        }
    }
    EXPECT_EQ(StringToUTF8(platform::objc::MakeString(std::u16string_view(u"\uFEFFx")).Get()), "\xEF\xBB\xBF" "x");
    // For readers of units that take a leading mark off: one more before a
    // text that leads with one, none before another.
    const StrongId plain = platform::objc::MakeString("x");
    EXPECT_EQ(WithMarkForUnitReaders(plain.Get()).Get(), plain.Get());
    EXPECT_EQ(StringToUTF8(WithMarkForUnitReaders(platform::objc::MakeString("\xEF\xBF\xBE" "x").Get()).Get()),
              "\xEF\xBB\xBF\xEF\xBF\xBE" "x");
}

TEST_F(PlatformStrings, InvalidUTF8AndNil) {
    EXPECT_FALSE(platform::objc::MakeString("\xFF\xFE broken"));
    EXPECT_FALSE(platform::objc::MakeString("\xEF\xBB\xBF\xFF broken"));
    EXPECT_EQ(StringToUTF8(nullptr), "");
    // Half of a surrogate pair comes back as U+FFFD.
    id pair = objctest::MakeString("a\xF0\x9F\x98\x80");
    id half = Send<id(NSUInteger)>(pair, "substringToIndex:", 2);
    ASSERT_EQ(Send<NSUInteger>(half, "length"), 2u);
    EXPECT_EQ(StringToUTF8(half), "a\xEF\xBF\xBD");
}

TEST_F(PlatformStrings, StrongIdHoldsExactlyOneReference) {
    id object = Send<id>(CachedClass<"NSMutableArray">(), "new");
    ASSERT_EQ(RetainCount(object), 1u);
    {
        StrongId adopted = StrongId::Adopt(object);
        EXPECT_EQ(RetainCount(object), 1u);
        {
            StrongId retained = StrongId::Retain(object);
            StrongId copy = retained;
            EXPECT_EQ(RetainCount(object), 3u);
            StrongId moved = std::move(copy);
            EXPECT_FALSE(copy);
            EXPECT_EQ(RetainCount(object), 3u);
            moved.Reset();
            EXPECT_EQ(RetainCount(object), 2u);
        }
        EXPECT_EQ(RetainCount(object), 1u);
        Send<id>(object, "retain");
        id detached = adopted.Detach();
        EXPECT_EQ(detached, object);
    }
    EXPECT_EQ(RetainCount(object), 2u);
    Send<void>(object, "release");
    Send<void>(object, "release");
    EXPECT_FALSE(StrongId::Retain(nullptr));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
