// The window wrapper on the suite's display (no window manager): GNUstep's
// window is the oracle, read back through raw sends and the X server, its
// page data and printing through poppler's tools and ghostscript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "HostedControlSupport.h"
#include "PrintSupport.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/images/NSImage.h"
#include "cocoa/menus/NSToolbar.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/textsystem/NSText.h"
#include "cocoa/textsystem/NSTextBlock.h"
#include "cocoa/windows/NSDockTile.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSWindow.h"
#include "cocoa/windows/NSWindowController.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/WindowServices.h"
#include "framework/gui/XClient.h"
#include "framework/system/Timer.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/StrongId.h"
#include "support/TempFolder.h"
#include "support/DynamicType.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPoint;
using Cocoa::NSRect;
using Cocoa::NSSize;
using Cocoa::NSWindow;
using framework::New;
using framework::Ref;
using framework::String;
using hostedtest::HostedTest;
using hostedtest::SameRect;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::StrongId;

// The value is the sum of the four style bits 1, 2, 4 and 8. The tests lean on the single bits
// too: the zoom cases use 0x07, which is this mask without the resizable bit 8, for a window that
// must not zoom.
constexpr uint32_t kStandardStyle = 0x0F;  // titled, closable, miniaturizable, resizable

// Asks the native object by a raw send, because making a wrapper to ask through would itself add a
// reference. The absolute number says little, since the platform may hold references of its own,
// so the tests compare a count taken before a step with one taken after it.
NSUInteger WindowRetainCount(id object) { return Send<NSUInteger>(object, "retainCount"); }

// Fixture for the tests below. MakeWindow records each window in made_, and TearDown takes them
// off the screen, also when a failed ASSERT has left the test body early. That matters because the
// tests share one display, and some of them read which windows are visible or which one lies in
// front.
class WindowTest : public HostedTest {
protected:
    // The order counts: the windows are ordered out while made_ still holds them, then the
    // references go, and the base fixture is torn down last. Clearing the list first could drop
    // the last reference to a wrapper before its window had been taken off the screen.
    void TearDown() override {
        for (const auto& window : made_) window->OrderOut();
        made_.clear();
        HostedTest::TearDown();
    }

    // A window of this test, not released by its close (the wrapper holds
    // the one reference), ordered out at the end.
    Ref<NSWindow> MakeWindow(uint32_t style = kStandardStyle, NSRect content = {{100, 100}, {240, 160}}) {
        // Backing store type 2 is AppKit's buffered store. The same number is what BackingType
        // answers in the content border test, even after 0 has been set.
        auto window = New<NSWindow>(content, style, NSWindow::NSBackingStoreType{2}, false);
        window->SetIsReleasedWhenClosed(false);
        made_.push_back(window);
        return window;
    }

    // A window of `content` size whose content holds one label with `text`
    // at (40, 50).
    Ref<NSWindow> LabelledWindow(const std::string& text, NSSize content) {
        const auto window = MakeWindow(kStandardStyle, NSRect{{150, 150}, content});
        // The alloc and init pair hands over one reference, and Adopt takes that one over without
        // adding another. Once addSubview: has run, the content view holds the label as well, so
        // the label lives on when this local goes at the end of the method.
        const StrongId label = StrongId::Adopt(Send<id(NSRect)>(Send<id>(CachedClass<"NSTextField">(), "alloc"),
                                                               "initWithFrame:", NSRect{{40, 50}, {200, 24}}));
        // Without bezel, background and editing the label puts nothing but its text on the page,
        // so the tools that read the PDF and EPS back have one item to find at a known place.
        Send<void(BOOL)>(label.Get(), "setBezeled:", NO);
        Send<void(BOOL)>(label.Get(), "setDrawsBackground:", NO);
        Send<void(BOOL)>(label.Get(), "setEditable:", NO);
        Send<void(id)>(label.Get(), "setStringValue:", framework::appkit::ToNSString(std::string_view(text)).Get());
        Send<void(id)>(window->ContentView()->id(), "addSubview:", label.Get());
        return window;
    }

    // A framework window, shown (so that it is one of the open windows).
    static Ref<framework::Window> ShownFrameworkWindow(bool resizeable = true, bool closeButton = true) {
        // Starts from the fixture's own settings and changes the two fields that the HUD test
        // varies. The window is not entered in made_, so this class's TearDown does not order it
        // out; a test that needs it gone earlier calls Close on it.
        framework::WindowSettings settings = Layout();
        settings.Resizeable = resizeable;
        settings.CloseButton = closeButton;
        auto window = New<framework::Window>(settings);
        window->Show();
        return window;
    }

    // Holds a reference to each window from MakeWindow until TearDown, even when the test's own
    // variable is long gone. A test that wants to see a window deallocated must therefore make it
    // with New directly, as the drawer list test and the close tests do.
    std::vector<Ref<NSWindow>> made_;
};

// --- construction, conversion and style ---

TEST_F(WindowTest, RectanglesPerStyleAreGNUstepsAndRoundTrip) {
    const NSRect content{{50, 60}, {320, 200}};
    // The masks run from borderless (0) over titled (0x1) and titled with close button (0x3) to
    // the standard four bits. 0x2011 is HUD 0x2000 plus utility 0x10 plus titled 0x1, and 0x2019
    // adds resizable 0x8; in decimal they are 8209 and 8217, two of the masks that MakeHUDWindow
    // gives below.
    for (const uint32_t style : {0U, 0x1U, 0x3U, 0xFU, 0x2011U, 0x2019U}) {
        SCOPED_TRACE(style);
        // The frame is checked against GNUstep's own class method first and then turned back into
        // the content rectangle. The way back alone would not do: two conversions that were wrong
        // by the same amount would cancel out and still return the content that went in.
        const NSRect frame = NSWindow::FrameRect(content, style);
        const NSRect expected = Send<NSRect(NSRect, NSUInteger)>(CachedClass<"NSWindow">(),
                                                                 "frameRectForContentRect:styleMask:", content,
                                                                 NSUInteger{style});
        EXPECT_TRUE(SameRect(frame, expected));
        EXPECT_TRUE(SameRect(NSWindow::ContentRect(frame, style), content));
        // The instance forms answer for the window's own style.
        const auto window = MakeWindow(style, content);
        EXPECT_TRUE(SameRect(window->FrameRect(content), frame));
        EXPECT_TRUE(SameRect(window->ContentRect(frame), content));
        EXPECT_EQ(window->StyleMask(), style);
    }
    EXPECT_EQ(NSWindow::MinFrameWidth("A title", kStandardStyle),
              Send<double(id, NSUInteger)>(CachedClass<"NSWindow">(), "minFrameWidthWithTitle:styleMask:",
                                           framework::appkit::ToNSString(std::string_view("A title")).Get(),
                                           NSUInteger{kStandardStyle}));
    EXPECT_GT(NSWindow::DefaultDepthLimit(), 0);
}

// Works against a snapshot of the list, because windows of earlier tests may still be shown. Each
// expectation is therefore about what this test's three windows add to the snapshot, and at the
// end the list must equal the snapshot again, order included.
TEST_F(WindowTest, WindowNumbersAreTheVisibleWindowsFrontToBack) {
    const std::vector<int64_t> before = NSWindow::WindowNumbers(0);
    std::vector<Ref<NSWindow>> windows = {MakeWindow(), MakeWindow(), MakeWindow()};
    // The filter below recognises this test's windows by their absence from the snapshot, so none
    // of the new numbers may already stand in it.
    for (const auto& window : windows) EXPECT_EQ(before.end(), std::find(before.begin(), before.end(), window->WindowNumber()));
    for (const auto& window : windows) window->OrderFront();
    const std::vector<int64_t> numbers = NSWindow::WindowNumbers(0);
    EXPECT_EQ(numbers.size(), before.size() + 3);
    // The last ordered front comes first. Windows of earlier tests that are
    // still shown (a panel at a higher level) may lie above all three.
    std::vector<int64_t> ours;
    for (const int64_t number : numbers) {
        if (std::find(before.begin(), before.end(), number) == before.end()) ours.push_back(number);
    }
    EXPECT_EQ(ours, (std::vector<int64_t>{windows[2]->WindowNumber(), windows[1]->WindowNumber(),
                                          windows[0]->WindowNumber()}));
    // The window at a point is the front one there; below it, the next.
    for (size_t i = 0; i < windows.size(); ++i) windows[i]->Frame(true, NSRect{{300.0 + 10 * i, 300}, {200, 150}});
    // The frames start at x 300, 310 and 320 and are 200 wide, so x 400 lies in all three, and y
    // 350 lies between their 300 and 450. The point at x 305 further down is left of the second
    // and third frame, so the first window is the one of the three found there.
    const NSPoint inAll{400, 350};
    EXPECT_EQ(NSWindow::WindowNumberAtPoint(inAll, 0), windows[2]->WindowNumber());
    // A window number as second argument starts the search below that window. With the frontmost
    // of the three named, the answer moves on to the second one at the same point; with 0 the
    // search starts at the top.
    EXPECT_EQ(NSWindow::WindowNumberAtPoint(inAll, windows[2]->WindowNumber()), windows[1]->WindowNumber());
    EXPECT_EQ(NSWindow::WindowNumberAtPoint(NSPoint{305, 350}, 0), windows[0]->WindowNumber());
    for (const auto& window : windows) window->OrderOut();
    EXPECT_EQ(NSWindow::WindowNumbers(0), before);
    // None of this application's windows on screen: an empty list, not an
    // error.
    if (before.empty()) {
        EXPECT_TRUE(NSWindow::WindowNumbers(0).empty());
    }
}

// Three framework windows are open and the middle one is wrapped, so a lookup that answered the
// first or the last open window would be caught. The pointers of the framework objects are
// compared: the conversion has to return the very object, not another one for the same native
// window.
TEST_F(WindowTest, ConversionWithFrameworkWindows) {
    const auto first = ShownFrameworkWindow();
    const auto second = ShownFrameworkWindow();
    const auto third = ShownFrameworkWindow();
    const auto wrapper = New<NSWindow>(second);
    // The flag false means that the wrapper takes a reference of its own on the native window; the
    // reference test near the end of the file counts it. This wrapper and the one above are
    // separate objects around one window and still compare equal.
    const auto other = New<NSWindow>(second->Handle(), false);
    EXPECT_TRUE(*wrapper == *other);
    EXPECT_EQ(wrapper->Operator_ConvertWindow().Get(), second.Get());
    EXPECT_EQ(other->Operator_ConvertWindow().Get(), second.Get());
    EXPECT_EQ(New<NSWindow>(first)->Operator_ConvertWindow().Get(), first.Get());
    // A window the framework does not own, and a wrapper of nil.
    EXPECT_TRUE(MakeWindow()->Operator_ConvertWindow().IsNil());
    EXPECT_TRUE(New<NSWindow>(nullptr, false)->Operator_ConvertWindow().IsNil());
    // A Nil framework window is refused by the constructor, whereas a nil native handle, as in the
    // expectation before, gives a wrapper that exists and converts to Nil.
    EXPECT_THROW(New<NSWindow>(Ref<framework::Window>()), framework::NilObjectException);
}

