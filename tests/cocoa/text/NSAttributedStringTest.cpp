// NSAttributedString: how it is made, what it answers, and its key rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "cocoa/text/NSString.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFString.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSAttributedString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Exercises the wrappers for attributed strings, immutable and mutable, and checks many results by
// sending messages straight to the platform object, so that a wrapper does not merely confirm
// itself. Small helpers build attribute dictionaries and read single attributes back as text.
// Tables of cases cover construction, range checks and value conversion, while longer tests follow
// one string through a series of edits or queries. Objects the platform returns autoreleased need
// a pool that outlives their use, so several tests and helpers open one first. The last test swaps
// an object's class for a recording subclass, which writes to a shared log that must be set
// beforehand.
std::string PlatformText(::id attributed) {
    return platform::objc::StringToUTF8(Send<::id>(attributed, "string"));
}

TEST(NSAttributedStringTest, MadeFromAStringWithoutAttributes) {
    struct Case {
        const char* what;
        String text;
        const char* utf8;
        // Counts UTF-16 units, not bytes or characters. In the "past U+FFFF" row, sequences of 2,
        // 3 and 4 bytes take 1 + 1 + 2 = 4 units.
        NSUInteger length;
    };
    // The Latin-1 row shows that the text's own encoding is honoured. The byte FF cannot occur in
    // UTF-8 and becomes one "?", hence "a?b" with length 3. That literal is split because "b" is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    const std::vector<Case> cases = {
        {"empty", String(""), "", 0},
        {"plain", String("5 apples"), "5 apples", 8},
        {"past U+FFFF", String("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"Latin-1", String("\xC3\x84x").ConvertEncoding(framework::Encodings::ISOLatin1), "\xC3\x84x", 2},
        {"invalid UTF-8", String::FromBytes("a\xFF" "b"), "a?b", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One pool per case, declared before the wrapper so that the wrapper lets go of its object
        // first.
        const platform::objc::AutoreleasePool pool;
        const Ref<NSAttributedString> s = New<NSAttributedString>(c.text);
        // Stops here on null, because the checks below send messages to this object and mean
        // nothing without one.
        ASSERT_NE(s->id(), nullptr);
        EXPECT_EQ(PlatformText(s->id()), c.utf8);
        EXPECT_EQ(Send<NSUInteger>(s->id(), "length"), c.length);
        // Asks for the kind, not the exact class: Foundation's string classes are clusters, and
        // the object may belong to a private subclass.
        EXPECT_TRUE(Send<BOOL(Class)>(s->id(), "isKindOfClass:", platform::objc::CachedClass<"NSAttributedString">()));
    }
    ExpectSoleReference(New<NSAttributedString>(String("one")), "String constructor");
}

}  // namespace

namespace {

using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSError;
using Cocoa::NSMutableAttributedString;
using Cocoa::NSNumber;
using Cocoa::NSObject;
using Cocoa::NSRange;
using framework::Variant;
using platform::objc::CachedClass;
using wrapperchecks::ExpectNilObject;
using wrapperchecks::PlatformString;
using wrapperchecks::RetainCount;

// A dictionary of one text key and value, held by the caller's pool.
::id OneAttribute(const char* key, ::id value) {
    // The message takes the value before the key, the reverse of this helper's own parameters.
    return Send<::id(::id, ::id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", value,
                                  PlatformString(key));
}

// The platform dictionary is autoreleased into a pool that ends with this function, so the
// returned wrapper has to hold a reference of its own.
Ref<NSDictionary> Attributes(const char* key, const char* value) {
    const platform::objc::AutoreleasePool pool;
    return New<NSDictionary>(OneAttribute(key, PlatformString(value)), false);
}

// The platform's value under `key` at `index`, as text ("" for none).
std::string ValueAt(const Ref<NSAttributedString>& s, const char* key, NSUInteger index) {
    // The index must lie inside the text, because this message goes to the platform directly,
    // without the wrapper's range check. The null means that the effective range is not wanted.
    const ::id value = Send<::id(::id, NSUInteger, NSRange*)>(s->id(), "attribute:atIndex:effectiveRange:",
                                                              PlatformString(key), index, nullptr);
    // Uses the description because values may be numbers or NSNull as well as strings; the number
    // 2.5 reads as "2.5".
    return value == nullptr ? "" : platform::objc::StringToUTF8(Send<::id>(value, "description"));
}

bool IsKind(::id object, Class cls) { return Send<BOOL(Class)>(object, "isKindOfClass:", cls) != NO; }

// Each row runs twice: once to check content and mutability, and once to count the references of a
// new object.
TEST(NSAttributedStringTest, EveryConstructorMakesItsClassAndHoldsOneReference) {
    // The copy rows capture this by reference, so it has to outlive the table.
    const Ref<NSAttributedString> source = New<NSAttributedString>(String("source"), Attributes("k", "v"));
    struct Case {
        const char* what;
        // A factory instead of a finished object, so that each call makes a new one at the point
        // where it is needed.
        std::function<Ref<NSAttributedString>()> make;
        bool isMutable;
        const char* text;
        // Empty where the constructor takes no attributes.
        const char* valueOfK;
    };
    const std::vector<Case> cases = {
        {"string", [] { return New<NSAttributedString>(String("abc")); }, false, "abc", ""},
        {"string and attributes", [] { return New<NSAttributedString>(String("abc"), Attributes("k", "v")); }, false,
         "abc", "v"},
        {"copy", [&] { return New<NSAttributedString>(source); }, false, "source", "v"},
        {"reader of a string", [] { return NSAttributedString::CreateFromString_NoAttributes(String("x")); }, false,
         "x", ""},
        {"reader with attributes",
         [] { return NSAttributedString::CreateFromString_WithAttributes(String("x"), Attributes("k", "w")); }, false,
         "x", "w"},
        {"mutable, empty", [] { return Ref<NSAttributedString>(New<NSMutableAttributedString>()); }, true, "", ""},
        {"mutable string", [] { return Ref<NSAttributedString>(New<NSMutableAttributedString>(String("abc"))); },
         true, "abc", ""},
        {"mutable with attributes",
         [] {
             // Converted to the base Ref so that mutable and immutable rows fit one table. What is
             // really mutable is then asked of the platform object, not read from the wrapper's
             // type.
             return Ref<NSAttributedString>(New<NSMutableAttributedString>(String("abc"), Attributes("k", "v")));
         },
         true, "abc", "v"},
        {"mutable copy", [&] { return Ref<NSAttributedString>(New<NSMutableAttributedString>(source)); }, true,
         "source", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block ends this pool before the reference count below is taken.
            const platform::objc::AutoreleasePool pool;
            const Ref<NSAttributedString> s = c.make();
            EXPECT_EQ(s->StringValue().ToUTF8(), c.text);
            // An empty text has no index 0, so the "mutable, empty" row must skip the lookup.
            if (s->Length() > 0) {
                EXPECT_EQ(ValueAt(s, "k", 0), c.valueOfK);
            }
            // Checked in both directions: the immutable constructors must not hand out a mutable
            // object either.
            EXPECT_EQ(IsKind(s->id(), CachedClass<"NSMutableAttributedString">()), c.isMutable);
        }
        // Counts on a fresh object, which the reads above have not touched.
        ExpectSoleReference(c.make(), c.what);
    }
    // Only a bare pointer is passed, so the wrapper class has to be found from the object's
    // runtime class. The temporary that owns the object lives until the end of this full
    // expression, which keeps the pointer valid during the conversion.
    const Ref<Cocoa::NSObject> plain = Cocoa::NSObjectFromNSPtr(New<NSMutableAttributedString>()->id(), false, false)
                                           .ObjectValue<NSObject>();
    EXPECT_TRUE(plain.IsA<NSMutableAttributedString>());
    EXPECT_TRUE(Cocoa::NSObjectFromNSPtr(source->id(), false, false).ObjectValue<NSObject>().IsA<NSAttributedString>());
}

TEST(NSAttributedStringTest, RequiredArgumentsRaiseBeforeAnythingIsMade) {
    // A typed nil Ref, so that the calls below still select the overloads that take a dictionary.
    const Ref<NSDictionary> none;
    ExpectNilObject([&] { New<NSAttributedString>(String("x"), none); }, "");
    ExpectNilObject([&] { New<NSMutableAttributedString>(String("x"), none); }, "");
    ExpectNilObject([&] { NSAttributedString::CreateFromString_WithAttributes(String("x"), none); }, "");
    // The static type of the empty Ref picks the constructor under test from the others with one
    // argument.
    ExpectNilObject([] { New<NSAttributedString>(Ref<CoreFoundation::CFAttributedString>()); }, "");
    ExpectNilObject([] { NSAttributedString::CreateFromRTF(Ref<NSData>()); }, "");
    ExpectNilObject([] { NSAttributedString::CreateFromRTFD(Ref<NSData>()); }, "");
    ExpectNilObject([] { NSAttributedString::CreateFromHTML(Ref<NSData>(), Ref<Cocoa::NSURL>()); }, "");
}

// The immutable wrapper adopts the very object it is given and adds one reference, while the
// mutable wrapper must start from a copy.
TEST(NSAttributedStringTest, TheCoreFoundationStringIsSharedNotCopied) {
    const auto cf = New<CoreFoundation::CFAttributedString>(String("shared"), New<CoreFoundation::CFDictionary>());
    const ::id object = static_cast<::id>(cf->Reference());
    // Taken as a baseline, since the test depends on the change in the count and not on its
    // absolute value.
    const NSUInteger before = RetainCount(object);
    {
        const Ref<NSAttributedString> s = New<NSAttributedString>(cf);
        EXPECT_EQ(s->id(), object);
        EXPECT_EQ(RetainCount(object), before + 1);
        EXPECT_EQ(s->StringValue().ToUTF8(), "shared");
        // The mutable wrapper edits a mutable string of the same content.
        const Ref<NSMutableAttributedString> m = New<NSMutableAttributedString>(cf);
        // Editing the shared object would change the text under its other holders, so a different
        // object is required.
        EXPECT_NE(m->id(), object);
        // The copy starts as "shared" and receives the same text again, giving "sharedshared".
        m->AppendAttributedString(s);
        EXPECT_EQ(m->StringValue().ToUTF8(), "sharedshared");
    }
    // Both wrappers are gone by now. A higher count would mean that one of them had left a
    // reference behind.
    EXPECT_EQ(RetainCount(object), before);
}

TEST(NSAttributedStringTest, NoFileReadsAsNothingAndLeavesTheAttributes) {
    const Ref<NSDictionary> mine = Attributes("mine", "yes");
    // Passed by reference and open to replacement, hence the second Ref that remembers the
    // original.
    Ref<NSDictionary> attributes = mine;
    EXPECT_TRUE(NSAttributedString::CreateFromFile(Ref<framework::FolderItem>(), attributes).IsNil());
    // Compares pointers, so that replacing the dictionary by an equal one would fail as well.
    EXPECT_EQ(attributes.Get(), mine.Get());
}

TEST(NSAttributedStringTest, QueriesAnswerThePlatformsValues) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abcdef"));
    // Set by a direct message, so the queries do not depend on the wrapper's AddAttribute. The six
    // characters now form three runs: 0, 1 to 2, and 3 to 5.
    Send<void(::id, ::id, NSRange)>(s->id(), "addAttribute:value:range:", PlatformString("k"), PlatformString("v"),
                                    NSRange{1, 2});
    // Values that no answer can have, so a call that fails to write the range is noticed.
    NSRange effective{-1, -1};
    // Index 2 is the second character of the run, yet the range reported must start at 1, where
    // the run begins.
    const Variant value = s->AttributeAtIndex(String("k"), 2, effective);
    EXPECT_EQ(value.ObjectValue<Cocoa::NSString>()->StringValue().ToUTF8(), "v");
    EXPECT_EQ(effective.location, 1);
    EXPECT_EQ(effective.length, 2);
    // Without a value the range is still written: it describes the stretch lacking the attribute,
    // which starts at 3.
    EXPECT_TRUE(s->AttributeAtIndex(String("k"), 4, effective).IsNil());
    EXPECT_EQ(effective.location, 3);
    EXPECT_NE(s->StringAttribute(String("k"), 1, effective), nullptr);
    EXPECT_EQ(s->StringAttribute(String("K"), 1, effective), nullptr) << "the raw key is case-sensitive";
    NSRange longest{};
    // The limit covers indexes 2 to 5 and cuts the run 1 to 2 down to index 2 alone, so the answer
    // is location 2, length 1.
    EXPECT_NE(s->StringAttribute(String("k"), 2, longest, NSRange{2, 4}), nullptr);
    EXPECT_EQ(longest.location, 2);
    EXPECT_EQ(longest.length, 1);
    // Compares object identity: the wrapper must hold the same dictionary that the platform
    // answers for this run.
    EXPECT_EQ(s->StringAttributes(1, effective)->id(),
              Send<::id(NSUInteger, NSRange*)>(s->id(), "attributesAtIndex:effectiveRange:", 1, nullptr));
    // Index 0 carries no attributes, which gives a dictionary and not nil. Its run is that one
    // character.
    EXPECT_FALSE(s->StringAttributes(0, longest, NSRange{0, 6}).IsNil());
    EXPECT_EQ(longest.length, 1);
    EXPECT_FALSE(s->AttributesAtIndex_LongestEffectiveRange(5, longest, NSRange{0, 6}).IsNil());
    EXPECT_EQ(longest.location, 3);
    EXPECT_EQ(s->AttributedSubstringFromRange(NSRange{1, 3})->StringValue().ToUTF8(), "bcd");
    // Length 0 means an empty result here, unlike in AddAttribute, where it stands for the whole
    // string.
    EXPECT_EQ(s->Substring(NSRange{0, 0})->Length(), 0u);
    EXPECT_TRUE(s->IsEqual(New<NSAttributedString>(s)));
    // The text is the same but the attribute is missing, so equality has to take attributes into
    // account.
    EXPECT_FALSE(s->IsEqual(New<NSAttributedString>(String("abcdef"))));
    // A nil argument compares as unequal and does not raise.
    EXPECT_FALSE(s->IsEqual(Ref<NSAttributedString>()));
    EXPECT_FALSE(s->ContainsAttachments());
    EXPECT_EQ(s->Length(), 6u);
}

TEST(NSAttributedStringTest, IndexesAndRangesOutsideTheTextRaiseBeforeAnythingIsSent) {
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abc"));
    const Ref<NSAttributedString> other = New<NSAttributedString>(String("x"));
    NSRange r{};
    // With length 3, a character index may be 0 to 2, and a range must end at 3 or before: {2, 2}
    // would end at 4. Insertion positions go up to 3, so the insert and next-word rows use 4 to be
    // out of range.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"attribute at the length", [&] { s->AttributeAtIndex(String("k"), 3, r); }},
        {"attribute at -1", [&] { s->AttributeAtIndex(String("k"), -1, r); }},
        {"raw attribute", [&] { s->StringAttribute(String("k"), 3, r); }},
        {"raw attribute, limit", [&] { s->StringAttribute(String("k"), 0, r, NSRange{2, 2}); }},
        {"attributes", [&] { s->StringAttributes(7, r); }},
        {"longest", [&] { s->AttributesAtIndex_LongestEffectiveRange(0, r, NSRange{0, 4}); }},
        {"substring", [&] { s->AttributedSubstringFromRange(NSRange{2, 2}); }},
        {"substring, negative", [&] { s->Substring(NSRange{-1, 1}); }},
        {"next word", [&] { s->NextWord(4, true); }},
        {"line break", [&] { s->PreviousLineBreak(2, NSRange{0, 9}); }},
        {"link", [&] { s->GetURL(3, r); }},
        {"add", [&] { s->AddAttribute(String("k"), Variant(String("v")), NSRange{3, 1}); }},
        {"remove", [&] { s->RemoveAttribute(String("k"), NSRange{1, 3}); }},
        {"set", [&] { s->SetAttributes(Attributes("k", "v"), NSRange{0, 4}); }},
        {"delete", [&] { s->DeleteCharactersInRange(NSRange{3, 1}); }},
        {"insert", [&] { s->InsertAttributedString(other, 4); }},
        {"replace", [&] { s->ReplaceCharactersInRange(NSRange{2, 5}, other); }},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(body(), framework::OutOfBoundsException);
        // The rows share one string, so an edit that got through before the exception would be
        // caught here instead of disturbing later rows.
        EXPECT_EQ(s->StringValue().ToUTF8(), "abc");
    }
    // Positions between characters may equal the length.
    s->InsertAttributedString(other, 3);
    EXPECT_EQ(s->StringValue().ToUTF8(), "abcx");
}

