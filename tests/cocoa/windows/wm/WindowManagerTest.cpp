// The window wrapper under a window manager (openbox, EWMH) on a display of
// its own: what reaches the window manager and what comes back, read
// through the suite's X client. Every wait is on the X property or the
// window's answer, with a generous deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../HostedControlSupport.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/text/NSAttributedString.h"
#include "cocoa/text/NSString.h"
#include "cocoa/windows/NSApplication.h"
#include "cocoa/windows/NSScreen.h"
#include "cocoa/windows/NSView.h"
#include "cocoa/windows/NSWindow.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/XClient.h"
#include "framework/system/MainThread.h"
#include "platform/objc/Strings.h"
#include "support/XPointer.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using Cocoa::NSPoint;
using Cocoa::NSRect;
using Cocoa::NSView;
using Cocoa::NSWindow;
using framework::New;
using framework::Ref;
using hostedtest::HostedTest;
using platform::objc::NSInteger;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;

constexpr double kDeadline = 60;
constexpr uint32_t kStandard = 0x0F;

bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A busy thread per core while it lives: the window manager, the X server
// and this program then take their turns late, as on a loaded machine.
class BusyCores {
public:
    BusyCores() {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class WindowManagerTest : public HostedTest {
protected:
    void SetUp() override {
        HostedTest::SetUp();
        // As a program has before it takes events: GNUstep's application
        // knows its key window, where key events go, only once launched.
        static const bool launched = [] {
            Send<void>(framework::appkit::SharedApplication(), "finishLaunching");
            return true;
        }();
        (void)launched;
    }
    void TearDown() override {
        for (const auto& window : made_) window->OrderOut();
        made_.clear();
        HostedTest::TearDown();
    }

    // A window of this test, shown, and its X window once the window
    // manager has framed it.
    // `deferred`: GNUstep makes the X window when it is first ordered in.
    Ref<NSWindow> Shown(NSRect content = {{200, 300}, {300, 200}}, uint32_t style = kStandard,
                        NSWindow::NSWindowLevel level = 0, bool deferred = false) {
        auto window = New<NSWindow>(content, style, NSWindow::NSBackingStoreType{2}, deferred);
        window->SetIsReleasedWhenClosed(false);
        if (level != 0) window->SetWindowLevel(level);
        made_.push_back(window);
        window->OrderFront();
        const unsigned long xWindow = XOf(window);
        if (Managed()) {
            EXPECT_TRUE(PumpUntil([&] { return x_.Items(xWindow, "_NET_FRAME_EXTENTS").size() == 4; }, kDeadline));
        } else {
            EXPECT_TRUE(PumpUntil([&] { return window->IsVisible(); }, kDeadline));
        }
        return window;
    }

    // Whether a window manager runs on the display.
    bool Managed() { return !x_.Items(0, "_NET_SUPPORTING_WM_CHECK").empty(); }

    // The window manager's active window; 0 for none.
    unsigned long ActiveWindow() {
        const auto active = x_.Items(0, "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0UL : active[0];
    }

    // Whether the window is key, and has the window manager's activation
    // and the X focus.
    bool HasTheKeyboard(const Ref<NSWindow>& window) {
        return window->IsKeyWindow() && ActiveWindow() == XOf(window) && x_.Focus() == XOf(window);
    }

    // Makes the window key and waits until it has the keyboard. openbox
    // can hand the activation back to a window of an earlier test, which
    // GNUstep orders out without unmanaging it: the window asks again while
    // it waits (as a user would click it again).
    void TakeTheKeyboard(const Ref<NSWindow>& window) {
        window->MakeKeyAndOrderFront();
        auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (HasTheKeyboard(window)) return true;
                if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                    window->MakeKeyAndOrderFront();
                    asked = std::chrono::steady_clock::now();
                }
                return false;
            },
            kDeadline))
            << "active window " << ActiveWindow() << ", focus " << x_.Focus() << ", this one " << XOf(window);
    }

    // A view in full-screen mode on the main screen, left through the
    // platform's exit message: its borderless window covers the screen (in
    // the window manager's full-screen state, when one runs), and the view
    // comes back to its window, superview, place among its siblings, frame,
    // resizing and first responder. `asContent`: the view is the window's
    // content view.
    void FullScreenRoundTrip(bool asContent);

    static unsigned long XOf(const Ref<NSWindow>& window) { return framework::appkit::XWindowOf(window->id()); }

    // Position of a window's stacking entry, bottom first; -1 when absent.
    long StackingIndex(const Ref<NSWindow>& window) {
        const auto stacking = x_.Items(0, "_NET_CLIENT_LIST_STACKING");
        const auto found = std::find(stacking.begin(), stacking.end(), XOf(window));
        return found == stacking.end() ? -1 : found - stacking.begin();
    }

    guitest::XClient x_;
    std::vector<Ref<NSWindow>> made_;
};

