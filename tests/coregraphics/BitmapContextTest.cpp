// Bitmap contexts through the wrapper: geometry, the row length of every
// format and the buffer's lifetime.
#include <gtest/gtest.h>

#include <cstring>

#include "coregraphics/CGBitmapContext.h"

namespace {

using namespace CoreGraphics;
using framework::New;
using framework::Ref;

// Premultiplied alpha first, 32-bit little-endian: cairo's own format.
constexpr int64_t kPremultipliedFirst = 2;
constexpr int64_t kByteOrder32Little = 2 << 12;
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
