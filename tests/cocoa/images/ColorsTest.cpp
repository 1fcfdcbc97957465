// Colours and colour spaces against GNUstep, with lcms2 as the oracle of
// the profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "bridge/VersionGates.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "coregraphics/CGColorSpace.h"
#include "framework/core/MemoryBlock.h"
#include "framework/gui/Picture.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "tests/cocoa/WrapperChecks.h"
#include "tests/cocoa/images/ImagesTestSupport.h"
#include "tests/support/PasteboardServer.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSColor;
using Cocoa::NSColorspace;
using framework::Color;
using framework::Ref;
using Model = Cocoa::NSColorspace::NSColorSpaceModel;

// lcms2's transform between the ICC profiles of two spaces: `components`
// (alpha last) carried from one into the other, alpha kept, clamped to 0..1
// as a colour's components are. GNUstep's calibrated and device spaces are
// taken as sRGB and gamma 2.2 grey: their profiles are those of the sRGB and
// gamma 2.2 grey spaces.
std::vector<double> CarriedByLcms(const Ref<NSColorspace>& from, const Ref<NSColorspace>& to,
                                  const std::vector<double>& components) {
    // Each profile is closed on every way out, including the early return when only one of the two
    // opens; a unique_ptr does not call its deleter for null.
    struct Closer {
        void operator()(void* handle) const { cmsCloseProfile(handle); }
    };
    // The string dies when the lambda returns, while the profile lives on. That works because
    // lcms2 takes its own copy of a memory block it opens for reading.
    const auto open = [](const Ref<NSColorspace>& space) {
        const std::string bytes = space->ICCProfileData()->StringValue().Bytes();
        return std::unique_ptr<void, Closer>(
            cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    };
    // Grey is read as one double and every other model as three, so a CMYK space must not be
    // passed in: its fourth component would be left out of the transform.
    const auto format = [](const Ref<NSColorspace>& space) {
        return space->ColorSpaceModel() == Model::Gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL;
    };
    const auto in = open(from);
    const auto out = open(to);
    // An empty list is the sign of failure. Callers assert that the result is not empty before
    // they compare with it.
    if (!in || !out) return {};
    // Neither format has an alpha channel, so the transform reads only the leading colour
    // components: of {0.5, 0.5, 0.2, 1} it takes the first three, and the trailing 1 is copied
    // over by hand below.
    cmsHTRANSFORM transform = cmsCreateTransform(in.get(), format(from), out.get(), format(to), INTENT_PERCEPTUAL, 0);
    if (transform == nullptr) return {};
    // Sized without alpha, 1 for grey and 3 for RGB; the push_back at the end brings it to 2 or 4,
    // the length that Components answers.
    std::vector<double> carried(static_cast<size_t>(to->NumberOfColorComponents()));
    cmsDoTransform(transform, components.data(), carried.data(), 1);
    cmsDeleteTransform(transform);
    for (double& value : carried) value = std::clamp(value, 0.0, 1.0);
    carried.push_back(components.back());
    return carried;
}

// The largest difference between two lists of components; infinite when
// their lengths differ.
double WorstDifference(const std::vector<double>& got, const std::vector<double>& expected) {
    // Infinity fails any EXPECT_LE bound, so a missing or surplus component counts as an error.
    // The early return also keeps the loop from indexing past the shorter list.
    if (got.size() != expected.size()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    return worst;
}

// A Color goes into an NSColor as fractions and comes back as bytes. Since the way back truncates,
// a fraction that returned a hair under v/255 would read as v - 1, which is why every byte value
// is tried and the comparison is exact.
TEST(ColorsTest, EveryColorComesBackExact) {
    // Each byte value in each channel, then seeded colours.
    std::vector<Color> colors;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. It gives 256 × 4 = 1024 colours, the last of each four varying the alpha byte over
    // black.
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<uint8_t>(v);
        colors.insert(colors.end(), {Color(b, 0, 0), Color(0, b, 0), Color(0, 0, b), Color(0, 0, 0, b)});
    }
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing colour
    // turns up again on the next run. Each 32-bit number fills all four bytes, alpha included.
    std::mt19937 random(20261213);
    for (int i = 0; i < 10000; ++i) colors.push_back(Color(static_cast<uint32_t>(random())));
    platform::objc::AutoreleasePool pool;
    for (const Color color : colors) {
        const auto wrapper = framework::New<NSColor>(color, 1.0);
        ASSERT_EQ(wrapper->ColorValue().Value(), color.Value()) << std::hex << color.Value();
    }
}

// A Color's alpha byte runs the other way from an NSColor's alpha: 0 is opaque and 255 is
// transparent. The table fixes both that inversion and the truncation of 255 times the component.
TEST(ColorsTest, ComponentsAreTruncatedAndCached) {
    struct Case {
        double red, alpha;
        uint8_t redByte, alphaByte;
    };
    // 0.5 gives 127.5 and so 127, not 128; 0.999 gives 254.7 and so 254. Alpha is inverted before
    // it is truncated: 0.25 becomes 255 × 0.75 = 191.25 and so 191, whereas truncating first would
    // give 255 - 63 = 192.
    const Case cases[] = {{0.5, 0.5, 127, 127}, {1.0, 1.0, 255, 0}, {0.999, 0.0, 254, 255}, {0.0, 0.25, 0, 191}};
    for (const Case& c : cases) {
        const auto color = NSColor::ColorWithRGBACalibrated(c.red, 0, 0, c.alpha);
        EXPECT_EQ(color->ColorValue(), Color(c.redByte, 0, 0, c.alphaByte)) << c.red << " " << c.alpha;
        EXPECT_EQ(color->VariantValue().ColorValue(), color->ColorValue());
    }
    // A wrapper of nil: transparent black.
    EXPECT_EQ(wrapperchecks::WrapperOfNil<NSColor>()->ColorValue(), Color(0, 0, 0, 255));
    // The made colour holds exactly the bytes' components; one reference.
    const auto red = framework::New<NSColor>(Color(255, 0, 0, 255), 1.0);
    // The bytes are (255, 0, 0, 255), so red is the full 1.0, and the alpha byte 255 comes out as
    // component 0.0, fully transparent.
    EXPECT_DOUBLE_EQ(red->RedComponent(), 1.0);
    EXPECT_DOUBLE_EQ(red->AlphaComponent(), 0.0);
    wrapperchecks::ExpectSoleReference(framework::New<NSColor>(Color(1, 2, 3), 1.0), "made from a Color");
}

// An object that counts the messages of the colour conversion.
int conversions = 0;
::id SelfConversion(::id self, SEL, ::id) {
    // The counter is shared with FixedComponents, so it tells how many messages were sent, not
    // which ones. Answering the receiver means that the component request which follows reaches
    // this same object.
    ++conversions;
    return self;
}
// Times 255 these are 51, 102, 153, and alpha 1.0 becomes byte 0: the Color that the test expects.
// The values can only come from here, as the recording class stores no components.
void FixedComponents(::id, SEL, double* r, double* g, double* b, double* a) {
    ++conversions;
    *r = 0.2, *g = 0.4, *b = 0.6, *a = 1.0;
}

// Instead of a real colour the wrapper holds an object that answers just the two messages of the
// conversion and counts them, so the test can tell a cached value from one that was worked out
// again.
TEST(ColorsTest, ConversionIdentityAndCache) {
    using namespace platform::objc;
    // The static makes the class once per process. A class name can be registered only once with
    // the Objective-C runtime, so a repeated run of the test has to reuse the first one.
    static const Class recording = [] {
        ClassBuilder builder(CachedClass<"NSObject">(), "HBRecordingColor");
        builder.AddMethod<&SelfConversion>(Sel<"colorUsingColorSpaceName:">());
        builder.AddMethod<&FixedComponents>(Sel<"getRed:green:blue:alpha:">());
        return builder.Register();
    }();
    const auto color = framework::New<NSColor>(Send<::id>(Send<::id>(recording, "alloc"), "init"), true);
    // The platform answers the receiver itself: the same wrapper.
    EXPECT_EQ(color->ConvertColorspace(framework::String("NSCalibratedRGBColorSpace")).Get(), color.Get());
    // Reset after the explicit conversion above, so that the count covers the reading of
    // ColorValue alone.
    conversions = 0;
    EXPECT_EQ(color->ColorValue(), Color(51, 102, 153, 0));
    // Two messages make up the first read: the conversion to a named space, then the fetch of the
    // four components from its result.
    EXPECT_EQ(conversions, 2);
    EXPECT_EQ(color->ColorValue(), Color(51, 102, 153, 0));
    EXPECT_EQ(conversions, 2) << "a second read sends nothing";
}

// A walk over the ways to get a colour other than from a Color: component factories, named and
// system colours, the catalogue and the pasteboard, and at the end the system colours under an
// older system version.
TEST(ColorsTest, FactoriesNamedAndSystemColours) {
    platform::objc::AutoreleasePool pool;
    // The space depends on the factory: plain ColorWithRGB makes a device colour, while the
    // factories with Calibrated in their name make calibrated ones.
    EXPECT_EQ(NSColor::ColorWithRGB(1, 0, 0, 1)->ColorSpaceName(), "NSDeviceRGBColorSpace");
    EXPECT_EQ(NSColor::ColorWithWACalibrated(0.5, 1)->ColorSpaceName(), "NSCalibratedWhiteColorSpace");
    EXPECT_NEAR(NSColor::colorWithHSB(0, 1, 1, 1)->RedComponent(), 1.0, 1e-9);
    EXPECT_NEAR(NSColor::colorWithCMYK(0, 0, 0, 1, 1)->BlackComponent(), 1.0, 1e-9);
    // Components puts alpha last, so an RGB colour has four entries and index 2 is blue.
    const auto components = NSColor::ColorWithRGBACalibrated(0.1, 0.2, 0.3, 0.4)->Components();
    ASSERT_EQ(components.size(), 4u);
    EXPECT_NEAR(components[2], 0.3, 1e-9);
    // The outputs start at -1, which no component can be, so an output that was left unwritten
    // would fail the check.
    double r = -1, g = -1, b = -1, a = -1;
    NSColor::ColorWithRGB(0.25, 0.5, 0.75, 1)->GetRGBA(r, g, b, a);
    EXPECT_NEAR(g, 0.5, 1e-9);
    // A null space is answered with Nil; nothing is thrown.
    EXPECT_TRUE(NSColor::ColorspaceColor(nullptr, {1, 0, 0, 1}).IsNil());

    // Named colours go through the delegate road; two calls, two wrappers.
    const auto red1 = NSColor::Red();
    const auto red2 = NSColor::Red();
    // Each call wraps the platform's colour anew, so wrappers of one colour must not be compared
    // by pointer; the check on the next line goes by value.
    EXPECT_NE(red1.Get(), red2.Get());
    EXPECT_EQ(red1->ColorValue(), Color(255, 0, 0));
    for (const auto& named : {NSColor::Black(), NSColor::Clear(), NSColor::Orange(),
                              NSColor::AlternateSelectedControlColor(), NSColor::ControlTintGraphite()}) {
        EXPECT_FALSE(Cocoa::Equals(named, nullptr));
    }
    EXPECT_FALSE(NSColor::ControlTextColorDisabled().IsNil());
    EXPECT_FALSE(NSColor::underPageBackgroundColor().IsNil());
    EXPECT_FALSE(NSColor::LabelColor().IsNil());
    EXPECT_FALSE(NSColor::ControlAlternatingRowBackgroundColors().empty());
    // A catalogue colour with another alpha is that colour with that alpha.
    const auto translucent = NSColor::ControlColor()->ColorWithAlpha(0.5);
    ASSERT_FALSE(translucent.IsNil());
    EXPECT_NEAR(translucent->AlphaComponent(), 0.5, 1e-9);
    EXPECT_NEAR(translucent->RedComponent(), NSColor::ControlColor()->ConvertColorspace(framework::String("NSCalibratedRGBColorSpace"))->RedComponent(), 1e-9);

    // Catalogue colours by list and name.
    const auto catalogue = NSColor::CatalogColor("System", "controlColor");
    ASSERT_FALSE(catalogue.IsNil());
    EXPECT_EQ(catalogue->ColorNameComponent(), "controlColor");

    // A colour written to a board comes back from it.
    testsupport::EnsurePasteboardServer();
    const auto board = Cocoa::NSPasteboard::GetPasteboard();
    // The board is emptied first, so the colour read back below can only be the one written here.
    board->ClearContents();
    NSColor::ColorWithRGBACalibrated(0.25, 0.5, 0.75, 1)->WriteToPasteboard(board);
    const auto pasted = NSColor::ColorFromPasteboard(board);
    ASSERT_FALSE(pasted.IsNil());
    EXPECT_NEAR(pasted->BlueComponent(), 0.75, 1e-6);
    // A board's contents live in the pasteboard server and not in this process, so the board is
    // given up explicitly and does not merely go with its wrapper.
    board->ReleaseGlobally();

    // Closed gates send nothing and answer Nil.
    Carbon::testing::SetSystemVersion({}, {10, 7, 0});
    // At 10.7 these three colours do not exist yet: underPageBackgroundColor came with 10.8, the
    // label colours with 10.10. ControlColor has no such limit and must still answer.
    EXPECT_TRUE(NSColor::underPageBackgroundColor().IsNil());
    EXPECT_TRUE(NSColor::LabelColor().IsNil());
    EXPECT_TRUE(NSColor::SecondaryLabelColor().IsNil());
    EXPECT_FALSE(NSColor::ControlColor().IsNil());
    // The pretended version outlasts the test unless it is cleared. Keep the checks before this
    // line as EXPECTs: a failing ASSERT returns at once and would leave 10.7 in force for the
    // tests that follow.
    Carbon::testing::ClearSystemVersion();
}

// Checks the space objects themselves: model and component count for each factory, the
// CoreGraphics space behind them, the ICC bytes as lcms2 reads them, a space built from foreign
// profile bytes, and the list of spaces by model.
TEST(ColorsTest, ColourSpacesOverProfiles) {
    platform::objc::AutoreleasePool pool;
    struct Case {
        Ref<NSColorspace> space;
        Model model;
        int64_t components;
    };
    const Case cases[] = {
        {NSColorspace::sRGBColorSpace(), Model::RGB, 3},
        {NSColorspace::AdobeRGB1998ColorSpace(), Model::RGB, 3},
        {NSColorspace::GenericGamma22GrayColorSpace(), Model::Gray, 1},
        {NSColorspace::GenericRGBColorSpace(), Model::RGB, 3},
        {NSColorspace::DeviceCMYKColorSpace(), Model::CMYK, 4},
        {NSColorspace::GenericGrayColorSpace(), Model::Gray, 1},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Cocoa::Equals(c.space, nullptr));
        EXPECT_EQ(c.space->ColorSpaceModel(), c.model);
        EXPECT_EQ(c.space->NumberOfColorComponents(), c.components);
        // The CoreGraphics device space of the model, the same each time.
        void* cgSpace = c.space->CGColorSpace();
        ASSERT_NE(cgSpace, nullptr);
        // The wrapper checks the reference's kind.
        EXPECT_EQ(framework::New<CoreGraphics::CGColorSpace>(CoreFoundation::CFTypeRef{cgSpace}, false)->ComponentCount(),
                  c.components);
        // The temporary wrapper of the line above is gone by now; the same pointer must still be
        // answered.
        EXPECT_EQ(c.space->CGColorSpace(), cgSpace);
    }
    // One object each, made once.
    EXPECT_TRUE(Cocoa::Equals(NSColorspace::sRGBColorSpace(), NSColorspace::sRGBColorSpace()));
    EXPECT_EQ(NSColorspace::AdobeRGB1998ColorSpace()->LocalizedName(), "Adobe RGB (1998)");

    // The profile's bytes, read by lcms2.
    const auto icc = NSColorspace::AdobeRGB1998ColorSpace()->ICCProfileData();
    ASSERT_FALSE(icc.IsNil());
    const std::string bytes = icc->StringValue().Bytes();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr);
    // Opening the bytes proves only that they form a profile; the signature in its header shows
    // that it describes RGB data.
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    cmsCloseProfile(profile);

    // A space made from any profile takes its model, components and name.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // lcms2 saves in two passes: with a null buffer it only reports the length, and the second
    // call fills a string of that size.
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(lab, nullptr, &length);
    std::string labBytes(length, '\0');
    cmsSaveProfileToMem(lab, labBytes.data(), &length);
    cmsCloseProfile(lab);
    using platform::objc::Send;
    const ::id labSpace = Send<::id(::id)>(Send<::id>(platform::objc::CachedClass<"NSColorSpace">(), "alloc"),
                                           "initWithICCProfileData:", imagetests::DataOf(labBytes)->id());
    const auto labWrapper = framework::New<NSColorspace>(labSpace, true);
    // No space in the table above has the Lab model, so this answer can only have been read from
    // the profile that was handed in.
    EXPECT_EQ(labWrapper->ColorSpaceModel(), Model::LAB);
    EXPECT_EQ(labWrapper->NumberOfColorComponents(), 3);

    // Colours in such a space.
    const auto srgbRed = NSColor::ColorspaceColor(NSColorspace::sRGBColorSpace(), {1, 0, 0, 1});
    ASSERT_FALSE(srgbRed.IsNil());
    EXPECT_EQ(srgbRed->ColorValue(), Color(255, 0, 0));

    // The spaces of a model: all of it, and none of the pattern model.
    const auto rgb = NSColorspace::AvailableColorSpaces(Model::RGB);
    // A lower bound, since the platform may list more spaces. The table above already names three
    // with the RGB model: sRGB, Adobe RGB and generic RGB.
    EXPECT_GE(rgb.size(), 3u);
    for (const auto& space : rgb) EXPECT_EQ(space->ColorSpaceModel(), Model::RGB);
    EXPECT_TRUE(NSColorspace::AvailableColorSpaces(Model::Pattern).empty());
}

