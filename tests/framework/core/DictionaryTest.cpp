/*
 * Checks a dictionary that finds entries by Variant key, ignores letter case in text keys and
 * keeps entries in the order they were first added. One table lists pairs of keys that must reach
 * the same entry, another pairs that must stay apart. Further tests cover absent keys, positions
 * after removals, construction from pairs and copies. At the end a subclass stores its keys in
 * another form, which works because calls made through the base type reach its overrides.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/Date.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Pair.h"
#include "framework/core/Variant.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

// Reads the keys through the virtual Keys(), so a subclass shows them in its own form. Numbers
// come out as text: 5 gives "5".
std::vector<std::string> KeyTexts(const Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& k : d.Keys()) out.push_back(k.StringValue().Bytes());
    return out;
}

// --- case-blind String keys ---

struct SameKeyCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    Variant first;
    Variant second;
};

class DictionarySameKey : public ::testing::TestWithParam<SameKeyCase> {};

TEST_P(DictionarySameKey, AddressesOneEntry) {
    const SameKeyCase& c = GetParam();
    Dictionary d;
    d.Value(c.first, 1);
    // Writing through the second form replaces the value but neither adds an entry nor changes the
    // stored key.
    d.Value(c.second, 2);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_TRUE(d.HasKey(c.first));
    EXPECT_TRUE(d.HasKey(c.second));
    EXPECT_EQ(d.Value(c.first).Int64Value(), 2);
    // The key stays as it was first given.
    EXPECT_EQ(d.Key(0).StoredKind(), c.first.StoredKind());
    if (c.first.Type() == VariantTypes::String) {
        // The kind alone would not show "Key" replaced by "KEY", so the text is compared as well.
        EXPECT_TRUE(d.Key(0).StringValue().EqualsB(c.first.StringValue()));
    }
    d.Remove(c.second);
    EXPECT_EQ(d.Count(), 0);
}

// The encodings case joins two rules: the Latin-1 byte E9 is é, which has to match the É of a text
// in another encoding. Numbers match by value across integer widths and doubles.
INSTANTIATE_TEST_SUITE_P(Cases, DictionarySameKey,
                         ::testing::Values(SameKeyCase{"letter_case", "Key", "KEY"},
                                           SameKeyCase{"umlaut_case", "Ä", "ä"},
                                           SameKeyCase{"accent_case", "élan", "ÉLAN"},
                                           SameKeyCase{"encodings", String("caf\xE9", Encodings::ISOLatin1),
                                                       "CAFÉ"},
                                           SameKeyCase{"int32_and_int64", int32_t{7}, int64_t{7}},
                                           SameKeyCase{"integer_and_double", 7, 7.0},
                                           SameKeyCase{"uint64_and_int8", uint64_t{5}, int8_t{5}},
                                           SameKeyCase{"nil", Variant(), Variant()},
                                           SameKeyCase{"colour", RGB(1, 2, 3), RGB(1, 2, 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DistinctKeyCase {
    const char* name;
    Variant first;
    Variant second;
};

class DictionaryDistinctKeys : public ::testing::TestWithParam<DistinctKeyCase> {};

TEST_P(DictionaryDistinctKeys, AreTwoEntries) {
    const DistinctKeyCase& c = GetParam();
    Dictionary d;
    d.Value(c.first, 1);
    d.Value(c.second, 2);
    EXPECT_EQ(d.Count(), 2);
    // Each value is read back through its own key, so the second write can't have replaced the
    // first.
    EXPECT_EQ(d.Value(c.first).Int64Value(), 1);
    EXPECT_EQ(d.Value(c.second).Int64Value(), 2);
}

// 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992. Comparing integer keys
// as doubles would merge the two.
INSTANTIATE_TEST_SUITE_P(Cases, DictionaryDistinctKeys,
                         ::testing::Values(DistinctKeyCase{"text_and_number", "1", 1},
                                           DistinctKeyCase{"boolean_and_number", true, 1},
                                           DistinctKeyCase{"colour_and_number", RGB(0, 0, 1), 1},
                                           DistinctKeyCase{"nil_and_zero", Variant(), 0},
                                           DistinctKeyCase{"nil_and_empty_text", Variant(), ""},
                                           DistinctKeyCase{"texts", "a", "b"},
                                           DistinctKeyCase{"beyond_double_precision", int64_t{9007199254740993},
                                                           int64_t{9007199254740992}},
                                           // Objects are keys by identity, Dates included.
                                           DistinctKeyCase{"dates_of_one_moment",
                                                           New<Date>(2024, 1, 1, 0, 0, 0, 0.0),
                                                           New<Date>(2024, 1, 1, 0, 0, 0, 0.0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dictionary, ObjectKeyFindsTheSameObject) {
    const auto date = New<Date>();
    Dictionary d;
    d.Value(date, "now");
    // A new Variant around the same object still finds the entry, since the object's identity
    // counts.
    EXPECT_EQ(d.Value(Variant(date)).StringValue().Bytes(), "now");
    // The copy holds the same moment but is another object, so it is no key here.
    EXPECT_FALSE(d.HasKey(New<Date>(*date)));
}

// --- absent keys ---

TEST(Dictionary, AbsentKeyRaisesKeyNotFound) {
    Dictionary d;
    d.Value("present", 1);
    EXPECT_THROW((void)d.Value("absent"), KeyNotFoundException);
    EXPECT_THROW(d.Remove("absent"), KeyNotFoundException);
    // Lookup answers the default and adds nothing; the count further down is still 1.
    EXPECT_EQ(d.Lookup("absent", "default").StringValue().Bytes(), "default");
    EXPECT_EQ(d.Lookup("PRESENT", "default").Int64Value(), 1);
    // With a nil default, an absent key can't be told from one whose value is nil; HasKey tells
    // them apart.
    EXPECT_TRUE(d.Lookup("absent", Variant()).IsNil());
    EXPECT_FALSE(d.HasKey("absent"));
    EXPECT_EQ(d.Count(), 1);
    try {
        (void)d.Value("absent");
    } catch (const KeyNotFoundException& e) {
        EXPECT_NE(e.Message().find("absent"), std::string::npos);
    }
}

// --- order ---

TEST(Dictionary, KeysAndValuesKeepInsertionOrder) {
    Dictionary d;
    d.Value("c", 3);
    d.Value("a", 1);
    d.Value("b", 2);
    d.Value("A", 10);  // replaces a's value in place
    EXPECT_EQ(KeyTexts(d), (std::vector<std::string>{"c", "a", "b"}));
    const auto values = d.Values();
    // An assertion that stops the test, because the next line would read past the end of a shorter
    // list.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1].Int64Value(), 10);

    // Taking out the middle entry moves "b" from position 2 to 1, so the lookup by key has to
    // follow.
    d.Remove("a");
    EXPECT_EQ(KeyTexts(d), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(d.Key(1).StringValue().Bytes(), "b");
    EXPECT_EQ(d.ValueAt(1).Int64Value(), 2);
    EXPECT_EQ(d.Value("b").Int64Value(), 2);  // the index still finds moved entries

    // A key that was removed counts as new and goes to the end, not to its old place.
    d.Value("a", 4);
    EXPECT_EQ(KeyTexts(d), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Dictionary, IndexOutsideTheEntriesRaisesOutOfBounds) {
    Dictionary d;
    EXPECT_THROW((void)d.Key(0), OutOfBoundsException);
    d.Value("x", 1);
    // Positions run from 0 to one less than the count; a negative one is refused, not counted from
    // the end.
    EXPECT_THROW((void)d.Key(-1), OutOfBoundsException);
    EXPECT_THROW((void)d.Key(1), OutOfBoundsException);
    EXPECT_THROW((void)d.ValueAt(1), OutOfBoundsException);
    EXPECT_EQ(d.Key(0).StringValue().Bytes(), "x");
}

TEST(Dictionary, ManyRemovalsKeepKeysAndValuesTogether) {
    Dictionary d;
    for (int i = 0; i < 200; ++i) d.Value(i, i * 10);
    // Removes 0, 3, 6 and so on up to 198: 67 keys, leaving 133.
    for (int i = 0; i < 200; i += 3) d.Remove(i);
    int64_t index = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0) {
            EXPECT_FALSE(d.HasKey(i));
            continue;
        }
        // Positions close up after removals while the order stays, so the survivors 1, 2, 4, 5 sit
        // at 0, 1, 2, 3.
        EXPECT_EQ(d.Key(index).Int64Value(), i);
        EXPECT_EQ(d.ValueAt(index).Int64Value(), i * 10);
        EXPECT_EQ(d.Value(i).Int64Value(), i * 10);
        ++index;
    }
    EXPECT_EQ(d.Count(), index);
}

// --- construction, copies ---

TEST(Dictionary, ConstructorTakesPairsInOrder) {
    // Pairs go in one by one under the usual rules: "B" finds "b" and replaces 2 with 3, without a
    // new entry.
    Dictionary d{MakePair("b", 2), MakePair("a", 1), MakePair("B", 3)};
    EXPECT_EQ(KeyTexts(d), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(d.Value("b").Int64Value(), 3);
    // A nil reference among the pairs raises an exception rather than being skipped.
    EXPECT_THROW(Dictionary({MakePair("a", 1), Ref<Pair>()}), NilObjectException);
}

TEST(Dictionary, CloneCopiesEntriesAndSharesValues) {
    const auto value = New<Date>();
    Dictionary d;
    d.Value("k", value);
    d.Value(1, "one");
    const Ref<Dictionary> copy = d.Clone();
    EXPECT_EQ(copy->Count(), 2);
    // The clone holds the very same date object, and it too ignores case.
    EXPECT_TRUE(copy->Value("K").ObjectValue() == value);
    copy->Value("new", 1);
    // One entry added and one removed leave the copy at 2; the original keeps its key 1.
    copy->Remove(1);
    EXPECT_EQ(d.Count(), 2);
    EXPECT_TRUE(d.HasKey(1));
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_TRUE(d.Keys().empty());
    // Clearing the original doesn't reach the copy.
    EXPECT_EQ(copy->Count(), 2);
}

TEST(Dictionary, DictionaryInAVariantIsAnObject) {
    const auto d = New<Dictionary>();
    const Variant v = d;
    EXPECT_EQ(v.Type(), VariantTypes::Object);
    EXPECT_TRUE(v.ObjectValue<Dictionary>() == d);
}

TEST(Pair, ChainsNestToTheRight) {
    // Three items make two pairs: 1 on the left, and on the right a pair of "two" and 3.0.
    const auto chain = PairChain(1, "two", 3.0);
    EXPECT_EQ(chain->Left().Int64Value(), 1);
    const auto rest = chain->Right().ObjectValue<Pair>();
    EXPECT_EQ(rest->Left().StringValue().Bytes(), "two");
    EXPECT_EQ(rest->Right().DoubleValue(), 3.0);
    EXPECT_EQ(MakePair(Variant(), 1)->Left().Type(), VariantTypes::Nil);
}

// A subclass that stores String keys in another form and overrides the keyed
// members, as a case-sensitive dictionary does: the base dispatches through
// them and keeps its order and bounds rules underneath.
class ExactKeys : public Dictionary {
public:
    // Each override encodes the key and names the base class in the call; an unqualified call
    // would come back to the override and never end.
    bool HasKey(const Variant& key) const override { return Dictionary::HasKey(Encode(key)); }
    Variant Value(const Variant& key) const override { return Dictionary::Value(Encode(key)); }
    void Value(const Variant& key, const Variant& value) override { Dictionary::Value(Encode(key), value); }
    Variant Lookup(const Variant& key, const Variant& d) const override { return Dictionary::Lookup(Encode(key), d); }
    void Remove(const Variant& key) override { Dictionary::Remove(Encode(key)); }
    // The base checks the position first, so its exception passes through before anything is
    // decoded.
    Variant Key(int64_t index) const override { return Decode(Dictionary::Key(index)); }
    std::vector<Variant> Keys() const override {
        std::vector<Variant> keys = Dictionary::Keys();
        for (auto& k : keys) k = Decode(k);
        return keys;
    }
    Ref<Dictionary> Clone() const override {
        // The clone has to be of this class too: a plain Dictionary would show the hex text as its
        // keys and miss lookups by the original text.
        auto copy = New<ExactKeys>();
        CopyEntriesTo(*copy);
        return copy;
    }

private:
    static Variant Encode(const Variant& key) {
        // Hex keeps letter case apart from the base's case-blind match: "a" becomes 61 and "A"
        // becomes 41. Keys that are not text pass unchanged.
        return key.Type() == VariantTypes::String ? Variant(EncodeHex(key.StringValue())) : key;
    }
    static Variant Decode(const Variant& key) {
        // Decoding hex gives bare bytes, so the encoding is named again to make them text.
        return key.Type() == VariantTypes::String ? Variant(DecodeHex(key.StringValue()).DefineEncoding(Encodings::UTF8))
                                                  : key;
    }
};

TEST(Dictionary, SubclassChangesHowKeysAreStored) {
    // Held as the base type, so the calls below reach the subclass only through virtual dispatch.
    const Ref<Dictionary> d = New<ExactKeys>();
    d->Value("a", 1);
    d->Value("A", 2);
    d->Value(5, 3);
    // "a" and "A" are two entries here; a plain Dictionary would count 2 in all.
    EXPECT_EQ(d->Count(), 3);
    EXPECT_EQ(d->Value("a").Int64Value(), 1);
    EXPECT_EQ(d->Value("A").Int64Value(), 2);
    EXPECT_THROW((void)d->Value("b"), KeyNotFoundException);
    EXPECT_THROW((void)d->Key(3), OutOfBoundsException);
    EXPECT_EQ(KeyTexts(*d), (std::vector<std::string>{"a", "A", "5"}));
    const Ref<Dictionary> copy = d->Clone();
    // The clone comes back as a base reference, so its real class is checked.
    EXPECT_TRUE(copy.IsA<ExactKeys>());
    EXPECT_EQ(copy->Value("A").Int64Value(), 2);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
