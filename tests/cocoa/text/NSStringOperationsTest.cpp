// NSString's operations: GNUstep, sent raw on the same objects, is the
// oracle for what passes through; the tests check what the wrappers add.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/text/NSCharacterSet.h"
#include "cocoa/text/NSString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSCharacterSet;
using Cocoa::NSLocale;
using Cocoa::NSMutableString;
using Cocoa::NSRange;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::StringToUTF8;
using wrapperchecks::ExpectSoleReference;

namespace {

constexpr NSString::NSStringEncoding kASCII = 1;
constexpr NSString::NSStringEncoding kUTF8 = 4;

Ref<NSString> S(const char* utf8) { return New<NSString>(String(utf8)); }
// Converts a raw platform string without going through the NSString wrapper, so expected values do
// not depend on the code under test.
std::string Text(::id string) { return StringToUTF8(string); }
// Walks a platform array by raw sends and gives the same type as the overload below, so a wrapped
// result and the platform's own can be compared directly.
std::vector<std::string> Texts(::id array) {
    std::vector<std::string> out;
    const NSUInteger n = Send<NSUInteger>(array, "count");
    for (NSUInteger i = 0; i < n; ++i) out.push_back(Text(Send<::id(NSUInteger)>(array, "objectAtIndex:", i)));
    return out;
}
std::vector<std::string> Texts(const std::vector<String>& strings) {
    std::vector<std::string> out;
    for (const String& s : strings) out.push_back(s.ToUTF8());
    return out;
}

// The pool is a member and so outlives the locals of each test body; it drains once their Refs are
// gone. Reference counts are checked at the end in a suite without this fixture.
class NSStringOperationsTest : public ::testing::Test {
protected:
    platform::objc::AutoreleasePool pool_;
};

TEST_F(NSStringOperationsTest, PathsAnswerAsThePlatform) {
    // Pairs a wrapper member with the selector whose raw answer it must match. The member gets the
    // wrapper by reference, and each lambda returns a String so that one loop can handle them all.
    struct Case {
        const char* selector;
        std::function<String(NSString&)> member;
    };
    const std::vector<Case> cases = {
        {"stringByAbbreviatingWithTildeInPath", [](NSString& s) { return s.AbbreviatedPath(); }},
        {"stringByExpandingTildeInPath", [](NSString& s) { return s.ExpandedPath(); }},
        {"lastPathComponent", [](NSString& s) { return s.LastPathComponent(); }},
        {"stringByDeletingPathExtension", [](NSString& s) { return s.RemoveExtension(); }},
        {"stringByResolvingSymlinksInPath", [](NSString& s) { return s.ResolvePath(); }},
        {"stringByStandardizingPath", [](NSString& s) { return s.StandardizePath(); }},
        {"pathExtension", [](NSString& s) { return s.pathExtension()->StringValue(); }},
    };
    // Covers a double extension, a tilde, a trailing slash, an empty path, the root alone and a
    // name beyond ASCII.
    for (const char* path : {"/usr/lib/../bin/tool.tar.gz", "~/notes.txt", "relative/dir/", "", "/", "caf\xC3\xA9.txt"}) {
        const Ref<NSString> s = S(path);
        for (const Case& c : cases) {
            EXPECT_EQ(c.member(*s).ToUTF8(), Text(Send<::id>(s->id(), c.selector))) << c.selector << " " << path;
        }
        // BOOL is an integer type on some platforms, so it is compared with NO to get a real bool.
        EXPECT_EQ(s->AbsolutePath(), Send<BOOL>(s->id(), "isAbsolutePath") != NO) << path;
        EXPECT_EQ(Texts(s->PathComponents()), Texts(Send<::id>(s->id(), "pathComponents"))) << path;
        EXPECT_EQ(s->AppendPathComponent("x y").ToUTF8(),
                  Text(Send<::id(::id)>(s->id(), "stringByAppendingPathComponent:", S("x y")->id())));
        // The platform returns a C string that it owns; std::string copies it within the
        // statement.
        EXPECT_EQ(s->FileSystemRepresentation().ToUTF8(),
                  std::string(Send<const char*>(s->id(), "fileSystemRepresentation")));
    }
    // These two have fixed answers and do not ask the platform. A path without an extension gives
    // a wrapper of an empty text, not Nil.
    EXPECT_EQ(S("/a/b")->AppendPathExtension("txt").ToUTF8(), "/a/b.txt");
    EXPECT_EQ(S("/a/b")->pathExtension()->StringValue().ToUTF8(), "");
}

TEST_F(NSStringOperationsTest, ComparisonsAnswerAsThePlatform) {
    // Covers both orders, equality, case, an empty side, an accent and numbers within text, where
    // "10" sorts before "2" unless digits are read as a number.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"a", "b"}, {"b", "a"}, {"abc", "abc"}, {"ABC", "abc"}, {"", "a"}, {"\xC3\xA9", "e"}, {"file2", "file10"}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        const Ref<NSString> x = S(a);
        const Ref<NSString> y = S(b);
        const ::id o = y->id();
        EXPECT_EQ(x->Compare(y), Send<NSInteger(::id)>(x->id(), "compare:", o));
        // Options are bit flags: 129 is 128 + 1, which ignores accents and case together.
        for (const uint32_t options : {0u, 1u, 2u, 64u, 129u}) {
            EXPECT_EQ(x->Compare(y, options), (Send<NSInteger(::id, NSUInteger)>(x->id(), "compare:options:", o, options)));
        }
        EXPECT_EQ(x->CompareCaseInsensitive(y), Send<NSInteger(::id)>(x->id(), "caseInsensitiveCompare:", o));
        EXPECT_EQ(x->CompareLocalized(y), Send<NSInteger(::id)>(x->id(), "localizedCompare:", o));
        EXPECT_EQ(x->CompareLocalizedCaseInsensitive(y),
                  Send<NSInteger(::id)>(x->id(), "localizedCaseInsensitiveCompare:", o));
        EXPECT_EQ(x->CompareLocalizedStandard(y), Send<NSInteger(::id)>(x->id(), "localizedStandardCompare:", o));
        EXPECT_EQ(x->HasPrefix(y), Send<BOOL(::id)>(x->id(), "hasPrefix:", o) != NO);
        EXPECT_EQ(x->HasSuffix(y), Send<BOOL(::id)>(x->id(), "hasSuffix:", o) != NO);
    }
    // The ranged form compares the receiver's range; an absent locale is nil.
    const Ref<NSString> text = S("xxabcxx");
    // Start 2 and length 3 pick "abc" out of "xxabcxx", so the result is equality although the
    // whole texts differ.
    EXPECT_EQ(text->Compare(S("abc"), 0, NSRange{2, 3}, Ref<NSLocale>()), 0);
    // Option 1 ignores case. The locale is given as a wrapper of nil here and as a nil Ref above,
    // and both must act as no locale.
    EXPECT_EQ(text->Compare(S("ABC"), 1, NSRange{2, 3}, New<NSLocale>(nullptr, false)), 0);
    // A plain comparison would put "file10" first, because '1' sorts before '2'. Here 2 is less
    // than 10, so the answer is -1.
    EXPECT_EQ(S("file2")->CompareLocalizedStandard(S("file10")), -1);
    EXPECT_EQ(S("\xEF\xBC\xA1")->Compare(S("A"), 256), 0);  // full-width A
}

