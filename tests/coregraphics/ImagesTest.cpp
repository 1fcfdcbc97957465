// The image and data-provider wrappers: what the platform receives (through
// recording functions substituted by name) and what comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGDataProvider.h"
#include "coregraphics/CGImage.h"
#include "framework/core/Exceptions.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/gnustep/FrameworkRegistry.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

namespace cg = CoreGraphics;
namespace hooks = platform::gnustep::testing;
using framework::New;
using framework::Ref;

// What the recording functions saw.
std::vector<std::string> gImagesTestCalls;

// Values are cut to integers and parted by single spaces, so {1, 5} gives "1 5" and an empty list
// gives "". Fractions vanish, so tests should record whole numbers.
std::string ImagesTestJoined(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(v));
    return out;
}

// The masking block as the platform reads it for an RGB image: three pairs
// and, from these wrappers, alpha's pair after them.
void* ImagesTestRecordMasking(void*, const double* block) {
    // Eight doubles are read regardless of the image, so the caller's block must hold four pairs.
    // Use this recorder with RGB images alone.
    gImagesTestCalls.push_back(ImagesTestJoined(std::vector<double>(block, block + 8)));
    return nullptr;
}
void* ImagesTestRecordMaskCreate(size_t w, size_t h, size_t bpc, size_t bpp, size_t bpr, void* provider,
                                 const double* decode, bool interpolate) {
    // The words appear just when their argument is set, so an expected string without "decode" or
    // "interpolate" also asserts that neither was passed.
    gImagesTestCalls.push_back(ImagesTestJoined({double(w), double(h), double(bpc), double(bpp), double(bpr)}) +
                               (provider ? " provider" : " null") + (decode ? " decode" : "") +
                               (interpolate ? " interpolate" : ""));
    return nullptr;
}
int32_t ImagesTestRecordTransform(void*, uint32_t kind, void** out) {
    gImagesTestCalls.push_back(std::to_string(kind));
    *out = nullptr;
    // A nonzero status means failure to the caller, and the output was already set to null.
    return -50;
}

// Substitutes a function by name for the life of the guard.
struct ImagesTestSubstitute {
    // The pointer is kept, not the text, so the name must outlive the guard; string literals do.
    const char* name;
    ImagesTestSubstitute(const char* n, void* address) : name(n) {
        // Clearing first means that a new guard starts with an empty record, whatever an earlier
        // test left.
        gImagesTestCalls.clear();
        hooks::SubstituteSymbol(name, address);
    }
    // Undoing this in the destructor also covers a test that leaves early through a failed ASSERT.
    ~ImagesTestSubstitute() { hooks::SubstituteSymbol(name, nullptr); }
};

// An opaque RGB image of width × height from a bitmap context.
Ref<cg::CGImage> ImagesTestRGB(int64_t width, int64_t height) {
    const auto bitmap = New<cg::CGBitmapContext>(width, height, cg::CGColorSpace::DeviceRGB(), 0, 8, 2 | (2 << 12));
    bitmap->SetFillColor(framework::Color(0x00FFFFFF), 1.0);
    // The height becomes a double before it is halved, so an odd height of 3 fills 1.5 rows' worth
    // instead of 1.
    bitmap->FillRect(cg::CGRectMake(0, 0, static_cast<double>(width), static_cast<double>(height) / 2));
    return bitmap->CopyImage();
}

Ref<cg::CGColor> ImagesTestColor(std::vector<double> components) {
    // The number of values picks the space: two mean grey and alpha, anything else is taken as RGB
    // and alpha.
    const auto space = components.size() == 2 ? cg::CGColorSpace::GenericGray() : cg::CGColorSpace::DeviceRGB();
    return New<cg::CGColor>(space, components);
}