TEST(NSAttributedStringTest, AddAttributeConvertsValuesAndKeepsNamesOfItsOwn) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abcd"));
    struct Case {
        const char* name;
        Variant value;
        const char* description;
        // The class expected of the stored platform object, which shows what the Variant was
        // converted to.
        Class cls;
    };
    // A nil Variant is not refused; it is stored as NSNull, whose description is "<null>".
    const std::vector<Case> cases = {
        {"mine", Variant(String("text")), "text", CachedClass<"NSString">()},
        {"count", Variant(int64_t{1}), "1", CachedClass<"NSNumber">()},
        {"ratio", Variant(2.5), "2.5", CachedClass<"NSNumber">()},
        {"nothing", Variant(), "<null>", CachedClass<"NSNull">()},
        // Of the attribute-name form but none of AppKit's: its own text.
        {"NSMadeUpAttributeName", Variant(String("own")), "own", CachedClass<"NSString">()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers characters 1 and 2, so the checks below expect the value there and nothing at 0
        // or 3. The names differ, so the values of earlier rows do not interfere.
        EXPECT_TRUE(s->AddAttribute(String(c.name), c.value, NSRange{1, 2}));
        // Looks the value up under the literal name, proving that the name itself became the key.
        const ::id value = Send<::id(::id, NSUInteger, NSRange*)>(s->id(), "attribute:atIndex:effectiveRange:",
                                                                  PlatformString(c.name), 2, nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(IsKind(value, c.cls));
        EXPECT_EQ(ValueAt(s, c.name, 1), c.description);
        EXPECT_EQ(ValueAt(s, c.name, 0), "");
        EXPECT_EQ(ValueAt(s, c.name, 3), "");
    }
    EXPECT_EQ(ValueAt(s, "", 1), "") << "nothing is ever keyed by the empty text";
    // A wrapper is its own value; a range of length 0 is the whole string.
    const Ref<NSObject> wrapper = wrapperchecks::PlatformStringObject("wrapped");
    // The location 3 is ignored when the length is 0, and indexes 0 to 3 all receive the value.
    EXPECT_TRUE(s->AddAttribute(String("w"), Variant(wrapper), NSRange{3, 0}));
    for (NSUInteger i = 0; i < 4; ++i) EXPECT_EQ(ValueAt(s, "w", i), "wrapped");
    EXPECT_TRUE(s->RemoveAttribute(String("w"), NSRange{2, 0}));
    for (NSUInteger i = 0; i < 4; ++i) EXPECT_EQ(ValueAt(s, "w", i), "");
    // What has no platform object raises; an unknown kind is a mismatch.
    ExpectNilObject([&] { s->AddAttribute(String("k"), Variant(New<framework::Object>()), NSRange{0, 1}); }, "");
    // A wrapper that holds no object differs from a nil Variant: this one raises, while the nil
    // Variant above was stored as NSNull.
    ExpectNilObject([&] { s->AddAttribute(String("k"), Variant(wrapperchecks::WrapperOfNil<NSObject>()), NSRange{0, 1}); },
                    "");
    // The pseudo names need a font: none here.
    EXPECT_FALSE(s->AddAttribute(String("HOSTBIND_BOLD"), Variant(New<framework::Object>()), NSRange{0, 1}));
    // Pseudo names match whatever their letter case. Without a font they answer false before the
    // value matters: the plain object that raises under "k" does not raise under a pseudo name.
    EXPECT_FALSE(s->AddAttribute(String("hostbind_italic"), Variant(), NSRange{0, 0}));
    // A value under the font key that is no font.
    EXPECT_TRUE(s->AddAttribute(String("NSFontAttributeName"), Variant(String("Helvetica")), NSRange{0, 0}));
    // The pseudo name reads the current value under the font key, finds the text stored just
    // above, and fails on the cast.
    EXPECT_THROW(s->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 0}), framework::IllegalCastException);
    // Past the end there is no font to read.
    const Ref<NSMutableAttributedString> empty = New<NSMutableAttributedString>();
    EXPECT_FALSE(empty->AddAttribute(String("hostbind_Bold"), Variant(), NSRange{0, 0}));
}

