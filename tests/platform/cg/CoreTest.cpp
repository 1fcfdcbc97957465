// The stand-in's object model, colour spaces and colours, data providers,
// images and bitmap contexts, called as a C program would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Owned.h"

namespace HOSTBIND_TEST_UNIT {

using namespace cgtest;

namespace {

// Exercises the CF object behaviour of the CG types, then colour spaces, colours, images over data
// providers and bitmap contexts, all through plain C calls. The tests hold what they create in
// Owned wrappers and pass the raw pointer from get() to the calls. Pixel bytes flow two ways: a
// provider hands a caller's vector to an image, and a context writes into a caller's vector that
// Pixel reads back. Such vectors are declared before the objects that use them, so that they are
// destroyed after them. No test leaves state behind for another.
TEST(CGObjects, EveryKindHasItsOwnRegisteredTypeID) {
    const CFTypeID ids[] = {CGContextGetTypeID(), CGColorSpaceGetTypeID(), CGColorGetTypeID(),
                            CGPathGetTypeID(),    CGImageGetTypeID(),      CGFontGetTypeID(),
                            CGDataProviderGetTypeID(), CGFunctionGetTypeID(), CGPatternGetTypeID(),
                            CGShadingGetTypeID(), CGPDFDocumentGetTypeID(), CGPDFPageGetTypeID()};
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_NE(ids[i], 0u);
        // Comparing with the earlier entries only takes each pair once: 12 ids give 66
        // comparisons.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
    const auto space = RGB();
    EXPECT_EQ(CFGetTypeID(space.get()), CGColorSpaceGetTypeID());
    Owned<CFStringRef> description(CFCopyTypeIDDescription(CGColorSpaceGetTypeID()));
    char text[64] = {};
    ASSERT_TRUE(CFStringGetCString(description.get(), text, sizeof text, kCFStringEncodingUTF8));
    EXPECT_STREQ(text, "CGColorSpace");
}

TEST(CGObjects, RetainReleaseAndEqualityGoThroughCF) {
    const auto space = RGB();
    // The count is measured, not assumed to be 1, because a colour space may have other holders.
    // The later checks are all relative to this number.
    const CFIndex before = CFGetRetainCount(space.get());
    EXPECT_EQ(CGColorSpaceRetain(space.get()), space.get());
    EXPECT_EQ(CFGetRetainCount(space.get()), before + 1);
    // CFRelease undoes CGColorSpaceRetain, which shows that both families of calls work on one
    // reference count.
    CFRelease(space.get());
    EXPECT_EQ(CFGetRetainCount(space.get()), before);
    const CGFloat red[] = {1, 0, 0, 1};
    Owned<CGColorRef> a(CGColorCreate(space.get(), red));
    Owned<CGColorRef> b(CGColorCreate(space.get(), red));
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    EXPECT_TRUE(CGColorEqualToColor(a.get(), b.get()));
    // The copy gets the new alpha and the original keeps its own, as the two alpha checks below
    // confirm. 0.5 is exact in binary, so plain equality is enough.
    Owned<CGColorRef> half(CGColorCreateCopyWithAlpha(a.get(), 0.5));
    EXPECT_FALSE(CFEqual(a.get(), half.get()));
    EXPECT_EQ(CGColorGetAlpha(half.get()), 0.5);
    EXPECT_EQ(CGColorGetAlpha(a.get()), 1.0);
    // A reference of another kind is refused by each kind's functions.
    EXPECT_EQ(CGColorGetAlpha(reinterpret_cast<CGColorRef>(space.get())), 0.0);
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(reinterpret_cast<CGColorSpaceRef>(a.get())), 0u);
    CGColorRelease(reinterpret_cast<CGColorRef>(space.get()));  // ignored: not a colour
    // The colours a, b and half each add one reference. Had the mismatched release above gone
    // through, this would read before + 2.
    EXPECT_EQ(CFGetRetainCount(space.get()), before + 3);      // three colours hold it
}

TEST(CGColorSpaces, NamesAndDeviceSpaces) {
    struct Case {
        CFStringRef name;
        size_t components;
    } cases[] = {{kCGColorSpaceGenericGray, 1}, {kCGColorSpaceGenericRGB, 3}, {kCGColorSpaceGenericCMYK, 4}};
    for (const Case& c : cases) {
        // Creating a space from a null name yields null, as checked further down, so this stops
        // first and tells a missing constant from a failed creation.
        ASSERT_NE(c.name, nullptr);
        Owned<CGColorSpaceRef> space(CGColorSpaceCreateWithName(c.name));
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(CGColorSpaceGetNumberOfComponents(space.get()), c.components);
    }
    // The constants are their own names.
    Owned<CFStringRef> text(CFStringCreateWithCString(nullptr, "kCGColorSpaceGenericGray", kCFStringEncodingUTF8));
    // CFEqual compares the text, not the pointers, so a string built by the caller equals the
    // constant.
    EXPECT_TRUE(CFEqual(text.get(), kCGColorSpaceGenericGray));
    Owned<CFStringRef> unknown(CFStringCreateWithCString(nullptr, "kCGColorSpaceNothing", kCFStringEncodingUTF8));
    EXPECT_EQ(CGColorSpaceCreateWithName(unknown.get()), nullptr);
    EXPECT_EQ(CGColorSpaceCreateWithName(nullptr), nullptr);
    // The temporary from Grey() lives until the whole expression ends, so its raw pointer stays
    // valid during the call. Storing that pointer for a later line would leave it dangling.
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(Grey().get()), 1u);
    EXPECT_EQ(CGColorSpaceGetModel(RGB().get()), kCGColorSpaceModelRGB);
}