TEST(CGImageWrapper, MaskingColorsPassPairsPerComponentOrNothing) {
    // The image is made before the guard, so building it can't add to the record.
    const auto image = ImagesTestRGB(2, 2);
    ImagesTestSubstitute hook("CGImageCreateWithMaskingColors", reinterpret_cast<void*>(&ImagesTestRecordMasking));
    const auto low = ImagesTestColor({1, 2, 3, 4});
    const auto high = ImagesTestColor({5, 6, 7, 8});
    EXPECT_TRUE(New<cg::CGImage>(image, low, high)->IsEmpty());  // the recorder makes nothing
    // Low {1, 2, 3, 4} and high {5, 6, 7, 8} are interleaved by component: 1 5, 2 6, 3 7, then
    // alpha's 4 8.
    EXPECT_EQ(gImagesTestCalls, (std::vector<std::string>{"1 5 2 6 3 7 4 8"}));
    struct Case {
        const char* what;
        Ref<cg::CGImage> source;
        Ref<cg::CGColor> a, b;
        bool empty;
    };
    // The second row's colours agree with each other but not with the image, so matching the two
    // colours alone is not enough. In the last row a nil colour means no masking, and the result
    // is a plain copy.
    const Case cases[] = {
        {"grey against RGB", image, ImagesTestColor({0, 1}), high, true},
        {"grey colours for an RGB image", image, ImagesTestColor({0, 1}), ImagesTestColor({1, 1}), true},
        {"Nil source", nullptr, low, high, true},
        {"Nil colour: the copy", image, nullptr, high, false},
    };
    // The recorder is still in place and makes nothing, so a record that stays empty shows that
    // the wrapper settled the case itself, and the nonempty copy did not come from the masking
    // function.
    for (const Case& c : cases) {
        gImagesTestCalls.clear();
        EXPECT_EQ(New<cg::CGImage>(c.source, c.a, c.b)->IsEmpty(), c.empty) << c.what;
        EXPECT_TRUE(gImagesTestCalls.empty()) << c.what;
    }
}

// A nil source gives an image holding nil, while a nil second argument (space or mask) means no
// change and gives a copy.
TEST(CGImageWrapper, CopiesMasksAndSpacesFollowTheirNilRules) {
    const auto image = ImagesTestRGB(4, 2);
    EXPECT_EQ(New<cg::CGImage>(image)->Width(), 4);
    EXPECT_TRUE(New<cg::CGImage>(Ref<cg::CGImage>())->IsEmpty());
    EXPECT_TRUE(New<cg::CGImage>(New<cg::CGImage>())->IsEmpty());
    EXPECT_EQ(New<cg::CGImage>(image, Ref<cg::CGColorSpace>())->Height(), 2);
    EXPECT_EQ(New<cg::CGImage>(image, cg::CGColorSpace::DeviceRGB())->Width(), 4);
    // A grey space has one component and can't describe RGB pixels, so the result holds nil rather
    // than raising.
    EXPECT_TRUE(New<cg::CGImage>(image, cg::CGColorSpace::GenericGray())->IsEmpty());
    EXPECT_EQ(New<cg::CGImage>(image, Ref<cg::CGImage>())->Width(), 4);
    const auto mask = image->CreateMask();
    ASSERT_FALSE(mask->IsEmpty());
    EXPECT_TRUE(mask->IsMask());
    // A mask has no colour space, and the answer is an object holding nil. An image holding nil,
    // further down, answers a nil Ref instead, so callers must handle both.
    EXPECT_TRUE(mask->ColorSpace()->IsEmpty());
    // Applying a mask gives an ordinary image again, not another mask.
    const auto masked = New<cg::CGImage>(image, mask);
    EXPECT_FALSE(masked->IsEmpty());
    EXPECT_FALSE(masked->IsMask());
    // The getters of an image holding nil.
    const auto none = New<cg::CGImage>();
    EXPECT_EQ(none->Width(), 0);
    EXPECT_EQ(none->BytesPerRow(), 0);
    EXPECT_FALSE(none->IsMask());
    EXPECT_FALSE(none->ColorSpace());
    EXPECT_FALSE(none->DataProvider());
    EXPECT_FALSE(none->CreateMask());
    // The members that hand nil on answer what the platform answers for it.
    EXPECT_EQ(none->GetAlphaInfo(), 0);
    EXPECT_FALSE(none->TransformNone());
    EXPECT_FALSE(none->TransformDisabled());
    EXPECT_FALSE(none->TransformSelected());
    EXPECT_EQ(image->GetAlphaInfo(), 2);
    EXPECT_EQ(image->BitsPerPixel(), 32);
    // Four pixels of 4 bytes over 2 rows make 32 bytes, so the rows carry no padding.
    EXPECT_EQ(image->DataProvider()->CopyData()->Length(), 4 * 4 * 2);
}

