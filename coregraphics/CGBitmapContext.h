// A drawing context over memory of its own: the constructor makes the
// buffer and a platform bitmap context over it. The platform context holds
// a reference to the buffer (released through the context's release
// callback), so a context kept beyond this wrapper (a CFRetain, another
// wrapper of the same reference) never draws into freed memory.
#pragma once

#include <cstdint>

#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGContext.h"
#include "coregraphics/CGImage.h"
#include "framework/core/MemoryBlock.h"

namespace CoreGraphics {

class CGBitmapContext : public CGContext {
public:
    // The bitmap information: an alpha kind (kCGImageAlpha...) or'ed with
    // the byte order and float flag (kCGBitmap...), with the platform's numbers.
    static constexpr int64_t kCGImageAlphaNone = 0, kCGImageAlphaPremultipliedLast = 1,
                             kCGImageAlphaPremultipliedFirst = 2, kCGImageAlphaLast = 3, kCGImageAlphaFirst = 4,
                             kCGImageAlphaNoneSkipLast = 5, kCGImageAlphaNoneSkipFirst = 6, kCGImageAlphaOnly = 7;
    static constexpr int64_t kCGBitmapAlphaInfoMask = 0x1F, kCGBitmapFloatComponents = 1 << 8,
                             kCGBitmapByteOrderMask = 0x7000, kCGBitmapByteOrderDefault = 0 << 12,
                             kCGBitmapByteOrder16Little = 1 << 12, kCGBitmapByteOrder32Little = 2 << 12,
                             kCGBitmapByteOrder16Big = 3 << 12, kCGBitmapByteOrder32Big = 4 << 12;

    // A bitmap of width × height pixels in the colour space (Nil: the
    // generic RGB space), `bitsPerComponent` bits a component and the
    // platform's bitmap information (its low 32 bits). Rows hold the space's
    // components plus one when the alpha kind (the low five bits) is 1 to 6;
    // the fourth argument is not read. A combination the platform refuses
    // leaves the wrapper holding nil.
    CGBitmapContext(int64_t width, int64_t height, const framework::Ref<CGColorSpace>& colorSpace, int64_t unused,
                    int64_t bitsPerComponent, int64_t bitmapInfo);
    // A wrapper of a context reference (no buffer of its own).
    CGBitmapContext(CoreFoundation::CFTypeRef reference, bool hasOwnership)
        : CGContext(reference, hasOwnership, ClassID()) {}

    // The space the platform holds (retained); Nil-valued for a wrapper
    // holding nil.
    framework::Ref<CGColorSpace> ColorSpace() const;
    // A snapshot of the pixels: an image that outlives the buffer.
    framework::Ref<CGImage> CopyImage() const;

    int64_t AlphaInfo() const;
    int64_t BitmapInfo() const;
    int64_t BitsPerComponent() const;
    int64_t BitsPerPixel() const;
    int64_t BytesPerRow() const;
    int64_t Height() const;
    int64_t Width() const;

    // The buffer the constructor made (Nil for a wrapper of a reference).
    const framework::Ref<framework::MemoryBlock>& Data() const noexcept { return data_; }

private:
    struct Made {
        CoreFoundation::CFTypeRef reference;
        framework::Ref<framework::MemoryBlock> data;
    };
    static Made Create(int64_t width, int64_t height, const framework::Ref<CGColorSpace>& colorSpace,
                       int64_t bitsPerComponent, int64_t bitmapInfo);
    explicit CGBitmapContext(Made made);

    framework::Ref<framework::MemoryBlock> data_;
};

}  // namespace CoreGraphics
