// Images made of other images, image masks, clipping to a mask, the Carbon
// appearances and providers over files, checked in pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Owned.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/cg/ImageExchange.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using cgtest::kARGB;
using cgtest::Owned;

// An image over a copy of the bytes.
Owned<CGImageRef> ImagesTestImage(const std::vector<uint8_t>& bytes, size_t width, size_t height, size_t bpp,
                                  CGColorSpaceRef space, uint32_t info) {
    // Each wrapper here drops its own reference on return. The image stays usable because it
    // retains the provider, and the provider retains the data.
    Owned<CFDataRef> data(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithCFData(data.get()));
    // Rows are packed with no padding: 2 pixels of 24 bits give 2 * 24 / 8 = 6 bytes. The
    // component size is fixed at 8 bits, so the 1-bit mask further down is built by hand.
    return Owned<CGImageRef>(CGImageCreate(width, height, 8, bpp, width * bpp / 8, space, info, provider.get(),
                                           nullptr, false, kCGRenderingIntentDefault));
}

CGRect ImagesTestRect(double x, double y, double w, double h) { return CGRect{{x, y}, {w, h}}; }

// The image's pixels as native premultiplied ARGB.
std::vector<uint32_t> ImagesTestPixels(CGImageRef image) {
    std::vector<uint32_t> out(CGImageGetWidth(image) * CGImageGetHeight(image));
    // The stride of width * 4 matches the tightly packed vector. This is EXPECT and not ASSERT
    // because a fatal gtest assertion can only be used in a function returning void.
    EXPECT_TRUE(hostbind_cg_image_copy_argb32(image, out.data(), CGImageGetWidth(image) * 4));
    return out;
}

// A white context of width × height, native ARGB.
struct ImagesTestCanvas {
    // Declared before the context, which draws straight into this storage: the vector is built
    // first and destroyed last. It must not be resized while the context lives.
    std::vector<uint32_t> pixels;
    Owned<CGContextRef> context;
    ImagesTestCanvas(size_t width, size_t height) : pixels(width * height, 0xFFFFFFFFu) {
        context.reset(CGBitmapContextCreate(pixels.data(), width, height, 8, width * 4, cgtest::RGB().get(), kARGB));
    }
};

TEST(CGImageDerived, CopiesKeepGeometryAndSpacesNeedTheSameComponentCount) {
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    auto image = ImagesTestImage(rgb, 2, 2, 24, cgtest::RGB().get(), kCGImageAlphaNone);
    ASSERT_TRUE(image);
    Owned<CGImageRef> copy(CGImageCreateCopy(image.get()));
    ASSERT_TRUE(copy);
    // The copy has to be a separate object, with a reference of its own to release.
    EXPECT_NE(copy.get(), image.get());
    EXPECT_EQ(CGImageGetBytesPerRow(copy.get()), 6u);
    EXPECT_EQ(CGImageGetBitsPerPixel(copy.get()), 24u);
    EXPECT_EQ(ImagesTestPixels(copy.get()), ImagesTestPixels(image.get()));
    Owned<CGColorSpaceRef> cmyk(CGColorSpaceCreateDeviceCMYK());
    // The image has three components, grey has one and CMYK four, so neither space could describe
    // the existing samples.
    EXPECT_EQ(CGImageCreateCopyWithColorSpace(image.get(), cgtest::Grey().get()), nullptr);
    EXPECT_EQ(CGImageCreateCopyWithColorSpace(image.get(), cmyk.get()), nullptr);
    Owned<CGImageRef> same(CGImageCreateCopyWithColorSpace(image.get(), cgtest::RGB().get()));
    ASSERT_TRUE(same);
    EXPECT_EQ(ImagesTestPixels(same.get()), ImagesTestPixels(image.get()));
    EXPECT_EQ(CGImageCreateCopy(nullptr), nullptr);
}