TEST_F(WindowManagerTest, FrameContentAndMoves) {
    const auto window = Shown();
    const unsigned long xWindow = XOf(window);
    const auto extents = x_.Items(xWindow, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    ASSERT_EQ(extents.size(), 4U);
    EXPECT_GT(extents[2], 0UL) << "a title bar";
    // The X window is the content area: GNUstep leaves the decorations to
    // the window manager.
    const NSRect content = window->ContentRect(window->Frame());
    const auto place = x_.PlaceOf(xWindow);
    EXPECT_EQ(place.width, static_cast<int>(content.size.width));
    EXPECT_EQ(place.height, static_cast<int>(content.size.height));

    // Moves of the wrapper reach the screen: GNUstep's frame is the window
    // manager's, the content lies inside its border.
    const int border = static_cast<int>(extents[0]);
    window->FrameOrigin(NSPoint{150, 400});
    EXPECT_TRUE(PumpUntil([&] { return x_.PlaceOf(xWindow).x == 150 + border; }, kDeadline)) << x_.PlaceOf(xWindow).x;
    window->Frame(true, NSRect{{260, 380}, window->Frame().size});
    EXPECT_TRUE(PumpUntil([&] { return x_.PlaceOf(xWindow).x == 260 + border; }, kDeadline)) << x_.PlaceOf(xWindow).x;
    window->Frame(true, false, NSRect{{280, 380}, window->Frame().size});
    EXPECT_TRUE(PumpUntil([&] { return x_.PlaceOf(xWindow).x == 280 + border; }, kDeadline)) << x_.PlaceOf(xWindow).x;
    window->Center();
    EXPECT_TRUE(PumpUntil(
        [&] {
            const auto p = x_.PlaceOf(xWindow);
            return std::abs(p.x + p.width / 2 - 640) <= 2 + static_cast<int>(extents[0] + extents[1]);
        },
        kDeadline))
        << x_.PlaceOf(xWindow).x;

    // A move by the window manager reaches Frame.
    const double before = window->Frame().origin.x;
    x_.Message(xWindow, "_NET_MOVERESIZE_WINDOW",
               {(1L << 8) | (1L << 9) | 1L, 400, 200, 0, 0});  // x and y given, gravity NorthWest
    EXPECT_TRUE(PumpUntil([&] { return window->Frame().origin.x != before; }, kDeadline));
    EXPECT_TRUE(PumpUntil([&] { return x_.PlaceOf(xWindow).x == 400 + static_cast<int>(extents[0]); }, kDeadline))
        << x_.PlaceOf(xWindow).x;
}

TEST_F(WindowManagerTest, KeyWindowAndMiniaturize) {
    const auto window = Shown();
    const unsigned long xWindow = XOf(window);
    TakeTheKeyboard(window);

    // WM_STATE: 1 normal, 3 iconic; GNUstep withdraws a miniaturized window
    // instead of iconifying it (the property goes, or reads 0).
    EXPECT_TRUE(PumpUntil([&] {
        const auto state = x_.Items(xWindow, "WM_STATE");
        return !state.empty() && state[0] == 1;
    }, kDeadline));
    window->Miniaturize();
    EXPECT_TRUE(window->IsMiniaturized());
    EXPECT_TRUE(PumpUntil([&] {
        const auto state = x_.Items(xWindow, "WM_STATE");
        return state.empty() || state[0] != 1;
    }, kDeadline));
    window->Deminiaturize();
    EXPECT_FALSE(window->IsMiniaturized());
    EXPECT_TRUE(PumpUntil([&] {
        const auto state = x_.Items(xWindow, "WM_STATE");
        return !state.empty() && state[0] == 1;
    }, kDeadline));
}

// The X focus goes by the time of each request, as ICCCM has it: the X
// server ignores, without an error, a request older than the focus's last
// change. A window that the program makes key gets the focus though
// GNUstep read, just before, a window manager's message older than that
// change (a WM_TAKE_FOCUS that came late, under load, gave its time to the
// request of a view's full-screen window, whose focus then stayed on the
// window the view left). A WM_TAKE_FOCUS for another window, older than
// the program's request, leaves the key window where it is; a later one (a
// click on the other window's frame) moves it.
TEST_F(WindowManagerTest, FocusRequestsGoByTheirTime) {
    ASSERT_TRUE(Managed());
    const auto marker = Shown(NSRect{{20, 20}, {120, 80}});
    const auto first = Shown();
    const auto second = Shown(NSRect{{600, 300}, {300, 200}});
    TakeTheKeyboard(first);

    // Another client's focus change, then an offer to the key window of a
    // moment before it, read right before the program's choice.
    const unsigned long changed = x_.ServerTime();
    x_.SetFocus(XOf(first), changed);
    x_.OfferFocus(XOf(first), changed - 1);
    Pump(0.05);
    second->MakeKeyWindow();
    EXPECT_TRUE(PumpUntil([&] { return HasTheKeyboard(second); }, kDeadline))
        << "active " << ActiveWindow() << ", focus " << x_.Focus() << ", key window " << XOf(second);

    // An offer older than that request; the marker's close request, sent
    // after it, comes through GNUstep's queue after it.
    x_.OfferFocus(XOf(first), changed);
    x_.RequestClose(XOf(marker));
    EXPECT_TRUE(PumpUntil([&] { return !marker->IsVisible(); }, kDeadline));
    EXPECT_TRUE(HasTheKeyboard(second)) << "key " << first->IsKeyWindow() << second->IsKeyWindow() << ", focus "
                                        << x_.Focus() << ", key window " << XOf(second);

    // A later offer.
    x_.OfferFocus(XOf(first), x_.ServerTime());
    EXPECT_TRUE(PumpUntil([&] { return HasTheKeyboard(first); }, kDeadline))
        << "active " << ActiveWindow() << ", focus " << x_.Focus() << ", key window " << XOf(first);
}

// Full screen as the window manager shows it: the window covers the screen
// while IsFullscreen reads True and the window manager's state holds it, or
// it does not enter at all. The platform's floating level (3) is GNUstep's
// submenu level, which typed the window as a menu: openbox refused it full
// screen. A window of a fixed size was given the state but kept its size.
TEST_F(WindowManagerTest, FullScreenThroughTheWindowManager) {
    constexpr uint32_t kFixedSize = 0x07;  // titled, closable, miniaturizable: not resizable
    struct Case {
        const char* what;
        uint32_t style;
        NSWindow::NSWindowLevel level;
        enum { kBeforeShown, kOnceShown, kDeferred } levelSet;
        bool enters;
        Cocoa::NSSize maxSize{};  // none when empty
    };
    const Case cases[] = {
        {"resizable", kStandard, 0, Case::kBeforeShown, true},
        {"floating", kStandard, 3, Case::kBeforeShown, true},
        {"floating once shown", kStandard, 3, Case::kOnceShown, true},
        {"floating, its X window made when shown", kStandard, 3, Case::kDeferred, true},
        {"fixed size", kFixedSize, 0, Case::kBeforeShown, false},
        {"resizable up to 400 x 300", kStandard, 0, Case::kBeforeShown, false, {400, 300}},
    };
    const std::string fullScreen = "_NET_WM_STATE_FULLSCREEN";
    for (const Case& c : cases) {
        const auto window = Shown(NSRect{{0, 0}, {200, 150}}, c.style, c.levelSet == Case::kOnceShown ? 0 : c.level,
                                  c.levelSet == Case::kDeferred);
        const unsigned long xWindow = XOf(window);
        if (c.levelSet == Case::kOnceShown) window->SetWindowLevel(c.level);
        if (c.maxSize.width > 0) window->SetContentMaxSize(c.maxSize);
        window->SetFullscreenAllowed(true);
        const auto typeAndAbove = [&] {
            return x_.AtomNames(xWindow, "_NET_WM_WINDOW_TYPE") ==
                       std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"} &&
                   Holds(x_.AtomNames(xWindow, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE") == (c.level > 0);
        };
        // A floating window is a normal one kept above.
        EXPECT_TRUE(PumpUntil(typeAndAbove, kDeadline))
            << c.what << ": " << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_WINDOW_TYPE")) << " "
            << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_STATE"));
        const auto before = x_.PlaceOf(xWindow);
        const auto covers = [&] {
            const auto p = x_.PlaceOf(xWindow);
            return p.x == 0 && p.y == 0 && p.width == 1280 && p.height == 1024;
        };
        const auto placed = [&] {
            const auto p = x_.PlaceOf(xWindow);
            return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
                   std::to_string(p.height);
        };
        EXPECT_FALSE(window->IsFullscreen()) << c.what;
        window->ToggleFullScreen();
        if (c.enters) {
            EXPECT_TRUE(PumpUntil([&] { return Holds(x_.AtomNames(xWindow, "_NET_WM_STATE"), fullScreen); },
                                  kDeadline))
                << c.what;
            EXPECT_TRUE(PumpUntil([&] { return window->IsFullscreen(); }, kDeadline)) << c.what;
            EXPECT_TRUE(PumpUntil(covers, kDeadline)) << c.what << ": " << placed();
            EXPECT_NE(window->StyleMask() & NSWindow::kFullScreen, 0U) << c.what;
            window->ToggleFullScreen();
        } else {
            // Nothing to wait for but the window manager's time to act.
            Pump(1.0);
        }
        EXPECT_TRUE(PumpUntil([&] { return !Holds(x_.AtomNames(xWindow, "_NET_WM_STATE"), fullScreen); }, kDeadline))
            << c.what;
        EXPECT_TRUE(PumpUntil([&] { return !window->IsFullscreen(); }, kDeadline)) << c.what;
        EXPECT_TRUE(PumpUntil(
            [&] {
                const auto p = x_.PlaceOf(xWindow);
                return p.width == before.width && p.height == before.height;
            },
            kDeadline))
            << c.what << ": " << placed();
        EXPECT_EQ(window->StyleMask(), c.style) << c.what;
        window->SetWindowLevel(0);
        window->OrderOut();
    }
}

// GNUstep's own menus live at the floating level too: they stay menus.
TEST_F(WindowManagerTest, GNUstepMenusAtTheFloatingLevelStayMenus) {
    const ::id menu = Send<::id(::id)>(Send<::id>(CachedClass<"NSMenu">(), "alloc"), "initWithTitle:",
                                       platform::objc::MakeString("HB Menu").Get());
    Send<::id(::id, SEL, ::id)>(menu, "addItemWithTitle:action:keyEquivalent:",
                                platform::objc::MakeString("HB Item").Get(), nullptr,
                                platform::objc::MakeString("").Get());
    Send<void>(menu, "display");
    const ::id panel = Send<::id>(menu, "window");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Send<NSInteger>(panel, "level"), 3);
    EXPECT_TRUE(PumpUntil([&] { return Send<BOOL>(panel, "isVisible") != NO; }, kDeadline));
    const unsigned long xPanel = framework::appkit::XWindowOf(panel);
    EXPECT_EQ(x_.AtomNames(xPanel, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_MENU"});
    Send<void>(menu, "close");
    Send<void>(menu, "release");
}

TEST_F(WindowManagerTest, OrderingInTheStackingList) {
    const auto lower = Shown(NSRect{{100, 100}, {200, 150}});
    const auto upper = Shown(NSRect{{150, 150}, {200, 150}});
    // Raised through activation: openbox may let a plain raise of a window
    // that is not active wait behind the active one.
    upper->MakeKeyAndOrderFront();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(upper) > StackingIndex(lower) && StackingIndex(lower) >= 0; },
                          kDeadline));
    lower->MakeKeyAndOrderFront();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(lower) > StackingIndex(upper); }, kDeadline));
    upper->OrderBack();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(lower) > StackingIndex(upper); }, kDeadline));
    // This application's windows front to back.
    const auto numbers = NSWindow::WindowNumbers(0);
    const auto at = [&](const Ref<NSWindow>& w) {
        return std::find(numbers.begin(), numbers.end(), w->WindowNumber()) - numbers.begin();
    };
    EXPECT_LT(at(lower), at(upper));

    // The level orders the window among this application's windows (the
    // window manager's states follow it: see the spaces and levels test).
    upper->SetWindowLevel(3);
    EXPECT_EQ(upper->WindowLevel(), 3);
    upper->SetWindowLevel(0);

    upper->OrderOut();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(upper) == -1; }, kDeadline));
}