// A colour made in a profiled space must remember that space and its components as given, without
// being turned into a calibrated colour on the way.
TEST(ColorsTest, ColoursKeepTheProfileSpaceTheyWereMadeInAndTheirComponents) {
    platform::objc::AutoreleasePool pool;
    using platform::objc::Send;
    struct Case {
        const char* space;
        Ref<NSColorspace> (*make)();
        std::vector<double> components;
    };
    const Case cases[] = {
        {"sRGB", &NSColorspace::sRGBColorSpace, {1, 0, 0, 1}},
        {"sRGB", &NSColorspace::sRGBColorSpace, {0.123456789, 0.987654321, 1.0 / 3.0, 0.25}},
        {"Adobe RGB", &NSColorspace::AdobeRGB1998ColorSpace, {0.2, 0.4, 0.6, 1}},
        {"grey gamma 2.2", &NSColorspace::GenericGamma22GrayColorSpace, {0.3, 0.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        const Ref<NSColorspace> space = c.make();
        const auto color = NSColor::ColorspaceColor(space, c.components);
        ASSERT_FALSE(color.IsNil());
        const Ref<NSColorspace> kept = color->ColorSpace();
        ASSERT_FALSE(kept.IsNil());
        EXPECT_TRUE(Send<bool(::id)>(kept->id(), "isEqual:", space->id()));
        // The comparison is exact on purpose. Values such as 0.123456789 and 1.0 / 3.0 would not
        // survive a trip through bytes or single-precision floats.
        EXPECT_EQ(color->Components(), c.components);
        // A colour made later in the same space answers it too, and the
        // calibrated colours of GNUstep keep their own.
        EXPECT_EQ(NSColor::ColorspaceColor(space, c.components)->ColorSpace()->id(), space->id());
    }
    // A calibrated colour may answer no space at all or one of its own; what it must not answer is
    // the sRGB space, though its components are read as sRGB elsewhere in these tests.
    const Ref<NSColorspace> calibrated = NSColor::ColorWithRGBACalibrated(1, 0, 0, 1)->ColorSpace();
    EXPECT_TRUE(calibrated.IsNil() ||
                !Send<bool(::id)>(calibrated->id(), "isEqual:", NSColorspace::sRGBColorSpace()->id()));
}

// Every road to an sRGB colour ends in the sRGB space with the components
// asked for; the space's own colour is equal to each. So does the gamma 2.2
// grey factory.
TEST(ColorsTest, SRGBColoursFromFactoriesAndConversionsStayInTheSRGBSpace) {
    platform::objc::AutoreleasePool pool;
    using platform::objc::Send;
    const Ref<NSColorspace> srgb = NSColorspace::sRGBColorSpace();
    const double r = 0.8, g = 0.25, b = 0.125, a = 0.5;
    const std::vector<double> components = {r, g, b, a};
    const Ref<NSColor> made = NSColor::ColorspaceColor(srgb, components);
    ASSERT_FALSE(made.IsNil());
    // Four ways to the same colour: straight from the factory, from sRGB to itself, and from
    // device and calibrated RGB.
    const struct {
        const char* road;
        Ref<NSColor> color;
    } cases[] = {
        {"ColorWithSRGB", NSColor::ColorWithSRGB(r, g, b, a)},
        {"sRGB colour converted to sRGB", made->ConvertColorspace(srgb)},
        {"device RGB converted to sRGB", NSColor::ColorWithRGB(r, g, b, a)->ConvertColorspace(srgb)},
        {"calibrated RGB converted to sRGB", NSColor::ColorWithRGBACalibrated(r, g, b, a)->ConvertColorspace(srgb)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        ASSERT_FALSE(c.color.IsNil());
        const Ref<NSColorspace> space = c.color->ColorSpace();
        ASSERT_FALSE(space.IsNil());
        EXPECT_TRUE(Send<bool(::id)>(space->id(), "isEqual:", srgb->id())) << space->LocalizedName().ToUTF8();
        // Exact again, with no tolerance: the device and calibrated spaces are taken as sRGB, so
        // converting from them must pass the four numbers through unchanged and not by way of a
        // transform that rounds.
        EXPECT_EQ(c.color->Components(), components);
        // Equality is asked in both directions, because each receiver answers with its own
        // isEqual: and the two could disagree.
        EXPECT_TRUE(Send<bool(::id)>(c.color->id(), "isEqual:", made->id()));
        EXPECT_TRUE(Send<bool(::id)>(made->id(), "isEqual:", c.color->id()));
        // Objective-C requires equal objects to have equal hashes; without that, equal colours
        // would be taken for different keys in sets and dictionaries.
        EXPECT_EQ(Send<platform::objc::NSUInteger>(c.color->id(), "hash"),
                  Send<platform::objc::NSUInteger>(made->id(), "hash"));
    }
    // A colour already in the space is its own conversion.
    EXPECT_EQ(made->ConvertColorspace(srgb).Get(), made.Get());

    // Into the space of another profile: the components lcms2 gives
    // between the two profiles' bytes, alpha kept; no longer equal.
    const struct {
        const char* space;
        Ref<NSColorspace> target;
    } others[] = {
        {"Adobe RGB", NSColorspace::AdobeRGB1998ColorSpace()},
        {"grey gamma 2.2", NSColorspace::GenericGamma22GrayColorSpace()},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.space);
        // The expected list has the length of the target: four entries for Adobe RGB, two for
        // grey, where the three colour components fall together into one.
        const std::vector<double> expected = CarriedByLcms(srgb, o.target, components);
        ASSERT_FALSE(expected.empty());
        const Ref<NSColor> converted = made->ConvertColorspace(o.target);
        ASSERT_FALSE(converted.IsNil());
        EXPECT_TRUE(Send<bool(::id)>(converted->ColorSpace()->id(), "isEqual:", o.target->id()));
        EXPECT_LE(WorstDifference(converted->Components(), expected), 1e-9);
        EXPECT_FALSE(Send<bool(::id)>(converted->id(), "isEqual:", made->id()));
    }
    // The same components in another space are another colour.
    const Ref<NSColor> adobe = NSColor::ColorspaceColor(NSColorspace::AdobeRGB1998ColorSpace(), components);
    EXPECT_FALSE(Send<bool(::id)>(adobe->id(), "isEqual:", made->id()));
    EXPECT_FALSE(Send<bool(::id)>(made->id(), "isEqual:", adobe->id()));
    const Ref<NSColor> calibrated = NSColor::ColorWithRGBACalibrated(r, g, b, a);
    // Calibrated RGB converts to sRGB with the same numbers, yet before it is converted it is a
    // different colour, whichever of the two is asked.
    EXPECT_FALSE(Send<bool(::id)>(made->id(), "isEqual:", calibrated->id()));
    EXPECT_FALSE(Send<bool(::id)>(calibrated->id(), "isEqual:", made->id()));

    const Ref<NSColorspace> gamma = NSColorspace::GenericGamma22GrayColorSpace();
    const Ref<NSColor> grey = NSColor::GenericGamma22Color(0.3, 0.5);
    ASSERT_FALSE(grey.IsNil());
    EXPECT_TRUE(Send<bool(::id)>(grey->ColorSpace()->id(), "isEqual:", gamma->id()));
    // The extra parentheses are needed: the preprocessor does not group by braces, so the comma in
    // the list would otherwise split the macro's argument.
    EXPECT_EQ(grey->Components(), (std::vector<double>{0.3, 0.5}));
    EXPECT_TRUE(Send<bool(::id)>(grey->id(), "isEqual:", NSColor::ColorspaceColor(gamma, {0.3, 0.5})->id()));
    EXPECT_FALSE(Send<bool(::id)>(grey->id(), "isEqual:", NSColor::ColorWithWACalibrated(0.3, 0.5)->id()));
}

// The profiled spaces, with the space of GNUstep's calibrated colours of
// their model (as the colour-space completions take them).
struct ProfiledSpace {
    const char* name;
    // Function pointers and not made spaces, because the table below is a namespace-scope
    // constant: holding the objects would create them during static initialisation, before any
    // test has opened its autorelease pool.
    Ref<NSColorspace> (*make)();
    Ref<NSColorspace> (*calibrated)();
};
// In the first and last row the space and its calibrated counterpart are the same, so lcms2 should
// barely change the components; Adobe RGB is the row where the profile makes a real difference.
const ProfiledSpace kProfiledSpaces[] = {
    {"sRGB", &NSColorspace::sRGBColorSpace, &NSColorspace::sRGBColorSpace},
    {"Adobe RGB", &NSColorspace::AdobeRGB1998ColorSpace, &NSColorspace::sRGBColorSpace},
    {"grey gamma 2.2", &NSColorspace::GenericGamma22GrayColorSpace, &NSColorspace::GenericGamma22GrayColorSpace},
};

// GNUstep's calibrated colour of the model of `space` with these components.
Ref<NSColor> CalibratedColor(const Ref<NSColorspace>& space, const std::vector<double>& c) {
    // Grey lists hold two values and the others four, alpha last. There is no branch for CMYK, so
    // only grey and RGB spaces may be passed.
    return space->ColorSpaceModel() == Model::Gray ? NSColor::ColorWithWACalibrated(c[0], c[1])
                                                   : NSColor::ColorWithRGBACalibrated(c[0], c[1], c[2], c[3]);
}

// Out of a profiled space, by a name or into a space without a profile: the
// components go through the space's profile into the calibrated colour of
// its model (lcms2), and on from there as the platform converts that
// colour; a calibrated colour that went into the space comes back.
TEST(ColorsTest, ColoursLeaveAProfiledSpaceThroughItsProfile) {
    platform::objc::AutoreleasePool pool;
    using Convert = Ref<NSColor> (*)(const Ref<NSColor>&);
    // The model of each target decides how its result is checked below. The lambdas capture
    // nothing, which lets them convert to the plain function pointer type Convert.
    const struct {
        const char* name;
        Model model;
        Convert convert;
    } targets[] = {
        {"NSCalibratedRGBColorSpace", Model::RGB,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(framework::String("NSCalibratedRGBColorSpace")); }},
        {"NSDeviceRGBColorSpace, no device", Model::RGB,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(framework::String("NSDeviceRGBColorSpace"), nullptr); }},
        {"device RGB space", Model::RGB,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(NSColorspace::DeviceRGBColorSpace()); }},
        {"NSCalibratedWhiteColorSpace", Model::Gray,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(framework::String("NSCalibratedWhiteColorSpace")); }},
        {"NSDeviceWhiteColorSpace", Model::Gray,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(framework::String("NSDeviceWhiteColorSpace")); }},
        {"generic grey space", Model::Gray,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(NSColorspace::GenericGrayColorSpace()); }},
        {"NSDeviceCMYKColorSpace", Model::CMYK,
         [](const Ref<NSColor>& c) { return c->ConvertColorspace(framework::String("NSDeviceCMYKColorSpace")); }},
    };
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto randomComponents = [&](const Ref<NSColorspace>& space) {
        // One more than the space's components, for alpha, which is random too and so is checked
        // along with the colour.
        std::vector<double> components(static_cast<size_t>(space->NumberOfColorComponents()) + 1);
        for (double& value : components) value = unit(random);
        return components;
    };
    for (const ProfiledSpace& p : kProfiledSpaces) {
        const Ref<NSColorspace> space = p.make();
        const Ref<NSColorspace> calibrated = p.calibrated();
        // The worst error is kept for each target and judged after the loop, so a failing
        // conversion is reported once with its size, not up to a hundred times.
        std::vector<double> worst(std::size(targets), 0.0);
        for (int i = 0; i < 100; ++i) {
            const std::vector<double> components = randomComponents(space);
            const std::vector<double> expected = CarriedByLcms(space, calibrated, components);
            ASSERT_FALSE(expected.empty());
            const Ref<NSColor> color = NSColor::ColorspaceColor(space, components);
            for (size_t t = 0; t < std::size(targets); ++t) {
                const Ref<NSColor> converted = targets[t].convert(color);
                ASSERT_FALSE(converted.IsNil()) << p.name << " to " << targets[t].name;
                // If the target has the model of the space, the result must be lcms2's components
                // themselves. If not, as from Adobe RGB to CMYK, lcms2's components are made into
                // a calibrated colour, and that colour's own conversion to the target is the
                // measure.
                worst[t] = std::max(worst[t], WorstDifference(converted->Components(),
                                                              targets[t].model == space->ColorSpaceModel()
                                                                  ? expected
                                                                  : targets[t].convert(CalibratedColor(space, expected))
                                                                        ->Components()));
            }
        }
        for (size_t t = 0; t < std::size(targets); ++t) {
            EXPECT_LE(worst[t], 1e-6) << p.name << " to " << targets[t].name;
        }
        // A calibrated colour into the space and out again by name.
        double worstBack = 0;
        // The round trip starts on the calibrated side because Adobe RGB covers more colours than
        // sRGB: anything from sRGB fits into it and returns, whereas the opposite trip would lose
        // what clamping cuts off.
        for (int i = 0; i < 100; ++i) {
            const std::vector<double> components = randomComponents(space);
            const Ref<NSColor> in = CalibratedColor(space, components)->ConvertColorspace(space);
            ASSERT_FALSE(in.IsNil());
            const Ref<NSColor> back = in->ConvertColorspace(framework::String(
                space->ColorSpaceModel() == Model::Gray ? "NSCalibratedWhiteColorSpace" : "NSCalibratedRGBColorSpace"));
            worstBack = std::max(worstBack, WorstDifference(back->Components(), components));
        }
        EXPECT_LE(worstBack, 1e-6) << p.name << " and back";
    }

    // The framework's colour takes that road: Adobe RGB (0.5, 0.5, 0.2) is
    // sRGB (0.504, 0.504, 0.156), truncated.
    const Ref<NSColorspace> adobe = NSColorspace::AdobeRGB1998ColorSpace();
    const std::vector<double> srgb = CarriedByLcms(adobe, NSColorspace::sRGBColorSpace(), {0.5, 0.5, 0.2, 1});
    ASSERT_EQ(srgb.size(), 4u);
    // By hand, 255 × 0.504 is 128.5 and so 128, and 255 × 0.156 is 39.8 and so 39. The line after
    // pins the same bytes as literals, so the result is also held without lcms2. Three-argument
    // Colors are opaque, matching alpha 1.
    EXPECT_EQ(NSColor::ColorspaceColor(adobe, {0.5, 0.5, 0.2, 1})->ColorValue(),
              Color(static_cast<uint8_t>(255 * srgb[0]), static_cast<uint8_t>(255 * srgb[1]),
                    static_cast<uint8_t>(255 * srgb[2])));
    EXPECT_EQ(NSColor::ColorspaceColor(adobe, {0.5, 0.5, 0.2, 1})->ColorValue(), Color(128, 128, 39));
}

