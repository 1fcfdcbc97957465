// The structures, their packing and the platform's constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "coregraphics/Geometry.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

// Declared here, the wrappers' structures win over the C header's of the
// same names, which another test file of the unit may include.
using CoreGraphics::CGAffineTransform;
using CoreGraphics::CGPoint;
using CoreGraphics::CGRect;
using CoreGraphics::CGSize;
using CoreGraphics::CGAffineTransformIdentity;
using CoreGraphics::CGPointMake;
using CoreGraphics::CGRectMake;
using CoreGraphics::CGRectNull;
using namespace CoreGraphics;

TEST(CGGeometry, BuildersKeepTheirValues) {
    // A negative width is stored as given; the builder does not move the origin to make the size
    // positive.
    const CGRect r = CGRectMake(0, 0, -5, 7);
    EXPECT_EQ(r.size.width, -5);
    EXPECT_EQ(r.size.height, 7);
    const CGRect s = CGRectMake(1, 2, 3, 4);
    EXPECT_EQ(s.origin.x, 1);
    EXPECT_EQ(s.origin.y, 2);
    EXPECT_EQ(s.size.width, 3);
    EXPECT_EQ(s.size.height, 4);
}

TEST(CGGeometry, CArrayIsAPlainConcatenation) {
    // An empty list still gives a block, of size 0, rather than a nil Ref.
    EXPECT_EQ(CArray(std::vector<CGPoint>{})->Size(), 0);
    const std::vector<CGRect> rects{CGRectMake(1, 2, 3, 4), CGRectMake(5, 6, 7, 8), CGRectMake(9, 10, 11, 12)};
    const auto block = CArray(rects);
    // Three rectangles of four 8-byte doubles make 3 × 32 = 96 bytes with no header or padding, so
    // the second starts at byte 32.
    ASSERT_EQ(block->Size(), 96);
    CGRect second;
    // Copying the bytes out avoids assuming that the block is aligned for a CGRect.
    std::memcpy(&second, block->Data() + 32, 32);
    EXPECT_EQ(second.origin.x, 5);
    EXPECT_EQ(second.size.height, 8);
    const auto points = CArray(std::vector<CGPoint>{CGPointMake(1, 2), CGPointMake(3, 4)});
    ASSERT_EQ(points->Size(), 32);
    double y2;
    // Byte 24 is past the first point (16 bytes) and the second point's x (8 bytes), which leaves
    // its y.
    std::memcpy(&y2, points->Data() + 24, 8);
    EXPECT_EQ(y2, 4);
}

TEST(CGGeometry, ConstantsComeFromTheCarbonBundle) {
    const CGAffineTransform identity = CGAffineTransformIdentity();
    EXPECT_EQ(identity.a, 1);
    EXPECT_EQ(identity.b, 0);
    EXPECT_EQ(identity.c, 0);
    EXPECT_EQ(identity.d, 1);
    EXPECT_EQ(identity.tx, 0);
    EXPECT_EQ(identity.ty, 0);
    const CGRect null = CGRectNull();
    // The sign matters too: the null rectangle's origin lies at positive infinity, and isinf alone
    // would accept either.
    EXPECT_TRUE(std::isinf(null.origin.x) && null.origin.x > 0);
    EXPECT_TRUE(std::isinf(null.origin.y) && null.origin.y > 0);
    EXPECT_EQ(null.size.width, 0);

    // Without the bundle: all zeros, not the identity or the null rectangle.
    platform::gnustep::testing::HideFramework("Carbon.framework", true);
    // Both constants were read successfully above, so zeros here show that they are fetched again
    // on the call and not remembered.
    const CGAffineTransform zeros = CGAffineTransformIdentity();
    const CGRect zeroRect = CGRectNull();
    // The bundle is shown again before the checks, so the shared state is restored whatever they
    // find.
    platform::gnustep::testing::HideFramework("Carbon.framework", false);
    EXPECT_EQ(zeros.a, 0);
    EXPECT_EQ(zeros.d, 0);
    EXPECT_EQ(zeroRect.origin.x, 0);
    EXPECT_EQ(zeroRect.origin.y, 0);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