TEST(CGImageDerived, MaskingColorsHideSamplesInsideEveryRange) {
    // Red, a dark red, green, white.
    const std::vector<uint8_t> rgb = {255, 0, 0, 200, 10, 10, 0, 255, 0, 255, 255, 255};
    auto image = ImagesTestImage(rgb, 4, 1, 24, cgtest::RGB().get(), kCGImageAlphaNone);
    // One low and high pair for each component: red 190 to 255, green 0 to 20, blue 0 to 20. The
    // pixel (200, 10, 10) lies inside all three and vanishes. White passes on red but fails on
    // green, so it stays; one component outside its range is enough to keep a pixel.
    const CGFloat reds[] = {190, 255, 0, 20, 0, 20};
    Owned<CGImageRef> masked(CGImageCreateWithMaskingColors(image.get(), reds));
    ASSERT_TRUE(masked);
    EXPECT_EQ(ImagesTestPixels(masked.get()),
              (std::vector<uint32_t>{0, 0, 0xFF00FF00u, 0xFFFFFFFFu}));
    // Images with alpha, image masks and missing ranges take no masking.
    auto withAlpha = ImagesTestImage({1, 2, 3, 4}, 1, 1, 32, cgtest::RGB().get(), kARGB);
    EXPECT_EQ(CGImageCreateWithMaskingColors(withAlpha.get(), reds), nullptr);
    EXPECT_EQ(CGImageCreateWithMaskingColors(image.get(), nullptr), nullptr);
    // Grey has a single component, hence a single pair. The sample 50 falls within 0 to 100 and is
    // hidden, while 150 (0x96) stays as an opaque grey.
    const CGFloat greys[] = {0, 100};
    auto grey = ImagesTestImage({50, 150}, 2, 1, 8, cgtest::Grey().get(), kCGImageAlphaNone);
    Owned<CGImageRef> greyMasked(CGImageCreateWithMaskingColors(grey.get(), greys));
    ASSERT_TRUE(greyMasked);
    EXPECT_EQ(ImagesTestPixels(greyMasked.get()), (std::vector<uint32_t>{0, 0xFF969696u}));
}

TEST(CGImageDerived, ImageMasksAreInverseAlphaAndGreyMasksAlpha) {
    // Samples of 1 bit, 0 painted: the first and third pixels show.
    const std::vector<uint8_t> bits = {0b01010000};
    Owned<CFDataRef> data(CFDataCreate(nullptr, bits.data(), 1));
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithCFData(data.get()));
    // In order: 4 by 1 pixels, 1 bit a component, 1 bit a pixel, 1 byte a row.
    Owned<CGImageRef> mask(CGImageMaskCreate(4, 1, 1, 1, 1, provider.get(), nullptr, false));
    ASSERT_TRUE(mask);
    EXPECT_TRUE(CGImageIsMask(mask.get()));
    EXPECT_EQ(CGImageGetColorSpace(mask.get()), nullptr);
    auto red = ImagesTestImage({255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}, 4, 1, 24,
                               cgtest::RGB().get(), kCGImageAlphaNone);
    EXPECT_FALSE(CGImageIsMask(red.get()));
    Owned<CGImageRef> masked(CGImageCreateWithMask(red.get(), mask.get()));
    ASSERT_TRUE(masked);
    EXPECT_EQ(ImagesTestPixels(masked.get()), (std::vector<uint32_t>{0xFFFF0000u, 0, 0xFFFF0000u, 0}));
    // The same samples of 8 bits, as a grey image and as an image mask: the
    // grey image's samples are alpha (1 paints, 0 does not), the image
    // mask's inverse alpha.
    const std::vector<uint8_t> samples = {255, 0, 128, 255};
    auto grey = ImagesTestImage(samples, 4, 1, 8, cgtest::Grey().get(), kCGImageAlphaNone);
    Owned<CFDataRef> sampleData(CFDataCreate(nullptr, samples.data(), 4));
    Owned<CGDataProviderRef> sampleProvider(CGDataProviderCreateWithCFData(sampleData.get()));
    Owned<CGImageRef> sampleMask(CGImageMaskCreate(4, 1, 8, 8, 4, sampleProvider.get(), nullptr, false));
    // Red at coverage c, premultiplied: alpha c, red c.
    auto redAt = [](uint32_t c) { return c << 24 | c << 16; };
    struct MaskCase {
        const char* kind;
        CGImageRef mask;
        std::vector<uint32_t> pixels;
    };
    // For the image mask coverage is 255 minus the sample: 255 gives 0, 0 gives 255, 128 gives
    // 127. The table only borrows the two masks, so their owners must outlive the loop.
    const MaskCase maskCases[] = {
        {"grey image", grey.get(), {redAt(255), redAt(0), redAt(128), redAt(255)}},
        {"image mask", sampleMask.get(), {redAt(0), redAt(255), redAt(127), redAt(0)}},
    };
    for (const MaskCase& c : maskCases) {
        Owned<CGImageRef> through(CGImageCreateWithMask(red.get(), c.mask));
        ASSERT_TRUE(through) << c.kind;
        EXPECT_EQ(ImagesTestPixels(through.get()), c.pixels) << c.kind;
    }
    // Drawn, an image mask paints the fill colour where it shows.
    ImagesTestCanvas canvas(4, 1);
    CGContextSetRGBFillColor(canvas.context.get(), 0, 0, 1, 1);
    // The rectangle matches the mask's size, one sample to a pixel, so no interpolation blurs the
    // expected values. Pixels that the mask hides keep the canvas's white.
    CGContextDrawImage(canvas.context.get(), ImagesTestRect(0, 0, 4, 1), mask.get());
    EXPECT_EQ(canvas.pixels, (std::vector<uint32_t>{0xFF0000FFu, 0xFFFFFFFFu, 0xFF0000FFu, 0xFFFFFFFFu}));
    // What cannot mask: an RGB image; masking a mask; bad geometry.
    EXPECT_EQ(CGImageCreateWithMask(red.get(), red.get()), nullptr);
    EXPECT_EQ(CGImageCreateWithMask(mask.get(), grey.get()), nullptr);
    // Three refusals, each for its own reason: 3 bits is no accepted sample size; 9 pixels of 1
    // bit need 2 bytes a row and only 1 is given; two rows of 1 byte need 2 bytes and the provider
    // holds 1.
    EXPECT_EQ(CGImageMaskCreate(4, 1, 3, 3, 1, provider.get(), nullptr, false), nullptr);
    EXPECT_EQ(CGImageMaskCreate(9, 1, 1, 1, 1, provider.get(), nullptr, false), nullptr);
    EXPECT_EQ(CGImageMaskCreate(4, 2, 1, 1, 1, provider.get(), nullptr, false), nullptr);
}

