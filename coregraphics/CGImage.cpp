// Images: each member is one platform call through the call rule; the
// making constructors compute their reference before the base adopts it.
#include "coregraphics/CGImage.h"

#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGDataProvider.h"
#include "coregraphics/CallRule.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using detail::Carbon;
using detail::IsNil;
using framework::New;
using framework::Ref;

namespace {

using Img = void*;

// Also the fallback of the other making helpers when their colour, space or mask is Nil. The
// result is an owned reference, which is why the constructors pass true to the base.
CFTypeRef ImageCopy(const Ref<CGImage>& source) {
    if (IsNil(source)) return CFTypeRef{};
    return CFTypeRef{Carbon<"CGImageCreateCopy", void*(Img)>()(source->Reference())};
}

// Builds the platform's masking array from two colours. Only a Nil source is stopped here; one
// that holds nil skips the space check and is passed on.
CFTypeRef MaskedByColors(const Ref<CGImage>& source, const Ref<CGColor>& color1, const Ref<CGColor>& color2) {
    if (source.IsNil()) return CFTypeRef{};
    if (color1.IsNil() || color2.IsNil()) return ImageCopy(source);
    const std::vector<double> low = color1->Components();
    const std::vector<double> high = color2->Components();
    if (low.size() != high.size()) return CFTypeRef{};
    // The platform reads a pair for every colour component of the image's
    // space and takes no count: colours with fewer components (alpha aside)
    // would have it read past the block.
    if (!source->IsEmpty()) {
        // Inside the IsEmpty test because ColorSpace answers Nil for an image holding nil, and the
        // next line calls through it.
        const Ref<CGColorSpace> space = source->ColorSpace();
        // One is taken off for alpha. With an RGB image (3 components), RGB colours have 4 values
        // and 3 < 3 lets them through, while grey colours have 2 values and 1 < 3 gives nil. The
        // cast to a signed type comes first so that an empty list counts as -1 instead of wrapping
        // to a huge number.
        if (static_cast<int64_t>(low.size()) - 1 < space->ComponentCount()) return CFTypeRef{};
    }
    // Minimum and maximum alternate for each component: low {0.1, 0.2, 1} and high {0.3, 0.4, 1}
    // become {0.1, 0.3, 0.2, 0.4, 1, 1}. The alpha pair comes last, behind the pairs the platform
    // reads for the colour components.
    std::vector<double> block(low.size() * 2);
    for (size_t i = 0; i < low.size(); ++i) {
        block[2 * i] = low[i];
        block[2 * i + 1] = high[i];
    }
    return CFTypeRef{
        Carbon<"CGImageCreateWithMaskingColors", void*(Img, const double*)>()(source->Reference(), block.data())};
}

// A source that is Nil or holds nil ends here, so the platform is never called with a nil image,
// unlike in MaskedBy.
CFTypeRef InSpace(const Ref<CGImage>& source, const Ref<CGColorSpace>& colorSpace) {
    if (IsNil(source)) return CFTypeRef{};
    if (colorSpace.IsNil()) return ImageCopy(source);
    return CFTypeRef{Carbon<"CGImageCreateCopyWithColorSpace", void*(Img, void*)>()(source->Reference(),
                                                                                    colorSpace->Reference())};
}

// A source holding nil is passed on when there is a mask; without one, ImageCopy stops it.
CFTypeRef MaskedBy(const Ref<CGImage>& source, const Ref<CGImage>& mask) {
    if (source.IsNil()) return CFTypeRef{};
    if (mask.IsNil()) return ImageCopy(source);
    return CFTypeRef{Carbon<"CGImageCreateWithMask", void*(Img, Img)>()(source->Reference(), mask->Reference())};
}

// Shared by the numeric getters: the platform's unsigned size is widened to int64_t, and 0 stands
// in for an image holding nil.
template <platform::objc::Name F>
int64_t Size(const CGImage& image) {
    return static_cast<int64_t>(detail::Guarded<F, size_t(Img)>(image, 0));
}

}  // namespace

CGImage::CGImage(const Ref<CGImage>& source) : CFType(ImageCopy(source), true, ClassID()) {}

CGImage::CGImage(const Ref<CGImage>& source, const Ref<CGColor>& color1, const Ref<CGColor>& color2)
    : CFType(MaskedByColors(source, color1, color2), true, ClassID()) {}

CGImage::CGImage(const Ref<CGImage>& source, const Ref<CGColorSpace>& colorSpace)
    : CFType(InSpace(source, colorSpace), true, ClassID()) {}