// A colour of a profiled space with another alpha stays in that space with
// its components (alpha clamped as GNUstep clamps it), and converts as
// lcms2 does.
TEST(ColorsTest, AColourWithAnotherAlphaKeepsItsProfiledSpace) {
    platform::objc::AutoreleasePool pool;
    using platform::objc::Send;
    const std::vector<double> rgb = {0.2, 0.9, 0.3, 1};
    const std::vector<double> grey = {0.3, 1};
    // The pairs give the alpha asked for and the one expected: 1.5 is held to 1 and -0.25 to 0,
    // while values within 0..1, both ends included, stay as they are.
    const struct {
        double alpha, kept;
    } alphas[] = {{0.5, 0.5}, {0.0, 0.0}, {1.0, 1.0}, {1.5, 1.0}, {-0.25, 0.0}};
    const Ref<NSColorspace> srgb = NSColorspace::sRGBColorSpace();
    for (const ProfiledSpace& p : kProfiledSpaces) {
        const Ref<NSColorspace> space = p.make();
        const std::vector<double> components = space->ColorSpaceModel() == Model::Gray ? grey : rgb;
        const Ref<NSColor> color = NSColor::ColorspaceColor(space, components);
        ASSERT_FALSE(color.IsNil());
        for (const auto& a : alphas) {
            SCOPED_TRACE(std::string(p.name) + " at alpha " + std::to_string(a.alpha));
            const Ref<NSColor> translucent = color->ColorWithAlpha(a.alpha);
            ASSERT_FALSE(translucent.IsNil());
            const Ref<NSColorspace> kept = translucent->ColorSpace();
            ASSERT_FALSE(kept.IsNil());
            EXPECT_TRUE(Send<bool(::id)>(kept->id(), "isEqual:", space->id()));
            // Only the last entry, alpha, may differ from the colour that was started with, in the
            // grey list of two as in the RGB list of four.
            std::vector<double> expected = components;
            expected.back() = a.kept;
            EXPECT_EQ(translucent->Components(), expected);
            EXPECT_TRUE(Send<bool(::id)>(translucent->id(), "isEqual:", NSColor::ColorspaceColor(space, expected)->id()));
            // And once more: still there.
            EXPECT_TRUE(Send<bool(::id)>(translucent->ColorWithAlpha(0.25)->ColorSpace()->id(), "isEqual:", space->id()));
            // Into sRGB as lcms2 carries it: Adobe RGB (0.2, 0.9, 0.3) is
            // sRGB (0, 0.903, 0.220), clamped.
            const Ref<NSColor> inSRGB = translucent->ConvertColorspace(srgb);
            ASSERT_FALSE(inSRGB.IsNil());
            // The transform never sees alpha, so the expected list carries the clamped alpha over
            // unchanged, and the comparison covers it together with the colour.
            EXPECT_LE(WorstDifference(inSRGB->Components(), CarriedByLcms(space, srgb, expected)), 1e-6);
        }
    }
}

