// Events made with GNUstep's event factories, the screens of the X server,
// dock tiles and table columns, each against GNUstep's own answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../WrapperChecks.h"
#include "HostedControlSupport.h"
#include "bridge/Members.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/images/NSColor.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSControl.h"
#include "cocoa/windows/NSDockTile.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSTableColumn.h"
#include "framework/gui/AppKitSupport.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"
#include "support/RunProgram.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSEvent;
using Cocoa::NSPoint;
using Cocoa::NSRect;
using Cocoa::NSScreen;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Send;
using platform::objc::StrongId;

constexpr NSUInteger kEvtKeyUp = 11;
constexpr NSUInteger kEvtLeftMouseDown = 1;

// Send's signature has to list the argument types in the order of the selector's parts, as it
// decides how they are passed. One text serves as both characters and charactersIgnoringModifiers,
// which is why KeyAndMouseEvents expects the same answer from both getters.
Ref<NSEvent> EvtKey(NSUInteger type, const char* characters, unsigned short keyCode, NSPoint location = {0, 0}) {
    const auto text = platform::objc::MakeString(characters);
    const id event = Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, id, id, BOOL, unsigned short)>(
        CachedClass<"NSEvent">(),
        "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:charactersIgnoringModifiers:"
        "isARepeat:keyCode:",
        type, location, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, text.Get(), text.Get(), NO, keyCode);
    // The factory hands over no reference, so false makes the wrapper take one of its own.
    return New<NSEvent>(event, false);
}

// A left button press with a click count of 1. Window number 0 names no window, so the location
// stays as given and the wrapper's Window holds nil.
Ref<NSEvent> EvtMouse(NSPoint location) {
    const id event = Send<id(NSUInteger, NSPoint, NSUInteger, double, NSInteger, id, NSInteger, NSInteger, float)>(
        CachedClass<"NSEvent">(),
        "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:clickCount:pressure:",
        kEvtLeftMouseDown, location, NSUInteger{0}, 0.0, NSInteger{0}, nullptr, NSInteger{0}, NSInteger{1}, 1.0F);
    return New<NSEvent>(event, false);
}

class NSEventScreenTest : public HostedTest {
protected:
    void SetUp() override {
        // The base fixture goes first, then the shared application is fetched. When the assertion
        // fails, googletest skips the test body, so the tests need not check for an application
        // themselves.
        HostedTest::SetUp();
        ASSERT_FALSE(Cocoa::NSApplication::App().IsNil());
    }
};

TEST_F(NSEventScreenTest, KeyAndMouseEvents) {
    struct Case {
        const char* characters;
        const char* hex;
    };
    // The hex text is the UTF-8 bytes of the characters, two upper-case digits a byte with nothing
    // between them: a is 61, and the two-byte accented e is C3A9. No characters give an empty
    // text.
    for (const Case c : {Case{"a", "61"}, Case{"\xC3\xA9", "C3A9"}, Case{"", ""}}) {
        SCOPED_TRACE(c.hex);
        const auto event = EvtKey(kEvtKeyUp, c.characters, 38);
        EXPECT_EQ(event->Type(), NSEvent::EventType::KeyUp);
        EXPECT_EQ(event->Characters(), c.characters);
        EXPECT_EQ(event->CharactersIgnoringModifiers(), c.characters);
        EXPECT_EQ(event->CharactersHex(), c.hex);
        EXPECT_EQ(event->KeyCode(), 38U);
        EXPECT_FALSE(event->IsARepeat());
        EXPECT_EQ(event->ModifierFlags(), 0U);
    }
    // A mouse event has no characters: GNUstep would raise if asked.
    const auto mouse = EvtMouse({5, 6});
    EXPECT_EQ(mouse->Type(), NSEvent::EventType{static_cast<int64_t>(kEvtLeftMouseDown)});
    EXPECT_EQ(mouse->Characters(), "");
    EXPECT_EQ(mouse->CharactersIgnoringModifiers(), "");
    EXPECT_EQ(mouse->CharactersHex(), "");
    // Unlike the text getters, KeyCode and IsARepeat pass the platform's exception on, so a caller
    // has to look at the event type before asking for them.
    EXPECT_THROW(mouse->KeyCode(), platform::objc::PlatformException);
    EXPECT_THROW(mouse->IsARepeat(), platform::objc::PlatformException);
    EXPECT_EQ(mouse->LocationInWindow().x, 5);
    EXPECT_EQ(mouse->LocationInWindow().y, 6);
    // No window: a wrapper of nil, equal to Nil.
    const auto window = mouse->Window();
    ASSERT_FALSE(window.IsNil());
    EXPECT_EQ(window->id(), nullptr);
    EXPECT_EQ(mouse->WindowNumber(), 0);

    // A wrapper of nil answers zero values.
    const auto none = wrapperchecks::WrapperOfNil<NSEvent>();
    EXPECT_EQ(none->Characters(), "");
    EXPECT_EQ(none->KeyCode(), 0U);
    EXPECT_EQ(none->LocationInWindow().x, 0);
    // The mouse is somewhere on the screen.
    EXPECT_NO_THROW(NSEvent::MouseLocation());
}