TEST(CGImageWrapper, CreateMaskPassesTheGreyCopysGeometry) {
    const auto image = ImagesTestRGB(10, 20);
    ImagesTestSubstitute hook("CGImageMaskCreate", reinterpret_cast<void*>(&ImagesTestRecordMaskCreate));
    // The recorder returns null, yet CreateMask still answers an object, which is why it can be
    // dereferenced here.
    EXPECT_TRUE(image->CreateMask()->IsEmpty());
    // The mask is 10 by 20 with 8 bits per component and 8 per pixel, as grey without alpha needs,
    // so a row takes 10 bytes and not the 40 of the RGB source.
    EXPECT_EQ(gImagesTestCalls, (std::vector<std::string>{"10 20 8 8 10 provider"}));
}

TEST(CGImageWrapper, TransformsPassTheirKindAndAFailureGivesNil) {
    const auto image = ImagesTestRGB(2, 2);
    // This must run before the guard: it shows that the transform can succeed, so the nil results
    // below come from the failing status.
    ASSERT_TRUE(image->TransformSelected());  // the stand-in's own
    ImagesTestSubstitute hook("HICreateTransformedCGImage", reinterpret_cast<void*>(&ImagesTestRecordTransform));
    EXPECT_FALSE(image->TransformNone());
    EXPECT_FALSE(image->TransformDisabled());
    EXPECT_FALSE(image->TransformSelected());
    // The record follows the order of the calls above: None passes 0, Disabled 1 and Selected
    // 16384.
    EXPECT_EQ(gImagesTestCalls, (std::vector<std::string>{"0", "1", "16384"}));
}

TEST(CGDataProviderWrapper, BytesRoundTripAndTheCopyIsAdoptedOnce) {
    // Size 0 checks that empty data is still real data, and 256 carries every byte value from 0 to
    // 255 once.
    for (size_t size : {size_t{0}, size_t{256}}) {
        auto block = New<framework::MemoryBlock>(static_cast<int64_t>(size));
        for (size_t i = 0; i < size; ++i) block->SetByte(static_cast<int64_t>(i), static_cast<uint8_t>(i));
        const auto provider = New<cg::CGDataProvider>(New<CoreFoundation::CFData>(block));
        ASSERT_FALSE(provider->IsEmpty()) << size;
        const auto copy = provider->CopyData();
        ASSERT_FALSE(copy->IsEmpty());
        // The platform's copy arrives with one reference owned by the caller. The wrapper must
        // take that one over; an extra retain would show as 2 and leak.
        EXPECT_EQ(CFGetRetainCount(copy->Reference()), 1);
        const auto bytes = copy->Data();
        ASSERT_EQ(bytes->Size(), static_cast<int64_t>(size));
        for (size_t i = 0; i < size; ++i) EXPECT_EQ(bytes->Byte(static_cast<int64_t>(i)), i);
    }
    // The type of the nil Ref selects the constructor, so data and URL sources are checked
    // separately.
    EXPECT_TRUE(New<cg::CGDataProvider>(Ref<CoreFoundation::CFData>())->IsEmpty());
    EXPECT_TRUE(New<cg::CGDataProvider>(Ref<CoreFoundation::CFURL>())->IsEmpty());
    // A CFData of nil is passed on; the platform makes nothing of it.
    EXPECT_TRUE(New<cg::CGDataProvider>(New<CoreFoundation::CFData>())->IsEmpty());
    // Copying from nothing still answers an object.
    const auto none = New<cg::CGDataProvider>()->CopyData();
    // The object must exist before it can be asked whether it is empty; a nil Ref would stop the
    // test here.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->IsEmpty());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
