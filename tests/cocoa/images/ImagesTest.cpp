// The image wrapper: constructors, sizing, copies, drawing arguments,
// representations and named images, against GNUstep and a recording object.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "cocoa/collections/NSData.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/images/NSImageRep.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/workspace/NSPasteboard.h"
#include "framework/gui/Picture.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "tests/cocoa/WrapperChecks.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSImage;
using Cocoa::NSRect;
using Cocoa::NSSize;
using framework::Ref;

// What the recording image was sent.
struct Recorded {
    // The counts tell a setter that sent nothing from one that sent a size of zero.
    int sizeReads = 0;
    int sizeSets = 0;
    NSSize size{};
    NSRect first{}, second{};
    float factor = 0;
} recorded;

// What the recording image answers to "size". Recording() does not reset it, so a test whose
// wrapper call reads the size has to set it before that call.
Cocoa::NSSize answeredSize{};

NSSize RecordSize(::id, SEL) {
    ++recorded.sizeReads;
    return answeredSize;
}
void RecordSetSize(::id, SEL, NSSize size) {
    ++recorded.sizeSets;
    recorded.size = size;
}
// Arguments come in the order of the message, destination before source. The parameter types have
// to match what the wrapper sends, or the values would be read from the wrong places.
void RecordDraw(::id, SEL, NSRect destination, NSRect source, unsigned long, double, bool, ::id) {
    recorded.first = destination;
    recorded.second = source;
}
::id RecordTIFF(::id, SEL, unsigned, float factor) {
    // The nil answer gives the wrapper no data, so a test can only look at what was sent.
    recorded.factor = factor;
    return nullptr;
}

// Wraps a fresh object that notes what it is sent. Its class derives from NSObject, not from
// NSImage, so beyond what NSObject has it answers only the four selectors added here. A test of a
// wrapper method that sends another message needs that selector added first, or the runtime raises
// an exception.
Ref<NSImage> Recording() {
    using namespace platform::objc;
    // Class names are unique in the Objective-C runtime, so the class is registered once per
    // process and kept for later calls.
    static const Class cls = [] {
        ClassBuilder builder(CachedClass<"NSObject">(), "HBRecordingImage");
        builder.AddMethod<&RecordSize>(Sel<"size">());
        builder.AddMethod<&RecordSetSize>(Sel<"setSize:">());
        builder.AddMethod<&RecordDraw>(Sel<"drawInRect:fromRect:operation:fraction:respectFlipped:hints:">());
        builder.AddMethod<&RecordTIFF>(Sel<"TIFFRepresentationUsingCompression:factor:">());
        return builder.Register();
    }();
    // Each new recording image starts from zero counts. There is one shared record, so making a
    // second image wipes what the first one noted.
    recorded = Recorded{};
    return framework::New<NSImage>(Send<::id>(Send<::id>(cls, "alloc"), "init"), true);
}

// Exact comparison works for the tables below because their derived edges, such as 12.5 and -2.5,
// have exact binary values.
bool Same(const NSSize& a, const NSSize& b) { return a.width == b.width && a.height == b.height; }

TEST(ImagesTest, SizingTables) {
    struct Case {
        NSSize image;
        double width, height;
        NSSize sent;
    };
    // An edge of 0 is derived from the other by the image's own ratio: 200 by 100 with width 50
    // gives height 50 * 100 / 200 = 25. Two given edges are sent as they are, even if they distort
    // the image, and two zeros send the image's present size. Only 0 means "derive": -5 counts as
    // a given width and yields -2.5.
    const Case setSize[] = {
        {{200, 100}, 50, 0, {50, 25}},  {{200, 100}, 0, 50, {100, 50}}, {{200, 100}, 30, 40, {30, 40}},
        {{200, 100}, 0, 0, {200, 100}}, {{200, 100}, -5, 0, {-5, -2.5}},
        // A zero edge gives no ratio: the derived edge stays as it was.
        {{0, 0}, 50, 0, {50, 0}},       {{10, 0}, 0, 20, {10, 20}},
    };
    for (const Case& c : setSize) {
        const auto image = Recording();
        answeredSize = c.image;
        image->SetSize(c.width, c.height);
        // One message is expected in every row, including the one where the size does not change.
        EXPECT_EQ(recorded.sizeSets, 1);
        EXPECT_TRUE(Same(recorded.size, c.sent)) << c.width << "," << c.height << " gave " << recorded.size.width << ","
                                                 << recorded.size.height;
    }
    struct MaxCase {
        NSSize image;
        double maximum;
        int sets;
        NSSize sent;
    };
    // The longer edge is brought down to the maximum and the other follows: 50 by 400 at 100
    // scales by 0.25 to 12.5 by 100. An image that already fits is never enlarged, but its size is
    // still sent once. A maximum of 0, below 0 or NaN sends nothing.
    const MaxCase maxSize[] = {
        {{400, 200}, 100, 1, {100, 50}},  {{50, 400}, 100, 1, {12.5, 100}}, {{50, 80}, 100, 1, {50, 80}},
        {{200, 400}, 100, 1, {50, 100}},  {{100, 100}, 100, 1, {100, 100}}, {{400, 200}, 0, 0, {}},
        {{400, 200}, -10, 0, {}},         {{400, 200}, std::numeric_limits<double>::quiet_NaN(), 0, {}},
    };
    for (const MaxCase& c : maxSize) {
        const auto image = Recording();
        answeredSize = c.image;
        image->SetMaxSize(c.maximum);
        // The size is read once in every row, also when the maximum is then found to be unusable.
        EXPECT_EQ(recorded.sizeReads, 1);
        EXPECT_EQ(recorded.sizeSets, c.sets) << c.maximum;
        // Without a set the recorded size is still the zero from the reset, so there is nothing to
        // compare.
        if (c.sets == 1) {
            EXPECT_TRUE(Same(recorded.size, c.sent)) << recorded.size.width << "," << recorded.size.height;
        }
    }
}

