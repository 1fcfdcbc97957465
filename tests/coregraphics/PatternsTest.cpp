// Patterns: what the platform receives, and a checkerboard tiled as cairo
// tiles the same cell.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGPattern.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
using framework::New;
using framework::Ref;

// Checks patterns at three depths: the arguments that reach CGPatternCreate, the colours built
// from a pattern, and the pixels of a filled bitmap. The first test swaps the platform function
// for a recorder, which leaves its arguments as text in this string, and must put the real one
// back because the later tests create working patterns. Those share one drawing callback, the
// checkerboard, and one helper that makes pattern colours. The last test draws the same tiling
// with cairo and compares the raw bytes.
std::string gPatternsTestCall;

// Stands in for CGPatternCreate through a void pointer, so the compiler cannot check the
// signature: the parameters must agree with the platform's in order, type and size.
void *PatternsTestRecord(void *info, cg::CGRect bounds, cg::CGAffineTransform,
                         double xStep, double yStep, int32_t tiling,
                         bool isColored, const void *callbacks) {
  // The casts to int keep the text short: std::to_string of the double 6 would give "6.000000".
  // Only the width, the steps and the tiling are printed as numbers; the two pointers show up as
  // present or absent.
  gPatternsTestCall = std::to_string(static_cast<int>(bounds.size.width)) +
                      " " + std::to_string(static_cast<int>(xStep)) + " " +
                      std::to_string(static_cast<int>(yStep)) + " " +
                      std::to_string(tiling) +
                      (isColored ? " coloured" : " uncoloured") +
                      (info ? " info" : "") + (callbacks ? "" : " no table");
  // A null result is what makes the wrapper in the test report itself empty.
  return nullptr;
}

// Two black squares of 4 on the diagonal of an 8 × 8 cell, bottom-left first.
void PatternsTestChecker(void *, CGContextRef c) {
  // The cell sets black itself. An uncoloured pattern must ignore this and paint in the colour
  // given at fill time, which the cairo comparison below checks with red.
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextFillRect(c, CGRect{{0, 0}, {4, 4}});
  CGContextFillRect(c, CGRect{{4, 4}, {4, 4}});
}

TEST(CGPatternWrapper, TilingAndColourFlagPassThrough) {
  // The wrapper's call by this name now lands in the recorder, until the substitution is undone at
  // the end of the test.
  platform::gnustep::testing::SubstituteSymbol(
      "CGPatternCreate", reinterpret_cast<void *>(&PatternsTestRecord));
  int info = 0;
  const cg::CGPatternCallbacks callbacks;
  // Width 5 and steps 6 and 7 all differ, so swapped arguments would show. The first row yields "5
  // 6 7 2 coloured info"; a missing callback table would add " no table" and fail the comparison.
  for (const auto &[tiling, coloured, expected] :
       {std::tuple{int64_t{2}, true, "5 6 7 2 coloured info"},
        std::tuple{int64_t{0}, false, "5 6 7 0 uncoloured info"}}) {
    EXPECT_TRUE(New<cg::CGPattern>(&info, cg::CGRectMake(0, 0, 5, 5),
                                   cg::CGAffineTransformIdentity(), 6, 7,
                                   tiling, coloured, callbacks)
                    ->IsEmpty());
    EXPECT_EQ(gPatternsTestCall, expected);
  }
  // Ends the substitution; without it the patterns of the following tests would come back empty.
  platform::gnustep::testing::SubstituteSymbol("CGPatternCreate", nullptr);
}

// A pattern colour of the pattern: alpha alone when coloured, else red in
// a pattern space over device RGB.
Ref<cg::CGColor> PatternsTestColour(const Ref<cg::CGPattern>& pattern, bool coloured) {
  // A coloured pattern brings its own colours and needs no base space. An uncoloured one needs a
  // base space to give its components a meaning.
  CGColorSpaceRef base = coloured ? nullptr : CGColorSpaceCreateDeviceRGB();
  CGColorSpaceRef space = CGColorSpaceCreatePattern(base);
  // The number of components is that of the base space plus alpha: 0 + 1 for a coloured pattern, 3
  // + 1 over device RGB.
  const double alphaOnly[] = {1};
  const double red[] = {1, 0, 0, 1};
  CGColorRef colour = CGColorCreateWithPattern(
      space, static_cast<CGPatternRef>(pattern->Reference()),
      coloured ? alphaOnly : red);
  // Both spaces came from Create calls and are released here; the colour still reports its space
  // afterwards, as the next test checks.
  CGColorSpaceRelease(space);
  if (base != nullptr)
    CGColorSpaceRelease(base);
  // The colour is not released here: its created reference passes to the wrapper with the true
  // flag.
  return New<cg::CGColor>(CoreFoundation::CFTypeRef{colour}, true);
}