TEST_F(NSStringOperationsTest, AbsentRequiredArgumentsRaiseBeforeAnySend) {
    const Ref<NSString> s = S("abc");
    const Ref<NSString> ofNil = New<NSString>(nullptr, false);
    // Each entry calls one member with the absent argument it is handed. The two Instr entries
    // ignore that argument and build an absent character set themselves, one a nil Ref and one a
    // wrapper of nil.
    const std::vector<std::function<void(const Ref<NSString>&)>> members = {
        [&](const Ref<NSString>& a) { s->Compare(a); },
        [&](const Ref<NSString>& a) { s->Compare(a, 1); },
        [&](const Ref<NSString>& a) { s->Compare(a, 1, NSRange{0, 1}, Ref<NSLocale>()); },
        [&](const Ref<NSString>& a) { s->CompareCaseInsensitive(a); },
        [&](const Ref<NSString>& a) { s->CompareLocalized(a); },
        [&](const Ref<NSString>& a) { s->CompareLocalizedCaseInsensitive(a); },
        [&](const Ref<NSString>& a) { s->CompareLocalizedStandard(a); },
        [&](const Ref<NSString>& a) { s->HasPrefix(a); },
        [&](const Ref<NSString>& a) { s->HasSuffix(a); },
        [&](const Ref<NSString>&) { s->Instr(Ref<NSCharacterSet>()); },
        [&](const Ref<NSString>&) { s->Instr(New<NSCharacterSet>(nullptr, false), 0); },
        [&](const Ref<NSString>& a) { New<NSMutableString>(a); },
        [&](const Ref<NSString>& a) { NSMutableString::CreateWithString(a); },
    };
    // Both forms of absence have to raise the same exception. The index in the message tells which
    // member failed.
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_THROW(members[i](Ref<NSString>()), framework::NilObjectException) << i;
        EXPECT_THROW(members[i](ofNil), framework::NilObjectException) << i;
    }
    EXPECT_THROW(Ref<NSString>()->Compare(s), framework::NilObjectException);
}

