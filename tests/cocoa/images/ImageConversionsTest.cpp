// Images to and from framework pictures and AppKit images.
#include <gtest/gtest.h>

#include "bridge/NSObject.h"
#include "cocoa/images/NSImage.h"
#include "coregraphics/CGImage.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/gui/Startup.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
using framework::Color;
using framework::New;
using framework::Picture;
using framework::Ref;

// Gradients in red and green across, blue down, transparency growing to
// the right; a fully transparent corner.
Ref<Picture> ConversionsTestPicture() {
  // The size is small enough that each channel formula below stays within one byte, yet the width
  // differs from the height, so swapped dimensions would show.
  auto picture = New<Picture>(40, 30);
  for (int64_t y = 0; y < 30; ++y) {
    for (int64_t x = 0; x < 40; ++x) {
      // The top byte counts transparency, not opacity: 0 is opaque. Columns 0 to 20 come out as 0,
      // and column 39 reaches 19 * 12 = 228.
      const uint32_t transparency =
          x < 20 ? 0 : static_cast<uint32_t>((x - 20) * 12);
      // No channel passes 255, so none carries into its neighbour: red ends at 234, green at 21,
      // blue at 232. The pixel at x 30, y 10 has transparency 120, red 180, green 75 and blue 80,
      // which packs to 0x78B44B50.
      picture->SetPixel(x, y,
                        Color(transparency << 24 |
                              static_cast<uint32_t>(x * 6) << 16 |
                              static_cast<uint32_t>(255 - x * 6) << 8 |
                              static_cast<uint32_t>(y * 8)));
    }
  }
  // The gradient stops at transparency 228, so only this pixel takes the value 255.
  picture->SetPixel(39, 29, Color(0xFF000000u));
  return picture;
}

TEST(CGImagePictures, PictureToImageAndBackIsPixelIdentical) {
  const auto picture = ConversionsTestPicture();
  const auto image = cg::CGImage::NewCGImage(picture);
  ASSERT_FALSE(image->IsEmpty());
  EXPECT_EQ(image->Width(), 40);
  EXPECT_EQ(image->Height(), 30);
  EXPECT_EQ(image->BitsPerPixel(), 32);
  // Four bytes a pixel with no padding at the row's end, so 160.
  EXPECT_EQ(image->BytesPerRow(), 4 * 40);
  EXPECT_EQ(image->GetAlphaInfo(), 2);                // premultiplied first
  // The wrapper must hold the only reference; a count of 2 would mean one that nobody releases.
  EXPECT_EQ(CFGetRetainCount(image->Reference()), 1); // adopted
  const auto back = image->MakePicture();
  ASSERT_EQ(back->Width(), 40);
  ASSERT_EQ(back->Height(), 30);
  // The image is a copy: drawing on the picture afterwards changes nothing.
  picture->SetPixel(0, 0, Color(0x00123456));
  // Pixel (0, 0) of the first picture is now 0x00123456 where the pattern has 0x0000FF00, so the
  // comparison needs a freshly built pattern.
  const auto original = ConversionsTestPicture();
  for (int64_t y = 0; y < 30; ++y) {
    for (int64_t x = 0; x < 40; ++x) {
      // Compares all four channels at once and stops at the first mismatch rather than reporting
      // up to 1200 of them.
      ASSERT_EQ(back->Pixel(x, y).Value(), original->Pixel(x, y).Value())
          << x << "," << y;
    }
  }
}

TEST(CGImagePictures, NilAndDepthRules) {
  // Two kinds of nil: no picture gives an empty Ref, while a wrapper that holds no image exists
  // but throws when asked for a picture.
  EXPECT_FALSE(cg::CGImage::NewCGImage(nullptr));
  EXPECT_THROW(New<cg::CGImage>()->MakePicture(),
               framework::NilObjectException);
  EXPECT_EQ(New<Picture>(3, 2, 32)->Width(), 3);
  for (int64_t depth : {0, 1, 8, 24, 64}) {
    EXPECT_THROW(New<Picture>(3, 2, depth), framework::InvalidArgumentException)
        << depth;
  }
  EXPECT_EQ(New<Picture>(3, 2)->CopyOSHandle(1), nullptr);
}

TEST(CGImagePictures, NSImageOfAnImageHoldingNilIsAnImageWrapperOfNil) {
  // Nil passes on to AppKit, which makes no image: never Nil, never raised.
  const Ref<Cocoa::NSImage> made = New<cg::CGImage>()->MakeNSImage();
  // The Ref must point to a wrapper even though the native object inside it is null.
  ASSERT_TRUE(made);
  EXPECT_EQ(made->id(), nullptr);
}

