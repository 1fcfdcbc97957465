#include "bridge/WrapperBlocks.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTBIND_WRAPPER_BLOCKS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTBIND_WRAPPER_BLOCKS_POISON 1
#endif
#endif
#ifdef HOSTBIND_WRAPPER_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace Cocoa::wrapperblocks {

namespace {

// Sizes go up in steps of 16 bytes (the heap's alignment) to 512, which holds
// every wrapper with its counts; a larger request goes to the heap as asked.
constexpr size_t kWrapperBlockStep = 16;
constexpr size_t kWrapperBlockClasses = 32;
constexpr size_t kLargestWrapperBlock = kWrapperBlockStep * kWrapperBlockClasses;
// What one thread keeps at most: the wrappers of a conversion of some ten
// thousand elements. Beyond it a freed block goes back to the heap.
constexpr size_t kKeptWrapperBlockBytes = size_t{2} << 20;

size_t ClassOfWrapperBlock(size_t size) noexcept { return (size - 1) / kWrapperBlockStep; }
size_t RoundedWrapperBlock(size_t size) noexcept { return (ClassOfWrapperBlock(size) + 1) * kWrapperBlockStep; }

// A kept block holds the next kept block of its size; the rest of it is
// poisoned under the sanitizer.
struct KeptBlock {
    KeptBlock* next;
};

void PoisonKeptBlock([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#ifdef HOSTBIND_WRAPPER_BLOCKS_POISON
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(KeptBlock), size - sizeof(KeptBlock));
#endif
}
void UnpoisonKeptBlock([[maybe_unused]] void* block, [[maybe_unused]] size_t size) noexcept {
#ifdef HOSTBIND_WRAPPER_BLOCKS_POISON
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
}

struct KeptBlocks {
    KeptBlock* heads[kWrapperBlockClasses]{};
    size_t bytes = 0;
    ~KeptBlocks();
};

// Set when the thread's kept blocks are gone (the thread is ending): a block
// freed later, by a wrapper that a thread-local or static object held, goes
// straight back to the heap. Trivially destructible, so it can be read then.
thread_local bool keptBlocksGone = false;
thread_local KeptBlocks keptBlocks;

KeptBlocks::~KeptBlocks() {
    keptBlocksGone = true;
    for (size_t c = 0; c < kWrapperBlockClasses; ++c) {
        while (heads[c] != nullptr) {
            KeptBlock* const block = heads[c];
            heads[c] = block->next;
            UnpoisonKeptBlock(block, (c + 1) * kWrapperBlockStep);
            ::operator delete(block);
        }
    }
    bytes = 0;
}

}  // namespace

void* Take(size_t size) {
    if (size == 0 || size > kLargestWrapperBlock) return ::operator new(size);
    const size_t rounded = RoundedWrapperBlock(size);
    if (!keptBlocksGone) {
        KeptBlocks& kept = keptBlocks;
        KeptBlock*& head = kept.heads[ClassOfWrapperBlock(size)];
        if (head != nullptr) {
            KeptBlock* const block = head;
            head = block->next;
            kept.bytes -= rounded;
            UnpoisonKeptBlock(block, rounded);
            return block;
        }
    }
    // Every block of a size class is made at the class's full size, so that
    // any of them serves any request of the class.
    return ::operator new(rounded);
}

void Give(void* block, size_t size) noexcept {
    if (block == nullptr) return;
    if (size == 0 || size > kLargestWrapperBlock || keptBlocksGone) {
        ::operator delete(block);
        return;
    }
    const size_t rounded = RoundedWrapperBlock(size);
    KeptBlocks& kept = keptBlocks;
    if (kept.bytes + rounded > kKeptWrapperBlockBytes) {
        ::operator delete(block);
        return;
    }
    KeptBlock*& head = kept.heads[ClassOfWrapperBlock(size)];
    auto* const freed = static_cast<KeptBlock*>(block);
    freed->next = head;
    head = freed;
    kept.bytes += rounded;
    PoisonKeptBlock(block, rounded);
}

}  // namespace Cocoa::wrapperblocks
