// NSMutableString: how it is made from framework Strings, and its edits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/text/NSString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSMutableString;
using Cocoa::NSRange;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using framework::String;
using wrapperchecks::ExpectSoleReference;

namespace {

constexpr NSString::NSStringEncoding kUTF8 = 4;
constexpr NSString::NSStringEncoding kLatin1 = 5;

std::string TextOf(const Ref<NSMutableString>& m) { return m->StringValue().ToUTF8(); }

TEST(NSMutableStringTest, MadeFromStringsWhole) {
    const platform::objc::AutoreleasePool pool;
    // length counts UTF-16 units, not bytes or characters: "a" and U+1F600 are five bytes of UTF-8
    // but 1 + 2 = 3 units.
    struct Case {
        const char* what;
        String text;
        const char* utf8;
        int64_t length;
    };
    // In the Latin-1 row the text is two bytes when it goes in and three when read back as UTF-8,
    // so a mere copy of bytes would fail. The last literal is split in two because "\xFFb" would
    // be read as one longer escape.
    const std::vector<Case> cases = {
        {"empty", String(""), "", 0},
        {"U+1F600 last", String("a\xF0\x9F\x98\x80"), "a\xF0\x9F\x98\x80", 3},
        {"Latin-1", String("\xC3\x84x").ConvertEncoding(framework::Encodings::ISOLatin1), "\xC3\x84x", 2},
        // No encoding: read as UTF-8, not relabelled as UTF-16.
        {"plain bytes", String::FromBytes("abc"), "abc", 3},
        {"invalid UTF-8", String::FromBytes("a\xFF" "b"), "a?b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor and the factory must agree on each text.
        for (const Ref<NSMutableString>& m : {New<NSMutableString>(c.text), NSMutableString::CreateWithString(c.text)}) {
            EXPECT_EQ(TextOf(m), c.utf8);
            EXPECT_EQ(m->Length(), c.length);
        }
    }
    const Ref<NSMutableString> smile = New<NSMutableString>(String("\xF0\x9F\x98\x80"));
    // The expected value comes from an NSString of the same text, so both classes must give the
    // same answer for a position inside a surrogate pair.
    EXPECT_EQ(smile->Char(1), NSString(String("\xF0\x9F\x98\x80")).Char(1));
}

TEST(NSMutableStringTest, EveryConstructorAndFactoryHoldsOneReference) {
    const Ref<NSString> source = New<NSString>(String("source"));
    // make is a function and not a finished object because each row is built twice, once for its
    // text and once for its reference count.
    struct Case {
        const char* what;
        std::function<Ref<NSMutableString>()> make;
        const char* text;
    };
    // The braces in uint32_t{64} select the capacity constructor, which gives an empty text. In
    // the "bytes" row the single Latin-1 byte 0xE9 comes back as the two UTF-8 bytes of the same
    // letter.
    const std::vector<Case> cases = {
        {"empty", [] { return New<NSMutableString>(); }, ""},
        {"NSString", [&] { return New<NSMutableString>(source); }, "source"},
        {"String", [] { return New<NSMutableString>(String("text")); }, "text"},
        {"bytes", [] { return New<NSMutableString>(String::FromBytes("\xE9"), kLatin1); }, "\xC3\xA9"},
        {"capacity", [] { return New<NSMutableString>(uint32_t{64}); }, ""},
        {"Create", [] { return NSMutableString::Create(); }, ""},
        {"CreateWithCapacity(0)", [] { return NSMutableString::CreateWithCapacity(0); }, ""},
        {"CreateWithString(NSString)", [&] { return NSMutableString::CreateWithString(source); }, "source"},
        {"CreateWithString(String)", [] { return NSMutableString::CreateWithString(String("x")); }, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.make()), c.text) << c.what;
        // The new object is passed straight in, so no Ref in this test adds to its count.
        ExpectSoleReference(c.make(), c.what);
    }
    // Bytes that are not valid in the encoding: a wrapper of nil.
    EXPECT_EQ(New<NSMutableString>(String::FromBytes("\xFF"), kUTF8)->id(), nullptr);
    // The platform string is mutable.
    const Ref<NSMutableString> m = New<NSMutableString>(String("x"));
    // Asked of the object itself, with isKindOfClass: rather than an exact class comparison,
    // because the platform's strings are instances of concrete subclasses.
    EXPECT_TRUE(platform::objc::Send<BOOL(Class)>(m->id(), "isKindOfClass:",
                                                  platform::objc::CachedClass<"NSMutableString">()));
}

TEST(NSMutableStringTest, Edits) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableString> m = New<NSMutableString>(String("hello"));
    m->Append(String(" world"));
    EXPECT_EQ(TextOf(m), "hello world");
    m->Append(New<NSString>(String("!")));
    // A nil Ref, a wrapper of nil and an empty String all append nothing, so only the "!" above
    // shows up.
    m->Append(Ref<NSString>());
    m->Append(New<NSString>(nullptr, false));
    m->Append(String(""));
    EXPECT_EQ(TextOf(m), "hello world!");
    m->Insert(String(">"), 0);
    // Inserting at the length itself is allowed and appends: the text has 13 units at this point
    // and the index is 13.
    m->Insert(String("<"), static_cast<uint32_t>(m->Length()));
    EXPECT_EQ(TextOf(m), ">hello world!<");
    m->Delete(NSRange{0, 1});
    // An empty range inside the text deletes nothing.
    m->Delete(NSRange{3, 0});
    EXPECT_EQ(TextOf(m), "hello world!<");
    // The replacement may differ in length from its range: five units give way to three and the
    // rest moves up, 13 units to 11.
    m->Replace(NSRange{0, 5}, String("bye"));
    EXPECT_EQ(TextOf(m), "bye world!<");
    // Another wrapper of the same object sees the edits.
    const Ref<NSString> same = New<NSString>(m->id(), false);
    EXPECT_EQ(same->StringValue().ToUTF8(), "bye world!<");
}

TEST(NSMutableStringTest, EditsOutsideTheTextChangeNothing) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableString> m = New<NSMutableString>(String("abc"));
    // For three units, 3 is the last valid insertion point and 4 is refused.
    EXPECT_THROW(m->Insert(String("x"), 4), framework::OutOfBoundsException);
    // In turn: a range that starts inside but ends at 4, an empty range that starts past the end,
    // a negative start and a negative length. Being empty does not excuse a start outside the
    // text.
    for (const NSRange r : {NSRange{2, 2}, NSRange{4, 0}, NSRange{-1, 1}, NSRange{0, -1}}) {
        EXPECT_THROW(m->Delete(r), framework::OutOfBoundsException);
        EXPECT_THROW(m->Replace(r, String("x")), framework::OutOfBoundsException);
    }
    // Checked after all the refused edits, so none of them may have changed part of the text
    // before raising.
    EXPECT_EQ(TextOf(m), "abc");
    EXPECT_THROW(Ref<NSMutableString>()->Append(String("x")), framework::NilObjectException);
}

TEST(NSMutableStringTest, AddingAppendsInPlace) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableString> m = New<NSMutableString>(String("ab"));
    const Ref<NSString> joined = m->Operator_Add(New<NSString>(String("c")));
    // The result is the very same wrapper, not just another one on the same platform object:
    // adding edits the receiver, unlike a + that makes a new string.
    EXPECT_EQ(joined.Get(), m.Get());
    EXPECT_EQ(TextOf(m), "abc");
    // Adding nil changes nothing and still returns the receiver.
    EXPECT_EQ(m->Operator_Add(Ref<NSString>()).Get(), m.Get());
    EXPECT_EQ(TextOf(m), "abc");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
