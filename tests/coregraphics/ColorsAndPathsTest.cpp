// Colour spaces, colours and paths through their wrappers.
#include <gtest/gtest.h>

#include <cmath>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGPath.h"
#include "corefoundation/CFType.h"
#include "corefoundation/Functions.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
using CoreFoundation::Compare;
using framework::New;
using framework::Ref;

// Equality and counts are read through wrappers, and a space that can't be found comes back in two
// forms: a nil Ref for an unknown name, an exception for a hidden function.
TEST(CGColorSpace, NamedAndDeviceSpaces) {
    EXPECT_EQ(cg::CGColorSpace::GenericGray()->ComponentCount(), 1);
    EXPECT_EQ(cg::CGColorSpace::GenericRGB()->ComponentCount(), 3);
    // The shortcut and the lookup by name must lead to equal spaces.
    EXPECT_TRUE(cg::CGColorSpace::GenericRGB()->Equals(cg::CGColorSpace::CreateWithName("kCGColorSpaceGenericRGB")));
    EXPECT_TRUE(cg::CGColorSpace::CreateWithName("kCGColorSpaceUnknown").IsNil());
    const auto device = cg::CGColorSpace::DeviceRGB();
    ASSERT_FALSE(device.IsNil());
    EXPECT_EQ(device->ComponentCount(), 3);
    // A wrapper built around nothing counts 0 components instead of raising.
    EXPECT_EQ(cg::CGColorSpace().ComponentCount(), 0);
    // A function missing from the framework raises, naming it.
    platform::gnustep::testing::HideSymbol("CGColorSpaceCreateWithName", true);
    // GenericGray already succeeded at the top of this test, so the throw also shows that an
    // earlier success doesn't spare a later call from the lookup.
    EXPECT_THROW(cg::CGColorSpace::GenericGray(), framework::FunctionNotFoundException);
    // Hiding is state shared by the whole process; left on, later tests that need this function
    // would fail.
    platform::gnustep::testing::HideSymbol("CGColorSpaceCreateWithName", false);
}

TEST(CGColor, ComponentsAlphaAndCopies) {
    // Values follow the space's component order with alpha last: three for RGB plus one makes the
    // count of 4 below, while the space itself still reports 3.
    const auto color = New<cg::CGColor>(cg::CGColorSpace::DeviceRGB(), std::vector<double>{1, 0.5, 0.25, 1});
    // Comparing with nullptr looks at what the wrapper holds: 0 means it holds nil. The assertion
    // stops the test before getters would answer for nothing.
    ASSERT_NE(Compare(color, nullptr), 0);
    EXPECT_EQ(color->ComponentCount(), 4);
    EXPECT_EQ(color->Components(), (std::vector<double>{1, 0.5, 0.25, 1}));
    EXPECT_EQ(color->ColorSpace()->ComponentCount(), 3);
    // This constructor takes its colour from the source and replaces the alpha, leaving the source
    // at 1.0. The values used are exact in binary, so plain equality is enough.
    const auto half = New<cg::CGColor>(color, 0.5);
    EXPECT_EQ(half->Alpha(), 0.5);
    EXPECT_EQ(color->Alpha(), 1.0);
    const auto copy = New<cg::CGColor>(color);
    EXPECT_TRUE(copy->Equals(color));
    EXPECT_FALSE(half->Equals(color));
    EXPECT_FALSE(color->Equals(Ref<cg::CGColor>()));
    // Two levels of nil are told apart here: a colour without a pattern still answers an object,
    // and that object holds nil.
    const auto pattern = color->Pattern();
    ASSERT_FALSE(pattern.IsNil());
    EXPECT_EQ(Compare(pattern, nullptr), 0);
}

// A nil Ref and an object holding nil are different inputs, yet both must end as a colour object
// holding nil, never as a nil Ref or an exception.
TEST(CGColor, NilSourcesGiveColoursOfNil) {
    const auto empty = New<cg::CGColor>();
    for (const auto& made : {New<cg::CGColor>(Ref<cg::CGColor>()), New<cg::CGColor>(empty),
                             New<cg::CGColor>(empty, 0.5),
                             // Fewer values than the space's three and alpha.
                             New<cg::CGColor>(cg::CGColorSpace::DeviceRGB(), std::vector<double>{1, 0})}) {
        EXPECT_EQ(Compare(made, nullptr), 0);
        EXPECT_EQ(made->Alpha(), 0.0);
        EXPECT_EQ(made->ComponentCount(), 0);
        EXPECT_TRUE(made->ColorSpace().IsNil());
        EXPECT_TRUE(made->Components().empty());
    }
    // A nil space is treated more strictly than a nil source colour or a short list: it raises.
    EXPECT_THROW(New<cg::CGColor>(Ref<cg::CGColorSpace>(), std::vector<double>{1, 1}), framework::NilObjectException);
}

