// The image conversions that need the framework's pictures: they live
// beside the context over a picture's Graphics.
#include "coregraphics/CGImage.h"
#include "coregraphics/gui/CGContextGraphicsPort.h"
#include "framework/gui/Picture.h"

namespace CoreGraphics {

using framework::New;
using framework::Picture;
using framework::Ref;

Ref<CGImage> CGImage::NewCGImage(const Ref<Picture>& picture) {
    if (picture.IsNil()) return nullptr;
    return New<CGImage>(CoreFoundation::CFTypeRef{picture->CopyOSHandle(Picture::kHandleCGImage)}, true);
}

Ref<Picture> CGImage::MakePicture() const {
    Ref<Picture> picture;
    try {
        if (IsEmpty()) throw framework::NilObjectException("CGImage: the image holds no reference");
        picture = New<Picture>(Width(), Height());
    } catch (...) {
        // A first failure is dropped: the picture of depth 32 is tried.
    }
    if (!picture) {
        if (IsEmpty()) throw framework::NilObjectException("CGImage: the image holds no reference");
        picture = New<Picture>(Width(), Height(), 32);
    }
    const auto port = New<CGContextGraphicsPort>(picture->Graphics());
    port->DrawImage(New<CGImage>(CoreFoundation::CFTypeRef{Reference()}, false),
                    CGRectMake(0, 0, static_cast<double>(picture->Width()), static_cast<double>(picture->Height())));
    return picture;
}

}  // namespace CoreGraphics
