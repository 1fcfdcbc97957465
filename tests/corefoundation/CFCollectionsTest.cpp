// Arrays and dictionaries of wrappers, and their framework forms.
#include "CFTestSupport.h"

#include <algorithm>

#include "bridge/DictionaryCaseSensitive.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFDate.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/Conversions.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreFoundation;
using CoreFoundation::CFRange;
using CoreFoundation::CFStringRef;
using CoreFoundation::CFTypeRef;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;

using CFCollectionsTest = cftest::CFTest;

// Each call makes a new object, so wherever two calls with the same text match in a dictionary,
// they match by value and not by identity.
Ref<CFType> Str(const char* s) { return New<CFString>(String(s)); }
Ref<CFType> Num(int v) { return New<CFNumber>(Variant(v)); }

// The wrapper here holds no reference at all, which differs from an array with no elements: reads
// give empty results, while the string reader and the indexed setter raise.
TEST_F(CFCollectionsTest, AnEmptyArrayWrapperReadsAsAnEmptyArray) {
    const Ref<CFMutableArray> empty = New<CFMutableArray>(CFTypeRef{}, false);
    EXPECT_EQ(empty->Count(), 0);
    // No bounds error here, although an index past the end of a real array raises one.
    EXPECT_EQ(empty->Value(5), nullptr);
    // The result is a wrapper without a reference, not Nil, so it can be called directly.
    EXPECT_TRUE(empty->CFValue(0)->IsEmpty());
    EXPECT_TRUE(empty->Clone()->IsEmpty());
    EXPECT_TRUE(empty->Operator_Convert().empty());
    EXPECT_TRUE(empty->StringValues().empty());
    EXPECT_THROW(empty->CFStringRefValue(0), framework::OutOfBoundsException);
    EXPECT_THROW(empty->Value(0, Str("a")), framework::OutOfBoundsException);
    // Appending is ignored without an error; no array is created on demand, so the count stays 0.
    empty->Append(Str("a"));
    EXPECT_EQ(empty->Count(), 0);
}

TEST_F(CFCollectionsTest, IndexesOutsideTheArrayAreRefused) {
    const auto array = New<CFMutableArray>(std::vector<Variant>{1, "b", 3});
    ASSERT_EQ(array->Count(), 3);
    // The three are one below the start, the count itself as the first index past the end, and
    // 2147483648, which would turn negative if it were cut to a signed 32-bit integer.
    for (int64_t bad : {int64_t{-1}, int64_t{3}, int64_t{1} << 31}) {
        EXPECT_THROW(array->Value(bad), framework::OutOfBoundsException) << bad;
        EXPECT_THROW(array->Value(bad, Str("x")), framework::OutOfBoundsException) << bad;
    }
    EXPECT_EQ(array->Count(), 3);
    EXPECT_EQ(array->CFValue(2)->VariantValue(), Variant(3));
    array->Value(2, Str("c"));
    // A Nil value does not clear the slot, and neither Nil nor a null object is appended: the
    // count stays 3 and index 2 keeps the "c" stored just before.
    array->Value(2, nullptr);
    array->Append(nullptr);
    array->Append(New<CFNull>());
    EXPECT_EQ(array->Count(), 3);
    EXPECT_EQ(array->CFValue(2)->VariantValue(), Variant("c"));
}

TEST_F(CFCollectionsTest, StringListsGoAndComeBack) {
    // The explicit length of 3 is needed because a plain literal would end at its zero byte. The
    // list also covers text beyond ASCII and an empty element in the middle.
    const auto array = New<CFArray>(std::vector<String>{"alpha", "Grüße", "", std::string("a\0b", 3)});
    EXPECT_EQ(array->StringValues(), (std::vector<String>{"alpha", "Grüße", "", std::string("a\0b", 3)}));
    EXPECT_EQ(array->CFStringRefValue(1).Value(), "Grüße");
    EXPECT_TRUE(New<CFArray>(std::vector<String>{})->StringValues().empty());
    const auto mixed = New<CFArray>(std::vector<Ref<CFType>>{Str("a"), Num(2)});
    try {
        // One element of another kind fails the whole call; no partial list comes back.
        mixed->StringValues();
        FAIL();
    } catch (const framework::TypeMismatchException& e) {
        EXPECT_EQ(e.Message(), "At least one value is not a string");
    }
    try {
        mixed->CFStringRefValue(1);
        FAIL();
    } catch (const framework::TypeMismatchException& e) {
        const std::string m = e.Message();
        // Only the start and the tail of the message are compared, which leaves what stands
        // between them free to vary.
        EXPECT_EQ(m.rfind("Value &h", 0), 0u) << m;
        EXPECT_NE(m.find(" at index 1 has unexpected type CFNumber."), std::string::npos) << m;
    }
}