TEST_F(NSEventScreenTest, LocationsInAControl) {
    // A control 100 high whose native view sits at the window's origin, so
    // GNUstep converts (10, 30) to (10, 30).
    const auto control = Cocoa::NSControl::Make<Cocoa::NSControl>(0, 0, 50, 100);
    control->SetHeight(100);
    ASSERT_NE(control->id(), nullptr);
    const auto event = EvtMouse({10, 30});
    struct Case {
        const char* name;
        NSPoint got;
        NSPoint expected;
    };
    const Ref<framework::Control> asControl = control;
    // Flipping turns y over in the control's height and leaves x alone: 100 - 30 = 70. The
    // overload that takes a native view flips when a control comes with it, and a nil view gives
    // (0, 0).
    const Case cases[] = {
        {"control, unflipped", event->LocationLocalToNSView(control, false), {10, 30}},
        {"control, flipped", event->LocationLocalToNSView(control, true), {10, 70}},
        {"view, no control", event->LocationLocalToNSView(control->id(), Ref<framework::Control>()), {10, 30}},
        {"view and control", event->LocationLocalToNSView(control->id(), asControl), {10, 70}},
        {"nil view", event->LocationLocalToNSView(nullptr, Ref<framework::Control>()), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.x, c.expected.x);
        EXPECT_EQ(c.got.y, c.expected.y);
    }
    EXPECT_THROW(event->LocationLocalToNSView(Ref<Cocoa::NSControl>(), true), framework::NilObjectException);
}

TEST_F(NSEventScreenTest, DoubleClickIntervalIsTheBackEndsClickTime) {
    const id defaults = Send<id>(CachedClass<"NSUserDefaults">(), "standardUserDefaults");
    const id argumentDomain = framework::appkit::Constant("NSArgumentDomain");
    // Retained because setClickTime removes this domain, and the dictionary has to outlive that to
    // be put back at the end. It is empty when there was no such domain.
    const auto saved = StrongId::Retain(Send<id(id)>(defaults, "volatileDomainForName:", argumentDomain));
    const auto key = platform::objc::MakeString("GSDoubleClickTime");
    // Builds a new argument domain from the saved entries plus the click time, so that other
    // arguments stay in force. A null value takes the key out, even if the saved entries had it.
    // Values in this domain win over the user's stored ones.
    const auto setClickTime = [&](id value) {
        const id domain = Send<id>(CachedClass<"NSMutableDictionary">(), "dictionary");
        if (saved) Send<void(id)>(domain, "addEntriesFromDictionary:", saved.Get());
        if (value != nullptr) {
            Send<void(id, id)>(domain, "setObject:forKey:", value, key.Get());
        } else {
            Send<void(id)>(domain, "removeObjectForKey:", key.Get());
        }
        // The old domain has to go first: setVolatileDomain:forName: raises when a volatile domain
        // of that name exists.
        Send<void(id)>(defaults, "removeVolatileDomainForName:", argumentDomain);
        Send<void(id, id)>(defaults, "setVolatileDomain:forName:", domain, argumentDomain);
    };
    setClickTime(nullptr);
    EXPECT_DOUBLE_EQ(NSEvent::DoubleClickInterval(), 0.3);
    // The setting is in milliseconds and the answer in seconds, so 450 becomes 0.45; with the key
    // absent, the answer above was 0.3.
    setClickTime(platform::objc::MakeString("450").Get());
    EXPECT_DOUBLE_EQ(NSEvent::DoubleClickInterval(), 0.45);
    // Puts the defaults back for the tests that follow in this process. The checks above are
    // EXPECTs, so a wrong interval does not skip this step.
    Send<void(id)>(defaults, "removeVolatileDomainForName:", argumentDomain);
    if (saved) Send<void(id, id)>(defaults, "setVolatileDomain:forName:", saved.Get(), argumentDomain);
}