// A 4 × 4 device RGB bitmap, and its pixel at (1, 1).
Ref<Cocoa::NSBitmapImageRep> SmallBitmap() {
    // The last two arguments, bytes per row and bits per pixel, are 0, which leaves the layout to
    // the platform.
    return framework::New<Cocoa::NSBitmapImageRep>(framework::New<framework::MemoryBlock>(int64_t{64}), 4, 4, 8, 4,
                                                   true, false, framework::String("NSDeviceRGBColorSpace"), 0, 0);
}
std::array<int, 4> PixelOf(const Ref<Cocoa::NSBitmapImageRep>& rep) {
    // The pixels are read through bitmapData, from wherever the rep keeps them. The row length is
    // asked for as well, because rows may be padded beyond 4 × 4 = 16 bytes.
    const auto* pixels = platform::objc::Send<uint8_t*>(rep->id(), "bitmapData");
    const auto rowBytes = platform::objc::Send<platform::objc::NSInteger>(rep->id(), "bytesPerRow");
    // One row down and one pixel of four bytes along. The bytes are returned as ints, so a failed
    // check prints numbers and not characters.
    const uint8_t* p = pixels + rowBytes + 4;
    return {p[0], p[1], p[2], p[3]};
}

// That pixel once `draw` has drawn into the bitmap.
template <class Draw>
std::array<int, 4> DrawnPixel(Draw draw) {
    const auto rep = SmallBitmap();
    auto context = Cocoa::NSGraphicsContext::CreateWithBitmapImageRep(rep);
    // Without a context the result is four zeros, and the caller's check for alpha 255 then fails.
    // Returning before the save below also leaves no unmatched saved state.
    if (context.IsNil()) return {};
    // The order matters: save before the bitmap's context becomes current, flush before the pixels
    // are read, then restore so that later drawing does not go into this bitmap.
    Cocoa::NSGraphicsContext::SaveCurrentState();
    Cocoa::NSGraphicsContext::CurrentContext(context);
    draw();
    context->Flush();
    Cocoa::NSGraphicsContext::RestoreCurrentState();
    return PixelOf(rep);
}