TEST(CGImageDerived, ClipToMaskIsKeptInTheGraphicsState) {
    // Grey samples as alpha: the left half shows.
    auto grey = ImagesTestImage({255, 255, 0, 0}, 4, 1, 8, cgtest::Grey().get(), kCGImageAlphaNone);
    ImagesTestCanvas canvas(4, 2);
    CGContextRef c = canvas.context.get();
    // Clipping can only narrow the current clip, so the state saved here is the way back to an
    // unclipped canvas.
    CGContextSaveGState(c);
    CGContextClipToMask(c, ImagesTestRect(0, 0, 4, 1), grey.get());  // the bottom row only
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    // The fill covers both rows on purpose: whatever stays white was held back by the mask or by
    // the edge of its rectangle.
    CGContextFillRect(c, ImagesTestRect(0, 0, 4, 2));
    CGContextRestoreGState(c);
    // Bottom row (the last in memory): red on the left; the top row untouched.
    EXPECT_EQ(canvas.pixels, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF0000u,
                                                   0xFFFF0000u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    // Restored: everything paints again.
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, ImagesTestRect(0, 0, 4, 2));
    for (uint32_t p : canvas.pixels) EXPECT_EQ(p, 0xFF0000FFu);
    CGContextClipToMask(c, ImagesTestRect(0, 0, 4, 2), nullptr);  // ignored
    // Neither this call nor the one before has a result to check; the test only needs them to
    // return.
    CGContextClipToMask(nullptr, ImagesTestRect(0, 0, 4, 2), grey.get());
}

