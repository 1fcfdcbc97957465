// NSAttributedString: how it is made, what it answers, and its key rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/text/NSAttributedString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSAttributedString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

std::string PlatformText(::id attributed) {
    return platform::objc::StringToUTF8(Send<::id>(attributed, "string"));
}

TEST(NSAttributedStringTest, MadeFromAStringWithoutAttributes) {
    struct Case {
        const char* what;
        String text;
        const char* utf8;
        NSUInteger length;
    };
    const std::vector<Case> cases = {
        {"empty", String(""), "", 0},
        {"plain", String("5 apples"), "5 apples", 8},
        {"past U+FFFF", String("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"Latin-1", String("\xC3\x84x").ConvertEncoding(framework::Encodings::ISOLatin1), "\xC3\x84x", 2},
        {"invalid UTF-8", String::FromBytes("a\xFF" "b"), "a?b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::objc::AutoreleasePool pool;
        const Ref<NSAttributedString> s = New<NSAttributedString>(c.text);
        ASSERT_NE(s->id(), nullptr);
        EXPECT_EQ(PlatformText(s->id()), c.utf8);
        EXPECT_EQ(Send<NSUInteger>(s->id(), "length"), c.length);
        EXPECT_TRUE(Send<BOOL(Class)>(s->id(), "isKindOfClass:", platform::objc::CachedClass<"NSAttributedString">()));
    }
    ExpectSoleReference(New<NSAttributedString>(String("one")), "String constructor");
}

}  // namespace