// The mask comes from the settings of the framework window, not from the style that the native
// window has at the time. The base is 8209 (0x2011); a resizeable window adds 8 and a close button
// adds 2, so both together give 8219.
TEST_F(WindowTest, HUDStyleFollowsTheFrameworkSettings) {
    struct Case {
        bool resizeable, closeButton;
        uint32_t mask;
    };
    for (const Case& c : {Case{false, false, 8209}, Case{true, false, 8217}, Case{false, true, 8211},
                          Case{true, true, 8219}}) {
        SCOPED_TRACE(c.mask);
        const auto frameworkWindow = ShownFrameworkWindow(c.resizeable, c.closeButton);
        const auto window = New<NSWindow>(frameworkWindow);
        // Gives the window bits that the HUD mask must not keep. In the first case neither close
        // button nor resizing is wanted, and a HUD style merely added to 0x10F would still carry
        // 2, 4, 8 and 0x100 instead of coming out as 8209.
        window->SetStyleMask(0xF | 0x100);
        window->MakeHUDWindow();
        EXPECT_EQ(window->StyleMask(), c.mask);
        // Read once more through the framework window's own handle, which shows that the style
        // changed on the window the framework uses and not just in the wrapper's answer.
        EXPECT_EQ(Send<NSUInteger>(frameworkWindow->Handle(), "styleMask"), c.mask);
        frameworkWindow->Close();
    }
    // A window no framework window owns: raises, nothing changes.
    const auto loose = MakeWindow();
    EXPECT_THROW(loose->MakeHUDWindow(), framework::NilObjectException);
    EXPECT_EQ(loose->StyleMask(), kStandardStyle);
}

// Transparency moves the see-through effect from the window to its background: the background
// colour takes the given alpha, the window's own alpha goes back to 1, and the window stops being
// opaque. Controls in the window are then drawn at full strength.
TEST_F(WindowTest, TransparencyLeavesTheBackgroundSeeThrough) {
    struct Case {
        const char* name;
        bool white;
    };
    for (const Case& c : {Case{"opaque white", true}, Case{"default background", false}}) {
        SCOPED_TRACE(c.name);
        const auto window = MakeWindow();
        if (c.white) {
            window->SetBackgroundColor(New<Cocoa::NSColor>(
                Send<id(double, double)>(CachedClass<"NSColor">(), "colorWithCalibratedWhite:alpha:", 1.0, 1.0),
                false));
        }
        // A window alpha other than 1 is set beforehand so that the reset can be seen. Without it
        // the later expectation of 1.0 would hold even if Transparency left the window's alpha
        // alone.
        window->SetAlphaValue(0.7);
        window->Transparency(0.5);
        EXPECT_NEAR(window->BackgroundColor()->AlphaComponent(), 0.5, 1e-6);
        EXPECT_DOUBLE_EQ(window->AlphaValue(), 1.0);
        EXPECT_FALSE(window->IsOpaque());
        if (c.white) {
            // The colour was made in the white colour space, where asking for a red component is
            // not allowed, so it is converted to calibrated RGB first. A red part of 1.0 shows
            // that the colour stayed white and that just its alpha went down to 0.5.
            const id rgb = Send<id(id)>(window->BackgroundColor()->id(), "colorUsingColorSpaceName:",
                                        framework::appkit::ToNSString(std::string_view("NSCalibratedRGBColorSpace")).Get());
            EXPECT_NEAR(Send<double>(rgb, "redComponent"), 1.0, 1e-6);
        }
    }
}

// Starts from a titled window (0x1) and widens the style afterwards, so a setter that did not
// reach the native window would leave it at 0x1. The frame conversion and the title bar button
// then depend on the new mask.
TEST_F(WindowTest, StyleMaskSetterReachesGNUstep) {
    const auto window = MakeWindow(0x1);
    window->SetStyleMask(kStandardStyle);
    EXPECT_EQ(window->StyleMask(), kStandardStyle);
    // GNUstep's own frame conversions use the new style.
    const NSRect frame = window->Frame();
    EXPECT_TRUE(SameRect(window->ContentRect(frame), NSWindow::ContentRect(frame, kStandardStyle)));
    // Button 0 is the close button. The instance form must hand out the window's own button, hence
    // the comparison with the raw send; the class form takes a style mask and no window, so there
    // is no button to compare with and a non-null answer is enough.
    EXPECT_EQ(window->StandardWindowButton(0), Send<id(NSUInteger)>(window->id(), "standardWindowButton:", NSUInteger{0}));
    EXPECT_NE(NSWindow::StandardWindowButton(0, kStandardStyle), nullptr);
}

TEST_F(WindowTest, DeviceDescriptionAndItsKeys) {
    const auto window = MakeWindow();
    const auto description = window->DeviceDescription();
    ASSERT_FALSE(description.IsNil());
    for (const String& key : {NSWindow::NSDeviceResolution(), NSWindow::NSDeviceColorSpaceName(),
                              NSWindow::NSDeviceBitsPerSample(), NSWindow::NSDeviceIsScreen(),
                              NSWindow::NSDeviceSize(), NSWindow::NSDeviceIsPrinter()}) {
        EXPECT_FALSE(key.IsEmpty());
    }
    EXPECT_EQ(NSWindow::NSDeviceSize(), NSWindow::NSDeviceSize());
    // That the key strings are not empty proves little, as a misspelt key would pass too. Turning
    // one into a native string and finding an entry under it in the window's own description shows
    // that it is the key GNUstep uses.
    const auto sizeKey = framework::appkit::ToNSString(std::string_view(NSWindow::NSDeviceSize().ToUTF8()));
    EXPECT_NE(Send<id(id)>(description->id(), "objectForKey:", sizeKey.Get()), nullptr);
}

// --- geometry ---

TEST_F(WindowTest, SizesRatiosAndIncrementsReadBack) {
    // One row per property: the wrapper's setter and getter as member pointers, the value to set,
    // and the name of the native getter to compare with. The ratio field is false unless a row
    // sets it, which just the two aspect rows do.
    struct Case {
        const char* name;
        void (NSWindow::*set)(const NSSize&);
        NSSize (NSWindow::*get)() const;
        NSSize value;
        const char* getter;
        bool ratio = false;
    };
    for (const Case& c : {Case{"min", &NSWindow::SetMinSize, &NSWindow::MinSize, {50, 40}, "minSize"},
                          Case{"max", &NSWindow::SetMaxSize, &NSWindow::MaxSize, {900, 700}, "maxSize"},
                          Case{"content min", &NSWindow::SetContentMinSize, &NSWindow::ContentMinSize, {30, 20}, "contentMinSize"},
                          Case{"content max", &NSWindow::SetContentMaxSize, &NSWindow::ContentMaxSize, {800, 600}, "contentMaxSize"},
                          Case{"aspect", &NSWindow::SetAspectRatio, &NSWindow::AspectRatio, {4, 3}, "aspectRatio", true},
                          Case{"content aspect", &NSWindow::SetContentAspectRatio, &NSWindow::ContentAspectRatio,
                               {16, 9}, "contentAspectRatio", true},
                          Case{"increments", &NSWindow::SetResizeIncrements, &NSWindow::ResizeIncrements, {5, 7}, "resizeIncrements"},
                          Case{"content increments", &NSWindow::SetContentResizeIncrements,
                               &NSWindow::ContentResizeIncrements, {2, 3}, "contentResizeIncrements"}}) {
        SCOPED_TRACE(c.name);
        // A window each: a ratio and increments exclude each other.
        const auto window = MakeWindow();
        ((*window).*c.set)(c.value);
        const NSSize read = ((*window).*c.get)();
        // The native answer is compared in all rows, the value that was set only in those that are
        // not ratios. For the row with 4 by 3, wrapper and GNUstep both answer 1 by 1: the first
        // comparison holds, while one with 4 by 3 would fail.
        const NSSize expected = Send<NSSize>(window->id(), c.getter);
        EXPECT_EQ(read.width, expected.width);
        EXPECT_EQ(read.height, expected.height);
        // GNUstep keeps a ratio as 1:1 whatever is set; the rest as set.
        if (!c.ratio) {
            EXPECT_EQ(read.width, c.value.width);
            EXPECT_EQ(read.height, c.value.height);
        }
    }
}

// Walks one window through the geometry members, each step starting from the frame the step before
// has left. Inserting or moving a step changes the numbers that follow, for example the height
// that the top left corner is worked out from.
TEST_F(WindowTest, FrameOriginAndContentSize) {
    const auto window = MakeWindow();
    window->Frame(false, NSRect{{20, 30}, {300, 200}});
    EXPECT_TRUE(SameRect(window->Frame(), NSRect{{20, 30}, {300, 200}}));
    // This form takes two flags before the rectangle. It gets a rectangle that differs in all four
    // numbers from the one set above, so a call that did nothing would be noticed.
    window->Frame(false, false, NSRect{{25, 35}, {310, 210}});
    EXPECT_TRUE(SameRect(window->Frame(), NSRect{{25, 35}, {310, 210}}));
    window->FrameOrigin(NSPoint{40, 50});
    EXPECT_EQ(window->Frame().origin.x, 40);
    EXPECT_EQ(window->Frame().origin.y, 50);
    // The y axis points up, so the top edge is the origin plus the height. The frame is still 210
    // high here, and a top at 400 puts the origin at y 190; the check adds the two again instead
    // of relying on the height.
    window->FrameTopLeftPoint(NSPoint{60, 400});
    EXPECT_EQ(window->Frame().origin.x, 60);
    EXPECT_EQ(window->Frame().origin.y + window->Frame().size.height, 400);
    // The size given is that of the content, without the window's borders. The frame is therefore
    // turned back into a content rectangle before the comparison with 222 by 111.
    window->SetContentSize(NSSize{222, 111});
    const NSRect content = window->ContentRect(window->Frame());
    EXPECT_EQ(content.size.width, 222);
    EXPECT_EQ(content.size.height, 111);
    // Screen and backing conversions at scale 1.
    const NSRect r{{10, 10}, {30.5, 20.25}};
    // The width 30.5 and the height 20.25 are there on purpose: at scale 1 the conversion has to
    // pass the rectangle through unchanged, and a rounding step would show in the fractions.
    EXPECT_TRUE(SameRect(window->ConvertRectToBacking(r), r));
    EXPECT_TRUE(SameRect(window->ConvertRectFromBacking(r), r));
    const NSRect onScreen = window->ConvertRectToScreen(NSRect{{0, 0}, {10, 10}});
    // The sum comes down to the x of the content rectangle on screen: the window's frame x plus
    // the distance from there to the content. The next line sends the rectangle back and must
    // arrive at 0, 0 again.
    EXPECT_EQ(onScreen.origin.x, window->Frame().origin.x + (content.origin.x - window->Frame().origin.x));
    EXPECT_TRUE(SameRect(window->ConvertRectFromScreen(onScreen), NSRect{{0, 0}, {10, 10}}));
    // The options ask for the nearest whole value of the left edge (bit 16), the bottom edge (17),
    // the width (20) and the height (21). Each number is rounded by itself: 0.4 becomes 0, 0.6
    // becomes 1, 10.2 becomes 10 and 10.7 becomes 11.
    EXPECT_TRUE(SameRect(window->BackingAlignedRect(NSRect{{0.4, 0.6}, {10.2, 10.7}}, (1ULL << 16) | (1ULL << 17) |
                                                                                           (1ULL << 20) | (1ULL << 21)),
                         NSRect{{0, 1}, {10, 11}}));
    EXPECT_DOUBLE_EQ(window->BackingScaleFactor(), 1.0);
    EXPECT_FALSE(window->InLiveResize());
    const auto screen = window->WindowScreen();
    ASSERT_FALSE(screen.IsNil());
    const NSRect constrained = window->ConstrainFrameRect(window->Frame(), screen);
    // The resulting size depends on the screen the suite runs on, so the test asks for no more
    // than a width above zero. The line after it gives no screen at all, which must be accepted
    // without an exception.
    EXPECT_GT(constrained.size.width, 0);
    EXPECT_NO_THROW(window->ConstrainFrameRect(window->Frame(), nullptr));

    // Zooming fills the screen's visible frame and comes back; a window
    // without the resize style keeps its frame.
    const NSRect before{{40, 50}, {300, 200}};
    // The zoom member is called twice per case. A case with zooms set must reach the visible frame
    // and then return; one without it must show the starting frame after both calls, so the last
    // two checks are the same for either kind.
    struct ZoomCase {
        const char* what;
        uint32_t style;
        void (NSWindow::*zoom)();
        bool zooms;
    };
    for (const ZoomCase& c : {ZoomCase{"Zoom", kStandardStyle, &NSWindow::Zoom, true},
                              ZoomCase{"PerformZoom", kStandardStyle, &NSWindow::PerformZoom, true},
                              ZoomCase{"PerformZoom, not resizable", 0x07, &NSWindow::PerformZoom, false}}) {
        const auto zoomed = MakeWindow(c.style);
        zoomed->OrderFront();
        zoomed->Frame(false, before);
        EXPECT_FALSE(zoomed->IsZoomed()) << c.what;
        ((*zoomed).*c.zoom)();
        // Asked of the window's own screen after the call, so the comparison uses the area of the
        // screen that the window is on and needs no fixed numbers for the display.
        const NSRect visible = zoomed->WindowScreen()->VisibleFrame();
        EXPECT_EQ(zoomed->IsZoomed(), c.zooms) << c.what;
        EXPECT_TRUE(SameRect(zoomed->Frame(), c.zooms ? visible : before)) << c.what;
        ((*zoomed).*c.zoom)();
        EXPECT_FALSE(zoomed->IsZoomed()) << c.what;
        EXPECT_TRUE(SameRect(zoomed->Frame(), before)) << c.what;
    }

    // Cascading puts the window's top left at the point and answers the top
    // left of its content, where the next window goes (the window manager
    // draws the title bar outside GNUstep's frame: the same point here);
    // the zero point leaves the window where it is.
    const NSPoint next = window->CascadeTopLeftFromPoint(NSPoint{100, 700});
    EXPECT_EQ(window->Frame().origin.x, 100);
    EXPECT_EQ(window->Frame().origin.y + window->Frame().size.height, 700);
    const NSRect inside = window->ContentRect(window->Frame());
    EXPECT_EQ(next.x, inside.origin.x);
    EXPECT_EQ(next.y, inside.origin.y + inside.size.height);
    // Taken after the first cascade, so it holds the place with its top left at 100, 700. Had the
    // zero point been treated as a real position, the window would have moved away from it.
    const NSRect placed = window->Frame();
    window->CascadeTopLeftFromPoint(NSPoint{0, 0});
    EXPECT_TRUE(SameRect(window->Frame(), placed));
}