TEST_F(NSStringOperationsTest, SearchGivesLocationsInUTF16Units) {
    // U+1F600 takes two UTF-16 units, so abc starts at 2 and ABC at 5. The literal is split
    // because the letters a, b and c would otherwise be read as part of the hex escape.
    const Ref<NSString> s = S("\xF0\x9F\x98\x80" "abcABC");  // U+1F600 then abcABC
    EXPECT_EQ(s->Instr("abc"), 2u);
    EXPECT_EQ(s->Instr("ABC"), 5u);
    // With case ignored the first match is the lowercase abc, so the answer moves from 5 to 2.
    EXPECT_EQ(s->Instr("ABC", 1), 2u);
    // No match is the largest 32-bit unsigned value and not 0, which is a real match at the start,
    // as the next line shows.
    EXPECT_EQ(s->Instr("xyz"), 4294967295u);
    EXPECT_EQ(S("abc")->Instr("a"), 0u);
    // Option 128 ignores accents; without it, as on the next line, the same search finds nothing.
    EXPECT_EQ(S("caf\xC3\xA9")->Instr("cafe", 128), 0u);
    EXPECT_EQ(S("caf\xC3\xA9")->Instr("cafe"), 4294967295u);
    const Ref<NSCharacterSet> digits = NSCharacterSet::DecimalDigitCharacterSet();
    for (const char* text : {"ab12", "none", "9", ""}) {
        const Ref<NSString> t = S(text);
        // Option 4 searches backwards, so in "ab12" the digit found is the one at 3 instead of the
        // one at 2.
        for (const uint32_t options : {0u, 4u}) {
            const NSRange expected =
                Send<NSRange(::id, NSUInteger)>(t->id(), "rangeOfCharacterFromSet:options:", digits->id(), options);
            // With a character set the whole range comes back, so both fields are compared. "none"
            // and the empty text check that the platform's not-found range passes through
            // unchanged.
            const NSRange got = t->Instr(digits, options);
            EXPECT_EQ(got.location, expected.location) << text;
            EXPECT_EQ(got.length, expected.length) << text;
        }
        EXPECT_EQ(t->Instr(digits).location, Send<NSRange(::id)>(t->id(), "rangeOfCharacterFromSet:", digits->id()).location);
    }
}

TEST_F(NSStringOperationsTest, PiecesAndTheirBounds) {
    const Ref<NSString> s = S("hello world");
    EXPECT_EQ(s->Left(5)->StringValue().ToUTF8(), "hello");
    // Bounds include the end: Left(11) is the whole text and Mid(11) an empty one, while 12 raises
    // for both.
    EXPECT_EQ(s->Left(11)->StringValue().ToUTF8(), "hello world");
    EXPECT_EQ(s->Mid(6)->StringValue().ToUTF8(), "world");
    EXPECT_EQ(s->Mid(11)->StringValue().ToUTF8(), "");
    // Units 4 to 6 are the "o", the space and the "w".
    EXPECT_EQ(s->Mid(NSRange{4, 3})->StringValue().ToUTF8(), "o w");
    EXPECT_THROW(s->Left(12), framework::OutOfBoundsException);
    EXPECT_THROW(s->Mid(12), framework::OutOfBoundsException);
    // The text has 11 units. The first range starts inside but ends at 12, the second is empty but
    // starts past the end, and the others are negative. Three members that take a range have to
    // refuse them all alike.
    for (const NSRange r : {NSRange{10, 2}, NSRange{12, 0}, NSRange{-1, 1}, NSRange{0, -1}}) {
        EXPECT_THROW(s->Mid(r), framework::OutOfBoundsException);
        EXPECT_THROW(s->ReplaceAll("o", "0", 0, r), framework::OutOfBoundsException);
        EXPECT_THROW(s->Compare(s, 0, r, Ref<NSLocale>()), framework::OutOfBoundsException);
    }
    const Ref<NSCharacterSet> space = NSCharacterSet::WhitespaceCharacterSet();
    EXPECT_EQ(S("  padded \t")->Trim(space)->StringValue().ToUTF8(), "padded");
    // Trimming with an absent set gives Nil and does not raise, unlike Instr with an absent set.
    EXPECT_TRUE(s->Trim(Ref<NSCharacterSet>()).IsNil());
    EXPECT_TRUE(s->Trim(New<NSCharacterSet>(nullptr, false)).IsNil());
}