TEST(NSAttributedStringTest, EditsChangeTheTextAndRefuseAbsentArguments) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("world"));
    // Gives "hello world", with "k" set on indexes 0 to 5.
    s->InsertAttributedString(New<NSAttributedString>(String("hello "), Attributes("k", "h")), 0);
    s->AppendAttributedString(New<NSAttributedString>(String("!")));
    EXPECT_EQ(s->StringValue().ToUTF8(), "hello world!");
    // Index 5 is the space, the last inserted character, so attributes travel with the inserted
    // text.
    EXPECT_EQ(ValueAt(s, "k", 5), "h");
    // The overload for plain text. It swaps five characters for five, so later positions do not
    // shift.
    s->ReplaceCharactersInRange(NSRange{0, 5}, New<Cocoa::NSString>(String("HELLO")));
    // The range {6, 5} covers "world". This overload brings its attributes along, which the check
    // at index 7 reads inside "there".
    s->ReplaceCharactersInRange(NSRange{6, 5}, New<NSAttributedString>(String("there"), Attributes("k", "t")));
    EXPECT_EQ(s->StringValue().ToUTF8(), "HELLO there!");
    EXPECT_EQ(ValueAt(s, "k", 7), "t");
    s->SetAttributes(Attributes("z", "1"), NSRange{0, 0});
    EXPECT_EQ(ValueAt(s, "z", 0), "") << "a range of length 0 passes unchanged";
    // Removes indexes 5 to 10, the space and "there", leaving "HELLO" and "!".
    s->DeleteCharactersInRange(NSRange{5, 6});
    EXPECT_EQ(s->StringValue().ToUTF8(), "HELLO!");
    // The mutable string is a live view: text appended to it appears in the attributed string.
    s->MutableString()->Append(String("?"));
    EXPECT_EQ(s->StringValue().ToUTF8(), "HELLO!?");
    s->SetAttributedString(New<NSAttributedString>(String("new")));
    EXPECT_EQ(s->StringValue().ToUTF8(), "new");
    const Ref<NSAttributedString> none;
    ExpectNilObject([&] { s->AppendAttributedString(none); }, "");
    ExpectNilObject([&] { s->InsertAttributedString(none, 0); }, "");
    ExpectNilObject([&] { s->SetAttributedString(none); }, "");
    ExpectNilObject([&] { s->ReplaceCharactersInRange(NSRange{0, 1}, none); }, "");
    // The Ref's type selects the plain-text overload, which must refuse nil just as the attributed
    // one does.
    ExpectNilObject([&] { s->ReplaceCharactersInRange(NSRange{0, 1}, Ref<Cocoa::NSString>()); }, "");
    ExpectNilObject([&] { s->SetAttributes(Ref<NSDictionary>(), NSRange{0, 1}); }, "");
    // None of the refused calls may have changed the text on the way.
    EXPECT_EQ(s->StringValue().ToUTF8(), "new");
}

