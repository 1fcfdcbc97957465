// The wrappers' named enumerations against the numbers of the CoreGraphics
// stand-in's own C header: a caller that uses the names passes the platform
// the values it means.
#include <gtest/gtest.h>

#include <cstdint>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGFont.h"
#include "coregraphics/CGPDFPage.h"
#include "coregraphics/CGPattern.h"
#include "platform/cg/CoreGraphics.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Context = CoreGraphics::CGContext;
using Bitmap = CoreGraphics::CGBitmapContext;

// Guards the numbers that callers pass straight to the platform. One table pairs each listed
// wrapper enumerator with the platform header's constant of the same name, and one loop compares
// the two integers. Both values are fixed when the table is built, so the test calls no platform
// function and shares no state with other tests. A further enumerator is covered by adding a row;
// one without a row is not compared.
struct Named {
    // The enumerator's spelling as a string literal, used only to label a failure.
    const char* name;
    // Filled without a cast, so the wrapper's enumerator has to convert to an integer implicitly;
    // a scoped enumeration would not compile here.
    int64_t wrapper;
    // Cast to the same signed 64-bit type as the wrapper's value, so the comparison never mixes
    // signed and unsigned operands.
    int64_t platform;
};

// One token serves three times: as text, as the class's member and, through the leading ::, as the
// global constant. HB_NAMED(Bitmap, kCGImageAlphaOnly) becomes {"kCGImageAlphaOnly",
// Bitmap::kCGImageAlphaOnly, static_cast<int64_t>(::kCGImageAlphaOnly)}. A name that either side
// lacks therefore stops the build instead of failing at run time.
#define HB_NAMED(Class, Name) {#Name, Class::Name, static_cast<int64_t>(::Name)}

TEST(NamedConstants, EqualThePlatformsNumbers) {
    // The array takes its length from its rows, and the order of the rows has no effect on the
    // result.
    const Named names[] = {
        HB_NAMED(Context, kCGPathFill), HB_NAMED(Context, kCGPathEOFill), HB_NAMED(Context, kCGPathStroke),
        HB_NAMED(Context, kCGPathFillStroke), HB_NAMED(Context, kCGPathEOFillStroke),
        HB_NAMED(Context, kCGLineCapButt), HB_NAMED(Context, kCGLineCapRound), HB_NAMED(Context, kCGLineCapSquare),
        HB_NAMED(Context, kCGLineJoinMiter), HB_NAMED(Context, kCGLineJoinRound), HB_NAMED(Context, kCGLineJoinBevel),
        HB_NAMED(Context, kCGBlendModeNormal), HB_NAMED(Context, kCGBlendModeMultiply),
        HB_NAMED(Context, kCGBlendModeScreen), HB_NAMED(Context, kCGBlendModeOverlay),
        HB_NAMED(Context, kCGBlendModeDarken), HB_NAMED(Context, kCGBlendModeLighten),
        HB_NAMED(Context, kCGBlendModeColorDodge), HB_NAMED(Context, kCGBlendModeColorBurn),
        HB_NAMED(Context, kCGBlendModeSoftLight), HB_NAMED(Context, kCGBlendModeHardLight),
        HB_NAMED(Context, kCGBlendModeDifference), HB_NAMED(Context, kCGBlendModeExclusion),
        HB_NAMED(Context, kCGBlendModeHue), HB_NAMED(Context, kCGBlendModeSaturation),
        HB_NAMED(Context, kCGBlendModeColor), HB_NAMED(Context, kCGBlendModeLuminosity),
        HB_NAMED(Context, kCGBlendModeClear), HB_NAMED(Context, kCGBlendModeCopy),
        HB_NAMED(Context, kCGBlendModeSourceIn), HB_NAMED(Context, kCGBlendModeSourceOut),
        HB_NAMED(Context, kCGBlendModeSourceAtop), HB_NAMED(Context, kCGBlendModeDestinationOver),
        HB_NAMED(Context, kCGBlendModeDestinationIn), HB_NAMED(Context, kCGBlendModeDestinationOut),
        HB_NAMED(Context, kCGBlendModeDestinationAtop), HB_NAMED(Context, kCGBlendModeXOR),
        HB_NAMED(Context, kCGBlendModePlusDarker), HB_NAMED(Context, kCGBlendModePlusLighter),
        HB_NAMED(Context, kCGRenderingIntentDefault), HB_NAMED(Context, kCGRenderingIntentAbsoluteColorimetric),
        HB_NAMED(Context, kCGRenderingIntentRelativeColorimetric), HB_NAMED(Context, kCGRenderingIntentPerceptual),
        HB_NAMED(Context, kCGRenderingIntentSaturation), HB_NAMED(Context, kCGInterpolationDefault),
        HB_NAMED(Context, kCGInterpolationNone), HB_NAMED(Context, kCGInterpolationLow),
        HB_NAMED(Context, kCGInterpolationMedium), HB_NAMED(Context, kCGInterpolationHigh),
        HB_NAMED(Bitmap, kCGImageAlphaNone), HB_NAMED(Bitmap, kCGImageAlphaPremultipliedLast),
        HB_NAMED(Bitmap, kCGImageAlphaPremultipliedFirst), HB_NAMED(Bitmap, kCGImageAlphaLast),
        HB_NAMED(Bitmap, kCGImageAlphaFirst), HB_NAMED(Bitmap, kCGImageAlphaNoneSkipLast),
        HB_NAMED(Bitmap, kCGImageAlphaNoneSkipFirst), HB_NAMED(Bitmap, kCGImageAlphaOnly),
        HB_NAMED(Bitmap, kCGBitmapAlphaInfoMask), HB_NAMED(Bitmap, kCGBitmapFloatComponents),
        HB_NAMED(Bitmap, kCGBitmapByteOrderMask), HB_NAMED(Bitmap, kCGBitmapByteOrderDefault),
        HB_NAMED(Bitmap, kCGBitmapByteOrder16Little), HB_NAMED(Bitmap, kCGBitmapByteOrder32Little),
        HB_NAMED(Bitmap, kCGBitmapByteOrder16Big), HB_NAMED(Bitmap, kCGBitmapByteOrder32Big),
        HB_NAMED(CoreGraphics::CGPDFPage, kCGPDFMediaBox), HB_NAMED(CoreGraphics::CGPDFPage, kCGPDFCropBox),
        HB_NAMED(CoreGraphics::CGPDFPage, kCGPDFBleedBox), HB_NAMED(CoreGraphics::CGPDFPage, kCGPDFTrimBox),
        HB_NAMED(CoreGraphics::CGPDFPage, kCGPDFArtBox),
        HB_NAMED(CoreGraphics::CGPattern, kCGPatternTilingNoDistortion),
        HB_NAMED(CoreGraphics::CGPattern, kCGPatternTilingConstantSpacingMinimalDistortion),
        HB_NAMED(CoreGraphics::CGPattern, kCGPatternTilingConstantSpacing),
        HB_NAMED(CoreGraphics::CGFont, kCGFontPostScriptFormatType1),
        HB_NAMED(CoreGraphics::CGFont, kCGFontPostScriptFormatType3),
        HB_NAMED(CoreGraphics::CGFont, kCGFontPostScriptFormatType42),
    };
    // EXPECT rather than ASSERT lets one run report every mismatch. The name is streamed because
    // two unequal numbers alone would not tell which row failed.
    for (const Named& n : names) EXPECT_EQ(n.wrapper, n.platform) << n.name;
}

#undef HB_NAMED

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
