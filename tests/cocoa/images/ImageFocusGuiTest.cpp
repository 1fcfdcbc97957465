// Drawing into an image through its focus, drawing it at half strength
// into a bitmap context, and reading the focused pixels back: under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstdlib>

#include "cocoa/fonts/NSBezierPath.h"
#include "cocoa/fonts/NSGraphicsContext.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "coregraphics/CGImage.h"
#include "framework/core/MemoryBlock.h"
#include "framework/gui/Picture.h"
#include "platform/objc/Send.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSBezierPath;
using Cocoa::NSGraphicsContext;
using framework::Ref;

constexpr int kFocusWidth = 20, kFocusHeight = 10;

// A premultiplied RGBA pixel of a bitmap, y from the top row.
uint32_t FocusPixel(const Ref<Cocoa::NSBitmapImageRep>& rep, int x, int y) {
    const auto* data = platform::objc::Send<uint8_t*>(rep->id(), "bitmapData");
    const auto rowBytes = platform::objc::Send<platform::objc::NSInteger>(rep->id(), "bytesPerRow");
    const auto samples = platform::objc::Send<platform::objc::NSInteger>(rep->id(), "samplesPerPixel");
    const uint8_t* p = data + y * rowBytes + x * samples;
    const uint32_t alpha = samples == 4 ? p[3] : 255;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | alpha;
}

// An opaque white bitmap of the focus tests' size, made the current
// graphics context (Nil when no context could be made for it).
Ref<Cocoa::NSBitmapImageRep> WhiteCurrentTarget() {
    auto planes = framework::New<framework::MemoryBlock>(int64_t{40});
    auto target = framework::New<Cocoa::NSBitmapImageRep>(planes, kFocusWidth, kFocusHeight, 8, 4, true, false,
                                                          framework::String("NSDeviceRGBColorSpace"), 0, 0);
    auto* pixels = platform::objc::Send<uint8_t*>(target->id(), "bitmapData");
    std::fill(pixels, pixels + kFocusWidth * kFocusHeight * 4, 255);
    auto context = NSGraphicsContext::CreateWithBitmapImageRep(target);
    if (context.IsNil()) return Ref<Cocoa::NSBitmapImageRep>();
    NSGraphicsContext::CurrentContext(context);
    return target;
}

TEST(ImageFocusGuiTest, FocusDrawAtHalfAndFocusedPixels) {
    // Red on the left half of the image, the rest left clear.
    auto image = framework::New<Cocoa::NSImage>(Cocoa::NSSize{kFocusWidth, kFocusHeight});
    image->LockFocus();
    Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetColor();
    NSBezierPath::fillRect({{0, 0}, {kFocusWidth / 2.0, kFocusHeight}});
    // The focused pixels, read while the focus holds.
    auto focused = framework::New<Cocoa::NSBitmapImageRep>(Cocoa::NSRect{{0, 0}, {kFocusWidth, kFocusHeight}});
    image->UnlockFocus();
    ASSERT_NE(focused->id(), nullptr);
    EXPECT_EQ(focused->PixelsWide(), kFocusWidth);
    EXPECT_EQ(FocusPixel(focused, 2, 5) >> 8, 0xff0000u);
    EXPECT_EQ(FocusPixel(focused, 2, 5) & 0xff, 0xffu);
    EXPECT_EQ(FocusPixel(focused, kFocusWidth - 2, 5) & 0xff, 0u);

    // The focus left the image a representation that is not a bitmap: its
    // pixels come through drawing, at the image's size or the one proposed.
    const auto drawn = image->MakePicture();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->Width(), kFocusWidth);
    ASSERT_EQ(drawn->Height(), kFocusHeight);
    EXPECT_EQ(drawn->Pixel(2, 5).Value(), 0x00ff0000u);  // opaque red
    EXPECT_EQ(drawn->Pixel(kFocusWidth - 2, 5).Alpha(), 255);  // clear
    const auto larger = image->MakeCGImage(2 * kFocusWidth, 3 * kFocusHeight);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->Width(), 2 * kFocusWidth);
    EXPECT_EQ(larger->Height(), 3 * kFocusHeight);
    const auto reps = image->Representations();
    ASSERT_FALSE(reps.empty());
    Cocoa::NSRect proposed{{0, 0}, {5, 4}};
    const auto ofRep = reps[0]->CGImageForProposedRect(proposed, nullptr, nullptr);
    ASSERT_TRUE(ofRep);
    EXPECT_EQ(ofRep->Width(), 5);
    EXPECT_EQ(ofRep->Height(), 4);
    // No representation, nothing to draw.
    EXPECT_FALSE(framework::New<Cocoa::NSImage>(Cocoa::NSSize{4, 4})->MakePicture());

    // The red half drawn over the whole of an opaque white bitmap at
    // fraction 0.5: all of it pink (with source and destination swapped, the
    // right half would stay white).
    const auto target = WhiteCurrentTarget();
    ASSERT_FALSE(target.IsNil());
    // Source over (2), source rectangle first.
    image->Draw(Cocoa::NSRect{{0, 0}, {kFocusWidth / 2.0, kFocusHeight}},
                Cocoa::NSRect{{0, 0}, {kFocusWidth, kFocusHeight}}, 2, 0.5);
    NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
    for (int x : {2, kFocusWidth - 2}) {
        SCOPED_TRACE(x);
        const uint32_t pink = FocusPixel(target, x, 5);
        EXPECT_EQ(pink >> 24, 255u);
        EXPECT_NEAR(static_cast<int>((pink >> 16) & 255), 128, 2);
        EXPECT_NEAR(static_cast<int>((pink >> 8) & 255), 128, 2);
        EXPECT_EQ(pink & 255, 255u);
    }
}