// Drawn, set in a bitmap's pixel, blended and pasted, a colour of a
// profiled space is the calibrated colour that lcms2 makes of it.
TEST(ColorsTest, ProfiledColoursAreDrawnBlendedAndPastedAsLcms2CarriesThem) {
    platform::objc::AutoreleasePool pool;
    const struct {
        const char* name;
        Ref<NSColorspace> (*make)();
        Ref<NSColorspace> (*calibrated)();
        std::vector<double> components;
    } cases[] = {
        {"Adobe RGB", &NSColorspace::AdobeRGB1998ColorSpace, &NSColorspace::sRGBColorSpace, {0.5, 0.5, 0.2, 1}},
        {"Adobe RGB, out of sRGB", &NSColorspace::AdobeRGB1998ColorSpace, &NSColorspace::sRGBColorSpace,
         {0.2, 0.9, 0.3, 1}},
        {"sRGB", &NSColorspace::sRGBColorSpace, &NSColorspace::sRGBColorSpace, {0.8, 0.25, 0.125, 1}},
        {"grey gamma 2.2", &NSColorspace::GenericGamma22GrayColorSpace, &NSColorspace::GenericGamma22GrayColorSpace,
         {0.3, 1}},
    };
    // The rectangle covers the whole bitmap, so the pixel at (1, 1) lies well inside it and no
    // edge blending can alter it.
    const auto fill = [] { Cocoa::NSBezierPath::fillRect({{0, 0}, {4, 4}}); };
    testsupport::EnsurePasteboardServer();
    const auto board = Cocoa::NSPasteboard::GetPasteboard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<NSColor> color = NSColor::ColorspaceColor(c.make(), c.components);
        ASSERT_FALSE(color.IsNil());
        std::vector<double> expected = CarriedByLcms(c.make(), c.calibrated(), c.components);
        ASSERT_FALSE(expected.empty());
        // A grey result {v, alpha} is spread to {v, v, v, alpha}, because the bitmap's pixels and
        // GetRGBA both speak RGB.
        if (expected.size() == 2) expected = {expected[0], expected[0], expected[0], expected[1]};
        // This bitmap gets its colour straight into one pixel, without any graphics context; the
        // other three samples below come from real drawing.
        const auto set = SmallBitmap();
        platform::objc::Send<void(::id, platform::objc::NSInteger, platform::objc::NSInteger)>(
            set->id(), "setColor:atX:y:", color->id(), 1, 1);
        const std::array<int, 4> pixels[] = {
            DrawnPixel([&] { color->SetFillColor(), fill(); }),
            DrawnPixel([&] { color->SetColor(), fill(); }),
            DrawnPixel([&] {
                // A line of width 4 along y = 2 reaches from y = 0 to y = 4 and so covers the
                // bitmap like the fills do. The default width belongs to the class and not to one
                // path, hence the return to 1 afterwards.
                color->SetStrokeColor();
                Cocoa::NSBezierPath::defaultLineWidth(4);
                Cocoa::NSBezierPath::strokeLine({0, 2}, {4, 2});
                Cocoa::NSBezierPath::defaultLineWidth(1);
            }),
            PixelOf(set),
        };
        for (const auto& pixel : pixels) {
            // One step of tolerance, since a component may be rounded or truncated to its byte:
            // 255 × 0.3 = 76.5 may come out as 76 or 77. Alpha is exact because every case is
            // opaque.
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], 255 * expected[i], 1.0) << i;
            EXPECT_EQ(pixel[3], 255);
        }
        // Blended half-way with calibrated black: half the calibrated colour.
        double r = 0, g = 0, b = 0, a = 0;
        color->BlendedColor(0.5, NSColor::ColorWithRGBACalibrated(0, 0, 0, 1))->GetRGBA(r, g, b, a);
        // Halfway to black halves each component, so 0.8 becomes 0.4; alpha stays 1 because both
        // colours are opaque.
        EXPECT_LE(WorstDifference({r, g, b, a}, {expected[0] / 2, expected[1] / 2, expected[2] / 2, 1}), 1e-6);
        // Through the pasteboard: the calibrated colour.
        board->ClearContents();
        color->WriteToPasteboard(board);
        const Ref<NSColor> pasted = NSColor::ColorFromPasteboard(board);
        ASSERT_FALSE(pasted.IsNil());
        // The pasted colour may be grey or RGB; converting it first gives GetRGBA the same four
        // components to fill in either case.
        pasted->ConvertColorspace(framework::String("NSCalibratedRGBColorSpace"))->GetRGBA(r, g, b, a);
        EXPECT_LE(WorstDifference({r, g, b, a}, expected), 1e-6);
    }
    board->ReleaseGlobally();
}