TEST(CGPatternWrapper, PatternColoursCarryTheirPattern) {
  cg::CGPatternCallbacks callbacks;
  // The field is an untyped pointer, so the callback's signature, info pointer first and context
  // second, has to be right by hand.
  callbacks.drawPattern = reinterpret_cast<void *>(&PatternsTestChecker);
  const auto pattern = New<cg::CGPattern>(nullptr, cg::CGRectMake(0, 0, 8, 8),
                                          cg::CGAffineTransformIdentity(), 8, 8,
                                          1, true, callbacks);
  for (bool coloured : {true, false}) {
    const auto colour = PatternsTestColour(pattern, coloured);
    // Stops the test here, since the checks below all read from this colour.
    ASSERT_FALSE(colour->IsEmpty()) << coloured;
    // Compares the references themselves: the colour must hand back the very same pattern, not an
    // equal one.
    EXPECT_EQ(colour->Pattern()->Reference(), pattern->Reference());
    EXPECT_EQ(CGColorSpaceGetModel(static_cast<CGColorSpaceRef>(
                  colour->ColorSpace()->Reference())),
              kCGColorSpaceModelPattern);
    // The space counts only the base's components, 0 or 3, while Components() below also includes
    // alpha and has 1 or 4 values.
    EXPECT_EQ(colour->ColorSpace()->ComponentCount(), coloured ? 0 : 3);
    const std::vector<double> components =
        coloured ? std::vector<double>{1} : std::vector<double>{1, 0, 0, 1};
    EXPECT_EQ(colour->Components(), components);
    // Copies keep the pattern; another alpha makes another colour.
    const auto copy = New<cg::CGColor>(colour);
    EXPECT_TRUE(copy->Equals(colour));
    EXPECT_EQ(copy->Pattern()->Reference(), pattern->Reference());
    const auto faded = New<cg::CGColor>(colour, 0.5);
    EXPECT_EQ(faded->Pattern()->Reference(), pattern->Reference());
    EXPECT_EQ(faded->Alpha(), 0.5);
    EXPECT_FALSE(faded->Equals(colour));
  }
  // The same components without the pattern are another colour.
  const auto plain = New<cg::CGColor>(cg::CGColorSpace::DeviceRGB(),
                                      std::vector<double>{1, 0, 0, 1});
  // The uncoloured pattern colour has exactly the same four numbers, so equality has to look
  // beyond the components.
  EXPECT_FALSE(plain->Equals(PatternsTestColour(pattern, false)));
  EXPECT_TRUE(plain->Pattern()->IsEmpty());

  // What no pattern colour is made of: no pattern, no components, a space
  // that is no pattern space, a pattern space without a pattern, a pattern
  // space over a pattern space.
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGColorSpaceRef patternSpace = CGColorSpaceCreatePattern(nullptr);
  auto *cell = static_cast<CGPatternRef>(pattern->Reference());
  // Four values are enough for each space below: RGB with alpha reads four, the pattern space
  // without a base reads one.
  const double one[] = {1, 1, 1, 1};
  EXPECT_EQ(CGColorCreateWithPattern(patternSpace, nullptr, one), nullptr);
  EXPECT_EQ(CGColorCreateWithPattern(patternSpace, cell, nullptr), nullptr);
  EXPECT_EQ(CGColorCreateWithPattern(rgb, cell, one), nullptr);
  EXPECT_EQ(CGColorCreateWithPattern(nullptr, cell, one), nullptr);
  // A colour reference is no pattern.
  CGColorRef white = CGColorCreate(rgb, one);
  EXPECT_EQ(CGColorCreateWithPattern(patternSpace,
                                     reinterpret_cast<CGPatternRef>(white), one),
            nullptr);
  // The ordinary constructor has no way to pass a pattern, so it must refuse a pattern space.
  EXPECT_EQ(CGColorCreate(patternSpace, one), nullptr);
  EXPECT_EQ(CGColorSpaceCreatePattern(patternSpace), nullptr);
  EXPECT_EQ(CGColorSpaceCreatePattern(reinterpret_cast<CGColorSpaceRef>(white)),
            nullptr);
  // Asking a plain colour, or no colour at all, for its pattern gives null rather than an error.
  EXPECT_EQ(CGColorGetPattern(white), nullptr);
  EXPECT_EQ(CGColorGetPattern(nullptr), nullptr);
  CGColorRelease(white);
  CGColorSpaceRelease(patternSpace);
  CGColorSpaceRelease(rgb);
}