// The wrapper accepts any native object, here a plain NSObject. That class has no such method, and
// sending the message would raise, so the member has to find out first and fall back to a factor
// of 1.
TEST_F(WindowTest, BackingScaleFactorOfAnObjectThatDoesNotAnswerIt) {
    const StrongId plain = StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSObject">(), "alloc"), "init"));
    EXPECT_EQ(New<NSWindow>(plain.Get(), false)->BackingScaleFactor(), 1.0);
}

// Edge 1 is the bottom and edge 3 the top. Giving an edge a thickness ends the automatic
// calculation for that edge alone: after the bottom is set to 22, edge 1 answers false while edge
// 3, not set yet, still answers true.
TEST_F(WindowTest, ContentBordersPerEdge) {
    const auto window = MakeWindow();
    window->SetBackingType(0);
    window->ContentBorderBottomThickness(22);
    // Setting 0 above does not show in the answer, which is 2 for the buffered store.
    EXPECT_EQ(window->BackingType(), 2U);
    EXPECT_FALSE(window->AutorecalculatesContentBorderThickness(static_cast<Cocoa::NSRectEdge>(1)));
    EXPECT_TRUE(window->AutorecalculatesContentBorderThickness(static_cast<Cocoa::NSRectEdge>(3)));
    EXPECT_EQ(window->ContentBorderBottomThickness(), 22);
    EXPECT_EQ(window->ContentBorderThickness(static_cast<Cocoa::NSRectEdge>(1)), 22);
    window->ContentBorderTopThickness(9);
    EXPECT_EQ(window->ContentBorderTopThickness(), 9);
    // The bottom is read again after the top was set to 9. With a single stored thickness for both
    // edges this would now be 9 instead of 22.
    EXPECT_EQ(window->ContentBorderBottomThickness(), 22);
    window->AutorecalculatesContentBorderThickness(static_cast<Cocoa::NSRectEdge>(1), true);
    EXPECT_TRUE(window->AutorecalculatesContentBorderThickness(static_cast<Cocoa::NSRectEdge>(1)));
}

// Between saving and each restore the window is moved to 10, 10 with another size, because a
// restore that did nothing would otherwise go unnoticed. The three ways back are by name, by name
// with the extra flag, and from the text form.
TEST_F(WindowTest, SavedFramesRoundTrip) {
    const String name("HBWindowTestSavedFrame");
    const auto window = MakeWindow();
    window->Frame(false, NSRect{{70, 80}, {330, 220}});
    // A frame saved under a name goes into the user defaults, which outlive the window. The name
    // is therefore removed again further down, and the failing restore after that shows that the
    // entry has really gone.
    window->SaveFrame(name);
    const String saved = window->FrameString();
    EXPECT_FALSE(saved.IsEmpty());
    window->Frame(false, NSRect{{10, 10}, {250, 150}});
    EXPECT_TRUE(window->SetFrame(name));
    EXPECT_TRUE(SameRect(window->Frame(), NSRect{{70, 80}, {330, 220}}));
    window->Frame(false, NSRect{{10, 10}, {250, 150}});
    EXPECT_TRUE(window->SetFrame(name, true));
    EXPECT_TRUE(SameRect(window->Frame(), NSRect{{70, 80}, {330, 220}}));
    // The text form, read and written.
    window->Frame(false, NSRect{{10, 10}, {250, 150}});
    window->SetFrameString(saved);
    EXPECT_TRUE(SameRect(window->Frame(), NSRect{{70, 80}, {330, 220}}));
    NSWindow::RemoveFrame(name);
    EXPECT_FALSE(window->SetFrame(name));
    window->SetFrameAutosaveName("HBWindowTestAutosave");
    EXPECT_EQ(window->FrameAutosaveName(), "HBWindowTestAutosave");
    // The autosave name is cleared before its entry is removed. While a window has such a name, a
    // change of its frame writes the entry again, so in the other order the defaults could be left
    // with it after the test.
    window->SetFrameAutosaveName("");
    NSWindow::RemoveFrame("HBWindowTestAutosave");
}

// --- collection behaviour, spaces and full screen ---

TEST_F(WindowTest, CollectionBehaviourFlags) {
    const auto window = MakeWindow();
    // 0x81 is the flag for all spaces (0x1) together with the full screen flag (0x80). Adding
    // transient (0x8) gives 0x89 and taking it off gives 0x81 again; setting a flag that is
    // already on leaves the value as it is.
    window->SetCollectionBehavior(0x81);
    window->SetTransient(true);
    EXPECT_EQ(window->CollectionBehavior(), 0x89);
    window->SetTransient(false);
    EXPECT_EQ(window->CollectionBehavior(), 0x81);
    window->SetCanJoinAllSpaces(true);
    EXPECT_EQ(window->CollectionBehavior(), 0x81);

    // Each flag is one bit of the behaviour, and the nine together make 0x1FF. For transient the
    // loop starts from 0x1F7, where the getter must answer false; setting it must give 0x1FF, and
    // clearing it from a plain 0x8 must give 0.
    struct Flag {
        const char* name;
        bool (NSWindow::*get)() const;
        void (NSWindow::*set)(bool);
        int64_t bit;
    };
    for (const Flag& f : {Flag{"join all", &NSWindow::CanJoinAllSpaces, &NSWindow::SetCanJoinAllSpaces, 0x1},
                          Flag{"move to active", &NSWindow::MoveToActiveSpace, &NSWindow::SetMoveToActiveSpace, 0x2},
                          Flag{"managed", &NSWindow::Managed, &NSWindow::SetManaged, 0x4},
                          Flag{"transient", &NSWindow::Transient, &NSWindow::SetTransient, 0x8},
                          Flag{"stationary", &NSWindow::Stationary, &NSWindow::SetStationary, 0x10},
                          Flag{"in cycle", &NSWindow::ParticipatesInCycle, &NSWindow::SetParticipatesInCycle, 0x20},
                          Flag{"ignores cycle", &NSWindow::IgnoresCycle, &NSWindow::SetIgnoresCycle, 0x40},
                          Flag{"full screen", &NSWindow::FullscreenAllowed, &NSWindow::SetFullscreenAllowed, 0x80},
                          Flag{"auxiliary", &NSWindow::FullscreenAllowedAuxiliary,
                               &NSWindow::SetFullscreenAllowedAuxiliary, 0x100}}) {
        SCOPED_TRACE(f.name);
        // Every other bit set, then none: the flag reads its own bit only.
        window->SetCollectionBehavior(0x1FF & ~f.bit);
        EXPECT_FALSE(((*window).*f.get)());
        ((*window).*f.set)(true);
        // A setter must change its own bit and no other. That holds even for flags that describe
        // opposite behaviour, such as taking part in the window cycle and ignoring it: with 0x1FF
        // both are set at once.
        EXPECT_EQ(window->CollectionBehavior(), 0x1FF);
        window->SetCollectionBehavior(f.bit);
        EXPECT_TRUE(((*window).*f.get)());
        ((*window).*f.set)(false);
        EXPECT_EQ(window->CollectionBehavior(), 0);
    }
}

TEST_F(WindowTest, FullSizeContentViewAndTitleBar) {
    const auto window = MakeWindow(0x0F);
    // The full size content flag is a bit of the style mask, 0x8000, so 0x0F becomes 0x800F.
    // Switching it off must take away that bit alone and leave the four standard ones.
    window->SetFullSizeContentView(true);
    EXPECT_EQ(window->StyleMask(), 0x800FU);
    EXPECT_TRUE(window->FullSizeContentView());
    window->SetFullSizeContentView(false);
    EXPECT_EQ(window->StyleMask(), 0x0FU);
    window->SetTitlebarAppearsTransparent(true);
    EXPECT_TRUE(window->TitlebarAppearsTransparent());
    window->SetWindowTitleVisibility(1);
    EXPECT_EQ(window->WindowTitleVisibility(), 1);
    // Without a window manager: on the active space, and full screen
    // changes nothing.
    EXPECT_TRUE(window->IsOnActiveSpace());
    window->OrderFront();
    window->ToggleFullScreen();
    EXPECT_FALSE(window->IsFullscreen());
    EXPECT_EQ(window->StyleMask(), 0x0FU);
    // The animation behaviour is kept and read back.
    window->SetAnimationBehavior(2);
    EXPECT_EQ(window->AnimationBehavior(), 2);
}