TEST_F(WindowManagerTest, ActiveSpaceFollowsTheDesktop) {
    const auto window = Shown();
    const unsigned long xWindow = XOf(window);
    EXPECT_TRUE(PumpUntil([&] { return !x_.Items(xWindow, "_NET_WM_DESKTOP").empty(); }, kDeadline));
    EXPECT_TRUE(window->IsOnActiveSpace());
    const unsigned long desktop = x_.Items(xWindow, "_NET_WM_DESKTOP")[0];
    const long other = desktop == 0 ? 1 : 0;
    x_.Message(x_.Root(), "_NET_CURRENT_DESKTOP", {other, 0, 0, 0, 0});
    EXPECT_TRUE(PumpUntil([&] { return !window->IsOnActiveSpace(); }, kDeadline));
    x_.Message(x_.Root(), "_NET_CURRENT_DESKTOP", {static_cast<long>(desktop), 0, 0, 0, 0});
    EXPECT_TRUE(PumpUntil([&] { return window->IsOnActiveSpace(); }, kDeadline));
}

// What goes wrong when the page and document members are sent outside a
// running print operation: empty when each raises what GNUstep's
// beginDocument raises without an operation, or nothing where it should.
// `made`: a print operation was made but not run.
std::vector<std::string> PageMemberFaults(const Ref<NSView>& view, bool made) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* reason;  // nullptr: nothing raised
    };
    const Case cases[] = {
        // GNUstep's own beginDocument does nothing harmful once an
        // operation is current.
        {"BeginDocument", [&] { view->BeginDocument(); },
         made ? nullptr : "beginDocument called without a current print op"},
        {"BeginPageInRectAtPlacement", [&] { view->BeginPageInRectAtPlacement({{0, 0}, {100, 80}}, {0, 0}); },
         "beginPageInRect:atPlacement: called without a current print op"},
        {"EndPage", [&] { view->EndPage(); }, "endPage called without a current print op"},
        {"EndDocument", [&] { view->EndDocument(); }, nullptr},
    };
    std::vector<std::string> faults;
    for (const Case& c : cases) {
        try {
            c.call();
            if (c.reason != nullptr) faults.push_back(std::string(c.what) + " raised nothing");
        } catch (const platform::objc::PlatformException& e) {
            if (c.reason == nullptr || e.Name() != "NSInternalInconsistencyException" || e.Reason() != c.reason) {
                faults.push_back(std::string(c.what) + " raised " + e.Message());
            }
        }
    }
    return faults;
}