// Four ways to fill with the checkerboard: as the fill pattern or as a
// pattern colour, each coloured and uncoloured (in red).
TEST(CGPatternWrapper, CheckerboardTilesAsCairoTilesTheCell) {
  cg::CGPatternCallbacks callbacks;
  callbacks.drawPattern = reinterpret_cast<void *>(&PatternsTestChecker);
  // A multiple of the 8-unit cell, so the bitmap holds four whole tiles each way.
  constexpr int kSide = 32;
  for (const auto &[coloured, asColour] :
       {std::pair{true, false}, std::pair{false, false}, std::pair{true, true},
        std::pair{false, true}}) {
    const auto pattern = New<cg::CGPattern>(nullptr, cg::CGRectMake(0, 0, 8, 8),
                                            cg::CGAffineTransformIdentity(), 8,
                                            8, 1, coloured, callbacks);
    ASSERT_FALSE(pattern->IsEmpty());
    // 2 is premultiplied alpha first and 2 << 12 is 32-bit little-endian order. Together they give
    // the memory layout of cairo's ARGB32 on a little-endian machine, which the byte comparison
    // relies on.
    const auto bitmap = New<cg::CGBitmapContext>(
        kSide, kSide, cg::CGColorSpace::DeviceRGB(), 0, 8, 2 | (2 << 12));
    // A solid red that the pattern must replace; if it stayed in force, the whole bitmap would be
    // red and the comparison would fail.
    bitmap->SetFillColor(framework::Color(0x00FF0000), 1.0);
    bitmap->TranslateCTM(3, 5); // the tiles stay put in the default user space
    if (asColour) {
      bitmap->SetFillColor(PatternsTestColour(pattern, coloured));
    } else {
      bitmap->SetFillPattern(pattern, coloured ? std::vector<double>{1}
                                               : std::vector<double>{1, 0, 0, 1});
    }
    // Undoes the translation: -3 + 3 and -5 + 5 put the rectangle's corner at the bitmap's origin,
    // so it covers all 32 × 32 pixels.
    bitmap->FillRect(cg::CGRectMake(-3, -5, kSide, kSide));
    // The same cell in cairo's rows (y down), tiled from the bottom-left.
    cairo_surface_t *cell =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t *c = cairo_create(cell);
    // The uncoloured cell is red here because the components given with the fill replace the
    // callback's black.
    cairo_set_source_rgba(c, coloured ? 0 : 1, 0, 0, 1);
    // Cairo counts rows downwards, so the bottom-left square starts at row 4 and the top-right one
    // at row 0.
    cairo_rectangle(c, 0, 4, 4, 4);
    cairo_rectangle(c, 4, 0, 4, 4);
    cairo_fill(c);
    cairo_destroy(c);
    cairo_surface_t *expected =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    c = cairo_create(expected);
    // The offset aligns the tiles with the bottom edge. For 32 it is 0; a side of 36 would give 4,
    // so that the last cell ends exactly at row 36.
    cairo_set_source_surface(c, cell, 0, kSide % 8);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_REPEAT);
    cairo_paint(c);
    cairo_destroy(c);
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(expected);
    const auto &data = bitmap->Data();
    // Equal strides of 32 * 4 = 128 bytes leave no padding, which lets one memcmp cover every row.
    ASSERT_EQ(bitmap->BytesPerRow(), cairo_image_surface_get_stride(expected));
    // All 4096 bytes must match, with no tolerance for rounding.
    EXPECT_EQ(std::memcmp(data->Data(), cairo_image_surface_get_data(expected),
                          kSide * 4 * kSide),
              0)
        << (coloured ? "coloured" : "uncoloured")
        << (asColour ? ", a pattern colour" : ", the fill pattern");
    cairo_surface_destroy(expected);
    cairo_surface_destroy(cell);
  }
}

} // namespace

}  // namespace HOSTBIND_TEST_UNIT