// Sets everything to its non-default state under the running version and then pretends to run on
// older systems. A member below its gate has to answer its default although the window holds
// something else, and a write below the gate must not reach the window.
TEST_F(WindowTest, VersionGates) {
    const auto window = MakeWindow(0x0F);
    window->SetCollectionBehavior(0x1FF);
    window->SetTitlebarAppearsTransparent(true);
    window->SetWindowTitleVisibility(1);
    struct Gate {
        int minor;
        bool joinAll, managed, fullScreen, yosemite;
    };
    // The rows lie on either side of the gates: collection flags such as Managed start with 10.6,
    // the full screen ones with 10.7, and the title bar members with 10.10. CanJoinAllSpaces
    // answers in all three rows, and the row for 10.9 has full screen but no title bar members
    // yet.
    for (const Gate& g : {Gate{5, true, false, false, false}, Gate{6, true, true, false, false},
                          Gate{9, true, true, true, false}}) {
        SCOPED_TRACE(g.minor);
        Carbon::testing::SetSystemVersion({10, g.minor, 0}, {10, g.minor, 0});
        EXPECT_EQ(window->CanJoinAllSpaces(), g.joinAll);
        EXPECT_EQ(window->Managed(), g.managed);
        EXPECT_EQ(window->FullscreenAllowed(), g.fullScreen);
        EXPECT_FALSE(window->IsFullscreen());
        EXPECT_EQ(window->FullSizeContentView(), g.yosemite);
        EXPECT_EQ(window->TitlebarAppearsTransparent(), g.yosemite);
        EXPECT_EQ(window->WindowTitleVisibility(), 0);
        // Writes below the gate send nothing.
        window->SetManaged(false);
        window->SetFullscreenAllowed(false);
        window->SetFullSizeContentView(true);
        window->SetTitlebarAppearsTransparent(false);
        // 0x84 picks out managed (0x4) and full screen (0x80). On 10.6 the write to managed goes
        // through and clears 0x4 while the one to full screen is dropped, which leaves 0x80; on
        // 10.5 both bits stay, and on 10.9 both are cleared.
        EXPECT_EQ(window->CollectionBehavior() & 0x84, (g.managed ? 0 : 0x4) | (g.fullScreen ? 0 : 0x80));
        // Puts the cleared bits back, as the next row expects to start with all nine flags set.
        window->SetCollectionBehavior(0x1FF);
        // Read by raw sends, because below the gate the wrapper's own getters answer their
        // defaults and could not tell a dropped write from one that went through.
        EXPECT_EQ(Send<NSUInteger>(window->id(), "styleMask"), 0x0FU);
        EXPECT_EQ(Send<BOOL>(window->id(), "titlebarAppearsTransparent"), YES);
    }
    // The pretended version holds for the process until it is cleared, so later tests would
    // otherwise run as if on 10.9. The check after it shows that the getter answers from the
    // window again.
    Carbon::testing::ClearSystemVersion();
    EXPECT_TRUE(window->FullscreenAllowed());
}

// --- ordering, child windows, sheets and drawers ---

TEST_F(WindowTest, ChildWindowsAndDrawers) {
    const auto parent = MakeWindow();
    const auto child = MakeWindow();
    EXPECT_TRUE(parent->ChildWindows().empty());
    EXPECT_TRUE(parent->Drawers().empty());
    EXPECT_TRUE(parent->AttachedSheet().IsNil());
    EXPECT_TRUE(child->ParentWindow().IsNil());
    parent->OrderFront();
    // The second argument 1 places the child above its parent.
    parent->AddChildWindow(child, 1);
    const auto children = parent->ChildWindows();
    ASSERT_EQ(children.size(), 1U);
    // The native objects are compared, since it is the window behind each wrapper that has to be
    // the same.
    EXPECT_EQ(children[0]->id(), child->id());
    EXPECT_EQ(child->ParentWindow()->id(), parent->id());
    parent->RemoveChildWindow(child);
    EXPECT_TRUE(parent->ChildWindows().empty());
    // Makes the same connection from the child's side. The child was removed just before, so the
    // parent found next can come from this call alone, and Nil takes the connection away again.
    child->SetParentWindow(parent);
    EXPECT_EQ(child->ParentWindow()->id(), parent->id());
    child->SetParentWindow(nullptr);
    EXPECT_TRUE(child->ParentWindow().IsNil());
}

// A drawer (its content 100 x 100), not attached.
StrongId WindowTestDrawer() {
    // The caller owns the drawer through the returned StrongId. No window is involved yet; the
    // tests attach it by a raw setParentWindow: so that they can watch what the wrapper makes of
    // it.
    return StrongId::Adopt(Send<id(NSSize, NSUInteger)>(Send<id>(CachedClass<"NSDrawer">(), "alloc"),
                                                        "initWithContentSize:preferredEdge:", NSSize{100, 100},
                                                        NSUInteger{0}));
}

// Gives the native drawers in the order that the window lists them, so that a whole list can be
// compared at once. On the way it checks that each element is exactly a drawer wrapper and not one
// of a base type.
std::vector<id> WindowTestDrawersOf(const Ref<NSWindow>& window) {
    std::vector<id> drawers;
    for (const auto& drawer : window->Drawers()) {
        EXPECT_EQ(testsupport::DynamicType(*drawer), typeid(Cocoa::NSDrawer));
        drawers.push_back(drawer->id());
    }
    return drawers;
}

// GNUstep keeps no list of a window's drawers: each drawer's parent is
// followed, in the order they were attached.
TEST_F(WindowTest, DrawersFollowTheirParentWindow) {
    const auto first = MakeWindow();
    const auto second = MakeWindow();
    const StrongId one = WindowTestDrawer();
    const StrongId two = WindowTestDrawer();
    ASSERT_TRUE(one && two);
    // Attaches through the native setter and not through the wrapper. The window's list has to
    // follow changes that the platform side makes by itself.
    const auto attach = [](const StrongId& drawer, id window) {
        Send<void(id)>(drawer.Get(), "setParentWindow:", window);
    };
    attach(one, first->id());
    attach(two, first->id());
    EXPECT_EQ(WindowTestDrawersOf(first), (std::vector<id>{one.Get(), two.Get()}));
    EXPECT_TRUE(second->Drawers().empty());
    // Attached again, to the same window or to another: once, at the end.
    attach(one, first->id());
    EXPECT_EQ(WindowTestDrawersOf(first), (std::vector<id>{two.Get(), one.Get()}));
    attach(two, second->id());
    // The second drawer has moved to the other window, so it must leave this list as well as
    // appear in the other. The first drawer, which was put at the end just before, stays as the
    // single entry.
    EXPECT_EQ(WindowTestDrawersOf(first), std::vector<id>{one.Get()});
    EXPECT_EQ(WindowTestDrawersOf(second), std::vector<id>{two.Get()});
    attach(one, nullptr);
    EXPECT_TRUE(first->Drawers().empty());
    // A drawer that goes leaves its window's list.
    {
        // The drawer goes when its StrongId is released and the pool has let go of what the sends
        // left in it. The pool is declared first and is therefore destroyed last, so both have
        // happened when the list is read after the block.
        const platform::objc::AutoreleasePool pool;
        const StrongId passing = WindowTestDrawer();
        attach(passing, second->id());
        EXPECT_EQ(second->Drawers().size(), 2U);
    }
    EXPECT_EQ(WindowTestDrawersOf(second), std::vector<id>{two.Get()});
    // Detached because GNUstep's drawer holds its window: as long as the drawer still had a
    // parent, it would keep that window alive.
    attach(two, nullptr);
}

// GNUstep's drawer holds its window: the window goes after its last
// drawer, and a later window at its address starts without drawers (where
// the allocator uses the address again: the sanitizer build's does not).
TEST_F(WindowTest, DrawerListsGoWithTheirObjects) {
    const int windowsBefore = hostedtest::LiveInstances("NSWindow");
    // Kept as a bare address for the comparison in the loop below. The window behind it no longer
    // exists by then, so nothing may be sent to it.
    id gone = nullptr;
    {
        const platform::objc::AutoreleasePool pool;
        const StrongId drawer = WindowTestDrawer();
        // Made with New and not with MakeWindow, since the fixture's list would hold a reference
        // and the window could not go at the end of the block.
        const auto window =
            New<NSWindow>(NSRect{{100, 100}, {200, 100}}, kStandardStyle, NSWindow::NSBackingStoreType{2}, true);
        window->SetIsReleasedWhenClosed(false);
        Send<void(id)>(drawer.Get(), "setParentWindow:", window->id());
        EXPECT_EQ(window->Drawers().size(), 1U);
        gone = window->id();
    }
    // Back at the earlier count, so neither the drawer, the drawer list nor the pool still holds
    // the window.
    EXPECT_EQ(hostedtest::LiveInstances("NSWindow"), windowsBefore);
    // Each later window stays alive in made_, so every round gets a different address and works
    // through the freed blocks. If the old address does not turn up in 20 tries, the loop ends
    // without a check, because the allocator is free not to use it again.
    for (int i = 0; i < 20; ++i) {
        const auto later = MakeWindow();
        if (later->id() == gone) {
            EXPECT_TRUE(later->Drawers().empty());
            break;
        }
    }
}

TEST_F(WindowTest, OrderingLevelsAndKeyStatus) {
    const auto window = MakeWindow();
    EXPECT_FALSE(window->IsVisible());
    window->MakeKeyAndOrderFront();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->CanBecomeKeyWindow());
    // Level 3 is the floating level, above normal windows. It is set back to 0 at once so that the
    // window does not stay above the others while the rest of the test orders it.
    window->SetWindowLevel(3);
    EXPECT_EQ(window->WindowLevel(), 3);
    window->SetWindowLevel(0);
    window->OrderOut();
    EXPECT_FALSE(window->IsVisible());
    window->OrderFrontRegardless();
    EXPECT_TRUE(window->IsVisible());
    window->OrderBack();
    EXPECT_TRUE(window->IsVisible());
    window->OrderOut();
    // The arguments mean above (1) and relative to no particular window (0). The window was
    // ordered out just before, so the call has to bring it back on screen and not just move it.
    window->OrderWindow(1, 0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(window->IsSheet());
}

TEST_F(WindowTest, IsSheetWhileRunningAsASheet) {
    const auto parent = ShownFrameworkWindow();
    const auto sheet = New<framework::Window>(Layout());
    // The wrapper is made before the sheet runs and is asked before, during and after. IsSheet
    // must therefore look at the state of the moment and cannot keep an answer from construction.
    const auto sheetWindow = New<NSWindow>(sheet);
    EXPECT_FALSE(sheetWindow->IsSheet());
    // Looked at from inside the sheet's modal loop (a timer of the
    // framework fires there), then closed.
    bool looked = false;
    // Two flags, so that a failure tells its cause: looked stays false if the timer never found
    // the sheet running, whereas wasSheet alone would be false in that case and also for a wrong
    // answer.
    bool wasSheet = false;
    const auto timer = New<framework::Timer>();
    // The handler takes the locals by reference. That is sound because ShowModalWithin does not
    // return before the sheet is closed, and the timer is switched off afterwards while the locals
    // still exist.
    timer->SetActionHandler([&](framework::Timer& self) {
        // The timer may fire before the sheet is up. It then does nothing and waits for its next
        // turn, which is why it runs in the repeating mode and not once.
        if (!framework::IsSheet(*sheet)) return;
        self.SetMode(framework::Timer::ModeOff);
        wasSheet = sheetWindow->IsSheet();
        looked = true;
        // Closing the sheet ends its modal loop, and with that the ShowModalWithin call below
        // returns. The timer is already off at this point, so the handler does not run again for a
        // closed sheet.
        sheet->Close();
    });
    timer->SetPeriod(10);
    timer->SetMode(framework::Timer::ModeMultiple);
    framework::ShowModalWithin(*sheet, *parent);
    // Off in any case, including one where the sheet ended without the handler having seen it.
    timer->SetMode(framework::Timer::ModeOff);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(wasSheet);
    EXPECT_FALSE(sheetWindow->IsSheet());
}