TEST_F(WindowManagerTest, PageMembersWithoutAPrintJob) {
    const auto window = Shown();
    window->SetTitle("HB Pages");
    const auto view = New<NSView>(NSRect{{0, 0}, {100, 80}});
    window->SetContentView(view);
    // GNUstep follows the missing print operation of the page members: they
    // raise as beginDocument does, and the process lives on.
    ASSERT_EQ(Send<::id>(CachedClass<"NSPrintOperation">(), "currentOperation"), nullptr);
    EXPECT_EQ(PageMemberFaults(view, false), std::vector<std::string>{});

    // An operation made but never run is current, without its printing
    // context: GNUstep's page members ended the process (SIGSEGV). In a
    // process of its own, which the operation left current does not outlive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ::id operation =
                Send<::id(::id)>(CachedClass<"NSPrintOperation">(), "printOperationWithView:", view->id());
            std::vector<std::string> faults = PageMemberFaults(view, true);
            if (operation == nullptr ||
                Send<::id>(CachedClass<"NSPrintOperation">(), "currentOperation") != operation) {
                faults.push_back("the operation made is not the current one");
            }
            for (const auto& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
            std::fprintf(stderr, faults.empty() ? "as expected\n" : "unexpected\n");
            std::fflush(stderr);
            std::_Exit(faults.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "as expected");

    // The texts of a page are there without a print job too.
    const auto header = view->PageHeader();
    ASSERT_FALSE(header.IsNil());
    EXPECT_NE(header->id(), nullptr);
    const auto title = view->PrintJobTitle();
    ASSERT_FALSE(title.IsNil());
    ASSERT_NE(title->id(), nullptr);
    EXPECT_EQ(title->StringValue(), "HB Pages");
}

TEST_F(WindowManagerTest, TheWindowsMenuWithNil) {
    const auto app = Cocoa::NSApplication::App();
    const auto window = Shown();
    const auto menu = Cocoa::NSMenu::Create("Windows");
    app->SetWindowsMenu(menu);
    app->AddWindowsItem(window, "HB Listed", false);
    const auto items = [&] { return Send<NSInteger>(menu->id(), "numberOfItems"); };
    const NSInteger before = items();
    ASSERT_GT(before, 0);
    // A Nil window is sent as nil and raises nothing; the menu stays.
    const Ref<NSWindow> nil;
    const std::pair<const char*, std::function<void()>> quiet[] = {
        {"AddWindowsItem(Nil)", [&] { app->AddWindowsItem(nil, "nothing", false); }},
        {"AddWindowsItem(nil pointer)", [&] { app->AddWindowsItem(static_cast<::id>(nullptr), "nothing", true); }},
        {"ChangeWindowsItem(Nil)", [&] { app->ChangeWindowsItem(nil, "nothing", false); }},
        {"RemoveWindowsItem(Nil)", [&] { app->RemoveWindowsItem(nil); }},
    };
    for (const auto& [what, call] : quiet) {
        EXPECT_NO_THROW(call()) << what;
        EXPECT_EQ(items(), before) << what;
    }
    EXPECT_THROW(app->UpdateWindowsItem(nil), framework::NilObjectException);
    app->RemoveWindowsItem(window);
    EXPECT_EQ(items(), before - 1);
    app->SetWindowsMenu(nullptr);
}

TEST_F(WindowManagerTest, SpacesCycleAndLevelsReachTheWindowManager) {
    const auto window = Shown();
    const unsigned long xWindow = XOf(window);
    constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
    const std::string above = "_NET_WM_STATE_ABOVE", below = "_NET_WM_STATE_BELOW",
                      skipTaskbar = "_NET_WM_STATE_SKIP_TASKBAR", skipPager = "_NET_WM_STATE_SKIP_PAGER";
    const std::vector<std::string> told = {above, below, skipTaskbar, skipPager};
    ASSERT_TRUE(PumpUntil([&] { return !x_.Items(xWindow, "_NET_WM_DESKTOP").empty(); }, kDeadline));
    const unsigned long home = x_.Items(xWindow, "_NET_WM_DESKTOP")[0];
    struct Case {
        const char* what;
        NSWindow::NSWindowLevel level;
        int64_t behavior;
        std::vector<std::string> present, absent;
        bool allDesktops;
    };
    // Levels: GNUstep's floating (3) and modal panel (8) levels, one below
    // normal; 3 has skip states of GNUstep's own.
    const Case cases[] = {
        {"joins all spaces", 0, 0x1, {}, told, true},
        {"transient", 0, 0x8, {skipPager}, {skipTaskbar, above, below}, false},
        {"stationary", 0, 0x10, {skipPager}, {skipTaskbar, above, below}, false},
        {"ignores the cycle", 0, 0x40, {skipTaskbar}, {skipPager, above, below}, false},
        {"managed, full screen allowed", 0, 0x4 | 0x80 | 0x100, {}, told, false},
        {"level 3", 3, 0, {above}, {below}, false},
        {"level 8", 8, 0, {above}, {below, skipTaskbar, skipPager}, false},
        {"level -1", -1, 0, {below}, {above, skipTaskbar, skipPager}, false},
        {"level 3, in the cycle", 3, 0x20, {above}, {below, skipTaskbar}, false},
        {"level 8, all spaces, out of the cycle", 8, 0x1 | 0x40, {above, skipTaskbar}, {below, skipPager}, true},
    };
    const auto shows = [&](const Case& c) {
        const auto state = x_.AtomNames(xWindow, "_NET_WM_STATE");
        const auto desktop = x_.Items(xWindow, "_NET_WM_DESKTOP");
        return std::all_of(c.present.begin(), c.present.end(), [&](const auto& s) { return Holds(state, s); }) &&
               std::none_of(c.absent.begin(), c.absent.end(), [&](const auto& s) { return Holds(state, s); }) &&
               !desktop.empty() && (desktop[0] == kAllDesktops) == c.allDesktops;
    };
    const Case normal{"normal", 0, 0, {}, told, false};
    for (const Case& c : cases) {
        window->SetWindowLevel(c.level);
        window->SetCollectionBehavior(c.behavior);
        EXPECT_EQ(window->CollectionBehavior(), c.behavior) << c.what;
        EXPECT_EQ(window->WindowLevel(), c.level) << c.what;
        EXPECT_TRUE(PumpUntil([&] { return shows(c); }, kDeadline))
            << c.what << ": " << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_STATE")) << " "
            << testing::PrintToString(x_.Items(xWindow, "_NET_WM_DESKTOP"));
        // On all desktops is on the one shown too.
        if (c.allDesktops) {
            EXPECT_TRUE(window->IsOnActiveSpace()) << c.what;
        }
        // Back to normal, everything told is taken back.
        window->SetCollectionBehavior(0);
        window->SetWindowLevel(0);
        EXPECT_TRUE(PumpUntil([&] { return shows(normal); }, kDeadline)) << c.what << ", then normal";
    }
    EXPECT_EQ(x_.Items(xWindow, "_NET_WM_DESKTOP")[0], home);
    // A withdrawn window loses its states: what was set while it was out is
    // told when it is ordered in, and a window ordered out and straight back
    // in has its states again.
    const Case& last = cases[std::size(cases) - 1];
    // GNUstep gives a panel-level window it maps a skip-pager state of its
    // own, now and then: what was told is looked for.
    const Case reordered{last.what, last.level, last.behavior, last.present, {below}, last.allDesktops};
    window->OrderOut();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(window) == -1; }, kDeadline));
    window->SetWindowLevel(last.level);
    window->SetCollectionBehavior(last.behavior);
    window->OrderFront();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(window) >= 0 && shows(reordered); }, kDeadline))
        << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_STATE"));
    window->OrderOut();
    window->OrderFront();
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(window) >= 0 && shows(reordered); }, kDeadline))
        << "ordered out and straight back in: " << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_STATE"));
    window->SetCollectionBehavior(0);
    window->SetWindowLevel(0);
    // Full screen stays allowed for a window that asks for it (the window
    // manager allows it for a normal window).
    window->SetFullscreenAllowed(true);
    EXPECT_TRUE(window->FullscreenAllowed());
    EXPECT_TRUE(Holds(x_.AtomNames(xWindow, "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_FULLSCREEN"));
}

// A window ordered out and straight back in, round after round, each time
// as soon as the window manager lists it again: openbox lists a window it
// takes on before it maps it, so the next withdrawal often comes while it
// is still taking the window on. Each round the window is renamed after it
// is ordered in; the name reaches _NET_WM_VISIBLE_NAME only through a window
// manager that has the window, which reads it as it takes the window on or
// as it changes, and it is looked for together with what the window told:
// its states and desktop, which the window manager erases as it lets a
// window go and reads again as it takes it on.
TEST_F(WindowManagerTest, OrderedOutAndStraightBackInRoundAfterRound) {
    ASSERT_TRUE(Managed());
    constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
    struct Case {
        const char* what;
        NSWindow::NSWindowLevel level;
        int64_t behavior;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {"normal window", 0, 0, {}},
        // GNUstep's modal panel level, on all spaces, out of the cycle.
        {"above, on all desktops", 8, 0x1 | 0x40, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}},
    };
    constexpr int kRounds = 150;
    for (const Case& c : cases) {
        const auto window = Shown();
        const unsigned long xWindow = XOf(window);
        window->SetWindowLevel(c.level);
        window->SetCollectionBehavior(c.behavior);
        const bool allDesktops = (c.behavior & 0x1) != 0;
        for (int round = 0; round < kRounds && !HasFailure(); ++round) {
            window->OrderOut();
            window->OrderFront();
            const std::string title = "HB round " + std::to_string(round);
            window->SetTitle(title);
            EXPECT_TRUE(PumpUntil(
                [&] {
                    const auto states = x_.AtomNames(xWindow, "_NET_WM_STATE");
                    const auto desktop = x_.Items(xWindow, "_NET_WM_DESKTOP");
                    return StackingIndex(window) >= 0 && x_.Text(xWindow, "_NET_WM_VISIBLE_NAME") == title &&
                           std::all_of(c.states.begin(), c.states.end(),
                                       [&](const std::string& s) { return Holds(states, s); }) &&
                           !desktop.empty() && (desktop[0] == kAllDesktops) == allDesktops;
                },
                kDeadline))
                << c.what << ", round " << round << ": listed " << (StackingIndex(window) >= 0) << ", named "
                << x_.Text(xWindow, "_NET_WM_VISIBLE_NAME") << ", "
                << testing::PrintToString(x_.AtomNames(xWindow, "_NET_WM_STATE"));
        }
        window->OrderOut();
    }
}