// A list or a colour name the catalogues do not hold gives no colour; the
// colours they hold are found.
TEST(ColorsTest, CatalogueColoursThatDoNotExistAreNil) {
    platform::objc::AutoreleasePool pool;
    // Each half of the key is wrong in turn. The valid name controlColor under an unknown list
    // must fail too: the lookup may not fall back to another list that holds the name.
    const struct {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"System", "controlColor", true},
        {"System", "NoSuchColourName", false},
        {"NoSuchList", "red", false},
        {"NoSuchList", "controlColor", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + "/" + c.name);
        const Ref<NSColor> color = NSColor::CatalogColor(c.list, c.name);
        EXPECT_EQ(color.IsNil(), !c.found);
        if (c.found) {
            // A found colour must also resolve to actual RGB components, not merely exist as a
            // pair of names.
            EXPECT_FALSE(color->ConvertColorspace(framework::String("NSCalibratedRGBColorSpace")).IsNil());
        }
    }
}

// A small image becomes a colour, the colour fills a larger bitmap, and counting the red and blue
// pixels shows that the image was repeated and not stretched or drawn once.
TEST(ColorsTest, PatternColoursTileTheirImage) {
    platform::objc::AutoreleasePool pool;
    // A 2 × 2 image: red on the bottom row, blue on the top.
    auto picture = framework::New<framework::Picture>(int64_t{2}, int64_t{2});
    // Rows of a Picture count downwards, so y = 0 is the top, blue row. The leading 00 of each
    // value is the alpha byte, which here means opaque.
    for (int64_t x = 0; x < 2; ++x) {
        picture->SetPixel(x, 0, Color(0x000000ffu));
        picture->SetPixel(x, 1, Color(0x00ff0000u));
    }
    auto image = framework::New<Cocoa::NSImage>(picture);
    const auto pattern = NSColor::PatternImageColor(image);
    ASSERT_FALSE(pattern.IsNil());
    EXPECT_EQ(pattern->ColorSpaceName(), "NSPatternColorSpace");
    ASSERT_FALSE(pattern->PatternImage().IsNil());
    // The same object must come back: the pattern colour refers to the image it was given and not
    // to a copy.
    EXPECT_EQ(pattern->PatternImage()->id(), image->id());
    EXPECT_NO_THROW(NSColor::PatternImageColor(nullptr));  // nil is passed on

    // Filled with it, a bitmap shows the image again and again.
    auto planes = framework::New<framework::MemoryBlock>(int64_t{40});
    auto rep = framework::New<Cocoa::NSBitmapImageRep>(planes, 6, 4, 8, 4, true, false,
                                                       framework::String("NSDeviceRGBColorSpace"), 0, 0);
    auto context = Cocoa::NSGraphicsContext::CreateWithBitmapImageRep(rep);
    // Checked before the state is saved, so a failure here returns without leaving a saved state
    // that nobody restores.
    ASSERT_FALSE(context.IsNil());
    Cocoa::NSGraphicsContext::SaveCurrentState();
    Cocoa::NSGraphicsContext::CurrentContext(context);
    pattern->SetColor();
    Cocoa::NSBezierPath::fillRect({{0, 0}, {6, 4}});
    context->Flush();
    Cocoa::NSGraphicsContext::RestoreCurrentState();
    const auto* pixels = platform::objc::Send<uint8_t*>(rep->id(), "bitmapData");
    const auto rowBytes = platform::objc::Send<platform::objc::NSInteger>(rep->id(), "bytesPerRow");
    int red = 0, blue = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Rows are stepped by the rep's own row length and not by 6 × 4 = 24 bytes, as the
            // platform may pad them.
            const uint8_t* p = pixels + y * rowBytes + 4 * x;
            ASSERT_EQ(p[3], 255) << x << "," << y;
            // A comparison adds 1 or 0. A pixel that mixes red and blue satisfies neither line, so
            // smoothing between tiles would lower both counts.
            red += p[0] == 255 && p[2] == 0;
            blue += p[2] == 255 && p[0] == 0;
        }
    }
    // Of 6 × 4 = 24 pixels half are red and half blue. Both sides are multiples of the 2 × 2 tile,
    // so the counts hold wherever the tiling starts.
    EXPECT_EQ(red, 12);
    EXPECT_EQ(blue, 12);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
