// Functions and shadings: what the platform receives, and shadings drawn
// against their function evaluated per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGFunction.h"
#include "coregraphics/CGShading.h"
#include "framework/core/Exceptions.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
using framework::New;
using framework::Ref;

// Checks what function and shading wrappers pass on and what a drawn shading looks like. For the
// first, a recorder replaces CGFunctionCreate and appends one line per call to this list, which is
// cleared between checks; the real function is restored before the shading tests need it. For the
// second, a known ramp is drawn axially and radially on a one-row grey bitmap, and each pixel away
// from the edges is compared with the ramp computed by hand.
std::vector<std::string> gShadingsTestCalls;

void* ShadingsTestRecordCreate(void* info, size_t domainDimension, const double* domain, size_t rangeDimension,
                               const double* range, const void* callbacks) {
    // Gives, for example, "2 1 null" for two inputs, one output and no info; " missing" is added
    // if the domain, range or table pointer is null.
    gShadingsTestCalls.push_back(std::to_string(domainDimension) + " " + std::to_string(rangeDimension) +
                                 (info ? " info" : " null") + (domain && range && callbacks ? "" : " missing"));
    return nullptr;
}

// Grey 0.8 t, opaque: a linear ramp that stays below white.
void ShadingsTestRamp(void*, const double* in, double* out) {
    out[0] = 0.8 * in[0];
    // The second output is alpha, which follows the grey component.
    out[1] = 1;
}

Ref<cg::CGFunction> ShadingsTestFunction() {
    cg::CGFunctionCallbacks callbacks;
    callbacks.evaluate = reinterpret_cast<void*>(&ShadingsTestRamp);
    // One pair of bounds for the single input t, and two pairs for the outputs, grey and alpha.
    return New<cg::CGFunction>(nullptr, std::vector<double>{0, 1}, std::vector<double>{0, 1, 0, 1}, callbacks);
}

TEST(CGFunctionWrapper, DimensionsAreHalfTheValueCounts) {
    platform::gnustep::testing::SubstituteSymbol("CGFunctionCreate",
                                                 reinterpret_cast<void*>(&ShadingsTestRecordCreate));
    gShadingsTestCalls.clear();
    const cg::CGFunctionCallbacks callbacks;
    // The halving drops an odd value: 4 values give dimension 2, 3 give 1, and 1 gives 0, which is
    // still passed on to the platform.
    for (size_t n : {4, 3, 1}) New<cg::CGFunction>(nullptr, std::vector<double>(n, 0.5), std::vector<double>{0, 1}, callbacks);
    New<cg::CGFunction>(New<framework::MemoryBlock>(8), std::vector<double>{0, 1}, std::vector<double>{0, 1}, callbacks);
    EXPECT_EQ(gShadingsTestCalls, (std::vector<std::string>{"2 1 null", "1 1 null", "0 1 null", "1 1 info"}));
    gShadingsTestCalls.clear();
    // An empty domain or range raises before the platform is reached, which the empty list below
    // confirms.
    EXPECT_THROW(New<cg::CGFunction>(nullptr, std::vector<double>{0, 1}, std::vector<double>{}, callbacks),
                 framework::NilObjectException);
    EXPECT_THROW(New<cg::CGFunction>(nullptr, std::vector<double>{}, std::vector<double>{0, 1}, callbacks),
                 framework::NilObjectException);
    EXPECT_TRUE(gShadingsTestCalls.empty());
    platform::gnustep::testing::SubstituteSymbol("CGFunctionCreate", nullptr);
}

TEST(CGShadingWrapper, NilArgumentsMakeNothing) {
    const auto function = ShadingsTestFunction();
    const auto grey = cg::CGColorSpace::GenericGray();
    const cg::CGPoint a = cg::CGPointMake(0, 0), b = cg::CGPointMake(1, 0);
    // An empty colour space, an empty function or a null reference leads to an empty shading, not
    // an exception, in the axial and the radial form alike.
    EXPECT_TRUE(New<cg::CGShading>(New<cg::CGColorSpace>(), a, b, function, true, true)->IsEmpty());
    EXPECT_TRUE(New<cg::CGShading>(grey, a, b, New<cg::CGFunction>(), true, true)->IsEmpty());
    EXPECT_TRUE(New<cg::CGShading>(Ref<cg::CGColorSpace>(), a, 1, b, 2, function, true, true)->IsEmpty());
    const auto made = New<cg::CGShading>(grey, a, b, function, false, false);
    EXPECT_FALSE(made->IsEmpty());
    EXPECT_EQ(made->ShadingFunction(), function);
}