// A path made by the platform from a rectangle.
Ref<cg::CGPath> RectPath(double x, double y, double w, double h) {
    using Create = void*(cg::CGRect, const void*);
    // The function is found by name, so the signature given here must match the platform's
    // exactly; nothing checks it at the call.
    auto* create = CoreFoundation::detail::Carbon<"CGPathCreateWithRect", Create>();
    // A Create function hands its caller an owned reference, hence true. The borrowed reference in
    // WrongKindRaisesTypeMismatch goes with false.
    return New<cg::CGPath>(CoreFoundation::CFTypeRef{create(cg::CGRectMake(x, y, w, h), nullptr)}, true);
}

TEST(CGPath, QuestionsAboutARectangle) {
    const auto path = RectPath(1, 2, 3, 4);
    // Starting from zeros proves that IsRect wrote its result: x becomes 1 and height 4.
    cg::CGRect rect = cg::CGRectMake(0, 0, 0, 0);
    EXPECT_TRUE(path->IsRect(rect));
    EXPECT_EQ(rect.origin.x, 1);
    EXPECT_EQ(rect.size.height, 4);
    const cg::CGRect box = path->BoundingBox();
    EXPECT_EQ(box.origin.y, 2);
    EXPECT_EQ(box.size.width, 3);
    // The rectangle spans x from 1 to 4 and y from 2 to 6, so (2, 3) is inside and (0, 0) outside.
    EXPECT_TRUE(path->ContainsPoint(cg::CGPointMake(2, 3), false));
    EXPECT_FALSE(path->ContainsPoint(cg::CGPointMake(0, 0), true));
    EXPECT_TRUE(path->ContainsPoint(cg::CGPointMake(2, 3), cg::CGAffineTransformIdentity(), false));
    // Moved 10 along x, the path no longer holds the point.
    EXPECT_FALSE(path->ContainsPoint(cg::CGPointMake(2, 3), {1, 0, 0, 1, 10, 0}, false));
    // The shift puts the rectangle at x from 11 to 14, so the transform applies to the path and
    // not to the point.
    EXPECT_TRUE(path->ContainsPoint(cg::CGPointMake(12, 3), {1, 0, 0, 1, 10, 0}, false));
    EXPECT_FALSE(path->IsEmpty());
    EXPECT_EQ(path->CurrentPoint().x, 1);  // closed: back at the start
    const auto copy = New<cg::CGPath>(path);
    EXPECT_TRUE(copy->Equals(path));
    // Paths are equal by shape: a height of 5 against 4 is enough to differ.
    EXPECT_FALSE(copy->Equals(RectPath(1, 2, 3, 5)));
}

TEST(CGPath, PathOfNilAnswersNeutralValuesWithoutLookUp) {
    cg::CGPath empty;
    // Counting restarts here so that the zeros checked below cover just the calls in between. A
    // nil path must be answered before its function is looked up.
    platform::gnustep::testing::ResetLookupCounts();
    EXPECT_TRUE(std::isinf(empty.BoundingBox().origin.x));
    EXPECT_EQ(empty.CurrentPoint().x, 0);
    EXPECT_FALSE(empty.ContainsPoint(cg::CGPointMake(0, 0), false));
    // When the answer is false the caller's rectangle stays as it was, so the sevens survive.
    cg::CGRect untouched = cg::CGRectMake(7, 7, 7, 7);
    EXPECT_FALSE(empty.IsRect(untouched));
    EXPECT_EQ(untouched.origin.x, 7);
    // False is the neutral answer, not a statement about content: a path of nil does not report
    // itself empty.
    EXPECT_FALSE(empty.IsEmpty());
    const auto nilCopy = New<cg::CGPath>(Ref<cg::CGPath>());
    EXPECT_EQ(Compare(nilCopy, nullptr), 0);
    // CGPathCreateCopy belongs in this list because the source above was a nil Ref. The counts
    // must be read before the last copy in this test, whose source is an object holding nil.
    for (const char* f : {"CGPathGetBoundingBox", "CGPathGetCurrentPoint", "CGPathContainsPoint", "CGPathIsRect",
                          "CGPathIsEmpty", "CGPathCreateCopy"}) {
        EXPECT_EQ(platform::gnustep::testing::LookupCount(f), 0u) << f;
    }
    // Paths of nil are equal to each other and to no other path.
    const auto other = New<cg::CGPath>();
    EXPECT_TRUE(empty.Equals(other));
    EXPECT_FALSE(empty.Equals(RectPath(0, 0, 1, 1)));
    EXPECT_FALSE(RectPath(0, 0, 1, 1)->Equals(other));
    // A copy of a path object holding nil asks the platform, which makes nothing.
    EXPECT_EQ(Compare(New<cg::CGPath>(other), nullptr), 0);
}

TEST(CGPath, WrongKindRaisesTypeMismatch) {
    const auto space = cg::CGColorSpace::DeviceRGB();
    // The reference is a live Core Foundation object of another type, so the constructor has to
    // check the kind and not merely for nil. It still belongs to space, hence false.
    EXPECT_THROW(cg::CGPath(CoreFoundation::CFTypeRef{space->Reference()}, false), framework::TypeMismatchException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
