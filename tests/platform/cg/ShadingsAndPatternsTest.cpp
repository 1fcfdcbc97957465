// Functions, shadings and patterns given bad input: nothing made or nothing
// drawn, never a crash or a loop without end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Owned.h"
#include "platform/cg/CoreGraphics.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using cgtest::kARGB;
using cgtest::Owned;

// A cell that fills with its own pattern: drawing must end.
void PatternsBadSelfFilling(void *info, CGContextRef c) {
  const CGFloat alpha = 1;
  CGContextSetFillPattern(c, static_cast<CGPatternRef>(info), &alpha);
  CGContextFillRect(c, CGRect{{0, 0}, {4, 4}});
}

void PatternsBadEvaluate(void *, const CGFloat *in, CGFloat *out) {
  out[0] = in[0];
  out[1] = std::nan(""); // clamped to the range, not trusted
}

TEST(CGShadingsAndPatternsBadInput, RefusedOrDrawnSafely) {
  const CGRect cell{{0, 0}, {4, 4}};
  const CGAffineTransform identity{1, 0, 0, 1, 0, 0};
  CGPatternCallbacks callbacks{0, &PatternsBadSelfFilling, nullptr};
  EXPECT_EQ(CGPatternCreate(nullptr, cell, identity, 4, 4, 0, true, nullptr),
            nullptr);
  EXPECT_EQ(CGPatternCreate(nullptr, cell, identity, std::nan(""), 4, 0, true,
                            &callbacks),
            nullptr);
  EXPECT_EQ(CGPatternCreate(nullptr, CGRect{{0, 0}, {INFINITY, 4}}, identity, 4,
                            4, 0, true, &callbacks),
            nullptr);

  std::vector<uint32_t> pixels(16 * 16, 0);
  Owned<CGContextRef> context(CGBitmapContextCreate(
      pixels.data(), 16, 16, 8, 16 * 4, cgtest::RGB().get(), kARGB));
  CGContextRef c = context.get();
  const CGFloat alpha = 1;
  // Steps of 0, of a size beyond any cell, and a cell that fills with itself.
  for (CGFloat step : {0.0, 1e12, 4.0}) {
    CGPatternRef pattern = nullptr;
    Owned<CGPatternRef> owned(CGPatternCreate(nullptr, cell, identity, step,
                                              step, 0, true, &callbacks));
    ASSERT_TRUE(owned);
    pattern = owned.get();
    // The cell's info is the pattern itself.
    Owned<CGPatternRef> selfFilling(CGPatternCreate(
        pattern, cell, identity, step, step, 0, true, &callbacks));
    CGContextSetFillPattern(c, selfFilling.get(), &alpha);
    CGContextFillRect(c, CGRect{{0, 0}, {16, 16}});
  }
  CGContextSetFillPattern(c, nullptr, &alpha);
  CGContextSetFillPattern(nullptr, nullptr, nullptr);
  CGContextSetPatternPhase(c, CGSize{NAN, 0});

  const CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1};
  CGFunctionCallbacks functions{0, &PatternsBadEvaluate, nullptr};
  EXPECT_EQ(CGFunctionCreate(nullptr, 1, domain, 2, range, nullptr), nullptr);
  EXPECT_EQ(CGFunctionCreate(nullptr, 1, nullptr, 2, range, &functions),
            nullptr);
  Owned<CGFunctionRef> function(
      CGFunctionCreate(nullptr, 1, domain, 2, range, &functions));
  ASSERT_TRUE(function);
  Owned<CGColorSpaceRef> grey(CGColorSpaceCreateDeviceGray());
  EXPECT_EQ(CGShadingCreateAxial(nullptr, CGPoint{0, 0}, CGPoint{1, 0},
                                 function.get(), true, true),
            nullptr);
  EXPECT_EQ(CGShadingCreateAxial(grey.get(), CGPoint{NAN, 0}, CGPoint{1, 0},
                                 function.get(), true, true),
            nullptr);
  EXPECT_EQ(CGShadingCreateRadial(grey.get(), CGPoint{0, 0}, -1, CGPoint{1, 0},
                                  2, function.get(), true, true),
            nullptr);
  EXPECT_EQ(CGShadingCreateRadial(grey.get(), CGPoint{0, 0}, 1, CGPoint{1, 0},
                                  2, nullptr, true, true),
            nullptr);
  // A shading whose start and end coincide, and one whose alpha is NaN.
  Owned<CGShadingRef> degenerate(CGShadingCreateAxial(
      grey.get(), CGPoint{3, 3}, CGPoint{3, 3}, function.get(), true, false));
  ASSERT_TRUE(degenerate);
  CGContextDrawShading(c, degenerate.get());
  CGContextDrawShading(c, nullptr);
  CGContextDrawShading(nullptr, degenerate.get());
}

} // namespace

}  // namespace HOSTBIND_TEST_UNIT
