// Memory for wrappers. The library makes and drops wrappers by the thousand
// (a wrapper per element of a platform array, per argument of a delegate
// message), each one small heap block. Dropping thousands at once leaves
// glibc's fast bins full, and the next large request (the vector of the next
// conversion) makes glibc merge them all: in a menu's Items that merge and
// the block-by-block refill cost more than the wrappers themselves. Each
// thread keeps the blocks it freed, by size, and hands them out again.
//
// A block may be freed on any thread; a thread's kept blocks go back to the
// heap when the thread ends. Under AddressSanitizer a kept block is poisoned,
// so a use after its wrapper died is still reported.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "framework/core/Object.h"

namespace Cocoa {

namespace wrapperblocks {

// A block of `size` bytes, aligned for any wrapper.
void* Take(size_t size);
// Gives back a block that Take answered for the same `size`.
void Give(void* block, size_t size) noexcept;

}  // namespace wrapperblocks

// The allocator of wrappers' shared blocks (object and reference counts).
template <class T>
struct WrapperAllocator {
    using value_type = T;
    WrapperAllocator() noexcept = default;
    template <class U>
    WrapperAllocator(const WrapperAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "wrapper blocks have the heap's alignment");
        return static_cast<T*>(wrapperblocks::Take(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept { wrapperblocks::Give(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const WrapperAllocator<U>&) const noexcept {
        return true;
    }
};

// framework::New for wrappers: the same shared object, in a kept block.
template <class W, class... Args>
framework::Ref<W> NewWrapper(Args&&... args) {
    return framework::Ref<W>(std::allocate_shared<W>(WrapperAllocator<W>(), std::forward<Args>(args)...));
}

}  // namespace Cocoa