// --- stored members and fixed answers ---

TEST_F(WindowTest, StoredMembersReadBackWhatWasSet) {
    const auto window = MakeWindow();
    struct Flag {
        const char* name;
        bool (NSWindow::*get)() const;
        void (NSWindow::*set)(bool);
    };
    for (const Flag& f : {Flag{"movable", &NSWindow::IsMovable, &NSWindow::SetIsMovable},
                          Flag{"without login", &NSWindow::CanBecomeVisibleWithoutLogin,
                               &NSWindow::SetCanBecomeVisibleWithoutLogin},
                          Flag{"prevents termination", &NSWindow::PreventsAppTerminationWhenModal,
                               &NSWindow::SetPreventsAppTerminationWhenModal},
                          Flag{"concurrent drawing", &NSWindow::AllowsConcurrentViewDrawing,
                               &NSWindow::SetAllowsConcurrentViewDrawing},
                          Flag{"restorable", &NSWindow::IsRestorable, &NSWindow::SetIsRestorable},
                          Flag{"works when modal", &NSWindow::WorksWhenModal, &NSWindow::SetWorksWhenModal},
                          Flag{"titlebar", &NSWindow::TitlebarAppearsTransparent,
                               &NSWindow::SetTitlebarAppearsTransparent},
                          Flag{"has shadow", &NSWindow::HasShadow, &NSWindow::SetHasShadow},
                          Flag{"can hide", &NSWindow::CanHide, &NSWindow::SetCanHide},
                          Flag{"hides", &NSWindow::HidesOnDeactivate, &NSWindow::SetHidesOnDeactivate},
                          Flag{"excluded", &NSWindow::IsExcludedFromWindowsMenu,
                               &NSWindow::SetIsExcludedFromWindowsMenu},
                          Flag{"one shot", &NSWindow::OneShot, &NSWindow::SetOneShot},
                          Flag{"edited", &NSWindow::DocumentEdited, &NSWindow::SetDocumentEdited},
                          Flag{"mouse moved", &NSWindow::AcceptsMouseMovedEvents,
                               &NSWindow::SetAcceptsMouseMovedEvents},
                          Flag{"ignores mouse", &NSWindow::IgnoresMouseEvents, &NSWindow::SetIgnoresMouseEvents},
                          Flag{"key view loop", &NSWindow::AutorecalculatesKeyViewLoop,
                               &NSWindow::SetAutorecalculatesKeyViewLoop},
                          Flag{"tool tips", &NSWindow::AllowsToolTipsWhenApplicationIsInactive,
                               &NSWindow::SetAllowsToolTipsWhenApplicationIsInactive},
                          Flag{"toolbar button", &NSWindow::ShowsToolbarButton, &NSWindow::SetShowsToolbarButton},
                          Flag{"movable by background", &NSWindow::MovableByBackground,
                               &NSWindow::SetMovableByBackground},
                          Flag{"resize indicator", &NSWindow::ShowsResizeIndicator,
                               &NSWindow::SetShowsResizeIndicator},
                          Flag{"preserves content", &NSWindow::PreservesContentDuringLiveResize,
                               &NSWindow::SetPreservesContentDuringLiveResize},
                          Flag{"autodisplay", &NSWindow::Autodisplay, &NSWindow::SetAutodisplay},
                          Flag{"dynamic depth", &NSWindow::DynamicDepthLimit, &NSWindow::SetDynamicDepthLimit},
                          Flag{"screen profile", &NSWindow::DisplaysWhenScreenProfileChanges,
                               &NSWindow::SetDisplaysWhenScreenProfileChanges}}) {
        SCOPED_TRACE(f.name);
        // With the three values the flag is switched in both directions whatever it was at first:
        // a flag that starts as true changes at false and at the last true, one that starts as
        // false changes at each step.
        for (const bool value : {true, false, true}) {
            ((*window).*f.set)(value);
            EXPECT_EQ(((*window).*f.get)(), value);
        }
    }
    // The loop leaves the edited flag on. It is read here under its second name, cleared under
    // that name and read under the first, which shows that both names stand for one state.
    EXPECT_TRUE(window->IsDocumentEdited());
    window->SetIsDocumentEdited(false);
    EXPECT_FALSE(window->DocumentEdited());

    window->SetSharingType(0);
    EXPECT_EQ(window->SharingType(), 0U);
    window->SetPreferredBackingLocation(1);
    EXPECT_EQ(window->PreferredBackingLocation(), 1U);
    // The preferred location set to 1 does not change this answer, which stays 2.
    EXPECT_EQ(window->BackingLocation(), 2U);
    // Each orientation keeps an attribute of its own. Both are set before either is read, so one
    // shared value would give 11 twice.
    window->AnchorAttribute(0, 5);
    window->AnchorAttribute(1, 11);
    EXPECT_EQ(window->AnchorAttribute(0), 5);
    EXPECT_EQ(window->AnchorAttribute(1), 11);
    // A class is an object in Objective-C, so it can be passed where an id is expected, but C++
    // needs the cast.
    window->SetRestorationClass(reinterpret_cast<id>(CachedClass<"NSObject">()));
    EXPECT_EQ(window->RestorationClass(), reinterpret_cast<id>(CachedClass<"NSObject">()));

    // Colour space: device RGB at first, then what was set.
    EXPECT_EQ(window->ColorSpace()->id(), Cocoa::NSColorspace::DeviceRGBColorSpace()->id());
    const auto gray = Cocoa::NSColorspace::DeviceGrayColorSpace();
    window->SetColorSpace(gray);
    EXPECT_EQ(window->ColorSpace()->id(), gray->id());

    // Represented URL, held by the window.
    const auto url = New<Cocoa::NSURL>(String("file:///tmp/some%20file.txt"));
    window->SetRepresentedURL(url);
    EXPECT_EQ(window->RepresentedURL()->id(), url->id());
    window->SetRepresentedURL(nullptr);
    EXPECT_TRUE(window->RepresentedURL().IsNil());

    // One dock tile per window, the same at every read.
    const auto tile = window->DockTile();
    ASSERT_FALSE(tile.IsNil());
    EXPECT_EQ(window->DockTile()->id(), tile->id());
    // A tile shared by the whole application would pass the check before this one. Asking a second
    // window shows that each has its own.
    EXPECT_NE(MakeWindow()->DockTile()->id(), tile->id());

    // The no-ops answer nothing and raise nothing.
    EXPECT_NO_THROW(window->DisableScreenUpdatesUntilFlush());
    EXPECT_NO_THROW(window->LayoutIfNeeded());
    EXPECT_NO_THROW(window->UpdateConstraintsIfNeeded());
    EXPECT_NO_THROW(window->VisualizeConstraints(nullptr));
    EXPECT_NO_THROW(window->DisableSnapshotRestoration());
    EXPECT_NO_THROW(window->EnableSnapshotRestoration());
}

// --- responders ---

TEST_F(WindowTest, FirstResponderIsTheFieldEditorOfATextField) {
    const auto window = MakeWindow();
    const id content = window->ContentView()->id();
    // Makes a text field at the given height and adds it to the content view, which then holds it.
    // The field is editable so that GNUstep puts a field editor to work when it becomes first
    // responder.
    const auto field = [&](double y) {
        const StrongId made = StrongId::Adopt(Send<id(NSRect)>(Send<id>(CachedClass<"NSTextField">(), "alloc"),
                                                              "initWithFrame:", NSRect{{10, y}, {150, 22}}));
        Send<void(BOOL)>(made.Get(), "setEditable:", YES);
        Send<void(id)>(content, "addSubview:", made.Get());
        return made;
    };
    const StrongId first = field(100);
    const StrongId second = field(60);
    // Links the two fields by hand. The step that follows the first field at the end of the key
    // view part relies on it.
    Send<void(id)>(first.Get(), "setNextKeyView:", second.Get());
    // The window is not key: once it is, GNUstep starts editing its first
    // key view itself, and a field being edited refuses.
    const auto firstView = New<Cocoa::NSView>(first.Get(), false);
    EXPECT_TRUE(window->MakeFirstResponder(firstView));
    const auto responder = window->FirstResponder();
    ASSERT_FALSE(responder.IsNil());
    // The flag false asks for the editor without creating one. It can be found because the field
    // has just become first responder, and it must be the very object that the window names as its
    // first responder: the shared editor, not the field itself.
    const auto editor = window->FieldEditor(false, firstView);
    ASSERT_FALSE(editor.IsNil());
    EXPECT_EQ(responder->id(), editor->id());
    EXPECT_TRUE(Send<BOOL(Class)>(responder->id(), "isKindOfClass:", CachedClass<"NSText">()));
    EXPECT_THROW(window->FieldEditor(true, nullptr), framework::NilObjectException);

    // The key view loop, between two text views (GNUstep's field editor
    // has no key view of its own to move on from).
    const auto textView = [&](double y) {
        const StrongId made = StrongId::Adopt(Send<id(NSRect)>(Send<id>(CachedClass<"NSTextView">(), "alloc"),
                                                              "initWithFrame:", NSRect{{10, y}, {150, 30}}));
        Send<void(id)>(content, "addSubview:", made.Get());
        return made;
    };
    const StrongId upper = textView(20);
    const StrongId lower = textView(130);
    // Only the forward link is set; GNUstep derives the way back from it. The steps then go from
    // the upper view to the lower, back to the upper, to the lower as the one following the upper,
    // and to the upper as the one preceding the lower.
    Send<void(id)>(upper.Get(), "setNextKeyView:", lower.Get());
    EXPECT_TRUE(window->MakeFirstResponder(New<Cocoa::NSView>(upper.Get(), false)));
    window->SelectNextKeyView();
    EXPECT_EQ(window->FirstResponder()->id(), lower.Get());
    window->SelectPreviousKeyView();
    EXPECT_EQ(window->FirstResponder()->id(), upper.Get());
    window->SelectFollowingKeyView(New<Cocoa::NSView>(upper.Get(), false));
    EXPECT_EQ(window->FirstResponder()->id(), lower.Get());
    window->SelectPrecedingKeyView(New<Cocoa::NSView>(lower.Get(), false));
    EXPECT_EQ(window->FirstResponder()->id(), upper.Get());
    window->SelectFollowingKeyView(firstView);
    // The view following the first field is the second field, but a field being edited has the
    // field editor as first responder. The editor's delegate is the field it works for, so that is
    // what gets compared.
    EXPECT_EQ(Send<id>(window->FirstResponder()->id(), "delegate"), second.Get());

    // The window itself as first responder comes back as a plain responder.
    EXPECT_TRUE(window->MakeFirstResponder(window));
    EXPECT_EQ(window->FirstResponder()->id(), window->id());
    // The native object is the window, yet the wrapper is exactly a responder and not a window
    // wrapper. Code that needs the window has to wrap the native object itself.
    EXPECT_EQ(testsupport::DynamicType(*window->FirstResponder()), typeid(Cocoa::NSResponder));
    window->SetInitialFirstResponder(firstView);
    EXPECT_EQ(window->InitialFirstResponder()->id(), first.Get());
    // GNUstep keeps the view when nil is set.
    window->SetInitialFirstResponder(nullptr);
}

