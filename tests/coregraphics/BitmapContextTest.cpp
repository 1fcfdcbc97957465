// Bitmap contexts through the wrapper: geometry, the row length of every
// format and the buffer's lifetime.
#include <gtest/gtest.h>

#include <cstring>

#include "coregraphics/CGBitmapContext.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using namespace CoreGraphics;
using framework::New;
using framework::Ref;

// Premultiplied alpha first, 32-bit little-endian: cairo's own format.
constexpr int64_t kPremultipliedFirst = CGBitmapContext::kCGImageAlphaPremultipliedFirst;
constexpr int64_t kByteOrder32Little = CGBitmapContext::kCGBitmapByteOrder32Little;
constexpr int64_t kARGB = kPremultipliedFirst | kByteOrder32Little;

TEST(CGBitmapContext, GreyGeometry) {
    const auto context = New<CGBitmapContext>(100, 50, CGColorSpace::GenericGray(), 32, 8, 0);
    ASSERT_NE(CoreFoundation::Compare(context, nullptr), 0);
    EXPECT_EQ(context->Data()->Size(), 5000);
    EXPECT_EQ(context->Width(), 100);
    EXPECT_EQ(context->Height(), 50);
    EXPECT_EQ(context->BytesPerRow(), 100);
    EXPECT_EQ(context->BitsPerComponent(), 8);
    EXPECT_EQ(context->BitsPerPixel(), 8);
    EXPECT_EQ(context->AlphaInfo(), 0);
    EXPECT_EQ(context->ColorSpace()->ComponentCount(), 1);
}

TEST(CGBitmapContext, ClassIDIsTheContexts) {
    EXPECT_EQ(CGBitmapContext::ClassID(), CGContext::ClassID());
    const auto context = New<CGBitmapContext>(4, 4, CGColorSpace::DeviceRGB(), 0, 8, kARGB);
    EXPECT_EQ(context->TypeID(), CGContext::ClassID());
}

}  // namespace