// The rows (from the top of the focused bitmap) that a red fill of the
// image's lower half in its own co-ordinates reaches, focused flipped or not.
std::vector<bool> RedRows(bool flipped, Ref<Cocoa::NSBitmapImageRep>& focused) {
    auto image = framework::New<Cocoa::NSImage>(Cocoa::NSSize{kFocusWidth, kFocusHeight});
    image->LockFocusFlipped(flipped);
    Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1)->SetColor();
    NSBezierPath::fillRect({{0, 0}, {kFocusWidth, kFocusHeight / 2.0}});
    focused = framework::New<Cocoa::NSBitmapImageRep>(Cocoa::NSRect{{0, 0}, {kFocusWidth, kFocusHeight}});
    image->UnlockFocus();
    std::vector<bool> rows;
    for (int y = 0; y < kFocusHeight; ++y) rows.push_back((FocusPixel(focused, 2, y) & 0xff) == 0xff);
    return rows;
}

TEST(ImageFocusGuiTest, FlippedFocusHitTestsAndRepresentationDrawing) {
    // Flipped, the same fill reaches the other half of the rows.
    Ref<Cocoa::NSBitmapImageRep> plain, flipped;
    const std::vector<bool> plainRows = RedRows(false, plain), flippedRows = RedRows(true, flipped);
    ASSERT_NE(plain->id(), nullptr);
    ASSERT_NE(flipped->id(), nullptr);
    EXPECT_EQ(std::count(plainRows.begin(), plainRows.end(), true), kFocusHeight / 2);
    for (int y = 0; y < kFocusHeight; ++y) EXPECT_EQ(plainRows[y], flippedRows[kFocusHeight - 1 - y]) << y;

    // An image of the half-red bitmap: one half of its destination hits,
    // the other (clear) does not, and nothing outside the destination does.
    auto image = framework::New<Cocoa::NSImage>(Cocoa::NSSize{kFocusWidth, kFocusHeight});
    image->AddRepresentation(plain);
    const Cocoa::NSRect destination{{0, 0}, {kFocusWidth, kFocusHeight}};
    const bool lower = image->HitTest({{2, 1}, {4, 2}}, destination, nullptr, nullptr, false);
    const bool upper = image->HitTest({{2, kFocusHeight - 3}, {4, 2}}, destination, nullptr, nullptr, false);
    EXPECT_NE(lower, upper);
    EXPECT_TRUE(image->HitTest(destination, destination, nullptr, nullptr, false));
    EXPECT_FALSE(image->HitTest({{100, 100}, {4, 4}}, destination, nullptr, nullptr, false));

    // The representation drawn into a white bitmap covers half of it in red.
    const auto target = WhiteCurrentTarget();
    ASSERT_FALSE(target.IsNil());
    plain->Draw(destination);
    NSGraphicsContext::CurrentContext(Ref<NSGraphicsContext>());
    int red = 0;
    for (int y = 0; y < kFocusHeight; ++y) red += (FocusPixel(target, 2, y) >> 8) == 0xff0000u ? 1 : 0;
    EXPECT_EQ(red, kFocusHeight / 2);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