// A view that keeps what its window answered as the current event while
// it handled a click, and how many clicks it got.
struct ClickRecord {
    int clicks = 0;
    // Stays 0 when there was no current event. No event has that type, as the native types start
    // at 1.
    uint64_t currentEventType = 0;
    bool currentEventIsTheClick = false;
};
// The methods of the recording class are plain functions without room for state, so they meet the
// tests in this one record. All recording views share it; a test clears it before it posts a click
// and can use one such view at a time.
ClickRecord& WindowClickRecord() {
    static ClickRecord record;
    return record;
}

void RecordingMouseDown(id self, SEL, id event) {
    ClickRecord& record = WindowClickRecord();
    ++record.clicks;
    const auto window = New<NSWindow>(Send<id>(self, "window"), false);
    const auto current = window->CurrentEvent();
    // Compares the objects, not their contents: the current event has to be the one that was
    // handed to this method. A copy or a later event from the queue would not count.
    record.currentEventIsTheClick = !current.IsNil() && current->id() == event;
    record.currentEventType = current.IsNil() ? 0 : Send<NSUInteger>(current->id(), "type");
}

// The first click on a window that is not key reaches the view too.
BOOL RecordingAcceptsFirstMouse(id, SEL, id) { return YES; }

// The static local registers the class on the first call and keeps it for the run. A class name
// can exist once in the runtime, so a second registration under this name has to be avoided.
Class RecordingViewClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSView">(), "HBWindowTestRecordingView");
        builder.AddMethod<&RecordingMouseDown>(platform::objc::Selector("mouseDown:"));
        builder.AddMethod<&RecordingAcceptsFirstMouse>(platform::objc::Selector("acceptsFirstMouse:"));
        return builder.Register();
    }();
    return cls;
}

// A recording view filling the window's content.
StrongId AddRecordingView(const Ref<NSWindow>& window) {
    // The size is that of MakeWindow's default content, so in such a window the view covers the
    // whole of it and the click at the centre reaches the view. A larger window would be covered
    // in part only.
    const StrongId view = StrongId::Adopt(Send<id(NSRect)>(Send<id>(RecordingViewClass(), "alloc"), "initWithFrame:",
                                                          NSRect{{0, 0}, {240, 160}}));
    Send<void(id)>(window->ContentView()->id(), "addSubview:", view.Get());
    return view;
}

// A press and release at the window's centre, posted to the application's
// queue as the window server would deliver them.
void PostClick(const Ref<NSWindow>& window) {
    // Event locations are in window coordinates, so half the content size is used without the
    // frame's origin: for a content of 240 by 160 the click lands at 120, 80.
    const NSRect content = window->ContentRect(window->Frame());
    const NSPoint centre{content.size.width / 2, content.size.height / 2};
    const id app = framework::appkit::SharedApplication();
    // Types 1 and 2 are left mouse down and left mouse up. Both are needed, as code that tracks
    // the mouse after a press waits for the release.
    for (const NSUInteger type : {NSUInteger{1}, NSUInteger{2}}) {
        const id event = Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
            CachedClass<"NSEvent">(),
            "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
            type, centre, NSUInteger{0}, 0.0, static_cast<NSInteger>(window->WindowNumber()), nullptr, NSInteger{0},
            NSInteger{1}, 1.0F);
        // Appended at the end of the queue, so the press stays ahead of its release. The window
        // number in the event is what leads it to the right window.
        Send<void(id, BOOL)>(app, "postEvent:atStart:", event, NO);
    }
}

TEST_F(WindowTest, CurrentEventInsideAViewsMouseDown) {
    const auto window = MakeWindow();
    const StrongId view = AddRecordingView(window);
    window->OrderFront();
    // Must come before the click is posted, because a count left by another test would end the
    // wait below at once.
    WindowClickRecord() = {};
    PostClick(window);
    ASSERT_TRUE(PumpUntil([] { return WindowClickRecord().clicks > 0; }, 30));
    EXPECT_TRUE(WindowClickRecord().currentEventIsTheClick);
    EXPECT_EQ(WindowClickRecord().currentEventType, 1U);  // left mouse down
}

// A modal session runs for one window while the click goes to another. The flag on that other
// window decides: with true the view gets the click, with false the session drops it. Both cases
// have to end by themselves, although a dropped click leaves no trace in the record.
TEST_F(WindowTest, WorksWhenModalDecidesWhetherAClickIsHandled) {
    const id app = framework::appkit::SharedApplication();
    for (const bool works : {true, false}) {
        SCOPED_TRACE(works);
        // Placed at x 500, clear of the other window, whose content runs from x 100 to 340. The
        // modal window therefore does not lie over the spot that is clicked.
        const auto modal = MakeWindow(kStandardStyle, NSRect{{500, 100}, {200, 100}});
        const auto other = MakeWindow();
        const StrongId view = AddRecordingView(other);
        other->OrderFront();
        other->SetWorksWhenModal(works);
        EXPECT_EQ(other->WorksWhenModal(), works);
        const id session = Send<id(id)>(app, "beginModalSessionForWindow:", modal->id());
        WindowClickRecord() = {};
        PostClick(other);
        const auto mode = framework::appkit::ToNSString(std::string_view("NSDefaultRunLoopMode"));
        // Looks at the queue without taking anything: the mask allows any event, there is no date
        // to wait for, and the last argument leaves the event where it is. The session stays the
        // one that consumes the events.
        const auto queueEmpty = [&] {
            return Send<id(NSUInteger, id, id, BOOL)>(app, "nextEventMatchingMask:untilDate:inMode:dequeue:",
                                                      ~NSUInteger{0}, nullptr, mode.Get(), NO) == nullptr;
        };
        // The session takes the posted events, handling or dropping them.
        const bool drained = PumpUntil(
            [&] {
                Send<NSInteger(id)>(app, "runModalSession:", session);
                // The first condition ends the round for a handled click. The second ends it for a
                // refused one, which is seen only by the queue having run empty; without it that
                // case would wait until the deadline.
                return WindowClickRecord().clicks > 0 || queueEmpty();
            },
            30);
        // Ended before the results are checked, so the session is over when the next round or the
        // next test begins.
        Send<void(id)>(app, "endModalSession:", session);
        EXPECT_TRUE(drained);
        EXPECT_EQ(WindowClickRecord().clicks > 0, works);
    }
}

// --- document ---

