// Images to and from framework pictures and AppKit images.
#include <gtest/gtest.h>

#include "bridge/NSObject.h"
#include "coregraphics/CGImage.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/gui/Startup.h"
#include "platform/objc/Send.h"

namespace {

namespace cg = CoreGraphics;
using framework::Color;
using framework::New;
using framework::Picture;
using framework::Ref;

// Gradients in red and green across, blue down, transparency growing to
// the right; a fully transparent corner.
Ref<Picture> ConversionsTestPicture() {
    auto picture = New<Picture>(40, 30);
    for (int64_t y = 0; y < 30; ++y) {
        for (int64_t x = 0; x < 40; ++x) {
            // The top byte holds transparency, the reverse of alpha: 0 is opaque. It grows from 0
            // at x = 20 to 19 * 12 = 228 at x = 39, so the ramp itself never reaches full
            // transparency.
            const uint32_t transparency = x < 20 ? 0 : static_cast<uint32_t>((x - 20) * 12);
            // The factors keep each channel inside its byte: x * 6 ends at 234 and y * 8 at 232,
            // so no value spills into its neighbour.
            picture->SetPixel(x, y, Color(transparency << 24 | static_cast<uint32_t>(x * 6) << 16 |
                                          static_cast<uint32_t>(255 - x * 6) << 8 | static_cast<uint32_t>(y * 8)));
        }
    }
    // Its colour is zero because a premultiplied pixel with no alpha cannot keep any colour to
    // give back.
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
    // Rows are packed, 160 bytes each.
    EXPECT_EQ(image->BytesPerRow(), 4 * 40);
    EXPECT_EQ(image->GetAlphaInfo(), 2);  // premultiplied first
    // A count of 1 means the wrapper took over the created reference without retaining it again; a
    // second reference would leak the image.
    EXPECT_EQ(CFGetRetainCount(image->Reference()), 1);  // adopted
    const auto back = image->MakePicture();
    ASSERT_EQ(back->Width(), 40);
    ASSERT_EQ(back->Height(), 30);
    // The image is a copy: drawing on the picture afterwards changes nothing.
    picture->SetPixel(0, 0, Color(0x00123456));
    // A fresh picture is built because the first one has just been changed at (0, 0). Reading its
    // pixels, rather than the colours that were set, puts any rounding done by the picture on both
    // sides of the comparison.
    const auto original = ConversionsTestPicture();
    for (int64_t y = 0; y < 30; ++y) {
        for (int64_t x = 0; x < 40; ++x) {
            ASSERT_EQ(back->Pixel(x, y).Value(), original->Pixel(x, y).Value()) << x << "," << y;
        }
    }
}

TEST(CGImagePictures, NilAndDepthRules) {
    // Null input gives a null reference, whereas converting an empty image raises.
    EXPECT_FALSE(cg::CGImage::NewCGImage(nullptr));
    EXPECT_THROW(New<cg::CGImage>()->MakePicture(), framework::NilObjectException);
    EXPECT_EQ(New<Picture>(3, 2, 32)->Width(), 3);
    // Of the depths tried here only 32 is accepted; the others, zero included, raise.
    for (int64_t depth : {0, 1, 8, 24, 64}) {
        EXPECT_THROW(New<Picture>(3, 2, depth), framework::InvalidArgumentException) << depth;
    }
    EXPECT_EQ(New<Picture>(3, 2)->CopyOSHandle(1), nullptr);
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
    // Receives AppKit's size by value, so it must have the same layout, two doubles with the width
    // first.
    struct Size {
        double width, height;
    };
    // The template argument fixes the return and parameter types of the message. Nothing checks it
    // against the method, so it has to match the real signature.
    const auto size = platform::objc::Send<Size()>(object, Sel<"size">());
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 30);
    ::id reps = platform::objc::Send<::id()>(object, Sel<"representations">());
    // A single representation is required, since only the one at index 0 is compared below.
    ASSERT_EQ(platform::objc::Send<unsigned long()>(reps, Sel<"count">()), 1u);
    ::id bitmap = platform::objc::Send<::id(unsigned long)>(reps, Sel<"objectAtIndex:">(), 0ul);
    // Every third row and column is sampled, 10 by 14 points, because each one costs several
    // messages.
    for (int64_t y = 0; y < 30; y += 3) {
        for (int64_t x = 0; x < 40; x += 3) {
            ::id color = platform::objc::Send<::id(long, long)>(bitmap, Sel<"colorAtX:y:">(), static_cast<long>(x),
                                                                static_cast<long>(y));
            ASSERT_NE(color, nullptr);
            const Color expected = picture->Pixel(x, y);
            const double alpha = platform::objc::Send<double()>(color, Sel<"alphaComponent">());
            // Turns transparency into alpha: at x = 39 the picture holds 228, so AppKit should
            // report about 27 / 255.
            EXPECT_NEAR(alpha * 255, 255 - expected.Alpha(), 1.0) << x << "," << y;
            if (expected.Alpha() == 255) continue;
            // AppKit's components run from 0 to 1; scaled to bytes, they may differ by one step
            // through rounding.
            EXPECT_NEAR(platform::objc::Send<double()>(color, Sel<"redComponent">()) * 255, expected.Red(), 1.0);
            EXPECT_NEAR(platform::objc::Send<double()>(color, Sel<"greenComponent">()) * 255, expected.Green(), 1.0);
            EXPECT_NEAR(platform::objc::Send<double()>(color, Sel<"blueComponent">()) * 255, expected.Blue(), 1.0);
        }
    }
}

}  // namespace
