/*
 * Checks a dictionary that keeps text keys apart by letter case on top of a base that compares its
 * stored keys case-blind. A text key is stored as the hex digits of its bytes in the dictionary's
 * key encoding, so "a" and "A" become 61 and 41, while an integer key goes in unchanged. Keys, Key
 * and the searches turn the digits back into text; RawKeys, RawKey and RawValue work on the stored
 * form. The tests fill a dictionary, often through With, and compare key lists through Texts, so
 * the expected lists also fix the insertion order.
 */
#include "bridge/DictionaryCaseSensitive.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/system/RegEx.h"

namespace HOSTBIND_TEST_UNIT {

using framework::Dictionary;
using framework::MakePair;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using NativeSubclass::DictionaryCaseSensitive;

namespace {

// The keys as UTF-8 texts (non-String keys as "#<integer>"), for readable expectations.
std::vector<std::string> Texts(const std::vector<Variant>& keys) {
    std::vector<std::string> out;
    for (const Variant& key : keys) {
        // Get gives a null pointer for a key that holds no String, so the integer 5 takes the
        // other branch and becomes "#5". The mark keeps it apart from a text key "5".
        if (const String* text = key.Get<String>())
            out.push_back(text->ToUTF8());
        else
            out.push_back("#" + std::to_string(key.Int64Value()));
    }
    return out;
}

// Values count up from 1 in list order: With({"a", "A"}) maps "a" to 1 and "A" to 2. Several tests
// rely on these numbers to tell which entry an answer came from.
Ref<DictionaryCaseSensitive> With(std::initializer_list<const char*> keys) {
    auto d = New<DictionaryCaseSensitive>();
    int64_t n = 0;
    for (const char* key : keys) d->Value(Variant(key), Variant(++n));
    return d;
}

TEST(DictionaryCaseSensitive, KeysDifferingInCaseAreTwoEntries) {
    auto d = New<DictionaryCaseSensitive>();
    d->Value("a", 1);
    EXPECT_TRUE(d->HasKey("a"));
    // Only 61 is stored so far, and "A" would be 41, so both kinds of lookup must miss.
    EXPECT_FALSE(d->HasKey("A"));
    EXPECT_FALSE(d->HasKeyStringKey("A"));
    EXPECT_THROW(d->Value("A"), framework::KeyNotFoundException);
    EXPECT_THROW(d->ValueStringKey("A"), framework::KeyNotFoundException);
    // Lookup answers a missing key with the given default, where Value throws.
    EXPECT_EQ(d->Lookup("A", 9).Int64Value(), 9);
    d->Value("A", 2);
    EXPECT_EQ(d->Count(), 2);
    EXPECT_EQ(d->Value("a").Int64Value(), 1);
    EXPECT_EQ(d->ValueStringKey("A").Int64Value(), 2);
    // Removing "a" must leave "A" behind; a case-blind removal could take the wrong entry.
    d->RemoveStringKey("a");
    EXPECT_EQ(Texts(d->Keys()), std::vector<std::string>{"A"});
    d->Remove("A");
    EXPECT_EQ(d->Count(), 0);
    // Removing an absent key is an error, not a silent no-op.
    EXPECT_THROW(d->Remove("A"), framework::KeyNotFoundException);
}

TEST(DictionaryCaseSensitive, StoredFormIsHexOfTheBytes) {
    auto d = New<DictionaryCaseSensitive>();
    d->Value("Ab", 1);
    d->Value("", 2);
    d->Value(5, 3);
    d->Value("\xC3\xA4", 4);  // "ä" in UTF-8
    // "A" is byte 41 and "b" is byte 62, hence 4162; "ä" has the two UTF-8 bytes C3 and A4. The
    // empty text has no bytes and so is stored as an empty key, and it still counts as an entry.
    // The digits are upper case.
    EXPECT_EQ(Texts(d->RawKeys()), (std::vector<std::string>{"4162", "", "#5", "C3A4"}));
    EXPECT_EQ(d->RawKey(0).StringValue().ToUTF8(), "4162");
    EXPECT_EQ(Texts(d->Keys()), (std::vector<std::string>{"Ab", "", "#5", "\xC3\xA4"}));
    EXPECT_EQ(d->Key(0).StringValue().ToUTF8(), "Ab");
    // A decoded key carries the dictionary's key encoding, which is UTF-8 when the constructor is
    // given none.
    EXPECT_EQ(d->Key(0).Get<String>()->Encoding(), framework::Encodings::UTF8);
    // A non-String key is stored and given back as it is.
    EXPECT_EQ(d->Key(2).StoredKind(), Variant(5).StoredKind());
    // RawValue takes the stored form, so the caller passes the digits and not "Ab".
    EXPECT_EQ(d->RawValue("4162").Int64Value(), 1);
    // Four entries make 0 to 3 the valid indexes; 4 is the first one past the end.
    EXPECT_THROW(d->Key(4), framework::OutOfBoundsException);
    EXPECT_THROW(d->RawKey(-1), framework::OutOfBoundsException);
}

TEST(DictionaryCaseSensitive, OneTextInTwoEncodingsIsOneKey) {
    // The same text has other bytes in UTF-16. Unless a key is converted to the key encoding
    // before its bytes become hex, one text would end up as two entries.
    const String utf16 = String("K\xC3\xA4y").ConvertEncoding(framework::Encodings::UTF16);
    for (const auto enc : {framework::Encodings::UTF8, framework::Encodings::UTF16}) {
        auto d = New<DictionaryCaseSensitive>(enc);
        d->Value("K\xC3\xA4y", 1);
        EXPECT_TRUE(d->HasKeyStringKey(utf16));
        // This must overwrite the entry made from the UTF-8 text: the count stays 1 and the value
        // goes from 1 to 2.
        d->Value(utf16, 2);
        EXPECT_EQ(d->Count(), 1);
        EXPECT_EQ(d->Value("K\xC3\xA4y").Int64Value(), 2);
        const String key = d->Key(0).StringValue();
        EXPECT_EQ(key.Encoding(), enc);
        EXPECT_EQ(key.ToUTF8(), "K\xC3\xA4y");
    }
    EXPECT_EQ(Texts(New<DictionaryCaseSensitive>(framework::Encodings::UTF16)->RawKeys()), std::vector<std::string>{});
    auto d16 = New<DictionaryCaseSensitive>(framework::Encodings::UTF16);
    d16->Value("A", 1);
    // In UTF-16 "A" takes two bytes, stored here with the low byte first: 41, then 00.
    EXPECT_EQ(Texts(d16->RawKeys()), std::vector<std::string>{"4100"});
}

TEST(DictionaryCaseSensitive, RawKeysThatAreNotHexComeBackAsTheyAre) {
    auto d = New<DictionaryCaseSensitive>();
    // "xyz" holds no hex digits, so there is nothing to decode and Keys must hand back the stored
    // text instead of failing or dropping the entry.
    d->RawValue("xyz", 1);
    EXPECT_EQ(Texts(d->Keys()), std::vector<std::string>{"xyz"});
    EXPECT_EQ(d->RawValue("XYZ").Int64Value(), 1);  // the base compares stored keys case-blind
}

struct SearchCase {
    // Just a label for failure messages; the member pointer paired with the case decides which
    // search runs.
    const char* member;
    const char* find;
    std::vector<std::string> expected;
};

TEST(DictionaryCaseSensitive, KeySearches) {
    auto d = With({"abc", "ABd", "xab"});
    d->Value(7, 0);  // a non-String key never passes a search with a text
    using Member = std::vector<Variant> (DictionaryCaseSensitive::*)(const String&) const;
    // Members whose names end in B compare bytes, so case counts there: "AB" starts both "abc" and
    // "ABd" for KeysThatStartWith, but just "ABd" for KeysThatStartWithB. Results come in
    // insertion order.
    const std::vector<std::pair<SearchCase, Member>> cases = {
        {{"StartsWith", "AB", {"abc", "ABd"}}, &DictionaryCaseSensitive::KeysThatStartWith},
        {{"StartsWithB", "AB", {"ABd"}}, &DictionaryCaseSensitive::KeysThatStartWithB},
        {{"Contain", "AB", {"abc", "ABd", "xab"}}, &DictionaryCaseSensitive::KeysThatContain},
        {{"ContainB", "AB", {"ABd"}}, &DictionaryCaseSensitive::KeysThatContainB},
        {{"ContainB", "ab", {"abc", "xab"}}, &DictionaryCaseSensitive::KeysThatContainB},
        {{"EndsWith", "AB", {"xab"}}, &DictionaryCaseSensitive::KeysThatEndWith},
        {{"EndsWithB", "AB", {}}, &DictionaryCaseSensitive::KeysThatEndWithB},
        {{"EndsWithB", "ab", {"xab"}}, &DictionaryCaseSensitive::KeysThatEndWithB},
        // A search text longer than a key compares the whole key.
        {{"StartsWith", "abcdef", {}}, &DictionaryCaseSensitive::KeysThatStartWith},
        // Every member with an empty text gives every key, the integer too.
        {{"StartsWith", "", {"abc", "ABd", "xab", "#7"}}, &DictionaryCaseSensitive::KeysThatStartWith},
        {{"ContainB", "", {"abc", "ABd", "xab", "#7"}}, &DictionaryCaseSensitive::KeysThatContainB},
        {{"EndsWith", "", {"abc", "ABd", "xab", "#7"}}, &DictionaryCaseSensitive::KeysThatEndWith},
    };
    for (const auto& [c, member] : cases) {
        // The member pointer is called on the dictionary behind the Ref, so one loop can drive six
        // different searches.
        EXPECT_EQ(Texts(((*d).*member)(c.find)), c.expected) << c.member << " " << c.find;
        // The same search on an empty dictionary gives an empty list, even for the empty search
        // text that otherwise matches each key.
        EXPECT_TRUE(((*New<DictionaryCaseSensitive>()).*member)(c.find).empty()) << c.member;
    }
}

TEST(DictionaryCaseSensitive, SearchesCutByBytesInTheKeyEncoding) {
    auto d = New<DictionaryCaseSensitive>(framework::Encodings::UTF16);
    d->Value("\xC3\x84pfel", 1);  // "Äpfel"
    d->Value("apfel", 2);
    // Case-blind beyond ASCII, and in UTF-16 the search text is converted first.
    EXPECT_EQ(Texts(d->KeysThatStartWith("\xC3\xA4p")), std::vector<std::string>{"\xC3\x84pfel"});
    // In UTF-16 "ä" begins with byte E4 and "Ä" with C4, so the byte comparison finds no key where
    // the case-blind one found "Äpfel".
    EXPECT_EQ(Texts(d->KeysThatStartWithB("\xC3\xA4p")), std::vector<std::string>{});
    // "fel" takes six bytes in UTF-16 and three in UTF-8. Both keys end in those six bytes, which
    // match only once the search text has been converted.
    EXPECT_EQ(Texts(d->KeysThatEndWithB("fel")), (std::vector<std::string>{"\xC3\x84pfel", "apfel"}));
}

TEST(DictionaryCaseSensitive, RegExSearch) {
    auto d = With({"Abc", "abc", "xa"});
    d->Value(3, 0);
    // With the second argument false, "^a" also takes "Abc"; the next check passes true and keeps
    // just "abc". "xa" fails both times because its "a" is not at the start.
    EXPECT_EQ(Texts(d->KeysThatMatchRegEx("^a", false, true, false)), (std::vector<std::string>{"Abc", "abc"}));
    EXPECT_EQ(Texts(d->KeysThatMatchRegEx("^a", true, true, false)), std::vector<std::string>{"abc"});
    // An expression that matches only the empty text counts only when asked to.
    EXPECT_EQ(Texts(d->KeysThatMatchRegEx("z*", true, true, false)), std::vector<std::string>{});
    // "z*" finds an empty match in each text key, so the last argument decides between none and
    // three. The integer key still stays out.
    EXPECT_EQ(Texts(d->KeysThatMatchRegEx("z*", true, true, true)), (std::vector<std::string>{"Abc", "abc", "xa"}));
    // An empty expression acts like an empty search text and brings the integer key in as well.
    EXPECT_EQ(Texts(d->KeysThatMatchRegEx("", true, true, true)), (std::vector<std::string>{"Abc", "abc", "xa", "#3"}));
    // A malformed expression is reported as an exception, so a caller can tell it from a search
    // without hits.
    EXPECT_THROW(d->KeysThatMatchRegEx("(", true, true, true), framework::RegExSearchPatternException);
}

TEST(DictionaryCaseSensitive, AssignArrays) {
    auto d = New<DictionaryCaseSensitive>();
    // The inner handler checks the message and throws again, so that the outer macro can still
    // check the type.
    EXPECT_THROW(
        {
            try {
                d->AssignArrays(std::vector<String>{"a", "b", "c"}, std::vector<Variant>{1, 2});
            } catch (const framework::RuntimeException& e) {
                EXPECT_EQ(e.Message(), "The key and value arrays must be of the same size.");
                throw;
            }
        },
        framework::RuntimeException);
    // The sizes, three keys against two values, are compared before anything is stored, so a
    // refused call leaves the dictionary empty.
    EXPECT_EQ(d->Count(), 0);
    d->AssignArrays(std::vector<String>{}, std::vector<Variant>{});
    EXPECT_EQ(d->Count(), 0);
    // "a" is set to 1 and later to 3. The second write keeps the entry's first place, which is why
    // "a" still precedes "A" in the key list.
    d->AssignArrays(std::vector<String>{"a", "A", "a"}, std::vector<Variant>{1, 2, 3});
    // A second call adds to the entries already there instead of replacing them.
    d->AssignArrays(std::vector<Variant>{Variant(4), Variant("b")}, std::vector<Variant>{5, 6});
    EXPECT_EQ(Texts(d->Keys()), (std::vector<std::string>{"a", "A", "#4", "b"}));
    EXPECT_EQ(d->Value("a").Int64Value(), 3);  // a repeated key ends with the later value
    EXPECT_EQ(d->Value(4).Int64Value(), 5);
}

TEST(DictionaryCaseSensitive, AssignPairs) {
    auto d = New<DictionaryCaseSensitive>();
    d->AssignPairs(std::vector<Ref<framework::Pair>>{});
    EXPECT_EQ(d->Count(), 0);
    // The Nil pair comes last, and the two pairs before it stay stored: the call works pair by
    // pair and undoes nothing when it throws.
    EXPECT_THROW(d->AssignPairs(MakePair("a", 1), MakePair("A", 2), Ref<framework::Pair>()),
                 framework::NilObjectException);
    EXPECT_EQ(Texts(d->Keys()), (std::vector<std::string>{"a", "A"}));
}

TEST(DictionaryCaseSensitive, AssignDictionaryFromEveryKind) {
    auto plain = New<Dictionary>();
    plain->Value("Key", 1);
    plain->Value(2, 2);
    auto d = New<DictionaryCaseSensitive>(plain, framework::Encodings::None);
    EXPECT_EQ(Texts(d->Keys()), (std::vector<std::string>{"Key", "#2"}));
    // The source would find "Key" under "key" too; the copy must not inherit that.
    EXPECT_FALSE(d->HasKey("key"));

    // From another case-sensitive dictionary in the same encoding, and in another.
    auto source = With({"a", "A"});
    // Stored keys cannot simply be carried over between encodings: "a" is 61 in UTF-8 but 6100 in
    // UTF-16LE. The keys must come out as the same texts either way.
    for (const auto enc : {framework::Encodings::UTF8, framework::Encodings::UTF16LE}) {
        auto target = New<DictionaryCaseSensitive>(enc);
        target->AssignDictionary(source);
        EXPECT_EQ(Texts(target->Keys()), (std::vector<std::string>{"a", "A"}));
        EXPECT_EQ(target->Value("A").Int64Value(), 2);
    }
    EXPECT_THROW(d->AssignDictionary(Ref<Dictionary>()), framework::NilObjectException);
    EXPECT_THROW(DictionaryCaseSensitive(Ref<Dictionary>(), framework::Encodings::UTF8), framework::NilObjectException);
}

TEST(DictionaryCaseSensitive, Copies) {
    auto empty = New<DictionaryCaseSensitive>(framework::Encodings::UTF16);
    // Clone returns a more general reference, so the cast back also proves that the copy kept its
    // class. An empty copy must keep the key encoding too, as no key is there to show it.
    auto emptyClone = empty->Clone().Cast<DictionaryCaseSensitive>();
    EXPECT_EQ(emptyClone->Count(), 0);
    EXPECT_EQ(emptyClone->KeyEncoding(), framework::Encodings::UTF16);
    emptyClone->Value("x", 1);
    EXPECT_EQ(empty->Count(), 0);

    auto d = With({"a", "A"});
    auto clone = d->Clone().Cast<DictionaryCaseSensitive>();
    EXPECT_EQ(Texts(clone->RawKeys()), (std::vector<std::string>{"61", "41"}));
    // A key added to the clone must not appear in the original; the two share no storage.
    clone->Value("b", 3);
    EXPECT_EQ(d->Count(), 2);

    const auto plain = d->CloneAsDictionary();
    // The plain dictionary folds "a" and "A" into one entry: 1 is written first, then 2 replaces
    // it.
    EXPECT_EQ(plain->Count(), 1);
    EXPECT_EQ(plain->Value("a").Int64Value(), 2);  // the last of the keys that differ in case
}

TEST(DictionaryCaseSensitive, ItemsNotInUsesTheOtherDictionarysComparison) {
    auto d = With({"a", "b"});
    auto plain = New<Dictionary>();
    plain->Value("A", 0);
    // The plain dictionary finds "a" under its "A", so "a" is left out. In the next check the
    // other dictionary is case-sensitive, does not know "a", and both keys remain.
    EXPECT_EQ(Texts(d->ItemsNotIn(plain)->Keys()), std::vector<std::string>{"b"});
    EXPECT_EQ(Texts(d->ItemsNotIn(With({"A"}))->Keys()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d->ItemsNotIn(With({"A"}))->Value("b").Int64Value(), 2);
    EXPECT_THROW(d->ItemsNotIn(Ref<Dictionary>()), framework::NilObjectException);
    // With nothing to look up, a Nil argument is accepted, although a filled dictionary throws for
    // it.
    EXPECT_EQ(New<DictionaryCaseSensitive>()->ItemsNotIn(Ref<Dictionary>())->Count(), 0);
}

TEST(DictionaryCaseSensitive, StringArraysAndDebugKeys) {
    // The replacement text stands in for whatever is not a String, here the integer and the empty
    // Variant, so positions in the result still match the input.
    const auto texts = DictionaryCaseSensitive::VariantArrayToStringArray({Variant("x"), Variant(5), Variant()}, "?");
    EXPECT_EQ(texts, (std::vector<String>{"x", "?", "?"}));
    EXPECT_TRUE(DictionaryCaseSensitive::VariantArrayToStringArray({}, "?").empty());

    auto d = With({"x", "a\nb", "c\rd"});
    d->Value(1, 0);
    // The integer key becomes an empty text and keeps its place at the end.
    EXPECT_EQ(d->KeysAsStringArray(), (std::vector<String>{"x", "a\nb", "c\rd", ""}));
    // Line breaks within a key are written as backslash sequences, so a key never spreads over two
    // lines.
    EXPECT_EQ(d->DebugKeys().ToUTF8(), "x\na\\nb\nc\\rd\n");
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