TEST_F(CFCollectionsTest, ListConstructorsRefuseElementsWithoutAReference) {
    // A Nil element and, in the next line, a wrapper without a reference are refused with the same
    // exception, where Append skips a Nil.
    EXPECT_THROW(CFArray(std::vector<Ref<CFType>>{Str("a"), nullptr}), framework::NilObjectException);
    EXPECT_THROW(CFArray(std::vector<Ref<CFType>>{New<CFString>()}), framework::NilObjectException);
    // The null object's wrapper stands for the platform null.
    const CFArray withNull(std::vector<Ref<CFType>>{New<CFNull>(), Str("a")});
    EXPECT_EQ(withNull.Count(), 2);
    EXPECT_TRUE(withNull.CFValue(0).IsA<CFNull>());
    // The null object counts as an element and converts to an empty Variant, so the positions of
    // the others are kept.
    EXPECT_EQ(withNull.Operator_Convert()[0], Variant());
}

TEST_F(CFCollectionsTest, ObjectsArraysConvertByTheirElementKind) {
    // The Nil is dropped, so four inputs give three elements and the Boolean moves from index 3 to
    // index 2.
    const Ref<CFArray> mixed = CFArray::CreateFromObjectsArray(Variant(std::vector<Variant>{1, "a", nullptr, true}));
    ASSERT_EQ(mixed->Count(), 3);
    EXPECT_TRUE(mixed->CFValue(0).IsA<CFNumber>());
    EXPECT_TRUE(mixed->CFValue(1).IsA<CFString>());
    // The wrapper objects themselves are compared: a Boolean read from an array is the shared
    // wrapper, not a new one with an equal value.
    EXPECT_EQ(mixed->CFValue(2).Get(), CFBoolean::GetTrue().Get());
    // The factory is declared to return the immutable class, but the object behind it is the
    // mutable one.
    EXPECT_TRUE(mixed.IsA<CFMutableArray>());
    const CFMutableArray converted(std::vector<Variant>{1, "a", nullptr, true});
    EXPECT_EQ(converted.Count(), 3);

    struct Row {
        Variant array;
        int64_t count;
        const char* what;
    };
    // Typed arrays go by their element type, so even an empty one converts. Note the Date row: its
    // Nil is counted, giving 2, whereas a Nil in an array of Variants is dropped.
    const Row rows[] = {
        {Variant(std::vector<bool>{true, true}), 2, "Boolean"},
        {Variant(std::vector<int32_t>{1, -2}), 2, "Integer"},
        {Variant(std::vector<int64_t>{int64_t{1} << 40, -5}), 2, "Int64"},
        {Variant(std::vector<double>{0.5, 2}), 2, "Double"},
        {Variant(std::vector<String>{"x", "y", "z"}), 3, "String"},
        {Variant(std::vector<Ref<framework::Date>>{New<framework::Date>(), nullptr}), 2, "Date"},
        {Variant(std::vector<String>{}), 0, "empty String"},
        {Variant(std::vector<float>{}), 0, "empty Single"},
    };
    for (const auto& row : rows) {
        const Ref<CFArray> made = CFArray::CreateFromObjectsArray(row.array);
        EXPECT_EQ(made->Count(), row.count) << row.what;
        EXPECT_TRUE(made.IsA<CFMutableArray>()) << row.what;
    }
    const Ref<CFArray> bools = CFArray::CreateFromObjectsArray(Variant(std::vector<bool>{true, true}));
    EXPECT_EQ(bools->CFValue(0).Get(), bools->CFValue(1).Get());
    // 64-bit integers keep their values.
    const Ref<CFArray> wide = CFArray::CreateFromObjectsArray(Variant(std::vector<int64_t>{int64_t{1} << 40}));
    // 1 << 40 is 1099511627776; cut to 32 bits it would read back as 0.
    EXPECT_EQ(wide->CFValue(0)->VariantValue(), Variant(int64_t{1} << 40));
    // Kinds without a platform counterpart are refused, saying so.
    for (const Variant& refused : {Variant(std::vector<float>{1.5f}), Variant(std::vector<framework::Color>{
                                                                          framework::Color(1)}),
                                   Variant(std::vector<void*>{reinterpret_cast<void*>(8)})}) {
        try {
            CFArray::CreateFromObjectsArray(refused);
            // Recorded without leaving the loop, so the remaining kinds are still tried.
            ADD_FAILURE() << refused.ArrayElementType();
        } catch (const framework::TypeMismatchException& e) {
            // The wording is left open; the message just may not be empty.
            EXPECT_NE(e.Message(), "");
        }
    }
}

