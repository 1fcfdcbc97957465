// Pointer sizes and pointers read from C arrays in memory blocks.
#include <gtest/gtest.h>

#include <cstdint>

#include "bridge/PointerSizes.h"
#include "framework/core/Exceptions.h"
#include "framework/core/MemoryBlock.h"

namespace HOSTBIND_TEST_UNIT {

// Stores four pointers in a memory block and reads them back by index, with entries, nulls and
// errors told apart.
TEST(PointerSizes, SizesAndPointerReads) {
    namespace s = hostbind_32_64bits_savviness;
    EXPECT_EQ(s::SizeOfPointer(), 8);
    EXPECT_EQ(s::SizeOfInteger(), 8);
    EXPECT_EQ(s::SizeOfDouble(), 8);
    int a = 0, b = 0;
    void* const array[] = {&a, nullptr, nullptr, &b};
    const auto block = framework::New<framework::MemoryBlock>(static_cast<int64_t>(sizeof array));
    for (int64_t i = 0; i < 4; ++i) {
        // The offset counts bytes while the index counts pointers, so entry 3 lies at byte 24 of
        // the 32-byte block.
        block->SetUInt64Value(i * 8, reinterpret_cast<uintptr_t>(array[i]));
    }
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 0), &a);
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 3), &b);
    EXPECT_EQ(s::bsPtrValueFromCArray(block, 1), nullptr);
    // Index 4 would start at byte 32, the size of the block. A stored null, as at index 1, is a
    // valid result.
    EXPECT_THROW(s::bsPtrValueFromCArray(block, 4), framework::OutOfBoundsException);
    EXPECT_THROW(s::bsPtrValueFromCArray(nullptr, 0), framework::NilObjectException);
}

}  // namespace HOSTBIND_TEST_UNIT
