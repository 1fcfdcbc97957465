/*
 * Pins down how Variant classifies, converts, compares and orders the values put into it. Where
 * one rule covers many inputs, a table of cases feeds a parameterised test: each row builds its
 * Variants, and one test body checks the type code, number, text, truth value or equality. Plain
 * tests cover saturation, casts, arrays, ordering and the exceptions for conversions without
 * meaning. Array conversion builds on the scalar rules, since ToArray converts element by element,
 * so a change to a scalar conversion can show up in the array tests too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/Date.h"
#include "framework/core/MemoryBlock.h"
#include "framework/core/Pair.h"
#include "framework/core/Variant.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

// A framework object that stands for a platform object, as the wrappers do.
struct FakeWrapper : Object, PtrConvertible {
    explicit FakeWrapper(void* p) : pointer(p) {}
    // PtrValue is expected to hand this pointer on unchanged, including null.
    void* NativePtr() const override { return pointer; }
    void* pointer;
};

// Its address serves as a non-null pointer that stays valid for as long as the case tables do; the
// value itself is not read.
int dummy = 0;

// --- type codes ---

struct TypeCase {
    const char* name;
    Variant value;
    // Coarser than the kind: int8, int16, int32, uint8 and uint16 share code 2, while uint32,
    // int64 and uint64 share code 3.
    int type;
    Variant::Kind kind;
};

std::vector<TypeCase> TypeCases() {
    using K = Variant::Kind;
    // Codes are written as numbers, so changing a constant in the framework makes these rows fail.
    // A nil reference and a null pointer both collapse to Nil. An array adds 4096 to its element
    // code, so strings give 4096 + 8 = 4104, even when the array is empty. An array of variants
    // reports the object code, 9, for its elements.
    return {
        {"nil", Variant(), 0, K::Nil},
        {"nil object", Variant(Ref<Pair>()), 0, K::Nil},
        {"null pointer", Variant(static_cast<void*>(nullptr)), 0, K::Nil},
        {"boolean", Variant(true), 11, K::Boolean},
        {"int8", Variant(int8_t{-3}), 2, K::Int8},
        {"int16", Variant(int16_t{-3}), 2, K::Int16},
        {"int32", Variant(int32_t{-3}), 2, K::Int32},
        {"uint8", Variant(uint8_t{3}), 2, K::UInt8},
        {"uint16", Variant(uint16_t{3}), 2, K::UInt16},
        {"int64", Variant(int64_t{-3}), 3, K::Int64},
        {"long long", Variant(-3LL), 3, K::Int64},
        {"uint32", Variant(uint32_t{3}), 3, K::UInt32},
        {"uint64", Variant(uint64_t{3}), 3, K::UInt64},
        {"single", Variant(1.5f), 4, K::Single},
        {"double", Variant(2.5), 5, K::Double},
        {"date", Variant(New<Date>()), 7, K::Object},
        {"string", Variant("text"), 8, K::String},
        {"std string", Variant(std::string("text")), 8, K::String},
        {"object", Variant(MakePair(1, 2)), 9, K::Object},
        {"colour", Variant(RGB(1, 2, 3)), 16, K::Color},
        {"pointer", Variant(static_cast<void*>(&dummy)), 26, K::Ptr},
        {"boolean array", Variant(std::vector<bool>{true}), 4096 + 11, K::Array},
        {"int32 array", Variant(std::vector<int32_t>{1}), 4096 + 2, K::Array},
        {"int64 array", Variant(std::vector<int64_t>{1}), 4096 + 3, K::Array},
        {"single array", Variant(std::vector<float>{1}), 4096 + 4, K::Array},
        {"double array", Variant(std::vector<double>{1}), 4096 + 5, K::Array},
        {"date array", Variant(std::vector<Ref<Date>>{New<Date>()}), 4096 + 7, K::Array},
        {"string array", Variant(std::vector<String>{"a"}), 4096 + 8, K::Array},
        {"object array", Variant(std::vector<Ref<Pair>>{MakePair(1, 2)}), 4096 + 9, K::Array},
        {"variant array", Variant(std::vector<Variant>{1, "a"}), 4096 + 9, K::Array},
        {"colour array", Variant(std::vector<Color>{Color()}), 4096 + 16, K::Array},
        {"empty array", Variant(std::vector<String>{}), 4096 + 8, K::Array},
    };
}

class VariantType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(VariantType, ReportsTheFrameworkTypeCode) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(c.value.Type(), c.type);
    EXPECT_EQ(c.value.StoredKind(), c.kind);
    // Array codes start at VariantTypes::Array, so a scalar code must stay below that value for
    // this test to hold.
    EXPECT_EQ(c.value.IsArray(), c.type >= VariantTypes::Array);
    // Asking a scalar for its element type throws; it does not return the scalar's own type.
    if (c.value.IsArray())
        EXPECT_EQ(c.value.ArrayElementType(), c.type - VariantTypes::Array);
    else
        EXPECT_THROW((void)c.value.ArrayElementType(), TypeMismatchException);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VariantType, ::testing::ValuesIn(TypeCases()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "long long" becomes "long_long". Names must also stay
                             // unique within the table.
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(Variant, IntegersKeepTheirWidthAndValue) {
    const uint64_t big = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(Variant(big).UInt64Value(), big);
    // Going through a double would round this value up to 18446744073709551616.
    EXPECT_EQ(Variant(big).StringValue().Bytes(), "18446744073709551615");
    EXPECT_EQ(Variant(int64_t{-5}).Int64Value(), -5);
    EXPECT_EQ(Variant(int8_t{-5}).Int32Value(), -5);
    // 4000000000 is above the int32 maximum of 2147483647, so storing it as a signed 32-bit number
    // would turn it negative.
    EXPECT_EQ(Variant(uint32_t{4000000000u}).Int64Value(), 4000000000);
    EXPECT_EQ(Variant(uint32_t{4000000000u}).UInt32Value(), 4000000000u);
    EXPECT_EQ(Variant(int64_t{1} << 40).DoubleValue(), 1099511627776.0);
}

// Narrowing saturates instead of wrapping, so a large value never turns into
// a small or negative one.
TEST(Variant, NarrowingConversionsSaturate) {
    EXPECT_EQ(Variant(std::numeric_limits<uint64_t>::max()).Int64Value(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Variant(int64_t{5000000000}).Int32Value(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Variant(int64_t{-5000000000}).Int32Value(), std::numeric_limits<int32_t>::min());
    // A negative value stops at 0, the lower end of the unsigned range, where wrapping would give
    // the largest uint64.
    EXPECT_EQ(Variant(int32_t{-1}).UInt64Value(), 0u);
    // C++ leaves a cast from an out-of-range double to an integer undefined, so the limits have to
    // be applied before the cast.
    EXPECT_EQ(Variant(1e300).Int64Value(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Variant(-1e300).Int64Value(), std::numeric_limits<int64_t>::min());
    // NaN lies on neither side of the range, so clamping alone does not settle it; the result is
    // fixed at 0.
    EXPECT_EQ(Variant(std::nan("")).Int64Value(), 0);
    // Wrapping would give 300 - 256 = 44 here, and -44 for the int8 case below.
    EXPECT_EQ(Variant(int64_t{300}).To<uint8_t>(), 255);
    EXPECT_EQ(Variant(int64_t{-300}).To<int8_t>(), -128);
    // Unlike the integer conversions, a double too large for single precision becomes infinity and
    // does not stop at the largest float.
    EXPECT_TRUE(std::isinf(Variant(1e300).SingleValue()));
}

// --- conversions ---

struct NumberCase {
    const char* name;
    Variant value;
    double asDouble;
    // The fraction is dropped towards zero, so 2.7 gives 2 and -2.7 gives -2.
    int64_t asInteger;
};

class VariantNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(VariantNumber, ConvertsToNumbers) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.value.DoubleValue(), c.asDouble);
    EXPECT_EQ(c.value.Int64Value(), c.asInteger);
    // The generic To must agree with the named accessor, so both routes need the same truncation
    // and text parsing.
    EXPECT_EQ(c.value.To<int64_t>(), c.asInteger);
}

// Text is read up to the first character that does not belong to a number, so "12abc" gives 12 and
// an empty text gives 0 without an exception. The &h prefix switches to hexadecimal, so "&hFF"
// gives 255. A colour converts to its packed value with blue in the lowest byte, which makes
// RGB(0, 0, 1) equal to 1.
INSTANTIATE_TEST_SUITE_P(Cases, VariantNumber,
                         ::testing::Values(NumberCase{"text_4_9", "4.9", 4.9, 4},
                                           NumberCase{"text_minus_2", "-2", -2, -2},
                                           NumberCase{"empty_text", "", 0, 0},
                                           NumberCase{"text_12abc", "12abc", 12, 12},
                                           NumberCase{"text_hex", "&hFF", 255, 255},
                                           NumberCase{"nil", Variant(), 0, 0},
                                           NumberCase{"true", true, 1, 1},
                                           NumberCase{"false", false, 0, 0},
                                           NumberCase{"double_truncates", 2.7, 2.7, 2},
                                           NumberCase{"negative_truncates", -2.7, -2.7, -2},
                                           NumberCase{"single", 0.5f, 0.5, 0},
                                           NumberCase{"colour", RGB(0, 0, 1), 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    Variant value;
    const char* text;
};

class VariantText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VariantText, ConvertsToString) {
    EXPECT_EQ(GetParam().value.StringValue().Bytes(), GetParam().text);
    EXPECT_EQ(GetParam().value.To<String>().Bytes(), GetParam().text);
}

// Nil becomes empty text. A uint8 is written as a number, not as a character. The colour is
// written with its fourth component first: RGB(255, 0, 16, 1) gives 01, FF, 00, 10. The single
// uses 0.25, which binary holds exactly, so no rounding digits can appear.
INSTANTIATE_TEST_SUITE_P(Cases, VariantText,
                         ::testing::Values(TextCase{"nil", Variant(), ""}, TextCase{"true", true, "True"},
                                           TextCase{"false", false, "False"}, TextCase{"int", -2, "-2"},
                                           TextCase{"uint8", uint8_t{200}, "200"}, TextCase{"double", 4.9, "4.9"},
                                           TextCase{"single", 0.25f, "0.25"},
                                           TextCase{"string", "Text", "Text"},
                                           TextCase{"colour", RGB(255, 0, 16, 1), "&h01FF0010"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BooleanCase {
    const char* name;
    Variant value;
    bool expected;
};

class VariantBoolean : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(VariantBoolean, ConvertsToBoolean) { EXPECT_EQ(GetParam().value.BooleanValue(), GetParam().expected); }

// Text counts as true when it reads "true" in any letter case, with blanks around it ignored, or
// when it is "1"; other words such as "yes" give false and do not throw. Numbers are true when
// they are not zero, however small. The rows "0" and "" also guard the constructor choice: a C++
// string literal converts implicitly to bool as true, so picking that conversion would make both
// rows fail.
INSTANTIATE_TEST_SUITE_P(Cases, VariantBoolean,
                         ::testing::Values(BooleanCase{"True", "True", true}, BooleanCase{"blanks", " true ", true},
                                           BooleanCase{"FALSE", "FALSE", false}, BooleanCase{"one", "1", true},
                                           BooleanCase{"zero", "0", false}, BooleanCase{"empty", "", false},
                                           BooleanCase{"word", "yes", false}, BooleanCase{"nil", Variant(), false},
                                           BooleanCase{"int", 2, true}, BooleanCase{"double_zero", 0.0, false},
                                           BooleanCase{"tiny_double", 1e-300, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Variant, ConversionsWithoutMeaningRaiseTypeMismatch) {
    // Objects refuse these conversions, whereas nil gives empty text, zero or false.
    const Variant object = MakePair(1, 2);
    EXPECT_THROW((void)object.StringValue(), TypeMismatchException);
    EXPECT_THROW((void)object.DoubleValue(), TypeMismatchException);
    EXPECT_THROW((void)object.Int64Value(), TypeMismatchException);
    EXPECT_THROW((void)object.BooleanValue(), TypeMismatchException);
    EXPECT_THROW((void)object.DateValue(), TypeMismatchException);
    // A colour converts to a number but has no truth value.
    EXPECT_THROW((void)Variant(RGB(1, 2, 3)).BooleanValue(), TypeMismatchException);
    EXPECT_THROW((void)Variant(3).ObjectValue(), TypeMismatchException);
    EXPECT_THROW((void)Variant("x").PtrValue(), TypeMismatchException);
    EXPECT_THROW((void)Variant(std::vector<int32_t>{1}).StringValue(), TypeMismatchException);
    // A single value is not treated as an array of one element.
    EXPECT_THROW((void)Variant("x").ToArray<String>(), TypeMismatchException);
    EXPECT_THROW((void)Variant(static_cast<void*>(&dummy)).StringValue(), TypeMismatchException);
}

TEST(Variant, ObjectValueIsTheFrameworksCheckedCast) {
    const Ref<Pair> pair = MakePair("a", 1);
    const Variant v = pair;
    EXPECT_TRUE(v.ObjectValue() == pair);
    EXPECT_TRUE(v.ObjectValue<Pair>() == pair);
    EXPECT_EQ(v.To<Ref<Pair>>()->Left().StringValue().Bytes(), "a");
    // The two failures differ: an object of the wrong class raises IllegalCastException, while a
    // value that is no object at all raises TypeMismatchException.
    EXPECT_THROW((void)v.ObjectValue<Date>(), IllegalCastException);
    // Nil passes the cast to a concrete class and gives a nil reference.
    EXPECT_TRUE(Variant().ObjectValue<Pair>().IsNil());
}

TEST(Variant, PtrComesFromPointersIntegersAndWrappers) {
    int target = 0;
    EXPECT_EQ(Variant(static_cast<void*>(&target)).PtrValue(), &target);
    EXPECT_EQ(Variant().PtrValue(), nullptr);
    const auto address = reinterpret_cast<uintptr_t>(&target);
    // An integer is taken as an address, so it has to survive at full pointer width.
    EXPECT_EQ(Variant(static_cast<uint64_t>(address)).PtrValue(), &target);
    // A wrapper gives the platform object it stands for.
    EXPECT_EQ(Variant(New<FakeWrapper>(&target)).PtrValue(), &target);
    EXPECT_EQ(Variant(New<FakeWrapper>(nullptr)).PtrValue(), nullptr);
    // Any other object has no pointer.
    EXPECT_THROW((void)Variant(MakePair(1, 2)).PtrValue(), TypeMismatchException);
}

TEST(Variant, DateValueReadsDatesTextsAndNumbers) {
    // The last argument is the offset from UTC in hours; zero makes the expected text independent
    // of the machine's time zone.
    const auto date = New<Date>(2024, 7, 15, 10, 0, 0, 0.0);
    const Variant v = date;
    EXPECT_TRUE(v.DateValue() == date);
    EXPECT_EQ(v.StringValue().Bytes(), "2024-07-15 10:00:00");
    EXPECT_DOUBLE_EQ(v.DoubleValue(), date->TotalSeconds());
    // This line turns text into seconds and the next turns the same number back into text, so both
    // directions must share one starting point.
    EXPECT_EQ(Variant("2001-01-01 00:00:00").DateValue()->TotalSeconds(), 3061152000.0);
    EXPECT_EQ(Variant(3061152000.0).DateValue()->SQLDateTime().Bytes(), "2001-01-01 00:00:00");
    EXPECT_TRUE(Variant().DateValue().IsNil());
    // Text is an accepted kind here, so the failure concerns its content and raises a different
    // exception from a type mismatch.
    EXPECT_THROW((void)Variant("tomorrow").DateValue(), UnsupportedFormatException);
}

// --- arrays ---

TEST(Variant, ArraysConvertToTypedArrays) {
    const Variant ints = std::vector<int32_t>{1, -2, 3};
    EXPECT_EQ(ints.ToArray<int32_t>(), (std::vector<int32_t>{1, -2, 3}));
    // Elements are converted one by one, so the array can be read with a wider or a floating type
    // than it was built with.
    EXPECT_EQ(ints.ToArray<int64_t>(), (std::vector<int64_t>{1, -2, 3}));
    EXPECT_EQ(ints.ToArray<double>(), (std::vector<double>{1, -2, 3}));
    EXPECT_EQ(ints.Array().Count(), 3u);
    EXPECT_EQ(ints.Array().Element(1).Type(), VariantTypes::Integer);
    // Indexes start at 0, so with three elements 3 is the first one out of bounds.
    EXPECT_THROW((void)ints.Array().Element(3), OutOfBoundsException);

    const Variant mixed = std::vector<Variant>{1, "a", true};
    const std::vector<String> texts = mixed.ToArray<String>();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].Bytes(), "1");
    EXPECT_EQ(texts[1].Bytes(), "a");
    EXPECT_EQ(texts[2].Bytes(), "True");
    // One element that cannot convert fails the whole call; here the number 1 is not an object.
    EXPECT_THROW((void)mixed.ToArray<Ref<Object>>(), TypeMismatchException);

    // std::vector<bool> packs its elements and returns proxies instead of bool references, so code
    // written for the other element types may not fit it.
    const Variant bools = std::vector<bool>{true, false};
    EXPECT_EQ(bools.ToArray<bool>(), (std::vector<bool>{true, false}));

    // Elements given as std::string are reported and read back as framework strings.
    const Variant strings = std::vector<std::string>{"x", "y"};
    EXPECT_EQ(strings.ArrayElementType(), VariantTypes::String);
    EXPECT_EQ(strings.ToArray<String>()[1].Bytes(), "y");

    // Nil gives an empty array, in contrast to a scalar such as "x", which throws.
    EXPECT_TRUE(Variant().ToArray<int64_t>().empty());
}

TEST(Variant, ObjectArraysCastTheirElements) {
    const auto a = MakePair(1, 2);
    // The nil element checks that a missing object keeps its place and passes the cast.
    const Variant objects = std::vector<Ref<Pair>>{a, Ref<Pair>()};
    const auto pairs = objects.ToArray<Ref<Pair>>();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(pairs[0] == a);
    EXPECT_TRUE(pairs[1].IsNil());
    EXPECT_TRUE(objects.Array().Element(1).IsNil());
    // A wrong class inside an array raises TypeMismatchException, not the IllegalCastException
    // that ObjectValue raises for a single object.
    EXPECT_THROW((void)objects.ToArray<Ref<Date>>(), TypeMismatchException);

    // Nested arrays of variants stay arrays.
    const Variant nested = std::vector<Variant>{std::vector<Variant>{1, 2}, "x"};
    // The inner array keeps its array code, 4096 + 9, and is not flattened into the outer one.
    EXPECT_EQ(nested.ToArray<Variant>()[0].Type(), VariantTypes::Array + VariantTypes::Object);
    EXPECT_EQ(nested.ToArray<Variant>()[0].ToArray<int64_t>(), (std::vector<int64_t>{1, 2}));
}

// --- comparison ---

struct EqualityCase {
    const char* name;
    Variant a;
    Variant b;
    bool equal;
};

std::vector<EqualityCase> EqualityCases() {
    // Used on both sides of one row and against a second pair with the same contents in another,
    // which shows that ordinary objects are equal by identity.
    const auto pair = MakePair(1, 2);
    // NaN counts as equal to itself here, unlike the C++ operator on doubles.
    const double nan = std::nan("");
    // Numbers compare by exact value across types. 9007199254740993 is 2^53 + 1, which a double
    // rounds to 9007199254740992, so comparing as doubles would wrongly report a match. The
    // largest uint64 and -1 share the same bits and must still differ. Nil equals nil but neither
    // 0 nor empty text. Dates compare by moment: 12:00 at offset 2 is 10:00 at offset 0. Memory
    // blocks compare by content with case kept, and arrays of different element types are unequal.
    return {
        {"int_and_double", int32_t{1}, 1.0, true},
        {"widths", int8_t{-7}, int64_t{-7}, true},
        {"int64_max_and_uint64", std::numeric_limits<int64_t>::max(), uint64_t{9223372036854775807u}, true},
        {"exact_beyond_double", int64_t{9007199254740993}, 9007199254740992.0, false},
        {"uint64_max_and_minus_one", std::numeric_limits<uint64_t>::max(), int64_t{-1}, false},
        {"text_case", "Key", "KEY", true},
        {"text_umlaut_case", "Ä", "ä", true},
        {"text_differs", "Key", "Keys", false},
        {"text_and_number", "5", 5, true},
        {"text_and_other_number", "5", 6, false},
        {"true_and_one", true, 1, true},
        {"true_and_text", true, "True", true},
        {"false_and_true", false, true, false},
        {"nil_and_nil", Variant(), Variant(), true},
        {"nil_and_zero", Variant(), 0, false},
        {"nil_and_empty_text", Variant(), "", false},
        {"nan_and_nan", nan, nan, true},
        {"colours", RGB(1, 2, 3), RGB(1, 2, 3), true},
        {"same_object", pair, pair, true},
        {"equal_but_distinct_objects", pair, MakePair(1, 2), false},
        {"dates_same_moment_other_zones", New<Date>(2024, 7, 15, 12, 0, 0, 2.0), New<Date>(2024, 7, 15, 10, 0, 0, 0.0),
         true},
        {"dates_same_fields_other_zones", New<Date>(2024, 7, 15, 12, 0, 0, 2.0),
         New<Date>(2024, 7, 15, 12, 0, 0, 0.0), false},
        {"arrays", std::vector<int32_t>{1, 2}, std::vector<int32_t>{1, 2}, true},
        {"arrays_differ", std::vector<int32_t>{1, 2}, std::vector<int32_t>{1, 3}, false},
        {"arrays_of_other_types", std::vector<int32_t>{1}, std::vector<double>{1}, false},
        {"object_and_number", pair, 1, false},
        {"pointers", static_cast<void*>(&dummy), static_cast<void*>(&dummy), true},
        {"byte_buffers_same_bytes", MemoryBlock::FromString("ab"), MemoryBlock::FromString("ab"), true},
        {"byte_buffers_other_bytes", MemoryBlock::FromString("ab"), MemoryBlock::FromString("aB"), false},
        {"byte_buffer_and_other_object", MemoryBlock::FromString("ab"), pair, false},
    };
}

class VariantEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(VariantEquality, ComparesAsTheFrameworkDoes) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    // Tested both ways round because the operands often hold different kinds, and the result must
    // not depend on which one comes first.
    EXPECT_EQ(c.b == c.a, c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantEquality, ::testing::ValuesIn(EqualityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Variant, CompareOrdersComparableKinds) {
    EXPECT_EQ(Variant(1).Compare(2), -1);
    // Numbers of different types are ordered by value, so 2.5 is above the uint8 value 2.
    EXPECT_EQ(Variant(2.5).Compare(uint8_t{2}), 1);
    EXPECT_EQ(Variant("a").Compare("B"), -1);  // letter case is ignored
    EXPECT_EQ(Variant("b").Compare("A"), 1);
    EXPECT_EQ(Variant("abc").Compare("ABC"), 0);
    // Nil sorts before 0, which agrees with equality, where the two also differ.
    EXPECT_EQ(Variant().Compare(0), -1);
    EXPECT_EQ(Variant(0).Compare(Variant()), 1);
    // NaN sorts above a very large number, which gives it a fixed place where the C++ comparison
    // operators would give false.
    EXPECT_EQ(Variant(std::nan("")).Compare(1e308), 1);
    EXPECT_EQ(Variant(New<Date>(2024, 1, 1, 0, 0, 0, 0.0)).Compare(New<Date>(2024, 1, 1, 0, 0, 1, 0.0)), -1);
    // Equality gives false for values that do not match in kind, but ordering throws: for two
    // objects without an order, for text against a colour, and for an array against a number.
    EXPECT_THROW((void)Variant(MakePair(1, 2)).Compare(MakePair(1, 2)), TypeMismatchException);
    EXPECT_THROW((void)Variant("a").Compare(RGB(1, 2, 3)), TypeMismatchException);
    EXPECT_THROW((void)Variant(std::vector<int32_t>{1}).Compare(1), TypeMismatchException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