TEST(ImagesTest, ArgumentsAsSent) {
    const auto image = Recording();
    // Source first in the wrapper, destination first in the message.
    image->Draw(NSRect{{0, 0}, {10, 10}}, NSRect{{20, 20}, {100, 100}}, 2, 0.5, true, nullptr);
    // The two rectangles share no origin or size, so a swap would show here as an origin of 0 or a
    // width of 100.
    EXPECT_EQ(recorded.first.origin.x, 20);
    EXPECT_EQ(recorded.second.size.width, 10);
    (void)image->TIFFRepresentation(5, 0.5);
    // The factor is recorded as a float, and 0.5 is exact in that type, so plain equality is
    // enough.
    EXPECT_EQ(recorded.factor, 0.5f);
}

TEST(ImagesTest, ConstructorsCopiesAndRepresentations) {
    using wrapperchecks::ExpectNilObject;
    ExpectNilObject([] { framework::New<NSImage>(Ref<framework::FolderItem>()); },
                    "NSImage.Constructor: Folderitem argument cannot be nil.");
    // A wrapper that exists but holds a nil platform object is refused just like a missing
    // wrapper.
    ExpectNilObject([] { framework::New<NSImage>(wrapperchecks::WrapperOfNil<Cocoa::NSData>()); },
                    "NSImage.Constructor: NSData argument cannot be nil.");
    ExpectNilObject([] { framework::New<NSImage>(Ref<Cocoa::NSPasteboard>()); },
                    "NSImage.Constructor: NSPasteboard argument cannot be nil.");
    ExpectNilObject([] { framework::New<NSImage>(Ref<Cocoa::NSURL>()); },
                    "NSImage.Constructor: NSURL argument cannot be nil.");
    // Bytes that hold no image: a wrapper of nil, no exception.
    EXPECT_TRUE(Cocoa::Equals(framework::New<NSImage>(framework::New<Cocoa::NSData>(framework::String("no image"))), nullptr));
    EXPECT_TRUE(Cocoa::Equals(framework::New<NSImage>(uintptr_t{1234}), nullptr));

    // One reference per wrapper; the copy is adopted, not retained again.
    wrapperchecks::ExpectSoleReference(framework::New<NSImage>(NSSize{32, 16}), "made");
    const auto image = framework::New<NSImage>(NSSize{32, 16});
    wrapperchecks::ExpectSoleReference(image->Copy(), "copy");
    // A size alone gives the image no representation; one has to be added or drawn.
    EXPECT_TRUE(image->Representations().empty());
    EXPECT_THROW(image->AddRepresentations({}), framework::NilObjectException);

    // Values GNUstep keeps no field for.
    image->SetTemplate(true);
    EXPECT_TRUE(image->Template());
    image->SetAccessibilityDescription("a box");
    EXPECT_EQ(image->AccessibilityDescription(), "a box");
    // No alignment rectangle was set, so the answer spans the image's whole width.
    EXPECT_EQ(image->AlignmentRect().size.width, 32);
    image->CancelIncrementalLoad();
    EXPECT_FALSE(NSImage::ImageTypes().empty());
    EXPECT_FALSE(Cocoa::NSBitmapImageRep::ImageTypes().empty());
    EXPECT_EQ(Cocoa::NSBitmapImageRep::ClassForType("png"), Cocoa::NSBitmapImageRep::ClassOf());
}

