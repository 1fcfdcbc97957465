#include "cocoa/system/NSURL.h"

#include <gtest/gtest.h>

#include "corefoundation/CFURL.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/AutoreleasePool.h"

using Cocoa::NSURL;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

class NSURLTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

// The CFURL of the same object.
Ref<CoreFoundation::CFURL> AsCF(const Ref<NSURL>& url) {
    return New<CoreFoundation::CFURL>(CoreFoundation::CFTypeRef{url->id()}, false);
}

struct Resolution {
    const char* reference;
    const char* expected;
};

// RFC 3986 §5.4.1 and §5.4.2, against "http://a/b/c/d;p?q".
constexpr Resolution kRFC3986Examples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

TEST_F(NSURLTest, ResolvesTheRFC3986ExamplesAsItsCFURLDoes) {
    const auto base = NSURL::CreateWithString("http://a/b/c/d;p?q");
    ASSERT_FALSE(base.IsNil());
    for (const auto& example : kRFC3986Examples) {
        SCOPED_TRACE(example.reference);
        // "" alone is refused, but on a base it is the base.
        const auto url = New<NSURL>(String(example.reference), base);
        ASSERT_NE(url->id(), nullptr);
        EXPECT_EQ(url->absoluteString(), String(example.expected));
        EXPECT_EQ(url->RelativeString(), String(example.reference));
        EXPECT_EQ(AsCF(url)->StringValue(), String(example.expected));
        EXPECT_EQ(AsCF(url)->RelativeURL(), String(example.reference));
        const auto created = NSURL::Create(example.reference, base);
        ASSERT_FALSE(created.IsNil());
        EXPECT_EQ(created->absoluteString(), String(example.expected));
    }
}

TEST_F(NSURLTest, RefusedStringsMakeNoURL) {
    for (const char* text : {"a b", "%zz", "", "http://h:99999/", "http://h:65536/", "http://h:8o/", "http://[::1/",
                             "http://h/\xC3\xBC", "1abc:x", "http://h/a#b#c"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(NSURL::CreateWithString(text).IsNil());
        EXPECT_TRUE(NSURL::Create(text, nullptr).IsNil());
        const auto wrapper = New<NSURL>(String(text));
        EXPECT_EQ(wrapper->id(), nullptr);
        EXPECT_TRUE(wrapper->Item().IsNil());
        EXPECT_TRUE(New<CoreFoundation::CFURL>(String(text))->IsEmpty() || String(text).IsEmpty());
    }
    // The largest port is a URL.
    EXPECT_EQ(NSURL::CreateWithString("http://h:65535/")->Port(), 65535);
}

}  // namespace