TEST_F(CFCollectionsTest, NestedValuesComeBackAsFrameworkValues) {
    auto inner = New<framework::Dictionary>();
    inner->Value("k", 1);
    // The conversion goes down into the nested array and dictionary, and VariantValue below has to
    // rebuild both levels.
    const Ref<CFType> made =
        CFTypeFromVariant(Variant(std::vector<Variant>{Variant(std::vector<Variant>{1, 2}), Variant(inner), 2.5}));
    const Variant back = made->VariantValue();
    ASSERT_TRUE(back.IsArray());
    const auto elements = back.ToArray<Variant>();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_TRUE(elements[0].IsArray());
    // A plain framework dictionary went in, but a case-sensitive one comes out.
    EXPECT_TRUE(elements[1].ObjectValue().IsA<NativeSubclass::DictionaryCaseSensitive>());
    EXPECT_EQ(elements[2], Variant(2.5));
    // A clone keeps its elements when the source changes.
    const Ref<CFMutableArray> source = New<CFMutableArray>(0);
    source->Append(Str("a"));
    // The clone is a separate, immutable array: the source grows to two elements after this and
    // the clone stays at one.
    const Ref<CFArray> clone = source->Clone();
    source->Append(Str("b"));
    EXPECT_EQ(clone->Count(), 1);
    EXPECT_FALSE(clone.IsA<CFMutableArray>());
}

TEST_F(CFCollectionsTest, DictionaryKeysKeepTheirCase) {
    auto sensitive = New<NativeSubclass::DictionaryCaseSensitive>();
    sensitive->Value("Key", 1);
    sensitive->Value("key", 2);
    ASSERT_EQ(sensitive->Count(), 2);
    const Ref<CFDictionary> made = CFDictionary::CreateFromDictionary(sensitive);
    EXPECT_EQ(made->Count(), 2);
    // The two keys differ in case alone, so a result that ignored case would merge them and count
    // 1.
    const auto back = made->Operator_Convert();
    EXPECT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Value("Key"), Variant(1));
    EXPECT_EQ(back->Value("key"), Variant(2));
    const CFMutableDictionary rebuilt{Ref<framework::Dictionary>(back)};
    EXPECT_EQ(rebuilt.Count(), 2);
    EXPECT_TRUE(made->HasKey(Str("Key")));
    EXPECT_FALSE(made->HasKey(Str("KEY")));
}

TEST_F(CFCollectionsTest, NilValuesBecomeTheNullObject) {
    auto d = New<framework::Dictionary>();
    d->Value("a", 1);
    d->Value("b", nullptr);
    const Ref<CFDictionary> made = CFDictionary::CreateFromDictionary(d);
    ASSERT_EQ(made->Count(), 2);
    // In a dictionary a Nil value is kept as the null object, so its key survives the round trip;
    // an array of Variants drops it.
    EXPECT_TRUE(made->Value(Str("b")).IsA<CFNull>());
    const auto back = made->Operator_Convert();
    EXPECT_EQ(back->Value("a"), Variant(1));
    EXPECT_TRUE(back->Value("b").IsNil());
    // The factory hands Nil through, while the constructor in the next line makes a dictionary
    // that counts 0.
    EXPECT_TRUE(CFDictionary::CreateFromDictionary(nullptr).IsNil());
    EXPECT_EQ(CFMutableDictionary(Ref<framework::Dictionary>()).Count(), 0);
}