TEST_F(NSEventScreenTest, ScreensOfTheXServer) {
    const auto main = NSScreen::MainScreen();
    ASSERT_FALSE(main.IsNil());
    const auto screens = NSScreen::Screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(Cocoa::Equals(screens[0], main));
    EXPECT_FALSE(NSScreen::DeepestScreen().IsNil());

    // The frame is the root window's size.
    const auto root = testsupport::RunProgram({"/usr/bin/xwininfo", "-root"});
    // Parses the number that follows a label in xwininfo's output. A missing label gives -1, which
    // no screen size equals, so a failed run shows up as a mismatch below.
    const auto field = [&](const char* name) {
        const auto at = root.out.find(name);
        return at == std::string::npos ? -1.0 : std::stod(root.out.substr(at + std::string(name).size()));
    };
    const NSRect frame = main->Frame();
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_EQ(frame.size.width, field("Width: "));
    EXPECT_EQ(frame.size.height, field("Height: "));
    EXPECT_TRUE(hostedtest::SameRect(main->VisibleFrame(), Send<NSRect>(main->id(), "visibleFrame")));

    // Depths: GNUstep's list, read to its end.
    const auto* raw = Send<const int32_t*>(main->id(), "supportedWindowDepths");
    std::vector<int64_t> expected;
    for (const int32_t* d = raw; d != nullptr && *d != 0; ++d) expected.push_back(*d);
    EXPECT_EQ(main->SupportedWindowDepths(), expected);
    EXPECT_EQ(main->Depth(), Send<int32_t>(main->id(), "depth"));
    // The list ends at the first zero, so the 8 behind it must not appear; a leading zero gives an
    // empty list, as a null pointer does.
    const int32_t twoDepths[] = {24, 32, 0, 8};
    const int32_t leadingZero[] = {0, 24, 0};
    EXPECT_EQ(NSScreen::DepthsOfList(twoDepths), (std::vector<int64_t>{24, 32}));
    EXPECT_TRUE(NSScreen::DepthsOfList(leadingZero).empty());
    EXPECT_TRUE(NSScreen::DepthsOfList(nullptr).empty());

    EXPECT_EQ(main->BackingScaleFactor(), 1.0);
    const auto space = main->ColorSpace();
    ASSERT_FALSE(space.IsNil());
    EXPECT_EQ(space->id(), Send<id>(CachedClass<"NSColorSpace">(), "deviceRGBColorSpace"));
    EXPECT_FALSE(main->DeviceDescription().IsNil());
}

