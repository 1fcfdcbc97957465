/*
 * Makes a platform bitmap context over a buffer allocated here, and reads its properties back from
 * the platform. The public constructor delegates to Create, whose result carries the reference and
 * the buffer together, so that the private constructor can give the first to the base class and
 * keep the second in data_. The buffer then has two holders: data_, and a Ref on the heap that the
 * platform hands to ReleaseBuffer. The property members store nothing themselves; they ask the
 * platform at each call, so they also serve a wrapper that has no buffer of its own.
 */
#include "coregraphics/CGBitmapContext.h"

#include <memory>

#include "coregraphics/CallRule.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using framework::MemoryBlock;
using framework::New;
using framework::Ref;

namespace {

// The context's hold on the buffer, given back by the platform when the
// context goes (whoever held it last).
void ReleaseBuffer(void* info, void*) { delete static_cast<Ref<MemoryBlock>*>(info); }

using CreateWithData = void*(void*, size_t, size_t, size_t, size_t, void*, uint32_t, void (*)(void*, void*), void*);

// Components plus one for alpha (kinds 1 to 6: premultiplied, straight or
// skipped, first or last); alpha alone (7) and none (0) add nothing.
int64_t SamplesPerPixel(int64_t components, int64_t bitmapInfo) {
    // The mask drops the byte order and float flag. For 0x2002 (32-bit little-endian,
    // premultiplied first) it leaves 2, so three components become four samples.
    const int64_t alpha = bitmapInfo & 0x1F;
    return components + (alpha >= 1 && alpha <= 6 ? 1 : 0);
}

}  // namespace

CGBitmapContext::Made CGBitmapContext::Create(int64_t width, int64_t height, const Ref<CGColorSpace>& colorSpace,
                                              int64_t bitsPerComponent, int64_t bitmapInfo) {
    // Only a Nil Ref is replaced by the generic RGB space; a wrapper that holds nil stays the
    // caller's choice.
    const Ref<CGColorSpace> space =
        colorSpace.IsNil() ? CGColorSpace::CreateWithName("kCGColorSpaceGenericRGB") : colorSpace;
    // The look-up by name can itself answer Nil, so the space is tested again before it is used.
    const int64_t components = space.IsNil() ? 0 : space->ComponentCount();
    // Rows are packed without padding. At 100 pixels, 8 bits, three components and alpha kind 1
    // this is 100 * 8 * 4 / 8 = 400 bytes, and 50 rows need 20000.
    const int64_t rowBytes = width * bitsPerComponent * SamplesPerPixel(components, bitmapInfo) / 8;
    Made made{CFTypeRef{}, New<MemoryBlock>(rowBytes * height)};
    auto* create = detail::Carbon<"CGBitmapContextCreateWithData", decltype(::CGBitmapContextCreateWithData)>();
    auto* const spaceRef = static_cast<::CGColorSpaceRef>(detail::RefOf(space));
    // A second reference to the buffer, on the heap because the platform keeps its address until
    // the context goes. The unique_ptr frees it if the call raises or answers null.
    auto hold = std::make_unique<Ref<MemoryBlock>>(made.data);
    made.reference.p = create(made.data->Data(), static_cast<size_t>(width), static_cast<size_t>(height),
                              static_cast<size_t>(bitsPerComponent), static_cast<size_t>(rowBytes), spaceRef,
                              static_cast<uint32_t>(bitmapInfo), &ReleaseBuffer, hold.get());
    // A context made owns the hold; a refusal leaves it here.
    if (made.reference.p != nullptr) hold.release();
    return made;
}

// Create's reference is already owned, hence true. ClassID is the one inherited from CGContext, so
// the check is against the general context identifier.
CGBitmapContext::CGBitmapContext(Made made) : CGContext(made.reference, true, ClassID()), data_(std::move(made.data)) {}

CGBitmapContext::CGBitmapContext(int64_t width, int64_t height, const Ref<CGColorSpace>& colorSpace, int64_t,
                                 int64_t bitsPerComponent, int64_t bitmapInfo)
    : CGBitmapContext(Create(width, height, colorSpace, bitsPerComponent, bitmapInfo)) {}

Ref<CGColorSpace> CGBitmapContext::ColorSpace() const {
    if (detail::IsNil(this)) return nullptr;
    void* space = detail::Call<"CGBitmapContextGetColorSpace", decltype(::CGBitmapContextGetColorSpace)>(Reference());
    // A Get function gives no ownership; false makes the wrapper retain the space.
    return New<CGColorSpace>(CFTypeRef{space}, false);
}

Ref<CGImage> CGBitmapContext::CopyImage() const {
    if (detail::IsNil(this)) return nullptr;
    void* image = detail::Call<"CGBitmapContextCreateImage", decltype(::CGBitmapContextCreateImage)>(Reference());
    // A Create function's reference belongs to the caller; true takes it over without another
    // retain.
    return New<CGImage>(CFTypeRef{image}, true);
}

// The 0 for a wrapper holding nil equals kCGImageAlphaNone, so the answer alone does not tell the
// two apart.
int64_t CGBitmapContext::AlphaInfo() const {
    return detail::Guarded<"CGBitmapContextGetAlphaInfo", decltype(::CGBitmapContextGetAlphaInfo)>(*this, 0);
}
int64_t CGBitmapContext::BitmapInfo() const {
    return detail::Guarded<"CGBitmapContextGetBitmapInfo", decltype(::CGBitmapContextGetBitmapInfo)>(*this, 0);
}
int64_t CGBitmapContext::BitsPerComponent() const {
    return static_cast<int64_t>(detail::Guarded<"CGBitmapContextGetBitsPerComponent", decltype(::CGBitmapContextGetBitsPerComponent)>(*this, 0));
}
int64_t CGBitmapContext::BitsPerPixel() const {
    return static_cast<int64_t>(detail::Guarded<"CGBitmapContextGetBitsPerPixel", decltype(::CGBitmapContextGetBitsPerPixel)>(*this, 0));
}
// For a context made by the constructor this is the rowBytes that Create worked out.
int64_t CGBitmapContext::BytesPerRow() const {
    return static_cast<int64_t>(detail::Guarded<"CGBitmapContextGetBytesPerRow", decltype(::CGBitmapContextGetBytesPerRow)>(*this, 0));
}
int64_t CGBitmapContext::Height() const {
    return static_cast<int64_t>(detail::Guarded<"CGBitmapContextGetHeight", decltype(::CGBitmapContextGetHeight)>(*this, 0));
}
int64_t CGBitmapContext::Width() const {
    return static_cast<int64_t>(detail::Guarded<"CGBitmapContextGetWidth", decltype(::CGBitmapContextGetWidth)>(*this, 0));
}

}  // namespace CoreGraphics