TEST_F(WindowManagerTest, MovingToTheActiveSpaceWhenOrderedFront) {
    const auto moving = Shown();
    const auto staying = Shown(NSRect{{500, 300}, {200, 150}});
    moving->SetMoveToActiveSpace(true);
    EXPECT_TRUE(moving->MoveToActiveSpace());
    EXPECT_FALSE(staying->MoveToActiveSpace());
    const auto desktopOf = [&](const Ref<NSWindow>& w) {
        const auto items = x_.Items(XOf(w), "_NET_WM_DESKTOP");
        return items.empty() ? -1L : static_cast<long>(items[0]);
    };
    ASSERT_TRUE(PumpUntil([&] { return desktopOf(moving) >= 0 && desktopOf(staying) >= 0; }, kDeadline));
    const long first = desktopOf(moving);
    const long other = first == 0 ? 1 : 0;
    x_.Message(x_.Root(), "_NET_CURRENT_DESKTOP", {other, 0, 0, 0, 0});
    ASSERT_TRUE(PumpUntil([&] {
        const auto current = x_.Items(0, "_NET_CURRENT_DESKTOP");
        return !current.empty() && static_cast<long>(current[0]) == other;
    }, kDeadline));
    // Regardless: GNUstep's orderFront: does nothing while the application
    // is not active, as it is not once its desktop went away.
    moving->OrderFrontRegardless();
    staying->OrderFrontRegardless();
    EXPECT_TRUE(PumpUntil([&] { return desktopOf(moving) == other; }, kDeadline));
    EXPECT_TRUE(PumpUntil([&] { return moving->IsOnActiveSpace(); }, kDeadline));
    // The other window's ordering went before this look: it stayed.
    EXPECT_EQ(desktopOf(staying), first);
    EXPECT_FALSE(staying->IsOnActiveSpace());
    x_.Message(x_.Root(), "_NET_CURRENT_DESKTOP", {first, 0, 0, 0, 0});
    EXPECT_TRUE(PumpUntil([&] { return staying->IsOnActiveSpace(); }, kDeadline));
}

TEST_F(WindowManagerTest, TitleBarSettings) {
    const auto window = Shown();
    const unsigned long xWindow = XOf(window);
    window->SetTitle("HB Titled");
    EXPECT_TRUE(PumpUntil([&] { return x_.Text(xWindow, "_NET_WM_NAME") == "HB Titled"; }, kDeadline));
    // Hidden: the window manager draws the bar, and no hint hides its text
    // alone; an empty name made openbox show "Unnamed Window" there, a name
    // the program never gave, and the window lists lost the title. The
    // title stays everywhere (the window manager's visible name, when it
    // sets one, too), and the window keeps it.
    const auto titled = [&](const std::string& title) {
        const std::string visible = x_.Text(xWindow, "_NET_WM_VISIBLE_NAME");
        return x_.Text(xWindow, "_NET_WM_NAME") == title && x_.Text(xWindow, "WM_NAME") == title &&
               x_.Text(xWindow, "_NET_WM_ICON_NAME") == title && x_.Text(xWindow, "WM_ICON_NAME") == title &&
               (visible.empty() || visible == title);
    };
    const auto names = [&] {
        return "[" + x_.Text(xWindow, "_NET_WM_NAME") + "] [" + x_.Text(xWindow, "_NET_WM_VISIBLE_NAME") + "] [" +
               x_.Text(xWindow, "_NET_WM_ICON_NAME") + "]";
    };
    window->SetWindowTitleVisibility(1);
    EXPECT_EQ(window->WindowTitleVisibility(), 1);
    // The window manager reads a property changed now and then: it is given
    // the time to.
    Pump(0.5);
    EXPECT_TRUE(PumpUntil([&] { return titled("HB Titled"); }, kDeadline)) << names();
    EXPECT_EQ(window->Title(), "HB Titled");
    // A new title while hidden, and again after the window was withdrawn.
    window->SetTitle("HB Renamed");
    Pump(0.5);
    EXPECT_TRUE(PumpUntil([&] { return titled("HB Renamed"); }, kDeadline)) << names();
    window->OrderOut();
    window->OrderFront();
    Pump(0.5);
    EXPECT_TRUE(PumpUntil([&] { return StackingIndex(window) >= 0 && titled("HB Renamed"); }, kDeadline)) << names();
    window->SetWindowTitleVisibility(0);
    EXPECT_EQ(window->WindowTitleVisibility(), 0);
    EXPECT_TRUE(PumpUntil([&] { return titled("HB Renamed"); }, kDeadline)) << names();

    // X has no transparent title bar: the value is kept and read back.
    // The animation behaviour too.
    window->SetTitlebarAppearsTransparent(true);
    EXPECT_TRUE(window->TitlebarAppearsTransparent());
    window->SetTitlebarAppearsTransparent(false);
    EXPECT_FALSE(window->TitlebarAppearsTransparent());
    for (const int64_t behavior : {2, 4, 0}) {
        window->SetAnimationBehavior(behavior);
        EXPECT_EQ(window->AnimationBehavior(), behavior);
    }
}

