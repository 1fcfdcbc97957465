// NSCharacterSet and NSMutableCharacterSet through their wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/text/NSCharacterSet.h"
#include "cocoa/text/NSString.h"
#include "framework/system/FolderItem.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSCharacterSet;
using Cocoa::NSData;
using Cocoa::NSMutableCharacterSet;
using Cocoa::NSRange;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Copies the bytes of a UTF-16 String into char16_t units, so tests can compare with u"" literals
// and index single units. The encoding check does not stop the test; a String in another encoding
// is reported, and its bytes are then read as units anyway. LenB counts bytes, so 52 bytes become
// the 26 units of A to Z.
std::u16string UnitsOf(const String& s) {
    EXPECT_EQ(s.Encoding(), framework::Encodings::UTF16);
    std::u16string units(s.LenB() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), s.Data(), s.LenB());
    return units;
}

// Reads the NSData with raw sends, so what comes back is the platform's own bytes and length. The
// pointer belongs to the NSData, which the local Ref holds until the bytes are copied into the
// result. The length is passed along because a bitmap is mostly zero bytes and cannot be treated
// as a C string.
std::string BitmapBytes(const Ref<NSCharacterSet>& set) {
    const Ref<NSData> data = set->BitmapRepresentation();
    const auto* bytes = Send<const char*>(data->id(), "bytes");
    return std::string(bytes, Send<NSUInteger>(data->id(), "length"));
}

Ref<framework::FolderItem> Item(const std::string& path) { return New<framework::FolderItem>(path); }

TEST(NSCharacterSetTest, StandardSetsAndTheFactory) {
    // Declared first so that it is destroyed last: the Refs below let go of their objects before
    // the pool drains.
    const platform::objc::AutoreleasePool pool;
    using Maker = std::function<Ref<NSCharacterSet>()>;
    const std::vector<std::pair<const char*, Maker>> sets = {
        {"alphanumeric", &NSCharacterSet::AlphanumericCharacterSet},
        {"capitalized", &NSCharacterSet::CapitalizedLetterCharacterSet},
        {"control", &NSCharacterSet::ControlCharacterSet},
        {"digits", &NSCharacterSet::DecimalDigitCharacterSet},
        {"decomposable", &NSCharacterSet::DecomposableCharacterSet},
        {"illegal", &NSCharacterSet::IllegalCharacterSet},
        {"letters", &NSCharacterSet::LetterCharacterSet},
        {"lowercase", &NSCharacterSet::LowercaseLetterCharacterSet},
        {"newline", &NSCharacterSet::NewlineCharacterSet},
        {"non-base", &NSCharacterSet::NonBaseCharacterSet},
        {"punctuation", &NSCharacterSet::PunctuationCharacterSet},
        {"symbols", &NSCharacterSet::SymbolCharacterSet},
        {"uppercase", &NSCharacterSet::UppercaseLetterCharacterSet},
        {"whitespace and newline", &NSCharacterSet::WhitespaceAndNewlineCharacterSet},
        {"whitespace", &NSCharacterSet::WhitespaceCharacterSet},
        {"mutable alphanumeric", &NSMutableCharacterSet::AlphanumericCharacterSet},
        {"mutable control", &NSMutableCharacterSet::ControlCharacterSet},
        {"mutable whitespace", &NSMutableCharacterSet::WhitespaceCharacterSet},
    };
    // A nil result ends the test at once, because the next line calls through it. Having a member
    // in plane 0 holds for each set in the table and tells a real set from a wrapper of nil or an
    // empty one.
    for (const auto& [what, make] : sets) {
        const Ref<NSCharacterSet> set = make();
        ASSERT_FALSE(set.IsNil()) << what;
        EXPECT_TRUE(set->HasMemberInPlane(0)) << what;
    }
    EXPECT_TRUE(NSCharacterSet::DecimalDigitCharacterSet()->CharacterIsMember("7"));
    EXPECT_TRUE(NSMutableCharacterSet::NewlineCharacterSet()->LongCharacterIsMember('\n'));
    // The object factory knows both classes.
    const auto fromFactory = [](::id object) {
        // Only the raw id goes in, so the C++ class of the result has to come from the Objective-C
        // object and not from the static type of the wrapper it was taken from.
        return Cocoa::NSObjectFromNSPtr(object, false, true).template ObjectValue<Cocoa::NSObject>();
    };
    const Ref<NSMutableCharacterSet> m = New<NSMutableCharacterSet>();
    const Ref<Cocoa::NSObject> mutableSet = fromFactory(m->id());
    EXPECT_NE(dynamic_cast<NSMutableCharacterSet*>(mutableSet.Get()), nullptr);
    const Ref<NSCharacterSet> range = NSCharacterSet::CharacterSetWithRange(NSRange{65, 26});
    const Ref<Cocoa::NSObject> plain = fromFactory(range->id());
    EXPECT_NE(dynamic_cast<const NSCharacterSet*>(plain.Get()), nullptr);
    // The immutable set must not come back as the mutable wrapper, which would offer edits the
    // object does not support. The cast above alone would not show this if the mutable class
    // derives from the plain one.
    EXPECT_EQ(dynamic_cast<const NSMutableCharacterSet*>(plain.Get()), nullptr);
}

