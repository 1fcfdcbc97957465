// AppKit used after the program's exit handlers ran. GNUstep's own exit work
// (its handler is registered with the first message of the process) may do
// so: when it raises, the exception panel lays out its text, measures fonts
// and draws. What the library's completions and tables hold must still be
// there then. The child's late work runs in the destructor of a static made
// before main, so after every exit handler and static destructor that the
// library registered on its way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cocoa/windows/NSApplication.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Label.h"
#include "framework/gui/Window.h"
#include "framework/system/MainThread.h"
#include "framework/system/RunLoop.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::Send;

using framework::appkit::Point;
using framework::appkit::Rect;
using framework::appkit::Size;

// What the child measures, once before exit and once after: a line per row.
struct LateRow {
    const char* name;
    std::function<std::string()> measure;
};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

id SystemFont() { return Send<id(double)>(CachedClass<"NSFont">(), "systemFontOfSize:", 13.0); }

id Text(const char* text) { return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", text); }

// An oval as AppKit's path (autoreleased).
id Oval() {
    return Send<id(Rect)>(CachedClass<"NSBezierPath">(), "bezierPathWithOvalInRect:", Rect{{2, 3}, {20, 10}});
}

// The colour of the pixel at (x, y) of a 24 × 16 bitmap in which the oval
// was filled in red, as "r g b a" ("clear" where nothing was drawn).
std::string FilledOvalPixel(NSInteger x, NSInteger y) {
    const id rep = Send<id(unsigned char**, NSInteger, NSInteger, NSInteger, NSInteger, BOOL, BOOL, id, NSInteger,
                           NSInteger)>(
        Send<id>(CachedClass<"NSBitmapImageRep">(), "alloc"),
        "initWithBitmapDataPlanes:pixelsWide:pixelsHigh:bitsPerSample:samplesPerPixel:hasAlpha:isPlanar:"
        "colorSpaceName:bytesPerRow:bitsPerPixel:",
        nullptr, NSInteger{24}, NSInteger{16}, NSInteger{8}, NSInteger{4}, YES, NO, Text("NSCalibratedRGBColorSpace"),
        NSInteger{0}, NSInteger{0});
    const id context = Send<id(id)>(CachedClass<"NSGraphicsContext">(), "graphicsContextWithBitmapImageRep:", rep);
    Send<void>(CachedClass<"NSGraphicsContext">(), "saveGraphicsState");
    Send<void(id)>(CachedClass<"NSGraphicsContext">(), "setCurrentContext:", context);
    Send<void>(Send<id>(CachedClass<"NSColor">(), "redColor"), "set");
    Send<void>(Oval(), "fill");
    Send<void>(context, "flushGraphics");
    Send<void>(CachedClass<"NSGraphicsContext">(), "restoreGraphicsState");
    const id color = Send<id(id)>(Send<id(NSInteger, NSInteger)>(rep, "colorAtX:y:", x, y),
                                  "colorUsingColorSpaceName:", Text("NSCalibratedRGBColorSpace"));
    const double alpha = color == nullptr ? 0 : Send<double>(color, "alphaComponent");
    std::string out = alpha == 0 ? "clear"
                                 : Number(Send<double>(color, "redComponent")) + " " +
                                       Number(Send<double>(color, "greenComponent")) + " " +
                                       Number(Send<double>(color, "blueComponent")) + " " + Number(alpha);
    Send<void>(rep, "release");
    return out;
}

std::vector<LateRow> LateRows() {
    return {
        // The font completions read the face from FreeType.
        {"font metrics",
         [] {
             const id font = SystemFont();
             return Number(Send<double>(font, "ascender")) + " " + Number(Send<double>(font, "descender")) + " " +
                    Number(Send<double>(font, "capHeight"));
         }},
        // Laid out by the text system, glyph by glyph.
        {"text size",
         [] {
             const id attributes = Send<id(id, id)>(CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                                    SystemFont(), Text("NSFont"));
             const auto size = Send<Size(id)>(Text("Exit work"), "sizeWithAttributes:", attributes);
             return Number(size.width) + " " + Number(size.height);
         }},
        // Measured by the CoreGraphics stand-in, found by name.
        {"path bounds",
         [] {
             const Rect bounds = Send<Rect>(Oval(), "bounds");
             const BOOL inside = Send<BOOL(Point)>(Oval(), "containsPoint:", Point{12, 8});
             return Number(bounds.origin.x) + " " + Number(bounds.size.width) + (inside ? " inside" : " outside");
         }},
        // Drawn through the graphics context's completions.
        {"path filled", [] { return FilledOvalPixel(12, 8) + " / " + FilledOvalPixel(0, 0); }},
        // Functions and constants found by name, as the completions find the
        // stand-ins' at each call.
        {"found by name",
         [] {
             const auto* name = static_cast<id*>(platform::gnustep::FindSymbol("NSFontAttributeName", "Cocoa"));
             const void* create = platform::gnustep::FindSymbol("CGPathCreateMutable", "CoreGraphics.framework");
             return (name != nullptr ? platform::objc::StringToUTF8(*name) : std::string("none")) +
                    (create != nullptr ? " found" : " missing");
         }},
        // Work handed to the main thread runs in the next pass of the loop.
        {"main-thread work",
         [] {
             const auto ran = std::make_shared<bool>(false);
             framework::MainThread::Post([ran] { *ran = true; });
             return std::string(framework::RunLoop::RunUntil([ran] { return *ran; }, 10) ? "ran" : "waiting");
         }},
        // A window of the framework, with a control, shown, drawn and closed.
        {"window",
         [] {
             framework::WindowSettings settings;
             settings.Width = 200;
             settings.Height = 120;
             const auto window = framework::New<framework::Window>(settings);
             window->AddControl<framework::Label>("late")->SetText("Late");
             window->Show();
             window->Refresh();
             const bool shown = window->Visible();
             const bool closed = window->Close();
             return std::string(shown ? "shown" : "hidden") + (closed ? " closed" : " open");
         }},
    };
}

std::string MeasureAll() {
    const platform::objc::AutoreleasePool pool;
    std::string out;
    for (const LateRow& row : LateRows()) out += std::string(row.name) + ": " + row.measure() + "\n";
    return out;
}

// Made before main: destroyed after everything the library registered.
struct LateWork {
    bool armed = false;
    LateWork() = default;
    LateWork(const LateWork&) = delete;
    LateWork& operator=(const LateWork&) = delete;
    ~LateWork() {
        if (!armed) return;
        const std::string late = MeasureAll();
        std::printf("after exit:\n%s", late.c_str());
        std::fflush(stdout);
    }
} gLateWork;

}  // namespace

TEST(ExitWork, AppKitMeasuresAndDrawsAfterTheExitHandlers) {
    const testsupport::ProgramResult result = testsupport::RunProgram(
        {testsupport::ThisProgram(), "--gtest_also_run_disabled_tests", "--gtest_filter=ExitWorkChild.DISABLED_UsesAppKit"},
        std::chrono::seconds(120));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const size_t before = result.out.find("before exit:\n");
    const size_t after = result.out.find("after exit:\n");
    ASSERT_NE(before, std::string::npos) << result.out << result.err;
    ASSERT_NE(after, std::string::npos) << result.out << result.err;
    const std::string early = result.out.substr(before + 13, result.out.find("[", before) - before - 13);
    const std::string late = result.out.substr(after + 12);
    EXPECT_EQ(late, early);
}

TEST(ExitWorkChild, DISABLED_UsesAppKit) {
    gLateWork.armed = true;
    ASSERT_FALSE(Cocoa::NSApplication::App().IsNil());
    framework::RunLoop::Install();
    std::printf("before exit:\n%s", MeasureAll().c_str());
    std::fflush(stdout);
}

}  // namespace HOSTBIND_TEST_UNIT
