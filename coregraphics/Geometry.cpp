/*
 * Packs geometry structures into flat memory blocks and reads the platform's exported constants.
 * Both work by copying bytes, which relies on the structures having the platform's exact layout.
 */
#include "coregraphics/Geometry.h"

#include <cstring>

#include "corefoundation/CFBundle.h"

namespace CoreGraphics {

namespace {

template <class T>
framework::Ref<framework::MemoryBlock> Packed(const std::vector<T>& items) {
    // Three points make a block of 48 bytes. An empty vector still gives a block, of size 0, and
    // skips the copy because its data() may be null.
    auto block = framework::New<framework::MemoryBlock>(static_cast<int64_t>(items.size() * sizeof(T)));
    if (!items.empty()) std::memcpy(block->Data(), items.data(), items.size() * sizeof(T));
    return block;
}

// The bytes of the Carbon bundle's data symbol, or all zeros.
template <class T>
T Exported(const char* name) {
    T value{};
    const auto bundle = Carbon::Bundle();
    if (bundle.IsNil()) return value;
    // The symbol's address is that of the constant itself, so its bytes are copied out and the
    // platform's memory is never handed to callers.
    if (const void* address = bundle->DataPointerNotRetained(name)) std::memcpy(&value, address, sizeof(T));
    return value;
}

}  // namespace

framework::Ref<framework::MemoryBlock> CArray(const std::vector<CGPoint>& points) { return Packed(points); }
framework::Ref<framework::MemoryBlock> CArray(const std::vector<CGRect>& rects) { return Packed(rects); }

CGAffineTransform CGAffineTransformIdentity() { return Exported<CGAffineTransform>("CGAffineTransformIdentity"); }
CGRect CGRectNull() { return Exported<CGRect>("CGRectNull"); }

}  // namespace CoreGraphics