TEST(ImagesTest, NamedImagesAndKeys) {
    platform::objc::AutoreleasePool pool;
    // Every name has the platform's text: "NS" and the name.
    struct Named {
        const char* name;
        framework::String (*constant)();
    };
    // The included list expands the macro once per name, so the text and the function in a row
    // come from the same token and cannot drift apart. The macro is undefined afterwards because a
    // later test expands the same list into a different table.
    const Named named[] = {
#define HOSTBIND_NAMED_IMAGE(N) {#N, &NSImage::NSImageName##N},
#include "cocoa/images/NamedImages.inc"
#undef HOSTBIND_NAMED_IMAGE
    };
    // Adding a name to the list or taking one away means changing this count and the one in the
    // factories' test.
    ASSERT_EQ(std::size(named), 60u);
    for (const Named& n : named) {
        EXPECT_EQ(n.constant(), framework::String(std::string("NS") + n.name)) << n.name;
    }
    EXPECT_EQ(NSImage::NSImageHintCTM(), "ctm");
    EXPECT_EQ(NSImage::NSImageHintInterpolation(), "interpolation");
    // An unknown name answers Nil instead of throwing.
    EXPECT_TRUE(NSImage::LoadByName("no such image").IsNil());
    EXPECT_TRUE(NSImage::LoadByNameWithSymbolResolution("NoSuchImageSymbol").IsNil());
    // A name the system images know only as a platform name: nothing more.
    EXPECT_TRUE(NSImage::LoadByName("Folder").IsNil());
    EXPECT_EQ(Cocoa::NSBitmapImageRep::NSImageFallbackBackgroundColor(), "NSImageFallbackBackgroundColor");
    EXPECT_EQ(Cocoa::NSBitmapImageRep::NSImageFrameCount(), Cocoa::NSBitmapImageRep::NSImageFrameCount());
}

// Of a picture of the image: how many pixels it paints and whether they
// are all black (a template's are).
struct Painted {
    int64_t pixels = 0;
    // Starts true and can only turn false, so a picture that paints nothing also counts as black.
    // The flag says something only when pixels is above 0.
    bool black = true;
};
// Reads the picture without a check, so the caller must pass one that is not Nil.
Painted PaintedOf(const Ref<framework::Picture>& picture) {
    Painted painted;
    for (int64_t y = 0; y < picture->Height(); ++y) {
        for (int64_t x = 0; x < picture->Width(); ++x) {
            const framework::Color pixel = picture->Pixel(x, y);
            // A pixel with transparency 200 is skipped and one with 100 is counted, which leaves
            // out the faint edges of smoothed shapes.
            if (pixel.Alpha() > 128) continue;  // mostly clear (the framework's alpha counts clearness)
            ++painted.pixels;
            // One lighter pixel is enough to clear the flag. The limit of 64 allows for dark greys
            // from rounding and smoothing.
            painted.black = painted.black && pixel.Red() < 64 && pixel.Green() < 64 && pixel.Blue() < 64;
        }
    }
    return painted;
}

TEST(ImagesTest, EveryNamedImageIsMade) {
    platform::objc::AutoreleasePool pool;
    struct Factory {
        const char* name;
        Ref<NSImage> (*image)();
    };
    const Factory factories[] = {
#define HOSTBIND_NAMED_IMAGE(N) {#N, &NSImage::N},
#include "cocoa/images/NamedImages.inc"
#undef HOSTBIND_NAMED_IMAGE
    };
    ASSERT_EQ(std::size(factories), 60u);
    for (const Factory& f : factories) {
        SCOPED_TRACE(f.name);
        const Ref<NSImage> image = f.image();
        // Ends the test at the first missing image, since the checks after it would send messages
        // through it.
        ASSERT_FALSE(image.IsNil());
        EXPECT_TRUE(image->Valid());
        EXPECT_FALSE(image->Representations().empty());
        const NSSize size = image->Size();
        EXPECT_GE(size.width, 8);
        EXPECT_LE(size.width, 64);
        EXPECT_EQ(size.width, size.height);
        // Made once: a second call answers the same platform image.
        EXPECT_EQ(f.image()->id(), image->id());
        // Its picture paints part of it, not all and not nothing.
        const auto picture = image->MakePicture();
        ASSERT_TRUE(picture);
        const Painted painted = PaintedOf(picture);
        EXPECT_GT(painted.pixels, 0);
        // Strictly less, so an icon that came out as a filled rectangle fails, just as an empty
        // one fails the check before.
        EXPECT_LT(painted.pixels, picture->Width() * picture->Height());
    }
    // The theme's symbolic icons and the drawn ones are templates: black on
    // clear, and marked as such.
    const Factory templates[] = {{"GoLeftTemplate", &NSImage::GoLeftTemplate},
                                 {"LockLockedTemplate", &NSImage::LockLockedTemplate},
                                 {"ListViewTemplate", &NSImage::ListViewTemplate},
                                 {"ColumnViewTemplate", &NSImage::ColumnViewTemplate},
                                 {"MenuMixedStateTemplate", &NSImage::MenuMixedStateTemplate},
                                 {"PathTemplate", &NSImage::PathTemplate}};
    for (const Factory& f : templates) {
        const Ref<NSImage> image = f.image();
        ASSERT_FALSE(image.IsNil()) << f.name;
        EXPECT_TRUE(image->Template()) << f.name;
        EXPECT_TRUE(PaintedOf(image->MakePicture()).black) << f.name;
    }
    // The others keep their colours: a folder is not black.
    EXPECT_FALSE(PaintedOf(NSImage::FolderSmart()->MakePicture()).black);
    EXPECT_FALSE(NSImage::FolderSmart()->Template());
    // Through the names as well as the factories.
    EXPECT_EQ(NSImage::LoadByName("NSTrashFull")->id(), NSImage::TrashFull()->id());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
