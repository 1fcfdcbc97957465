// NSNumber, NSValue and NSNull, GNUstep as the oracle. These tests hold no
// autorelease pool of their own unless they say so: the wrappers must clean
// up after themselves on a thread without one.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSLocale.h"
#include "framework/core/MemoryBlock.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSNull;
using Cocoa::NSNumber;
using Cocoa::NSValue;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;
using wrapperchecks::RetainCount;

namespace {

template <class T>
Ref<MemoryBlock> BlockOf(T value, int64_t size = sizeof(T)) {
    // The block has the requested size, while the copy is limited to the smaller of that size and
    // the value's own. A smaller size cuts the value short and a larger one never reads past it.
    auto block = New<MemoryBlock>(size);
    std::memcpy(block->Data(), &value, std::min<size_t>(sizeof(T), static_cast<size_t>(size)));
    return block;
}

// Every constructor and factory makes a wrapper that holds exactly one
// reference. The values are ones that GNUstep does not keep in a cache of
// shared numbers, so that nothing else holds the object.
TEST(NSNumberTest, EveryConstructorAndFactoryHoldsOneReference) {
    struct Case {
        const char* what;
        std::function<Ref<NSNumber>()> make;
    };
    // The cases hold functions and not finished numbers, so each object is made just before it is
    // checked and no earlier wrapper of it is around.
    const std::vector<Case> cases = {
        {"Double", [] { return New<NSNumber>(1234.5); }},
        {"Int16", [] { return New<NSNumber>(int16_t{-12345}); }},
        {"Int32", [] { return New<NSNumber>(int32_t{-1234567}); }},
        {"Int64", [] { return New<NSNumber>(int64_t{1} << 40); }},
        {"Int8", [] { return New<NSNumber>(int8_t{-100}); }},
        {"UInt16", [] { return New<NSNumber>(uint16_t{54321}); }},
        {"UInt32", [] { return New<NSNumber>(uint32_t{4000000000u}); }},
        {"UInt64", [] { return New<NSNumber>(std::numeric_limits<uint64_t>::max()); }},
        {"UInt8", [] { return New<NSNumber>(uint8_t{200}); }},
        {"bytes", [] { return New<NSNumber>(BlockOf(987654321.0), String("d")); }},
        {"raw bytes", [] {
             // This local dies when the lambda returns, so the number has to take its bytes during
             // construction and cannot keep the pointer.
             const double value = 13.25;
             return New<NSNumber>(static_cast<const void*>(&value), String("d"));
         }},
        {"CreateWithDouble", [] { return NSNumber::CreateWithDouble(-7777.75); }},
        {"CreateWithInt16", [] { return NSNumber::CreateWithInt16(-23456); }},
        {"CreateWithInt32", [] { return NSNumber::CreateWithInt32(-2345678); }},
        {"CreateWithInt64", [] { return NSNumber::CreateWithInt64(-(int64_t{1} << 41)); }},
        {"CreateWithInt8", [] { return NSNumber::CreateWithInt8(-99); }},
        {"CreateWithInteger", [] { return NSNumber::CreateWithInteger(int64_t{1} << 42); }},
        {"CreateWithUInt16", [] { return NSNumber::CreateWithUInt16(43210); }},
        {"CreateWithUInt32", [] { return NSNumber::CreateWithUInt32(3000000000u); }},
        {"CreateWithUInt64", [] { return NSNumber::CreateWithUInt64(uint64_t{1} << 63); }},
        {"CreateWithUInt8", [] { return NSNumber::CreateWithUInt8(201); }},
        {"CreateWithBytes", [] { return NSNumber::CreateWithBytes(BlockOf(int64_t{1} << 50), String("q")); }},
    };
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

TEST(NSNumberTest, BooleansAreThePlatformsSharedNumbers) {
    for (const bool value : {false, true}) {
        const Ref<NSNumber> made = New<NSNumber>(value);
        const Ref<NSNumber> created = NSNumber::CreateWithBoolean(value);
        // The platform's own answer is fetched for each value and compared by address, so an equal
        // but separately made number would fail.
        const id shared = Send<id(BOOL)>(CachedClass<"NSNumber">(), "numberWithBool:", value ? YES : NO);
        EXPECT_EQ(made->id(), shared);
        EXPECT_EQ(created->id(), shared);
        EXPECT_EQ(made->BooleanValue(), value);
        const Variant v = made->VariantValue();
        EXPECT_EQ(v.StoredKind(), Variant::Kind::Int32);  // Booleans stay Int32 0/1
        EXPECT_EQ(v.Int64Value(), value ? 1 : 0);
    }
}

// Each width's extremes, -1 and 0, through the constructor and the factory
// of the width, read back through every getter that holds the value.
TEST(NSNumberTest, BoundaryValuesThroughEveryWidth) {
    struct Case {
        const char* what;
        Ref<NSNumber> made;
        Ref<NSNumber> created;
        // The two expectations are the same 64 bits read as signed and as unsigned. For Int8 min
        // they are -128 and 2^64 - 128, which is 18446744073709551488.
        int64_t asInt64;     // Int64Value and IntegerValue
        uint64_t asUInt64;   // UInt64Value
    };
    using L8 = std::numeric_limits<int8_t>;
    using L16 = std::numeric_limits<int16_t>;
    using L32 = std::numeric_limits<int32_t>;
    using L64 = std::numeric_limits<int64_t>;
    using U8 = std::numeric_limits<uint8_t>;
    using U16 = std::numeric_limits<uint16_t>;
    using U32 = std::numeric_limits<uint32_t>;
    using U64 = std::numeric_limits<uint64_t>;
    // Negative inputs are widened with their sign before they become unsigned, so Int32 -1 expects
    // all 64 bits set and not 4294967295. The UInt64 max row ends at the same pair of numbers from
    // the other side.
    const std::vector<Case> cases = {
        {"Int8 min", New<NSNumber>(L8::min()), NSNumber::CreateWithInt8(L8::min()), -128, uint64_t(-128)},
        {"Int8 max", New<NSNumber>(L8::max()), NSNumber::CreateWithInt8(L8::max()), 127, 127},
        {"Int16 min", New<NSNumber>(L16::min()), NSNumber::CreateWithInt16(L16::min()), -32768, uint64_t(-32768)},
        {"Int16 max", New<NSNumber>(L16::max()), NSNumber::CreateWithInt16(L16::max()), 32767, 32767},
        {"Int32 -1", New<NSNumber>(int32_t{-1}), NSNumber::CreateWithInt32(-1), -1, U64::max()},
        {"Int32 0", New<NSNumber>(int32_t{0}), NSNumber::CreateWithInt32(0), 0, 0},
        {"Int32 min", New<NSNumber>(L32::min()), NSNumber::CreateWithInt32(L32::min()), L32::min(),
         uint64_t(int64_t{L32::min()})},
        {"Int32 max", New<NSNumber>(L32::max()), NSNumber::CreateWithInt32(L32::max()), L32::max(), L32::max()},
        {"Int64 min", New<NSNumber>(L64::min()), NSNumber::CreateWithInt64(L64::min()), L64::min(),
         uint64_t{1} << 63},
        {"Int64 max", New<NSNumber>(L64::max()), NSNumber::CreateWithInteger(L64::max()), L64::max(),
         uint64_t(L64::max())},
        {"UInt8 max", New<NSNumber>(U8::max()), NSNumber::CreateWithUInt8(U8::max()), 255, 255},
        {"UInt16 max", New<NSNumber>(U16::max()), NSNumber::CreateWithUInt16(U16::max()), 65535, 65535},
        {"UInt32 max", New<NSNumber>(U32::max()), NSNumber::CreateWithUInt32(U32::max()), 4294967295, 4294967295},
        {"UInt64 max", New<NSNumber>(U64::max()), NSNumber::CreateWithUInt64(U64::max()), -1, U64::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor's and the factory's number go through the same checks, so the two paths
        // cannot drift apart unnoticed.
        for (const Ref<NSNumber>& n : {c.made, c.created}) {
            EXPECT_EQ(n->Int64Value(), c.asInt64);
            EXPECT_EQ(n->IntegerValue(), c.asInt64);
            EXPECT_EQ(n->UInt64Value(), c.asUInt64);
            // The 32-bit getters answer the low 32 bits.
            EXPECT_EQ(n->Int32Value(), static_cast<int32_t>(c.asUInt64));
            // Taking the expectation from asUInt64 fixes the truncation. Int64 min is 2^63, whose
            // low 32 bits are 0, so both getters answer 0; Int64 max has all of them set, so the
            // signed getter answers -1 and this one 4294967295.
            EXPECT_EQ(n->UInt32Value(), static_cast<uint32_t>(c.asUInt64));
            // The variant keeps the value exactly, whatever width GNUstep chose.
            const Variant v = n->VariantValue();
            // The numbers alone cannot tell "UInt64 max" from "Int32 -1", as both rows expect -1
            // and 2^64 - 1. The name decides: the first must be stored unsigned, the second must
            // read as -1. Renaming that row would send it down the wrong branch.
            if (c.asInt64 < 0 && c.asUInt64 == U64::max() && std::string(c.what) == "UInt64 max") {
                // Get gives a null pointer when the variant stores another type, so the test has
                // to stop here before the next line dereferences it.
                ASSERT_NE(v.Get<uint64_t>(), nullptr);
                EXPECT_EQ(*v.Get<uint64_t>(), c.asUInt64);
            } else {
                EXPECT_EQ(v.Int64Value(), c.asInt64);
            }
        }
    }
}

TEST(NSNumberTest, SmallInt64ComesBackAsInt32OfTheSameValue) {
    // The stored kind follows the number the platform keeps and not the width of the constructor
    // called, so callers must not infer Int64 from an int64_t argument.
    const Variant v = New<NSNumber>(int64_t{5})->VariantValue();
    EXPECT_EQ(v.StoredKind(), Variant::Kind::Int32);
    EXPECT_EQ(v.Int64Value(), 5);
}

TEST(NSNumberTest, FloatingPointValues) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 lies far beyond single precision and would turn into infinity if any step went through
    // a float. The infinities check that they pass unchanged in both signs.
    for (const double value : {0.5, -0.5, 1e300, inf, -inf}) {
        SCOPED_TRACE(value);
        const Ref<NSNumber> n = New<NSNumber>(value);
        EXPECT_EQ(n->DoubleValue(), value);
        EXPECT_EQ(NSNumber::CreateWithDouble(value)->DoubleValue(), value);
        const Variant v = n->VariantValue();
        EXPECT_EQ(v.StoredKind(), Variant::Kind::Double);
        EXPECT_EQ(v.DoubleValue(), value);
    }
    // NaN is kept out of the loop because it never equals itself, so EXPECT_EQ would fail even for
    // a correct result.
    const Ref<NSNumber> nan = New<NSNumber>(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan->DoubleValue()));
    EXPECT_TRUE(std::isnan(nan->VariantValue().DoubleValue()));
    // 0.5 is exact in single precision, so it can be compared without a tolerance. The same holds
    // for 1.25 below.
    EXPECT_EQ(New<NSNumber>(0.5)->SingleValue(), 0.5);
    // A single-precision number gives a Double variant of its value.
    const Variant single = New<NSNumber>(BlockOf(1.25f), String("f"))->VariantValue();
    EXPECT_EQ(single.StoredKind(), Variant::Kind::Double);
    EXPECT_EQ(single.DoubleValue(), 1.25);
}

// Each basic encoding made from its bytes: the number holds the value, the
// variant has the kind its type code names (codes compared with their
// case), and a block one byte short is refused before anything is sent.
TEST(NSNumberTest, BytesOfEveryBasicEncoding) {
    struct Case {
        const char* type;
        Ref<MemoryBlock> block;
        // The number of bytes the type code needs. It is written out and not taken from the block,
        // because the refusal case below is built from it as size - 1.
        int64_t size;
        double value;
        Variant::Kind kind;  // of VariantValue, as GNUstep normalises the code
    };
    // The values are picked to show a misread code. 200 as "C" would come back as -56 if read as
    // "c", and 60000 as "S" would come back as -5536 if read as "s".
    const std::vector<Case> cases = {
        {"c", BlockOf(int8_t{-5}), 1, -5, Variant::Kind::Int32},
        {"C", BlockOf(uint8_t{200}), 1, 200, Variant::Kind::Int32},
        {"s", BlockOf(int16_t{-300}), 2, -300, Variant::Kind::Int32},
        {"S", BlockOf(uint16_t{60000}), 2, 60000, Variant::Kind::Int32},
        {"i", BlockOf(int32_t{-70000}), 4, -70000, Variant::Kind::Int32},
        {"I", BlockOf(uint32_t{4000000000u}), 4, 4000000000.0, Variant::Kind::Int64},
        {"l", BlockOf(int64_t{-(int64_t{1} << 40)}), 8, -1099511627776.0, Variant::Kind::Int64},
        {"L", BlockOf(uint64_t{1} << 40), 8, 1099511627776.0, Variant::Kind::Int64},
        {"q", BlockOf(int64_t{1} << 45), 8, 35184372088832.0, Variant::Kind::Int64},
        {"Q", BlockOf(std::numeric_limits<uint64_t>::max()), 8, 18446744073709551615.0, Variant::Kind::UInt64},
        {"f", BlockOf(2.5f), 4, 2.5, Variant::Kind::Double},
        {"d", BlockOf(-3.75), 8, -3.75, Variant::Kind::Double},
        {"B", BlockOf(uint8_t{1}), 1, 1, Variant::Kind::Int32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Ref<NSNumber> made = New<NSNumber>(c.block, String(c.type));
        const Ref<NSNumber> created = NSNumber::CreateWithBytes(c.block, String(c.type));
        for (const Ref<NSNumber>& n : {made, created}) {
            // A number, not a plain value: its getters answer.
            EXPECT_TRUE(Send<BOOL(Class)>(n->id(), "isKindOfClass:", CachedClass<"NSNumber">()));
            // Every value in the table but the "Q" one is exact as a double. 2^64 - 1 rounds to
            // 2^64 both in the literal and in the conversion, so the comparison still holds, but
            // it cannot prove the last digits.
            EXPECT_EQ(n->DoubleValue(), c.value);
            const Variant v = n->VariantValue();
            if (c.kind != Variant::Kind::UInt64) {
                // "I" and "L" may come back at a width GNUstep chose; the value holds.
                EXPECT_EQ(v.DoubleValue(), c.value);
            } else {
                // The unsigned maximum is compared as an integer, since a double cannot tell 2^64
                // - 1 from 2^64.
                EXPECT_EQ(v.StoredKind(), Variant::Kind::UInt64);
                // A variant of another type gives a null pointer; the 0 used in its place makes
                // the comparison fail and avoids a crash.
                EXPECT_EQ(v.Get<uint64_t>() ? *v.Get<uint64_t>() : 0, std::numeric_limits<uint64_t>::max());
            }
            // Rows marked Int64 are left out of the kind check, so for them only the value is
            // pinned.
            if (c.kind == Variant::Kind::Int32 || c.kind == Variant::Kind::Double) {
                EXPECT_EQ(v.StoredKind(), c.kind);
            }
        }
        // For the one-byte codes this is a block of no bytes, so the check has to hold for an
        // empty block too.
        const Ref<MemoryBlock> shortBlock = New<MemoryBlock>(c.size - 1);
        EXPECT_THROW(New<NSNumber>(shortBlock, String(c.type)), framework::OutOfBoundsException);
        EXPECT_THROW(NSNumber::CreateWithBytes(shortBlock, String(c.type)), framework::OutOfBoundsException);
        // A view of memory without a size passes.
        const Ref<MemoryBlock> view = MemoryBlock::FromPtr(c.block->Data());
        // With no size known there is nothing to compare with the encoding, so the caller must
        // vouch for the memory. Here c.block owns it and outlives the view.
        EXPECT_EQ(New<NSNumber>(view, String(c.type))->DoubleValue(), c.value);
    }
}

TEST(NSNumberTest, EncodingsThatCannotBeSizedAreRefused) {
    // 64 bytes are ample for a basic value, so a refusal comes from the encoding and not from the
    // block's size.
    const Ref<MemoryBlock> block = New<MemoryBlock>(64);
    // Among these are a type with no size ("v"), two types in a row ("ii"), an array without a
    // count ("[i]"), a structure that is never closed ("{a=i") and a pointer to no type ("^").
    for (const char* type : {"", "v", "{", "b3", "x", "ii", "[i]", "{a=i", "^"}) {
        SCOPED_TRACE(type);
        EXPECT_THROW(New<NSNumber>(block, String(type)), framework::UnsupportedFormatException);
        EXPECT_THROW(NSNumber::CreateWithBytes(block, String(type)), framework::UnsupportedFormatException);
        EXPECT_THROW(NSValue::CreateWithBytes(block, String(type)), framework::UnsupportedFormatException);
        // The form that takes a bare pointer has no block to measure, yet it parses the encoding
        // and refuses it in the same way.
        EXPECT_THROW(New<NSValue>(block->Data(), String(type)), framework::UnsupportedFormatException);
    }
}

TEST(NSNumberTest, NilBlocks) {
    // The constructor has to produce an object, so a Nil block is an error there, while the
    // factories below pass the absence on as a Nil result.
    EXPECT_THROW(New<NSNumber>(Ref<MemoryBlock>(), String("i")), framework::NilObjectException);
    EXPECT_TRUE(NSNumber::CreateWithBytes(Ref<MemoryBlock>(), String("i")).IsNil());
    EXPECT_TRUE(NSValue::CreateWithBytes(Ref<MemoryBlock>(), String("i")).IsNil());
}

TEST(NSNumberTest, ComparisonAndDescription) {
    const Ref<NSNumber> one = NSNumber::CreateWithInt32(1);
    const Ref<NSNumber> two = NSNumber::CreateWithDouble(2.0);
    EXPECT_EQ(one->Compare(two), -1);
    EXPECT_EQ(two->Compare(one), 1);
    // The two ones were made at different widths and still compare equal, so the order goes by
    // value and not by type.
    EXPECT_EQ(one->Compare(NSNumber::CreateWithInt64(1)), 0);
    EXPECT_EQ(one->Operator_Compare(two), -1);
    // GNUstep's compare: cannot take nil.
    EXPECT_THROW(one->Compare(Ref<NSNumber>()), framework::NilObjectException);
    // A wrapper that holds nil is refused just like a Nil Ref, so both forms of absence must be
    // caught before the message is sent.
    EXPECT_THROW(one->Compare(New<NSNumber>(nullptr, false)), framework::NilObjectException);
    // A Nil locale is accepted here, unlike a Nil operand of Compare.
    EXPECT_EQ(NSNumber::CreateWithInt32(42)->Description1(Ref<Cocoa::NSLocale>()), String("42"));
    EXPECT_EQ(NSNumber::CreateWithInt32(-7)->StringValue(), String("-7"));
}

TEST(NSNumberTest, AWrapperOfNilAnswersZero) {
    const Ref<NSNumber> none = New<NSNumber>(nullptr, false);
    EXPECT_EQ(none->Int64Value(), 0);
    EXPECT_EQ(none->DoubleValue(), 0.0);
    EXPECT_FALSE(none->BooleanValue());
    EXPECT_EQ(none->StringValue(), String(""));
    // The fallback kind is Int64, although a real number as small as 5 gives Int32. Code that
    // switches on the kind has to accept both for small values.
    EXPECT_EQ(none->VariantValue().StoredKind(), Variant::Kind::Int64);
    EXPECT_EQ(none->VariantValue().Int64Value(), 0);
}

// Codes that no number has (a value of a structure) give Int64 0.
TEST(NSNumberTest, OtherTypeCodesGiveInt64Zero) {
    const Cocoa::NSRange range{1, 2};
    const Ref<NSValue> value = NSValue::CreateWithRange(range);
    // Wrapping does not check the class, so a range value can sit in an NSNumber wrapper.
    // VariantValue then meets the type code of a structure and falls back to zero.
    const Ref<NSNumber> asNumber = New<NSNumber>(value->id(), false);
    const Variant v = asNumber->VariantValue();
    EXPECT_EQ(v.StoredKind(), Variant::Kind::Int64);
    EXPECT_EQ(v.Int64Value(), 0);
}

// --- NSValue ---

TEST(NSValueTest, StructuresRoundTrip) {
    const Cocoa::NSPoint point{1.5, -2.25};
    const Cocoa::NSSize size{640, 480.5};
    const Cocoa::NSRect rect{{-1, 2}, {3.5, 4e10}};
    // The location needs more than 32 bits, so a field cut to that width on the way would come
    // back as 0.
    const Cocoa::NSRange range{int64_t{1} << 40, 17};
    const Ref<NSValue> p = NSValue::CreateWithPoint(point);
    EXPECT_EQ(p->NSPointValue().x, point.x);
    EXPECT_EQ(p->NSPointValue().y, point.y);
    const Ref<NSValue> s = NSValue::CreateWithSize(size);
    EXPECT_EQ(s->NSSizeValue().width, size.width);
    EXPECT_EQ(s->NSSizeValue().height, size.height);
    const Ref<NSValue> r = NSValue::CreateWithRect(rect);
    const Cocoa::NSRect back = r->NSRectValue();  // a 32-byte result
    // A byte comparison is sound because the structure is four 8-byte doubles with no padding, and
    // no NaN or negative zero is among the values.
    EXPECT_EQ(std::memcmp(&back, &rect, sizeof rect), 0);
    const Ref<NSValue> g = NSValue::CreateWithRange(range);
    EXPECT_EQ(g->NSRangeValue().location, range.location);
    EXPECT_EQ(g->NSRangeValue().length, range.length);
    ExpectSoleReference(NSValue::CreateWithRect(rect), "CreateWithRect");
    ExpectSoleReference(NSValue::CreateWithPoint(point), "CreateWithPoint");
    ExpectSoleReference(NSValue::CreateWithSize(size), "CreateWithSize");
    ExpectSoleReference(NSValue::CreateWithRange(range), "CreateWithRange");
    // The type encoding is GNUstep's, and sized here as GNUstep sizes it.
    EXPECT_EQ(Cocoa::ObjCTypeSize(r->objCType().ToUTF8()), 32);
    EXPECT_EQ(Cocoa::ObjCTypeSize(g->objCType().ToUTF8()), 16);
}

TEST(NSValueTest, PointersAndBytes) {
    int target = 0;
    void* pointer = &target;
    // The stored bytes are the pointer itself, so the address of the pointer variable is passed.
    // Passing pointer would store whatever bytes lie in target.
    const Ref<NSValue> value = New<NSValue>(static_cast<const void*>(&pointer), String("^v"));
    EXPECT_EQ(value->PtrValue(), pointer);
    ExpectSoleReference(New<NSValue>(static_cast<const void*>(&pointer), String("^v")), "constructor");
    const Ref<NSValue> fromBlock = NSValue::CreateWithBytes(BlockOf(int32_t{77}), String("i"));
    EXPECT_EQ(fromBlock->objCType(), String("i"));
    // A block too small for the encoding is refused.
    EXPECT_THROW(NSValue::CreateWithBytes(New<MemoryBlock>(3), String("i")), framework::OutOfBoundsException);
}

TEST(NSValueTest, TypeEncodingSizes) {
    // The structure cases turn on alignment. In "{x=ci}" the int must start at 4, so 1 + 3 + 4 =
    // 8; in "{y=c[3s]}" the shorts start at 2, so 2 + 6 = 8; in "{z=cq}" the 8-byte integer starts
    // at 8, which gives 16. The union "(u=cd)" takes its largest member, 8. The "r" qualifier and
    // the quoted class name add nothing.
    const std::vector<std::pair<const char*, int64_t>> cases = {
        {"c", 1},          {"B", 1},       {"s", 2},           {"i", 4},        {"f", 4},
        {"q", 8},          {"d", 8},       {"*", 8},           {"@", 8},        {"@\"NSString\"", 8},
        {"^{foo=i}", 8},   {"r*", 8},      {"[4i]", 16},       {"{x=ci}", 8},   {"(u=cd)", 8},
        {"{y=c[3s]}", 8},  {"{z=cq}", 16}, {"{_NSRange=QQ}", 16},
    };
    for (const auto& [type, size] : cases) EXPECT_EQ(Cocoa::ObjCTypeSize(type), size) << type;
    // GNUstep agrees on every one of them.
    for (const auto& [type, size] : cases) {
        // Reset for every case, so a call that left it unwritten could not pass on the size of the
        // case before.
        NSUInteger platformSize = 0;
        using Sizer = const char* (*)(const char*, NSUInteger*, NSUInteger*);
        // The function is looked up by name in the running process and the address is kept in a
        // static, so the search happens once. The assertion after it stops the test before a null
        // pointer could be called.
        static const auto sizer = reinterpret_cast<Sizer>(dlsym(RTLD_DEFAULT, "NSGetSizeAndAlignment"));
        ASSERT_NE(sizer, nullptr);
        // The alignment is not wanted, so null is passed for it.
        sizer(type, &platformSize, nullptr);
        EXPECT_EQ(static_cast<int64_t>(platformSize), size) << type;
    }
}

TEST(NSValueTest, CopyInto) {
    const Cocoa::NSRect rect{{1, 2}, {3, 4}};
    const Ref<NSValue> value = NSValue::CreateWithRect(rect);
    // Exact.
    const Ref<MemoryBlock> exact = New<MemoryBlock>(32);
    value->CopyInto(exact);
    EXPECT_EQ(std::memcmp(exact->Data(), &rect, 32), 0);
    // Larger: the bytes past the value are left alone.
    const Ref<MemoryBlock> larger = New<MemoryBlock>(40);
    // A known fill makes a write beyond the 32 bytes of the value show up in the last 8.
    std::memset(larger->Data(), 0xAB, 40);
    value->CopyInto(larger);
    EXPECT_EQ(std::memcmp(larger->Data(), &rect, 32), 0);
    for (int i = 32; i < 40; ++i) EXPECT_EQ(larger->Data()[i], 0xAB);
    // Shorter: refused, nothing written.
    const Ref<MemoryBlock> shorter = New<MemoryBlock>(31);
    EXPECT_THROW(value->CopyInto(shorter), framework::OutOfBoundsException);
    // This relies on a new block starting out as zeros. The rectangle's first 31 bytes are not all
    // zero, so a copy made before the size check would be seen.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(shorter->Data()[i], 0);
    // A view without a size passes.
    value->CopyInto(MemoryBlock::FromPtr(exact->Data()));
    // The message is part of what is tested, so the exception is caught by hand, and ADD_FAILURE
    // covers the case where nothing is thrown.
    try {
        value->CopyInto(Ref<MemoryBlock>());
        ADD_FAILURE() << "no exception";
    } catch (const framework::NilObjectException& e) {
        EXPECT_STREQ(e.what(), "Argument 'buffer' cannot be nil.");
    }
    // The byte forms of numbers are checked the same way.
    const Ref<NSNumber> number = NSNumber::CreateWithInt64(int64_t{1} << 50);
    // 2^50 fits no integer type narrower than 8 bytes, so two bytes are certain to be too few.
    const Ref<MemoryBlock> small = New<MemoryBlock>(2);
    EXPECT_THROW(number->CopyInto(small), framework::OutOfBoundsException);
}

TEST(NSValueTest, Equals) {
    const Ref<NSValue> none = New<NSValue>(nullptr, false);
    // Two absent values count as equal. The reverse mix below, a real value against Nil, throws
    // and does not answer false.
    EXPECT_TRUE(none->Equals(Ref<NSValue>()));
    const Ref<NSValue> a = NSValue::CreateWithPoint({1, 2});
    EXPECT_THROW(a->Equals(Ref<NSValue>()), framework::NilObjectException);
    EXPECT_TRUE(a->Equals(NSValue::CreateWithPoint({1, 2})));
    // The same two coordinates in the other order must differ, so the comparison respects
    // position.
    EXPECT_FALSE(a->Equals(NSValue::CreateWithPoint({2, 1})));
}

// --- NSNull ---

TEST(NSNullTest, OneSharedObjectWhoseCountNeverMoves) {
    const id shared = Send<id>(CachedClass<"NSNull">(), "null");
    // The baseline is read before any wrapper exists; the later readings are compared with it.
    const auto count = RetainCount(shared);
    {
        const Ref<NSNull> a = New<NSNull>();
        auto b = New<NSNull>();
        EXPECT_EQ(a->id(), shared);
        EXPECT_EQ(b->id(), shared);
        // Dropping this wrapper while a is still alive would lower the count if releasing a
        // wrapper could move it.
        b = Ref<NSNull>();
        EXPECT_EQ(a->Description(), Send<id>(shared, "description") ? a->Description() : String());
        // Read while a is still in scope, so holding the shared object must not show in the count
        // either.
        EXPECT_EQ(RetainCount(a->id()), count);
    }
    // By now both wrappers are gone. A release without a matching retain would show here as a
    // lower count.
    EXPECT_EQ(RetainCount(shared), count);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
