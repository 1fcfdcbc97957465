// The wrapper of a CoreGraphics Image reference (class identifier
// CGImageGetTypeID): copies, masked images, image masks, the Carbon
// appearances, the getters, and the conversions to and from framework
// pictures (defined in coregraphics/gui) and AppKit images (defined with the
// AppKit wrappers, which that conversion needs).
//
// Getters marked "zero" answer 0, false or Nil on a wrapper holding nil
// without a look-up; "passes nil" members hand the platform the nil
// reference and answer what it answers for it.
#pragma once

#include <cstdint>

#include "corefoundation/CFType.h"

namespace framework {
class Picture;
}
namespace Cocoa {
class NSImage;
}

namespace CoreGraphics {

class CGColor;
class CGColorSpace;
class CGDataProvider;

class CGImage : public CoreFoundation::CFType {
public:
    // A wrapper holding no reference.
    CGImage() = default;
    // Checks the reference's kind (TypeMismatchException); retains it unless owned.
    CGImage(CoreFoundation::CFTypeRef reference, bool hasOwnership) : CFType(reference, hasOwnership, ClassID()) {}

    // A copy; holds nil (nothing looked up) for a source that is Nil or
    // holds nil.
    explicit CGImage(const framework::Ref<CGImage>& source);
    // The source without the pixels whose samples lie between the colours'
    // components (color1 the minimum, color2 the maximum of each, alpha
    // included, values unscaled). Nil source: nil; a Nil colour: the plain
    // copy; colours of unequal length, or with fewer colour components than
    // the source's space: nil, nothing called.
    CGImage(const framework::Ref<CGImage>& source, const framework::Ref<CGColor>& color1,
            const framework::Ref<CGColor>& color2);
    // The source in another space of as many components (else nil). A Nil
    // space: the plain copy.
    CGImage(const framework::Ref<CGImage>& source, const framework::Ref<CGColorSpace>& colorSpace);
    // The source through the mask (an image mask, whose samples are inverse
    // alpha, or a grey image, whose samples are alpha). A Nil mask: the
    // plain copy.
    CGImage(const framework::Ref<CGImage>& source, const framework::Ref<CGImage>& mask);

    static uint64_t ClassID();

    // A picture's image (Picture::CopyOSHandle kind 0), adopted; Nil for Nil.
    static framework::Ref<CGImage> NewCGImage(const framework::Ref<framework::Picture>& picture);

    // Zero. The space (retained); a wrapper of nil for an image mask.
    framework::Ref<CGColorSpace> ColorSpace() const;
    // Zero. The provider (retained).
    framework::Ref<CGDataProvider> DataProvider() const;
    // Passes nil (0, no alpha, for nil).
    int64_t GetAlphaInfo() const;
    // Zero.
    int64_t BitsPerComponent() const;
    int64_t BitsPerPixel() const;
    int64_t BytesPerRow() const;
    int64_t Height() const;
    int64_t Width() const;
    bool IsMask() const;

    // Zero. An image mask of the image's grey rendition (inverse alpha: dark
    // paints, light hides); NilObjectException when the grey bitmap cannot be made.
    framework::Ref<CGImage> CreateMask() const;
    // Passes nil. The Carbon appearances; Nil when the platform makes none
    // (as for nil).
    framework::Ref<CGImage> TransformNone() const;
    framework::Ref<CGImage> TransformDisabled() const;
    framework::Ref<CGImage> TransformSelected() const;

    // Passes nil. A new AppKit image of the pixels, adopted; a wrapper of
    // nil (never Nil) when AppKit makes none, as for nil. Defined in the
    // AppKit wrappers' library (cocoa/images), which callers link.
    framework::Ref<Cocoa::NSImage> MakeNSImage() const;
    // Raises. A picture of the image's size with the image drawn over it.
    framework::Ref<framework::Picture> MakePicture() const;

protected:
    uint64_t Event_ClassID() const override { return ClassID(); }

private:
    framework::Ref<CGImage> Transform(uint32_t kind) const;
};

}  // namespace CoreGraphics