TEST_F(NSStringOperationsTest, NilAnswersGiveNilOrAWrapperOfNil) {
    // A wrapper of nil: every send answers nil.
    const Ref<NSString> none = New<NSString>(nullptr, false);
    // A start or count of 0 passes the bounds check even on a wrapper of nil, so these calls get
    // as far as the platform's nil answer.
    EXPECT_TRUE(none->Left(0).IsNil());
    EXPECT_TRUE(none->Mid(0).IsNil());
    EXPECT_TRUE(none->Mid(NSRange{0, 0}).IsNil());
    EXPECT_TRUE(none->Trim(NSCharacterSet::WhitespaceCharacterSet()).IsNil());
    for (const Ref<NSString>& made : {none->pathExtension(), none->decomposedStringWithCanonicalMapping(),
                                      none->precomposedStringWithCompatibilityMapping()}) {
        // These members return a wrapper even for a nil answer, so a caller has to look at id()
        // and not at IsNil(). Left, Mid and Trim above return Nil instead.
        ASSERT_FALSE(made.IsNil());
        EXPECT_EQ(made->id(), nullptr);
    }
    EXPECT_TRUE(none->PathComponents().empty());
    EXPECT_TRUE(none->Split(",").empty());
}

TEST_F(NSStringOperationsTest, ReplacementsAndSplits) {
    const Ref<NSString> s = S("a-b--c caf\xC3\xA9");
    EXPECT_EQ(s->ReplaceAll("-", "+").ToUTF8(), "a+b++c caf\xC3\xA9");
    // Units 0 to 2 are "a-b", so only the first dash is removed and the double dash stays.
    EXPECT_EQ(s->ReplaceAll("-", "", 0, NSRange{0, 3}).ToUTF8(), "ab--c caf\xC3\xA9");
    // The length 11 is in UTF-16 units and covers the whole text, though its UTF-8 form has 12
    // bytes. Ignoring case and accents lets CAFE match the accented word.
    EXPECT_EQ(s->ReplaceAll("CAFE", "tea", 129, NSRange{0, 11}).ToUTF8(), "a-b--c tea");
    EXPECT_EQ(Texts(s->Split("-")), Texts(Send<::id(::id)>(s->id(), "componentsSeparatedByString:", S("-")->id())));
    const Ref<NSCharacterSet> separators = NSCharacterSet::PunctuationCharacterSet();
    EXPECT_EQ(Texts(s->Split(separators)),
              Texts(Send<::id(::id)>(s->id(), "componentsSeparatedByCharactersInSet:", separators->id())));
    // An empty text splits into one empty piece; a wrapper of nil or an absent separator set gives
    // no pieces at all.
    EXPECT_EQ(Texts(S("")->Split(",")), std::vector<std::string>{""});
    EXPECT_TRUE(s->Split(Ref<NSCharacterSet>()).empty());
    EXPECT_TRUE(s->Split(New<NSCharacterSet>(nullptr, false)).empty());
}

TEST_F(NSStringOperationsTest, URLEscapesAndBadEscapes) {
    const Ref<NSString> s = S("a b/\xC3\xA9?");
    const std::string escaped = s->EscapedURL(kUTF8).ToUTF8();
    // The raw send takes the encoding as a plain unsigned 4, the value of kUTF8.
    EXPECT_EQ(escaped, Text(Send<::id(unsigned)>(s->id(), "stringByAddingPercentEscapesUsingEncoding:", 4u)));
    EXPECT_EQ(S(escaped.c_str())->UnescapedURL(kUTF8).ToUTF8(), "a b/\xC3\xA9?");
    // Escapes that do not decode, text the encoding cannot hold: an error,
    // not an empty text.
    EXPECT_THROW(S("a%ff")->UnescapedURL(kUTF8), framework::UnsupportedFormatException);
    EXPECT_THROW(S("\xC3\xA9")->EscapedURL(kASCII), framework::UnsupportedFormatException);
}

