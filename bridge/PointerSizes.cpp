/*
 * Fetches one pointer-sized element from a C array held in a byte buffer.
 */
#include "bridge/PointerSizes.h"

namespace hostbind_32_64bits_savviness {

void* bsPtrValueFromCArray(const framework::Ref<framework::MemoryBlock>& block, int64_t index) {
    // The shift is done unsigned, where a negative index is well defined: -1 gives offset -8.
    const uint64_t offset = static_cast<uint64_t>(index) << 3;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(block->UInt64Value(static_cast<int64_t>(offset))));
}

}  // namespace hostbind_32_64bits_savviness