TEST(NSCharacterSetTest, AllowedCharactersAndBitmaps) {
    const platform::objc::AutoreleasePool pool;
    // An NSRange is a start and a length, not a start and an end: 65 and 26 cover U+0041 to
    // U+005A, that is 65 to 90.
    const Ref<NSCharacterSet> az = NSCharacterSet::CharacterSetWithRange(NSRange{65, 26});
    EXPECT_EQ(UnitsOf(az->AllowedCharacters()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const std::string bytes = BitmapBytes(az);
    // Plane 0 has 65,536 code points at one bit each, which makes 8192 bytes. The size is asserted
    // before bytes are picked out of the bitmap.
    ASSERT_EQ(bytes.size(), 8192u);
    // Code point n is bit n % 8 of byte n / 8, lowest bit first. A is 65, so byte 8, bit 1: that
    // byte holds 65 to 71 and reads 0xFE. Z is 90, so byte 11, bit 2: only 88 to 90 are set there,
    // giving 0x07.
    EXPECT_EQ(bytes.substr(8, 4), "\xFE\xFF\xFF\x07");
    // Members come out in code point order, whatever the order in the source string, and a
    // repeated character counts once.
    EXPECT_EQ(UnitsOf(NSCharacterSet::CreateFromString("ba")->AllowedCharacters()), u"ab");
    EXPECT_EQ(UnitsOf(NSCharacterSet::CreateFromString("aa")->AllowedCharacters()), u"a");
    // Empty sets, and a set above plane 0 only: the empty UTF-16 String.
    EXPECT_EQ(UnitsOf(New<NSMutableCharacterSet>()->AllowedCharacters()), u"");
    // Even a set without members gives the whole of plane 0 as its bitmap, not an empty NSData.
    EXPECT_EQ(BitmapBytes(New<NSMutableCharacterSet>()).size(), 8192u);
    EXPECT_EQ(UnitsOf(NSCharacterSet::CharacterSetWithRange(NSRange{0x1F600, 1})->AllowedCharacters()), u"");
    // U+0000 first, U+FFFF last.
    const Ref<NSMutableCharacterSet> ends = New<NSMutableCharacterSet>();
    ends->AddCharacters(NSRange{0, 1});
    ends->AddCharacters(NSRange{0xFFFF, 1});
    const std::string endBytes = BitmapBytes(ends);
    // U+0000 is bit 0 of byte 0, hence 0x01. U+FFFF is 65535 = 8191 * 8 + 7, so the top bit of the
    // last byte, hence 0x80.
    EXPECT_EQ(endBytes[0], '\x01');
    EXPECT_EQ(endBytes[8191], '\x80');
    // The length 2 has to be given: the literal starts with a zero unit, and without a length the
    // string would end there.
    EXPECT_EQ(UnitsOf(ends->AllowedCharacters()), std::u16string(u"\0\uFFFF", 2));
    // The inverted empty set: all 65,536 units in order, surrogates as they are.
    const std::u16string all = UnitsOf(New<NSMutableCharacterSet>()->InvertedSet()->AllowedCharacters());
    ASSERT_EQ(all.size(), 65536u);
    // ASSERT leaves the test at the first wrong unit; a single shifted unit would otherwise
    // produce tens of thousands of failures.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<char16_t>(i));
    // A bitmap read back; short data holds the members its bytes hold.
    EXPECT_TRUE(NSCharacterSet::CharacterSetWithBitmapRepresentation(az->BitmapRepresentation())
                    ->IsSupersetOfSet(az));
    // The one byte 0x02 has only bit 1 set, so the set holds U+0001 alone and the absent bytes
    // count as zero.
    const Ref<NSCharacterSet> shortSet =
        NSCharacterSet::CharacterSetWithBitmapRepresentation(New<NSData>(String::FromBytes("\x02")));
    EXPECT_EQ(UnitsOf(shortSet->AllowedCharacters()), std::u16string(1, u'\x01'));
}

TEST(NSCharacterSetTest, MembershipTests) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSCharacterSet> lower = NSCharacterSet::LowercaseLetterCharacterSet();
    // Only the first character of the argument is looked at: "1a" fails although its second letter
    // is lowercase, and an empty text has no first character and so is not a member.
    EXPECT_TRUE(lower->CharacterIsMember("ab"));
    EXPECT_FALSE(lower->CharacterIsMember("1a"));
    EXPECT_FALSE(lower->CharacterIsMember(""));
    // Plain bytes are UTF-8: "abc" is a, not one CJK character.
    EXPECT_TRUE(lower->CharacterIsMember(String::FromBytes("abc")));
    EXPECT_EQ(UnitsOf(NSCharacterSet::CreateFromString(String::FromBytes("cab"))->AllowedCharacters()), u"abc");
    const Ref<NSCharacterSet> smile = NSCharacterSet::CharacterSetWithRange(NSRange{0x1F600, 1});
    EXPECT_TRUE(smile->LongCharacterIsMember(0x1F600));
    // 0x1F600 >> 16 is 1, so the set's single member lies in plane 1 and plane 0 is empty.
    EXPECT_TRUE(smile->HasMemberInPlane(1));
    EXPECT_FALSE(smile->HasMemberInPlane(0));
    // U+10FFFF is the last valid code point: asking about it is allowed and answers false, while
    // one higher raises.
    EXPECT_FALSE(lower->LongCharacterIsMember(0x10FFFF));
    // Past U+10FFFF: the platform's error, no crash.
    EXPECT_ANY_THROW(lower->LongCharacterIsMember(0x110000));
    // The start is valid but the length is not: two code points from 0x10FFFF would end at
    // 0x110000.
    EXPECT_ANY_THROW(NSCharacterSet::CharacterSetWithRange(NSRange{0x10FFFF, 2}));
    EXPECT_TRUE(NSCharacterSet::AlphanumericCharacterSet()->IsSupersetOfSet(lower));
    EXPECT_FALSE(lower->IsSupersetOfSet(NSCharacterSet::AlphanumericCharacterSet()));
    // An absent set is accepted here and only the lack of an exception is checked, not the answer.
    // Calling through a nil Ref, as on the next line, does raise.
    EXPECT_NO_THROW(lower->IsSupersetOfSet(Ref<NSCharacterSet>()));
    EXPECT_THROW(Ref<NSCharacterSet>()->AllowedCharacters(), framework::NilObjectException);
}

// Runs without an autorelease pool of its own, unlike the other tests of this class, because it
// looks at reference counts: an autoreleased object carries an extra reference until its pool
// drains.
TEST(NSCharacterSetTest, CopiesAndOwnership) {
    const Ref<NSCharacterSet> az = NSCharacterSet::CharacterSetWithRange(NSRange{65, 26});
    const Ref<NSMutableCharacterSet> copy = az->MakeMutableCopy();
    // The edit must reach the copy alone. If both wrappers shared one platform object, the
    // original A to Z set would also report "a".
    copy->AddCharacters("a");
    EXPECT_TRUE(copy->CharacterIsMember("a"));
    EXPECT_FALSE(az->CharacterIsMember("a"));
    ExpectSoleReference(az->MakeMutableCopy(), "MakeMutableCopy");
    ExpectSoleReference(New<NSMutableCharacterSet>(), "Constructor");
    // Copying a wrapper of nil gives another wrapper of nil, not a nil Ref: the call to id() would
    // raise on a nil Ref.
    EXPECT_TRUE(New<NSCharacterSet>(nullptr, false)->MakeMutableCopy()->id() == nullptr);
}

TEST(NSCharacterSetTest, Edits) {
    const platform::objc::AutoreleasePool pool;
    const Ref<NSMutableCharacterSet> m = New<NSMutableCharacterSet>();
    m->AddCharacters(NSRange{97, 3});
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"abc");
    m->RemoveCharacters("b");
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"ac");
    // A range of length 0 adds nothing, even though its start, 120, is the letter x.
    m->AddCharacters(NSRange{120, 0});
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"ac");
    // This member takes a raw id, while its removing counterpart takes a wrapper. The temporary
    // NSString lives until the end of the statement, which covers the call.
    m->AddCharactersInString(New<NSString>(String("xy"))->id());
    m->RemoveCharactersInString(New<NSString>(String("y")));
    // A nil Ref and a wrapper of nil are both ignored when removing. The set goes from acxy to acx
    // through the "y" above alone.
    m->RemoveCharactersInString(Ref<NSString>());
    m->RemoveCharactersInString(New<NSString>(nullptr, false));
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"acx");
    // Removing 120 takes x out, leaving ac; the two unions then add z and b. Each member of the
    // pair is used once, so both spellings of the operation are covered.
    m->RemoveCharacters(NSRange{120, 1});
    m->FormUnionWithCharacterSet(NSCharacterSet::CreateFromString("z"));
    m->Union(NSCharacterSet::CreateFromString("b"));
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"abcz");
    // Of abcz, the first intersection keeps ab and the second only b.
    m->FormIntersectionWithCharacterSet(NSCharacterSet::CreateFromString("abq"));
    m->Intersect(NSCharacterSet::CreateFromString("bz"));
    EXPECT_EQ(UnitsOf(m->AllowedCharacters()), u"b");
    m->Invert();
    EXPECT_FALSE(m->LongCharacterIsMember(98));
    EXPECT_TRUE(m->LongCharacterIsMember(97));
    // The Form... members raise on a nil set, whereas Union and Intersect accept it.
    EXPECT_THROW(m->FormUnionWithCharacterSet(Ref<NSCharacterSet>()), framework::NilObjectException);
    EXPECT_THROW(m->FormIntersectionWithCharacterSet(Ref<NSCharacterSet>()), framework::NilObjectException);
    EXPECT_NO_THROW(m->Union(Ref<NSCharacterSet>()));
    EXPECT_NO_THROW(m->Intersect(Ref<NSCharacterSet>()));
    EXPECT_ANY_THROW(m->AddCharacters(NSRange{0x10FFFF, 2}));
    EXPECT_ANY_THROW(m->AddCharactersInString(nullptr));
    // The set still lacks b after the refused edits and the calls with nil sets.
    EXPECT_FALSE(m->LongCharacterIsMember(98));
    // Factories of the mutable class give mutable sets.
    for (const Ref<NSMutableCharacterSet>& made :
         {NSMutableCharacterSet::CharacterSetWithRange(NSRange{48, 10}),
          NSMutableCharacterSet::CharacterSetWithCharactersInString("0123456789"),
          NSMutableCharacterSet::CharacterSetWithBitmapRepresentation(
              NSCharacterSet::DecimalDigitCharacterSet()->BitmapRepresentation())}) {
        // Adding "x" shows that the object really is mutable; finding "5" shows that the digits it
        // was made from survived the edit.
        ASSERT_FALSE(made.IsNil());
        made->AddCharacters("x");
        EXPECT_TRUE(made->CharacterIsMember("x"));
        EXPECT_TRUE(made->CharacterIsMember("5"));
    }
}