// The messages of the editing bracket, as a subclass of the platform's
// mutable string records them.
std::vector<std::string>* bracketLog = nullptr;

::id LogBegin(::id self, SEL) {
    // A method implementation receives just the object, selector and arguments, so the log is
    // reached through a global, which must point to a live vector while the spy is in use.
    bracketLog->push_back("beginEditing");
    return self;
}
::id LogEnd(::id self, SEL) {
    bracketLog->push_back("endEditing");
    return self;
}
::id LogFix(::id self, SEL, NSRange range) {
    // Writes location and length, so a range of {1, 2} appears as "fix 1,2".
    bracketLog->push_back("fix " + std::to_string(range.location) + "," + std::to_string(range.length));
    return self;
}
::id LogScript(::id self, SEL) {
    bracketLog->push_back("script");
    return self;
}

// Builds a subclass of the sample's own class and keeps it in a static, because the runtime does
// not allow a second class of the same name.
Class SpyClass(::id sample) {
    static const Class spy = [&] {
        // Starts from the object's concrete class and adds no storage, so an existing instance can
        // be switched to the new class without changing its layout.
        Class cls = objc_allocateClassPair(object_getClass(sample), "HBAttributedBracketSpy", 0);
        // The overrides replace the inherited methods and do not call them, so the messages are
        // recorded but have no further effect.
        class_addMethod(cls, sel_registerName("beginEditing"), reinterpret_cast<IMP>(&LogBegin), "v@:");
        class_addMethod(cls, sel_registerName("endEditing"), reinterpret_cast<IMP>(&LogEnd), "v@:");
        class_addMethod(cls, sel_registerName("fixAttributesInRange:"), reinterpret_cast<IMP>(&LogFix),
                        "v@:{_NSRange=QQ}");
        class_addMethod(cls, sel_registerName("subscriptRange:"), reinterpret_cast<IMP>(&LogScript),
                        "v@:{_NSRange=QQ}");
        // Registration comes after the methods are added and before the class is used for an
        // object.
        objc_registerClassPair(cls);
        return cls;
    }();
    return spy;
}

