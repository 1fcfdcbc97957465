// A CoreGraphics context over a picture's Graphics.
#include <gtest/gtest.h>

#include "coregraphics/gui/CGContextGraphicsPort.h"
#include "framework/gui/Graphics.h"
#include "framework/gui/Picture.h"
#include "platform/cf/CoreFoundation.h"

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

TEST(CGContextGraphicsPort, NilGraphicsRaises) {
    EXPECT_THROW(CGContextGraphicsPort(nullptr), framework::NilObjectException);
}

}  // namespace