TEST(NSCharacterSetTest, BitmapFiles) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    const Ref<NSCharacterSet> az = NSCharacterSet::CharacterSetWithRange(NSRange{65, 26});
    const std::string path = folder / "az.bitmap";
    {
        const std::string bytes = BitmapBytes(az);
        // The stream is a temporary, closed and flushed at the end of this statement, so the whole
        // bitmap is on disk before it is read below.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const Ref<NSCharacterSet> read = NSCharacterSet::CreateFromFile(Item(path));
    ASSERT_FALSE(read.IsNil());
    EXPECT_EQ(UnitsOf(read->AllowedCharacters()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const Ref<NSMutableCharacterSet> readMutable = NSMutableCharacterSet::CharacterSetWithContentsOfFile(Item(path));
    ASSERT_FALSE(readMutable.IsNil());
    readMutable->AddCharacters("a");
    EXPECT_TRUE(readMutable->CharacterIsMember("a"));
    // Short and empty files hold the members their bytes hold.
    std::ofstream(folder / "short.bitmap", std::ios::binary).write("\x00\x00\x00\x00\x00\x00\x00\x00\x02", 9);
    // Opening the stream is enough to create the file, and nothing is written. An existing file of
    // no bytes gives an empty set, not the Nil that a missing one gives.
    std::ofstream(folder / "empty.bitmap", std::ios::binary);
    EXPECT_EQ(UnitsOf(NSCharacterSet::CreateFromFile(Item(folder / "short.bitmap"))->AllowedCharacters()), u"A");
    EXPECT_EQ(UnitsOf(NSCharacterSet::CreateFromFile(Item(folder / "empty.bitmap"))->AllowedCharacters()), u"");
    // What cannot be read: Nil.
    std::filesystem::create_directory(folder / "dir.bitmap");
    EXPECT_TRUE(NSCharacterSet::CreateFromFile(Item(folder / "missing.bitmap")).IsNil());
    EXPECT_TRUE(NSCharacterSet::CreateFromFile(Item(folder / "dir.bitmap")).IsNil());
    EXPECT_TRUE(NSMutableCharacterSet::CharacterSetWithContentsOfFile(Item(folder / "missing.bitmap")).IsNil());
    // An absent FolderItem is treated like an unreadable file: Nil, no exception.
    EXPECT_TRUE(NSCharacterSet::CreateFromFile(Ref<framework::FolderItem>()).IsNil());
    EXPECT_TRUE(NSMutableCharacterSet::CharacterSetWithContentsOfFile(Ref<framework::FolderItem>()).IsNil());
}

// Bitmaps whose last plane is cut short, from data and from a file, for
// both classes: the sets hold the members the bytes hold and nothing past
// them, and give whole planes back (the mutable set's representation used to
// copy the cut plane whole, reading past the data).
TEST(NSCharacterSetTest, BitmapsWithACutLastPlane) {
    const platform::objc::AutoreleasePool pool;
    const testsupport::TempFolder folder;
    // Planes follow each other in the bitmap with nothing between them, so byte b starts at code
    // point b * 8. Byte 24577 is in plane 3 (3 * 8192 + 1) and its bit 0 is 24577 * 8 = 0x30008,
    // the member of the second case. A member of 0 means that there is none beyond A, and
    // lastPlane is the highest plane with a member.
    struct Case {
        const char* name;
        size_t length;
        size_t setByte;  // gets bit 0; 0 for none
        uint32_t member;
        uint8_t lastPlane;
    };
    const Case cases[] = {
        {"plane 2's first byte", 16385, 16384, 0x20000, 2},
        {"two bytes into plane 3", 24578, 24577, 0x30008, 3},
        {"no member past plane 0", 16385, 0, 0, 0},
        {"one byte into plane 16", 8192 * 16 + 1, 8192 * 16, 0x100000, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.length, '\0');
        bytes[8] = 0x02;  // U+0041
        // Byte 0 can stand for "none" because no case needs a bit there.
        if (c.setByte != 0) bytes[c.setByte] = 0x01;
        const Ref<NSData> data = New<NSData>(String::FromBytes(bytes));
        const std::string path = folder / "cut.bitmap";
        // Each case reuses the same path. Opening the stream truncates the file, so the shorter
        // third case keeps no bytes of the second.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The same bytes go in by four routes: from data and from a file, for each class. The
        // mutable results are converted by hand because the elements of a braced list must share
        // one type.
        for (const Ref<NSCharacterSet>& set :
             {NSCharacterSet::CharacterSetWithBitmapRepresentation(data),
              Ref<NSCharacterSet>(NSMutableCharacterSet::CharacterSetWithBitmapRepresentation(data)),
              NSCharacterSet::CreateFromFile(Item(path)),
              Ref<NSCharacterSet>(NSMutableCharacterSet::CharacterSetWithContentsOfFile(Item(path)))}) {
            ASSERT_FALSE(set.IsNil());
            EXPECT_TRUE(set->LongCharacterIsMember('A'));
            if (c.member != 0) {
                EXPECT_TRUE(set->LongCharacterIsMember(c.member));
            }
            // The neighbour of the last member must be absent. Where member is 0 this asks about
            // U+0001, which no case sets.
            EXPECT_FALSE(set->LongCharacterIsMember(c.member + 1));
            for (int plane = 1; plane <= 16; ++plane) {
                // For 0x30008 the shift gives 3, so only plane 3 may report a member. A member of
                // 0 gives 0, which matches no plane from 1 to 16, so all of those must be empty.
                EXPECT_EQ(set->HasMemberInPlane(static_cast<uint8_t>(plane)), c.member >> 16 == uint32_t(plane))
                    << plane;
            }
            const std::string back = BitmapBytes(set);
            EXPECT_EQ(back.size() % 8192, 0u);
            // A lower bound, since the classes may differ in how many empty planes they give back.
            // With lastPlane 2 at least 3 * 8192 = 24576 bytes are needed, more than the 16385 put
            // in.
            EXPECT_GE(back.size(), 8192u * (c.lastPlane + 1u));
            // The same members, zero bytes past them (the mutable set drops
            // trailing empty planes).
            std::string expected = bytes;
            std::string got = back;
            // Both sides are padded with zeros to the longer length, so only set bits can make
            // them differ.
            expected.resize(std::max(back.size(), bytes.size()), '\0');
            got.resize(expected.size(), '\0');
            // Compared inside EXPECT_TRUE so that a failure does not print two bitmaps of up to
            // 139,264 bytes.
            EXPECT_TRUE(got == expected);
            EXPECT_TRUE(NSCharacterSet::CharacterSetWithBitmapRepresentation(New<NSData>(String::FromBytes(back)))
                            ->IsSupersetOfSet(set));
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