TEST_F(WindowTest, RepresentedFileAndTitle) {
    testsupport::TempFolder folder;
    const auto window = MakeWindow();
    EXPECT_EQ(window->RepresentedFilename(), "");
    EXPECT_TRUE(window->RepresentedFile().IsNil());
    // The names cover blanks, letters outside ASCII, quotes and a backslash. Each path has to come
    // back byte for byte, both through the file object and as a string, so an escape or an
    // encoding step that is not undone would show.
    for (const std::string name : {"plain.txt", "with blanks in it.txt", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.txt",
                                   "quote's \"and\" back\\slash.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Write(name, "x");
        window->SetRepresentedFile(New<framework::FolderItem>(path));
        const auto file = window->RepresentedFile();
        ASSERT_FALSE(file.IsNil());
        EXPECT_EQ(file->NativePath().ToUTF8(), path);
        EXPECT_EQ(window->RepresentedFilename().ToUTF8(), path);
    }
    window->SetRepresentedFile(nullptr);
    EXPECT_TRUE(window->RepresentedFile().IsNil());
    EXPECT_EQ(window->RepresentedFilename(), "");

    // The title with the file.
    const std::string path = folder.Write("Report.txt", "x");
    window->SetTitleWithRepresentedFile(New<framework::FolderItem>(path));
    // Looks for the file's name within the title and leaves open what else GNUstep puts there.
    EXPECT_NE(window->Title().ToUTF8().find("Report.txt"), std::string::npos);
    EXPECT_EQ(window->RepresentedFilename().ToUTF8(), path);
    window->SetTitleWithRepresentedFile(nullptr);
    // A Nil file changes nothing, so the title from the call before is still there.
    EXPECT_NE(window->Title().ToUTF8().find("Report.txt"), std::string::npos);
    window->SetRepresentedFilename(String(path));
    EXPECT_EQ(window->RepresentedFilename().ToUTF8(), path);

    window->SetTitle("Caf\xC3\xA9 title");
    EXPECT_EQ(window->Title(), "Caf\xC3\xA9 title");
    window->SetMiniwindowTitle("Mini");
    EXPECT_EQ(window->MiniwindowTitle(), "Mini");
    window->MakeKeyAndOrderFront();
    guitest::XClient x;
    // The window must be on screen first, since the property is read from its X window; 0 would
    // mean that there is none.
    const unsigned long xWindow = framework::appkit::XWindowOf(window->id());
    ASSERT_NE(xWindow, 0UL);
    // The title is read through a connection of its own, so it can be seen only after the
    // application has sent its requests. Events are pumped until the text arrives or the time is
    // up.
    EXPECT_TRUE(PumpUntil([&] { return x.Text(xWindow, "_NET_WM_NAME") == "Caf\xC3\xA9 title"; }, 30));
}

TEST_F(WindowTest, WindowControllerAndToolbar) {
    const auto window = MakeWindow();
    const auto none = window->WindowController();
    // Without a controller the answer is a wrapper around nil, not a Nil reference, so the caller
    // may use it without a check. The toolbar and the miniwindow image below answer Nil instead.
    ASSERT_FALSE(none.IsNil());
    EXPECT_EQ(none->id(), nullptr);
    EXPECT_THROW(window->SetWindowController(nullptr), framework::NilObjectException);
    const auto controller = New<Cocoa::NSWindowController>(window);
    window->SetWindowController(controller);
    EXPECT_EQ(window->WindowController()->id(), controller->id());
    EXPECT_TRUE(window->WindowToolbar().IsNil());
    window->SetWindowToolbar(nullptr);
    EXPECT_TRUE(window->WindowToolbar().IsNil());
    window->SetMiniwindowImage(nullptr);
    EXPECT_TRUE(window->MiniwindowImage().IsNil());
}

// --- display ---

// The pixel that the window shows at (x, y) becomes `expected`. Other test
// programs put their windows on the same display, over this one now and
// then: the window is brought to the front again and its exposures served
// until it shows the colour, within a deadline a loaded machine keeps.
bool ShowsPixel(guitest::XClient& x, const Ref<Cocoa::NSWindow>& window, unsigned long xWindow, int px, int py,
                unsigned long expected) {
    // The steps build on each other: the window comes to the front, its contents go to the X
    // window, and the buffered requests go to the server. Only then can the other connection read
    // the pixel. The loop between the tries serves the exposures that a covered window needs to be
    // drawn again.
    return framework::eventloop::RunUntil(
        [&] {
            window->OrderFront();
            window->FlushWindow();
            framework::appkit::FlushDisplay();
            return x.Pixel(xWindow, px, py) == expected;
        },
        30);
}

TEST_F(WindowTest, ContentPixelsAndTheCachedImage) {
    const auto window = MakeWindow(kStandardStyle, NSRect{{120, 120}, {200, 100}});
    const auto red = New<Cocoa::NSColor>(
        Send<id(double, double, double, double)>(CachedClass<"NSColor">(), "colorWithCalibratedRed:green:blue:alpha:",
                                                 1.0, 0.0, 0.0, 1.0),
        false);
    window->SetBackgroundColor(red);
    window->OrderFront();
    window->Display();
    window->FlushWindow();
    framework::appkit::FlushDisplay();
    guitest::XClient x;
    const unsigned long xWindow = framework::appkit::XWindowOf(window->id());
    ASSERT_NE(xWindow, 0UL);
    // The point 100, 50 is the middle of the 200 by 100 content, so it does not matter that X
    // counts from the top and GNUstep from the bottom. The expected number is red, green and blue
    // with eight bits each.
    EXPECT_TRUE(ShowsPixel(x, window, xWindow, 100, 50, 0xFF0000UL));

    // The cached part comes back after other drawing.
    window->CacheImageInRect(NSRect{{0, 0}, {200, 100}});
    const id content = window->ContentView()->id();
    // Paints blue over the whole cached area, outside any display pass. If the cached image were
    // not put back, the pixel would then read 0x0000FF and not red.
    Send<void>(content, "lockFocus");
    Send<void>(Send<id>(CachedClass<"NSColor">(), "blueColor"), "set");
    Send<void(NSRect)>(CachedClass<"NSBezierPath">(), "fillRect:", NSRect{{0, 0}, {200, 100}});
    Send<void>(content, "unlockFocus");
    window->RestoreCachedImage();
    window->FlushWindow();
    framework::appkit::FlushDisplay();
    EXPECT_TRUE(ShowsPixel(x, window, xWindow, 100, 50, 0xFF0000UL));
    window->DiscardCachedImage();

    // Views marked as needing display are drawn by DisplayIfNeeded, not
    // before.
    window->SetBackgroundColor(New<Cocoa::NSColor>(Send<id>(CachedClass<"NSColor">(), "blueColor"), false));
    window->ContentView()->SetNeedsDisplay(true);
    EXPECT_TRUE(window->ViewsNeedDisplay());
    // Draws the marked views and clears their marks, so the window answers false right after. The
    // new blue background has to be visible on screen as well, which the pixel check shows.
    window->DisplayIfNeeded();
    EXPECT_FALSE(window->ViewsNeedDisplay());
    window->FlushWindow();
    framework::appkit::FlushDisplay();
    EXPECT_TRUE(ShowsPixel(x, window, xWindow, 100, 50, 0x0000FFUL));

    // Alpha reaches the window manager's opacity hint.
    window->SetAlphaValue(0.5);
    EXPECT_DOUBLE_EQ(window->AlphaValue(), 0.5);
    framework::appkit::FlushDisplay();
    EXPECT_TRUE(PumpUntil([&] { return !x.Items(xWindow, "_NET_WM_WINDOW_OPACITY").empty(); }, 30));
    const auto opacity = x.Items(xWindow, "_NET_WM_WINDOW_OPACITY");
    ASSERT_FALSE(opacity.empty());
    // The hint is a 32-bit number where 0xFFFFFFFF means opaque, so 0.5 is about 0x7FFFFFFF.
    // Dividing by the maximum gives the alpha back, and the tolerance takes up the rounding.
    EXPECT_NEAR(static_cast<double>(opacity[0]) / 0xFFFFFFFFUL, 0.5, 0.01);
}

// --- page data and printing, read back by poppler's tools and ghostscript ---

// GNUstep's window hands these to its frame view, which covers the window
// in the window's own coordinates: the view's page data comes back.
TEST_F(WindowTest, PageDataIsTheRectangleOfTheWindow) {
    const testsupport::TempFolder folder;
    const auto window = LabelledWindow("Meshdrop window", {300, 200});
    const NSRect rect{{20, 30}, {220, 120}};

    // The label at (40, 50) of the window, 24 high, is at (20, 20) of the
    // page: its text starts at x 20, between 76 and 100 from the page's top.
    const double top = printtest::ExpectPageData(folder, window->DataWithPDF(rect), window->DataWithEPS(rect), 220,
                                                 120, "Meshdrop window", 20.0);
    // In page terms the label ends 20 above the bottom of a page 120 high, so it reaches from 120
    // - 20 - 24 = 76 down to 100, counted from the top. Half a point is allowed at the upper end
    // for rounding in the tools.
    EXPECT_GE(top, 76.0 - 0.5);
    EXPECT_LT(top, 100.0);

    // No page for a rectangle without area, as for the view (GNUstep's
    // window would turn a negative side round).
    for (const NSRect empty : {NSRect{{0, 0}, {0, 40}}, NSRect{{10, 10}, {-5, 20}}, NSRect{{10, 10}, {5, -20}}}) {
        SCOPED_TRACE(std::to_string(empty.size.width) + " x " + std::to_string(empty.size.height));
        EXPECT_TRUE(window->DataWithPDF(empty).IsNil());
        EXPECT_TRUE(window->DataWithEPS(empty).IsNil());
    }
}

TEST_F(WindowTest, PrintSavesTheWindowThroughThePanels) {
    const testsupport::TempFolder folder;
    const auto window = LabelledWindow("Meshdrop printed window", {300, 200});
    // The print call is passed as a function, because the helper has to be at work while the call
    // is running its panels. The file it gives back is then read with the same tools as the page
    // data.
    const std::string pdf = printtest::PrintedPdf(folder, [&] { window->Print(); });
    ASSERT_FALSE(pdf.empty());
    // The whole window fits on one page.
    EXPECT_EQ(printtest::PdfPages(pdf), 1);
    EXPECT_NE(printtest::PdfText(pdf).find("Meshdrop printed window"), std::string::npos);
}

// --- Nil arguments and references ---

TEST_F(WindowTest, NilArgumentsPassNil) {
    const auto window = MakeWindow();
    // GNUstep's list of children refuses nil: its exception comes through.
    EXPECT_THROW(window->AddChildWindow(nullptr, 1), platform::objc::PlatformException);
    EXPECT_NO_THROW(window->RemoveChildWindow(nullptr));
    EXPECT_NO_THROW(window->SetParentWindow(nullptr));
    EXPECT_NO_THROW(window->SelectFollowingKeyView(nullptr));
    EXPECT_NO_THROW(window->SelectPrecedingKeyView(nullptr));
    // GNUstep follows the nil view's window and crashes: nothing to do.
    EXPECT_NO_THROW(window->InvalidateCursorRects(nullptr));
    EXPECT_NO_THROW(window->SetDefaultButtonCell(nullptr));
    EXPECT_TRUE(window->DefaultButtonCell().IsNil());
    EXPECT_NO_THROW(window->SetMiniwindowImage(nullptr));
    EXPECT_NO_THROW(window->SetWindowToolbar(nullptr));
    EXPECT_NO_THROW(window->MakeFirstResponder(nullptr));
    // A screen can be missing in two ways: as a Nil reference, used in the geometry test, and as a
    // wrapper around nil, used here. Both have to be accepted, and the constructor after it takes
    // the Nil reference too.
    EXPECT_NO_THROW(window->ConstrainFrameRect(window->Frame(), New<Cocoa::NSScreen>(nullptr, false)));
    const auto onNilScreen = New<NSWindow>(NSRect{{0, 0}, {50, 50}}, kStandardStyle, 2U, true,
                                           Ref<Cocoa::NSScreen>());
    onNilScreen->SetIsReleasedWhenClosed(false);
    EXPECT_NE(onNilScreen->id(), nullptr);
    // A Nil wrapper raises before anything is sent.
    const Ref<NSWindow> nilWindow;
    EXPECT_THROW(nilWindow->Frame(), framework::NilObjectException);
    EXPECT_THROW(nilWindow->Title(), framework::NilObjectException);
}

// The members that answer quietly on a Nil wrapper, through their
// class-level forms: below its gate each answers its default and sends
// nothing; from its gate on, Nil raises as an instance call does.
TEST_F(WindowTest, GatedMembersAreQuietOnANilWrapperBelowTheirGate) {
    // One shape for all members: the getters' answers widen to a number, and the setters' adapters
    // return 0. The loop can therefore expect 0 below the gate in each row, whether it reads or
    // writes.
    struct Quiet {
        const char* name;
        int gate;  // the minor version (10.x) from which the member works
        std::function<int64_t(const Ref<NSWindow>&)> call;
    };
    // Turns a setter into the common shape, passing true. The parameter type does a second job:
    // these names stand both for an instance member and for a class-level form, and this type
    // picks the class-level one.
    const auto setter = [](void (*set)(const Ref<NSWindow>&, bool)) {
        return [set](const Ref<NSWindow>& w) -> int64_t {
            set(w, true);
            return 0;
        };
    };
    const std::vector<Quiet> quiet = {
        {"Managed", 6, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::Managed(w); }},
        {"SetManaged", 6, setter(&NSWindow::SetManaged)},
        {"Transient", 6, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::Transient(w); }},
        {"SetTransient", 6, setter(&NSWindow::SetTransient)},
        {"Stationary", 6, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::Stationary(w); }},
        {"SetStationary", 6, setter(&NSWindow::SetStationary)},
        {"ParticipatesInCycle", 6, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::ParticipatesInCycle(w); }},
        {"SetParticipatesInCycle", 6, setter(&NSWindow::SetParticipatesInCycle)},
        {"IgnoresCycle", 6, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::IgnoresCycle(w); }},
        {"SetIgnoresCycle", 6, setter(&NSWindow::SetIgnoresCycle)},
        {"FullscreenAllowed", 7, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::FullscreenAllowed(w); }},
        {"SetFullscreenAllowed", 7, setter(&NSWindow::SetFullscreenAllowed)},
        {"FullscreenAllowedAuxiliary", 7,
         [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::FullscreenAllowedAuxiliary(w); }},
        {"SetFullscreenAllowedAuxiliary", 7, setter(&NSWindow::SetFullscreenAllowedAuxiliary)},
        {"IsFullscreen", 7, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::IsFullscreen(w); }},
        {"FullSizeContentView", 10, [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::FullSizeContentView(w); }},
        {"SetFullSizeContentView", 10, setter(&NSWindow::SetFullSizeContentView)},
        {"TitlebarAppearsTransparent", 10,
         [](const Ref<NSWindow>& w) -> int64_t { return NSWindow::TitlebarAppearsTransparent(w); }},
        {"SetTitlebarAppearsTransparent", 10, setter(&NSWindow::SetTitlebarAppearsTransparent)},
        {"WindowTitleVisibility", 10, [](const Ref<NSWindow>& w) { return NSWindow::WindowTitleVisibility(w); }},
        {"SetWindowTitleVisibility", 10,
         [](const Ref<NSWindow>& w) -> int64_t {
             NSWindow::SetWindowTitleVisibility(w, 1);
             return 0;
         }},
    };
    const Ref<NSWindow> nil;
    const auto window = MakeWindow(0x0F);
    // The running version again, however the table ends.
    struct VersionReset {
        // Runs however the test body is left, also through an exception, so the pretended version
        // cannot reach later tests. The explicit call after the loop is still needed, because the
        // rest of this test wants the running version.
        ~VersionReset() { Carbon::testing::ClearSystemVersion(); }
    } reset;
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.name);
        // A row with gate 6 is tried as 10.5 first and as 10.6 further down, the last version
        // without the member and the first one with it.
        Carbon::testing::SetSystemVersion({10, q.gate - 1, 0}, {10, q.gate - 1, 0});
        // Starts at a value that no row answers. If the call raised, the variable would keep -1
        // and the comparison would fail as well.
        int64_t answer = -1;
        EXPECT_NO_THROW(answer = q.call(nil));
        EXPECT_EQ(answer, 0);
        // A window below the gate is left as it was.
        EXPECT_EQ(q.call(window), 0);
        EXPECT_EQ(window->CollectionBehavior(), 0);
        // Raw sends again, since below the gate the wrapper's getters would answer their defaults
        // even if a setter had changed the window.
        EXPECT_EQ(Send<NSUInteger>(window->id(), "styleMask"), 0x0FU);
        EXPECT_EQ(Send<BOOL>(window->id(), "titlebarAppearsTransparent"), NO);
        EXPECT_EQ(Send<NSInteger>(window->id(), "titleVisibility"), 0);
        Carbon::testing::SetSystemVersion({10, q.gate, 0}, {10, q.gate, 0});
        // The same call on the same Nil reference now has to raise, which shows that it was the
        // gate that kept it quiet before.
        EXPECT_THROW(q.call(nil), framework::NilObjectException);
    }
    Carbon::testing::ClearSystemVersion();
    // Open gates: the class-level forms are the instance members.
    NSWindow::SetFullSizeContentView(window, true);
    EXPECT_EQ(window->StyleMask(), 0x800FU);
    EXPECT_TRUE(NSWindow::FullSizeContentView(window));
    NSWindow::SetManaged(window, true);
    EXPECT_EQ(window->CollectionBehavior(), 0x4);
    EXPECT_TRUE(NSWindow::Managed(window));

    // A Nil file sets nothing, whatever the wrapper; a file on Nil raises.
    const testsupport::TempFolder folder;
    const auto file = New<framework::FolderItem>(String(folder.Write("quiet.txt", "x")), framework::PathKind::Native);
    EXPECT_NO_THROW(NSWindow::SetTitleWithRepresentedFile(nil, nullptr));
    // The file decides: with Nil there is nothing to set and the window is not looked at, with a
    // real file the missing window raises.
    EXPECT_THROW(NSWindow::SetTitleWithRepresentedFile(nil, file), framework::NilObjectException);
    NSWindow::SetTitleWithRepresentedFile(window, nullptr);
    EXPECT_EQ(window->RepresentedFilename(), String(""));
    NSWindow::SetTitleWithRepresentedFile(window, file);
    EXPECT_EQ(window->RepresentedFilename(), String(folder / "quiet.txt"));

    // The window answers the animation behaviour: the class keeps YES from
    // its first use on a window, and from then on a Nil wrapper raises on
    // both sides.
    window->SetAnimationBehavior(3);
    EXPECT_EQ(window->AnimationBehavior(), 3);
    EXPECT_THROW(NSWindow::AnimationBehavior(nil), framework::NilObjectException);
    EXPECT_THROW(NSWindow::SetAnimationBehavior(nil, 2), framework::NilObjectException);
}

