// CG references that a test owns, released when they go.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/cg/CoreGraphics.h"

namespace cgtest {

struct Releaser {
    void operator()(const void* ref) const {
        if (ref) CFRelease(ref);
    }
};
template <class T>
using Owned = std::unique_ptr<std::remove_pointer_t<T>, Releaser>;

inline Owned<CGColorSpaceRef> RGB() { return Owned<CGColorSpaceRef>(CGColorSpaceCreateDeviceRGB()); }
inline Owned<CGColorSpaceRef> Grey() { return Owned<CGColorSpaceRef>(CGColorSpaceCreateDeviceGray()); }

// The native 32-bit premultiplied ARGB format.
inline constexpr uint32_t kARGB = uint32_t{kCGImageAlphaPremultipliedFirst} | uint32_t{kCGBitmapByteOrder32Little};

}  // namespace cgtest