TEST(CGColors, ComponentsFollowTheSpace) {
    const auto grey = Grey();
    const CGFloat values[] = {0.25, 0.5};
    Owned<CGColorRef> color(CGColorCreate(grey.get(), values));
    ASSERT_NE(color, nullptr);
    // Alpha counts as a component: one grey value plus alpha makes 2, while the space itself
    // reports 1.
    EXPECT_EQ(CGColorGetNumberOfComponents(color.get()), 2u);
    EXPECT_EQ(CGColorGetComponents(color.get())[0], 0.25);
    EXPECT_EQ(CGColorGetColorSpace(color.get()), grey.get());
    EXPECT_EQ(CGColorGetPattern(color.get()), nullptr);
    // A component that is not a number makes creation fail and return null, just as a null space
    // or a null array does below.
    const CGFloat nan[] = {NAN, 1};
    EXPECT_EQ(CGColorCreate(grey.get(), nan), nullptr);
    EXPECT_EQ(CGColorCreate(nullptr, values), nullptr);
    EXPECT_EQ(CGColorCreate(grey.get(), nullptr), nullptr);
}

// A provider over the caller's bytes gives them back through its callback
// once, when the last holder (here the image) lets go.
struct Released {
    // One call is the only right outcome: 0 would mean the bytes were never given back, 2 that
    // they were given back twice.
    int count = 0;
    const void* data = nullptr;
};
// The info pointer is the Released whose address was passed when the provider was created. Nothing
// is freed here, because the vector owns the bytes.
void CountRelease(void* info, const void* data, size_t) {
    auto* r = static_cast<Released*>(info);
    ++r->count;
    r->data = data;
}

TEST(CGImages, ImageOverProviderAnswersItsGetters) {
    std::vector<uint8_t> pixels(2 * 3 * 4, 0x80);
    Released released;
    Owned<CGDataProviderRef> provider(
        CGDataProviderCreateWithData(&released, pixels.data(), pixels.size(), &CountRelease));
    ASSERT_NE(provider, nullptr);
    const auto space = RGB();
    {
        // Two pixels of 32 bits make the 8-byte row, and three such rows use exactly the 24 bytes
        // of the provider.
        Owned<CGImageRef> image(CGImageCreate(2, 3, 8, 32, 8, space.get(), kARGB, provider.get(), nullptr, true,
                                              kCGRenderingIntentDefault));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(CFGetTypeID(image.get()), CGImageGetTypeID());
        EXPECT_EQ(CGImageGetWidth(image.get()), 2u);
        EXPECT_EQ(CGImageGetHeight(image.get()), 3u);
        EXPECT_EQ(CGImageGetBitsPerComponent(image.get()), 8u);
        EXPECT_EQ(CGImageGetBitsPerPixel(image.get()), 32u);
        EXPECT_EQ(CGImageGetBytesPerRow(image.get()), 8u);
        EXPECT_EQ(CGImageGetColorSpace(image.get()), space.get());
        EXPECT_EQ(CGImageGetBitmapInfo(image.get()), kARGB);
        EXPECT_EQ(CGImageGetAlphaInfo(image.get()), kCGImageAlphaPremultipliedFirst);
        EXPECT_EQ(CGImageGetDataProvider(image.get()), provider.get());
        EXPECT_TRUE(CGImageGetShouldInterpolate(image.get()));
        Owned<CFDataRef> copy(CGDataProviderCopyData(provider.get()));
        ASSERT_EQ(CFDataGetLength(copy.get()), 24);
        EXPECT_EQ(CFDataGetBytePtr(copy.get())[5], 0x80);
        // Drops the test's own reference while the image still holds the provider, so the callback
        // must not have run yet. It runs when the image goes at the closing brace.
        provider.reset();
        EXPECT_EQ(released.count, 0);
    }
    EXPECT_EQ(released.count, 1);
    EXPECT_EQ(released.data, pixels.data());
}