// Filled by the setter below. The methods given to the test class are plain functions, so what was
// written has to be kept outside them.
NSInteger windowTestAnimationWritten = 0;
// Answers 2, which differs from the wrapper's default of 0. The test can thus tell whether an
// answer came from the window or from the kept NO.
NSInteger WindowTestAnimationBehavior(id, SEL) { return 2; }
void WindowTestSetAnimationBehavior(id, SEL, NSInteger value) { windowTestAnimationWritten = value; }

// A first use of the animation behaviour on a Nil wrapper keeps NO for the
// read side for the whole run, even for windows that answer it; the write
// side keeps its own answer. In a process of its own, where the use is the
// first.
TEST_F(WindowTest, AnimationAnswerKeptFromAFirstUseOnNil) {
    // In this style the test program is started anew for the child, which runs this test alone. A
    // plain fork would take over the answer that an earlier test in this process may have made the
    // class keep.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::objc::ClassBuilder builder(CachedClass<"NSWindow">(), "HBWindowTestAnimated");
            builder.AddMethod<&WindowTestAnimationBehavior>(platform::objc::Selector("animationBehavior"));
            builder.AddMethod<&WindowTestSetAnimationBehavior>(platform::objc::Selector("setAnimationBehavior:"));
            const Class animated = builder.Register();
            bool ok = false;
            try {
                // The first use in the child. It raises for the Nil wrapper, and in doing so fixes
                // the answer for the read side, which the checks on a real window then see.
                NSWindow::AnimationBehavior(Ref<NSWindow>());
            } catch (const framework::NilObjectException&) {
                ok = true;
            }
            const auto window = New<NSWindow>(
                Send<id(NSRect, NSUInteger, NSUInteger, BOOL)>(Send<id>(animated, "alloc"),
                                                               "initWithContentRect:styleMask:backing:defer:",
                                                               NSRect{{0, 0}, {50, 50}}, NSUInteger{0x0F},
                                                               NSUInteger{2}, YES),
                true);
            ok = ok && Send<NSInteger>(window->id(), "animationBehavior") == 2;
            ok = ok && window->AnimationBehavior() == 0 && NSWindow::AnimationBehavior(Ref<NSWindow>()) == 0;
            window->SetAnimationBehavior(3);
            ok = ok && windowTestAnimationWritten == 3;
            hostedtest::EndChild(ok, "animation behaviour " + std::to_string(window->AnimationBehavior()) +
                                         ", written " + std::to_string(windowTestAnimationWritten));
        },
        ::testing::ExitedWithCode(0), "as expected");
}

// Counts references around the life of wrappers. The numbers are compared with a starting value,
// so references that the platform holds on the window do not disturb the test.
TEST_F(WindowTest, OneReferencePerWrapper) {
    const auto window = MakeWindow();
    const NSUInteger held = WindowRetainCount(window->id());
    {
        const auto again = New<NSWindow>(window->id(), false);
        EXPECT_EQ(WindowRetainCount(window->id()), held + 1);
        // Asks for neighbours of the window and drops the answers at the end of the block. If
        // either question left a reference behind on the window, the count after the block would
        // lie above the one at the start.
        const auto children = window->ChildWindows();
        const auto parent = window->ParentWindow();
    }
    EXPECT_EQ(WindowRetainCount(window->id()), held);
    {
        const auto frameworkWindow = ShownFrameworkWindow();
        const NSUInteger before = WindowRetainCount(frameworkWindow->Handle());
        {
            const auto wrapper = New<NSWindow>(frameworkWindow);
            EXPECT_EQ(WindowRetainCount(frameworkWindow->Handle()), before + 1);
        }
        EXPECT_EQ(WindowRetainCount(frameworkWindow->Handle()), before);
        frameworkWindow->Close();
    }
}

// A window that a constructor made is the wrapper's until the wrapper goes:
// closing it (by either member, after asking for a release on close or
// not) releases nothing, and dropping the wrapper then is its one release.
TEST_F(WindowTest, AMadeWindowOutlivesItsCloseUntilTheWrapperGoes) {
    struct Case {
        const char* name;
        std::function<Ref<NSWindow>()> make;
        std::function<void(NSWindow&)> close;
    };
    const NSRect content{{120, 120}, {200, 150}};
    const Case cases[] = {
        {"made, Close", [&] { return New<NSWindow>(content, kStandardStyle, NSWindow::NSBackingStoreType{2}, false); },
         [](NSWindow& w) { w.Close(); }},
        {"made on a screen, PerformClose",
         [&] {
             return New<NSWindow>(content, kStandardStyle, NSWindow::NSBackingStoreType{2}, false,
                                  Cocoa::NSScreen::MainScreen());
         },
         [](NSWindow& w) { w.PerformClose(); }},
        {"made, asked to be released when closed, Close",
         [&] {
             auto window = New<NSWindow>(content, kStandardStyle, NSWindow::NSBackingStoreType{2}, false);
             // Asks for a release on close and gets none: the loop expects false from
             // IsReleasedWhenClosed for this case too. If the request took effect, the close would
             // give up the reference that the wrapper still counts on.
             window->SetIsReleasedWhenClosed(true);
             return window;
         },
         [](NSWindow& w) { w.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One pool per round, so that references which sends have put into it are given up before
        // the next window is made.
        const platform::objc::AutoreleasePool pool;
        Ref<NSWindow> window = c.make();
        ASSERT_NE(window->id(), nullptr);
        EXPECT_FALSE(window->IsReleasedWhenClosed());
        window->OrderFront();
        // Taken after the window is on screen and right before its close, so the comparison covers
        // the close and nothing else.
        const NSUInteger held = WindowRetainCount(window->id());
        c.close(*window);
        EXPECT_FALSE(window->IsVisible());
        EXPECT_EQ(WindowRetainCount(window->id()), held);
        // Still a window to talk to after its close; then the wrapper goes.
        window->SetTitle("closed");
        EXPECT_EQ(window->Title(), String("closed"));
        // Drops the wrapper's reference while the round's pool is still open. This is the one
        // release that the window gets from its wrapper.
        window = nullptr;
    }

    // A window given to a wrapper keeps its giver's flag.
    const platform::objc::AutoreleasePool pool;
    // Kept as a bare id on purpose: the reference from alloc belongs to the giver, and the close
    // at the end gives it back. An owner such as StrongId would release it a second time.
    const id given = Send<id(NSRect, NSUInteger, NSUInteger, BOOL)>(
        Send<id>(CachedClass<"NSWindow">(), "alloc"), "initWithContentRect:styleMask:backing:defer:", content,
        NSUInteger{kStandardStyle}, NSUInteger{2}, NO);
    {
        const auto wrapper = New<NSWindow>(given, false);
        EXPECT_TRUE(wrapper->IsReleasedWhenClosed());  // the platform's default
        wrapper->SetIsReleasedWhenClosed(false);
        EXPECT_FALSE(Send<BOOL>(given, "isReleasedWhenClosed"));
        // Put back to true because the close after this block has to release the giver's
        // reference; with false the window would stay alive.
        wrapper->SetIsReleasedWhenClosed(true);
        EXPECT_TRUE(Send<BOOL>(given, "isReleasedWhenClosed"));
    }
    // Its close gives back the giver's reference.
    Send<void>(given, "close");
}

TEST_F(WindowTest, EmptyDraggedTypesRegisterNone) {
    const auto window = MakeWindow();
    window->RegisterForDraggedTypes({"public.text", "NSFilenamesPboardType"});
    window->UnregisterDraggedTypes();
    // GNUstep's frame view refuses an empty list; the view's completion
    // takes it as no types.
    const StrongId view = StrongId::Adopt(
        Send<id(NSRect)>(Send<id>(CachedClass<"NSView">(), "alloc"), "initWithFrame:", NSRect{{0, 0}, {10, 10}}));
    const StrongId empty = StrongId::Adopt(Send<id>(Send<id>(CachedClass<"NSArray">(), "alloc"), "init"));
    // Tries the empty list on a plain view first. If that raises, the completion is not in place
    // in this process, and the window's member could not pass either, so the test is skipped and
    // not failed.
    try {
        Send<void(id)>(view.Get(), "registerForDraggedTypes:", empty.Get());
    } catch (const std::exception&) {
        GTEST_SKIP() << "needs the view's completion of empty dragged types";
    }
    EXPECT_NO_THROW(window->RegisterForDraggedTypes({}));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
