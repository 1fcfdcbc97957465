// A colour of Adobe RGB (1998) leaving its space through its profile, by
// name into GNUstep's calibrated RGB (the road of the framework's colour
// value, of GNUstep's conversions and of drawing), beside lcms2's own
// transform of one colour, made for each colour and made once.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <string>

#include "cocoa/collections/NSData.h"
#include "cocoa/images/NSColor.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using Cocoa::NSColor;
using Cocoa::NSColorspace;
using framework::Ref;

namespace {

const Ref<NSColor>& AdobeColor() {
    // The colour is built on the first call and lives until the program ends, so its creation
    // stays out of the timed loop and the id taken from it remains valid throughout.
    static const Ref<NSColor> color =
        NSColor::ColorspaceColor(NSColorspace::AdobeRGB1998ColorSpace(), {0.5, 0.5, 0.2, 1});
    return color;
}

void ByName_Wrapper(benchmark::State& state) {
    const auto name = platform::objc::MakeString("NSCalibratedRGBColorSpace");
    const ::id color = AdobeColor()->id();
    for (auto _ : state) {
        // A pool for each turn takes the autoreleased answer. With one pool around the whole loop,
        // the converted colours would pile up for as long as the benchmark runs.
        platform::objc::AutoreleasePool pool;
        benchmark::DoNotOptimize(platform::objc::Send<::id(::id)>(color, "colorUsingColorSpaceName:", name.Get()));
    }
}

struct Profiles {
    cmsHPROFILE adobe = nullptr;
    cmsHPROFILE srgb = nullptr;
    Profiles() {
        const std::string bytes = NSColorspace::AdobeRGB1998ColorSpace()->ICCProfileData()->StringValue().Bytes();
        // lcms2 copies the block when it opens a profile from memory for reading, so bytes may go
        // away when the constructor ends.
        adobe = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        srgb = cmsCreate_sRGBProfile();
    }
    ~Profiles() {
        cmsCloseProfile(adobe);
        cmsCloseProfile(srgb);
    }
};

void OneTransformEach_Lcms2(benchmark::State& state) {
    const Profiles profiles;
    // The components of AdobeColor() without its alpha: TYPE_RGB_DBL takes three doubles from 0 to
    // 1 for each pixel.
    const double in[3] = {0.5, 0.5, 0.2};
    double out[3];
    for (auto _ : state) {
        // Creating and deleting the transform belongs to the measure here; KeptTransform_Lcms2
        // does both outside its loop, so the difference between the two is the cost of set-up.
        cmsHTRANSFORM transform =
            cmsCreateTransform(profiles.adobe, TYPE_RGB_DBL, profiles.srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
        cmsDoTransform(transform, in, out, 1);
        cmsDeleteTransform(transform);
        benchmark::DoNotOptimize(out);
    }
}

void KeptTransform_Lcms2(benchmark::State& state) {
    const Profiles profiles;
    cmsHTRANSFORM transform =
        cmsCreateTransform(profiles.adobe, TYPE_RGB_DBL, profiles.srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    const double in[3] = {0.5, 0.5, 0.2};
    double out[3];
    for (auto _ : state) {
        cmsDoTransform(transform, in, out, 1);
        benchmark::DoNotOptimize(out);
    }
    cmsDeleteTransform(transform);
}

}  // namespace

BENCHMARK(ByName_Wrapper)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneTransformEach_Lcms2)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeptTransform_Lcms2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