TEST(CGImagePictures, NSImageOfTheImageMatchesItsPixels) {
  // AppKit's completions, as the AppKit wrappers start them.
  platform::gnustep::gui::EnsureStarted();
  const auto picture = ConversionsTestPicture();
  const auto image = cg::CGImage::NewCGImage(picture);
  const auto ns = image->MakeNSImage();
  ASSERT_TRUE(ns);
  ::id object = ns->id();
  ASSERT_NE(object, nullptr);
  using platform::objc::Sel;
  // Stands in for AppKit's size structure, which is returned by value, so the field types and
  // their order must match it.
  struct Size {
    double width, height;
  };
  const auto size = platform::objc::Send<Size()>(object, Sel<"size">());
  EXPECT_EQ(size.width, 40);
  EXPECT_EQ(size.height, 30);
  ::id reps = platform::objc::Send<::id()>(object, Sel<"representations">());
  // With a single representation, index 0 below is the whole image.
  ASSERT_EQ(platform::objc::Send<unsigned long()>(reps, Sel<"count">()), 1u);
  ::id bitmap = platform::objc::Send<::id(unsigned long)>(
      reps, Sel<"objectAtIndex:">(), 0ul);
  // Samples every third pixel each way, 140 in total, since each one costs several message sends.
  for (int64_t y = 0; y < 30; y += 3) {
    for (int64_t x = 0; x < 40; x += 3) {
      ::id color = platform::objc::Send<::id(long, long)>(
          bitmap, Sel<"colorAtX:y:">(), static_cast<long>(x),
          static_cast<long>(y));
      ASSERT_NE(color, nullptr);
      const Color expected = picture->Pixel(x, y);
      const double alpha =
          platform::objc::Send<double()>(color, Sel<"alphaComponent">());
      // AppKit gives opacity from 0 to 1, the framework transparency from 0 to 255. At x 30 the
      // transparency is 120, so the scaled alpha should be near 135.
      EXPECT_NEAR(alpha * 255, 255 - expected.Alpha(), 1.0) << x << "," << y;
      if (expected.Alpha() == 255)
        continue;
      EXPECT_NEAR(platform::objc::Send<double()>(color, Sel<"redComponent">()) *
                      255,
                  expected.Red(), 1.0);
      EXPECT_NEAR(
          platform::objc::Send<double()>(color, Sel<"greenComponent">()) * 255,
          expected.Green(), 1.0);
      EXPECT_NEAR(
          platform::objc::Send<double()>(color, Sel<"blueComponent">()) * 255,
          expected.Blue(), 1.0);
    }
  }
}

TEST(CGImagePictures, AppKitAnswersImagesOfItsBitmapsAtTheProposedSize) {
  platform::gnustep::gui::EnsureStarted();
  // Declared before the wrappers, so it is destroyed after them, and autoreleased results stay
  // valid throughout the test.
  platform::objc::AutoreleasePool pool;
  using platform::objc::Sel;
  using platform::objc::Send;
  struct Rect {
    double x, y, width, height;
  };
  const auto picture = ConversionsTestPicture();
  const auto image = cg::CGImage::NewCGImage(picture);
  const auto ns = image->MakeNSImage();
  ::id object = ns->id();
  ASSERT_NE(object, nullptr);
  // Whole size, no rectangle, and a smaller rectangle (scaled).
  struct Case {
    // False passes a null rectangle pointer, which leaves the size to the image itself.
    bool withRect;
    Rect rect;
    int64_t width, height;
  };
  // The third rectangle halves both sides; its origin of 5, 5 plays no part in the expected size.
  const Case cases[] = {{false, {}, 40, 30},
                        {true, {0, 0, 40, 30}, 40, 30},
                        {true, {5, 5, 20, 15}, 20, 15}};
  for (const Case &c : cases) {
    // A fresh copy for each case, because the selector takes a pointer to a mutable rectangle and
    // the table is const.
    Rect rect = c.rect;
    void *made = Send<void *(Rect *, ::id, ::id)>(
        object, Sel<"CGImageForProposedRect:context:hints:">(),
        c.withRect ? &rect : nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    const auto back = New<cg::CGImage>(CoreFoundation::CFTypeRef{made}, false);
    EXPECT_EQ(back->Width(), c.width);
    EXPECT_EQ(back->Height(), c.height);
    // A 20 by 15 result has no pixel-for-pixel match in the source, and the loop below would read
    // past its last row.
    if (c.width != 40)
      continue;
    // Through AppKit's unpremultiplied samples: within a level.
    const auto again = back->MakePicture();
    for (int64_t y = 0; y < 30; y += 2) {
      for (int64_t x = 0; x < 20; x += 2) { // the opaque half
        const Color a = again->Pixel(x, y), b = picture->Pixel(x, y);
        EXPECT_NEAR(a.Red(), b.Red(), 1);
        EXPECT_NEAR(a.Green(), b.Green(), 1);
        EXPECT_NEAR(a.Blue(), b.Blue(), 1);
      }
    }
  }
  // A bitmap representation: its CGImage, and one made from a CG image.
  ::id reps = Send<::id()>(object, Sel<"representations">());
  ::id bitmap = Send<::id(unsigned long)>(reps, Sel<"objectAtIndex:">(), 0ul);
  void *fromBitmap = Send<void *()>(bitmap, Sel<"CGImage">());
  ASSERT_NE(fromBitmap, nullptr);
  EXPECT_EQ(
      New<cg::CGImage>(CoreFoundation::CFTypeRef{fromBitmap}, false)->Width(),
      40);
  ::id allocated = Send<::id()>(
      reinterpret_cast<::id>(platform::objc::ClassNamed("NSBitmapImageRep")),
      Sel<"alloc">());
  ::id made = Send<::id(void *)>(allocated, Sel<"initWithCGImage:">(),
                                 image->Reference());
  // The object came from alloc and init with no wrapper around it, so the test owns it and must
  // release it by hand.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Send<long()>(made, Sel<"pixelsWide">()), 40);
  EXPECT_EQ(Send<long()>(made, Sel<"pixelsHigh">()), 30);
  Send<void()>(made, Sel<"release">());
  // The first allocation was used up by its init, so this case needs its own. By Cocoa convention
  // an init that returns nil has already disposed of the receiver, so no release follows.
  allocated = Send<::id()>(
      reinterpret_cast<::id>(platform::objc::ClassNamed("NSBitmapImageRep")),
      Sel<"alloc">());
  EXPECT_EQ(Send<::id(void *)>(allocated, Sel<"initWithCGImage:">(), nullptr),
            nullptr);
}

} // namespace

}  // namespace HOSTBIND_TEST_UNIT