bool SameRect(const NSRect& a, const NSRect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

std::string RectText(const NSRect& r) {
    return "{" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + "}";
}

::id FirstResponderOf(const Ref<NSWindow>& window) { return Send<::id>(window->id(), "firstResponder"); }

long IndexAmongSiblings(const Ref<NSView>& view) {
    const ::id siblings = Send<::id>(Send<::id>(view->id(), "superview"), "subviews");
    const auto index = Send<NSUInteger(::id)>(siblings, "indexOfObjectIdenticalTo:", view->id());
    return index == static_cast<NSUInteger>(-1) ? -1L : static_cast<long>(index);
}

// This application's windows on screen.
size_t VisibleWindows() {
    const ::id windows = Send<::id>(Send<::id>(CachedClass<"NSApplication">(), "sharedApplication"), "windows");
    size_t visible = 0;
    for (NSUInteger i = 0, n = Send<NSUInteger>(windows, "count"); i < n; ++i) {
        visible += Send<BOOL>(Send<::id(NSUInteger)>(windows, "objectAtIndex:", i), "isVisible") != NO ? 1 : 0;
    }
    return visible;
}

// The text of a text view.
std::string TextOf(::id text) {
    const char* utf8 = Send<const char*>(Send<::id>(text, "string"), "UTF8String");
    return utf8 != nullptr ? utf8 : "";
}

void ExitFullScreen(const Ref<NSView>& view) { Send<void(::id)>(view->id(), "exitFullScreenModeWithOptions:", nullptr); }

// A text view (one that takes the keyboard) inside `view`; the view owns it.
::id TextViewIn(const Ref<NSView>& view) {
    const ::id text = Send<::id(NSRect)>(Send<::id>(CachedClass<"NSTextView">(), "alloc"), "initWithFrame:",
                                         NSRect{{5, 5}, {40, 20}});
    Send<void(::id)>(view->id(), "addSubview:", text);
    Send<void>(text, "release");
    return text;
}

void WindowManagerTest::FullScreenRoundTrip(bool asContent) {
    const auto window = Shown();
    const auto container = New<NSView>(NSRect{{0, 0}, {300, 200}});
    std::vector<Ref<NSView>> row;
    for (int i = 0; i < 3; ++i) row.push_back(New<NSView>(NSRect{{10.0 + 95 * i, 20}, {80, 60}}));
    const Ref<NSView>& view = asContent ? container : row[1];
    window->SetContentView(container);
    for (const auto& v : row) container->AddSubview(v);
    constexpr NSUInteger kMinXMargin = 1, kMaxYMargin = 32;
    Send<void(NSUInteger)>(view->id(), "setAutoresizingMask:", kMinXMargin | kMaxYMargin);
    const ::id text = TextViewIn(asContent ? row[2] : view);
    window->MakeKeyAndOrderFront();
    ASSERT_TRUE(Send<BOOL(::id)>(window->id(), "makeFirstResponder:", text));
    ASSERT_EQ(FirstResponderOf(window), text);
    const NSRect frame = view->Frame();
    const auto screen = Cocoa::NSScreen::MainScreen();
    ASSERT_FALSE(screen.IsNil());
    const NSRect area = screen->Frame();
    ASSERT_GT(area.size.width, 0);

    EXPECT_FALSE(view->IsInFullScreenMode());
    ASSERT_TRUE(view->EnterFullScreenModeWithOptions(screen, Ref<Cocoa::NSDictionary>()));
    EXPECT_TRUE(view->IsInFullScreenMode());
    const auto full = view->Window();
    ASSERT_FALSE(full.IsNil());
    ASSERT_NE(full->id(), window->id());
    EXPECT_EQ(full->StyleMask(), 0U) << "borderless";
    EXPECT_TRUE(SameRect(full->Frame(), area)) << RectText(full->Frame());
    EXPECT_TRUE(SameRect(view->Frame(), NSRect{{0, 0}, area.size})) << RectText(view->Frame());
    EXPECT_EQ(FirstResponderOf(full), text);
    EXPECT_EQ(full->ContentView()->id(), view->id());
    if (asContent) {
        // The window keeps a content view of its own meanwhile.
        const auto stand = window->ContentView();
        ASSERT_FALSE(stand.IsNil());
        EXPECT_NE(stand->id(), view->id());
    } else {
        EXPECT_EQ(container->Subviews()->Count(), 2);
    }
    // Once in full screen, entering again does nothing.
    EXPECT_FALSE(view->EnterFullScreenModeWithOptions(screen, Ref<Cocoa::NSDictionary>()));
    EXPECT_EQ(view->Window()->id(), full->id());

    const unsigned long xFull = XOf(full);
    ASSERT_NE(xFull, 0UL);
    if (Managed()) {
        EXPECT_TRUE(PumpUntil([&] { return Holds(x_.AtomNames(xFull, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); },
                              kDeadline))
            << testing::PrintToString(x_.AtomNames(xFull, "_NET_WM_STATE"));
        // The window manager takes the window on; where it stacks it beside
        // the window still focused is its own decision (openbox, under load,
        // now and then keeps the focused window above).
        EXPECT_TRUE(PumpUntil([&] { return StackingIndex(full) >= 0; }, kDeadline));
    }
    const auto covers = [&] {
        const auto p = x_.PlaceOf(xFull);
        return p.x == 0 && p.y == 0 && p.width == static_cast<int>(area.size.width) &&
               p.height == static_cast<int>(area.size.height);
    };
    EXPECT_TRUE(PumpUntil(covers, kDeadline)) << x_.PlaceOf(xFull).x << "," << x_.PlaceOf(xFull).y << " "
                                              << x_.PlaceOf(xFull).width << "x" << x_.PlaceOf(xFull).height;
    // The keyboard goes where the view went: the full-screen window is key,
    // has the window manager's activation and the X focus, and a key typed
    // reaches the text inside the view; after the way back, the window is
    // key again and the keys reach the text there.
    const auto takesKeys = [&](const Ref<NSWindow>& keyWindow, const char* key, const std::string& typed) {
        EXPECT_TRUE(PumpUntil([&] { return keyWindow->IsKeyWindow(); }, kDeadline));
        if (Managed()) {
            EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == XOf(keyWindow); }, kDeadline))
                << "active " << ActiveWindow() << ", key window " << XOf(keyWindow);
        }
        EXPECT_TRUE(PumpUntil([&] { return x_.Focus() == XOf(keyWindow); }, kDeadline))
            << "focus " << x_.Focus() << ", key window " << XOf(keyWindow);
        EXPECT_TRUE(testsupport::FakeKey(key));
        EXPECT_TRUE(PumpUntil([&] { return TextOf(text) == typed; }, kDeadline)) << "[" << TextOf(text) << "]";
    };
    takesKeys(full, "a", "a");

    ExitFullScreen(view);
    EXPECT_FALSE(view->IsInFullScreenMode());
    ASSERT_FALSE(view->Window().IsNil());
    EXPECT_EQ(view->Window()->id(), window->id());
    if (asContent) {
        EXPECT_EQ(window->ContentView()->id(), view->id());
    } else {
        EXPECT_EQ(view->Superview()->id(), container->id());
        EXPECT_EQ(IndexAmongSiblings(view), 1);
        EXPECT_EQ(container->Subviews()->Count(), 3);
    }
    EXPECT_TRUE(SameRect(view->Frame(), frame)) << RectText(view->Frame());
    EXPECT_EQ(Send<NSUInteger>(view->id(), "autoresizingMask"), kMinXMargin | kMaxYMargin);
    EXPECT_EQ(FirstResponderOf(window), text);
    EXPECT_FALSE(full->IsVisible());
    takesKeys(window, "b", "ab");
    if (Managed()) {
        EXPECT_TRUE(PumpUntil([&] { return StackingIndex(full) == -1; }, kDeadline));
    }
    // Leaving again does nothing.
    EXPECT_NO_THROW(ExitFullScreen(view));
    EXPECT_EQ(view->Window()->id(), window->id());
}

TEST_F(WindowManagerTest, ViewFullScreenLeavesItsWindowAndComesBack) {
    ASSERT_TRUE(Managed());
    FullScreenRoundTrip(false);
}

TEST_F(WindowManagerTest, ContentViewFullScreenLeavesItsWindowAndComesBack) {
    ASSERT_TRUE(Managed());
    FullScreenRoundTrip(true);
}

// The keyboard through full screen and back, round after round under load.
// Each round shows a window and sends a view of it to full screen at once,
// before the window manager's WM_TAKE_FOCUS for the window just shown has
// been handled; the earlier rounds' windows stay on screen, where the
// window manager's focus can fall back when the full-screen window goes.
// After each way the key window has the X focus and _NET_ACTIVE_WINDOW, and
// a typed key reaches the text view (FullScreenRoundTrip).
TEST_F(WindowManagerTest, FullScreenRoundTripsUnderLoadKeepTheKeyboard) {
    ASSERT_TRUE(Managed());
    const BusyCores busy;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        FullScreenRoundTrip(round % 2 == 1);
    }
}

TEST_F(WindowManagerTest, ViewFullScreenWithoutAWindowManager) {
    ASSERT_FALSE(Managed());
    FullScreenRoundTrip(false);
    FullScreenRoundTrip(true);
}

