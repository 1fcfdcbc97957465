// Fonts asked at sizes and matrices that cairo and FreeType cannot scale,
// and text drawn under transforms they cannot scale. cairo keeps a font
// face's error for good once a scaled font made from it fails, and GNUstep
// makes every size of a face from one cairo face: one absurd size left the
// face's every later size nil and its earlier fonts undrawable. Each row
// runs in a process of its own (the face is the process's) under a
// watchdog; afterwards a font made before the row still draws, at two
// scales, and the face answers and draws a new size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cocoa/fonts/NSAffineTransform.h"
#include "cocoa/fonts/NSFont.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Runtime.h"
#include "platform/objc/Send.h"
#include "support/TestFonts.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSFont;
using Cocoa::NSFontManager;
using framework::Ref;
using platform::objc::CachedClass;
using platform::objc::Send;

using Point = framework::appkit::Point;
using Size = framework::appkit::Size;
using Rect = framework::appkit::Rect;
using TransformStruct = Cocoa::NSAffineTransform::TransformMatrix;

id Text(const char* utf8) {
    return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", utf8);
}

// "AgAg" drawn with the font into a 100 x 100 image under the transform
// (the text placed where the transform brings it near the bottom left),
// through the string drawing or the context's show operator: how many
// pixels it inked.
int InkOf(id font, TransformStruct t, bool show = false) {
    const id image = Send<id(Size)>(Send<id>(CachedClass<"NSImage">(), "alloc"), "initWithSize:", Size{100, 100});
    Send<void>(image, "lockFocus");
    Send<void>(CachedClass<"NSGraphicsContext">(), "saveGraphicsState");
    const id transform = Send<id>(CachedClass<"NSAffineTransform">(), "transform");
    Send<void(TransformStruct)>(transform, "setTransformStruct:", t);
    Send<void>(transform, "concat");
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    const Point at{(t.m22 * (10 - t.tX) - t.m21 * (30 - t.tY)) / det, (t.m11 * (30 - t.tY) - t.m12 * (10 - t.tX)) / det};
    if (show) {
        const id context = Send<id>(CachedClass<"NSGraphicsContext">(), "currentContext");
        Send<void>(font, "set");
        Send<void(double, double)>(context, "DPSmoveto::", at.x, at.y);
        Send<void(const char*)>(context, "DPSshow:", "AgAg");
    } else {
        const id attributes =
            Send<id(id, id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:", font, Text("NSFont"));
        Send<void(Point, id)>(Text("AgAg"), "drawAtPoint:withAttributes:", at, attributes);
    }
    Send<void>(CachedClass<"NSGraphicsContext">(), "restoreGraphicsState");
    const id rep = Send<id(Rect)>(Send<id>(CachedClass<"NSBitmapImageRep">(), "alloc"), "initWithFocusedViewRect:",
                                  Rect{{0, 0}, {100, 100}});
    Send<void>(image, "unlockFocus");
    Send<void>(image, "release");
    if (rep == nullptr) return -1;
    const auto* data = Send<const unsigned char*>(rep, "bitmapData");
    const long row = Send<long>(rep, "bytesPerRow"), samples = Send<long>(rep, "samplesPerPixel");
    int inked = 0;
    for (long y = 0; y < 100; ++y) {
        for (long x = 0; x < 100; ++x) inked += data[y * row + x * samples + samples - 1] != 0;
    }
    Send<void>(rep, "release");
    return inked;
}

constexpr TransformStruct kIdentity{1, 0, 0, 1, 0, 0};
TransformStruct Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

const double kAbsurdSizes[] = {1e5, 1e9, 0x1p31, -1e5, 65536, 1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};

struct Row {
    const char* name;
    // The hostile calls, given a font made before them.
    std::function<void(const Ref<NSFont>&)> call;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"FontWithNameAtSizesFreeTypeRefuses",
         [](const Ref<NSFont>&) {
             for (const double size : kAbsurdSizes) (void)NSFont::FontWithName("DejaVuSans", size);
         }},
        {"SystemAndRoleFontsAtSizesFreeTypeRefuses",
         [](const Ref<NSFont>&) {
             for (const double size : kAbsurdSizes) {
                 (void)NSFont::SystemFontOfSize(size);
                 (void)NSFont::UserFont(size);
                 (void)NSFont::LabelFont(size);
             }
         }},
        {"FontManagerAtSizesFreeTypeRefuses",
         [](const Ref<NSFont>& font) {
             const Ref<NSFontManager> manager = NSFontManager::SharedManager();
             for (const double size : kAbsurdSizes) {
                 (void)manager->ConvertFontToSize(font, size);
                 (void)manager->GetFont("DejaVu Sans", size, false, false);
                 (void)manager->GetFontFromFamily("DejaVu Sans", 0, size);
             }
         }},
        {"FontMatricesCairoCannotScale",
         [](const Ref<NSFont>&) {
             // A size FreeType refuses, a matrix of rank one (cairo cannot
             // invert it), a shear past FreeType's sizes, a determinant no
             // double holds.
             for (const NSFont::NSFontMatrix& m : {NSFont::NSFontMatrix{1e5, 0, 0, 1e5, 0, 0},
                                                   NSFont::NSFontMatrix{12, 12, 12, 12, 0, 0},
                                                   NSFont::NSFontMatrix{12, 0, 1e6, 12, 0, 0},
                                                   NSFont::NSFontMatrix{1e200, 0, 0, 1e200, 0, 0}}) {
                 (void)NSFont::FontWithName("DejaVuSans", m);
             }
         }},
        {"TextDrawnUnderTransformsCairoCannotScale",
         [](const Ref<NSFont>& font) {
             for (const TransformStruct& t : {Scale(1e4, 1e4), Scale(1e5, 1e-5), Scale(-6000, 6000),
                                              TransformStruct{1e4, 1e4, -1e4, 1e4, 0, 0}}) {
                 (void)InkOf(font->id(), t);
                 (void)InkOf(font->id(), t, true);
             }
         }},
    };
    return rows;
}