TEST(CGImageDerived, CarbonAppearancesArePixelExact) {
    // Premultiplied pixels: opaque red, half-transparent green, clear.
    const std::vector<uint32_t> argb = {0xFFFF0000u, 0x80008000u, 0x00000000u, 0xFF030609u};
    // The second argument is the stride in bytes: 4 pixels of 4 bytes make 16.
    Owned<CGImageRef> image(hostbind_cg_image_create_argb32(argb.data(), 16, 4, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetBitsPerPixel(image.get()), 32u);
    EXPECT_EQ(CGImageGetBytesPerRow(image.get()), 16u);
    EXPECT_EQ(CGImageGetBitmapInfo(image.get()), kARGB);
    struct Case {
        OptionBits kind;
        std::vector<uint32_t> expected;
    };
    // Kind 0 changes nothing. Kind 1 halves each channel, alpha included, rounding up: 0xFF
    // becomes 0x80, 3 becomes 2 and 9 becomes 5. Kind 0x4000 keeps alpha and takes two thirds of
    // each colour: 255 becomes 170 (0xAA), 0x80 becomes 0x55, and 3, 6, 9 become 2, 4, 6.
    const Case cases[] = {
        {0, argb},
        {1, {0x80800000u, 0x40004000u, 0, 0x80020305u}},
        {0x4000, {0xFFAA0000u, 0x80005500u, 0, 0xFF020406u}},
    };
    for (const Case& c : cases) {
        CGImageRef made = nullptr;
        ASSERT_EQ(HICreateTransformedCGImage(image.get(), c.kind, &made), 0) << c.kind;
        // The call hands over a reference that the caller must release, so it is wrapped before
        // any check on the pixels.
        Owned<CGImageRef> owned(made);
        EXPECT_EQ(ImagesTestPixels(made), c.expected) << c.kind;
    }
    // 0x4001 joins the bits of two accepted kinds and is still refused: kinds are matched as whole
    // values, not as flags.
    for (OptionBits kind : {2u, 0x4001u, 0xFFFFFFFFu}) {
        // A value other than null, never dereferenced, so that the null check below proves that a
        // failing call clears the result.
        CGImageRef made = reinterpret_cast<CGImageRef>(1);
        EXPECT_EQ(HICreateTransformedCGImage(image.get(), kind, &made), -50) << kind;
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_EQ(HICreateTransformedCGImage(image.get(), 0, nullptr), -50);
    CGImageRef none = nullptr;
    EXPECT_EQ(HICreateTransformedCGImage(nullptr, 0, &none), -50);
}

TEST(CGDataProviderFiles, FileURLsAreReadWhenMadeAndOtherURLsMakeNothing) {
    // The process id keeps test processes running at the same time out of each other's files.
    const std::string dir = ::testing::TempDir() + "cg_provider_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::string all;
    // Every byte value once, zero first, so a reader that stops at a zero byte or translates line
    // ends would be caught.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(dir + "/bytes.bin", std::ios::binary) << all;
    std::ofstream(dir + "/empty.bin", std::ios::binary).close();
    auto urlOf = [](const std::string& text) {
        Owned<CFStringRef> s(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
        return Owned<CFURLRef>(CFURLCreateWithString(nullptr, s.get(), nullptr));
    };
    struct Case {
        std::string url;
        bool made;
        std::string bytes;
    };
    // An empty file still makes a provider, one of no bytes, whereas a missing file, a directory
    // and an http URL make none.
    const Case cases[] = {
        {"file://" + dir + "/bytes.bin", true, all},
        {"file://" + dir + "/empty.bin", true, ""},
        {"file://" + dir + "/missing.bin", false, ""},
        {"file://" + dir, false, ""},
        {"http://localhost/bytes.bin", false, ""},
    };
    for (const Case& c : cases) {
        auto url = urlOf(c.url);
        ASSERT_TRUE(url) << c.url;
        Owned<CGDataProviderRef> provider(CGDataProviderCreateWithURL(url.get()));
        ASSERT_EQ(provider != nullptr, c.made) << c.url;
        // A null provider reaches this point only where the row expects it, and then there are no
        // bytes to compare.
        if (!provider) continue;
        Owned<CFDataRef> copy(CGDataProviderCopyData(provider.get()));
        ASSERT_TRUE(copy);
        // Built from pointer and length, because the data starts with a zero byte and would
        // otherwise compare as an empty string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(copy.get())),
                              static_cast<size_t>(CFDataGetLength(copy.get()))),
                  c.bytes);
    }
    EXPECT_EQ(CGDataProviderCreateWithURL(nullptr), nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
