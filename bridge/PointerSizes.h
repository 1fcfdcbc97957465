// The byte sizes of the platform's pointer, integer and floating-point types
// (64-bit x86 only), the strides of C arrays exchanged with the platform in
// byte buffers.
#pragma once

#include <cstdint>

#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"

namespace hostbind_32_64bits_savviness {

constexpr int64_t SizeOfPointer() noexcept { return 8; }
constexpr int64_t SizeOfInteger() noexcept { return 8; }
constexpr int64_t SizeOfDouble() noexcept { return 8; }

// Element `index` of a C array of pointers held in the buffer (at byte
// offset index * 8, read in the buffer's byte order). A Nil buffer raises
// NilObjectException; an offset outside a sized buffer raises
// OutOfBoundsException.
void* bsPtrValueFromCArray(const framework::Ref<framework::MemoryBlock>& block, int64_t index);

}  // namespace hostbind_32_64bits_savviness
