// The images' roads to and from CoreGraphics images and framework pictures.
#include <algorithm>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/images/SharedApplication.h"
#include "coregraphics/CGImage.h"
#include "framework/gui/Picture.h"

namespace Cocoa {

using CoreGraphics::CGImage;
using framework::Picture;
using framework::Ref;

namespace {

// The CG image of the picture; NilObjectException when there is none.
Ref<CGImage> ImageOfPicture(const Ref<Picture> &picture) {
  Ref<CGImage> image = CGImage::NewCGImage(picture);
  if (!image || image->IsEmpty()) {
    throw framework::NilObjectException(
        "NSImage.Constructor: Picture argument cannot be nil.");
  }
  return image;
}

// A wrapper that retains the answer (Nil for nil): AppKit keeps the image.
Ref<CGImage> Retained(void *image) {
  if (image == nullptr)
    return nullptr;
  return framework::New<CGImage>(CoreFoundation::CFTypeRef{image}, false);
}

// Representations other than bitmaps have pixels only once drawn, which
// takes the display server: the shared application is made for them first.
void DrawingFor(::id object, bool isImage) {
  if (object == nullptr)
    return;
  const bool needsDrawing = platform::objc::WithPoolIfNone([&] {
    const Class bitmap = NSClassFromString(framework::String("NSBitmapImageRep"));
    auto notBitmap = [bitmap](::id rep) {
      return !Send<bool(Class)>(rep, Sel<"isKindOfClass:">(), bitmap);
    };
    if (!isImage)
      return notBitmap(object);
    const auto reps =
        elements::AllObjectsOf(Send<::id>(object, Sel<"representations">()));
    return !reps.empty() && std::all_of(reps.begin(), reps.end(), notBitmap);
  });
  if (needsDrawing)
    RequireSharedApplication();
}

Ref<CGImage> ForRect(::id object, NSRect *rect,
                     const Ref<NSGraphicsContext> &context,
                     const Ref<NSDictionary> &hints) {
  const ::id contextObject = Optional(context);
  const ::id hintsObject = Optional(hints);
  return platform::objc::WithPoolIfNone([&] {
    return Retained(Send<void *(NSRect *, ::id, ::id)>(
        object, Sel<"CGImageForProposedRect:context:hints:">(), rect,
        contextObject, hintsObject));
  });
}

} // namespace

NSImage::NSImage(const Ref<CGImage> &image, const NSSize &size)
    : NSObject(
          NewObject<::id(void *, NSSize)>(
              ClassRef(), Sel<"initWithCGImage:size:">(),
              image.IsNil()
                  ? throw framework::NilObjectException(
                        "NSImage.Constructor: CGImage argument cannot be nil.")
                  : image->Reference(),
              size),
          true) {}

NSImage::NSImage(const Ref<Picture> &picture)
    : NSImage(ImageOfPicture(picture), NSSize{0, 0}) {}

Ref<NSImage> NSImage::CreateWithPicture(const Ref<Picture> &picture) {
  return framework::New<NSImage>(picture);
}

Ref<NSImage> NSImage::CreateFromPicture(const Ref<Picture> &picture) {
  const Ref<CGImage> image = CGImage::NewCGImage(picture);
  if (!image || image->IsEmpty())
    return nullptr;
  const Ref<NSImage> made = image->MakeNSImage();
  if (made->id() == nullptr)
    return nullptr;
  return made;
}

Ref<CGImage>
NSImage::CGImageForProposedRect(NSRect &rect,
                                const Ref<NSGraphicsContext> &context,
                                const Ref<NSDictionary> &hints) {
  DrawingFor(id(), true);
  return ForRect(id(), &rect, context, hints);
}

Ref<CGImage> NSImage::MakeCGImage(double width, double height) {
  const NSSize size = Size();
  NSRect rect{{0, 0}, size};
  // Zero, negative or NaN keeps the image's own edge.
  if (width > 0)
    rect.size.width = width;
  if (height > 0)
    rect.size.height = height;
  DrawingFor(id(), true);
  return ForRect(id(), &rect, nullptr, nullptr);
}

Ref<Picture> NSImage::MakePicture() {
  const Ref<CGImage> image = MakeCGImage(0, 0);
  if (!image || image->IsEmpty())
    return nullptr;
  return image->MakePicture();
}

framework::Variant NSImage::VariantValue() {
  return framework::Variant(Operator_ConvertPicture());
}

Ref<CGImage>
NSImageRep::CGImageForProposedRect(NSRect &rect,
                                   const Ref<NSGraphicsContext> &context,
                                   const Ref<NSDictionary> &hints) {
  DrawingFor(id(), false);
  return ForRect(id(), &rect, context, hints);
}

} // namespace Cocoa

namespace CoreGraphics {

// Defined here: the AppKit image wrapper is this library's. A wrapper of
// nil hands nil on, which AppKit answers with nil: a wrapper of nil.
framework::Ref<Cocoa::NSImage> CGImage::MakeNSImage() const {
  const ::id made = Cocoa::NewObject<::id(void *, Cocoa::NSSize)>(
      Cocoa::NSClassFromString(framework::String("NSImage")),
      Cocoa::Sel<"initWithCGImage:size:">(), Reference(),
      Cocoa::NSSize{0, 0});
  return framework::New<Cocoa::NSImage>(made, true);
}

} // namespace CoreGraphics