TEST(CGShadingWrapper, DrawnShadingsFollowTheirFunctionAndExtensions) {
    struct Case {
        bool radial, extendStart, extendEnd;
    };
    // Each shape is drawn with all four combinations of the two extension flags.
    const Case cases[] = {
        {false, false, false}, {false, true, false}, {false, false, true}, {false, true, true},
        {true, false, false},  {true, true, false},  {true, false, true},  {true, true, true},
    };
    constexpr int kWidth = 60;
    for (const Case& c : cases) {
        const std::string what = std::string(c.radial ? "radial" : "axial") + (c.extendStart ? " start" : "") +
                                 (c.extendEnd ? " end" : "");
        Ref<cg::CGShading> shading;
        {
            // The shading keeps its function: the wrapper made here goes first.
            const auto function = ShadingsTestFunction();
            // The radial circles share the centre (30, 0.5), the middle of the only row, so a
            // pixel's distance is simply horizontal. Radii run from 5 to 25; the axial ramp runs
            // from x = 10 to x = 50.
            shading = c.radial ? New<cg::CGShading>(cg::CGColorSpace::GenericGray(), cg::CGPointMake(30, 0.5), 5.0,
                                                    cg::CGPointMake(30, 0.5), 25.0, function, c.extendStart,
                                                    c.extendEnd)
                               : New<cg::CGShading>(cg::CGColorSpace::GenericGray(), cg::CGPointMake(10, 0),
                                                    cg::CGPointMake(50, 0), function, c.extendStart, c.extendEnd);
        }
        const auto bitmap = New<cg::CGBitmapContext>(kWidth, 1, cg::CGColorSpace::GenericGray(), 32, 8, 0);
        // White marks pixels the shading leaves alone: 255 differs from the start extension's 0
        // and the end extension's 204.
        bitmap->SetFillColor(framework::Color(0x00FFFFFF), 1.0);
        bitmap->FillRect(cg::CGRectMake(0, 0, kWidth, 1));
        bitmap->DrawShading(shading);
        const auto& data = bitmap->Data();
        for (int x = 0; x < kWidth; ++x) {
            const double centre = x + 0.5;
            // Inverts the geometry at the pixel's centre. Radial x = 40 gives (10.5 - 5) / 20 =
            // 0.275, so grey 0.8 * 0.275 * 255 ≈ 56; axial x = 20 gives 10.5 / 40 = 0.2625, about
            // 54.
            const double t = c.radial ? (std::abs(centre - 30) - 5) / 20 : (centre - 10) / 40;
            // Pixels on an edge are partly covered.
            const double edge = c.radial ? 20 * t : 40 * t;
            // edge is the distance in pixels from the start, so the ends lie at 0 and at 20 or 40.
            // Axial pixels 9 and 10, half a pixel from the start, are skipped.
            if (std::abs(edge) < 1.5 || std::abs(edge - (c.radial ? 20 : 40)) < 1.5) continue;
            // The background is the default. Inside, the ramp applies; beyond an end, an extension
            // repeats the ramp's value there, 0 at the start and 0.8 * 255 = 204 at the end.
            double expected = 255;
            if (t >= 0 && t <= 1) expected = 0.8 * t * 255;
            if (t < 0 && c.extendStart) expected = 0;
            if (t > 1 && c.extendEnd) expected = 0.8 * 255;
            // With one byte per pixel and one row, byte x is pixel x; the tolerance of 2 allows
            // for rounding in the drawing.
            EXPECT_NEAR(data->Byte(x), expected, 2.0) << what << " at " << x;
        }
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
