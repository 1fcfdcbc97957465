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
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const StrongId string = platform::objc::MakeString(text);
        ASSERT_TRUE(string);
        EXPECT_EQ(StringToUTF8(string.Get()), text);
    }
    EXPECT_EQ(Send<NSUInteger>(platform::objc::MakeString("\xF0\x9F\x98\x80").Get(), "length"), 2u);  // two UTF-16 units
}

TEST_F(PlatformStrings, InvalidUTF8AndNil) {
    EXPECT_FALSE(platform::objc::MakeString("\xFF\xFE broken"));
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