namespace {

using namespace CoreGraphics;
using framework::New;

constexpr int64_t kAlphaFirst = 2, kAlphaLast = 1, kSkipFirst = 6, kSkipLast = 5, kStraightLast = 3;
constexpr int64_t kBig32 = 4 << 12;

// Every RGB format with alpha or a skipped byte gets rows of four bytes a
// pixel, and its bytes land in its own order.
TEST(CGBitmapContext, RGBFormatsWithTheirByteOrder) {
    struct Case {
        const char* what;
        int64_t info;
        uint8_t expected[4];  // red at 50% alpha (premultiplied), or opaque red for skip formats
    } cases[] = {
        {"premultiplied first, little", kAlphaFirst | kByteOrder32Little, {0, 0, 128, 128}},
        {"premultiplied first, big", kAlphaFirst | kBig32, {128, 128, 0, 0}},
        {"premultiplied first, default", kAlphaFirst, {128, 128, 0, 0}},
        {"premultiplied last, big", kAlphaLast | kBig32, {128, 0, 0, 128}},
        {"premultiplied last, little", kAlphaLast | kByteOrder32Little, {128, 0, 0, 128}},
        {"skip first, little", kSkipFirst | kByteOrder32Little, {0, 0, 255, 255}},
        {"skip last, default", kSkipLast, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto context = New<CGBitmapContext>(3, 2, CGColorSpace::DeviceRGB(), 0, 8, c.info);
        ASSERT_NE(CoreFoundation::Compare(context, nullptr), 0);
        EXPECT_EQ(context->BytesPerRow(), 12);
        EXPECT_EQ(context->Data()->Size(), 24);
        EXPECT_EQ(context->BitsPerPixel(), 32);
        const bool skip = (c.info & 0x1F) >= 5;
        context->SetFillColor(framework::Color(0x00FF0000), skip ? 1.0 : 128.0 / 255);
        context->FillRect(CGRectMake(0, 0, 3, 2));
        const uint8_t* first = context->Data()->Data();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(first[i], c.expected[i], 1) << "byte " << i;
    }
    // A Nil space is the generic RGB space, with rows of four bytes a pixel.
    const auto generic = New<CGBitmapContext>(5, 1, nullptr, 0, 8, kAlphaLast | kBig32);
    EXPECT_EQ(generic->BytesPerRow(), 20);
    EXPECT_EQ(generic->ColorSpace()->ComponentCount(), 3);
}

TEST(CGBitmapContext, GreyIsRec709Luma) {
    const auto context = New<CGBitmapContext>(3, 1, CGColorSpace::GenericGray(), 0, 8, 0);
    const struct {
        uint32_t color;
        int luma;
    } cases[] = {{0x00FF0000, 54}, {0x0000FF00, 182}, {0x000000FF, 18}, {0x00FFFFFF, 255}};
    for (const auto& c : cases) {
        context->SetFillColor(framework::Color(c.color), 1.0);
        context->FillRect(CGRectMake(0, 0, 3, 1));
        EXPECT_NEAR(context->Data()->Data()[1], c.luma, 1) << std::hex << c.color;
    }
}

TEST(CGBitmapContext, UnsupportedFormatsHoldNil) {
    const struct {
        const char* what;
        int64_t bitsPerComponent, info;
        bool grey;
    } cases[] = {
        {"RGB without alpha (24 bits)", 8, 0, false},
        {"straight alpha", 8, kStraightLast | kBig32, false},
        {"16 bits a component", 16, kAlphaLast, false},
        {"float components", 32, kAlphaLast | 256, false},
        {"16-bit byte order", 8, kAlphaFirst | (1 << 12), false},
        {"grey with alpha", 8, kAlphaLast, true},
        {"one bit a component (rows of 0 bytes)", 1, 0, true},
    };
    for (const auto& c : cases) {
        const auto context = New<CGBitmapContext>(3, 2, c.grey ? CGColorSpace::GenericGray() : CGColorSpace::DeviceRGB(),
                                                  0, c.bitsPerComponent, c.info);
        EXPECT_EQ(CoreFoundation::Compare(context, nullptr), 0) << c.what;
        EXPECT_EQ(context->Width(), 0) << c.what;
    }
    // Width 3 at one bit a component: rows of 0 bytes, an empty buffer.
    EXPECT_EQ(New<CGBitmapContext>(3, 2, CGColorSpace::GenericGray(), 0, 1, 0)->Data()->Size(), 0);
    // The fourth argument plays no part.
    EXPECT_EQ(New<CGBitmapContext>(7, 2, CGColorSpace::GenericGray(), -99, 8, 0)->BytesPerRow(), 7);
    // Sizes the framework refuses.
    EXPECT_THROW(New<CGBitmapContext>(-3, 2, CGColorSpace::GenericGray(), 0, 8, 0), framework::RuntimeException);
}

TEST(CGBitmapContext, CopyImageIsASnapshot) {
    const auto context = New<CGBitmapContext>(2, 2, CGColorSpace::DeviceRGB(), 0, 8, kARGB);
    context->SetFillColor(framework::Color(0x0000FF00), 1.0);
    context->FillRect(CGRectMake(0, 0, 2, 2));
    const auto image = context->CopyImage();
    ASSERT_NE(CoreFoundation::Compare(image, nullptr), 0);
    context->Clear(CGRectMake(0, 0, 2, 2));
    // Drawn back into the cleared context, the image shows the green.
    context->DrawImage(image, CGRectMake(0, 0, 2, 2));
    EXPECT_EQ(context->Data()->Data()[1], 255);
    EXPECT_EQ(context->Data()->Data()[3], 255);
}

// The platform context keeps the buffer: a context kept beyond its wrapper
// draws into live memory (ASan would report a use after free otherwise).
TEST(CGBitmapContext, ContextOutlivingItsWrapperKeepsItsBuffer) {
    CoreFoundation::CFTypeRef kept;
    {
        const auto context = New<CGBitmapContext>(64, 64, CGColorSpace::DeviceRGB(), 0, 8, kARGB);
        kept = context->Handle();
        New<CGContext>(kept, false)->Retain();  // a second owner of the platform context
    }
    const auto again = New<CGContext>(kept, true);  // adopts that retain
    again->SetFillColor(framework::Color(0x00FF0000), 1.0);
    again->FillRect(CGRectMake(0, 0, 64, 64));
    again->Flush();
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