TEST(NSAttributedStringTest, TheBracketIsTheWrappersAndFixingRunsInsideOne) {
    std::vector<std::string> log;
    // Must be set before the class is switched, as the recorded methods write through it without a
    // check.
    bracketLog = &log;
    const Ref<NSMutableAttributedString> s = New<NSMutableAttributedString>(String("abcd"));
    // Switched after construction, so messages sent by the constructor do not appear in the log.
    object_setClass(s->id(), SpyClass(s->id()));
    s->BeginEditing();
    s->BeginEditing();
    EXPECT_TRUE(s->IsEditing());
    // The bracket is already open, so fixing adds no begin or end of its own and the log shows
    // just "fix 1,2".
    s->FixAttributes(NSRange{1, 2});
    s->EndEditing();
    s->EndEditing();
    EXPECT_FALSE(s->IsEditing());
    // A range of length 0 stands for the whole text, so {2, 0} is logged as "fix 0,4". With no
    // bracket open, the call opens and closes one itself.
    s->FixAttributes(NSRange{2, 0});
    // Sends the script message and then fixes the same range, both inside a single bracket.
    s->Subscript(NSRange{1, 1});
    // The order matters as much as the content. The two nested BeginEditing calls account for one
    // "beginEditing", and each EndEditing call for an "endEditing".
    EXPECT_EQ(log, (std::vector<std::string>{"beginEditing", "fix 1,2", "endEditing", "endEditing", "beginEditing",
                                             "fix 0,4", "endEditing", "beginEditing", "script", "fix 1,1",
                                             "endEditing"}));
    // The vector is local to this test, so the global must not keep pointing at it.
    bracketLog = nullptr;
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