TEST_F(CFCollectionsTest, ListConstructorChecksItsLists) {
    // Three keys against two values: lists of unequal length are refused, not cut to the shorter
    // one.
    EXPECT_THROW(CFDictionary({Str("a"), Str("b"), Str("c")}, {Num(1), Num(2)}), framework::OutOfBoundsException);
    EXPECT_THROW(CFDictionary({Str("a"), nullptr}, {Num(1), Num(2)}), framework::NilObjectException);
    EXPECT_THROW(CFDictionary({Str("a")}, {New<CFString>()}), framework::NilObjectException);
    EXPECT_EQ(CFDictionary(std::vector<Ref<CFType>>{}, std::vector<Ref<CFType>>{}).Count(), 0);
    // The null object's wrapper is a valid value, unlike the Nil and the wrapper without a
    // reference above.
    const CFDictionary d({Str("a"), Str("n")}, {Num(1), New<CFNull>()});
    EXPECT_EQ(d.Count(), 2);
    EXPECT_TRUE(d.HasValue(Num(1)));
    EXPECT_TRUE(d.Value(Str("n")).IsA<CFNull>());
}

TEST_F(CFCollectionsTest, ReadersAndEditors) {
    // Trace of the edits: "a" becomes 1, then 2; the Nil value is ignored and does not remove the
    // key; the Nil key is ignored too. That leaves one entry with the value 2.
    const Ref<CFMutableDictionary> d = New<CFMutableDictionary>();
    d->Value(Str("a"), Num(1));
    d->Value(Str("a"), Num(2));
    d->Value(Str("a"), nullptr);
    d->Value(nullptr, Num(3));
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(d->Value(Str("a"))->VariantValue(), Variant(2));
    EXPECT_TRUE(d->Value(Str("absent")).IsNil());
    EXPECT_TRUE(d->Value(nullptr).IsNil());
    EXPECT_FALSE(d->HasKey(nullptr));
    const Ref<CFType> fallback = Str("default");
    // The pointers are compared because Lookup has to return the very object passed as the
    // default, for an absent key and for a Nil key.
    EXPECT_EQ(d->Lookup(Str("absent"), fallback).Get(), fallback.Get());
    EXPECT_EQ(d->Lookup(nullptr, fallback).Get(), fallback.Get());
    // Keys come back as immutable wrappers, also for a mutable string key.
    d->Value(New<CFMutableString>(String("m")), Num(4));
    for (const auto& key : d->Keys()) EXPECT_FALSE(key.IsA<CFMutableString>());
    // The copy is taken while both "a" and "m" are present, so it keeps 2 entries when the source
    // drops to 1 and is then cleared. Removing the absent key changes nothing.
    const CFDictionary copy{Ref<CFDictionary>(d)};
    d->Remove(Str("a"));
    d->Remove(Str("absent"));
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(copy.Count(), 2);
    d->Clear();
    EXPECT_EQ(d->Count(), 0);

    // Built from a Nil dictionary, the wrapper reads as empty, and none of the three editors
    // called on it further down raises.
    const Ref<CFMutableDictionary> empty = New<CFMutableDictionary>(Ref<CFDictionary>());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_TRUE(empty->Keys().empty());
    EXPECT_FALSE(empty->HasKey(Str("a")));
    EXPECT_TRUE(empty->Value(Str("a")).IsNil());
    EXPECT_EQ(empty->Lookup(Str("a"), fallback).Get(), fallback.Get());
    EXPECT_EQ(empty->Operator_Convert()->Count(), 0);
    empty->Value(Str("a"), Num(1));
    empty->Remove(Str("a"));
    empty->Clear();
    EXPECT_EQ(empty->Count(), 0);
}

TEST_F(CFCollectionsTest, ElementsHoldTheirOwnReferences) {
    const Ref<CFType> element = Str("element");
    // Counts are compared with this starting value, since the absolute number depends on how the
    // element was made.
    const int64_t start = element->RefCount();
    {
        // The array takes one reference and the wrapper read from it another. Both end with the
        // block, and the count has to be back at its start after that.
        const CFArray array(std::vector<Ref<CFType>>{element});
        EXPECT_EQ(element->RefCount(), start + 1);
        const Ref<CFType> read = array.CFValue(0);
        EXPECT_EQ(element->RefCount(), start + 2);
    }
    EXPECT_EQ(element->RefCount(), start);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