TEST_F(NSStringOperationsTest, NormalFormsAlwaysGiveAWrapper) {
    const Ref<NSString> s = S("e\xCC\x81 \xEF\xAC\x81");  // e + combining acute, the fi ligature
    // The selector serves both as the raw message whose answer is expected and as the label of a
    // failure.
    struct Case {
        const char* selector;
        std::function<Ref<NSString>(NSString&)> member;
    };
    const std::vector<Case> cases = {
        {"decomposedStringWithCanonicalMapping", [](NSString& x) { return x.decomposedStringWithCanonicalMapping(); }},
        {"decomposedStringWithCompatibilityMapping",
         [](NSString& x) { return x.decomposedStringWithCompatibilityMapping(); }},
        {"precomposedStringWithCanonicalMapping", [](NSString& x) { return x.precomposedStringWithCanonicalMapping(); }},
        {"precomposedStringWithCompatibilityMapping",
         [](NSString& x) { return x.precomposedStringWithCompatibilityMapping(); }},
    };
    for (const Case& c : cases) {
        const Ref<NSString> r = c.member(*s);
        ASSERT_FALSE(r.IsNil()) << c.selector;
        EXPECT_EQ(r->StringValue().ToUTF8(), Text(Send<::id>(s->id(), c.selector))) << c.selector;
    }
    // The compatibility form joins the e and its accent into one letter and also splits the
    // ligature into f and i.
    EXPECT_EQ(s->precomposedStringWithCompatibilityMapping()->StringValue().ToUTF8(), "\xC3\xA9 fi");
}

TEST_F(NSStringOperationsTest, ArgumentsWithoutEncodingOrInvalidBytes) {
    // Plain bytes are read as UTF-8; invalid bytes become "?" rather than a
    // nil argument.
    const Ref<NSString> s = S("a?b caf\xC3\xA9");
    // "caf" starts at unit 4, after "a?b" and a space. Bytes read one by one as Latin-1 would not
    // match the accented letter.
    EXPECT_EQ(s->Instr(String::FromBytes("caf\xC3\xA9")), 4u);
    // The invalid byte is searched for as "?", so it finds the real question mark at 1.
    EXPECT_EQ(s->Instr(String::FromBytes("\xFF")), 1u);
    EXPECT_EQ(s->ReplaceAll(String::FromBytes("\xFF"), "!").ToUTF8(), "a!b caf\xC3\xA9");
    // A lone surrogate in a UTF-16 String.
    const char16_t lone[] = {u'x', 0xD800};
    const String utf16(std::string(reinterpret_cast<const char*>(lone), sizeof lone), framework::Encodings::UTF16);
    // Only the absence of an exception is checked; the position found is left open.
    EXPECT_NO_THROW(s->Instr(utf16));
}

// Outside any pool: each wrapped result holds the only reference.
TEST(NSStringOperationsOwnership, EachWrappedResultHoldsOneReference) {
    // The leading space and the trailing one give Trim something to remove, so its result is a
    // different text from the receiver's.
    const Ref<NSString> s = S(" hello.txt ");
    const Ref<NSCharacterSet> space = NSCharacterSet::WhitespaceCharacterSet();
    ExpectSoleReference(S("/a/b.c")->pathExtension(), "pathExtension");
    ExpectSoleReference(s->Left(3), "Left");
    ExpectSoleReference(s->Mid(NSRange{1, 3}), "Mid(range)");
    ExpectSoleReference(s->Mid(2), "Mid(start)");
    ExpectSoleReference(s->Trim(space), "Trim");
    // The inputs of these last two checks are ones that the mapping changes: two code points
    // become one here, and one becomes two below.
    ExpectSoleReference(S("e\xCC\x81")->precomposedStringWithCanonicalMapping(), "precomposed");
    ExpectSoleReference(S("\xC3\xA9")->decomposedStringWithCanonicalMapping(), "decomposed");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
