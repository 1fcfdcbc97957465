// Images to and from framework pictures and CoreGraphics images through the
// image wrappers.
#include <gtest/gtest.h>

#include <cmath>

#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "coregraphics/CGImage.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/Picture.h"
#include "platform/objc/AutoreleasePool.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSImage;
using framework::Color;
using framework::New;
using framework::Picture;
using framework::Ref;

// Opaque on the left, half transparent on the right.
Ref<Picture> ImagePicturesTestPicture() {
  // The returned picture is 40 by 30 with a different red per column and a different green per
  // row, so a shifted, mirrored or transposed result fails the pixel comparisons.
  auto picture = New<Picture>(40, 30);
  for (int64_t y = 0; y < 30; ++y) {
    for (int64_t x = 0; x < 40; ++x) {
      // The top byte counts transparency: 0 is opaque, and 0x80 (128) leaves an alpha of 255 - 128
      // = 127.
      const uint32_t transparency = x < 20 ? 0 : 0x80;
      // Each channel has to fit its byte, or the shifts would spill into the next one: red ends at
      // 39 * 6 = 234 and green at 29 * 8 = 232.
      picture->SetPixel(x, y,
                        Color(transparency << 24 |
                              static_cast<uint32_t>(x * 6) << 16 |
                              static_cast<uint32_t>(y * 8) << 8 | 0x40));
    }
  }
  return picture;
}

TEST(ImagePicturesTest, APictureMakesAnImageOfItsSizeAndComesBack) {
  // Declared first so that it is destroyed last, after the wrappers below have let go of their
  // platform objects.
  platform::objc::AutoreleasePool pool;
  const auto picture = ImagePicturesTestPicture();
  // The constructor and the factory must give equal images, so both go through the same checks.
  for (const Ref<NSImage> &image :
       {New<NSImage>(picture), NSImage::CreateFromPicture(picture)}) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Size().width, 40);
    EXPECT_EQ(image->Size().height, 30);
    const auto back = image->MakePicture();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Width(), 40);
    ASSERT_EQ(back->Height(), 30);
    for (int64_t y = 0; y < 30; ++y) {
      for (int64_t x = 0; x < 40; ++x) {
        const Color a = back->Pixel(x, y), b = picture->Pixel(x, y);
        if (x < 20) {
          // Opaque pixels lose nothing to premultiplying, so they must come back exactly.
          ASSERT_EQ(a.Value(), b.Value()) << x << "," << y;
        } else {
          // Premultiplied at half alpha: a level either way.
          EXPECT_EQ(a.Alpha(), b.Alpha());
          // Red 234 at alpha 127 is stored as 234 * 127 / 255 = 116.5, rounded to 117, and comes
          // back as 117 * 255 / 127 = 235.
          EXPECT_NEAR(a.Red(), b.Red(), 2) << x << "," << y;
          EXPECT_NEAR(a.Green(), b.Green(), 2) << x << "," << y;
        }
      }
    }
  }
  // The two differ on a missing picture: the constructor throws, the factory answers Nil.
  EXPECT_THROW(New<NSImage>(Ref<Picture>()), framework::NilObjectException);
  EXPECT_FALSE(NSImage::CreateFromPicture(nullptr));
}

TEST(ImagePicturesTest, ConversionsToPicturesAndVariants) {
  platform::objc::AutoreleasePool pool;
  const auto picture = ImagePicturesTestPicture();
  const auto image = New<NSImage>(picture);
  // The conversion and the variant both give the image's picture.
  const Ref<Picture> converted = image->Operator_ConvertPicture();
  const framework::Variant variant = image->VariantValue();
  ASSERT_TRUE(converted);
  ASSERT_FALSE(variant.IsNil());
  const auto held = variant.ObjectValue<Picture>();
  ASSERT_TRUE(held);
  for (const Ref<Picture> &made : {converted, held}) {
    EXPECT_EQ(made->Width(), 40);
    EXPECT_EQ(made->Height(), 30);
    // Pixel (3, 4) lies in the opaque left half, so its value can be compared exactly.
    EXPECT_EQ(made->Pixel(3, 4).Value(), picture->Pixel(3, 4).Value());
  }
  // No image, no picture: an empty variant.
  const auto ofNil = New<NSImage>(nullptr, false);
  EXPECT_FALSE(ofNil->Operator_ConvertPicture());
  EXPECT_TRUE(ofNil->VariantValue().IsNil());
}

TEST(ImagePicturesTest, ProposedRectanglesAndCGImages) {
  platform::objc::AutoreleasePool pool;
  const auto cgImage =
      CoreGraphics::CGImage::NewCGImage(ImagePicturesTestPicture());
  // A size of 0 by 0 leaves the image at the picture's own 40 by 30, which the first row of the
  // table below expects.
  const auto image = New<NSImage>(cgImage, Cocoa::NSSize{0, 0});
  ASSERT_FALSE(image->id() == nullptr);
  // Edges above 0 replace the image's own; others keep it.
  struct Case {
    double width, height;
    int64_t expectedWidth, expectedHeight;
  };
  // A NaN is not above 0, so the last row keeps the width of 40 and replaces only the height: 40
  // by 15.
  for (const Case &c : {Case{0, 0, 40, 30}, Case{20, -1, 20, 30},
                        Case{std::nan(""), 15, 40, 15}}) {
    const auto made = image->MakeCGImage(c.width, c.height);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Width(), c.expectedWidth);
    EXPECT_EQ(made->Height(), c.expectedHeight);
  }
  Cocoa::NSRect rect{{0, 0}, {10, 10}};
  EXPECT_EQ(image->CGImageForProposedRect(rect, nullptr, nullptr)->Width(), 10);
  const auto reps = image->Representations();
  // Stops the test before reps[0] is read from an empty list.
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_EQ(reps[0]->CGImageForProposedRect(rect, nullptr, nullptr)->Height(),
            10);
  EXPECT_THROW(New<NSImage>(Ref<CoreGraphics::CGImage>(), Cocoa::NSSize{0, 0}),
               framework::NilObjectException);
  // A size given is the image's size.
  EXPECT_EQ(New<NSImage>(cgImage, Cocoa::NSSize{80, 60})->Size().width, 80);
}

} // namespace

}  // namespace HOSTBIND_TEST_UNIT