CGImage::CGImage(const Ref<CGImage>& source, const Ref<CGImage>& mask)
    : CFType(MaskedBy(source, mask), true, ClassID()) {}

Ref<CGColorSpace> CGImage::ColorSpace() const {
    if (IsNil(this)) return nullptr;
    void* space = Carbon<"CGImageGetColorSpace", void*(Img)>()(Reference());
    // A Get function lends its reference, so false makes the wrapper take its own retain; true
    // would release a reference that was never given.
    return New<CGColorSpace>(CFTypeRef{space}, false);
}

Ref<CGDataProvider> CGImage::DataProvider() const {
    if (IsNil(this)) return nullptr;
    void* provider = Carbon<"CGImageGetDataProvider", void*(Img)>()(Reference());
    return New<CGDataProvider>(CFTypeRef{provider}, false);
}

int64_t CGImage::GetAlphaInfo() const {
    // A wrapper holding nil passes nil on: the platform answers "no alpha".
    return Carbon<"CGImageGetAlphaInfo", uint32_t(Img)>()(Reference());
}

int64_t CGImage::BitsPerComponent() const { return Size<"CGImageGetBitsPerComponent">(*this); }
int64_t CGImage::BitsPerPixel() const { return Size<"CGImageGetBitsPerPixel">(*this); }
int64_t CGImage::BytesPerRow() const { return Size<"CGImageGetBytesPerRow">(*this); }
int64_t CGImage::Height() const { return Size<"CGImageGetHeight">(*this); }
int64_t CGImage::Width() const { return Size<"CGImageGetWidth">(*this); }
bool CGImage::IsMask() const { return detail::Guarded<"CGImageIsMask", decltype(::CGImageIsMask)>(*this, false); }

// Draws the image into a grey bitmap, copies that bitmap out as an image, then builds an image
// mask over the copy's bytes.
Ref<CGImage> CGImage::CreateMask() const {
    if (IsNil(this)) return nullptr;
    // The grey rendition: one byte a pixel, no alpha.
    const auto grey = New<CGBitmapContext>(Width(), Height(), CGColorSpace::GenericGray(), 32, 8, 0);
    // DrawImage wants a Ref, so this image gets a second, temporary wrapper. It does not own the
    // reference and therefore retains it, which keeps its later release balanced.
    grey->DrawImage(New<CGImage>(CFTypeRef{Reference()}, false),
                    CGRectMake(0, 0, static_cast<double>(Width()), static_cast<double>(Height())));
    const Ref<CGImage> copied = grey->CopyImage();
    auto* create = Carbon<"CGImageMaskCreate", void*(size_t, size_t, size_t, size_t, size_t, void*, const double*,
                                                     bool)>();
    if (IsNil(copied)) throw framework::NilObjectException("CGImage: the grey bitmap of the mask was not made");
    const Ref<CGDataProvider> provider = copied->DataProvider();
    // All measures come from the grey copy and not from this image, because they must describe the
    // provider's bytes; the row length in particular may include padding. The nil decode array
    // leaves the samples as they are, and false turns interpolation off. The platform's mask
    // retains the provider, so the local wrappers may go afterwards.
    void* mask = create(static_cast<size_t>(copied->Width()), static_cast<size_t>(copied->Height()),
                        static_cast<size_t>(copied->BitsPerComponent()), static_cast<size_t>(copied->BitsPerPixel()),
                        static_cast<size_t>(copied->BytesPerRow()), provider->Reference(), nullptr, false);
    return New<CGImage>(CFTypeRef{mask}, true);
}

Ref<CGImage> CGImage::Transform(uint32_t kind) const {
    auto* transform = Carbon<"HICreateTransformedCGImage", int32_t(Img, uint32_t, void**)>();
    // Nil passes on; the platform refuses it with a status, which gives Nil.
    void* made = nullptr;
    // The status decides: the out pointer is used only when the call reports 0, and is then
    // adopted as an owned reference.
    if (transform(Reference(), kind, &made) != 0) return nullptr;
    return New<CGImage>(CFTypeRef{made}, true);
}

Ref<CGImage> CGImage::TransformNone() const { return Transform(0); }
Ref<CGImage> CGImage::TransformDisabled() const { return Transform(1); }
Ref<CGImage> CGImage::TransformSelected() const { return Transform(0x4000); }

}  // namespace CoreGraphics
