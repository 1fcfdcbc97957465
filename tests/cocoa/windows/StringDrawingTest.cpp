// NSString's measuring and drawing: AppKit's string drawing, reached by
// name from the Foundation wrapper, under the test display.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cocoa/collections/Collections.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSString.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/StrongId.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSDictionary;
using Cocoa::NSPoint;
using Cocoa::NSRect;
using Cocoa::NSSize;
using Cocoa::NSString;
using framework::New;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::Send;
using platform::objc::StrongId;

namespace {

// Checks a string wrapper's measuring and drawing against AppKit itself. Each test starts from the
// same short text and a dictionary with a 14-point system font and black as its colour.
// Measurements are compared with the same selectors sent straight to the underlying object.
// Drawing is judged by its result: the draw call runs inside an offscreen image that is first
// filled white, and the dark pixels left there are counted.
class StringDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        framework::appkit::EnsureSharedApplication();
        const id font = Send<id(double)>(CachedClass<"NSFont">(), "systemFontOfSize:", 14.0);
        const id black = Send<id>(CachedClass<"NSColor">(), "blackColor");
        // The accessor gives the address of the variable that holds the constant, so it is
        // dereferenced to get the key object.
        const id fontKey = *static_cast<id*>(Cocoa::NSAttributedString::NSFontAttributeName());
        const id colorKey = *static_cast<id*>(Cocoa::NSAttributedString::NSForegroundColorAttributeName());
        // The selector takes each object before its key and reads on until a nil, so the typed
        // null at the end must stay last.
        attributes_ = New<NSDictionary>(
            Send<id(id, id, id, id, id)>(CachedClass<"NSDictionary">(), "dictionaryWithObjectsAndKeys:", font, fontKey,
                                         black, colorKey, static_cast<id>(nullptr)),
            false);
    }

    // The dark pixels that `draw` leaves on a white 120 x 40 image.
    int DarkPixelsAfter(const std::function<void()>& draw) {
        const auto image = StrongId::Adopt(Send<id(NSSize)>(Send<id>(CachedClass<"NSImage">(), "alloc"),
                                                            "initWithSize:", NSSize{120, 40}));
        Send<void>(image.Get(), "lockFocus");
        Send<void>(Send<id>(CachedClass<"NSColor">(), "whiteColor"), "set");
        // Undrawn pixels must be white, or the background could count as dark.
        Send<void(NSRect)>(CachedClass<"NSBezierPath">(), "fillRect:", NSRect{{0, 0}, {120, 40}});
        draw();
        // This reads from whatever holds the focus, so it must come after the drawing and before
        // unlockFocus.
        const auto rep = StrongId::Adopt(Send<id(NSRect)>(Send<id>(CachedClass<"NSBitmapImageRep">(), "alloc"),
                                                          "initWithFocusedViewRect:", NSRect{{0, 0}, {120, 40}}));
        Send<void>(image.Get(), "unlockFocus");
        const auto width = Send<NSInteger>(rep.Get(), "pixelsWide");
        const auto height = Send<NSInteger>(rep.Get(), "pixelsHigh");
        const auto stride = Send<NSInteger>(rep.Get(), "bytesPerRow");
        const auto samples = Send<NSInteger>(rep.Get(), "samplesPerPixel");
        const auto* data = static_cast<const unsigned char*>(Send<void*>(rep.Get(), "bitmapData"));
        int dark = 0;
        for (NSInteger y = 0; y < height; ++y) {
            // Rows are stepped by bytesPerRow, since a row may be padded past its pixels. Only a
            // pixel's first sample is tested, enough for black on white: with 4 samples and a
            // stride of 480, pixel (2, 1) is read at byte 488.
            for (NSInteger x = 0; x < width; ++x) dark += data[y * stride + x * samples] < 128 ? 1 : 0;
        }
        return dark;
    }

    // Declared first, so it exists before the text is made and is destroyed after both references
    // below are released.
    platform::objc::AutoreleasePool pool_;
    Ref<NSDictionary> attributes_;
    Ref<NSString> text_ = New<NSString>(framework::String("Hello"));
};

TEST_F(StringDrawingTest, MeasuresAsAppKitDoes) {
    const NSSize size = text_->BoundingSize(attributes_);
    const NSSize expected = Send<NSSize(id)>(text_->id(), "sizeWithAttributes:", attributes_->id());
    // Equality alone would also hold if both sides measured zero.
    EXPECT_GT(size.width, 0);
    EXPECT_DOUBLE_EQ(size.width, expected.width);
    EXPECT_DOUBLE_EQ(size.height, expected.height);
    const NSRect rect = text_->BoundingRect(NSSize{200, 100}, 1, attributes_);
    const NSRect raw = Send<NSRect(NSSize, int, id)>(text_->id(), "boundingRectWithSize:options:attributes:",
                                                      NSSize{200, 100}, 1, attributes_->id());
    EXPECT_DOUBLE_EQ(rect.size.width, raw.size.width);
    EXPECT_DOUBLE_EQ(rect.size.height, raw.size.height);
    EXPECT_GT(rect.size.width, 0);
    // Absent attributes are nil: the default font.
    EXPECT_GT(text_->BoundingSize(Ref<NSDictionary>()).width, 0);
}

TEST_F(StringDrawingTest, EachDrawLeavesTheText) {
    // The baseline: with nothing drawn no pixel is dark, so those counted below come from the draw
    // calls.
    EXPECT_EQ(DarkPixelsAfter([] {}), 0);
    const std::vector<std::function<void()>> draws = {
        [&] { text_->Draw(NSPoint{4, 10}, attributes_); },
        [&] { text_->Draw(NSRect{{4, 4}, {110, 30}}, attributes_); },
        [&] { text_->Draw(NSRect{{4, 4}, {110, 30}}, 1, attributes_); },
    };
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_GT(DarkPixelsAfter(draws[i]), 10) << i;
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