TEST_F(NSEventScreenTest, BackingGeometry) {
    const auto main = NSScreen::MainScreen();
    ASSERT_FALSE(main.IsNil());
    // Its right and top edges are whole numbers, 10.25 + 100.75 = 111 and 20.5 + 50.5 = 71. Inward
    // moves the left and bottom edges to 11 and 21, leaving 100 x 50; outward moves them to 10 and
    // 20, giving 101 x 51.
    const NSRect r{{10.25, 20.5}, {100.75, 50.5}};
    EXPECT_TRUE(hostedtest::SameRect(main->ConvertRectToBacking(r), r));
    EXPECT_TRUE(hostedtest::SameRect(main->ConvertRectFromBacking(r), r));
    // The platform's alignment bits: inward, outward and nearest per edge.
    constexpr uint64_t kAllIn = 0xF, kAllOut = 0xF00, kAllNear = 0xF0000;
    // Within a group of bits the order is min x, min y, max x, max y, width, height; the groups
    // start at bit 0 for inward, 8 for outward and 16 for nearest. So width to nearest is 16 + 4 =
    // 20 and height outward is 8 + 5 = 13. The three masks above cover the four edges and leave
    // out the sizes.
    constexpr uint64_t kMinXOut = 1 << 8, kWidthNear = 1 << 20, kMinYIn = 1 << 1, kHeightOut = 1 << 13;
    struct Case {
        const char* name;
        uint64_t options;
        NSRect expected;
    };
    const Case cases[] = {
        {"inward", kAllIn, {{11, 21}, {100, 50}}},
        {"outward", kAllOut, {{10, 20}, {101, 51}}},
        {"nearest", kAllNear, {{10, 21}, {101, 50}}},
        {"edge and size", kMinXOut | kWidthNear | kMinYIn | kHeightOut, {{10, 21}, {101, 51}}},
        {"nothing asked", 0, r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NSRect got = main->BackingAlignedRect(r, c.options);
        EXPECT_TRUE(hostedtest::SameRect(got, c.expected))
            << got.origin.x << "," << got.origin.y << " " << got.size.width << "x" << got.size.height;
    }
}

TEST_F(NSEventScreenTest, DockTileBadges) {
    const auto tile = New<Cocoa::NSDockTile>();
    wrapperchecks::ExpectSoleReference(New<Cocoa::NSDockTile>(), "a new tile");
    tile->SetBadgeValue(42);
    EXPECT_EQ(tile->BadgeLabel(), "42");
    tile->SetBadgeValue(-7);
    EXPECT_EQ(tile->BadgeLabel(), "-7");
    EXPECT_EQ(tile->BadgeValue(), -7);
    struct Case {
        const char* label;
        int64_t value;
    };
    // The value is read from the label's text and cut toward zero: 12.9 gives 12 and -3.7 gives
    // -3. Text without a number gives 0, and a number too large for int64_t stops at the limit of
    // its sign. The label itself is kept as written.
    for (const Case c : {Case{"12.9", 12}, Case{"-3.7", -3}, Case{"", 0}, Case{"abc", 0},
                         Case{"1e400", std::numeric_limits<int64_t>::max()},
                         Case{"-1e400", std::numeric_limits<int64_t>::min()}}) {
        SCOPED_TRACE(c.label);
        tile->SetBadgeLabel(c.label);
        EXPECT_EQ(tile->BadgeLabel(), c.label);
        EXPECT_EQ(tile->BadgeValue(), c.value);
    }
    tile->SetShowsApplicationBadge(true);
    EXPECT_TRUE(tile->ShowsApplicationBadge());
    tile->SetShowsApplicationBadge(false);
    EXPECT_FALSE(tile->ShowsApplicationBadge());
    EXPECT_NO_THROW(tile->Display());
    EXPECT_EQ(tile->Owner(), nullptr);

    // A wrapper of nil answers nothing and its setters do nothing.
    const auto none = wrapperchecks::WrapperOfNil<Cocoa::NSDockTile>();
    none->SetBadgeValue(5);
    EXPECT_EQ(none->BadgeLabel(), "");
    EXPECT_EQ(none->BadgeValue(), 0);
    EXPECT_FALSE(none->ShowsApplicationBadge());
    EXPECT_EQ(none->ContentView(), nullptr);
    EXPECT_EQ(none->Size().width, 0);
}

TEST_F(NSEventScreenTest, WrappersOfOneTileComeAndGo) {
    const auto view = StrongId::Adopt(Send<id(NSRect)>(Send<id>(CachedClass<"NSView">(), "alloc"), "initWithFrame:",
                                                        NSRect{{0, 0}, {16, 16}}));
    id tileObject = nullptr;
    {
        const auto tile = New<Cocoa::NSDockTile>();
        tile->SetContentView(view.Get());
        tile->SetBadgeLabel("7");
        tileObject = tile->id();
        // The test's own reference, which keeps the tile alive once the wrapper goes at the
        // closing brace. That makes the count 2 while a wrapper exists in the loop and 1 after it.
        Send<id>(tileObject, "retain");
    }
    // Each wrapper takes a reference and gives it back; GNUstep's own
    // release used to free the view and the label at each of them.
    for (int i = 0; i < 3; ++i) {
        const auto again = New<Cocoa::NSDockTile>(tileObject, false);
        EXPECT_EQ(wrapperchecks::RetainCount(tileObject), 2U);
    }
    EXPECT_EQ(wrapperchecks::RetainCount(tileObject), 1U);
    EXPECT_EQ(Send<id>(tileObject, "contentView"), view.Get());
    EXPECT_EQ(wrapperchecks::RetainCount(view.Get()), 2U);
    EXPECT_EQ(platform::objc::StringToUTF8(Send<id>(tileObject, "badgeLabel")), "7");
    Send<void>(tileObject, "release");
    // The tile's end gives the view back.
    EXPECT_EQ(wrapperchecks::RetainCount(view.Get()), 1U);

    // The application's one tile lives on however many wrappers go.
    const auto app = Cocoa::NSApplication::App();
    const id appTile = app->DockTile()->id();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(app->DockTile()->id(), appTile);
    EXPECT_EQ(app->DockTile()->Owner(), app->id());
}

// A column whose header cell is nil, as a subclass may have it.
id ColNoHeaderCell(id, SEL) { return nullptr; }

TEST_F(NSEventScreenTest, TableColumnsAndHeaderViews) {
    const auto column = New<Cocoa::NSTableColumn>(framework::String("HBColumn"));
    EXPECT_EQ(platform::objc::StringToUTF8(Send<id>(column->id(), "identifier")), "HBColumn");
    wrapperchecks::ExpectSoleReference(New<Cocoa::NSTableColumn>(framework::String("HBOther")), "a new column");
    wrapperchecks::ExpectSoleReference(New<Cocoa::NSTableHeaderView>(), "a new header view");

    column->SetWidth(100.1);
    // The width is stored as a float, so 100.1 comes back as the nearest float widened to double,
    // and a comparison with the double 100.1 would fail.
    EXPECT_EQ(column->Width(), static_cast<double>(100.1F));
    EXPECT_EQ(column->Width(), Send<double>(column->id(), "width"));
    column->SetTitle("Name \xC3\xA9");
    EXPECT_EQ(platform::objc::StringToUTF8(Send<id>(Send<id>(column->id(), "headerCell"), "stringValue")),
              "Name \xC3\xA9");

    // A class name can be registered once in a process, so the class is made on the first run and
    // kept in a static for repeated runs.
    static Class withoutHeader = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSTableColumn">(), "HBColumnWithoutHeaderCell");
        builder.AddMethod<&ColNoHeaderCell>(platform::objc::Selector("headerCell"));
        return builder.Register();
    }();
    ASSERT_NE(withoutHeader, nullptr);
    const auto bare = New<Cocoa::NSTableColumn>(
        Send<id(id)>(Send<id>(withoutHeader, "alloc"), "initWithIdentifier:", platform::objc::MakeString("x").Get()),
        true);
    // The title belongs in the header cell's text. With no cell to write to, the call has to
    // return without raising.
    EXPECT_NO_THROW(bare->SetTitle("ignored"));
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
