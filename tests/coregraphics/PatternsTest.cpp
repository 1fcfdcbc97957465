// Patterns: what the platform receives, and a checkerboard tiled as cairo
// tiles the same cell.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGPattern.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
using framework::New;

std::string gPatternsTestCall;

void *PatternsTestRecord(void *info, cg::CGRect bounds, cg::CGAffineTransform,
                         double xStep, double yStep, int32_t tiling,
                         bool isColored, const void *callbacks) {
  gPatternsTestCall = std::to_string(static_cast<int>(bounds.size.width)) +
                      " " + std::to_string(static_cast<int>(xStep)) + " " +
                      std::to_string(static_cast<int>(yStep)) + " " +
                      std::to_string(tiling) +
                      (isColored ? " coloured" : " uncoloured") +
                      (info ? " info" : "") + (callbacks ? "" : " no table");
  return nullptr;
}

// Two black squares of 4 on the diagonal of an 8 × 8 cell, bottom-left first.
void PatternsTestChecker(void *, CGContextRef c) {
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextFillRect(c, CGRect{{0, 0}, {4, 4}});
  CGContextFillRect(c, CGRect{{4, 4}, {4, 4}});
}

TEST(CGPatternWrapper, TilingAndColourFlagPassThrough) {
  platform::gnustep::testing::SubstituteSymbol(
      "CGPatternCreate", reinterpret_cast<void *>(&PatternsTestRecord));
  int info = 0;
  const cg::CGPatternCallbacks callbacks;
  for (const auto &[tiling, coloured, expected] :
       {std::tuple{int64_t{2}, true, "5 6 7 2 coloured info"},
        std::tuple{int64_t{0}, false, "5 6 7 0 uncoloured info"}}) {
    EXPECT_TRUE(New<cg::CGPattern>(&info, cg::CGRectMake(0, 0, 5, 5),
                                   cg::CGAffineTransformIdentity(), 6, 7,
                                   tiling, coloured, callbacks)
                    ->IsEmpty());
    EXPECT_EQ(gPatternsTestCall, expected);
  }
  platform::gnustep::testing::SubstituteSymbol("CGPatternCreate", nullptr);
}

TEST(CGPatternWrapper, CheckerboardTilesAsCairoTilesTheCell) {
  cg::CGPatternCallbacks callbacks;
  callbacks.drawPattern = reinterpret_cast<void *>(&PatternsTestChecker);
  constexpr int kSide = 32;
  // Coloured, then uncoloured in red (the fill's RGB model).
  for (bool coloured : {true, false}) {
    const auto pattern = New<cg::CGPattern>(nullptr, cg::CGRectMake(0, 0, 8, 8),
                                            cg::CGAffineTransformIdentity(), 8,
                                            8, 1, coloured, callbacks);
    ASSERT_FALSE(pattern->IsEmpty());
    const auto bitmap = New<cg::CGBitmapContext>(
        kSide, kSide, cg::CGColorSpace::DeviceRGB(), 0, 8, 2 | (2 << 12));
    bitmap->SetFillColor(framework::Color(0x00FF0000), 1.0);
    bitmap->TranslateCTM(3, 5); // the tiles stay put in the default user space
    bitmap->SetFillPattern(pattern, coloured ? std::vector<double>{1}
                                             : std::vector<double>{1, 0, 0, 1});
    bitmap->FillRect(cg::CGRectMake(-3, -5, kSide, kSide));
    // The same cell in cairo's rows (y down), tiled from the bottom-left.
    cairo_surface_t *cell =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t *c = cairo_create(cell);
    cairo_set_source_rgba(c, coloured ? 0 : 1, 0, 0, 1);
    cairo_rectangle(c, 0, 4, 4, 4);
    cairo_rectangle(c, 4, 0, 4, 4);
    cairo_fill(c);
    cairo_destroy(c);
    cairo_surface_t *expected =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    c = cairo_create(expected);
    cairo_set_source_surface(c, cell, 0, kSide % 8);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_REPEAT);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_surface_flush(expected);
    const auto &data = bitmap->Data();
    ASSERT_EQ(bitmap->BytesPerRow(), cairo_image_surface_get_stride(expected));
    EXPECT_EQ(std::memcmp(data->Data(), cairo_image_surface_get_data(expected),
                          kSide * 4 * kSide),
              0)
        << (coloured ? "coloured" : "uncoloured");
    cairo_surface_destroy(expected);
    cairo_surface_destroy(cell);
  }
}

} // namespace

}  // namespace HOSTBIND_TEST_UNIT
