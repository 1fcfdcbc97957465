/*
 * Checks blocks of memory in their three forms: the framework's resizable block, its views on
 * memory that belongs to someone else, and the pair of immutable and mutable blocks in core. The
 * typed accessors run from one table of cases that holds little-endian bytes, from which the
 * big-endian ones follow by reversal. The other tests write through one method and read back
 * through another, or look at the raw bytes. Around these stand the range rules: the last offset
 * that fits, the first that does not, and offsets at the limits of 64 bits, where the message of
 * the refusal is compared as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/MemoryBlock.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies straight from Data() without a range check, so offset and count must lie inside the
// block. Because the result is a copy, a test can take it before an operation and compare
// afterwards.
Bytes BytesOf(const MemoryBlock& m, int64_t offset, int64_t count) {
    return Bytes(m.Data() + offset, m.Data() + offset + count);
}

// One typed value: how to write it, how to read it back and compare, and the
// bytes it must leave in each byte order.
struct TypedCase {
    const char* name;
    std::function<void(MemoryBlock&, int64_t)> write;
    // Reads through the block's own accessor, so that an offset outside raises from here too and
    // does not just answer false.
    std::function<bool(const MemoryBlock&, int64_t)> readsBack;
    // Its length doubles as the width of the type, from which the test works out the last offset
    // that fits.
    Bytes little;
};

// Takes its argument by value, so the table's own bytes stay as they were.
Bytes Reversed(Bytes b) {
    std::reverse(b.begin(), b.end());
    return b;
}

// The values of more than one byte leave different bytes at their two ends, so a missed or doubled
// swap shows. For example -19088744 is 0xFEDCBA98 and lies as 98 BA DC FE; 1.5f is 0x3FC00000 and
// lies as 00 00 C0 3F. Several rows write under one accessor name and read under another (SetLong,
// Int32Value), which holds the two names to the same bytes.
std::vector<TypedCase> TypedCases() {
    // Only stored and compared, never followed. The braces refuse narrowing, so this compiles only
    // where uintptr_t has 64 bits, which the eight expected bytes need as well.
    void* const ptr = reinterpret_cast<void*>(uintptr_t{0x1122334455667788});
    return {
        {"Byte", [](MemoryBlock& m, int64_t o) { m.SetByte(o, 0xAB); },
         [](const MemoryBlock& m, int64_t o) { return m.Byte(o) == 0xAB; }, {0xAB}},
        {"Int8", [](MemoryBlock& m, int64_t o) { m.SetInt8Value(o, -2); },
         [](const MemoryBlock& m, int64_t o) { return m.Int8Value(o) == -2 && m.UInt8Value(o) == 0xFE; }, {0xFE}},
        {"Int16", [](MemoryBlock& m, int64_t o) { m.SetShort(o, -2); },
         [](const MemoryBlock& m, int64_t o) { return m.Int16Value(o) == -2 && m.UShort(o) == 0xFFFE; },
         {0xFE, 0xFF}},
        {"UInt16", [](MemoryBlock& m, int64_t o) { m.SetUInt16Value(o, 0x1234); },
         [](const MemoryBlock& m, int64_t o) { return m.UInt16Value(o) == 0x1234; }, {0x34, 0x12}},
        {"Int32", [](MemoryBlock& m, int64_t o) { m.SetLong(o, -19088744); },
         [](const MemoryBlock& m, int64_t o) { return m.Int32Value(o) == -19088744; }, {0x98, 0xBA, 0xDC, 0xFE}},
        {"UInt32", [](MemoryBlock& m, int64_t o) { m.SetUInt32Value(o, 0x01020304); },
         [](const MemoryBlock& m, int64_t o) { return m.UInt32Value(o) == 0x01020304; }, {4, 3, 2, 1}},
        {"Int64", [](MemoryBlock& m, int64_t o) { m.SetInt64Value(o, -2); },
         [](const MemoryBlock& m, int64_t o) { return m.Int64Value(o) == -2; },
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"UInt64", [](MemoryBlock& m, int64_t o) { m.SetUInt64Value(o, 0x0102030405060708); },
         [](const MemoryBlock& m, int64_t o) { return m.UInt64Value(o) == 0x0102030405060708; },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"Single", [](MemoryBlock& m, int64_t o) { m.SetSingleValue(o, 1.5f); },
         [](const MemoryBlock& m, int64_t o) { return m.SingleValue(o) == 1.5f; }, {0, 0, 0xC0, 0x3F}},
        {"Double", [](MemoryBlock& m, int64_t o) { m.SetDoubleValue(o, -0.25); },
         [](const MemoryBlock& m, int64_t o) { return m.DoubleValue(o) == -0.25; },
         {0, 0, 0, 0, 0, 0, 0xD0, 0xBF}},
        {"Ptr", [ptr](MemoryBlock& m, int64_t o) { m.SetPtrValue(o, ptr); },
         [ptr](const MemoryBlock& m, int64_t o) { return m.PtrValue(o) == ptr; },
         {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
    };
}

}  // namespace

TEST(MemoryBlock, NewBlockIsZeroFilledInTheMachinesOrder) {
    auto m = New<MemoryBlock>(16);
    EXPECT_EQ(m->Size(), 16);
    EXPECT_TRUE(m->HasSize());
    EXPECT_EQ(m->LittleEndian(), kMachineIsLittleEndian);
    EXPECT_EQ(BytesOf(*m, 0, 16), Bytes(16, 0));
    // A negative size is a bad argument, not a bad offset, hence another exception than the range
    // checks raise.
    EXPECT_THROW(New<MemoryBlock>(-1), InvalidArgumentException);
}

TEST(MemoryBlock, TypedValuesInBothByteOrders) {
    for (const auto& c : TypedCases()) {
        for (const bool little : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (little ? " little-endian" : " big-endian"));
            // Thirteen bytes leave room around the widest value: eight bytes at offset 3 end
            // before offset 11, and the last offset that fits them is 13 - 8 = 5.
            auto m = New<MemoryBlock>(13);
            m->SetLittleEndian(little);
            // An odd offset: the accessors need no alignment.
            c.write(*m, 3);
            const Bytes expected = little ? c.little : Reversed(c.little);
            EXPECT_EQ(BytesOf(*m, 3, static_cast<int64_t>(expected.size())), expected);
            EXPECT_TRUE(c.readsBack(*m, 3));
            // The byte just before the value must still be zero: a write that began too early
            // would show here.
            EXPECT_EQ(m->Byte(2), 0);
            // The last byte that the value may occupy is the block's last.
            const int64_t last = m->Size() - static_cast<int64_t>(expected.size());
            c.write(*m, last);
            EXPECT_TRUE(c.readsBack(*m, last));
            // One further is outside: nothing is written.
            const Bytes before = BytesOf(*m, 0, m->Size());
            EXPECT_THROW(c.write(*m, last + 1), OutOfBoundsException);
            EXPECT_THROW(c.readsBack(*m, last + 1), OutOfBoundsException);
            EXPECT_THROW(c.write(*m, -1), OutOfBoundsException);
            // Both refused writes are behind us, past the end and before the start. Equal bytes
            // prove that the range is checked before the first byte is stored, so a value that
            // fits in part is not written in part.
            EXPECT_EQ(BytesOf(*m, 0, m->Size()), before);
        }
    }
}

TEST(MemoryBlock, ResizeKeepsContentAndZeroFillsGrowth) {
    auto m = New<MemoryBlock>(4);
    m->SetUInt32Value(0, 0xDEADBEEF);
    m->SetSize(10);
    EXPECT_EQ(m->Size(), 10);
    EXPECT_EQ(m->UInt32Value(0), 0xDEADBEEFu);
    EXPECT_EQ(BytesOf(*m, 4, 6), Bytes(6, 0));
    // Cuts off the upper half of 0xDEADBEEF. None of its four bytes is zero, so whichever byte
    // order the machine has, an old byte that survived the cut would be seen when the block grows
    // back to four.
    m->SetSize(2);
    EXPECT_EQ(m->Size(), 2);
    EXPECT_THROW(m->Byte(2), OutOfBoundsException);
    m->SetSize(4);
    EXPECT_EQ(m->Byte(2), 0) << "bytes cut off and grown back come back as zeros";
    EXPECT_THROW(m->SetSize(-1), InvalidArgumentException);
    // Zero is a legal size, unlike -1, but then even offset 0 lies outside.
    m->SetSize(0);
    EXPECT_EQ(m->Size(), 0);
    EXPECT_THROW(m->Byte(0), OutOfBoundsException);
}

TEST(MemoryBlock, StringsAtOffsets) {
    auto m = New<MemoryBlock>(12);
    m->SetStringValue(1, 5, String("abc"));
    // The field is cut by its count and not at the first zero byte, so the two bytes of padding
    // come back as part of the string.
    EXPECT_EQ(m->StringValue(1, 5).Bytes(), std::string("abc\0\0", 5));
    // Bytes read from a block carry no encoding unless the caller names one.
    EXPECT_TRUE(m->StringValue(1, 3).Encoding().IsNone());
    EXPECT_EQ(m->StringValue(1, 3, Encodings::UTF8).Encoding(), Encodings::UTF8);
    // A text longer than its field is refused, not shortened.
    EXPECT_THROW(m->SetStringValue(1, 2, String("abc")), OutOfBoundsException);
    EXPECT_THROW(m->StringValue(10, 3), OutOfBoundsException);

    // Three letters and the closing zero take offsets 6 to 9. From offset 9 the same text would
    // need offset 12, one past the last byte.
    m->SetCString(6, String("xyz"));
    EXPECT_EQ(m->CString(6).Bytes(), "xyz");
    EXPECT_THROW(m->SetCString(9, String("xyz")), OutOfBoundsException) << "no room for the zero byte";
    m->SetByte(11, 'q');
    EXPECT_EQ(m->CString(11).Bytes(), "q") << "a C string without its zero byte ends with the block";

    // The length goes into the first byte and the text after it, so "hey" takes offsets 0 to 3.
    m->SetPString(0, String("hey"));
    EXPECT_EQ(m->Byte(0), 3);
    EXPECT_EQ(m->PString(0).Bytes(), "hey");
    // The block has room for 256 letters, but a single length byte counts no further than 255.
    EXPECT_THROW(New<MemoryBlock>(300)->SetPString(0, String(std::string(256, 'x'))), OutOfBoundsException);
    // A length of 200 claims offsets 1 to 200 in a block of 12 bytes. The length is data and must
    // be checked on reading as well.
    m->SetByte(0, 200);
    EXPECT_THROW(m->PString(0), OutOfBoundsException) << "a length byte that points past the end";

    // The explicit length of 3 carries the zero byte into the string; a plain literal would end at
    // "a".
    auto fromString = MemoryBlock::FromString(String(std::string("a\0b", 3), Encodings::None));
    EXPECT_EQ(fromString->Size(), 3);
    EXPECT_EQ(fromString->ToString().Bytes(), std::string("a\0b", 3));
    EXPECT_EQ(MemoryBlock::FromString(String(""))->Size(), 0);
}

TEST(MemoryBlock, PartsAreCopies) {
    auto m = MemoryBlock::FromString(String("0123456789"));
    EXPECT_EQ(m->Left(3)->ToString().Bytes(), "012");
    EXPECT_EQ(m->Right(3)->ToString().Bytes(), "789");
    EXPECT_EQ(m->Mid(4)->ToString().Bytes(), "456789");
    EXPECT_EQ(m->Mid(4, 2)->ToString().Bytes(), "45");
    // An offset equal to the size is the one place past the last byte that is allowed, and it
    // gives an empty block. Offset 11 of 10 bytes is refused below, and so is 9 with a count of 2,
    // which would end at 11.
    EXPECT_EQ(m->Mid(10)->Size(), 0);
    auto left = m->Left(3);
    left->SetByte(0, 'X');
    EXPECT_EQ(m->Byte(0), '0');
    EXPECT_THROW(m->Left(11), OutOfBoundsException);
    EXPECT_THROW(m->Right(11), OutOfBoundsException);
    EXPECT_THROW(m->Mid(9, 2), OutOfBoundsException);
    EXPECT_THROW(m->Mid(11), OutOfBoundsException);
    EXPECT_TRUE(m->Equals(*MemoryBlock::FromString(String("0123456789"))));
    EXPECT_FALSE(m->Equals(*MemoryBlock::FromString(String("012345678"))));
}

TEST(MemoryBlock, ViewWithoutSizeReadsAndWritesPlatformMemoryUnchecked) {
    // Three 8-byte elements, so byte offsets 8 and 16 are the second and the third. With no size
    // known nothing is checked, and the caller must stay inside the array.
    std::array<uint64_t, 3> platform{0, 0x1122334455667788u, 0};
    auto v = MemoryBlock::FromPtr(platform.data());
    ASSERT_FALSE(v.IsNil());
    EXPECT_EQ(v->Size(), MemoryBlock::kNoSize);
    EXPECT_FALSE(v->HasSize());
    EXPECT_EQ(static_cast<void*>(v->Data()), static_cast<void*>(platform.data()));
    EXPECT_EQ(v->UInt64Value(8), 0x1122334455667788u);
    v->SetUInt64Value(16, 42);
    EXPECT_EQ(platform[2], 42u) << "a view writes through, it does not copy";
    // Mid works here because the count is given. Right needs to know where the block ends, so it
    // is refused together with resizing and Bytes().
    EXPECT_EQ(v->Mid(8, 8)->UInt64Value(0), 0x1122334455667788u);
    EXPECT_THROW(v->SetSize(4), UnsupportedOperationException);
    EXPECT_THROW(v->Bytes(), UnsupportedOperationException);
    EXPECT_THROW(v->Right(1), UnsupportedOperationException);
    // Even a comparison with itself answers false.
    EXPECT_FALSE(v->Equals(*v)) << "nothing is known of its length";
    // A null pointer gives a nil reference, not a view on address zero; callers must test for nil
    // before use.
    EXPECT_TRUE(MemoryBlock::FromPtr(nullptr).IsNil());

    const char text[] = "platform text";
    // Without a size, the zero byte of the text is the only thing that ends this read. The
    // const_cast does no harm, as nothing is written.
    EXPECT_EQ(MemoryBlock::FromPtr(const_cast<char*>(text))->CString(0).Bytes(), "platform text");
}

TEST(MemoryBlock, ViewWithSizeIsChecked) {
    std::array<uint8_t, 4> platform{1, 2, 3, 4};
    auto v = MemoryBlock::FromPtr(platform.data(), 4);
    EXPECT_EQ(v->Size(), 4);
    // A fixed byte order makes the expected number the same on every machine: bytes 1 2 3 4 read
    // as 0x01020304.
    v->SetLittleEndian(false);
    EXPECT_EQ(v->UInt32Value(0), 0x01020304u);
    EXPECT_THROW(v->UInt32Value(1), OutOfBoundsException);
    // Knowing its size makes a view checked, not resizable: the memory still belongs to the array.
    EXPECT_THROW(v->SetSize(8), UnsupportedOperationException);
    EXPECT_THROW(MemoryBlock::FromPtr(platform.data(), -1), InvalidArgumentException);
}

// Offsets and counts at the limits of their types: each is refused, and the
// message names the range as asked, its end computed without overflow (the
// end once overflowed, undefined in the check's own message, and read "to
// -9223372036854775804").
TEST(MemoryBlock, HostileOffsetsAndCountsAreRefusedWithTheirTrueRange) {
    constexpr int64_t kMax = INT64_MAX;
    constexpr int64_t kMin = INT64_MIN;
    auto m = New<MemoryBlock>(8);
    std::array<uint8_t, 4> platform{};
    // The view without a size is included because even there a negative offset or count is
    // refused; its message gives the size as -1.
    auto view = MemoryBlock::FromPtr(platform.data());
    // The core block takes its offsets and counts unsigned, so its limit is 2^64 - 1 where the
    // others have 2^63 - 1.
    auto c = New<core::MemoryBlock>(8);
    struct Case {
        const char* call;
        std::function<void()> run;
        const char* message;
    };
    // Ends are offset plus count, worked out beyond 64 bits: 2^63 - 1 twice gives
    // 18446744073709551614. Right starts at size minus count, so a count of -2^63 starts at 8 +
    // 2^63 = 9223372036854775816, and one of 2^63 - 1 starts at -9223372036854775799. A start
    // above the end is printed as it falls out, not put in order.
    const std::vector<Case> cases = {
        {"Int64Value(2^63 - 4)", [&] { m->Int64Value(kMax - 3); },
         "Bytes 9223372036854775804 to 9223372036854775812 lie outside a MemoryBlock of 8 bytes"},
        {"SetInt32Value(2^63 - 1)", [&] { m->SetInt32Value(kMax, 0); },
         "Bytes 9223372036854775807 to 9223372036854775811 lie outside a MemoryBlock of 8 bytes"},
        {"Byte(-2^63)", [&] { m->Byte(kMin); }, "Bytes -9223372036854775808 to -9223372036854775807 lie outside a MemoryBlock of 8 bytes"},
        {"StringValue(2^63 - 1, 2^63 - 1)", [&] { m->StringValue(kMax, kMax); },
         "Bytes 9223372036854775807 to 18446744073709551614 lie outside a MemoryBlock of 8 bytes"},
        {"StringValue(-2^63, -2^63)", [&] { m->StringValue(kMin, kMin); },
         "Bytes -9223372036854775808 to -18446744073709551616 lie outside a MemoryBlock of 8 bytes"},
        {"Mid(1, 2^63 - 1)", [&] { m->Mid(1, kMax); },
         "Bytes 1 to 9223372036854775808 lie outside a MemoryBlock of 8 bytes"},
        {"Right(-2^63)", [&] { m->Right(kMin); },
         "Bytes 9223372036854775816 to 8 lie outside a MemoryBlock of 8 bytes"},
        {"Right(2^63 - 1)", [&] { m->Right(kMax); },
         "Bytes -9223372036854775799 to 8 lie outside a MemoryBlock of 8 bytes"},
        {"view Mid(-2^63, -1)", [&] { view->Mid(kMin, -1); },
         "Bytes -9223372036854775808 to -9223372036854775809 lie outside a MemoryBlock of -1 bytes"},
        {"core Mid(2^64 - 1, 2)", [&] { c->Mid(SIZE_MAX, 2); },
         "Bytes 18446744073709551615 to 18446744073709551617 lie outside a MemoryBlock of 8 bytes"},
        {"core StringValue(2, 2^64 - 1)", [&] { c->StringValue(2, SIZE_MAX); },
         "Bytes 2 to 18446744073709551617 lie outside a MemoryBlock of 8 bytes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        try {
            k.run();
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << "no exception";
        } catch (const OutOfBoundsException& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
    }
}

TEST(CoreMemoryBlock, ImmutableBlockReadsAndCuts) {
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto b = New<core::MemoryBlock>(std::span<const uint8_t>(data));
    EXPECT_EQ(b->Size(), 9u);
    // Immutable means the bytes. The byte order is only a way of reading them and may still be
    // changed: 2 3 4 5 from offset 1 read as 0x02030405, and afterwards 8 9 from offset 7 as
    // 0x0908.
    b->SetLittleEndian(false);
    EXPECT_EQ(b->UInt32Value(1), 0x02030405u);
    b->SetLittleEndian(true);
    EXPECT_EQ(b->UInt16Value(7), 0x0908u);
    EXPECT_THROW(b->UInt16Value(8), OutOfBoundsException);
    EXPECT_EQ(b->Left(2)->Bytes()[1], 2);
    EXPECT_EQ(b->Right(2)->Bytes()[0], 8);
    EXPECT_EQ(b->Mid(3, 2)->Bytes()[0], 4);
    EXPECT_EQ(b->Mid(9)->Size(), 0u);
    EXPECT_THROW(b->Mid(8, 2), OutOfBoundsException);
    EXPECT_THROW(b->Right(10), OutOfBoundsException);
    EXPECT_EQ(New<core::MemoryBlock>(5)->Bytes()[4], 0);
    // The operator compares content: the two sides are separate blocks.
    EXPECT_TRUE(*b->Left(3) == *New<core::MemoryBlock>(Bytes{1, 2, 3}));
    EXPECT_EQ(core::MemoryBlock::FromString(String("hi"))->ToString().Bytes(), "hi");
}

TEST(CoreMemoryBlock, MutableBlockSplicesInPlace) {
    auto m = core::MutableMemoryBlock::FromString(String("abcdefgh"));
    auto other = core::MemoryBlock::FromString(String("XYZ"));

    // SetLeft takes the first bytes of the source and SetRight the last, so "XY" goes to the front
    // and "Z" to the back. SetMid lays the whole source over offsets 3 to 5. None of the three
    // changes the size of the block.
    m->SetLeft(2, *other);
    EXPECT_EQ(m->ToString().Bytes(), "XYcdefgh");
    m->SetRight(1, *other);
    EXPECT_EQ(m->ToString().Bytes(), "XYcdefgZ");
    m->SetMid(3, *other);
    EXPECT_EQ(m->ToString().Bytes(), "XYcXYZgZ");
    EXPECT_THROW(m->SetLeft(4, *other), OutOfBoundsException) << "the source is too short";
    // Three bytes from offset 6 would end at 9 in a block of 8; overwriting does not make a block
    // grow.
    EXPECT_THROW(m->SetMid(6, *other), OutOfBoundsException);

    // Takes out the four bytes "cXYZ" and closes the gap. From here on the size changes with each
    // splice.
    m->Remove(2, 4);
    EXPECT_EQ(m->ToString().Bytes(), "XYgZ");
    EXPECT_THROW(m->Remove(3, 2), OutOfBoundsException);
    m->Append(*other);
    EXPECT_EQ(m->ToString().Bytes(), "XYgZXYZ");
    m->Insert(0, *other);
    EXPECT_EQ(m->ToString().Bytes(), "XYZXYgZXYZ");
    // The source is the block that grows, so its ten bytes must survive the growth of their own
    // storage, and the copy must stop at the old end.
    m->Append(*m);
    EXPECT_EQ(m->ToString().Bytes(), "XYZXYgZXYZXYZXYgZXYZ") << "appending a block to itself";

    m->SetSize(2);
    m->SetSize(4);
    EXPECT_EQ(m->ToString().Bytes(), std::string("XY\0\0", 4));
    m->SetLittleEndian(false);
    m->SetUInt32Value(0, 0x01020304);
    EXPECT_EQ(m->Byte(0), 1);
    EXPECT_THROW(m->SetUInt32Value(1, 0), OutOfBoundsException);

    // Bytes() of one block feeds the constructor of the next; the write after it shows that no
    // storage is shared.
    auto copy = New<core::MutableMemoryBlock>(m->Bytes());
    copy->SetByte(0, 9);
    EXPECT_EQ(m->Byte(0), 1) << "a block made from another is a separate copy";
}

}  // namespace HOSTBIND_TEST_UNIT
