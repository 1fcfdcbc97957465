// A CoreGraphics context over a picture's Graphics.
#include <gtest/gtest.h>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/gui/CGContextGraphicsPort.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "platform/cf/CoreFoundation.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreGraphics;
using framework::Color;
using framework::New;
using framework::Picture;

TEST(CGContextGraphicsPort, DrawsOnThePictureWithYUp) {
    const auto picture = New<Picture>(10, 8);
    const auto graphics = picture->Graphics();
    void* handle = graphics->Handle(framework::Graphics::kHandleCGContext);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, graphics->Handle(5));  // made once, lent
    const CFIndex lent = CFGetRetainCount(handle);
    {
        const auto port = New<CGContextGraphicsPort>(graphics);
        EXPECT_EQ(CFGetRetainCount(handle), lent + 1);
        port->SetFillColor(Color(0x00FF0000), 1.0);
        port->FillRect(CGRectMake(0, 0, 10, 2));  // the bottom two rows
    }
    EXPECT_EQ(CFGetRetainCount(handle), lent);
    EXPECT_EQ(picture->Pixel(0, 7).Value() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture->Pixel(9, 6).Value() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture->Pixel(0, 5).Alpha(), 255);  // transparent above
    // The Graphics draws on with its own pen.
    graphics->SetForeColor(Color(0x000000FF));
    graphics->FillRect(0, 0, 1, 1);
    EXPECT_EQ(picture->Pixel(0, 0).Value() & 0xFFFFFF, 0x0000FFu);
}

TEST(CGContextGraphicsPort, ImageOverThePictureShowsUpright) {
    // An image whose top row is red and the rest blue.
    const auto bitmap = New<CGBitmapContext>(4, 4, CGColorSpace::DeviceRGB(), 0, 8, 2 | (2 << 12));
    bitmap->SetFillColor(Color(0x000000FF), 1.0);
    bitmap->FillRect(CGRectMake(0, 0, 4, 4));
    bitmap->SetFillColor(Color(0x00FF0000), 1.0);
    bitmap->FillRect(CGRectMake(0, 3, 4, 1));
    const auto image = bitmap->CopyImage();
    const auto picture = New<Picture>(8, 8);
    {
        const auto port = New<CGContextGraphicsPort>(picture->Graphics());
        port->SetInterpolationQuality(1);  // none: whole pixels
        port->DrawImage(image, CGRectMake(0, 0, 8, 8));
    }
    EXPECT_EQ(picture->Pixel(3, 0).Value() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture->Pixel(3, 1).Value() & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture->Pixel(3, 7).Value() & 0xFFFFFF, 0x0000FFu);
}

// The context can outlive the Graphics and its picture (another owner
// retains it): it draws on its own reference to the surface and tells
// nobody.
TEST(CGContextGraphicsPort, ContextOutlivesGraphicsAndPicture) {
    framework::Ref<CGContext> kept;
    {
        const auto picture = New<Picture>(16, 16);
        const auto graphics = picture->Graphics();
        kept = New<CGContext>(CoreFoundation::CFTypeRef{graphics->Handle(5)}, false);
    }
    kept->FillRect(CGRectMake(0, 0, 16, 16));
    kept->Flush();
}

TEST(CGContextGraphicsPort, NilGraphicsRaises) {
    EXPECT_THROW(CGContextGraphicsPort(nullptr), framework::NilObjectException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