// The options the platform names: the window's level (which the window
// manager hears; at the floating level, 3, the window is no menu that it
// would refuse full screen), the application's presentation options while
// in full screen, all screens or the one asked for (one screen here: no
// window more); any other key is kept without effect.
TEST_F(WindowManagerTest, ViewFullScreenOptions) {
    const auto window = Shown();
    const auto view = New<NSView>(NSRect{{20, 20}, {100, 80}});
    window->ContentView()->AddSubview(view);
    const auto app = Cocoa::NSApplication::App();
    const uint32_t presentation = app->PresentationOptions();
    constexpr uint32_t kHideDockAndMenuBar = (1U << 1) | (1U << 3);
    const auto number = [](long long value) {
        return Send<::id(long long)>(CachedClass<"NSNumber">(), "numberWithLongLong:", value);
    };
    const auto options = [&](bool allScreens, long long level) {
        const ::id table = Send<::id>(CachedClass<"NSMutableDictionary">(), "dictionary");
        const auto put = [&](const char* key, ::id value) {
            Send<void(::id, ::id)>(table, "setObject:forKey:", value, platform::objc::MakeString(key).Get());
        };
        put("NSFullScreenModeWindowLevel", number(level));
        put("NSFullScreenModeApplicationPresentationOptions", number(kHideDockAndMenuBar));
        put("NSFullScreenModeAllScreens", number(allScreens ? 1 : 0));
        put("NSFullScreenModeSetting", number(7));
        return New<Cocoa::NSDictionary>(table, false);
    };
    const auto screen = Cocoa::NSScreen::MainScreen();
    const size_t screens = Cocoa::NSScreen::Screens().size();
    for (const auto& [allScreens, level] : {std::pair{true, 8LL}, std::pair{false, 3LL}}) {
        const size_t windowsBefore = VisibleWindows();
        ASSERT_TRUE(view->EnterFullScreenModeWithOptions(screen, options(allScreens, level))) << allScreens;
        const auto full = view->Window();
        EXPECT_EQ(full->WindowLevel(), level);
        EXPECT_EQ(app->PresentationOptions(), kHideDockAndMenuBar);
        // One window for the view, and one over each other screen when all
        // are taken.
        EXPECT_EQ(VisibleWindows(), windowsBefore + 1 + (allScreens ? screens - 1 : 0));
        if (Managed()) {
            EXPECT_TRUE(PumpUntil(
                [&] {
                    const auto state = x_.AtomNames(XOf(full), "_NET_WM_STATE");
                    return Holds(state, "_NET_WM_STATE_FULLSCREEN") && Holds(state, "_NET_WM_STATE_ABOVE");
                },
                kDeadline))
                << level << ": " << testing::PrintToString(x_.AtomNames(XOf(full), "_NET_WM_STATE"));
            EXPECT_EQ(x_.AtomNames(XOf(full), "_NET_WM_WINDOW_TYPE"),
                      std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"})
                << level;
        }
        ExitFullScreen(view);
        EXPECT_EQ(app->PresentationOptions(), presentation);
        EXPECT_EQ(view->Window()->id(), window->id());
        EXPECT_EQ(VisibleWindows(), windowsBefore);
    }
    // A view in no window goes to full screen and back to no window.
    const auto lone = New<NSView>(NSRect{{0, 0}, {50, 40}});
    ASSERT_TRUE(lone->EnterFullScreenModeWithOptions(screen, Ref<Cocoa::NSDictionary>()));
    EXPECT_FALSE(lone->Window().IsNil());
    ExitFullScreen(lone);
    EXPECT_TRUE(lone->Window().IsNil() || lone->Window()->id() == nullptr);
    EXPECT_TRUE(SameRect(lone->Frame(), NSRect{{0, 0}, {50, 40}}));
}


// A window manager's close request to each kind of window a program puts on
// the screen, with openbox (asked as a pager asks it, _NET_CLOSE_WINDOW)
// and without a window manager (WM_DELETE_WINDOW sent as openbox would).
// Every window lists WM_DELETE_WINDOW in its WM_PROTOCOLS: openbox cuts the
// whole program's connection for one that does not, and the process would
// end here. A window without a close button takes the request as its kind
// does: a borderless window, a panel without a close button and the
// application's icon stay; a view's full-screen window leaves full screen;
// the window of a modal session answers as its cancel button (or its only
// button; GNUstep's print panel as its Cancel button).
class CloseRequestTest : public WindowManagerTest {
protected:
    // Lists the request, as the window manager reads it.
    bool ListsTheRequest(::id window) {
        return Holds(x_.AtomNames(framework::appkit::XWindowOf(window), "WM_PROTOCOLS"), "WM_DELETE_WINDOW");
    }

    // The close box of the window manager, or without one the message it
    // would send.
    void RequestClose(::id window) {
        const unsigned long xWindow = framework::appkit::XWindowOf(window);
        ASSERT_NE(xWindow, 0UL);
        if (Managed()) {
            constexpr long kPager = 2;
            x_.Message(xWindow, "_NET_CLOSE_WINDOW", {0, kPager, 0, 0, 0});
        } else {
            x_.RequestClose(xWindow);
        }
    }

    // The requests sent so far have been handled: a window with a close
    // button, asked after them, has closed (the window manager and the X
    // server keep their order).
    void AfterTheRequestsSoFar() {
        const auto marker = Shown(NSRect{{20, 20}, {120, 80}});
        ASSERT_TRUE(PumpUntil([&] { return ListsTheRequest(marker->id()); }, kDeadline));
        RequestClose(marker->id());
        EXPECT_TRUE(PumpUntil([&] { return !marker->IsVisible(); }, kDeadline));
    }

    // Runs the modal session that `run` starts; once its window shows, the
    // window manager's close request goes to it (from work handed to the
    // main thread, which runs inside the modal loop). Answers what `run`
    // answered; `listed`: whether the window listed the request.
    NSInteger CloseTheModalWindow(const std::function<NSInteger()>& run, bool& listed) {
        listed = false;
        auto poll = std::make_shared<std::function<void()>>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::weak_ptr<std::function<void()>> again = poll;
        *poll = [this, &listed, deadline, again] {
            const ::id window = Send<::id>(framework::appkit::SharedApplication(), "modalWindow");
            const bool ready = window != nullptr && Send<BOOL>(window, "isVisible") != NO && ListsTheRequest(window);
            if (!ready && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (const auto self = again.lock()) framework::MainThread::Post(*self);
                return;
            }
            if (window == nullptr) return;
            listed = ListsTheRequest(window);
            RequestClose(window);
        };
        framework::MainThread::Post(*poll);
        const NSInteger answer = run();
        poll.reset();
        return answer;
    }

    // An alert with one button (OK), run as a message box runs it.
    static NSInteger RunOneButtonAlert(const char* text) {
        const ::id alert = Send<::id>(Send<::id>(CachedClass<"NSAlert">(), "alloc"), "init");
        Send<void(::id)>(alert, "setMessageText:", platform::objc::MakeString(text).Get());
        Send<::id(::id)>(alert, "addButtonWithTitle:", platform::objc::MakeString("OK").Get());
        const NSInteger answer = Send<NSInteger>(alert, "runModal");
        Send<void>(alert, "release");
        return answer;
    }

    // A panel of this test, ordered front.
    Ref<NSWindow> ShownPanel(uint32_t style) {
        const auto panel = New<NSWindow>(Send<::id(NSRect, NSUInteger, NSUInteger, BOOL)>(
                                             Send<::id>(CachedClass<"NSPanel">(), "alloc"),
                                             "initWithContentRect:styleMask:backing:defer:",
                                             NSRect{{520, 300}, {200, 120}}, NSUInteger{style}, NSUInteger{2}, NO),
                                         true);
        panel->SetIsReleasedWhenClosed(false);
        made_.push_back(panel);
        panel->OrderFront();
        return panel;
    }

    void WindowsWithoutACloseButton();
    void ModalWindows();
};

// The application's icon window, on the screen once launched.
::id IconWindow() {
    const ::id windows = Send<::id>(framework::appkit::SharedApplication(), "windows");
    for (NSUInteger i = 0, n = Send<NSUInteger>(windows, "count"); i < n; ++i) {
        const ::id window = Send<::id(NSUInteger)>(windows, "objectAtIndex:", i);
        if (platform::objc::IsKindOfClassNamed(window, "NSIconWindow") && Send<BOOL>(window, "isVisible") != NO) {
            return window;
        }
    }
    return nullptr;
}

void CloseRequestTest::WindowsWithoutACloseButton() {
    constexpr uint32_t kBorderless = 0, kTitled = 1;
    const auto borderless = Shown(NSRect{{200, 300}, {300, 200}}, kBorderless);
    const auto panel = ShownPanel(kTitled);
    // A window that had a close button, and none since its style changed
    // while shown.
    const auto restyled = Shown(NSRect{{200, 600}, {200, 100}});
    Send<void(NSUInteger)>(restyled->id(), "setStyleMask:", NSUInteger{kTitled});
    const ::id icon = IconWindow();
    ASSERT_NE(icon, nullptr) << "the application's icon";
    for (const ::id window : {borderless->id(), panel->id(), restyled->id(), icon}) {
        EXPECT_TRUE(PumpUntil([&] { return ListsTheRequest(window); }, kDeadline))
            << platform::objc::ClassNameChain(window).front();
        RequestClose(window);
    }
    AfterTheRequestsSoFar();
    EXPECT_TRUE(borderless->IsVisible());
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_TRUE(restyled->IsVisible());
    EXPECT_TRUE(Send<BOOL>(icon, "isVisible") != NO);

    // A view in full screen leaves it.
    const auto window = Shown();
    const auto view = New<NSView>(NSRect{{10, 10}, {100, 60}});
    window->ContentView()->AddSubview(view);
    ASSERT_TRUE(view->EnterFullScreenModeWithOptions(Cocoa::NSScreen::MainScreen(), Ref<Cocoa::NSDictionary>()));
    const auto full = view->Window();
    ASSERT_TRUE(PumpUntil([&] { return full->IsVisible() && ListsTheRequest(full->id()); }, kDeadline));
    RequestClose(full->id());
    EXPECT_TRUE(PumpUntil([&] { return !view->IsInFullScreenMode(); }, kDeadline));
    EXPECT_EQ(view->Window()->id(), window->id());
    EXPECT_FALSE(full->IsVisible());
}

TEST_F(CloseRequestTest, WindowsWithoutACloseButtonTakeItAsTheirKindDoes) {
    ASSERT_TRUE(Managed());
    WindowsWithoutACloseButton();
}

TEST_F(CloseRequestTest, WindowsWithoutACloseButtonTakeItAsTheirKindDoesWithoutAWindowManager) {
    ASSERT_FALSE(Managed());
    WindowsWithoutACloseButton();
}

void CloseRequestTest::ModalWindows() {
    constexpr NSInteger kFirstButton = 1000, kCancelled = 0;  // NSCancelButton
    // An alert of one button answers as that button.
    bool listed = false;
    const NSInteger alertAnswer = CloseTheModalWindow([] { return RunOneButtonAlert("One button"); }, listed);
    EXPECT_TRUE(listed);
    EXPECT_EQ(alertAnswer, kFirstButton);

    // GNUstep's print panel answers as its Cancel button. (Its print
    // operation takes it off the screen; its runModal leaves that to the
    // caller.)
    const ::id printPanel = Send<::id>(CachedClass<"NSPrintPanel">(), "printPanel");
    const NSInteger printAnswer =
        CloseTheModalWindow([&] { return Send<NSInteger>(printPanel, "runModal"); }, listed);
    Send<void(::id)>(printPanel, "orderOut:", nullptr);
    EXPECT_TRUE(listed);
    EXPECT_EQ(printAnswer, kCancelled);
    EXPECT_EQ(Send<::id>(framework::appkit::SharedApplication(), "modalWindow"), nullptr);
}

TEST_F(CloseRequestTest, ModalWindowsAnswerItAsCancelled) {
    ASSERT_TRUE(Managed());
    ModalWindows();
}

TEST_F(CloseRequestTest, ModalWindowsAnswerItAsCancelledWithoutAWindowManager) {
    ASSERT_FALSE(Managed());
    ModalWindows();
}

// Under the tests' own window manager (x_recording_manager), which writes
// down each window's protocols as it asks to be mapped and every change of
// them while it is mapped: each kind of window a program shows lists the
// close request at its map (fluxbox, which reads the list then, took a
// close for a kill of the whole program when the request came after the
// map), and no window's list is rewritten while it is mapped (a window
// manager cannot tell a rewrite that keeps the request from one that drops
// it). Each kind is shown, changed as a program changes it (title, level,
// collection behaviour, ordered front again, out and straight back in) and
// closed through the window manager.
class RecordedProtocolsTest : public CloseRequestTest {
protected:
    struct Recorded {
        int maps = 0;
        std::vector<std::string> faults;  // the log's lines that show one
    };

    static Recorded Read() {
        Recorded recorded;
        const char* path = std::getenv("HOSTBIND_WINDOW_MANAGER_LOG");
        if (path == nullptr) return recorded;
        std::ifstream log(path);
        std::string line;
        while (std::getline(log, line)) {
            if (line.rfind("map ", 0) == 0) {
                ++recorded.maps;
                if (line.find(" WM_DELETE_WINDOW") == std::string::npos) recorded.faults.push_back(line);
            } else if (line.rfind("change ", 0) == 0 || line.rfind("killed ", 0) == 0) {
                recorded.faults.push_back(line);
            }
        }
        return recorded;
    }

    // What a program does with a window it shows.
    void ChangeAsAProgramDoes(const Ref<NSWindow>& window) {
        window->SetTitle("HB Recorded");
        window->OrderFront();
        window->SetWindowLevel(3);
        window->SetCollectionBehavior(0x1 | 0x40);
        window->SetCollectionBehavior(0);
        window->SetWindowLevel(0);
        window->OrderOut();
        window->OrderFront();
        Pump(0.2);
    }

};

TEST_F(RecordedProtocolsTest, EveryWindowListsTheCloseRequestAtItsMapUnderARecordingManager) {
    ASSERT_TRUE(Managed());
    ASSERT_NE(std::getenv("HOSTBIND_WINDOW_MANAGER_LOG"), nullptr);
    constexpr uint32_t kBorderless = 0, kTitled = 1, kUtility = 0x10;
    bool listed = false;
    struct Kind {
        const char* what;
        std::function<void()> show;  // shows, changes and closes one
    };
    const Kind kinds[] = {
        {"main window",
         [&] {
             const auto window = Shown();
             ChangeAsAProgramDoes(window);
             RequestClose(window->id());
             EXPECT_TRUE(PumpUntil([&] { return !window->IsVisible(); }, kDeadline));
         }},
        {"panel",
         [&] {
             const auto panel = ShownPanel(kTitled | kUtility);
             ChangeAsAProgramDoes(panel);
             RequestClose(panel->id());
             AfterTheRequestsSoFar();
             panel->OrderOut();
         }},
        {"about window (borderless)",
         [&] {
             const auto about = Shown(NSRect{{490, 462}, {300, 100}}, kBorderless);
             ChangeAsAProgramDoes(about);
             RequestClose(about->id());
             AfterTheRequestsSoFar();
             about->OrderOut();
         }},
        {"message box",
         [&] {
             CloseTheModalWindow([] { return RunOneButtonAlert("A message"); }, listed);
         }},
        {"sheet",
         [&] {
             const auto parent = Shown();
             const auto sheet = ShownPanel(kTitled);
             sheet->OrderOut();
             CloseTheModalWindow(
                 [&] {
                     Send<void(::id, ::id, ::id, SEL, void*)>(
                         framework::appkit::SharedApplication(),
                         "beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:", sheet->id(),
                         parent->id(), nullptr, nullptr, nullptr);
                     return NSInteger{0};
                 },
                 listed);
             sheet->OrderOut();
         }},
        {"GNUstep's print panel",
         [&] {
             const ::id printPanel = Send<::id>(CachedClass<"NSPrintPanel">(), "printPanel");
             CloseTheModalWindow([&] { return Send<NSInteger>(printPanel, "runModal"); }, listed);
             Send<void(::id)>(printPanel, "orderOut:", nullptr);
         }},
        {"menu",
         [&] {
             const ::id menu = Send<::id(::id)>(Send<::id>(CachedClass<"NSMenu">(), "alloc"), "initWithTitle:",
                                                platform::objc::MakeString("Recorded").Get());
             Send<::id(::id, SEL, ::id)>(menu, "addItemWithTitle:action:keyEquivalent:",
                                         platform::objc::MakeString("Item").Get(), nullptr,
                                         platform::objc::MakeString("").Get());
             Send<void>(menu, "display");
             const ::id window = Send<::id>(menu, "window");
             ASSERT_TRUE(PumpUntil([&] { return window != nullptr && Send<BOOL>(window, "isVisible") != NO; },
                                   kDeadline));
             RequestClose(window);
             AfterTheRequestsSoFar();
             Send<void>(menu, "close");
             Send<void>(menu, "release");
         }},
    };
    for (const Kind& kind : kinds) {
        const Recorded before = Read();
        kind.show();
        AfterTheRequestsSoFar();
        const Recorded after = Read();
        EXPECT_GT(after.maps, before.maps) << kind.what << " was never mapped";
        const std::vector<std::string> faults(after.faults.begin() + static_cast<ptrdiff_t>(before.faults.size()),
                                              after.faults.end());
        EXPECT_EQ(faults, std::vector<std::string>()) << kind.what;
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
