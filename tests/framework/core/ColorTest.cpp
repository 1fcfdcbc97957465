/*
 * Checks that a colour packs alpha, red, green and blue into 32 bits, from the top byte down, and
 * gives the same components back. A Variant then has to keep the colour as a type of its own while
 * still reading as that number and as hex text. The last test goes the other way and sets which
 * numbers may become a colour.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/core/Color.h"
#include "framework/core/Variant.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {

struct RGBCase {
    // Wider than a byte, so that cases can go out of range: 300, -5, 128, 256 clamp to 255, 0,
    // 128, 255 and give 0xFFFF0080.
    int64_t r, g, b, a;
    uint32_t value;
};

class ColorRGB : public ::testing::TestWithParam<RGBCase> {};

TEST_P(ColorRGB, BuildsTheThirtyTwoBitValue) {
    const RGBCase& c = GetParam();
    const Color color = RGB(c.r, c.g, c.b, c.a);
    EXPECT_EQ(color.Value(), c.value);
    EXPECT_EQ(Color(c.value), color);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorRGB,
                         ::testing::Values(RGBCase{0, 0, 0, 0, 0x00000000u},        // opaque black
                                           RGBCase{255, 0, 0, 0, 0x00FF0000u},      // opaque red
                                           RGBCase{1, 2, 3, 4, 0x04010203u},        // alpha in the top byte
                                           RGBCase{255, 255, 255, 255, 0xFFFFFFFFu},
                                           // Out-of-range components clamp instead of spilling
                                           // into their neighbours.
                                           RGBCase{300, -5, 128, 256, 0xFFFF0080u},
                                           RGBCase{-1, 256, -300, -1, 0x0000FF00u}));

TEST(Color, ComponentsRoundTripThroughTheValue) {
    // Includes values with the top bit set, which would show a sign slip when alpha is taken out.
    for (const uint32_t v : {0u, 0xFFFFFFFFu, 0x80123456u, 0x00ABCDEFu, 0x7F000001u}) {
        const Color c(v);
        EXPECT_EQ(c.Value(), v);
        EXPECT_EQ(RGB(c.Red(), c.Green(), c.Blue(), c.Alpha()), c) << std::hex << v;
    }
    const Color c = RGB(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(c.Red(), 0x12);
    EXPECT_EQ(c.Green(), 0x34);
    EXPECT_EQ(c.Blue(), 0x56);
    EXPECT_EQ(c.Alpha(), 0x78);
    EXPECT_EQ(Color().Value(), 0u);
}

TEST(Color, VariantKeepsTheColourAndReadsItsValue) {
    const Variant v = RGB(1, 2, 3, 4);
    EXPECT_EQ(v.Type(), VariantTypes::Color);
    EXPECT_EQ(v.ColorValue(), RGB(1, 2, 3, 4));
    EXPECT_EQ(v.Int64Value(), 0x04010203);
    // Eight hex digits, with the leading zero kept.
    EXPECT_EQ(v.StringValue().Bytes(), "&h04010203");
    EXPECT_TRUE(v == Variant(RGB(1, 2, 3, 4)));
    EXPECT_FALSE(v == Variant(RGB(1, 2, 3, 5)));
}

TEST(Color, ColourFromAnIntegerTakesThirtyTwoBits) {
    // A negative number is taken by its bit pattern, so -1 gives 32 set bits.
    EXPECT_EQ(Variant(int32_t{-1}).ColorValue().Value(), 0xFFFFFFFFu);  // a value kept in an Int32
    EXPECT_EQ(Variant(int64_t{0x00FF0000}).ColorValue(), RGB(255, 0, 0));
    EXPECT_EQ(Variant(uint32_t{0xFF000000u}).ColorValue().Alpha(), 255);
    EXPECT_EQ(Variant().ColorValue(), Color());
    // The first value that needs 33 bits; the next line tries one below the smallest Int32.
    EXPECT_THROW((void)Variant(int64_t{1} << 32).ColorValue(), OutOfBoundsException);
    EXPECT_THROW((void)Variant(int64_t{-(int64_t{1} << 31) - 1}).ColorValue(), OutOfBoundsException);
    // Booleans and doubles are refused by type, whatever their value.
    EXPECT_THROW((void)Variant(true).ColorValue(), TypeMismatchException);
    EXPECT_THROW((void)Variant(0.5).ColorValue(), TypeMismatchException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