// Ends the row's process with its answer. _exit: GNUstep's teardown and a
// sanitizer build's leak check take seconds a process; the row's own font
// folder is removed first.
[[noreturn]] void End(int code) {
    std::fflush(stderr);
    std::error_code ignored;
    std::filesystem::remove_all(testsupport::TestFonts::Use().Folder().parent_path(), ignored);
    _exit(code);
}

[[noreturn]] void RunAndExit(const Row& row) {
    alarm(120);
    const platform::objc::AutoreleasePool pool;
    framework::appkit::EnsureSharedApplication();
    const Ref<NSFont> before = NSFont::FontWithName("DejaVuSans", 12);
    if (before.IsNil() || InkOf(before->id(), kIdentity) <= 0) {
        std::fprintf(stderr, "the font made before the row does not draw\n");
        End(2);
    }
    row.call(before);
    const int plain = InkOf(before->id(), kIdentity), doubled = InkOf(before->id(), Scale(2, 2));
    if (plain <= 0 || doubled <= plain) {
        std::fprintf(stderr, "the font made before the row inks %d pixels, %d at twice the scale\n", plain, doubled);
        End(3);
    }
    const Ref<NSFont> after = NSFont::FontWithName("DejaVuSans", 13);
    if (after.IsNil() || after->PointSize() != 13 || InkOf(after->id(), kIdentity) <= 0) {
        std::fprintf(stderr, "the face made no font of 13 points that draws\n");
        End(4);
    }
    End(0);
}

class NSFontHostileDeathTest : public ::testing::TestWithParam<size_t> {
protected:
    static void SetUpTestSuite() { testsupport::TestFonts::Use(); }
};

TEST_P(NSFontHostileDeathTest, FaceAndFontsStillAnswerAndDraw) {
    // A fresh process: the parent may have started GNUstep (the display
    // connection is not to be shared with a fork).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Row& row = Rows()[GetParam()];
    EXPECT_EXIT(RunAndExit(row), ::testing::ExitedWithCode(0), "") << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, NSFontHostileDeathTest, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Rows()[info.param].name);
                         });

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