TEST(CGImages, RefusesWhatDoesNotDescribeAnImage) {
    // 64 bytes hold exactly four rows of 16, so the case with five rows needs 80 and must be
    // refused.
    std::vector<uint8_t> bytes(64);
    Owned<CGDataProviderRef> provider(CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr));
    const auto space = RGB();
    // Each row breaks a size rule: four 32-bit pixels need 16 bytes, not 15; SIZE_MAX / 2 pixels
    // times 32 bits does not fit in size_t; and four 8-bit components cannot fit in 16 bits.
    struct Case {
        const char* what;
        size_t width, height, bpc, bpp, row;
    } cases[] = {
        {"zero width", 0, 1, 8, 32, 8},
        {"rows shorter than pixels", 4, 2, 8, 32, 15},
        {"more rows than bytes", 4, 5, 8, 32, 16},
        {"overflowing row", SIZE_MAX / 2, 1, 8, 32, SIZE_MAX},
        {"too few bits a pixel", 2, 2, 8, 16, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGImageCreate(c.width, c.height, c.bpc, c.bpp, c.row, space.get(), kARGB, provider.get(), nullptr,
                                false, 0),
                  nullptr)
            << c.what;
    }
    // The sizes are valid here, 2 rows of 8 bytes out of 64, so the null provider, and below it
    // the null space, is the sole reason for refusal.
    EXPECT_EQ(CGImageCreate(2, 2, 8, 32, 8, space.get(), kARGB, nullptr, nullptr, false, 0), nullptr);
    EXPECT_EQ(CGImageCreate(2, 2, 8, 32, 8, nullptr, kARGB, provider.get(), nullptr, false, 0), nullptr);
}

// The byte at (x, y) of a 32-bit bitmap, y from the top row.
uint32_t Pixel(const std::vector<uint8_t>& bytes, size_t bytesPerRow, size_t x, size_t y) {
    uint32_t value;
    // Copying all four bytes gives the pixel in native byte order without alignment or aliasing
    // trouble. Pixel (0, 3) with 16-byte rows starts at byte 48. The position is not checked, so
    // callers must stay inside the bitmap.
    std::memcpy(&value, bytes.data() + y * bytesPerRow + x * 4, 4);
    return value;
}

TEST(CGBitmapContexts, DrawIntoTheCallersMemoryWithYUp) {
    std::vector<uint8_t> bytes(4 * 4 * 4);
    const auto space = RGB();
    Owned<CGContextRef> context(CGBitmapContextCreate(bytes.data(), 4, 4, 8, 16, space.get(), kARGB));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CFGetTypeID(context.get()), CGContextGetTypeID());
    EXPECT_EQ(CGBitmapContextGetData(context.get()), bytes.data());
    CGContextSetRGBFillColor(context.get(), 1, 0, 0, 1);
    // User y runs from 0 to 1 at the bottom, which is the last row in memory, so the red shows at
    // row 3 while row 0 keeps its zero bytes.
    CGContextFillRect(context.get(), CGRect{{0, 0}, {4, 1}});  // the bottom row
    EXPECT_EQ(Pixel(bytes, 16, 0, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bytes, 16, 0, 0), 0u);
    EXPECT_EQ(CGBitmapContextGetWidth(context.get()), 4u);
    EXPECT_EQ(CGBitmapContextGetHeight(context.get()), 4u);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(context.get()), 16u);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(context.get()), 32u);
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(context.get()), 8u);
    EXPECT_EQ(CGBitmapContextGetColorSpace(context.get()), space.get());
    EXPECT_EQ(CGBitmapContextGetAlphaInfo(context.get()), kCGImageAlphaPremultipliedFirst);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(context.get()), kARGB);
}

TEST(CGBitmapContexts, ImageIsASnapshotThatDrawsUpright) {
    const auto space = RGB();
    // With null data and a row length of 0 the context supplies its own memory and picks the row
    // length.
    Owned<CGContextRef> source(CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space.get(), kARGB));
    ASSERT_NE(source, nullptr);
    CGContextSetRGBFillColor(source.get(), 0, 0, 1, 1);
    CGContextFillRect(source.get(), CGRect{{0, 1}, {2, 1}});  // the top row blue
    Owned<CGImageRef> image(CGBitmapContextCreateImage(source.get()));
    ASSERT_NE(image, nullptr);
    CGContextSetRGBFillColor(source.get(), 0, 1, 0, 1);
    // Green covers the whole source, so an image that still shared the context's pixels would draw
    // green below instead of blue and transparent.
    CGContextFillRect(source.get(), CGRect{{0, 0}, {2, 2}});  // later drawing is not in the image

    std::vector<uint8_t> bytes(4 * 4 * 4);
    Owned<CGContextRef> target(CGBitmapContextCreate(bytes.data(), 4, 4, 8, 16, space.get(), kARGB));
    // The 2 by 2 image is doubled, so each of its rows covers two target rows. The checks read
    // opposite corners, away from the middle where smoothing could mix the rows.
    CGContextDrawImage(target.get(), CGRect{{0, 0}, {4, 4}}, image.get());
    CGContextFlush(target.get());
    EXPECT_EQ(Pixel(bytes, 16, 0, 0), 0xFF0000FFu);  // the image's top row on top
    EXPECT_EQ(Pixel(bytes, 16, 3, 3), 0u);           // its bottom row transparent
    EXPECT_EQ(CGImageGetBytesPerRow(image.get()), 8u);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
